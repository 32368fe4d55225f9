#include "cipher/Keystream.hpp"

#include "key/KeyFile.hpp"

void ApplyKeystreamReference(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract) {
    const uint32_t segments = key.keyCount;
    const uint8_t* data = key.data.data();
    const uint32_t* offsets = key.offsets.data();
    const uint32_t* lengths = key.lengths.data();
    uint32_t* positions = key.positions.data();
    for (int64_t i = 0; i < count; ++i) {
        uint8_t s = 0;
        for (uint32_t j = 0; j < segments; ++j) {
            if (lengths[j] == 0) {
                continue;
            }
            if (positions[j] >= lengths[j]) {
                positions[j] %= lengths[j];
            }
            s = static_cast<uint8_t>(s + data[offsets[j] + positions[j]]);
            ++positions[j];
        }
        bytes[i] = static_cast<uint8_t>(subtract ? bytes[i] - s : bytes[i] + s);
    }
}

void ApplyKeystream(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract) {
    ApplyKeystreamReference(key, bytes, count, subtract);
}
