#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "base/Progress.hpp"

class QWidget;

namespace platform {

// Whether long work runs now: windows start nothing of their own meanwhile.
class LongWorkStatus {
public:
    virtual bool Running() const = 0;

protected:
    ~LongWorkStatus() = default;
};

class LongWork;

// One progress window for a whole batch: while it exists, long work shows in
// it rather than in a window of its own, from the first file to the last.
// It counts the files and the bytes of the batch (`totalBytes`, what its
// steps are expected to report in all) and the time left for all of them,
// and comes like any long work's window, once work has lasted half a second.
// Its "Отмена" lets the current file finish: the batch asks StopRequested
// between files.
class BatchProgress {
public:
    BatchProgress(LongWork& longWork, QWidget* owner, const QString& description, qsizetype files,
                  uint64_t totalBytes);
    ~BatchProgress();
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // The file `index` (from 0) is the one worked on now.
    void StartFile(qsizetype index, const QString& name);
    bool StopRequested() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Ends the handler that was running long work when its window was closed.
// RunHandler lets it pass silently.
struct ClosedDuringWork {};

// Runs long work off the window's thread, one step at a time (a step may run
// another inside it), and knows the step and the batch that run now.
class LongWork final : public LongWorkStatus {
public:
    LongWork() = default;
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Runs `work` on a thread of its own and returns when it has ended,
    // rethrowing what it threw. Meanwhile the window's thread goes on with
    // its events: the windows repaint and timers fire, but the program's
    // windows take no input, as under a modal dialog. Work that lasts about
    // half a second brings up a small modal progress window over `owner`:
    // `description` and `fileName`, a bar of the bytes done, the speed and
    // the time left, and "Отмена", which asks the work through its Progress
    // to stop at its next block (greyed when `cancellable` is false: work
    // that cannot stop part-way and is short anyway).
    //
    // Throws ClosedDuringWork when the main window was closed meanwhile: the
    // work was asked to stop and has ended, and the window closes once the
    // handler has gone.
    void Run(QWidget* owner, const QString& description, const QString& fileName, bool cancellable,
             const std::function<void(Progress&)>& work);

    // For the main window's close: true when long work runs, which is then
    // asked to stop; `window` closes once the work has ended and its handler
    // has gone.
    bool CloseAfterWork(QWidget* window);

    bool Running() const override { return current_ != nullptr; }

    struct Step;

private:
    friend class BatchProgress;
    friend struct BatchProgress::State;

    // Waits for `work` on a thread of its own while the window's thread
    // shows its progress; what the work threw.
    std::exception_ptr Wait(Step& step, QWidget* owner, const QString& description,
                            const QString& fileName, bool cancellable,
                            const std::function<void(Progress&)>& work);

    Step* current_ = nullptr;
    BatchProgress::State* batch_ = nullptr;
};

}  // namespace platform
