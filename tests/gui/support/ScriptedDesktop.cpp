/*
 * Stands in for the user and the desktop: each call is written to the shared log, then answered
 * from a queue or from a default. File dialogs take the next queued name, modal forms run the next
 * queued script, and the player only tracks whether a recording is open and playing.
 */
#include "ScriptedDesktop.hpp"

#include <utility>

#include <QFile>
#include <QUrl>

#include "platform/ui/Accessibility.hpp"

bool ScriptedDialogs::Answer(const char* what, std::deque<std::optional<QString>>& answers,
                             QString& fileName) {
    log_ << QString::fromLatin1(what) + fileName;
    purposes << std::exchange(purpose_, {});
    // An empty queue and a queued nullopt both cancel and leave fileName untouched, but only the
    // nullopt is used up.
    if (answers.empty() || !answers.front()) {
        if (!answers.empty()) {
            answers.pop_front();
        }
        return false;
    }
    fileName = *answers.front();
    answers.pop_front();
    return true;
}

void ScriptedForms::ShowModal(QDialog& form) {
    // As the desktop does: the window that opened the form gets the keyboard back.
    platform::ModalFocusReturn focusReturn(form.parentWidget());
    log_ << "show " + form.objectName();
    form.show();
    if (scripts.empty()) {
        form.close();
    } else {
        // Taken off the queue before it runs, so a form opened from within the script gets the
        // next script, not this one again.
        Script script = std::move(scripts.front());
        scripts.pop_front();
        script(form);
    }
    form.hide();
}

void ScriptedWebLink::OpenUrl(const QUrl& url) {
    log_ << "url " + url.toString(QUrl::FullyEncoded);
}

void ScriptedSound::Open(const Path& path) {
    QString name = QFile::decodeName(QByteArray::fromStdString(path.Bytes()));
    // With programFolder "/tmp/a", "/tmp/a/09.mp3" is logged as "/09.mp3", which keeps logs
    // independent of the temporary folder.
    if (!programFolder.isEmpty() && name.startsWith(programFolder)) {
        name = name.mid(programFolder.size());
    }
    // Opening closes what was open, whether or not the new file can be opened.
    open_ = false;
    playing_ = false;
    if (!QFile::exists(QFile::decodeName(QByteArray::fromStdString(path.Bytes())))) {
        log_ << "prompt-missing " + name;
        throw platform::PlayerError("Couldn't open '" + path.Bytes() + "'");
    }
    log_ << "prompt " + name;
    open_ = true;
}
