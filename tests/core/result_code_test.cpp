// The result codes are part of each operation's contract: callers and
// anything that ever logged a code rely on their numbers, which the named
// constants must keep. Within one operation every failure has its own value,
// and none of them is taken for success or for a stop.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "base/Progress.hpp"
#include "base/ResultCode.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFileStore.hpp"

namespace {

struct Code {
    int32_t named;
    int32_t number;
};

struct Operation {
    const char* name;
    std::vector<Code> failures;
};

TEST(ResultCodes, KeepTheirNumbersAndAreDistinctWithinEachOperation) {
    const Operation operations[] = {
        {"SaveKeyFile", {{save_key_file::kCannotCreate, -1}, {save_key_file::kCannotWrite, -2}}},
        {"LoadKeyFile",
         {{load_key_file::kCannotOpen, -1},
          {load_key_file::kShortRead, -3},
          {load_key_file::kChecksumMismatch, -4},
          {load_key_file::kTooShort, -5},
          {load_key_file::kNoSegments, -6},
          {load_key_file::kCountBeyondFile, -7},
          {load_key_file::kEmptySegment, -8},
          {load_key_file::kLengthsMismatch, -9},
          {load_key_file::kTooLarge, -10},
          {load_key_file::kNoMemory, -11}}},
        {"EncryptFile and DecryptFile",
         {{encrypt_file::kCannotOpenSource, -1},
          {encrypt_file::kNoBuffer, -3},
          {encrypt_file::kCannotCreateDestination, -4},
          {encrypt_file::kCannotRead, -6},
          {encrypt_file::kCannotWrite, -8}}},
        {"MeasureFile",
         {{measure_file::kCannotOpen, -1},
          {measure_file::kNoBuffer, -2},
          {measure_file::kCannotRead, -3}}},
        {"AppendLogRecord",
         {{append_log_record::kCannotMeasure, -1}, {append_log_record::kCannotRecordPath, -2}}},
        {"SaveLog",
         {{save_log::kNoBuffer, -1},
          {save_log::kCannotCreate, -2},
          {save_log::kCannotWriteHeader, -3},
          {save_log::kCannotWriteBody, -4},
          {save_log::kUnreadableOnDisk, -5}}},
        {"LoadLog",
         {{load_log::kCannotOpen, -1},
          {load_log::kShortHeader, -2},
          {load_log::kNoBuffer, -3},
          {load_log::kCannotReadBody, -4},
          {load_log::kSumMismatch, -5},
          {load_log::kNoRoomForSum, -6},
          {load_log::kTooLarge, -7}}},
    };
    EXPECT_EQ(kSuccess, 0);
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        std::set<int32_t> seen{kSuccess, kCancelled};
        for (const Code& code : operation.failures) {
            EXPECT_EQ(code.named, code.number);
            EXPECT_TRUE(seen.insert(code.named).second) << code.named << " named twice";
        }
    }
}

}  // namespace
