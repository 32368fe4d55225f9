#include "platform/ui/Accessibility.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include "platform/ui/AccessibleInterfaces.hpp"

// What reaches a screen reader of Qt's accessibility events.

namespace platform {

namespace {

// The property of a control that counts the QuietTextChanges holding it.
constexpr char kQuiet[] = "brimvaultQuietTextChanges";

bool IsTextChange(QAccessible::Event type) {
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
           type == QAccessible::TextUpdated;
}

bool IsSelectionOrCaret(QAccessible::Event type) {
    return type == QAccessible::TextSelectionChanged || type == QAccessible::TextCaretMoved;
}

// Stands between Qt's accessibility events and the platform's bridge, with
// what it remembers from one event to the next. One lives as long as the
// application, its child, from the first UseAccessibleControls.
class EventFilter : public QObject {
public:
    // Installs the filter, once, and keeps it in front of an update handler
    // installed since.
    static void Install() {
        if (installed_ == nullptr) {
            installed_ = new EventFilter(qApp);
        }
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&Filter);
        if (previous != &Filter) {
            installed_->next_ = previous;
        }
    }

    ~EventFilter() override {
        QAccessible::installUpdateHandler(next_);
        installed_ = nullptr;
    }

private:
    explicit EventFilter(QObject* application) : QObject(application) {
        setObjectName(QStringLiteral("AccessibleEventFilter"));
        // Factories installed later are asked first, so these come before Qt's.
        QAccessible::installFactory(&accessible::AccessibleControl);
        // The application's interface may have been made before, by Qt: it
        // goes, and the next one asked for is the program's.
        accessible::ForgetQtApplicationInterface();
    }

    // Qt calls its update handler as a plain function, which reaches the
    // filter through this: the one filter there is, or none once the
    // application has gone.
    static EventFilter* installed_;

    static void Filter(QAccessibleEvent* event) {
        if (installed_ != nullptr) {
            installed_->Pass(event);
        }
    }

    // Hands the event on: to the handler that was there before the filter,
    // else to the platform's bridge, which is what updateAccessibility calls
    // when no handler is installed.
    void Forward(QAccessibleEvent* event) {
        if (next_ != nullptr) {
            next_(event);
            return;
        }
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&Filter);
    }

    // Qt puts the typed and deleted characters of a masked edit into its text
    // events, and a screen reader speaks them; the events go on with each
    // character replaced by the mask (nothing for an edit that shows nothing).
    // The program's own quiet rewrites send no text or caret event at all.
    void Pass(QAccessibleEvent* event) {
        if (Withheld(*event)) {
            return;
        }
        auto* edit = qobject_cast<QLineEdit*>(event->object());
        if (edit == nullptr || edit->echoMode() == QLineEdit::Normal ||
            !IsTextChange(event->type())) {
            Forward(event);
            return;
        }
        ForwardMasked(edit, event);
    }

    // Notes where the focus is; true for an event a screen reader is not to
    // hear at all.
    bool Withheld(QAccessibleEvent& event) {
        const QAccessible::Event type = event.type();
        QObject* object = event.object();
        // An edit entered by Tab selects its text before Qt tells that it has
        // the focus: a screen reader reads that selection as a bare value and
        // then the edit with its name and value again, two different values
        // when a timer rewrote it in between. The focus event says it all.
        if (type == QAccessible::Focus) {
            lastFocus_ = object;
        } else if (IsSelectionOrCaret(type) && object != lastFocus_ &&
                   object == QApplication::focusWidget() &&
                   qobject_cast<QLineEdit*>(object) != nullptr) {
            return true;
        }
        if ((IsTextChange(type) || IsSelectionOrCaret(type)) && object != nullptr &&
            object->property(kQuiet).isValid()) {
            return true;
        }
        // A told bar speaks only what it was told; Qt's own event at each step
        // of the bar carries a value not told yet.
        if (type == QAccessible::ValueChanged) {
            const auto* bar = qobject_cast<const WordedProgressBar*>(object);
            return bar != nullptr &&
                   static_cast<QAccessibleValueChangeEvent&>(event).value() != bar->ToldValue();
        }
        return false;
    }

    // Forwards a text event of a masked edit with the mask in place of the
    // characters.
    void ForwardMasked(const QLineEdit* edit, QAccessibleEvent* event) {
        QObject* object = event->object();
        const auto masked = [edit](const QString& text) {
            return accessible::MaskedText(edit, text);
        };
        if (event->type() == QAccessible::TextInserted) {
            auto* change = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent safe(object, change->changePosition(),
                                            masked(change->textInserted()));
            Forward(&safe);
        } else if (event->type() == QAccessible::TextRemoved) {
            auto* change = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent safe(object, change->changePosition(),
                                            masked(change->textRemoved()));
            Forward(&safe);
        } else {
            auto* change = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent safe(object, change->changePosition(),
                                            masked(change->textRemoved()),
                                            masked(change->textInserted()));
            Forward(&safe);
        }
    }

    QAccessible::UpdateHandler next_ = nullptr;
    // What the last focus event that passed was about.
    QPointer<QObject> lastFocus_;
};

EventFilter* EventFilter::installed_ = nullptr;

}  // namespace

void UseAccessibleControls() {
    EventFilter::Install();
}

QuietTextChanges::QuietTextChanges(std::initializer_list<QObject*> controls) : controls_(controls) {
    for (QObject* control : controls_) {
        control->setProperty(kQuiet, control->property(kQuiet).toInt() + 1);
    }
}

QuietTextChanges::~QuietTextChanges() {
    for (QObject* control : controls_) {
        const int holding = control->property(kQuiet).toInt() - 1;
        control->setProperty(kQuiet, holding == 0 ? QVariant() : QVariant(holding));
    }
}

}  // namespace platform
