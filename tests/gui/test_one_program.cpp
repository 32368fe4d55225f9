#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cstring>
#include <memory>
#include <optional>

#include "app/CommandLine.hpp"
#include "platform/ui/OneProgram.hpp"

// One running program per user and key folder: later starts hand their
// requests over and get its answer; a dead program's socket and a closing
// program stand in nobody's way.
namespace {

Path PathOf(const QString& name) {
    return Path(QFile::encodeName(name).toStdString());
}

// A later start, on a thread of its own (it blocks until answered).
class LaterStart {
public:
    LaterStart(const Path& keyFolder, const Path& runtime, QByteArray request) {
        thread_.reset(QThread::create([this, keyFolder, runtime, request] {
            platform::OneProgram start(keyFolder, runtime);
            answer_ = start.HandOverOrClaim(request);
            claimed_ = start.Claimed();
        }));
        thread_->start();
    }
    ~LaterStart() { thread_->wait(); }
    bool Finished() const { return thread_->isFinished(); }
    std::optional<int> Answer() const { return answer_; }
    bool Claimed() const { return claimed_; }

private:
    std::unique_ptr<QThread> thread_;
    std::optional<int> answer_;
    bool claimed_ = false;
};

// A socket file nobody listens on, as a killed program leaves it.
bool LeaveDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

}  // namespace

class OneProgramTest : public QObject {
    Q_OBJECT
private slots:
    void laterStartsHandTheirRequestsToTheFirst() {
        QTemporaryDir runtime;
        const Path run = PathOf(runtime.path());
        platform::OneProgram first(Path("/keys/one"), run);
        QVERIFY(!first.HandOverOrClaim("mine").has_value());
        QVERIFY(first.Claimed());
        QList<QByteArray> taken;
        QVERIFY(first.Listen(
            [&](const QByteArray& request, const platform::OneProgram::Answer& answer) {
                taken << request;
                answer(static_cast<int>(request.size()));
            }));

        LaterStart later(Path("/keys/one"), run, "four");
        QTRY_VERIFY(later.Finished());
        QCOMPARE(later.Answer(), std::optional<int>(4));
        QVERIFY(!later.Claimed());
        QCOMPARE(taken, QList<QByteArray>{"four"});

        // Another key folder is another program: it starts on its own.
        LaterStart other(Path("/keys/two"), run, "x");
        QTRY_VERIFY(other.Finished());
        QVERIFY(!other.Answer().has_value());
        QVERIFY(other.Claimed());
    }

    // Two starts at once: exactly one becomes the program, and the other's
    // request reaches it.
    void twoStartsAtOnceMeetOneProgram() {
        QTemporaryDir runtime;
        const Path run = PathOf(runtime.path());
        platform::OneProgram one(Path("/keys"), run);
        platform::OneProgram two(Path("/keys"), run);
        std::optional<int> answers[2];
        std::unique_ptr<QThread> threads[2];
        platform::OneProgram* starts[2] = {&one, &two};
        for (int i = 0; i < 2; ++i) {
            threads[i].reset(QThread::create(
                [&answers, &starts, i] { answers[i] = starts[i]->HandOverOrClaim("hello"); }));
        }
        for (const auto& thread : threads) {
            thread->start();
        }
        QTRY_VERIFY(threads[0]->isFinished() || threads[1]->isFinished());
        const int first = threads[0]->isFinished() ? 0 : 1;
        QVERIFY(starts[first]->Claimed());
        QVERIFY(!answers[first].has_value());
        QVERIFY(starts[first]->Listen(
            [](const QByteArray& request, const platform::OneProgram::Answer& answer) {
                answer(request == "hello" ? 9 : 0);
            }));
        QTRY_VERIFY(threads[1 - first]->isFinished());
        QCOMPARE(answers[1 - first], std::optional<int>(9));
        QVERIFY(!starts[1 - first]->Claimed());
    }

    // A request may wait long for its answer (the user's work); the start
    // waits as long, and a program that ends first answers it as not done.
    void anAnswerMayComeLate() {
        QTemporaryDir runtime;
        const Path run = PathOf(runtime.path());
        platform::OneProgram first(Path("/keys"), run);
        QVERIFY(!first.HandOverOrClaim({}).has_value());
        std::optional<platform::OneProgram::Answer> owed;
        QVERIFY(first.Listen(
            [&](const QByteArray&, const platform::OneProgram::Answer& answer) { owed = answer; }));
        LaterStart later(Path("/keys"), run,
                         EncodeRequest({StartRequest::Mode::Auto, {Path("/a")}, {}}));
        QTRY_VERIFY(owed.has_value());
        QTest::qWait(300);
        QVERIFY(!later.Finished());
        (*owed)(kNotAllDoneExit);
        QTRY_VERIFY(later.Finished());
        QCOMPARE(later.Answer(), std::optional<int>(kNotAllDoneExit));
    }

    // A killed program's socket is taken over; a program that stopped
    // listening (it is closing) leaves the place to the next start.
    void deadAndClosingProgramsStandInNobodysWay() {
        QTemporaryDir runtime;
        const Path run = PathOf(runtime.path());
        {
            platform::OneProgram probe(Path("/keys"), run);
            QVERIFY(!probe.HandOverOrClaim({}).has_value());
            probe.StopListening();
        }
        QDir folder(runtime.path());
        // The socket's name as the program makes it: learnt from a listener.
        platform::OneProgram listener(Path("/keys"), run);
        QVERIFY(!listener.HandOverOrClaim({}).has_value());
        QVERIFY(listener.Listen(
            [](const QByteArray&, const platform::OneProgram::Answer& a) { a(0); }));
        const QStringList sockets = folder.entryList({"*.socket"}, QDir::System);
        QCOMPARE(sockets.size(), 1);
        listener.StopListening();
        QVERIFY(!folder.exists(sockets[0]));

        QVERIFY(LeaveDeadSocket(folder.filePath(sockets[0])));
        platform::OneProgram next(Path("/keys"), run);
        QVERIFY(!next.HandOverOrClaim({}).has_value());
        QVERIFY(next.Listen(
            [](const QByteArray&, const platform::OneProgram::Answer& answer) { answer(5); }));
        LaterStart later(Path("/keys"), run, "r");
        QTRY_VERIFY(later.Finished());
        QCOMPARE(later.Answer(), std::optional<int>(5));
    }

    // What travels between the starts: every field, and nothing else read
    // as a request.
    void requestsTravelWhole() {
        const StartRequest sent{StartRequest::Mode::Decrypt,
                                {Path("/a/b c"), Path(std::string("/bytes\xff\x01", 8))},
                                {"«x»: такого файла нет."}};
        const std::optional<StartRequest> got = DecodeRequest(EncodeRequest(sent));
        QVERIFY(got.has_value());
        QCOMPARE(got->mode, sent.mode);
        QVERIFY(got->files == sent.files);
        QCOMPARE(got->refused, sent.refused);
        QByteArray bytes = EncodeRequest(sent);
        QVERIFY(!DecodeRequest(bytes.left(bytes.size() - 1)).has_value());
        QVERIFY(!DecodeRequest(bytes + "x").has_value());
        QVERIFY(!DecodeRequest("junk").has_value());
        QVERIFY(!DecodeRequest(EncodeRequest({StartRequest::Mode::Encrypt, {Path("relative")}, {}}))
                     .has_value());
    }
};

QTEST_MAIN(OneProgramTest)
#include "test_one_program.moc"
