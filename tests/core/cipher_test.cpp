/*
 * Checks the cipher on buffers in memory and on whole files, then the byte sum and size it
 * measures. The state that ties the tests together is the key's list of positions, one for each
 * segment: a pass over some bytes starts from them and leaves them advanced, so a test puts them
 * back before it decrypts or runs again. Buffer results are checked against key bytes picked by
 * hand, file results against one reference pass over the whole content. Failed calls are also
 * checked for what they must leave untouched: the destination, the positions and the last
 * measurements.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.hpp"
#include "base/ByteSum.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/Keystream.hpp"
#include "key/KeyFile.hpp"

namespace {

// 8 MiB. The file test below compares only results, so it would still pass if the cipher worked in
// blocks of another size; its sizes would then just miss the block boundaries.
constexpr size_t kBlock = 8388608;

TEST(Keystream, LazyReductionOfALargeStartPosition) {
    Cipher c(MakeKey({10}, 1));
    c.key.positions[0] = 4294967294u;  // mod 10 is 4
    uint8_t byte = 0;
    c.vault.EncryptBuffer(&byte, 1);
    // The plain byte was 0, so the result is the key byte itself. The position is stored as 4 + 1
    // = 5, not as the old large value plus one.
    EXPECT_EQ(byte, c.key.data[4]);
    EXPECT_EQ(c.key.positions[0], 5u);
}

TEST(Keystream, SegmentsWrapAndAddModulo256) {
    Cipher c(MakeKey({3, 2}, 2));
    c.key.positions = {1, 7};  // 7 mod 2 = 1
    Bytes bytes(6, 0);
    c.vault.EncryptBuffer(bytes.data(), 6);
    const auto& d = c.key.data;
    const int first[] = {1, 2, 0, 1, 2, 0};
    const int second[] = {1, 0, 1, 0, 1, 0};
    for (int i = 0; i < 6; ++i) {
        // The buffer held zeros, so it now shows the bare keystream: one byte from each segment,
        // added and cut to 8 bits. The second segment's data begins at offset 3, after the three
        // bytes of the first.
        EXPECT_EQ(bytes[i], static_cast<uint8_t>(d[first[i]] + d[3 + second[i]])) << i;
    }
    // Both segments start at 1 once reduced, and 1 + 6 = 7 leaves 1 modulo 3 as well as modulo 2.
    EXPECT_EQ(c.key.positions, (std::vector<uint32_t>{1, 1}));
    // A position that reaches its length stays there until its next use.
    c.vault.EncryptBuffer(bytes.data(), 2);
    // The first segment used indexes 1 and 2 and rests at 3, its length; the second used 1,
    // wrapped, used 0 and rests at 1.
    EXPECT_EQ(c.key.positions, (std::vector<uint32_t>{3, 1}));
}

TEST(Keystream, CountOfZeroOrLessChangesNothing) {
    Cipher c(MakeKey({5, 7}, 3));
    // 100 lies far beyond the first segment's length of 5, so this also shows that a call without
    // bytes does not even reduce a position.
    c.key.positions = {100, 3};
    uint8_t byte = 42;
    c.vault.EncryptBuffer(&byte, 0);
    c.vault.DecryptBuffer(&byte, -5);
    EXPECT_EQ(byte, 42);
    EXPECT_EQ(c.key.positions, (std::vector<uint32_t>{100, 3}));
}

TEST(Keystream, SplittingABufferGivesTheSameStream) {
    Cipher whole(MakeKey({17, 5, 64, 1}, 4));
    // A copy of the key, so that each cipher advances positions of its own.
    Cipher split(whole.key);
    whole.key.positions = split.key.positions = {4000000000u, 2, 63, 9};
    Bytes a = RandomBytes(1000, 5), b = a;
    whole.vault.EncryptBuffer(a.data(), 1000);
    // Uneven pieces of 1, 4, 13, 40, 24, 73 and so on, so that cuts fall at varying places in the
    // segments; the last piece is trimmed to end at 1000.
    for (int start = 0, step = 1; start < 1000; start += step, step = step * 3 % 97 + 1) {
        split.vault.EncryptBuffer(b.data() + start, std::min(step, 1000 - start));
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(whole.key.positions, split.key.positions);
}

TEST(Keystream, DecryptUndoesEncrypt) {
    Cipher c(MakeKey({11, 13, 1}, 6));
    c.key.positions = {3, 99, 0};
    Bytes plain = RandomBytes(500, 7), bytes = plain;
    c.vault.EncryptBuffer(bytes.data(), 500);
    EXPECT_NE(bytes, plain);
    // Encrypting moved the positions on; decrypting has to start where encrypting did.
    c.key.positions = {3, 99, 0};
    c.vault.DecryptBuffer(bytes.data(), 500);
    EXPECT_EQ(bytes, plain);
}

// A three-segment key with awkward start positions: one ordinary, one far past its segment's
// length, and one on the last byte of its segment (249 of 250).
class FileTransform : public ::testing::Test {
protected:
    FileTransform() : cipher(MakeKey({101, 37, 250}, 8)) {}

    void SetStart() { cipher.key.positions = start; }

    // Works on a copy of the key, so the positions that the file operation left in `cipher` stay
    // there to be checked. It also fills expectedPositions, which is valid only after this call.
    Bytes ExpectedCipherText(const Bytes& plain) {
        KeyFile key = cipher.key;
        key.positions = start;
        Bytes out = plain;
        ApplyKeystreamReference(key, out.data(), static_cast<int64_t>(out.size()), false);
        expectedPositions = key.positions;
        return out;
    }

    TempDir dir;
    Cipher cipher;
    std::vector<uint32_t> start{7, 4000000000u, 249};
    std::vector<uint32_t> expectedPositions;
};

TEST_F(FileTransform, BlockBoundariesMatchOneBufferPass) {
    for (size_t size : {size_t{0}, size_t{1}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 3}) {
        SCOPED_TRACE(size);
        Bytes plain = RandomBytes(size, static_cast<uint32_t>(size));
        WriteBytes(dir / "plain", plain);
        SetStart();
        ASSERT_EQ(cipher.vault.EncryptFile(Path(dir / "plain"), Path(dir / "enc")),
                  encrypt_file::kSuccess);
        // Must come before the next check, which reads the positions this call works out.
        EXPECT_EQ(ReadBytes(dir / "enc"), ExpectedCipherText(plain));
        EXPECT_EQ(cipher.key.positions, expectedPositions);

        SetStart();
        ASSERT_EQ(cipher.vault.DecryptFile(Path(dir / "enc"), Path(dir / "back")),
                  decrypt_file::kSuccess);
        EXPECT_EQ(ReadBytes(dir / "back"), plain);
        EXPECT_EQ(ReadBytes(dir / "plain"), plain);  // the source is never written
    }
}

TEST_F(FileTransform, EmptySourceLeavesPositionsAlone) {
    WriteBytes(dir / "empty", {});
    SetStart();
    ASSERT_EQ(cipher.vault.EncryptFile(Path(dir / "empty"), Path(dir / "enc")),
              encrypt_file::kSuccess);
    EXPECT_TRUE(ReadBytes(dir / "enc").empty());
    // The start value 4000000000 stays unreduced too, as with an empty buffer.
    EXPECT_EQ(cipher.key.positions, start);
}

// Only the first position is off, 8 instead of 7. Success therefore means that the file was
// processed, not that the positions were the right ones.
TEST_F(FileTransform, WrongPositionsGiveWrongBytesAndSuccess) {
    Bytes plain = RandomBytes(4096, 9);
    WriteBytes(dir / "plain", plain);
    SetStart();
    ASSERT_EQ(cipher.vault.EncryptFile(Path(dir / "plain"), Path(dir / "enc")),
              encrypt_file::kSuccess);
    cipher.key.positions = {8, 4000000000u, 249};
    EXPECT_EQ(cipher.vault.DecryptFile(Path(dir / "enc"), Path(dir / "back")),
              decrypt_file::kSuccess);
    Bytes back = ReadBytes(dir / "back");
    EXPECT_EQ(back.size(), plain.size());
    EXPECT_NE(back, plain);
}

TEST_F(FileTransform, ExistingDestinationIsReplacedWhole) {
    WriteBytes(dir / "plain", {1, 2, 3});
    WriteBytes(dir / "enc", RandomBytes(10000, 1));
    SetStart();
    ASSERT_EQ(cipher.vault.EncryptFile(Path(dir / "plain"), Path(dir / "enc")),
              encrypt_file::kSuccess);
    EXPECT_EQ(ReadBytes(dir / "enc").size(), 3u);
}

TEST_F(FileTransform, DestinationThatIsTheSourceIsRefused) {
    Bytes plain = RandomBytes(3000, 10);
    WriteBytes(dir / "plain", plain);
    ASSERT_EQ(::symlink((dir / "plain").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::link((dir / "plain").c_str(), (dir / "hard").c_str()), 0);
    // The links have names of their own, so comparing path texts would not reveal that they lead
    // to the source.
    for (const std::string& dest : {dir / "plain", dir / "link", dir / "hard",
                                    dir.path() + "/./plain", dir.path() + "//plain"}) {
        SCOPED_TRACE(dest);
        SetStart();
        EXPECT_EQ(cipher.vault.EncryptFile(Path(dir / "plain"), Path(dest)),
                  encrypt_file::kCannotCreateDestination);
        EXPECT_EQ(cipher.vault.DecryptFile(Path(dir / "plain"), Path(dest)),
                  decrypt_file::kCannotCreateDestination);
        EXPECT_EQ(ReadBytes(dir / "plain"), plain);
        // A refused call must not use up keystream.
        EXPECT_EQ(cipher.key.positions, start);
    }
}

TEST_F(FileTransform, FailuresReturnTheirCodesAndLeaveTheDestinationAlone) {
    WriteBytes(dir / "plain", RandomBytes(100, 11));
    WriteBytes(dir / "keep", {9, 9, 9});
    ::mkdir((dir / "folder").c_str(), 0755);

    // A source that cannot be opened neither creates nor empties the destination.
    EXPECT_EQ(cipher.vault.EncryptFile(Path(dir / "missing"), Path(dir / "new")),
              encrypt_file::kCannotOpenSource);
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    EXPECT_EQ(cipher.vault.EncryptFile(Path(dir / "missing"), Path(dir / "keep")),
              encrypt_file::kCannotOpenSource);
    // On Linux, opening a folder just for reading succeeds, so this refusal cannot rest on a
    // failed open alone.
    EXPECT_EQ(cipher.vault.EncryptFile(Path(dir / "folder"), Path(dir / "keep")),
              encrypt_file::kCannotOpenSource);
    EXPECT_EQ(ReadBytes(dir / "keep"), (Bytes{9, 9, 9}));

    // A destination that cannot be created.
    EXPECT_EQ(cipher.vault.EncryptFile(Path(dir / "plain"), Path(dir / "folder")),
              encrypt_file::kCannotCreateDestination);
    EXPECT_EQ(cipher.vault.EncryptFile(Path(dir / "plain"), Path(dir / "nowhere/enc")),
              encrypt_file::kCannotCreateDestination);
}

// A new output gets the source's permission bits, less the umask, as cp gives
// them: a private file stays private through encryption and decryption. An
// output that replaces a file never lets group or others read more than the
// replaced file or the source let them.
TEST_F(FileTransform, TheOutputGetsTheSourcesPermissionBitsAndNeverWidensAccess) {
    // The expected bits below assume this umask: 0666 less 022 gives 0644.
    const mode_t umaskBefore = ::umask(022);
    WriteBytes(dir / "plain", RandomBytes(500, 12));
    struct Case {
        mode_t source;
        int replaced;  // -1: a new file
        mode_t output;
    };
    // With a replaced file, the result here is the bits that both files have: 0664 over 0604 gives
    // 0604, as the old file gave the group nothing. 04755 shows that the set-user-ID bit is not
    // carried over.
    for (const Case& c : {Case{0600, -1, 0600}, Case{0640, -1, 0640}, Case{0400, -1, 0400},
                          Case{0755, -1, 0755}, Case{0666, -1, 0644}, Case{04755, -1, 0755},
                          Case{0644, 0600, 0600}, Case{0644, 0640, 0640}, Case{0600, 0644, 0600},
                          Case{0664, 0604, 0604}, Case{0755, 0777, 0755}}) {
        // The trace prints the modes in decimal: 0600 appears as 384.
        SCOPED_TRACE(std::to_string(c.source) + " over " + std::to_string(c.replaced));
        ASSERT_EQ(::chmod((dir / "plain").c_str(), c.source), 0);
        for (const char* name : {"enc", "back"}) {
            // Clears the previous case's output; otherwise -1 would not mean a new file.
            std::filesystem::remove(dir / name);
            if (c.replaced >= 0) {
                WriteBytes(dir / name, {1});
                ASSERT_EQ(::chmod((dir / name).c_str(), static_cast<mode_t>(c.replaced)), 0);
            }
        }
        SetStart();
        ASSERT_EQ(cipher.vault.EncryptFile(Path(dir / "plain"), Path(dir / "enc")),
                  encrypt_file::kSuccess);
        struct stat enc {};
        ASSERT_EQ(::stat((dir / "enc").c_str(), &enc), 0);
        // The mask keeps the set-ID and sticky bits, so one carried over would show.
        EXPECT_EQ(enc.st_mode & 07777, c.output);
        // Decrypted from a file with the source's bits, onto the same kind of file.
        ASSERT_EQ(::chmod((dir / "enc").c_str(), c.source & 0777), 0);
        SetStart();
        ASSERT_EQ(cipher.vault.DecryptFile(Path(dir / "enc"), Path(dir / "back")),
                  decrypt_file::kSuccess);
        struct stat back {};
        ASSERT_EQ(::stat((dir / "back").c_str(), &back), 0);
        EXPECT_EQ(back.st_mode & 07777, c.output);
    }
    ::umask(umaskBefore);
}

TEST(MeasureFile, SizeAndWrappingByteSum) {
    TempDir dir;
    Brimvault vault;
    WriteBytes(dir / "empty", {});
    ASSERT_EQ(vault.MeasureFile(Path(dir / "empty")), measure_file::kSuccess);
    EXPECT_EQ(vault.fileSize, 0u);
    EXPECT_EQ(vault.byteSum, 0u);

    // 16,843,010 bytes of 255 sum to 2^32 + 254: two blocks, and a wrap.
    WriteBytes(dir / "ff", Bytes(16843010, 0xFF));
    ASSERT_EQ(vault.MeasureFile(Path(dir / "ff")), measure_file::kSuccess);
    EXPECT_EQ(vault.fileSize, 16843010u);
    EXPECT_EQ(vault.byteSum, 254u);

    // Marker values that no measurement above produced, so a failed call that reset or overwrote
    // either field would be noticed.
    vault.fileSize = 77;
    vault.byteSum = 88;
    EXPECT_EQ(vault.MeasureFile(Path(dir / "missing")), measure_file::kCannotOpen);
    EXPECT_EQ(vault.MeasureFile(Path(dir.path())), measure_file::kCannotOpen);
    EXPECT_EQ(vault.fileSize, 77u);
    EXPECT_EQ(vault.byteSum, 88u);
}

TEST(ByteSum, ContinuesAndWraps) {
    Bytes b{1, 2, 255};
    EXPECT_EQ(ByteSum(b.data(), 3), 258u);
    // 1 + 2 + 255 = 258; added to 2^32 - 1 this is 2^32 + 257, which wraps to 257.
    EXPECT_EQ(ByteSum(b.data(), 3, 0xFFFFFFFFu), 257u);
    EXPECT_EQ(ByteSum(b.data(), 0, 5), 5u);
}

}  // namespace
