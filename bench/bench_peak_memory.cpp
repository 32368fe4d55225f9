// Peak resident memory of EncryptFile on a 1 GiB file: the file must pass
// through one block, never be held whole.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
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
        platform::File out = platform::File::CreateOrEmpty(source);
        for (int64_t done = 0; done < kFileBytes; done += kChunk) {
            for (size_t i = 0; i < chunk.size(); ++i) {
                chunk[i] =
                    static_cast<uint8_t>((done + static_cast<int64_t>(i)) * 2654435761u >> 24);
            }
            out.Write(chunk.data(), kChunk);
        }
    }

    InitRandomSource();
    KeyFile key;
    key.Generate(10, 1000000, 50);
    Brimvault vault;
    vault.keyFile = &key;
    const double before = PeakMiB();
    const int32_t result = vault.EncryptFile(source, destination);
    const double after = PeakMiB();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    const double keyMiB = static_cast<double>(key.dataLength) / (1024.0 * 1024.0);
    const bool within = result == 0 && after < 64.0 + keyMiB;
    std::printf("EncryptFile of a 1 GiB file, 10-segment key of %u bytes: result %d\n",
                key.dataLength, result);
    std::printf("peak resident memory: %.1f MiB before, %.1f MiB after (limit %.1f MiB): %s\n",
                before, after, 64.0 + keyMiB, within ? "within" : "OVER");
    return within ? 0 : 1;
}
