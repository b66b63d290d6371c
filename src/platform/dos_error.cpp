/*
 * Turns the errno of a failed system call into a DOS error number, and a DOS error number into
 * words. The two halves are separate switches that share only the number, so an unlisted value
 * still gets an answer: 31 from the first, the bare number from the second. Neither reads the
 * global errno, so the caller must save it before a cleanup call can overwrite it.
 */
#include "platform/dos_error.h"

#include <cerrno>
#include <string_view>

namespace norvask::platform {

// The table is documented in the header; keep the two in step.
uint16_t dosErrorFromErrno(int err, ErrnoContext context) {
  switch (err) {
    case 0:
      return kDosOk;
    // The name given to mkdir need not exist, so there ENOENT means a missing parent directory.
    case ENOENT:
      return context == ErrnoContext::kMakeDirectory ? kDosPathNotFound : kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // On Linux both names have one value, and a second case label for it would not compile.
    case EWOULDBLOCK:
#endif
      return context == ErrnoContext::kLock ? kDosLockViolation : kDosAccessDenied;
    // A rename that must not replace its target ends here with 5, the number renameEntry itself
    // answers for an existing target.
    case EEXIST:
      return context == ErrnoContext::kOpen ? kDosFileExists : kDosAccessDenied;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNoMemory;
    case EXDEV:
      return context == ErrnoContext::kRenameOrDelete ? kDosNotSameDevice : kDosGeneralFailure;
    case ENOLCK:
      return context == ErrnoContext::kLock ? kDosSharingBufferExceeded : kDosGeneralFailure;
    case EOPNOTSUPP:
      return context == ErrnoContext::kLock ? kDosInvalidFunction : kDosGeneralFailure;
    case EINVAL:
      return context == ErrnoContext::kLock ? kDosInvalidFunction : kDosInvalidParameter;
    // The context is the caller's choice: closeHostFile passes kWrite, so EIO at close becomes 29,
    // while sizeOf passes kRead and gets 30.
    case EIO:
      if (context == ErrnoContext::kRead) return kDosReadFault;
      if (context == ErrnoContext::kWrite) return kDosWriteFault;
      return kDosGeneralFailure;
    // ENOSPC lands here when a truncate or create fails; writeAt handles it before asking.
    default:
      return kDosGeneralFailure;
  }
}

namespace {

// What each number means where this program meets it; 10 is DOS's "invalid
// environment", but the file layer answers it when no buffer can be had.
std::string_view dosErrorWords(uint16_t error) {
  switch (error) {
    case kDosInvalidFunction:
      return "function not supported";
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "access denied";
    case kDosInvalidHandle:
      return "invalid handle";
    case kDosNoMemory:
    case 10:
      return "not enough memory";
    case kDosNotSameDevice:
      return "not the same device";
    case kDosNoMoreFiles:
      return "no more files";
    case kDosWriteFault:
      return "write fault";
    case kDosReadFault:
      return "read fault";
    case kDosGeneralFailure:
      return "general failure";
    case kDosLockViolation:
      return "locked by another program";
    case kDosSharingBufferExceeded:
      return "no more locks available";
    case kDosFileExists:
      return "file exists";
    case kDosInvalidParameter:
      return "invalid parameter";
    case 101:
      return "the disk or quota is full (a short write)";
    case 103:
      return "file not open";
    case 8888:
      return "file not found";
    default:
      // The empty view tells dosErrorText to leave out the words and comma: 12 gives "DOS error
      // 12".
      return {};
  }
}

}  // namespace

std::string dosErrorText(uint16_t error) {
  const std::string_view words = dosErrorWords(error);
  std::string text = "DOS error " + std::to_string(error);
  return words.empty() ? text : std::string(words) + ", " + text;
}

}  // namespace norvask::platform
