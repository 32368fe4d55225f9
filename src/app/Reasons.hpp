#pragma once

#include <QString>

#include "base/FailureReason.hpp"
#include "key/KeyFileStore.hpp"

// Why an action failed, in the words of its message boxes: the informative
// text under the failure message. Empty when there is nothing more to say.
QString ReasonText(FailureReason reason);

// Why the key file `fileName` did not load, under the message that says it
// did not: the pass phrase that does not open it first, as the likeliest.
QString KeyLoadFailureText(load_key_file::Result result, const QString& fileName);
