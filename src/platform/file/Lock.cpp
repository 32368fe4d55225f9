#include "platform/file/Lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

Path LockPathFor(const Path& logPath) {
    return Path(logPath.Bytes() + ".lock");
}

ExclusiveLock::ExclusiveLock(const Path& lockPath, const std::function<bool()>& keepWaiting) {
    // Never through a link; O_NONBLOCK keeps a pipe put there from holding up
    // the open, and it is refused below.
    File file(::open(lockPath.CStr(),
                     O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600));
    if (!file.IsOpen()) {
        const int error = errno;
        struct stat there {};
        reason_ =
            error == EACCES && ::lstat(lockPath.CStr(), &there) == 0 && there.st_uid != ::geteuid()
                ? FailureReason::kForeignLock
                : ReasonFromErrno(error);
        return;
    }
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0) {
        reason_ = ReasonFromErrno(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        reason_ = FailureReason::kNotRegularFile;
        return;
    }
    // A lock file others may open lets them hold every save up. It is made
    // private (by its owner, or by root for another user's); one another
    // user owns and this one cannot tighten is refused rather than waited on.
    if ((st.st_mode & 077) != 0 && ::fchmod(file.Fd(), st.st_mode & 0700) != 0 &&
        st.st_uid != ::geteuid()) {
        reason_ = FailureReason::kForeignLock;
        return;
    }
    if (st.st_uid != ::geteuid() && ::geteuid() != 0) {
        reason_ = FailureReason::kForeignLock;
        return;
    }
    while (::flock(file.Fd(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            reason_ = ReasonFromErrno(errno);
            return;
        }
        if (keepWaiting && !keepWaiting()) {
            gaveUp_ = true;
            reason_ = FailureReason::kCancelled;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    file_ = std::move(file);
}

}  // namespace platform
