/*
 * Gives a test its own directory, environment value or working directory and undoes the change
 * when the object leaves its scope. Constructors and file helpers report many failures by
 * throwing, while the destructors use calls that report through error codes or return values.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace norvask::testing {

namespace {

std::filesystem::path scratchRoot() {
  for (const char* var : {"TEST_TMPDIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    // A variable set to an empty string counts as unset, and the next one is tried.
    if (v != nullptr && *v != '\0') return v;
  }
  return "/tmp";
}

}  // namespace

ScopedTempDir::ScopedTempDir(std::string_view tag) {
  std::string templ = (scratchRoot() / (std::string(tag) + "-XXXXXX")).string();
  // mkdtemp writes the name it chose over the X characters, so it needs a writable buffer, and
  // templ holds the real path afterwards.
  if (mkdtemp(templ.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary directory from " + templ);
  }
  path_ = templ;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Entries may have been made read-only by a test; give write access back
  // so that the removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, which the loop tests: one entry that refuses the change must not end the
    // walk.
    std::error_code ignored;
    // Permissions are changed through a symbolic link, so a link is skipped to leave its target
    // outside the directory alone. Only directories matter, since removing an entry takes write
    // access to its parent. The change comes before the iterator steps down into the directory.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

void ScopedTempDir::writeFile(std::string_view relative, std::string_view content) const {
  std::filesystem::path p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void ScopedTempDir::makeDir(std::string_view relative) const {
  std::filesystem::create_directories(path_ / relative);
}

std::string ScopedTempDir::readFile(std::string_view relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ScopedTempDir::entryNames(std::string_view relative) const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_ / relative))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool ScopedTempDir::exists(std::string_view relative) const {
  std::error_code ec;
  // Looks at the entry itself without following a link, so a dangling symbolic link counts as
  // existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / relative, ec));
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied before setenv can invalidate the pointer. hadOld_ tells an empty value
  // from an unset variable.
  if (const char* old = std::getenv(name)) {
    hadOld_ = true;
    old_ = old;
  }
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (hadOld_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// The old directory is saved first. If the change throws, the destructor does not run and nothing
// needs undoing.
ScopedWorkingDir::ScopedWorkingDir(const std::filesystem::path& dir)
    : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedWorkingDir::~ScopedWorkingDir() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

}  // namespace norvask::testing
