// The two small built-in pipelines of the Metal device: clearing inside an open render
// pass by drawing a far-plane quad with the device's own programs, and the final blit that
// draws a texture onto a target (the frame onto the drawable), optionally keeping the
// source's aspect ratio. Both are built on first use from source text held here.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/utilities/GfxDeviceStateCache.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

#include "platform/metal/Descriptors.h"
#include "platform/metal/Device.h"
#include "platform/metal/Encoders.h"
#include "platform/metal/Library.h"
#include "platform/metal/PipelineState.h"
#include "platform/metal/Resource.h"

#include <cstdio>
#include <cstring>

namespace
{
    // Holds both stages in one text. The constant block is two 4x4 float matrices, 2 x 64 = 128
    // bytes, and the inputs sit at attributes 0 and 3. EnsureClearShader repeats these numbers by
    // hand, so a change here needs the same change there.
    const char kClearShaderSource[] =
        "#include <metal_stdlib>\n"
        "using namespace metal;\n"
        "struct VGlobals_Type\n"
        "{\n"
        "    float4 hlslcc_mtx4x4kolvi_ObjectToWorld[4];\n"
        "    float4 hlslcc_mtx4x4kolvi_MatrixVP[4];\n"
        "};\n"
        "struct Mtl_VertexIn\n"
        "{\n"
        "    float4 POSITION0 [[ attribute(0) ]] ;\n"
        "    half4 COLOR0 [[ attribute(3) ]] ;\n"
        "};\n"
        "struct Mtl_VertexOut\n"
        "{\n"
        "    float4 mtl_Position [[ position ]];\n"
        "    half4 COLOR0 [[ user(COLOR0) ]];\n"
        "};\n"
        "vertex Mtl_VertexOut mtlClearVertexShader(\n"
        "    constant VGlobals_Type& VGlobals [[ buffer(0) ]],\n"
        "    Mtl_VertexIn input [[ stage_in ]])\n"
        "{\n"
        "    Mtl_VertexOut output;\n"
        "    float4 u_xlat0 = input.POSITION0.yyyy * VGlobals.hlslcc_mtx4x4kolvi_"
        "ObjectToWorld[1];\n"
        "    u_xlat0 = VGlobals.hlslcc_mtx4x4kolvi_ObjectToWorld[0] * input.POSITION0.xxxx "
        "+ u_xlat0;\n"
        "    u_xlat0 = VGlobals.hlslcc_mtx4x4kolvi_ObjectToWorld[2] * input.POSITION0.zzzz "
        "+ u_xlat0;\n"
        "    u_xlat0 = u_xlat0 + VGlobals.hlslcc_mtx4x4kolvi_ObjectToWorld[3];\n"
        "    float4 u_xlat1 = u_xlat0.yyyy * VGlobals.hlslcc_mtx4x4kolvi_MatrixVP[1];\n"
        "    u_xlat1 = VGlobals.hlslcc_mtx4x4kolvi_MatrixVP[0] * u_xlat0.xxxx + u_xlat1;\n"
        "    u_xlat1 = VGlobals.hlslcc_mtx4x4kolvi_MatrixVP[2] * u_xlat0.zzzz + u_xlat1;\n"
        "    output.mtl_Position = VGlobals.hlslcc_mtx4x4kolvi_MatrixVP[3] * u_xlat0.wwww "
        "+ u_xlat1;\n"
        "    output.COLOR0 = input.COLOR0;\n"
        "    return output;\n"
        "}\n"
        "struct Mtl_FragmentOut\n"
        "{\n"
        "    half4 SV_Target0 [[ color(0) ]];\n"
        "};\n"
        "fragment Mtl_FragmentOut mtlClearFragmentShader(Mtl_VertexOut input "
        "[[ stage_in ]])\n"
        "{\n"
        "    Mtl_FragmentOut output;\n"
        "    output.SV_Target0 = input.COLOR0;\n"
        "    return output;\n"
        "}\n";

    // One float4 per vertex carries everything: xy is the clip-space position, used without a
    // matrix, and zw the texture coordinate. Clamping keeps the linear filter from mixing in the
    // opposite edge at the border.
    const char kFinalBlitSource[] = "#include <metal_stdlib>\n"
                                    "using namespace metal;\n"
                                    "struct VIn { float4 in_pos [[ attribute(0) ]]; };\n"
                                    "struct VOut { float4 pos [[ position ]]; float2 uv; };\n"
                                    "vertex VOut vprog(VIn input [[ stage_in ]])\n"
                                    "{\n"
                                    "    VOut o;\n"
                                    "    o.pos = float4(input.in_pos.xy, 0.0, 1.0);\n"
                                    "    o.uv = input.in_pos.zw;\n"
                                    "    return o;\n"
                                    "}\n"
                                    "constexpr sampler blitSampler(address::clamp_to_edge, filter::linear);\n"
                                    "fragment half4 fshader(VOut input [[ stage_in ]], texture2d<half> tex "
                                    "[[ texture(0) ]])\n"
                                    "{\n"
                                    "    return tex.sample(blitSampler, input.uv);\n"
                                    "}\n";

    // Four vertices of four floats. Clip space has y pointing up and the texture has v pointing
    // down, so the top left corner (-1, 1) takes (0, 0), which keeps the image upright.
    const float kFinalBlitVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
    // Two triangles that share the diagonal between vertices 0 and 2.
    const uint16_t kFinalBlitIndices[6] = {0, 1, 2, 2, 3, 0};

    // The CPU cannot fill private storage directly, so for that mode, as for null bytes, only the
    // length is used and the contents must be written later. Without a device the result is an
    // empty reference.
    mtl::Ref<mtl::Buffer> NewMetalBuffer(const void* bytes, size_t length, uint64_t options)
    {
        mtl::Device* device = GetMetalDevice();
        if (device == nullptr)
            return mtl::Ref<mtl::Buffer>();
        if (bytes == nullptr || (options & mtl::ResourceStorageModePrivate) != 0)
            return device->newBufferWithLength(length, options);
        return device->newBufferWithBytes(bytes, length, options);
    }

    // The process-wide blit pipeline (built on first use).
    MetalFinalBlit& GetFinalBlit()
    {
        static MetalFinalBlit s_Blit;
        return s_Blit;
    }
} // namespace

// ---------------------------------------------------------------------------------
// Clear by drawing

void GfxDeviceMetal::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    ClearTargets(clearFlags, color, depth, stencil);
}

// Builds the clear programs and their parameter records once; later calls return at the first
// test. If the vertex program fails to compile, its pointer stays null and the next call tries
// again. The records have a null test of their own so that such a retry does not allocate them
// twice.
bool GfxDeviceMetalBase::EnsureClearShader()
{
    MetalClearShader& shader = m_ClearShader;
    if (shader.vertexProgram != nullptr)
        return true;
    GpuProgramMetal* vertex = new GpuProgramMetal();
    if (vertex->CreateFromSourceAndEntry(1, kClearShaderSource, sizeof(kClearShaderSource) - 1, "mtlClearVertexShader"))
    {
        vertex->SetLabel("Hidden/InternalClearMetal");
        shader.vertexProgram = vertex;
    }
    else
        delete vertex;
    GpuProgramMetal* fragment = new GpuProgramMetal();
    if (fragment->CreateFromSourceAndEntry(2, kClearShaderSource, sizeof(kClearShaderSource) - 1,
                                           "mtlClearFragmentShader"))
    {
        fragment->SetLabel("Hidden/InternalClearMetal");
        shader.fragmentProgram = fragment;
    }
    else
        delete fragment;
    if (shader.vertexParameters == nullptr)
    {
        shader.vertexParameters = new GpuProgramParamRecord();
        // The first matrix takes bytes 0 to 63 and the second 64 to 127, in the order in which the
        // shader's struct declares them.
        const int cb = shader.vertexParameters->AddConstantBuffer("VGlobals", 128, 0);
        shader.vertexParameters->AddMatrixParam("kolvi_ObjectToWorld", 0, 0, kShaderParamFloat, 4, 4, cb, -1, nullptr);
        shader.vertexParameters->AddMatrixParam("kolvi_MatrixVP", 64, 0, kShaderParamFloat, 4, 4, cb, -1, nullptr);
        shader.vertexParameters->Finalize();
        shader.fragmentParameters = new GpuProgramParamRecord();
        shader.fragmentParameters->Finalize();
    }
    if (shader.vertexProgram != nullptr)
    {
        // Every channel starts as absent; the two set afterwards must match attribute(0) and
        // attribute(3) in the shader text.
        for (int c = 0; c < kShaderChannelCount; ++c)
            shader.vertexProgram->m_AttributeLocations[c] = -1;
        shader.vertexProgram->m_AttributeLocations[kShaderChannelVertex] = 0;
        shader.vertexProgram->m_AttributeLocations[kShaderChannelColor] = 3;
        // 9 is 1 + 8, so bits 0 and 3 are set. DrawClear passes the same mask to ImmediateBegin.
        shader.vertexProgram->m_VertexInputChannelMask = 9;
    }
    return shader.vertexProgram != nullptr;
}

void GfxDeviceMetalBase::DestroyClearShader()
{
    MetalClearShader& shader = m_ClearShader;
    delete shader.vertexProgram;
    delete shader.fragmentProgram;
    delete shader.vertexParameters;
    delete shader.fragmentParameters;
    // Nulling the pointers prevents a second delete and lets EnsureClearShader build everything
    // anew.
    shader = MetalClearShader();
}

// Draws one quad whose states are chosen so that it overwrites just the parts named by flags: 1
// for colour, 2 for depth, 4 for stencil. EnsureClearShader must have succeeded before. Programs,
// states, matrices, wireframe mode and buffer groups are saved first and put back at the end, so a
// state newly changed here must join both lists.
void GfxDeviceMetalBase::DrawClear(uint32_t flags, const ColorRGBAf& color)
{
    const DeviceBlendState* savedBlend = m_Context.blendState;
    const DeviceRasterState* savedRaster = m_Context.rasterState;
    const DeviceDepthState* savedDepth = m_Context.depthState;
    const DeviceStencilState* savedStencil = m_Context.stencilState;
    const int savedStencilRef = m_Context.stencilRef;
    // Taken before SetShadersThreadable, while the groups still describe the caller's bindings.
    const MetalBufferBindings::GroupSnapshot groups = m_Context.bufferBindings.SnapshotGroups();

    GpuProgram* savedPrograms[kShaderTypeCount] = {};
    const GpuProgramParamRecord* savedParameters[kShaderTypeCount] = {};
    for (int s = 0; s < kShaderTypeCount; ++s)
    {
        savedPrograms[s] = m_Context.programs[s];
        savedParameters[s] = m_Context.programParameters[s];
    }
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParamRecord* parameters[kShaderTypeCount] = {};
    // These stay null for every stage, in the restoring call as well, so neither call supplies
    // parameter values. The caller's constants come back through RestoreGroups instead.
    const uint8_t* values[kShaderTypeCount] = {};
    programs[kShaderVertex] = m_ClearShader.vertexProgram;
    programs[kShaderFragment] = m_ClearShader.fragmentProgram;
    parameters[kShaderVertex] = m_ClearShader.vertexParameters;
    parameters[kShaderFragment] = m_ClearShader.fragmentParameters;
    SetShadersThreadable(programs, parameters, values);

    GfxBlendState blend;
    // One and zero make the quad replace what is there. All targets start with writing off and
    // only target 0 may be switched on, so flags of 2 leave every colour target unchanged.
    for (GfxBlendState::RenderTarget& target : blend.renderTarget)
    {
        target.srcBlend = target.srcBlendAlpha = kBlendOne;
        target.dstBlend = target.dstBlendAlpha = kBlendZero;
        target.writeMask = 0;
    }
    blend.renderTarget[0].writeMask = (flags & 1u) != 0 ? 15 : 0;
    GfxDepthState depth;
    // The quad has to pass whatever depth is stored, or parts of the target would keep their old
    // values.
    depth.depthFunc = kFuncAlways;
    depth.depthWrite = (flags & 2u) != 0;
    GfxStencilState stencil;
    stencil.stencilEnable = (flags & 4u) != 0;
    // Every pixel passes and replaces all eight stencil bits with the reference value, which is
    // the 0 given to SetStencilState below.
    if (stencil.stencilEnable)
    {
        stencil.readMask = stencil.writeMask = 0xFF;
        stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncAlways;
        stencil.stencilPassOpFront = stencil.stencilPassOpBack = 2; // replace
    }
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    SetBlendState(CreateBlendState(blend));
    SetDepthState(CreateDepthState(depth));
    SetStencilState(CreateStencilState(stencil), 0);
    SetRasterState(CreateRasterState(raster));
    // In wireframe mode only the quad's edges would be drawn, so it is off until the quad is done.
    const bool wireframe = GetWireframe();
    SetWireframe(false);

    const Matrix4x4f savedWorld = GetWorldMatrix();
    const Matrix4x4f savedView = GetViewMatrix();
    const Matrix4x4f savedProjection = GetProjectionMatrix();
    Matrix4x4f ortho;
    // The volume spans 0 to 1 in x and y, so the unit quad fills the current viewport. The view
    // looks down negative z, so z = -100 lies at distance 100, on the far plane. With the usual -1
    // to 1 depth range that is (200 - 99) / 101 = 1.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    SetProjectionMatrix(ortho);
    SetViewMatrix(Matrix4x4f::identity);
    SetWorldMatrix(Matrix4x4f::identity);
    ImmediateBegin(kPrimitiveQuads, 9);
    ImmediateColor(color.r, color.g, color.b, color.a);
    ImmediateVertex(0.0f, 0.0f, -100.0f);
    ImmediateVertex(0.0f, 1.0f, -100.0f);
    ImmediateVertex(1.0f, 1.0f, -100.0f);
    ImmediateVertex(1.0f, 0.0f, -100.0f);
    ImmediateEnd();

    SetWireframe(wireframe);
    // The programs go back first and the groups after them, so that the snapshot has the last word
    // over anything the program change did to the bindings.
    SetShadersThreadable(savedPrograms, savedParameters, values);
    m_Context.bufferBindings.RestoreGroups(groups);
    SetBlendState(savedBlend);
    SetDepthState(savedDepth);
    SetStencilState(savedStencil, savedStencilRef);
    SetRasterState(savedRaster);
    SetWorldMatrix(savedWorld);
    SetViewMatrix(savedView);
    SetProjectionMatrix(savedProjection);
}

// ---------------------------------------------------------------------------------
// The final blit

MetalFinalBlit& GetMetalFinalBlit()
{
    return GetFinalBlit();
}

// Must run before FinalBlitTexture, which draws onto the target stored here. Functions, buffers
// and vertex layout are made once. The pipeline is rebuilt when the pixel format or blendAlpha
// changes, and also after a call with a null target, since there is then no earlier format to
// compare with.
bool PrepareFinalBlit(MetalFinalBlit& blit, mtl::Texture* target, bool blendAlpha)
{
    // If compiling fails, the function stays empty and the next call goes through this block
    // again.
    if (!blit.vertexFunction)
    {
        mtl::Ref<mtl::Library> library =
            CompileMetalLibrary(kFinalBlitSource, sizeof(kFinalBlitSource) - 1, GpuProgramMetal::kNoRemap);
        if (library)
        {
            blit.vertexFunction = library->newFunctionWithName("vprog");
            blit.fragmentFunction = library->newFunctionWithName("fshader");
        }
        blit.vertexBuffer = NewMetalBuffer(kFinalBlitVertices, sizeof(kFinalBlitVertices), 0);
        blit.indexBuffer = NewMetalBuffer(kFinalBlitIndices, sizeof(kFinalBlitIndices), 0);
        blit.vertexDescriptor = NewMetalDescriptor<mtl::VertexDescriptor>(g_MTLVertexDescriptorClass);
        mtl::Ref<mtl::VertexAttributeDescriptor> attribute =
            NewMetalDescriptor<mtl::VertexAttributeDescriptor>(g_MTLVertexAttributeDescriptorClass);
        attribute->format = mtl::VertexFormat(31);
        attribute->offset = 0;
        attribute->bufferIndex = 0;
        blit.vertexDescriptor->attributes.setObject(attribute.get(), 0);
        mtl::Ref<mtl::VertexBufferLayoutDescriptor> layout =
            NewMetalDescriptor<mtl::VertexBufferLayoutDescriptor>(g_MTLVertexBufferLayoutDescriptorClass);
        // Four floats of 4 bytes, the size of one vertex in kFinalBlitVertices.
        layout->stride = 16;
        layout->stepFunction = mtl::VertexStepFunctionPerVertex;
        layout->stepRate = 1;
        blit.vertexDescriptor->layouts.setObject(layout.get(), 0);
    }
    // The usual case for a drawable, where the texture differs from frame to frame but the format
    // stays the same: only the target reference is swapped. The stored reference also keeps the
    // old target alive for this comparison.
    if (blit.pipeline && blit.target && target != nullptr && blit.target->pixelFormat() == target->pixelFormat() &&
        blit.blendsAlpha == blendAlpha)
    {
        blit.target = mtl::Ref<mtl::Texture>(target);
        return true;
    }
    mtl::Device* device = GetMetalDevice();
    if (device != nullptr && target != nullptr && blit.vertexFunction)
    {
        mtl::Ref<mtl::RenderPipelineDescriptor> d =
            NewMetalDescriptor<mtl::RenderPipelineDescriptor>(g_MTLRenderPipelineDescriptorClass);
        // A Metal pipeline must match the pass it is used in, and FinalBlitTexture's pass has a
        // single colour attachment without depth or stencil.
        d->depthAttachmentPixelFormat = mtl::PixelFormatInvalid;
        d->stencilAttachmentPixelFormat = mtl::PixelFormatInvalid;
        d->sampleCount = 1;
        mtl::Ref<mtl::RenderPipelineColorAttachmentDescriptor> color =
            NewMetalDescriptor<mtl::RenderPipelineColorAttachmentDescriptor>(
                g_MTLRenderPipelineColorAttachmentDescriptorClass);
        color->pixelFormat = target->pixelFormat();
        color->blendingEnabled = blendAlpha;
        d->colorAttachments.setObject(color.get(), 0);
        blit.blendsAlpha = blendAlpha;
        d->vertexFunction = blit.vertexFunction;
        d->fragmentFunction = blit.fragmentFunction;
        d->vertexDescriptor = blit.vertexDescriptor;
        d->label = "Final Blit";
        mtl::Ref<mtl::Error> error;
        blit.pipeline = device->newRenderPipelineStateWithDescriptor(*d, &error);
        if (error)
            LogPrintf("Metal: Error creating pipeline state: %s\n%s\n", error->localizedDescription().c_str(),
                      error->localizedFailureReason().c_str());
        // Counts attempts: it goes up even when the creation above reported an error.
        ++blit.pipelineBuilds;
    }
    blit.target = mtl::Ref<mtl::Texture>(target);
    // Tells only that the shader function is there. Whether a pipeline exists is tested by
    // FinalBlitTexture itself.
    return bool(blit.vertexFunction);
}

// Runs as a render pass of its own: it ends any open pass, draws the quad onto blit.target and
// ends its pass again, so no render pass is open on return. The early exits come before that and
// leave the caller's pass running.
void FinalBlitTexture(MetalFinalBlit& blit, GfxDeviceMetalBase& device, mtl::Texture* source, int sourceSlice,
                      int sourceMip, int targetSlice, int targetMip, bool keepAspect)
{
    if (source == nullptr || !blit.target)
        return;
    mtl::Ref<mtl::Texture> view(source);
    // The shader takes a plain 2D texture, so an array slice, a cube face or another mip level is
    // wrapped in a one-level 2D view. Face 3 at mip 2 becomes levels {2, 1} and slices {3, 1}.
    // Other texture types are refused.
    if (sourceSlice != 0 || sourceMip != 0 || source->textureType() != mtl::TextureType2D)
    {
        const mtl::TextureType type = source->textureType();
        if (type != mtl::TextureType2D && type != mtl::TextureType2DArray && type != mtl::TextureTypeCube)
            return;
        view = source->newTextureViewWithPixelFormat(source->pixelFormat(), mtl::TextureType2D,
                                                     mtl::Range{mtl::NSUInteger(sourceMip), 1},
                                                     mtl::Range{mtl::NSUInteger(sourceSlice), 1});
        if (!view)
            return;
    }
    device.FinishRenderPass(true);
    mtl::Texture* target = blit.target.get();
    // Each mip level halves the size, but never below 1: a 1024 by 4 target at mip 3 is 128 by 1,
    // where the shift alone would give a height of 0.
    const int targetWidth = int(std::max<mtl::NSUInteger>(target->width() >> targetMip, 1));
    const int targetHeight = int(std::max<mtl::NSUInteger>(target->height() >> targetMip, 1));
    RectInt fitted(0, 0, targetWidth, targetHeight);
    // The view's size is already that of the chosen mip level. Keeping the aspect of 1920 by 1080
    // on a 1024 by 1024 target allows only 1024 by 576, so a viewport is needed.
    if (keepAspect)
        fitted = FitRectKeepAspect(int(view->width()), int(view->height()), targetWidth, targetHeight);
    const bool needsViewport =
        fitted.x != 0 || fitted.y != 0 || fitted.width != targetWidth || fitted.height != targetHeight;

    mtl::Ref<mtl::RenderPassDescriptor> pass =
        NewMetalDescriptor<mtl::RenderPassDescriptor>(g_MTLRenderPassDescriptorClass);
    mtl::Ref<mtl::RenderPassColorAttachmentDescriptor> color =
        NewMetalDescriptor<mtl::RenderPassColorAttachmentDescriptor>(g_MTLRenderPassColorAttachmentDescriptorClass);
    color->texture = blit.target;
    color->slice = mtl::NSUInteger(targetSlice);
    color->level = mtl::NSUInteger(targetMip);
    // When the image leaves bars, they must be cleared to black. Otherwise the quad covers every
    // pixel and loading the old contents would be wasted work.
    color->loadAction = needsViewport ? mtl::LoadActionClear : mtl::LoadActionDontCare;
    color->clearColor = mtl::ClearColor{0, 0, 0, 1};
    color->storeAction = mtl::StoreActionStore;
    pass->colorAttachments.setObject(color.get(), 0);
    MetalCommandContext& context = device.GetContext();
    context.BeginRenderEncoder(pass.get());
    mtl::RenderCommandEncoder* encoder = context.renderEncoder.get();
    if (encoder != nullptr && blit.pipeline)
    {
        // A new Metal encoder starts with a viewport over the whole attachment, so only a smaller
        // rectangle has to be set.
        if (needsViewport)
            encoder->setViewport(mtl::Viewport{double(fitted.x), double(fitted.y), double(fitted.width),
                                               double(fitted.height), 0.0, 1.0});
        encoder->setRenderPipelineState(blit.pipeline.get());
        encoder->setCullMode(mtl::CullModeNone);
        // Index 0 is the buffer index named by the vertex descriptor's attribute and layout.
        context.bufferBindings.SetBuffer(kMetalStageVertex, 0, blit.vertexBuffer.get(), 0, true);
        encoder->setFragmentTexture(view.get(), 0);
        encoder->drawIndexedPrimitives(mtl::PrimitiveTypeTriangle, 6, mtl::IndexTypeUInt16, blit.indexBuffer.get(), 0);
    }
    device.FinishRenderPass(true);
}

// Blits the first slice and mip level of the texture behind an id, and does nothing for an id
// without a record. PrepareFinalBlit must have set the target already.
void FinalBlitTextureId(MetalFinalBlit& blit, GfxDeviceMetalBase& device, TextureID texture, bool keepAspect)
{
    TextureMetal* record = TexturesMetal::GetRecord(texture);
    if (record == nullptr)
        return;
    // The resolved texture goes first because the shader cannot sample a multisampled one, and
    // FinalBlitTexture would refuse its type.
    mtl::Texture* source = record->resolvedTexture ? record->resolvedTexture.get() : record->texture.get();
    FinalBlitTexture(blit, device, source, 0, 0, 0, 0, keepAspect);
}
