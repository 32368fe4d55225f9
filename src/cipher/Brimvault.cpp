#include "cipher/Brimvault.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "base/ByteSum.hpp"
#include "base/Progress.hpp"
#include "cipher/Keystream.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/File.hpp"

namespace {

std::unique_ptr<uint8_t[]> AllocateBlock(uint64_t size) {
    // A zero-byte buffer is a valid buffer for an empty file.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

}  // namespace

uint64_t FileSizeOf(platform::File& file) {
    return file.SizeBySeeking();
}

void Brimvault::EncryptBuffer(uint8_t* bytes, int32_t count) {
    if (count > 0) {
        ApplyKeystream(*keyFile, bytes, count, false);
    }
}

void Brimvault::DecryptBuffer(uint8_t* bytes, int32_t count) {
    if (count > 0) {
        ApplyKeystream(*keyFile, bytes, count, true);
    }
}

int32_t Brimvault::EncryptFile(Text sourcePath, Text destinationPath) {
    return TransformFile(sourcePath, destinationPath, false);
}

int32_t Brimvault::DecryptFile(Text sourcePath, Text destinationPath) {
    return TransformFile(sourcePath, destinationPath, true);
}

int32_t Brimvault::TransformFile(const Text& sourcePath, const Text& destinationPath,
                                 bool subtract) {
    platform::File source = platform::File::OpenForReading(sourcePath);
    if (!source.IsOpen()) {
        return encrypt_file::kCannotOpenSource;
    }
    const platform::FileIdentity sourceAtStart = platform::IdentityOf(source);
    const uint64_t size = FileSizeOf(source);
    const uint64_t chunk = std::min<uint64_t>(static_cast<uint64_t>(blockSize), size);
    auto buffer = AllocateBlock(chunk);
    if (!buffer) {
        return encrypt_file::kNoBuffer;
    }
    // The output goes to a new file that replaces the destination only once
    // complete, so a failure leaves the destination (and the source) as it was.
    platform::OutputFile destination(destinationPath, source);
    if (!destination.IsOpen()) {
        return encrypt_file::kCannotCreateDestination;
    }
    for (uint64_t done = 0; done < size; done += chunk) {
        if (progress != nullptr && !progress->Continue(done, size)) {
            return kCancelled;
        }
        const int64_t n = static_cast<int64_t>(std::min(chunk, size - done));
        if (source.Read(buffer.get(), n) != n) {
            return encrypt_file::kCannotRead;
        }
        ApplyKeystream(*keyFile, buffer.get(), n, subtract);
        if (destination.Write(buffer.get(), n) != n) {
            return encrypt_file::kCannotWrite;
        }
    }
    // A source written to while it was read gives an output that is neither
    // its old nor its new content: a failed read, not a success.
    if (!source.UnchangedSince(sourceAtStart)) {
        return encrypt_file::kCannotRead;
    }
    // Success is only reported for data and folder entry on the disk.
    return destination.Commit() ? kSuccess : encrypt_file::kCannotWrite;
}

int32_t Brimvault::MeasureFile(Text path) {
    platform::File file = platform::File::OpenForReading(path);
    if (!file.IsOpen()) {
        return measure_file::kCannotOpen;
    }
    fileSize = FileSizeOf(file);
    byteSum = 0;
    const uint64_t chunk = std::min<uint64_t>(static_cast<uint64_t>(blockSize), fileSize);
    auto buffer = AllocateBlock(chunk);
    if (!buffer) {
        return measure_file::kNoBuffer;
    }
    for (uint64_t done = 0; done < fileSize; done += chunk) {
        if (progress != nullptr && !progress->Continue(done, fileSize)) {
            return kCancelled;
        }
        const int64_t n = static_cast<int64_t>(std::min(chunk, fileSize - done));
        const int64_t got = file.Read(buffer.get(), n);
        byteSum = ByteSum(buffer.get(), static_cast<size_t>(std::max<int64_t>(got, 0)), byteSum);
        if (got != n) {
            return measure_file::kCannotRead;
        }
    }
    return kSuccess;
}
