#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "ScriptedDesktop.hpp"
#include "app/ABOUT.hpp"
#include "app/Actions.hpp"
#include "app/FileDialog.hpp"
#include "app/LongWorkRunner.hpp"
#include "base/Secret.hpp"
#include "cipher/Brimvault.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "key/KeyFile.hpp"
#include "key/Random.hpp"
#include "platform/ui/MediaPlayer.hpp"
#include "state/AppState.hpp"

// The actions built on their own: a fresh state, the scripted desktop, bare
// windows and long work run inline, with nothing of the program around them.
namespace {

// Each step runs at once on the calling thread and is noted as
// "<description> <file name>"; the step whose description is `stopAt` is
// asked to stop before it starts, as "Отмена" would.
class InlineLongWork : public LongWorkRunner {
public:
    QStringList steps;
    QString stopAt;

    void Run(QWidget*, const QString& description, const QString& fileName, bool cancellable,
             const std::function<void(Progress&)>& work) override {
        steps << description + " " + fileName;
        Progress progress;
        progress.cancelRequested = cancellable && !stopAt.isEmpty() && description == stopAt;
        work(progress);
    }
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

Text Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// One set of actions with everything they use, in a folder of their own.
struct Alone {
    Alone() {
        const QDir prompts(QStringLiteral(PROMPTS_DIR));
        for (const QString& name : prompts.entryList({QStringLiteral("[0-9][0-9].mp3")})) {
            QFile::copy(prompts.filePath(name), Path(name));
        }
        ui.sound.programFolder = folder.path();
        state.promptFolder = ::Path(Bytes(folder.path()));
        state.dataFolder = ::Path(Bytes(folder.path()));
        state.keyFilePath = ::Path(Bytes(Path("OrloBrimvault.key")));
        state.logFilePath = ::Path(Bytes(Path("OrloBrimvault.log")));
        state.keyObject = std::make_unique<KeyFile>(random);
        state.cipherObject = std::make_unique<Brimvault>();
        state.cipherObject->keyFile = state.keyObject.get();
    }

    QString Path(const QString& name) const { return folder.path() + "/" + name; }

    // What the user does in the pass-phrase and creation dialogs.
    ScriptedForms::Script Phrase() {
        return [this](QDialog& form) {
            state.passPhraseParts = {SecretBytes("раз"), SecretBytes(), SecretBytes("два"),
                                     SecretBytes(),      SecretBytes(), SecretBytes("три")};
            state.passPhraseConfirmed = true;
            form.close();
        };
    }
    ScriptedForms::Script Create() {
        return [this](QDialog& form) {
            state.requestedKeyCount = 8;
            state.requestedKeyFileSize = 8000;
            state.requestedSetBitPercentage = 45;
            form.close();
        };
    }

    // The last message box the actions showed since the last call.
    QString LastMessage() {
        QStringList messages = ui.TakeLog().filter(QRegularExpression("^message "));
        return messages.isEmpty() ? QString() : messages.last();
    }

    int Records() const {
        const Text& text = state.cipherObject->logText;
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    QTemporaryDir folder;
    ScriptedDesktop ui;
    RandomSource random;
    AppState state;
    InlineLongWork longWork;  // before the owner: the creation dialog asks it
    QWidget owner;
    // The dialogs belong to the owner, as to the main window.
    QToolButton* keyButton = new QToolButton(&owner);
    QToolButton* encryptButton = new QToolButton(&owner);
    QToolButton* decryptButton = new QToolButton(&owner);
    TForm2* passPhrase = new TForm2(state, ui.dialogs, &owner);
    TForm3* keyCreation = new TForm3(state, ui.dialogs, longWork, random, &owner);
    TAboutBox* about = new TAboutBox(ui.webLink, &owner);
    TFileDialog openDialog{TFileDialog::Kind::Open, ui.dialogs};
    TFileDialog saveDialog{TFileDialog::Kind::Save, ui.dialogs};
    platform::TMediaPlayer player{ui.sound};
    Actions actions{
        ActionParts{state, ui.dialogs, ui.forms, ui.webLink, player, longWork, random,
                    ActionWindows{&owner, keyButton, encryptButton, decryptButton, openDialog,
                                  saveDialog, *passPhrase, *keyCreation, *about}}};
};

// A key created and loaded; check QTest::currentTestFailed() afterwards.
void LoadKey(Alone& alone) {
    alone.ui.forms.scripts = {alone.Phrase(), alone.Phrase(), alone.Create()};
    alone.actions.Key();
    QCOMPARE(alone.LastMessage(), QString("message Ключевой файл успешно создан!"));
    alone.ui.forms.scripts = {alone.Phrase()};
    alone.actions.Key();
    QCOMPARE(alone.LastMessage(), QString("message Ключевой файл загружен!"));
}

}  // namespace

class ActionsAloneTest : public QObject {
    Q_OBJECT

private slots:
    // Two sets of actions in one process, each on its own state and desktop:
    // a key loaded by one is no key to the other.
    void eachKeepsToItsOwnState() {
        Alone first;
        Alone second;
        LoadKey(first);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(first.state.keyLoaded);
        QVERIFY(!second.state.keyLoaded);
        QCOMPARE(second.encryptButton->toolTip(), QString());
        second.actions.Encrypt();
        QCOMPARE(second.ui.TakeLog(), QStringList{"prompt /02.mp3"});
        QVERIFY(second.longWork.steps.isEmpty());
        QVERIFY(!QFile::exists(second.Path("OrloBrimvault.key")));
    }

    // The path chosen in the dialogs is the one each long step works on;
    // a step stopped part-way leaves no file, no record and no message.
    void aStoppedStepLeavesNothingBehind() {
        struct Case {
            const char* stopAt;
            bool encrypted;  // true when the encryption is expected to go through
            bool decrypted;
        };
        const Case cases[] = {
            {"", true, true},
            {"Шифровка файла", false, false},
            {"Поиск файла в лог-файле", true, false},
            {"Дешифровка файла", true, false},
        };
        for (const Case& c : cases) {
            const QString stopAt = QString::fromUtf8(c.stopAt);
            Alone alone;
            LoadKey(alone);
            if (QTest::currentTestFailed()) {
                return;
            }
            QFile source(alone.Path("plain.txt"));
            QVERIFY(source.open(QIODevice::WriteOnly));
            source.write(QByteArray(3000, 'x'));
            source.close();

            alone.longWork.steps.clear();
            alone.longWork.stopAt = stopAt;
            alone.ui.dialogs.openAnswers = {alone.Path("plain.txt")};
            alone.ui.dialogs.saveAnswers = {alone.Path("plain.enc")};
            alone.actions.Encrypt();
            QCOMPARE(alone.longWork.steps.value(0), QString("Шифровка файла plain.txt"));
            if (c.encrypted) {
                QCOMPARE(alone.longWork.steps.value(1),
                         QString("Запись лог-файла OrloBrimvault.log"));
                QCOMPARE(alone.LastMessage(), QString("message Файл зашифрован"));
                QCOMPARE(alone.Records(), 1);
            } else {
                QCOMPARE(alone.longWork.steps.size(), 1);
                QCOMPARE(alone.LastMessage(), QString());
                QVERIFY2(!QFile::exists(alone.Path("plain.enc")), c.stopAt);
                QCOMPARE(alone.Records(), 0);
                continue;
            }

            alone.longWork.steps.clear();
            alone.ui.dialogs.openAnswers = {alone.Path("plain.enc")};
            alone.ui.dialogs.saveAnswers = {alone.Path("back.txt")};
            alone.actions.Decrypt();
            QCOMPARE(alone.longWork.steps.value(0), QString("Поиск файла в лог-файле plain.enc"));
            if (c.decrypted) {
                QCOMPARE(alone.longWork.steps.value(1), QString("Дешифровка файла plain.enc"));
                QCOMPARE(alone.LastMessage(), QString("message Файл успешно дешифрован"));
                QCOMPARE(ReadAll(alone.Path("back.txt")), QByteArray(3000, 'x'));
            } else {
                QCOMPARE(alone.LastMessage(), QString());
                QVERIFY2(!QFile::exists(alone.Path("back.txt")), c.stopAt);
            }
            QCOMPARE(alone.Records(), 1);
        }
    }
};

QTEST_MAIN(ActionsAloneTest)
#include "test_actions_alone.moc"
