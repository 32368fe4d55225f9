/*
 * Plays the desktop for the program through a single object: actions go to one log, while file
 * dialogs and modal forms are answered from queues filled beforehand. The scoped holder at the end
 * makes its own instance the current one for as long as it lives.
 */
#include "ScriptedUi.hpp"

#include <QFile>
#include <QUrl>

#include "platform/ui/Accessibility.hpp"

void ScriptedUi::ShowModal(QDialog& form) {
    // As the desktop does: the window that opened the form gets the keyboard back.
    platform::ModalFocusReturn focusReturn(form.parentWidget());
    log << "show " + form.objectName();
    form.show();
    if (formScripts.empty()) {
        form.close();
    } else {
        // Moved out and popped before the call, so the script can queue more or open another form
        // without disturbing itself.
        FormScript script = std::move(formScripts.front());
        formScripts.pop_front();
        script(form);
    }
    form.hide();
}

void ScriptedUi::OpenUrl(const QUrl& url) {
    log << "url " + url.toString(QUrl::FullyEncoded);
}

void ScriptedUi::PlayerOpen(const Text& path) {
    QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (!programFolder.isEmpty() && name.startsWith(programFolder)) {
        name = name.mid(programFolder.size());
    }
    // Opening closes what was open, whether or not the new file can be opened.
    open_ = false;
    playing_ = false;
    // Checks the full path, since name may have lost its folder by now. On failure the player
    // stays closed, and a later PlayerPlay leaves it silent.
    if (!QFile::exists(QFile::decodeName(QByteArray::fromStdString(path)))) {
        log << "prompt-missing " + name;
        throw platform::PlayerError("Couldn't open '" + path + "'");
    }
    log << "prompt " + name;
    open_ = true;
}

bool ScriptedUi::Answer(const char* what, std::deque<std::optional<QString>>& answers,
                        QString& fileName) {
    log << QString::fromLatin1(what) + fileName;
    // Running out of answers counts as cancel, as does a queued nullopt, which is consumed.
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

ScopedScriptedUi::ScopedScriptedUi() {
    platform::SetCurrentUi(&ui);
}

ScopedScriptedUi::~ScopedScriptedUi() {
    // Runs before the member ui is destroyed, so no dangling pointer stays installed. It sets null
    // rather than an earlier instance, so scopes must not nest.
    platform::SetCurrentUi(nullptr);
}
