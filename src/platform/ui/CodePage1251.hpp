#pragma once

#include <QString>

#include "base/Secret.hpp"

namespace platform {

// The bytes of `text` in code page 1251, character by character. A character
// that code page 1251 does not have is kept as its UTF-8 bytes behind the
// byte 0x98 (unassigned in the code page) rather than replaced, so it still
// counts in a pass phrase and two different texts never give the same bytes.
// Nothing is folded or trimmed. Secret bytes, since what it converts is a pass
// phrase; the UTF-8 copy it goes through is wiped.
SecretBytes ToCodePage1251(const QString& text);

}  // namespace platform
