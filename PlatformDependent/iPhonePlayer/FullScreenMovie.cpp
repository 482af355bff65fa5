#include "PlatformDependent/iPhonePlayer/FullScreenMovie.h"

#include "Modules/Video/Public/Base/VideoDataProvider.h"
#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/ApplicationPlatform.h"

#include <algorithm>
#include <string>

namespace
{
    struct Showing
    {
        Video::VideoPlayback* playback = nullptr;
        int32_t outputID = 0;
        ColorRGBAf background{0, 0, 0, 1};
        int controlMode = 0;
        int scalingMode = 0;
        bool ended = false;
        bool presented = false;
    };
    Showing* g_Showing = nullptr;

    void OnError(void*, const char* message)
    {
        ErrorString((std::string("Full-screen movie: ") + message).c_str());
    }
    void OnEnd(void*)
    {
        if (g_Showing != nullptr)
            g_Showing->ended = true;
    }

    void EndShowing()
    {
        if (g_Showing == nullptr)
            return;
        Video::ReleaseVideoPlayback(g_Showing->playback);
        if (Object* output = Object::IDToPointer(g_Showing->outputID))
            Object::DestroyAndFree(output);
        delete g_Showing;
        g_Showing = nullptr;
        LogString("[Movie] full-screen movie ended");
        KolviPause(0);
    }

    void Play(const char* path, const float color[4], int controlMode, int scalingMode)
    {
        if (g_Showing != nullptr || path == nullptr || path[0] == '\0')
            return;
        std::string full = path;
        if (full[0] != '/' && !Video::IsURL(full))
            full = std::string(GetStreamingAssetsPath().c_str()) + "/" + full;
        Video::PlaybackCallbacks callbacks;
        callbacks.error = &OnError;
        callbacks.reachedEnd = &OnEnd;
        Video::PlaybackStatus status = Video::PlaybackStatus::kNone;
        Video::VideoPlayback* playback = Video::CreateVideoPlayback(full, callbacks, &status);
        if (playback == nullptr || playback->GetStatus() != Video::PlaybackStatus::kNone)
        {
            // The showing ends before it began: the engine goes on.
            Video::ReleaseVideoPlayback(playback);
            ErrorString(("Full-screen movie: cannot play " + full).c_str());
            return;
        }
        g_Showing = new Showing();
        g_Showing->playback = playback;
        g_Showing->background = ColorRGBAf(color[0], color[1], color[2], color[3]);
        g_Showing->controlMode = controlMode;
        g_Showing->scalingMode = scalingMode >= 0 && scalingMode <= 3 ? scalingMode : 0;
        playback->SetLoop(false);
        playback->Play();
        LogString(("[Movie] full-screen movie playing " + std::string(path)).c_str());
        KolviPause(1);
    }

    bool MovieShowing()
    {
        return g_Showing != nullptr;
    }

    // The picture's rectangle in 0..1 of the screen.
    void Fit(int mode, float videoAspect, float screenAspect, float& x0, float& y0, float& x1, float& y1)
    {
        x0 = y0 = 0.0f;
        x1 = y1 = 1.0f;
        if (mode == 3 || !(videoAspect > 0.0f) || !(screenAspect > 0.0f))
            return;
        const bool fill = mode == 0 || mode == 2;
        const bool wider = videoAspect > screenAspect;
        if (wider != fill)
        {
            const float h = screenAspect / videoAspect;
            y0 = 0.5f - h / 2;
            y1 = 0.5f + h / 2;
        }
        else
        {
            const float w = videoAspect / screenAspect;
            x0 = 0.5f - w / 2;
            x1 = 0.5f + w / 2;
        }
    }
} // namespace

namespace iphone
{
    bool IsFullScreenMovieShowing()
    {
        return g_Showing != nullptr;
    }

    void FullScreenMovieTouched()
    {
        if (g_Showing != nullptr && g_Showing->controlMode == 2)
            g_Showing->ended = true;
    }

    void PauseFullScreenMovie()
    {
        if (g_Showing != nullptr && g_Showing->playback->IsPlaying())
            g_Showing->playback->Pause();
    }

    void TryResumeFullScreenMovie()
    {
        if (g_Showing == nullptr || g_Showing->playback->IsPlaying())
            return;
        g_Showing->playback->Play();
        LogString("[Movie] full-screen movie resumed");
    }

    void DrawFullScreenMovieFrame()
    {
        if (g_Showing == nullptr || !HasGfxDevice())
            return;
        Showing& s = *g_Showing;
        Video::VideoPlayback& playback = *s.playback;
        playback.Update();
        if (s.ended || playback.GetStatus() != Video::PlaybackStatus::kNone)
        {
            EndShowing();
            return;
        }
        // The engine is paused: the movie's decode work is handed out here.
        Video::ScheduleVideoDecoding();
        RenderTexture* output = dynamic_kolvi_object_cast<RenderTexture>(Object::IDToPointer(s.outputID));
        if (output == nullptr && playback.GetWidth() != 0)
        {
            output = Object::Produce<RenderTexture>();
            output->SetHideFlags(kHideAndDontSave);
            output->SetWidth(int(playback.GetWidth()));
            output->SetHeight(int(playback.GetHeight()));
            output->Create();
            s.outputID = output->GetInstanceID();
        }
        GfxDevice& device = GetGfxDevice();
        const bool began = !device.IsInsideFrame();
        if (began)
            device.BeginFrame();
        int64_t frame = -1;
        if (output != nullptr && playback.UpdateTexture(output, frame))
            s.presented = true;
        SetupPixelCorrectViewport(0);
        device.Clear(kGfxClearAll, s.background, 1.0f, 0);
        if (s.presented)
        {
            ScopedDeviceMatrices matrices(device);
            LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
            const RectInt viewport = device.GetViewport();
            float x0, y0, x1, y1;
            Fit(s.scalingMode, float(playback.GetWidth()) / float(std::max(1u, playback.GetHeight())),
                float(viewport.width) / float(std::max(1, viewport.height)), x0, y0, x1, y1);
            DrawVideoQuad(output, x0, y0, x1, y1, 0.0f, 0, 0, 1, 1);
        }
        if (began)
            device.EndFrame();
    }

    void InstallFullScreenMovie()
    {
        GetFullScreenMovieSeams().play = &Play;
        GetFullScreenMovieSeams().isPlaying = &MovieShowing;
    }
} // namespace iphone
