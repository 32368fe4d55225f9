#pragma once

// The keyboard as a user has it: every key goes to the window that has the
// keyboard focus, through Qt's whole delivery path (shortcuts, the focus
// chain, the focused control), never to a widget picked by the test.

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <QtTest>

namespace keyboard {

inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* window = QApplication::focusWindow();
    QVERIFY2(window != nullptr, "no window has the keyboard");
    QTest::keyClick(window, key, modifiers);
}

// One key event per character, carrying that character, as a keyboard
// layout delivers it (so Cyrillic arrives as from a Russian layout).
inline void Type(const QString& text) {
    for (const QChar c : text) {
        QWindow* window = QApplication::focusWindow();
        QVERIFY2(window != nullptr, "no window has the keyboard");
        const Qt::Key key = c == QChar(' ') ? Qt::Key_Space : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
    }
}

// Waits until `form`, shown by the program, has the keyboard: the program
// itself must bring it there, the test does not activate it.
inline void AwaitKeyboard(QWidget& form) {
    QTRY_VERIFY2(
        form.windowHandle() != nullptr && QApplication::focusWindow() == form.windowHandle(),
        qPrintable(form.objectName() + " focusWindow " +
                   (QApplication::focusWindow() ? QApplication::focusWindow()->objectName()
                                                : QString("none"))));
    QVERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->window(), &form);
}

}  // namespace keyboard
