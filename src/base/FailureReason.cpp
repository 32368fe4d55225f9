/*
 * Sorts errno values into the coarser reasons a user can act on, so several errors share one
 * reason.
 */
#include "base/FailureReason.hpp"

#include <cerrno>

FailureReason ReasonFromErrno(int error) {
    switch (error) {
        case 0:
            return FailureReason::kNone;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FailureReason::kNoSpace;
        case ENAMETOOLONG:
        case EILSEQ:
        case EINVAL:
            return FailureReason::kNameRefused;
        case EACCES:
        case EPERM:
            return FailureReason::kNoPermission;
        case EROFS:
            return FailureReason::kReadOnly;
        case ENOENT:
        // ENOTDIR means a parent in the path is not a folder, so nothing can exist beneath it.
        case ENOTDIR:
            return FailureReason::kMissing;
        case EISDIR:
            return FailureReason::kNotRegularFile;
        case ELOOP:
            return FailureReason::kLinkRefused;
        case EIO:
            return FailureReason::kInputOutput;
        case ENOMEM:
            return FailureReason::kNoMemory;
        default:
            // An unlisted error still gets a reason, so only 0 ever reads as kNone.
            return FailureReason::kOther;
    }
}
