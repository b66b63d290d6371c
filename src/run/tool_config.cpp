/*
 * Finds SETUP.NV, reads it as one fixed-size image and turns it into the run's ToolConfig.
 * decodeFrom and encodeTo are mirror images over the same offsets, so a field added or moved in
 * one must change in the other. loadToolConfig checks length, version, CRC and index ranges in
 * that order, and hands the settings to the context only when all have passed. Code that changes a
 * ToolConfig and wants to store it calls sealCrc before encodeTo, because encodeTo writes whatever
 * CRC the object holds.
 */
#include "run/tool_config.h"

#include <cstdio>
#include <string>
#include <vector>

#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "host/host_setup.h"
#include "platform/dos_error.h"
#include "platform/environment.h"
#include "run/exit_code.h"
#include "run/log.h"
#include "run/run_context.h"
#include "run/version.h"
#include "util/crc32.h"
#include "util/le_coding.h"

namespace norvask {
namespace {

// Each name takes one length byte plus its full width, however short the text is, so entry i
// starts at i times this stride.
constexpr std::size_t kNameStride = 1 + ToolConfig::kNameLength;
constexpr std::size_t kCalendarStride = 1 + ToolConfig::kCalendarNameLength;

// `out` and `in`: a std::array or std::span of uint8_t.
template <typename Bytes>
void getBytes(std::span<const std::byte> b, std::size_t at, Bytes&& out) {
  // The destination's size decides how many bytes are copied; the caller must make sure that the
  // source reaches that far.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::to_integer<std::uint8_t>(b[at + i]);
}

template <typename Bytes>
void putBytes(std::span<std::byte> b, std::size_t at, const Bytes& in) {
  for (std::size_t i = 0; i < in.size(); ++i) b[at + i] = static_cast<std::byte>(in[i]);
}

std::string hex32(uint32_t v) {
  // Room for "0x", eight digits and the closing zero.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

}  // namespace

bool ToolConfig::indexesValid() const {
  // Both indexes count from 1, so 0 is invalid and the count itself is still valid.
  return reportAddressIndex >= 1 && reportAddressIndex <= kAddressCount && reportNameIndex >= 1 &&
         reportNameIndex <= kNameCount;
}

// Needs the whole kEncodedSize bytes and judges nothing: version, CRC and indexes are taken as
// stored, and loadToolConfig checks them afterwards.
ToolConfig ToolConfig::decodeFrom(std::span<const std::byte> b) {
  ToolConfig c;
  c.version = getLe16(b, kOffVersion);
  for (std::size_t i = 0; i < kAddressCount; ++i)
    c.addresses[i] = decodeAddress(b, kOffAddresses + kNetAddressSize * i);
  for (std::size_t i = 0; i < kNameCount; ++i)
    c.names[i] = getPascal(b, kOffNames + kNameStride * i, kNameLength);
  c.hostDirectory = getPascal(b, kOffHostDirectory, kDirectoryLength);
  // The reserved ranges are carried along unread, so that decoding and encoding again does not
  // lose their content.
  getBytes(b, kOffReserved856, c.reserved856);
  c.reportDirectory = getPascal(b, kOffReportDirectory, kDirectoryLength);
  getBytes(b, kOffReserved1114, c.reserved1114);
  c.logFileName = getPascal(b, kOffLogFileName, kLogFileNameLength);
  c.areaDefFileName = getPascal(b, kOffAreaDefFileName, kAreaDefFileNameLength);
  c.reportAddressIndex = std::to_integer<std::uint8_t>(b[kOffReportAddressIndex]);
  c.reportNameIndex = std::to_integer<std::uint8_t>(b[kOffReportNameIndex]);
  c.lineWidth = getLe16(b, kOffLineWidth);
  for (std::size_t i = 0; i < kExportCount; ++i) {
    c.exportList[i] =
        ExportEntry::decodeFrom(b.subspan(kOffExportList + ExportEntry::kEncodedSize * i));
  }
  for (std::size_t i = 0; i < kAllowedNodeCount; ++i) {
    c.allowedNodes[i] = decodeAddress(b, kOffAllowedNodes + kNetAddressSize * i);
  }
  for (std::size_t i = 0; i < kDayCount; ++i) {
    c.dayNames[i] = getPascal(b, kOffDayNames + kCalendarStride * i, kCalendarNameLength);
  }
  for (std::size_t i = 0; i < kMonthCount; ++i) {
    c.monthNames[i] = getPascal(b, kOffMonthNames + kCalendarStride * i, kCalendarNameLength);
  }
  getBytes(b, kOffReserved4857, c.reserved4857);
  getBytes(b, kOffExcludedBoards, c.excludedBoards.bytes());
  c.areaTemplate = AreaRecord::decodeFrom(b.subspan(kOffAreaTemplate));
  c.announceArea = AreaRecord::decodeFrom(b.subspan(kOffAnnounceArea));
  c.crc = getLe32(b, kOffCrc);
  return c;
}

void ToolConfig::encodeTo(std::span<std::byte> b) const {
  putLe16(b, kOffVersion, version);
  for (std::size_t i = 0; i < kAddressCount; ++i)
    encodeAddress(b, kOffAddresses + kNetAddressSize * i, addresses[i]);
  for (std::size_t i = 0; i < kNameCount; ++i)
    putPascal(b, kOffNames + kNameStride * i, kNameLength, names[i]);
  putPascal(b, kOffHostDirectory, kDirectoryLength, hostDirectory);
  putBytes(b, kOffReserved856, reserved856);
  putPascal(b, kOffReportDirectory, kDirectoryLength, reportDirectory);
  putBytes(b, kOffReserved1114, reserved1114);
  putPascal(b, kOffLogFileName, kLogFileNameLength, logFileName);
  putPascal(b, kOffAreaDefFileName, kAreaDefFileNameLength, areaDefFileName);
  b[kOffReportAddressIndex] = static_cast<std::byte>(reportAddressIndex);
  b[kOffReportNameIndex] = static_cast<std::byte>(reportNameIndex);
  putLe16(b, kOffLineWidth, lineWidth);
  for (std::size_t i = 0; i < kExportCount; ++i) {
    exportList[i].encodeTo(b.subspan(kOffExportList + ExportEntry::kEncodedSize * i));
  }
  for (std::size_t i = 0; i < kAllowedNodeCount; ++i) {
    encodeAddress(b, kOffAllowedNodes + kNetAddressSize * i, allowedNodes[i]);
  }
  for (std::size_t i = 0; i < kDayCount; ++i) {
    putPascal(b, kOffDayNames + kCalendarStride * i, kCalendarNameLength, dayNames[i]);
  }
  for (std::size_t i = 0; i < kMonthCount; ++i) {
    putPascal(b, kOffMonthNames + kCalendarStride * i, kCalendarNameLength, monthNames[i]);
  }
  putBytes(b, kOffReserved4857, reserved4857);
  putBytes(b, kOffExcludedBoards, excludedBoards.bytes());
  areaTemplate.encodeTo(b.subspan(kOffAreaTemplate));
  announceArea.encodeTo(b.subspan(kOffAnnounceArea));
  putLe32(b, kOffCrc, crc);
}

std::uint32_t ToolConfig::computeCrc(std::span<const std::byte> b) {
  // Covers the front part of the image. The stored CRC has to lie outside that part, since sealCrc
  // computes over an image that still holds the old value.
  return crc32Block(asUint8(b.first(kCrcCoveredSize)));
}

void ToolConfig::sealCrc() {
  // The image starts as zeros, so a byte that encodeTo does not set enters the CRC as zero. Any
  // field changed after this call makes the CRC stale again.
  std::vector<std::byte> image(kEncodedSize);
  encodeTo(image);
  crc = computeCrc(image);
}

Status loadToolConfig(RunContext& ctx) {
  platform::Env& env = ctx.env;
  // GE's value stands ahead of PATH's in the joined list.
  const std::string list =
      platform::environmentValue(env, "GE") + ";" + platform::environmentValue(env, "PATH");
  const Text path = searchFileAlong(env, kToolConfigName, list);
  if (path.empty()) {
    return Status::config(notFoundProblem(env, kToolConfigName, list, "GE and PATH"));
  }
  const std::string name = path.str();
  // Set as soon as the file is found, so it holds the path even when a later check fails;
  // NORVASK.CFG is looked for in the same directory.
  ctx.toolConfigPath = path;
  // SETUP.NV is only read.
  if (!canOpenFile(env, path, kOpenReadDenyNone)) return Status::config("cannot open " + name);

  std::vector<std::byte> image(ToolConfig::kEncodedSize);
  DosFile file;
  uint16_t got = 0;
  uint16_t error = bindFile(file, path);
  // Each step runs only if the one before it succeeded, so error keeps the first failure for the
  // message. The close is reached on every path.
  if (error == 0) error = openRetry(env, file, kOpenReadDenyNone, 1);
  if (error == 0) error = readRetry(file, image.data(), ToolConfig::kEncodedSize, got);
  closeFile(file);
  if (error != 0)
    return Status::config("cannot read " + name + " (" + platform::dosErrorText(error) + ")");
  // A DOS read that meets the end of the file reports no error, just a smaller count. Without this
  // test the zeros left in the image would be decoded as settings. A longer file is accepted, and
  // its extra bytes are not read.
  if (got < ToolConfig::kEncodedSize) {
    return Status::config(name + " is too short: " + std::to_string(got) + " of " +
                          std::to_string(ToolConfig::kEncodedSize) + " bytes");
  }

  ToolConfig config = ToolConfig::decodeFrom(image);
  // Tested before the CRC, so that a file of another version is reported as such and not as
  // damaged.
  if (config.version != ToolConfig::kExpectedVersion) {
    return Status::config(name + " has version " + std::to_string(config.version) + ", expected " +
                          std::to_string(ToolConfig::kExpectedVersion));
  }
  // Computed over the bytes as read, not over a fresh encoding, which need not reproduce unused
  // bytes behind a short string.
  const uint32_t crc = ToolConfig::computeCrc(image);
  if (crc != config.crc) {
    return Status::config(name + " fails its CRC check (stored " + hex32(config.crc) +
                          ", computed " + hex32(crc) + "): the file is damaged");
  }
  // The same ranges as indexesValid, tested one by one so that the message can name the field and
  // its value.
  if (config.reportAddressIndex < 1 || config.reportAddressIndex > ToolConfig::kAddressCount) {
    return Status::config(name + ": reportAddressIndex " +
                          std::to_string(config.reportAddressIndex) + " is outside 1..11");
  }
  if (config.reportNameIndex < 1 || config.reportNameIndex > ToolConfig::kNameCount) {
    return Status::config(name + ": reportNameIndex " + std::to_string(config.reportNameIndex) +
                          " is outside 1..10");
  }
  // Done after the CRC check and in memory only. If the text changes, config.crc no longer matches
  // the contents until sealCrc is called.
  config.areaTemplate.description =
      expandDescription(config.areaTemplate.description, longDateText(config, ctx.log.now()));
  ctx.config = std::move(config);
  return Status::ok();
}

// Replaces %V and %D, upper case only, in one pass; inserted text is not searched again. With the
// date "1 May", "Since %D, 5%%" becomes "Since 1 May, 5%".
Text expandDescription(const Text& description, const Text& longDate) {
  Text out;
  for (std::size_t i = 0; i < description.length(); ++i) {
    const char c = description[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // Steps onto the character after the percent sign, so the loop does not see it a second time:
    // "%%D" gives the text "%D", not a percent sign and the date.
    if (++i >= description.length()) break;  // a lone "%" at the end is dropped
    switch (description[i]) {
      case 'V':
        out += kVersionText;
        break;
      case 'D':
        out += longDate;
        break;
      default:
        // Any other character stands for itself without its percent sign: "%x" gives "x".
        out += description[i];
        break;
    }
  }
  // Cut only after expanding, because the version and date can make the text longer than the
  // stored description; the end of an inserted date may be lost.
  out.truncate(AreaRecord::kDescriptionSize - 1);
  return out;
}

}  // namespace norvask
