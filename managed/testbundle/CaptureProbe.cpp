/*
 * A coroutine started from Start waits for the chosen frame, captures the finished screen and logs
 * a hash of its pixels, so that two captures can be compared by one short number. Alpha is left
 * out of the hash, so images differing only there give the same result.
 */
#include "CaptureProbe.h"

#include "KolviEngine/ScreenCapture.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/YieldInstruction.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <cstdio>

namespace TestBundle
{
    void CaptureProbe::Start()
    {
        StartCoroutine(CaptureAtEndOfFrame());
    }

    xk::Iterator CaptureProbe::CaptureAtEndOfFrame()
    {
        // Each null yield waits one more frame. If the count has already passed the wanted frame,
        // the loop is skipped and the current frame is captured, which is why the log prints the
        // count read afterwards.
        while (KolviEngine::Time::get_frameCount() < frame)
            co_yield nullptr;
        co_yield xk::New<KolviEngine::WaitForEndOfFrame>();
        const int32_t at = KolviEngine::Time::get_frameCount();
        Ref<KolviEngine::Texture2D> texture = KolviEngine::ScreenCapture::CaptureScreenshotAsTexture();
        if (!texture)
        {
            LogLine("[Capture] frame=").Int(at).Text(" no texture").Post();
            co_return;
        }
        const int32_t width = texture->get_width(), height = texture->get_height();
        Ref<xk::Array<KolviEngine::Color32>> pixels = texture->GetPixels32();
        // The arithmetic stays in uint32_t, where overflow wraps by definition; the hash relies on
        // that.
        uint32_t hash = 2166136261u;
        // Texture rows run from the bottom; the file's from the top.
        for (int32_t y = height - 1; y >= 0; --y)
            for (int32_t x = 0; x < width; ++x)
            {
                // Widening before the multiplication keeps the index from overflowing int32_t.
                const KolviEngine::Color32& p = pixels->data()[size_t(y) * size_t(width) + size_t(x)];
                for (uint8_t byte : {p.r, p.g, p.b})
                    hash = (hash ^ byte) * 16777619u;
            }
        // Eight hex digits and the terminating zero.
        char hex[9];
        std::snprintf(hex, sizeof(hex), "%08x", hash);
        LogLine("[Capture] frame=")
            .Int(at)
            .Text(" size=")
            .Int(width)
            .Text("x")
            .Int(height)
            .Text(" rgb=")
            .Text(hex)
            .Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::CaptureProbe, "Assembly-CSharp.dll", "", "CaptureProbe", xk::TA_Public)
    XK_FIELD(frame, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(CaptureAtEndOfFrame, xk::MA_Private)
XK_END_CLASS()
// clang-format on
