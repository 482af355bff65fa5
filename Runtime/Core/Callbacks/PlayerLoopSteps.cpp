/*
 * Keeps the fixed table of step names beside a table of function pointers and gives access to both
 * by index. A step's index is its position in kStepNames, and the same index selects its cell in
 * g_StepFunctions, so the two arrays must stay aligned. Names are resolved to an index by
 * FindStep, which the by-name setter uses before it writes the cell. The lookups by index check
 * the range and answer with a neutral value outside it. Nothing here calls a stored function; the
 * cells are only set, read and cleared.
 */
#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
    struct PlayerLoopStepName
    {
        PlayerLoopPhase phase;
        // Points at a string literal, so it lives as long as the program and callers need not copy
        // or free it.
        const char* name;
    };

// Builds the enumerator and the name from the same two words, so the phase and the prefix cannot
// drift apart. KOLVI_STEP(Update, DirectorUpdate) becomes kPlayerLoopUpdate and
// "Update/DirectorUpdate".
#define KOLVI_STEP(phase, step)                                                                                        \
    {                                                                                                                  \
        kPlayerLoop##phase, #phase "/" #step                                                                           \
    }
    // The row order defines the indices: "Initialization/PlayerUpdateTime" is 0,
    // "EarlyUpdate/PollPlayerConnection" is 5 and "PostLateUpdate/ProfilerEndFrame" is 109. Adding
    // or removing a row means changing kStepCount too. Too many rows do not compile, but too few
    // leave rows with a null name, which FindStep would pass to strcmp. Moving a row shifts the
    // indices around it, so an index kept as a constant elsewhere would then mean another step.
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

    // Indexed by the PlayerLoopPhase value, so the order has to follow the enum; the spelling
    // matches the prefixes in kStepNames.
    const char* const kPhaseNames[kPlayerLoopPhaseCount] = {
        "Initialization", "EarlyUpdate", "FixedUpdate", "PreUpdate", "Update", "PreLateUpdate", "PostLateUpdate"};

    // Static storage starts zeroed, so each cell is null until a setter fills it.
    PlayerLoopStepFunction g_StepFunctions[PlayerLoop::kStepCount];
} // namespace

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
        // An index out of range gives kPlayerLoopPhaseCount, which is no real phase and which
        // GetPhaseName turns into an empty string.
        return index >= 0 && index < kStepCount ? kStepNames[index].phase : kPlayerLoopPhaseCount;
    }

    const char* GetPhaseName(PlayerLoopPhase phase)
    {
        // Unlike GetStepName, this does not return null, so the result can be printed without a
        // check.
        return phase >= 0 && phase < kPlayerLoopPhaseCount ? kPhaseNames[phase] : "";
    }

    // Compares the full text, case included, from the first row on. "Update/DirectorUpdate" is
    // found, while "DirectorUpdate" without its phase gives -1, as does a null name.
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
        // Null has two meanings here: the cell is empty or the index is out of range.
        return index >= 0 && index < kStepCount ? g_StepFunctions[index] : nullptr;
    }

    // Replaces whatever the cell held, as a cell has room for one function; passing null empties
    // it. An index out of range is ignored without a message, unlike an unknown name in the
    // overload below.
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
            // The null name is swapped for an empty string because %s needs a valid pointer.
            ErrorStringFormat("Player loop has no step named \"%s\"", name != nullptr ? name : "");
            return false;
        }
        // No range check is needed, since FindStep returned a row it had visited.
        g_StepFunctions[index] = function;
        return true;
    }

    void ClearStepFunctions()
    {
        // Only the functions go; names, phases and indices stay as they were, so steps can be
        // filled again afterwards.
        for (int i = 0; i < kStepCount; ++i)
            g_StepFunctions[i] = nullptr;
    }
} // namespace PlayerLoop
