#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

#include "Runtime/2D/Sorting/SortingGroupManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Mono/ManagedApplicationEvents.h"
#include "Runtime/Core/Services/InputPackageService.h"
#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/NativeSendMessageQueue.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTargetServices.h"
#include "Runtime/Graphics/RendererModule.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputModule.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Misc/EndOfFrameCallback.h"
#include "Runtime/Misc/PlayerFrameServices.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Misc/PlayerServices.h"

#include <array>
#include <cstring>

namespace
{
    struct PlayerLoopStepName
    {
        PlayerLoopPhase phase;
        const char* name;
    };

#define KOLVI_STEP(phase, step)                                                                                        \
    {                                                                                                                  \
        kPlayerLoop##phase, #phase "/" #step                                                                           \
    }
    const PlayerLoopStepName kStepNames[PlayerLoop::kStepCount] = {
        KOLVI_STEP(Initialization, PlayerUpdateTime),
        KOLVI_STEP(Initialization, AsyncUploadTimeSlicedUpdate),
        KOLVI_STEP(Initialization, SynchronizeInputs),
        KOLVI_STEP(Initialization, SynchronizeState),
        KOLVI_STEP(Initialization, XREarlyUpdate),
        KOLVI_STEP(EarlyUpdate, PollPlayerConnection),
        KOLVI_STEP(EarlyUpdate, ProfilerStartFrame),
        KOLVI_STEP(EarlyUpdate, GpuTimestamp),
        KOLVI_STEP(EarlyUpdate, AnalyticsCoreStatsUpdate),
        KOLVI_STEP(EarlyUpdate, KolviWebRequestUpdate),
        KOLVI_STEP(EarlyUpdate, ExecuteMainThreadJobs),
        KOLVI_STEP(EarlyUpdate, ProcessMouseInWindow),
        KOLVI_STEP(EarlyUpdate, ClearIntermediateRenderers),
        KOLVI_STEP(EarlyUpdate, ClearLines),
        KOLVI_STEP(EarlyUpdate, PresentBeforeUpdate),
        KOLVI_STEP(EarlyUpdate, ResetFrameStatsAfterPresent),
        KOLVI_STEP(EarlyUpdate, UpdateAsyncReadbackManager),
        KOLVI_STEP(EarlyUpdate, UpdateStreamingManager),
        KOLVI_STEP(EarlyUpdate, UpdateTextureStreamingManager),
        KOLVI_STEP(EarlyUpdate, UpdatePreloading),
        KOLVI_STEP(EarlyUpdate, RendererNotifyInvisible),
        KOLVI_STEP(EarlyUpdate, PlayerCleanupCachedData),
        KOLVI_STEP(EarlyUpdate, UpdateMainGameViewRect),
        KOLVI_STEP(EarlyUpdate, UpdateCanvasRectTransform),
        KOLVI_STEP(EarlyUpdate, XRUpdate),
        KOLVI_STEP(EarlyUpdate, UpdateInputManager),
        KOLVI_STEP(EarlyUpdate, ProcessRemoteInput),
        KOLVI_STEP(EarlyUpdate, ScriptRunDelayedStartupFrame),
        KOLVI_STEP(EarlyUpdate, UpdateKinect),
        KOLVI_STEP(EarlyUpdate, DeliverIosPlatformEvents),
        KOLVI_STEP(EarlyUpdate, TangoUpdate),
        KOLVI_STEP(EarlyUpdate, DispatchEventQueueEvents),
        KOLVI_STEP(EarlyUpdate, DirectorSampleTime),
        KOLVI_STEP(EarlyUpdate, PhysicsResetInterpolatedTransformPosition),
        KOLVI_STEP(EarlyUpdate, SpriteAtlasManagerUpdate),
        KOLVI_STEP(EarlyUpdate, PerformanceAnalyticsUpdate),
        KOLVI_STEP(FixedUpdate, ClearLines),
        KOLVI_STEP(FixedUpdate, NewInputFixedUpdate),
        KOLVI_STEP(FixedUpdate, DirectorFixedSampleTime),
        KOLVI_STEP(FixedUpdate, AudioFixedUpdate),
        KOLVI_STEP(FixedUpdate, ScriptRunBehaviourFixedUpdate),
        KOLVI_STEP(FixedUpdate, DirectorFixedUpdate),
        KOLVI_STEP(FixedUpdate, LegacyFixedAnimationUpdate),
        KOLVI_STEP(FixedUpdate, XRFixedUpdate),
        KOLVI_STEP(FixedUpdate, PhysicsFixedUpdate),
        KOLVI_STEP(FixedUpdate, Physics2DFixedUpdate),
        KOLVI_STEP(FixedUpdate, DirectorFixedUpdatePostPhysics),
        KOLVI_STEP(FixedUpdate, ScriptRunDelayedFixedFrameRate),
        KOLVI_STEP(PreUpdate, PhysicsUpdate),
        KOLVI_STEP(PreUpdate, Physics2DUpdate),
        KOLVI_STEP(PreUpdate, CheckTexFieldInput),
        KOLVI_STEP(PreUpdate, IMGUISendQueuedEvents),
        KOLVI_STEP(PreUpdate, NewInputUpdate),
        KOLVI_STEP(PreUpdate, SendMouseEvents),
        KOLVI_STEP(PreUpdate, AIUpdate),
        KOLVI_STEP(PreUpdate, WindUpdate),
        KOLVI_STEP(PreUpdate, UpdateVideo),
        KOLVI_STEP(Update, ScriptRunBehaviourUpdate),
        KOLVI_STEP(Update, ScriptRunDelayedDynamicFrameRate),
        KOLVI_STEP(Update, ScriptRunDelayedTasks),
        KOLVI_STEP(Update, DirectorUpdate),
        KOLVI_STEP(PreLateUpdate, AIUpdatePostScript),
        KOLVI_STEP(PreLateUpdate, DirectorUpdateAnimationBegin),
        KOLVI_STEP(PreLateUpdate, LegacyAnimationUpdate),
        KOLVI_STEP(PreLateUpdate, DirectorUpdateAnimationEnd),
        KOLVI_STEP(PreLateUpdate, DirectorDeferredEvaluate),
        KOLVI_STEP(PreLateUpdate, EndGraphicsJobsAfterScriptUpdate),
        KOLVI_STEP(PreLateUpdate, ParticleSystemBeginUpdateAll),
        KOLVI_STEP(PreLateUpdate, ConstraintManagerUpdate),
        KOLVI_STEP(PreLateUpdate, ScriptRunBehaviourLateUpdate),
        KOLVI_STEP(PostLateUpdate, PlayerSendFrameStarted),
        KOLVI_STEP(PostLateUpdate, DirectorLateUpdate),
        KOLVI_STEP(PostLateUpdate, ScriptRunDelayedDynamicFrameRate),
        KOLVI_STEP(PostLateUpdate, PhysicsSkinnedClothBeginUpdate),
        KOLVI_STEP(PostLateUpdate, UpdateRectTransform),
        KOLVI_STEP(PostLateUpdate, UpdateCanvasRectTransform),
        KOLVI_STEP(PostLateUpdate, PlayerUpdateCanvases),
        KOLVI_STEP(PostLateUpdate, UpdateAudio),
        KOLVI_STEP(PostLateUpdate, VFXUpdate),
        KOLVI_STEP(PostLateUpdate, ParticleSystemEndUpdateAll),
        KOLVI_STEP(PostLateUpdate, EndGraphicsJobsAfterScriptLateUpdate),
        KOLVI_STEP(PostLateUpdate, UpdateCustomRenderTextures),
        KOLVI_STEP(PostLateUpdate, UpdateAllRenderers),
        KOLVI_STEP(PostLateUpdate, EnlightenRuntimeUpdate),
        KOLVI_STEP(PostLateUpdate, UpdateAllSkinnedMeshes),
        KOLVI_STEP(PostLateUpdate, ProcessWebSendMessages),
        KOLVI_STEP(PostLateUpdate, SortingGroupsUpdate),
        KOLVI_STEP(PostLateUpdate, UpdateVideoTextures),
        KOLVI_STEP(PostLateUpdate, UpdateVideo),
        KOLVI_STEP(PostLateUpdate, DirectorRenderImage),
        KOLVI_STEP(PostLateUpdate, PlayerEmitCanvasGeometry),
        KOLVI_STEP(PostLateUpdate, PhysicsSkinnedClothFinishUpdate),
        KOLVI_STEP(PostLateUpdate, FinishFrameRendering),
        KOLVI_STEP(PostLateUpdate, BatchModeUpdate),
        KOLVI_STEP(PostLateUpdate, PlayerSendFrameComplete),
        KOLVI_STEP(PostLateUpdate, UpdateCaptureScreenshot),
        KOLVI_STEP(PostLateUpdate, PresentAfterDraw),
        KOLVI_STEP(PostLateUpdate, ClearImmediateRenderers),
        KOLVI_STEP(PostLateUpdate, PlayerSendFramePostPresent),
        KOLVI_STEP(PostLateUpdate, UpdateResolution),
        KOLVI_STEP(PostLateUpdate, InputEndFrame),
        KOLVI_STEP(PostLateUpdate, TriggerEndOfFrameCallbacks),
        KOLVI_STEP(PostLateUpdate, GUIClearEvents),
        KOLVI_STEP(PostLateUpdate, ShaderHandleErrors),
        KOLVI_STEP(PostLateUpdate, ResetInputAxis),
        KOLVI_STEP(PostLateUpdate, ThreadedLoadingDebug),
        KOLVI_STEP(PostLateUpdate, ProfilerSynchronizeStats),
        KOLVI_STEP(PostLateUpdate, MemoryFrameMaintenance),
        KOLVI_STEP(PostLateUpdate, ExecuteGameCenterCallbacks),
        KOLVI_STEP(PostLateUpdate, ProfilerEndFrame),
    };
#undef KOLVI_STEP

    const char* const kPhaseNames[kPlayerLoopPhaseCount] = {
        "Initialization", "EarlyUpdate", "FixedUpdate", "PreUpdate", "Update", "PreLateUpdate", "PostLateUpdate"};

    PlayerLoopStepFunction g_StepFunctions[PlayerLoop::kStepCount];
    bool g_TextFieldInputAtCheck = false;

    bool DevicePresentsAfterDrawing()
    {
        const GfxDevice* device = GetGfxDeviceUnchecked();
        return device == nullptr || PresentsAfterDrawing(device->GetRenderer());
    }

    bool DeviceInValidState()
    {
        GfxDevice* device = GetGfxDeviceUnchecked();
        return device != nullptr && device->IsValidState();
    }

    void ResetDeviceFrameStats()
    {
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->ResetFrameStats();
    }

    // --- The engine's native steps ---

    void StepPlayerUpdateTime()
    {
        UpdateCameraPreviousMatrices();
        TimeManagerUpdate();
    }
    void StepAsyncUploadTimeSlicedUpdate()
    {
        UpdateAsyncUploads();
    }
    void PlayerLoopStepNothing() {}
    void StepExecuteMainThreadJobs()
    {
        GetBackgroundJobQueue().RunQueuedCallbacks();
    }
    void StepProcessMouseInWindow()
    {
        if (!IsBatchmode())
            ScreenManagerProcessMouseInWindow();
    }
    void StepPresentBeforeUpdate()
    {
        if (!IsBatchmode() && !DevicePresentsAfterDrawing() && GetFrameRenderedNotPresented())
            PlayerPresentFrame();
    }
    void StepResetFrameStatsAfterPresent()
    {
        if (!DevicePresentsAfterDrawing())
            ResetDeviceFrameStats();
    }
    void StepUpdateTextureStreamingManager()
    {
        TextureStreamingService::Get().UpdateTextureStreaming();
    }
    void UpdatePreloading()
    {
        if (PreloadManager* preload = GetPreloadManagerPtr())
            preload->UpdatePreloading();
    }
    void StepUpdatePreloading()
    {
        UpdatePreloading();
    }
    void StepRendererNotifyInvisible()
    {
        if (GetRenderThisFrame())
            RendererNotifyInvisible();
    }
    void StepPlayerCleanupCachedData()
    {
        ReleaseTemporaryRenderBuffers(15);
        CachedTextDataService::Get().CleanupUnused();
    }
    void StepUpdateInputManager()
    {
        if (IsPlayingThisFrame())
            InputManagerNewFrame();
    }
    void StepScriptRunDelayedStartupFrame()
    {
        GetDelayedCallManager().Update(DelayedCallManager::kRunStartupFrame);
    }
    void StepScriptRunBehaviourFixedUpdate()
    {
        if (IsPlayingThisFrame())
            GetFixedBehaviourManager().Update();
    }
    void StepScriptRunDelayedFixedFrameRate()
    {
        if (IsPlayingThisFrame())
            GetDelayedCallManager().Update(DelayedCallManager::kRunFixedFrameRate);
    }
    void StepCheckTexFieldInput()
    {
        g_TextFieldInputAtCheck = InputManagerTextFieldInput();
    }
    void StepScriptRunBehaviourUpdate()
    {
        GetBehaviourManager().Update();
    }
    void StepScriptRunDelayedDynamicFrameRate()
    {
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    void StepScriptRunDelayedTasks()
    {
        ManagedExecuteSynchronizationContextTasks();
    }
    void StepScriptRunBehaviourLateUpdate()
    {
        GetLateBehaviourManager().Update();
    }
    void StepPlayerSendFrameStarted()
    {
        XRService::Get().FrameStarted();
        InputPackageService::Get().FrameStarted();
        ManagedApplicationBeforeRender();
    }
    void StepPlayerUpdateCanvases()
    {
        InvokeCanvasHooks();
    }
    void StepUpdateCustomRenderTextures()
    {
        if (GetRenderThisFrame() && DeviceInValidState())
            CustomRenderTextureService::Get().UpdateCustomRenderTextures();
    }
    void StepUpdateAllRenderers()
    {
        // Particles run first in "PostLateUpdate/UpdateAllRenderers".
        ParticlesService::Get().UpdateRenderers();
        UpdateAllRenderers();
    }
    void StepUpdateAllSkinnedMeshes()
    {
        UpdateAllSkinnedMeshes();
    }
    void StepProcessWebSendMessages()
    {
        NativeSendMessageQueue::ProcessQueue();
    }
    void StepSortingGroupsUpdate()
    {
        UpdateSortingGroups();
    }
    void StepPlayerEmitCanvasGeometry()
    {
        InvokeCanvasEmitHooks(0);
    }
    void StepFinishFrameRendering()
    {
        if (GetRenderThisFrame() && !IsBatchmode())
            PlayerRenderFrame(false);
    }
    void StepBatchModeUpdate()
    {
        if (GetRenderThisFrame() && IsBatchmode())
        {
            ClearIntermediateRenderers();
            OnFrameSyncPoint(kGfxSyncEndOfFrame);
        }
    }
    void StepPlayerSendFrameComplete()
    {
        if (GetRenderThisFrame())
            PlayerSendFrameComplete(true);
    }
    void StepPresentAfterDraw()
    {
        if (!GetRenderThisFrame() || IsBatchmode())
            return;
        GfxDevice* device = GetGfxDeviceUnchecked();
        if (device != nullptr && device->IsInsideFrame())
            device->EndFrame();
        if (DevicePresentsAfterDrawing() || GetPresentRequested())
            PlayerPresentFrame();
        SetPresentRequested(false);
    }
    void StepClearImmediateRenderers()
    {
        ClearImmediateRenderers();
    }
    void StepPlayerSendFramePostPresent()
    {
        if (GetRenderThisFrame())
            XRService::Get().PostPresent();
    }
    void StepUpdateResolution()
    {
        ScreenManagerApplyPendingResolution();
    }
    void StepInputEndFrame()
    {
        InputManagerEndFrame();
    }
    void StepTriggerEndOfFrameCallbacks()
    {
        EndOfFrameCallback::InvokeAll();
    }
    void StepGUIClearEvents()
    {
        GetInputEventQueue().Clear();
    }
    void StepShaderHandleErrors()
    {
        Shader::ProcessRebuildQueue();
    }
    void StepResetInputAxis()
    {
        if (InputManagerTextFieldInput() && !g_TextFieldInputAtCheck)
            InputManagerResetAxes();
    }
    void StepMemoryFrameMaintenance()
    {
        MemoryManager::FrameMaintenance(false);
    }
    void StepProfilerEndFrame()
    {
        if (DevicePresentsAfterDrawing())
            ResetDeviceFrameStats();
    }

    struct PlayerLoopNativeStep
    {
        const char* name;
        PlayerLoopStepFunction function;
    };
    const PlayerLoopNativeStep kNativeSteps[] = {
        {"Initialization/PlayerUpdateTime", &StepPlayerUpdateTime},
        {"Initialization/AsyncUploadTimeSlicedUpdate", &StepAsyncUploadTimeSlicedUpdate},
        {"EarlyUpdate/GpuTimestamp", &PlayerLoopStepNothing},
        {"EarlyUpdate/ExecuteMainThreadJobs", &StepExecuteMainThreadJobs},
        {"EarlyUpdate/ProcessMouseInWindow", &StepProcessMouseInWindow},
        {"EarlyUpdate/ClearLines", &PlayerLoopStepNothing},
        {"EarlyUpdate/PresentBeforeUpdate", &StepPresentBeforeUpdate},
        {"EarlyUpdate/ResetFrameStatsAfterPresent", &StepResetFrameStatsAfterPresent},
        {"EarlyUpdate/UpdateTextureStreamingManager", &StepUpdateTextureStreamingManager},
        {"EarlyUpdate/UpdatePreloading", &StepUpdatePreloading},
        {"EarlyUpdate/RendererNotifyInvisible", &StepRendererNotifyInvisible},
        {"EarlyUpdate/PlayerCleanupCachedData", &StepPlayerCleanupCachedData},
        {"EarlyUpdate/UpdateInputManager", &StepUpdateInputManager},
        {"EarlyUpdate/ScriptRunDelayedStartupFrame", &StepScriptRunDelayedStartupFrame},
        {"FixedUpdate/ClearLines", &PlayerLoopStepNothing},
        {"FixedUpdate/ScriptRunBehaviourFixedUpdate", &StepScriptRunBehaviourFixedUpdate},
        {"FixedUpdate/ScriptRunDelayedFixedFrameRate", &StepScriptRunDelayedFixedFrameRate},
        {"PreUpdate/CheckTexFieldInput", &StepCheckTexFieldInput},
        {"Update/ScriptRunBehaviourUpdate", &StepScriptRunBehaviourUpdate},
        {"Update/ScriptRunDelayedDynamicFrameRate", &StepScriptRunDelayedDynamicFrameRate},
        {"Update/ScriptRunDelayedTasks", &StepScriptRunDelayedTasks},
        {"PreLateUpdate/ScriptRunBehaviourLateUpdate", &StepScriptRunBehaviourLateUpdate},
        {"PostLateUpdate/PlayerSendFrameStarted", &StepPlayerSendFrameStarted},
        {"PostLateUpdate/ScriptRunDelayedDynamicFrameRate", &StepScriptRunDelayedDynamicFrameRate},
        {"PostLateUpdate/PlayerUpdateCanvases", &StepPlayerUpdateCanvases},
        {"PostLateUpdate/UpdateCustomRenderTextures", &StepUpdateCustomRenderTextures},
        {"PostLateUpdate/UpdateAllRenderers", &StepUpdateAllRenderers},
        {"PostLateUpdate/UpdateAllSkinnedMeshes", &StepUpdateAllSkinnedMeshes},
        {"PostLateUpdate/ProcessWebSendMessages", &StepProcessWebSendMessages},
        {"PostLateUpdate/SortingGroupsUpdate", &StepSortingGroupsUpdate},
        {"PostLateUpdate/PlayerEmitCanvasGeometry", &StepPlayerEmitCanvasGeometry},
        {"PostLateUpdate/FinishFrameRendering", &StepFinishFrameRendering},
        {"PostLateUpdate/BatchModeUpdate", &StepBatchModeUpdate},
        {"PostLateUpdate/PlayerSendFrameComplete", &StepPlayerSendFrameComplete},
        {"PostLateUpdate/PresentAfterDraw", &StepPresentAfterDraw},
        {"PostLateUpdate/ClearImmediateRenderers", &StepClearImmediateRenderers},
        {"PostLateUpdate/PlayerSendFramePostPresent", &StepPlayerSendFramePostPresent},
        {"PostLateUpdate/UpdateResolution", &StepUpdateResolution},
        {"PostLateUpdate/InputEndFrame", &StepInputEndFrame},
        {"PostLateUpdate/TriggerEndOfFrameCallbacks", &StepTriggerEndOfFrameCallbacks},
        {"PostLateUpdate/GUIClearEvents", &StepGUIClearEvents},
        {"PostLateUpdate/ShaderHandleErrors", &StepShaderHandleErrors},
        {"PostLateUpdate/ResetInputAxis", &StepResetInputAxis},
        {"PostLateUpdate/MemoryFrameMaintenance", &StepMemoryFrameMaintenance},
        {"PostLateUpdate/ProfilerEndFrame", &StepProfilerEndFrame},
    };

    void RunPlayerLoopPhase(int begin, int end)
    {
        for (int i = begin; i < end; ++i)
        {
            if (g_StepFunctions[i] != nullptr)
                g_StepFunctions[i]();
        }
    }
} // namespace

KOLVI_SERVICE(ImmediateGUIDisplayService, NullImmediateGUIDisplayService, Subsystem::kImmediateGUI)
KOLVI_SERVICE(CachedTextDataService, NullCachedTextDataService, Subsystem::kText)

KOLVI_SERVICE(CanvasLoopService, NullCanvasLoopService, Subsystem::kCanvas)

void InvokeCanvasHooks()
{
    CanvasLoopService& canvases = CanvasLoopService::Get();
    canvases.PlaceCameraCanvases();
    canvases.UpdateCanvases();
}

void InvokeCanvasEmitHooks(int argument)
{
    CanvasLoopService& canvases = CanvasLoopService::Get();
    canvases.EmitOnScreen(argument);
    canvases.EmitOffScreen(argument);
}

namespace PlayerLoop
{
    int GetStepCount()
    {
        return kStepCount;
    }

    const char* GetStepName(int index)
    {
        return index >= 0 && index < kStepCount ? kStepNames[index].name : nullptr;
    }

    PlayerLoopPhase GetStepPhase(int index)
    {
        return index >= 0 && index < kStepCount ? kStepNames[index].phase : kPlayerLoopPhaseCount;
    }

    const char* GetPhaseName(PlayerLoopPhase phase)
    {
        return phase >= 0 && phase < kPlayerLoopPhaseCount ? kPhaseNames[phase] : "";
    }

    int FindStep(const char* name)
    {
        if (name == nullptr)
            return -1;
        for (int i = 0; i < kStepCount; ++i)
        {
            if (std::strcmp(kStepNames[i].name, name) == 0)
                return i;
        }
        return -1;
    }

    PlayerLoopStepFunction GetStepFunction(int index)
    {
        return index >= 0 && index < kStepCount ? g_StepFunctions[index] : nullptr;
    }

    void SetStepFunction(int index, PlayerLoopStepFunction function)
    {
        if (index >= 0 && index < kStepCount)
            g_StepFunctions[index] = function;
    }

    bool SetStepFunction(const char* name, PlayerLoopStepFunction function)
    {
        const int index = FindStep(name);
        if (index < 0)
        {
            ErrorStringFormat("Player loop has no step named \"%s\"", name != nullptr ? name : "");
            return false;
        }
        g_StepFunctions[index] = function;
        return true;
    }

    void RegisterStepCallbacks()
    {
        for (const PlayerLoopNativeStep& step : kNativeSteps)
            SetStepFunction(step.name, step.function);
        EndOfFrameCallback::Initialize();
    }

    void ClearStepCallbacks()
    {
        for (int i = 0; i < kStepCount; ++i)
            g_StepFunctions[i] = nullptr;
        ImmediateGUIDisplayService::Set(nullptr);
        CachedTextDataService::Set(nullptr);
        CanvasLoopService::Set(nullptr);
    }

    void RunPass()
    {
        CapturePlayingThisFrame();
        // Where each phase's steps end in the fixed table, found once instead of every frame.
        static const std::array<int, kPlayerLoopPhaseCount> s_PhaseEnds = []
        {
            std::array<int, kPlayerLoopPhaseCount> ends{};
            int end = 0;
            for (int phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
            {
                while (end < kStepCount && kStepNames[end].phase == phase)
                    ++end;
                ends[size_t(phase)] = end;
            }
            return ends;
        }();
        int begin = 0;
        for (int phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
        {
            const int end = s_PhaseEnds[size_t(phase)];
            if (phase == kPlayerLoopFixedUpdate)
            {
                while (TimeManagerFixedStepDue())
                    RunPlayerLoopPhase(begin, end);
            }
            else
            {
                RunPlayerLoopPhase(begin, end);
            }
            begin = end;
        }
    }
} // namespace PlayerLoop
