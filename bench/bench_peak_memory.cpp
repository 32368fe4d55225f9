// Peak resident memory of EncryptFile on a 1 GiB file: the file must pass
// through a ring of a few blocks, never be held whole. And of LoadKeyFile on a key file of
// 100,000,000 bytes: the key must be held once, not as a file image and a
// copy beside it.

#include <sys/resource.h>
#include <unistd.h>
#include <cstdlib>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
#include "key/KeyFileStore.hpp"
#include "key/Random.hpp"
#include "platform/file/File.hpp"

namespace {

constexpr int64_t kFileBytes = int64_t{1} << 30;
constexpr int64_t kChunk = 1 << 20;

double PeakMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// The peak since the last ResetPeak, from the kernel's high-water mark.
double HighWaterMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;  // given in kB
        }
    }
    return -1.0;
}

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1.0;
}

// Lets the high-water mark start again from the current resident size.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Loads a 100-segment key file of 100,000,000 bytes; true when the peak
// stayed within the key's size plus 10 MiB above what was resident before.
bool LoadKeyPeakWithin(const std::string& folder) {
    const Text path = folder + "/OrloBrimvault.key";
    const SecretBytes password(Text(40, 'p'));
    uint32_t dataLength = 0;
    {
        KeyFile made;
        if (made.Generate(100, 100000000, 50) != generate::kSuccess) {
            std::abort();  // no key to measure with
        }
        dataLength = made.dataLength;
        if (SaveKeyFile(made, Path(path), password) != save_key_file::kSuccess) {
            std::printf("the key file cannot be saved\n");
            return false;
        }
    }  // released before the load is measured
    const double before = ResidentMiB();
    if (!ResetPeak()) {
        std::printf("the peak cannot be reset here (/proc/self/clear_refs)\n");
        return false;
    }
    KeyFile key;
    const auto start = std::chrono::steady_clock::now();
    const load_key_file::Result result = LoadKeyFile(key, Path(path), password);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double peak = HighWaterMiB();
    const double keyMiB = static_cast<double>(dataLength) / (1024.0 * 1024.0);
    const bool within = result == load_key_file::kSuccess && peak - before < keyMiB + 10.0;
    std::printf("LoadKeyFile of a 100,000,000-byte key file, 100 segments: result %d, %.3f s\n",
                ResultNumber(result), took.count());
    std::printf(
        "peak resident memory: %.1f MiB before, %.1f MiB at the peak (%.1f MB), %.1f MiB above "
        "(limit: the key's %.1f MiB + 10 MiB): %s\n",
        before, peak, peak * 1.048576, peak - before, keyMiB, within ? "within" : "OVER");
    return within;
}

}  // namespace

int main() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brimvault-peak-XXXXXX").string();
    const std::string folder = ::mkdtemp(pattern.data());
    const Text source = folder + "/plain";
    const Text destination = folder + "/encrypted";
    {
        // Written through a small buffer so that making the file does not
        // raise the peak being measured.
        std::vector<uint8_t> chunk(kChunk);
        platform::File out = platform::File::CreateOrEmpty(Path(source));
        for (int64_t done = 0; done < kFileBytes; done += kChunk) {
            for (size_t i = 0; i < chunk.size(); ++i) {
                chunk[i] =
                    static_cast<uint8_t>((done + static_cast<int64_t>(i)) * 2654435761u >> 24);
            }
            out.Write(chunk.data(), kChunk);
        }
    }

    RandomSource kernel;
    kernel.Init();
    KeyFile key(kernel);
    if (key.Generate(10, 1000000, 50) != generate::kSuccess) {
        std::abort();  // no key to measure with
    }
    Brimvault vault;
    vault.keyFile = &key;
    const double before = PeakMiB();
    const Outcome<encrypt_file::Result> result = vault.EncryptFile(Path(source), Path(destination));
    const double after = PeakMiB();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    const double keyMiB = static_cast<double>(key.dataLength) / (1024.0 * 1024.0);
    const bool within = result == encrypt_file::kSuccess && after < 64.0 + keyMiB;
    std::printf("EncryptFile of a 1 GiB file, 10-segment key of %u bytes: result %d\n",
                key.dataLength, ResultNumber(result));
    std::printf("peak resident memory: %.1f MiB before, %.1f MiB after (limit %.1f MiB): %s\n",
                before, after, 64.0 + keyMiB, within ? "within" : "OVER");

    std::string keyPattern =
        (std::filesystem::temp_directory_path() / "brimvault-peak-XXXXXX").string();
    const std::string keyFolder = ::mkdtemp(keyPattern.data());
    const bool loadWithin = LoadKeyPeakWithin(keyFolder);
    std::filesystem::remove_all(keyFolder, ec);
    return within && loadWithin ? 0 : 1;
}
