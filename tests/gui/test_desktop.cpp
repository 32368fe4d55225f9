/*
 * Drives the main form through ActionDriver and checks three things: which folder the key file and
 * log land in, what an install lays out under its prefix, and how the form's buttons treat dropped
 * files. Each test builds its own driver, runs actions that return an outcome text, then compares
 * the paths in AppState and the log of prompts and dialogs with the expected ones. The key and log
 * paths are settled when the program starts, so a test that changes the folder or the environment
 * must do it before a start or restart. The drop tests build a payload with Urls, deliver it with
 * DropOn and read the result from the log, which TakeLog also empties.
 */
#include <sys/stat.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <memory>
#include <optional>

#include "ActionDriver.hpp"
#include "app/Unit1.hpp"
#include "platform/file/File.hpp"
#include "state/AppState.hpp"

// The program as a desktop program: where it keeps the user's files when it
// cannot write beside itself, the layout `cmake --install` gives, and files
// dropped on its buttons.
namespace {

// The path in the encoding used for file names, so it can be compared byte for byte with the paths
// held in AppState.
Text Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: 040700 becomes
// 0700. A path that cannot be examined gives 0, which no expected mode here equals.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// XDG_DATA_HOME pointed at a folder of its own for one scope.
class ScopedDataHome {
public:
    // The old value is read in the initialiser list, before the body overwrites the variable.
    ScopedDataHome()
        : old_(qgetenv("XDG_DATA_HOME")), had_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    }
    // The environment belongs to the whole process, so later tests would otherwise inherit this
    // folder. The body runs before `home` is destroyed, so the variable stops naming the folder
    // before the folder goes.
    ~ScopedDataHome() {
        if (had_) {
            qputenv("XDG_DATA_HOME", old_);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }
    // Only names the folder and does not make it; the tests check when the program itself does.
    QString Folder() const { return home.path() + "/OrloBrimvault"; }
    QTemporaryDir home;

private:
    // Empty both for an unset variable and for one set to nothing; had_ tells the two apart when
    // restoring.
    QByteArray old_;
    bool had_;
};

// The caller owns the data and must keep it until the events are delivered, since a drag event
// holds only a pointer to it.
std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Drags `data` onto `button` and lets go; true when the button took the drop.
// The action it starts has run to its end when this returns.
bool DropOn(QToolButton* button, const QMimeData& data) {
    const QPoint centre = button->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    QDragMoveEvent move(centre + QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, &data,
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    QDropEvent drop(QPointF(centre), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(button, &drop);
    // Runs whatever the drop left posted in the event loop, so the log is complete when the caller
    // reads it.
    QCoreApplication::processEvents();
    // One refusal out of the three is enough for false, and the later events are sent even after
    // an earlier one was refused. A caller that needs to know that no action ran must look at the
    // log as well.
    return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
}

// Works on its own copy, so the caller's log stays whole; lines go whatever file name follows the
// prefix.
QStringList WithoutOpenDialog(QStringList log) {
    log.removeIf([](const QString& line) { return line.startsWith("open-dialog "); });
    return log;
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void readOnlyProgramFolderKeepsKeyAndLogInTheUsersDataFolder() {
        ScopedDataHome data;
        ActionDriver program;
        QVERIFY(::chmod(QFile::encodeName(program.folder.path()).constData(), 0555) == 0);
        // The driver was already started while its folder was writable; only a new start makes the
        // program choose its paths again.
        program.Restart();
        const AppState& state = program.State();
        // Only the key file and the log move away; the recordings are still looked for beside the
        // program.
        QCOMPARE(state.promptFolder.Bytes(), Bytes(program.folder.path()));
        QCOMPARE(state.keyFilePath.Bytes(), Bytes(data.Folder() + "/OrloBrimvault.key"));
        QCOMPARE(state.logFilePath.Bytes(), Bytes(data.Folder() + "/OrloBrimvault.log"));
        // Made only when the first key file is written.
        QVERIFY(!QFileInfo::exists(data.Folder()));

        QCOMPARE(program.CreateKey(), outcome::kKeyCreated);
        // Exactly the owner's bits, because this folder holds the key; group and others get
        // nothing.
        QCOMPARE(ModeOf(data.Folder()), mode_t(0700));
        QVERIFY(QFileInfo(data.Folder() + "/OrloBrimvault.key").isFile());
        QCOMPARE(program.LoadKey(), outcome::kKeyLoaded);
        QTemporaryDir files;
        QVERIFY(WriteFile(files.filePath("plain"), "content"));
        QCOMPARE(program.Encrypt(files.filePath("plain"), files.filePath("plain.enc")),
                 outcome::kEncrypted);
        QVERIFY(QFileInfo(data.Folder() + "/OrloBrimvault.log").isFile());
        // The filter matches any part of a name, so a log copy or lock file left beside the
        // program would be caught too.
        QCOMPARE(Entries(program.folder.path()).filter("OrloBrimvault."), QStringList());

        // Entries of a folder cannot be deleted without write permission on it, so it is given
        // back before the cleanup.
        QVERIFY(::chmod(QFile::encodeName(program.folder.path()).constData(), 0755) == 0);
    }

    void writableProgramFolderKeepsThemBesideTheProgram() {
        ScopedDataHome data;
        ActionDriver program;
        QCOMPARE(program.State().keyFilePath.Bytes(), Bytes(program.key()));
        QCOMPARE(program.CreateKey(), outcome::kKeyCreated);
        QVERIFY(QFileInfo(program.key()).isFile());
        QVERIFY(!QFileInfo::exists(data.Folder()));
    }

    // Installs the real build tree into a temporary prefix, so the project must be built first.
    // CMAKE_COMMAND, BUILD_DIR and PROMPTS_DIR are string literals that come from the build.
    void installedProgramFindsItsRecordingsAndKeepsTheKeyInTheUsersFolder() {
        QTemporaryDir prefix;
        QProcess install;
        install.start(QStringLiteral(CMAKE_COMMAND),
                      {"--install", QStringLiteral(BUILD_DIR), "--prefix", prefix.path()});
        // Up to two minutes; false also when cmake could not be started.
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        const QString id = "example.orlobrimvault.OrloBrimvault";
        const QString prompts = prefix.filePath("share/orlobrimvault");
        for (const QString& file : QStringList{
                 "bin/OrloBrimvault", "share/orlobrimvault/07.mp3", "share/orlobrimvault/20.mp3",
                 "share/applications/" + id + ".desktop", "share/metainfo/" + id + ".metainfo.xml",
                 "share/mime/packages/" + id + ".xml", "share/kio/servicemenus/" + id + ".desktop",
                 "share/nemo/actions/" + id + ".1.encrypt.nemo_action",
                 "share/nemo/actions/" + id + ".2.decrypt.nemo_action",
                 "share/file-manager/actions/" + id + ".menu.desktop",
                 "share/file-manager/actions/" + id + ".encrypt.desktop",
                 "share/file-manager/actions/" + id + ".decrypt.desktop",
                 "share/icons/hicolor/48x48/apps/" + id + ".png",
                 "share/icons/hicolor/256x256/apps/" + id + ".png",
                 "share/icons/hicolor/scalable/apps/" + id + ".svg",
                 "share/doc/orlobrimvault/copyright", "share/doc/orlobrimvault/changelog.gz",
                 "share/man/man1/OrloBrimvault.1.gz"}) {
            QVERIFY2(QFileInfo(prefix.filePath(file)).isFile(), qPrintable(file));
        }
        // Compares the names with the source folder's, so a recording added there but left out of
        // the install fails here. The pattern takes 07.mp3 but not 7.mp3.
        QCOMPARE(QDir(prompts).entryList({"[0-9][0-9].mp3"}),
                 QDir(PROMPTS_DIR).entryList({"[0-9][0-9].mp3"}));

        // The program started from the installed place, with nothing beside it.
        ScopedDataHome data;
        ActionDriver program;
        // The driver is already running from its own folder, so both paths are changed first and
        // the stop and start below make them count.
        program.programFolder = ::Path(Bytes(prefix.filePath("bin")));
        program.ui.sound.programFolder = prompts;
        program.Stop();
        program.Start();
        QCOMPARE(program.ui.TakeLog(), QStringList{"prompt /07.mp3"});
        QCOMPARE(program.State().promptFolder.Bytes(), Bytes(prompts));
        // The bin folder under this prefix can be written, yet the key goes to the user's folder:
        // for an installed program, being writable is not what decides.
        QCOMPARE(program.State().keyFilePath.Bytes(), Bytes(data.Folder() + "/OrloBrimvault.key"));
        program.ui.sound.FinishPrompt();
        QCOMPARE(program.CreateKey(), outcome::kKeyCreated);
        QVERIFY(QFileInfo(data.Folder() + "/OrloBrimvault.key").isFile());
        QCOMPARE(program.LoadKey(), outcome::kKeyLoaded);
        QVERIFY(!QFileInfo::exists(prefix.filePath("bin/OrloBrimvault.key")));
    }

    // A drop on a button runs the same road as a click, but for the open
    // dialog: the dropped file is its answer.
    void dropOnEachButtonRunsTheActionWithTheFileAsTheOpenDialogsAnswer() {
        ActionDriver program;
        // Leaves a loaded key, the plain file and its encrypted copy plain.enc, whose record the
        // decrypt case relies on.
        program.StartWithOneRecord(program.Path("plain"), "plain content");
        // A failed check inside the helper returns only from the helper, so the test has to stop
        // itself.
        if (QTest::currentTestFailed()) {
            return;
        }
        struct Case {
            const char* name;
            // A member pointer, not a button, so each use looks the button up on the form of the
            // current run.
            QToolButton* TForm1::*button;
            QString file;
            QString destination;
            QString outcome;
        };
        const Case cases[] = {
            {"encrypt", &TForm1::BitBtn3, program.Path("plain"), program.Path("again.enc"),
             outcome::kEncrypted},
            {"decrypt", &TForm1::BitBtn4, program.Path("plain.enc"), program.Path("restored"),
             outcome::kDecrypted},
            {"encrypt, missing recording",  // a failure on the way ends both alike
             &TForm1::BitBtn3, program.Path("plain"), program.Path("missing.enc"),
             "prompt-missing /05.mp3"},
            {"decrypt, no record", &TForm1::BitBtn4, program.Path("plain"), program.Path("unused"),
             outcome::kNoRecord},
        };
        for (const Case& c : cases) {
            const bool missingPrompt = c.outcome.startsWith("prompt-missing");
            // Each road from a fresh start, so the dialogs start alike.
            auto run = [&](bool drop) {
                program.Restart();
                // The restart forgets the key. The recording is taken away only after loading, so
                // its loss meets the action alone.
                program.LoadKey();
                if (missingPrompt) {
                    program.RemovePrompt("05.mp3");
                }
                // Set for both roads; on a drop this answer should stay unused, as an open-dialog
                // line in the log would break the comparison below.
                program.ui.dialogs.openAnswers = {c.file};
                program.ui.dialogs.saveAnswers = {c.destination};
                if (drop) {
                    const auto data = Urls({QUrl::fromLocalFile(c.file)});
                    if (!DropOn(program.Form1()->*c.button, *data)) {
                        // Stands in for the log, so a refused drop shows up as a readable
                        // mismatch.
                        return QStringList{"drop refused"};
                    }
                } else {
                    QTest::mouseClick(program.Form1()->*c.button, Qt::LeftButton);
                }
                program.ui.sound.FinishPrompt();
                const QStringList log = program.ui.TakeLog();
                if (missingPrompt) {
                    program.RestorePrompt("05.mp3");
                }
                return log;
            };
            const QStringList clicked = run(false);
            // A whole-line match: after a fresh start the open dialog has no name to begin with.
            QVERIFY2(clicked.contains("open-dialog "), c.name);
            QVERIFY2(clicked.filter(c.outcome).size() == 1, c.name);
            // The click's output is removed, so what is read later was written by the drop.
            // Without a record nothing was written, and the failed removal is expected.
            QVERIFY(QFile::remove(c.destination) || c.outcome == outcome::kNoRecord);
            const QStringList dropped = run(true);
            // A file given from outside has its encrypted copy suggested beside it.
            QStringList expected = WithoutOpenDialog(clicked);
            // Only encryption suggests a name: for /tmp/x/plain the line becomes "save-dialog
            // /tmp/x/plain.enc". For decryption both roads log the same empty suggestion.
            if (c.button == &TForm1::BitBtn3) {
                expected.replace(expected.indexOf("save-dialog "),
                                 "save-dialog " + c.file + ".enc");
            }
            QCOMPARE(dropped, expected);
            // The file itself went through the action: encrypted anew, or restored.
            if (c.outcome == outcome::kDecrypted) {
                QCOMPARE(ReadFile(c.destination), QByteArray("plain content"));
            } else if (c.outcome != outcome::kNoRecord) {
                // "plain content" has 13 bytes and the encrypted file is just as long. The missing
                // recording case comes here too: its file is written all the same.
                QCOMPARE(ReadFile(c.destination).size(), qsizetype(13));
            }
            // The dropped file is the open dialog's name from then on.
            program.ui.dialogs.openAnswers = {std::nullopt};
            // No restart before this click, so it shows what the drop left in the dialog, which is
            // then cancelled.
            QTest::mouseClick(program.Form1()->*c.button, Qt::LeftButton);
            QVERIFY2(program.ui.TakeLog().contains("open-dialog " + c.file), c.name);
        }
    }

    void dropWithoutAKeyOnlySaysSoAndLeavesNoAnswerBehind() {
        ActionDriver program;
        QVERIFY(WriteFile(program.Path("plain"), "x"));
        const auto data = Urls({QUrl::fromLocalFile(program.Path("plain"))});
        for (QToolButton* button : {program.Form1()->BitBtn3, program.Form1()->BitBtn4}) {
            // The button takes the drop even with no key loaded; the missing key is reported by
            // the action, not by a refusal.
            QVERIFY(DropOn(button, *data));
            program.ui.sound.FinishPrompt();
            QCOMPARE(program.ui.TakeLog(), QStringList{"prompt /02.mp3"});
        }
        QCOMPARE(program.CreateKey(), outcome::kKeyCreated);
        QCOMPARE(program.LoadKey(), outcome::kKeyLoaded);
        program.ui.dialogs.openAnswers = {std::nullopt};
        // Had either drop left its file waiting, this click would skip the dialog or open it on
        // that name, and the log would differ.
        QTest::mouseClick(program.Form1()->BitBtn3, Qt::LeftButton);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /16.mp3", "open-dialog "}));
    }

    // Several local files are taken (the batch's own tests run them); a drag
    // that carries anything else along with them is refused whole.
    void dropOfAnythingButLocalFilesIsRefused() {
        ActionDriver program;
        QCOMPARE(program.CreateKey(), outcome::kKeyCreated);
        // With the key loaded, a refusal below can come only from the dragged data.
        QCOMPARE(program.LoadKey(), outcome::kKeyLoaded);
        QVERIFY(WriteFile(program.Path("a"), "a"));
        QVERIFY(WriteFile(program.Path("b"), "b"));
        QVERIFY(QDir(program.folder.path()).mkdir("folder"));
        const QUrl a = QUrl::fromLocalFile(program.Path("a"));
        struct Case {
            const char* name;
            std::unique_ptr<QMimeData> data;
        };
        Case cases[] = {
            {"folder", Urls({QUrl::fromLocalFile(program.Path("folder"))})},
            {"a file and a folder", Urls({a, QUrl::fromLocalFile(program.Path("folder"))})},
            {"a file and a web address", Urls({a, QUrl("https://orlobrimvault.example/b")})},
            {"a file and a missing one", Urls({a, QUrl::fromLocalFile(program.Path("missing"))})},
            {"web address", Urls({QUrl("https://orlobrimvault.example/a")})},
            {"missing file", Urls({QUrl::fromLocalFile(program.Path("missing"))})},
            {"no address", std::make_unique<QMimeData>()},
        };
        // Index 6 is the "no address" case, so the order of the table matters. A path carried as
        // plain text is not a file address and must be refused.
        cases[6].data->setText(program.Path("a"));
        for (const Case& c : cases) {
            for (QToolButton* button : {program.Form1()->BitBtn3, program.Form1()->BitBtn4}) {
                QVERIFY2(!DropOn(button, *c.data), c.name);
            }
        }
        // Only the two action buttons take a file.
        const auto file = Urls({a});
        QVERIFY(!DropOn(program.Form1()->BitBtn1, *file));
        QVERIFY(!DropOn(program.Form1()->BitBtn5, *file));
        // Nothing has been logged since the key was loaded, so no refused drop started an action
        // on the side.
        QCOMPARE(program.ui.TakeLog(), QStringList());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(DesktopTest)
#include "test_desktop.moc"
