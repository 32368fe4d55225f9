#include "cipher/FileTransform.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "base/ByteSum.hpp"
#include "base/Progress.hpp"
#include "cipher/Keystream.hpp"

namespace {

std::unique_ptr<uint8_t[]> AllocateBlock(uint64_t size) {
    // A zero-byte buffer is a valid buffer for an empty file.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

// A short read without an error from the system: the file shrank meanwhile.
FailureReason ShortReadReason(const platform::File& file) {
    return file.Reason() == FailureReason::kNone ? FailureReason::kChanged : file.Reason();
}

}  // namespace

Outcome<measure_file::Result> MeasureOpenFile(platform::File& file, int32_t blockSize,
                                              const Progress* progress, Measurement& measured) {
    measured.identity = platform::IdentityOf(file);
    measured.size = file.SizeBySeeking();
    measured.byteSum = 0;
    const uint64_t chunk = std::min<uint64_t>(static_cast<uint64_t>(blockSize), measured.size);
    auto buffer = AllocateBlock(chunk);
    if (!buffer) {
        return {measure_file::kNoBuffer, FailureReason::kNoMemory};
    }
    for (uint64_t done = 0; done < measured.size; done += chunk) {
        if (progress != nullptr && !progress->Continue(done, measured.size)) {
            return {measure_file::kCancelled, FailureReason::kCancelled};
        }
        const int64_t n = static_cast<int64_t>(std::min(chunk, measured.size - done));
        const int64_t got = file.Read(buffer.get(), n);
        measured.byteSum =
            ByteSum(buffer.get(), static_cast<size_t>(std::max<int64_t>(got, 0)), measured.byteSum);
        if (got != n) {
            return {measure_file::kCannotRead, ShortReadReason(file)};
        }
    }
    return measure_file::kSuccess;
}

FileTransform::Done FileTransform::Open(const ReadFrom& source, const WriteTo& destination,
                                        const platform::ProtectedFiles& own) {
    source_ = platform::File::OpenForReading(source.path);
    if (!source_.IsOpen()) {
        return {encrypt_file::kCannotOpenSource, source_.Reason()};
    }
    sourceAtStart_ = platform::IdentityOf(source_);
    checkMeasured_ = false;
    return OpenOutput(destination, own);
}

FileTransform::Done FileTransform::Open(platform::File source, const Measurement& measured,
                                        const WriteTo& destination,
                                        const platform::ProtectedFiles& own) {
    source_ = std::move(source);
    if (!source_.IsOpen()) {
        return {encrypt_file::kCannotOpenSource, FailureReason::kMissing};
    }
    // The file's status may have changed since (a link count, when it was
    // renamed over): what counts is that its content has not.
    sourceAtStart_ = platform::IdentityOf(source_);
    measured_ = measured;
    checkMeasured_ = true;
    return OpenOutput(destination, own);
}

FileTransform::Done FileTransform::OpenOutput(const WriteTo& destination,
                                              const platform::ProtectedFiles& own) {
    output_ = std::make_unique<platform::OutputFile>(destination.path, source_, own, outputRoom_);
    if (!output_->IsOpen()) {
        return {encrypt_file::kCannotCreateDestination, output_->reason()};
    }
    return encrypt_file::kSuccess;
}

bool FileTransform::FolderRefuses() const {
    return output_ && output_->state() == platform::OutputFile::State::FolderRefuses;
}

FileTransform::Done FileTransform::OpenInPlace() {
    if (!output_) {
        return {encrypt_file::kCannotCreateDestination, FailureReason::kOther};
    }
    if (!output_->OpenInPlace()) {
        return {encrypt_file::kCannotCreateDestination, output_->reason()};
    }
    return encrypt_file::kSuccess;
}

FileTransform::Done FileTransform::Run(KeyFile& key, int32_t blockSize, bool decrypt,
                                       const Progress* progress) {
    if (!output_ || !output_->IsOpen()) {
        return {encrypt_file::kCannotCreateDestination, FailureReason::kOther};
    }
    size = source_.SizeBySeeking();
    outputSum = 0;
    uint32_t inputSum = 0;
    const uint64_t chunk = std::min<uint64_t>(static_cast<uint64_t>(blockSize), size);
    auto buffer = AllocateBlock(chunk);
    if (!buffer) {
        return {encrypt_file::kNoBuffer, FailureReason::kNoMemory};
    }
    for (uint64_t done = 0; done < size; done += chunk) {
        if (progress != nullptr && !progress->Continue(done, size)) {
            return {encrypt_file::kCancelled, FailureReason::kCancelled};
        }
        const int64_t n = static_cast<int64_t>(std::min(chunk, size - done));
        if (source_.Read(buffer.get(), n) != n) {
            return {encrypt_file::kCannotRead, ShortReadReason(source_)};
        }
        inputSum = ByteSum(buffer.get(), static_cast<size_t>(n), inputSum);
        ApplyKeystream(key, buffer.get(), n, decrypt);
        outputSum = ByteSum(buffer.get(), static_cast<size_t>(n), outputSum);
        if (output_->Write(buffer.get(), n) != n) {
            return {encrypt_file::kCannotWrite, output_->reason()};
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
        return {encrypt_file::kCannotRead, FailureReason::kChanged};
    }
    return encrypt_file::kSuccess;
}

FileTransform::Done FileTransform::Commit() {
    if (!output_) {
        return {encrypt_file::kCannotWrite, FailureReason::kOther};
    }
    if (!output_->Commit()) {
        return {encrypt_file::kCannotWrite, output_->reason()};
    }
    return encrypt_file::kSuccess;
}
