#include "host/area_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "fileio/dos_file.h"
#include "host/host_files.h"
#include "host/host_setup.h"
#include "msgbase/base_type.h"
#include "platform/dos_error.h"
#include "util/crc32.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

constexpr uint8_t kBaseHudson = static_cast<uint8_t>(BaseType::kHudson);
constexpr uint8_t kBaseJam = static_cast<uint8_t>(BaseType::kJam);

Status openAreaFileAlong(platform::Env& env, DosFile& file, const char* name,
                         std::string_view searchList, bool readOnly) {
  std::string problem;
  const uint8_t mode = readOnly ? kOpenReadDenyNone : kOpenReadWriteDenyNone;
  if (!openFileAlong(env, file, name, searchList, mode, problem, kHostSearchName))
    return Status::config(problem);
  return Status::ok();
}

// The file's size in bytes (record size 1), -1 when it cannot be had.
int32_t sizeOf(DosFile& file) {
  int32_t size = 0;
  return fileLength(file, size) == 0 ? size : -1;
}

// The area file is read front to back in blocks of this size (one read of
// a block serves every record it holds whole) and decoded from the buffer.
constexpr std::size_t kReadBlock = 0xFFFF;

// Hands out byte ranges of a file read front to back, refilling its buffer
// with one read from the range asked for on whenever the range is not held
// whole.
class BlockReader {
 public:
  explicit BlockReader(DosFile& file) : file_(file), buffer_(kReadBlock) {}

  // The `count` bytes at `at`, reading up to `ahead` bytes from `at` on
  // when they are not held (never fewer than `count`). Fewer than `count`
  // when the file ends first; the read's error in `error`.
  std::span<const std::byte> bytesAt(int64_t at, std::size_t count, std::size_t ahead,
                                     uint16_t& error) {
    error = 0;
    if (at < start_ || at + static_cast<int64_t>(count) > start_ + static_cast<int64_t>(held_)) {
      start_ = at;
      held_ = 0;
      const auto want = static_cast<uint16_t>(std::clamp(ahead, count, kReadBlock));
      uint16_t got = 0;
      // Every range asked for lies inside the file's 32-bit size.
      error = seekFile(file_, static_cast<int32_t>(at));
      if (error == 0) error = readRetry(file_, buffer_.data(), want, got);
      held_ = error == 0 ? got : 0;
    }
    const auto from = static_cast<std::size_t>(at - start_);
    return std::span<const std::byte>(buffer_).subspan(from, std::min(count, held_ - from));
  }

 private:
  DosFile& file_;
  std::vector<std::byte> buffer_;
  int64_t start_ = 0;
  std::size_t held_ = 0;
};

}  // namespace

Status loadAreaFile(GeFiles& ge, std::string_view searchList, uint16_t announceAreaNumber) {
  DosFile& file = ge.areaFile;
  if (Status s = openAreaFileAlong(ge.env, file, kAreaFileName, searchList, ge.readOnly); !s.isOk())
    return s;
  const std::string name = file.name().str();
  if (!ge.readOnly && lockRegion(file, kRunLockOffset, 1) != 0) {
    const uint32_t waited =
        static_cast<uint32_t>(ge.env.retries().tries) * ge.env.retries().lockWaitMs / 1000;
    return Status::base("another Norvask run is working on " + name + " and did not end within " +
                        std::to_string(waited) + " seconds; run again when it has ended");
  }

  // The header and the first records come with the first block.
  BlockReader reader(file);
  uint16_t readError = 0;
  const std::span<const std::byte> head =
      reader.bytesAt(0, AreaFileHeader::kEncodedSize, kReadBlock, readError);
  if (readError != 0) {
    return Status::config("cannot read " + name + " (" + platform::dosErrorText(readError) + ")");
  }
  if (head.size() < AreaFileHeader::kEncodedSize) {
    return Status::config(name + ": header is short (" + std::to_string(head.size()) +
                          " of 6 bytes)");
  }
  const AreaFileHeader header = AreaFileHeader::decodeFrom(head);
  if (header.headerSize < AreaFileHeader::kEncodedSize) {
    return Status::config(name + ": invalid header, headerSize " +
                          std::to_string(header.headerSize) + " is below 6");
  }
  if (header.recordSize < AreaRecord::kEncodedSize) {
    return Status::config(name + ": invalid header, recordSize " +
                          std::to_string(header.recordSize) + " is below 244");
  }
  ge.areaHeader = header;
  ge.knownTags.clear();
  ge.announceAreaFound = false;
  ge.activeRecords.clear();
  ge.hudsonBoardsInUse.fill(false);
  ge.jamNumbersInUse.fill(false);
  ge.badEchoArea = AreaRecord();

  const int32_t size = sizeOf(file);
  const int64_t stride = header.stride();
  const int64_t records = size > header.headerSize ? (size - header.headerSize) / stride : 0;

  ge.badBoardNumber = ge.hostSetup.badEchoBoardNumber();
  if (ge.badBoardNumber >= 1 && ge.badBoardNumber <= kLastHudsonBoard) ge.badEchoKind = kBaseHudson;

  for (int64_t i = 0; i < records; ++i) {
    const int64_t at = header.headerSize + i * stride;
    // A refill reads the records still to come, as many as a block holds
    // (one where a record's stride is longer than a block).
    const int64_t rest = (records - i - 1) * stride + AreaRecord::kEncodedSize;
    const auto ahead = static_cast<std::size_t>(std::min<int64_t>(rest, kReadBlock));
    const std::span<const std::byte> raw =
        reader.bytesAt(at, AreaRecord::kEncodedSize, ahead, readError);
    if (readError != 0 || raw.size() < AreaRecord::kEncodedSize) {
      return Status::config(name + ": record " + std::to_string(i + 1) + " at offset " +
                            std::to_string(at) + " is short");
    }
    AreaRecord record = AreaRecord::decodeFrom(raw);
    if (record.ignored()) continue;
    ++ge.areaCount;
    ge.activeRecords.push_back({record.tag, record.areaNumber, static_cast<uint32_t>(at)});
    // GEcho keeps tags upper-cased and matches them so; a tag stored in
    // another case is the same area.
    ge.knownTags.insert(upperCase(record.tag));
    if (record.areaNumber == announceAreaNumber) {
      ge.announceArea = record;
      ge.announceAreaFound = true;
    }
    if (record.baseType == kBaseHudson) {
      ge.hudsonBoardsInUse.insert(static_cast<uint16_t>(record.areaNumber & 0xFF));
    }
    if (record.baseType == kBaseJam) ge.jamNumbersInUse.insert(record.areaNumber);
    if (record.areaKind == AreaRecord::kKindBadEcho && record.areaNumber == ge.badBoardNumber) {
      ge.badEchoKind = record.baseType;
      ge.badEchoArea = std::move(record);
    }
    // The limit is reached and the run ends; reading on could only make the
    // 16-bit count wrap on a huge file.
    if (ge.areaCount >= kMaxAreas) break;
  }
  if (ge.areaCount >= kMaxAreas) {
    return Status::limit(name + " holds 6500 or more active areas; the limit is 6500");
  }
  // New records go right behind the last whole one: a torn tail (a record
  // cut short by a crash or a full disk) is overwritten by the next append
  // instead of shifting every later record off the file's stride.
  const int64_t end = header.headerSize + records * stride;
  if (end > INT32_MAX || !seekTo(file, static_cast<int32_t>(end))) {
    return Status::config(name + ": cannot position at its end");
  }
  return Status::ok();
}

Status openAreaIndex(GeFiles& ge, std::string_view searchList) {
  DosFile& file = ge.areaIndexFile;
  if (Status s = openAreaFileAlong(ge.env, file, kAreaIndexName, searchList, ge.readOnly);
      !s.isOk())
    return s;
  const std::string name = file.name().str();
  const int32_t size = sizeOf(file);
  const int32_t entries = size / static_cast<int32_t>(AreaIndexEntry::kEncodedSize);
  if (entries > kMaxAreas) {
    return Status::config(name + " holds " + std::to_string(entries) + " entries, more than 6500");
  }
  // Behind the last whole entry: a torn tail is overwritten by the next entry.
  const int32_t end = entries * static_cast<int32_t>(AreaIndexEntry::kEncodedSize);
  if (size < 0 || !seekTo(file, end)) return Status::config(name + ": cannot position at its end");
  ge.areaIndexEntries = static_cast<uint16_t>(entries);
  return Status::ok();
}

Status repairAreaIndex(GeFiles& ge, std::vector<Text>& added, std::vector<Text>& notAdded) {
  added.clear();
  notAdded.clear();
  DosFile& file = ge.areaIndexFile;
  const std::string name = file.name().str();
  int32_t end = 0;
  if (filePosition(file, end) != 0 || !seekTo(file, 0))
    return Status::config(name + ": cannot be read");
  std::vector<std::byte> bytes(static_cast<std::size_t>(end));
  for (std::size_t done = 0; done < bytes.size();) {
    const auto part = static_cast<uint16_t>(std::min<std::size_t>(bytes.size() - done, 0xFFF0));
    uint16_t got = 0;
    if (const uint16_t error = readRetry(file, bytes.data() + done, part, got);
        error != 0 || got == 0) {
      return Status::config("cannot read " + name + " (" + platform::dosErrorText(error) + ")");
    }
    done += got;
  }
  std::set<uint32_t> indexed;
  for (std::size_t at = 0; at + AreaIndexEntry::kEncodedSize <= bytes.size();
       at += AreaIndexEntry::kEncodedSize) {
    indexed.insert(
        AreaIndexEntry::decodeFrom(std::span(bytes).subspan(at, AreaIndexEntry::kEncodedSize))
            .recordOffset);
  }
  if (!seekTo(file, end)) return Status::config(name + ": cannot position at its end");
  for (const GeFiles::RecordPlace& place : ge.activeRecords) {
    if (indexed.contains(place.offset)) continue;
    // GEcho refuses an index of more entries; the area stays without one.
    if (ge.areaIndexEntries >= kMaxAreas) {
      notAdded.push_back(place.tag);
      continue;
    }
    added.push_back(place.tag);
    if (ge.readOnly) {
      ++ge.areaIndexEntries;
      continue;
    }
    AreaIndexEntry entry;
    entry.crc = crc32Block(place.tag.view());
    entry.areaNumber = place.areaNumber;
    entry.recordOffset = place.offset;
    std::array<std::byte, AreaIndexEntry::kEncodedSize> image{};
    entry.encodeTo(image);
    int32_t at = 0;
    if (filePosition(file, at) != 0)
      return Status::writeFailed("cannot take the position in " + name);
    if (const uint16_t error = writeRetry(file, image.data(), AreaIndexEntry::kEncodedSize);
        error != 0) {
      const std::string why = " (" + platform::dosErrorText(error) + ")";
      if (seekTo(file, at)) (void)truncateFile(file);
      return Status::writeFailed("cannot write the missing index entry of area " + place.tag.str() +
                                 " to " + name + why);
    }
    ++ge.areaIndexEntries;
  }
  return Status::ok();
}

Status appendArea(GeFiles& ge, const AreaRecord& record, const Text& tag,
                  std::span<const ExportEntry> exportList) {
  const AreaFileHeader& header = ge.areaHeader;
  const std::string name = ge.areaFile.name().str();
  const std::string indexName = ge.areaIndexFile.name().str();
  if (ge.areaIndexEntries >= kMaxAreas) {
    return Status::limit("cannot create area " + tag.str() + ": " + indexName +
                         " holds 6500 entries; the limit is 6500");
  }

  int32_t offset = 0;
  if (filePosition(ge.areaFile, offset) != 0) {
    return Status::writeFailed("cannot take the position in " + name);
  }
  AreaIndexEntry entry;
  entry.crc = crc32Block(tag.view());
  entry.areaNumber = record.areaNumber;
  entry.recordOffset = static_cast<uint32_t>(offset);

  // The record, padded with zeros to the file's record size, and its export
  // list: the configuration's entries, cut or zero-filled to exportCount.
  std::vector<std::byte> recordBytes;
  std::vector<std::byte> exports;
  try {
    recordBytes.assign(header.recordSize, std::byte{0});
    exports.assign(ExportEntry::kEncodedSize * header.exportCount, std::byte{0});
  } catch (const std::bad_alloc&) {
    return Status::memory("no memory for the export list of a new area");
  }
  record.encodeTo(recordBytes);
  const std::size_t copied = std::min<std::size_t>(header.exportCount, exportList.size());
  for (std::size_t i = 0; i < copied; ++i) {
    exportList[i].encodeTo(std::span(exports).subspan(ExportEntry::kEncodedSize * i));
  }

  // A record or entry that could not be written whole is cut off again, so
  // that the files hold whole records on their stride for GEcho (the bytes
  // of a record without its export list would be read as a record).
  const auto failed = [](DosFile& file, int32_t at, uint16_t error, std::string what) {
    what += " (" + platform::dosErrorText(error) + ")";
    if (seekTo(file, at)) (void)truncateFile(file);
    return Status::writeFailed(std::move(what));
  };
  if (const uint16_t error =
          writeRetry(ge.areaFile, recordBytes.data(), static_cast<uint16_t>(recordBytes.size()));
      error != 0) {
    return failed(ge.areaFile, offset, error, "cannot write the new area record to " + name);
  }
  // The export list may pass the 64 KiB of one block write; write it in parts.
  for (std::size_t done = 0; done < exports.size();) {
    const std::size_t part = std::min<std::size_t>(exports.size() - done, 0xFFF0);
    if (const uint16_t error =
            writeRetry(ge.areaFile, exports.data() + done, static_cast<uint16_t>(part));
        error != 0) {
      return failed(ge.areaFile, offset, error,
                    "cannot write the export list of the new area to " + name);
    }
    done += part;
  }
  std::array<std::byte, AreaIndexEntry::kEncodedSize> index{};
  entry.encodeTo(index);
  int32_t indexAt = 0;
  if (filePosition(ge.areaIndexFile, indexAt) != 0) {
    return Status::writeFailed("cannot take the position in " + indexName);
  }
  if (const uint16_t error =
          writeRetry(ge.areaIndexFile, index.data(), AreaIndexEntry::kEncodedSize);
      error != 0) {
    return failed(ge.areaIndexFile, indexAt, error,
                  "cannot write the index entry of the new area to " + indexName);
  }
  ++ge.areaIndexEntries;
  return Status::ok();
}

}  // namespace norvask
