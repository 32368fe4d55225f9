#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A finding the sanitizers cannot see: a broken promise of the code under
// test. Aborting makes libFuzzer keep the input.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Check(bool holds, const char* what) {
    if (!holds) {
        Fail(what);
    }
}

}  // namespace fuzz
