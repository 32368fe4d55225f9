#include "cipher/FileTransform.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/ByteSum.hpp"
#include "base/Progress.hpp"
#include "cipher/BlockRing.hpp"
#include "cipher/Keystream.hpp"
#include "key/KeyFile.hpp"

namespace {

std::unique_ptr<uint8_t[]> AllocateBlock(uint64_t size) {
    // A zero-byte buffer is a valid buffer for an empty file.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

// A short read without an error from the system: the file shrank meanwhile.
FailureReason ShortReadReason(const platform::File& file) {
    return file.Reason() == FailureReason::kNone ? FailureReason::kChanged : file.Reason();
}

// Blocks enough for the source to be read ahead and the output written
// behind while one block is transformed; fewer when memory is short, down to
// the one block a transform cannot do without (none: no buffer at all).
std::vector<std::unique_ptr<uint8_t[]>> AllocateRing(uint64_t blockBytes) {
    constexpr size_t kRingBlocks = 3;
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    buffers.reserve(kRingBlocks);
    while (buffers.size() < kRingBlocks) {
        auto block = AllocateBlock(blockBytes);
        if (!block) {
            break;
        }
        buffers.push_back(std::move(block));
    }
    return buffers;
}

// Transforms the blocks the ring reads, in order, and hands them to its
// writer, recording the key's positions after each; false when `progress`
// asked to stop. Stops early at a failed read or write, which the ring keeps.
bool PassBlocks(BlockRing& ring, KeyFile& key, bool decrypt, const Progress* progress,
                uint64_t size, std::vector<std::vector<uint32_t>>& positionsAfter) {
    BlockRing::Block block;
    for (uint64_t done = 0; done < size; done += static_cast<uint64_t>(block.count)) {
        if (ring.WriteFailed()) {
            return true;
        }
        if (progress != nullptr && !progress->Continue(done, size)) {
            return false;
        }
        if (!ring.Take(block)) {
            return true;
        }
        ApplyKeystream(key, block.bytes, block.count, decrypt);
        positionsAfter[static_cast<size_t>(block.index) % positionsAfter.size()] = key.positions;
        ring.Pass();
    }
    return true;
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
    std::vector<std::unique_ptr<uint8_t[]>> buffers = AllocateRing(chunk);
    if (buffers.empty()) {
        return {encrypt_file::kNoBuffer, FailureReason::kNoMemory};
    }
    std::vector<std::vector<uint32_t>> positionsAfter(buffers.size());
    bool cancelled = false;
    {
        BlockRing ring(
            std::move(buffers), size, chunk,
            [&](uint8_t* bytes, int64_t n) {
                if (source_.Read(bytes, n) != n) {
                    return ShortReadReason(source_);
                }
                inputSum = ByteSum(bytes, static_cast<size_t>(n), inputSum);
                return FailureReason::kNone;
            },
            [&](const uint8_t* bytes, int64_t n) {
                outputSum = ByteSum(bytes, static_cast<size_t>(n), outputSum);
                return output_->Write(bytes, n) == n ? FailureReason::kNone : output_->reason();
            });
        if (!ring.Started()) {
            return {encrypt_file::kNoBuffer, FailureReason::kNoMemory};
        }
        cancelled = !PassBlocks(ring, key, decrypt, progress, size, positionsAfter);
        ring.Finish();
        // What happened first, block by block, decides: a block's write comes
        // before the next block's report and read.
        if (const BlockRing::Failure wrote = ring.writeFailure(); wrote.block >= 0) {
            const size_t slot = static_cast<size_t>(wrote.block) % positionsAfter.size();
            key.positions = positionsAfter[slot];
            return {encrypt_file::kCannotWrite, wrote.reason};
        }
        if (cancelled) {
            return {encrypt_file::kCancelled, FailureReason::kCancelled};
        }
        if (const BlockRing::Failure read = ring.readFailure(); read.block >= 0) {
            return {encrypt_file::kCannotRead, read.reason};
        }
    }
    return CheckSourceUnchanged(inputSum);
}

FileTransform::Done FileTransform::CheckSourceUnchanged(uint32_t inputSum) {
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
