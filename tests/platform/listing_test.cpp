// The listing's order: its keyed sort gives the order of the folded names,
// spellings of one name in byte order, whatever the names share.
#include "platform/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace norvask::platform {
namespace {

TEST(ListingTest, TheSortGivesTheOrderOfTheFoldedNames) {
  std::vector<std::string> names = {
      "b",     "B",        "a",         "A",      "ab",       "AB",       "Ab",
      "abc",   "ABCD",     "abcd",      "abcde",  "ABCDE",    "abcD",     "abc.",
      "abc~",  "1.MSG",    "1.msg",     "10.MSG", "100.MSG",  "1000.MSG", "10000.MSG",
      "2.MSG", "9999.MSG", "99999.MSG", "\xe4x",  "\xc4x",    "~",        "_a",
      "[a",    "Z",        "z",         "zz",     "lastread", "LASTREAD", "LastRead"};
  // Every name of up to five letters over a small alphabet, for many ties
  // in the first four letters.
  const std::string letters = "aB.";
  for (char a : letters)
    for (char b : letters)
      for (char c : letters)
        for (char d : letters)
          for (char e : letters) {
            names.push_back(std::string{a, b, c, d});
            names.push_back(std::string{a, b, c, d, e});
          }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::string> shuffled = names;
  uint32_t seed = 11;
  for (size_t i = shuffled.size() - 1; i > 0; --i) {
    seed = seed * 1664525u + 1013904223u;
    std::swap(shuffled[i], shuffled[(seed >> 8) % (i + 1)]);
  }
  Listing l;
  for (const std::string& n : shuffled) l.append(n, EntryKind::kFile);
  l.sortAppended();
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end(),
            [](const std::string& x, const std::string& y) { return listedBefore(x, y); });
  ASSERT_EQ(l.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(l.nameAt(i), expected[i]) << i;
    EXPECT_EQ(l.find(expected[i]), i);
  }
}

}  // namespace
}  // namespace norvask::platform
