/*
 * Prepares a GEcho system for a SCAN, runs it and decodes what the run left on disk. A test
 * changes the configuration, writes the system, then runs it through the built executable or
 * inside the test process, where system calls can be made to fail. The readers open their file
 * afresh at the call, so they show its state after the latest run. They report no errors: a file
 * that is too short just yields fewer entries.
 */
#include "autocreate/scan_fixture.h"

#include <cstdio>
#include <ctime>
#include <span>

#include "driver/program.h"
#include "platform/console.h"
#include "platform/linux_system_calls.h"
#include "support/temp_dir_drives.h"

namespace norvask::testing {
namespace fs = std::filesystem;

InProcessScan scanInProcess(const GeSystem& system,
                            const std::function<void(FaultSystemCalls&)>& arrange) {
  platform::LinuxSystemCalls real;
  FaultSystemCalls faults(real);
  norvask::testing::TestEnv files(faults);
  faults.useFakeClock();
  ScopedDriveMap drives{{'C', system.root().string()}};
  ScopedWorkingDir here(system.workDir());
  std::FILE* out = std::tmpfile();
  platform::Console console(out, false);
  RunContext ctx(files, console, {"SCAN"});
  // Comes after the setup above, so a fault it arranges cannot hit the making of the drive map or
  // the change of directory. An empty function would throw if called.
  if (arrange) arrange(faults);
  InProcessScan result;
  result.code = runProgram(ctx);
  result.warnings = ctx.warnings;
  result.injected = faults.injected();
  result.call = static_cast<int>(faults.injectedCall());
  result.path = faults.injectedPath();
  result.sleptMs = faults.sleptMilliseconds();
  // The stream turns from writing to reading here, which C allows only after a flush or a seek.
  std::fflush(out);
  std::rewind(out);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
    result.console.append(buffer, got);
  std::fclose(out);
  return result;
}

ScanSystem::ScanSystem() { addArea(badEchoAreaRecord()); }

void ScanSystem::writeWith(const std::vector<BoardMessage>& messages) const {
  write();
  writeBadEchoBoard(*this, messages);
}

// Changes only the configuration in memory, so call it before write(). The DOS path must stay the
// one areaDefFile() maps to the host.
void ScanSystem::useAreaDefFile() { config.areaDefFileName = "C:\\NORVASK\\AREADEF.CFG"; }

ProcessResult runScan(const GeSystem& system) { return runNorvask(system, {"SCAN"}); }

std::vector<StoredArea> readAreaFile(const GeSystem& system) {
  const Bytes b = readBytes(system.areaFile());
  std::vector<StoredArea> out;
  if (b.size() < AreaFileHeader::kEncodedSize) return out;
  const AreaFileHeader h = AreaFileHeader::decodeFrom(b);
  const std::size_t stride = h.stride();
  // Records stand one stride apart, and a last piece shorter than that is ignored. The export list
  // starts after the record size the header gives, not after kEncodedSize, so a header with larger
  // records still leads to the right entries.
  for (std::size_t at = h.headerSize; at + stride <= b.size(); at += stride) {
    StoredArea a;
    a.offset = static_cast<std::uint32_t>(at);
    a.record = AreaRecord::decodeFrom(std::span(b).subspan(at, AreaRecord::kEncodedSize));
    for (std::size_t e = 0; e < h.exportCount; ++e) {
      a.exports.push_back(ExportEntry::decodeFrom(std::span(b).subspan(
          at + h.recordSize + ExportEntry::kEncodedSize * e, ExportEntry::kEncodedSize)));
    }
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<AreaIndexEntry> readAreaIndex(const GeSystem& system) {
  const Bytes b = readBytes(system.areaIndexFile());
  std::vector<AreaIndexEntry> out;
  for (std::size_t at = 0; at + AreaIndexEntry::kEncodedSize <= b.size();
       at += AreaIndexEntry::kEncodedSize) {
    out.push_back(
        AreaIndexEntry::decodeFrom(std::span(b).subspan(at, AreaIndexEntry::kEncodedSize)));
  }
  return out;
}

std::uint32_t indexCrc(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : text) {
    // Without the cast, a char above 0x7F could be negative and its sign bits would flip the upper
    // 24 bits of the CRC.
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

std::vector<LogEntry> logEntries(const GeSystem& system) {
  std::vector<LogEntry> out;
  for (const std::string& line : readCrLfLines(system.logFile()).lines) {
    // "M HH:MM:SS  text"
    if (line.size() < 12 || line[1] != ' ' || line[4] != ':' || line[7] != ':' ||
        line.compare(10, 2, "  ") != 0) {
      continue;
    }
    // A line of exactly 12 characters passes the check and gives an empty text.
    out.push_back(LogEntry{line[0], line.substr(12)});
  }
  return out;
}

std::vector<std::string> logTextsStartingWith(const GeSystem& system, std::string_view prefix) {
  std::vector<std::string> out;
  for (const LogEntry& e : logEntries(system)) {
    if (e.text.compare(0, prefix.size(), prefix) == 0) out.push_back(e.text);
  }
  return out;
}

CrLfLines readCrLfLines(const fs::path& file) {
  const std::string text = readText(file);
  CrLfLines out;
  std::size_t from = 0;
  // "a\r\nb" gives "a" and "b" with unterminated set, while "a\r\n" gives just "a", with no empty
  // line after it. A lone CR or LF stays inside its line.
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      out.lines.push_back(text.substr(from));
      out.unterminated = true;
      break;
    }
    out.lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return out;
}

std::string todayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m-%d-%y", &local);
  return buf;
}

}  // namespace norvask::testing
