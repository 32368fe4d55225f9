#include "app/ActionSteps.hpp"

#include <QFile>
#include <QFileInfo>

#include "app/Reasons.hpp"
#include "platform/file/Paths.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/MediaPlayer.hpp"
#include "state/AppState.hpp"

namespace action {

// Paths go to the file system as its own bytes.
Path PathOf(const QString& fileName) {
    return Path(QFile::encodeName(fileName).toStdString());
}

QString FileNameOf(const Path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.Bytes()));
}

// A path's last part, as the user reads it.
QString DisplayName(const Path& path) {
    return FileNameOf(Path(platform::NameOf(path)));
}

void StopPrompt(const Parts& p) {
    StopPromptIfPlaying(p.player);
}

void Play(const Parts& p, const char* name) {
    PlayPrompt(p.player, p.state.promptFolder, name);
}

// Ends an action with its outcome: the prompt plays, then the message shows,
// with the reason of a failure under it.
void Conclude(const Parts& p, const Ending& end, StopFirst stopFirst, FailureReason reason) {
    if (stopFirst == StopFirst::Yes) {
        StopPrompt(p);
    }
    Play(p, end.prompt);
    ShowMessage(p.dialogs, end.message, ReasonText(reason));
}

// Where the destination's folder takes no new file, the destination itself
// may still be written, at the risk of its old content: the user decides.
// kCancelled when the user says no; otherwise what opening gave.
FileTransform::Done WithInPlaceAsked(const Parts& p, FileTransform& transform,
                                     const FileTransform::Done& opened, const Path& destination) {
    if (opened != encrypt_file::kCannotCreateDestination || !transform.FolderRefuses()) {
        return opened;
    }
    const QString name = FileNameOf(destination);
    if (!p.dialogs.AskYesNo(
            QString::fromUtf8("В папке файла «%1» нельзя создать новый файл. Записать прямо в "
                              "этот файл?")
                .arg(QFileInfo(name).fileName()),
            QString::fromUtf8("Если запись не удастся, прежнее содержимое файла будет "
                              "потеряно."))) {
        return {encrypt_file::kCancelled, FailureReason::kCancelled};
    }
    const FileTransform::Done inPlace = transform.OpenInPlace();
    return inPlace.Succeeded() ? inPlace : opened;
}

bool KeyLoadedOrSaid(const Parts& p) {
    if (p.state.keyLoaded) {
        return true;
    }
    StopPrompt(p);
    Play(p, prompt::kNoKey);
    return false;
}

bool OpenWithKey(const Parts& p, const char* first) {
    StopPrompt(p);
    if (!KeyLoadedOrSaid(p)) {
        return false;
    }
    Play(p, first);
    return true;
}

}  // namespace action
