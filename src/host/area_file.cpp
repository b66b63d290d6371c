#include "host/area_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "driver/exit_code.h"
#include "driver/run_context.h"
#include "fileio/dos_file.h"
#include "host/host_files.h"
#include "host/host_setup.h"
#include "util/crc32.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

constexpr uint8_t kBaseHudson = static_cast<uint8_t>(BaseType::kHudson);
constexpr uint8_t kBaseJam = static_cast<uint8_t>(BaseType::kJam);
constexpr uint16_t kLastHudsonBoard = 200;

void openAreaFileAlong(RunContext& ctx, DosFile& file, const char* name) {
  std::string problem;
  openMode = kOpenReadWriteDenyNone;
  if (!openFileAlong(file, name, hostSearchList(ctx.config.hostDirectory), problem)) {
    fatalExit(ExitCode::kConfig, problem);
  }
}

// The file's size in bytes (record size 1), -1 when it cannot be had.
int32_t sizeOf(DosFile& file) {
  int32_t size = 0;
  return fileLength(file, size) == 0 ? size : -1;
}

}  // namespace

void markJamNumber(RunContext& ctx, uint16_t areaNumber) {
  if (areaNumber < kFirstJamNumber || areaNumber > kLastJamNumber) return;
  const unsigned bit = areaNumber - 200u;
  if (bit / 8 >= ctx.jamNumbersInUse.size()) return;
  ctx.jamNumbersInUse[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

bool jamNumberInUse(const RunContext& ctx, uint16_t areaNumber) {
  if (areaNumber < kFirstJamNumber || areaNumber > kLastJamNumber) return false;
  const unsigned bit = areaNumber - 200u;
  if (bit / 8 >= ctx.jamNumbersInUse.size()) return false;
  return (ctx.jamNumbersInUse[bit / 8] >> (bit % 8)) & 1u;
}

void loadAreaFile(RunContext& ctx) {
  DosFile& file = ctx.areaFile;
  openAreaFileAlong(ctx, file, kAreaFileName);
  const std::string name = file.name().str();

  std::array<std::byte, AreaFileHeader::kEncodedSize> head{};
  uint16_t got = 0;
  if (!readRetry(file, head.data(), AreaFileHeader::kEncodedSize, got)) {
    fatalExit(ExitCode::kConfig, "cannot read " + name + " (DOS error " + std::to_string(lastFileError) + ")");
  }
  if (got < AreaFileHeader::kEncodedSize) {
    fatalExit(ExitCode::kConfig, name + ": header is short (" + std::to_string(got) + " of 6 bytes)");
  }
  const AreaFileHeader header = AreaFileHeader::decodeFrom(head);
  if (header.headerSize < AreaFileHeader::kEncodedSize) {
    fatalExit(ExitCode::kConfig, name + ": invalid header, headerSize " + std::to_string(header.headerSize) +
                                     " is below 6");
  }
  if (header.recordSize < AreaRecord::kEncodedSize) {
    fatalExit(ExitCode::kConfig, name + ": invalid header, recordSize " + std::to_string(header.recordSize) +
                                     " is below 244");
  }
  ctx.areaHeader = header;
  ctx.knownTags.clear();
  ctx.badEchoArea = AreaRecord();

  const int32_t size = sizeOf(file);
  const int64_t stride = header.stride();
  const int64_t records = size > header.headerSize ? (size - header.headerSize) / stride : 0;

  ctx.badBoardNumber = ctx.hostSetup.badEchoBoardNumber();
  if (ctx.badBoardNumber >= 1 && ctx.badBoardNumber <= kLastHudsonBoard) ctx.badEchoKind = kBaseHudson;

  std::array<std::byte, AreaRecord::kEncodedSize> raw{};
  for (int64_t i = 0; i < records; ++i) {
    const int64_t at = header.headerSize + i * stride;
    uint16_t n = 0;
    if (!seekTo(file, static_cast<int32_t>(at)) || !readRetry(file, raw.data(), AreaRecord::kEncodedSize, n) ||
        n < AreaRecord::kEncodedSize) {
      fatalExit(ExitCode::kConfig, name + ": record " + std::to_string(i + 1) + " at offset " +
                                       std::to_string(at) + " is short");
    }
    AreaRecord record = AreaRecord::decodeFrom(raw);
    if (record.ignored()) continue;
    ++ctx.areaCount;
    // GEcho keeps tags upper-cased and matches them so; a tag stored in
    // another case is the same area.
    ctx.knownTags.insert(upperCase(record.tag));
    if (record.areaNumber == ctx.config.announceArea.areaNumber) ctx.config.announceArea = record;
    if (record.baseType == kBaseHudson) ctx.config.excludeBoard(static_cast<uint8_t>(record.areaNumber & 0xFF));
    if (record.baseType == kBaseJam) markJamNumber(ctx, record.areaNumber);
    if (record.areaKind == AreaRecord::kKindBadEcho && record.areaNumber == ctx.badBoardNumber) {
      ctx.badEchoKind = record.baseType;
      ctx.badEchoArea = std::move(record);
    }
    // The limit is reached and the run ends; reading on could only make the
    // 16-bit count wrap on a huge file.
    if (ctx.areaCount >= kMaxAreas) break;
  }
  if (ctx.areaCount >= kMaxAreas) {
    fatalExit(ExitCode::kLimit, name + " holds 6500 or more active areas; the limit is 6500");
  }
  // New records go right behind the last whole one: a torn tail (a record
  // cut short by a crash or a full disk) is overwritten by the next append
  // instead of shifting every later record off the file's stride.
  const int64_t end = header.headerSize + records * stride;
  if (end > INT32_MAX || !seekTo(file, static_cast<int32_t>(end))) {
    fatalExit(ExitCode::kConfig, name + ": cannot position at its end");
  }
}

void openAreaIndex(RunContext& ctx) {
  DosFile& file = ctx.areaIndexFile;
  openAreaFileAlong(ctx, file, kAreaIndexName);
  const std::string name = file.name().str();
  const int32_t size = sizeOf(file);
  if (size / static_cast<int32_t>(AreaIndexEntry::kEncodedSize) > kMaxAreas) {
    fatalExit(ExitCode::kConfig, name + " holds " + std::to_string(size / 10) + " entries, more than 6500");
  }
  // Behind the last whole entry: a torn tail is overwritten by the next entry.
  const int32_t end = size / static_cast<int32_t>(AreaIndexEntry::kEncodedSize) *
                      static_cast<int32_t>(AreaIndexEntry::kEncodedSize);
  if (size < 0 || !seekTo(file, end)) fatalExit(ExitCode::kConfig, name + ": cannot position at its end");
}

void appendArea(RunContext& ctx, const AreaRecord& record, const Text& tag) {
  appendArea(ctx, record, tag, ctx.config.exportList);
}

void appendArea(RunContext& ctx, const AreaRecord& record, const Text& tag,
                std::span<const ExportEntry> exports) {
  const AreaFileHeader& header = ctx.areaHeader;
  const std::string name = ctx.areaFile.name().str();
  const std::string indexName = ctx.areaIndexFile.name().str();

  int32_t offset = 0;
  if (filePosition(ctx.areaFile, offset) != 0) {
    fatalExit(ExitCode::kWriteFailed, "cannot take the position in " + name);
  }
  AreaIndexEntry entry;
  entry.crc = crc32Block(tag.view());
  entry.areaNumber = record.areaNumber;
  entry.recordOffset = static_cast<uint32_t>(offset);

  // The record, padded with zeros to the file's record size, and its export
  // list: the configuration's entries, cut or zero-filled to exportCount.
  std::vector<std::byte> recordBytes;
  std::vector<std::byte> exportBytes;
  try {
    recordBytes.assign(header.recordSize, std::byte{0});
    exportBytes.assign(ExportEntry::kEncodedSize * header.exportCount, std::byte{0});
  } catch (const std::bad_alloc&) {
    fatalExit(ExitCode::kMemory, "no memory for the export list of a new area");
  }
  record.encodeTo(recordBytes);
  const std::size_t copied = std::min<std::size_t>(header.exportCount, exports.size());
  for (std::size_t i = 0; i < copied; ++i) {
    exports[i].encodeTo(std::span(exportBytes).subspan(ExportEntry::kEncodedSize * i));
  }

  if (!writeRetry(ctx.areaFile, recordBytes.data(), static_cast<uint16_t>(recordBytes.size()))) {
    fatalExit(ExitCode::kWriteFailed, "cannot write the new area record to " + name + " (DOS error " +
                                          std::to_string(lastFileError) + ")");
  }
  // The export list may pass the 64 KiB of one block write; write it in parts.
  for (std::size_t done = 0; done < exportBytes.size();) {
    const std::size_t part = std::min<std::size_t>(exportBytes.size() - done, 0xFFF0);
    if (!writeRetry(ctx.areaFile, exportBytes.data() + done, static_cast<uint16_t>(part))) {
      fatalExit(ExitCode::kWriteFailed, "cannot write the export list of the new area to " + name +
                                            " (DOS error " + std::to_string(lastFileError) + ")");
    }
    done += part;
  }
  std::array<std::byte, AreaIndexEntry::kEncodedSize> index{};
  entry.encodeTo(index);
  if (!writeRetry(ctx.areaIndexFile, index.data(), AreaIndexEntry::kEncodedSize)) {
    fatalExit(ExitCode::kWriteFailed, "cannot write the index entry of the new area to " + indexName +
                                          " (DOS error " + std::to_string(lastFileError) + ")");
  }
}

}  // namespace norvask
