#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempDir.hpp"
#include "base/Text.hpp"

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

// A file in memory that the code under test opens by path like any other, so
// every input is a real file read without touching a disk.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("brimvault-fuzz", MFD_CLOEXEC)) {
        Check(fd_ >= 0, "memfd_create");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Replace(const uint8_t* bytes, size_t size) {
        Check(::ftruncate(fd_, 0) == 0, "ftruncate");
        size_t done = 0;
        while (done < size) {
            const ssize_t put = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(done));
            Check(put > 0, "pwrite");
            done += static_cast<size_t>(put);
        }
    }

    const Text& Path() const { return path_; }

private:
    int fd_;
    Text path_;
};

// A folder for the files the savers write, on tmpfs where there is one.
inline std::filesystem::path ScratchParent() {
    return std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                     : std::filesystem::temp_directory_path();
}

}  // namespace fuzz
