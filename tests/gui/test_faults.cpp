// Real faults met by the Key, Encrypt and Decrypt actions: writes that stop
// part-way (a file-size limit in a child process, a full device), reads that
// come up short, a program folder that cannot be written, folders in place of
// the key file and the log, and key and log files cut short or grown. After
// each: the action's own message, the user's files and the program's key file
// and log byte for byte as they were, and the program still at work.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "../core/FaultSupport.hpp"
#include "ActionDriver.hpp"

using namespace outcome;

namespace {

QString Kept(const char* what, const QByteArray& now, const QByteArray& before) {
    return QString(what) + (now == before ? " kept" : " CHANGED");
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
        QTest::addColumn<int>("records");   // in memory after the failure
        QTest::newRow("encrypted file, in its first block") << "s.enc" << 100000 << 50000LL << 1;
        QTest::newRow("encrypted file, on a full device") << "/dev/full" << 100000 << -1LL << 1;
        // The log's header of 12 positions takes 48 bytes: the record of the
        // small file stays in memory and is saved with the next good save.
        QTest::newRow("log, in its header") << "s.enc" << 10 << 20LL << 2;
        QTest::newRow("log, in its text") << "s.enc" << 10 << 80LL << 2;
    }

    void anEncryptionWhoseWriteStopsPartWay() {
        QFETCH(QString, destination);
        QFETCH(int, sourceSize);
        QFETCH(qint64, limit);
        QFETCH(int, records);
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

        const QStringList report = InChild([&] {
            QStringList lines;
            {
                FileSizeLimit fileSize(limit < 0 ? RLIM_INFINITY : static_cast<rlim_t>(limit));
                lines << program.Encrypt(program.Path("s"), target);
            }
            lines << Kept("source", ReadFile(program.Path("s")), plain)
                  << Kept("key file", ReadFile(program.key()), keyFile)
                  << Kept("log file", ReadFile(program.log()), logFile)
                  << QString("records %1").arg(Records());
            // The same run goes on: a new encryption, and both files back.
            lines << program.Encrypt(program.Path("s"), program.Path("again.enc"))
                  << program.Decrypt(program.Path("again.enc"), program.Path("again.out"))
                  << Kept("again", ReadFile(program.Path("again.out")), plain)
                  << program.Decrypt(program.Path("first.enc"), program.Path("first.out"))
                  << Kept("first", ReadFile(program.Path("first.out")), first);
            return lines;
        });
        QCOMPARE(report,
                 (QStringList{kEncryptFailed, "source kept", "key file kept", "log file kept",
                              QString("records %1").arg(records), kEncrypted, kDecrypted,
                              "again kept", kDecrypted, "first kept"}));

        // What the child saved is there for a fresh start.
        program.Restart();
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(Records(), records + 1);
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
            lines << (Entries(program.folder.path()) == entries ? "folder as it was"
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
        QCOMPARE(Records(), 1);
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
            QCOMPARE(program.LoadKey(), c.outcome);
            QVERIFY(!State().keyLoaded);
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
            // Its record is kept in memory, so this run finds the file.
            QCOMPARE(program.Decrypt(user.filePath("s.enc"), user.filePath("s.out")), kDecrypted);
        }
        QCOMPARE(ReadFile(user.filePath("s.out")), plain);
        QCOMPARE(ReadFile(program.key()), keyFile);
        QCOMPARE(ReadFile(program.log()), logFile);
        QCOMPARE(Entries(folder), files);

        QVERIFY(QFile::setPermissions(folder, writable));
        QCOMPARE(program.Encrypt(user.filePath("s"), user.filePath("s2.enc")), kEncrypted);
        program.Restart();
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(Records(), 3);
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
        QCOMPARE(Records(), 0);
        const QByteArray plain = RandomContent(4000, 7);
        QVERIFY(WriteFile(program.Path("s"), plain));
        QCOMPARE(program.Encrypt(program.Path("s"), program.Path("s.enc")), kEncryptFailed);
        QVERIFY(QDir(program.log()).isEmpty());
        QVERIFY(folder.rmdir("OrloBrimvault.log"));
        QCOMPARE(program.Encrypt(program.Path("s"), program.Path("s2.enc")), kEncrypted);

        program.Restart();
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(Records(), 2);
        QCOMPARE(program.Decrypt(program.Path("s.enc"), program.Path("s.out")), kDecrypted);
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

        program.Restart();
        QCOMPARE(program.LoadKey(), theLog ? kLogReadFailed : kKeyReadFailed);
        QVERIFY(!State().keyLoaded);
        QCOMPARE(ReadFile(damagedPath), damaged);  // refused, not repaired or replaced
        QCOMPARE(ReadFile(otherPath), other);

        QVERIFY(WriteFile(damagedPath, intact));
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Decrypt(program.Path("s.enc"), program.Path("s.out")), kDecrypted);
        QCOMPARE(ReadFile(program.Path("s.out")), plain);
    }
};

QTEST_MAIN(FaultsTest)
#include "test_faults.moc"
