#pragma once

// What the actions are given: the windows they show and change, and the
// parts they work with, handed on to every step of every use case.

class LongWorkRunner;
class RandomSource;
class QToolButton;
class QWidget;
class TAboutBox;
class TFileDialog;
class TForm2;
class TForm3;
struct AppState;

namespace platform {
class Dialogs;
class Forms;
class WebLink;
class TMediaPlayer;
}  // namespace platform

// What of the windows the actions show and change: the main window's dialogs
// open over `owner`, the three buttons' hints tell whether a key is loaded.
struct ActionWindows {
    QWidget* owner;
    QToolButton* keyButton;
    QToolButton* encryptButton;
    QToolButton* decryptButton;
    TFileDialog& openDialog;
    TFileDialog& saveDialog;
    TForm2& passPhrase;
    TForm3& keyCreation;
    TAboutBox& about;
};

// The parts the actions work with, handed on to the steps they run.
struct ActionParts {
    AppState& state;
    platform::Dialogs& dialogs;
    platform::Forms& forms;
    platform::WebLink& webLink;
    platform::TMediaPlayer& player;
    LongWorkRunner& longWork;
    RandomSource& random;  // what new keys are drawn from
    ActionWindows windows;
};
