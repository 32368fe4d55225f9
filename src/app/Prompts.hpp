#pragma once

#include <QString>

#include "base/Path.hpp"

namespace platform {
class Dialogs;
class TMediaPlayer;
}  // namespace platform

// Prompt names: appended to the prompt folder to give a recording's path.
namespace prompt {
inline constexpr const char kKeyLoaded[] = "/01.mp3";
inline constexpr const char kNoKey[] = "/02.mp3";
inline constexpr const char kNoRecord[] = "/04.mp3";
inline constexpr const char kEncrypted[] = "/05.mp3";
inline constexpr const char kDecrypted[] = "/06.mp3";
inline constexpr const char kStartUp[] = "/07.mp3";
inline constexpr const char kHelp[] = "/09.mp3";
inline constexpr const char kKeyAlreadyLoaded[] = "/10.mp3";
inline constexpr const char kPassPhrase[] = "/11.mp3";
inline constexpr const char kKeyReadFailed[] = "/12.mp3";
inline constexpr const char kKeyWriteFailed[] = "/13.mp3";
inline constexpr const char kKeyCreated[] = "/14.mp3";
inline constexpr const char kKeyParameters[] = "/15.mp3";
inline constexpr const char kChooseToEncrypt[] = "/16.mp3";
inline constexpr const char kChooseToDecrypt[] = "/17.mp3";
inline constexpr const char kChooseDestination[] = "/18.mp3";
inline constexpr const char kEncryptFailed[] = "/19.mp3";
inline constexpr const char kDecryptFailed[] = "/20.mp3";
}  // namespace prompt

// Stops `player` if a prompt is playing; otherwise nothing.
void StopPromptIfPlaying(platform::TMediaPlayer& player);

// Opens the recording `name` of `promptFolder` in `player` (closing the one
// open) and starts it without waiting. Throws platform::PlayerError when it
// cannot be opened.
void PlayPrompt(platform::TMediaPlayer& player, const Path& promptFolder, const char* name);

// The simple message box that follows a result prompt.
void ShowMessage(platform::Dialogs& dialogs, const char* utf8Text);
// The same with an informative text under the main one (none when empty).
void ShowMessage(platform::Dialogs& dialogs, const char* utf8Text, const QString& informativeText);
