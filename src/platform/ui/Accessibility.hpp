#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <initializer_list>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QMessageBox;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace platform {

// Makes the program's own kinds of controls known to assistive technology,
// and keeps what a masked edit holds out of the events a screen reader
// hears. Call before the first such control exists; calling again keeps the
// event filter in front of an update handler installed since.
void UseAccessibleControls();

// While it lives, text changes of these controls send no accessibility
// event: the program's own rewrites change what is shown and what can be
// read, but are not spoken. Typing by the user echoes as usual.
class QuietTextChanges {
public:
    explicit QuietTextChanges(std::initializer_list<QObject*> controls);
    ~QuietTextChanges();
    QuietTextChanges(const QuietTextChanges&) = delete;
    QuietTextChanges& operator=(const QuietTextChanges&) = delete;

private:
    std::vector<QObject*> controls_;
};

// The list's item selection follows its current choice, and a change of
// the choice is announced to a screen reader (as a change of the list's
// description, which is the choice unless set otherwise).
void AnnounceChoices(QComboBox* box);

// Tells a screen reader something about `control`, without changing what
// is shown: the text becomes its description until the control next gets
// the focus (or loses it, if it has it), when its own description (or
// hint) is back.
void AnnounceOnce(QWidget* control, const QString& text);

// Runs `menu` at `at` as QMenu::exec does, and tells a screen reader what Qt
// leaves untold: opened from the keyboard (with no item current), that the
// keyboard is in the menu, so that it says the menu's name and role, then
// each item as the arrow keys reach it; closed, that the keyboard is back on
// the control it left.
QAction* ExecMenu(QMenu& menu, const QPoint& at, bool fromKeyboard);

// A screen reader can miss a message box's own announcement when the box
// comes right after another window (a file dialog, long work) or under load,
// and then reads only the button with the focus. So the box's default button
// (the one with the focus) carries the box's text, main and informative, as
// its description, which is read with the focus; the box's labels describe
// that button, so that a box announced as usual does not read its text twice.
// Call once the box has its texts and its default button.
void ReadBoxFromItsButton(QMessageBox& box);

// Says a short text to a screen reader without moving the focus: an
// unseen notification that shows for the span of its text, which a screen
// reader speaks as it shows. (Orca leaves unsaid the description changes Qt
// sends of a control, unless they come with the focus.)
class SpokenNotice : public QWidget {
    Q_OBJECT
public:
    explicit SpokenNotice(QWidget* parent);
    void Say(const QString& text);
};

// A progress bar whose value a screen reader reads in words (the bytes done
// and the time left, say) rather than as a bare percentage, and only as last
// told: the bar shows every change at once, but a screen reader under a flood
// of value changes falls behind and drops what matters, so the owner tells
// it the value and its words when it chooses (once a second, say). Until
// then it reads the bar's minimum, in no words (a percentage).
class WordedProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
    // What the bar shows now becomes what a screen reader reads, in `words`;
    // a change is sent to it as one event.
    void Tell(const QString& words);
    int ToldValue() const { return toldValue_.value_or(minimum()); }
    const QString& ToldWords() const { return toldWords_; }

private:
    std::optional<int> toldValue_;
    QString toldWords_;
};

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
