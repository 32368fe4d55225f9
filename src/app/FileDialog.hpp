#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "base/Path.hpp"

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

    // The next Execute takes `path` as the user's choice without showing the
    // dialog (a file dropped on a button or named on the command line);
    // nullopt withdraws it.
    void AnswerNextWith(std::optional<Path> path) { nextAnswer_ = std::move(path); }

    // Starts the dialog with `path` as its file name.
    void Suggest(const Path& path);

    // The file chosen last, as the file system's own bytes: a name given as
    // bytes stays exactly those, even where it is no valid text.
    Path ChosenPath() const;

private:
    Kind kind_;
    platform::Dialogs& dialogs_;
    std::optional<Path> nextAnswer_;
    std::optional<Path> answered_;  // the answer taken, while FileName still shows it
};
