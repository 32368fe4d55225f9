#pragma once

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "platform/ui/Desktop.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/Forms.hpp"
#include "platform/ui/Sound.hpp"
#include "platform/ui/WebLink.hpp"

// The scripted parts of the desktop. Each records what the program did into
// one log shared by all of them, so a test reads the whole sequence in order.

// Message boxes ("message …", "error …"; an informative text follows its
// message as a line of its own, "info …"), questions ("question …",
// "replace-question …") and file dialogs ("open-dialog
// <start name>", "save-dialog <start name>", "folder-dialog <start folder>"),
// answered from queues.
class ScriptedDialogs : public platform::Dialogs {
public:
    explicit ScriptedDialogs(QStringList& log) : log_(log) {}

    std::deque<std::optional<QString>> openAnswers;  // nullopt: cancel
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<bool> questionAnswers;  // none queued: "Нет"
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<platform::ReplaceAnswer> replaceAnswers;  // none queued: "Нет"

    void ShowMessage(const QString& text) override { log_ << "message " + text; }
    void ShowMessageWithInfo(const QString& text, const QString& informativeText) override {
        log_ << "message " + text << "info " + informativeText;
    }
    // A summary logs as a message; then "details …" and "icon warning" when
    // it has them.
    void ShowSummary(const QString& text, const QString& informativeText, const QString& details,
                     bool warning) override {
        log_ << "message " + text;
        if (!informativeText.isEmpty()) {
            log_ << "info " + informativeText;
        }
        if (!details.isEmpty()) {
            log_ << "details " + details;
        }
        if (warning) {
            log_ << "icon warning";
        }
    }
    void ShowErrorBox(const QString& text) override { log_ << "error " + text; }
    bool AskYesNo(const QString& question, const QString&) override {
        log_ << "question " + question;
        const bool yes = !questionAnswers.empty() && questionAnswers.front();
        if (!questionAnswers.empty()) {
            questionAnswers.pop_front();
        }
        return yes;
    }
    platform::ReplaceAnswer AskReplace(const QString& question, const QString&) override {
        log_ << "replace-question " + question;
        if (replaceAnswers.empty()) {
            return platform::ReplaceAnswer::No;
        }
        const platform::ReplaceAnswer answer = replaceAnswers.front();
        replaceAnswers.pop_front();
        return answer;
    }
    bool ExecuteOpenDialog(QWidget*, QString& fileName) override {
        return Answer("open-dialog ", openAnswers, fileName);
    }
    bool ExecuteSaveDialog(QWidget*, QString& fileName) override {
        return Answer("save-dialog ", saveAnswers, fileName);
    }
    bool ExecuteFolderDialog(QWidget*, const QString&, QString& folder) override {
        return Answer("folder-dialog ", folderAnswers, folder);
    }
    // The purpose each file dialog was shown with, in order ("" when none
    // was set); the log shows the dialogs as above.
    void SetFileDialogPurpose(const QString& purpose) override { purpose_ = purpose; }
    QStringList purposes;

private:
    bool Answer(const char* what, std::deque<std::optional<QString>>& answers, QString& fileName);

    QStringList& log_;
    QString purpose_;
};

// Modal forms ("show Form2"), each run by the next queued script.
class ScriptedForms : public platform::Forms {
public:
    // What the user does in a shown form. With none queued, the form is
    // closed by its close box.
    using Script = std::function<void(QDialog&)>;

    explicit ScriptedForms(QStringList& log) : log_(log) {}

    std::deque<Script> scripts;

    void ShowModal(QDialog& form) override;

private:
    QStringList& log_;
};

// The web link ("url …").
class ScriptedWebLink : public platform::WebLink {
public:
    explicit ScriptedWebLink(QStringList& log) : log_(log) {}

    void OpenUrl(const QUrl& url) override;

private:
    QStringList& log_;
};

// The player ("prompt /09.mp3", "prompt-missing /05.mp3", "stop"). A prompt
// "plays" until stopped, closed, or FinishPrompt() says the recording ended.
class ScriptedSound : public platform::Sound {
public:
    explicit ScriptedSound(QStringList& log) : log_(log) {}

    QString programFolder;  // "prompt" lines name recordings relative to it

    void FinishPrompt() { playing_ = false; }
    bool Playing() const { return playing_; }

    void Open(const Path& path) override;
    void Play() override { playing_ = open_; }
    void Stop() override {
        log_ << "stop";
        playing_ = false;
    }
    void Close() override {
        open_ = false;
        playing_ = false;
    }
    bool IsPlaying() const override { return playing_; }

private:
    QStringList& log_;
    bool open_ = false;
    bool playing_ = false;
};

// The desktop as a script: its four parts and their one log.
class ScriptedDesktop {
public:
    ScriptedDesktop() = default;
    ScriptedDesktop(const ScriptedDesktop&) = delete;
    ScriptedDesktop& operator=(const ScriptedDesktop&) = delete;

    QStringList log;
    ScriptedDialogs dialogs{log};
    ScriptedForms forms{log};
    ScriptedWebLink webLink{log};
    ScriptedSound sound{log};

    QStringList TakeLog() { return std::exchange(log, {}); }
    platform::Desktop Parts() { return {&dialogs, &forms, &webLink, &sound}; }
};
