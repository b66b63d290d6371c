// The outcome of a reader or writer that can fail in a way that ends a run:
// success, or the kind of failure and one sentence for the sysop ("cannot
// find SETUP.GE in ..."). Readers return it with their value; the program's
// frame turns a failure into its exit code, the stderr line and the log
// line. Cheap when it is success.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace norvask {

class [[nodiscard]] Status {
 public:
  enum class Kind : uint8_t {
    kOk,
    kConfig,       // a configuration or GEcho file is missing, unreadable or damaged
    kBase,         // a message base cannot be opened
    kLimit,        // a limit of the formats is reached
    kMemory,       // memory could not be had
    kWriteFailed,  // a directory could not be made or a write failed
  };

  Status() = default;
  static Status ok() { return Status(); }
  static Status config(std::string message) { return Status(Kind::kConfig, std::move(message)); }
  static Status base(std::string message) { return Status(Kind::kBase, std::move(message)); }
  static Status limit(std::string message) { return Status(Kind::kLimit, std::move(message)); }
  static Status memory(std::string message) { return Status(Kind::kMemory, std::move(message)); }
  static Status writeFailed(std::string message) {
    return Status(Kind::kWriteFailed, std::move(message));
  }

  bool isOk() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  Status(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_ = Kind::kOk;
  std::string message_;
};

}  // namespace norvask
