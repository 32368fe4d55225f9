#pragma once

#include <functional>

#include "base/FailureReason.hpp"
#include "base/Path.hpp"
#include "platform/file/File.hpp"

namespace platform {

// The lock file beside the log that every copy of the program takes around a
// log save.
Path LockPathFor(const Path& logPath);

// An exclusive advisory lock shared by every copy of the program: held from
// construction until destruction. The lock file is private to the user and
// is never reached through a link, so no other user can hold it: one another
// user owns is refused with kForeignLock (root makes it private and uses
// it). Waiting
// asks `keepWaiting` every few milliseconds whether to go on: a copy that
// hangs while holding the lock cannot hold this one up for ever.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const Path& lockPath, const std::function<bool()>& keepWaiting = {});
    bool IsHeld() const { return file_.IsOpen(); }
    // True when the wait was given up because `keepWaiting` said so.
    bool GaveUp() const { return gaveUp_; }
    // Why it is not held: kCancelled after giving up, else what stood in the way.
    FailureReason Reason() const { return reason_; }

private:
    File file_;
    bool gaveUp_ = false;
    FailureReason reason_ = FailureReason::kNone;
};

}  // namespace platform
