#include "Modules/Video/VideoModule.h"

#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/VideoManager.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Video/VideoBindings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

namespace
{
    bool g_Registered = false;
    bool g_Initialized = false;

    void StepUpdateVideo()
    {
        if (Video::VideoManager* manager = Video::GetVideoManager())
            manager->Update();
    }

    void StepRenderTextures()
    {
        if (!HasGfxDevice() || !GetGfxDevice().IsValidState())
            return;
        if (Video::VideoManager* manager = Video::GetVideoManager())
            manager->UpdateRenderTextures();
    }

    void PauseChanged(bool paused)
    {
        if (Video::VideoManager* manager = Video::GetVideoManager())
            manager->SetPaused(paused);
    }

    const struct
    {
        const char* name;
        PlayerLoopStepFunction function;
    } kSteps[] = {
        {"PreUpdate/UpdateVideo", &StepUpdateVideo},
        {"PostLateUpdate/UpdateVideo", &StepRenderTextures},
    };
} // namespace

namespace VideoModule
{
    void RegisterClasses()
    {
        if (!TypeOf<VideoClip>()->IsRegistered())
            RegisterClass_VideoClip();
        if (!TypeOf<VideoPlayer>()->IsRegistered())
            RegisterClass_VideoPlayer();
    }

    void Register()
    {
        RegisterClasses();
        if (g_Registered)
            return;
        g_Registered = true;
        RegisterVideoBindings();
    }

    void Initialize()
    {
        if (g_Initialized)
            return;
        g_Initialized = true;
        Video::CreateVideoManager();
        for (const auto& step : kSteps)
            PlayerLoop::SetStepFunction(step.name, step.function);
        GlobalCallbacks::Get().playerPauseChanged.Register(&PauseChanged);
    }

    void Cleanup()
    {
        if (!g_Initialized)
            return;
        g_Initialized = false;
        GlobalCallbacks::Get().playerPauseChanged.Unregister(&PauseChanged);
        for (const auto& step : kSteps)
        {
            const int index = PlayerLoop::FindStep(step.name);
            if (PlayerLoop::GetStepFunction(index) == step.function)
                PlayerLoop::SetStepFunction(index, nullptr);
        }
        Video::DestroyVideoManager();
        ReleaseVideoMaterials();
    }
} // namespace VideoModule
