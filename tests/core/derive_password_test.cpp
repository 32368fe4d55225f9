#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TestSupport.hpp"
#include "key/DerivePassword.hpp"
#include "key/MixingTable.hpp"

namespace {

// The Key action's call: n is the sum of the parts' lengths, count is 6.
Text DeriveLikeTheKeyAction(const std::vector<Text>& texts) {
    std::vector<SecretBytes> parts = SecretParts(texts);
    int32_t n = 0;
    for (const SecretBytes& p : parts) {
        n += static_cast<int32_t>(p.size());
    }
    return Text(DerivePassword(n, parts.data(), static_cast<int32_t>(parts.size())).view());
}

// The one-line formula of the derivation, written independently of the implementation's
// accumulator and read indices: output byte k =
// (((sum over non-empty parts i of (part_i[k mod L_i] + row i[k])) mod 256) mod 224) + 32.
Text ByTheFormula(int32_t n, std::vector<Text> parts) {
    Text out;
    for (int32_t k = 0; k < std::min(n, 1000); ++k) {
        unsigned sum = 0;
        for (size_t i = 0; i < parts.size() && i < 10; ++i) {
            const Text part = parts[i].substr(0, 1000);
            if (!part.empty()) {
                sum += static_cast<uint8_t>(part[static_cast<size_t>(k) % part.size()]);
                sum += kMixingTable[i][k];
            }
        }
        out += static_cast<char>(sum % 256 % 224 + 32);
    }
    return out;
}

Text RandomText(size_t n, uint32_t seed) {
    Bytes b = RandomBytes(n, seed);
    return Text(b.begin(), b.end());
}

// ---- The mixing table ----

TEST(MixingTable, HasTheDocumentedShape) {
    for (int row = 0; row < kMixingRows; ++row) {
        for (int col = 0; col < kMixingColumns; ++col) {
            const uint8_t b = kMixingTable[row][col];
            if (col < kMixingPrintableColumns) {
                ASSERT_GE(b, 33) << "row " << row << " column " << col;
                ASSERT_LE(b, 126) << "row " << row << " column " << col;
            } else {
                ASSERT_EQ(b, 0) << "row " << row << " column " << col;
            }
        }
    }
    EXPECT_EQ(sizeof kMixingTable, 10u * 1010u);
}

// Every key file saved under a pass phrase depends on every byte of the table.
// This fingerprint (64-bit FNV-1a over all 10100 bytes, row by row) fails on
// any change to it; so do the known answers below, through the derivation.
TEST(MixingTable, NeverChanges) {
    uint64_t h = 14695981039346656037ull;
    for (int row = 0; row < kMixingRows; ++row) {
        for (int col = 0; col < kMixingColumns; ++col) {
            h ^= kMixingTable[row][col];
            h *= 1099511628211ull;
        }
    }
    EXPECT_EQ(h, 0x494C8D70D11E53E2ull);
}

// ---- Known answers: these passwords must never change ----

TEST(DerivePassword, KnownAnswers) {
    struct Case {
        std::vector<Text> parts;
        Text password;
    };
    const Case cases[] = {
        {{"orlo", "brim", "vault", "2026", "key", "!"},
         "\x32\x4E\x39\xCA\x86\x37\x22\x29\x2D\xD4\x29\x28\x27\x42\x37\x22\x22\x4A\xFA\x4E\x26"},
        // Code page 1251: "Пароль", "", "ключ", "", "", "7".
        {{"\xCF\xE0\xF0\xEE\xEB\xFC", "", "\xEA\xEB\xFE\xF7", "", "", "7"},
         "\x37\x36\xEF\xDF\x7D\x5C\x36\x26\x23\x2C\x32"},
        {{"", "", "", "", "", "A"}, "\xD4"},
        {{"A", "", "", "", "", ""}, "\xC6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeriveLikeTheKeyAction(c.parts), c.password) << c.parts[0];
    }
}

// One byte worked by hand from the table: part "A" (65) alone in slot 0 meets
// row 0, column 0.
TEST(DerivePassword, OneByteByHandFromTheTable) {
    std::vector<SecretBytes> parts = SecretParts({"A", "", "", "", "", ""});
    const SecretBytes password = DerivePassword(1, parts.data(), 6);
    ASSERT_EQ(password.size(), 1u);
    const unsigned expected = (65u + kMixingTable[0][0]) % 256 % 224 + 32;
    EXPECT_EQ(password[0], expected);
}

// Columns 998 and 999 hold 0: there the output is the parts alone.
TEST(DerivePassword, TheLastTwoColumnsAddNothing) {
    std::vector<SecretBytes> parts =
        SecretParts({Text(1000, '\x10'), Text(1000, '\x20'), "", "", "", ""});
    const SecretBytes password = DerivePassword(1000, parts.data(), 6);
    ASSERT_EQ(password.size(), 1000u);
    EXPECT_EQ(password[998], 0x30 + 32);
    EXPECT_EQ(password[999], 0x30 + 32);
}

TEST(DerivePassword, FollowsTheFormula) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::vector<Text> parts;
        for (uint32_t i = 0; i < 6; ++i) {
            // Lengths from 0 to 12 so that parts repeat and some stay empty.
            parts.push_back(RandomText((seed * 7 + i * 5) % 13, seed * 100 + i));
        }
        int32_t n = 0;
        for (const Text& p : parts) {
            n += static_cast<int32_t>(p.size());
        }
        EXPECT_EQ(DeriveLikeTheKeyAction(parts), ByTheFormula(n, parts)) << "seed " << seed;
    }
    // Ten parts of 1000 bytes or more use every row and every column that is
    // read; those over 1000 bytes count, and are left, with their first 1000.
    std::vector<Text> parts;
    for (uint32_t i = 0; i < 10; ++i) {
        parts.push_back(RandomText(1000 + i % 3 * 250, 500 + i));
    }
    std::vector<SecretBytes> secrets = SecretParts(parts);
    EXPECT_EQ(DerivePassword(1000, secrets.data(), 10).view(), ByTheFormula(1000, parts));
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(secrets[i].view(), parts[i].substr(0, 1000)) << "part " << i;
    }
}

// ---- Edge cases of the derivation ----

TEST(DerivePassword, ZeroLengthGivesTheEmptyTextAndTouchesNothing) {
    std::vector<SecretBytes> parts = SecretParts({Text(1500, 'x'), "a", "", "", "", ""});
    EXPECT_EQ(DerivePassword(0, parts.data(), 6).view(), "");
    EXPECT_EQ(parts[0].size(), 1500u);  // "nothing else happens"
    EXPECT_EQ(DerivePassword(-5, parts.data(), 6).view(), "");
    EXPECT_EQ(parts[0].size(), 1500u);

    SecretBytes empty[6];
    EXPECT_EQ(DeriveLikeTheKeyAction({"", "", "", "", "", ""}), "");
    EXPECT_EQ(DerivePassword(0, empty, 6).view(), "");
}

TEST(DerivePassword, NoPartsGiveSpaces) {
    EXPECT_EQ(DerivePassword(7, nullptr, 0).view(), Text(7, ' '));
    std::vector<SecretBytes> parts = SecretParts({"abc", "", "", "", "", ""});
    EXPECT_EQ(DerivePassword(5, parts.data(), 0).view(), Text(5, ' '));
    EXPECT_EQ(DerivePassword(5, parts.data(), -3).view(), Text(5, ' '));
    SecretBytes empty[6];
    EXPECT_EQ(DerivePassword(4, empty, 6).view(), Text(4, ' '));  // only empty parts
}

TEST(DerivePassword, ALongPartIsShortenedInTheCallersArray) {
    const Text long_part = RandomText(1500, 42);
    std::vector<SecretBytes> parts = SecretParts({"first", long_part, "", "", "", ""});
    const SecretBytes password = DerivePassword(1505, parts.data(), 6);
    EXPECT_EQ(parts[1].view(), long_part.substr(0, 1000));
    EXPECT_EQ(parts[0].view(), "first");

    std::vector<SecretBytes> shortened =
        SecretParts({"first", long_part.substr(0, 1000), "", "", "", ""});
    EXPECT_EQ(password, DerivePassword(1505, shortened.data(), 6));
    EXPECT_EQ(password.size(), 1000u);
}

TEST(DerivePassword, NeverLongerThanAThousandBytes) {
    EXPECT_EQ(DeriveLikeTheKeyAction({Text(600, 'a'), Text(600, 'b'), "", "", "", ""}).size(),
              1000u);
    SecretBytes parts[1] = {SecretBytes("x")};
    EXPECT_EQ(DerivePassword(5000, parts, 1).size(), 1000u);
    EXPECT_EQ(DerivePassword(1000, parts, 1).size(), 1000u);
    EXPECT_EQ(DerivePassword(999, parts, 1).size(), 999u);
    EXPECT_EQ(DerivePassword(1, parts, 1).size(), 1u);
}

TEST(DerivePassword, TheSlotMatters) {
    EXPECT_NE(DeriveLikeTheKeyAction({"secret", "", "", "", "", ""}),
              DeriveLikeTheKeyAction({"", "secret", "", "", "", ""}));
    EXPECT_NE(DeriveLikeTheKeyAction({"", "", "", "", "secret", ""}),
              DeriveLikeTheKeyAction({"", "", "", "", "", "secret"}));
    EXPECT_NE(DeriveLikeTheKeyAction({"alpha", "", "omega", "", "", ""}),
              DeriveLikeTheKeyAction({"alpha", "omega", "", "", "", ""}));
}

// A consequence of the formula, against the expectation that exchanging two
// non-empty parts "in general" changes the password: byte k adds part_i[k mod
// L_i] and row i's column k for every non-empty slot i, and a sum does not pair
// parts with rows. Only the set of non-empty slots selects rows, so any
// exchange among non-empty fields gives the same password. Pinned here so that
// the behaviour, which key files depend on, cannot drift unnoticed.
TEST(DerivePassword, ExchangingNonEmptyPartsChangesNothing) {
    EXPECT_EQ(DeriveLikeTheKeyAction({"alpha", "omega", "", "", "", ""}),
              DeriveLikeTheKeyAction({"omega", "alpha", "", "", "", ""}));
    EXPECT_EQ(DeriveLikeTheKeyAction({"alpha", "omegas", "", "x", "", ""}),
              DeriveLikeTheKeyAction({"x", "alpha", "", "omegas", "", ""}));
}

TEST(DerivePassword, SameInputSameOutput) {
    const std::vector<Text> parts = {"one", "two", "three", "", "five", "\xFF\xFE"};
    const Text first = DeriveLikeTheKeyAction(parts);
    EXPECT_EQ(first.size(), 17u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DeriveLikeTheKeyAction(parts), first);
    }
}

TEST(DerivePassword, EveryByteFrom32To255) {
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        std::vector<Text> parts;
        for (uint32_t i = 0; i < 6; ++i) {
            parts.push_back(RandomText(seed * 3 + i * 17, seed * 1000 + i));
        }
        for (char c : DeriveLikeTheKeyAction(parts)) {
            ASSERT_GE(static_cast<uint8_t>(c), 32) << "seed " << seed;
        }
    }
}

// Accumulator values 224 to 255 fold onto 32 to 63.
TEST(DerivePassword, HighAccumulatorsFoldOntoLowBytes) {
    for (unsigned target : {0u, 223u, 224u, 230u, 255u}) {
        SecretBytes parts[1] = {
            SecretBytes(Text(1, static_cast<char>((target - kMixingTable[0][0]) & 0xFF)))};
        const SecretBytes password = DerivePassword(1, parts, 1);
        EXPECT_EQ(password[0], target % 224 + 32) << target;
    }
}

// Only the first ten parts count: the rest are neither read nor shortened.
TEST(DerivePassword, AtMostTenParts) {
    std::vector<SecretBytes> parts;
    for (uint32_t i = 0; i < 10; ++i) {
        parts.push_back(SecretBytes(RandomText(5, 70 + i)));
    }
    std::vector<SecretBytes> more = parts;
    more.push_back(SecretBytes(Text(1500, 'z')));
    more.push_back(SecretBytes("extra"));
    EXPECT_EQ(DerivePassword(50, more.data(), 12), DerivePassword(50, parts.data(), 10));
    EXPECT_EQ(more[10].size(), 1500u);
}

}  // namespace
