#include "dialogs/DialogFrame.hpp"

#include <QDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

void SetUpFixedDialog(QDialog& dialog, int width, int height) {
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setFixedSize(width, height);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    dialog.setFont(font);
}

bool HandleKeyWithoutDefaultButton(QDialog& dialog, QKeyEvent* event) {
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (!plain) {
        return false;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A button without auto-default passes Enter on to its dialog.
            if (auto* button = qobject_cast<QPushButton*>(dialog.focusWidget());
                button != nullptr && button->isEnabled()) {
                button->click();
                return true;
            }
            event->ignore();
            return true;
        case Qt::Key_Escape:
            event->ignore();
            return true;
        default:
            return false;
    }
}

namespace {

class SelectAllOnFocus : public QObject {
public:
    explicit SelectAllOnFocus(QLineEdit& edit) : QObject(&edit) { edit.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusIn && type != QEvent::MouseButtonRelease) {
            return false;
        }
        // No longer an edit once it is being destroyed.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit == nullptr || edit->echoMode() == QLineEdit::Normal) {
            clicked_ = false;
            return false;
        }
        if (type == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // A click places the cursor after the focus came: the selection
            // is made once the button is released. A window that becomes
            // active may already have taken keys typed into this field (the
            // dialog selects its first field as it shows): they stay.
            clicked_ = reason == Qt::MouseFocusReason;
            if (!clicked_ && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason) {
                edit->selectAll();
            }
        } else if (clicked_) {
            clicked_ = false;
            if (!edit->hasSelectedText()) {
                edit->selectAll();
            }
        }
        return false;
    }

private:
    bool clicked_ = false;
};

}  // namespace

void SelectAllOnFocusWhileHidden(QLineEdit& edit) {
    new SelectAllOnFocus(edit);
}
