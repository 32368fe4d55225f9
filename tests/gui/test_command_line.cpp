#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/CommandLine.hpp"

Q_DECLARE_METATYPE(CommandLine::Outcome)

namespace {

// Arguments as the system passes them.
std::vector<std::string> Bytes(const QStringList& arguments) {
    std::vector<std::string> bytes;
    for (const QString& argument : arguments) {
        bytes.push_back(QFile::encodeName(argument).toStdString());
    }
    return bytes;
}

// A file's name: the last part of its path.
std::string NameIn(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

}  // namespace
Q_DECLARE_METATYPE(StartRequest::Mode)

// The command line is read before any window exists: these tests run
// without a display, and the program itself is started without one.
class CommandLineTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir folder_;
    QString previousFolder_;

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        // Two plain files (one with a space and a leading dash in its name)
        // and a folder; relative arguments are taken from here.
        for (const char* name : {"plain.txt", "with space.enc", "-dash"}) {
            QFile file(folder_.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(folder_.path()).mkdir("folder"));
        previousFolder_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder_.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(previousFolder_); }

    void parses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Outcome>("outcome");
        QTest::addColumn<StartRequest::Mode>("mode");
        QTest::addColumn<QStringList>("files");  // relative to the fixture folder
        QTest::addColumn<QString>("textHas");

        using O = CommandLine::Outcome;
        using M = StartRequest::Mode;
        QTest::newRow("nothing") << QStringList{} << O::Start << M::None << QStringList{} << "";
        QTest::newRow("--help") << QStringList{"--help"} << O::Help << M::None << QStringList{}
                                << "--encrypt";
        QTest::newRow("-h") << QStringList{"-h"} << O::Help << M::None << QStringList{}
                            << "--decrypt";
        QTest::newRow("--version") << QStringList{"--version"} << O::Version << M::None
                                   << QStringList{} << "Orlo Brimvault 1.0\n";
        QTest::newRow("-v") << QStringList{"-v"} << O::Version << M::None << QStringList{}
                            << "Orlo Brimvault 1.0\n";
        QTest::newRow("help wins over files") << QStringList{"--encrypt", "plain.txt", "--help"}
                                              << O::Help << M::None << QStringList{} << "--encrypt";
        QTest::newRow("one bare file")
            << QStringList{"plain.txt"} << O::Start << M::Auto << QStringList{"plain.txt"} << "";
        QTest::newRow("several bare files, order kept")
            << QStringList{"with space.enc", "plain.txt"} << O::Start << M::Auto
            << QStringList{"with space.enc", "plain.txt"} << "";
        QTest::newRow("--encrypt several")
            << QStringList{"--encrypt", "plain.txt", "with space.enc"} << O::Start << M::Encrypt
            << QStringList{"plain.txt", "with space.enc"} << "";
        QTest::newRow("--decrypt after the file")
            << QStringList{"with space.enc", "--decrypt"} << O::Start << M::Decrypt
            << QStringList{"with space.enc"} << "";
        QTest::newRow("a dashed name after --")
            << QStringList{"--encrypt", "--", "-dash"} << O::Start << M::Encrypt
            << QStringList{"-dash"} << "";
        QTest::newRow("absolute path") << QStringList{folder_.filePath("plain.txt")} << O::Start
                                       << M::Auto << QStringList{"plain.txt"} << "";
        QTest::newRow("missing file") << QStringList{"missing.txt"} << O::Error << M::None
                                      << QStringList{} << "нет такого файла: missing.txt";
        QTest::newRow("missing file beside a good one")
            << QStringList{"plain.txt", "missing.txt"} << O::Start << M::Auto
            << QStringList{"plain.txt"} << "нет такого файла: missing.txt — пропущен";
        QTest::newRow("empty name")
            << QStringList{""} << O::Error << M::None << QStringList{} << "нет такого файла";
        QTest::newRow("a folder") << QStringList{"--decrypt", "folder"} << O::Error << M::None
                                  << QStringList{} << "это папка, а не файл: folder";
        QTest::newRow("--encrypt without files")
            << QStringList{"--encrypt"} << O::Error << M::None << QStringList{} << "--encrypt";
        QTest::newRow("both actions") << QStringList{"--encrypt", "--decrypt", "plain.txt"}
                                      << O::Error << M::None << QStringList{} << "вместе";
        QTest::newRow("unknown long option") << QStringList{"--shred", "plain.txt"} << O::Error
                                             << M::None << QStringList{} << "«--shred»";
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << O::Error << M::None << QStringList{} << "«-x»";
        QTest::newRow("short options combine")
            << QStringList{"-hv"} << O::Help << M::None << QStringList{} << "--encrypt";
        QTest::newRow("an unknown letter among short ones")
            << QStringList{"-hx"} << O::Error << M::None << QStringList{} << "«-hx»";
        QTest::newRow("Qt's window options pass")
            << QStringList{"-platform", "offscreen", "-style", "fusion", "plain.txt"} << O::Start
            << M::Auto << QStringList{"plain.txt"} << "";
        QTest::newRow("--help-all is no option of ours")
            << QStringList{"--help-all"} << O::Error << M::None << QStringList{} << "«--help-all»";
        QTest::newRow("a value for a flag") << QStringList{"--encrypt=plain.txt"} << O::Error
                                            << M::None << QStringList{} << "«--encrypt»";
    }

    void parses() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Outcome, outcome);
        QFETCH(StartRequest::Mode, mode);
        QFETCH(QStringList, files);
        QFETCH(QString, textHas);

        const CommandLine line = ParseCommandLine(Bytes(QStringList{"OrloBrimvault"} + arguments));
        QCOMPARE(line.outcome, outcome);
        QCOMPARE(line.request.mode, mode);
        QStringList got;
        for (const Path& path : line.request.files) {
            const QString file = QString::fromUtf8(path.CStr());
            got << QDir(folder_.path()).relativeFilePath(file);
            QVERIFY2(QDir::isAbsolutePath(file), qPrintable(file));
        }
        QCOMPARE(got, files);
        QVERIFY2(line.text.contains(textHas), qPrintable(line.text));
        // A name left out is listed for the summary as well.
        QCOMPARE(line.request.refused.size(), line.text.count("пропущен"));
        if (outcome == CommandLine::Outcome::Error) {
            // One short message naming the program and where to read more.
            QVERIFY2(line.text.startsWith("OrloBrimvault: "), qPrintable(line.text));
            QVERIFY(line.text.contains("--help"));
            QCOMPARE(line.text.count('\n'), 1);
        }
    }

    // Names that steer nothing: after "--", or naming a file, even a name
    // like one of the toolkit's options reaches the program as a file and
    // the toolkit never sees it; names that are no valid text and names
    // starting with ':' are files like any other.
    void filesNeverReachTheToolkit() {
        const QByteArray odd("caf\xe9.bin");  // Latin-1, no valid UTF-8
        for (const QByteArray& name : {QByteArray("-platform"), QByteArray("offscreen"),
                                       QByteArray(":colon"), odd, QByteArray("-display")}) {
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const auto parse = [](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), "OrloBrimvault");
            return ParseCommandLine(arguments);
        };
        const auto names = [](const CommandLine& line) {
            std::vector<std::string> got;
            for (const Path& file : line.request.files) {
                got.push_back(NameIn(file.Bytes()));
            }
            return got;
        };
        const std::vector<std::string> program{"OrloBrimvault"};

        CommandLine line = parse({"--encrypt", "--", "-platform", "offscreen", "-display"});
        QCOMPARE(line.outcome, CommandLine::Outcome::Start);
        QVERIFY(names(line) == (std::vector<std::string>{"-platform", "offscreen", "-display"}));
        QVERIFY(line.toolkitArguments == program);

        line = parse({"--encrypt", "-platform", "offscreen"});  // "-platform" is a file here
        QVERIFY(names(line) == (std::vector<std::string>{"-platform", "offscreen"}));
        QVERIFY(line.toolkitArguments == program);

        line = parse({":colon", odd.toStdString()});
        QCOMPARE(line.outcome, CommandLine::Outcome::Start);
        QVERIFY(names(line) == (std::vector<std::string>{":colon", odd.toStdString()}));

        // The toolkit's own options, given before "--", still reach it.
        line = parse({"-style", "fusion", "--platform", "xcb", "-reverse", "--", "offscreen"});
        QVERIFY(line.toolkitArguments ==
                (std::vector<std::string>{"OrloBrimvault", "-style", "fusion", "-platform", "xcb",
                                          "-reverse"}));
        QVERIFY(names(line) == std::vector<std::string>{"offscreen"});
        line = parse({"-style=fusion", "--platform=xcb"});
        QCOMPARE(line.outcome, CommandLine::Outcome::Start);
        QVERIFY(line.toolkitArguments == (std::vector<std::string>{"OrloBrimvault", "-style",
                                                                   "fusion", "-platform", "xcb"}));
        line = parse({"-style"});
        QCOMPARE(line.outcome, CommandLine::Outcome::Error);
    }

    // The built program itself: help and version end at once with 0 on a
    // machine without any display; a refused command line ends with 2 and
    // says why on standard error only.
    void theProgramEndsWithoutADisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Код завершения"
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "--decrypt"
                            << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "Orlo Brimvault 1.0"
                                   << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "Orlo Brimvault 1.0"
                            << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << kCommandLineErrorExit << ""
                                        << "bogus";
        QTest::newRow("missing file")
            << QStringList{"--encrypt", "missing.txt"} << kCommandLineErrorExit << ""
            << "missing.txt";
    }

    void theProgramEndsWithoutADisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : QStringList{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(name);
        }
        // Were a window to be opened, the X11 platform would refuse to start.
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LANG", "C.UTF-8");
        program.setProcessEnvironment(environment);
        program.start(PROGRAM_PATH, arguments);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(out.contains(stdoutHas), qPrintable(out));
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
        QVERIFY2(stdoutHas.isEmpty() || err.isEmpty(), qPrintable(err));
        QVERIFY2(stderrHas.isEmpty() || out.isEmpty(), qPrintable(out));
    }

    // The built program, copied with its recordings into a folder of its
    // own (its key folder, so it meets no other test's program), on Qt's
    // offscreen platform: a later start hands its request over and ends
    // with the running program's answer; two starts at once leave one
    // program.
    void laterStartsMeetTheRunningProgram() {
        QTemporaryDir root;
        const QString programFolder = root.filePath("program");
        QVERIFY(QDir().mkpath(programFolder));
        const QFileInfo built(PROGRAM_PATH);
        for (const QFileInfo& file : built.dir().entryInfoList(QDir::Files)) {
            QVERIFY(QFile::copy(file.filePath(), programFolder + "/" + file.fileName()));
        }
        const QString copy = programFolder + "/" + built.fileName();
        const QString runtime = root.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QFile plain(root.filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write("plain") == 5);
        plain.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SDL_AUDIODRIVER", "dummy");
        environment.insert("XDG_RUNTIME_DIR", runtime);
        const auto start = [&](QProcess& process, const QStringList& arguments) {
            process.setProcessEnvironment(environment);
            process.start(copy, arguments);
            return process.waitForStarted(10000);
        };
        const auto listening = [&] {
            return !QDir(runtime).entryList({"*.socket"}, QDir::System).isEmpty();
        };

        QProcess first;
        QVERIFY(start(first, {}));
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 20000);
        // Without files: the window comes forward, and the start ends.
        QProcess launcher;
        QVERIFY(start(launcher, {}));
        QVERIFY(launcher.waitForFinished(20000));
        QCOMPARE(launcher.exitCode(), 0);
        // With files and no key loaded: the running program asks for the
        // pass phrase; the start waits for the outcome, which the program,
        // ended meanwhile, gives as not done.
        QProcess script;
        QVERIFY(start(script, {"--encrypt", root.filePath("plain.txt")}));
        QVERIFY(!script.waitForFinished(1500));
        // Another behind it waits its turn; the program's end answers both.
        QProcess queued;
        QVERIFY(start(queued, {"--decrypt", root.filePath("plain.txt")}));
        QVERIFY(!queued.waitForFinished(1500));
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        for (QProcess* waiting : {&script, &queued}) {
            QVERIFY(waiting->waitForFinished(20000));
            QCOMPARE(waiting->exitStatus(), QProcess::NormalExit);
            QCOMPARE(waiting->exitCode(), kNotAllDoneExit);
        }
        QCOMPARE(QDir(root.path()).entryList({"plain.txt*"}), QStringList{"plain.txt"});

        // Two at once: one stays as the program, the other hands over.
        QProcess one;
        QProcess two;
        QVERIFY(start(one, {}));
        QVERIFY(start(two, {}));
        QTRY_VERIFY_WITH_TIMEOUT(
            one.state() == QProcess::NotRunning || two.state() == QProcess::NotRunning, 20000);
        QTest::qWait(1000);
        QProcess& ended = one.state() == QProcess::NotRunning ? one : two;
        QProcess& staying = &ended == &one ? two : one;
        QCOMPARE(ended.exitCode(), 0);
        QCOMPARE(staying.state(), QProcess::Running);
        staying.terminate();
        QVERIFY(staying.waitForFinished(20000));
    }

    // Started to show its window where there is no display (none set, or
    // one nobody serves): one line naming the display on standard error and
    // the refused exit code, never the toolkit's abort.
    void withoutADisplayTheProgramSaysSoInOneLine() {
        for (const QString& display : {QString(), QStringLiteral(":8765")}) {
            QProcess program;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const QString& name :
                 QStringList{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
                environment.remove(name);
            }
            if (!display.isEmpty()) {
                environment.insert("DISPLAY", display);
            }
            environment.insert("LANG", "C.UTF-8");
            program.setProcessEnvironment(environment);
            program.start(PROGRAM_PATH, {"--encrypt", "plain.txt"});
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), kCommandLineErrorExit);
            const QString err = QString::fromUtf8(program.readAllStandardError());
            QVERIFY2(err.startsWith("OrloBrimvault: "), qPrintable(err));
            QCOMPARE(err.count('\n'), 1);
            QVERIFY2(err.contains(display.isEmpty() ? QStringLiteral("DISPLAY") : display),
                     qPrintable(err));
        }
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
