#pragma once

#include <QLabel>
#include <QPointer>

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace platform {

// Makes the program's own kinds of controls known to assistive technology.
// Call before the first such control exists; later calls do nothing.
void UseAccessibleControls();

// A label that works as a link: Tab reaches it, Enter, Space or a left click
// activates it, a focus frame shows where it is, and a screen reader hears
// a link named by its text.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void activated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// For the span of one modal window: when it closes, the window that was
// active before it (else the window of `owner`) is active again, with its
// focus where it was. Without this the keyboard focus can end up nowhere
// when a window manager (or none) does not hand it back.
class ModalFocusReturn {
public:
    explicit ModalFocusReturn(QWidget* owner = nullptr);
    ~ModalFocusReturn();
    ModalFocusReturn(const ModalFocusReturn&) = delete;
    ModalFocusReturn& operator=(const ModalFocusReturn&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

}  // namespace platform
