#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include "ScriptedDesktop.hpp"

// The program started in-process in a temporary program folder that holds
// the real prompt recordings (but those named in `withoutPrompts`), with the
// scripted desktop. The four forms exist while the harness lives.
class ProgramHarness {
public:
    explicit ProgramHarness(const QStringList& withoutPrompts = {});
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    // Creates the four forms as the program entry does.
    void Start();

    QString Path(const QString& name) const { return folder.path() + "/" + name; }
    void RemovePrompt(const QString& name);
    void RestorePrompt(const QString& name);

    QTemporaryDir folder;
    ScopedScriptedDesktop scripted;
    ScriptedDesktop& ui = scripted.ui;
};
