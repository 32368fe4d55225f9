#pragma once

#include <cstdint>

#include "base/Text.hpp"
#include "platform/file/File.hpp"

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
    // the disk; it gets the source's permission bits. 0, or: -1 source cannot
    // be opened, -3 no block buffer, -4 destination cannot be created (also
    // when it is the source itself, one of the program's own files, or not a
    // regular file), -6 a block cannot be read or the source changed while it
    // was read, -8 a block cannot be written or the output cannot be put in
    // place, kCancelled stopped through `progress`. After a failure the
    // destination holds what it held before.
    int32_t EncryptFile(Text sourcePath, Text destinationPath);
    int32_t DecryptFile(Text sourcePath, Text destinationPath);

    // Sets fileSize and byteSum. 0, or: -1 cannot be opened, -2 no block
    // buffer, -3 a block cannot be read, kCancelled stopped through `progress`.
    int32_t MeasureFile(Text path);

    // The encryption log: one record per encrypted file, a line of source path,
    // encrypted path, size, byte sum and start positions, tab separated.

    // Measures the encrypted file and appends its record with the key's
    // positionsText; the key is not changed. 0, or: -1 the encrypted file cannot
    // be measured, -2 a path holds a tab, line feed or zero byte and cannot be
    // recorded (checked before measuring). logText is unchanged on failure.
    int32_t AppendLogRecord(Text sourcePath, Text encryptedPath);

    // A log record is one line of tab-separated fields: a path holding a tab,
    // a line feed or a zero byte cannot be stored in it.
    static bool CanBeRecorded(const Text& path);

    // Writes the whole log under fresh positions: their 4 * keyCount bytes as
    // the header, then the text and its byte sum encrypted as one run. The old
    // file is replaced only by a complete new one. Afterwards positionsText
    // shows the header and the positions stand text length + 4 steps past it.
    // Several copies of the program may share the log: the save holds the
    // lock beside the log and, when another copy saved since this one last
    // loaded or saved, writes the records on disk followed by the records this
    // one added since, and takes that union as logText.
    // 0, or: -1 no buffer (nothing happened), -2 the file or its lock cannot
    // be created (positions untouched), -3 the header cannot be written in
    // full (new positions drawn), -4 the body cannot be written in full or the
    // file cannot be put in place, -5 another copy saved a log that cannot be
    // read under this key (positions untouched). logText is unchanged on
    // failure; a failure leaves the log file as it was.
    int32_t SaveLog(Text logPath);

    // Replaces logText with the log file's text, which ends early at a zero
    // byte. Needs a loaded key (positions holding keyCount entries); leaves the
    // positions at the header advanced by the body length, positionsText
    // untouched. 0 (also when no file is at the path; a folder is no file), or:
    // -1 cannot be opened, -2 shorter than the header (positions partly read),
    // -3 no body buffer, -4 the body cannot be read in full, -5 the sum check
    // fails (damaged, or another key's log), -6 too short to hold its sum,
    // -7 4 GiB or more. logText is empty after any failure.
    int32_t LoadLog(Text logPath);

    // The source path of the last record with the measured file's size and
    // byte sum, whose start positions it stores into the key (numbers missing
    // from the record read as 0). Empty, positions unchanged, when the file
    // cannot be measured or no record matches. When another copy of the
    // program saved the log since, it is read again first; records this copy
    // added but could not save stay after it.
    Text FindLogRecord(Text encryptedPath);

    KeyFile* keyFile = nullptr;
    int32_t blockSize = 8388608;
    Text logText;
    uint64_t fileSize = 0;
    uint32_t byteSum = 0;
    // Set by a caller for the length of one call: the transforms and every
    // measurement (AppendLogRecord and FindLogRecord measure too) report to it
    // between blocks and stop when it asks them to.
    const Progress* progress = nullptr;

private:
    int32_t TransformFile(const Text& sourcePath, const Text& destinationPath, bool subtract);

    // Reads the log file at `path` into `text` as LoadLog does, noting its
    // identity; LoadLog's codes. Leaves the key's positions as it found them.
    int32_t ReadLogKeepingPositions(const Text& path, Text& text, platform::FileIdentity& identity);
    int32_t ReadLog(const Text& path, Text& text, platform::FileIdentity& identity);
    // Replaces the records that were on disk with the disk's newest ones when
    // another copy saved since, keeping the records added after them. 0, or
    // the read's code, with logText unchanged.
    int32_t RefreshLog(Text& merged, platform::FileIdentity& identity, size_t& diskLength);

    // Where logText stands against the log file: its first loggedLength_ bytes
    // are the file's text as it was when this copy last loaded or saved it,
    // identified by logOnDisk_; the rest are records added since.
    Text logPath_;
    size_t loggedLength_ = 0;
    platform::FileIdentity logOnDisk_;
};

// The size of an open file: seeks to its end, then back to its beginning.
uint64_t FileSizeOf(platform::File& file);
