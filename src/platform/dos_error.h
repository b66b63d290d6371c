// DOS error numbers, and the one place where a Linux errno becomes one.
//
// The file services report DOS's own numbers, as the message bases and the
// retry loops test them: 2 file not found, 3 path not found, 5 access denied
// (retried by the open, read and write loops), 33 lock violation (retried by
// the lock loop). The layer adds 101 (short write), 103 (file not open),
// 8888 (readFileAt: no such file) and 10 (extendFile: no memory).
//
// errno → DOS, by the operation that failed:
//
//   errno                          | open/create/stat | read/write | lock | mkdir | rename/delete
//   -------------------------------+------------------+------------+------+-------+--------------
//   ENOENT                         |        2         |     -      |  -   |   3   |      2
//   ENOTDIR, ENAMETOOLONG, ELOOP   |        3         |     -      |  -   |   3   |      3
//   EACCES, EPERM, EROFS, EISDIR,  |        5         |     5      |  33  |   5   |      5
//     ETXTBSY, EBUSY, ENOTEMPTY    |                  |            |      |       |
//   EAGAIN, EWOULDBLOCK            |        5         |     5      |  33  |   5   |      5
//   EEXIST                         |       80         |     -      |  -   |   5   |      5
//   EMFILE, ENFILE                 |        4         |     4      |  4   |   4   |      4
//   EBADF                          |        6         |     6      |  6   |   6   |      6
//   ENOMEM                         |        8         |     8      |  8   |   8   |      8
//   EXDEV                          |        -         |     -      |  -   |   -   |     17
//   ENOLCK                         |        -         |     -      |  36  |   -   |      -
//   EINVAL, EOPNOTSUPP (lock)      |        -         |     -      |  1   |   -   |      -
//   EIO                            |       31         | 30 read / 29 write | 31 | 31 |     31
//   ENOSPC, EDQUOT, EFBIG (write)  |   (a short write count; the caller reports 101)
//   EINVAL (elsewhere)             |       87         |    87      |  -   |  87   |     87
//   anything else                  |       31 (general failure)
//
// A lock conflict is "busy", never an I/O error: F_OFD_SETLK reports it as
// EAGAIN or EACCES, and both become 33. A file system that knows no
// open-file-description locks answers EINVAL; that becomes 1, which the lock
// operations count as granted, as DOS did without file-sharing support.
// EINTR never reaches the table: the system calls are repeated.
#pragma once

#include <cstdint>
#include <string>

namespace norvask::platform {

inline constexpr uint16_t kDosOk = 0;
inline constexpr uint16_t kDosInvalidFunction = 1;
inline constexpr uint16_t kDosFileNotFound = 2;
inline constexpr uint16_t kDosPathNotFound = 3;
inline constexpr uint16_t kDosTooManyOpenFiles = 4;
inline constexpr uint16_t kDosAccessDenied = 5;
inline constexpr uint16_t kDosInvalidHandle = 6;
inline constexpr uint16_t kDosNoMemory = 8;
inline constexpr uint16_t kDosNotSameDevice = 17;
inline constexpr uint16_t kDosNoMoreFiles = 18;
inline constexpr uint16_t kDosWriteFault = 29;
inline constexpr uint16_t kDosReadFault = 30;
inline constexpr uint16_t kDosGeneralFailure = 31;
inline constexpr uint16_t kDosLockViolation = 33;
inline constexpr uint16_t kDosSharingBufferExceeded = 36;
inline constexpr uint16_t kDosFileExists = 80;
inline constexpr uint16_t kDosInvalidParameter = 87;

// What was being done when errno was set; the same errno means different
// things to different operations (EACCES from open is access denied, from a
// lock a lock violation).
enum class ErrnoContext { kOpen, kRead, kWrite, kLock, kMakeDirectory, kRenameOrDelete };

// The DOS error number for errno `err` raised by an operation of `context`
// (the table above). 0 stays 0.
uint16_t dosErrorFromErrno(int err, ErrnoContext context);

// The error in words for a sysop, with its number: "access denied, DOS
// error 5", "the disk or quota is full (a short write), DOS error 101"; a
// number without a word is "DOS error N". The numbers the file layer adds
// (101, 103, 8888, 10) are worded as that layer uses them. Messages put it
// in parentheses behind what failed.
std::string dosErrorText(uint16_t error);

}  // namespace norvask::platform
