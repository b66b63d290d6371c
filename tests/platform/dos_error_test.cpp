/*
 * Pins two tables that meet at the DOS error number: host errno plus the operation under way gives
 * the number, and the number gives the text shown to people. Each test walks its rows in one loop
 * without stopping at a failure, so one run shows all the rows that differ.
 */
#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace norvask::platform {
namespace {

// The operation matters because one errno can need different numbers: EACCES is 5 on an open but
// 33 on a lock, and EEXIST is 80 on an open but 5 when making a directory. Errno 0 stays 0.
TEST(DosErrorTest, ErrnoMapsByOperation) {
  using C = ErrnoContext;
  struct Row {
    int err;
    ErrnoContext context;
    uint16_t dos;
  };
  const Row rows[] = {
      {0, C::kOpen, 0},
      {ENOENT, C::kOpen, 2},
      {ENOENT, C::kRenameOrDelete, 2},
      {ENOENT, C::kMakeDirectory, 3},
      {ENOTDIR, C::kOpen, 3},
      {ENAMETOOLONG, C::kOpen, 3},
      {ELOOP, C::kOpen, 3},
      {EACCES, C::kOpen, 5},
      {EPERM, C::kWrite, 5},
      {EROFS, C::kOpen, 5},
      {EISDIR, C::kOpen, 5},
      {ETXTBSY, C::kOpen, 5},
      {EACCES, C::kLock, 33},
      {EAGAIN, C::kLock, 33},
      {EAGAIN, C::kRead, 5},
      {EEXIST, C::kOpen, 80},
      {EEXIST, C::kMakeDirectory, 5},
      {EEXIST, C::kRenameOrDelete, 5},
      {EMFILE, C::kOpen, 4},
      {ENFILE, C::kLock, 4},
      {EBADF, C::kRead, 6},
      {ENOMEM, C::kOpen, 8},
      {EXDEV, C::kRenameOrDelete, 17},
      {ENOLCK, C::kLock, 36},
      {EINVAL, C::kLock, 1},
      {EOPNOTSUPP, C::kLock, 1},
      {EINVAL, C::kRead, 87},
      {EIO, C::kRead, 30},
      {EIO, C::kWrite, 29},
      {EIO, C::kOpen, 31},
      {ENOTEMPTY, C::kRenameOrDelete, 5},
      {EPIPE, C::kWrite, 31},
  };
  for (const Row& r : rows) {
    // One errno stands in several rows, so the message names the context as well.
    EXPECT_EQ(dosErrorFromErrno(r.err, r.context), r.dos)
        << "errno " << r.err << " in context " << static_cast<int>(r.context);
  }
}

// Every number a file service answers has its words; the number stays, so
// that a sysop can still look it up.
TEST(DosErrorTest, NumbersAreWordedWithTheNumberKept) {
  struct Row {
    uint16_t error;
    const char* text;
  };
  // Several numbers may share their words, as 2 and 8888 do, and only the kept number tells them
  // apart. Numbers without words, such as 25, fall back to the bare "DOS error 25".
  const Row rows[] = {
      {2, "file not found, DOS error 2"},
      {3, "path not found, DOS error 3"},
      {4, "too many open files, DOS error 4"},
      {5, "access denied, DOS error 5"},
      {8, "not enough memory, DOS error 8"},
      {10, "not enough memory, DOS error 10"},
      {29, "write fault, DOS error 29"},
      {31, "general failure, DOS error 31"},
      {33, "locked by another program, DOS error 33"},
      {80, "file exists, DOS error 80"},
      {101, "the disk or quota is full (a short write), DOS error 101"},
      {103, "file not open, DOS error 103"},
      {8888, "file not found, DOS error 8888"},
      {0, "DOS error 0"},
      {25, "DOS error 25"},
      {65535, "DOS error 65535"},
  };
  for (const Row& r : rows) EXPECT_EQ(dosErrorText(r.error), r.text);
}

}  // namespace
}  // namespace norvask::platform
