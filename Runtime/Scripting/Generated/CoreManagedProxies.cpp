#include "Runtime/Scripting/Generated/CoreManagedProxies.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <cstring>

namespace Scripting
{
namespace
{
    const char kCoreAssembly[] = "KolviEngine.CoreModule.dll";
    constexpr int kRef = int(sizeof(void*));

    ManagedClassProxy g_Proxies[] = {
        {"::Scripting::Kolvi::Collections::DeallocateOnJobCompletionAttributeProxy", "Kolvi.Collections", "DeallocateOnJobCompletionAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeContainerAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeContainerAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeContainerIsAtomicWriteOnlyAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeContainerIsAtomicWriteOnlyAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeContainerIsReadOnlyAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeContainerIsReadOnlyAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeContainerNeedsThreadIndexAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeContainerNeedsThreadIndexAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeContainerSupportsDeallocateOnJobCompletionAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeContainerSupportsDeferredConvertListToArrayProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeferredConvertListToArray", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeContainerSupportsMinMaxWriteRestrictionAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeDisableContainerSafetyRestrictionAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeDisableContainerSafetyRestrictionAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeDisableUnsafePtrRestrictionAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeDisableUnsafePtrRestrictionAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeSetClassTypeToNullOnScheduleAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeSetClassTypeToNullOnScheduleAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::LowLevel::Unsafe::NativeSetThreadIndexAttributeProxy", "Kolvi.Collections.LowLevel.Unsafe", "NativeSetThreadIndexAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::NativeDisableParallelForRestrictionAttributeProxy", "Kolvi.Collections", "NativeDisableParallelForRestrictionAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::NativeFixedLengthAttributeProxy", "Kolvi.Collections", "NativeFixedLengthAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::NativeMatchesParallelForLengthAttributeProxy", "Kolvi.Collections", "NativeMatchesParallelForLengthAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::ReadOnlyAttributeProxy", "Kolvi.Collections", "ReadOnlyAttribute", kRef, nullptr, {}},
        {"::Scripting::Kolvi::Collections::WriteOnlyAttributeProxy", "Kolvi.Collections", "WriteOnlyAttribute", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::AssemblyIsEditorAssemblyProxy", "KolviEngine", "AssemblyIsEditorAssembly", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::YieldInstructionProxy", "KolviEngine", "YieldInstruction", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::AsyncOperationProxy", "KolviEngine", "AsyncOperation", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::AttributeHelperEngineProxy", "KolviEngine", "AttributeHelperEngine", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ObjectProxy", "KolviEngine", "Object", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ComponentProxy", "KolviEngine", "Component", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::BehaviourProxy", "KolviEngine", "Behaviour", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ClassLibraryInitializerProxy", "KolviEngine", "ClassLibraryInitializer", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ContextMenuProxy", "KolviEngine", "ContextMenu", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::CoroutineProxy", "KolviEngine", "Coroutine", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::DebugProxy", "KolviEngine", "Debug", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::DefaultExecutionOrderProxy", "KolviEngine", "DefaultExecutionOrder", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::DisallowMultipleComponentProxy", "KolviEngine", "DisallowMultipleComponent", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::LowLevel::PlayerLoopSystemInternalProxy", "KolviEngine.Experimental.LowLevel", "PlayerLoopSystemInternal", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::Playables::CameraPlayableProxy", "KolviEngine.Experimental.Playables", "CameraPlayable", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::Playables::MaterialEffectPlayableProxy", "KolviEngine.Experimental.Playables", "MaterialEffectPlayable", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::Playables::TextureMixerPlayableProxy", "KolviEngine.Experimental.Playables", "TextureMixerPlayable", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::Playables::TexturePlayableOutputProxy", "KolviEngine.Experimental.Playables", "TexturePlayableOutput", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdateProxy", "KolviEngine.Experimental.PlayerLoop", "EarlyUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::AnalyticsCoreStatsUpdateProxy", "", "AnalyticsCoreStatsUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::ClearIntermediateRenderersProxy", "", "ClearIntermediateRenderers", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::ClearLinesProxy", "", "ClearLines", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::DeliverIosPlatformEventsProxy", "", "DeliverIosPlatformEvents", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::DirectorSampleTimeProxy", "", "DirectorSampleTime", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::DispatchEventQueueEventsProxy", "", "DispatchEventQueueEvents", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::ExecuteMainThreadJobsProxy", "", "ExecuteMainThreadJobs", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::GpuTimestampProxy", "", "GpuTimestamp", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::PerformanceAnalyticsUpdateProxy", "", "PerformanceAnalyticsUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::PhysicsResetInterpolatedTransformPositionProxy", "", "PhysicsResetInterpolatedTransformPosition", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::PlayerCleanupCachedDataProxy", "", "PlayerCleanupCachedData", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::PollHtcsPlayerConnectionProxy", "", "PollHtcsPlayerConnection", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::PollPlayerConnectionProxy", "", "PollPlayerConnection", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::PresentBeforeUpdateProxy", "", "PresentBeforeUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::ProcessMouseInWindowProxy", "", "ProcessMouseInWindow", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::ProcessRemoteInputProxy", "", "ProcessRemoteInput", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::ProfilerStartFrameProxy", "", "ProfilerStartFrame", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::RendererNotifyInvisibleProxy", "", "RendererNotifyInvisible", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::ResetFrameStatsAfterPresentProxy", "", "ResetFrameStatsAfterPresent", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::ScriptRunDelayedStartupFrameProxy", "", "ScriptRunDelayedStartupFrame", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::SpriteAtlasManagerUpdateProxy", "", "SpriteAtlasManagerUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::TangoUpdateProxy", "", "TangoUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::KolviWebRequestUpdateProxy", "", "KolviWebRequestUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateAsyncReadbackManagerProxy", "", "UpdateAsyncReadbackManager", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateCanvasRectTransformProxy", "", "UpdateCanvasRectTransform", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateInputManagerProxy", "", "UpdateInputManager", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateKinectProxy", "", "UpdateKinect", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateMainGameViewRectProxy", "", "UpdateMainGameViewRect", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::UpdatePreloadingProxy", "", "UpdatePreloading", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateStreamingManagerProxy", "", "UpdateStreamingManager", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateTextureStreamingManagerProxy", "", "UpdateTextureStreamingManager", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::XRUpdateProxy", "", "XRUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdateProxy", "KolviEngine.Experimental.PlayerLoop", "FixedUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::AudioFixedUpdateProxy", "", "AudioFixedUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::ClearLinesProxy", "", "ClearLines", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::DirectorFixedSampleTimeProxy", "", "DirectorFixedSampleTime", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::DirectorFixedUpdateProxy", "", "DirectorFixedUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::DirectorFixedUpdatePostPhysicsProxy", "", "DirectorFixedUpdatePostPhysics", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::LegacyFixedAnimationUpdateProxy", "", "LegacyFixedAnimationUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::NewInputFixedUpdateProxy", "", "NewInputFixedUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::Physics2DFixedUpdateProxy", "", "Physics2DFixedUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::PhysicsFixedUpdateProxy", "", "PhysicsFixedUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::ScriptRunBehaviourFixedUpdateProxy", "", "ScriptRunBehaviourFixedUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::ScriptRunDelayedFixedFrameRateProxy", "", "ScriptRunDelayedFixedFrameRate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::FixedUpdate::XRFixedUpdateProxy", "", "XRFixedUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::InitializationProxy", "KolviEngine.Experimental.PlayerLoop", "Initialization", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::Initialization::AsyncUploadTimeSlicedUpdateProxy", "", "AsyncUploadTimeSlicedUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::Initialization::PlayerUpdateTimeProxy", "", "PlayerUpdateTime", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::Initialization::SynchronizeInputsProxy", "", "SynchronizeInputs", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::Initialization::SynchronizeStateProxy", "", "SynchronizeState", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::Initialization::XREarlyUpdateProxy", "", "XREarlyUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdateProxy", "KolviEngine.Experimental.PlayerLoop", "PostLateUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::BatchModeUpdateProxy", "", "BatchModeUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ClearImmediateRenderersProxy", "", "ClearImmediateRenderers", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::DirectorLateUpdateProxy", "", "DirectorLateUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::DirectorRenderImageProxy", "", "DirectorRenderImage", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::EndGraphicsJobsAfterScriptLateUpdateProxy", "", "EndGraphicsJobsAfterScriptLateUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::EnlightenRuntimeUpdateProxy", "", "EnlightenRuntimeUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ExecuteGameCenterCallbacksProxy", "", "ExecuteGameCenterCallbacks", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::FinishFrameRenderingProxy", "", "FinishFrameRendering", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::GUIClearEventsProxy", "", "GUIClearEvents", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::InputEndFrameProxy", "", "InputEndFrame", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::MemoryFrameMaintenanceProxy", "", "MemoryFrameMaintenance", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ParticleSystemEndUpdateAllProxy", "", "ParticleSystemEndUpdateAll", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::PhysicsSkinnedClothBeginUpdateProxy", "", "PhysicsSkinnedClothBeginUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::PhysicsSkinnedClothFinishUpdateProxy", "", "PhysicsSkinnedClothFinishUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerEmitCanvasGeometryProxy", "", "PlayerEmitCanvasGeometry", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerSendFrameCompleteProxy", "", "PlayerSendFrameComplete", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerSendFramePostPresentProxy", "", "PlayerSendFramePostPresent", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerSendFrameStartedProxy", "", "PlayerSendFrameStarted", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerUpdateCanvasesProxy", "", "PlayerUpdateCanvases", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::PresentAfterDrawProxy", "", "PresentAfterDraw", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ProcessWebSendMessagesProxy", "", "ProcessWebSendMessages", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ProfilerEndFrameProxy", "", "ProfilerEndFrame", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ProfilerSynchronizeStatsProxy", "", "ProfilerSynchronizeStats", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ResetInputAxisProxy", "", "ResetInputAxis", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ScriptRunDelayedDynamicFrameRateProxy", "", "ScriptRunDelayedDynamicFrameRate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ShaderHandleErrorsProxy", "", "ShaderHandleErrors", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::SortingGroupsUpdateProxy", "", "SortingGroupsUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::ThreadedLoadingDebugProxy", "", "ThreadedLoadingDebug", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::TriggerEndOfFrameCallbacksProxy", "", "TriggerEndOfFrameCallbacks", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateAllRenderersProxy", "", "UpdateAllRenderers", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateAllSkinnedMeshesProxy", "", "UpdateAllSkinnedMeshes", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateAudioProxy", "", "UpdateAudio", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateCanvasRectTransformProxy", "", "UpdateCanvasRectTransform", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateCaptureScreenshotProxy", "", "UpdateCaptureScreenshot", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateCustomRenderTexturesProxy", "", "UpdateCustomRenderTextures", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateRectTransformProxy", "", "UpdateRectTransform", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateResolutionProxy", "", "UpdateResolution", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateSubstanceProxy", "", "UpdateSubstance", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateVideoProxy", "", "UpdateVideo", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateVideoTexturesProxy", "", "UpdateVideoTextures", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::VFXUpdateProxy", "", "VFXUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PostLateUpdate::XRPostPresentProxy", "", "XRPostPresent", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdateProxy", "KolviEngine.Experimental.PlayerLoop", "PreLateUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::AIUpdatePostScriptProxy", "", "AIUpdatePostScript", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::ConstraintManagerUpdateProxy", "", "ConstraintManagerUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::DirectorDeferredEvaluateProxy", "", "DirectorDeferredEvaluate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::DirectorUpdateAnimationBeginProxy", "", "DirectorUpdateAnimationBegin", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::DirectorUpdateAnimationEndProxy", "", "DirectorUpdateAnimationEnd", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::EndGraphicsJobsAfterScriptUpdateProxy", "", "EndGraphicsJobsAfterScriptUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::LegacyAnimationUpdateProxy", "", "LegacyAnimationUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::ParticleSystemBeginUpdateAllProxy", "", "ParticleSystemBeginUpdateAll", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::ScriptRunBehaviourLateUpdateProxy", "", "ScriptRunBehaviourLateUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::TrelmoUpdateProxy", "", "TrelmoUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::UpdateMasterServerInterfaceProxy", "", "UpdateMasterServerInterface", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreLateUpdate::UpdateNetworkManagerProxy", "", "UpdateNetworkManager", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdateProxy", "KolviEngine.Experimental.PlayerLoop", "PreUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdate::AIUpdateProxy", "", "AIUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdate::CheckTexFieldInputProxy", "", "CheckTexFieldInput", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdate::IMGUISendQueuedEventsProxy", "", "IMGUISendQueuedEvents", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdate::NewInputUpdateProxy", "", "NewInputUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdate::Physics2DUpdateProxy", "", "Physics2DUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdate::PhysicsUpdateProxy", "", "PhysicsUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdate::SendMouseEventsProxy", "", "SendMouseEvents", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdate::UpdateVideoProxy", "", "UpdateVideo", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::PreUpdate::WindUpdateProxy", "", "WindUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::UpdateProxy", "KolviEngine.Experimental.PlayerLoop", "Update", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::Update::DirectorUpdateProxy", "", "DirectorUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::Update::ScriptRunBehaviourUpdateProxy", "", "ScriptRunBehaviourUpdate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::Update::ScriptRunDelayedDynamicFrameRateProxy", "", "ScriptRunDelayedDynamicFrameRate", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::Update::ScriptRunDelayedTasksProxy", "", "ScriptRunDelayedTasks", 1, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemSettingsProxy", "KolviEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemWrapperProxy", "KolviEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemWrapper", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Experimental::Z2I::SpriteBoneProxy", "KolviEngine.Experimental.Z2I", "SpriteBone", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ExtensionOfNativeClassAttributeProxy", "KolviEngine", "ExtensionOfNativeClassAttribute", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::FailedToLoadScriptObjectProxy", "KolviEngine", "FailedToLoadScriptObject", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::GameObjectProxy", "KolviEngine", "GameObject", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::HideInInspectorProxy", "KolviEngine", "HideInInspector", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ImageEffectAfterScaleProxy", "KolviEngine", "ImageEffectAfterScale", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ImageEffectOpaqueProxy", "KolviEngine", "ImageEffectOpaque", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ImageEffectTransformsToLDRProxy", "KolviEngine", "ImageEffectTransformsToLDR", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ImageEffectUsesCommandBufferProxy", "KolviEngine", "ImageEffectUsesCommandBuffer", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::iOS::LocalNotificationProxy", "KolviEngine.iOS", "LocalNotification", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::iOS::RemoteNotificationProxy", "KolviEngine.iOS", "RemoteNotification", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::MonoBehaviourProxy", "KolviEngine", "MonoBehaviour", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ScriptableObjectProxy", "KolviEngine", "ScriptableObject", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Playables::PlayableProxy", "KolviEngine.Playables", "Playable", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Playables::PlayableAssetProxy", "KolviEngine.Playables", "PlayableAsset", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Playables::PlayableBehaviourProxy", "KolviEngine.Playables", "PlayableBehaviour", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Playables::PlayableOutputProxy", "KolviEngine.Playables", "PlayableOutput", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Playables::ScriptPlayableOutputProxy", "KolviEngine.Playables", "ScriptPlayableOutput", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::PreferBinarySerializationProxy", "KolviEngine", "PreferBinarySerialization", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Rendering::BatchRendererGroupProxy", "KolviEngine.Rendering", "BatchRendererGroup", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::RequireComponentProxy", "KolviEngine", "RequireComponent", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Scripting::PreserveAttributeProxy", "KolviEngine.Scripting", "PreserveAttribute", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::RuntimeInitializeOnLoadMethodAttributeProxy", "KolviEngine", "RuntimeInitializeOnLoadMethodAttribute", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::SceneManagement::SceneManagerProxy", "KolviEngine.SceneManagement", "SceneManager", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Serialization::FormerlySerializedAsAttributeProxy", "KolviEngine.Serialization", "FormerlySerializedAsAttribute", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::SerializeFieldProxy", "KolviEngine", "SerializeField", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::SerializePrivateVariablesProxy", "KolviEngine", "SerializePrivateVariables", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::SerializeReferenceProxy", "KolviEngine", "SerializeReference", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::SetupCoroutineProxy", "KolviEngine", "SetupCoroutine", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::StackTraceUtilityProxy", "KolviEngine", "StackTraceUtility", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::UnhandledExceptionHandlerProxy", "KolviEngine", "UnhandledExceptionHandler", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::KolviExceptionProxy", "KolviEngine", "KolviException", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::KolviSynchronizationContextProxy", "KolviEngine", "KolviSynchronizationContext", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Vector2Proxy", "KolviEngine", "Vector2", sizeof(float) * 2, nullptr, {}},
        {"::Scripting::KolviEngine::WaitForEndOfFrameProxy", "KolviEngine", "WaitForEndOfFrame", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::WaitForFixedUpdateProxy", "KolviEngine", "WaitForFixedUpdate", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::WaitForSecondsProxy", "KolviEngine", "WaitForSeconds", kRef, nullptr, {}},
    };
    constexpr size_t kProxyCount = sizeof(g_Proxies) / sizeof(g_Proxies[0]);
    constexpr size_t kObjectProxyIndex = 21;

    ObjectProxyField g_CachedPtrField;

    void LookUp(ManagedClassProxy& proxy)
    {
        proxy.klass = LookupScriptingClass(kCoreAssembly, proxy.ns, proxy.className);
        proxy.array.ReleaseAndClear();
        if (proxy.klass != nullptr)
            proxy.array.AcquireStrong(ScriptingArrayNew(proxy.klass, proxy.elementSize, 0));
    }

    void Clear(ManagedClassProxy& proxy)
    {
        proxy.klass = nullptr;
        proxy.array.ReleaseAndClear();
    }

    template <size_t I> void LookUpProxy()
    {
        LookUp(g_Proxies[I]);
        if constexpr (I == kObjectProxyIndex)
        {
            ScriptingClassPtr klass = g_Proxies[I].klass;
            g_CachedPtrField.field = klass ? ScriptingClassGetField(klass, "m_CachedPtr") : nullptr;
            g_CachedPtrField.offset = g_CachedPtrField.field ? ScriptingFieldGetOffset(g_CachedPtrField.field) : -1;
        }
    }

    template <size_t I> void ClearProxy()
    {
        Clear(g_Proxies[I]);
        if constexpr (I == kObjectProxyIndex)
        {
            g_CachedPtrField.field = nullptr;
            g_CachedPtrField.offset = -1;
        }
    }

    template <size_t... I> void RegisterAll(std::index_sequence<I...>)
    {
        ManagedProxyRegistry* registry = GetManagedProxyRegistry();
        (RegisterManagedProxy(registry, g_Proxies[I].registrationName, &LookUpProxy<I>, &ClearProxy<I>), ...);
    }

    bool g_Registered = false;
    void RegisterNode(void*) { RegisterCoreManagedProxies(); }
    RuntimeInitializeAndCleanupNode g_ProxyNode;
    struct ProxyNodeRegistrar
    {
        ProxyNodeRegistrar() { RegisterRuntimeInitializeAndCleanup(g_ProxyNode, &RegisterNode, nullptr, 0); }
    } g_ProxyNodeRegistrar;
} // namespace

ManagedClassProxy* GetCoreManagedProxies(size_t* count)
{
    *count = kProxyCount;
    return g_Proxies;
}

ManagedClassProxy* FindCoreManagedProxy(const char* registrationName)
{
    for (ManagedClassProxy& proxy : g_Proxies)
        if (std::strcmp(proxy.registrationName, registrationName) == 0)
            return &proxy;
    return nullptr;
}

const ObjectProxyField& GetObjectProxyCachedPtrField()
{
    return g_CachedPtrField;
}

void RegisterCoreManagedProxies()
{
    if (g_Registered)
        return;
    CreateManagedProxyRegistry();
    g_Registered = true;
    RegisterAll(std::make_index_sequence<kProxyCount>());
}
} // namespace Scripting
