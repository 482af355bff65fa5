/*
 * Draws GI inspection aids straight through the graphics device: a wire box in world space and a
 * flat texture overlay placed by viewport. Both drawing functions save the device state they
 * change, have a set-up function fill a material and bind its pass, send immediate-mode vertices,
 * then put the state back. The set-up call must succeed before vertices are sent, because they are
 * drawn with the pass it bound. The overlay's size and decode values come from two functions that
 * depend on their arguments alone.
 */
#include "Runtime/GI/GIDebugVisualisation.h"

#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The values index both arrays in GetDebugMaterial, so a new entry goes before
    // kDebugMaterialCount and needs its shader name at the same position in kShaders.
    enum DebugMaterial
    {
        kTextureView,
        kSolidColor,
        kUVLayout,
        kDebugMaterialCount
    };

    // Made once per run; a shader that was missing is looked for again next time.
    Material* GetDebugMaterial(DebugMaterial which)
    {
        static Material* s_Materials[kDebugMaterialCount] = {};
        static const char* const kShaders[kDebugMaterialCount] = {"Hidden/GIDebug/TextureUV", "Unlit/Color",
                                                                  "Hidden/GIDebug/UV1sAsPositions"};
        if (s_Materials[which] == nullptr)
        {
            ScriptMapper* mapper = GetScriptMapper();
            Shader* shader = mapper != nullptr ? mapper->FindShader(kShaders[which]) : nullptr;
            if (shader != nullptr)
                s_Materials[which] = Material::CreateMaterialFromShader(shader, 61);
        }
        return s_Materials[which];
    }

    struct Names
    {
        FastPropertyName mainTex{"_MainTex"}, staticUV1{"_StaticUV1"}, decodeHDR{"_Decode_HDR"},
            convertToLinear{"_ConvertToLinearSpace"}, exposure{"_Exposure"}, colour{"_Color"};
    };
    const Names& GetNames()
    {
        // Being local to the function, the names are built on the first call rather than during
        // static initialisation, and later calls share them.
        static const Names s_Names;
        return s_Names;
    }

    // Positions and texture coordinates are the same 0 to 1 numbers, so under the caller's 0 to 1
    // orthographic projection with identity view and world the quad fills the viewport exactly.
    // Callers therefore place and size it with SetViewport alone.
    void DrawUnitQuad(GfxDevice& device, int channels)
    {
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : corners)
        {
            device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
    }
} // namespace

GIDebugViewRect ComputeGIDebugViewSize(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
                                       int32_t screenHeight, float scale)
{
    GIDebugViewRect rect{textureWidth, textureHeight};
    // Besides selecting the unscaled size, this keeps a zero texture width or height out of the
    // divisions below.
    if (scale <= 0.0f || textureWidth < 1 || textureHeight < 1)
        return rect;
    const float byHeight = std::trunc((float(screenHeight) - 10.0f + 0.5f) * scale);
    const float byWidth =
        float(textureHeight) / float(textureWidth) * std::trunc((float(screenWidth) - 10.0f + 0.5f) * scale);
    // The smaller candidate fits both ways. A 1024x512 texture on a 1920x1080 screen at scale 0.5
    // gives byHeight = trunc(535.25) = 535 and byWidth = 0.5 * trunc(955.25) = 477.5, so the width
    // limits it.
    const float height = std::min(byHeight, byWidth);
    rect.height = int32_t(height);
    // Uses the height before truncation: 477.5 * 1024 / 512 gives 955, where the stored 477 would
    // give 954 and drift from the texture's proportions.
    rect.width = int32_t(height * float(textureWidth) / float(textureHeight));
    return rect;
}

GIDebugDecode GetGIDebugDecode(GITextureType type, const Vector4f& defaultDecode, bool deviceSamplesRGB9E5,
                               bool gammaColorSpace)
{
    const Vector4f plain(-1, 1, 0, 0);
    const float toLinear = gammaColorSpace ? 1.0f : 0.0f;
    // Stored types include this slot, which the enumeration leaves unnamed; it decodes as the
    // baked types do.
    constexpr int32_t kUnnamedBakedSlot = 8;
    // Switching on the integer rather than the enumeration lets the unnamed slot stand as a case
    // beside the named ones.
    switch (int32_t(type))
    {
    case kGITextureBaked:
        return {defaultDecode, 0.0f, 1.0f};
    case kGITextureIrradiance:
        // The only case that depends on the device: irradiance takes the plain decode when RGB9E5
        // can be sampled and (5, 1, 0, 0) otherwise. In gamma space without that support the
        // result is {(5, 1, 0, 0), 1, 0}.
        return {deviceSamplesRGB9E5 ? plain : Vector4f(5, 1, 0, 0), toLinear, 0.0f};
    case kGITextureEmissive:
        return {plain, toLinear, 0.0f};
    case kGITextureBakedDirectional:
    case kUnnamedBakedSlot:
    case kGITextureBakedAlbedo:
    case kGITextureBakedEmissive:
    case kGITextureBakedCharting:
    case kGITextureBakedTexelValidity:
    case kGITextureBakedUVOverlap:
    case kGITextureBakedLightmapCulling:
        return {plain, 0.0f, 1.0f};
    default:
        return {plain, 0.0f, 0.0f};
    }
}

void SetGIDebugLightmapScaleOffset(GfxDevice& device, const Vector4f& scaleOffset)
{
    static int s_Indices[2] = {-1, -1};
    // The indices are looked up by name once and kept; while the first is still negative, both are
    // looked up again on each call.
    if (s_Indices[0] < 0)
    {
        BuiltinParamNameRegistry::FindVector("kolvi_LightmapST", s_Indices[0]);
        BuiltinParamNameRegistry::FindVector("kolvi_DynamicLightmapST", s_Indices[1]);
    }
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    for (int index : s_Indices)
        if (index >= 0)
            builtins.GetWritableVectorParam(BuiltinShaderVectorParam(index)) = scaleOffset;
    // The vectors were written in place through references, so the block is marked as changed
    // once, after both writes.
    builtins.SetDirty();
}

int SetupGIDebugTextureView(Texture2D& texture, GITextureType type, const Vector4f& scaleOffset,
                            const Vector4f& defaultDecode, float exposure)
{
    Material* material = GetDebugMaterial(kTextureView);
    if (material == nullptr)
        return -1;
    const GIDebugDecode decode =
        GetGIDebugDecode(type, defaultDecode, DeviceSamplesRGB9E5(), GetActiveColorSpace() == 0);
    const Names& names = GetNames();
    material->SetTexture(names.mainTex, texture.GetInstanceID());
    material->SetFloat(names.staticUV1, decode.staticUV1);
    material->SetVector(names.decodeHDR, decode.decodeHDR);
    material->SetFloat(names.convertToLinear, decode.convertToLinearSpace);
    material->SetFloat(names.exposure, exposure);
    // The scale-offset is a built-in device parameter rather than a material property, so it is
    // set separately, before the pass is bound.
    SetGIDebugLightmapScaleOffset(GetGfxDevice(), scaleOffset);
    return material->SetPass(0, GetDefaultPassContext()) >= 0 ? 0 : -1;
}

int SetupGIDebugSolidColor(const ColorRGBAf& colour)
{
    Material* material = GetDebugMaterial(kSolidColor);
    if (material == nullptr)
        return -1;
    material->SetColor(GetNames().colour, colour);
    return material->SetPass(0, GetDefaultPassContext()) >= 0 ? 0 : -1;
}

void DrawGIDebugBounds(const AABB& bounds)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    // The corners are already in world space, so a world matrix left from an earlier draw would
    // move the box; view and projection stay as the caller set them.
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (SetupGIDebugSolidColor(ColorRGBAf(51.0f / 255.0f, 111.0f / 255.0f, 244.0f / 255.0f, 95.0f / 255.0f)) >= 0)
    {
        const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent() * 1.01f;
        // Bits 0, 1 and 2 of i choose the positive side in x, y and z: corner 5 (binary 101) is
        // +x, -y, +z.
        auto corner = [&](int i)
        { return Vector3f(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z)); };
        device.ImmediateBegin(kPrimitiveLines, ~0u);
        for (int i = 0; i < 8; ++i)
            for (int axis = 1; axis <= 4; axis <<= 1)
                if ((i & axis) == 0)
                {
                    const Vector3f a = corner(i), b = corner(i | axis);
                    device.ImmediateVertex(a.x, a.y, a.z);
                    device.ImmediateVertex(b.x, b.y, b.z);
                }
        device.ImmediateEnd();
    }
    device.SetWorldMatrix(world);
}

void DrawGIDebugTextureView(Texture2D& texture, const Renderer*, GITextureType type, float scale)
{
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(),
                     projection = device.GetProjectionMatrix();
    const ScreenManager* screen = GetScreenManagerPtr();
    const GIDebugViewRect size = ComputeGIDebugViewSize(texture.GetDataWidth(), texture.GetDataHeight(),
                                                        screen != nullptr ? screen->GetWidth() : 0,
                                                        screen != nullptr ? screen->GetHeight() : 0, scale);
    Matrix4x4f ortho;
    // Maps 0 to 1 in x and y onto the whole viewport, as DrawUnitQuad needs; its z of 0 lies
    // inside the -1 to 1 depth range.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    // The frame colour tells the two sizing modes apart: white when the view is scaled to the
    // screen, amber when it has the texture's own size.
    const ColorRGBAf frame =
        scale > 0.0f ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f);
    if (SetupGIDebugSolidColor(frame) >= 0)
    {
        // The frame is a filled quad one pixel larger on every side, drawn first so that the
        // texture covers all but its border. A 256x256 view fills 258x258 from (4, 4), then
        // 256x256 from (5, 5).
        device.SetViewport(RectInt(4, 4, size.width + 2, size.height + 2));
        DrawUnitQuad(device, ~0);
        const LightmapSettings* settings = GetLightmapSettingsPtr();
        // The fallback matters only for kGITextureBaked, the one type whose decode uses this
        // value.
        const Vector4f decode = settings != nullptr ? settings->GetLightmapDecodeValues() : Vector4f(1, 1, 0, 0);
        if (SetupGIDebugTextureView(texture, type, Vector4f(1, 1, 0, 0), decode, 0.0f) >= 0)
        {
            device.SetViewport(RectInt(5, 5, size.width, size.height));
            DrawUnitQuad(device, ~0);
        }
    }
    // Restored outside the conditions, so the caller's state comes back even when a material was
    // missing and nothing was drawn.
    device.SetViewport(viewport);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}
