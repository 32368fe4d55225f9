/*
 * Works out which display the toolkit would use and tests it by opening a stream connection,
 * without speaking the X protocol. CheckDisplay settles the platform first; XServerListens then
 * splits the display name and passes it to a local socket test or a TCP one. Nothing is kept
 * between calls.
 */
#include "platform/ui/Display.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/file/File.hpp"

namespace platform {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool ConnectsTo(int family, const sockaddr* address, socklen_t length) {
    File socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.IsOpen() && ::connect(socket.Fd(), address, length) == 0;
}

// The X server's socket for display `number` on this machine: the abstract
// one or the one in /tmp/.X11-unix.
bool LocalServerListens(const std::string& number) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    for (bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        // The path form needs a byte left for its closing zero, the abstract form one for its
        // leading zero.
        if (path.size() + offset >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        // Each byte the length covers belongs to an abstract name, so padding zeros would name
        // another socket. Display 0 has a path of 17 characters, which makes 18 name bytes in the
        // abstract form.
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        if (ConnectsTo(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length)) {
            return true;
        }
    }
    return false;
}

bool RemoteServerListens(const std::string& host, const std::string& number) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Display N listens on TCP port 6000 + N: "10" gives 6010.
    const std::string port = std::to_string(6000 + std::atoi(number.c_str()));
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        return false;
    }
    bool listens = false;
    // A host may resolve to several addresses; the first that accepts ends the loop.
    for (const addrinfo* at = found; at != nullptr && !listens; at = at->ai_next) {
        listens = ConnectsTo(at->ai_family, at->ai_addr, at->ai_addrlen);
    }
    ::freeaddrinfo(found);
    return listens;
}

// "host:number.screen", host and screen optional.
bool XServerListens(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    // Drops the screen: "0.1" gives "0", and without a dot npos keeps the whole text.
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    if (host.empty() || host == "unix") {
        return LocalServerListens(number);
    }
    return RemoteServerListens(host, number);
}

}  // namespace

DisplayCheck CheckDisplay(const std::string& platformOption, const std::string& displayOption) {
    std::string platform = platformOption.empty() ? Environment("QT_QPA_PLATFORM") : platformOption;
    if (platform.empty() && !Environment("WAYLAND_DISPLAY").empty()) {
        return {};  // the toolkit may well take Wayland: not this check's to judge
    }
    if (platform.find(';') != std::string::npos) {
        return {};  // a list to fall back along: the toolkit takes what works
    }
    // Parameters after a colon don't change the platform: "xcb:name" is still checked as "xcb". An
    // empty name goes on to the X check too.
    platform = platform.substr(0, platform.find(':'));
    if (!platform.empty() && platform != "xcb") {
        return {};
    }
    DisplayCheck check;
    check.display = displayOption.empty() ? Environment("DISPLAY") : displayOption;
    // With no display set there is nothing to connect to, so it counts as unreachable.
    check.reachable = !check.display.empty() && XServerListens(check.display);
    return check;
}

}  // namespace platform
