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
                       "kolvi-banner|https://h/short.png|https://h/short\n" // three fields
                       "kolvi-banner|https://h/other.png|https://h/other|android\n"
                       "kolvi-banner|http://h/plain.png|https://h/plain|ios\n"
                       "kolvi-banner|https://h/two.png|javascript:alert(1)|ios\n"
                       "news|https://h/x.png|https://h/x|ios\n"
                       "\n"
                       "kolvi-banner|https://h/three.png|https://h/three|ios|extra\r\n";
    std::vector<Banner> banners = BannersOf(list);
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(banners[0].picture, "https://h/one.png");
    EXPECT_EQ(banners[0].link, "https://h/one");
    EXPECT_EQ(banners[1].picture, "https://h/three.png");
    EXPECT_EQ(BannersOf(list, "android").size(), 1u);
}

TEST(BannerFeed, AddressRules)
{
    EXPECT_TRUE(IsHttpsAddress("https://localhost:8443/a"));
    EXPECT_TRUE(IsHttpsAddress("HTTPS://h/"));
    EXPECT_FALSE(IsHttpsAddress("https://"));
    EXPECT_FALSE(IsHttpsAddress("http://h/"));
    EXPECT_FALSE(IsHttpsAddress("https://h/a b"));
    EXPECT_FALSE(IsHttpsAddress(""));
    EXPECT_EQ(WithCacheBreaker("https://h/list", 0.5f), "https://h/list?r=0.500000");
    EXPECT_EQ(WithCacheBreaker("https://h/list?x=1", 0.25f), "https://h/list?x=1&r=0.250000");
}
