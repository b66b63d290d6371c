#include "platform/dos_error.h"

#include <cerrno>

namespace norvask::platform {

// The table is documented in the header; keep the two in step.
uint16_t dosErrorFromErrno(int err, ErrnoContext context) {
  switch (err) {
    case 0:
      return kDosOk;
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
    case EWOULDBLOCK:
#endif
      return context == ErrnoContext::kLock ? kDosLockViolation : kDosAccessDenied;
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
    case EIO:
      if (context == ErrnoContext::kRead) return kDosReadFault;
      if (context == ErrnoContext::kWrite) return kDosWriteFault;
      return kDosGeneralFailure;
    default:
      return kDosGeneralFailure;
  }
}

}  // namespace norvask::platform
