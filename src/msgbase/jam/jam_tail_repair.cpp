// The repair of a torn tail, made under the base lock before a store takes
// the number of its new message.
//
// Every JAM writer takes the lock on the .JHR before it changes a base, so
// while the lock is held nothing at the tail of the files belongs to a
// writer still at work: what does not fit there was left by a writer that
// stopped (killed, or its disk full) in the middle of a store. Writers
// append: text to the .JDT, header to the .JHR, record to the .JDX, then
// the counters; some write the record before the header. What is cut:
//
//   - a partial last .JDX record (the size not a multiple of 8);
//   - trailing .JDX records whose header is not whole (fewer than 76 bytes
//     in the file, a wrong signature, subfields past the end), as long as
//     the header lies behind the end of the last whole header indexed
//     before them (a record pointing back into the file is damage of
//     another kind and stays);
//   - the .JHR bytes behind the last indexed header, when that header's
//     record is the last record and the bytes there are a header cut short
//     (fewer than 76 bytes) or the header of the next number reaching to
//     the end of the file: a header written without its record;
//   - the .JDT bytes of that unindexed header's text, when the text begins
//     behind the last indexed text and ends at the end of the file: only
//     the stopped writer can have appended them.
//
// Texts with no header at all stay: nothing tells whose they are, and no
// reader reaches them. The active count is counted afresh when a cut was
// made or when it differs from the number of index records: one pass over
// the index, and one over the headers when the records that are not empty
// are not the count either.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "msgbase/jam/jam_file_io.h"
#include "msgbase/jam/jam_message_base.h"

namespace norvask {

using namespace jam;

namespace {

// More torn records than this at the end of an index are not one stopped
// writer's leftovers: of them only those whose header lies wholly past the
// end of the .JHR are cut.
constexpr int kMaxTornRecords = 16;

constexpr int64_t kRecordSize = static_cast<int64_t>(IndexRecord::kEncodedSize);
constexpr int64_t kInfoSize = static_cast<int64_t>(HeaderInfo::kEncodedSize);
constexpr int64_t kFixedSize = static_cast<int64_t>(MessageHeader::kEncodedSize);

// A header as the repair sees it.
struct HeaderProbe {
  bool fixed = false;  // the 76 fixed bytes are in the file
  MessageHeader header;
  int64_t end = 0;  // the end of its subfields
  bool whole(int64_t fileSize) const {
    return fixed && header.signature == kSignature && end <= fileSize;
  }
};

uint16_t probeHeader(DosFile& jhr, int64_t offset, int64_t fileSize, HeaderProbe& out) {
  out = HeaderProbe{};
  if (offset < kInfoSize || offset + kFixedSize > fileSize) return 0;
  std::array<uint8_t, MessageHeader::kEncodedSize> bytes{};
  uint16_t got = 0;
  const uint16_t error =
      readBytesAt(jhr, offset, bytes.data(), static_cast<uint16_t>(bytes.size()), got);
  if (error != 0) return error;
  out.fixed = out.header.decodeFrom(std::span<const uint8_t>(bytes.data(), got));
  out.end = offset + kFixedSize + out.header.subfieldLength;
  return 0;
}

uint16_t readRecord(DosFile& jdx, int64_t r, IndexRecord& out) {
  std::array<uint8_t, IndexRecord::kEncodedSize> bytes{};
  uint16_t got = 0;
  const uint16_t error =
      readBytesAt(jdx, r * kRecordSize, bytes.data(), static_cast<uint16_t>(bytes.size()), got);
  if (error != 0) return error;
  // A record that cannot be read whole counts as empty: nothing is cut.
  if (!out.decodeFrom(std::span<const uint8_t>(bytes.data(), got))) out = IndexRecord{};
  return 0;
}

}  // namespace

uint16_t JamMessageBase::repairTail() {
  int32_t indexSize = 0;
  int32_t headerSize = 0;
  int32_t textSize = 0;
  uint16_t status = sizeInBytes(jdx_, indexSize);
  if (status == 0) status = sizeInBytes(jhr_, headerSize);
  if (status == 0) status = sizeInBytes(jdt_, textSize);
  if (status != 0) return status;
  bool cut = false;

  // A partial last record.
  int64_t records = indexSize / kRecordSize;
  if (indexSize % kRecordSize != 0) {
    status = cutAt(jdx_, records * kRecordSize);
    if (status != 0) return status;
    cut = true;
  }

  // Back from the last record to the last one with a whole header.
  std::vector<IndexRecord> torn;  // the last first
  HeaderProbe last;               // the header of the last whole one
  bool lastFound = false;
  bool boundKnown = true;  // whether the end of the headers before `torn` is known
  for (int64_t r = records - 1; r >= 0; --r) {
    IndexRecord record;
    status = readRecord(jdx_, r, record);
    if (status != 0) return status;
    if (record.empty() || static_cast<int>(torn.size()) == kMaxTornRecords) {
      boundKnown = false;
      break;
    }
    HeaderProbe probe;
    status = probeHeader(jhr_, record.headerOffset, headerSize, probe);
    if (status != 0) return status;
    if (probe.whole(headerSize)) {
      last = probe;
      lastFound = true;
      break;
    }
    torn.push_back(record);
  }
  // The end of the last whole indexed header: where the next header goes.
  const int64_t headersEnd = lastFound ? last.end : kInfoSize;
  int64_t kept = records;
  for (const IndexRecord& record : torn) {
    const int64_t bound = boundKnown ? headersEnd : static_cast<int64_t>(headerSize);
    if (record.headerOffset < bound) break;
    --kept;
  }
  if (kept < records) {
    status = cutAt(jdx_, kept * kRecordSize);
    if (status != 0) return status;
    cut = true;
  }

  // A header without its record behind the last indexed one, and its text.
  if (boundKnown && kept == records - static_cast<int64_t>(torn.size()) &&
      headerSize > headersEnd) {
    HeaderProbe orphan;
    status = probeHeader(jhr_, headersEnd, headerSize, orphan);
    if (status != 0) return status;
    const bool ours = orphan.fixed && orphan.header.signature == kSignature &&
                      orphan.header.messageNumber == kept + baseNumber() &&
                      orphan.end >= headerSize;
    if (ours || headerSize - headersEnd < kFixedSize) {
      status = cutAt(jhr_, headersEnd);
      if (status != 0) return status;
      cut = true;
    }
    const int64_t textsEnd =
        lastFound ? static_cast<int64_t>(last.header.textOffset) + last.header.textLength : 0;
    const int64_t textFrom = orphan.header.textOffset;
    if (ours && textFrom >= textsEnd && textFrom + orphan.header.textLength == textSize &&
        textFrom < textSize) {
      status = cutAt(jdt_, textFrom);
      if (status != 0) return status;
    }
  }

  if (cut || static_cast<int64_t>(info_.activeMessages) != kept) return recountActive(kept);
  return 0;
}

uint16_t JamMessageBase::recountActive(int64_t records) {
  // The records that are not empty, in one pass over the index.
  constexpr int64_t kBlockRecords = 512;
  std::vector<uint8_t> block(static_cast<std::size_t>(kBlockRecords * kRecordSize));
  const auto eachRecord = [&](auto&& visit) -> uint16_t {
    for (int64_t first = 0; first < records; first += kBlockRecords) {
      const int64_t count = std::min(kBlockRecords, records - first);
      uint16_t got = 0;
      const uint16_t error = readBytesAt(jdx_, first * kRecordSize, block.data(),
                                         static_cast<uint16_t>(count * kRecordSize), got);
      if (error != 0) return error;
      for (int64_t i = 0; i * kRecordSize + kRecordSize <= got; ++i) {
        IndexRecord record;
        record.decodeFrom(std::span<const uint8_t>(block).subspan(
            static_cast<std::size_t>(i * kRecordSize), IndexRecord::kEncodedSize));
        if (!record.empty()) visit(record);
      }
    }
    return 0;
  };
  int64_t live = 0;
  uint16_t status = eachRecord([&](const IndexRecord&) { ++live; });
  if (status != 0 || live == static_cast<int64_t>(info_.activeMessages)) return status;
  // They disagree with the count: the headers decide, a message whose header
  // says deleted is not active.
  int64_t active = 0;
  status = eachRecord([&](const IndexRecord& record) {
    std::span<const uint8_t> bytes;
    MessageHeader header;
    if (headers_.bytesAt(jhr_, record.headerOffset, bytes) == 0 && header.decodeFrom(bytes) &&
        (header.attribute & kAttrDeleted) == 0) {
      ++active;
    }
  });
  headers_.drop();
  if (status != 0 || active == static_cast<int64_t>(info_.activeMessages)) return status;
  const HeaderInfo before = info_;
  info_.activeMessages = static_cast<uint32_t>(active);
  status = writeHeaderInfo();
  if (status != 0) info_ = before;
  return status;
}

}  // namespace norvask
