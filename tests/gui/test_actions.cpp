/*
 * Checks the Key, Encrypt and Decrypt buttons from click to result by comparing the ordered list
 * of what the user would see and hear with an expected list, then looking at the files and program
 * state left behind. A test first queues the answers, form scripts for the program's own dialogs
 * and open or save answers for the file dialogs, then clicks and takes the log. Taking the log
 * empties it, so the next comparison sees just the newer steps. A prompt still playing when the
 * next action starts adds a leading "stop", so the order of clicks, finished prompts and taken
 * logs matters. Every test builds its own ActionDriver and needs nothing from the tests before it.
 */
#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "ActionDriver.hpp"
#include "app/Program.hpp"
#include "app/Unit1.hpp"
#include "dialogs/Unit2.hpp"
#include "key/KeyFileStore.hpp"
#include "platform/file/File.hpp"
#include "state/AppState.hpp"

// The Key, Encrypt and Decrypt actions driven through the scripted desktop,
// with real files in a temporary program folder and the real key, cipher and
// log code.
namespace {

// Mixes Cyrillic and Latin letters, a digit and a part with spaces at both ends, so a phrase that
// was trimmed or lost its encoding on the way would no longer match. Tests that need a wrong
// phrase copy it and change one part by index.
const PassPhrase kPhrase{"Один", "two", " three ", "", "пять", "6"};

}  // namespace

// Qt Test runs the private slots one after another, and a failed QVERIFY or QCOMPARE returns from
// its slot at once. Later lines can therefore rely on earlier checks, as log.last() does after a
// comparison that needs a filled log.
class ActionsTest : public QObject {
    Q_OBJECT

private slots:
    void firstRunCreatesTheKeyFileAndTheSecondPressLoadsIt() {
        ActionDriver program;
        // One script answers one shown dialog, in order: the phrase, its repeat, then the creation
        // form. The first two creation values come back below as 10 keys and a key file of 10000
        // bytes.
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase),
                                    program.ConfirmPassPhrase(kPhrase),
                                    program.CreateWith(10, 10000, 50)};
        program.Click(program.Form1()->BitBtn1);
        // The new phrase is typed twice; the creation message says where the
        // key and the log are.
        QStringList log = program.ui.TakeLog();
        // The last entry is left out here because it holds the temporary folder's path and more
        // text after it; it is checked by its beginning instead. Ten entries in all: nine compared
        // exactly and one by prefix.
        QCOMPARE(log.mid(0, log.size() - 1),
                 (QStringList{"prompt /11.mp3", "show Form2", "show Form2", "stop",
                              "prompt /15.mp3", "show Form3", "stop", "prompt /14.mp3",
                              "message Ключевой файл успешно создан!"}));
        QVERIFY(log.last().startsWith("info Ключевой файл и лог-файл хранятся в папке:\n" +
                                      program.folder.path() + "\n"));
        QCOMPARE(QFileInfo(program.key()).size(), 10000);
        // Creating a key must not count as loading it: the user has to press the button again and
        // enter the phrase once more before files can be encrypted.
        QVERIFY(!program.State().keyLoaded);  // created, not loaded
        QCOMPARE(program.Form1()->BitBtn1->toolTip(), QString("Ключевой файл не загружен"));

        // The second press loads it with an empty log; the prompt is not stopped first.
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase)};
        program.Click(program.Form1()->BitBtn1);
        // The leading "stop" belongs to the creation prompt, which was still playing. Form2
        // appears once this time, because the key file now exists and its phrase needs no repeat.
        QCOMPARE(program.ui.TakeLog(),
                 (QStringList{"stop", "prompt /11.mp3", "show Form2", "prompt /01.mp3",
                              "message Ключевой файл загружен!"}));
        QVERIFY(program.State().keyLoaded);
        QCOMPARE(program.State().keyObject->keyCount, 10u);
        // No file has been encrypted yet, so loading succeeds without a log and starts from empty
        // log text.
        QVERIFY(program.State().cipherObject->logText.empty());
        QCOMPARE(program.Form1()->BitBtn1->toolTip(), QString("Ключевой файл загружен"));
        QCOMPARE(program.Form1()->BitBtn3->toolTip(),
                 QString("Нажмите на кнопку чтобы выбрать файл для шифровки"));
        QCOMPARE(program.Form1()->BitBtn4->toolTip(),
                 QString("Нажмите на кнопку чтобы выбрать файл для дешифровки"));
        QCOMPARE(program.Form1()->BitBtn5->toolTip(), QString("Информация о программе"));

        // Loaded once, it stays loaded: no dialog, nothing reloaded.
        program.Click(program.Form1()->BitBtn1);
        QCOMPARE(program.ui.TakeLog(),
                 (QStringList{"stop", "prompt /10.mp3", "message Ключевой файл уже загружен!"}));
    }

    void closingADialogEndsTheKeyActionSilently() {
        ActionDriver program;
        // No script is queued, which stands for the user closing the dialog. The action then ends
        // without a message.
        program.Click(program.Form1()->BitBtn1);  // the pass-phrase dialog closed by its close box
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /11.mp3", "show Form2"}));
        // The opening prompt goes on playing after the dialog is closed, which is why the next
        // expected log begins with "stop".
        QVERIFY(program.ui.sound.Playing());

        // The repeat of the new phrase closed by its close box.
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase)};
        // One script for two showings of Form2: the first is confirmed, and the second finds no
        // script left and is closed.
        program.Click(program.Form1()->BitBtn1);
        QCOMPARE(program.ui.TakeLog(),
                 (QStringList{"stop", "prompt /11.mp3", "show Form2", "show Form2"}));
        QVERIFY(!QFile::exists(program.key()));

        // Then the creation dialog closed.
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase),
                                    program.ConfirmPassPhrase(kPhrase)};
        program.Click(program.Form1()->BitBtn1);
        QCOMPARE(program.ui.TakeLog(),
                 (QStringList{"stop", "prompt /11.mp3", "show Form2", "show Form2", "stop",
                              "prompt /15.mp3", "show Form3"}));
        QVERIFY(!QFile::exists(program.key()));
        // The confirmed phrase stays in the state although the creation dialog was closed and no
        // key was made. The comparison goes through SecretPhrase, so it covers all the parts.
        QCOMPARE(program.State().passPhraseParts, SecretPhrase(kPhrase));
        QVERIFY(!program.State().keyLoaded);
    }

    // The new phrase typed differently the second time ("пять" on the Latin
    // layout): said at once, nothing written, and the next press starts again.
    void aNewPassPhraseRepeatedDifferentlyWritesNothing() {
        ActionDriver program;
        PassPhrase typo = kPhrase;
        // Changes the fifth part alone, since indexes start at 0; the other five stay equal, so
        // one differing part must be enough to refuse the repeat.
        typo[4] = "gznm";
        QString repeatTitle;
        // The second script reads the window title while the dialog is open, because the title is
        // back to the ordinary one by the time Click returns. It then hands the same form to the
        // usual confirmation, this time with the differing phrase.
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase), [&](QDialog& form) {
                                        repeatTitle = form.windowTitle();
                                        program.ConfirmPassPhrase(typo)(form);
                                    }};
        program.Click(program.Form1()->BitBtn1);
        QCOMPARE(program.ui.TakeLog(),
                 (QStringList{"prompt /11.mp3", "show Form2", "show Form2",
                              "message Парольные фразы не совпадают!",
                              "info Ключевой файл не создан. Нажмите «Ключ» и введите новую "
                              "парольную фразу ещё раз, оба раза одинаково."}));
        QCOMPARE(repeatTitle, QString("Повтор парольной фразы"));
        // The same form is used for the first entry, the repeat and later loads, so its title and
        // label must return to their usual wording even when the repeat fails.
        QCOMPARE(program.Form2()->windowTitle(), QString("Парольная фраза"));
        QCOMPARE(program.Form2()->Label1->text(),
                 QString("Введите парольную фразу (регистр важен)"));
        // Filters by the common part of the names rather than testing for the key file alone, so a
        // leftover log or temporary file with that name would be caught too.
        QVERIFY(Entries(program.folder.path()).filter("OrloBrimvault").isEmpty());
        QVERIFY(!program.State().keyLoaded);

        // Ends the prompt left playing by the failed attempt, so that it adds no "stop" to the
        // steps that follow. The key is then made with the phrase that was refused as a repeat:
        // kPhrase must fail to open it and typo must succeed, which shows that nothing of the
        // first attempt was kept.
        program.ui.sound.FinishPrompt();
        QCOMPARE(program.CreateKey(12, 20000, typo), outcome::kKeyCreated);
        QCOMPARE(program.LoadKey(kPhrase), outcome::kKeyReadFailed);
        QCOMPARE(program.LoadKey(typo), outcome::kKeyLoaded);
    }

    void wrongPassPhraseIsRefusedAndMayBeRetried() {
        ActionDriver program;
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase),
                                    program.ConfirmPassPhrase(kPhrase),
                                    program.CreateWith(10, 10000, 50)};
        // Run is used for the creation instead of Click: it returns the steps taken and leaves no
        // prompt playing. The log compared below therefore starts directly with the load's own
        // prompt.
        program.Run(program.Form1()->BitBtn1);
        PassPhrase other = kPhrase;
        other[0] = "один";  // case matters
        program.ui.forms.scripts = {program.ConfirmPassPhrase(other)};
        program.Click(program.Form1()->BitBtn1);
        const QStringList log = program.ui.TakeLog();
        QCOMPARE(log.mid(0, 5),
                 (QStringList{"prompt /11.mp3", "show Form2", "stop", "prompt /12.mp3",
                              "message Ошибка чтения или дешифровки ключевого файла!"}));
        // Under it, why: the likeliest first.
        QCOMPARE(log.size(), 6);
        // The expected text is a prefix, so the advice after the file name may change freely. On
        // failure QVERIFY2 prints the actual line, which a bare QVERIFY would not show.
        QVERIFY2(log[5].startsWith("info Эта парольная фраза не открывает ключевой файл «" +
                                   program.Path("OrloBrimvault.key") + "»"),
                 qPrintable(log[5]));
        // The refused attempt must leave no key loaded, and it must not block the next one: the
        // right phrase is accepted on the following press without a restart.
        QVERIFY(!program.State().keyLoaded);
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase)};
        program.Click(program.Form1()->BitBtn1);
        QVERIFY(program.State().keyLoaded);
    }

    // The log gone and its copy unreadable: the key loads with a new, empty
    // log, and a message says what was lost and what to do; the copy is kept
    // aside under a name that says so, never overwritten by the next save.
    void aLostLogIsSaidAndItsCopyKeptAside() {
        ActionDriver program;
        program.StartWithKey(kPhrase);
        // One encryption first, so that a log with a record exists on disk and there is something
        // to lose.
        QVERIFY(WriteFile(program.Path("a"), "plain"));
        QCOMPARE(program.Encrypt(program.Path("a"), program.Path("a.enc")),
                 QString("message Файл зашифрован"));
        QVERIFY(QFile::remove(program.Path("OrloBrimvault.log")));
        QVERIFY(WriteFile(program.Path("OrloBrimvault.log.copy"), "damaged"));
        // The restart makes the program read the log from disk again; without it the record would
        // still be in memory and the loss would go unnoticed.
        program.Restart();
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase)};
        program.Click(program.Form1()->BitBtn1);
        const QStringList log = program.ui.TakeLog();
        QVERIFY2(log.contains("message Ключевой файл загружен!"), qPrintable(log.join('|')));
        // Order matters here: the loss is reported after the message that the key was loaded, so
        // it is the last "message" entry, with an "info" entry below it.
        QCOMPARE(log.filter("message ").last(), QString("message Лог-файл потерян!"));
        QVERIFY2(log.last().contains("резервной копии"), qPrintable(log.last()));
        QVERIFY(program.State().keyLoaded);
        // The name's ending after the hyphen is left open by the wildcard. Exactly one match is
        // required before first() is used, and the user must have been told that very name.
        const QStringList aside =
            QDir(program.folder.path()).entryList({"OrloBrimvault.log.copy.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(log.last().contains(aside.first()), qPrintable(log.last()));
        QCOMPARE(ReadFile(program.Path(aside.first())), QByteArray("damaged"));
        // A further encryption saves the log again; the file kept aside must still hold its old
        // bytes afterwards.
        QVERIFY(WriteFile(program.Path("b"), "more"));
        QCOMPARE(program.Encrypt(program.Path("b"), program.Path("b.enc")),
                 QString("message Файл зашифрован"));
        QCOMPARE(ReadFile(program.Path(aside.first())), QByteArray("damaged"));
    }

    void aLogOfAnotherKeyLeavesNoKeyLoaded() {
        ActionDriver program;
        program.StartWithKey(kPhrase);
        QVERIFY(WriteFile(program.Path("a"), "plain"));
        QCOMPARE(program.Encrypt(program.Path("a"), program.Path("a.enc")),
                 QString("message Файл зашифрован"));
        // A new key file beside the old log: the key loads, the log does not.
        QFile::remove(program.key());
        // The restart drops the old key and log from memory. The new key is then created beside
        // the old log file, which was written under the removed key.
        program.Restart();
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase),
                                    program.ConfirmPassPhrase(kPhrase),
                                    program.CreateWith(11, 15000, 30)};
        program.Run(program.Form1()->BitBtn1);
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase)};
        program.Click(program.Form1()->BitBtn1);
        // Under the message: what it means and what to do, the log named.
        const QStringList log = program.ui.TakeLog();
        QCOMPARE(log.mid(0, 3), (QStringList{"prompt /11.mp3", "show Form2",
                                             "message Ошибка чтения или дешифровки лог-файла!"}));
        QCOMPARE(log.size(), 4);
        QVERIFY2(log[3].startsWith("info Лог-файл «" + program.Path("OrloBrimvault.log") + "»"),
                 qPrintable(log[3]));
        QVERIFY(log[3].contains("резервной копии"));
        // The key file itself could be read, but a key without its matching log must not be used,
        // so the program is left as if nothing had been loaded.
        QVERIFY(!program.State().keyLoaded);
        QCOMPARE(program.Form1()->BitBtn1->toolTip(), QString("Ключевой файл не загружен"));
    }

    // The log lost between two runs: the key loads, the user is told the log
    // came back from its copy, and the file encrypted before still decrypts.
    void aLostLogIsRestoredFromItsCopyAndTheUserTold() {
        ActionDriver program;
        const QByteArray plain = RandomContent(3000, 5);
        program.StartWithOneRecord(program.Path("a"), plain);
        // A failed check inside StartWithOneRecord returns from that helper alone, not from this
        // test. Without this test of the flag the code below would go on with files that may not
        // exist.
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(QFile::remove(program.log()));
        program.Restart();
        // This is kPassPhrase, not the kPhrase of this file: the key was made by
        // StartWithOneRecord, and the load succeeds only with the phrase used there.
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPassPhrase)};
        QCOMPARE(
            program.Run(program.Form1()->BitBtn1),
            (QStringList{"prompt /11.mp3", "show Form2", "prompt /01.mp3",
                         "message Ключевой файл загружен!",
                         "message Лог-файл восстановлен из его копии!",
                         "info Лог-файл «" + program.log() +
                             "» пропал или повреждён. Все записи взяты из его копии «" +
                             program.log() + ".copy» в той же папке, и лог-файл записан заново."}));
        // The log must be back on disk as a file, not just in memory. Decrypting then proves that
        // the restored record is complete enough to give back all 3000 bytes.
        QVERIFY(QFile::exists(program.log()));
        QCOMPARE(program.Decrypt(program.Path("a.enc"), program.Path("a.out")),
                 outcome::kDecrypted);
        QCOMPARE(ReadFile(program.Path("a.out")), plain);
    }

    void aFolderInPlaceOfTheKeyFileFailsTheWrite() {
        ActionDriver program;
        // A folder at the key's path makes the write fail without relying on file permissions,
        // which a privileged user could bypass. It must still be a folder afterwards, neither
        // removed nor replaced.
        QVERIFY(QDir(program.folder.path()).mkdir("OrloBrimvault.key"));
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase),
                                    program.ConfirmPassPhrase(kPhrase),
                                    program.CreateWith(10, 10000, 50)};
        program.Click(program.Form1()->BitBtn1);
        QStringList log = program.ui.TakeLog();
        QCOMPARE(log.mid(log.size() - 2),
                 (QStringList{"prompt /13.mp3", "message Ошибка записи ключевого файла!"}));
        QVERIFY(QFileInfo(program.key()).isDir());
    }

    void encryptAndDecryptWithoutAKeyOnlySaySo() {
        ActionDriver program;
        program.Click(program.Form1()->BitBtn3);
        // Finishing the first prompt keeps a "stop" out of the log, so the two equal entries show
        // that both buttons do nothing but speak when no key is loaded.
        program.ui.sound.FinishPrompt();
        program.Click(program.Form1()->BitBtn4);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /02.mp3", "prompt /02.mp3"}));
    }

    void encryptThenDecryptRestoresTheFileAtItsRecordedPath() {
        ActionDriver program;
        program.StartWithKey(kPhrase);
        const QByteArray plain = RandomContent(100000, 1);
        QVERIFY(WriteFile(program.Path("plain.txt"), plain));
        QCOMPARE(
            program.EncryptSteps(program.Path("plain.txt"), program.Path("plain.enc")),
            (QStringList{"prompt /16.mp3", "open-dialog ", "stop", "prompt /18.mp3", "save-dialog ",
                         "stop", "prompt /05.mp3", "message Файл зашифрован"}));
        QCOMPARE(ReadFile(program.Path("plain.txt")), plain);
        // Encryption keeps the length, 100000 bytes in and 100000 out, so whatever is needed to
        // decrypt must be kept outside the encrypted file, in the log record.
        QCOMPARE(ReadFile(program.Path("plain.enc")).size(), plain.size());
        QVERIFY(ReadFile(program.Path("plain.enc")) != plain);
        QVERIFY(QFile::exists(program.log()));
        QCOMPARE(program.Records(), 1);

        // The plain file is gone; decrypting offers its recorded path.
        QFile::remove(program.Path("plain.txt"));
        // The first path answers the open dialog and the second the save dialog. The open dialog
        // starts from plain.txt because that was the last name chosen in it; the save dialog
        // offers plain.txt because the record names it as the source.
        program.Choose(program.Path("plain.enc"), program.Path("plain.txt"));
        program.Click(program.Form1()->BitBtn4);
        QCOMPARE(program.ui.TakeLog(),
                 (QStringList{"prompt /17.mp3", "open-dialog " + program.Path("plain.txt"), "stop",
                              "prompt /18.mp3", "save-dialog " + program.Path("plain.txt"), "stop",
                              "prompt /06.mp3", "message Файл успешно дешифрован"}));
        QCOMPARE(ReadFile(program.Path("plain.txt")), plain);
        // Each dialog tells a screen reader what it is for, as its prompt says.
        QCOMPARE(
            program.ui.dialogs.purposes,
            (QStringList{
                "Выберите файл для шифровки.", "Укажите, куда сохранить зашифрованный файл.",
                "Выберите файл для дешифровки.", "Укажите, куда сохранить дешифрованный файл."}));

        // The log on disk holds the record: a fresh start finds the file again.
        const QByteArray encrypted = ReadFile(program.Path("plain.enc"));
        program.Restart();
        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPhrase)};
        program.Click(program.Form1()->BitBtn1);
        QVERIFY(program.State().keyLoaded);
        QCOMPARE(program.Records(), 1);
        program.Choose(program.Path("plain.enc"), program.Path("again.txt"));
        program.ui.TakeLog();
        program.Click(program.Form1()->BitBtn4);
        QCOMPARE(program.ui.TakeLog().last(), QString("message Файл успешно дешифрован"));
        QCOMPARE(ReadFile(program.Path("again.txt")), plain);
        // Decrypting reads the encrypted file and must leave its bytes as they were.
        QCOMPARE(ReadFile(program.Path("plain.enc")), encrypted);
    }

    void eachEncryptionAddsItsOwnRecord() {
        ActionDriver program;
        program.StartWithKey(kPhrase);
        const QByteArray plain = RandomContent(5000, 2);
        QVERIFY(WriteFile(program.Path("s"), plain));
        program.Encrypt(program.Path("s"), program.Path("one"));
        program.Encrypt(program.Path("s"), program.Path("two"));
        QCOMPARE(program.Records(), 2);
        QVERIFY(ReadFile(program.Path("one")) !=
                ReadFile(program.Path("two")));  // own positions each
        // Both outputs come from the same source, so decrypting each one shows that a later record
        // neither replaces nor hides an earlier one.
        for (const char* name : {"one", "two"}) {
            program.Choose(program.Path(QString::fromUtf8(name)),
                           program.Path(QString::fromUtf8(name) + ".out"));
            program.Click(program.Form1()->BitBtn4);
            QCOMPARE(ReadFile(program.Path(QString::fromUtf8(name) + ".out")), plain);
        }
    }

    void cancellingEitherDialogChangesNothing() {
        ActionDriver program;
        program.StartWithKey(kPhrase);
        QVERIFY(WriteFile(program.Path("s"), "data"));
        // A copy taken before the clicks, so that the comparison below would show any positions
        // used up by an action that was cancelled.
        const std::vector<uint32_t> positions = program.State().keyObject->positions;
        program.ui.dialogs.openAnswers = {std::nullopt};
        program.Click(program.Form1()->BitBtn3);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /16.mp3", "open-dialog "}));
        program.ui.dialogs.openAnswers = {program.Path("s")};
        program.ui.dialogs.saveAnswers = {std::nullopt};
        program.Click(program.Form1()->BitBtn3);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"stop", "prompt /16.mp3", "open-dialog ",
                                                    "stop", "prompt /18.mp3", "save-dialog "}));
        QCOMPARE(program.State().keyObject->positions, positions);
        QCOMPARE(program.Records(), 0);
        // Loading a key writes no log file, and neither does a cancelled encryption; the log first
        // appears with the first record.
        QVERIFY(!QFile::exists(program.log()));
        // The open dialog keeps the name chosen last.
        QCOMPARE(program.Form1()->OpenDialog1.FileName, program.Path("s"));
    }

    // Every failure ends with the one failure message and, under it, why.
    void encryptionFailuresSayWhyAndWriteNoRecord() {
        ActionDriver program;
        program.StartWithKey(kPhrase);
        const QByteArray plain = RandomContent(3000, 3);
        QVERIFY(WriteFile(program.Path("s"), plain));
        struct Case {
            QString source, destination, why;
        };
        const QString missing = "Файл или папка не найдены.";
        const QString unrecordable =
            "Путь к файлу содержит табуляцию или перевод строки: его нельзя записать в лог-файл.";
        // Each case breaks one thing and names the reason expected for it. The long name is 300
        // Cyrillic letters, 600 bytes in UTF-8, over the usual limit of 255 bytes. The last two
        // fail because of the path's text alone, since the log could not hold it.
        const Case cases[] = {
            {program.Path("s"), program.Path("s"), "Файл нельзя записать поверх самого себя."},
            {program.Path("missing"), program.Path("out1"), missing},
            {program.Path("s"), program.Path("no/such/folder"), missing},
            {program.Path("s"), program.folder.path(),
             "Это не обычный файл, а папка, устройство или канал."},
            {program.Path("s"), program.log() + ".lock",
             "Это собственный файл программы, его нельзя перезаписать."},
            {program.Path("s"), program.Path(QString(300, QChar(u'я'))),
             "Файловая система не принимает такое имя файла."},
            {program.Path("s"), program.Path("tab\there"), unrecordable},
            {program.Path("s"), program.Path("line\nfeed"), unrecordable},
        };
        for (const Case& c : cases) {
            QStringList log = program.EncryptSteps(c.source, c.destination);
            // The steps before the failure are not compared, just the last three: prompt, message
            // and reason.
            QCOMPARE(
                log.mid(log.size() - 3),
                (QStringList{"prompt /19.mp3", "message Ошибка шифровки файла!", "info " + c.why}));
        }
        QCOMPARE(ReadFile(program.Path("s")), plain);
        QVERIFY(!QFile::exists(program.Path("out1")));
        QVERIFY(!QFile::exists(program.Path("tab\there")));
        QVERIFY(!QFile::exists(program.Path("line\nfeed")));
        QCOMPARE(program.Records(), 0);
    }

    // A name as long as the file system allows is no reason to fail.
    void theLongestNameWorks() {
        ActionDriver program;
        program.StartWithKey(kPhrase);
        const QByteArray plain = RandomContent(3000, 6);
        QVERIFY(WriteFile(program.Path("s"), plain));
        // Each of the 127 Cyrillic letters takes two bytes in UTF-8 and the final "z" takes one:
        // 127 * 2 + 1 = 255. Any temporary name made by adding to this one would be too long, so
        // the test also guards against that.
        const QString longest = program.Path(QString(127, QChar(u'я')) + "z");  // 255 bytes
        QCOMPARE(program.Encrypt(program.Path("s"), longest), outcome::kEncrypted);
        QCOMPARE(program.Decrypt(longest, program.Path("back")), outcome::kDecrypted);
        QCOMPARE(ReadFile(program.Path("back")), plain);
    }

    void aMissingResultPromptComesAfterTheWork() {
        // The driver is told to leave out the prompt that announces a successful encryption.
        ActionDriver program({"05.mp3"});
        program.StartWithKey(kPhrase);
        QVERIFY(WriteFile(program.Path("s"), "some text"));
        QStringList log = program.EncryptSteps(program.Path("s"), program.Path("s.enc"));
        QCOMPARE(log.size(), 8);
        // Indexes 6 and 7 are where an ordinary run has its success prompt and success message.
        // Here an error takes the message's place, yet the encrypted file, the record and the log
        // must all exist, because the work was finished before the prompt was tried.
        QCOMPARE(log[6], QString("prompt-missing /05.mp3"));
        QVERIFY(log[7].startsWith("error "));
        QVERIFY(QFile::exists(program.Path("s.enc")));
        QCOMPARE(program.Records(), 1);
        QVERIFY(QFile::exists(program.log()));
    }

    // The record is saved before the encrypted file is put in place: when the
    // log cannot be saved, the destination keeps what it held and no record
    // stays behind, in memory or on disk.
    void aFailedLogSaveLeavesTheDestinationAsItWas() {
        ActionDriver program;
        program.StartWithKey(kPhrase);
        // The folder is made after the key is loaded, so loading is not disturbed and it is the
        // later save of the log that fails.
        QVERIFY(QDir(program.folder.path()).mkdir("OrloBrimvault.log"));
        const QByteArray plain = RandomContent(7000, 4);
        QVERIFY(WriteFile(program.Path("s"), plain));
        QVERIFY(WriteFile(program.Path("s.enc"), "older"));
        // The listing taken just before the attempt must be the same after it, so a temporary file
        // left in the folder fails the test too.
        const QStringList entries = Entries(program.folder.path());
        QCOMPARE(program.Encrypt(program.Path("s"), program.Path("s.enc")),
                 outcome::kEncryptFailed);
        QCOMPARE(ReadFile(program.Path("s.enc")), QByteArray("older"));
        QCOMPARE(Entries(program.folder.path()), entries);
        QCOMPARE(program.Records(), 0);
        QCOMPARE(program.Decrypt(program.Path("s.enc"), program.Path("back")), outcome::kNoRecord);

        // QDir::rmdir removes an empty folder only, so this also shows that nothing was put inside
        // it. With the obstacle gone the same encryption succeeds in the same session, without a
        // restart.
        QVERIFY(QDir(program.folder.path()).rmdir("OrloBrimvault.log"));
        QCOMPARE(program.Encrypt(program.Path("s"), program.Path("s.enc")), outcome::kEncrypted);
        QCOMPARE(program.Records(), 1);
        QCOMPARE(program.Decrypt(program.Path("s.enc"), program.Path("back")), outcome::kDecrypted);
        QCOMPARE(ReadFile(program.Path("back")), plain);
    }

    void decryptionFailures() {
        ActionDriver program;
        program.StartWithKey(kPhrase);
        QVERIFY(WriteFile(program.Path("never"), "never encrypted"));
        program.ui.dialogs.openAnswers = {program.Path("never")};
        program.Click(program.Form1()->BitBtn4);
        // The missing record is found right after the file is chosen, so no save dialog is shown.
        QCOMPARE(program.ui.TakeLog(),
                 (QStringList{"prompt /17.mp3", "open-dialog ", "stop", "prompt /04.mp3",
                              "message Лог-файл не содержит информации об этом файле!"}));

        // The encrypted file chosen as its own destination keeps its content.
        QVERIFY(WriteFile(program.Path("s"), RandomContent(999, 5)));
        program.Encrypt(program.Path("s"), program.Path("s.enc"));
        const QByteArray encrypted = ReadFile(program.Path("s.enc"));
        program.Choose(program.Path("s.enc"), program.Path("s.enc"));
        program.Click(program.Form1()->BitBtn4);
        // Skips the five entries of an ordinary start: prompt, open dialog, stop, prompt and save
        // dialog. The refusal comes after both files are chosen.
        QCOMPARE(program.ui.TakeLog().mid(5),
                 (QStringList{"stop", "prompt /20.mp3", "message Ошибка дешифровки файла!",
                              "info Файл нельзя записать поверх самого себя."}));
        QCOMPARE(ReadFile(program.Path("s.enc")), encrypted);

        // Cancelling the save dialog writes nothing.
        program.ui.dialogs.openAnswers = {program.Path("s.enc")};
        program.ui.dialogs.saveAnswers = {std::nullopt};
        // The source is removed before the click, so if it exists afterwards it can only have been
        // written by the cancelled decryption at its recorded path.
        QFile::remove(program.Path("s"));
        program.Click(program.Form1()->BitBtn4);
        QVERIFY(!QFile::exists(program.Path("s")));
    }
};

// Supplies main, which creates the application object and runs the slots. The moc output is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same translation unit, below the class.
QTEST_MAIN(ActionsTest)
#include "test_actions.moc"
