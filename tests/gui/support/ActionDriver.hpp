#pragma once

// Drives the Key, Encrypt and Decrypt actions through the scripted desktop and
// reads back how each one ended: the last line the desktop recorded, usually
// the message box (its informative text, if any, is left to the full steps).

#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <array>
#include <random>

#include "ProgramHarness.hpp"
#include "app/Program.hpp"
#include "app/Unit1.hpp"
#include "base/Secret.hpp"
#include "state/AppState.hpp"

namespace outcome {
inline const QString kKeyCreated = "message Ключевой файл успешно создан!";
inline const QString kKeyWriteFailed = "message Ошибка записи ключевого файла!";
inline const QString kKeyLoaded = "message Ключевой файл загружен!";
inline const QString kKeyReadFailed = "message Ошибка чтения или дешифровки ключевого файла!";
inline const QString kLogReadFailed = "message Ошибка чтения или дешифровки лог-файла!";
inline const QString kEncrypted = "message Файл зашифрован";
inline const QString kEncryptFailed = "message Ошибка шифровки файла!";
inline const QString kDecrypted = "message Файл успешно дешифрован";
inline const QString kDecryptFailed = "message Ошибка дешифровки файла!";
inline const QString kNoRecord = "message Лог-файл не содержит информации об этом файле!";
}  // namespace outcome

using PassPhrase = std::array<Text, 6>;
inline const PassPhrase kPassPhrase{"Ключ", "", "two", " 3 ", "", "шесть"};

// The phrase as the dialog leaves it in the state.
inline std::array<SecretBytes, 6> SecretPhrase(const PassPhrase& phrase) {
    std::array<SecretBytes, 6> parts;
    std::transform(phrase.begin(), phrase.end(), parts.begin(),
                   [](const Text& part) { return SecretBytes(part); });
    return parts;
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

inline QByteArray RandomContent(qint64 size, unsigned seed) {
    std::mt19937 gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) {
        c = static_cast<char>(gen());
    }
    return bytes;
}

// Every name in a folder, hidden ones (a left-over temporary file) included.
inline QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A started program whose greeting has finished.
struct ActionDriver : ProgramHarness {
    explicit ActionDriver(const QStringList& withoutPrompts = {}) : ProgramHarness(withoutPrompts) {
        Restart(false);
    }

    // The program closed and started again: everything in memory is gone, the
    // files in its folder stay.
    void Restart(bool stopFirst = true) {
        if (stopFirst) {
            Stop();
        }
        Start();
        ui.sound.FinishPrompt();
        ui.TakeLog();
    }

    // Records in the in-memory log.
    int Records() {
        const Text& text = State().cipherObject->logText;
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // What the user does in the pass-phrase dialog: types six texts, presses OK.
    ScriptedForms::Script ConfirmPassPhrase(const PassPhrase& parts) {
        return [this, parts](QDialog& form) {
            State().passPhraseParts = SecretPhrase(parts);
            State().passPhraseConfirmed = true;
            form.close();
        };
    }

    // What the user does in the creation dialog: chooses, presses "Создать".
    ScriptedForms::Script CreateWith(int32_t count, int32_t size, int32_t percent) {
        return [this, count, size, percent](QDialog& form) {
            State().requestedKeyCount = count;
            State().requestedKeyFileSize = size;
            State().requestedSetBitPercentage = percent;
            form.close();
        };
    }

    // Only the click: the prompt it started goes on, the log keeps its lines.
    void Click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Every line the action started by `button` recorded, its prompt ended.
    QStringList Run(QToolButton* button) {
        Click(button);
        ui.sound.FinishPrompt();
        return ui.TakeLog();
    }

    // How the action started by `button` ended.
    QString Press(QToolButton* button) { return Last(Run(button)); }

    QString CreateKey(int32_t count = 12, int32_t size = 20000,
                      const PassPhrase& phrase = kPassPhrase) {
        ui.forms.scripts = {ConfirmPassPhrase(phrase), ConfirmPassPhrase(phrase),
                            CreateWith(count, size, 45)};
        return Press(Form1()->BitBtn1);
    }

    QString LoadKey(const PassPhrase& phrase = kPassPhrase) {
        ui.forms.scripts = {ConfirmPassPhrase(phrase)};
        return Press(Form1()->BitBtn1);
    }

    // The answers of the next open and save dialogs.
    void Choose(const QString& opened, const QString& saved) {
        ui.dialogs.openAnswers = {opened};
        ui.dialogs.saveAnswers = {saved};
    }

    // Every line an encryption through the dialogs recorded.
    QStringList EncryptSteps(const QString& source, const QString& destination) {
        Choose(source, destination);
        return Run(Form1()->BitBtn3);
    }

    QString Encrypt(const QString& source, const QString& destination) {
        return Last(EncryptSteps(source, destination));
    }

    QString Decrypt(const QString& encrypted, const QString& destination) {
        Choose(encrypted, destination);
        return Press(Form1()->BitBtn4);
    }

    // A key created with `phrase` and loaded. Check QTest::currentTestFailed()
    // afterwards.
    void StartWithKey(const PassPhrase& phrase = kPassPhrase) {
        QCOMPARE(CreateKey(12, 20000, phrase), outcome::kKeyCreated);
        QCOMPARE(LoadKey(phrase), outcome::kKeyLoaded);
    }

    // A loaded key and one file, `source`, encrypted to `source`.enc and on
    // record. Check QTest::currentTestFailed() afterwards.
    void StartWithOneRecord(const QString& source, const QByteArray& content) {
        StartWithKey();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(WriteFile(source, content));
        QCOMPARE(Encrypt(source, source + ".enc"), outcome::kEncrypted);
    }

    QString key() const { return Path("OrloBrimvault.key"); }
    QString log() const { return Path("OrloBrimvault.log"); }

private:
    static QString Last(const QStringList& lines) {
        if (lines.size() >= 2 && lines.last().startsWith("info ")) {
            return lines[lines.size() - 2];
        }
        return lines.isEmpty() ? QString() : lines.last();
    }
};
