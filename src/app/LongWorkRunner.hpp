#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/Progress.hpp"
#include "platform/ui/LongWork.hpp"

class QWidget;

// How the actions run a long step: the program off the window's thread with a
// progress window (platform::LongWork); a test may run it inline or script
// it. Windows ask it whether a step runs now.
class LongWorkRunner : public platform::LongWorkStatus {
public:
    virtual ~LongWorkRunner() = default;
    virtual void Run(QWidget* owner, const QString& description, const QString& fileName,
                     bool cancellable, const std::function<void(Progress&)>& work) = 0;
    // One progress window for the steps of a whole batch while the result
    // lives; a runner that shows no windows gives none.
    virtual std::unique_ptr<platform::BatchProgress> StartBatch(QWidget* /*owner*/,
                                                                const QString& /*description*/,
                                                                qsizetype /*files*/,
                                                                uint64_t /*totalBytes*/) {
        return nullptr;
    }
    // For the main window's close: true when a step runs, which is then asked
    // to stop, and `window` closes once it has ended; a runner whose steps
    // hold the window's thread never has one running then.
    virtual bool CloseAfterWork(QWidget* /*window*/) { return false; }
    bool Running() const override { return false; }
};

class ThreadedLongWork final : public LongWorkRunner {
public:
    void Run(QWidget* owner, const QString& description, const QString& fileName, bool cancellable,
             const std::function<void(Progress&)>& work) override {
        longWork_.Run(owner, description, fileName, cancellable, work);
    }
    std::unique_ptr<platform::BatchProgress> StartBatch(QWidget* owner, const QString& description,
                                                        qsizetype files,
                                                        uint64_t totalBytes) override {
        return std::make_unique<platform::BatchProgress>(longWork_, owner, description, files,
                                                         totalBytes);
    }
    bool CloseAfterWork(QWidget* window) override { return longWork_.CloseAfterWork(window); }
    bool Running() const override { return longWork_.Running(); }

private:
    platform::LongWork longWork_;
};
