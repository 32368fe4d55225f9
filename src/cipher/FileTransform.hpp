#pragma once

#include <cstdint>
#include <memory>

#include "base/Outcome.hpp"
#include "base/Path.hpp"
#include "cipher/CipherResults.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Output.hpp"

class KeyFile;
struct Progress;

// A file as it was measured: which file, its size and its byte sum.
struct Measurement {
    platform::FileIdentity identity;
    uint64_t size = 0;
    uint32_t byteSum = 0;
};

// Measures an open file from its beginning, in blocks of `blockSize` bytes,
// reporting to `progress` (may be null) between blocks; `sum` holds what was
// read so far after a failure, which carries what stood in the read's way.
Outcome<measure_file::Result> MeasureOpenFile(platform::File& file, int32_t blockSize,
                                              const Progress* progress, Measurement& measured);

// One encryption or decryption of a whole file as a transaction: the output
// goes to a new file in the folder of the destination, and nothing is at the
// destination until Commit. Result codes are encrypt_file's; each failure
// carries what stood in its way.
class FileTransform {
public:
    using Done = Outcome<encrypt_file::Result>;

    // `outputRoom`: the bytes the output takes before a write fails as on a
    // full disk (the disk's own room by default; a test gives less).
    explicit FileTransform(uint64_t outputRoom = UINT64_MAX) : outputRoom_(outputRoom) {}

    // Opens the source and prepares the output. kSuccess, or
    // kCannotOpenSource, kCannotCreateDestination (see FolderRefuses).
    Done Open(const ReadFrom& source, const WriteTo& destination,
              const platform::ProtectedFiles& own);
    // The same with a source already open: one that was measured before.
    // Run then fails (kCannotRead) unless it reads exactly the measured bytes.
    Done Open(platform::File source, const Measurement& measured, const WriteTo& destination,
              const platform::ProtectedFiles& own);

    // After kCannotCreateDestination: the destination exists and could be
    // written in place, but its folder takes no new file. OpenInPlace then
    // writes it directly (its old content is lost should the transform fail):
    // kSuccess or kCannotCreateDestination.
    bool FolderRefuses() const;
    Done OpenInPlace();

    // Runs `key`'s keystream over the source into the output, from the key's
    // current positions, `blockSize` bytes at a time, reporting to `progress`
    // (may be null). On success `size` and `outputSum` describe the output.
    // Fails with kCannotRead when the source changed meanwhile.
    Done Run(KeyFile& key, int32_t blockSize, bool decrypt, const Progress* progress);

    // Puts the finished output at the destination; kSuccess or kCannotWrite.
    Done Commit();

    uint64_t size = 0;
    uint32_t outputSum = 0;

private:
    Done OpenOutput(const WriteTo& destination, const platform::ProtectedFiles& own);
    Done CheckSourceUnchanged(uint32_t inputSum);

    uint64_t outputRoom_;
    platform::File source_;
    platform::FileIdentity sourceAtStart_;
    bool checkMeasured_ = false;
    Measurement measured_;
    std::unique_ptr<platform::OutputFile> output_;
};
