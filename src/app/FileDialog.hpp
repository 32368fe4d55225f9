#pragma once

#include <QString>
#include <optional>
#include <utility>

class QWidget;

namespace platform {
class Dialogs;
}

// A file dialog as the actions see it: a file name kept between uses and
// Execute, true when the user chose a file. `purpose` is what the dialog is
// for this time, told to screen readers. It runs through the desktop's
// dialogs it is given.
class TFileDialog {
public:
    enum class Kind { Open, Save };
    TFileDialog(Kind kind, platform::Dialogs& dialogs) : kind_(kind), dialogs_(dialogs) {}
    bool Execute(QWidget* owner, const QString& purpose);
    QString FileName;

    // The next Execute takes `fileName` as the user's choice without showing
    // the dialog (a file dropped on a button); nullopt withdraws it.
    void AnswerNextWith(std::optional<QString> fileName) { nextAnswer_ = std::move(fileName); }

private:
    Kind kind_;
    platform::Dialogs& dialogs_;
    std::optional<QString> nextAnswer_;
};
