#include "app/FileDialog.hpp"

#include <QFile>

#include "platform/ui/Dialogs.hpp"

bool TFileDialog::Execute(QWidget* owner, const QString& purpose) {
    if (nextAnswer_) {
        answered_ = std::exchange(nextAnswer_, std::nullopt);
        FileName = QFile::decodeName(QByteArray::fromStdString(answered_->Bytes()));
        return true;
    }
    dialogs_.SetFileDialogPurpose(purpose);
    return kind_ == Kind::Open ? dialogs_.ExecuteOpenDialog(owner, FileName)
                               : dialogs_.ExecuteSaveDialog(owner, FileName);
}

void TFileDialog::Suggest(const Path& path) {
    answered_ = path;
    FileName = QFile::decodeName(QByteArray::fromStdString(path.Bytes()));
}

Path TFileDialog::ChosenPath() const {
    // The bytes given last stand for the name shown as long as it is the
    // name chosen: a name that is no valid text shows with stand-in marks.
    if (answered_ && QFile::decodeName(QByteArray::fromStdString(answered_->Bytes())) == FileName) {
        return *answered_;
    }
    return Path(QFile::encodeName(FileName).toStdString());
}
