#pragma once

#include <cstdint>

#include <functional>

#include "base/Outcome.hpp"
#include "base/Path.hpp"
#include "base/Text.hpp"
#include "cipher/CipherResults.hpp"
#include "cipher/EncryptionLog.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Output.hpp"

class KeyFile;
struct Progress;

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
    // A failure carries what stood in its way.
    Outcome<encrypt_file::Result> EncryptFile(Path sourcePath, Path destinationPath,
                                              const Progress* progress = nullptr);
    Outcome<decrypt_file::Result> DecryptFile(Path sourcePath, Path destinationPath,
                                              const Progress* progress = nullptr);

    // Sets fileSize and byteSum. Codes in measure_file.
    Outcome<measure_file::Result> MeasureFile(Path path, const Progress* progress = nullptr);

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
    Outcome<save_log::Result> SaveLog(Path logPath);
    // The same, and: waiting for the lock reports to `progress` (may be null)
    // and ends with kCancelled when it asks to stop; once the log is on the
    // disk, `whileLocked` runs before the lock is let go, so what it puts in
    // place cannot cross with another copy's save.
    Outcome<save_log::Result> SaveLog(const Path& logPath, const Progress* progress,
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

private:
    Outcome<encrypt_file::Result> TransformFile(const Path& sourcePath, const Path& destinationPath,
                                                bool subtract, const Progress* progress);

    // The log file behind logText.
    EncryptionLog log_;
};
