#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/Path.hpp"
#include "base/Secret.hpp"
#include "base/Text.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"

// What the main window's actions and the two dialogs share: made by whoever
// starts the program and handed to each of them.
struct AppState {
    Path programFolder;  // the executable's
    Path promptFolder;   // the recordings'
    Path dataFolder;     // the key file's and the log's; made when first needed
    Path keyFilePath;
    Path logFilePath;
    std::array<SecretBytes, 6> passPhraseParts;
    bool keyLoaded = false;
    bool passPhraseConfirmed = false;
    int32_t requestedKeyCount = 0;
    int32_t requestedKeyFileSize = 0;
    int32_t requestedSetBitPercentage = 0;
    std::unique_ptr<KeyFile> keyObject;
    std::unique_ptr<Brimvault> cipherObject;
};
