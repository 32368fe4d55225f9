#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <optional>

#include "ScriptedDesktop.hpp"
#include "app/LongWorkRunner.hpp"
#include "app/Program.hpp"

class QApplication;
class TAboutBox;
class TForm1;
class TForm2;
class TForm3;
struct AppState;

// The program started in-process in a temporary program folder that holds
// the real prompt recordings (but those named in `withoutPrompts`), on the
// scripted desktop, each start with a fresh state.
class ProgramHarness {
public:
    explicit ProgramHarness(const QStringList& withoutPrompts = {});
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
    ScriptedDesktop ui;

private:
    ThreadedLongWork longWork_;
    std::optional<Program> program_;
    // program_ while started, or the program Run's entry told of.
    Program* running_ = nullptr;
};
