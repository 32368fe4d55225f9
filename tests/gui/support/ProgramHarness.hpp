#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <optional>

#include "ScriptedDesktop.hpp"
#include "app/LongWorkRunner.hpp"
#include "app/Program.hpp"
#include "key/Random.hpp"

class QApplication;
class TAboutBox;
class TForm1;
class TForm2;
class TForm3;
struct AppState;

// The program's own long work, with a hook through which a test holds a step
// at a chosen report: called on the working thread at every report of a
// step, with the description it runs under and what it reported. A step
// keeps the hook it started with.
class HookedLongWork final : public LongWorkRunner {
public:
    using ReportHook = std::function<void(const QString& description, uint64_t done, uint64_t total,
                                          const Progress& progress)>;
    ReportHook onReport;

    void Run(QWidget* owner, const QString& description, const QString& fileName, bool cancellable,
             const std::function<void(Progress&)>& work) override {
        if (!onReport) {
            threaded_.Run(owner, description, fileName, cancellable, work);
            return;
        }
        threaded_.Run(owner, description, fileName, cancellable,
                      [&work, &description, hook = onReport](Progress& progress) {
                          progress.onBlock = [&progress, &description, hook,
                                              report = progress.onBlock](uint64_t done,
                                                                         uint64_t total) {
                              report(done, total);
                              hook(description, done, total, progress);
                          };
                          work(progress);
                      });
    }
    std::unique_ptr<platform::BatchProgress> StartBatch(QWidget* owner, const QString& description,
                                                        qsizetype files,
                                                        uint64_t totalBytes) override {
        return threaded_.StartBatch(owner, description, files, totalBytes);
    }
    bool CloseAfterWork(QWidget* window) override { return threaded_.CloseAfterWork(window); }
    bool Running() const override { return threaded_.Running(); }

private:
    ThreadedLongWork threaded_;
};

// The program started in-process in a temporary program folder that holds
// the real prompt recordings (but those named in `withoutPrompts`), on the
// scripted desktop, each start with a fresh state.
class ProgramHarness {
public:
    // The program draws from `random`: the process's shared source unless a
    // test counts or chooses the draws.
    explicit ProgramHarness(const QStringList& withoutPrompts = {},
                            RandomSource& random = SharedRandomSource());
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    // Creates the program and its four forms as the program entry does.
    void Start();
    // The program gone: its forms and everything it held in memory.
    void Stop();
    // The program entry itself, run on the scripted desktop until its main
    // window closes.
    int Run(QApplication& app);

    // The program that runs now, started by Start or Run: qFatal when none.
    Program& Running();
    // Its forms, null while no program runs (Run's program comes and goes
    // with its message loop).
    TForm1* Form1() const { return running_ != nullptr ? running_->Form1 : nullptr; }
    TAboutBox* AboutBox() const { return running_ != nullptr ? running_->AboutBox : nullptr; }
    TForm2* Form2() const { return running_ != nullptr ? running_->Form2 : nullptr; }
    TForm3* Form3() const { return running_ != nullptr ? running_->Form3 : nullptr; }
    AppState& State() { return Running().state; }

    QString Path(const QString& name) const { return folder.path() + "/" + name; }
    void RemovePrompt(const QString& name);
    void RestorePrompt(const QString& name);

    QTemporaryDir folder;
    // Where the program lies as the entry sees it: `folder`, unless a test
    // moves it before a start.
    ::Path programFolder;
    ScriptedDesktop ui;
    // What the program started by Start runs its long steps through.
    HookedLongWork longWork;

private:
    RandomSource& random_;
    std::optional<Program> program_;
    // program_ while started, or the program Run's entry told of.
    Program* running_ = nullptr;
};
