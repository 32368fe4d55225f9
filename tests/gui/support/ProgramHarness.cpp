#include "ProgramHarness.hpp"

#include <QDir>
#include <QFile>

#include "app/Program.hpp"
#include "platform/file/File.hpp"
#include "platform/file/PathsTesting.hpp"
#include "state/AppState.hpp"
#include "state/AppStateTesting.hpp"

#ifndef PROMPTS_DIR
#error "PROMPTS_DIR must name the folder of the prompt recordings"
#endif

ProgramHarness::ProgramHarness(const QStringList& withoutPrompts) {
    const QDir prompts(QStringLiteral(PROMPTS_DIR));
    for (const QString& name : prompts.entryList({QStringLiteral("[0-9][0-9].mp3")})) {
        if (!withoutPrompts.contains(name)) {
            QFile::copy(prompts.filePath(name), Path(name));
        }
    }
    ui.sound.programFolder = folder.path();
    platform::SetExecutablePathForTesting(QFile::encodeName(Path("OrloBrimvault")).toStdString());
    ResetStateForTesting();
}

ProgramHarness::~ProgramHarness() {
    DestroyForms();
    platform::SetExecutablePathForTesting(Text());
    ResetStateForTesting();
}

void ProgramHarness::Start() {
    CreateForms();
}

void ProgramHarness::RemovePrompt(const QString& name) {
    QFile::remove(Path(name));
}

void ProgramHarness::RestorePrompt(const QString& name) {
    QFile::copy(QDir(QStringLiteral(PROMPTS_DIR)).filePath(name), Path(name));
}
