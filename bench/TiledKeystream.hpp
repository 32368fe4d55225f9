#pragma once

#include <cstdint>

class KeyFile;

// The keystream's former one-core tiled form, the same stream as ApplyKeystream.
void ApplyTiledKeystream(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract);
