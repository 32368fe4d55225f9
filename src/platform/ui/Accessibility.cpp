/*
 * Supplies what a screen reader or keyboard user would otherwise miss in Qt's widgets. The
 * announcing functions change an accessible name or description, or send an event through
 * QAccessible::updateAccessibility, and leave the visible content alone. AnnounceOnce leaves a
 * DescriptionReset on the control, whose object name marks an announcement still to be undone.
 * ModalFocusReturn works by scope: it notes window and focus when constructed, so it must exist
 * before the modal window opens, and restores them when destroyed.
 */
#include "platform/ui/Accessibility.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>
#include <utility>

namespace platform {

namespace {

bool IsActivationKey(const QKeyEvent* event) {
    // Enter on the keypad arrives with KeypadModifier set and would otherwise count as a modified
    // key.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier &&
           (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space);
}

// Puts a control's own description back when it next gets the focus, or
// loses it if it has it now.
class DescriptionReset : public QObject {
public:
    // The event to wait for is fixed here: a control that has the focus now is reset when it loses
    // it, another when it gains it. As the control's child, the reset dies with it.
    DescriptionReset(QWidget* control, QString description)
        : QObject(control),
          description_(std::move(description)),
          until_(control->hasFocus() ? QEvent::FocusOut : QEvent::FocusIn) {
        setObjectName(QStringLiteral("DescriptionReset"));
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == until_ && watched == parent()) {
            static_cast<QWidget*>(watched)->setAccessibleDescription(description_);
            watched->removeEventFilter(this);
            setObjectName(QString());  // a new announcement before the deletion makes its own
            // The object is still running its own event filter, so it can't be deleted on the
            // spot.
            deleteLater();
        }
        return false;
    }

private:
    QString description_;
    QEvent::Type until_;
};

// The one window on the screen, if there is exactly one.
QWidget* OnlyVisibleWindow() {
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() &&
            (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog)) {
            // With two candidates there is no telling which one to return to, so neither is
            // chosen.
            if (found != nullptr) {
                return nullptr;
            }
            found = widget;
        }
    }
    return found;
}

}  // namespace

void AnnounceChoices(QComboBox* box) {
    const auto follow = [box](int index) {
        if (QItemSelectionModel* selection = box->view()->selectionModel()) {
            const QModelIndex item =
                box->model()->index(index, box->modelColumn(), box->rootModelIndex());
            selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        }
        if (box->accessibleDescription().isEmpty()) {
            QAccessibleEvent changed(box, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&changed);
        }
    };
    QObject::connect(box, &QComboBox::currentIndexChanged, box, follow);
    // currentIndexChanged reports only later changes, so the present choice is applied by hand.
    follow(box->currentIndex());
}

void AnnounceOnce(QWidget* control, const QString& text) {
    // While a reset is pending, only the text is replaced. With the own description "A" and
    // announcements "B" then "C", the reset still holds "A"; a second one would save "B" as the
    // control's own.
    if (control->findChild<QObject*>(QStringLiteral("DescriptionReset"),
                                     Qt::FindDirectChildrenOnly) == nullptr) {
        new DescriptionReset(control, control->accessibleDescription());
    }
    control->setAccessibleDescription(text);
}

QAction* ExecMenu(QMenu& menu, const QPoint& at, bool fromKeyboard) {
    const auto tellFocus = [](QObject* on) {
        QAccessibleEvent focus(on, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    };
    if (fromKeyboard) {
        // exec blocks until the menu closes, so the event is queued to run inside its event loop,
        // once the menu is up.
        QTimer::singleShot(0, &menu, [&menu, tellFocus] {
            if (menu.isVisible() && menu.activeAction() == nullptr) {
                tellFocus(&menu);
            }
        });
    }
    QAction* chosen = menu.exec(at);
    if (QWidget* focus = QApplication::focusWidget()) {
        tellFocus(focus);
    }
    return chosen;
}

SpokenNotice::SpokenNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SpokenNotice"));
    setGeometry(0, 0, 0, 0);
    hide();
}

void SpokenNotice::Say(const QString& text) {
    // Showing a visible widget again does nothing, so a second text needs the hide first. The name
    // is set before show, so that it is in place when the notice appears.
    hide();
    setAccessibleName(text);
    show();
}

void WordedProgressBar::Tell(const QString& words) {
    // Read before toldValue_ is overwritten; before the first Tell this is the bar's minimum. A
    // first Tell at the minimum with empty words therefore sends no event.
    const int previous = ToldValue();
    const QString previousWords = std::exchange(toldWords_, words);
    toldValue_ = value();
    if (*toldValue_ != previous || toldWords_ != previousWords) {
        // Both told fields are already updated here, because EventFilter withholds a value change
        // that differs from ToldValue().
        QAccessibleValueChangeEvent changed(this, *toldValue_);
        QAccessible::updateAccessibility(&changed);
    }
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Tab reaches the link; a click opens it and leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (IsActivationKey(event)) {
        event->accept();
        emit activated();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the label and released outside does not activate it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit activated();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(backgroundRole());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

ModalFocusReturn::ModalFocusReturn(QWidget* owner) {
    // The active window, unless it has just closed (one modal window right
    // after another) and the activation has not moved on yet: then the
    // owner's window, or the only window left on the screen.
    QWidget* active = QApplication::activeWindow();
    window_ = active != nullptr && active->isVisible() ? active
              : owner != nullptr                       ? owner->window()
                                                       : OnlyVisibleWindow();
    // A window remembers its focus widget even while inactive. Both members are QPointers, so they
    // turn null if their widget is deleted while the modal window is open.
    focus_ = window_ != nullptr ? window_->focusWidget() : nullptr;
}

ModalFocusReturn::~ModalFocusReturn() {
    // Another modal window still open above it keeps the focus.
    const QWidget* modal = QApplication::activeModalWidget();
    // window_ may itself be the active modal window, as when one dialog opened another; then it
    // does get the focus back.
    if (window_ == nullptr || !window_->isVisible() || (modal != nullptr && modal != window_)) {
        return;
    }
    // The widget may have been hidden, disabled or moved to another window meanwhile; then only
    // the window is activated.
    if (focus_ != nullptr && focus_->window() == window_ && focus_->isVisible() &&
        focus_->isEnabled()) {
        focus_->setFocus(Qt::ActiveWindowFocusReason);
    }
    window_->activateWindow();
}

}  // namespace platform
