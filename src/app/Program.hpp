#pragma once

#include <QString>

#include "app/CommandLine.hpp"

class QApplication;

inline const QString kApplicationTitle = QStringLiteral("Orlo Brimvault");

// The program entry, given a running QApplication and the desktop already set:
// titles the application, creates the four forms in order, runs the message
// loop until the main window closes. An error escaping start-up is shown in
// the error box. Always returns 0. Once the window is shown, `request` is
// run (RunStartRequest).
int RunProgram(QApplication& app, const StartRequest& request = {});

// What the command line asked for, on the files it named: the Key action
// first when no key is loaded (twice when it creates the key, which the
// second loads; nothing more when it ends without one), then
// the action on all the files, as if dropped on its button.
void RunStartRequest(const StartRequest& request);

// Creates Form1, AboutBox, Form2 and Form3, in this order, and fits their
// texts to the fonts at hand (platform::FitTexts); throws what
// the main window's construction throws.
void CreateForms();

// Releases the four forms (the dialogs belong to the main window).
void DestroyForms();
