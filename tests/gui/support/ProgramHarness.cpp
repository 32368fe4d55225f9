#include "ProgramHarness.hpp"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include "platform/file/File.hpp"
#include "platform/file/PathsTesting.hpp"
#include "state/AppState.hpp"

#ifndef PROMPTS_DIR
#error "PROMPTS_DIR must name the folder of the prompt recordings"
#endif

TForm1* Form1 = nullptr;
TAboutBox* AboutBox = nullptr;
TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;

namespace {

Program* running = nullptr;

// The names above follow the program that runs, or none.
void Follow(Program* program) {
    running = program;
    Form1 = program != nullptr ? program->Form1 : nullptr;
    AboutBox = program != nullptr ? program->AboutBox : nullptr;
    Form2 = program != nullptr ? program->Form2 : nullptr;
    Form3 = program != nullptr ? program->Form3 : nullptr;
}

}  // namespace

AppState& State() {
    if (running == nullptr) {
        qFatal("State() read while no program runs");
    }
    return running->state;
}

ProgramHarness::ProgramHarness(const QStringList& withoutPrompts) {
    const QDir prompts(QStringLiteral(PROMPTS_DIR));
    for (const QString& name : prompts.entryList({QStringLiteral("[0-9][0-9].mp3")})) {
        if (!withoutPrompts.contains(name)) {
            QFile::copy(prompts.filePath(name), Path(name));
        }
    }
    ui.sound.programFolder = folder.path();
    platform::SetExecutablePathForTesting(QFile::encodeName(Path("OrloBrimvault")).toStdString());
}

ProgramHarness::~ProgramHarness() {
    Stop();
    platform::SetExecutablePathForTesting(Text());
}

void ProgramHarness::Start() {
    Stop();
    program_.emplace(ui.Parts(), longWork);
    Follow(&*program_);
}

void ProgramHarness::Stop() {
    if (program_) {
        Follow(nullptr);
        program_.reset();
    }
}

int ProgramHarness::Run(QApplication& app) {
    Stop();
    return RunProgram(app, ui.Parts(), {}, [](Program* program) { Follow(program); });
}

void ProgramHarness::RemovePrompt(const QString& name) {
    QFile::remove(Path(name));
}

void ProgramHarness::RestorePrompt(const QString& name) {
    QFile::copy(QDir(QStringLiteral(PROMPTS_DIR)).filePath(name), Path(name));
}
