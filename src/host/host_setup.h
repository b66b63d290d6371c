// GEcho's setup file SETUP.GE: the fields Norvask takes from it, and how it
// is found and read. Norvask never writes SETUP.GE; the encoder exists so
// that tests and tools can build one.
//
// The file is GEcho's own; only the fields below are known here. A setup of
// revision 2 or less is read as its first 5067 bytes; a later revision adds
// an extension block of 538 bytes right after them. Little-endian; texts are
// zero-terminated.
//
//   File offset      Size  Field
//      0               2   version                must be 2
//     10               1   legacyBadEchoBoard     bad-echo board, revision <= 2
//     32 + 8 i        88   akas[0..10]            revision <= 2 only
//    612              53   hudsonDirectory
//    665              53   netmailDirectory
//   1160 + 61 n       61   origins[n], n 1..20    (the first at 1221)
//   3860               1   majorVersion           GEcho's major version
//   3861               1   revision               GEcho's minor version; > 2:
//                                                 the extension block follows
//   3863              53   legacyBadEchoDirectory *.MSG bad-echo dir, rev <= 2
//   -- extension block (revision > 2), file offsets 5067..5604 --
//   5067 + 8 i       256   akas[0..31]            the addresses GEcho keeps
//   5495               2   badEchoBoard           bad-echo board, revision > 2
//
// GEcho 1.10 and later keep their 32 addresses in the extension block; the
// 11-entry table at offset 32 is the older one, which those versions no
// longer maintain. The bad-echo board of the extension block is a 16-bit
// word, since a JAM bad-echo area may carry a number of 256 or above.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fileio/dos_file.h"
#include "util/net_address.h"
#include "util/status.h"
#include "util/text.h"

namespace norvask {

struct GeFiles;

struct HostSetup {
  static constexpr std::size_t kBaseSize = 5067;
  static constexpr std::size_t kExtensionSize = 538;
  static constexpr std::size_t kEncodedSize = kBaseSize + kExtensionSize;

  static constexpr std::uint16_t kExpectedVersion = 2;
  static constexpr std::uint8_t kLastRevisionWithoutExtension = 2;

  static constexpr std::size_t kOffVersion = 0;
  static constexpr std::size_t kOffLegacyBadEchoBoard = 10;
  static constexpr std::size_t kOffLegacyAkas = 32;
  static constexpr std::size_t kLegacyAkaCount = 11;
  static constexpr std::size_t kOffHudsonDirectory = 612;
  static constexpr std::size_t kOffNetmailDirectory = 665;
  static constexpr std::size_t kPathSize = 53;
  static constexpr std::size_t kOffOrigins = 1160;  // + 61 * n, n from 1
  static constexpr std::size_t kOriginSize = 61;
  static constexpr std::size_t kOriginCount = 20;
  static constexpr std::size_t kOffMajorVersion = 3860;
  static constexpr std::size_t kOffRevision = 3861;
  static constexpr std::size_t kOffLegacyBadEchoDirectory = 3863;
  static constexpr std::size_t kOffExtensionAkas = 5067;
  static constexpr std::size_t kExtensionAkaCount = 32;
  static constexpr std::size_t kOffBadEchoBoard = 5495;

  std::uint16_t version = kExpectedVersion;
  std::uint8_t legacyBadEchoBoard = 0;
  // GEcho's addresses: akaCount() entries are in use, the rest are zero.
  std::array<NetAddress, kExtensionAkaCount> akas{};
  Text hudsonDirectory;
  Text netmailDirectory;
  std::array<Text, kOriginCount> origins;  // origins[0] is origin line 1
  std::uint8_t majorVersion = 1;
  std::uint8_t revision = 2;
  Text legacyBadEchoDirectory;
  std::uint16_t badEchoBoard = 0;

  bool hasExtension() const { return revision > kLastRevisionWithoutExtension; }
  std::size_t akaCount() const { return hasExtension() ? kExtensionAkaCount : kLegacyAkaCount; }
  std::size_t encodedSize() const { return hasExtension() ? kEncodedSize : kBaseSize; }

  // The bad-echo board of this revision: badEchoBoard with the extension
  // block, legacyBadEchoBoard without.
  std::uint16_t badEchoBoardNumber() const {
    return hasExtension() ? badEchoBoard : legacyBadEchoBoard;
  }

  // GEcho's address `index`; 0:0/0 for an index past akaCount().
  NetAddress aka(std::size_t index) const;
  // Origin line n (1..kOriginCount); the empty text for any other n.
  Text origin(std::size_t n) const;

  // REQUIRES: b.size() >= kBaseSize, and >= kEncodedSize when the revision
  // byte at 3861 is above 2.
  static HostSetup decodeFrom(std::span<const std::byte> b);
  // Writes encodedSize() bytes; bytes of no field are zero. The addresses go
  // to the table of this revision only (offset 32, or the extension block).
  // REQUIRES: b.size() >= encodedSize().
  void encodeTo(std::span<std::byte> b) const;
};

// The directories searched for GEcho's files: the configured hostDirectory,
// then PATH, then GE, joined by ';' (unset variables count as empty). Not
// cut to a text's 255 bytes: a Linux PATH may be longer, and GE comes last.
std::string hostSearchList(platform::Env& env, const Text& hostDirectory);
// What hostSearchList() is made of, as a not-found diagnostic names it.
inline constexpr std::string_view kHostSearchName = "GEcho's directory (SETUP.NV), PATH and GE";

// searchFile along a list of any length: the name as given (the current
// directory) first, then each entry of the list in order. The full path of
// the first hit, or the empty text.
Text searchFileAlong(platform::Env& env, const Text& name, std::string_view directoryList);

// searchFileAlong, then binds and opens `file` (record size 1) under the DOS
// open mode `mode`. False with `problem` saying what was not found where
// (notFoundProblem, the list called `listName`), or what could not be
// opened, for a fatal end's diagnostic.
bool openFileAlong(platform::Env& env, DosFile& file, const Text& name,
                   std::string_view directoryList, uint8_t mode, std::string& problem,
                   std::string_view listName);

// What a search along the list found nothing in, naming the search rather
// than the list's text: "cannot find NAME in the current directory or along
// LISTNAME: C:\GECHO\, C:\GE and 7 host directories outside the mapped
// drives" (each DOS directory by name, once; host directories off the
// mapped drives only counted; "...in the current directory; LISTNAME name no
// other directory" for an empty list), and why the first entry of the list
// that does not resolve fails (an unmapped drive, a missing directory).
std::string notFoundProblem(platform::Env& env, const Text& name, std::string_view directoryList,
                            std::string_view listName);

// Finds SETUP.GE in the current directory and then along `searchList`
// (hostSearchList()), reads and checks it into ge.hostSetup and keeps it
// open in ge.hostSetupFile until the exit routine closes it. A config
// failure when the file is missing, short, of another version, or of a later
// revision without its extension block.
Status loadHostSetup(GeFiles& ge, std::string_view searchList);

}  // namespace norvask
