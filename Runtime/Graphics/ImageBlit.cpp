/*
 * Copies textures, or rectangles of them, into render targets by drawing a quad with a material.
 * Blit picks a built-in material from the kind of source and destination and hands over to
 * BlitWithMaterial, which sets the target, fills a temporary property sheet and draws the passes.
 * BlitWithBuiltinMaterial does the same for a given rectangle and for depth, resolving a
 * multisampled depth first where it cannot be sampled. The built-in materials are shared between
 * blits through a table of instance IDs, so values set on them last until the next blit changes
 * them. Device matrices are saved before drawing and restored afterwards, together with the clip
 * planes derived from them.
 */
#include "Runtime/Graphics/ImageBlit.h"

#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Indexed by BuiltinBlitMaterial, so the order must follow that enum; two swapped names would
    // make a blit draw with the wrong shader without any error.
    const char* const kBlitShaderNames[kBuiltinBlitMaterialCount] = {
        "Hidden/BlitCopy",
        "Hidden/VR/BlitTexArraySlice",
        "Hidden/BlitCopyDepth",
        "Hidden/ConvertTexture",
        "Hidden/BlitToDepth",
        "Hidden/BlitToDepth_MSAA",
        "Hidden/VR/BlitTexArraySliceToDepth",
        "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
        "Hidden/VR/BlitFromTex2DToTexArraySlice",
    };
    // Instance IDs, so a material destroyed elsewhere is made again instead of dangling.
    int32_t s_BlitMaterials[kBuiltinBlitMaterialCount] = {};
    const uint32_t kBlitMaterialHideFlags = 61;

    // Null gives false, which is why Blit tests for a null destination separately before calling
    // this.
    bool IsTextureArrayTarget(const Texture* texture)
    {
        return texture != nullptr && texture->GetDimension() == kTexDim2DArray;
    }

    // The name is made on the first call and reused after that, so it is not created during static
    // initialisation.
    FastPropertyName MainTexName()
    {
        static const FastPropertyName s_Name("_MainTex");
        return s_Name;
    }

    // The per-blit properties: the source as "_MainTex" with the blit's scale and offset,
    // and the identity mapping for every other texture of the material and for the camera
    // depth textures, so no tiling of theirs leaks into the full-screen quad.
    void FillBlitProperties(Material& material, Texture* source, const Vector2f& scale, const Vector2f& offset,
                            ShaderPropertySheet& sheet)
    {
        static const FastPropertyName kDepthScaleOffsets[] = {
            FastPropertyName("_CameraDepthTexture_ST"), FastPropertyName("_CameraDepthNormalsTexture_ST"),
            FastPropertyName("_LastCameraDepthTexture_ST"), FastPropertyName("_LastCameraDepthNormalsTexture_ST")};
        const Vector4f identity(1, 1, 0, 0);
        // The main texture is skipped only when there is a source, because its scale and offset
        // are then written at the end. Without a source it gets the identity mapping like the
        // others.
        for (const auto& texture : material.GetSavedProperties().texEnvs)
            if (texture.first != MainTexName() || source == nullptr)
                sheet.SetVector(FastPropertyName((std::string(texture.first.GetName()) + "_ST").c_str()), identity);
        for (const FastPropertyName& name : kDepthScaleOffsets)
            sheet.SetVector(name, identity);
        // Without a source no texture goes into the sheet, just the identity mappings written
        // above.
        if (source == nullptr)
            return;
        ShaderTextureSource described;
        if (!DescribeTextureForSheet(source->GetInstanceID(), described))
            return;
        sheet.SetTextureAndScaleOffset(TexturePropertyNames(MainTexName()), &described, scale.x, scale.y, offset.x,
                                       offset.y);
    }

    // These four materials read the source's depth instead of its colour, and
    // BlitWithBuiltinMaterial treats them separately for that reason.
    bool IsDepthBlit(BuiltinBlitMaterial index)
    {
        return index == kBlitMaterialToDepth || index == kBlitMaterialToDepthMSAA ||
               index == kBlitMaterialTexArraySliceToDepth || index == kBlitMaterialTexArraySliceToDepthMSAA;
    }

    // The depth buffer of a render texture as a shader reads it; false when its depth is no
    // texture (a render buffer or none). A multisampled render texture's depth texture is
    // multisampled too, which only the "_MSAA" depth blits read.
    bool DescribeDepthOf(const Texture* texture, ShaderTextureSource& out)
    {
        if (texture == nullptr || !texture->IsDerivedFrom<RenderTexture>())
            return false;
        const RenderTexture* rt = static_cast<const RenderTexture*>(texture);
        const RenderSurfaceHandle depth = rt->GetDepthSurface();
        const TextureID id = rt->GetSecondaryTextureID();
        // The secondary texture must be the very texture behind the depth surface. If the two IDs
        // differ, sampling the secondary texture would not read this depth, so the answer is
        // false.
        if (!depth.IsValid() || !id.IsValid() || depth.object->textureID != id)
            return false;
        out.textureID = int32_t(id.m_ID);
        out.dimension = int32_t(rt->GetDimension());
        out.multisampled = rt->GetRenderTextureDesc().antiAliasing > 1;
        // The sign of the texel size is kept; a negative height is what NeedsVerticalFlip looks
        // for.
        const Vector2f texel = rt->GetTexelSize();
        out.texelWidth = texel.x;
        out.texelHeight = texel.y;
        out.width = out.width2 = float(rt->GetDataWidth());
        out.height = out.height2 = float(rt->GetDataHeight());
        return true;
    }

    // A multisampled 2D render texture whose depth is a render buffer (OpenGL ES 3.0 has no
    // multisampled textures, so no shader reads it) has that depth resolved by the device's
    // framebuffer blit into a pooled single-sampled texture of the same depth format, which
    // the plain depth blit reads. The texture goes back to the pool with this object.
    class ResolvedDepth
    {
      public:
        explicit ResolvedDepth(const Texture* source)
        {
            if (source == nullptr || !source->IsDerivedFrom<RenderTexture>())
                return;
            // The source is not const here because it has to be made the active render target
            // further down.
            RenderTexture* target = const_cast<RenderTexture*>(static_cast<const RenderTexture*>(source));
            const RenderTextureDesc& sourceDesc = target->GetRenderTextureDesc();
            RenderBufferManager* manager = GetRenderBufferManager();
            // In each of these cases the object stays empty and Get returns null: nothing to
            // resolve, a shape other than 2D, no depth surface, or no pool to take a texture from.
            if (sourceDesc.antiAliasing <= 1 || target->GetDimension() != kTexDim2D ||
                !target->GetDepthSurface().IsValid() || manager == nullptr)
                return;
            RenderTextureDesc desc = sourceDesc;
            desc.antiAliasing = 1;
            desc.vrUsage = 0;
            // The copy keeps the source's other flags but must have a depth that can be sampled.
            // The multisampling flags go because the copy has one sample, and the dynamic scaling
            // flag is dropped with them.
            desc.flags = (desc.flags | kRTFlagSampleableDepth) &
                         ~uint32_t(kRTFlagSampleableMSAADepth | kRTFlagBindMS | kRTFlagNoResolvedColorSurface |
                                   kRTFlagDynamicallyScalable);
            m_Texture = manager->GetTextures().GetTempBuffer(desc);
            ShaderTextureSource described;
            // DescribeDepthOf is asked here so that a texture whose depth still cannot be read is
            // given back at once. A non-null Get therefore promises a depth that the plain depth
            // blit can read.
            if (m_Texture == nullptr || !m_Texture->Create() || !DescribeDepthOf(m_Texture, described))
            {
                Release();
                return;
            }
            // The resolve call names just the receiving surfaces, so the source has to be the
            // active target before it. The previous active target is not restored; the blit that
            // follows sets its own.
            RenderTexture::SetActive(target, 0, -1, 0);
            GetGfxDevice().ResolveDepthIntoTexture(m_Texture->GetColorSurface(), m_Texture->GetDepthSurface());
        }
        ~ResolvedDepth() { Release(); }
        // A copy would hold the same pooled texture and give it back a second time.
        ResolvedDepth(const ResolvedDepth&) = delete;
        ResolvedDepth& operator=(const ResolvedDepth&) = delete;

        RenderTexture* Get() const { return m_Texture; }

      private:
        void Release()
        {
            // The manager is fetched again rather than kept, and may be null by now; the pointer
            // is then simply dropped.
            if (m_Texture != nullptr)
                if (RenderBufferManager* manager = GetRenderBufferManager())
                    manager->GetTextures().ReleaseTempBuffer(m_Texture);
            // The destructor also runs after a Release from the constructor, and the null pointer
            // keeps the texture from being released twice.
            m_Texture = nullptr;
        }
        RenderTexture* m_Texture = nullptr;
    };
} // namespace

// Returns null when neither the registry nor the loaded shaders have the name. Callers rely on
// that to tell a missing shader from a found one.
Shader* ImageFilters::FindBuiltinShader(const char* name)
{
    if (ScriptMapper* mapper = GetScriptMapper())
        if (Shader* shader = mapper->FindShader(name))
            return shader;
    // Built-in shaders packed with the engine's resources are not in the registry:
    // look among the loaded shaders.
    std::vector<Object*> shaders;
    // This walks every loaded shader and compares names, so its cost grows with their number.
    // GetBuiltinBlitMaterial avoids repeating it by keeping the material, while
    // HasBuiltinBlitShader pays for it on each call that the registry cannot answer.
    Object::FindAllDerivedObjects(TypeOf<Shader>(), shaders);
    for (Object* object : shaders)
        if (std::string(object->GetName()) == name)
            return static_cast<Shader*>(object);
    return nullptr;
}

// The source alone decides: a negative texel height means its rows run the other way. A null
// source is never flipped.
bool ImageFilters::NeedsVerticalFlip(const Texture* source, const RenderTexture*)
{
    return source != nullptr && source->GetTexelSize().y < 0;
}

bool ImageFilters::HasBuiltinBlitShader(BuiltinBlitMaterial index)
{
    // The range is tested first because the index goes straight into the name table. No material
    // is created by asking.
    return index >= 0 && index < kBuiltinBlitMaterialCount && FindBuiltinShader(kBlitShaderNames[index]) != nullptr;
}

Material* ImageFilters::GetBuiltinBlitMaterial(int index)
{
    if (index < 0 || index >= kBuiltinBlitMaterialCount)
        return nullptr;
    // Looked up on every call, so a material that has been destroyed gives null here and falls
    // through to creation.
    Object* cached = Object::IDToPointer(s_BlitMaterials[index]);
    if (cached != nullptr && cached->IsDerivedFrom<Material>())
        return static_cast<Material*>(cached);
    Shader* shader = ImageFilters::FindBuiltinShader(kBlitShaderNames[index]);
    // The failure is not remembered: each call reports it again, and the first call after the
    // shader has been loaded succeeds.
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterialFromShader(shader, kBlitMaterialHideFlags);
    // A failed creation stores 0, the same as an entry never used, so the next call tries again.
    s_BlitMaterials[index] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void ImageFilters::CleanupBuiltinBlitMaterials()
{
    // Each ID is cleared after its material is destroyed, so a later blit starts from an empty
    // entry and makes a new material.
    for (int32_t& id : s_BlitMaterials)
    {
        if (Object* object = Object::IDToPointer(id))
            Object::DestroyAndFree(object);
        id = 0;
    }
}

void ImageFilters::Blit(ShaderPassContext& passContext, Texture* source, RenderTexture* destination, int sourceSlice,
                        int destinationSlice, const Vector2f& scale, const Vector2f& offset, uint32_t flags)
{
    if (source == nullptr && destination != nullptr)
    {
        // Copy from the active target: the rendering camera's rectangle, else the whole destination.
        Rectf rect(0, 0, float(destination->GetRenderTextureDesc().width),
                   float(destination->GetRenderTextureDesc().height));
        RendererCameraService::Get().GetCurrentCameraPixelRect(rect);
        RectInt r = RoundRectToRectInt(rect);
        int x = r.x, y = r.y, w = r.width, h = r.height;
        // The rectangle is clamped in place, since a camera's rectangle can reach beyond the
        // destination.
        destination->ClampRectToSize(x, y, w, h);
        destination->GrabPixels(x, y, w, h);
        return;
    }
    // Also ends the case where both are null, so from here on the source is not null and can be
    // used without a test.
    if (source == destination)
        return;
    int index = kBlitMaterialCopy;
    Material* material = nullptr;
    // The order of the tests matters. A depth source always takes the depth copy, whatever the
    // slices. A 2D source with destinationSlice 2 and an array destination takes the 2D-to-slice
    // material; an array source with sourceSlice 0 takes the slice material; a 2D source with
    // destinationSlice 0 keeps the plain copy. A null destination counts as a possible array.
    if (source->IsDepthTexture())
        index = kBlitMaterialCopyDepth;
    else if (source->GetDimension() == kTexDim2D && destinationSlice >= 1 &&
             (destination == nullptr || IsTextureArrayTarget(destination)))
        index = kBlitMaterialFromTex2DToTexArraySlice;
    else if ((sourceSlice >= 0 && IsTextureArrayTarget(source)) ||
             (destinationSlice >= 1 && (destination == nullptr || IsTextureArrayTarget(destination))))
        index = kBlitMaterialTexArraySlice;
    material = GetBuiltinBlitMaterial(index);
    if (material == nullptr)
        return;
    // The material is shared, so the slice has to be written for every blit that uses it;
    // otherwise the slice of an earlier blit would be read.
    if (index == kBlitMaterialFromTex2DToTexArraySlice || index == kBlitMaterialTexArraySlice)
        material->SetFloat(FastPropertyName("_ArraySliceIndex"), float(sourceSlice));
    // The first -1 draws all passes of the material, the second selects no particular cube face.
    BlitWithMaterial(passContext, source, destination, destinationSlice, material, -1, flags, -1, scale, offset);
}

void ImageFilters::BlitWithMaterial(ShaderPassContext& passContext, Texture* source, RenderTexture* destination,
                                    int destinationSlice, Material* material, int pass, uint32_t flags, int face,
                                    const Vector2f& scale, const Vector2f& offset)
{
    if (material == nullptr || !HasGfxDevice())
        return;
    Shader* shader = material->GetShader();
    ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    // Without a shader or sub-shader the count is 0: drawing all passes then draws nothing, and
    // any single pass number is rejected below.
    const int passes = impl != nullptr && impl->GetSubShaderCount() > 0 ? impl->GetActiveSubShader().GetPassCount() : 0;
    // With two passes the accepted values are -1 (all), 0 and 1. The test comes before any device
    // state is changed, so leaving here needs no restoring.
    if (pass != -1 && (pass < 0 || pass >= passes))
    {
        ErrorString(Format("Invalid pass number (%d) for Zavizeri.Rova (Material \"%s\" with %d passes)", pass,
                           material->GetName(), passes)
                        .c_str());
        return;
    }
    // A material that has a "_MainTex" property gets the source bound even when the caller did not
    // ask for it.
    if ((flags & kBlitBindMainTexture) == 0 && material->HasProperty(MainTexName()))
        flags |= kBlitBindMainTexture;
    GfxDevice& device = GetGfxDevice();
    // Must be made before the full-screen matrix is loaded, because it captures the matrices that
    // come back when the function ends.
    ScopedDeviceMatrices matrices(device);
    const bool wireframe = device.GetWireframe();
    // In wireframe the quad would be drawn as lines instead of covering the target. The caller's
    // setting is put back at the end, and there is no return in between.
    device.SetWireframe(false);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    // A multisampled target or bound random-write targets must be left through an
    // activation even when the caller did not ask for the destination to be set.
    RenderTexture* active = RenderTexture::GetActive(0);
    const bool multisampled = active != nullptr && active->GetRenderTextureDesc().antiAliasing > 1;
    if ((flags & kBlitSetRenderTarget) != 0 || multisampled || device.HasActiveRandomWriteTarget())
    {
        const TextureDimension dimension = destination != nullptr ? destination->GetDimension() : kTexDim2D;
        // A slice counts only for array, 3D and cube array targets, and a negative one becomes 0.
        // A destinationSlice of 3 on a plain 2D target is also treated as 0.
        const int slice = dimension == kTexDim2DArray || dimension == kTexDim3D || dimension == kTexDimCubeArray
                              ? std::max(destinationSlice, 0)
                              : 0;
        uint32_t activation = (flags & kBlitActivationFlag) != 0 ? uint32_t(kActivateDiscardColor) : 0u;
        // This concerns the target being left, not the destination: its samples must be resolved
        // even if the same target is bound again.
        if (multisampled)
            activation |= kActivateResolveEvenWhenBound;
        RenderTexture::SetActive(destination, 0, face, slice, activation);
    }
    const bool flip = NeedsVerticalFlip(source, destination);
    if (destination != nullptr)
        destination->SetNotFlipped(!flip);
    // The source and the full-screen mapping go to a sheet of the blit's own: the material
    // keeps its textures and their tiling.
    ShaderPropertySheet sheet(kMemTempAlloc);
    FillBlitProperties(*material, (flags & kBlitBindMainTexture) != 0 ? source : nullptr, scale, offset, sheet);
    const Rectf uv(0, 0, 1, 1);
    for (int p = 0; p < passes; ++p)
    {
        if (pass != -1 && p != pass)
            continue;
        int channels = material->SetPass(p, passContext);
        // A negative result means that the pass cannot be drawn now; the remaining passes are
        // still tried.
        if (channels < 0)
            continue;
        // Applied after SetPass and again for each pass, so that the blit's source and tiling take
        // effect over what the pass has just set from the material.
        device.SetShaderPropertiesCopied(sheet);
        if (GraphicsHelper::FillBlitQuad(device, flip, uv))
            GraphicsHelper::DrawBlitQuad(device, uint32_t(channels));
    }
    device.SetWireframe(wireframe);
}

void ImageFilters::BlitWithBuiltinMaterial(Texture* source, const Vector2f& sourceMin, const Vector2f& sourceMax,
                                           RenderTexture* destination, const Vector2f& destinationMin,
                                           const Vector2f& destinationMax, BuiltinBlitMaterial index, int sourceSlice,
                                           int destinationSlice)
{
    if (!HasGfxDevice())
        return;
    // The depth blits read the source's depth buffer, which only a render texture whose depth
    // was made as a texture can give; without one there is nothing to copy. A multisampled
    // depth texture is read by the "_MSAA" blits alone, and theirs by no other.
    ShaderTextureSource sourceDepth;
    // A successful description fills sourceDepth, which the rest of the function uses; colour
    // blits skip the call and leave it untouched.
    if (IsDepthBlit(index) && !DescribeDepthOf(source, sourceDepth))
    {
        // Lives until the end of this block, so the pooled texture is returned only after the
        // nested blit has drawn from it.
        const ResolvedDepth resolved(source);
        if (resolved.Get() != nullptr)
        {
            // The nested call goes no deeper, since the resolved texture has a readable depth. The
            // plain depth material fits whatever index was asked for, because a resolved source is
            // 2D with a single sample.
            BlitWithBuiltinMaterial(resolved.Get(), sourceMin, sourceMax, destination, destinationMin, destinationMax,
                                    kBlitMaterialToDepth, sourceSlice, destinationSlice);
            return;
        }
        // A multisampled depth neither read nor resolved leaves the destination's depth as it
        // was; said once, not per blit.
        static bool s_Warned = false;
        if (!s_Warned && source != nullptr && source->IsDerivedFrom<RenderTexture>() &&
            static_cast<const RenderTexture*>(source)->GetRenderTextureDesc().antiAliasing > 1)
        {
            WarningString("The depth of a multisampled render texture could not be copied: the device can neither "
                          "sample it nor resolve it into a texture.");
            s_Warned = true;
        }
        return;
    }
    // Both sides must agree: a multisampled depth with a plain depth material, or a single-sampled
    // one with an "_MSAA" material, draws nothing and leaves the destination untouched.
    if (IsDepthBlit(index) && sourceDepth.multisampled !=
                                  (index == kBlitMaterialToDepthMSAA || index == kBlitMaterialTexArraySliceToDepthMSAA))
        return;
    Material* material = GetBuiltinBlitMaterial(index);
    if (material == nullptr)
        return;
    if (index == kBlitMaterialTexArraySlice || index == kBlitMaterialTexArraySliceToDepth ||
        index == kBlitMaterialTexArraySliceToDepthMSAA)
        material->SetFloat(FastPropertyName("_ArraySliceIndex"), float(sourceSlice));
    GfxDevice& device = GetGfxDevice();
    // The destination is made active in every case here, without the flags BlitWithMaterial
    // offers, and it is still active on return. A negative slice becomes 0.
    RenderTexture::SetActive(destination, 0, -1, std::max(destinationSlice, 0));
    ShaderPropertySheet sheet(kMemTempAlloc);
    FillBlitProperties(*material, material->HasProperty(MainTexName()) ? source : nullptr, Vector2f(1, 1),
                       Vector2f(0, 0), sheet);
    // Has to follow FillBlitProperties, which may have put the source's colour under the same
    // name; in the other order the depth would be overwritten.
    if (IsDepthBlit(index))
        sheet.SetTextureAndScaleOffset(TexturePropertyNames(MainTexName()), &sourceDepth, 1, 1, 0, 0);
    const bool flip = NeedsVerticalFlip(source, destination);
    if (destination != nullptr)
        destination->SetNotFlipped(!flip);
    // A flip swaps the two vertical coordinates and leaves the corners in place: a source range of
    // 0 to 1 becomes vMin 1 and vMax 0.
    const float vMin = flip ? sourceMax.y : sourceMin.y;
    const float vMax = flip ? sourceMin.y : sourceMax.y;
    Shader* shader = material->GetShader();
    ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    const int passes = impl != nullptr && impl->GetSubShaderCount() > 0 ? impl->GetActiveSubShader().GetPassCount() : 0;
    ScopedDeviceMatrices matrices(device);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    for (int p = 0; p < passes; ++p)
    {
        // The caller passes no pass context here, so the default one is used.
        const int channels = material->SetPass(p, GetDefaultPassContext());
        if (channels < 0)
            continue;
        device.SetShaderPropertiesCopied(sheet);
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        // Colour and texture coordinates apply to the vertices that follow, so each coordinate is
        // set before its vertex. The corners go round the rectangle, and the depth of 0.1 lies
        // between the clip distances -1 and 100.
        device.ImmediateColor(1, 1, 1, 1);
        device.ImmediateTexCoordAll(sourceMin.x, vMin, 0);
        device.ImmediateVertex(destinationMin.x, destinationMin.y, 0.1f);
        device.ImmediateTexCoordAll(sourceMin.x, vMax, 0);
        device.ImmediateVertex(destinationMin.x, destinationMax.y, 0.1f);
        device.ImmediateTexCoordAll(sourceMax.x, vMax, 0);
        device.ImmediateVertex(destinationMax.x, destinationMax.y, 0.1f);
        device.ImmediateTexCoordAll(sourceMax.x, vMin, 0);
        device.ImmediateVertex(destinationMax.x, destinationMin.y, 0.1f);
        device.ImmediateEnd();
    }
}

// ---------------------------------------------------------------------------------------

void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    // Positions from 0 to 1 cover the whole target on both axes whatever its size, so (0.5, 0.5)
    // is the centre.
    projection.SetOrtho(0, 1, 0, 1, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
    device.SetWorldMatrix(Matrix4x4f());
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView)
{
    Matrix4x4f projection;
    // One unit is one pixel: a rectangle at (10, 20) of 100 by 50 maps x from 10 to 110 and y from
    // 20 to 70. The world matrix is left as it is, and so is the view without setView.
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setView)
        device.SetViewMatrix(Matrix4x4f());
}

void SetViewportFromRect(const Rectf& rect)
{
    // The rectangle is rounded to whole pixels; without a device the call does nothing.
    if (HasGfxDevice())
        GetGfxDevice().SetViewport(RoundRectToRectInt(rect));
}

ScopedDeviceMatrices::ScopedDeviceMatrices(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

ScopedDeviceMatrices::~ScopedDeviceMatrices()
{
    // The clip planes come last because they are computed from the projection and view just
    // restored. Done earlier, they would belong to the blit's full-screen matrix.
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    SetDeviceCameraClipPlanes(m_Device);
}

void SetDeviceCameraClipPlanes(GfxDevice& device)
{
    // The planes of the last projection and view asked are kept: a camera that does not move
    // sets the same pair every frame, and the same bits give the same planes.
    struct Kept
    {
        Matrix4x4f projection;
        Matrix4x4f view;
        Vector4f planes[6];
        bool valid = false;
    };
    // Each thread keeps its own planes, so no lock is needed.
    static thread_local Kept kept;
    const Matrix4x4f& projection = device.GetProjectionMatrix();
    const Matrix4x4f& view = device.GetViewMatrix();
    // The valid flag forces the first computation on a thread. The comparison is by bits, so 0 and
    // -0 count as different, which costs no more than computing the planes again.
    if (!kept.valid || std::memcmp(kept.projection.m_Data, projection.m_Data, sizeof(projection.m_Data)) != 0 ||
        std::memcmp(kept.view.m_Data, view.m_Data, sizeof(view.m_Data)) != 0)
    {
        Plane planes[6];
        // Projection times view gives planes in world space; the world matrix plays no part.
        ExtractProjectionPlanes(projection * view, planes);
        kept.projection = projection;
        kept.view = view;
        for (int i = 0; i < 6; ++i)
            kept.planes[i] = Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance);
        kept.valid = true;
    }
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Written on every call, also when the planes were kept, because the device's values may have
    // been set from other matrices since. The six parameters must have consecutive enum values for
    // the index to work.
    for (int i = 0; i < 6; ++i)
        values.SetVectorParam(BuiltinShaderVectorParam(kShaderVecCameraWorldClipPlanes0 + i), kept.planes[i]);
}

void SetupPixelCorrectViewport(int display)
{
    if (!HasGfxDevice())
        return;
    // Only the main display is driven here.
    ScreenManager* screen = display == 0 ? GetScreenManagerPtr() : nullptr;
    if (screen == nullptr)
        return;
    // On a 1920 by 1080 screen the viewport and the matrix both span 0 to 1920 and 0 to 1080, so a
    // vertex at (100, 50) lands on that pixel position. The earlier viewport and matrices are not
    // restored.
    const Rectf rect(0, 0, float(screen->GetWidth()), float(screen->GetHeight()));
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RoundRectToRectInt(rect));
    LoadPixelMatrix(rect, device, true);
}
