/*
 * Converts planar 4:2:0 pictures to RGBA in a plain CPU loop, and drives the GPU route through the
 * passes of one hidden shader's material. The GPU calls look up a table entry, bind the chroma
 * textures on that shared material and then blit with luma as the source. A second material, also
 * made on first use, draws textured quads. The holders keep instance IDs, so a material destroyed
 * elsewhere is noticed at the next lookup. Textures and keywords set on the shared materials stay
 * there after a call, which is why the order of binding and drawing matters.
 */
#include "Modules/Video/Public/Base/VideoYUV420Convert.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <strings.h>

namespace
{
    constexpr int kTableSize = 15;
    constexpr int kPassCount = 7;
    constexpr uint32_t kVideoMaterialHideFlags = 61;
    const char* const kDecodeShader = "Hidden/VideoDecode";
    const char* const kCompositeShader = "Hidden/VideoComposite";
    // A name's position here is its table index, so the order must stay that of VideoDecodePass.
    // The shader itself may list its passes in another order, because they are found by name.
    const char* const kPassNames[kPassCount] = {
        "YCbCr_TO_RGB1",
        "YCbCrA_TO_RGBAFull",
        "YCbCrA_TO_RGBA",
        "Flip_RGBA_To_RGBA",
        "Flip_RGBASplit_To_RGBA",
        "Flip_SemiPlanarYCbCr_To_RGB1",
        "Flip_SemiPlanarYCbCrA_To_RGBA",
    };
    const char* const kLinearKeyword = "ADJUST_TO_LINEARSPACE";

    struct Holder
    {
        int32_t shaderID = 0;
        int32_t materialID = 0;
        // Resolves the ID on every call, so a material destroyed in the meantime reads as null
        // instead of a dangling pointer.
        Material* Get() const { return dynamic_kolvi_object_cast<Material>(Object::IDToPointer(materialID)); }
    };

    VideoDecodeEntry g_Table[kTableSize];
    bool g_TableBuilt = false;
    Holder g_Decode;
    Holder g_Composite;
    int32_t g_CompositePass = -1;
    bool g_CompositeBuilt = false;

    // Saturates where a bare cast would wrap: 298 becomes 255 rather than 42, and -5 becomes 0
    // rather than 251.
    uint8_t Clamp8(int v)
    {
        return uint8_t(std::clamp(v, 0, 255));
    }

    // The material of a hidden shader, with the three messages of a missing piece.
    Holder MakeHolder(const char* shaderName)
    {
        Holder holder;
        Shader* shader = ImageFilters::FindBuiltinShader(shaderName);
        Material* material =
            shader != nullptr ? Material::CreateMaterialFromShader(shader, kVideoMaterialHideFlags) : nullptr;
        char text[512];
        if (material == nullptr)
        {
            snprintf(text, sizeof(text), "Could not find material %s", shaderName);
            ErrorString(text);
            return holder;
        }
        // These two checks only log. The material is kept, and FindPass later answers -1 for it
        // because it finds no shader implementation.
        if (material->GetShader() == nullptr)
        {
            snprintf(text, sizeof(text), "Material %s contains no shader.", shaderName);
            ErrorString(text);
        }
        else if (material->GetShader()->GetShaderImpl() == nullptr)
        {
            snprintf(text, sizeof(text), "Shader %s in material %s contains no internal shader.",
                     material->GetShader()->GetName(), shaderName);
            ErrorString(text);
        }
        holder.shaderID = shader->GetInstanceID();
        holder.materialID = material->GetInstanceID();
        return holder;
    }

    // Each missing link, from a null material to a shader without subshaders, ends in -1, so
    // callers need a single check.
    int FindPass(Material* material, const char* name)
    {
        Shader* shader = material != nullptr ? material->GetShader() : nullptr;
        ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        if (impl == nullptr || impl->GetSubShaderCount() == 0)
            return -1;
        const SubShader& sub = impl->GetActiveSubShader();
        // The result is a position within the active subshader. Case is ignored and the first
        // match wins.
        for (int i = 0; i < sub.GetPassCount(); ++i)
            if (strcasecmp(sub.GetPass(i)->name.c_str(), name) == 0)
                return i;
        return -1;
    }

    void BuildTable()
    {
        // The flag is set even when passes were missing, so their errors are not logged again
        // until ReleaseVideoMaterials clears it.
        if (g_TableBuilt)
            return;
        if (g_Decode.Get() == nullptr)
            g_Decode = MakeHolder(kDecodeShader);
        Material* material = g_Decode.Get();
        for (int i = 0; i < kPassCount; ++i)
        {
            const int pass = FindPass(material, kPassNames[i]);
            if (pass < 0)
            {
                Shader* shader = material != nullptr ? material->GetShader() : nullptr;
                char text[512];
                snprintf(text, sizeof(text), "Could not find video decode shader pass %s in shader %s", kPassNames[i],
                         shader != nullptr ? shader->GetName() : "<not found>");
                ErrorString(text);
                // A missing pass empties only its own entry; the loop goes on, so the other passes
                // stay usable.
                g_Table[i] = VideoDecodeEntry();
                continue;
            }
            g_Table[i] = VideoDecodeEntry{pass, material};
        }
        for (int i = kPassCount; i < kTableSize; ++i)
            g_Table[i] = VideoDecodeEntry();
        g_TableBuilt = true;
    }

    // The names are made on the first call, not during static initialisation. `which` indexes the
    // list below without a range check, so it must be 0 to 4.
    const FastPropertyName& Name(int which)
    {
        static const FastPropertyName names[] = {FastPropertyName("_MainTex"), FastPropertyName("_SecondTex"),
                                                 FastPropertyName("_ThirdTex"), FastPropertyName("_AlphaParam"),
                                                 FastPropertyName("_RightEyeUVOffset")};
        return names[which];
    }
} // namespace

void ConvertYUV420ToRGBA(const YUV420Planes& p, uint8_t* destination, size_t destinationStride)
{
    // Bad input returns before anything is written. A null alpha plane is not an error: the
    // picture then comes out opaque.
    if (p.y == nullptr || p.cb == nullptr || p.cr == nullptr || destination == nullptr || p.width <= 0 || p.height <= 0)
        return;
    for (int r = 0; r < p.height; ++r)
    {
        const uint8_t* y = p.y + size_t(r) * p.yStride;
        // Two luma rows share one chroma row: rows 0 and 1 read chroma row 0, row 5 reads row 2.
        // An odd height of 5 therefore needs three chroma rows.
        const uint8_t* cb = p.cb + size_t(r / 2) * p.cbStride;
        const uint8_t* cr = p.cr + size_t(r / 2) * p.crStride;
        // Without a separate plane, alpha starts `width` bytes into the luma row, so yStride has
        // to span both halves, at least twice the width.
        const uint8_t* alpha = !p.hasAlpha       ? nullptr
                               : p.separateAlpha ? (p.alpha != nullptr ? p.alpha + size_t(r) * p.alphaStride : nullptr)
                                                 : y + p.width;
        uint8_t* out = destination + size_t(r) * destinationStride;
        for (int x = 0; x < p.width; ++x, out += 4)
        {
            // The factors are scaled by 64 and the shifts below take that out again. Luma 16 gives
            // 0; luma 235 with neutral chroma gives 74 * 219 = 16206, which shifts down to 253.
            const int c = 74 * (int(y[x]) - 16);
            const int d = int(cb[x / 2]) - 128;
            const int e = int(cr[x / 2]) - 128;
            // Sums can leave the byte range on both sides. For Y 81, Cb 90, Cr 240: c = 4810, d =
            // -38, e = 112, so red is 16234 >> 6 = 253, while green and blue both come to -1 and
            // are clamped to 0.
            out[0] = Clamp8((c + 102 * e) >> 6);
            out[1] = Clamp8((c - 25 * d - 52 * e) >> 6);
            out[2] = Clamp8((c + 127 * d) >> 6);
            out[3] = alpha != nullptr ? alpha[x] : 255;
        }
    }
}

// The decode functions fetch their entry here, which is what builds the table on first use. An
// index out of range gives the same empty entry as a missing pass.
VideoDecodeEntry GetVideoDecodeMaterial(int index)
{
    BuildTable();
    if (index < 0 || index >= kTableSize)
        return VideoDecodeEntry();
    // A material destroyed elsewhere (a scene unload of everything) is not handed out.
    if (g_Table[index].material != nullptr && g_Decode.Get() != g_Table[index].material)
        return VideoDecodeEntry();
    return g_Table[index];
}

bool IsVideoDecodeAvailable()
{
    // Entry 0 answers for the whole table, and asking may build it and log what is missing.
    return GetVideoDecodeMaterial(0).material != nullptr;
}

bool BlitVideoDecodePass(int index, Texture* source, RenderTexture* destination, bool adjustToLinearSpace)
{
    const VideoDecodeEntry entry = GetVideoDecodeMaterial(index);
    if (entry.material == nullptr)
        return false;
    // The keyword has to be set both ways: the material is shared by the passes and would
    // otherwise keep the previous caller's choice.
    if (adjustToLinearSpace)
        entry.material->EnableKeyword(kLinearKeyword);
    else
        entry.material->DisableKeyword(kLinearKeyword);
    if (entry.pass < 0 || destination == nullptr || !HasGfxDevice())
        return false;
    // Discarding comes after the checks, so a call that answers false leaves the destination's
    // pixels alone.
    destination->DiscardContents(true, true);
    // The blit makes the destination the active target, so the caller's target is remembered here
    // and put back afterwards.
    RenderTexture* previous = RenderTexture::GetActive();
    ImageFilters::BlitWithMaterial(GetDefaultPassContext(), source, destination, 0, entry.material, entry.pass,
                                   kBlitSetRenderTarget | kBlitBindMainTexture, -1, Vector2f(1, 1), Vector2f(0, 0));
    RenderTexture::SetActive(previous);
    return true;
}

bool ConvertPlanesToTexture(int index, Texture* y, Texture* cbOrCbCr, RenderTexture* destination,
                            bool adjustToLinearSpace)
{
    const VideoDecodeEntry entry = GetVideoDecodeMaterial(index);
    if (entry.material == nullptr)
        return false;
    // Must precede the blit, which draws with whatever the material holds. ID 0 for a null plane
    // keeps the last call's texture from being used again.
    entry.material->SetTexture(Name(1), cbOrCbCr != nullptr ? cbOrCbCr->GetInstanceID() : 0);
    return BlitVideoDecodePass(index, y, destination, adjustToLinearSpace);
}

bool ConvertPlanesToTextureWithCr(int index, Texture* y, Texture* cb, Texture* cr, RenderTexture* destination,
                                  bool adjustToLinearSpace)
{
    const VideoDecodeEntry entry = GetVideoDecodeMaterial(index);
    // Only entries 0 to 2 take a third plane. For the others `cr` is ignored and the material's
    // third texture keeps its earlier value.
    if (entry.material != nullptr && index >= 0 && index <= 2)
        entry.material->SetTexture(Name(2), cr != nullptr ? cr->GetInstanceID() : 0);
    // An empty entry needs no handling above: this call looks it up again and answers false.
    return ConvertPlanesToTexture(index, y, cb, destination, adjustToLinearSpace);
}

VideoDecodeEntry GetVideoCompositeMaterial()
{
    // Main thread only in this engine; the flag keeps a second first use from making a
    // second material.
    if (!g_CompositeBuilt || g_Composite.Get() == nullptr)
    {
        g_Composite = MakeHolder(kCompositeShader);
        // The pass index belongs to the material just made, so the two are refreshed together.
        g_CompositePass = FindPass(g_Composite.Get(), "Default");
        g_CompositeBuilt = true;
    }
    Material* material = g_Composite.Get();
    // A material that lacks the pass counts as missing, so a non-null material comes with a valid
    // pass.
    return material != nullptr && g_CompositePass >= 0 ? VideoDecodeEntry{g_CompositePass, material}
                                                       : VideoDecodeEntry();
}

void DrawVideoQuad(Texture* texture, float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1,
                   float t1)
{
    const VideoDecodeEntry entry = GetVideoCompositeMaterial();
    if (entry.material == nullptr || texture == nullptr || !HasGfxDevice())
        return;
    Material& material = *entry.material;
    // The values must be on the material before SetPass, which puts them into effect for the quad.
    material.SetTexture(Name(0), texture->GetInstanceID());
    material.SetFloat(Name(3), 1.0f);
    material.SetVector(Name(4), Vector4f(0, 0, 0, 0));
    const int channels = material.SetPass(entry.pass, GetDefaultPassContext());
    // A negative result means the pass could not be set, and nothing is drawn. Otherwise the value
    // tells ImmediateBegin which vertex channels the pass wants.
    if (channels >= 0)
    {
        GfxDevice& device = GetGfxDevice();
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        device.ImmediateColor(1, 1, 1, 1);
        device.ImmediateTexCoordAll(s0, t0, 0);
        device.ImmediateVertex(x0, y0, z);
        device.ImmediateTexCoordAll(s0, t1, 0);
        device.ImmediateVertex(x0, y1, z);
        device.ImmediateTexCoordAll(s1, t1, 0);
        device.ImmediateVertex(x1, y1, z);
        device.ImmediateTexCoordAll(s1, t0, 0);
        device.ImmediateVertex(x1, y0, z);
        device.ImmediateEnd();
    }
    // Runs whether or not the quad was drawn, so the shared material does not go on referring to
    // the caller's texture.
    material.SetTexture(Name(0), 0);
}

// Moves the shader lookups, and any errors about missing passes, from the first picture to a
// moment the caller picks.
void PrewarmVideoMaterials()
{
    BuildTable();
    GetVideoCompositeMaterial();
}

void ReleaseVideoMaterials()
{
    for (Holder* holder : {&g_Decode, &g_Composite})
    {
        if (Material* material = holder->Get())
            Object::DestroyAndFree(material);
        *holder = Holder();
    }
    // The entries hold raw pointers to the decode material destroyed above, so they have to be
    // cleared along with it.
    for (VideoDecodeEntry& entry : g_Table)
        entry = VideoDecodeEntry();
    g_TableBuilt = false;
    g_CompositeBuilt = false;
    g_CompositePass = -1;
}
