#pragma once

// Real failures for fault tests: a forked child with a file-size limit, an
// unprivileged identity that a read-only folder stops even when the tests run
// as root, and a real file that reads short.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct ChildOutcome {
    bool exited = false;  // false: killed by a signal, or never started
    int code = -1;
    std::string output;  // what the child's body returned
};

// The end of a forked child: its body's text down the pipe, then _exit (3 when
// the pipe took less than all of it).
[[noreturn]] inline void ExitWithOutput(int fd, const std::string& output) {
    size_t done = 0;
    while (done < output.size()) {
        const ssize_t put = ::write(fd, output.data() + done, output.size() - done);
        if (put <= 0) {
            ::_exit(3);
        }
        done += static_cast<size_t>(put);
    }
    ::_exit(0);
}

// Runs `body` in a forked child and hands back the text it returns. The child
// leaves by _exit, so nothing of the parent's (test framework, Qt) is torn
// down twice; whatever the child does to files stays for the parent to see.
inline ChildOutcome RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        ExitWithOutput(fds[1], body());
    }
    ::close(fds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        outcome.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        outcome.exited = true;
        outcome.code = WEXITSTATUS(status);
    }
    return outcome;
}

// Runs `body(0)` to `body(count - 1)` in as many forked children, released
// together so that they really run at the same time, and hands back what each
// returned, in order.
inline std::vector<ChildOutcome> RunInChildrenAtOnce(int count,
                                                     const std::function<std::string(int)>& body) {
    int start[2];
    std::vector<ChildOutcome> outcomes(static_cast<size_t>(count));
    if (::pipe(start) != 0) {
        return outcomes;
    }
    std::vector<pid_t> pids;
    std::vector<int> outputs;
    for (int i = 0; i < count; ++i) {
        int fds[2];
        if (::pipe(fds) != 0) {
            break;
        }
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            ::close(fds[0]);
            char go = 0;
            // Returns when the parent lets all go; how does not matter.
            [[maybe_unused]] const ssize_t released = ::read(start[0], &go, 1);
            ExitWithOutput(fds[1], body(i));
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            break;
        }
        pids.push_back(pid);
        outputs.push_back(fds[0]);
    }
    ::close(start[0]);
    ::close(start[1]);  // every child's read ends now
    for (size_t i = 0; i < pids.size(); ++i) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(outputs[i], buffer, sizeof buffer)) > 0) {
            outcomes[i].output.append(buffer, static_cast<size_t>(got));
        }
        ::close(outputs[i]);
        int status = 0;
        if (::waitpid(pids[i], &status, 0) == pids[i] && WIFEXITED(status)) {
            outcomes[i].exited = true;
            outcomes[i].code = WEXITSTATUS(status);
        }
    }
    return outcomes;
}

// In a child: files may grow to `bytes` and no further; a write past the limit
// fails with EFBIG instead of killing the process, as on a full disk (and
// unlike a read-only folder, this binds root too). With kKill the write past
// the limit kills the process instead, as a crash or a power cut would stop
// it. Lift() restores the limit.
class FileSizeLimit {
public:
    static constexpr bool kKill = true;

    explicit FileSizeLimit(rlim_t bytes, bool kill = false) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, kill ? SIG_DFL : SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void Lift() { ::setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

// Runs what follows as an unprivileged user, so that permission bits bind.
// For root this switches the effective user and group to nobody (65534),
// after handing it the given folders, and switches back at the end of the
// scope; root's capabilities go with the effective user. For anyone else it
// does nothing. Ok() is false when the switch is not possible here.
class Unprivileged {
public:
    static constexpr uid_t kNobody = 65534;

    explicit Unprivileged(const std::vector<std::string>& foldersForNobody = {}) {
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        for (const std::string& folder : foldersForNobody) {
            if (::chown(folder.c_str(), kNobody, kNobody) != 0) {
                return;
            }
        }
        if (::setegid(kNobody) != 0) {
            return;
        }
        if (::seteuid(kNobody) != 0) {
            // Back to root's group; nothing is switched either way.
            [[maybe_unused]] const int back = ::setegid(0);
            return;
        }
        switched_ = true;
        ok_ = true;
    }
    ~Unprivileged() {
        if (switched_) {
            // Back to root: first the user (which restores the capabilities),
            // then the group.
            if (::seteuid(0) != 0 || ::setegid(0) != 0) {
                std::abort();
            }
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
    bool switched_ = false;
};

// A real regular file that promises more than it holds: sysfs attributes
// report a size of a page, and a read delivers only their few bytes of text.
// Empty when this system has none.
inline std::string FileThatReadsShort() {
    for (const char* path : {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
                             "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        struct stat st {};
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 64) {
            continue;
        }
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::vector<char> buffer(static_cast<size_t>(st.st_size));
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        ::close(fd);
        if (got >= 0 && got < st.st_size) {
            return path;
        }
    }
    return {};
}

// A socket file at `path`, bound and left in place.
inline bool MakeSocketFile(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}
