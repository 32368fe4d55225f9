#pragma once

#include <cstdint>

#include "base/Text.hpp"
#include "key/KeyFile.hpp"

// The key file. Image before masking, little-endian, no gaps:
//   offset 0                   4 bytes   segment count (keyCount)
//   offset 4                   4 * count the segment lengths, in segment order
//   offset 4 + 4 * count       dataLength the key data
//   offset 8 + 4 * count + dataLength - 4  4 bytes  checksum: the byte sum of
//                              everything before it, mod 2^32, unmasked image
// With a non-empty password of length L, the byte at file offset p is stored
// as (image byte + password[p mod L]) mod 256, the checksum included; with an
// empty password the image is stored as it is.

// Writes the key material to `path` whole or not at all: the image goes to a
// temporary file in the same folder, is flushed to disk and renamed onto the
// path only when complete. On failure no partial file remains and whatever was
// at the path stays as it was. The KeyFile is only read; it must hold key
// material whose segments tile its data (as Generate and LoadKeyFile
// leave it), or be empty.
//    0  the whole image was written
//   -1  the file cannot be created (also: the path is empty, ends in "/" or
//       names a folder, or the folder cannot be written)
//   -2  the image cannot be written in full (no memory for it, a short write,
//       or the flush or rename failed)
// With KeyFileTarget::NewOnly nothing at the path is ever replaced: a file (or
// a link) already there gives -1, and one that appears while the image is
// written gives -2.
enum class KeyFileTarget { Replace, NewOnly };
int32_t SaveKeyFile(const KeyFile& keyFile, Text path, Text password,
                    KeyFileTarget target = KeyFileTarget::Replace);

// Reads key material from `path`, unmasks it with `password`, verifies the
// checksum and the structure, rebuilds the offsets and draws fresh positions.
// After every failure the KeyFile is empty (KeyFile::Clear), whatever it held.
//    0  the key material was loaded
//   -1  the file cannot be opened (missing, a folder, not a regular file)
//   -3  fewer bytes were read than the file's size
//   -4  the checksum does not match (wrong password or damaged file)
//   -5  the file is shorter than 8 bytes (no room for a count and a checksum)
//   -6  the segment count is 0
//   -7  4 * count + 8 exceeds the file length
//   -8  a segment length is 0
//   -9  the segment lengths do not add up to the data length
//  -10  the file is 4 GiB or larger (its size does not fit the 32-bit count)
//  -11  no memory to hold the file's contents
// -5 and -10 are decided from the file's size before it is read; -6 to -9
// after the checksum matched, so a wrong password always shows as -4.
int32_t LoadKeyFile(KeyFile& keyFile, Text path, Text password);
