#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ActionDriver.hpp"
#include "app/CommandLine.hpp"
#include "app/Program.hpp"
#include "app/Unit1.hpp"
#include "state/AppState.hpp"

// Several files at once: dropped on "Шифровка" or "Дешифровка", or named on
// the command line. Each file is its own transaction; the prompts play once
// and one message closes the batch.
namespace {

using platform::ReplaceAnswer;

// A started program with a key loaded and the files `names` (with distinct
// contents) in its subfolder "in"; the folder "out" exists and is empty.
struct Batch : ActionDriver {
    explicit Batch(const QStringList& names, qint64 size = 3000) {
        StartWithKey();
        QVERIFY(QDir(folder.path()).mkpath("in"));
        QVERIFY(QDir(folder.path()).mkpath("out"));
        unsigned seed = 10;
        for (const QString& name : names) {
            contents << RandomContent(size, seed++);
            QVERIFY(WriteFile(In(name), contents.last()));
            files << In(name);
        }
    }
    QString In(const QString& name) const { return Path("in/" + name); }
    QString Out(const QString& name) const { return Path("out/" + name); }

    // Every line the batch encryption of all the files into "out" recorded.
    QStringList EncryptAll() {
        ui.dialogs.folderAnswers = {Path("out")};
        Form1()->EncryptFiles(files);
        ui.sound.FinishPrompt();
        return ui.TakeLog();
    }

    QStringList files;
    QList<QByteArray> contents;
};

// Holds the step described `step` at its first report in its middle until
// the user has pressed "Отмена", which a timer on the window's thread does
// as soon as a progress window shows; in `program`'s long work.
class CancelAt {
public:
    CancelAt(ProgramHarness& program, const QString& step) : longWork_(program.longWork) {
        longWork_.onReport = [this, step](const QString& description, uint64_t done, uint64_t total,
                                          const Progress& progress) {
            if (description != step || done == 0 || done >= total || held_) {
                return;
            }
            held_ = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!progress.cancelRequested && !pressed_ &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!held_) {
                return;
            }
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == "ProgressWindow" && widget->isVisible()) {
                    shown = widget->findChild<QLabel*>("Description")->text() + " | " +
                            widget->findChild<QLabel*>("FileName")->text();
                    widget->findChild<QPushButton*>("CancelButton")->click();
                    pressed_ = true;
                }
            }
        });
        timer_.start(10);
    }
    ~CancelAt() { longWork_.onReport = nullptr; }
    bool Held() const { return held_; }
    QString shown;  // what the progress window said when "Отмена" was pressed

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> pressed_{false};
    QTimer timer_;
    HookedLongWork& longWork_;
};

// Names as the command line passes them: the file system's bytes.
std::vector<Path> PathsOf(const QStringList& files) {
    std::vector<Path> paths;
    for (const QString& file : files) {
        paths.emplace_back(QFile::encodeName(file).toStdString());
    }
    return paths;
}

bool DropOn(QToolButton* button, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint centre = button->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &drop);
    QCoreApplication::processEvents();
    return enter.isAccepted() && drop.isAccepted();
}

}  // namespace

class BatchTest : public QObject {
    Q_OBJECT

private slots:
    // Three files into one folder, each under its own name with ".enc"; then
    // back, each to the place it was encrypted from.
    void encryptsThreeFilesAndEachDecryptsBack() {
        Batch program({"a", "b.txt", "c"});
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(program.EncryptAll(),
                 (QStringList{"prompt /16.mp3", "folder-dialog " + program.Path("in"), "stop",
                              "prompt /05.mp3", "message Зашифровано файлов: 3 из 3."}));
        QCOMPARE(Entries(program.Path("out")), (QStringList{"a.enc", "b.txt.enc", "c.enc"}));
        QCOMPARE(program.Records(), 3);

        for (const QString& file : program.files) {
            QVERIFY(QFile::remove(file));
        }
        program.ui.dialogs.questionAnswers = {true};  // to the recorded places
        program.Form1()->DecryptFiles(
            {program.Out("a.enc"), program.Out("b.txt.enc"), program.Out("c.enc")});
        program.ui.sound.FinishPrompt();
        QCOMPARE(program.ui.TakeLog(),
                 (QStringList{"prompt /17.mp3",
                              "question Дешифровать файлы туда, где они были до шифровки?", "stop",
                              "prompt /06.mp3", "message Дешифровано файлов: 3 из 3."}));
        for (int i = 0; i < program.files.size(); ++i) {
            QCOMPARE(ReadFile(program.files[i]), program.contents[i]);
        }
    }

    // "Нет" to the recorded places: one folder for all, the recorded names.
    void decryptsIntoAFolderTheUserPicks() {
        Batch program({"a", "b"});
        if (QTest::currentTestFailed()) {
            return;
        }
        program.EncryptAll();
        QVERIFY(QDir(program.folder.path()).mkpath("back"));
        program.ui.dialogs.folderAnswers = {program.Path("back")};
        program.Form1()->DecryptFiles({program.Out("b.enc"), program.Out("a.enc")});
        QStringList log = program.ui.TakeLog();
        QCOMPARE(log.mid(1, 2),
                 (QStringList{"question Дешифровать файлы туда, где они были до шифровки?",
                              "folder-dialog " + program.Path("out")}));
        QCOMPARE(log.last(), QString("message Дешифровано файлов: 2 из 2."));
        QCOMPARE(ReadFile(program.Path("back/a")), program.contents[0]);
        QCOMPARE(ReadFile(program.Path("back/b")), program.contents[1]);
    }

    // A file that fails does not stop the others; the closing message names
    // it and why, and the failure prompt plays.
    void oneFailingInTheMiddle() {
        Batch program({"a", "tab\there", "c"});
        if (QTest::currentTestFailed()) {
            return;
        }
        QStringList log = program.EncryptAll();
        QCOMPARE(log.mid(log.size() - 4),
                 (QStringList{"prompt /19.mp3", "message Зашифровано файлов: 2 из 3.",
                              "info «tab\there»: Путь к файлу содержит табуляцию или перевод "
                              "строки: его нельзя записать в лог-файл.",
                              "icon warning"}));
        QCOMPARE(Entries(program.Path("out")), (QStringList{"a.enc", "c.enc"}));
        QCOMPARE(program.Records(), 2);

        // Decrypting them with a file the log does not know in the middle.
        program.ui.dialogs.questionAnswers = {false};
        program.ui.dialogs.folderAnswers = {program.Path("out")};
        program.Form1()->DecryptFiles(
            {program.Out("a.enc"), program.In("c"), program.Out("c.enc")});
        program.ui.sound.FinishPrompt();
        log = program.ui.TakeLog();
        QCOMPARE(log.mid(log.size() - 4),
                 (QStringList{"prompt /20.mp3", "message Дешифровано файлов: 2 из 3.",
                              "info «c»: Лог-файл не содержит информации об этом файле!",
                              "icon warning"}));
        QCOMPARE(ReadFile(program.Out("a")), program.contents[0]);
        QCOMPARE(ReadFile(program.Out("c")), program.contents[2]);
    }

    // Files that exist are replaced only when the user says so, asked once
    // when the answer is for all.
    void existingFilesAreReplacedOnlyWhenTheUserSaysSo_data() {
        QTest::addColumn<QList<ReplaceAnswer>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("aReplaced");
        QTest::addColumn<bool>("bReplaced");
        QTest::newRow("yes, no") << QList{ReplaceAnswer::Yes, ReplaceAnswer::No} << 2 << true
                                 << false;
        QTest::newRow("no, yes") << QList{ReplaceAnswer::No, ReplaceAnswer::Yes} << 2 << false
                                 << true;
        QTest::newRow("yes for all") << QList{ReplaceAnswer::YesToAll} << 1 << true << true;
        QTest::newRow("no for all") << QList{ReplaceAnswer::NoToAll} << 1 << false << false;
    }
    void existingFilesAreReplacedOnlyWhenTheUserSaysSo() {
        QFETCH(QList<ReplaceAnswer>, answers);
        QFETCH(int, questions);
        QFETCH(bool, aReplaced);
        QFETCH(bool, bReplaced);
        Batch program({"a", "b", "c"});
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(WriteFile(program.Out("a.enc"), "old a"));
        QVERIFY(WriteFile(program.Out("b.enc"), "old b"));
        program.ui.dialogs.replaceAnswers = {answers.begin(), answers.end()};
        const QStringList log = program.EncryptAll();
        QCOMPARE(log.filter("replace-question ").size(), questions);
        QCOMPARE(log.filter("replace-question ").first(),
                 QString("replace-question Файл «a.enc» уже существует. Заменить его?"));
        QCOMPARE(ReadFile(program.Out("a.enc")) != "old a", aReplaced);
        QCOMPARE(ReadFile(program.Out("b.enc")) != "old b", bReplaced);
        QVERIFY(QFile::exists(program.Out("c.enc")));
        QCOMPARE(program.Records(), 1 + int(aReplaced) + int(bReplaced));
        QCOMPARE(log.contains("prompt /05.mp3"), aReplaced && bReplaced);
        QCOMPARE(log.join('\n').contains("«a»: Файл «a.enc» уже существует и не заменён."),
                 !aReplaced);
    }

    // "Отмена" during the second file: the batch's one window lets it
    // finish, the third is not started, no result prompt plays and the
    // message says so.
    void cancelAfterTheFirst() {
        Batch program({"a", "b", "c"}, 1 << 20);
        if (QTest::currentTestFailed()) {
            return;
        }
        program.State().cipherObject->blockSize = 65536;
        const QByteArray logBefore = ReadFile(program.log());
        CancelAt cancel(program, "Шифровка файла (файл 2 из 3)");
        const QStringList log = program.EncryptAll();
        QVERIFY(cancel.Held());
        QCOMPARE(cancel.shown, QString("Шифровка файлов | Файл 2 из 3: b"));
        QCOMPARE(
            log.mid(log.size() - 3),
            (QStringList{"message Зашифровано файлов: 2 из 3.",
                         "info Работа остановлена: не обработано файлов: 1.", "icon warning"}));
        QVERIFY(!log.contains("prompt /05.mp3"));
        QVERIFY(!log.contains("prompt /19.mp3"));
        QCOMPARE(Entries(program.Path("out")), (QStringList{"a.enc", "b.enc"}));
        QCOMPARE(program.Records(), 2);
        QVERIFY(ReadFile(program.log()) != logBefore);
    }

    // Several files dropped on "Шифровка" run the batch; a drag that carries
    // a folder as well is refused whole.
    void severalDroppedFilesRunTheBatch() {
        Batch program({"a", "b"});
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(!DropOn(program.Form1()->BitBtn3, {QUrl::fromLocalFile(program.files[0]),
                                                   QUrl::fromLocalFile(program.Path("out"))}));
        QCOMPARE(program.ui.TakeLog(), QStringList());
        program.ui.dialogs.folderAnswers = {program.Path("out")};
        QVERIFY(DropOn(program.Form1()->BitBtn3, {QUrl::fromLocalFile(program.files[0]),
                                                  QUrl::fromLocalFile(program.files[1])}));
        QCOMPARE(program.ui.TakeLog().last(), QString("message Зашифровано файлов: 2 из 2."));
        QCOMPARE(Entries(program.Path("out")), (QStringList{"a.enc", "b.enc"}));

        // A name that is no valid text arrives escaped byte by byte and is
        // written under its own bytes.
        const QByteArray in = QFile::encodeName(program.Path("in"));
        const QByteArray out = QFile::encodeName(program.Path("out"));
        const QByteArray odd = in + "/caf\xe9";
        FILE* file = std::fopen(odd.constData(), "wb");
        QVERIFY(file != nullptr);
        std::fputs("odd", file);
        std::fclose(file);
        QUrl url(QStringLiteral("file://") + QString::fromLatin1(in.toPercentEncoding("/")) +
                 QStringLiteral("/caf%E9"));
        program.ui.dialogs.folderAnswers = {program.Path("out")};
        program.ui.dialogs.replaceAnswers = {ReplaceAnswer::Yes};  // a.enc is there
        QVERIFY(DropOn(program.Form1()->BitBtn3, {url, QUrl::fromLocalFile(program.files[0])}));
        QStringList log = program.ui.TakeLog();
        QVERIFY2(log.contains("message Зашифровано файлов: 2 из 2."), qPrintable(log.join('|')));
        QCOMPARE(::access((out + "/caf\xe9.enc").constData(), F_OK), 0);
    }

    // Two files of one name from two folders into one: the second gets a name
    // of its own instead of replacing what the batch wrote a moment ago (no
    // question, said in the summary); a file that was there before is still
    // asked about. Both decrypt back to their own contents.
    void aBatchNeverReplacesWhatItWrote() {
        Batch program({"x.bin"});
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(QDir(program.folder.path()).mkpath("in2"));
        const QByteArray second = RandomContent(2000, 77);
        QVERIFY(WriteFile(program.Path("in2/x.bin"), second));
        QVERIFY(WriteFile(program.Out("x.bin (2).enc"), "there before"));
        program.files << program.Path("in2/x.bin") << program.Path("in2/x.bin");
        const QStringList log = program.EncryptAll();
        QCOMPARE(log.filter("replace-question").size(), 0);
        QCOMPARE(log.filter("message ").last(), QString("message Зашифровано файлов: 3 из 3."));
        const QString info = log.last();
        QVERIFY2(info.contains("«x.bin» записан как «x.bin (3).enc»"), qPrintable(info));
        QVERIFY2(info.contains("«x.bin» записан как «x.bin (4).enc»"), qPrintable(info));
        QCOMPARE(Entries(program.Path("out")),
                 (QStringList{"x.bin (2).enc", "x.bin (3).enc", "x.bin (4).enc", "x.bin.enc"}));
        QCOMPARE(ReadFile(program.Out("x.bin (2).enc")), QByteArray("there before"));

        program.ui.dialogs.saveAnswers = {program.Out("first"), program.Out("second")};
        QCOMPARE(program.Decrypt(program.Out("x.bin.enc"), program.Out("first")),
                 outcome::kDecrypted);
        QCOMPARE(ReadFile(program.Out("first")), program.contents[0]);
        QCOMPARE(program.Decrypt(program.Out("x.bin (3).enc"), program.Out("second")),
                 outcome::kDecrypted);
        QCOMPARE(ReadFile(program.Out("second")), second);

        // A batch's own input is never its output either: "y" into its own
        // folder beside "y.enc", which the same batch reads.
        QVERIFY(WriteFile(program.In("y"), "plain y"));
        QVERIFY(WriteFile(program.In("y.enc"), "another file"));
        const QStringList both{program.In("y"), program.In("y.enc")};
        program.ui.dialogs.folderAnswers = {program.Path("in")};
        program.Form1()->EncryptFiles(both);
        program.ui.sound.FinishPrompt();
        const QStringList ownInput = program.ui.TakeLog();
        QCOMPARE(ownInput.filter("replace-question").size(), 0);
        QVERIFY(ownInput.contains("message Зашифровано файлов: 2 из 2."));
        QCOMPARE(ReadFile(program.In("y.enc")), QByteArray("another file"));
        QVERIFY(QFile::exists(program.In("y (2).enc")));
        QVERIFY(QFile::exists(program.In("y.enc.enc")));

        // Again into the same folder: now the output was there before the
        // batch, so the user is asked for each file ("Нет" both times).
        program.files = QStringList{program.files[0], program.files[1]};
        QCOMPARE(program.EncryptAll().filter("replace-question").size(), 2);
    }

    // The command line's request: the key loaded first, then the action.
    void startRequestLoadsTheKeyFirst() {
        Batch program({"a", "b"});
        if (QTest::currentTestFailed()) {
            return;
        }
        program.Restart();
        // The key action closed without a pass phrase: nothing more happens.
        StartRequest request{
            StartRequest::Mode::Encrypt, PathsOf({program.files[0], program.files[1]}), {}};
        QCOMPARE(RunStartRequest(program.Running(), request), kNotAllDoneExit);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /11.mp3", "show Form2"}));
        program.ui.sound.FinishPrompt();

        program.ui.forms.scripts = {program.ConfirmPassPhrase(kPassPhrase)};
        program.ui.dialogs.folderAnswers = {program.Path("out")};
        QCOMPARE(RunStartRequest(program.Running(), request), 0);
        QStringList log = program.ui.TakeLog();
        QCOMPARE(log.mid(0, 5), (QStringList{"prompt /11.mp3", "show Form2", "prompt /01.mp3",
                                             "message Ключевой файл загружен!", "stop"}));
        QCOMPARE(log.last(), QString("message Зашифровано файлов: 2 из 2."));
        QCOMPARE(Entries(program.Path("out")), (QStringList{"a.enc", "b.enc"}));
    }

    // On the first start "Ключ" creates the key, then runs again to load it.
    void startRequestCreatesTheKeyAndThenLoadsIt() {
        ActionDriver program;
        QVERIFY(WriteFile(program.Path("a"), "a"));
        QVERIFY(WriteFile(program.Path("b"), "b"));
        QVERIFY(QDir(program.folder.path()).mkpath("out"));
        program.ui.forms.scripts = {
            program.ConfirmPassPhrase(kPassPhrase), program.ConfirmPassPhrase(kPassPhrase),
            program.CreateWith(12, 20000, 45), program.ConfirmPassPhrase(kPassPhrase)};
        program.ui.dialogs.folderAnswers = {program.Path("out")};
        QCOMPARE(
            RunStartRequest(
                program.Running(),
                {StartRequest::Mode::Encrypt, PathsOf({program.Path("a"), program.Path("b")}), {}}),
            0);
        const QStringList log = program.ui.TakeLog();
        QVERIFY(log.contains(outcome::kKeyCreated));
        QVERIFY(log.indexOf(outcome::kKeyCreated) < log.indexOf(outcome::kKeyLoaded));
        QCOMPARE(log.last(), QString("message Зашифровано файлов: 2 из 2."));
        QCOMPARE(Entries(program.Path("out")), (QStringList{"a.enc", "b.enc"}));
    }

    // Many failures: the box names five and keeps the whole list in its
    // details; anything not done shows the warning icon.
    void aLongSummaryIsBoundedAndWarns() {
        QStringList names{"good"};
        for (int i = 0; i < 7; ++i) {
            names << QStringLiteral("tab\t%1").arg(i);
        }
        Batch program(names);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QStringList log = program.EncryptAll();
        const qsizetype at = log.indexOf("message Зашифровано файлов: 1 из 8.");
        QVERIFY2(at >= 0, qPrintable(log.join('|')));
        const QStringList info = log[at + 1].mid(5).split('\n');
        QCOMPARE(info.size(), 6);
        QCOMPARE(info.last(), QString("…и ещё 2 (весь список — в подробностях)."));
        QVERIFY(log[at + 2].startsWith("details "));
        QCOMPARE(log[at + 2].mid(8).split('\n').size(), 7);
        QCOMPARE(log[at + 3], QString("icon warning"));
    }

    // Names the command line left out count among the request's files and
    // are listed with them; the request is then not all done.
    void refusedNamesAreListedInTheSummary() {
        Batch program({"a"});
        if (QTest::currentTestFailed()) {
            return;
        }
        program.ui.dialogs.folderAnswers = {program.Path("out")};
        const StartRequest request{StartRequest::Mode::Encrypt,
                                   PathsOf({program.files[0]}),
                                   {"«gone»: такого файла нет."}};
        QCOMPARE(RunStartRequest(program.Running(), request), kNotAllDoneExit);
        const QStringList log = program.ui.TakeLog();
        QVERIFY2(log.contains("message Зашифровано файлов: 1 из 2."), qPrintable(log.join('|')));
        QVERIFY(log.contains("info «gone»: такого файла нет."));
        QCOMPARE(Entries(program.Path("out")), QStringList{"a.enc"});
    }

    // A request handed over while an action runs (here, while the pass
    // phrase is asked for) waits, said in a small window, and runs after it,
    // never inside it; each gets its own answer.
    void aRequestHandedOverDuringAnActionWaitsItsTurn() {
        Batch program({"a", "b", "c"});
        if (QTest::currentTestFailed()) {
            return;
        }
        program.Restart();
        RequestQueue queue(program.Running());
        int first = -1;
        int second = -1;
        bool noticeShown = false;
        program.ui.forms.scripts = {[&](QDialog& form) {
            queue.Add({StartRequest::Mode::Encrypt, PathsOf({program.files[2]}), {}},
                      [&](int status) { second = status; });
            QTRY_VERIFY(program.Form1()->findChild<QLabel*>("QueueNotice") != nullptr &&
                        program.Form1()->findChild<QLabel*>("QueueNotice")->isVisible());
            noticeShown = program.Form1()
                              ->findChild<QLabel*>("QueueNotice")
                              ->text()
                              .startsWith("Запросов в очереди: 1.");
            program.ConfirmPassPhrase(kPassPhrase)(form);
        }};
        program.ui.dialogs.folderAnswers = {program.Path("out")};
        program.ui.dialogs.saveAnswers = {program.Out("c.enc")};
        queue.Add({StartRequest::Mode::Encrypt, PathsOf({program.files[0], program.files[1]}), {}},
                  [&](int status) { first = status; });
        QTRY_COMPARE(second, 0);
        QCOMPARE(first, 0);
        QVERIFY(noticeShown);
        QVERIFY(!program.Form1()->findChild<QLabel*>("QueueNotice")->isVisible());
        const QStringList log = program.ui.TakeLog();
        // The second starts once the first has said how it went.
        QVERIFY2(log.indexOf("message Зашифровано файлов: 2 из 2.") <
                     log.indexOf("save-dialog " + program.In("c") + ".enc"),
                 qPrintable(log.join('|')));
        QCOMPARE(Entries(program.Path("out")), (QStringList{"a.enc", "b.enc", "c.enc"}));
    }

    // The same while a batch's file is being encrypted (long work off the
    // window's thread): the request waits for the whole batch.
    void aRequestHandedOverDuringLongWorkWaitsForTheBatch() {
        Batch program({"a", "b", "c"}, 1 << 20);
        if (QTest::currentTestFailed()) {
            return;
        }
        program.State().cipherObject->blockSize = 65536;
        RequestQueue queue(program.Running());
        std::atomic<bool> added{false};
        int second = -1;
        bool noticeShown = false;
        // The first file's encryption is held until the request is in.
        program.longWork.onReport = [&added](const QString& description, uint64_t, uint64_t,
                                             const Progress&) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (description.startsWith("Шифровка файла (файл 1") && !added &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        QTimer handOver;
        QObject::connect(&handOver, &QTimer::timeout, [&] {
            if (!added && program.longWork.Running()) {
                queue.Add({StartRequest::Mode::Encrypt, PathsOf({program.files[2]}), {}},
                          [&](int status) { second = status; });
                added = true;
            } else if (added && second == -1) {
                const auto* notice = program.Form1()->findChild<QLabel*>("QueueNotice");
                noticeShown = noticeShown || (notice != nullptr && notice->isVisible());
            }
        });
        handOver.start(5);
        program.ui.dialogs.saveAnswers = {program.Out("c.enc")};
        program.ui.dialogs.folderAnswers = {program.Path("out")};
        program.Form1()->EncryptFiles({program.files[0], program.files[1]});
        QVERIFY(added);
        QCOMPARE(second, -1);  // not inside the batch
        QTRY_COMPARE(second, 0);
        program.longWork.onReport = nullptr;
        QVERIFY(noticeShown);
        QCOMPARE(Entries(program.Path("out")), (QStringList{"a.enc", "b.enc", "c.enc"}));
    }

    // Bare files: what the log knows is decrypted, the rest encrypted; one
    // file of a kind runs the single action, its dialogs answered as by a drop.
    void bareFilesAreDecryptedWhenOnRecordAndEncryptedOtherwise() {
        Batch program({"a", "b"});
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(program.Encrypt(program.files[0], program.Out("a.enc")), outcome::kEncrypted);
        program.ui.dialogs.saveAnswers = {program.Out("a"), program.Out("b.enc")};
        QCOMPARE(
            RunStartRequest(
                program.Running(),
                {StartRequest::Mode::Auto, PathsOf({program.files[1], program.Out("a.enc")}), {}}),
            0);
        const QStringList log = program.ui.TakeLog();
        QVERIFY(log.contains(outcome::kDecrypted));
        QVERIFY(log.indexOf(outcome::kDecrypted) < log.indexOf(outcome::kEncrypted));
        QCOMPARE(log.filter("open-dialog").size(), 0);
        QCOMPARE(ReadFile(program.Out("a")), program.contents[0]);
        QCOMPARE(program.Records(), 2);
        QVERIFY(QFile::exists(program.Out("b.enc")));
    }
};

QTEST_MAIN(BatchTest)
#include "test_batch.moc"
