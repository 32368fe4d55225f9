#include "dialogs/DialogFrame.hpp"

#include <QDialog>
#include <QFont>
#include <QKeyEvent>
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
