/*
 * Pins down how banner text turns into usable data: first a configuration text yields the address
 * of a list, then the list's text yields banners. Each test feeds literal strings to free
 * functions and compares the results, so no network or shared state is involved. The last test
 * covers the address check and the query value appended to an address.
 */
#include "BannerFeed.h"

#include <gtest/gtest.h>

using namespace home::banners;

TEST(BannerFeed, ConfigurationNamesTheListAddress)
{
    struct
    {
        const char* text;
        std::optional<std::string> address;
    } cases[] = {
        {"other|x\nkolvi-banner|https://h/list.txt\n", std::string("https://h/list.txt")},
        {"kolvi-banner|https://h/a\r\nkolvi-banner|https://h/b", std::string("https://h/a")},
        {"kolvi-banner|none", std::string("none")},
        {"kolvi-banner|http://h/list.txt", std::nullopt},
        {"kolvi-banner|file:///etc/passwd", std::nullopt},
        {"kolvi-banner", std::nullopt},
        {"", std::nullopt},
        {"garbage without separators", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListAddressOf(c.text), c.address) << c.text;
}

TEST(BannerFeed, ListLinesMakeBannersAndBadLinesAreSkipped)
{
    std::string list = "kolvi-banner|https://h/one.png|https://h/one|ios\n"
                       "kolvi-banner|https://h/other.png|https://h/other|android\n"
                       "kolvi-banner|http://h/plain.png|https://h/plain|ios\n"
                       "kolvi-banner|https://h/two.png|javascript:alert(1)|ios\n"
                       "news|https://h/x.png|https://h/x|ios\n"
                       "news|short\n"
                       "\n"
                       "kolvi-banner|https://h/three.png|https://h/three|ios|extra\r\n";
    // Without a platform argument the ios lines are read. Two of the eight lines remain: the
    // others fail on platform, a picture or link that is not https, the tag, or being blank. A
    // fifth field and a trailing carriage return do no harm.
    BannerList read = BannersOf(list);
    ASSERT_EQ(read.banners.size(), 2u);
    EXPECT_EQ(read.banners[0].picture, "https://h/one.png");
    EXPECT_EQ(read.banners[0].link, "https://h/one");
    EXPECT_EQ(read.banners[1].picture, "https://h/three.png");
    // "news|short" is short too, but only a tagged line can end the list, so the count stays 0.
    EXPECT_EQ(read.shortLine, 0u);
    EXPECT_EQ(BannersOf(list, "android").banners.size(), 1u);
}

// A tagged line too short to have a platform ends the list where it stands: what came before
// stays, nothing after it is read.
TEST(BannerFeed, ATaggedLineTooShortEndsTheList)
{
    struct
    {
        const char* list;
        // shortLine is the 1-based number of the line that ended the list, counting untagged lines
        // as well; 0 means the list was read to its end. "kolvi-banner|||" has all four fields,
        // though empty, so it is skipped and not too short.
        size_t banners, shortLine;
    } cases[] = {
        {"kolvi-banner|https://h/one.png|https://h/one|ios\n"
         "kolvi-banner|https://h/short.png|https://h/short\n"
         "kolvi-banner|https://h/three.png|https://h/three|ios\n",
         1, 2},
        {"kolvi-banner\nkolvi-banner|https://h/one.png|https://h/one|ios", 0, 1},
        {"x|y\r\nkolvi-banner|https://h/a.png\r\n", 0, 2},
        {"kolvi-banner|https://h/one.png|https://h/one|ios\nkolvi-banner|||", 1, 0},
    };
    for (const auto& c : cases)
    {
        BannerList read = BannersOf(c.list);
        EXPECT_EQ(read.banners.size(), c.banners) << c.list;
        EXPECT_EQ(read.shortLine, c.shortLine) << c.list;
    }
}

TEST(BannerFeed, AddressRules)
{
    EXPECT_TRUE(IsHttpsAddress("https://localhost:8443/a"));
    EXPECT_TRUE(IsHttpsAddress("HTTPS://h/"));
    EXPECT_FALSE(IsHttpsAddress("https://"));
    EXPECT_FALSE(IsHttpsAddress("http://h/"));
    EXPECT_FALSE(IsHttpsAddress("https://h/a b"));
    EXPECT_FALSE(IsHttpsAddress(""));
    // The value is printed with six decimals, joined by "?" or, when the address already has a
    // query, by "&".
    EXPECT_EQ(WithCacheBreaker("https://h/list", 0.5f), "https://h/list?r=0.500000");
    EXPECT_EQ(WithCacheBreaker("https://h/list?x=1", 0.25f), "https://h/list?x=1&r=0.250000");
}
