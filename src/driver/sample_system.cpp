/*
 * Builds a small GEcho system under a host directory, so that a SCAN has something to work on.
 * Drive C: is mapped to that directory, and everything after that goes through DOS paths. Fixed
 * records for the configuration, the setup and the areas are encoded and written, two text files
 * follow, and the bad-echo board is filled last through the message base layer. The pieces must
 * agree on the announce number, the node addresses and the paths, which is why they share
 * constants. The first failure stops the work and travels up as a text.
 */
#include "driver/sample_system.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "host/area_file_image.h"
#include "host/area_records.h"
#include "host/host_setup.h"
#include "msgbase/base_factory.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/drive_map.h"
#include "run/tool_config.h"
#include "util/net_address.h"

namespace norvask {
namespace {

// The sample's layout on drive C:.
constexpr const char* kConfigFile = "C:\\NORVASK\\SETUP.NV";
constexpr const char* kSettingsFile = "C:\\NORVASK\\NORVASK.CFG";
constexpr const char* kEchoListFile = "C:\\NORVASK\\ECHOLIST.NA";
constexpr const char* kLogFile = "C:\\NORVASK\\NORVASK.LOG";
constexpr const char* kAreaDefFile = "C:\\GOLDED\\AREADEF.CFG";
// Directories end in a backslash because file names are appended as they stand: this one plus
// "SETUP.GE" gives C:\GECHO\SETUP.GE.
constexpr const char* kGechoDir = "C:\\GECHO\\";
constexpr const char* kNetmailDir = "C:\\FIDO\\NETMAIL\\";
constexpr const char* kHudsonDir = "C:\\FIDO\\HUDSON\\";
constexpr const char* kBadEchoDir = "C:\\FIDO\\BADECHO\\";
constexpr const char* kAnnounceDir = "C:\\FIDO\\ANNOUNCE\\";
constexpr const char* kSysopDir = "C:\\FIDO\\SYSOP\\";
constexpr const char* kNewAreasDir = "C:\\FIDO\\ECHO\\";

constexpr NetAddress kMain{2, 450, 100, 0};
constexpr NetAddress kHub{2, 450, 1, 0};
constexpr NetAddress kDownlink{2, 450, 2, 0};
// Must stay out of allowedNodes in sampleConfig, or the SPAM.ZONE message no longer shows a sender
// that may not create areas.
constexpr NetAddress kStranger{2, 451, 66, 0};

// Links the configuration to the SAMPLE.ANNOUNCE record: both carry this number, and start-up
// finds the announce area by it.
constexpr uint16_t kAnnounceNumber = 1;
constexpr uint16_t kExportCount = 10;

using Bytes = std::vector<std::byte>;

// Replaces the file with these bytes and answers an empty text or the problem. The length goes to
// writeFile as 16 bits, so content must stay below 65536 bytes.
std::string writeBytes(platform::Env& env, const Text& name, const Bytes& bytes) {
  (void)deleteFile(env, name);
  const uint16_t status = writeFile(env, name, bytes.data(), static_cast<uint16_t>(bytes.size()));
  if (status != 0)
    return "cannot write " + name.str() + " (" + platform::dosErrorText(status) + ")";
  return std::string();
}

AreaRecord area(const char* tag, BaseType type, uint16_t number, const char* path) {
  AreaRecord r;
  r.tag = tag;
  r.baseType = static_cast<uint8_t>(type);
  r.areaNumber = number;
  r.path = path;
  r.group = 0;
  r.originIndex = 1;
  return r;
}

// Fills only slot 0 of the addresses and names, which the report indexes of 1 go with. Both
// allowed nodes appear as senders on the bad-echo board.
ToolConfig sampleConfig() {
  ToolConfig c;
  c.addresses[0] = kMain;
  c.names[0] = "Sysop";
  c.hostDirectory = kGechoDir;
  c.logFileName = kLogFile;
  c.areaDefFileName = kAreaDefFile;
  c.reportAddressIndex = 1;
  c.reportNameIndex = 1;
  c.lineWidth = 79;
  c.exportList[1] = ExportEntry{kHub, 0};
  c.allowedNodes[0] = kHub;
  c.allowedNodes[1] = kDownlink;
  const std::array<const char*, 7> days = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
  const std::array<const char*, 12> months = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
  for (std::size_t i = 0; i < days.size(); ++i) c.dayNames[i] = days[i];
  for (std::size_t i = 0; i < months.size(); ++i) c.monthNames[i] = months[i];
  // New areas start from this record: no tag or number yet, only the base type, the directory and
  // a description pattern.
  c.areaTemplate = area("", BaseType::kFido, 0, kNewAreasDir);
  c.areaTemplate.description = "Created %D by %V";
  // The number is enough here, because loadAreaFileStage replaces the whole announce record with
  // the one it finds in AREAFILE.GE.
  c.announceArea.areaNumber = kAnnounceNumber;
  // Must come last: a field changed after the CRC is computed would make the record fail its check
  // on loading.
  c.sealCrc();
  return c;
}

HostSetup sampleSetup() {
  HostSetup s;
  s.majorVersion = 1;
  s.revision = 20;  // GEcho 1.20: extension block, numeric groups
  s.akas[0] = kMain;
  s.hudsonDirectory = kHudsonDir;
  s.netmailDirectory = kNetmailDir;
  s.origins[0] = "The Sample BBS, somewhere on the net";
  s.badEchoBoard = 0;
  return s;
}

std::vector<AreaFileArea> sampleAreas() {
  AreaRecord bad = area("BADECHO", BaseType::kFido, 0, kBadEchoDir);
  bad.areaKind = AreaRecord::kKindBadEcho;
  AreaRecord removed = area("OLD.AREA", BaseType::kFido, 0, "C:\\FIDO\\OLD\\");
  // The record stays in the file but is marked unused; writeSampleSystem makes no directory for
  // it.
  removed.flags = AreaRecord::kFlagUnused;
  std::vector<AreaFileArea> areas;
  for (const AreaRecord& r :
       {bad, area("FIDO.SYSOP", BaseType::kFido, 0, kSysopDir),
        area("SAMPLE.ANNOUNCE", BaseType::kFido, kAnnounceNumber, kAnnounceDir), removed}) {
    areas.push_back(AreaFileArea{r, {ExportEntry{kHub, 0}}});
  }
  return areas;
}

// Encodes both files from the same header and list, so the index matches the records. A failure on
// AREAFILE.GE leaves the index unwritten.
std::string writeAreaFiles(platform::Env& env, const std::vector<AreaFileArea>& areas) {
  const AreaFileHeader header{AreaFileHeader::kEncodedSize, AreaRecord::kEncodedSize, kExportCount};
  const Text dir = kGechoDir;
  if (std::string e = writeBytes(env, dir + "AREAFILE.GE", encodeAreaFile(header, areas));
      !e.empty())
    return e;
  return writeBytes(env, dir + "AREAFILE.GEX", encodeAreaIndex(header, areas));
}

struct SampleMessage {
  const char* areaLine;
  NetAddress from;
  const char* body;
};

std::string writeBadEchoBoard(platform::Env& env) {
  // Each message stands for one case of a scan. Of the seven, three bring new tags (FIDO.NEWS,
  // LINUX.TALK, RETRO.COMPUTING); the others are a repeat in lower case, a sender not allowed, a
  // known area and a refused tag.
  const SampleMessage messages[] = {
      {"AREA:FIDO.NEWS", kHub, "The weekly news of the net."},
      {"AREA:LINUX.TALK", kDownlink, "Anyone running a mailer on Linux?"},
      {"AREA:linux.talk", kHub, "The same area again, in lower case."},
      {"AREA:SPAM.ZONE", kStranger, "From a node that may not create areas."},
      {"AREA:FIDO.SYSOP", kHub, "An area GEcho already knows."},
      {"AREA:RETRO.COMPUTING", kHub, "Old machines, new mail."},
      {"AREA:FREE.WAREZ", kHub, "An area NORVASK.CFG refuses."},
  };
  const OpenedBase opened = openMessageBase(env, {BaseType::kFido, Text(kBadEchoDir), 0, Text()},
                                            kMain.zone, BaseAccess::kReadWrite);
  if (!opened.base) {
    return "cannot open the sample bad-echo board " + opened.statusText();
  }
  MessageBase& base = *opened.base;
  base.setMailType(kMailTypeEcho);
  for (const SampleMessage& m : messages) {
    base.startNewMessage();
    base.setFromName("A. Writer");
    base.setToName("All");
    base.setSubject("Hello");
    base.setOrigAddress(m.from);
    base.setDestAddress(kMain);
    base.setDateText("12-24-26");
    base.setTimeText("10:00:00");
    // The AREA line comes first in the body, where echomail carries its tag. The sender's address
    // appears in the header, the FROM line and the Origin line, all taken from m.from so that they
    // agree.
    base.writeLine(m.areaLine);
    base.writeLine("FROM: " + addressToText(m.from));
    base.writeLine(m.body);
    base.writeLine("--- ");
    base.writeLine(" * Origin: Somewhere (" + addressToText(m.from) + ")");
    if (const uint16_t status = base.writeMessage(); status != 0) {
      return "cannot store a sample message (" + baseStatusText(BaseType::kFido, status) + ")";
    }
  }
  base.close();
  return std::string();
}

// NORVASK.CFG with an echo list that describes two of the board's new tags
// (the third keeps the template's description) and a pattern that refuses
// one of them.
std::string writeSettings(platform::Env& env) {
  // The EchoList path is spelled out here and must match kEchoListFile. The last two settings
  // begin with ';' and so are only examples to uncomment.
  const std::string settings =
      "; Norvask's own settings, beside SETUP.NV (see norvask(1))\r\n"
      "EchoList C:\\NORVASK\\ECHOLIST.NA   ; descriptions of new areas\r\n"
      "Refuse *.WAREZ                    ; tags never created\r\n"
      ";MaxNewAreas 50                   ; at most so many new areas a run\r\n"
      ";Origin The Sample BBS            ; the Origin line of the report\r\n";
  const std::string list =
      "; An echo list: the tag, blanks, the description\r\n"
      "FIDO.NEWS        The weekly news of the net\r\n"
      "LINUX.TALK       Running FidoNet software on Linux\r\n"
      "FIDO.SYSOP       Sysops among themselves\r\n";
  // The first pair fixes the element type, which lets the second be plain braces; pointers spare
  // copying the texts.
  for (const auto& [name, text] : {std::pair{kSettingsFile, &settings}, {kEchoListFile, &list}}) {
    const auto* bytes = reinterpret_cast<const std::byte*>(text->data());
    if (std::string e = writeBytes(env, name, Bytes(bytes, bytes + text->size())); !e.empty())
      return e;
  }
  return std::string();
}

}  // namespace

std::string writeSampleSystem(platform::SystemCalls& calls, const std::string& root) {
  // An Env of its own, whose drive C: is the sample's root.
  platform::Env env(calls);
  platform::DriveMap drives;
  drives.set('C', root);
  // Has to precede the first file call, since every name used below is on drive C:.
  platform::setDriveMap(env, drives);
  // SETUP.NV alone marks an existing system. It is also the first file written, so a root where a
  // later step failed is refused on the next call.
  if (fileExists(env, kConfigFile)) return root + " holds a system already (NORVASK/SETUP.NV)";

  // The directories come first because the files, and the bad-echo base opened at the end, go into
  // them.
  for (const char* dir : {"C:\\NORVASK\\", "C:\\GOLDED\\", kGechoDir, kNetmailDir, kBadEchoDir,
                          kAnnounceDir, kSysopDir, kNewAreasDir}) {
    if (makePath(env, dir) != 0) return std::string("cannot make the directory ") + dir;
  }

  Bytes bytes(ToolConfig::kEncodedSize);
  sampleConfig().encodeTo(bytes);
  if (std::string e = writeBytes(env, kConfigFile, bytes); !e.empty()) return e;

  const HostSetup setup = sampleSetup();
  // The buffer is reused: assign gives it the setup's own size and zeroes it, so no configuration
  // byte remains where encodeTo writes nothing.
  bytes.assign(setup.encodedSize(), std::byte{0});
  setup.encodeTo(bytes);
  if (std::string e = writeBytes(env, Text(kGechoDir) + "SETUP.GE", bytes); !e.empty()) return e;

  if (std::string e = writeAreaFiles(env, sampleAreas()); !e.empty()) return e;
  if (std::string e = writeSettings(env); !e.empty()) return e;
  return writeBadEchoBoard(env);
}

}  // namespace norvask
