/*
 * Supplies the native functions behind the loop's named cells and runs a pass over them.
 * RegisterStepCallbacks writes the table of names and functions into the loop; RunPass then
 * captures the playing flag and calls the cells phase by phase, repeating the fixed-update phase
 * while a fixed step is due. The steps are thin: they check a frame flag or batch mode where
 * needed and hand over to a manager or service. Presenting is split over two steps, and the kind
 * of device decides which one does it.
 */
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

#include "Runtime/Graphics/SortingGroupManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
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
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Shaders/Shader.h"

#include <array>

namespace
{
    // Whether a text field had the input when CheckTexFieldInput ran; StepResetInputAxis compares
    // it with the state late in the same pass.
    bool g_TextFieldInputAtCheck = false;

    bool DevicePresentsAfterDrawing()
    {
        const GfxDevice* device = GetGfxDeviceUnchecked();
        // No device counts as presenting after drawing, which keeps StepPresentBeforeUpdate from
        // presenting when there is none.
        return device == nullptr || PresentsAfterDrawing(device->GetRenderer());
    }

    // Here a missing device counts as not valid, so one call covers both the null check and a lost
    // device.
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
    // Gives a cell a function although it has no work to do. An empty cell would be skipped by
    // RunPlayerLoopPhase with the same result.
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
        // Shows the frame rendered in an earlier pass, on devices that do not present after
        // drawing. The flag keeps it from presenting when no frame is waiting, as on the first
        // pass.
        if (!IsBatchmode() && !DevicePresentsAfterDrawing() && GetFrameRenderedNotPresented())
            PlayerPresentFrame();
    }
    void StepResetFrameStatsAfterPresent()
    {
        // The statistics are reset in one of two places, depending on the device: here, after the
        // present above, or in StepProfilerEndFrame for devices that present after drawing.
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
        // The two fixed steps check the captured playing flag themselves; the Update and
        // LateUpdate steps call their managers without asking.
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
    // Sits in two cells, one in Update and one in PostLateUpdate, so a delayed call of this mode
    // that was added after the first can still run in the same pass.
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
        // Comes last, once the VR device and the input package have been told of the frame.
        ManagedApplicationBeforeRender();
    }
    void StepPlayerUpdateCanvases()
    {
        InvokeCanvasHooks();
    }
    void StepUpdateCustomRenderTextures()
    {
        // A lost device is skipped here without an attempt to recover it; that attempt is made in
        // PlayerRenderFrame, later in the pass.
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
        // Renders without presenting and so leaves the device's frame open. StepPresentAfterDraw
        // closes it, and the present happens there or in StepPresentBeforeUpdate of the next pass.
        if (GetRenderThisFrame() && !IsBatchmode())
            PlayerRenderFrame(false);
    }
    void StepBatchModeUpdate()
    {
        // The counterpart of StepFinishFrameRendering: in batch mode the loop does not call
        // PlayerRenderFrame, so the one-frame renderers are cleared and the end-of-frame sync
        // point is signalled here instead.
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
        // A pass that does not render returns before the request is cleared, so a requested
        // present is kept for a later pass.
        if (!GetRenderThisFrame() || IsBatchmode())
            return;
        GfxDevice* device = GetGfxDeviceUnchecked();
        // The frame is closed even when the present itself has to wait for the next pass.
        if (device != nullptr && device->IsInsideFrame())
            device->EndFrame();
        // A request brings the present forward on a device that would otherwise present at the
        // start of the next pass.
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
        // Placed after the drawing steps, so that a new size does not take effect in the middle of
        // rendering a frame.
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
        // Events still queued at this point are dropped and do not carry over into the next pass.
        GetInputEventQueue().Clear();
    }
    void StepShaderHandleErrors()
    {
        Shader::ProcessRebuildQueue();
    }
    void StepResetInputAxis()
    {
        // Acts only when a text field took the input during this pass: false at the check, true
        // now. A field that already had it at the check does not reset the axes again.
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

    // Pairs a cell's full name, phase and step joined by a slash, with the function to put there.
    struct PlayerLoopNativeStep
    {
        const char* name;
        PlayerLoopStepFunction function;
    };
    // The rows only say which function a name gets; the order of the calls follows the cell
    // indices that RunPass walks. One function may therefore stand in several rows.
    // PreUpdate/SendMouseEvents is left out because the legacy-input module fills it.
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

    // Calls the cells from `begin` up to but not including `end`. Each cell is read just before
    // its call, so a step can empty or replace a later cell and the change counts in the same
    // pass.
    void RunPlayerLoopPhase(int begin, int end)
    {
        for (int i = begin; i < end; ++i)
        {
            if (const PlayerLoopStepFunction function = PlayerLoop::GetStepFunction(i))
                function();
        }
    }
} // namespace

KOLVI_SERVICE(ImmediateGUIDisplayService, NullImmediateGUIDisplayService, Subsystem::kImmediateGUI)
KOLVI_SERVICE(CachedTextDataService, NullCachedTextDataService, Subsystem::kText)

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
    void RegisterStepCallbacks()
    {
        // Sets only the names in the table, so this and a module's own SetStepFunction call for
        // another cell can come in either order.
        for (const PlayerLoopNativeStep& step : kNativeSteps)
            SetStepFunction(step.name, step.function);
        EndOfFrameCallback::Initialize();
    }

    void ClearStepCallbacks()
    {
        // The step functions go first, so that none is left to call into the services while these
        // are taken away.
        ClearStepFunctions();
        ImmediateGUIDisplayService::Set(nullptr);
        CachedTextDataService::Set(nullptr);
        CanvasLoopService::Set(nullptr);
    }

    void RunPass()
    {
        // Has to come before the phases: their steps read the captured flag, and without this they
        // would act on the last pass's value.
        CapturePlayingThisFrame();
        // Where each phase's steps end in the fixed table, found once instead of every frame.
        static const std::array<int, kPlayerLoopPhaseCount> s_PhaseEnds = []
        {
            // One walk over the cells, which relies on the cells of a phase lying together and the
            // phases coming in ascending order. With two cells in phase 0 and three in phase 1 the
            // ends are 2 and 5. A phase without cells gets the end of the one before it, which
            // makes its range empty.
            std::array<int, kPlayerLoopPhaseCount> ends{};
            int end = 0;
            for (int phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
            {
                while (end < kStepCount && GetStepPhase(end) == phase)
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
                // With two fixed steps due, all the phase's cells run and then all run again; with
                // none due the phase is skipped. The loop ends only when TimeManagerFixedStepDue
                // returns false.
                while (TimeManagerFixedStepDue())
                    RunPlayerLoopPhase(begin, end);
            }
            else
            {
                RunPlayerLoopPhase(begin, end);
            }
            // The next phase starts where this one ends, however many times the fixed-update phase
            // ran.
            begin = end;
        }
    }
} // namespace PlayerLoop
