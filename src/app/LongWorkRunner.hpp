#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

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
    // One progress window for the steps of a whole batch while the result
    // lives; a runner that shows no windows gives none.
    virtual std::unique_ptr<platform::BatchProgress> StartBatch(QWidget* /*owner*/,
                                                                const QString& /*description*/,
                                                                qsizetype /*files*/,
                                                                uint64_t /*totalBytes*/) {
        return nullptr;
    }
};

class ThreadedLongWork final : public LongWorkRunner {
public:
    void Run(QWidget* owner, const QString& description, const QString& fileName, bool cancellable,
             const std::function<void(Progress&)>& work) override {
        platform::RunLongWork(owner, description, fileName, cancellable, work);
    }
    std::unique_ptr<platform::BatchProgress> StartBatch(QWidget* owner, const QString& description,
                                                        qsizetype files,
                                                        uint64_t totalBytes) override {
        return std::make_unique<platform::BatchProgress>(owner, description, files, totalBytes);
    }
};
