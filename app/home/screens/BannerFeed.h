#pragma once
// BannerFeed, on the home screen's banner area: fetches the configuration file at
// `configAddress`, which names the banner list's address; keeps that address in the
// preferences; and, when it differs from the one used last, rebuilds the area with one banner
// (a copy of `bannerPrefab`: an image with a LinkButton) per list line, each picture
// downloaded from its own address. Only https addresses are fetched or linked; an empty
// configuration address (the studio bundle's) fetches nothing. Lines with fewer than four
// fields and pictures over 2 MiB are skipped; links open through the age gate.
// Logs "[Home] banner N PICTURE" per banner built and "[Home] banners built N". Main thread.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace studio
{
    using xk::Ref;

    class BannerFeed : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BannerFeed, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::GameObject> bannerPrefab;
        Ref<System::String> configAddress;
        Ref<System::String> cachedListAddress;
        Ref<System::String> platformTag;

        void ctor();
        void Start() { Begin(); }
        void Begin();
        // Stores the configuration's list address under the preference key.
        static xk::Iterator FetchListAddress(Ref<System::String> configAddress);
        xk::Iterator WatchFeed();
        xk::Iterator BuildBanners();
    };
} // namespace studio
