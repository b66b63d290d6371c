/*
 * Holds one host directory per letter in a 26-slot array, an empty string meaning unmapped, and
 * translates both ways: hostDir from letter to directory, driveHolding from a host path back to
 * letter and remainder. parse fills the map through set, which cuts trailing '/', so driveHolding
 * can compare prefixes without allowing for them.
 */
#include "platform/drive_map.h"

namespace norvask::platform {

namespace {

int driveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

DriveMap DriveMap::parse(std::string_view drivesValue) {
  DriveMap map;
  size_t i = 0;
  // With <= an empty last entry gets a pass of its own and is skipped; the pass that finds no ';'
  // sets i to size() + 1 and so ends the loop.
  while (i <= drivesValue.size()) {
    size_t end = drivesValue.find(';', i);
    if (end == std::string_view::npos) end = drivesValue.size();
    std::string entry = trimmed(drivesValue.substr(i, end - i));
    i = end + 1;
    if (entry.empty()) continue;
    // "C=/dir"; "C:=/dir" is accepted too, as sysops write drives with ':'.
    size_t eq = entry.find('=');
    std::string letter = eq == std::string::npos ? entry : trimmed(entry.substr(0, eq));
    if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
    std::string dir = eq == std::string::npos ? std::string() : trimmed(entry.substr(eq + 1));
    // "C=/a;c=/b" keeps /a for C and lists "c=/b" as a problem.
    if (letter.size() != 1 || driveIndex(letter[0]) < 0 || dir.empty() || dir.front() != '/' ||
        map.hostDir(letter[0]) != nullptr) {  // a drive given twice is not read either
      map.problems_.push_back(entry);
      continue;
    }
    map.set(letter[0], dir);
  }
  return map;
}

void DriveMap::set(char letter, std::string hostDir) {
  int i = driveIndex(letter);
  if (i < 0) return;
  while (hostDir.size() > 1 && hostDir.back() == '/') hostDir.pop_back();
  dirs_[static_cast<size_t>(i)] = std::move(hostDir);
}

const std::string* DriveMap::hostDir(char letter) const {
  int i = driveIndex(letter);
  if (i < 0 || dirs_[static_cast<size_t>(i)].empty()) return nullptr;
  return &dirs_[static_cast<size_t>(i)];
}

bool DriveMap::empty() const {
  for (const auto& d : dirs_) {
    if (!d.empty()) return false;
  }
  return true;
}

std::optional<char> DriveMap::driveHolding(std::string_view hostPath, std::string* rest) const {
  std::optional<char> best;
  size_t bestLen = 0;
  for (size_t i = 0; i < dirs_.size(); ++i) {
    const std::string& d = dirs_[i];
    if (d.empty()) continue;
    bool holds;
    size_t skip;
    // The general case would look for a second '/' at index 1 and so miss "/tmp".
    if (d == "/") {
      holds = !hostPath.empty() && hostPath.front() == '/';
      skip = 1;
    } else {
      // The byte after the prefix must be '/', or "/srv/fido" would also hold "/srv/fidonet".
      holds = hostPath.starts_with(d) && (hostPath.size() == d.size() || hostPath[d.size()] == '/');
      skip = d.size() + 1;
    }
    // With C=/srv and D=/srv/fido, "/srv/fido/jam" gives D and "jam"; for equal directories the
    // earlier letter stays.
    if (holds && (!best || d.size() > bestLen)) {
      best = static_cast<char>('A' + i);
      bestLen = d.size();
      // For the mapped directory itself skip can be one past the end, where substr would throw.
      if (rest)
        *rest = skip >= hostPath.size() ? std::string() : std::string(hostPath.substr(skip));
    }
  }
  return best;
}

std::string DriveMap::describe() const {
  std::string out;
  for (size_t i = 0; i < dirs_.size(); ++i) {
    if (dirs_[i].empty()) continue;
    if (!out.empty()) out += ';';
    out += static_cast<char>('A' + i);
    out += '=';
    out += dirs_[i];
  }
  return out.empty() ? "(none)" : out;
}

}  // namespace norvask::platform
