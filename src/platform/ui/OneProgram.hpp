#pragma once

#include <QByteArray>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "base/Path.hpp"
#include "platform/file/Lock.hpp"

class QLocalServer;
class QLocalSocket;

namespace platform {

// One running program per user and key folder. The first start claims a lock
// and listens on a socket, both in the user's private runtime folder; a later
// start (a file manager, a launcher, a script) hands its request to it and
// waits for the number it answers. Copies with another key folder are other
// programs and do not meet.
class OneProgram {
public:
    // What the first program owes a request it took: call once with the
    // number; a start that has gone meanwhile is simply not told.
    class Answer {
    public:
        explicit Answer(QLocalSocket* socket);
        void operator()(int status) const;

    private:
        QPointer<QLocalSocket> socket_;
    };
    using Take = std::function<void(const QByteArray& request, const Answer& answer)>;

    // `keyFolder` names the program; `runtimeFolder` is where the lock and
    // the socket lie (the desktop's runtime folder in the program; a test
    // gives its own).
    OneProgram(const Path& keyFolder, const Path& runtimeFolder);
    ~OneProgram();
    OneProgram(const OneProgram&) = delete;
    OneProgram& operator=(const OneProgram&) = delete;

    // The user's private runtime folder as the desktop names it; needs an
    // application object.
    static Path RuntimeFolder();

    // Hands `request` to the running program and waits for its answer, or
    // claims the place of the first when none runs (or when one is closing:
    // its successor is this one). Needs an application object but no
    // window; blocks. nullopt: this is the first, and Listen takes the rest,
    // or no channel could be made at all and this program runs on its own.
    std::optional<int> HandOverOrClaim(const QByteArray& request);

    // The first program takes later starts' requests, on the window's thread,
    // each with the answer it owes. False when no socket could be made.
    bool Listen(Take take);
    // No more requests: the program is closing. A start that meets it now
    // waits for the next first program.
    void StopListening();

    bool Claimed() const { return claim_ != nullptr; }

private:
    // The answer of the running program, or nullopt when it did not take the
    // request (it is closing or gone).
    std::optional<int> TryHandOver(const QByteArray& request, bool& taken) const;
    void Read(QLocalSocket* socket, const Take& take);

    Path socketPath_;
    Path lockPath_;
    std::unique_ptr<ExclusiveLock> claim_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace platform
