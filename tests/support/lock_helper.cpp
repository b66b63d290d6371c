/*
 * Holds or probes a lock on a byte range as a separate process, steered by lines on standard input
 * and answering with lines on standard output. The exit codes tell a bad call, a failed open, a
 * failed probe and a refused lock apart.
 */
#include "support/lock_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace norvask::testing {

namespace {

int lockCommand(const std::string& kind, bool get) {
  if (kind == "posix") return get ? F_GETLK : F_SETLK;
  return get ? F_OFD_GETLK : F_OFD_SETLK;
}

bool setLock(int fd, const std::string& kind, short type, long offset, long length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  // The open-file-description commands demand a zero l_pid and fail with EINVAL otherwise.
  fl.l_pid = 0;
  return fcntl(fd, lockCommand(kind, false), &fl) == 0;
}

// std::endl flushes, so a parent reading through a pipe sees the line at once.
void say(const char* line) { std::cout << line << std::endl; }

}  // namespace

int runLockHolder(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string path = argv[0];
  long offset = std::strtol(argv[1], nullptr, 10);
  long length = std::strtol(argv[2], nullptr, 10);
  std::string kind = argv[3];
  long releaseAfterMs = argc >= 5 ? std::strtol(argv[4], nullptr, 10) : -1;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 3;

  if (kind == "probe") {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fl.l_pid = 0;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return 4;
    // The kernel sets l_type to F_UNLCK when the lock could be placed; otherwise it fills in the
    // lock that is in the way.
    say(fl.l_type == F_UNLCK ? "free" : "held");
    return 0;
  }

  if (!setLock(fd, kind, F_WRLCK, offset, length)) {
    say("refused");
    return 5;
  }
  say("locked");
  std::string line;
  bool released = false;
  if (releaseAfterMs >= 0) {
    // Watches standard input without reading it. An early line stays for the loop below, where
    // released keeps it from being answered twice.
    pollfd in{0, POLLIN, 0};
    // Waits for the time (or an early "release"), then lets go.
    poll(&in, 1, static_cast<int>(releaseAfterMs));
    setLock(fd, kind, F_UNLCK, offset, length);
    released = true;
    say("released");
  }
  while (std::getline(std::cin, line)) {
    if (line == "release" && !released) {
      setLock(fd, kind, F_UNLCK, offset, length);
      released = true;
      say("released");
    }
  }
  close(fd);
  return 0;
}

}  // namespace norvask::testing
