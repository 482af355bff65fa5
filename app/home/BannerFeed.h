#pragma once
// The banner feed's text formats and address rules, plain C++ for the home screen's
// BannerFeed behaviour.
//
// Both files are lines separated by '\n' (a '\r' before it is dropped), fields by '|'. The
// configuration file's line whose first field is the feed tag names, in its second field,
// the banner list's address. A list line makes a banner when its first field is the feed
// tag and its fourth field the platform tag: field 2 the picture's address, field 3 the
// banner's link. Only https addresses are taken (configuration, list, pictures, links). A
// line with the feed tag but fewer than four fields ends the list: the banners before it stay.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace home::banners
{
    constexpr const char* kFeedTag = "kolvi-banner";
    constexpr const char* kPlatformTag = "ios";
    constexpr const char* kPrefsKey = "BannerListAddress";
    // Stored as the list address when the configuration says there are no banners.
    constexpr const char* kNoBanners = "none";
    // Pictures larger than this are not shown.
    constexpr size_t kMaxPictureBytes = 2u << 20;

    struct Banner
    {
        std::string picture;
        std::string link;
    };

    bool IsHttpsAddress(std::string_view address);
    // The address with a random number appended so that no cache answers it.
    std::string WithCacheBreaker(const std::string& address, float random);
    // The list address the configuration names (https or the no-banners value); none without
    // such a line.
    std::optional<std::string> ListAddressOf(std::string_view configuration);
    struct BannerList
    {
        std::vector<Banner> banners;
        // The number (from 1) of the tagged line too short to read, where the list ended; 0
        // when every line was read.
        size_t shortLine = 0;
    };
    BannerList BannersOf(std::string_view list, std::string_view platformTag = kPlatformTag);
} // namespace home::banners
