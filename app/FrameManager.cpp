/*
 * Picks the pictures the canvas and its onion skins show. Each call looks the frames up in the
 * document again and keeps no copy here, so the answer follows the document's current state.
 */
#include "app/FrameManager.h"

#include <algorithm>

namespace studio
{
    std::optional<PngBytes> FrameManager::PictureFor(int32_t n) const
    {
        if (m_BackgroundMode)
            return m_Doc.backgroundImage();
        if (const FrameEntry* e = m_Doc.GetFrame(n))
            return e->image;
        return std::nullopt;
    }

    std::optional<OnionPictures> FrameManager::OnionsFor(int32_t n) const
    {
        const int32_t count = m_Doc.frameCount();
        const int32_t max = m_Doc.maxFrames();
        const int32_t previous = std::clamp(n - 1, 1, max);
        const int32_t next = std::clamp(n < count ? n + 1 : n, 1, max);
        auto picture = [&](int32_t k) -> PngBytes
        {
            const FrameEntry* e = m_Doc.GetFrame(k);
            return e ? e->image : nullptr;
        };
        // The ends are settled before the playing test, so they get their skins during playback
        // too. A single frame is both ends and returns here with both skins null.
        if (n == count)
            return OnionPictures{count < 2 ? nullptr : picture(previous), nullptr};
        if (n == 1)
            return OnionPictures{nullptr, count > 1 ? picture(next) : nullptr};
        if (m_Playing)
            return std::nullopt;
        return OnionPictures{picture(previous), picture(next)};
    }
} // namespace studio
