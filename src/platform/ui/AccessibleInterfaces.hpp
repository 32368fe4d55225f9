#pragma once

#include <QString>

class QAccessibleInterface;
class QComboBox;
class QLabel;
class QLineEdit;
class QObject;

// The accessible interfaces the program gives controls in place of Qt's, for
// the files of the platform that make them known and use them.
namespace platform::accessible {

// The factory that QAccessible asks for every object's interface: the
// program's own where it has one, else none (Qt's).
QAccessibleInterface* AccessibleControl(const QString& className, QObject* object);

// Forgets the application's interface if Qt made it before the factory was
// installed, so that the next one asked for is the program's.
void ForgetQtApplicationInterface();

QAccessibleInterface* NewLabelledComboBox(QComboBox* box);
QAccessibleInterface* NewLineEdit(QLineEdit* edit);
// The interface of a label that describes another control (DescribeBy);
// none for any other label.
QAccessibleInterface* NewDescribingLabel(QLabel* label);

// `label` describes `control` from now on, its interface made anew.
void DescribeBy(QLabel* label, QObject* control);

// What a masked edit shows in place of `text`: one mask character for each
// character, nothing for an edit that shows nothing.
QString MaskedText(const QLineEdit* edit, const QString& text);

}  // namespace platform::accessible
