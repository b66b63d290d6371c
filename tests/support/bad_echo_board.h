// *.MSG messages for GEcho's bad-echo board, and readers for the *.MSG
// files a run leaves behind (the report, the announcement).
//
// A bad-echo message as GEcho files it: the "AREA:" line first, then a line
// naming the node it came from ("FROM: 2:5020/2", read from its sixth
// character on), then the body. Message files are written byte for byte
// here (190-byte header, lines ended by carriage returns, one zero byte),
// without the message base under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/area_records.h"
#include "msgbase/fido/fido_header.h"
#include "support/ge_system.h"
#include "util/net_address.h"

namespace norvask::testing {

// The text lines of one message, in order, without their line ends.
struct BoardMessage {
  std::vector<std::string> lines;
};

// "AREA:" + areaText, "FROM: " + the sender as text, a body line. The area
// text is taken as it stands (blanks and case included).
BoardMessage echoMessage(std::string_view areaText, const NetAddress& sender,
                         std::string_view body = "Hello from the net.");

// The record of GEcho's *.MSG bad-echo board at C:\GECHO\BAD\ (area kind 3,
// area number 0, which matches bad-echo board number 0 of the default setup).
AreaRecord badEchoAreaRecord();

// Writes the messages into a host directory as N.MSG, numbered on from the
// highest number present there (1 in an empty directory); answers the
// numbers taken. The directory is made when missing.
std::vector<int> writeMsgFiles(const std::filesystem::path& dir,
                               const std::vector<BoardMessage>& messages);

// The same into the system's bad-echo directory (GECHO/BAD).
std::vector<int> writeBadEchoBoard(const GeSystem& system,
                                   const std::vector<BoardMessage>& messages);

// A stored *.MSG file: its header and its text up to the first zero byte.
struct MsgFile {
  fido::FidoHeader header;
  std::string text;
  // The text split at carriage returns; a last line without one is kept.
  std::vector<std::string> lines() const;
};

// Reads a message file; nothing when it is missing or shorter than its header.
std::optional<MsgFile> readMsgFile(const std::filesystem::path& file);

// The N.MSG files of a host directory, by number.
std::vector<std::filesystem::path> msgFilesIn(const std::filesystem::path& dir);

}  // namespace norvask::testing
