/*
 * Wires the video manager into the engine's lifecycle. Registration happens first and is guarded
 * separately from initialization; Initialize then creates the manager, and from there the player
 * loop steps and the pause callback forward to it. The callbacks fetch the manager on every call
 * and do nothing while there is none. Cleanup detaches callbacks and steps before it destroys the
 * manager they use.
 */
#include "Modules/Video/VideoModule.h"

#include "Modules/Audio/Public/AudioVideoTexture.h"

#include "Runtime/Misc/CommandLine.h"

#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Modules/Video/Public/VideoManager.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Video/Public/WebCamTexture.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Modules/Video/VideoBindings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

namespace
{
    // Guards the bindings only. Cleanup leaves it set, so a later Register does not add them
    // twice.
    bool g_VideoRegistered = false;
    bool g_VideoInitialized = false;

    void StepUpdateVideo()
    {
        if (Video::VideoManager* manager = Video::GetVideoManager())
            manager->Update();
    }

    void StepRenderTextures()
    {
        // The order of the tests matters: the device is fetched only once it is known to exist.
        // Without a valid one the render textures stay as they are for this frame.
        if (!HasGfxDevice() || !GetGfxDevice().IsValidState())
            return;
        if (Video::VideoManager* manager = Video::GetVideoManager())
            manager->UpdateRenderTextures();
    }

    // The live pictures are the audio module's to drive (its video-textures step updates
    // them): a scene that is being integrated pauses them, shutdown stops them.
    void PauseVideoTexturesForSceneLoad(int32_t, AwakeFromLoadQueue*, int32_t)
    {
        IAudio::Get().VideoTexturesBroadcastC();
    }
    void StopVideoTexturesAtShutdown()
    {
        IAudio::Get().VideoTexturesBroadcastD();
    }

    void PauseChanged(bool paused)
    {
        if (Video::VideoManager* manager = Video::GetVideoManager())
            manager->SetPaused(paused);
    }

    // Shared by Initialize and Cleanup, so a step added here is both installed and removed.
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
        // Each class is tested on its own, so a partly registered set is completed rather than
        // registered again.
        if (!TypeOf<VideoClip>()->IsRegistered())
            RegisterClass_VideoClip();
        if (!TypeOf<VideoPlayer>()->IsRegistered())
            RegisterClass_VideoPlayer();
        if (!TypeOf<BaseVideoTexture>()->IsRegistered())
            RegisterClass_BaseVideoTexture();
        if (!TypeOf<WebCamTexture>()->IsRegistered())
            RegisterClass_WebCamTexture();
    }

    void Register()
    {
        // Runs before the guard, so classes are checked on every call while the bindings are
        // registered once.
        RegisterClasses();
        if (g_VideoRegistered)
            return;
        g_VideoRegistered = true;
        RegisterVideoBindings();
    }

    void Initialize()
    {
        if (g_VideoInitialized)
            return;
        g_VideoInitialized = true;
        Video::CreateVideoManager();
        Video::SetVideoDecodeWaitsForJobs(CommandLineHasOption("virtual-clock"));
        for (const auto& step : kSteps)
            PlayerLoop::SetStepFunction(step.name, step.function);
        // Each registration here needs its matching Unregister in Cleanup, with the same function.
        GlobalCallbacks::Get().playerPauseChanged.Register(&PauseChanged);
        GlobalCallbacks::Get().sceneObjectsLoaded.Register(&PauseVideoTexturesForSceneLoad);
        GlobalCallbacks::Get().playerWillShutdown.Register(&StopVideoTexturesAtShutdown);
    }

    void Cleanup()
    {
        if (!g_VideoInitialized)
            return;
        g_VideoInitialized = false;
        GlobalCallbacks::Get().playerPauseChanged.Unregister(&PauseChanged);
        GlobalCallbacks::Get().sceneObjectsLoaded.Unregister(&PauseVideoTexturesForSceneLoad);
        GlobalCallbacks::Get().playerWillShutdown.Unregister(&StopVideoTexturesAtShutdown);
        for (const auto& step : kSteps)
        {
            const int index = PlayerLoop::FindStep(step.name);
            // Clears the step only while it still holds this module's function; one installed by
            // other code since then is left alone.
            if (PlayerLoop::GetStepFunction(index) == step.function)
                PlayerLoop::SetStepFunction(index, nullptr);
        }
        // Whether or not the audio module is still there to say so.
        const std::vector<AudioVideoTexture*> textures = AudioModule::GetVideoTextures();
        // Walks a local list, and stops the textures while the video manager still exists.
        for (AudioVideoTexture* texture : textures)
            texture->Stop();
        Video::DestroyVideoManager();
        ReleaseVideoMaterials();
    }
} // namespace VideoModule
