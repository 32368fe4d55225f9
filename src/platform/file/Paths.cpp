#include "platform/file/Paths.hpp"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/file/PathsTesting.hpp"

namespace platform {

Text FolderOf(const Text& path) {
    auto slash = path.rfind('/');
    if (slash == Text::npos) {
        return Text();
    }
    if (slash == 0) {
        return Text("/");
    }
    return path.substr(0, slash);
}

Text NameOf(const Text& path) {
    const auto slash = path.rfind('/');
    return slash == Text::npos ? path : path.substr(slash + 1);
}

Text Joined(const Text& folder, const Text& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

Text RealPath(const Text& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? Text(real.get()) : Text();
}

namespace {
Text& ExecutablePathOverride() {
    static Text path;
    return path;
}
}  // namespace

Text ExecutablePath() {
    if (!ExecutablePathOverride().empty()) {
        return ExecutablePathOverride();
    }
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return Text();
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            return Text(buffer.data(), static_cast<size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

void SetExecutablePathForTesting(const Text& path) {
    ExecutablePathOverride() = path;
}

}  // namespace platform
