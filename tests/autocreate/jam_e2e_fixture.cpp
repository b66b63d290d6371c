/*
 * Builds the record and messages of a JAM board for the end-to-end tests and snapshots directories
 * for comparison. The record holds the DOS path and hostPath maps it to where the test puts the
 * base files, so both need the same string.
 */
#include "autocreate/jam_e2e_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "driver/program.h"
#include "platform/console.h"
#include "platform/linux_system_calls.h"
#include "support/temp_dir_drives.h"

namespace norvask::testing::jam_e2e {
namespace fs = std::filesystem;

AreaRecord jamBadEchoRecord(std::uint16_t areaNumber, std::string_view basePath) {
  AreaRecord r = areaRecord("BADECHO", BaseType::kJam, areaNumber, basePath);
  r.areaKind = AreaRecord::kKindBadEcho;
  return r;
}

JamRawMessage jamBoardMessage(const BoardMessage& message) {
  JamRawMessage m;
  // The origin address stays 2:5020/2 whatever sender the message's own lines name.
  m.subfields = {
      {kJamSubOrigAddress, "2:5020/2"},     {kJamSubSenderName, "A. Writer"},
      {kJamSubRecipientName, "All"},        {kJamSubSubject, "Hello"},
      {kJamSubMsgId, "2:5020/2 12345678"},  {kJamSubPid, "Tosser 1.0"},
      {kJamSubKludge, "AREA:NOT.THE.TEXT"},  // a control line, never a tag
      {kJamSubSeenBy, "5020/1 2"},          {kJamSubPath, "5020/2"},
  };
  for (const std::string& line : message.lines) m.text += line + "\r";
  m.attribute = kJamAttrTypeEcho;
  m.dateWritten = 1'000'000'000;
  return m;
}

fs::path hostPath(const GeSystem& system, std::string_view dosPath) {
  // Only an exact "C:\" is cut: "C:\GECHO\BADJAM" becomes "GECHO/BADJAM" below the system's root.
  std::string relative(dosPath.substr(dosPath.starts_with("C:\\") ? 3 : 0));
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return system.path(relative);
}

std::map<fs::path, std::string> filesBelow(const fs::path& dir) {
  std::map<fs::path, std::string> out;
  std::error_code ec;
  // With the error code, a missing directory gives an empty map instead of an exception.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return out;
}

}  // namespace norvask::testing::jam_e2e
