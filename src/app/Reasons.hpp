#pragma once

#include <QString>

#include "base/FailureReason.hpp"

// Why an action failed, in the words of its message boxes: the informative
// text under the failure message. Empty when there is nothing more to say.
QString ReasonText(FailureReason reason);
