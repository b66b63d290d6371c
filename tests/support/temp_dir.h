// A scratch directory for one test that removes itself, also when an
// assertion fails half-way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace norvask::testing {

class ScopedTempDir {
 public:
  // Creates a new empty directory under $TEST_TMPDIR, $TMPDIR or /tmp,
  // named after `tag`.
  explicit ScopedTempDir(std::string_view tag = "norvask");
  ~ScopedTempDir();  // removes the directory and everything in it
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The host path as text, and of an entry below it ("a/b" joins with '/').
  std::string str() const { return path_.string(); }
  std::string sub(std::string_view relative) const { return (path_ / relative).string(); }

  // Writes a file below the directory (parents created), replacing it.
  void writeFile(std::string_view relative, std::string_view content) const;
  // Creates a directory below it (parents created).
  void makeDir(std::string_view relative) const;
  // The content of a file below it; empty when missing.
  std::string readFile(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The names of the entries of a directory below it, sorted.
  std::vector<std::string> entryNames(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value nullptr unsets
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

// Changes the working directory for a scope and goes back afterwards.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::filesystem::path& dir);
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace norvask::testing
