// One directory's names as the listing cache keeps them (see "The listing
// cache" in dos_fs.h): each entry is a kind byte, a length byte and the name
// in one text; an index of 32-bit offsets keeps the entries in order of
// their upper-cased names, spellings of one name in byte order. The
// variants of a name therefore stand side by side, the byte-order first one
// first, and a lookup is a binary search.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system_calls.h"
#include "util/text_utils.h"

namespace norvask::platform {

constexpr std::array<unsigned char, 256> makeFoldTable() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[static_cast<size_t>(c)] = static_cast<unsigned char>(upperCaseChar(static_cast<char>(c)));
  }
  return t;
}
constexpr std::array<unsigned char, 256> kFold = makeFoldTable();

// Names compared without regard to case (a-z only), then byte by byte.
// Inlined: the listing's sort and searches make little else.
[[gnu::always_inline]] inline int compareFolded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = kFold[static_cast<unsigned char>(a[i])];
    const unsigned char y = kFold[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

[[gnu::always_inline]] inline bool listedBefore(std::string_view a, std::string_view b) {
  const int folded = compareFolded(a, b);
  return folded != 0 ? folded < 0 : a < b;
}

class Listing {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  Timestamp mtime;

  size_t size() const { return order_.size(); }
  std::string_view nameAt(size_t i) const { return nameOf(order_[i]); }
  EntryKind kindAt(size_t i) const { return static_cast<EntryKind>(bytes_[order_[i]]); }
  void setKindAt(size_t i, EntryKind kind) { bytes_[order_[i]] = static_cast<char>(kind); }

  // While a directory is read: entries in any order, then sorted once.
  void append(std::string_view name, EntryKind kind) {
    if (!fits(name)) return;
    order_.push_back(static_cast<uint32_t>(bytes_.size()));
    put(name, kind);
  }
  // The sort compares a key first: the first four letters of the name,
  // folded, above its offset, so that most comparisons are one of two
  // integers and only names that share those letters are compared whole.
  // (Names hold no zero byte, so a shorter name's key, filled with zeros,
  // comes first as the shorter name does.) The keys take eight bytes an
  // entry while the sort runs, beside a listing already brought to its size.
  void sortAppended() {
    bytes_.shrink_to_fit();
    order_.shrink_to_fit();
    std::vector<uint64_t> keyed(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
      const std::string_view name = nameOf(order_[i]);
      uint32_t prefix = 0;
      for (size_t j = 0; j < 4; ++j) {
        prefix <<= 8;
        if (j < name.size()) prefix |= kFold[static_cast<unsigned char>(name[j])];
      }
      keyed[i] = static_cast<uint64_t>(prefix) << 32 | order_[i];
    }
    std::sort(keyed.begin(), keyed.end(), [this](uint64_t a, uint64_t b) {
      if ((a >> 32) != (b >> 32)) return a < b;
      return listedBefore(nameOf(static_cast<uint32_t>(a)), nameOf(static_cast<uint32_t>(b)));
    });
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<uint32_t>(keyed[i]);
  }

  // The entry a name stands for: the exact spelling, else the first in
  // byte order that equals it without regard to case; npos when none. The
  // search starts near `hint`, where the last name was found: a board's
  // messages are asked for in the order of their numbers, which in name
  // order lie a few entries apart.
  size_t find(std::string_view name, size_t hint = npos) const {
    auto it = order_.begin() + static_cast<std::ptrdiff_t>(firstNotBefore(name, hint));
    if (it == order_.end() || compareFolded(nameOf(*it), name) != 0) return npos;
    const size_t first = static_cast<size_t>(it - order_.begin());
    for (auto same = it; same != order_.end() && compareFolded(nameOf(*same), name) == 0; ++same) {
      if (nameOf(*same) == name) return static_cast<size_t>(same - order_.begin());
    }
    return first;
  }

  // The entry of exactly this spelling; npos when none.
  size_t findExact(std::string_view name) const {
    const auto it = exactly(name);
    return it == order_.end() || nameOf(*it) != name ? npos
                                                     : static_cast<size_t>(it - order_.begin());
  }

  // Our own changes. insert() of a name already listed sets its kind.
  void insert(std::string_view name, EntryKind kind) {
    if (!fits(name)) return;
    auto it = exactly(name);
    if (it != order_.end() && nameOf(*it) == name) {
      bytes_[*it] = static_cast<char>(kind);
      return;
    }
    const auto at = it - order_.begin();
    const auto offset = static_cast<uint32_t>(bytes_.size());
    put(name, kind);
    order_.insert(order_.begin() + at, offset);
  }
  // Drops the exact spelling; answers the kind it had (kUnknown when it
  // was not listed).
  EntryKind drop(std::string_view name) {
    auto it = exactly(name);
    if (it == order_.end() || nameOf(*it) != name) return EntryKind::kUnknown;
    const auto kind = static_cast<EntryKind>(bytes_[*it]);
    dropped_ += name.size() + 2;
    order_.erase(it);
    if (dropped_ > 4096 && dropped_ > bytes_.size() / 2) compact();
    return kind;
  }

 private:
  // The first position whose name does not come before `name` in the
  // listing's order (where its exact spelling stands, if listed).
  std::vector<uint32_t>::const_iterator exactly(std::string_view name) const {
    return std::lower_bound(
        order_.begin(), order_.end(), name,
        [this](uint32_t off, std::string_view key) { return listedBefore(nameOf(off), key); });
  }
  std::vector<uint32_t>::iterator exactly(std::string_view name) {
    return order_.begin() + (std::as_const(*this).exactly(name) - order_.cbegin());
  }

  // The first position whose name does not come before `key` without
  // regard to case: a galloping search from the hint, then a binary one.
  size_t firstNotBefore(std::string_view key, size_t hint) const {
    const auto before = [&](size_t i) { return compareFolded(nameOf(order_[i]), key) < 0; };
    const size_t n = order_.size();
    size_t lo = 0;
    size_t hi = n;
    if (hint < n) {
      size_t step = 1;
      if (before(hint)) {
        lo = hint + 1;
        while (hint + step < n && before(hint + step)) {
          lo = hint + step + 1;
          step *= 2;
        }
        hi = std::min(n, hint + step);
      } else {
        hi = hint;
        while (step <= hint && !before(hint - step)) {
          hi = hint - step;
          step *= 2;
        }
        lo = step <= hint ? hint - step + 1 : 0;
      }
    }
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (before(mid)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // Linux names have at most 255 bytes (NAME_MAX); a longer one, which no
  // file system here gives, would not be a DOS name either.
  static bool fits(std::string_view name) { return !name.empty() && name.size() <= 255; }
  void put(std::string_view name, EntryKind kind) {
    bytes_ += static_cast<char>(kind);
    bytes_ += static_cast<char>(static_cast<unsigned char>(name.size()));
    bytes_ += name;
  }
  std::string_view nameOf(uint32_t offset) const {
    return std::string_view(bytes_.data() + offset + 2,
                            static_cast<unsigned char>(bytes_[offset + 1]));
  }
  // Rewrites the text without the dropped entries.
  void compact() {
    std::string kept;
    kept.reserve(bytes_.size() - dropped_);
    for (uint32_t& offset : order_) {
      const auto fresh = static_cast<uint32_t>(kept.size());
      kept.append(bytes_, offset, 2 + static_cast<unsigned char>(bytes_[offset + 1]));
      offset = fresh;
    }
    bytes_ = std::move(kept);
    dropped_ = 0;
  }

  std::string bytes_;
  std::vector<uint32_t> order_;
  size_t dropped_ = 0;  // bytes of entries no longer in order_
};

}  // namespace norvask::platform
