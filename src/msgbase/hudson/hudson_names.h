// Every name the Hudson base spells on disk, in one place.
//
// One base lives in one directory and holds up to 200 boards in five files
// that every program of the system shares: MSGINFO.BBS (the counters),
// MSGIDX.BBS (number and board per message), MSGTOIDX.BBS (recipient per
// message), MSGHDR.BBS (the headers) and MSGTXT.BBS (the text blocks).
// Beside them LASTREAD.BBS holds the users' last-read numbers and
// ECHOMAIL.BBS / NETMAIL.BBS list the header records waiting for export;
// those three are made when first written. The file services resolve names
// without regard to case, so "MsgInfo.Bbs" and MSGINFO.BBS are one file.
// The base directory always ends with '\'.
#pragma once

#include <string_view>

#include "util/text.h"

namespace norvask::hudson {

inline constexpr std::string_view kInfoFileName = "MSGINFO.BBS";
inline constexpr std::string_view kIndexFileName = "MSGIDX.BBS";
inline constexpr std::string_view kNameIndexFileName = "MSGTOIDX.BBS";
inline constexpr std::string_view kHeaderFileName = "MSGHDR.BBS";
inline constexpr std::string_view kTextFileName = "MSGTXT.BBS";
inline constexpr std::string_view kLastReadFileName = "LASTREAD.BBS";
inline constexpr std::string_view kEchoMailListName = "ECHOMAIL.BBS";
inline constexpr std::string_view kNetMailListName = "NETMAIL.BBS";

// The longest of the names above, for checking that a directory leaves room.
inline constexpr std::size_t kLongestFileName = 12;

// <baseDir><name>.
Text baseFileName(const Text& baseDir, std::string_view name);

}  // namespace norvask::hudson
