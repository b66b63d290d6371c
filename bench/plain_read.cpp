// Reads files to their ends in 64 KB blocks and prints the bytes read: the
// whole-process baseline of a scan, a program that fetches the board's
// bytes and does nothing with them. The files are named on the command
// line, or one a line on standard input when the only argument is "-".
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool readWhole(const std::string& name, std::vector<char>& buffer, long long& bytes) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(name.c_str());
    return false;
  }
  for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += got;
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char> buffer(64 * 1024);
  long long bytes = 0;
  if (argc == 2 && std::string(argv[1]) == "-") {
    for (std::string name; std::getline(std::cin, name);) {
      if (!name.empty() && !readWhole(name, buffer, bytes)) return 1;
    }
  } else {
    for (int i = 1; i < argc; ++i) {
      if (!readWhole(argv[i], buffer, bytes)) return 1;
    }
  }
  std::printf("%lld\n", bytes);
  return 0;
}
