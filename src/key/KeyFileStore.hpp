#pragma once

#include <cstdint>

#include "base/Path.hpp"
#include "base/ResultCode.hpp"
#include "base/Secret.hpp"
#include "base/Text.hpp"
#include "key/KeyFile.hpp"

// The key file on disk: writing and reading it whole. Its bytes are made and
// read by KeyFileCodec.

// Writes the key material to `path` whole or not at all: the image goes to a
// temporary file in the same folder, is flushed to disk and renamed onto the
// path only when complete. On failure no partial file remains and whatever was
// at the path stays as it was. The KeyFile is only read; it must hold key
// material whose segments tile its data (as Generate and LoadKeyFile
// leave it), or be empty. kSuccess when the whole image was written, or:
namespace save_key_file {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0,
    // The file cannot be created (also: the path is empty, ends in "/" or names a
    // folder, or the folder cannot be written).
    kCannotCreate = -1,
    // The image cannot be written in full (no memory for it, a short write, or
    // the flush or rename failed).
    kCannotWrite = -2,
};
using enum Result;
}  // namespace save_key_file
// With KeyFileTarget::NewOnly nothing at the path is ever replaced: a file (or
// a link) already there gives kCannotCreate, and one that appears while the
// image is written gives kCannotWrite.
enum class KeyFileTarget { Replace, NewOnly };
save_key_file::Result SaveKeyFile(const KeyFile& keyFile, const Path& path,
                                  const SecretBytes& password,
                                  KeyFileTarget target = KeyFileTarget::Replace);

// Reads key material from `path`, unmasks it with `password`, verifies the
// checksum and the structure, rebuilds the offsets and draws fresh positions.
// After every failure the KeyFile is empty (KeyFile::Clear), whatever it held.
// kSuccess when the key material was loaded, or:
namespace load_key_file {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0,
    // The file cannot be opened (missing, a folder, not a regular file).
    kCannotOpen = -1,
    // Fewer bytes were read than the file's size.
    kShortRead = -3,
    // The checksum does not match (wrong password or damaged file).
    kChecksumMismatch = -4,
    // The file is shorter than 8 bytes (no room for a count and a checksum).
    kTooShort = -5,
    // The segment count is 0.
    kNoSegments = -6,
    // 4 * count + 8 exceeds the file length.
    kCountBeyondFile = -7,
    // A segment length is 0.
    kEmptySegment = -8,
    // The segment lengths do not add up to the data length.
    kLengthsMismatch = -9,
    // The file is 4 GiB or larger (its size does not fit the 32-bit count).
    kTooLarge = -10,
    // No memory to hold the file's contents.
    kNoMemory = -11,
};
using enum Result;
}  // namespace load_key_file
// kTooShort and kTooLarge are decided from the file's size before it is read;
// kNoSegments to kLengthsMismatch after the checksum matched, so a wrong
// password always shows as kChecksumMismatch.
load_key_file::Result LoadKeyFile(KeyFile& keyFile, const Path& path, const SecretBytes& password);
