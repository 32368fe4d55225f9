#pragma once

#include <cstdint>

#include "key/Text.hpp"

class KeyFile;
namespace platform {
class File;
}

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
    // keystream at the key's current positions. 0, or: -1 source cannot be
    // opened, -3 no block buffer, -4 destination cannot be created (also when
    // it is the source itself), -6 a block cannot be read, -8 a block cannot
    // be written.
    int32_t EncryptFile(Text sourcePath, Text destinationPath);
    int32_t DecryptFile(Text sourcePath, Text destinationPath);

    // Sets fileSize and byteSum. 0, or: -1 cannot be opened, -2 no block
    // buffer, -3 a block cannot be read.
    int32_t MeasureFile(Text path);

    // The encryption log: one record per encrypted file.
    int32_t AppendLogRecord(Text sourcePath, Text encryptedPath);
    int32_t SaveLog(Text logPath);
    int32_t LoadLog(Text logPath);
    Text FindLogRecord(Text encryptedPath);

    KeyFile* keyFile = nullptr;
    int32_t blockSize = 8388608;
    Text logText;
    uint64_t fileSize = 0;
    uint32_t byteSum = 0;

private:
    int32_t TransformFile(const Text& sourcePath, const Text& destinationPath, bool subtract);
};

// The size of an open file: seeks to its end, then back to its beginning.
uint64_t FileSizeOf(platform::File& file);
