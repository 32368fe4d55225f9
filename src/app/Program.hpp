#pragma once

#include <QString>

#include "app/CommandLine.hpp"

class QApplication;

inline const QString kApplicationTitle = QStringLiteral("Orlo Brimvault");

// The program entry, given a running QApplication and the desktop already set:
// titles the application, creates the four forms in order, runs the message
// loop until the main window closes. An error escaping start-up is shown in
// the error box. Always returns 0. The files of `request` are not acted on
// yet: they are named on standard error as left alone.
int RunProgram(QApplication& app, const StartRequest& request = {});

// Creates Form1, AboutBox, Form2 and Form3, in this order, and fits their
// texts to the fonts at hand (platform::FitTexts); throws what
// the main window's construction throws.
void CreateForms();

// Releases the four forms (the dialogs belong to the main window).
void DestroyForms();
