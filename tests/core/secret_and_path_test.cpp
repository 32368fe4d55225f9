// Secrets and paths are types of their own; these are the parts of their
// behaviour that callers lean on.

#include <gtest/gtest.h>

#include "base/Path.hpp"
#include "base/Secret.hpp"

namespace {

TEST(SecretBytes, KeepsItsBytesThroughCopiesTruncationAndClearing) {
    SecretBytes phrase(std::string_view("\xC0\xE1\xE2\0z", 5));
    EXPECT_EQ(phrase.size(), 5u);
    EXPECT_EQ(phrase[0], 0xC0);  // unsigned, as the password rule reads them
    EXPECT_EQ(phrase[3], 0);

    SecretBytes copy = phrase;
    copy.truncate(2);
    EXPECT_EQ(copy.view(), std::string_view("\xC0\xE1"));
    EXPECT_EQ(phrase.size(), 5u);  // the original keeps its bytes
    copy.truncate(10);             // longer than it is: nothing changes
    EXPECT_EQ(copy.size(), 2u);

    copy.append("xyz");
    EXPECT_EQ(copy.view(), std::string_view("\xC0\xE1xyz"));
    copy = SecretBytes("a");
    EXPECT_EQ(copy, SecretBytes("a"));
    EXPECT_FALSE(copy == phrase);

    phrase.clear();
    EXPECT_TRUE(phrase.empty());
}

TEST(Path, JoinsAnEntryWithOneSlash) {
    EXPECT_EQ((Path("/data") / "log.txt").Bytes(), "/data/log.txt");
    EXPECT_EQ((Path("/") / "log.txt").Bytes(), "/log.txt");
    EXPECT_EQ((Path("/data/") / "log.txt").Bytes(), "/data/log.txt");
    EXPECT_TRUE(Path().Empty());
    EXPECT_LT(Path("/a"), Path("/b"));
}

}  // namespace
