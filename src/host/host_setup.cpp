/*
 * Finds GEcho's files along a directory list, opens them, and turns SETUP.GE into a HostSetup and
 * back. openFileAlong takes the first match searchFileAlong returns, and on failure leaves a
 * sentence for the sysop in its problem argument, which loadHostSetup passes on as a config
 * failure. loadHostSetup reads the base block first, since the revision inside it decides whether
 * an extension block follows, and only then decodes. The decoder and encoder choose between two
 * address tables by hasExtension(), so both must keep the same layout rules.
 */
#include "host/host_setup.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fileio/file_helpers.h"
#include "host/area_file.h"
#include "host/host_files.h"
#include "platform/dos_error.h"
#include "platform/environment.h"
#include "util/le_coding.h"

namespace norvask {

// The order matters, as the first directory holding the file wins: the host directory, then PATH,
// then GE.
std::string hostSearchList(platform::Env& env, const Text& hostDirectory) {
  return hostDirectory.str() + ";" + platform::environmentValue(env, "PATH") + ";" +
         platform::environmentValue(env, "GE");
}

// The current directory, asked for with an empty directory text, comes before the list. An empty
// result means the file was found nowhere.
Text searchFileAlong(platform::Env& env, const Text& name, std::string_view directoryList) {
  const Text here = searchFile(env, name, Text());
  if (!here.empty()) return here;
  for (const std::string& entry : platform::splitDirectoryList(env, directoryList)) {
    if (entry.size() > Text::kMaxLength) continue;  // no DOS path is that long
    const Text found = searchFile(env, name, Text(entry));
    if (!found.empty()) return found;
  }
  return Text();
}

namespace {

// The directories a search along `directoryList` looked in, for a sysop:
// each DOS directory by its name, once ("C:\GECHO\", "D:\FIDO"), and the
// host directories outside every mapped drive (a Linux PATH's /usr/bin and
// the like, seldom where a sysop keeps these files) only by their number;
// entries too long for a DOS path are not searched and not counted.
std::string searchedDirectories(platform::Env& env, std::string_view directoryList) {
  // Each directory once: "C:\GECHO\" and "c:\gecho" are one, and so is a
  // host directory both GE and PATH name.
  std::vector<std::string> named;  // as first written
  // Holds the comparison keys, while named keeps the spelling shown to the sysop. Separators are
  // stripped only while a key is longer than three characters, so the root "C:\" keeps its
  // backslash.
  std::vector<std::string> seen;   // without the separators at the end
  std::size_t hostOnly = 0;
  for (const std::string& entry : platform::splitDirectoryList(env, directoryList)) {
    if (entry.size() > Text::kMaxLength) continue;
    // DOS names are the same in any case; host names are not.
    std::string dir = entry.starts_with("//") ? entry : upperCase(Text(entry)).str();
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    if (std::find(seen.begin(), seen.end(), dir) != seen.end()) continue;
    seen.push_back(dir);
    if (entry.starts_with("//")) {
      ++hostOnly;
    } else {
      named.push_back(entry);
    }
  }
  // Added after the loop so that the count closes the list, whatever position the host directories
  // had in it.
  if (hostOnly > 0) {
    named.push_back(std::to_string(hostOnly) +
                    (hostOnly == 1 ? " host directory" : " host directories") +
                    " outside the mapped drives");
  }
  std::string text;
  for (std::size_t i = 0; i < named.size(); ++i) {
    // The last item is joined with " and ", the ones between with a comma: three items read "A, B
    // and C", two read "A and B".
    if (i > 0) text += i + 1 == named.size() ? " and " : ", ";
    text += named[i];
  }
  return text;
}

}  // namespace

// Builds one sentence in up to three parts: the missing name, the directories searched, and the
// first list entry that explainPathProblem has something to say about. The searched part is empty
// also when every entry was too long to be searched.
std::string notFoundProblem(platform::Env& env, const Text& name, std::string_view directoryList,
                            std::string_view listName) {
  const std::string searched = searchedDirectories(env, directoryList);
  const std::string list(listName);
  std::string problem = "cannot find " + name.str() + " in the current directory";
  problem += searched.empty() ? "; " + list + " name no other directory"
                              : " or along " + list + ": " + searched;
  // A list entry that does not even resolve (an unmapped drive, a missing
  // directory) is the likely cause; name the first one.
  for (const std::string& entry : platform::splitDirectoryList(env, directoryList)) {
    if (entry.size() > Text::kMaxLength) continue;
    const std::string why = explainPathProblem(env, Text(entry));
    if (!why.empty()) return problem + "; " + why;
  }
  return problem;
}

// Sets `problem` only when it returns false. A file that is found but cannot be opened ends the
// attempt; later directories are not tried, so a second copy further along the list is never
// opened instead.
bool openFileAlong(platform::Env& env, DosFile& file, const Text& name,
                   std::string_view directoryList, uint8_t mode, std::string& problem,
                   std::string_view listName) {
  const Text path = searchFileAlong(env, name, directoryList);
  if (path.empty()) {
    problem = notFoundProblem(env, name, directoryList, listName);
    return false;
  }
  uint16_t error = bindFile(file, path);
  // Opened only once the name is bound; `error` then holds the code of whichever step failed, and
  // one message serves both.
  if (error == 0) error = openRetry(env, file, mode, 1);
  if (error != 0) {
    problem = "cannot open " + path.str() + " (" + platform::dosErrorText(error) + ")";
    return false;
  }
  return true;
}

// Replaces ge.hostSetup only after every check has passed, so a failure leaves the earlier values
// in place. The file is not closed here, on success or on failure.
Status loadHostSetup(GeFiles& ge, std::string_view searchList) {
  std::string problem;
  // SETUP.GE is only read.
  if (!openFileAlong(ge.env, ge.hostSetupFile, kHostSetupName, searchList, kOpenReadDenyNone,
                     problem, kHostSearchName))
    return Status::config(problem);
  const std::string name = ge.hostSetupFile.name().str();
  std::array<std::byte, HostSetup::kEncodedSize> image{};
  uint16_t got = 0;
  if (const uint16_t error = readRetry(ge.hostSetupFile, image.data(), HostSetup::kBaseSize, got);
      error != 0) {
    return Status::config("cannot read " + name + " (" + platform::dosErrorText(error) + ")");
  }
  // A read that ends early reports no error, only a smaller count, so the length needs its own
  // test before any field is looked at.
  if (got < HostSetup::kBaseSize) {
    return Status::config(name + " is too short: " + std::to_string(got) + " of " +
                          std::to_string(HostSetup::kBaseSize) + " bytes");
  }
  const uint16_t version = getLe16(std::span<const std::byte>(image), HostSetup::kOffVersion);
  if (version != HostSetup::kExpectedVersion) {
    return Status::config(name + " has version " + std::to_string(version) + ", expected " +
                          std::to_string(HostSetup::kExpectedVersion));
  }
  // Taken from the raw bytes because decoding has to wait until the extension, if there is one, is
  // in the image.
  const auto revision = std::to_integer<uint8_t>(image[HostSetup::kOffRevision]);
  if (revision > HostSetup::kLastRevisionWithoutExtension) {
    // Starts at zero because the message below prints it even when the read itself fails.
    uint16_t more = 0;
    // There is no seek: this read goes on where the first one stopped, and its bytes land right
    // behind the base block so that the decoder's offsets fit one continuous image.
    if (readRetry(ge.hostSetupFile, image.data() + HostSetup::kBaseSize, HostSetup::kExtensionSize,
                  more) != 0 ||
        more < HostSetup::kExtensionSize) {
      return Status::config(name + " of revision " + std::to_string(revision) +
                            " lacks its extension block: " + std::to_string(more) + " of " +
                            std::to_string(HostSetup::kExtensionSize) + " bytes");
    }
  }
  ge.hostSetup = HostSetup::decodeFrom(image);
  return Status::ok();
}

// An index at or past akaCount() gives a default address instead of reading beyond the table; an
// area record's akaIndex is a plain byte and can hold up to 255.
NetAddress HostSetup::aka(std::size_t index) const {
  return index < akaCount() ? akas[index] : NetAddress{};
}

// Origin lines are numbered from 1, so n = 1 is origins[0]. Zero, which in an area record means
// the area's own origin, and numbers past the last give an empty text.
Text HostSetup::origin(std::size_t n) const {
  return n >= 1 && n <= kOriginCount ? origins[n - 1] : Text();
}

HostSetup HostSetup::decodeFrom(std::span<const std::byte> b) {
  HostSetup s;
  s.version = getLe16(b, kOffVersion);
  s.legacyBadEchoBoard = std::to_integer<std::uint8_t>(b[kOffLegacyBadEchoBoard]);
  s.hudsonDirectory = getZeroTerm(b, kOffHudsonDirectory, kPathSize);
  s.netmailDirectory = getZeroTerm(b, kOffNetmailDirectory, kPathSize);
  for (std::size_t n = 1; n <= kOriginCount; ++n) {
    // Line n lies n whole slots behind kOffOrigins, so the first one starts one kOriginSize in and
    // slot 0 is not read.
    s.origins[n - 1] = getZeroTerm(b, kOffOrigins + kOriginSize * n, kOriginSize);
  }
  s.majorVersion = std::to_integer<std::uint8_t>(b[kOffMajorVersion]);
  s.revision = std::to_integer<std::uint8_t>(b[kOffRevision]);
  s.legacyBadEchoDirectory = getZeroTerm(b, kOffLegacyBadEchoDirectory, kPathSize);
  // hasExtension() can judge only by fields already set in s, so version and revision must be
  // decoded above this point. Without the extension badEchoBoard keeps its default.
  if (s.hasExtension()) {
    for (std::size_t i = 0; i < kExtensionAkaCount; ++i) {
      s.akas[i] = decodeAddress(b, kOffExtensionAkas + kNetAddressSize * i);
    }
    s.badEchoBoard = getLe16(b, kOffBadEchoBoard);
  } else {
    for (std::size_t i = 0; i < kLegacyAkaCount; ++i) {
      s.akas[i] = decodeAddress(b, kOffLegacyAkas + kNetAddressSize * i);
    }
  }
  return s;
}

// REQUIRES: b.size() >= encodedSize(). Clearing first makes every byte without a field here zero,
// origin slot 0 included, so decoding a real SETUP.GE and encoding it again does not give back the
// same file.
void HostSetup::encodeTo(std::span<std::byte> b) const {
  for (std::size_t i = 0; i < encodedSize(); ++i) b[i] = std::byte{0};
  putLe16(b, kOffVersion, version);
  b[kOffLegacyBadEchoBoard] = static_cast<std::byte>(legacyBadEchoBoard);
  putZeroTerm(b, kOffHudsonDirectory, kPathSize, hudsonDirectory);
  putZeroTerm(b, kOffNetmailDirectory, kPathSize, netmailDirectory);
  for (std::size_t n = 1; n <= kOriginCount; ++n) {
    putZeroTerm(b, kOffOrigins + kOriginSize * n, kOriginSize, origins[n - 1]);
  }
  b[kOffMajorVersion] = static_cast<std::byte>(majorVersion);
  b[kOffRevision] = static_cast<std::byte>(revision);
  putZeroTerm(b, kOffLegacyBadEchoDirectory, kPathSize, legacyBadEchoDirectory);
  // Just one address table is written. In the form without the extension, badEchoBoard and any
  // akas from kLegacyAkaCount on are dropped.
  if (hasExtension()) {
    for (std::size_t i = 0; i < kExtensionAkaCount; ++i) {
      encodeAddress(b, kOffExtensionAkas + kNetAddressSize * i, akas[i]);
    }
    putLe16(b, kOffBadEchoBoard, badEchoBoard);
  } else {
    for (std::size_t i = 0; i < kLegacyAkaCount; ++i) {
      encodeAddress(b, kOffLegacyAkas + kNetAddressSize * i, akas[i]);
    }
  }
}

}  // namespace norvask
