// A power cut in the middle of an encryption, a decryption, a key file's save
// or a backup, on real ext4 and XFS file systems in image files: the file
// system is shut down without flushing anything, as the disk would be left,
// and mounted again (replaying its journal). Every file is then as it was
// before or complete, the key file and the log still load, and no temporary
// is left in any folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "FaultSupport.hpp"
#include "TestSupport.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/Transaction.hpp"
#include "key/KeyFile.hpp"
#include "key/KeyFileStore.hpp"
#include "platform/file/Backup.hpp"
#include "platform/file/Leftovers.hpp"
#include "platform/file/Paths.hpp"
#include "platform/file/ProgramFolders.hpp"

extern char** environ;

namespace {

// The going-down request XFS and ext4 share, and its flag that drops
// whatever the journal has not written yet: a power cut, not a clean stop.
constexpr unsigned long kGoingDown = _IOR('X', 125, uint32_t);
constexpr uint32_t kNoLogFlush = 2;

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Runs a program found on the PATH (or in the system folders root's PATH
// may lack) with its output discarded; its exit code, or -1 when it cannot
// be started.
int RunQuietly(std::vector<std::string> args) {
    for (const char* folder : {"", "/usr/sbin/", "/sbin/"}) {
        std::vector<char*> argv;
        const std::string program = folder + args[0];
        argv.push_back(const_cast<char*>(program.c_str()));
        for (size_t i = 1; i < args.size(); ++i) {
            argv.push_back(args[i].data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int error =
            ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            continue;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return -1;
}

// An image file attached to a loop device and mounted; unmounted and
// detached when it goes, whatever happened in between. Error() says why it
// is not mounted.
class LoopMount {
public:
    LoopMount(const std::string& image, const std::string& mountPoint, const std::string& type)
        : mountPoint_(mountPoint) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) {
            error_ = "no loop devices here (/dev/loop-control: " + ErrorText(errno) + ")";
            return;
        }
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        if (backing < 0) {
            error_ = "cannot open " + image + ": " + ErrorText(errno);
        }
        // Another process may take the free device first: then the next one.
        for (int attempt = 0; attempt < 10 && loop_ < 0 && backing >= 0; ++attempt) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) {
                error_ = "no free loop device: " + ErrorText(errno);
                break;
            }
            const std::string device = "/dev/loop" + std::to_string(number);
            const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                error_ = "cannot open " + device + ": " + ErrorText(errno);
                break;
            }
            loop_config config{};
            config.fd = static_cast<uint32_t>(backing);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
                loop_ = fd;
                device_ = device;
            } else {
                error_ = "cannot attach " + device + ": " + ErrorText(errno);
                ::close(fd);
                if (errno != EBUSY) {
                    break;
                }
            }
        }
        if (backing >= 0) {
            ::close(backing);
        }
        ::close(control);
        if (loop_ < 0) {
            return;
        }
        // The instance before a remount may still be going away (XFS then
        // refuses a second file system of the same identity): tried again
        // shortly before it counts as a failure.
        for (int attempt = 0;; ++attempt) {
            if (::mount(device_.c_str(), mountPoint.c_str(), type.c_str(), 0, nullptr) == 0) {
                break;
            }
            if ((errno != EINVAL && errno != EBUSY) || attempt == 100) {
                error_ = "cannot mount " + type + ": " + ErrorText(errno);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        mounted_ = true;
        error_.clear();
    }
    ~LoopMount() {
        if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) {
            // Something still looks at it (a probe of the new device): again
            // shortly, and at worst detached from the tree.
            for (int attempt = 0; attempt < 50; ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (::umount2(mountPoint_.c_str(), 0) == 0) {
                    mounted_ = false;
                    break;
                }
            }
            if (mounted_) {
                ::umount2(mountPoint_.c_str(), MNT_DETACH);
            }
        }
        if (loop_ >= 0) {
            ::ioctl(loop_, LOOP_CLR_FD);
            ::close(loop_);
        }
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    std::string mountPoint_;
    std::string device_;
    int loop_ = -1;
    bool mounted_ = false;
    std::string error_;
};

// Stops the file system at `mountPoint` as a power cut would: nothing more
// reaches the disk, not even what its journal holds. The error number, or 0.
int CutThePower(const std::string& mountPoint) {
    const int fd = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    uint32_t flags = kNoLogFlush;
    const int error = ::ioctl(fd, kGoingDown, &flags) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int SyncFileSystem(const std::string& mountPoint) {
    const int fd = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = fd >= 0 && ::syncfs(fd) == 0 ? 0 : errno;
    if (fd >= 0) {
        ::close(fd);
    }
    return error;
}

// A forked child running one operation. It says when the part worth
// cutting begins (what comes before, such as making a key, writes nothing),
// and is killed and reaped on every path out of the test.
class Child {
public:
    using Body = std::function<int(const std::function<void()>& ready)>;

    explicit Child(const Body& body) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int code = body([&] {
                if (::write(fds[1], "r", 1) != 1) {
                    ::_exit(4);
                }
            });
            ::_exit(code);
        }
        ::close(fds[1]);
        ready_ = fds[0];
    }
    ~Child() {
        if (ready_ >= 0) {
            ::close(ready_);
        }
        Reap(true);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // False when it ended before it got there.
    bool WaitUntilReady() {
        char got = 0;
        return pid_ > 0 && ::read(ready_, &got, 1) == 1;
    }
    // Whether it has already ended with success, without waiting.
    bool SucceededAlready() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            succeeded_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return succeeded_;
    }
    // Waits for it to end, or kills it first; whether it succeeded.
    bool Reap(bool kill) {
        if (pid_ > 0) {
            if (kill) {
                ::kill(pid_, SIGKILL);
            }
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            succeeded_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return succeeded_;
    }

private:
    pid_t pid_ = -1;
    int ready_ = -1;
    bool succeeded_ = false;
};

using Contents = std::optional<Bytes>;  // nothing when the file is not there

Contents ContentsOf(const std::string& path) {
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    return ReadBytes(path);
}

// The program's files and the user's on the mounted file system.
struct Scene {
    explicit Scene(const std::string& root) : root(root) {}

    std::string root;
    std::string data = root + "/data";
    std::string key = data + "/OrloBrimvault.key";
    std::string log = data + "/OrloBrimvault.log";
    std::string logCopy = platform::LogCopyPathFor(Path(log)).Bytes();
    std::string lock = log + ".lock";
    std::string source = root + "/sources/plain";
    std::string out = root + "/out";
    std::string destination = out + "/destination";  // the encrypted source
    std::string decrypted = out + "/decrypted";
    std::string backup = root + "/backup";
    std::string backupKey = backup + "/OrloBrimvault.key";
    std::string backupLog = backup + "/OrloBrimvault.log";

    std::vector<std::string> Folders() const { return {data, root + "/sources", out, backup}; }
    std::vector<std::string> Files() const {
        return {key, log, logCopy, lock, source, destination, decrypted, backupKey, backupLog};
    }
};

// Every file and every folder's names, before a run and after it.
struct Snapshot {
    explicit Snapshot(const Scene& scene) {
        for (const std::string& file : scene.Files()) {
            files[file] = ContentsOf(file);
        }
        for (const std::string& folder : scene.Folders()) {
            names[folder] = Entries(folder);
        }
    }
    std::map<std::string, Contents> files;
    std::map<std::string, std::set<std::string>> names;
};

const SecretBytes kPassPhrase("correct horse battery staple");

// The one call that depends on how a backup is asked for.
bool BackUp(const Scene& scene) {
    platform::BackupDetails details;
    const auto own = platform::ProtectedFiles::OfProgram(Path(scene.key), Path(scene.log), Path());
    return platform::BackUpKeyAndLog(Path(scene.key), Path(scene.log), Path(scene.backup), own,
                                     details) == platform::back_up_key_and_log::kSuccess;
}

// What one run does, in a child, and what it leaves when complete.
struct Operation {
    const char* name;
    // Brings the files to the state a run starts from (`run` counts them).
    std::function<void(const Scene&, int run)> prepare;
    // In the child: an exit code, 0 for success.
    std::function<int(const Scene&, const KeyFile& key, const std::function<void()>& ready)> body;
    // The files a run may change; no other file may differ afterwards.
    std::function<std::vector<std::string>(const Scene&)> writes;
    // Whether the files hold the run's complete outcome.
    std::function<bool(const Scene&, const Snapshot& before, const Snapshot& after)> complete;
};

KeyFile NewKey() {
    KeyFile key;
    EXPECT_EQ(key.Generate(8, 3 << 20, 50), generate::kSuccess);
    return key;
}

const Operation kOperations[] = {
    {"Encryption", [](const Scene&, int) {},
     [](const Scene& s, const KeyFile& key, const std::function<void()>& ready) {
         KeyFile own = key;
         Brimvault vault;
         vault.keyFile = &own;
         vault.blockSize = 1 << 20;
         if (vault.LoadLog(Path(s.log)) != load_log::kSuccess) {
             return 2;
         }
         ready();
         return EncryptAndRecord(vault, ReadFrom(Path(s.source)), WriteTo(Path(s.destination)),
                                 Path(s.log), nullptr)
                        .Succeeded()
                    ? 0
                    : 1;
     },
     [](const Scene& s) {
         return std::vector{s.destination, s.log, s.logCopy, s.lock};
     },
     [](const Scene& s, const Snapshot& before, const Snapshot& after) {
         return after.files.at(s.destination) != before.files.at(s.destination);
     }},
    {"Decryption",
     // Every other run replaces an older file; the others make a new one.
     [](const Scene& s, int run) {
         std::filesystem::remove(s.decrypted);
         if (run % 2 == 1) {
             WriteBytes(s.decrypted, RandomBytes(5000, static_cast<uint32_t>(run)));
         }
     },
     [](const Scene& s, const KeyFile& key, const std::function<void()>& ready) {
         KeyFile own = key;
         Brimvault vault;
         vault.keyFile = &own;
         vault.blockSize = 1 << 20;
         if (vault.LoadLog(Path(s.log)) != load_log::kSuccess ||
             vault.FindLogRecord(Path(s.destination)).Empty()) {
             return 2;
         }
         ready();
         return vault.DecryptFile(Path(s.destination), Path(s.decrypted)) == decrypt_file::kSuccess
                    ? 0
                    : 1;
     },
     [](const Scene& s) { return std::vector{s.decrypted}; },
     [](const Scene& s, const Snapshot&, const Snapshot& after) {
         return after.files.at(s.decrypted) == ContentsOf(s.source);
     }},
    {"NewKeyFile", [](const Scene& s, int) { std::filesystem::remove(s.key); },
     [](const Scene& s, const KeyFile&, const std::function<void()>& ready) {
         const KeyFile key = NewKey();
         ready();
         return SaveKeyFile(key, Path(s.key), kPassPhrase, KeyFileTarget::NewOnly) ==
                        save_key_file::kSuccess
                    ? 0
                    : 1;
     },
     [](const Scene& s) { return std::vector{s.key}; },
     [](const Scene& s, const Snapshot&, const Snapshot& after) {
         return after.files.at(s.key).has_value();
     }},
    {"ReplacedKeyFile", [](const Scene&, int) {},
     [](const Scene& s, const KeyFile&, const std::function<void()>& ready) {
         const KeyFile key = NewKey();
         ready();
         return SaveKeyFile(key, Path(s.key), kPassPhrase) == save_key_file::kSuccess ? 0 : 1;
     },
     [](const Scene& s) { return std::vector{s.key}; },
     [](const Scene& s, const Snapshot& before, const Snapshot& after) {
         return after.files.at(s.key) != before.files.at(s.key);
     }},
    {"Backup",
     // Every other run brings an earlier backup of this key up to date; the
     // others start in an empty folder.
     [](const Scene& s, int run) {
         std::filesystem::remove(s.backupKey);
         std::filesystem::remove(s.backupLog);
         if (run % 2 == 1) {
             WriteBytes(s.backupKey, ReadBytes(s.key));
             WriteBytes(s.backupLog, RandomBytes(900, static_cast<uint32_t>(run)));
         }
     },
     [](const Scene& s, const KeyFile&, const std::function<void()>& ready) {
         ready();
         return BackUp(s) ? 0 : 1;
     },
     [](const Scene& s) {
         return std::vector{s.backupKey, s.backupLog};
     },
     [](const Scene& s, const Snapshot&, const Snapshot& after) {
         return after.files.at(s.backupKey) == after.files.at(s.key) &&
                after.files.at(s.backupLog) == after.files.at(s.log);
     }},
};

struct FileSystem {
    const char* type;
    std::vector<std::string> mkfs;  // the image's path follows
    int imageMiB;                   // XFS takes no less than 300 MiB
};

const FileSystem kFileSystems[] = {
    {"ext4", {"mkfs.ext4", "-q", "-F"}, 64},
    {"xfs", {"mkfs.xfs", "-q", "-f"}, 300},
};

constexpr int kCuts = 12;

class PowerCut : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    const Operation& operation = kOperations[std::get<0>(GetParam())];
    const FileSystem& fileSystem = kFileSystems[std::get<1>(GetParam())];
    TempDir dir;
    std::string image = dir / "image";
    std::string mountPoint = dir / "mounted";
    std::unique_ptr<LoopMount> mount;
    Scene scene{mountPoint};
    Bytes plain = RandomBytes(6 << 20, 71);
    KeyFile key;  // the one in the key file, to read the log with

    // A fresh file system with the files the operation starts from, and the
    // power cut known to work on it; otherwise why this machine cannot.
    std::string MakeFileSystem() {
        if (::geteuid() != 0) {
            return "mounting a file system needs root";
        }
        std::filesystem::create_directory(mountPoint);
        std::ofstream(image).close();
        std::filesystem::resize_file(image, static_cast<uintmax_t>(fileSystem.imageMiB) << 20);
        std::vector<std::string> mkfs = fileSystem.mkfs;
        mkfs.push_back(image);
        if (RunQuietly(mkfs) != 0) {
            return mkfs[0] + " is not installed or failed";
        }
        mount = std::make_unique<LoopMount>(image, mountPoint, fileSystem.type);
        if (!mount->Mounted()) {
            return mount->Error();
        }
        if (const int error = CutThePower(mountPoint); error != 0) {
            return std::string("the file system cannot be shut down here: ") + ErrorText(error);
        }
        if (!Remount()) {
            return "the file system does not mount again after a shutdown: " + mount->Error();
        }
        return {};
    }

    bool Remount() {
        mount.reset();
        mount = std::make_unique<LoopMount>(image, mountPoint, fileSystem.type);
        return mount->Mounted();
    }

    void MakeFiles() {
        for (const std::string& folder : scene.Folders()) {
            std::filesystem::create_directory(folder);
        }
        WriteBytes(scene.source, plain);
        key = NewKey();
        ASSERT_EQ(SaveKeyFile(key, Path(scene.key), kPassPhrase), save_key_file::kSuccess);
        ASSERT_EQ(LoadKeyFile(key, Path(scene.key), kPassPhrase), load_key_file::kSuccess);
        // An encrypted file and its record, in a child as each run is.
        const ChildOutcome encrypted = RunInChild([&] {
            KeyFile own = key;
            Brimvault vault;
            vault.keyFile = &own;
            return vault.LoadLog(Path(scene.log)) == load_log::kSuccess &&
                           EncryptAndRecord(vault, ReadFrom(Path(scene.source)),
                                            WriteTo(Path(scene.destination)), Path(scene.log),
                                            nullptr)
                               .Succeeded()
                       ? "done"
                       : "failed";
        });
        ASSERT_EQ(encrypted.output, "done");
    }

    // One run in a child, the power cut `delay` after it began, or after it
    // ended when there is no delay; then the file system mounted again.
    // Whether the run had succeeded before the cut, and how long a run not
    // cut took.
    struct Outcome {
        bool succeeded = false;
        std::chrono::steady_clock::duration took{};
    };
    Outcome Run(std::optional<std::chrono::microseconds> delay) {
        Outcome outcome;
        // A forked child inherits the numbers the random source holds in
        // store: drawn here, they differ from the last child's, and so do the
        // run's positions.
        KeyFile(key).NewPositions();
        Child child(
            [&](const std::function<void()>& ready) { return operation.body(scene, key, ready); });
        if (!child.WaitUntilReady()) {
            ADD_FAILURE() << "the run ended before it began";
            return outcome;
        }
        const auto started = std::chrono::steady_clock::now();
        if (delay) {
            std::this_thread::sleep_for(*delay);
            // Asked before the cut: a run that had ended by then must survive it.
            outcome.succeeded = child.SucceededAlready();
        } else {
            outcome.succeeded = child.Reap(false);
            outcome.took = std::chrono::steady_clock::now() - started;
        }
        EXPECT_EQ(CutThePower(mountPoint), 0);
        child.Reap(true);
        EXPECT_TRUE(Remount()) << mount->Error();
        return outcome;
    }

    // What a changed file may hold.
    bool Acceptable(const std::string& file, const Snapshot& after) {
        const Contents& now = after.files.at(file);
        if (file == scene.key) {
            KeyFile loaded;
            return LoadKeyFile(loaded, Path(file), kPassPhrase) == load_key_file::kSuccess;
        }
        if (file == scene.log || file == scene.logCopy) {
            return LogLoads(file);
        }
        if (file == scene.lock) {
            return true;
        }
        if (file == scene.destination) {
            return now && DecryptsToTheSource();
        }
        if (file == scene.decrypted) {
            return now == plain;
        }
        if (file == scene.backupKey || file == scene.backupLog) {
            const std::string original = file == scene.backupKey ? scene.key : scene.log;
            return now == after.files.at(original);
        }
        return false;
    }

    bool LogLoads(const std::string& path) {
        KeyFile own = key;
        Brimvault vault;
        vault.keyFile = &own;
        return vault.LoadLog(Path(path)) == load_log::kSuccess && !vault.LogRestoredFromCopy();
    }

    // The destination decrypts to the source under the log's record of it.
    bool DecryptsToTheSource() {
        KeyFile own = key;
        Brimvault vault;
        vault.keyFile = &own;
        if (vault.LoadLog(Path(scene.log)) != load_log::kSuccess ||
            vault.FindLogRecord(Path(scene.destination)).Bytes() != scene.source) {
            return false;
        }
        const std::string back = dir / "back";
        const bool decrypted =
            vault.DecryptFile(Path(scene.destination), Path(back)) == decrypt_file::kSuccess &&
            ReadBytes(back) == plain;
        std::filesystem::remove(back);
        return decrypted;
    }

    // Every file as it was before the run or as the run may leave it, the
    // program's files loading, and nothing else in the folders.
    void ExpectOldOrComplete(const Snapshot& before, bool mustBeComplete) {
        // As the next start does: temporaries of a process that is gone are
        // removed, and their notes with them.
        const Path records = platform::PendingRecordsFolderFor(Path(scene.log));
        platform::Leftovers(records).Sweep();
        if (std::filesystem::exists(records.Bytes())) {
            EXPECT_TRUE(std::filesystem::is_empty(records.Bytes())) << "notes left behind";
        }
        const Snapshot after(scene);
        const std::vector<std::string> writes = operation.writes(scene);
        for (const auto& [file, now] : after.files) {
            SCOPED_TRACE(file);
            if (now != before.files.at(file)) {
                EXPECT_TRUE(std::count(writes.begin(), writes.end(), file) == 1 &&
                            Acceptable(file, after))
                    << (now ? std::to_string(now->size()) + " bytes" : "missing");
            }
        }
        for (const std::string& file : {scene.key, scene.log, scene.logCopy}) {
            if (after.files.at(file)) {
                EXPECT_TRUE(Acceptable(file, after)) << file << " does not load";
            }
        }
        for (const auto& [folder, names] : after.names) {
            std::set<std::string> allowed = before.names.at(folder);
            for (const std::string& file : writes) {
                allowed.insert(std::filesystem::path(file).filename().string());
            }
            allowed.insert(platform::NameOf(records));  // the notes' folder, empty
            for (const std::string& name : names) {
                EXPECT_EQ(allowed.count(name), 1u) << "left behind: " << folder << "/" << name;
            }
        }
        if (mustBeComplete) {
            EXPECT_TRUE(operation.complete(scene, before, after))
                << "a run that had succeeded did not survive the cut";
        }
    }
};

// Cut at moments spread over a whole run (measured first, uncut), several
// times: each time every file is as it was or complete.
TEST_P(PowerCut, LeavesEveryFileAsItWasOrComplete) {
    if (const std::string why = MakeFileSystem(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_NO_FATAL_FAILURE(MakeFiles());
    operation.prepare(scene, 0);
    ASSERT_EQ(SyncFileSystem(mountPoint), 0);

    const Snapshot before(scene);
    const Outcome whole = Run(std::nullopt);
    ASSERT_TRUE(whole.succeeded);
    ASSERT_TRUE(mount->Mounted());
    ASSERT_NO_FATAL_FAILURE(ExpectOldOrComplete(before, true));

    // One cut in each of kCuts equal stretches of 1.2 runs, at a random
    // moment within it: some land after the end too.
    std::mt19937 random(72 + std::get<0>(GetParam()));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(whole.took);
    const auto stretch = took * 1.2 / kCuts;
    for (int run = 1; run <= kCuts; ++run) {
        operation.prepare(scene, run);
        ASSERT_EQ(SyncFileSystem(mountPoint), 0);
        const Snapshot start(scene);
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
            stretch * (run - 1 + std::uniform_real_distribution<double>(0.0, 1.0)(random)));
        SCOPED_TRACE("run " + std::to_string(run) + ", cut after " + std::to_string(delay.count()) +
                     " of " + std::to_string(took.count()) + " us");
        const Outcome outcome = Run(delay);
        ASSERT_TRUE(mount->Mounted());
        ExpectOldOrComplete(start, outcome.succeeded);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, PowerCut,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kOperations))),
                       ::testing::Range(0, static_cast<int>(std::size(kFileSystems)))),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
        return std::string(kOperations[std::get<0>(info.param)].name) + "_" +
               kFileSystems[std::get<1>(info.param)].type;
    });

}  // namespace
