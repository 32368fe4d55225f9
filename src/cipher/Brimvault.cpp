#include "cipher/Brimvault.hpp"

#include "base/Progress.hpp"
#include "cipher/FileTransform.hpp"
#include "cipher/Keystream.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/File.hpp"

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

encrypt_file::Result Brimvault::EncryptFile(Text sourcePath, Text destinationPath) {
    return TransformFile(sourcePath, destinationPath, false);
}

decrypt_file::Result Brimvault::DecryptFile(Text sourcePath, Text destinationPath) {
    return TransformFile(sourcePath, destinationPath, true);
}

encrypt_file::Result Brimvault::TransformFile(const Text& sourcePath, const Text& destinationPath,
                                              bool subtract) {
    FileTransform transform;
    encrypt_file::Result result = transform.Open(sourcePath, destinationPath, ownFiles);
    // Called without a user to ask: a destination whose folder takes no new
    // file is written in place.
    if (result == encrypt_file::kCannotCreateDestination && transform.FolderRefuses() &&
        transform.OpenInPlace()) {
        result = encrypt_file::kSuccess;
    }
    if (result == encrypt_file::kSuccess) {
        result = transform.Run(*this, subtract, progress);
    }
    if (result == encrypt_file::kSuccess) {
        result = transform.Commit();
    }
    reason = transform.reason;
    return result;
}

measure_file::Result Brimvault::MeasureFile(Text path) {
    platform::File file = platform::File::OpenForReading(path);
    if (!file.IsOpen()) {
        return measure_file::kCannotOpen;
    }
    Measurement measured;
    const measure_file::Result result = MeasureOpenFile(file, blockSize, progress, measured);
    fileSize = measured.size;
    byteSum = measured.byteSum;
    return result;
}
