#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/Secret.hpp"
#include "key/KeyFile.hpp"
#include "key/KeyFileStore.hpp"

// The key file's bytes, apart from where they are kept. Image before masking,
// little-endian, no gaps:
//   offset 0                   4 bytes   segment count (keyCount)
//   offset 4                   4 * count the segment lengths, in segment order
//   offset 4 + 4 * count       dataLength the key data
//   offset 8 + 4 * count + dataLength - 4  4 bytes  checksum: the byte sum of
//                              everything before it, mod 2^32, unmasked image
// With a non-empty password of length L, the byte at file offset p is stored
// as (image byte + password[p mod L]) mod 256, the checksum included; with an
// empty password the image is stored as it is.

// The key file's bytes for the key material, masked with `password`. The
// KeyFile must hold material whose segments tile its data, or be empty. Empty
// when there is no memory for them (a key file is never shorter than 8 bytes).
SecretBytes EncodeKeyFile(const KeyFile& keyFile, const SecretBytes& password);

// load_key_file's kTooLarge or kTooShort for a key file of `size` bytes,
// otherwise kSuccess: what can be told before a byte is read.
load_key_file::Result CheckKeyFileSize(uint64_t size);

// Key material from a key file's bytes: unmasks them with `password`, checks
// the checksum and the structure, rebuilds the offsets and draws fresh
// positions. The KeyFile is empty after every failure, whatever it held.
// kSuccess, or load_key_file's codes apart from kCannotOpen and kShortRead,
// decided in the order LoadKeyFile states.
load_key_file::Result DecodeKeyFile(KeyFile& keyFile, std::span<const uint8_t> file,
                                    const SecretBytes& password);
// The same, taking the bytes over as the key's data array, so that the key is
// never held twice; they are wiped with the key.
load_key_file::Result DecodeKeyFile(KeyFile& keyFile, std::vector<uint8_t>&& file,
                                    const SecretBytes& password);
