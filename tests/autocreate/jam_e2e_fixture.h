// Shared pieces of the JAM end-to-end tests: a JAM bad-echo board's record
// and its messages as another JAM program stores them, host paths of the
// system's DOS paths, snapshots of directories, and a SCAN run in this
// process over the fault layer (for what root cannot be refused on disk).
// In a namespace of their own: other end-to-end fixtures of this test
// executable may have helpers of these names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "autocreate/scan_fixture.h"
#include "support/fault_system_calls.h"
#include "support/jam_files.h"

namespace norvask::testing::jam_e2e {

// The record of a JAM bad-echo board (area kind 3, base type JAM) with its
// area number and base path.
AreaRecord jamBadEchoRecord(std::uint16_t areaNumber, std::string_view basePath);

// A bad-echo message as a JAM tosser files it: the lines as its text (each
// ended by a carriage return), the names, subject and sender address in
// subfields, and control information (MSGID, PID, a kludge, SEEN-BY, PATH)
// in subfields, which the reader shows as control lines before the text.
JamRawMessage jamBoardMessage(const BoardMessage& message);

// The host path of a DOS path on drive C: of the system ("C:\JAM\AREA").
std::filesystem::path hostPath(const GeSystem& system, std::string_view dosPath);

// Every regular file below `dir` with its bytes.
std::map<std::filesystem::path, std::string> filesBelow(const std::filesystem::path& dir);

}  // namespace norvask::testing::jam_e2e
