#pragma once

#include <QString>
#include <functional>

#include "base/Progress.hpp"
#include "platform/ui/LongWork.hpp"

class QWidget;

// How the actions run a long step: the program off the window's thread with a
// progress window (platform::RunLongWork); a test may run it inline or
// script it.
class LongWorkRunner {
public:
    virtual ~LongWorkRunner() = default;
    virtual void Run(QWidget* owner, const QString& description, const QString& fileName,
                     bool cancellable, const std::function<void(Progress&)>& work) = 0;
};

class ThreadedLongWork final : public LongWorkRunner {
public:
    void Run(QWidget* owner, const QString& description, const QString& fileName, bool cancellable,
             const std::function<void(Progress&)>& work) override {
        platform::RunLongWork(owner, description, fileName, cancellable, work);
    }
};
