// Long work reports its progress between blocks and stops there when asked;
// with or without a Progress it gives the same bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TestSupport.hpp"
#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"

namespace {

constexpr int32_t kSmallBlock = 4096;
// 41060 bytes; the last block holds only 100 of them.
constexpr size_t kFileBytes = 10 * kSmallBlock + 100;  // 11 blocks, the last one short

// Records every report; asks to stop once `stopAt` bytes are done.
struct Recorder {
    // The default limit is never reached, so such a Recorder only records. The callback captures
    // this, so a copied or moved Recorder would still write into the old one.
    explicit Recorder(uint64_t stopAt = UINT64_MAX) {
        progress.onBlock = [this, stopAt](uint64_t done, uint64_t total) {
            reports.push_back(done);
            totals.push_back(total);
            if (done >= stopAt) {
                progress.cancelRequested = true;
            }
        };
    }
    Progress progress;
    // One entry for each callback in call order, so reports[i] and totals[i] belong to the same
    // call.
    std::vector<uint64_t> reports;
    std::vector<uint64_t> totals;
};

// Two of these start with the same key, positions and plaintext, so a test can run one with a
// Progress and the other without and compare the results. The vault points at the key member
// beside it, so a copy would still use the first object's key.
struct Vault {
    Vault() : key(MakeKey({97, 1000, 13}, 5)) {
        vault.keyFile = &key;
        vault.blockSize = kSmallBlock;
        // 4000000000 is above the signed 32-bit maximum of 2147483647, so a position treated as
        // signed would turn negative.
        key.positions = {7, 4000000000u, 12};
        WriteBytes(dir / "plain", RandomBytes(kFileBytes, 9));
    }
    TempDir dir;
    KeyFile key;
    Brimvault vault;
};

using Transform = Outcome<encrypt_file::Result> (Brimvault::*)(Path, Path, const Progress*);

TEST(Progress, TransformsReportEveryBlockAndGiveTheSameBytes) {
    for (Transform transform : {&Brimvault::EncryptFile, &Brimvault::DecryptFile}) {
        // A fresh pair for each direction, since a transform moves the key positions.
        Vault plain, reported;
        Recorder recorder;
        ASSERT_EQ(
            (plain.vault.*transform)(Path(plain.dir / "plain"), Path(plain.dir / "out"), nullptr),
            encrypt_file::kSuccess);
        ASSERT_EQ((reported.vault.*transform)(Path(reported.dir / "plain"),
                                              Path(reported.dir / "out"), &recorder.progress),
                  encrypt_file::kSuccess);
        EXPECT_EQ(ReadBytes(reported.dir / "out"), ReadBytes(plain.dir / "out"));
        EXPECT_EQ(reported.key.positions, plain.key.positions);
        std::vector<uint64_t> expected;
        // Reports come before each block with the bytes done so far: 0, 4096 and so on up to
        // 40960, 11 in all. The full 41060 is not reported.
        for (uint64_t done = 0; done < kFileBytes; done += kSmallBlock) {
            expected.push_back(done);
        }
        EXPECT_EQ(recorder.reports, expected);
        EXPECT_EQ(recorder.totals, std::vector<uint64_t>(expected.size(), kFileBytes));
    }
}

// Stopped after two blocks: the source is untouched, the destination is not
// a complete copy, and the keystream moved by exactly the blocks transformed.
TEST(Progress, TransformsStopAtTheNextBlock) {
    for (Transform transform : {&Brimvault::EncryptFile, &Brimvault::DecryptFile}) {
        Vault stopped, twoBlocks;
        const Bytes source = ReadBytes(stopped.dir / "plain");
        // The reports are 0, 4096 and 8192; the third one asks to stop, when two blocks are done.
        Recorder recorder(2 * kSmallBlock);
        EXPECT_EQ((stopped.vault.*transform)(Path(stopped.dir / "plain"), Path(stopped.dir / "out"),
                                             &recorder.progress),
                  encrypt_file::kCancelled);
        // The last report is the one that asked, so no further block was begun.
        EXPECT_EQ(recorder.reports.back(), 2u * kSmallBlock);
        EXPECT_EQ(ReadBytes(stopped.dir / "plain"), source);
        std::error_code missing;
        const auto written = std::filesystem::file_size(stopped.dir / "out", missing);
        // Either no destination or a short one will do. The error is tested first because
        // file_size returns the largest possible value when it fails.
        EXPECT_TRUE(missing || written < kFileBytes) << "a complete copy";
        // The same 8192 bytes go through a second vault as one buffer, which gives the positions
        // that the stopped vault should have reached.
        Bytes head(source.begin(), source.begin() + 2 * kSmallBlock);
        if (transform == &Brimvault::EncryptFile) {
            twoBlocks.vault.EncryptBuffer(head.data(), static_cast<int32_t>(head.size()));
        } else {
            twoBlocks.vault.DecryptBuffer(head.data(), static_cast<int32_t>(head.size()));
        }
        EXPECT_EQ(stopped.key.positions, twoBlocks.key.positions);
    }
}

TEST(Progress, MeasuringStopsAndTheLogCallsFailAsWhenUnreadable) {
    Vault v;
    Recorder measure;
    ASSERT_EQ(v.vault.MeasureFile(Path(v.dir / "plain"), &measure.progress),
              measure_file::kSuccess);
    EXPECT_EQ(measure.reports.size(), 11u);
    const uint32_t sum = v.vault.byteSum;
    // Records the name "source" for the content of "plain"; no file of that name is created, and
    // the last lookup expects the name back.
    ASSERT_EQ(v.vault.AppendLogRecord(Path(v.dir / "source"), Path(v.dir / "plain")),
              append_log_record::kSuccess);
    const Text log = v.vault.logText;

    // Asks to stop at the second report, after one block of 4096 bytes has been summed.
    Recorder stop(kSmallBlock);
    EXPECT_EQ(v.vault.MeasureFile(Path(v.dir / "plain"), &stop.progress), measure_file::kCancelled);
    // The size is that of the whole file even though the sum stopped early.
    EXPECT_EQ(v.vault.fileSize, kFileBytes);
    EXPECT_NE(v.vault.byteSum, sum);  // the sum of one block only

    // A stopped measurement is a failed one: no record, no lookup.
    Recorder stopAppend(0), stopFind(0);
    // A limit of 0 is met by the first report, before any block is done. The caller sees
    // kCannotMeasure, not a separate code for the stop.
    EXPECT_EQ(v.vault.AppendLogRecord(Path(v.dir / "source"), Path(v.dir / "plain"),
                                      &stopAppend.progress),
              append_log_record::kCannotMeasure);
    EXPECT_EQ(v.vault.logText, log);
    const auto positions = v.key.positions;
    EXPECT_EQ(v.vault.FindLogRecord(Path(v.dir / "plain"), &stopFind.progress).Bytes(), Text());
    EXPECT_EQ(v.key.positions, positions);
    // The same lookup without a Progress finds the record, so the empty answer above came from the
    // stop and not from a missing record.
    EXPECT_EQ(v.vault.FindLogRecord(Path(v.dir / "plain")).Bytes(), v.dir / "source");
}

// Every path of the bit placement: from zeros and from ones, with and without
// a first stage of independently set bits.
TEST(Progress, GenerationReportsInKeyBytesAndDrawsAsWithout) {
    for (int32_t percent : {10, 33, 45, 50, 90}) {
        SCOPED_TRACE(percent);
        // Equal seeds give both keys the same random sequence; an extra draw made for reporting
        // would make the data differ.
        SeededRandom forPlain(77, 1234u), forReported(77, 1234u);
        KeyFile plain(forPlain), reported(forReported);
        ASSERT_EQ(plain.Generate(20, 3000000, percent), generate::kSuccess);
        Recorder recorder;
        ASSERT_EQ(reported.Generate(20, 3000000, percent, &recorder.progress), generate::kSuccess);
        EXPECT_EQ(reported.data, plain.data);
        EXPECT_EQ(reported.lengths, plain.lengths);
        EXPECT_EQ(reported.positionsText, plain.positionsText);
        ASSERT_FALSE(recorder.reports.empty());
        // Equal neighbours are allowed: progress may stand still between two reports but must not
        // go back.
        EXPECT_TRUE(std::is_sorted(recorder.reports.begin(), recorder.reports.end()));
        EXPECT_LE(recorder.reports.back(), plain.dataLength);
        EXPECT_EQ(recorder.totals.front(), plain.dataLength);
    }
}

TEST(Progress, GenerationStopsWhenAsked) {
    for (int32_t percent : {10, 45, 90}) {
        SCOPED_TRACE(percent);
        KeyFile key;
        Recorder recorder(1);
        // Set before the work starts, so the Recorder's limit of 1 is not needed. Generate still
        // makes one report and only then stops, which the count below checks.
        recorder.progress.cancelRequested = true;  // at the first report
        EXPECT_EQ(key.Generate(20, 3000000, percent, &recorder.progress), generate::kCancelled);
        EXPECT_EQ(recorder.reports.size(), 1u);
    }
}

}  // namespace
