// Real faults met by the Key, Encrypt and Decrypt actions: writes that stop
// part-way (a file-size limit in a child process, a full device), reads that
// come up short, a program folder that cannot be written, folders in place of
// the key file and the log, and key and log files cut short or grown. After
// each: the action's own message, the user's files and the program's key file
// and log byte for byte as they were, and the program still at work.

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "../core/FaultSupport.hpp"
#include "ActionDriver.hpp"
#include "key/DerivePassword.hpp"
#include "key/KeyFileStore.hpp"
#include "platform/ui/Signals.hpp"

using namespace outcome;

namespace {

QString Kept(const char* what, const QByteArray& now, const QByteArray& before) {
    return QString::fromUtf8(what) + QLatin1String(now == before ? " kept" : " CHANGED");
}

// Runs `body` in a child process and gives back its lines, or a line saying
// the child did not finish.
QStringList InChild(const std::function<QStringList()>& body) {
    const ChildOutcome child = RunInChild([&] { return body().join('\n').toStdString(); });
    if (!child.exited || child.code != 0) {
        return {"the child did not finish"};
    }
    return QString::fromStdString(child.output).split('\n');
}

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT

private slots:
    void anEncryptionWhoseWriteStopsPartWay_data() {
        QTest::addColumn<QString>("destination");  // in the program folder, or absolute
        QTest::addColumn<int>("sourceSize");
        QTest::addColumn<qint64>("limit");  // bytes a file may grow to; -1: no limit
        QTest::newRow("encrypted file, in its first block") << "s.enc" << 100000 << 50000LL;
        QTest::newRow("encrypted file, onto a full device") << "/dev/full" << 100000 << -1LL;
        // The log's header of 12 positions takes 48 bytes: the small file's
        // output is complete, but it is put in place only once its record is
        // saved, and the record is taken back when that fails.
        QTest::newRow("log, in its header") << "s.enc" << 10 << 20LL;
        QTest::newRow("log, in its text") << "s.enc" << 10 << 80LL;
    }

    void anEncryptionWhoseWriteStopsPartWay() {
        QFETCH(QString, destination);
        QFETCH(int, sourceSize);
        QFETCH(qint64, limit);
        if (destination.startsWith('/') && !QFile::exists(destination)) {
            QSKIP("no such device here");
        }
        ActionDriver program;
        const QByteArray first = RandomContent(3000, 1);
        program.StartWithOneRecord(program.Path("first"), first);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QByteArray keyFile = ReadFile(program.key());
        const QByteArray logFile = ReadFile(program.log());
        const QByteArray plain = RandomContent(sourceSize, 2);
        QVERIFY(WriteFile(program.Path("s"), plain));
        const QString target =
            destination.startsWith('/') ? destination : program.Path(destination);
        // An older file at the destination is replaced only by a complete one.
        const bool onDevice = destination.startsWith('/');
        const QByteArray older = RandomContent(5000, 9);
        QVERIFY(onDevice || WriteFile(target, older));

        const QStringList report = InChild([&] {
            QStringList lines;
            {
                FileSizeLimit fileSize(limit < 0 ? RLIM_INFINITY : static_cast<rlim_t>(limit));
                lines << program.Encrypt(program.Path("s"), target);
            }
            if (!onDevice) {
                lines << Kept("older destination", ReadFile(target), older);
            }
            lines << Kept("source", ReadFile(program.Path("s")), plain)
                  << Kept("key file", ReadFile(program.key()), keyFile)
                  << Kept("log file", ReadFile(program.log()), logFile)
                  << QString("records %1").arg(program.Records());
            // The same run goes on: a new encryption, and both files back.
            lines << program.Encrypt(program.Path("s"), program.Path("again.enc"))
                  << program.Decrypt(program.Path("again.enc"), program.Path("again.out"))
                  << Kept("again", ReadFile(program.Path("again.out")), plain)
                  << program.Decrypt(program.Path("first.enc"), program.Path("first.out"))
                  << Kept("first", ReadFile(program.Path("first.out")), first);
            return lines;
        });
        QStringList expected{kEncryptFailed, "source kept", "key file kept", "log file kept",
                             "records 1",    kEncrypted,    kDecrypted,      "again kept",
                             kDecrypted,     "first kept"};
        if (!onDevice) {
            expected.insert(1, "older destination kept");
        }
        QCOMPARE(report, expected);

        // What the child saved is there for a fresh start.
        program.Restart();
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Records(), 2);
        QCOMPARE(ReadFile(program.key()), keyFile);
        QCOMPARE(ReadFile(program.Path("s")), plain);
    }

    void aKeyFileWriteThatStopsPartWay() {
        ActionDriver program;
        const QByteArray oldLog = RandomContent(500, 3);  // a log left from another key
        QVERIFY(WriteFile(program.log(), oldLog));
        const QStringList entries = Entries(program.folder.path());

        const QStringList report = InChild([&] {
            QStringList lines;
            {
                FileSizeLimit fileSize(1000);
                lines << program.CreateKey(12, 20000);
            }
            lines << QString::fromUtf8(Entries(program.folder.path()) == entries
                                           ? "folder as it was"
                                           : "folder CHANGED")
                  << Kept("log file", ReadFile(program.log()), oldLog);
            lines << program.CreateKey(12, 20000) << program.LoadKey();
            return lines;
        });
        // The log of another key does not load under the new one.
        QCOMPARE(report, (QStringList{kKeyWriteFailed, "folder as it was", "log file kept",
                                      kKeyCreated, kLogReadFailed}));
        QCOMPARE(QFileInfo(program.key()).size(), 20000);
    }

    void readsThatComeUpShort() {
        const QString shortFile = QString::fromStdString(FileThatReadsShort());
        if (shortFile.isEmpty()) {
            QSKIP("no file here that reads short");
        }
        ActionDriver program;
        const QByteArray first = RandomContent(5000, 4);
        program.StartWithOneRecord(program.Path("first"), first);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QByteArray keyFile = ReadFile(program.key());
        const QByteArray logFile = ReadFile(program.log());

        // As a source it fails the encryption; as an encrypted file it cannot
        // be measured, so it has no record.
        QCOMPARE(program.Encrypt(shortFile, program.Path("short.enc")), kEncryptFailed);
        QCOMPARE(program.Records(), 1);
        QCOMPARE(program.Decrypt(shortFile, program.Path("short.out")), kNoRecord);
        QVERIFY(!QFile::exists(program.Path("short.out")));
        QCOMPARE(program.Decrypt(program.Path("first.enc"), program.Path("first.out")), kDecrypted);
        QCOMPARE(ReadFile(program.Path("first.out")), first);

        // In place of the key file, then of the log.
        struct Case {
            QString path;
            QString outcome;
        };
        for (const Case& c :
             {Case{program.key(), kKeyReadFailed}, Case{program.log(), kLogReadFailed}}) {
            program.Restart();
            QVERIFY(QFile::rename(c.path, c.path + ".aside"));
            QVERIFY(QFile::link(shortFile, c.path));
            // Without the log's second copy, which would stand in for it.
            QFile::remove(program.log() + ".copy");
            QCOMPARE(program.LoadKey(), c.outcome);
            QVERIFY(!program.State().keyLoaded);
            QVERIFY(QFile::remove(c.path));
            QVERIFY(QFile::rename(c.path + ".aside", c.path));
        }
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Decrypt(program.Path("first.enc"), program.Path("first.out")), kDecrypted);
        QCOMPARE(ReadFile(program.key()), keyFile);
        QCOMPARE(ReadFile(program.log()), logFile);
    }

    // Root writes into read-only folders; as root the actions run as nobody.
    void aProgramFolderThatCannotBeWritten() {
        ActionDriver program;
        QTemporaryDir user;  // the user's own files, writable by the user
        const QString folder = program.folder.path();
        const QStringList prompts = Entries(folder);
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        const QFile::Permissions writable = readOnly | QFile::WriteOwner;
        QVERIFY(QFile::setPermissions(folder, readOnly));
        {
            Unprivileged nobody({user.path().toStdString()});
            if (!nobody.Ok()) {
                QSKIP("cannot act as an unprivileged user here");
            }
            QCOMPARE(program.CreateKey(), kKeyWriteFailed);
        }
        QCOMPARE(Entries(folder), prompts);

        QVERIFY(QFile::setPermissions(folder, writable));
        program.StartWithOneRecord(user.filePath("first"), RandomContent(2000, 5));
        if (QTest::currentTestFailed()) {
            return;
        }
        const QByteArray keyFile = ReadFile(program.key());
        const QByteArray logFile = ReadFile(program.log());
        const QStringList files = Entries(folder);
        const QByteArray plain = RandomContent(7000, 6);
        QVERIFY(WriteFile(user.filePath("s"), plain));

        QVERIFY(QFile::setPermissions(folder, readOnly));
        {
            Unprivileged nobody({user.path().toStdString()});
            QVERIFY(nobody.Ok());
            QCOMPARE(program.Encrypt(user.filePath("s"), user.filePath("s.enc")), kEncryptFailed);
            // Without its record saved, the encrypted file is never put in place.
            QVERIFY(!QFile::exists(user.filePath("s.enc")));
            QCOMPARE(program.Records(), 1);
        }
        QCOMPARE(ReadFile(program.key()), keyFile);
        QCOMPARE(ReadFile(program.log()), logFile);
        QCOMPARE(Entries(folder), files);

        QVERIFY(QFile::setPermissions(folder, writable));
        QCOMPARE(program.Encrypt(user.filePath("s"), user.filePath("s2.enc")), kEncrypted);
        program.Restart();
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Records(), 2);
        QCOMPARE(program.Decrypt(user.filePath("s2.enc"), user.filePath("s.out")), kDecrypted);
        QCOMPARE(ReadFile(user.filePath("s.out")), plain);
    }

    void foldersInPlaceOfTheKeyFileAndTheLog() {
        ActionDriver program;
        QDir folder(program.folder.path());
        QVERIFY(folder.mkdir("OrloBrimvault.key"));
        QCOMPARE(program.CreateKey(), kKeyWriteFailed);
        QVERIFY(QFileInfo(program.key()).isDir());
        QVERIFY(folder.rmdir("OrloBrimvault.key"));
        QCOMPARE(program.CreateKey(), kKeyCreated);
        const QByteArray keyFile = ReadFile(program.key());

        // A folder is no log: the key loads with an empty log, and saving the
        // log fails while the folder is there.
        QVERIFY(folder.mkdir("OrloBrimvault.log"));
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Records(), 0);
        const QByteArray plain = RandomContent(4000, 7);
        QVERIFY(WriteFile(program.Path("s"), plain));
        QCOMPARE(program.Encrypt(program.Path("s"), program.Path("s.enc")), kEncryptFailed);
        QVERIFY(QDir(program.log()).isEmpty());
        QVERIFY(!QFile::exists(program.Path("s.enc")));
        QVERIFY(folder.rmdir("OrloBrimvault.log"));
        QCOMPARE(program.Encrypt(program.Path("s"), program.Path("s2.enc")), kEncrypted);

        program.Restart();
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Records(), 1);
        QCOMPARE(program.Decrypt(program.Path("s2.enc"), program.Path("s.out")), kDecrypted);
        QCOMPARE(ReadFile(program.Path("s.out")), plain);
        QCOMPARE(ReadFile(program.key()), keyFile);
    }

    void aKeyFileOrLogCutShortOrGrown_data() {
        QTest::addColumn<bool>("theLog");
        QTest::addColumn<int>("keep");  // bytes kept from the front; -1: all
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("doubled");
        for (bool theLog : {false, true}) {
            const char* file = theLog ? "log" : "key file";
            QTest::addRow("%s emptied", file) << theLog << 0 << QByteArray() << false;
            QTest::addRow("%s cut by a byte", file) << theLog << -2 << QByteArray() << false;
            QTest::addRow("%s cut in half", file) << theLog << -3 << QByteArray() << false;
            QTest::addRow("%s grown by a byte", file)
                << theLog << -1 << QByteArray(1, '\0') << false;
            QTest::addRow("%s grown by itself", file) << theLog << -1 << QByteArray() << true;
        }
    }

    void aKeyFileOrLogCutShortOrGrown() {
        QFETCH(bool, theLog);
        QFETCH(int, keep);
        QFETCH(QByteArray, tail);
        QFETCH(bool, doubled);
        ActionDriver program;
        QCOMPARE(program.CreateKey(), kKeyCreated);
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        const QByteArray plain = RandomContent(6000, 8);
        QVERIFY(WriteFile(program.Path("s"), plain));
        QCOMPARE(program.Encrypt(program.Path("s"), program.Path("s.enc")), kEncrypted);
        const QString damagedPath = theLog ? program.log() : program.key();
        const QString otherPath = theLog ? program.key() : program.log();
        const QByteArray intact = ReadFile(damagedPath);
        const QByteArray other = ReadFile(otherPath);

        QByteArray damaged = intact;
        if (keep == -2) {
            damaged.chop(1);
        } else if (keep == -3) {
            damaged.truncate(intact.size() / 2);
        } else if (keep >= 0) {
            damaged.truncate(keep);
        }
        damaged += doubled ? intact : tail;
        QVERIFY(WriteFile(damagedPath, damaged));
        // Without the log's second copy, which would stand in for a damaged log.
        QVERIFY(QFile::remove(program.log() + ".copy"));

        program.Restart();
        QCOMPARE(program.LoadKey(), theLog ? kLogReadFailed : kKeyReadFailed);
        QVERIFY(!program.State().keyLoaded);
        QCOMPARE(ReadFile(damagedPath), damaged);  // refused, not repaired or replaced
        QCOMPARE(ReadFile(otherPath), other);

        QVERIFY(WriteFile(damagedPath, intact));
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Decrypt(program.Path("s.enc"), program.Path("s.out")), kDecrypted);
        QCOMPARE(ReadFile(program.Path("s.out")), plain);
    }

    // The key file, the log or a recording as the destination, by whatever
    // path: the action's error, and every file of the program folder as it was.
    void theProgramsOwnFilesAsTheDestination_data() {
        QTest::addColumn<bool>("decrypt");
        QTest::addColumn<QString>("destination");  // in the program folder; <up>: "../<its name>"
        for (bool decrypt : {false, true}) {
            const char* action = decrypt ? "decrypt" : "encrypt";
            QTest::addRow("%s onto the key file", action) << decrypt << "OrloBrimvault.key";
            QTest::addRow("%s onto the log, spelt with ./", action)
                << decrypt << "./OrloBrimvault.log";
            QTest::addRow("%s onto the start-up prompt", action) << decrypt << "07.mp3";
            QTest::addRow("%s onto a prompt, by the folder's path", action)
                << decrypt << "<up>/18.mp3";
            QTest::addRow("%s onto the key file through a link", action) << decrypt << "key-link";
            QTest::addRow("%s onto the log's lock", action) << decrypt << "OrloBrimvault.log.lock";
            QTest::addRow("%s onto the log's copy", action) << decrypt << "OrloBrimvault.log.copy";
        }
    }

    void theProgramsOwnFilesAsTheDestination() {
        QFETCH(bool, decrypt);
        QFETCH(QString, destination);
        ActionDriver program;
        const QByteArray first = RandomContent(3000, 11);
        program.StartWithOneRecord(program.Path("first"), first);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(QFile::link(program.key(), program.Path("key-link")));
        destination.replace("<up>", "../" + QDir(program.folder.path()).dirName());
        QMap<QString, QByteArray> before;
        for (const QString& name : Entries(program.folder.path())) {
            before[name] = ReadFile(program.Path(name));
        }

        if (decrypt) {
            QCOMPARE(program.Decrypt(program.Path("first.enc"), program.Path(destination)),
                     kDecryptFailed);
        } else {
            QCOMPARE(program.Encrypt(program.Path("first"), program.Path(destination)),
                     kEncryptFailed);
            QCOMPARE(program.Records(), 1);
        }
        QCOMPARE(Entries(program.folder.path()), QStringList(before.keys()));
        for (auto file = before.cbegin(); file != before.cend(); ++file) {
            QVERIFY2(ReadFile(program.Path(file.key())) == file.value(), qPrintable(file.key()));
        }

        program.Restart();
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Decrypt(program.Path("first.enc"), program.Path("first.out")), kDecrypted);
        QCOMPARE(ReadFile(program.Path("first.out")), first);
    }

    // A pipe, a socket or a device as the destination: the action ends at once
    // with its error message; nothing waits on the pipe for ever.
    void destinationsThatAreNoRegularFile_data() {
        QTest::addColumn<bool>("decrypt");
        QTest::addColumn<QString>("kind");
        for (bool decrypt : {false, true}) {
            for (const char* kind : {"pipe", "socket", "/dev/null"}) {
                QTest::addRow("%s onto %s", decrypt ? "decrypt" : "encrypt", kind)
                    << decrypt << QString::fromUtf8(kind);
            }
        }
    }

    void destinationsThatAreNoRegularFile() {
        QFETCH(bool, decrypt);
        QFETCH(QString, kind);
        ActionDriver program;
        // Larger than a pipe holds: writing it to one nobody reads never ends.
        const QByteArray first = RandomContent(300000, 12);
        program.StartWithOneRecord(program.Path("first"), first);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString target = kind.startsWith('/') ? kind : program.Path(kind);
        if (kind == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (kind == "socket") {
            QVERIFY(MakeSocketFile(QFile::encodeName(target).toStdString()));
        } else if (!QFile::exists(kind)) {
            QSKIP("no such device here");
        }
        const QByteArray keyFile = ReadFile(program.key());
        const QByteArray logFile = ReadFile(program.log());

        if (decrypt) {
            QCOMPARE(program.Decrypt(program.Path("first.enc"), target), kDecryptFailed);
        } else {
            QCOMPARE(program.Encrypt(program.Path("first"), target), kEncryptFailed);
        }
        QCOMPARE(program.Records(), 1);
        QCOMPARE(ReadFile(program.key()), keyFile);
        QCOMPARE(ReadFile(program.log()), logFile);
        QCOMPARE(ReadFile(program.Path("first")), first);
        QCOMPARE(program.Decrypt(program.Path("first.enc"), program.Path("first.out")), kDecrypted);
        QCOMPARE(ReadFile(program.Path("first.out")), first);
    }

    // A key file or log that cannot be looked up (a loop of links here) is not
    // a missing one: the load fails with that file's read error, and nothing
    // is created or replaced in its place.
    void aKeyFileOrLogThatCannotBeLookedUp_data() {
        QTest::addColumn<bool>("theLog");
        QTest::newRow("key file") << false;
        QTest::newRow("log") << true;
    }

    void aKeyFileOrLogThatCannotBeLookedUp() {
        QFETCH(bool, theLog);
        ActionDriver program;
        const QByteArray first = RandomContent(2500, 13);
        program.StartWithOneRecord(program.Path("first"), first);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString path = theLog ? program.log() : program.key();
        const QString other = theLog ? program.key() : program.log();
        const QByteArray otherBytes = ReadFile(other);
        QVERIFY(QFile::rename(path, path + ".aside"));
        QVERIFY(QFile::link(QFileInfo(path).fileName(), path));  // a link to itself
        const QStringList entries = Entries(program.folder.path());

        program.Restart();
        // The creation path, if taken, would meet its dialogs: none are scripted.
        QCOMPARE(program.LoadKey(), theLog ? kLogReadFailed : kKeyReadFailed);
        QVERIFY(!program.State().keyLoaded);
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(Entries(program.folder.path()), entries);
        QCOMPARE(ReadFile(other), otherBytes);

        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + ".aside", path));
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Decrypt(program.Path("first.enc"), program.Path("first.out")), kDecrypted);
        QCOMPARE(ReadFile(program.Path("first.out")), first);
    }

    // Another copy of the program creates its key file while this one's
    // creation dialog is open: this one never replaces it.
    void aKeyFileCreatedMeanwhileByAnotherCopy() {
        ActionDriver program;
        QByteArray theirs;
        program.ui.forms.scripts = {
            program.ConfirmPassPhrase(kPassPhrase), [&](QDialog& form) {
                // The other copy is a process of its own, with its own key.
                const ChildOutcome child = RunInChild([&] {
                    KeyFile key;
                    if (key.Generate(10, 5000, 50) != generate::kSuccess) {
                        return std::string("no key");
                    }
                    std::array<SecretBytes, 6> parts = SecretPhrase(kPassPhrase);
                    int32_t length = 0;
                    for (const SecretBytes& part : parts) {
                        length += static_cast<int32_t>(part.size());
                    }
                    const SecretBytes password = DerivePassword(length, parts.data(), 6);
                    return std::to_string(ResultNumber(
                        SaveKeyFile(key, Path(QFile::encodeName(program.key()).toStdString()),
                                    password, KeyFileTarget::NewOnly)));
                });
                QCOMPARE(child.output, std::to_string(ResultNumber(save_key_file::kSuccess)));
                theirs = ReadFile(program.key());
                program.CreateWith(12, 20000, 45)(form);
            }};
        program.ui.forms.scripts.push_front(program.ConfirmPassPhrase(kPassPhrase));  // the repeat
        QCOMPARE(program.Press(program.Form1()->BitBtn1), kKeyWriteFailed);
        QCOMPARE(ReadFile(program.key()), theirs);
        QCOMPARE(Entries(program.folder.path()).filter("OrloBrimvault").size(), 1);
        // Their key is the one both copies use from now on.
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.State().keyObject->dataLength, 5000u - 48u);
    }

    // A private file stays private: what the actions write has the source's
    // permission bits.
    void permissionBitsCarriedOver() {
        ActionDriver program;
        const mode_t umaskBefore = ::umask(022);
        const QByteArray plain = RandomContent(1500, 14);
        program.StartWithOneRecord(program.Path("warm-up"), plain);
        QVERIFY(WriteFile(program.Path("private"), plain));
        QVERIFY(
            QFile::setPermissions(program.Path("private"), QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(WriteFile(program.Path("private.out"), "older, readable by all"));
        QCOMPARE(program.Encrypt(program.Path("private"), program.Path("private.enc")), kEncrypted);
        QCOMPARE(program.Decrypt(program.Path("private.enc"), program.Path("private.out")),
                 kDecrypted);
        ::umask(umaskBefore);
        const auto privateBits =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFile::permissions(program.Path("private.enc")), privateBits);
        QCOMPARE(QFile::permissions(program.Path("private.out")), privateBits);
        QCOMPARE(ReadFile(program.Path("private.out")), plain);
    }

    // A source that grows while it is encrypted: the action fails, nothing is
    // recorded, the older destination stays, and the program goes on.
    void aSourceThatGrowsWhileEncrypted() {
        ActionDriver program;
        const QByteArray first = RandomContent(2000, 15);
        program.StartWithOneRecord(program.Path("first"), first);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QByteArray logFile = ReadFile(program.log());
        QVERIFY(WriteFile(program.Path("growing"), RandomContent(12 * 1024 * 1024, 16)));
        QVERIFY(WriteFile(program.Path("growing.enc"), "older"));
        std::atomic<bool> stop = false;
        std::atomic<int> appended = 0;
        std::thread writer([&] {
            QFile file(program.Path("growing"));
            if (!file.open(QIODevice::Append | QIODevice::Unbuffered)) {
                return;
            }
            while (!stop) {
                if (file.write("x", 1) == 1) {
                    ++appended;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        while (appended == 0) {
            std::this_thread::yield();
        }
        const QString outcome =
            program.Encrypt(program.Path("growing"), program.Path("growing.enc"));
        stop = true;
        writer.join();
        QCOMPARE(outcome, kEncryptFailed);
        QCOMPARE(program.Records(), 1);
        QCOMPARE(ReadFile(program.Path("growing.enc")), QByteArray("older"));
        QCOMPARE(ReadFile(program.log()), logFile);

        const QByteArray grown = ReadFile(program.Path("growing"));
        QCOMPARE(program.Encrypt(program.Path("growing"), program.Path("growing.enc")), kEncrypted);
        QVERIFY(QFile::remove(program.Path("growing")));
        QCOMPARE(program.Decrypt(program.Path("growing.enc"), program.Path("growing")), kDecrypted);
        QVERIFY(ReadFile(program.Path("growing")) == grown);
    }

    // A folder that takes no new file, with a destination the user may write:
    // the program asks before writing it in place, where a failure would cost
    // its old content. "Нет" writes nothing and says nothing more; "Да"
    // writes it.
    void aReadOnlyFolderIsWrittenInPlaceOnlyWhenTheUserAgrees() {
        ActionDriver program;
        program.StartWithKey();
        if (QTest::currentTestFailed()) {
            return;
        }
        QTemporaryDir user;
        const QString folder = user.filePath("read-only");
        QVERIFY(QDir().mkdir(folder));
        const QString destination = folder + "/destination";
        QVERIFY(WriteFile(destination, "older"));
        const QByteArray plain = RandomContent(5000, 11);
        QVERIFY(WriteFile(user.filePath("s"), plain));
        if (::geteuid() == 0) {
            QVERIFY(::chown(QFile::encodeName(destination).constData(), Unprivileged::kNobody,
                            Unprivileged::kNobody) == 0);
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        {
            Unprivileged nobody({user.path().toStdString(), program.folder.path().toStdString()});
            if (!nobody.Ok()) {
                QSKIP("cannot act as an unprivileged user here");
            }
            program.ui.dialogs.questionAnswers = {false};
            const QStringList log = program.EncryptSteps(user.filePath("s"), destination);
            QVERIFY(log.last().startsWith("question В папке файла «destination» нельзя создать"));
            QCOMPARE(ReadFile(destination), QByteArray("older"));
            QCOMPARE(program.Records(), 0);

            program.ui.dialogs.questionAnswers = {true};
            QCOMPARE(program.Encrypt(user.filePath("s"), destination), kEncrypted);
            QCOMPARE(program.Decrypt(destination, user.filePath("back")), kDecrypted);
            QCOMPARE(ReadFile(user.filePath("back")), plain);
        }
        QCOMPARE(Entries(folder), QStringList{"destination"});
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    }

    // SIGTERM (a logout, a shutdown) during an encryption: the step stops, the
    // action ends with nothing put in place and nothing left behind, and the
    // program's loops end so that it can exit.
    void aTerminationSignalStopsTheStepAndLeavesNothing() {
        const QStringList report = InChild([] {
            ActionDriver program;
            program.StartWithKey();
            program.State().cipherObject->blockSize = 65536;
            WriteFile(program.Path("big"), RandomContent(1 << 20, 12));
            const QStringList entries = Entries(program.folder.path());
            int caught = 0;
            const platform::TerminationSignals termination([&caught](int signal) {
                caught = signal;
                platform::QuitEverything(128 + signal);
            });
            std::atomic<bool> raised{false};
            program.longWork.onReport = [&](const QString& step, uint64_t done, uint64_t,
                                            const Progress& progress) {
                if (step != "Шифровка файла" || done == 0 || raised.exchange(true)) {
                    return;
                }
                std::raise(SIGTERM);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!progress.cancelRequested && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            };
            const QStringList log =
                program.EncryptSteps(program.Path("big"), program.Path("big.enc"));
            program.longWork.onReport = nullptr;
            return QStringList{log.last(), QString("signal %1").arg(caught),
                               Entries(program.folder.path()) == entries
                                   ? QStringLiteral("nothing left")
                                   : QStringLiteral("LEFT OVERS"),
                               QString("records %1").arg(program.Records())};
        });
        QCOMPARE(report, (QStringList{"save-dialog ", "signal 15", "nothing left", "records 0"}));
    }
};

QTEST_MAIN(FaultsTest)
#include "test_faults.moc"
