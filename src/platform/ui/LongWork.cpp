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

// Characters, not pointers to them: the table is read-only data, with no
// addresses to fix up at load.
constexpr char kUnits[][8] = {"Б", "КБ", "МБ", "ГБ", "ТБ"};

QString DataSize(double bytes) {
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    const QString unitName = QString::fromUtf8(static_cast<const char*>(kUnits[unit]));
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

// A step's own progress window, shown once the step has lasted; the keyboard
// goes back where it was when the window goes.
class StepWindow {
public:
    StepWindow(QWidget* owner, const QString& description, const QString& fileName,
               bool cancellable, Progress& progress)
        : owner_(owner),
          description_(description),
          fileName_(fileName),
          cancellable_(cancellable),
          progress_(progress) {}

    // Brings the window up to `done` of `total`, showing it first once due;
    // shown, it is the one window that takes input.
    void Refresh(InputBlock& block, uint64_t done, uint64_t total) {
        const Clock::time_point now = Clock::now();
        if (!window_ && now - started_ >= kShowAfter) {
            window_ = std::make_unique<ProgressWindow>(owner_, description_, fileName_,
                                                       cancellable_, progress_);
            block.Allow(window_.get());
            focusReturn_.emplace(owner_);
            window_->show();
            window_->TakeKeyboard();
        }
        if (window_) {
            window_->Refresh(done, total, now);
        }
    }

private:
    QWidget* owner_;
    const QString& description_;
    const QString& fileName_;
    bool cancellable_;
    Progress& progress_;
    const Clock::time_point started_ = Clock::now();
    std::optional<ModalFocusReturn> focusReturn_;  // once the window shows
    std::unique_ptr<ProgressWindow> window_;       // goes before the focus returns
};

}  // namespace

// What one step of long work shares between the two threads.
struct LongWork::Step {
    Progress progress;
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> finished{false};
    QPointer<QWidget> closeWhenDone;
};

// The batch's window and its counts, on the window's thread; the bytes of the
// step running now are read from its Run.
struct BatchProgress::State {
    State(LongWork& work, QWidget* parent, const QString& what, qsizetype count, uint64_t bytes)
        : longWork(work), owner(parent), description(what), files(count), totalBytes(bytes) {}

    LongWork& longWork;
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
        const LongWork::Step* current = longWork.current_;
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

BatchProgress::BatchProgress(LongWork& longWork, QWidget* owner, const QString& description,
                             qsizetype files, uint64_t totalBytes)
    : state_(std::make_unique<State>(longWork, owner, description, files, totalBytes)) {
    state_->refresh.setInterval(kRefreshMilliseconds);
    QObject::connect(&state_->refresh, &QTimer::timeout,
                     [state = state_.get()] { state->Refresh(); });
    state_->refresh.start();
    longWork.batch_ = state_.get();
}

BatchProgress::~BatchProgress() {
    state_->longWork.batch_ = nullptr;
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

void LongWork::Run(QWidget* owner, const QString& description, const QString& fileName,
                   bool cancellable, const std::function<void(Progress&)>& work) {
    Step step;
    step.progress.onBlock = [&step](uint64_t done, uint64_t total) {
        step.done.store(done, std::memory_order_relaxed);
        step.total.store(total, std::memory_order_relaxed);
    };
    Step* const outer = std::exchange(current_, &step);
    const std::exception_ptr error = Wait(step, owner, description, fileName, cancellable, work);
    current_ = outer;
    if (batch_ != nullptr) {
        batch_->doneBefore += step.done.load(std::memory_order_relaxed);
    }

    if (step.closeWhenDone) {
        // Queued, so that the window closes once the handler has gone.
        QMetaObject::invokeMethod(step.closeWhenDone.data(), &QWidget::close, Qt::QueuedConnection);
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if (step.closeWhenDone) {
        throw ClosedDuringWork{};
    }
}

std::exception_ptr LongWork::Wait(Step& step, QWidget* owner, const QString& description,
                                  const QString& fileName, bool cancellable,
                                  const std::function<void(Progress&)>& work) {
    InputBlock block;
    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work(step.progress);
        } catch (...) {
            error = std::current_exception();
        }
        step.finished.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    StepWindow window(owner, description, fileName, cancellable, step.progress);
    QTimer refresh;
    refresh.setInterval(kRefreshMilliseconds);
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (step.finished.load(std::memory_order_acquire)) {
            return;
        }
        if (batch_ != nullptr) {
            // The batch's window shows the work and is the one that takes input.
            block.Allow(batch_->window.get());
            return;
        }
        window.Refresh(block, step.done.load(std::memory_order_relaxed),
                       step.total.load(std::memory_order_relaxed));
    });
    refresh.start();
    if (!step.finished.load(std::memory_order_acquire)) {
        loop.exec();
    }
    if (!step.finished.load(std::memory_order_acquire)) {
        // The loop was ended from outside: the program is quitting.
        step.progress.cancelRequested.store(true);
    }
    worker.join();
    refresh.stop();
    return error;
}

bool LongWork::CloseAfterWork(QWidget* window) {
    if (current_ == nullptr) {
        return false;
    }
    current_->closeWhenDone = window;
    current_->progress.cancelRequested.store(true);
    return true;
}

}  // namespace platform
