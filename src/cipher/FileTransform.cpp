#include "cipher/FileTransform.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "base/ByteSum.hpp"
#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/Keystream.hpp"

namespace {

std::unique_ptr<uint8_t[]> AllocateBlock(uint64_t size) {
    // A zero-byte buffer is a valid buffer for an empty file.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

FailureReason ReadFailure() {
    return errno == 0 ? FailureReason::kChanged : ReasonFromErrno(errno);
}

}  // namespace

measure_file::Result MeasureOpenFile(platform::File& file, int32_t blockSize,
                                     const Progress* progress, Measurement& measured) {
    measured.identity = platform::IdentityOf(file);
    measured.size = file.SizeBySeeking();
    measured.byteSum = 0;
    const uint64_t chunk = std::min<uint64_t>(static_cast<uint64_t>(blockSize), measured.size);
    auto buffer = AllocateBlock(chunk);
    if (!buffer) {
        return measure_file::kNoBuffer;
    }
    for (uint64_t done = 0; done < measured.size; done += chunk) {
        if (progress != nullptr && !progress->Continue(done, measured.size)) {
            return measure_file::kCancelled;
        }
        const int64_t n = static_cast<int64_t>(std::min(chunk, measured.size - done));
        const int64_t got = file.Read(buffer.get(), n);
        measured.byteSum =
            ByteSum(buffer.get(), static_cast<size_t>(std::max<int64_t>(got, 0)), measured.byteSum);
        if (got != n) {
            return measure_file::kCannotRead;
        }
    }
    return measure_file::kSuccess;
}

encrypt_file::Result FileTransform::Open(const Path& sourcePath, const Path& destinationPath,
                                         const platform::ProtectedFiles& own) {
    errno = 0;
    source_ = platform::File::OpenForReading(sourcePath);
    if (!source_.IsOpen()) {
        reason = errno == 0 ? FailureReason::kNotRegularFile : ReasonFromErrno(errno);
        return encrypt_file::kCannotOpenSource;
    }
    sourceAtStart_ = platform::IdentityOf(source_);
    checkMeasured_ = false;
    return OpenOutput(destinationPath, own);
}

encrypt_file::Result FileTransform::Open(platform::File source, const Measurement& measured,
                                         const Path& destinationPath,
                                         const platform::ProtectedFiles& own) {
    source_ = std::move(source);
    if (!source_.IsOpen()) {
        reason = FailureReason::kMissing;
        return encrypt_file::kCannotOpenSource;
    }
    // The file's status may have changed since (a link count, when it was
    // renamed over): what counts is that its content has not.
    sourceAtStart_ = platform::IdentityOf(source_);
    measured_ = measured;
    checkMeasured_ = true;
    return OpenOutput(destinationPath, own);
}

encrypt_file::Result FileTransform::OpenOutput(const Path& destinationPath,
                                               const platform::ProtectedFiles& own) {
    output_ = std::make_unique<platform::OutputFile>(destinationPath, source_, own);
    if (!output_->IsOpen()) {
        reason = output_->reason();
        return encrypt_file::kCannotCreateDestination;
    }
    reason = FailureReason::kNone;
    return encrypt_file::kSuccess;
}

bool FileTransform::FolderRefuses() const {
    return output_ && output_->state() == platform::OutputFile::State::FolderRefuses;
}

bool FileTransform::OpenInPlace() {
    if (!output_ || !output_->OpenInPlace()) {
        reason = output_ ? output_->reason() : FailureReason::kOther;
        return false;
    }
    reason = FailureReason::kNone;
    return true;
}

encrypt_file::Result FileTransform::Run(Brimvault& vault, bool decrypt, const Progress* progress) {
    if (!output_ || !output_->IsOpen()) {
        return encrypt_file::kCannotCreateDestination;
    }
    size = source_.SizeBySeeking();
    outputSum = 0;
    uint32_t inputSum = 0;
    const uint64_t chunk = std::min<uint64_t>(static_cast<uint64_t>(vault.blockSize), size);
    auto buffer = AllocateBlock(chunk);
    if (!buffer) {
        reason = FailureReason::kNoMemory;
        return encrypt_file::kNoBuffer;
    }
    for (uint64_t done = 0; done < size; done += chunk) {
        if (progress != nullptr && !progress->Continue(done, size)) {
            reason = FailureReason::kCancelled;
            return encrypt_file::kCancelled;
        }
        const int64_t n = static_cast<int64_t>(std::min(chunk, size - done));
        errno = 0;
        if (source_.Read(buffer.get(), n) != n) {
            reason = ReadFailure();
            return encrypt_file::kCannotRead;
        }
        inputSum = ByteSum(buffer.get(), static_cast<size_t>(n), inputSum);
        ApplyKeystream(*vault.keyFile, buffer.get(), n, decrypt);
        outputSum = ByteSum(buffer.get(), static_cast<size_t>(n), outputSum);
        if (output_->Write(buffer.get(), n) != n) {
            reason = output_->reason();
            return encrypt_file::kCannotWrite;
        }
    }
    // A source written to while it was read gives an output that is neither
    // its old nor its new content; one measured before must still hold the
    // very bytes that were measured.
    const platform::FileIdentity& was = measured_.identity;
    if (!source_.UnchangedSince(sourceAtStart_) ||
        (checkMeasured_ &&
         (size != measured_.size || inputSum != measured_.byteSum ||
          sourceAtStart_.device != was.device || sourceAtStart_.inode != was.inode ||
          sourceAtStart_.modifiedSeconds != was.modifiedSeconds ||
          sourceAtStart_.modifiedNanoseconds != was.modifiedNanoseconds))) {
        reason = FailureReason::kChanged;
        return encrypt_file::kCannotRead;
    }
    return encrypt_file::kSuccess;
}

encrypt_file::Result FileTransform::Commit() {
    if (!output_ || !output_->Commit()) {
        reason = output_ ? output_->reason() : FailureReason::kOther;
        return encrypt_file::kCannotWrite;
    }
    return encrypt_file::kSuccess;
}
