#pragma once

#include <QString>
#include <functional>

#include "base/Progress.hpp"

class QWidget;

namespace platform {

// Runs `work` on a thread of its own and returns when it has ended, rethrowing
// what it threw. Meanwhile the window's thread goes on with its events: the
// windows repaint and timers fire, but the program's windows take no input,
// as under a modal dialog. Work that lasts about half a second brings up a
// small modal progress window over `owner`: `description` and `fileName`, a
// bar of the bytes done, the speed and the time left, and "Отмена", which asks
// the work through its Progress to stop at its next block (greyed when
// `cancellable` is false: work that cannot stop part-way and is short anyway).
//
// Throws ClosedDuringWork when the main window was closed meanwhile: the
// work was asked to stop and has ended, and the window closes once the
// handler has gone.
void RunLongWork(QWidget* owner, const QString& description, const QString& fileName,
                 bool cancellable, const std::function<void(Progress&)>& work);

// Ends the handler that was running long work when its window was closed.
// RunHandler lets it pass silently.
struct ClosedDuringWork {};

// For the main window's close: true when long work runs, which is then asked
// to stop; `window` closes once the work has ended and its handler has gone.
bool CloseAfterLongWork(QWidget* window);

// True while long work runs.
bool LongWorkRunning();

}  // namespace platform
