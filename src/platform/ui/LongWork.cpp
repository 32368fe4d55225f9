#include "platform/ui/LongWork.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "platform/ui/Accessibility.hpp"
#include "platform/ui/LongWorkTesting.hpp"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Work shorter than this looks exactly as if it ran on the window's thread.
constexpr auto kShowAfter = std::chrono::milliseconds(500);
constexpr int kRefreshMilliseconds = 100;
// What a screen reader sees of the window changes no more often than this:
// under a flood of changes it falls behind and drops the announcements and
// the result that follows the work.
constexpr auto kTellEvery = std::chrono::seconds(1);
// The speed is taken over the last few seconds, so it follows the disk and
// the cache rather than the whole run's average.
constexpr double kSpeedSeconds = 3.0;

QString Number(double value) {
    return QLocale(QLocale::Russian).toString(value, 'f', 1);
}

QString DataSize(double bytes) {
    static const char* const kUnits[] = {"Б", "КБ", "МБ", "ГБ", "ТБ"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    const QString unitName = QString::fromUtf8(kUnits[unit]);
    return unit == 0 ? QString::number(static_cast<qint64>(bytes)) + u' ' + unitName
                     : Number(bytes) + u' ' + unitName;
}

QString Duration(double seconds) {
    const auto whole = static_cast<qint64>(std::ceil(seconds));
    if (whole < 60) {
        return QString::fromUtf8("%1 с").arg(whole);
    }
    if (whole < 3600) {
        return QString::fromUtf8("%1 мин %2 с")
            .arg(whole / 60)
            .arg(whole % 60, 2, 10, QLatin1Char('0'));
    }
    return QString::fromUtf8("%1 ч %2 мин")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'));
}

// What one run of long work shares between the two threads.
struct Run {
    Progress progress;
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> finished{false};
    QPointer<QWidget> closeWhenDone;
};

Run* current = nullptr;
ReportHook reportHook;
BatchProgress::State* currentBatch = nullptr;

// The progress window: what is being done, the file, the bytes done, the
// speed and the time left, and the cancel button. Its close box and Escape
// cancel as the button does.
class ProgressWindow : public QDialog {
public:
    // `stopping` is what the window says once "Отмена" was pressed.
    ProgressWindow(QWidget* owner, const QString& description, const QString& fileName,
                   bool cancellable, Progress& progress,
                   const QString& stopping = QString::fromUtf8("Остановка…"))
        : QDialog(owner), progress_(progress), cancellable_(cancellable), stopping_(stopping) {
        setObjectName(QStringLiteral("ProgressWindow"));
        setWindowTitle(QApplication::applicationName());
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        setAccessibleName(description);
        setAccessibleDescription(fileName);

        auto* what = new QLabel(description, this);
        what->setObjectName(QStringLiteral("Description"));
        file_ = new QLabel(this);
        file_->setObjectName(QStringLiteral("FileName"));
        file_->setTextFormat(Qt::PlainText);
        file_->setMinimumWidth(1);
        fileName_ = fileName;
        bar_ = new WordedProgressBar(this);
        bar_->setObjectName(QStringLiteral("Bar"));
        bar_->setRange(0, kBarSteps);
        bar_->setValue(0);
        bar_->setAccessibleName(QString::fromUtf8("Выполнено"));
        status_ = new QLabel(QString::fromUtf8("Скорость: —    Осталось: —"), this);
        status_->setObjectName(QStringLiteral("Status"));
        // Named, the label's rewrites are not sent as they are shown; its
        // name follows them when the window tells.
        status_->setAccessibleName(status_->text());
        cancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
        cancel_->setObjectName(QStringLiteral("CancelButton"));
        cancel_->setAccessibleName(QString::fromUtf8("Отмена"));
        cancel_->setAccessibleDescription(QString::fromUtf8("Остановить работу"));
        cancel_->setEnabled(cancellable);
        cancel_->setAutoDefault(false);
        connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
        // In the window beneath when it shows: a screen reader says a
        // notification in a dialog after the dialog's name and labels,
        // every time.
        QWidget* beneath = owner != nullptr ? owner->window() : nullptr;
        notice_ = new SpokenNotice(beneath != nullptr && beneath->isVisible() ? beneath : this);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(what);
        layout->addWidget(file_);
        layout->addWidget(bar_);
        layout->addWidget(status_);
        layout->addLayout(buttons);
        setFixedWidth(400);
        SetFile(fileName);
        setFixedHeight(sizeHint().height());
    }

    // Shown at once, told with the next news.
    void SetFile(const QString& fileName) {
        if (fileName == fileName_ && !file_->text().isEmpty()) {
            return;
        }
        fileName_ = fileName;
        file_->setText(file_->fontMetrics().elidedText(fileName_, Qt::ElideMiddle, 360));
        if (file_->accessibleName().isEmpty()) {
            file_->setAccessibleName(fileName_);
        }
    }

    // Keyboard users reach "Отмена" at once (Escape works too), even where no
    // window manager hands the focus over.
    void TakeKeyboard() {
        activateWindow();
        Focus()->setFocus(Qt::ActiveWindowFocusReason);
    }

    // Shows how far the work has come, as often as it is called; tells a
    // screen reader at most once a second.
    void Refresh(uint64_t done, uint64_t total, Clock::time_point now) {
        Show(done, total, now);
        // The first telling waits for the keyboard, which brings the
        // announcement of the work, unless it is slow to come.
        const bool due = told_ ? now - toldAt_ >= kTellEvery
                               : Focus()->hasFocus() || now - created_ >= kTellEvery;
        if (due) {
            Tell(done, total);
            told_ = true;
            toldAt_ = now;
        }
    }

    ~ProgressWindow() override { delete notice_; }

    void reject() override { Cancel(); }

private:
    static constexpr int kBarSteps = 1000;

    void Show(uint64_t done, uint64_t total, Clock::time_point now) {
        if (total == 0) {
            bar_->setRange(0, 0);  // nothing counted: a busy bar
            return;
        }
        bar_->setRange(0, kBarSteps);
        bar_->setValue(
            static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kBarSteps));
        amount_ = DataSize(static_cast<double>(done)) + QString::fromUtf8(" из ") +
                  DataSize(static_cast<double>(total));
        // The bar's format takes % for its own placeholders.
        bar_->setFormat(QString(amount_).replace(u'%', QStringLiteral("%%")));

        samples_.emplace_back(now, done);
        while (samples_.size() > 2 &&
               std::chrono::duration<double>(now - samples_.front().first).count() >
                   kSpeedSeconds) {
            samples_.pop_front();
        }
        if (cancelling_) {
            return;
        }
        const double seconds = std::chrono::duration<double>(now - samples_.front().first).count();
        const double bytes = static_cast<double>(done - samples_.front().second);
        if (seconds < 0.2 || bytes <= 0) {
            return;  // too little seen for an honest figure
        }
        const double speed = bytes / seconds;
        const QString left = Duration(static_cast<double>(total - done) / speed);
        status_->setText(
            QString::fromUtf8("Скорость: %1/с    Осталось: %2").arg(DataSize(speed), left));
        left_ = QString::fromUtf8(", осталось ") + left;
    }

    // Everything a screen reader reads of the window, brought up to what
    // it shows, each change one event.
    void Tell(uint64_t done, uint64_t total) {
        // It hears what is being done and to which file once the keyboard is
        // here (it speaks what happens where the focus is); the window's own
        // name may go unread when it comes and goes quickly.
        bool said = false;
        if (!announced_ && Focus()->hasFocus()) {
            announced_ = true;
            said = true;
            AnnounceOnce(Focus(), accessibleName() + QStringLiteral(": ") + fileName_);
        }
        if (file_->accessibleName() != fileName_) {
            file_->setAccessibleName(fileName_);
        }
        if (status_->accessibleName() != status_->text()) {
            status_->setAccessibleName(status_->text());
        }
        if (total == 0) {
            return;
        }
        bar_->Tell(amount_ + left_);
        // How far the work has come at each quarter, not at every telling;
        // a quarter passed between two tellings is said at the second, and
        // none in the telling that said what the work is: one would cut the
        // other short.
        const int quarter = static_cast<int>(done * 4 / total);
        if (!said && !cancelling_ && !left_.isEmpty() && quarter > announcedQuarter_ &&
            quarter < 4) {
            announcedQuarter_ = quarter;
            notice_->Say(QString::fromUtf8("Выполнено %1%: ").arg(quarter * 25) + amount_ + left_);
        }
    }

    // Where the keyboard is while the window shows.
    QWidget* Focus() { return cancel_->isEnabled() ? static_cast<QWidget*>(cancel_) : this; }

    void Cancel() {
        if (!cancellable_ || cancelling_) {
            return;
        }
        cancelling_ = true;
        progress_.cancelRequested.store(true);
        cancel_->setEnabled(false);
        status_->setText(stopping_);
    }

    Progress& progress_;
    bool cancellable_;
    QString stopping_;
    bool cancelling_ = false;
    QString fileName_;
    QLabel* file_;
    WordedProgressBar* bar_;
    QString amount_;  // "… из …"
    QString left_;    // ", осталось …" once known
    Clock::time_point created_ = Clock::now();
    bool told_ = false;
    Clock::time_point toldAt_;
    bool announced_ = false;
    int announcedQuarter_ = 0;
    QLabel* status_;
    QPushButton* cancel_;
    QPointer<SpokenNotice> notice_;  // gone with the window beneath, if first
    std::deque<std::pair<Clock::time_point, uint64_t>> samples_;
};

// While installed, user input (drops included) reaches no window but
// `allowed`, as under a modal dialog; painting, timers and the close box go on.
class InputBlock : public QObject {
public:
    InputBlock() { qApp->installEventFilter(this); }
    ~InputBlock() override { qApp->removeEventFilter(this); }
    void Allow(QWidget* window) { allowed_ = window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsInput(event->type())) {
            return false;
        }
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            return allowed_ == nullptr || widget->window() != allowed_;
        }
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            return allowed_ == nullptr || window != allowed_->windowHandle();
        }
        return false;
    }

private:
    static bool IsInput(QEvent::Type type) {
        switch (type) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            // A file dropped from another program must not start a second
            // action inside the running one.
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            default:
                return false;
        }
    }

    QPointer<QWidget> allowed_;
};

}  // namespace

// The batch's window and its counts, on the window's thread; the bytes of the
// step running now are read from its Run.
struct BatchProgress::State {
    QWidget* owner;
    QString description;
    qsizetype files;
    uint64_t totalBytes;
    uint64_t doneBefore = 0;  // by the steps that have ended
    QString fileLine;
    Progress stop;  // its cancelRequested is the user's "Отмена"
    std::unique_ptr<ProgressWindow> window;
    std::optional<ModalFocusReturn> focusReturn;
    Clock::time_point started = Clock::now();
    QTimer refresh;

    // Shown once a step has run half a second into the batch; kept between
    // steps so that it does not flicker from file to file.
    void Refresh() {
        const Clock::time_point now = Clock::now();
        if (!window && current != nullptr && now - started >= kShowAfter) {
            window = std::make_unique<ProgressWindow>(
                owner, description, fileLine, true, stop,
                QString::fromUtf8("Остановка после текущего файла…"));
            focusReturn.emplace(owner);
            window->show();
            window->TakeKeyboard();
        }
        if (window) {
            window->SetFile(fileLine);
            const uint64_t done =
                doneBefore +
                (current != nullptr ? current->done.load(std::memory_order_relaxed) : 0);
            window->Refresh(done, std::max(totalBytes, done), now);
        }
    }
};

BatchProgress::BatchProgress(QWidget* owner, const QString& description, qsizetype files,
                             uint64_t totalBytes)
    : state_(std::make_unique<State>()) {
    state_->owner = owner;
    state_->description = description;
    state_->files = files;
    state_->totalBytes = totalBytes;
    state_->refresh.setInterval(kRefreshMilliseconds);
    QObject::connect(&state_->refresh, &QTimer::timeout,
                     [state = state_.get()] { state->Refresh(); });
    state_->refresh.start();
    currentBatch = state_.get();
}

BatchProgress::~BatchProgress() {
    currentBatch = nullptr;
    state_->refresh.stop();
    state_->window.reset();
    state_->focusReturn.reset();
}

void BatchProgress::StartFile(qsizetype index, const QString& name) {
    state_->fileLine =
        QString::fromUtf8("Файл %1 из %2: %3").arg(index + 1).arg(state_->files).arg(name);
}

bool BatchProgress::StopRequested() const {
    return state_->stop.cancelRequested.load();
}

void RunLongWork(QWidget* owner, const QString& description, const QString& fileName,
                 bool cancellable, const std::function<void(Progress&)>& work) {
    Run run;
    const auto hook = reportHook;
    run.progress.onBlock = [&run, &hook, &description](uint64_t done, uint64_t total) {
        run.done.store(done, std::memory_order_relaxed);
        run.total.store(total, std::memory_order_relaxed);
        if (hook) {
            hook(description, done, total, run.progress);
        }
    };

    InputBlock block;
    QEventLoop loop;
    Run* const outer = std::exchange(current, &run);
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work(run.progress);
        } catch (...) {
            error = std::current_exception();
        }
        run.finished.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    std::optional<ModalFocusReturn> focusReturn;  // once the window shows
    std::unique_ptr<ProgressWindow> window;
    const Clock::time_point started = Clock::now();
    QTimer refresh;
    refresh.setInterval(kRefreshMilliseconds);
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (run.finished.load(std::memory_order_acquire)) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (currentBatch != nullptr) {
            // The batch's window shows the work and is the one that takes input.
            block.Allow(currentBatch->window.get());
            return;
        }
        if (!window && now - started >= kShowAfter) {
            window = std::make_unique<ProgressWindow>(owner, description, fileName, cancellable,
                                                      run.progress);
            block.Allow(window.get());
            focusReturn.emplace(owner);
            window->show();
            window->TakeKeyboard();
        }
        if (window) {
            window->Refresh(run.done.load(std::memory_order_relaxed),
                            run.total.load(std::memory_order_relaxed), now);
        }
    });
    refresh.start();
    if (!run.finished.load(std::memory_order_acquire)) {
        loop.exec();
    }
    if (!run.finished.load(std::memory_order_acquire)) {
        // The loop was ended from outside: the program is quitting.
        run.progress.cancelRequested.store(true);
    }
    worker.join();
    refresh.stop();
    window.reset();
    focusReturn.reset();
    current = outer;
    if (currentBatch != nullptr) {
        currentBatch->doneBefore += run.done.load(std::memory_order_relaxed);
    }

    if (run.closeWhenDone) {
        // Queued, so that the window closes once the handler has gone.
        QMetaObject::invokeMethod(run.closeWhenDone.data(), &QWidget::close, Qt::QueuedConnection);
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if (run.closeWhenDone) {
        throw ClosedDuringWork{};
    }
}

bool CloseAfterLongWork(QWidget* window) {
    if (current == nullptr) {
        return false;
    }
    current->closeWhenDone = window;
    current->progress.cancelRequested.store(true);
    return true;
}

bool LongWorkRunning() {
    return current != nullptr;
}

void SetReportHookForTesting(ReportHook hook) {
    reportHook = std::move(hook);
}

}  // namespace platform
