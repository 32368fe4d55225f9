// Secrets and paths are types of their own; these are the parts of their
// behaviour that callers lean on.

#include <gtest/gtest.h>

#include "base/Path.hpp"
#include "base/Secret.hpp"

namespace {

TEST(SecretBytes, KeepsItsBytesThroughCopiesTruncationAndClearing) {
    SecretBytes phrase(std::string_view("\xC0\xE1\xE2\0z", 5));
    EXPECT_EQ(phrase.Size(), 5u);
    EXPECT_EQ(phrase[0], 0xC0);  // unsigned, as the password rule reads them
    EXPECT_EQ(phrase[3], 0);

    SecretBytes copy = phrase;
    copy.Truncate(2);
    EXPECT_EQ(copy.View(), std::string_view("\xC0\xE1"));
    EXPECT_EQ(phrase.Size(), 5u);  // the original keeps its bytes
    copy.Truncate(10);             // longer than it is: nothing changes
    EXPECT_EQ(copy.Size(), 2u);

    copy.Append("xyz");
    EXPECT_EQ(copy.View(), std::string_view("\xC0\xE1xyz"));
    copy = SecretBytes("a");
    EXPECT_EQ(copy, SecretBytes("a"));
    EXPECT_FALSE(copy == phrase);

    phrase.Clear();
    EXPECT_TRUE(phrase.Empty());
}

TEST(Path, JoinsAnEntryWithOneSlash) {
    EXPECT_EQ((Path("/data") / "log.txt").Bytes(), "/data/log.txt");
    EXPECT_EQ((Path("/") / "log.txt").Bytes(), "/log.txt");
    EXPECT_EQ((Path("/data/") / "log.txt").Bytes(), "/data/log.txt");
    EXPECT_TRUE(Path().Empty());
    EXPECT_LT(Path("/a"), Path("/b"));
}

}  // namespace
