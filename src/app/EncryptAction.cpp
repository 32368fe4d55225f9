/*
 * Encrypts one file and ties the result to a log record. EncryptOne goes through opening, running
 * and then recording, each stage entered only if the one before succeeded, and its FileEnd carries
 * the outcome of the last stage reached. EncryptChosenFile wraps it in the key check, the two
 * dialogs and the closing message.
 */
#include "app/ActionSteps.hpp"
#include "app/FileDialog.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/Transaction.hpp"
#include "key/KeyFile.hpp"
#include "state/AppState.hpp"

namespace action {
FileEnd EncryptOne(const Parts& p, const Path& source, const Path& destination,
                   const QString& ofBatch) {
    AppState& state = p.state;
    Brimvault& cipher = *state.cipherObject;
    // A path the log cannot record is refused before anything is written, so
    // no encrypted file ever exists without its record.
    const bool recordable =
        Brimvault::CanBeRecorded(source) && Brimvault::CanBeRecorded(destination);
    FileTransform transform;
    // This starting value is the answer for an unrecordable path, which skips the whole block
    // below; otherwise the result and reason are overwritten.
    FileEnd end{Ended::kFailed, FailureReason::kUnrecordablePath};
    if (recordable) {
        FileTransform::Done result = WithInPlaceAsked(
            p, transform, transform.Open(ReadFrom(source), WriteTo(destination), cipher.ownFiles),
            destination);
        if (result == encrypt_file::kCancelled) {
            end.result = Ended::kCancelled;
            end.declined = true;
            return end;
        }
        state.keyObject->NewPositions();
        if (result.Succeeded()) {
            result = RunLongStep(
                p, "Шифровка файла", source, Stoppable::Yes,
                [&](Progress& progress) {
                    // Unlike decryption, nothing is committed here: the finished transform is
                    // handed on to RecordAndPlace.
                    return transform.Run(*cipher.keyFile, cipher.blockSize, false, &progress);
                },
                ofBatch);
        }
        end.result = EndedBy(result.code);
        end.reason = result.reason;
    }
    // A stopped run leaves early, while a failed one goes on to stop the prompt and skips the
    // record.
    if (end.result == Ended::kCancelled) {
        return end;
    }
    StopPrompt(p);
    // The record is saved before the encrypted file is put in place, and
    // both happen or neither does.
    if (end.result == Ended::kDone) {
        const Outcome<record_and_place::Result> recorded = RunLongStep(
            p, "Запись лог-файла", state.logFilePath, Stoppable::Yes,
            [&](Progress& progress) {
                return RecordAndPlace(cipher, transform, ReadFrom(source), WriteTo(destination),
                                      state.logFilePath, &progress);
            },
            ofBatch);
        // Replaces the kDone of the run, so a file encrypted without trouble still ends as failed
        // if recording or placing it fails.
        end.result = EndedBy(recorded.code);
        end.reason = recorded.reason;
    }
    return end;
}

bool EncryptChosenFile(const Parts& p, bool suggestBeside) {
    const ActionWindows& form = p.windows;
    if (!OpenWithKey(p, prompt::kChooseToEncrypt)) {
        return false;
    }
    if (!form.openDialog.Execute(form.owner, QString::fromUtf8(purpose::kSourceToEncrypt))) {
        return false;
    }
    const Path source = form.openDialog.ChosenPath();
    if (suggestBeside) {
        // Appends to the raw bytes, so "a.txt" suggests "a.txt.enc" and a name that is no valid
        // text keeps its exact bytes.
        form.saveDialog.Suggest(Path(source.Bytes() + ".enc"));
    }
    StopPrompt(p);
    Play(p, prompt::kChooseDestination);
    if (!form.saveDialog.Execute(form.owner, QString::fromUtf8(purpose::kEncryptedDestination))) {
        return false;
    }
    const FileEnd end = EncryptOne(p, source, form.saveDialog.ChosenPath(), QString());
    if (end.result == Ended::kCancelled) {
        return false;  // stopped by the user: nothing written, nothing to report
    }
    // EncryptOne has already stopped the prompt on every path that gets here, hence StopFirst::No.
    Conclude(p, end.result == Ended::kDone ? ending::kEncrypted : ending::kEncryptFailed,
             StopFirst::No, end.reason);
    return end.result == Ended::kDone;
}

}  // namespace action
