#pragma once
// Which operations of the device tables (GfxDeviceOperations.h) the Metal device's two
// classes give a body of their own. Base: GfxDeviceMetalBase declares the override from the
// table's row (so its signature is the interface's) and GfxDeviceMetal keeps it; Device:
// only GfxDeviceMetal has one, over the interface's or the threadable base's; Both: the
// base has a default and GfxDeviceMetal the real behaviour; Keep: neither overrides. The
// bodies are in GfxDeviceMetal*.cpp.
//
// Every row of both tables has its line, in the tables' order: a row the table gains
// without one here stops GfxDeviceMetal.h compiling at a name that carries the row's, and
// a test holds these lines to the tables' rows.

#define KOLVI_METAL_CAT_(a, b) a##b
#define KOLVI_METAL_CAT(a, b) KOLVI_METAL_CAT_(a, b)
#define KOLVI_METAL_DECL_OVERRIDE(ret, name, params, cv) ret name params cv override;
#define KOLVI_METAL_DECL_NONE(ret, name, params, cv)
#define KOLVI_METAL_BASE_Base KOLVI_METAL_DECL_OVERRIDE
#define KOLVI_METAL_BASE_Both KOLVI_METAL_DECL_OVERRIDE
#define KOLVI_METAL_BASE_Device KOLVI_METAL_DECL_NONE
#define KOLVI_METAL_BASE_Keep KOLVI_METAL_DECL_NONE
#define KOLVI_METAL_DEVICE_Base KOLVI_METAL_DECL_NONE
#define KOLVI_METAL_DEVICE_Both KOLVI_METAL_DECL_OVERRIDE
#define KOLVI_METAL_DEVICE_Device KOLVI_METAL_DECL_OVERRIDE
#define KOLVI_METAL_DEVICE_Keep KOLVI_METAL_DECL_NONE
#define KOLVI_METAL_DECL_CHOICE(cls, choice, ret, name, params, cv) KOLVI_METAL_CAT(cls, choice)(ret, name, params, cv)
// A row of either table (the rows of the device table have further columns, unused here),
// for GfxDeviceMetalBase and for GfxDeviceMetal.
#define KOLVI_GFX_METAL_BASE_DECL(ret, name, params, args, cv, ...)                                                    \
    KOLVI_METAL_DECL_CHOICE(KOLVI_METAL_BASE_, KOLVI_METAL_OP_##name, ret, name, params, cv)
#define KOLVI_GFX_METAL_DEVICE_DECL(ret, name, params, args, cv, ...)                                                  \
    KOLVI_METAL_DECL_CHOICE(KOLVI_METAL_DEVICE_, KOLVI_METAL_OP_##name, ret, name, params, cv)

// clang-format off
#define KOLVI_METAL_OP_InvalidateState Base
#define KOLVI_METAL_OP_BeforePluginRender Keep
#define KOLVI_METAL_OP_AfterPluginRender Keep
#define KOLVI_METAL_OP_GetNativeDevicePointer Keep
#define KOLVI_METAL_OP_SetGraphicsCapsInt Keep
#define KOLVI_METAL_OP_SetMaxBufferedFrames Keep
// ---- Render state ----
#define KOLVI_METAL_OP_Clear Both
#define KOLVI_METAL_OP_SetInvertProjectionMatrix Base
#define KOLVI_METAL_OP_BlendBarrier Keep
#define KOLVI_METAL_OP_GetRenderJobCount Keep
#define KOLVI_METAL_OP_GetRenderJobMinBatch Keep
#define KOLVI_METAL_OP_CreateBlendState Base
#define KOLVI_METAL_OP_CreateDepthState Base
#define KOLVI_METAL_OP_CreateStencilState Base
#define KOLVI_METAL_OP_CreateRasterState Base
#define KOLVI_METAL_OP_SetBlendState Base
#define KOLVI_METAL_OP_SetRasterState Base
#define KOLVI_METAL_OP_SetDepthState Base
#define KOLVI_METAL_OP_SetStencilState Base
#define KOLVI_METAL_OP_SetStencilReference Keep
#define KOLVI_METAL_OP_SetSRGBWrite Base
#define KOLVI_METAL_OP_GetSRGBWrite Base
#define KOLVI_METAL_OP_SetUserBackfaceMode Base
#define KOLVI_METAL_OP_SetForceCullMode Base
#define KOLVI_METAL_OP_SetWireframe Base
#define KOLVI_METAL_OP_GetWireframe Base
// ---- Transforms and stereo ----
#define KOLVI_METAL_OP_SetWorldMatrixAndType Keep
#define KOLVI_METAL_OP_SetWorldMatrix Keep
#define KOLVI_METAL_OP_SetViewMatrix Base
#define KOLVI_METAL_OP_SetProjectionMatrix Base
#define KOLVI_METAL_OP_UpdateViewProjectionMatrix Base
#define KOLVI_METAL_OP_GetStereoViewProjectionMatrix Keep
#define KOLVI_METAL_OP_SetStereoMatrix Keep
#define KOLVI_METAL_OP_UpdateStereoViewProjectionMatrix Keep
#define KOLVI_METAL_OP_GetStereoMatrix Keep
#define KOLVI_METAL_OP_SetStereoViewport Keep
#define KOLVI_METAL_OP_SetStereoConstants Keep
#define KOLVI_METAL_OP_SetViewportArray Keep
#define KOLVI_METAL_OP_SetStereoActiveEye Keep
#define KOLVI_METAL_OP_PushStereoMatrices Keep
#define KOLVI_METAL_OP_PopStereoMatrices Keep
#define KOLVI_METAL_OP_GetWorldViewMatrix Keep
#define KOLVI_METAL_OP_GetWorldMatrix Keep
#define KOLVI_METAL_OP_GetViewMatrix Keep
#define KOLVI_METAL_OP_GetProjectionMatrix Keep
#define KOLVI_METAL_OP_GetDeviceProjectionMatrix Keep
#define KOLVI_METAL_OP_CalculateDeviceProjectionMatrix Keep
#define KOLVI_METAL_OP_SetFrontFaceFlip Base
// ---- Viewport, scissor, textures and shader state ----
#define KOLVI_METAL_OP_SetViewport Base
#define KOLVI_METAL_OP_GetViewport Base
#define KOLVI_METAL_OP_GetViewportForRendering Keep
#define KOLVI_METAL_OP_SetScissorRect Base
#define KOLVI_METAL_OP_DisableScissor Base
#define KOLVI_METAL_OP_IsScissorEnabled Base
#define KOLVI_METAL_OP_GetScissorRect Base
#define KOLVI_METAL_OP_SetTextures Base
#define KOLVI_METAL_OP_SetInlineSamplers Keep
#define KOLVI_METAL_OP_SetTextureParams Both
#define KOLVI_METAL_OP_SetShaderPropertiesCopied Base
#define KOLVI_METAL_OP_SetShaderPropertiesShared Keep
#define KOLVI_METAL_OP_CreateGpuProgram Keep
#define KOLVI_METAL_OP_SetShadersMainThread Keep
#define KOLVI_METAL_OP_IsShaderActive Base
#define KOLVI_METAL_OP_DestroyGpuProgramParameters Base
#define KOLVI_METAL_OP_DestroyGpuProgram Base
#define KOLVI_METAL_OP_DestroySubProgram Keep
#define KOLVI_METAL_OP_UpdateConstantBuffer Base
#define KOLVI_METAL_OP_SetConstantBufferBindings Base
#define KOLVI_METAL_OP_AllocateScratchConstantBuffers Keep
#define KOLVI_METAL_OP_ReleaseScratchConstantBuffers Keep
// ---- Buffers and draws ----
#define KOLVI_METAL_OP_CreateBuffer Both
#define KOLVI_METAL_OP_InitializeBuffer Both
#define KOLVI_METAL_OP_CreateBufferSimple Base
#define KOLVI_METAL_OP_RebindScratchMemoryBuffer Keep
#define KOLVI_METAL_OP_BeginBufferWriteWhole Keep
#define KOLVI_METAL_OP_UpdateBuffer Base
#define KOLVI_METAL_OP_UpdateBufferRanges Keep
#define KOLVI_METAL_OP_BeginBufferWrite Base
#define KOLVI_METAL_OP_EndBufferWrite Base
#define KOLVI_METAL_OP_DeleteBuffer Both
#define KOLVI_METAL_OP_DrawBuffersBatch Base
#define KOLVI_METAL_OP_GetVertexDeclaration Both
#define KOLVI_METAL_OP_GetDefaultVertexBuffer Keep
#define KOLVI_METAL_OP_DrawBuffers Base
#define KOLVI_METAL_OP_DrawBuffersIndirect Base
#define KOLVI_METAL_OP_SetInstanceVertexStreams Keep
#define KOLVI_METAL_OP_AllocateDynamicGeometrySpace Keep
#define KOLVI_METAL_OP_DrawGeometryJobBuffers Keep
#define KOLVI_METAL_OP_ScheduleGeometryJobs Keep
#define KOLVI_METAL_OP_ScheduleDynamicVBOGeometryJobs Keep
#define KOLVI_METAL_OP_WaitOnGeometryJob Keep
#define KOLVI_METAL_OP_FinishPendingGeometryJobs Keep
#define KOLVI_METAL_OP_WaitOnAllGeometryJobs Keep
#define KOLVI_METAL_OP_BeginDynamicBatching Keep
#define KOLVI_METAL_OP_DynamicBatchMesh Keep
#define KOLVI_METAL_OP_EndDynamicBatching Keep
#define KOLVI_METAL_OP_AddSetPassCallStat Keep
#define KOLVI_METAL_OP_ReleaseSharedMeshData Keep
#define KOLVI_METAL_OP_ReleaseSharedTextureData Keep
#define KOLVI_METAL_OP_ReleaseThreadSharedObject Keep
#define KOLVI_METAL_OP_CreateGPUFence Keep
#define KOLVI_METAL_OP_InsertGPUFence Keep
#define KOLVI_METAL_OP_CreateAndInsertGPUFence Keep
#define KOLVI_METAL_OP_WaitOnGPUFence Keep
#define KOLVI_METAL_OP_WaitOnGPUFenceStage Keep
#define KOLVI_METAL_OP_WaitOnGPUFences Keep
#define KOLVI_METAL_OP_SkinOnGPU Keep
#define KOLVI_METAL_OP_ApplyBlendShape Keep
#define KOLVI_METAL_OP_ReleaseSkinningData Keep
// ---- Render surfaces and targets ----
#define KOLVI_METAL_OP_CreateRenderColorSurfaceSimple Keep
#define KOLVI_METAL_OP_CreateRenderColorSurface Keep
#define KOLVI_METAL_OP_CreateRenderDepthSurface Keep
#define KOLVI_METAL_OP_DestroyRenderSurface Keep
#define KOLVI_METAL_OP_ResolveColorSurface Both
#define KOLVI_METAL_OP_ResolveDepthIntoTexture Device
#define KOLVI_METAL_OP_SetSurfaceFlags Base
#define KOLVI_METAL_OP_SkipNextRestoreOnActiveTargets Keep
#define KOLVI_METAL_OP_SkipNextRestoreOnSurface Keep
#define KOLVI_METAL_OP_GetActiveRenderColorSurface Base
#define KOLVI_METAL_OP_GetActiveRenderDepthSurface Base
#define KOLVI_METAL_OP_GetActiveRenderTargetCount Base
#define KOLVI_METAL_OP_GetActiveRenderSurfaces Keep
#define KOLVI_METAL_OP_GetActiveRenderSurfaceWidth Keep
#define KOLVI_METAL_OP_GetActiveRenderSurfaceHeight Keep
#define KOLVI_METAL_OP_IsActiveRenderTargetBackBuffer Keep
#define KOLVI_METAL_OP_GetBackBufferColorSurface Keep
#define KOLVI_METAL_OP_GetBackBufferDepthSurface Keep
#define KOLVI_METAL_OP_SetBackBufferColorDepthSurface Base
#define KOLVI_METAL_OP_UpdateFrameTimingScale Base
#define KOLVI_METAL_OP_GetRenderSurfaceRecordSize Base
#define KOLVI_METAL_OP_AllocRenderSurface Base
#define KOLVI_METAL_OP_DeallocRenderSurface Base
#define KOLVI_METAL_OP_CreateColorRenderSurfacePlatform Base
#define KOLVI_METAL_OP_CreateDepthRenderSurfacePlatform Base
#define KOLVI_METAL_OP_DiscardColorSurfaceContents Keep
#define KOLVI_METAL_OP_DiscardDepthSurfaceContents Keep
#define KOLVI_METAL_OP_UpdateColorSurfaceUsage Keep
#define KOLVI_METAL_OP_UpdateDepthSurfaceUsage Keep
#define KOLVI_METAL_OP_ScaleRenderSurface Base
#define KOLVI_METAL_OP_DestroyRenderSurfacePlatform Base
#define KOLVI_METAL_OP_CopyRenderSurfaceDesc Base
#define KOLVI_METAL_OP_AliasRenderSurfacePlatform Base
#define KOLVI_METAL_OP_PrepareSurfaceForUse Base
// ---- Texture identifiers and textures ----
#define KOLVI_METAL_OP_CreateTextureID Keep
#define KOLVI_METAL_OP_CreateSurfaceResolveTarget Keep
#define KOLVI_METAL_OP_FreeTextureID Keep
#define KOLVI_METAL_OP_RegisterNativeTexture Base
#define KOLVI_METAL_OP_UnregisterNativeTexture Base
#define KOLVI_METAL_OP_RenameTexture Keep
#define KOLVI_METAL_OP_IsTextureCreated Device
#define KOLVI_METAL_OP_CreateAsyncTextureRequest Device
#define KOLVI_METAL_OP_CreateTextureFromRequest Device
#define KOLVI_METAL_OP_FinishAsyncTextureRequest Device
#define KOLVI_METAL_OP_ReleaseAsyncTextureHandle Device
#define KOLVI_METAL_OP_ReleaseAsyncTextureRequest Device
#define KOLVI_METAL_OP_UploadTexture2D Both
#define KOLVI_METAL_OP_UploadTextureSubData2D Both
#define KOLVI_METAL_OP_UploadTextureCube Both
#define KOLVI_METAL_OP_UploadTexture3D Both
#define KOLVI_METAL_OP_DeleteTexture Both
#define KOLVI_METAL_OP_UploadTexture2DArray Device
#define KOLVI_METAL_OP_UploadTextureCubeArray Device
#define KOLVI_METAL_OP_GenerateMips Device
#define KOLVI_METAL_OP_CopyTexture Device
#define KOLVI_METAL_OP_CopyTextureElement Device
#define KOLVI_METAL_OP_CopyTextureRegion Device
#define KOLVI_METAL_OP_QueryTextureFormatSamples Keep
#define KOLVI_METAL_OP_SetTextureSamplerState Keep
// ---- Frames, presentation and fences ----
#define KOLVI_METAL_OP_IsValid Base
#define KOLVI_METAL_OP_FlushCommands Base
#define KOLVI_METAL_OP_BeginFrame Both
#define KOLVI_METAL_OP_EndFrame Base
#define KOLVI_METAL_OP_InvokeWithDevice Keep
#define KOLVI_METAL_OP_PresentFrame Both
#define KOLVI_METAL_OP_PresentFrameAlt Keep
#define KOLVI_METAL_OP_IsValidState Keep
#define KOLVI_METAL_OP_HandleInvalidState Keep
#define KOLVI_METAL_OP_FinishRendering Device
#define KOLVI_METAL_OP_FlushRendering Both
#define KOLVI_METAL_OP_InsertCPUFence Keep
#define KOLVI_METAL_OP_IsCPUFencePassed Keep
#define KOLVI_METAL_OP_WaitOnCPUFence Keep
#define KOLVI_METAL_OP_AcquireThreadOwnership Keep
#define KOLVI_METAL_OP_ReleaseThreadOwnership Keep
// ---- Immediate mode (forwarded to the device's immediate-mode object) ----
#define KOLVI_METAL_OP_ImmediateVertex Keep
#define KOLVI_METAL_OP_ImmediateNormal Keep
#define KOLVI_METAL_OP_ImmediateColor Keep
#define KOLVI_METAL_OP_ImmediateTexCoordAll Keep
#define KOLVI_METAL_OP_ImmediateTexCoord Keep
#define KOLVI_METAL_OP_ImmediateBegin Keep
#define KOLVI_METAL_OP_ImmediateEnd Keep
// ---- Read-back, draw hooks, statistics and names ----
#define KOLVI_METAL_OP_ReadbackTexture Both
#define KOLVI_METAL_OP_ReadbackImage Both
#define KOLVI_METAL_OP_GrabIntoRenderTexture Base
#define KOLVI_METAL_OP_BeforeDrawCall Base
#define KOLVI_METAL_OP_BeforeStereoDraw Base
#define KOLVI_METAL_OP_GenerateRenderSurfaceMips Keep
#define KOLVI_METAL_OP_ResetFrameStats Keep
#define KOLVI_METAL_OP_BeginFrameStats Keep
#define KOLVI_METAL_OP_EndFrameStats Keep
#define KOLVI_METAL_OP_SaveStats Keep
#define KOLVI_METAL_OP_RestoreStats Keep
#define KOLVI_METAL_OP_SyncStats Keep
#define KOLVI_METAL_OP_SetBackBufferSize Keep
#define KOLVI_METAL_OP_GetBackBufferSize Keep
#define KOLVI_METAL_OP_SetGlobalDepthBias Base
#define KOLVI_METAL_OP_GetGlobalDepthBias Keep
#define KOLVI_METAL_OP_BeginProfileEvent Base
#define KOLVI_METAL_OP_EndProfileEvent Base
#define KOLVI_METAL_OP_ReservedTimerOperation1 Keep
#define KOLVI_METAL_OP_ReservedTimerOperation2 Keep
#define KOLVI_METAL_OP_ReservedTimerOperation3 Keep
#define KOLVI_METAL_OP_ReservedTimerOperation4 Keep
#define KOLVI_METAL_OP_ReservedTimerOperation5 Keep
#define KOLVI_METAL_OP_ReservedTimerOperation6 Keep
#define KOLVI_METAL_OP_ReservedTimerOperation7 Keep
#define KOLVI_METAL_OP_SetTextureName Device
#define KOLVI_METAL_OP_SetRenderSurfaceName Device
#define KOLVI_METAL_OP_SetBufferName Device
#define KOLVI_METAL_OP_SetGpuProgramName Device
#define KOLVI_METAL_OP_GetNativeRenderingDevice Base
#define KOLVI_METAL_OP_GetNativeTexturePointer Base
#define KOLVI_METAL_OP_GetNativeBufferPointer Base
// ---- Plug-ins, compute and null geometry ----
#define KOLVI_METAL_OP_IssuePluginEventAndData Keep
#define KOLVI_METAL_OP_IssuePluginCustomBlit Keep
#define KOLVI_METAL_OP_IssuePluginCustomTextureUpdate Base
#define KOLVI_METAL_OP_ExecuteCommandBufferHook Keep
#define KOLVI_METAL_OP_IssuePluginEvent Keep
#define KOLVI_METAL_OP_AllocateUniqueId Keep
#define KOLVI_METAL_OP_ReleaseUniqueId Keep
#define KOLVI_METAL_OP_SetComputeBufferData Device
#define KOLVI_METAL_OP_GetComputeBufferData Device
#define KOLVI_METAL_OP_SetComputeBufferCounterValue Device
#define KOLVI_METAL_OP_CopyComputeBufferCount Device
#define KOLVI_METAL_OP_CopyBuffer Device
#define KOLVI_METAL_OP_CreateAsyncReadbackData Base
#define KOLVI_METAL_OP_DestroyAsyncReadbackData Base
#define KOLVI_METAL_OP_QueueAsyncReadback Base
#define KOLVI_METAL_OP_UpdateAsyncReadbackData Base
#define KOLVI_METAL_OP_SetRandomWriteTargetTexture Base
#define KOLVI_METAL_OP_SetRandomWriteTargetBuffer Base
#define KOLVI_METAL_OP_ClearRandomWriteTargets Base
#define KOLVI_METAL_OP_HasActiveRandomWriteTarget Base
#define KOLVI_METAL_OP_CreateComputeProgram Device
#define KOLVI_METAL_OP_DestroyComputeProgram Device
#define KOLVI_METAL_OP_ResolveComputeProgramResources Keep
#define KOLVI_METAL_OP_CreateComputeConstantBuffers Device
#define KOLVI_METAL_OP_DestroyComputeConstantBuffers Device
#define KOLVI_METAL_OP_SetComputeUniform Keep
#define KOLVI_METAL_OP_UpdateComputeConstantBuffers Device
#define KOLVI_METAL_OP_UpdateComputeResources Device
#define KOLVI_METAL_OP_SetComputeProgram Base
#define KOLVI_METAL_OP_DispatchComputeProgram Device
#define KOLVI_METAL_OP_DispatchComputeProgramIndirect Device
#define KOLVI_METAL_OP_SetCommandQueueType Keep
#define KOLVI_METAL_OP_DrawNullGeometry Base
#define KOLVI_METAL_OP_DrawNullGeometryIndirect Base
#define KOLVI_METAL_OP_DrawIndexedNullGeometry Base
#define KOLVI_METAL_OP_DrawIndexedNullGeometryIndirect Base
// ---- Stereo targets, uploads, state snapshots, frame hooks, fences, render passes ----
#define KOLVI_METAL_OP_SetDrawBuffer Keep
#define KOLVI_METAL_OP_BindDefaultFramebuffer Keep
#define KOLVI_METAL_OP_SetSinglePassStereo Keep
#define KOLVI_METAL_OP_GetStereoTarget Keep
#define KOLVI_METAL_OP_QueryCapability1 Keep
#define KOLVI_METAL_OP_GetFrameStateToken Keep
#define KOLVI_METAL_OP_QueryCapability2 Base
#define KOLVI_METAL_OP_SetRenderingDisplay Base
#define KOLVI_METAL_OP_ProcessAsyncUploads Keep
#define KOLVI_METAL_OP_WaitForAsyncUpload Keep
#define KOLVI_METAL_OP_SaveDeviceState Keep
#define KOLVI_METAL_OP_RestoreDeviceState Keep
#define KOLVI_METAL_OP_CopyDeviceStateFrom Keep
#define KOLVI_METAL_OP_OnRenderThreadChanged Keep
#define KOLVI_METAL_OP_ExecuteAsync Keep
#define KOLVI_METAL_OP_QueryCapability3 Keep
#define KOLVI_METAL_OP_GetPreparedThreadedDeviceClient Keep
#define KOLVI_METAL_OP_GetDefaultFrameSyncPoint Keep
#define KOLVI_METAL_OP_SetFrameContext Keep
#define KOLVI_METAL_OP_CreateFrameContext Keep
#define KOLVI_METAL_OP_CopyFrameContext Keep
#define KOLVI_METAL_OP_ReleaseFrameContext Keep
#define KOLVI_METAL_OP_InsertGraphicsFence Base
#define KOLVI_METAL_OP_WaitOnGraphicsFence Keep
#define KOLVI_METAL_OP_ProcessEndOfFrameTasks Keep
#define KOLVI_METAL_OP_SetRenderTargets Base
#define KOLVI_METAL_OP_IsFencePassed Base
#define KOLVI_METAL_OP_ReleaseFence Base
#define KOLVI_METAL_OP_BeginRenderPass Base
#define KOLVI_METAL_OP_NextSubPass Base
#define KOLVI_METAL_OP_EndRenderPass Base
#define KOLVI_METAL_OP_StoreFrameValue Keep
#define KOLVI_METAL_OP_GetFrameKeyValue Keep
#define KOLVI_METAL_OP_BeginGpuObjectUse Base
#define KOLVI_METAL_OP_EndGpuObjectUse Keep
#define KOLVI_METAL_OP_QueryDeviceBoolean Keep
#define KOLVI_METAL_OP_QueryDeviceValue Keep
#define KOLVI_METAL_OP_ReleaseGpuObjectResource Base
#define KOLVI_METAL_OP_QueryTextureResource Device
#define KOLVI_METAL_OP_NewTextureCreationRecord Device
#define KOLVI_METAL_OP_CreateTextureFromRecord Device
#define KOLVI_METAL_OP_CompleteTextureCreation Device
#define KOLVI_METAL_OP_FreeCreatedTexture Device
#define KOLVI_METAL_OP_DeleteTextureCreationRecord Device
// ---- The threadable base ----
#define KOLVI_METAL_OP_FinishThreadedInitialization Keep
#define KOLVI_METAL_OP_SetShadersThreadable Base
#define KOLVI_METAL_OP_BeginBufferWriteThreadable Base
#define KOLVI_METAL_OP_EndBufferWriteThreadable Base
#define KOLVI_METAL_OP_RunInAutoreleasePool Base
// clang-format on
