// Reads every file named on the command line to its end in 64 KB blocks
// and prints the bytes read: the whole-process baseline of a scan, a
// program that fetches the board's bytes and does nothing with them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  std::vector<char> buffer(64 * 1024);
  long long bytes = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += got;
    ::close(fd);
  }
  std::printf("%lld\n", bytes);
  return 0;
}
