/*
 * Splits and joins paths purely as text, and asks the system for real paths, the current folder
 * and the running executable. An empty Path means either no folder or a failed lookup, so callers
 * test Empty() first.
 */
#include "platform/file/Paths.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform {

Path FolderOf(const Path& path) {
    const Text& bytes = path.Bytes();
    auto slash = bytes.rfind('/');
    if (slash == Text::npos) {
        return Path();
    }
    // Without this, "/name" would give an empty path, which reads as no folder.
    if (slash == 0) {
        return Path("/");
    }
    return Path(bytes.substr(0, slash));
}

Path FolderOrHere(const Path& path) {
    const Path folder = FolderOf(path);
    return folder.Empty() ? Path(".") : folder;
}

Text NameOf(const Path& path) {
    const Text& bytes = path.Bytes();
    const auto slash = bytes.rfind('/');
    // "a/b/" gives an empty name, which Destination::Locate refuses.
    return slash == Text::npos ? bytes : bytes.substr(slash + 1);
}

Path Joined(const Path& folder, const Text& name) {
    // Unlike operator/, no folder means the name alone, relative to here.
    return folder.Empty() ? Path(name) : folder / name;
}

Path RealPath(const Path& path) {
    // Given null, realpath allocates its result with malloc, so free must release it.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.CStr(), nullptr), &std::free);
    return real ? Path(real.get()) : Path();
}

Path CurrentFolder() {
    std::vector<char> folder(4096);
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        // Only ERANGE is cured by a larger buffer; retrying other errors could loop for ever.
        if (errno != ERANGE) {
            return Path();
        }
        folder.resize(folder.size() * 2);
    }
    return Path(folder.data());
}

Path ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return Path();
        }
        // readlink cuts silently and adds no terminator, so 4096 bytes in a 4096-byte buffer may
        // be incomplete and is retried with 8192.
        if (static_cast<size_t>(n) < buffer.size()) {
            return Path(Text(buffer.data(), static_cast<size_t>(n)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
