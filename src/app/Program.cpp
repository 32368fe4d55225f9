#include "app/Program.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "app/ABOUT.hpp"
#include "app/Actions.hpp"
#include "app/Unit1.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "platform/file/File.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/Fonts.hpp"
#include "platform/ui/OneProgram.hpp"
#include "platform/ui/RunHandler.hpp"

Program::Program(const platform::Desktop& desktop, const Path& programFolder,
                 LongWorkRunner& longWork, RandomSource& random)
    : desktop_(desktop),
      longWork_(longWork),
      mainWindow_(std::make_unique<TForm1>(state, desktop, programFolder, longWork, random)) {
    Form1 = mainWindow_.get();
    AboutBox = new TAboutBox(*desktop.webLink, Form1);
    Form2 = new TForm2(state, *desktop.dialogs, Form1);
    Form3 = new TForm3(state, *desktop.dialogs, longWork, random, Form1);
    actions_ = std::make_unique<Actions>(ActionParts{
        state, *desktop.dialogs, *desktop.forms, *desktop.webLink, Form1->MediaPlayer1, longWork,
        random,
        ActionWindows{Form1, Form1->BitBtn1, Form1->BitBtn3, Form1->BitBtn4, Form1->OpenDialog1,
                      Form1->SaveDialog1, *Form2, *Form3, *AboutBox}});
    Form1->UseActions(*actions_);
    QObject::connect(AboutBox->BackupButton, &QPushButton::clicked, AboutBox, [this] {
        platform::RunHandler(*desktop_.dialogs, [this] { actions_->BackUpKeyAndLog(AboutBox); });
    });
    // Without the forms' own fonts no text may be cut: the dialogs are the
    // main window's children and are fitted with it.
    platform::FitTexts(*Form1);
}

Program::~Program() = default;

int RunStartRequest(Program& program, const StartRequest& request) {
    if (request.mode == StartRequest::Mode::None ||
        (request.files.empty() && request.refused.isEmpty())) {
        return 0;
    }
    const std::vector<Path>& files = request.files;
    const AppState& state = program.state;
    Actions& actions = program.TheActions();
    bool done = false;
    platform::RunHandler(*program.Ui().dialogs, [&] {
        // The files need the key, loaded as "Ключ" loads it. A key that
        // "Ключ" has just created is not loaded yet: "Ключ" runs once more
        // to load it. When that ends without a key, so does the request.
        if (!state.keyLoaded) {
            const bool hadKeyFile = !platform::NoFileAt(state.keyFilePath);
            actions.Key();
            if (!hadKeyFile && !state.keyLoaded && !platform::NoFileAt(state.keyFilePath)) {
                actions.Key();
            }
            if (!state.keyLoaded) {
                return;
            }
        }
        switch (request.mode) {
            case StartRequest::Mode::Encrypt:
                done = actions.EncryptFiles(files, request.refused);
                break;
            case StartRequest::Mode::Decrypt:
                done = actions.DecryptFiles(files, request.refused);
                break;
            case StartRequest::Mode::Auto:
                done = actions.EncryptOrDecryptFiles(files, request.refused);
                break;
            case StartRequest::Mode::None:
                break;
        }
    });
    return done ? 0 : kNotAllDoneExit;
}

RequestQueue::RequestQueue(Program& program)
    : program_(program), retry_(std::make_unique<QTimer>()) {
    // Work in the way is waited out by looking again now and then: it ends
    // in nested event loops, which announce nothing.
    retry_->setInterval(200);
    QObject::connect(retry_.get(), &QTimer::timeout, [this] { Pump(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, retry_.get(),
                     [this] { quitting_ = true; });
}

RequestQueue::~RequestQueue() {
    retry_->stop();
    for (const Entry& entry : waiting_) {
        entry.answer(kNotAllDoneExit);
    }
}

void RequestQueue::Add(StartRequest request, std::function<void(int)> answer) {
    TForm1& window = *program_.Form1;
    // Brought forward for every start, one that asks for nothing too; a
    // dialog it shows stays on top, where the keyboard is.
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.raise();
    QWidget* front = QApplication::activeModalWidget();
    if (front == nullptr) {
        front = &window;
    }
    front->raise();
    front->activateWindow();
    if (request.mode == StartRequest::Mode::None) {
        answer(0);
        return;
    }
    waiting_.push_back({std::move(request), std::move(answer)});
    // Run from the event loop, never inside whatever handed it over.
    QTimer::singleShot(0, program_.Form1, [this] { Pump(); });
}

bool RequestQueue::Busy() const {
    return running_ || program_.TheActions().Running() || program_.LongWork().Running() ||
           QApplication::activeModalWidget() != nullptr;
}

void RequestQueue::Pump() {
    // A program that is ending starts nothing more: what waits is answered
    // as not done when the queue goes.
    if (QCoreApplication::closingDown() || quitting_) {
        retry_->stop();
        return;
    }
    if (waiting_.empty()) {
        retry_->stop();
        ShowWaiting();
        return;
    }
    if (Busy()) {
        retry_->start();
        ShowWaiting();
        return;
    }
    retry_->stop();
    Entry entry = std::move(waiting_.front());
    waiting_.pop_front();
    ShowWaiting();
    running_ = true;
    const int status = RunStartRequest(program_, entry.request);
    running_ = false;
    entry.answer(status);
    if (!waiting_.empty()) {
        QTimer::singleShot(0, program_.Form1, [this] { Pump(); });
    }
}

void RequestQueue::ShowWaiting() {
    const qsizetype count = running_ || Busy() ? Waiting() : 0;
    if (count == 0) {
        if (notice_) {
            notice_->hide();
        }
        return;
    }
    if (!notice_) {
        // A window of its own beside the main one: the work in the way may
        // be a dialog or a progress window, and this shows over neither.
        notice_ = std::make_unique<QLabel>(program_.Form1, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        notice_->setObjectName(QStringLiteral("QueueNotice"));
        notice_->setWindowTitle(kApplicationTitle);
        notice_->setMargin(8);
        notice_->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    const QString text = QStringLiteral(
                             "Запросов в очереди: %1.\nОни будут выполнены по порядку, когда "
                             "закончится текущая работа.")
                             .arg(count);
    notice_->setText(text);
    notice_->setAccessibleName(text);
    notice_->adjustSize();
    const QRect frame = program_.Form1->frameGeometry();
    notice_->move(frame.left(), frame.bottom() + 8);
    notice_->show();
}

int RunProgram(QApplication& app, const platform::Desktop& desktop, const Path& programFolder,
               RandomSource& random, const StartRequest& request,
               const std::function<void(Program*)>& watch, platform::OneProgram* one) {
    ThreadedLongWork longWork;
    std::optional<Program> program;
    std::optional<RequestQueue> queue;
    // Until the start's own request has run: a program closed before is not
    // done with it.
    int status = request.mode == StartRequest::Mode::None ? 0 : kNotAllDoneExit;
    // An error escaping start-up ends up in the error box like one in a handler.
    platform::RunHandler(*desktop.dialogs, [&] {
        QApplication::setApplicationName(kApplicationTitle);
        program.emplace(desktop, programFolder, longWork, random);
        if (watch) {
            watch(&*program);
        }
        program->Form1->show();
        queue.emplace(*program);
        if (one != nullptr) {
            one->Listen(
                [&queue](const QByteArray& bytes, const platform::OneProgram::Answer& answer) {
                    if (std::optional<StartRequest> handed = DecodeRequest(bytes)) {
                        queue->Add(std::move(*handed), answer);
                    } else {
                        answer(kCommandLineErrorExit);
                    }
                });
            // Once the window is closed, a new start is a new program's.
            QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app,
                             [one] { one->StopListening(); });
        }
        // Once the window is up and its events flow, as a drop would be.
        QTimer::singleShot(0, program->Form1, [&] {
            queue->Add(request, [&status](int result) { status = result; });
        });
        app.exec();
    });
    if (one != nullptr) {
        one->StopListening();
    }
    queue.reset();
    if (watch) {
        watch(nullptr);
    }
    program.reset();
    return status;
}
