#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/Outcome.hpp"
#include "base/Path.hpp"
#include "base/Text.hpp"
#include "cipher/LogResults.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Leftovers.hpp"

class KeyFile;
struct Progress;

// The log file as this copy of the program knows it, for the log text that
// Brimvault holds: loading it (falling back to its second copy), saving it
// under the lock beside it, merging what other copies of the program saved
// meanwhile, and looking records up in it. The text and the key are passed
// in; the key's positions run the log's keystream. Codes as Brimvault's
// LoadLog and SaveLog.
class EncryptionLog {
public:
    // Named temporaries are noted in `leftovers` (may be null).
    load_log::Result Load(const Path& path, Text& logText, KeyFile& key,
                          const platform::Leftovers* leftovers);
    Outcome<save_log::Result> Save(const Path& path, Text& logText, KeyFile& key,
                                   const Progress* waiting,
                                   const std::function<void()>& whileLocked,
                                   const platform::Leftovers* leftovers);
    // The source path of the newest record with this size and byte sum, whose
    // positions go into the key; empty, the key unchanged, when none has.
    // Reads the log again first when another copy saved it since.
    Text Find(Text& logText, KeyFile& key, uint64_t size, uint32_t sum);

    bool RestoredFromCopy() const { return restoredFromCopy_; }

    // What the last load kept aside, never to be overwritten: a damaged log
    // it replaced with its copy, or the unreadable copy of a log that is gone
    // (lostLog: the records are lost to this key, a new log begins).
    struct SetAside {
        bool lostLog = false;
        Path log;
        Path copy;
    };
    const SetAside& KeptAside() const { return setAside_; }

private:
    // LoadLog's fallback to the log's copy; `logResult` is what the log itself gave.
    load_log::Result LoadCopy(const Path& path, Text& logText, KeyFile& key,
                              load_log::Result logResult, const platform::Leftovers* leftovers);
    // Reads the log again when another copy saved it since.
    void Refresh(Text& logText, KeyFile& key);
    // Replaces the records that were on disk with the disk's newest ones when
    // another copy saved since, keeping the records added after them.
    // kSuccess, or load_log's codes (kCannotOpen also when the file cannot be
    // looked up), with logText unchanged.
    load_log::Result Merge(const Text& logText, KeyFile& key, Text& merged,
                           platform::FileIdentity& identity, size_t& diskLength) const;

    // Where the log text stands against the log file: its first loggedLength_
    // bytes are the file's text as it was when this copy last loaded or saved
    // it, identified by onDisk_; the rest are records added since.
    Path path_;
    size_t loggedLength_ = 0;
    platform::FileIdentity onDisk_;
    bool restoredFromCopy_ = false;
    SetAside setAside_;
};

// Reads the log file at `path` into `text`, noting its identity; load_log's
// codes. Leaves the key's positions at the header advanced by the body.
load_log::Result ReadLogFile(const Path& path, KeyFile& key, Text& text,
                             platform::FileIdentity& identity);
