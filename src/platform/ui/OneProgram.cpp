#include "platform/ui/OneProgram.hpp"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QVariant>
#include <QtEndian>
#include <chrono>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A start that finds the first program neither listening nor gone (it is
// starting or closing) tries again this long before it runs on its own.
constexpr auto kMeetFor = std::chrono::seconds(15);
constexpr auto kRetryEvery = std::chrono::milliseconds(50);
constexpr int kConnectMilliseconds = 2000;
// Only the same user reaches the socket; this keeps a mistaken peer from
// making the program hold a huge buffer.
constexpr quint32 kLargestRequest = 64u << 20;
constexpr char kTaken = 'T';

QByteArray Framed(const QByteArray& payload) {
    QByteArray framed(4, '\0');
    qToBigEndian(static_cast<quint32>(payload.size()), framed.data());
    return framed + payload;
}

// The name shared by every start of the program with this key folder.
QString NameFor(const Path& keyFolder) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(keyFolder.Bytes()),
                                                     QCryptographicHash::Sha256);
    return QStringLiteral("OrloBrimvault-") + QString::fromLatin1(hash.toHex().left(16));
}

}  // namespace

OneProgram::Answer::Answer(QLocalSocket* socket) : socket_(socket) {}

void OneProgram::Answer::operator()(int status) const {
    if (socket_.isNull() || socket_->state() != QLocalSocket::ConnectedState) {
        return;
    }
    QByteArray number(4, '\0');
    qToBigEndian(static_cast<qint32>(status), number.data());
    socket_->write(number);
    socket_->flush();
    socket_->disconnectFromServer();
}

OneProgram::OneProgram(const Path& keyFolder, const Path& runtimeFolder) {
    if (!runtimeFolder.Empty() && !keyFolder.Empty()) {
        const QByteArray name = QFile::encodeName(NameFor(keyFolder));
        socketPath_ = runtimeFolder / (name + ".socket").toStdString();
        lockPath_ = runtimeFolder / (name + ".lock").toStdString();
    }
}

OneProgram::~OneProgram() {
    StopListening();
}

Path OneProgram::RuntimeFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? Path() : Path(QFile::encodeName(folder).toStdString());
}

std::optional<int> OneProgram::HandOverOrClaim(const QByteArray& request) {
    if (lockPath_.Empty()) {
        return std::nullopt;
    }
    const Clock::time_point giveUp = Clock::now() + kMeetFor;
    for (;;) {
        auto claim = std::make_unique<ExclusiveLock>(lockPath_, [] { return false; });
        if (claim->IsHeld()) {
            claim_ = std::move(claim);
            return std::nullopt;
        }
        if (!claim->GaveUp()) {
            return std::nullopt;  // no lock can be made here: on its own
        }
        bool taken = false;
        if (const std::optional<int> answer = TryHandOver(request, taken)) {
            return answer;
        }
        if (taken) {
            return 1;  // taken, then gone without an answer: nothing is known
        }
        if (Clock::now() >= giveUp) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kRetryEvery);
    }
}

std::optional<int> OneProgram::TryHandOver(const QByteArray& request, bool& taken) const {
    QLocalSocket socket;
    socket.connectToServer(QFile::decodeName(QByteArray::fromStdString(socketPath_.Bytes())));
    if (!socket.waitForConnected(kConnectMilliseconds)) {
        return std::nullopt;
    }
    socket.write(Framed(request));
    if (!socket.waitForBytesWritten(kConnectMilliseconds)) {
        return std::nullopt;
    }
    // Taken as soon as the first program's window thread runs its events,
    // which it does during long work and dialogs too. However long that
    // takes, the request is not sent again: a program that is gone or
    // closing drops the connection, and only then is it tried anew.
    QByteArray reply;
    while (reply.isEmpty()) {
        if (!socket.waitForReadyRead(-1)) {
            return std::nullopt;  // closing or gone: not taken
        }
        reply += socket.readAll();
    }
    if (reply.front() != kTaken) {
        return std::nullopt;
    }
    taken = true;
    // The answer comes when the request has run, which may take as long as
    // the user's work.
    while (reply.size() < 5 && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(-1))) {
        reply += socket.readAll();
    }
    if (reply.size() < 5) {
        return std::nullopt;
    }
    return qFromBigEndian<qint32>(reply.constData() + 1);
}

bool OneProgram::Listen(Take take) {
    if (claim_ == nullptr) {
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = QFile::decodeName(QByteArray::fromStdString(socketPath_.Bytes()));
    // The claim is this program's: a socket left there is a dead program's.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        server_.reset();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this, take = std::move(take)] {
                         while (QLocalSocket* socket = server_->nextPendingConnection()) {
                             QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                              &QObject::deleteLater);
                             QObject::connect(socket, &QLocalSocket::readyRead, socket,
                                              [this, socket, take] { Read(socket, take); });
                             Read(socket, take);
                         }
                     });
    return true;
}

void OneProgram::Read(QLocalSocket* socket, const Take& take) {
    // A start that has gone asks for nothing any more.
    if (socket->property("taken").toBool() || socket->bytesAvailable() < 4 ||
        socket->state() != QLocalSocket::ConnectedState) {
        return;
    }
    char length[4];
    socket->peek(length, 4);
    const quint32 size = qFromBigEndian<quint32>(length);
    if (size > kLargestRequest) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(size)) {
        return;
    }
    socket->read(4);
    const QByteArray request = socket->read(size);
    socket->setProperty("taken", true);
    socket->write(&kTaken, 1);
    socket->flush();
    take(request, Answer(socket));
}

void OneProgram::StopListening() {
    if (server_) {
        // The socket's name goes now; the connections taken stay until
        // answered.
        server_->close();
    }
    claim_.reset();
}

}  // namespace platform
