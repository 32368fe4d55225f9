// Many rounds of encryption and decryption through the actions, with the
// program closed and started again before every round, so the key and the
// log are read back from disk each time. Files of random sizes, the block
// boundaries among them; every file must come back byte for byte. Then
// several copies of the program encrypting at the same time.

#include <QFile>
#include <QThreadPool>
#include <QtTest>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "../core/FaultSupport.hpp"
#include "ActionDriver.hpp"

using namespace outcome;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Under AddressSanitizer everything runs several times slower: fewer rounds.
constexpr int kRounds = kSanitized ? 120 : 300;
constexpr qint64 kBlock = 8388608;

// The block boundaries come up at fixed rounds; the rest is mostly small,
// sometimes a few MiB.
qint64 SizeFor(int round, std::mt19937& gen) {
    const std::pair<int, qint64> fixed[] = {{1, 0},
                                            {2, 1},
                                            {kRounds / 4, kBlock - 1},
                                            {kRounds / 2, kBlock},
                                            {3 * kRounds / 4, kBlock + 1}};
    for (const auto& [at, size] : fixed) {
        if (round == at) {
            return size;
        }
    }
    const unsigned kind = gen() % 100;
    if (kind < 70) {
        return gen() % 4097;
    }
    if (kind < 95) {
        return gen() % (256 * 1024);
    }
    return gen() % (3 * 1024 * 1024);
}

quint32 ByteSumOf(const QByteArray& bytes) {
    quint32 sum = 0;
    for (char c : bytes) {
        sum += static_cast<unsigned char>(c);
    }
    return sum;
}

struct Encrypted {
    QString path;
    qint64 size;
    unsigned seed;  // the plain content is RandomContent(size, seed)
};

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void roundsOfEncryptionAndDecryptionAcrossRestarts() {
        ActionDriver program;
        QCOMPARE(program.CreateKey(37, 300000), kKeyCreated);
        std::mt19937 gen(20240611);
        std::vector<Encrypted> files;
        // A record is found by size and byte sum, the newest one winning: an
        // older file that shares both with a newer one is no longer its own.
        std::map<std::pair<qint64, quint32>, size_t> newest;
        int oldOnesBack = 0;

        for (int round = 1; round <= kRounds; ++round) {
            program.Restart();
            QCOMPARE(program.LoadKey(), kKeyLoaded);
            QCOMPARE(program.Records(), static_cast<int>(files.size()));

            const qint64 size = SizeFor(round, gen);
            const unsigned seed = gen();
            const QByteArray plain = RandomContent(size, seed);
            const QString source = program.Path("plain");
            const QString encrypted = program.Path(QString("enc-%1").arg(round));
            QVERIFY(WriteFile(source, plain));
            QCOMPARE(program.Encrypt(source, encrypted), kEncrypted);
            QCOMPARE(ReadFile(source), plain);
            const QByteArray cipherText = ReadFile(encrypted);
            QCOMPARE(cipherText.size(), plain.size());
            const quint32 sum = ByteSumOf(cipherText);
            newest[{size, sum}] = files.size();
            files.push_back({encrypted, size, seed});

            // This round's file, then an older one still its own.
            QVERIFY(QFile::remove(source));
            QCOMPARE(program.Decrypt(encrypted, source), kDecrypted);
            QVERIFY2(ReadFile(source) == plain, qPrintable(QString("round %1").arg(round)));
            const size_t older = gen() % files.size();
            const Encrypted& old = files[older];
            if (!old.path.isEmpty()) {
                const auto found = newest.find({old.size, ByteSumOf(ReadFile(old.path))});
                if (found != newest.end() && found->second == older) {
                    QCOMPARE(program.Decrypt(old.path, program.Path("older")), kDecrypted);
                    QVERIFY2(ReadFile(program.Path("older")) == RandomContent(old.size, old.seed),
                             qPrintable(QString("round %1, file %2").arg(round).arg(older + 1)));
                    ++oldOnesBack;
                }
            }
            // The large files have had their turn; keep the disk small.
            if (size > 4 * 1024 * 1024) {
                QVERIFY(QFile::remove(encrypted));
                newest.erase({size, sum});
                files.back().path.clear();
            }
            QVERIFY(QFile::remove(source));
        }
        program.Restart();
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        QCOMPARE(program.Records(), kRounds);
        QVERIFY(oldOnesBack > kRounds / 2);
    }

    // Several copies of the program on one program folder, each a process of
    // its own pressing its Encrypt button at the same time as the others. The
    // copy that stayed open all along then decrypts every file without being
    // started again, and so does a fresh one.
    void copiesEncryptingAtTheSameTime() {
        constexpr int kCopies = 4;
        constexpr int kFiles = kSanitized ? 5 : 10;
        ActionDriver program;
        QCOMPARE(program.CreateKey(23, 60000), kKeyCreated);
        QCOMPARE(program.LoadKey(), kKeyLoaded);
        const QByteArray before = RandomContent(900, 1);
        QVERIFY(WriteFile(program.Path("before"), before));
        QCOMPARE(program.Encrypt(program.Path("before"), program.Path("before.enc")), kEncrypted);

        const auto plainOf = [&](int copy, int file) {
            return RandomContent(1 + (copy * 7919 + file * 104729) % 20000, 100 * copy + file);
        };
        const auto nameOf = [&](int copy, int file) {
            return program.Path(QString("copy%1-file%2").arg(copy).arg(file));
        };
        // The toolkit paints large areas on its global thread pool. A child
        // has none of the parent's threads, yet its pool would count them
        // and wait for them for ever: the pool is emptied before the fork.
        QThreadPool::globalInstance()->waitForDone();
        const std::vector<ChildOutcome> copies = RunInChildrenAtOnce(kCopies, [&](int copy) {
            program.Restart();
            QStringList lines{program.LoadKey()};
            for (int file = 0; file < kFiles; ++file) {
                const QString plain = nameOf(copy, file);
                if (!WriteFile(plain, plainOf(copy, file))) {
                    lines << "cannot write " + plain;
                }
                lines << program.Encrypt(plain, plain + ".enc");
            }
            return lines.join('\n').toStdString();
        });
        QStringList expected{kKeyLoaded};
        for (int file = 0; file < kFiles; ++file) {
            expected << kEncrypted;
        }
        for (const ChildOutcome& copy : copies) {
            QVERIFY(copy.exited);
            QCOMPARE(QString::fromStdString(copy.output).split('\n'), expected);
        }

        for (bool restarted : {false, true}) {
            if (restarted) {
                program.Restart();
                QCOMPARE(program.LoadKey(), kKeyLoaded);
            }
            for (int copy = 0; copy < kCopies; ++copy) {
                for (int file = 0; file < kFiles; ++file) {
                    const QString plain = nameOf(copy, file);
                    QCOMPARE(program.Decrypt(plain + ".enc", plain + ".out"), kDecrypted);
                    QVERIFY2(ReadFile(plain + ".out") == plainOf(copy, file), qPrintable(plain));
                }
            }
            QCOMPARE(program.Decrypt(program.Path("before.enc"), program.Path("before.out")),
                     kDecrypted);
            QCOMPARE(ReadFile(program.Path("before.out")), before);
            QCOMPARE(program.Records(), 1 + kCopies * kFiles);
        }
    }
};

QTEST_MAIN(SoakTest)
#include "test_soak.moc"
