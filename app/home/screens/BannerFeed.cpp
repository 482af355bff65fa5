/*
 * Runs the banner area as a chain of coroutines: Begin starts WatchFeed, which waits for the
 * configuration fetch, compares the stored list address with the one it last used and, on a
 * change, empties the area and starts BuildBanners. The address passes between the steps through
 * the preferences, so a failed configuration fetch leaves the last known list in use. Each request
 * is polled once a frame and disposed after its body has been taken.
 */
#include "BannerFeed.h"

#include "HomeShared.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/Networking/KolviWebRequest.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Texture.h"
#include "ui/Image.h"
#include "SceneLinks.h"
#include "app/home/BannerFeed.h"
#include "xk/register.h"

using KolviEngine::Networking::KolviWebRequest;

// clang-format off
XK_BEGIN_CLASS(studio::BannerFeed, "Assembly-CSharp.dll", "", "BannerFeed", xk::TA_Public)
    XK_FIELD(bannerPrefab, xk::FA_Public)
    XK_FIELD(configAddress, xk::FA_Public)
    XK_FIELD(cachedListAddress, xk::FA_Private)
    XK_FIELD(platformTag, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Begin, xk::MA_Public)
    XK_METHOD(WatchFeed, xk::MA_Private)
    XK_METHOD(BuildBanners, xk::MA_Private)
    XK_STATIC_METHOD_SIG(FetchListAddress, xk::Iterator(Ref<System::String>), xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace banners = home::banners;

    namespace
    {
        // A GET of `address` with its cache breaker; the caller waits for isDone.
        Ref<KolviWebRequest> Fetch(const std::string& address)
        {
            // The random value varies the address from one request to the next, so that a cached
            // answer is not served in place of the current file. The request is already sent on
            // return, and the caller must dispose of it.
            Ref<KolviWebRequest> request =
                KolviWebRequest::Get(Str(banners::WithCacheBreaker(address, KolviEngine::Random::get_value())));
            request->SendWebRequest();
            return request;
        }

        std::string BodyText(const Ref<KolviWebRequest>& request)
        {
            // Copies the body, so the text outlives the request, but it must be called before
            // Dispose. A missing or empty body gives an empty string, which also keeps the element
            // access below within bounds.
            Ref<xk::Array<uint8_t>> data = request->get_downloadHandler()->get_data();
            if (!data || data->get_Length() == 0)
                return {};
            const char* first = reinterpret_cast<const char*>(&data->at_unchecked(0));
            return std::string(first, size_t(data->get_Length()));
        }

        bool Failed(const Ref<KolviWebRequest>& request)
        {
            // Meaningful only once isDone is true; covers both connection errors and HTTP error
            // statuses.
            return request->get_isNetworkError() || request->get_isHttpError();
        }
    } // namespace

    void BannerFeed::ctor()
    {
        MonoBehaviour::ctor();
        // Equal to the default WatchFeed reads when nothing is stored, so a first run without a
        // list address builds nothing, while a stored address counts as a change and builds the
        // banners.
        cachedListAddress = System::String::Empty;
    }

    void BannerFeed::Begin()
    {
        StartCoroutine(WatchFeed());
    }

    // Gives its result through the preferences rather than to the caller. A refused address, a
    // failed request or a configuration without a list address leaves the stored value untouched.
    xk::Iterator BannerFeed::FetchListAddress(Ref<System::String> configAddress)
    {
        const std::string address = Utf8(configAddress);
        if (!banners::IsHttpsAddress(address))
            co_return;
        Ref<KolviWebRequest> request = Fetch(address);
        while (!request->get_isDone())
            co_yield nullptr;
        if (Failed(request))
        {
            HomeError("[Home] banner feed: " + Utf8(request->get_error()));
            request->Dispose();
            co_return;
        }
        if (std::optional<std::string> list = banners::ListAddressOf(BodyText(request)))
            KolviEngine::PlayerPrefs::SetString(Str(banners::kPrefsKey), Str(*list));
        request->Dispose();
    }

    xk::Iterator BannerFeed::WatchFeed()
    {
        if (configAddress.raw() == nullptr || System::String::IsNullOrEmpty(configAddress))
            co_return;
        // Waits for the whole fetch to end; reading the preference earlier would compare the
        // address from the previous run.
        co_yield StartCoroutine(FetchListAddress(configAddress));
        Ref<System::String> stored =
            KolviEngine::PlayerPrefs::GetString(Str(banners::kPrefsKey), System::String::Empty);
        // An unchanged address leaves the present banners alone, so calling Begin again does not
        // rebuild them.
        if (System::String::op_Equality(stored, cachedListAddress))
            co_return;
        cachedListAddress = stored;
        Ref<KolviEngine::Transform> area = get_transform();
        // Counts down, so the remaining indices stay valid whether or not a child leaves the list
        // at once. This removes every child of the area, not just banners built here.
        for (int32_t i = area->get_childCount() - 1; i >= 0; --i)
            KolviEngine::Object::Destroy(area->GetChild(i)->get_gameObject());
        StartCoroutine(BuildBanners());
    }

    xk::Iterator BannerFeed::BuildBanners()
    {
        const std::string list =
            Utf8(KolviEngine::PlayerPrefs::GetString(Str(banners::kPrefsKey), System::String::Empty));
        // The area was emptied before this coroutine started, so a list address that means no
        // banners, or is not https, leaves it empty.
        if (list == banners::kNoBanners || !banners::IsHttpsAddress(list))
            co_return;
        Ref<KolviWebRequest> request = Fetch(list);
        while (!request->get_isDone())
            co_yield nullptr;
        if (Failed(request))
        {
            request->Dispose();
            co_return;
        }
        const std::string text = BodyText(request);
        request->Dispose();
        platformTag = Str(banners::kPlatformTag);
        int32_t built = 0;
        const banners::BannerList read = banners::BannersOf(text, Utf8(platformTag));
        // Pictures are fetched one after another, each finished before the next begins, so the
        // banners appear in list order. A banner that fails is skipped without stopping the rest.
        for (const banners::Banner& banner : read.banners)
        {
            // The size given here is only a start: LoadImage resizes the texture to the picture,
            // which is why the sprite's rectangle is read from the texture afterwards.
            Ref<KolviEngine::Texture2D> texture =
                xk::New<KolviEngine::Texture2D>(200, 100, KolviEngine::TextureFormat::RGB24, false);
            Ref<KolviWebRequest> picture = Fetch(banner.picture);
            // A picture stops downloading as soon as it outgrows the limit: memory is bounded
            // while it arrives, not after the whole body is in.
            bool tooLarge = false;
            while (!picture->get_isDone())
            {
                // A picture exactly at the limit goes on; one byte more aborts it.
                if (picture->get_downloadedBytes() > banners::kMaxPictureBytes)
                {
                    tooLarge = true;
                    picture->Abort();
                    break;
                }
                co_yield nullptr;
            }
            // Tested before Failed, so that an aborted download is logged as too large and not as
            // a network error.
            if (tooLarge)
            {
                HomeError("[Home] banner picture too large: " + banner.picture);
                picture->Dispose();
                continue;
            }
            if (Failed(picture))
            {
                HomeError("[Home] banner picture: " + Utf8(picture->get_error()));
                picture->Dispose();
                continue;
            }
            Ref<xk::Array<uint8_t>> bytes = picture->get_downloadHandler()->get_data();
            picture->Dispose();
            if (!bytes || bytes->get_Length() == 0)
            {
                HomeError("[Home] banner picture is empty: " + banner.picture);
                continue;
            }
            // The polling loop can miss the last bytes: a picture that completes between two
            // frames ends the loop without another size test, so the finished body is measured
            // again.
            if (size_t(bytes->get_Length()) > banners::kMaxPictureBytes)
            {
                HomeError("[Home] banner picture too large: " + banner.picture);
                continue;
            }
            KolviEngine::ImageConversion::LoadImage(texture, bytes);
            Ref<KolviEngine::Sprite> sprite = KolviEngine::Sprite::Create(
                texture, KolviEngine::Rect(0, 0, float(texture->get_width()), float(texture->get_height())),
                KolviEngine::Vector2(0.5f, 0.5f), 100.0f);
            if (!bannerPrefab)
                continue;
            Ref<KolviEngine::GameObject> item = KolviEngine::Object::Instantiate<KolviEngine::GameObject>(bannerPrefab);
            Ref<KolviEngine::Transform> t = item->get_transform();
            t->SetParent(get_transform());
            // Parenting keeps the world placement, which can leave a depth and scale from outside
            // the canvas; both are reset, while x and y stay.
            KolviEngine::Vector3 p = t->get_localPosition();
            t->set_localPosition(KolviEngine::Vector3(p.x, p.y, 0));
            t->set_localScale(KolviEngine::Vector3(1, 1, 1));
            item->SetActive(true);
            if (Ref<KolviEngine::UI::Image> image = item->GetComponent<KolviEngine::UI::Image>())
                image->set_sprite(sprite);
            if (Ref<LinkButton> link = item->GetComponent<LinkButton>())
                link->link = Str(banner.link);
            // Numbers count finished banners, not list lines: if the second of three pictures is
            // too large, the log shows banners 1 and 2.
            HomeLog("[Home] banner " + std::to_string(++built) + " " + banner.picture);
        }
        // Zero means no short line was met. Otherwise reading ended at that line, and the banners
        // before it have already been built.
        if (read.shortLine != 0)
            HomeError("[Home] banner list line " + std::to_string(read.shortLine) +
                      " has fewer than four fields; no banners after it");
        HomeLog("[Home] banners built " + std::to_string(built));
    }
} // namespace studio
