#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "app/CommandLine.hpp"
#include "app/LongWorkRunner.hpp"
#include "platform/ui/Desktop.hpp"
#include "state/AppState.hpp"

class Actions;
class QApplication;
class TAboutBox;
class TForm1;
class TForm2;
class TForm3;

inline const QString kApplicationTitle = QStringLiteral("Orlo Brimvault");

// One run of the program on the desktop it is given: the application state,
// the four forms and the actions their buttons run, each handed what it
// uses.
class Program {
public:
    // Creates Form1, AboutBox, Form2 and Form3, in this order, and fits their
    // texts to the fonts at hand (platform::FitTexts); throws what the main
    // window's construction throws. Long steps run through `longWork`.
    Program(const platform::Desktop& desktop, LongWorkRunner& longWork);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Actions& TheActions() { return *actions_; }
    const platform::Desktop& Ui() const { return desktop_; }

    AppState state;
    // The dialogs belong to the main window and go with it.
    TForm1* Form1 = nullptr;
    TAboutBox* AboutBox = nullptr;
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;

private:
    platform::Desktop desktop_;
    std::unique_ptr<TForm1> mainWindow_;
    std::unique_ptr<Actions> actions_;
};

// The program entry, given a running QApplication and the desktop: titles the
// application, creates the program (the four forms in order), runs the
// message loop until the main window closes. An error escaping start-up is
// shown in the error box. Always returns 0. Once the window is shown,
// `request` is run (RunStartRequest). `watch`, when given, is told of the
// program once its forms exist, and of none once they are about to go.
int RunProgram(QApplication& app, const platform::Desktop& desktop,
               const StartRequest& request = {}, const std::function<void(Program*)>& watch = {});

// What the command line asked for, on the files it named: the Key action
// first when no key is loaded (twice when it creates the key, which the
// second loads; nothing more when it ends without one), then
// the action on all the files, as if dropped on its button.
void RunStartRequest(Program& program, const StartRequest& request);
