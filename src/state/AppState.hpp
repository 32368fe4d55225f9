#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/Path.hpp"
#include "base/Text.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"

// What the main window's actions and the two dialogs share: made by whoever
// starts the program and handed to each of them.
struct AppState {
    AppState() = default;
    // The pass-phrase parts are wiped when the state goes.
    ~AppState();
    AppState(AppState&&) = default;
    AppState& operator=(AppState&&) = default;

    Path programFolder;  // the executable's
    Path promptFolder;   // the recordings'
    Path dataFolder;     // the key file's and the log's; made when first needed
    Path keyFilePath;
    Path logFilePath;
    std::array<Text, 6> passPhraseParts;
    bool keyLoaded = false;
    bool passPhraseConfirmed = false;
    int32_t requestedKeyCount = 0;
    int32_t requestedKeyFileSize = 0;
    int32_t requestedSetBitPercentage = 0;
    std::unique_ptr<KeyFile> keyObject;
    std::unique_ptr<Brimvault> cipherObject;
};
