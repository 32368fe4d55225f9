#pragma once

#include <cstdint>

#include "base/FailureReason.hpp"
#include "base/ResultCode.hpp"

// What an operation that touches files returns: its own result code and, on
// a failure, the reason the system gave at the failing call. One value, so a
// failure's reason travels with its code from the call that met it to the
// message that tells it, and nothing is read back from errno or a field later.
//
//     const Outcome<encrypt_file::Result> done = vault.EncryptFile(from, to);
//     if (done == encrypt_file::kCannotWrite) { ... ReasonText(done.reason) ... }
//
// A bare code converts to an Outcome without a reason (`return kSuccess;`).
template <typename Code>
struct [[nodiscard]] Outcome {
    Code code = Code::kSuccess;
    FailureReason reason = FailureReason::kNone;

    constexpr Outcome() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a code is an outcome without a reason
    constexpr Outcome(Code result, FailureReason why = FailureReason::kNone)
        : code(result), reason(why) {}

    [[nodiscard]] constexpr bool Succeeded() const { return code == Code::kSuccess; }
    friend constexpr bool operator==(const Outcome& outcome, Code result) {
        return outcome.code == result;
    }
};

template <typename Code>
constexpr int32_t ResultNumber(const Outcome<Code>& outcome) {
    return ResultNumber(outcome.code);
}
