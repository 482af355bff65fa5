#pragma once
// Shared fixture of the player-loop and frame-service tests: a trace of the seams and
// hooks that ran and of the graphics device and screen manager operations the player
// called, a snapshot of every global these tests touch (restored after each test), and a
// capture of logged errors.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Core/Services/GameControllersService.h"
#include "Runtime/Core/Services/InputPackageService.h"
#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PlayerLoopTesting
{
    inline std::vector<std::string>& Trace()
    {
        static std::vector<std::string> trace;
        return trace;
    }
    inline void Note(const char* what)
    {
        Trace().push_back(what);
    }
    inline std::vector<std::string>& Errors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    inline void CaptureError(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            Errors().push_back(entry.message);
    }
    inline int Count(const char* what)
    {
        int n = 0;
        for (const std::string& s : Trace())
            n += s == what ? 1 : 0;
        return n;
    }

    // The null device, made the current one while it lives, noting the operations the
    // player's frame calls on it ("gfx.<operation>"). It presents after drawing unless told
    // otherwise, and its state stays valid unless a test loses it.
    class TracingGfxDevice : public GfxDeviceNull
    {
      public:
        TracingGfxDevice() : m_Previous(GetGfxDeviceUnchecked())
        {
            SetFrameSyncPoint(kGfxSyncEndOfFrame);
            SetGfxDevice(this);
        }
        ~TracingGfxDevice() override { SetGfxDevice(m_Previous); }
        TracingGfxDevice(const TracingGfxDevice&) = delete;
        TracingGfxDevice& operator=(const TracingGfxDevice&) = delete;

        // A device that presents later stands in for a renderer with a deferred present.
        void SetPresentsAfterDrawing(bool presents) { m_Renderer = presents ? kGfxRendererNull : kGfxRendererD3D11; }
        // A lost device; `recovers`: HandleInvalidState brings it back.
        void Lose(bool recovers)
        {
            m_Valid = false;
            m_Recovers = recovers;
        }

        bool IsValidState() override { return m_Valid; }
        bool HandleInvalidState() override
        {
            Note("gfx.handleInvalidState");
            m_Valid = m_Recovers;
            return m_Recovers;
        }
        void SetSRGBWrite(bool enable) override
        {
            GfxDeviceNull::SetSRGBWrite(enable);
            Note(enable ? "gfx.srgbOn" : "gfx.srgbOff");
        }
        void BeginFrame() override
        {
            GfxDeviceNull::BeginFrame();
            Note("gfx.beginFrame");
        }
        void EndFrame() override
        {
            GfxDeviceNull::EndFrame();
            Note("gfx.endFrame");
        }
        void PresentFrame() override { Note("gfx.presentFrame"); }
        void SetInvertProjectionMatrix(bool invert) override { Note(invert ? "gfx.invertOn" : "gfx.invertOff"); }
        void SetRenderingDisplay(int displayIndex) override
        {
            Note(displayIndex == 0 ? "gfx.display0" : "gfx.display?");
        }
        // The end-of-frame sync point's work on the device.
        void ProcessEndOfFrameTasks() override { Note("gfx.endOfFrameSync"); }
        void ResetFrameStats() override { Note("gfx.resetFrameStats"); }
        void ProcessAsyncUploads(int timeSliceMs, void* settings) override
        {
            Note("gfx.asyncUploads");
            GfxDeviceNull::ProcessAsyncUploads(timeSliceMs, settings);
        }
        void BeginProfileEvent(const ProfilerMarker* marker) override
        {
            Note(marker != nullptr && std::strcmp(marker->GetName(), "PlayerEndOfFrame") == 0 ? "gfx.beginEndOfFrame"
                                                                                              : "gfx.beginProfile?");
        }
        void EndProfileEvent() override { Note("gfx.endProfile"); }
        void BeforePluginRender() override { Note("gfx.beforePluginRender"); }
        void AfterPluginRender() override { Note("gfx.afterPluginRender"); }

      private:
        GfxDevice* m_Previous;
        bool m_Valid = true;
        bool m_Recovers = false;
    };

    // A screen manager installed while it lives, noting what the player asks of it
    // ("screen.<operation>"). Its cursor is locked, so that a lock suppression shows as
    // "screen.lock0" and its end as "screen.lock1".
    class TracingScreenManager : public ScreenManager
    {
      public:
        TracingScreenManager() : m_Previous(GetScreenManagerPtr())
        {
            SetScreenManager(this);
            SetLockCursor(kCursorLocked);
        }
        ~TracingScreenManager() override { SetScreenManager(m_Previous); }
        TracingScreenManager(const TracingScreenManager&) = delete;
        TracingScreenManager& operator=(const TracingScreenManager&) = delete;

        int GetWidth() const override { return 0; }
        int GetHeight() const override { return 0; }
        bool UpdateResolution() override
        {
            Note("screen.updateResolution");
            return ScreenManager::UpdateResolution();
        }
        void SetCursorInsideWindow(bool inside) override
        {
            ScreenManager::SetCursorInsideWindow(inside);
            Note(inside ? "screen.cursorInside" : "screen.cursorOutside");
        }
        void ApplyCursorLock(int mode) override { Note(mode == kCursorNone ? "screen.lock0" : "screen.lock1"); }
        void SetShowCursor(bool visible) override { Note(visible ? "screen.showCursor" : "screen.hideCursor"); }
        void FinishFrame() override { Note("screen.finishFrame"); }

      private:
        ScreenManager* m_Previous;
    };

    // The frame points of an XR device, the input package and particles, noted by name.
    struct TracingXRService : NullXRService
    {
        void FrameStarted() override { Note("frameStarted"); }
        void FrameComplete() override { Note("frameComplete"); }
        void PostPresent() override { Note("postPresent"); }
    };
    struct TracingInputPackageService : NullInputPackageService
    {
        void FrameStarted() override { Note("inputFrameStarted"); }
    };
    struct TracingParticlesService : NullParticlesService
    {
        void UpdateRenderers() override { Note("particleRenderers"); }
    };

    class PlayerStateFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            for (int i = 0; i < PlayerLoop::kStepCount; ++i)
                m_Steps[i] = PlayerLoop::GetStepFunction(i);
            m_Pause = GetPlayerPause();
            m_Focus = GetApplicationFocus();
            m_Render = GetRenderThisFrame();
            m_NotPresented = GetFrameRenderedNotPresented();
            m_PresentRequested = GetPresentRequested();
            m_BatchMode = IsBatchmode();
            m_Playing = IsPlaying();
            Trace().clear();
            Errors().clear();
            RegisterLogCallback(&CaptureError);
            SetLogConsoleOutputEnabled(false);
            SetRenderThisFrame(true);
            SetFrameRenderedNotPresented(false);
            SetPresentRequested(false);
            CommandLine::SetBatchMode(false);
            SetIsPlaying(true);
        }
        void TearDown() override
        {
            m_Device.reset();
            m_Screen.reset();
            SetLogConsoleOutputEnabled(true);
            UnregisterLogCallback(&CaptureError);
            for (int i = 0; i < PlayerLoop::kStepCount; ++i)
                PlayerLoop::SetStepFunction(i, m_Steps[i]);
            SetPlayerPauseState(m_Pause);
            SetApplicationFocus(m_Focus, false);
            SetRenderThisFrame(m_Render);
            SetFrameRenderedNotPresented(m_NotPresented);
            SetPresentRequested(m_PresentRequested);
            CommandLine::SetBatchMode(m_BatchMode);
            SetIsPlaying(m_Playing);
        }

        // The test's graphics device (none until a test asks for one).
        TracingGfxDevice& Device()
        {
            if (!m_Device)
                m_Device = std::make_unique<TracingGfxDevice>();
            return *m_Device;
        }

        // The test's screen manager (none until a test asks for one); its cursor lock is
        // already applied, so the trace starts empty.
        TracingScreenManager& Screen()
        {
            if (!m_Screen)
            {
                m_Screen = std::make_unique<TracingScreenManager>();
                Trace().clear();
            }
            return *m_Screen;
        }

        std::unique_ptr<TracingGfxDevice> m_Device;
        std::unique_ptr<TracingScreenManager> m_Screen;
        // Every test starts with the services of a player with none of their subsystems.
        ScopedService<IAudio> m_Audio{nullptr};
        ScopedService<SplashScreenService> m_Splash{nullptr};
        ScopedService<CustomRenderTextureService> m_CustomRenderTextures{nullptr};
        ScopedService<TextureStreamingService> m_TextureStreaming{nullptr};
        ScopedService<CanvasLoopService> m_Canvases{nullptr};
        ScopedService<ImmediateGUIDisplayService> m_GUIDisplay{nullptr};
        ScopedService<CachedTextDataService> m_CachedText{nullptr};
        ScopedService<XRService> m_XR{nullptr};
        ScopedService<InputPackageService> m_InputPackage{nullptr};
        ScopedService<ParticlesService> m_Particles{nullptr};
        ScopedService<GameControllersService> m_GameControllers{nullptr};
        PlayerLoopStepFunction m_Steps[PlayerLoop::kStepCount];
        int m_Pause = 0;
        bool m_Focus = true;
        bool m_Render = true;
        bool m_NotPresented = false;
        bool m_PresentRequested = false;
        bool m_BatchMode = false;
        bool m_Playing = true;
    };
} // namespace PlayerLoopTesting
