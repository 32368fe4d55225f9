// The result codes are part of each operation's contract: callers and
// anything that ever logged a code rely on their numbers, which the named
// constants must keep. Within one operation every failure has its own value,
// and none of them is taken for success or for a stop. Each operation's
// results are a type of their own, which neither compares with another's nor
// passes for a plain number.

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <set>
#include <type_traits>
#include <vector>

#include "base/ResultCode.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/Transaction.hpp"
#include "key/KeyFile.hpp"
#include "key/KeyFileStore.hpp"
#include "platform/file/Backup.hpp"

namespace {

// Operations whose names share numbers: -1 is a failure of every one of them.
static_assert(!std::equality_comparable_with<load_key_file::Result, save_key_file::Result>);
static_assert(!std::equality_comparable_with<load_log::Result, save_log::Result>);
static_assert(!std::equality_comparable_with<encrypt_file::Result, record_and_place::Result>);
static_assert(!std::equality_comparable_with<measure_file::Result, int32_t>);
static_assert(!std::is_convertible_v<load_key_file::Result, int32_t>);
// Decrypting fails as encrypting does: one set of names for both.
static_assert(std::same_as<decrypt_file::Result, encrypt_file::Result>);

struct Code {
    int32_t named;
    int32_t number;
    template <typename Result>
    Code(Result result, int32_t n) : named(ResultNumber(result)), number(n) {}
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
        {"RecordAndPlace",
         {{record_and_place::kCannotRecord, -1},
          {record_and_place::kCannotSave, -2},
          {record_and_place::kCannotPlace, -3}}},
        {"CopyWholeFile",
         {{platform::copy_whole_file::kCannotRead, -1},
          {platform::copy_whole_file::kCannotWrite, -2},
          {platform::copy_whole_file::kReadBackDiffers, -3}}},
        {"BackUpKeyAndLog",
         {{platform::back_up_key_and_log::kNoKeyFile, -1},
          {platform::back_up_key_and_log::kNoFolder, -2},
          {platform::back_up_key_and_log::kOwnFolder, -3},
          {platform::back_up_key_and_log::kOtherKeyThere, -4},
          {platform::back_up_key_and_log::kCannotRead, -5},
          {platform::back_up_key_and_log::kCannotWrite, -6},
          {platform::back_up_key_and_log::kReadBackDiffers, -7}}},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        std::set<int32_t> seen{0, -100};  // success, and a stop where there is one
        for (const Code& code : operation.failures) {
            EXPECT_EQ(code.named, code.number);
            EXPECT_TRUE(seen.insert(code.named).second) << code.named << " named twice";
        }
    }
}

// Success is 0 and a stop -100 in every operation that has one.
TEST(ResultCodes, SuccessAndStopKeepTheirNumbersEverywhere) {
    const Code successes[] = {
        {save_key_file::kSuccess, 0},
        {load_key_file::kSuccess, 0},
        {generate::kSuccess, 0},
        {encrypt_file::kSuccess, 0},
        {measure_file::kSuccess, 0},
        {append_log_record::kSuccess, 0},
        {save_log::kSuccess, 0},
        {load_log::kSuccess, 0},
        {record_and_place::kSuccess, 0},
        {platform::copy_whole_file::kSuccess, 0},
        {platform::back_up_key_and_log::kSuccess, 0},
    };
    const Code stops[] = {
        {generate::kCancelled, -100},         {encrypt_file::kCancelled, -100},
        {measure_file::kCancelled, -100},     {save_log::kCancelled, -100},
        {record_and_place::kCancelled, -100},
    };
    for (const auto& table : {std::vector<Code>(std::begin(successes), std::end(successes)),
                              std::vector<Code>(std::begin(stops), std::end(stops))}) {
        for (const Code& code : table) {
            EXPECT_EQ(code.named, code.number);
        }
    }
}

}  // namespace
