#pragma once

#include <cstdint>

#include <functional>

#include "base/FailureReason.hpp"
#include "base/Path.hpp"
#include "base/ResultCode.hpp"
#include "base/Text.hpp"
#include "cipher/EncryptionLog.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Output.hpp"

class KeyFile;
struct Progress;

// The failures of Brimvault's operations; each returns kSuccess otherwise.
// The operations that read whole files take a `progress` (may be null): they
// report to it between blocks and stop when it asks them to. EncryptFile,
// DecryptFile and MeasureFile then return kCancelled; AppendLogRecord,
// stopped while it measures, fails as kCannotMeasure, and FindLogRecord finds
// nothing.

// EncryptFile and DecryptFile. After a failure the destination holds what it
// held before.
namespace encrypt_file {
enum class Result : int32_t {
    kSuccess = 0,
    kCannotOpenSource = -1,
    kNoBuffer = -3,  // no block buffer
    // The destination cannot be created: also when it is the source itself, one
    // of the program's own files, or not a regular file.
    kCannotCreateDestination = -4,
    // A block cannot be read, or the source changed while it was read.
    kCannotRead = -6,
    // A block cannot be written, or the output cannot be put in place.
    kCannotWrite = -8,
    kCancelled = -100,  // its Progress asked it to stop
};
using enum Result;
}  // namespace encrypt_file
namespace decrypt_file = encrypt_file;

namespace measure_file {
enum class Result : int32_t {
    kSuccess = 0,
    kCannotOpen = -1,
    kNoBuffer = -2,     // no block buffer
    kCannotRead = -3,   // a block cannot be read
    kCancelled = -100,  // its Progress asked it to stop
};
using enum Result;
}  // namespace measure_file

// logText is unchanged on failure.
namespace append_log_record {
enum class Result : int32_t {
    kSuccess = 0,
    kCannotMeasure = -1,  // the encrypted file, with any code
    // A path holds a tab, line feed or zero byte and cannot be recorded (checked
    // before measuring).
    kCannotRecordPath = -2,
};
using enum Result;
}  // namespace append_log_record

// The cipher: turns files into their encrypted form and back with the
// keystream of the one key, measures files, and keeps the encryption log.
class Brimvault {
public:
    Brimvault() = default;

    // Add or remove the next `count` keystream bytes in place; a count of 0 or
    // less changes nothing.
    void EncryptBuffer(uint8_t* bytes, int32_t count);
    void DecryptBuffer(uint8_t* bytes, int32_t count);

    // Transform a whole file into a destination, block by block, starting the
    // keystream at the key's current positions. The output is written to a new
    // file beside the destination and replaces it only when complete and on
    // the disk (see FileTransform); where the destination's folder takes no
    // new file, an existing destination is written in place. Codes in
    // encrypt_file.
    encrypt_file::Result EncryptFile(Path sourcePath, Path destinationPath,
                                     const Progress* progress = nullptr);
    decrypt_file::Result DecryptFile(Path sourcePath, Path destinationPath,
                                     const Progress* progress = nullptr);

    // Sets fileSize and byteSum. Codes in measure_file.
    measure_file::Result MeasureFile(Path path, const Progress* progress = nullptr);

    // The encryption log: one record per encrypted file, a line of source path,
    // encrypted path, size, byte sum and start positions, tab separated.

    // Measures the encrypted file and appends its record with the key's
    // positionsText; the key is not changed. Codes in append_log_record.
    append_log_record::Result AppendLogRecord(Path sourcePath, Path encryptedPath,
                                              const Progress* progress = nullptr);

    // Appends the record of an encrypted file already measured: its size and
    // byte sum, with the key's positionsText. Codes in append_log_record.
    append_log_record::Result AppendRecord(const Path& sourcePath, const Path& encryptedPath,
                                           uint64_t size, uint32_t sum);

    // A log record is one line of tab-separated fields: a path holding a tab,
    // a line feed or a zero byte cannot be stored in it.
    static bool CanBeRecorded(const Path& path);

    // Writes the whole log under fresh positions: their 4 * keyCount bytes as
    // the header, then the text and its byte sum encrypted as one run. The old
    // file is replaced only by a complete new one. Afterwards positionsText
    // shows the header and the positions stand text length + 4 steps past it.
    // Several copies of the program may share the log: the save holds the
    // lock beside the log and, when another copy saved since this one last
    // loaded or saved, writes the records on disk followed by the records this
    // one added since, and takes that union as logText. Codes in save_log.
    save_log::Result SaveLog(Path logPath);
    // The same, and: waiting for the lock reports to `progress` (may be null)
    // and ends with kCancelled when it asks to stop; once the log is on the
    // disk, `whileLocked` runs before the lock is let go, so what it puts in
    // place cannot cross with another copy's save.
    save_log::Result SaveLog(const Path& logPath, const Progress* progress,
                             const std::function<void()>& whileLocked);

    // Replaces logText with the log file's text, which ends early at a zero
    // byte. Needs a loaded key (positions holding keyCount entries); leaves the
    // positions at the header advanced by the body length, positionsText
    // untouched. kSuccess also when no file is at the path (a folder is no
    // file); otherwise codes in load_log.
    // When the log is missing, or damaged (its content cannot be read under
    // this key), its second copy beside it (written after every save) stands
    // in if it can be read, and is written back as the log; then
    // LogRestoredFromCopy() is true until the next load. A log that cannot be
    // opened or looked up has no stand-in. Without one the log's own result
    // stands.
    load_log::Result LoadLog(Path logPath);
    bool LogRestoredFromCopy() const { return log_.RestoredFromCopy(); }
    // What the last load kept aside: a damaged log replaced by its copy, or
    // the unreadable copy of a log that is gone (a new log begins then).
    const EncryptionLog::SetAside& LogKeptAside() const { return log_.KeptAside(); }

    // The source path of the last record with the measured file's size and
    // byte sum, whose start positions it stores into the key (numbers missing
    // from the record read as 0). Empty, positions unchanged, when the file
    // cannot be measured or no record matches. When another copy of the
    // program saved the log since, it is read again first; records this copy
    // added but could not save stay after it.
    Path FindLogRecord(Path encryptedPath, const Progress* progress = nullptr);
    // The same for a file measured already.
    Path FindRecord(uint64_t size, uint32_t sum);

    KeyFile* keyFile = nullptr;
    int32_t blockSize = 8388608;
    Text logText;
    uint64_t fileSize = 0;
    uint32_t byteSum = 0;
    // The files no transform may write onto.
    platform::ProtectedFiles ownFiles;
    // Why the last failed file operation failed.
    FailureReason reason = FailureReason::kNone;

private:
    encrypt_file::Result TransformFile(const Path& sourcePath, const Path& destinationPath,
                                       bool subtract, const Progress* progress);

    // The log file behind logText.
    EncryptionLog log_;
};

// The size of an open file: seeks to its end, then back to its beginning.
uint64_t FileSizeOf(platform::File& file);
