/*
 * Builds the files of a test system from values held in memory and runs the executable against
 * them. The default builders fill the configuration and setup, a test changes the public members,
 * the byte functions encode them, and the writers put the bytes below the temporary root. The
 * encoding happens at the moment of each call, so a change made after write() reaches the disk
 * only when a writer runs again. The snapshot functions compare the directory before and after a
 * run.
 */
#include "support/ge_system.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace norvask::testing {
namespace fs = std::filesystem;

// A file that cannot be opened gives no bytes, just like an empty one, so a test that cares must
// check that it exists.
Bytes readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes b(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) b[i] = static_cast<std::byte>(s[i]);
  return b;
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The keys are full paths with the root in front, so only snapshots of the same root compare well.
// A missing root throws.
TreeSnapshot treeSnapshot(const fs::path& root) {
  TreeSnapshot files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    files[e.path().string()] = e.is_regular_file() ? readText(e.path()) : "(directory)";
  }
  return files;
}

std::vector<std::string> snapshotChanges(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : before) {
    if (!after.contains(name)) names.push_back(name + " (gone)");
  }
  return names;
}

void writeBytes(const fs::path& file, const Bytes& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here, because writing to an unopened stream leaves it in the failed
  // state.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string dosPath(std::string_view relative) {
  std::string out = "C:\\";
  for (char c : relative) out += c == '/' ? '\\' : c;
  return out;
}

NetAddress address(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point) {
  NetAddress a;
  a.zone = zone;
  a.net = net;
  a.node = node;
  a.point = point;
  return a;
}

AreaRecord areaRecord(std::string_view tag, BaseType type, std::uint16_t areaNumber,
                      std::string_view path) {
  AreaRecord r;
  r.tag = Text(tag);
  r.baseType = static_cast<std::uint8_t>(type);
  r.areaNumber = areaNumber;
  r.path = Text(path);
  r.group = 'A';
  return r;
}

ToolConfig defaultToolConfig() {
  ToolConfig c;
  c.version = ToolConfig::kExpectedVersion;
  c.addresses[0] = address(2, 5020, 1);
  c.names[0] = "Sysop";
  c.hostDirectory = "C:\\GECHO\\";
  c.logFileName = "C:\\NORVASK\\NORVASK.LOG";
  c.reportAddressIndex = 1;
  c.reportNameIndex = 1;
  c.lineWidth = 79;
  c.exportList[0].address = address(2, 5020, 2);
  c.exportList[0].flags = 8;
  c.allowedNodes[0] = address(2, 5020, 2);
  const char* days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                        "Thursday", "Friday", "Saturday"};
  // The loop bound comes from ToolConfig, so kDayCount must not exceed the seven names listed, nor
  // kMonthCount the twelve below.
  for (std::size_t i = 0; i < ToolConfig::kDayCount; ++i) c.dayNames[i] = days[i];
  const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
  for (std::size_t i = 0; i < ToolConfig::kMonthCount; ++i) c.monthNames[i] = months[i];
  c.areaTemplate = areaRecord("", BaseType::kJam, 0, "C:\\JAM\\");
  c.areaTemplate.description = "New area";
  return c;
}

HostSetup defaultHostSetup(std::uint8_t revision, std::uint16_t badEchoBoard) {
  HostSetup s;
  s.version = HostSetup::kExpectedVersion;
  s.majorVersion = 1;
  s.revision = revision;
  s.akas[0] = address(2, 5020, 1);
  s.hudsonDirectory = "C:\\GECHO\\MSGBASE\\";
  s.netmailDirectory = "C:\\GECHO\\NETMAIL\\";
  s.legacyBadEchoDirectory = "C:\\GECHO\\BAD\\";
  s.origins[0] = "A GEcho system";
  // The version and revision are set before this question, as the revision decides which field
  // holds the board. The legacy field is one byte, so a number above 255 is cut: 300 becomes 44.
  if (s.hasExtension()) {
    s.badEchoBoard = badEchoBoard;
  } else {
    s.legacyBadEchoBoard = static_cast<std::uint8_t>(badEchoBoard);
  }
  return s;
}

GeSystem::GeSystem() : root_("ge-system") {}

// The path must not start with a slash: joining an absolute path drops the root and would lead
// outside the temporary directory.
fs::path GeSystem::path(std::string_view relative) const { return root() / fs::path(relative); }

fs::path GeSystem::makeDir(std::string_view relative) const {
  const fs::path p = path(relative);
  fs::create_directories(p);
  return p;
}

// The reference points into the vector, so it holds only until the next area is added; finish
// changing one area before adding another.
GeArea& GeSystem::addArea(const AreaRecord& record, std::vector<ExportEntry> exports) {
  areas.push_back(GeArea{record, std::move(exports)});
  return areas.back();
}

Bytes GeSystem::configBytes() const {
  // Sealing works on a copy, so config.crc keeps the value the test gave it.
  ToolConfig c = config;
  if (sealConfigCrc) c.sealCrc();
  Bytes b(ToolConfig::kEncodedSize);
  c.encodeTo(b);
  return b;
}

Bytes GeSystem::setupBytes() const {
  Bytes b(setup.encodedSize());
  setup.encodeTo(b);
  return b;
}

Bytes GeSystem::areaFileBytes() const { return encodeAreaFile(areaHeader, areas); }

Bytes GeSystem::areaIndexBytes() const { return encodeAreaIndex(areaHeader, areas); }

void GeSystem::writeConfig(const fs::path& where) const { writeBytes(where, configBytes()); }
void GeSystem::writeSetup() const { writeBytes(setupFile(), setupBytes()); }
void GeSystem::writeAreaFile() const { writeBytes(areaFile(), areaFileBytes()); }
void GeSystem::writeAreaIndex() const { writeBytes(areaIndexFile(), areaIndexBytes()); }

// No file goes into BAD or NETMAIL, so they are made by hand. A second call rewrites the four
// files and leaves everything else in place.
void GeSystem::write() const {
  makeDir("NORVASK");
  makeDir("GECHO/BAD");
  makeDir("GECHO/NETMAIL");
  writeConfig(configFile());
  writeSetup();
  writeAreaFile();
  writeAreaIndex();
}

std::map<std::string, std::string> GeSystem::environment() const {
  // The empty entries are passed on as "GE=" and "PATH=", which replace inherited values and keep
  // the developer's own settings out of the run.
  return {{"NORVASK_DRIVES", "C=" + root().string()}, {"GE", ""}, {"PATH", ""}};
}

ProcessResult runNorvask(const fs::path& cwd, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return runProcess(NORVASK_EXE, args, entries, {}, 60000, cwd.string());
}

// The working directory has to exist first, through write() or makeDir("NORVASK").
ProcessResult runNorvask(const GeSystem& system, const std::vector<std::string>& args) {
  return runNorvask(system.workDir(), args, system.environment());
}

}  // namespace norvask::testing
