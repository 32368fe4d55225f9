/*
 * Decrypts one file by first finding its record in the log, then transforming it and committing
 * the output. The link between the two halves is LookedUp: LookUp leaves the open file, its
 * measurements and the recorded path there, and DecryptOne moves that same open file into the
 * transform. DecryptChosenFile drives both around the dialogs and needs the key loaded before it
 * touches the cipher.
 */
#include "app/ActionSteps.hpp"
#include "app/FileDialog.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
#include "state/AppState.hpp"

namespace action {
// kSuccess means only that the file was measured; a file without a record also returns it, with
// recordedPath empty. The reason is filled in only when opening or measuring fails.
measure_file::Result LookUp(Brimvault& cipher, const Path& encrypted, const Progress& progress,
                            LookedUp& found) {
    found.file = platform::File::OpenForReading(encrypted);
    if (!found.file.IsOpen()) {
        found.reason = found.file.Reason();
        return measure_file::kCannotOpen;
    }
    const Outcome<measure_file::Result> measured =
        MeasureOpenFile(found.file, cipher.blockSize, &progress, found.measured);
    if (!measured.Succeeded()) {
        found.reason = measured.reason;
        return measured.code;
    }
    // The record is matched by size and byte sum, not by name, so a renamed encrypted file is
    // still found.
    found.recordedPath = cipher.FindRecord(found.measured.size, found.measured.byteSum);
    return measure_file::kSuccess;
}

FileEnd DecryptOne(const Parts& p, LookedUp& found, const Path& encrypted, const Path& destination,
                   const QString& ofBatch) {
    Brimvault& cipher = *p.state.cipherObject;
    FileTransform transform;
    FileEnd end;
    FileTransform::Done result =
        WithInPlaceAsked(p, transform,
                         transform.Open(std::move(found.file), found.measured, WriteTo(destination),
                                        cipher.ownFiles),
                         destination);
    // Ending before the run sets declined; a stop during the run below leaves it at its default,
    // so callers can tell the two apart.
    if (result == encrypt_file::kCancelled) {
        end.result = Ended::kCancelled;
        end.declined = true;
        return end;
    }
    if (result.Succeeded()) {
        result = RunLongStep(
            p, "Дешифровка файла", encrypted, Stoppable::Yes,
            [&](Progress& progress) {
                const FileTransform::Done run =
                    transform.Run(*cipher.keyFile, cipher.blockSize, true, &progress);
                // Commit follows only a complete run. A failed or stopped run returns its own
                // result uncommitted.
                return run.Succeeded() ? transform.Commit() : run;
            },
            ofBatch);
    }
    end.result = EndedBy(result.code);
    end.reason = result.reason;
    return end;
}

bool DecryptChosenFile(const Parts& p) {
    AppState& state = p.state;
    const ActionWindows& form = p.windows;
    if (!OpenWithKey(p, prompt::kChooseToDecrypt)) {
        return false;
    }
    if (!form.openDialog.Execute(form.owner, QString::fromUtf8(purpose::kSourceToDecrypt))) {
        return false;
    }
    const Path encrypted = form.openDialog.ChosenPath();
    Brimvault& cipher = *state.cipherObject;
    state.keyObject->NewPositions();
    LookedUp found;
    const measure_file::Result lookedUp =
        RunLongStep(p, "Поиск файла в лог-файле", encrypted, Stoppable::Yes,
                    [&](Progress& progress) { return LookUp(cipher, encrypted, progress, found); });
    if (lookedUp == measure_file::kCancelled) {
        return false;  // stopped by the user: the file may well have a record
    }
    // Testing the path rather than the code covers three cases at once: the file did not open,
    // could not be measured, or has no record. The reason tells the first two apart from the
    // third.
    if (found.recordedPath.Empty()) {
        Conclude(p, ending::kNoRecord, StopFirst::Yes, found.reason);
        return false;
    }
    form.saveDialog.Suggest(found.recordedPath);
    StopPrompt(p);
    Play(p, prompt::kChooseDestination);
    if (!form.saveDialog.Execute(form.owner, QString::fromUtf8(purpose::kDecryptedDestination))) {
        return false;
    }
    const FileEnd end = DecryptOne(p, found, encrypted, form.saveDialog.ChosenPath(), QString());
    if (end.result == Ended::kCancelled) {
        return false;
    }
    Conclude(p, end.result == Ended::kDone ? ending::kDecrypted : ending::kDecryptFailed,
             StopFirst::Yes, end.reason);
    return end.result == Ended::kDone;
}

}  // namespace action
