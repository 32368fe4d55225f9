#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "app/CommandLine.hpp"
#include "app/LongWorkRunner.hpp"
#include "base/Path.hpp"
#include "platform/ui/Desktop.hpp"
#include "state/AppState.hpp"

class Actions;
class QApplication;
class RandomSource;
class RequestQueue;
namespace platform {
class OneProgram;
}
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
    // window's construction throws. The program lies in `programFolder`;
    // long steps run through `longWork`; keys and the creation dialog draw
    // from `random`.
    Program(const platform::Desktop& desktop, const Path& programFolder, LongWorkRunner& longWork,
            RandomSource& random);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Actions& TheActions() { return *actions_; }
    const LongWorkRunner& LongWork() const { return longWork_; }
    const platform::Desktop& Ui() const { return desktop_; }

    AppState state;
    // The dialogs belong to the main window and go with it.
    TForm1* Form1 = nullptr;
    TAboutBox* AboutBox = nullptr;
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;

private:
    platform::Desktop desktop_;
    LongWorkRunner& longWork_;
    std::unique_ptr<TForm1> mainWindow_;
    std::unique_ptr<Actions> actions_;
};

// The program entry, given a running QApplication, the desktop and the folder
// the program lies in: titles the application, creates the program (the four
// forms in order), runs the message loop until the main window closes. An
// error escaping start-up is shown in the error box. Once the window is shown,
// `request` is run (RunStartRequest), and so are the requests later starts
// hand over through `one` (when given), each in its turn. Returns 0 when
// `request` asked for nothing or was done on every file, 1 otherwise
// (kNotAllDoneExit). `watch`, when given, is told of the program once its
// forms exist, and of none once they are about to go.
int RunProgram(QApplication& app, const platform::Desktop& desktop, const Path& programFolder,
               RandomSource& random, const StartRequest& request = {},
               const std::function<void(Program*)>& watch = {},
               platform::OneProgram* one = nullptr);

// What the command line asked for, on the files it named: the Key action
// first when no key is loaded (twice when it creates the key, which the
// second loads; nothing more when it ends without one), then
// the action on all the files, as if dropped on its button. Returns 0 when
// every file was done (or none was asked for), kNotAllDoneExit otherwise.
int RunStartRequest(Program& program, const StartRequest& request);

// Requests wait here for their turn: the start's own and those later starts
// hand over. One runs at a time, and never inside an action, a dialog or
// long work; while any wait behind work, a small window says how many.
class RequestQueue {
public:
    explicit RequestQueue(Program& program);
    // Each request still waiting is answered as not done: the program ends.
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // `answer` gets the request's exit status once it has run.
    void Add(StartRequest request, std::function<void(int)> answer);
    qsizetype Waiting() const { return static_cast<qsizetype>(waiting_.size()); }

private:
    struct Entry {
        StartRequest request;
        std::function<void(int)> answer;
    };
    bool Busy() const;
    void Pump();
    void ShowWaiting();

    Program& program_;
    std::deque<Entry> waiting_;
    bool running_ = false;
    bool quitting_ = false;
    std::unique_ptr<QTimer> retry_;
    std::unique_ptr<QLabel> notice_;
};
