#include "key/KeyFileStore.hpp"

#include <new>
#include <utility>
#include <vector>

#include "base/Wipe.hpp"
#include "key/KeyFileCodec.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Output.hpp"
#include "platform/memory/LargePages.hpp"

save_key_file::Result SaveKeyFile(const KeyFile& keyFile, const Path& path,
                                  const SecretBytes& password, KeyFileTarget target) {
    using namespace save_key_file;
    // A path without a name cannot become a file; the temporary file would
    // otherwise be made in an unintended folder.
    if (path.Empty() || path.Bytes().back() == '/') {
        return kCannotCreate;
    }
    const SecretBytes image = EncodeKeyFile(keyFile, password);
    if (image.empty()) {
        return kCannotWrite;  // the image cannot be made, let alone written
    }

    platform::AtomicFile file(path, target == KeyFileTarget::NewOnly
                                        ? platform::AtomicFile::Replace::Never
                                        : platform::AtomicFile::Replace::Allowed);
    if (!file.IsOpen()) {
        return kCannotCreate;
    }
    const auto size = static_cast<int64_t>(image.size());
    if (file.Write(image.data(), size) != size) {
        return kCannotWrite;  // the temporary file is removed; the path is untouched
    }
    if (!file.Commit()) {
        return kCannotWrite;
    }
    return kSuccess;
}

load_key_file::Result LoadKeyFile(KeyFile& keyFile, const Path& path, const SecretBytes& password) {
    using namespace load_key_file;
    keyFile.Clear();
    std::vector<uint8_t> bytes;
    // Wipes what was read when the bytes never reach the decoder.
    struct WipeUnlessPassed {
        std::vector<uint8_t>& bytes;
        ~WipeUnlessPassed() { WipeBytes(bytes.data(), bytes.size()); }
    } wipe{bytes};
    {
        platform::File file = platform::File::OpenForReading(path);
        if (!file.IsOpen()) {
            return kCannotOpen;
        }
        const uint64_t size = file.SizeBySeeking();
        const auto sized = CheckKeyFileSize(size);
        if (sized != kSuccess) {
            return sized;
        }
        try {
            // Large pages first: zeroing and filling 100 MB of fresh 4 KiB
            // pages costs far more than reading the file.
            bytes.reserve(size);
            platform::PreferLargePages(bytes.data(), size);
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
        if (file.Read(bytes.data(), static_cast<int64_t>(size)) != static_cast<int64_t>(size)) {
            return kShortRead;
        }
    }  // the file is closed here, before the contents are examined
    return DecodeKeyFile(keyFile, std::move(bytes), password);
}
