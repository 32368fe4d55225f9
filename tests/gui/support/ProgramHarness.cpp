/*
 * Builds a temporary program folder from the prompt recordings and runs the program in it against
 * the scripted desktop. A program comes either from Start, which owns it in program_, or from Run,
 * which lends a pointer for as long as its entry lasts. Both end up in running_, which the
 * accessors read, and both first stop a program left from an earlier Start.
 */
#include "ProgramHarness.hpp"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include "platform/file/File.hpp"
#include "state/AppState.hpp"

#ifndef PROMPTS_DIR
#error "PROMPTS_DIR must name the folder of the prompt recordings"
#endif

ProgramHarness::ProgramHarness(const QStringList& withoutPrompts, RandomSource& random)
    : random_(random) {
    const QDir prompts(QStringLiteral(PROMPTS_DIR));
    // The pattern takes exactly two digits, so "09.mp3" matches and "109.mp3" does not.
    for (const QString& name : prompts.entryList({QStringLiteral("[0-9][0-9].mp3")})) {
        if (!withoutPrompts.contains(name)) {
            QFile::copy(prompts.filePath(name), Path(name));
        }
    }
    ui.sound.programFolder = folder.path();
    programFolder = ::Path(QFile::encodeName(folder.path()).toStdString());
}

ProgramHarness::~ProgramHarness() {
    Stop();
}

Program& ProgramHarness::Running() {
    if (running_ == nullptr) {
        qFatal("the program was read while none runs");
    }
    return *running_;
}

void ProgramHarness::Start() {
    Stop();
    program_.emplace(ui.Parts(), programFolder, longWork, random_);
    running_ = &*program_;
}

void ProgramHarness::Stop() {
    if (program_) {
        // Cleared first, so the form accessors already give null while the program is being
        // destroyed.
        running_ = nullptr;
        program_.reset();
    }
}

int ProgramHarness::Run(QApplication& app) {
    Stop();
    return RunProgram(app, ui.Parts(), programFolder, random_, {},
                      [this](Program* program) { running_ = program; });
}

void ProgramHarness::RemovePrompt(const QString& name) {
    QFile::remove(Path(name));
}

void ProgramHarness::RestorePrompt(const QString& name) {
    // QFile::copy never overwrites, so a prompt still in the folder stays as it is.
    QFile::copy(QDir(QStringLiteral(PROMPTS_DIR)).filePath(name), Path(name));
}
