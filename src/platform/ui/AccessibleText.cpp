#include "platform/ui/AccessibleInterfaces.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>

// The text of a drop-down list and of a one-line edit, as a screen reader
// reads it.

namespace platform::accessible {

namespace {

// A drop-down list as a screen reader should hear it: named by its label
// (Qt on Linux names it by the choice it shows, which says nothing about
// what is being chosen), with that choice as its value. Children and
// actions are those of Qt's own drop-down list.
// Its text (what Orca reads as a drop-down list's value when the list has no
// selection interface) and, unless set otherwise, its description are the
// choice too; a changed description is what a screen reader speaks when the
// choice changes under the focus.
class LabelledComboBox : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelledComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = QAccessibleWidget::text(t);  // own name, else the label's
                return name.isEmpty() ? Choice() : name;
            }
            case QAccessible::Value:
                return Choice();
            case QAccessible::Description: {
                const QString description = QAccessibleWidget::text(t);
                return description.isEmpty() ? Choice() : description;
            }
            default:
                return QAccessibleWidget::text(t);
        }
    }

    // The choice as read-only text, one run without attributes.
    QString text(int startOffset, int endOffset) const override {
        return Choice().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Choice().size()); }
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}

    int childCount() const override { return Box()->isEditable() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        if (index == 0) {
            return QAccessible::queryAccessibleInterface(Box()->view());
        }
        if (index == 1 && Box()->isEditable()) {
            return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        }
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        if (child->object() == Box()->view()) {
            return 0;
        }
        if (Box()->isEditable() && child->object() == Box()->lineEdit()) {
            return 1;
        }
        return -1;
    }

    QAccessibleInterface* focusChild() const override {
        return Box()->isEditable() ? child(1) : nullptr;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            if (Box()->view()->isVisible()) {
                Box()->hidePopup();
            } else {
                Box()->showPopup();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
    QString Choice() const {
        return Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
    }
};

// A one-line edit as Qt presents it, except that its text is one run without
// attributes from start to end: Qt reports an empty run at each offset, and
// a screen reader then drops the last character of what it reads. A masked
// edit reads as what it shows, its length in mask characters: Qt's reads as
// no text at all, and a screen reader then calls a field that holds a phrase
// empty as the caret moves in it.
class AccessibleLineEdit : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit AccessibleLineEdit(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return Readable();
        }
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value) {
            Edit()->setText(text);
        } else {
            QAccessibleWidget::setText(t, text);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = Edit()->isReadOnly();
        state.editable = !Edit()->isReadOnly();
        state.passwordEdit = Masked();
        state.selectableText = true;
        return state;
    }

    QString text(int startOffset, int endOffset) const override {
        if (startOffset > endOffset) {
            return {};
        }
        return Readable().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Readable().size()); }
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Masked, the text has no words: it reads as one run, not as words of
    // mask characters.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        return QAccessibleTextInterface::textBeforeOffset(At(offset), Boundary(boundary),
                                                          startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        return QAccessibleTextInterface::textAfterOffset(At(offset), Boundary(boundary),
                                                         startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        return QAccessibleTextInterface::textAtOffset(At(offset), Boundary(boundary), startOffset,
                                                      endOffset);
    }

    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index == 0 && Edit()->hasSelectedText()) {
            *startOffset = Edit()->selectionStart();
            *endOffset = Edit()->selectionEnd();
        }
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index == 0) {
            Edit()->deselect();
        }
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index == 0) {
            Edit()->setSelection(startOffset, endOffset - startOffset);
        }
    }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) {
            return {};
        }
        // The caret's place at the offset, one character wide.
        const QString text = Edit()->displayText();
        const QFontMetrics metrics(Edit()->font());
        const QRect contents = Edit()->contentsRect();
        const int left = contents.left() + Edit()->textMargins().left() +
                         metrics.horizontalAdvance(text.left(offset));
        QRect rect(left, contents.top(), metrics.horizontalAdvance(text.at(offset)),
                   metrics.height());
        rect.moveTo(Edit()->mapToGlobal(rect.topLeft()));
        return rect;
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        Edit()->setCursorPosition(endIndex);
        Edit()->setCursorPosition(startIndex);
    }

    void deleteText(int startOffset, int endOffset) override {
        Edit()->setText(Edit()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override {
        Edit()->setText(Edit()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        Edit()->setText(Edit()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
    bool Masked() const { return Edit()->echoMode() != QLineEdit::Normal; }
    QString Readable() const {
        return Masked() ? MaskedText(Edit(), Edit()->text()) : Edit()->text();
    }
    QAccessible::TextBoundaryType Boundary(QAccessible::TextBoundaryType boundary) const {
        return Masked() && (boundary == QAccessible::WordBoundary ||
                            boundary == QAccessible::SentenceBoundary)
                   ? QAccessible::LineBoundary
                   : boundary;
    }
    int At(int offset) const { return offset == -2 ? cursorPosition() : offset; }
};

}  // namespace

QString MaskedText(const QLineEdit* edit, const QString& text) {
    if (edit->echoMode() == QLineEdit::NoEcho) {
        return {};
    }
    const QChar mask(
        edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    return QString(text.size(), mask);
}

QAccessibleInterface* NewLabelledComboBox(QComboBox* box) {
    return new LabelledComboBox(box);
}

QAccessibleInterface* NewLineEdit(QLineEdit* edit) {
    return new AccessibleLineEdit(edit);
}

}  // namespace platform::accessible
