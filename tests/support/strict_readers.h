// Strict readers of message bases, for tests that must know a base is
// whole after whatever happened to its writer. Each reads the files byte by
// byte from the format's description and lists every way they disagree with
// it or with each other; a sound base gives no fault. The texts of the live
// messages come along (with their board in a Hudson base), for tests that
// look for what was posted.
//
// JAM (the base path without extension): .JHR, .JDT and .JDX are there;
// the header info is whole with signature "JAM\0"; .JDX is whole 8-byte
// records, each (but the all-ones one of a number without a message)
// pointing at a whole header with signature "JAM\0" and the record's
// message number, its subfields inside the header and its text inside
// .JDT; the header info's active count is the number of those headers not
// marked deleted.
//
// Hudson (the base directory): MSGINFO.BBS is one 406-byte record;
// MSGIDX.BBS (3 bytes), MSGTOIDX.BBS (36) and MSGHDR.BBS (187) are whole
// records and as many; MSGTXT.BBS is whole 256-byte blocks and every live
// header's blocks lie inside it; each live index record (number not 65535)
// gives its header's number and board; numbers are unique; MSGINFO's total
// active and per-board counts and its high number are those of the live
// index records.
//
// *.MSG (the directory): every NNN.MSG holds at least its 190-byte header.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace norvask::testing {

struct StrictMessage {
  int board = 0;  // a Hudson message's board; 0 in other formats
  std::string text;
};

struct StrictBase {
  std::vector<std::string> faults;      // empty for a sound base
  std::vector<StrictMessage> messages;  // the live ones whose text could be read
};

StrictBase readJamStrictly(const std::filesystem::path& base);
StrictBase readHudsonStrictly(const std::filesystem::path& dir);
StrictBase readMsgDirectoryStrictly(const std::filesystem::path& dir);

}  // namespace norvask::testing
