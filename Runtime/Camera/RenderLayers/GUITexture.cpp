/*
 * Draws a texture into a screen rectangle, optionally with fixed-size borders, rounded corners and
 * border widths. A draw snaps the rectangle to whole pixels, builds a quad or a nine-part grid on
 * the CPU, copies it into the device's dynamic vertex buffer, fills in the material's properties
 * and then draws that one chunk once per chosen pass. The snapping matrices and screen size are
 * shared state that has to be set before the draws that rely on them. The shorter draw functions
 * and the script call all end in DrawGUITexture.
 */
#include "Runtime/Camera/RenderLayers/GUITexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr int32_t kGUITextureHideFlags = 61;

    // Snapping goes out through s_GUIToClip and comes back through s_ClipToGUI, so the second must
    // be the inverse of the first; replace them together.
    Matrix4x4f s_GUIToClip; // identity
    Matrix4x4f s_ClipToGUI; // identity
    // A size of zero turns snapping off, which is the state until SetGUIPixelSnapScreenSize is
    // called.
    Vector2f s_SnapScreenSize(0.0f, 0.0f);
    Material* s_BuiltinMaterial = nullptr;

    const ProfilerMarker s_DrawMarker(0, "GUITexture.Draw");

    VertexChannelsInfo GUIVertexChannels()
    {
        // The offsets must match GUITextureVertex, whose bytes are copied unchanged into the
        // vertex chunk: three position floats fill bytes 0 to 11, the colour takes 12 to 15, and
        // the texture coordinates start at 16.
        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        channels.channels[kShaderChannelColor] = ChannelInfo{0, 12, 2, 4};
        channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, 0, 2};
        return channels;
    }

    const VertexFormat& GUIVertexFormat()
    {
        static const VertexFormat s_Format(GUIVertexChannels());
        return s_Format;
    }

    Material* BuiltinMaterial()
    {
        // Only a success is cached; while the mapper or the shader is not available, each draw
        // looks again.
        if (s_BuiltinMaterial != nullptr)
            return s_BuiltinMaterial;
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
        if (shader != nullptr)
            s_BuiltinMaterial = Material::CreateMaterialFromShader(shader, kGUITextureHideFlags);
        return s_BuiltinMaterial;
    }

    bool IsPowerOfTwo(int v)
    {
        // v & (v - 1) clears the lowest set bit, so only a single-bit value gives 0: 8 & 7 is 0,
        // but 6 & 5 is 4. The first test excludes zero and negative values.
        return v > 0 && (v & (v - 1)) == 0;
    }
} // namespace

void SetGUIPixelSnapMatrices(const Matrix4x4f& guiToClip, const Matrix4x4f& clipToGUI)
{
    s_GUIToClip = guiToClip;
    s_ClipToGUI = clipToGUI;
}

void SetGUIPixelSnapScreenSize(const Vector2f& size)
{
    s_SnapScreenSize = size;
}

Vector2f SnapGUIPointToPixels(const Vector2f& point, Vector2f* pixel)
{
    const Vector2f S = s_SnapScreenSize;
    // The negated comparisons also catch NaN. The point comes back unchanged, and `pixel` then
    // receives GUI coordinates rather than whole pixels.
    if (!(S.x > 0.0f) || !(S.y > 0.0f))
    {
        if (pixel != nullptr)
            *pixel = point;
        return point;
    }
    const Vector3f c = s_GUIToClip.MultiplyPoint3(Vector3f(point.x, point.y, 0.0f));
    // Maps clip -1..1 to 0..S and rounds, with 0.48 instead of 0.5 so that a position halfway
    // between two pixels goes down steadily rather than flickering on float error: 50.5 gives
    // floor(50.98) = 50, and 50.6 gives 51.
    const Vector2f p(std::floor(S.x * (c.x + 1.0f) * 0.5f + 0.48f), std::floor(S.y * (c.y + 1.0f) * 0.5f + 0.48f));
    if (pixel != nullptr)
        *pixel = p;
    // Keeps the depth of the forward transform, so the inverse starts from the same clip plane.
    const Vector3f n(p.x / S.x * 2.0f - 1.0f, p.y / S.y * 2.0f - 1.0f, c.z);
    const Vector3f g = s_ClipToGUI.MultiplyPoint3(n);
    return Vector2f(g.x, g.y);
}

Rectf SnapGUIRectToPixels(const Rectf& rect, Rectf* pixelRect)
{
    Vector2f pa, pb;
    const Vector2f a = SnapGUIPointToPixels(Vector2f(rect.x, rect.y), &pa);
    // The far corner is measured from the snapped near corner, so the size in pixels does not
    // depend on the position. At one unit per pixel, x 10.3 with width 20.3 snaps to 10, then 30.3
    // to 30: width 20. Snapping 30.6 by itself would give 31 and a width of 21.
    const Vector2f b = SnapGUIPointToPixels(Vector2f(a.x + rect.width, a.y + rect.height), &pb);
    if (pixelRect != nullptr)
        *pixelRect = Rectf(pa.x, pa.y, pb.x - pa.x, pb.y - pa.y);
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}

void BuildGUITextureGeometry(const Rectf& r, const Vector2f& texel, const Vector2f& uvScale, const Rectf& source,
                             int32_t leftBorder, int32_t rightBorder, int32_t topBorder, int32_t bottomBorder,
                             ColorRGBA32 color, std::vector<GUITextureVertex>& vertices, std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    const float x = r.x, y = r.y, right = r.x + r.width, bottom = r.y + r.height;
    // The source rectangle is in fractions of the image; uvScale turns them into texture
    // coordinates. v0, from source.y, is paired with the rectangle's larger y, so v runs against
    // y.
    const float u0 = uvScale.x * source.x, u1 = uvScale.x * (source.x + source.width);
    const float v0 = uvScale.y * source.y, v1 = uvScale.y * (source.y + source.height);
    if (leftBorder == 0 && rightBorder == 0 && topBorder == 0 && bottomBorder == 0)
    {
        vertices = {{x, bottom, 0, color, u0, v0},
                    {right, bottom, 0, color, u1, v0},
                    {x, y, 0, color, u0, v1},
                    {right, y, 0, color, u1, v1}};
        indices = {0, 2, 1, 1, 2, 3};
        return;
    }
    // p is the inner corner at the left and bottom borders, q the one at the right and top. Only
    // these inner lines are snapped here; the outer edges are used as passed, and DrawGUITexture
    // has already snapped them.
    const Vector2f p = SnapGUIPointToPixels(Vector2f(x + float(leftBorder), bottom - float(bottomBorder)));
    const Vector2f q = SnapGUIPointToPixels(Vector2f(right - float(rightBorder), y + float(topBorder)));
    const float X[4] = {x, p.x, q.x, right};
    const float Y[4] = {bottom, p.y, q.y, y};
    // A border count serves both as GUI units in X and Y and as texels here, which keeps the
    // borders unstretched while the middle takes up the rest. With a texel of 1/64, a left border
    // of 8 ends at u0 + 0.125.
    const float U[4] = {u0, u0 + texel.x * float(leftBorder), u1 - texel.x * float(rightBorder), u1};
    const float V[4] = {v0, v0 + texel.y * float(bottomBorder), v1 - texel.y * float(topBorder), v1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            vertices.push_back({X[column], Y[row], 0, color, U[column], V[row]});
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // k is a cell's first vertex in a grid four vertices wide, and k + 4 is the one in the
            // next row. Row 1, column 2 gives k = 6 and the triangles 6, 10, 7 and 7, 10, 11. The
            // nine cells make 54 indices over 16 vertices.
            const uint16_t k = uint16_t(4 * row + column);
            for (uint16_t i : {k, uint16_t(k + 4), uint16_t(k + 1), uint16_t(k + 1), uint16_t(k + 4), uint16_t(k + 5)})
                indices.push_back(i);
        }
}

Vector4f GUITextureCornerRadiuses(const Rectf& r, const Vector4f& radii)
{
    // Half the shorter side is the most two corners on one edge can take without overlapping: a 40
    // by 20 rectangle caps each radius at 10.
    const float limit = std::min(r.width * 0.5f, r.height * 0.5f);
    auto one = [limit](float c) { return c < 0.0f ? 0.0f : std::min(c, limit); };
    return Vector4f(one(radii.x), one(radii.y), one(radii.z), one(radii.w));
}

Vector4f GUITextureBorderWidths(const Rectf& r, const Vector4f& widths, const Vector4f& radii)
{
    // All four widths at zero, as the shorter draw functions pass them, give widths as large as
    // the rectangle itself instead of no border.
    if (widths.x == 0.0f && widths.y == 0.0f && widths.z == 0.0f && widths.w == 0.0f)
        return Vector4f(r.width, r.height, r.width, r.height);
    auto one = [](float b, float limit) { return b < 0.0f ? 0.0f : std::min(b, limit); };
    // Each width stops where the corner radius leaves off: width 40 with radius 10 allows at most
    // 30. Pass radii already limited by GUITextureCornerRadiuses, or the limit can turn negative.
    return Vector4f(one(widths.x, r.width - radii.x), one(widths.y, r.height - radii.y),
                    one(widths.z, r.width - radii.z), one(widths.w, r.height - radii.w));
}

Vector4f GUITextureMainTexScaleOffset(const GUITextureSizes& sizes, int textureQuality)
{
    const Vector4f whole(1, 1, 0, 0);
    if (IsPowerOfTwo(sizes.dataWidth) && IsPowerOfTwo(sizes.dataHeight))
        return whole;
    if (!sizes.is2D || sizes.usageMode == kTexUsageAlwaysPadded)
        return whole;
    // Padded only where the device refused the size as it is.
    if (sizes.gpuWidth <= 0 || sizes.gpuHeight <= 0 ||
        (sizes.gpuWidth == sizes.dataWidth && sizes.gpuHeight == sizes.dataHeight))
        return whole;
    // Textures with mips are measured at the level the quality setting selects; the clamp keeps
    // the shift valid for an int. Both sizes are halved as integers: data 101 in a GPU size of 128
    // at quality 1 gives 50 / 64 = 0.78125, not 101 / 128.
    const int m = sizes.mipCount > 1 ? std::clamp(textureQuality, 0, 30) : 0;
    const auto scale = [m](int data, int gpu)
    {
        const int shiftedGPU = gpu >> m;
        // A GPU size shifted down to 0 would divide by zero, so that axis stays unscaled.
        return shiftedGPU < 1 ? 1.0f : float(data >> m) / float(shiftedGPU);
    };
    return Vector4f(scale(sizes.dataWidth, sizes.gpuWidth), scale(sizes.dataHeight, sizes.gpuHeight), 0, 0);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                    int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color,
                    const Vector4f& borderWidths, const Vector4f& cornerRadiuses, Material* material, int32_t pass)
{
    Material* builtin = BuiltinMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    const Vector2f texel = texture->GetTexelSize();
    const Vector2f uvScale(texel.x * float(texture->GetDataWidth()), texel.y * float(texture->GetDataHeight()));
    const Rectf r = SnapGUIRectToPixels(screenRect);
    std::vector<GUITextureVertex> vertices;
    std::vector<uint16_t> indices;
    BuildGUITextureGeometry(r, texel, uvScale, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, color,
                            vertices, indices);
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    void* vertexData = nullptr;
    void* indexData = nullptr;
    // When there is no buffer or the chunk is refused, the draw is dropped without an error
    // message.
    if (vbo == nullptr ||
        !vbo->GetChunkIndex16(sizeof(GUITextureVertex), uint32_t(vertices.size()), uint32_t(indices.size()),
                              kPrimitiveTriangles, &vertexData, &indexData) ||
        vertexData == nullptr || indexData == nullptr)
        return;
    std::memcpy(vertexData, vertices.data(), vertices.size() * sizeof(GUITextureVertex));
    std::memcpy(indexData, indices.data(), indices.size() * sizeof(uint16_t));
    // The chunk is released once, before the material is checked, so the return below leaves
    // nothing open; each pass then draws this same chunk.
    vbo->ReleaseChunk(uint32_t(vertices.size()), uint32_t(indices.size()));

    Material* m = material != nullptr ? material : builtin;
    if (m == nullptr)
    {
        ErrorString("DrawGUITexture: material is null");
        return;
    }
    // These properties are written into the material itself, the caller's own if one was given,
    // and stay there after the draw. They have to be in place before SetPass applies a pass.
    m->SetTexture(FastPropertyName("_MainTex"), texture->GetInstanceID());
    m->SetFloat(FastPropertyName("_ManualTex2SRGB"), GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    GUITextureSizes sizes;
    sizes.dataWidth = texture->GetDataWidth();
    sizes.dataHeight = texture->GetDataHeight();
    sizes.gpuWidth = texture->GetGPUWidth();
    sizes.gpuHeight = texture->GetGPUHeight();
    sizes.is2D = texture->GetDimension() == kTexDim2D;
    sizes.usageMode = texture->GetUsageMode();
    sizes.mipCount = texture->GetMipmapCount();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int textureQuality = quality != nullptr ? quality->GetCurrent().textureQuality : 0;
    m->SetVector(FastPropertyName("_MainTex_ST"), GUITextureMainTexScaleOffset(sizes, textureQuality));
    // A negative or NaN size reaches the shader as 0, while the vertices keep the rectangle as
    // snapped.
    const float rect[4] = {r.x, r.y, r.width > 0 ? r.width : 0.0f, r.height > 0 ? r.height : 0.0f};
    m->SetFloatArray(FastPropertyName("_Rect"), rect, 4);
    // The radii are limited first because the border widths are limited against the result.
    const Vector4f radii = GUITextureCornerRadiuses(r, cornerRadiuses);
    const float radiiArray[4] = {radii.x, radii.y, radii.z, radii.w};
    m->SetFloatArray(FastPropertyName("_CornerRadiuses"), radiiArray, 4);
    const Vector4f widths = GUITextureBorderWidths(r, borderWidths, radii);
    const float widthArray[4] = {widths.x, widths.y, widths.z, widths.w};
    m->SetFloatArray(FastPropertyName("_BorderWidths"), widthArray, 4);

    const int n = m->GetPassCount();
    // The error does not return: no index in the loop equals such a pass, so nothing is drawn.
    // With 3 passes, -1 draws 0, 1 and 2, pass 1 draws only itself, and 3 logs and draws nothing.
    if (pass >= n)
        ErrorStringFormat("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass,
                          m->GetName(), n);
    for (int i = 0; i < n; ++i)
    {
        if (pass >= 0 && pass != i)
            continue;
        // The result tells which vertex channels the pass reads, and the declaration is built from
        // it; -1 means there is nothing to draw with, so the pass is skipped before the profiler
        // markers open.
        const int channels = m->SetPass(i, GetDefaultPassContext());
        if (channels == -1)
            continue;
        s_DrawMarker.Begin();
        device.BeginProfileEvent(&s_DrawMarker);
        vbo->DrawChunk(
            device.GetVertexDeclaration(GUIVertexFormat().BuildDeclarationChannels(uint32_t(channels), nullptr)));
        device.EndProfileEvent();
        s_DrawMarker.End();
    }
}

void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material,
                          int32_t pass)
{
    // The source covers the whole image, and zero borders select the single quad.
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, Vector4f(0, 0, 0, 0),
                   Vector4f(0, 0, 0, 0), material, pass);
}

void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
                               int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material,
                               int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, color,
                   Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), material, pass);
}

namespace
{
    void Graphics_Internal_DrawTexture(DrawTextureArguments* args)
    {
        if (args == nullptr)
            return;
        // An object that is not a Texture leaves null here, which DrawGUITexture reports; one that
        // is not a Material falls back to the built-in material.
        Texture* texture = dynamic_kolvi_object_cast<Texture>(Marshalling::GetNativeObject(args->texture));
        Material* material = dynamic_kolvi_object_cast<Material>(Marshalling::GetNativeObject(args->material));
        // Clamped per channel; a NaN channel becomes 0 (a NaN cast to a byte is undefined).
        const ColorRGBA32 color = ColorRGBA32::FromColorRGBAf(args->color);
        DrawGUITexture(args->screenRect, texture, args->sourceRect, args->leftBorder, args->rightBorder,
                       args->topBorder, args->bottomBorder, color, args->borderWidths, args->cornerRadiuses, material,
                       args->pass);
    }
} // namespace

void RegisterGUITextureInternalCalls()
{
    Scripting::RegisterInternalCall("KolviEngine.Graphics::Internal_DrawTexture", &Graphics_Internal_DrawTexture);
}
