#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C in a terminal)
// handed to the window's thread: while an object of this class lives, each
// such signal calls `onSignal` there with its number, instead of ending the
// process on the spot with its work half done.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void(int)> onSignal);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

// Ends every event loop of the window's thread, the running long work's
// included, which asks that work to stop: the handler that ran it ends as
// after a cancel, and the program's main loop returns `exitCode`.
void QuitEverything(int exitCode);

}  // namespace platform
