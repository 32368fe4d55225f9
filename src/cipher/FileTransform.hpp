#pragma once

#include <cstdint>
#include <memory>

#include "base/FailureReason.hpp"
#include "base/Path.hpp"
#include "base/Text.hpp"
#include "cipher/Brimvault.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Output.hpp"

class Brimvault;
struct Progress;

// A file as it was measured: which file, its size and its byte sum.
struct Measurement {
    platform::FileIdentity identity;
    uint64_t size = 0;
    uint32_t byteSum = 0;
};

// Measures an open file from its beginning, in blocks of `blockSize` bytes,
// reporting to `progress` (may be null) between blocks; `sum` holds what was read so far after a
// failure.
measure_file::Result MeasureOpenFile(platform::File& file, int32_t blockSize,
                                     const Progress* progress, Measurement& measured);

// One encryption or decryption of a whole file as a transaction: the output
// goes to a new file in the folder of the destination, and nothing is at the
// destination until Commit. Result codes are encrypt_file's.
class FileTransform {
public:
    // Opens the source and prepares the output. kSuccess, or
    // kCannotOpenSource, kCannotCreateDestination (see FolderRefuses).
    encrypt_file::Result Open(const Path& sourcePath, const Path& destinationPath,
                              const platform::ProtectedFiles& own);
    // The same with a source already open: one that was measured before.
    // Run then fails (kCannotRead) unless it reads exactly the measured bytes.
    encrypt_file::Result Open(platform::File source, const Measurement& measured,
                              const Path& destinationPath, const platform::ProtectedFiles& own);

    // After kCannotCreateDestination: the destination exists and could be
    // written in place, but its folder takes no new file. OpenInPlace then
    // writes it directly (its old content is lost should the transform fail).
    bool FolderRefuses() const;
    bool OpenInPlace();

    // Runs the keystream over the source into the output, from the key's
    // current positions, reporting to `progress` (may be null). On success
    // `size` and `outputSum` describe the output. Fails with kCannotRead when
    // the source changed meanwhile.
    encrypt_file::Result Run(Brimvault& vault, bool decrypt, const Progress* progress);

    // The output fails as on a full disk once `bytes` have been written to it.
    void FailOutputAfter(uint64_t bytes) {
        if (output_) {
            output_->FailAfter(bytes);
        }
    }

    // Puts the finished output at the destination; kSuccess or kCannotWrite.
    encrypt_file::Result Commit();

    uint64_t size = 0;
    uint32_t outputSum = 0;
    // Why the last failing step failed.
    FailureReason reason = FailureReason::kNone;

private:
    encrypt_file::Result OpenOutput(const Path& destinationPath,
                                    const platform::ProtectedFiles& own);

    platform::File source_;
    platform::FileIdentity sourceAtStart_;
    bool checkMeasured_ = false;
    Measurement measured_;
    std::unique_ptr<platform::OutputFile> output_;
};
