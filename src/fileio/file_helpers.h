// Name-level services on the DOS file system: existence (two ways, which
// are not interchangeable), a file's size from its directory entry, a search
// along a directory list, directory creation, unused names and directory
// listings. Paths are DOS paths resolved by platform/dos_fs.h (mapped
// drives, names without regard to case) in the run's Env, which each takes
// first. None of these ends the run or prints anything; none keeps state
// between calls (the listing cache of the Env's file system aside).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/dos_file.h"
#include "util/text.h"

namespace norvask {

// Opens the name as an existing file under the DOS open mode and closes it
// at once. False for the empty name, a directory, a missing file, and a
// file denied to that mode (read-only on disk while the mode asks for
// writing).
bool canOpenFile(platform::Env& env, const Text& name, uint8_t mode);

// A directory search with the DOS mask 0x23 (read-only, hidden, archive):
// true for a regular file, hidden ones included; false for directories and
// special files (system, see dos_fs.h). "<dir>\NUL" is true exactly when
// <dir> exists. Wildcards are not rejected: a pattern matching a file gives
// true. A plain name is answered from the listing cache (dos_fs.h): a file
// the cache knows costs no system call, and one that another program
// removed meanwhile still counts until an open finds it gone.
bool fileExists(platform::Env& env, const Text& name);

// A directory path without the separators at its end ("C:\\FIDO\\" gives
// "C:\\FIDO"); a root keeps its ("C:\\").
Text withoutEndSeparators(Text dir);

// Reads the whole file at `path` into `bytes` (opened deny-none, in blocks;
// a file cut meanwhile gives what was there). 0 or the DOS error; `bytes`
// is empty on an error.
uint16_t readWholeFile(platform::Env& env, const Text& path, std::string& bytes);

// The size from the directory entry of any entry (mask 0x3F): a directory
// gives 0; -1 when nothing is found. The file is not opened. Sizes beyond
// 32 bits give 0x7FFFFFFF.
int32_t fileSizeOf(platform::Env& env, const Text& name);

// Finds a file: the name as given first, then the name in each entry of the
// directory list in order (split as platform::splitDirectoryList does), each
// joined with a '\' unless the entry ends in ':' or '\' (or '/'). A hit is
// an existing entry that is not a directory. The result is its full path:
// in drive form ("C:\FIDO\SETUP.NV", letters upper-cased) when it lies on
// a mapped drive, else the host's absolute path; empty when nothing is
// found.
Text searchFile(platform::Env& env, const Text& name, const Text& directoryList);

// searchFile (name, list); when found, the caller's file is bound to the
// full path and opened (record size 1, under the DOS open mode). True when
// found and opened. Not found: the file is left untouched. Open failed: it
// is left bound to the path but closed.
bool openBySearch(platform::Env& env, DosFile& file, const Text& directoryList, const Text& name,
                  uint8_t mode);

// Creates every missing directory of the path, outermost first ("C:\A\B"
// and "C:\A\B\" alike). An existing entry of a component's name counts as
// present (an inner file makes the next creation fail). 0, or the error:
// kDosPathNotFound when the drive is not mapped, else that of the creation
// that failed; directories made before stay.
[[nodiscard]] uint16_t makePath(platform::Env& env, const Text& path);

// Makes the directory exist: when "<dir>\NUL" is not found, every prefix
// ending before a '\' (not a drive root) is created in turn, outermost
// first, ignoring failures. True when "<dir>\NUL" is found afterwards.
bool ensureDirectory(platform::Env& env, const Text& directory);

// The directory (with a '\' added unless empty or ending in a separator; a
// '/' when the directory is written as a host path) followed
// by an 8-character name unused in it at this moment; empty when the
// directory is missing. No file of that name is left behind.
Text tempFileName(platform::Env& env, const Text& directory);

// Writes `bytes` whole into a new temporary file of the directory (as for
// tempFileName; the file is made exclusively, so no file another program
// made meanwhile is taken over) and closes it; `temporary` names it, empty
// when none was made. 0 or the error; a file made and not written whole
// is still named, for the caller to remove.
uint16_t writeTempFile(platform::Env& env, const Text& directory, const void* bytes,
                       std::size_t size, Text& temporary);

// The names (as on disk) of the regular files that match a DOS pattern
// such as "C:\FIDO\NETMAIL\*.MSG", in byte order; the directory is read
// afresh. Empty when the directory does not exist.
std::vector<Text> listDirectory(platform::Env& env, const Text& dosPattern);

// The names (as on disk) of the regular files that match, like
// listDirectory, but handed to `visit` one at a time in the directory's own
// order while it is read afresh: no list of them is built and no entry is
// examined beyond what the directory tells. False when the directory does
// not exist.
bool visitDirectoryFiles(platform::Env& env, const Text& dosPattern,
                         const std::function<void(std::string_view name)>& visit);

// Why a path does not resolve, for a fatal end's diagnostic: names the
// unmapped drive or the missing directory; empty when it resolves.
std::string explainPathProblem(platform::Env& env, const Text& path);

}  // namespace norvask
