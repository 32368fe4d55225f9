#pragma once

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "platform/ui/Ui.hpp"

// The desktop as a script: records what the program did, one line each
// ("prompt /09.mp3", "stop", "message …", "error …", "open-dialog <start
// name>", "save-dialog <start name>", "show Form2", "url …"), and answers file
// dialogs and modal forms from queues. Prompts "play" until stopped, closed,
// or FinishPrompt() says the recording ended.
class ScriptedUi : public platform::Ui {
public:
    // What the user does in a shown form. With none queued, the form is
    // closed by its close box.
    using FormScript = std::function<void(QDialog&)>;

    QStringList log;
    std::deque<std::optional<QString>> openAnswers;  // nullopt: cancel
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<FormScript> formScripts;
    QString programFolder;  // "prompt" lines name recordings relative to it

    void FinishPrompt() { playing_ = false; }
    bool Playing() const { return playing_; }
    QStringList TakeLog() {
        QStringList taken = log;
        log.clear();
        return taken;
    }

    void ShowMessage(const QString& text) override { log << "message " + text; }
    void ShowErrorBox(const QString& text) override { log << "error " + text; }
    bool ExecuteOpenDialog(QWidget*, QString& fileName) override {
        return Answer("open-dialog ", openAnswers, fileName);
    }
    bool ExecuteSaveDialog(QWidget*, QString& fileName) override {
        return Answer("save-dialog ", saveAnswers, fileName);
    }
    void ShowModal(QDialog& form) override;
    void OpenUrl(const QUrl& url) override;

    void PlayerOpen(const Text& path) override;
    void PlayerPlay() override { playing_ = open_; }
    void PlayerStop() override {
        log << "stop";
        playing_ = false;
    }
    void PlayerClose() override {
        open_ = false;
        playing_ = false;
    }
    bool PlayerIsPlaying() override { return playing_; }

private:
    bool Answer(const char* what, std::deque<std::optional<QString>>& answers, QString& fileName);

    bool open_ = false;
    bool playing_ = false;
};

// Installs a ScriptedUi as the current seam for one scope.
class ScopedScriptedUi {
public:
    ScopedScriptedUi();
    ~ScopedScriptedUi();
    ScriptedUi ui;
};
