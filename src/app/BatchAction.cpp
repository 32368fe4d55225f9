#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ActionSteps.hpp"
#include "app/FileDialog.hpp"
#include "app/Reasons.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/Paths.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/LongWork.hpp"
#include "state/AppState.hpp"

namespace action {
QString OfBatch(qsizetype index, qsizetype count) {
    return QStringLiteral(" (файл %1 из %2)").arg(index + 1).arg(count);
}

namespace {

// The batch's one question about files that exist: asked for each until the
// user answers "for all".
class ReplaceQuestion {
public:
    explicit ReplaceQuestion(platform::Dialogs& dialogs) : dialogs_(dialogs) {}

    // True when `target` may be written: nothing is there, or the user agreed.
    bool Allows(const Path& target) {
        if (!platform::EntryAt(target) || all_ == All::Yes) {
            return true;
        }
        if (all_ == All::No) {
            return false;
        }
        const platform::ReplaceAnswer answer = dialogs_.AskReplace(
            QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(DisplayName(target)),
            QStringLiteral("Прежнее содержимое файла будет потеряно. Папка: %1")
                .arg(FileNameOf(platform::FolderOrHere(target))));
        if (answer == platform::ReplaceAnswer::YesToAll) {
            all_ = All::Yes;
        } else if (answer == platform::ReplaceAnswer::NoToAll) {
            all_ = All::No;
        }
        return answer == platform::ReplaceAnswer::Yes ||
               answer == platform::ReplaceAnswer::YesToAll;
    }

private:
    enum class All { Undecided, Yes, No };
    platform::Dialogs& dialogs_;
    All all_ = All::Undecided;
};

// The files a batch reads and the ones it has put in place, by device and
// inode: an output that would land on one of them gets a name of its own
// instead ("x.bin (2).enc"), so a batch never replaces its own input or what
// it wrote, and the replace question is only ever about other files that
// were there before.
class BatchOutputs {
public:
    explicit BatchOutputs(const std::vector<Path>& sources) {
        for (const Path& source : sources) {
            Placed(source);
        }
    }

    // Where the output for `target` goes: `target` itself, or the first
    // "name (k).ext" beside it where nothing is.
    Path Free(const Path& target) const {
        if (!Wrote(target)) {
            return target;
        }
        for (int k = 2;; ++k) {
            const Path candidate = Numbered(target, k);
            if (!platform::EntryAt(candidate)) {
                return candidate;  // free, or the write says why not
            }
        }
    }

    void Placed(const Path& output) {
        if (const platform::FileIdentity id = platform::IdentityAt(output); id.exists) {
            written_.emplace_back(id.device, id.inode);
        }
    }

private:
    bool Wrote(const Path& target) const {
        const platform::FileIdentity id = platform::IdentityAt(target);
        return id.exists && std::find(written_.begin(), written_.end(),
                                      std::pair(id.device, id.inode)) != written_.end();
    }

    // "name (k).ext": the number before the last extension, if there is one.
    static Path Numbered(const Path& path, int k) {
        const Text name = platform::NameOf(path);
        const size_t dot = name.rfind('.');
        const size_t at = dot == Text::npos || dot == 0 ? name.size() : dot;
        const Text numbered = name.substr(0, at) + " (" + std::to_string(k) + ")" + name.substr(at);
        return platform::Joined(platform::FolderOf(path), numbered);
    }

    std::vector<std::pair<uint64_t, uint64_t>> written_;  // device and inode
};

// How the files of a batch went, for its closing message.
class BatchTally {
public:
    // `refused`: lines about names the request gave that were not files,
    // counted among the batch's files as not done.
    BatchTally(qsizetype count, const Ending& failed, const QStringList& refused)
        : count_(count + refused.size()), failed_(failed), details_(refused) {}

    // Takes how one file ended; false when the user stopped it, and with it
    // the batch.
    bool Take(const Path& file, const FileEnd& end) {
        if (end.result == Ended::kDone) {
            ++succeeded_;
            return true;
        }
        if (end.result == Ended::kCancelled && !end.declined) {
            stopped_ = true;
            return false;
        }
        if (end.declined) {
            Failed(file, QStringLiteral("Файл не записан: запись прямо в файл отменена."));
        } else {
            const QString reason = ReasonText(end.reason);
            Failed(file, reason.isEmpty() ? QString::fromUtf8(failed_.message) : reason);
        }
        return true;
    }

    void Failed(const Path& file, const QString& why) {
        details_ << QStringLiteral("«%1»: %2").arg(DisplayName(file), why);
    }

    // The user asked the batch to end after the file before.
    void Stopped() { stopped_ = true; }

    // An output that got a name of its own, as a file of the batch (one it
    // reads or wrote) has the usual one: said after the failures.
    void Renamed(const Path& file, const Path& wanted, const Path& used) {
        renamed_ << QStringLiteral("«%1» записан как «%2»: «%3» — файл этой же работы.")
                        .arg(DisplayName(file), DisplayName(used), DisplayName(wanted));
    }

    // The result prompt, then one message: how many files were done, which
    // were not and why. A stopped batch has no result prompt, as a stopped
    // single action has none. The message names a few files; the whole
    // list is in its details, so that it stays on the screen. True when
    // every file was done.
    bool Conclude(const Parts& p, const Ending& succeeded, const char* doneHeading) const {
        StopPrompt(p);
        const bool allDone = succeeded_ == count_;
        if (!stopped_) {
            Play(p, allDone ? succeeded.prompt : failed_.prompt);
        }
        const QString heading = QString::fromUtf8(doneHeading).arg(succeeded_).arg(count_);
        const QStringList lines = details_ + renamed_;
        if (lines.isEmpty() && !stopped_) {
            p.dialogs.ShowMessage(heading);
            return allDone;
        }
        QStringList shown = lines.mid(0, kNamesShown);
        QString details;
        if (lines.size() > kNamesShown) {
            shown << QStringLiteral("…и ещё %1 (весь список — в подробностях).")
                         .arg(lines.size() - kNamesShown);
            details = lines.join(QLatin1Char('\n'));
        }
        if (stopped_) {
            shown << QStringLiteral("Работа остановлена: не обработано файлов: %1.")
                         .arg(count_ - succeeded_ - details_.size());
        }
        p.dialogs.ShowSummary(heading, shown.join(QLatin1Char('\n')), details, !allDone);
        return allDone;
    }

private:
    static constexpr qsizetype kNamesShown = 5;

    qsizetype count_;
    const Ending& failed_;
    qsizetype succeeded_ = 0;
    bool stopped_ = false;
    QStringList details_;
    QStringList renamed_;
};

// The bytes a batch's steps are expected to report: each file read `passes`
// times.
uint64_t BatchBytes(const std::vector<Path>& files, int passes) {
    uint64_t total = 0;
    for (const Path& file : files) {
        total += static_cast<uint64_t>(std::max<qint64>(0, QFileInfo(FileNameOf(file)).size())) *
                 static_cast<uint64_t>(passes);
    }
    return total;
}

// Where a batch has got, in its one progress window, and whether the user
// asked it to end; a runner without windows gives no window and no stop.
class BatchWindow {
public:
    BatchWindow(const Parts& p, const char* description, const std::vector<Path>& files, int passes)
        : window_(p.longWork.StartBatch(p.windows.owner, QString::fromUtf8(description),
                                        static_cast<qsizetype>(files.size()),
                                        BatchBytes(files, passes))) {}

    // False when the user asked the batch to end before file `index`.
    bool Next(qsizetype index, const Path& file) {
        if (window_ == nullptr) {
            return true;
        }
        if (window_->StopRequested()) {
            return false;
        }
        window_->StartFile(index, DisplayName(file));
        return true;
    }

    // Gone before the summary shows.
    void Close() { window_.reset(); }

private:
    std::unique_ptr<platform::BatchProgress> window_;
};

// The file's folder, the one a folder dialog starts in.
QString FolderOf(const Path& file) {
    return FileNameOf(platform::FolderOrHere(file));
}

// Takes the output of `file` for `target` through the batch's checks: a
// name of the batch's own taken already gives another (said in the summary),
// a file that was there before is replaced only when the user agrees.
// Empty when the file is not to be written.
Path OutputFor(const Path& file, const Path& target, BatchOutputs& outputs,
               ReplaceQuestion& replace, BatchTally& tally) {
    const Path output = outputs.Free(target);
    if (!replace.Allows(output)) {
        tally.Failed(
            file,
            QStringLiteral("Файл «%1» уже существует и не заменён.").arg(DisplayName(output)));
        return Path();
    }
    if (output != target) {
        tally.Renamed(file, target, output);
    }
    return output;
}

bool EncryptBatch(const Parts& p, const std::vector<Path>& files, const QStringList& refused) {
    if (!OpenWithKey(p, prompt::kChooseToEncrypt)) {
        return false;
    }
    QString folder = FolderOf(files.front());
    if (!p.dialogs.ExecuteFolderDialog(
            p.windows.owner, QStringLiteral("Укажите папку для зашифрованных файлов"), folder)) {
        return false;
    }
    const auto count = static_cast<qsizetype>(files.size());
    BatchTally tally(count, ending::kEncryptFailed, refused);
    ReplaceQuestion replace(p.dialogs);
    BatchOutputs outputs(files);
    BatchWindow window(p, "Шифровка файлов", files, 1);
    for (qsizetype i = 0; i < count; ++i) {
        const Path& file = files[static_cast<size_t>(i)];
        if (!window.Next(i, file)) {
            tally.Stopped();
            break;
        }
        const Path output =
            OutputFor(file, platform::Joined(PathOf(folder), platform::NameOf(file) + ".enc"),
                      outputs, replace, tally);
        if (output.Empty()) {
            continue;
        }
        const FileEnd end = EncryptOne(p, file, output, OfBatch(i, count));
        if (end.result == Ended::kDone) {
            outputs.Placed(output);
        }
        if (!tally.Take(file, end)) {
            break;
        }
    }
    window.Close();
    return tally.Conclude(p, ending::kEncrypted, "Зашифровано файлов: %1 из %2.");
}

// Where a batch's decrypted files go: each to its recorded place, or all
// into one folder the user picks (starting from `folder`). False when the
// folder dialog is closed.
bool AskWhereToDecrypt(const Parts& p, bool& recordedPlaces, QString& folder) {
    recordedPlaces = p.dialogs.AskYesNo(
        QStringLiteral("Дешифровать файлы туда, где они были до шифровки?"),
        QStringLiteral("«Да» — каждый файл на своё прежнее место. «Нет» — выбрать одну папку для "
                       "всех файлов."));
    return recordedPlaces ||
           p.dialogs.ExecuteFolderDialog(
               p.windows.owner, QStringLiteral("Укажите папку для дешифрованных файлов"), folder);
}

bool DecryptBatch(const Parts& p, const std::vector<Path>& files, const QStringList& refused) {
    AppState& state = p.state;
    if (!OpenWithKey(p, prompt::kChooseToDecrypt)) {
        return false;
    }
    bool recordedPlaces = true;
    QString folder = FolderOf(files.front());
    if (!AskWhereToDecrypt(p, recordedPlaces, folder)) {
        return false;
    }
    Brimvault& cipher = *state.cipherObject;
    const auto count = static_cast<qsizetype>(files.size());
    BatchTally tally(count, ending::kDecryptFailed, refused);
    ReplaceQuestion replace(p.dialogs);
    BatchOutputs outputs(files);
    // Each file is read twice: looked up, then decrypted.
    BatchWindow window(p, "Дешифровка файлов", files, 2);
    for (qsizetype i = 0; i < count; ++i) {
        const Path& encrypted = files[static_cast<size_t>(i)];
        if (!window.Next(i, encrypted)) {
            tally.Stopped();
            break;
        }
        state.keyObject->NewPositions();
        LookedUp found;
        FileEnd end;
        end.result = EndedBy(RunLongStep(
            p, "Поиск файла в лог-файле", encrypted, Stoppable::Yes,
            [&](Progress& progress) { return LookUp(cipher, encrypted, progress, found); },
            OfBatch(i, count)));
        if (end.result == Ended::kCancelled) {
            tally.Take(encrypted, end);
            break;
        }
        if (found.recordedPath.Empty()) {
            const QString reason = ReasonText(found.reason);
            tally.Failed(encrypted,
                         reason.isEmpty() ? QString::fromUtf8(ending::kNoRecord.message) : reason);
            continue;
        }
        const Path target =
            recordedPlaces ? found.recordedPath
                           : platform::Joined(PathOf(folder), platform::NameOf(found.recordedPath));
        const Path output = OutputFor(encrypted, target, outputs, replace, tally);
        if (output.Empty()) {
            continue;
        }
        end = DecryptOne(p, found, encrypted, output, OfBatch(i, count));
        if (end.result == Ended::kDone) {
            outputs.Placed(output);
        }
        if (!tally.Take(encrypted, end)) {
            break;
        }
    }
    window.Close();
    return tally.Conclude(p, ending::kDecrypted, "Дешифровано файлов: %1 из %2.");
}

}  // namespace

bool OnRecord(const Parts& p, const Path& file, const QString& ofBatch) {
    LookedUp found;
    // A file that cannot be read has no record found: its result says no more.
    static_cast<void>(RunLongStep(
        p, "Поиск файла в лог-файле", file, Stoppable::No,
        [&](Progress& progress) { return LookUp(*p.state.cipherObject, file, progress, found); },
        ofBatch));
    return !found.recordedPath.Empty();
}

bool RunOnFiles(const Parts& p, bool encrypt, const std::vector<Path>& files,
                const QStringList& refused) {
    TFileDialog& open = p.windows.openDialog;
    if (files.size() == 1 && refused.isEmpty()) {
        open.AnswerNextWith(files.front());
        // Unused when the action ends before its open dialog (no key loaded).
        const auto withdraw = qScopeGuard([&open] { open.AnswerNextWith(std::nullopt); });
        return encrypt ? EncryptChosenFile(p, true) : DecryptChosenFile(p);
    }
    if (files.empty()) {
        return refused.isEmpty();
    }
    return encrypt ? EncryptBatch(p, files, refused) : DecryptBatch(p, files, refused);
}

}  // namespace action
