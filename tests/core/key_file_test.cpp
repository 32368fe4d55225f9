/*
 * Checks saving, loading, encoding and decoding of key files against a second description of the
 * format, written here by hand. Image builds the plain bytes (count, lengths, data, checksum) and
 * Masked adds the password to them, so that a saved file can be compared byte for byte and a
 * malformed one can be built to order. Round trips compare the key material but not the positions,
 * which are drawn anew on load. Refusal tests load into a key that already holds data, and expect
 * a particular result code and an emptied key. Failed saves are judged by what remains in the
 * temporary folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.hpp"
#include "key/DerivePassword.hpp"
#include "key/KeyFile.hpp"
#include "key/KeyFileCodec.hpp"
#include "key/KeyFileStore.hpp"

namespace {

// ---- Helpers that know the key file format, independently of KeyFileStore ----

void AppendU32(Bytes& out, uint32_t v) {
    // Lowest byte first, whatever the byte order of the machine: 10 is stored as 0A 00 00 00.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// The caller must make sure that four bytes follow at, since nothing is checked here. Each byte is
// widened to uint32_t before its shift, because a byte of 0x80 or more, promoted to int and
// shifted by 24, would reach the sign bit.
uint32_t ReadU32(const Bytes& in, size_t at) {
    return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
           static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

// Adds the first count bytes as unsigned values and lets the sum wrap at 2^32. The separate count
// lets a caller leave out the last four bytes of a file, which hold the checksum itself.
uint32_t Sum(const Bytes& bytes, size_t count) {
    uint32_t s = 0;
    for (size_t i = 0; i < count; ++i) {
        s += bytes[i];
    }
    return s;
}

// An image with any count field, any lengths and any data, and a correct
// checksum, so that only the structure can be wrong with it.
Bytes Image(uint32_t countField, const std::vector<uint32_t>& lengths, const Bytes& data) {
    Bytes out;
    AppendU32(out, countField);
    for (uint32_t l : lengths) {
        AppendU32(out, l);
    }
    out.insert(out.end(), data.begin(), data.end());
    // The argument is evaluated before AppendU32 adds anything, so the sum covers the count, the
    // lengths and the data but not itself. Image(1, {1}, {0x42}) sums 1 + 1 + 0x42 and ends in 44
    // 00 00 00, 13 bytes in all.
    AppendU32(out, Sum(out, out.size()));
    return out;
}

// Offsets and positions do not go into the image: offsets follow from the lengths, and positions
// are drawn on load.
Bytes ImageOf(const KeyFile& key) {
    return Image(key.keyCount, key.lengths, Bytes(key.data.begin(), key.data.end()));
}

Bytes Masked(Bytes bytes, const SecretBytes& password) {
    // Without this test an empty password would mean a remainder by zero. Otherwise byte p gets
    // password byte p mod L added, modulo 256: 0xF0 plus 0x20 becomes 0x10. The checksum at the
    // end is masked like the rest.
    if (!password.empty()) {
        for (size_t p = 0; p < bytes.size(); ++p) {
            bytes[p] = static_cast<uint8_t>(bytes[p] + password[p % password.size()]);
        }
    }
    return bytes;
}

// The positions vector is left out on purpose of comparison: a cleared key still has one entry
// there, as the ClearEmptiesEverything test expects.
void ExpectEmpty(const KeyFile& key) {
    EXPECT_EQ(key.keyCount, 0u);
    EXPECT_EQ(key.dataLength, 0u);
    EXPECT_TRUE(key.lengths.empty());
    EXPECT_TRUE(key.offsets.empty());
    EXPECT_TRUE(key.data.empty());
    EXPECT_TRUE(key.positionsText.empty());
}

// Compares what a key file stores, plus the offsets that follow from it. Positions and their text
// are not compared, because a loaded key has drawn its own.
void ExpectSameMaterial(const KeyFile& a, const KeyFile& b) {
    EXPECT_EQ(a.keyCount, b.keyCount);
    EXPECT_EQ(a.dataLength, b.dataLength);
    EXPECT_EQ(a.lengths, b.lengths);
    EXPECT_EQ(a.offsets, b.offsets);
    EXPECT_TRUE(a.data == b.data);
}

// Material that holds something, to show that a failed load empties it.
KeyFile Holding() {
    return MakeKey({3, 4, 5}, 99);
}

// ---- Saving and loading ----

TEST(KeyFileStore, SaveAndLoadRestoreTheMaterialWithFreshPositions) {
    TempDir dir;
    KeyFile key;
    EXPECT_EQ(key.Generate(10, 10000, 50), generate::kSuccess);
    // A fixed value in every position makes it visible if saving draws new ones.
    key.positions.assign(10, 7);
    const KeyFile before = key;
    // The byte 0xE4 is negative where char is signed, so this password also covers bytes above
    // 0x7F on the way in and out.
    ASSERT_EQ(SaveKeyFile(key, Path(dir / "k"), SecretBytes("p\xE4ss")), save_key_file::kSuccess);
    ExpectSameMaterial(key, before);  // the KeyFile is only read
    EXPECT_EQ(key.positions, before.positions);

    // Known draws: with the clock at 0, NewPositions draws 1000 + 2i and
    // 1001 + 2i for segment i and adds them.
    uint32_t next = 1000;
    // The source keeps a reference to next, so next has to outlive it. Segment 0 gets 1000 + 1001
    // = 2001 and segment 1 gets 1002 + 1003 = 2005, hence the step of 4 below.
    RandomSource counter([&next] { return next++; }, [] { return 0u; });
    KeyFile loaded(counter);
    // Gives the key old contents to be replaced. The positions expected below come out only if
    // this assignment leaves loaded drawing from counter and takes no draw from it.
    loaded = Holding();
    ASSERT_EQ(LoadKeyFile(loaded, Path(dir / "k"), SecretBytes("p\xE4ss")),
              load_key_file::kSuccess);
    ExpectSameMaterial(loaded, before);
    ASSERT_EQ(loaded.positions.size(), 10u);
    Text text;
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(loaded.positions[i], 2001u + 4 * i) << i;
        text += (i ? " " : "") + std::to_string(2001u + 4 * i);
    }
    EXPECT_EQ(loaded.positionsText, text);
}

TEST(KeyFileStore, AGeneratedKeyFileHasTheChosenSize) {
    TempDir dir;
    KeyFile key;
    EXPECT_EQ(key.Generate(10, 10000, 50), generate::kSuccess);
    ASSERT_EQ(SaveKeyFile(key, Path(dir / "k"), SecretBytes("pw")), save_key_file::kSuccess);
    EXPECT_EQ(ReadBytes(dir / "k").size(), 10000u);              // 4 + 40 + 9952 + 4
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"k"});  // no temporary left
}

TEST(KeyFileStore, AnEmptyPasswordStoresTheImageUnmasked) {
    TempDir dir;
    KeyFile key;
    EXPECT_EQ(key.Generate(10, 2000, 30), generate::kSuccess);
    ASSERT_EQ(SaveKeyFile(key, Path(dir / "k"), SecretBytes("")), save_key_file::kSuccess);
    const Bytes file = ReadBytes(dir / "k");
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(file[0], 0x0A);
    EXPECT_EQ(file[1], 0x00);
    EXPECT_EQ(file[2], 0x00);
    EXPECT_EQ(file[3], 0x00);
    // The first length starts right after the four count bytes. The single bytes are spelled out
    // so that the byte order is checked without the help of AppendU32.
    EXPECT_EQ(file[4], static_cast<uint8_t>(key.lengths[0]));
    EXPECT_EQ(file[5], static_cast<uint8_t>(key.lengths[0] >> 8));
    EXPECT_EQ(file[6], static_cast<uint8_t>(key.lengths[0] >> 16));
    EXPECT_EQ(file[7], static_cast<uint8_t>(key.lengths[0] >> 24));
    EXPECT_EQ(file, ImageOf(key));
}

// "Done when": a key file written with an all-empty pass phrase can be read by
// anyone who knows the file layout alone. The reader below uses nothing of the program.
TEST(KeyFileStore, AnAllEmptyPassPhraseFileReadsByTheFormatAlone) {
    TempDir dir;
    KeyFile key;
    EXPECT_EQ(key.Generate(17, 5000, 70), generate::kSuccess);
    SecretBytes parts[6];
    int32_t n = 0;
    // Six default-made parts add up to a total length of 0, which is the length handed to
    // DerivePassword.
    for (const SecretBytes& p : parts) {
        n += static_cast<int32_t>(p.size());
    }
    const SecretBytes password = DerivePassword(n, parts, 6);
    ASSERT_EQ(SaveKeyFile(key, Path(dir / "OrloBrimvault.key"), password), save_key_file::kSuccess);

    const Bytes file = ReadBytes(dir / "OrloBrimvault.key");
    ASSERT_GE(file.size(), 8u);
    const uint32_t count = ReadU32(file, 0);
    // Has to hold before the loop, or ReadU32 would run past the end. The product is taken in 64
    // bits, since 4 * 0x40000000 would wrap to 0 in 32.
    ASSERT_LE(8 + 4 * uint64_t{count}, file.size());
    std::vector<uint32_t> lengths;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        lengths.push_back(ReadU32(file, 4 + 4 * size_t{i}));
        total += lengths.back();
    }
    const size_t dataStart = 4 + 4 * size_t{count};
    // What is left after the count, the checksum and the lengths: 5000 - 8 - 4 * 17 = 4924 bytes
    // here.
    const size_t dataLength = file.size() - 8 - 4 * size_t{count};
    EXPECT_EQ(total, dataLength);
    EXPECT_EQ(ReadU32(file, file.size() - 4), Sum(file, file.size() - 4));

    EXPECT_EQ(count, key.keyCount);
    EXPECT_EQ(lengths, key.lengths);
    EXPECT_TRUE(std::equal(key.data.begin(), key.data.end(), file.begin() + dataStart));
}

TEST(KeyFileStore, AOneBytePasswordShiftsEveryByte) {
    TempDir dir;
    const KeyFile key = MakeKey({5, 9, 2, 30}, 3);
    const Bytes image = ImageOf(key);
    ASSERT_EQ(SaveKeyFile(key, Path(dir / "k"), SecretBytes("\xC8")), save_key_file::kSuccess);
    const Bytes file = ReadBytes(dir / "k");
    ASSERT_EQ(file.size(), image.size());
    for (size_t p = 0; p < file.size(); ++p) {
        // The cast brings the sum back to a byte. The first image byte is the count 4, stored as 4
        // + 200 = 204, while image bytes from 56 up wrap past 255.
        EXPECT_EQ(file[p], static_cast<uint8_t>(image[p] + 0xC8)) << p;
    }
    KeyFile loaded;
    EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "k"), SecretBytes("\xC8")), load_key_file::kSuccess);
    ExpectSameMaterial(loaded, key);
}

TEST(KeyFileStore, ThePasswordIsWalkedCyclicallyAndALongOneOnlyInPart) {
    TempDir dir;
    const KeyFile key = MakeKey({2, 3}, 4);  // a 21-byte file
    // One password is shorter than the file and repeats seven times; the other two are longer and
    // are used for their first 21 bytes, so the "zz" at offsets 40 and 41 is never reached. Adding
    // 0xFF amounts to subtracting 1 modulo 256.
    for (const SecretBytes& password : {SecretBytes("abc"), SecretBytes(Text(40, '\x01') + "zz"),
                                        SecretBytes(Text(1000, '\xFF'))}) {
        ASSERT_EQ(SaveKeyFile(key, Path(dir / "k"), password), save_key_file::kSuccess);
        EXPECT_EQ(ReadBytes(dir / "k"), Masked(ImageOf(key), password)) << password.size();
        KeyFile loaded;
        EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "k"), password), load_key_file::kSuccess);
        ExpectSameMaterial(loaded, key);
    }
}

// Masking works on long stretches at a time: files many times the length of
// the repeated password, and passwords that do not divide those stretches,
// must still meet password byte p mod L at every offset p, both ways.
TEST(KeyFileStore, LongFilesAreMaskedAndUnmaskedAtEveryOffset) {
    TempDir dir;
    const KeyFile key = MakeKey({30011, 1, 20000}, 6);  // a 50032-byte file
    const Bytes image = ImageOf(key);
    for (size_t length : {1, 7, 16, 999, 1000, 8192, 8193, 60000}) {
        SecretBytes password;
        ASSERT_TRUE(password.allocate(length));
        for (size_t i = 0; i < length; ++i) {
            // Gives values from 1 to 255 and never 0, because adding 0 would hide an offset that
            // the masking skipped. For length 7 the first two bytes are 8 and 139.
            password.data()[i] = static_cast<uint8_t>(1 + (i * 131 + length) % 255);
        }
        ASSERT_EQ(SaveKeyFile(key, Path(dir / "saved"), password), save_key_file::kSuccess);
        EXPECT_EQ(ReadBytes(dir / "saved"), Masked(image, password)) << "length " << length;
        // The file to load is masked by the helper, not taken from SaveKeyFile, so that the same
        // mistake in saving and loading cannot cancel out.
        WriteBytes(dir / "masked", Masked(image, password));
        KeyFile loaded;
        EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "masked"), password), load_key_file::kSuccess)
            << "length " << length;
        ExpectSameMaterial(loaded, key);
    }
}

// The checksum keeps the lowest 32 bits of a byte sum beyond 2^32.
TEST(KeyFileStore, TheChecksumWrapsForALargeKey) {
    TempDir dir;
    KeyFile key = MakeKey({9000000, 8000000}, 5);
    std::fill(key.data.begin(), key.data.end(), 0xFF);  // 17000000 * 255 > 2^32
    ASSERT_EQ(SaveKeyFile(key, Path(dir / "k"), SecretBytes("")), save_key_file::kSuccess);
    const Bytes file = ReadBytes(dir / "k");
    uint64_t exact = 0;
    // Written as i + 4 < size rather than i < size - 4, which would wrap for a file under four
    // bytes. The last four bytes are the checksum and stay out of the sum.
    for (size_t i = 0; i + 4 < file.size(); ++i) {
        exact += file[i];
    }
    ASSERT_GT(exact, uint64_t{1} << 32);
    // The data gives 4335000000 and the count and lengths add 427, so 4335000427 - 2^32 = 40033131
    // is what the file should hold.
    EXPECT_EQ(ReadU32(file, file.size() - 4), static_cast<uint32_t>(exact));
    KeyFile loaded;
    EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "k"), SecretBytes("")), load_key_file::kSuccess);
    ExpectSameMaterial(loaded, key);
}

// ---- Refusals ----

TEST(KeyFileStore, AWrongPasswordGivesChecksumMismatch) {
    TempDir dir;
    const KeyFile key = MakeKey({100, 200, 300}, 6);
    struct Case {
        SecretBytes saved, loaded;
    };
    // The pairs differ in the last byte, in length by one byte, and in whether there is a password
    // at all, in both directions.
    for (const Case& c :
         {Case{SecretBytes("secret"), SecretBytes("secreu")},
          Case{SecretBytes("secret"), SecretBytes("secre")},
          Case{SecretBytes(""), SecretBytes("x")}, Case{SecretBytes("x"), SecretBytes("")}}) {
        ASSERT_EQ(SaveKeyFile(key, Path(dir / "k"), c.saved), save_key_file::kSuccess);
        KeyFile loaded = Holding();
        EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "k"), c.loaded), load_key_file::kChecksumMismatch)
            << c.saved.view() << "/" << c.loaded.view();
        ExpectEmpty(loaded);
    }
}

TEST(KeyFileStore, AnyChangedByteGivesChecksumMismatch) {
    TempDir dir;
    const KeyFile key = MakeKey({4, 1, 7}, 7);
    for (const SecretBytes& password : {SecretBytes(), SecretBytes("k3y")}) {
        ASSERT_EQ(SaveKeyFile(key, Path(dir / "good"), password), save_key_file::kSuccess);
        const Bytes good = ReadBytes(dir / "good");
        // Every offset: the count, the lengths, the data and the checksum.
        for (size_t p = 0; p < good.size(); ++p) {
            Bytes bad = good;
            // Flipping the lowest bit changes the byte without touching the others, so either the
            // computed sum or the stored checksum moves, never both.
            bad[p] ^= 0x01;
            WriteBytes(dir / "bad", bad);
            KeyFile loaded = Holding();
            // The same code is expected when the count or a length is hit, so the checksum has to
            // be judged before the structure is: a count changed from 3 to 2 must not come back as
            // kLengthsMismatch.
            EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "bad"), password),
                      load_key_file::kChecksumMismatch)
                << "offset " << p;
            ExpectEmpty(loaded);
        }
    }
}

TEST(KeyFileStore, MalformedFilesAreRefusedAndLeaveTheKeyEmpty) {
    TempDir dir;
    const Bytes ten = RandomBytes(10, 11);
    struct Case {
        const char* what;
        Bytes file;  // the unmasked image; a correct checksum where there is room for one
        load_key_file::Result result;
    };
    using namespace load_key_file;
    // Each row breaks one rule and satisfies the ones judged before it. Eight bytes are the least
    // that get past kTooShort. A count n needs 8 + 4n bytes, so count 5 needs 28 where its file
    // has 26. Zero lengths are judged before the total: {0, 10} adds up to the ten data bytes and
    // is still kEmptySegment.
    const Case cases[] = {
        {"empty file", {}, kTooShort},
        {"four zero bytes: count and checksum 0", {0, 0, 0, 0}, kTooShort},
        {"seven bytes", {1, 0, 0, 0, 1, 0, 0}, kTooShort},
        {"count 0, nothing else", Image(0, {}, {}), kNoSegments},
        {"count 0 with data", Image(0, {}, ten), kNoSegments},
        {"count 2, room for one length", Image(2, {4}, {}), kCountBeyondFile},
        {"count 5, two lengths and data", Image(5, {5, 5}, ten), kCountBeyondFile},
        // 4 * 0x40000000 + 8 is 8 in 32-bit arithmetic.
        {"count 0x40000000", Image(0x40000000, {10}, ten), kCountBeyondFile},
        {"count 0x40000001", Image(0x40000001, {10}, ten), kCountBeyondFile},
        {"count 0xFFFFFFFF", Image(0xFFFFFFFF, {10}, ten), kCountBeyondFile},
        {"a length of 0 first", Image(2, {0, 10}, ten), kEmptySegment},
        {"a length of 0 last", Image(2, {10, 0}, ten), kEmptySegment},
        {"one segment, no data", Image(1, {0}, {}), kEmptySegment},
        {"lengths short of the data", Image(2, {3, 4}, ten), kLengthsMismatch},
        {"lengths beyond the data", Image(2, {6, 5}, ten), kLengthsMismatch},
        {"one segment, no data, length 5", Image(1, {5}, {}), kLengthsMismatch},
        // 0xFFFFFFFF + 11 is 10 in 32-bit arithmetic.
        {"lengths that add up only in 32 bits", Image(2, {0xFFFFFFFF, 11}, ten), kLengthsMismatch},
        {"the smallest usable file", Image(1, {1}, {0x42}), kSuccess},
        {"a valid control", Image(2, {3, 7}, ten), kSuccess},
    };
    for (const SecretBytes& password : {SecretBytes(), SecretBytes("\x05pw")}) {
        for (const Case& c : cases) {
            // The file and its bytes alone are refused alike.
            const Bytes masked = Masked(c.file, password);
            WriteBytes(dir / "k", masked);
            KeyFile loaded = Holding();
            EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "k"), password), c.result) << c.what;
            // DecodeKeyFile gets the same masked bytes directly, and has to give the same result
            // and the same emptied key as the way through a file.
            KeyFile decoded = Holding();
            EXPECT_EQ(DecodeKeyFile(decoded, masked, password), c.result) << c.what;
            for (const KeyFile* key : {&loaded, &decoded}) {
                if (c.result != kSuccess) {
                    ExpectEmpty(*key);
                } else {
                    EXPECT_GE(key->keyCount, 1u) << c.what;
                    EXPECT_EQ(key->positions.size(), key->keyCount) << c.what;
                }
            }
        }
    }
}

TEST(KeyFileCodec, EncodesTheMaskedImageAndDecodesItBackWithoutAFile) {
    const KeyFile key = MakeKey({1, 7, 300, 2}, 5);
    for (const SecretBytes& password :
         {SecretBytes(), SecretBytes("\x01"), SecretBytes("a long pass phrase of many bytes")}) {
        const SecretBytes encoded = EncodeKeyFile(key, password);
        const Bytes expected = Masked(ImageOf(key), password);
        // Has to stop the test on a difference, because std::equal below reads as many bytes from
        // encoded as expected holds.
        ASSERT_EQ(encoded.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), encoded.data()));

        KeyFile decoded = Holding();
        ASSERT_EQ(DecodeKeyFile(decoded, encoded.span(), password), load_key_file::kSuccess);
        ExpectSameMaterial(decoded, key);
        EXPECT_EQ(decoded.positions.size(), key.keyCount);
        KeyFile wrong = Holding();
        EXPECT_EQ(DecodeKeyFile(wrong, encoded.span(), SecretBytes("other")),
                  load_key_file::kChecksumMismatch);
        ExpectEmpty(wrong);
    }
}

TEST(KeyFileStore, AFileOfFourGibibytesOrMoreIsRefusedUnread) {
    TempDir dir;
    // Cut to 32 bits these sizes would be 0 and 12. The second would then pass for a small file of
    // zeros with count 0 and a matching checksum, and give kNoSegments instead.
    for (uint64_t size : {uint64_t{1} << 32, (uint64_t{1} << 32) + 12}) {
        const std::string path = dir / "huge";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Extends the file without writing to it, so a file system with sparse files spends almost
        // no space. The outcome is kept so that the descriptor is closed before the test can skip.
        const bool sparse = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        ::close(fd);
        if (!sparse) {
            GTEST_SKIP() << "the file system cannot hold a sparse 4 GiB file";
        }
        KeyFile loaded = Holding();
        EXPECT_EQ(LoadKeyFile(loaded, Path(path), SecretBytes("")), load_key_file::kTooLarge)
            << size;
        ExpectEmpty(loaded);
        ::unlink(path.c_str());
    }
}

TEST(KeyFileStore, AMissingFileOrAFolderCannotBeOpened) {
    TempDir dir;
    KeyFile loaded = Holding();
    EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "missing"), SecretBytes("")),
              load_key_file::kCannotOpen);
    ExpectEmpty(loaded);
    // Filled again before each attempt, so that every failure has to empty the key by itself.
    loaded = Holding();
    // On POSIX systems open() for reading succeeds on a folder, so a loader built on it has to
    // look at the kind of file as well to give this result.
    EXPECT_EQ(LoadKeyFile(loaded, Path(dir.path()), SecretBytes("")), load_key_file::kCannotOpen);
    ExpectEmpty(loaded);
    loaded = Holding();
    EXPECT_EQ(LoadKeyFile(loaded, Path(""), SecretBytes("")), load_key_file::kCannotOpen);
    ExpectEmpty(loaded);
}

// ---- Failed saves leave nothing new behind ----

TEST(KeyFileStore, SavingOntoAFolderCannotCreate) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "k").c_str(), 0755), 0);
    const KeyFile key = MakeKey({10, 20}, 12);
    EXPECT_EQ(SaveKeyFile(key, Path(dir / "k"), SecretBytes("pw")), save_key_file::kCannotCreate);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "k"));
    // Nothing may be put inside the folder, and the listing below shows that nothing stays beside
    // it either.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "k"));
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"k"});
}

TEST(KeyFileStore, SavingIntoAMissingFolderCannotCreate) {
    TempDir dir;
    const KeyFile key = MakeKey({10, 20}, 12);
    EXPECT_EQ(SaveKeyFile(key, Path(dir / "none/k"), SecretBytes("pw")),
              save_key_file::kCannotCreate);
    // The missing parent folder must not be created on the way.
    EXPECT_TRUE(Entries(dir.path()).empty());
    EXPECT_EQ(SaveKeyFile(key, Path(""), SecretBytes("pw")), save_key_file::kCannotCreate);
    // A path ending in a slash names the folder and no file in it.
    EXPECT_EQ(SaveKeyFile(key, Path(dir.path() + "/"), SecretBytes("pw")),
              save_key_file::kCannotCreate);
    EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(KeyFileStore, SavingIntoAReadOnlyFolderLeavesTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    TempDir dir;
    const KeyFile old = MakeKey({10, 20}, 12);
    ASSERT_EQ(SaveKeyFile(old, Path(dir / "k"), SecretBytes("pw")), save_key_file::kSuccess);
    const Bytes oldFile = ReadBytes(dir / "k");
    // Mode 0555 stops entries from being added, renamed or removed, whereas writing into an
    // existing file goes by that file's own mode. The refusal below therefore fits a save that
    // needs a new entry in the folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // An EXPECT, not an ASSERT, so that a wrong result cannot return from the test before the
    // folder's mode is put back.
    EXPECT_EQ(SaveKeyFile(MakeKey({50, 60}, 13), Path(dir / "k"), SecretBytes("pw")),
              save_key_file::kCannotCreate);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(dir / "k"), oldFile);
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"k"});
}

// A write that stops short (here: the file-size limit, which binds root as
// well) gives kCannotWrite, and the old key file stays byte for byte.
TEST(KeyFileStore, AShortWriteGivesCannotWriteAndLeavesTheOldFile) {
    TempDir dir;
    const KeyFile old = MakeKey({10, 20}, 12);
    ASSERT_EQ(SaveKeyFile(old, Path(dir / "k"), SecretBytes("pw")), save_key_file::kSuccess);
    const Bytes oldFile = ReadBytes(dir / "k");
    const KeyFile bigger = MakeKey({30000, 40000}, 14);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
    // EFBIG, which the save can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowers only the soft limit, since an unprivileged process could not raise the hard one
    // again. The new file would take 16 + 70000 bytes, far more than 4096.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit binds the whole process, so the result is kept here and checked after the limit
    // and the signal handler are restored.
    const save_key_file::Result result = SaveKeyFile(bigger, Path(dir / "k"), SecretBytes("pw"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, save_key_file::kCannotWrite);
    EXPECT_EQ(ReadBytes(dir / "k"), oldFile);
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"k"});
    KeyFile loaded;
    EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "k"), SecretBytes("pw")), load_key_file::kSuccess);
    ExpectSameMaterial(loaded, old);
}

TEST(KeyFileStore, ASuccessfulSaveReplacesTheOldFileWhole) {
    TempDir dir;
    ASSERT_EQ(SaveKeyFile(MakeKey({500, 600}, 15), Path(dir / "k"), SecretBytes("a")),
              save_key_file::kSuccess);
    const KeyFile smaller = MakeKey({3}, 16);
    ASSERT_EQ(SaveKeyFile(smaller, Path(dir / "k"), SecretBytes("b")), save_key_file::kSuccess);
    // The new file has 15 bytes and the old one 1116, so an overwrite in place that did not cut
    // the file would show as a long tail.
    EXPECT_EQ(ReadBytes(dir / "k"), Masked(ImageOf(smaller), SecretBytes("b")));
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"k"});
}

}  // namespace
