/*
 * Draws the meta passes of mesh renderers into a temporary target laid out in lightmap space and
 * turns the picture into albedo or emission texels for global illumination. RenderAlbedo and
 * RenderEmissive read the target back at once. The two Async functions leave target and read-back
 * request in an AlbedoReadback, which the caller polls with IsPending and then hands to
 * FinishAlbedoReadback. Both ways share RenderIntoTarget for the drawing and the
 * dilate-and-downsample step for the result. The pixel bytes carry no format, so creation,
 * read-back and conversion all have to ask HalfFloatEmission and get the same answer.
 */
#include "Runtime/GI/AlbedoRenderer.h"

#include "Runtime/Graphics/AsyncGPUReadback.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/TextureOperations.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Math/Rect.h"

#include <algorithm>
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Messages name the unit, as every GI message does.
    const char* const kAlbedoRendererUnit = "Runtime/GI/AlbedoRenderer";

    // Built-in vector slots of the two lightmap scale-offsets (kolvi_LightmapST and
    // kolvi_DynamicLightmapST).
    const int kLightmapSTSlot = 66;
    const int kDynamicLightmapSTSlot = 67;

    // The last pass of the active sub-shader whose light mode is Meta.
    ShaderPass* FindMetaPass(Material& material, Shader*& outShader)
    {
        // Goes with the returned pass: SetPassWithShader takes the two together. It is written
        // even when no meta pass is found, so the pass alone tells whether the search succeeded.
        outShader = material.GetShader();
        ShaderImpl* impl = outShader != nullptr ? outShader->GetShaderImpl() : nullptr;
        if (impl == nullptr || impl->subShaders.empty())
            return nullptr;
        SubShader& sub = impl->GetActiveSubShader();
        // The test comes before the decrement: three passes are visited as 2, 1, 0, and a
        // sub-shader without passes skips the loop.
        for (int p = sub.GetPassCount(); p-- > 0;)
            if (sub.GetPass(p) != nullptr && sub.GetPass(p)->state.lightMode == kPassMeta)
                return sub.GetPass(p);
        return nullptr;
    }

    // A material without a meta pass is drawn with the render pipeline's default material,
    // else the built-in standard one, when that has a meta pass.
    Material* FindFallbackMetaMaterial(ShaderPass*& pass, Shader*& shader)
    {
        for (Material* fallback :
             {Material::GetDefaultMaterialForRenderPipeline(), Material::GetDefaultStandardMaterial()})
        {
            // Assigned for both candidates, so pass ends up null when neither has a meta pass. The
            // caller tests it for that.
            pass = fallback != nullptr ? FindMetaPass(*fallback, shader) : nullptr;
            if (pass != nullptr)
                return fallback;
        }
        return nullptr;
    }

    // Emission renders into four 16-bit floats where the device renders to them (emission may
    // pass 1), else into 8-bit colour.
    bool HalfFloatEmission()
    {
        return GetGraphicsCaps().IsFormatSupported(kFormatRGBA16_SFloat, kUsageRender);
    }

    size_t AlbedoTexelBytes(bool emission)
    {
        // Four channels of two bytes make 8, four of one byte make 4. Render also tells the two
        // read-back image formats apart by this size.
        return emission && HalfFloatEmission() ? 8 : 4;
    }

    // Albedo goes into the device's default LDR colour format, which is sRGB in linear colour
    // space: the shader's linear albedo is then stored gamma-encoded, as the 8-bit albedo the
    // kit reads.
    GraphicsFormat AlbedoTargetFormat(bool emission)
    {
        // The 8-bit emission format is not an sRGB one, so EmissionToHalves can divide by 255
        // without undoing a gamma curve.
        if (emission)
            return HalfFloatEmission() ? kFormatRGBA16_SFloat : kFormatRGBA8_UNorm;
        const GraphicsFormat ldr = GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR);
        return ldr != kFormatNone ? ldr : kFormatRGBA8_UNorm;
    }

    // The renderer's additional vertex streams (which may carry its realtime lightmap
    // coordinates), uploaded, as its scene draws take them: a statically batched renderer
    // draws the combined mesh alone.
    Mesh* AdditionalStreamsOf(MeshRenderer& renderer)
    {
        if (renderer.GetRendererData().subMeshCount != 0)
            return nullptr;
        Mesh* additional =
            dynamic_kolvi_object_cast<Mesh>(FindObjectByInstanceID(renderer.GetAdditionalVertexStreamsID()));
        if (additional != nullptr && MeshHasPendingUploads(additional))
            additional->UploadMeshData(false);
        return additional;
    }

    // Draws the entries' meta passes into a temporary target of the render buffer manager and
    // returns it (still holding the picture; the caller releases it), null when there is none.
    RenderTexture* RenderIntoTarget(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height,
                                    bool emission, int flags)
    {
        // The early exits come before any device state is changed, so they have nothing to
        // restore.
        RenderBufferManager* buffers = GetRenderBufferManager();
        if (buffers == nullptr || width < 2 || height < 2)
            return nullptr;
        RenderTextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.depthFormat = kDepthFormatNone;
        desc.mipCount = 1;
        desc.flags = 0;
        desc.colorFormat = AlbedoTargetFormat(emission);
        RenderTexture* target = buffers->GetTextures().GetTempBuffer(desc);
        if (target == nullptr)
            return nullptr;
        GfxDevice& device = GetGfxDevice();
        // The caller's sRGB writes and matrices come back once the entries are drawn.
        const bool savedSRGBWrite = device.GetSRGBWrite();
        const Matrix4x4f savedWorld = device.GetWorldMatrix();
        const Matrix4x4f savedView = device.GetViewMatrix();
        const Matrix4x4f savedProjection = device.GetProjectionMatrix();
        RenderTexture* previous = RenderTexture::GetActive();
        RenderTexture::SetActive(target);
        // Follows the format chosen above: on for an sRGB albedo target, off for both emission
        // formats.
        device.SetSRGBWrite(IsSRGBFormat(GraphicsFormat(desc.colorFormat)));
        device.SetViewport(RectInt(0, 0, width, height));
        // Texels that no triangle reaches keep this value: black, with alpha 0 for albedo and
        // alpha 1 for emission.
        device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, emission ? 1.0f : 0.0f), 1.0f, 0);
        device.SetInvertProjectionMatrix(false);
        Matrix4x4f ortho;
        // Maps x and y from 0..1 onto the whole target, so lightmap coordinates serve as
        // positions: in a target 256 wide, x = 0.5 falls at column 128. View and world are set to
        // identity below so that the caller's camera does not shift this.
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);

        // The output limits stay set on the global properties; the two controls are this
        // render's own.
        static const FastPropertyName kOneOverBoost("kolvi_OneOverOutputBoost");
        static const FastPropertyName kMaxOutput("kolvi_MaxOutputValue");
        static const FastPropertyName kLinearSpace("kolvi_UseLinearSpace");
        const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
        const float boost = lightmaps != nullptr ? lightmaps->GetGISettings().m_AlbedoBoost : 1.0f;
        ShaderPropertySheet& globals = GetDefaultPassContext().properties;
        // The shader gets the inverse, so a boost of 2 is passed as 0.5. A boost of 0 gives 1
        // instead of a division by zero, as does a missing LightmapSettings.
        globals.SetFloat(kOneOverBoost, boost != 0.0f ? 1.0f / boost : 1.0f);
        globals.SetFloat(kMaxOutput, 0.97f);
        globals.SetFloat(kLinearSpace, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
        ShaderPassContext context;
        // Has to come after the three limits above, so that the context is taken from one that
        // already has them. The controls below go into this local context and leave the default
        // one alone.
        context.CopyFrom(GetDefaultPassContext());
        static const FastPropertyName kVertexControl("kolvi_MetaVertexControl");
        static const FastPropertyName kFragmentControl("kolvi_MetaFragmentControl");
        context.properties.SetVector(kVertexControl, Vector4f(0, 1, 0, 0));
        // This vector is what makes the same meta pass give one output or the other: x is set for
        // albedo, y for emission. The vertex control is the same for both.
        context.properties.SetVector(kFragmentControl, emission ? Vector4f(0, 1, 0, 0) : Vector4f(1, 0, 0, 0));
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // Once filled, then once more as wireframe where the device draws it, so that triangles
        // thinner than a texel still cover the texels they cross.
        auto drawEntries = [&](bool report)
        {
            for (const AlbedoRenderEntry& entry : entries)
            {
                // Entries hold instance IDs, looked up afresh in both rounds. One that does not
                // lead to a mesh renderer with a mesh and at least one material is skipped without
                // a message.
                MeshRenderer* renderer =
                    dynamic_kolvi_object_cast<MeshRenderer>(FindObjectByInstanceID(entry.rendererInstanceID));
                Mesh* mesh = renderer != nullptr ? renderer->GetMeshForRendering() : nullptr;
                if (mesh == nullptr || renderer->GetMaterialCount() == 0)
                    continue;
                // Both slots get the entry's scale-offset, so the renderer lands in the same place
                // whichever of the two the meta vertex shader applies.
                builtins.SetVectorParam(BuiltinShaderVectorParam(kLightmapSTSlot), entry.lightmapST);
                builtins.SetVectorParam(BuiltinShaderVectorParam(kDynamicLightmapSTSlot), entry.lightmapST);
                builtins.SetDirty();
                for (int m = 0; m < renderer->GetMaterialCount(); ++m)
                {
                    // An empty slot has no meta pass of its own, so it draws with the fallback.
                    Material* material = renderer->GetMaterial(m);
                    Shader* shader = nullptr;
                    ShaderPass* pass = material != nullptr ? FindMetaPass(*material, shader) : nullptr;
                    Material* drawn = material;
                    if (pass == nullptr)
                        drawn = FindFallbackMetaMaterial(pass, shader);
                    // The messages name the slot's own material even when the fallback was tried,
                    // so that the user can find the object at fault. "N/A" stands for an empty
                    // slot or a missing game object.
                    const char* const materialName = material != nullptr ? material->GetName() : "N/A";
                    const char* const objectName =
                        renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObject().GetName() : "N/A";
                    if (pass == nullptr || drawn == nullptr)
                    {
                        if (report)
                            LogPrintf("GI: material '%s' does not have Meta pass, and could not find default material. "
                                      "Object '%s' will not be affecting GI.\n",
                                      materialName, objectName);
                        continue;
                    }
                    // The flags come from the slot's own material even when the fallback draws it;
                    // only an empty slot takes the fallback's. Bit 1 goes with the realtime
                    // request, bit 2 with the baked one, and bit 4 rules out both. With
                    // kRenderBakedEmissive alone, gi = 2 is drawn, while gi = 1 and gi = 6 are
                    // skipped. Albedo renders ignore all this.
                    const uint32_t gi = (material != nullptr ? material : drawn)->GetLightmapFlags();
                    if (emission && !(((flags & kRenderRealtimeEmissive) != 0 && (gi & 1) != 0 && (gi & 4) == 0) ||
                                      ((flags & kRenderBakedEmissive) != 0 && (gi & 2) != 0 && (gi & 4) == 0)))
                        continue;
                    const int channels = drawn->SetPassWithShader(*pass, context, shader);
                    // A negative value means the pass could not be set up. Otherwise it is the
                    // channel set handed to DrawSubMesh below.
                    if (channels < 0)
                    {
                        if (report)
                            PostFormattedLogEntry(kAlbedoRendererUnit, __LINE__, kLogMessageFlagError,
                                                  renderer->GetInstanceID(),
                                                  "GI: Setting up material '%s' failed. Does your shader have "
                                                  "compilation errors? Object '%s' will not be affecting GI.",
                                                  materialName, objectName);
                        continue;
                    }
                    // The renderer's property block (its slot's, else its own) over the material's.
                    const ShaderPropertySheet* block = renderer->GetPerMaterialCustomProperties(m);
                    if (block == nullptr)
                        block = renderer->GetCustomPropertiesRaw();
                    // Has to follow SetPassWithShader, which sets up the material whose values the
                    // block overrides.
                    if (block != nullptr)
                        device.SetShaderPropertiesShared(*block);
                    device.SetWorldMatrixAndType(renderer->GetLocalToWorldMatrix(), 0);
                    DrawUtil::DrawSubMesh(uint32_t(channels), *mesh,
                                          AlbedoMetaSubMesh(renderer->GetRendererData().firstSubMesh,
                                                            renderer->GetRendererData().subMeshCount,
                                                            int(mesh->GetSubMeshCount()), m),
                                          AdditionalStreamsOf(*renderer));
                }
            }
        };
        // Only the filled round reports, so a material that cannot be drawn is logged once per
        // render and not again for the wireframe.
        drawEntries(true);
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(true);
        // The setting is read back after being turned on: where the device does not take it, it
        // stays false and the second round is left out, since it would only repeat the first.
        if (device.GetWireframe())
            drawEntries(false);
        device.SetWireframe(wireframe);
        // The scale-offsets go back to scale 1 and offset 0, not to saved values, so that later
        // draws do not inherit the last entry's placement.
        builtins.SetVectorParam(BuiltinShaderVectorParam(kLightmapSTSlot), Vector4f(1, 1, 0, 0));
        builtins.SetVectorParam(BuiltinShaderVectorParam(kDynamicLightmapSTSlot), Vector4f(1, 1, 0, 0));
        device.SetSRGBWrite(savedSRGBWrite);
        // A new view matrix resets the world one.
        device.SetViewMatrix(savedView);
        device.SetProjectionMatrix(savedProjection);
        device.SetWorldMatrix(savedWorld);
        // The returned target is no longer the active one. Render has to activate it again before
        // reading it back.
        RenderTexture::SetActive(previous);
        return target;
    }

    // A render outside the device's frame gets a frame of its own, ended when it goes.
    class ScopedAlbedoFrame
    {
      public:
        ScopedAlbedoFrame() : m_Began(!GetGfxDevice().IsInsideFrame())
        {
            if (m_Began)
                GetGfxDevice().BeginFrame();
        }
        ~ScopedAlbedoFrame()
        {
            if (m_Began)
                GetGfxDevice().EndFrame();
        }
        ScopedAlbedoFrame(const ScopedAlbedoFrame&) = delete;
        ScopedAlbedoFrame& operator=(const ScopedAlbedoFrame&) = delete;

      private:
        // Remembered from construction: after BeginFrame the device is inside a frame in either
        // case, so the destructor could not tell whose frame it is.
        bool m_Began;
    };

    // Accepts null and does nothing once the render buffer manager is gone. The pointer comes by
    // value, so a caller that keeps its own copy must clear or replace it, or the target would be
    // released twice.
    void ReleaseAlbedoTarget(RenderTexture* target)
    {
        if (target != nullptr)
            if (RenderBufferManager* buffers = GetRenderBufferManager())
                buffers->GetTextures().ReleaseTempBuffer(target);
    }

    // Renders and reads the target back at once.
    bool Render(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height, bool emission, int flags,
                std::vector<uint8_t>& pixels)
    {
        // Declared first so that it is destroyed last: the frame ends only after the target has
        // been read back and released.
        ScopedAlbedoFrame frame;
        RenderTexture* target = RenderIntoTarget(entries, width, height, emission, flags);
        if (target == nullptr)
            return false;
        RenderTexture* previous = RenderTexture::GetActive();
        RenderTexture::SetActive(target);
        const size_t texel = AlbedoTexelBytes(emission);
        pixels.assign(size_t(width) * size_t(height) * texel, 0);
        // Rows are tightly packed: a width of 64 with 8-byte texels gives a row of 512 bytes,
        // matching the size given to pixels above.
        ImageReference image(width, height, width * int(texel), texel == 8 ? kTexFormatRGBAHalf : kTexFormatRGBA32,
                             pixels.data());
        const bool read = GetGfxDevice().ReadbackImage(image, 0, 0, width, height, 0, 0);
        RenderTexture::SetActive(previous);
        // Released whether or not the read succeeded. On failure the callers return before they
        // look at pixels.
        ReleaseAlbedoTarget(target);
        return read;
    }

    bool HasRenderingDevice()
    {
        // A device with the null renderer is refused like a missing one, with the same error
        // logged.
        if (HasGfxDevice() && GetGfxDevice().GetRenderer() != kGfxRendererNull)
            return true;
        DebugStringToFile("Error: Global Illumination requires a graphics device to render albedo.",
                          kAlbedoRendererUnit, __LINE__, kLogMessageFlagError);
        return false;
    }

    // Renders into a target the record keeps and queues its read-back into `request`.
    bool RenderAsync(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height, bool emission,
                     int flags, RenderTexture*& target, std::unique_ptr<AsyncGPUReadbackData>& request)
    {
        // Gives back the target of an earlier render into the same record. The assignment below
        // then replaces the pointer, with null if the render fails, so the old target is not
        // released again.
        ReleaseAlbedoTarget(target);
        ScopedAlbedoFrame frame;
        target = RenderIntoTarget(entries, width, height, emission, flags);
        if (target == nullptr)
            return false;
        request.reset(new AsyncGPUReadbackData());
        const size_t texel = AlbedoTexelBytes(emission);
        // Widened to 64 bits before multiplying, so that a large target cannot overflow 32 bits. A
        // 64 x 64 emission target needs 64 * 64 * 8 = 32768 bytes.
        request->Init(uint64_t(width) * uint64_t(height) * texel);
        if (request->RequestTexture(target, 0, 0, width, 0, height, 0, 1, AlbedoTargetFormat(emission)) ==
            AsyncGPUReadbackData::kStatusError)
        {
            // Without a request the record no longer counts as pending. The target stays in the
            // record and is released by the next render into it, by FinishAlbedoReadback or by the
            // destructor.
            request.reset();
            return false;
        }
        return true;
    }

    bool ReadbackPending(const std::unique_ptr<AsyncGPUReadbackData>& request)
    {
        // Update refreshes the request's status, while ReadbackDone only looks at it. Callers
        // should therefore poll IsPending until it answers false before they finish the record. A
        // missing request is not pending.
        return request && request->Update(false) == GfxAsyncReadbackData::kStatusPending;
    }

    bool ReadbackDone(const std::unique_ptr<AsyncGPUReadbackData>& request)
    {
        return request && request->GetStatus() == GfxAsyncReadbackData::kStatusDone;
    }

    bool EmissionToHalves(const uint8_t* pixels, int32_t width, int32_t height, const ChartMask* chartMask,
                          uint8_t* out)
    {
        // The bytes already are half floats here, four per texel, so they go to the dilation
        // without a copy.
        if (HalfFloatEmission())
            return DilateAndDownsampleHalf(width, height, reinterpret_cast<const uint16_t*>(pixels), 1, 1,
                                           reinterpret_cast<uint16_t*>(out), chartMask);
        // An 8-bit emission target: the texels go to half floats for the kit.
        const size_t count = size_t(width) * size_t(height) * 4;
        std::vector<uint16_t> halves(count);
        // All four channels are scaled alike, alpha included: 255 becomes 1.0 and 51 becomes 0.2.
        // The result cannot pass 1, unlike that of a half-float target.
        for (size_t i = 0; i < count; ++i)
            halves[i] = FloatToHalf(float(pixels[i]) / 255.0f);
        return DilateAndDownsampleHalf(width, height, halves.data(), 1, 1, reinterpret_cast<uint16_t*>(out), chartMask);
    }
} // namespace

// Waits for the read-back before returning. The 0 passed for flags has no effect, since
// RenderIntoTarget tests them only for emission. When the render or the read fails, out is left as
// it was.
bool RenderAlbedo(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height,
                  const ChartMask* chartMask, uint8_t* out)
{
    if (!HasRenderingDevice())
        return false;
    std::vector<uint8_t> pixels;
    if (!Render(entries, width, height, false, 0, pixels))
        return false;
    return DilateAndDownsample(width, height, pixels.data(), 1, 1, out, chartMask);
}

// The flags choose realtime emission, baked emission or both; with neither, no material passes the
// test and the picture stays as cleared. Whatever the target format, out receives half floats, so
// it must be aligned for uint16_t.
bool RenderEmissive(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height,
                    const ChartMask* chartMask, uint8_t* out, int flags)
{
    std::vector<uint8_t> pixels;
    if (!HasGfxDevice() || !Render(entries, width, height, true, flags, pixels))
        return false;
    return EmissionToHalves(pixels.data(), width, height, chartMask, out);
}

// Finds the sub-mesh that a material slot draws. In a batched renderer, slots beyond its
// sub-meshes repeat the last one: firstSubMesh 3, batchSubMeshes 2 and slot 4 give 1 + 3 = 4. With
// batchSubMeshes 0 the slot is used as it is and only the clamp limits it, so slot 4 of a mesh
// with two sub-meshes gives 1.
int AlbedoMetaSubMesh(int firstSubMesh, int batchSubMeshes, int meshSubMeshes, int slot)
{
    int subMesh = batchSubMeshes != 0 && slot >= batchSubMeshes ? batchSubMeshes - 1 : slot;
    subMesh += firstSubMesh;
    // The inner max keeps the upper bound at 0 for a mesh without sub-meshes, because std::clamp
    // is undefined when the upper bound lies below the lower.
    return std::clamp(subMesh, 0, std::max(0, meshSubMeshes - 1));
}

AlbedoReadback::AlbedoReadback() = default;

// Covers records dropped without FinishAlbedoReadback. Only the targets need releasing by hand;
// the requests are freed by their unique_ptr members afterwards.
AlbedoReadback::~AlbedoReadback()
{
    ReleaseAlbedoTarget(albedoTarget);
    ReleaseAlbedoTarget(emissiveTarget);
}

bool AlbedoReadback::IsPending() const
{
    // The emission request is not updated while albedo is still pending, because the test stops at
    // the first true. One pending request is enough for the answer, and emission gets its turn
    // once albedo is through.
    return ReadbackPending(albedo) || ReadbackPending(emissive);
}

bool RenderAlbedoAsync(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height,
                       AlbedoReadback& record)
{
    if (!HasRenderingDevice())
        return false;
    // FinishAlbedoReadback takes the size for both pictures from here. RenderEmissiveAsync does
    // not store its own, so it must be given the same width and height.
    record.width = width;
    record.height = height;
    return RenderAsync(entries, width, height, false, 0, record.albedoTarget, record.albedo);
}

bool RenderEmissiveAsync(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height, int flags,
                         AlbedoReadback& record)
{
    if (!HasGfxDevice())
        return false;
    return RenderAsync(entries, width, height, true, flags, record.emissiveTarget, record.emissive);
}

// Ends the record's work: writes the results that are ready, then frees targets and requests
// whether or not that succeeded. A request still pending at this point is dropped and counts as
// failed, and a second call on the same record answers false because the albedo request is gone.
bool FinishAlbedoReadback(AlbedoReadback& record, const ChartMask* chartMask, uint8_t* albedoOut, uint8_t* emissiveOut)
{
    const bool albedo =
        ReadbackDone(record.albedo) &&
        DilateAndDownsample(record.width, record.height, record.albedo->GetDestination(), 1, 1, albedoOut, chartMask);
    // Worked out apart from albedo, so emissiveOut can be filled even when albedo failed. A record
    // without an emission request counts as a success here and leaves emissiveOut unwritten.
    const bool emissive = !record.emissive || (ReadbackDone(record.emissive) &&
                                               EmissionToHalves(record.emissive->GetDestination(), record.width,
                                                                record.height, chartMask, emissiveOut));
    ReleaseAlbedoTarget(record.albedoTarget);
    ReleaseAlbedoTarget(record.emissiveTarget);
    // Cleared so that the destructor, or another render into this record, does not release the
    // same targets again.
    record.albedoTarget = record.emissiveTarget = nullptr;
    record.albedo.reset();
    record.emissive.reset();
    return albedo && emissive;
}
