/*
 * Blends two probe textures into a third and filters the mip chain of a cubemap, both by drawing
 * quads with built-in shaders. A blend draws directly, choosing between cube faces and one flat
 * quad by the target's dimension. The convolution first builds a list of draws without touching
 * the device, then plays it back in order between the cubemap and a scratch texture. Both share
 * the cached materials and the face-drawing routine, which empties the property sheet after each
 * use, so the properties must be filled in again before every quad.
 */
#include "Runtime/Camera/CubemapFiltering.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>

// The row is the face index given to SetActive: +x, -x, +y, -y, +z, -z. Within a row, corners 0 to
// 3 belong to the quad positions (0,0), (1,0), (1,1) and (0,1), so reordering them turns or
// mirrors the face.
const Vector3f kCubemapFaceCorners[6][4] = {
    {Vector3f(1, 1, 1), Vector3f(1, 1, -1), Vector3f(1, -1, -1), Vector3f(1, -1, 1)},
    {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(-1, -1, 1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)},
    {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, -1, 1), Vector3f(-1, -1, 1)},
    {Vector3f(1, 1, -1), Vector3f(-1, 1, -1), Vector3f(-1, -1, -1), Vector3f(1, -1, -1)},
};

namespace
{
    const uint32_t kFilterMaterialHideFlags = 61;
    // One depth step below 1, since 1 - 1/65536 is about 0.9999847.
    const float kFirstFaceDepth = 0.9999847f;
    const float kFaceDepthStep = 1.0f / 65536.0f;
    const int kFilterPoint = 0;
    const int kFilterTrilinear = 2;
    // The passes of "Hidden/CubeBlend": cube faces, and one flat texture into another.
    const int kCubeBlendPassCube = 0;
    const int kCubeBlendPassFlat = 1;

    // Instance IDs: a material destroyed elsewhere is made again rather than dangling.
    int32_t s_BlendMaterial = 0;
    int32_t s_CopyMaterial = 0;
    int32_t s_BlurMaterial = 0;

    // Returns the material behind the id, or makes one and stores its id. The type is checked
    // before the cast because an id alone does not prove what object it leads to. If the shader or
    // the material cannot be had, the id goes back to 0 and the next call tries again.
    Material* CachedMaterial(int32_t& id, const char* shaderName)
    {
        Object* cached = Object::IDToPointer(id);
        if (cached != nullptr && cached->IsDerivedFrom<Material>())
            return static_cast<Material*>(cached);
        Shader* shader = ImageFilters::FindBuiltinShader(shaderName);
        Material* material =
            shader != nullptr ? Material::CreateMaterialFromShader(shader, kFilterMaterialHideFlags) : nullptr;
        id = material != nullptr ? material->GetInstanceID() : 0;
        return material;
    }

    struct FilterPropertyNames
    {
        FastPropertyName texA{"_TexA"}, texB{"_TexB"}, value{"_value"}, mainTex{"_MainTex"}, texel{"_Texel"},
            level{"_Level"}, scale{"_Scale"}, radius{"_Radius"};
    };

    const FilterPropertyNames& Names()
    {
        // Made on the first call and not at program start, so the names are not created before the
        // shader property registry can be set up.
        static const FilterPropertyNames s_Names;
        return s_Names;
    }

    void SetCubeTexture(ShaderPropertySheet& sheet, FastPropertyName name, RenderTexture& texture)
    {
        ShaderTextureSource source;
        // A texture that cannot be described leaves the property unset.
        if (DescribeTextureForSheet(texture.GetInstanceID(), source))
            sheet.SetTexture(TexturePropertyNames(name), &source);
    }

    // Begins a device frame when none is open; ends it with the scope.
    class ScopedDeviceFrame
    {
      public:
        // Remembers whether this scope opened the frame, so that a caller's frame that was already
        // open is left open at the end.
        explicit ScopedDeviceFrame(GfxDevice& device) : m_Device(device), m_Began(!device.IsInsideFrame())
        {
            if (m_Began)
                device.BeginFrame();
        }
        ~ScopedDeviceFrame()
        {
            if (m_Began)
                m_Device.EndFrame();
        }
        // A copy would end the same frame a second time.
        ScopedDeviceFrame(const ScopedDeviceFrame&) = delete;
        ScopedDeviceFrame& operator=(const ScopedDeviceFrame&) = delete;

      private:
        GfxDevice& m_Device;
        bool m_Began;
    };

    // Whether a blend goes on past level 0: the target has mip levels that are not made
    // automatically.
    bool BlendsEveryLevel(const RenderTexture& target)
    {
        const uint32_t flags = target.GetRenderTextureDesc().flags;
        return (flags & kRTFlagMipMap) != 0 && (flags & kRTFlagAutoGenerateMips) == 0;
    }
} // namespace

// Draws one face of one mip level as a quad over the whole target. The target is made active
// first, then the pass is set, then the properties are handed over. The face indexes the corner
// table unchecked and must be 0 to 5.
void DrawCubemapFace(GfxDevice& device, CubemapPassState& state, RenderTexture& target, int mipLevel, int face,
                     float depth)
{
    RenderTexture::SetActive(&target, mipLevel, face, 0);
    const int channels = state.material != nullptr ? state.material->SetPass(state.pass, GetDefaultPassContext()) : -1;
    if (state.properties != nullptr)
    {
        // The sheet is cleared at once, which relies on the device having taken its own copy. It
        // happens even if the pass could not be set, so no values are carried into the next draw.
        device.SetShaderPropertiesCopied(*state.properties);
        state.properties->Clear(true);
    }
    if (channels < 0)
        return;
    const Vector3f* corners = kCubemapFaceCorners[face];
    device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
    // The texture coordinate is a direction into the cube, interpolated between the corners. They
    // are taken in the order 0, 3, 2, 1 to go with the positions (0,0), (0,1), (1,1), (1,0).
    device.ImmediateTexCoordAll(corners[0].x, corners[0].y, corners[0].z);
    device.ImmediateVertex(0, 0, depth);
    device.ImmediateTexCoordAll(corners[3].x, corners[3].y, corners[3].z);
    device.ImmediateVertex(0, 1, depth);
    device.ImmediateTexCoordAll(corners[2].x, corners[2].y, corners[2].z);
    device.ImmediateVertex(1, 1, depth);
    device.ImmediateTexCoordAll(corners[1].x, corners[1].y, corners[1].z);
    device.ImmediateVertex(1, 0, depth);
    device.ImmediateEnd();
}

namespace
{
    // One quad over level 0 of a flat target, its texture coordinates the target's own.
    void DrawFlatBlendQuad(GfxDevice& device, CubemapPassState& state, RenderTexture& target, float depth)
    {
        // The face of -1 selects no cube face, as the target is flat.
        RenderTexture::SetActive(&target, 0, -1, 0);
        const int channels =
            state.material != nullptr ? state.material->SetPass(state.pass, GetDefaultPassContext()) : -1;
        if (state.properties != nullptr)
        {
            device.SetShaderPropertiesCopied(*state.properties);
            state.properties->Clear(true);
        }
        if (channels < 0)
            return;
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        device.ImmediateTexCoordAll(0, 0, 0);
        device.ImmediateVertex(0, 0, depth);
        device.ImmediateTexCoordAll(0, 1, 0);
        device.ImmediateVertex(0, 1, depth);
        device.ImmediateTexCoordAll(1, 1, 0);
        device.ImmediateVertex(1, 1, depth);
        device.ImmediateTexCoordAll(1, 0, 0);
        device.ImmediateVertex(1, 0, depth);
        device.ImmediateEnd();
    }
} // namespace

// Mixes a and b by a weight clamped to 0..1, so 1.5 counts as 1. Returns false before drawing
// anything if a texture, the material or the device is missing.
bool BlendCubemaps(RenderTexture* a, RenderTexture* b, RenderTexture* target, float weight)
{
    Material* material = CachedMaterial(s_BlendMaterial, "Hidden/CubeBlend");
    if (material == nullptr || a == nullptr || b == nullptr || target == nullptr || !HasGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    // Scopes close in reverse order, so the matrix scope ends while the frame is still open.
    ScopedDeviceFrame frame(device);
    ScopedDeviceMatrices matrices(device);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    ShaderPropertySheet sheet(kMemTempAlloc);
    const float t = std::clamp(weight, 0.0f, 1.0f);
    if (target->GetDimension() != kTexDimCUBE)
    {
        // A card probe's capture is flat: six cube faces drawn into it from a cube sampler
        // read nothing, so the probe's texture stayed black. The flat pass mixes level 0 and
        // the target's own levels are made from it (the capture's levels were never filtered).
        CubemapPassState state{material, kCubeBlendPassFlat, &sheet};
        SetCubeTexture(sheet, Names().texA, *a);
        SetCubeTexture(sheet, Names().texB, *b);
        sheet.SetFloat(Names().value, t);
        sheet.SetFloat(Names().level, 0.0f);
        DrawFlatBlendQuad(device, state, *target, kFirstFaceDepth);
        // The target is released before its lower levels are generated from level 0.
        RenderTexture::SetActive(nullptr);
        if (BlendsEveryLevel(*target))
            target->GenerateMips();
        return true;
    }
    CubemapPassState state{material, kCubeBlendPassCube, &sheet};
    const int side = target->GetRenderTextureDesc().width;
    const bool mips = BlendsEveryLevel(*target);
    // A side of 4 gives levels 0, 1 and 2, and stops at 3 because 4 >> 3 is 0. Each level reads
    // the same level of both sources. Without levels to fill by hand, the loop ends after level 0.
    for (int level = 0; (side >> level) > 0; ++level)
    {
        for (int face = 0; face < 6; ++face)
        {
            SetCubeTexture(sheet, Names().texA, *a);
            SetCubeTexture(sheet, Names().texB, *b);
            sheet.SetFloat(Names().value, t);
            sheet.SetFloat(Names().level, float(level));
            DrawCubemapFace(device, state, *target, level, face, kFirstFaceDepth);
        }
        if (!mips)
            break;
    }
    RenderTexture::SetActive(nullptr);
    return true;
}

// Picks the scratch level that a finished level is copied from. The result is a piecewise linear
// log2 of i, less 1. For side 128 and level 3, i is 256 * 0.5^1.9, about 68.6, so j is 6 and the
// result 5 + 4.6 / 64, about 5.07. Level 6 gives exactly 7, the value also returned for levels one
// texel wide or smaller.
float CubemapFinishSourceLevel(int side, int level)
{
    if ((side >> level) <= 1)
        return 7.0f;
    // Small cubes give an I below 1, whose level search would leave 8..0.
    const float i = std::max(1.0f, 2.0f * float(side) * std::pow(float(level) / 6.0f, 1.9f));
    int j = 8;
    while (j > 0 && float(1 << j) > i)
        --j;
    const float power = float(1 << j);
    // The clamp matters at both ends: i = 1 would give -1, and side 1024 at level 6 would give 14.
    return std::clamp(float(j - 1) + (i - power) / power, 0.0f, 8.0f);
}

// Lists the draws in the order they must run. Blurred odd levels go to the scratch texture and
// even ones to the cubemap, each made from the level above it in the other texture, so with two
// textures no draw reads what it writes.
void PlanCubemapConvolution(int side, bool sameTexture, const CubemapConvolutionArgs& args,
                            CubemapConvolutionPlan& plan)
{
    plan = CubemapConvolutionPlan();
    const int faceMask = args.faceMask & 63;
    const bool lastFace = (faceMask & 32) != 0;
    // A negative last level means no upper limit.
    const auto inRange = [&](int level)
    { return level >= args.firstLevel && (args.lastLevel < 0 || level <= args.lastLevel); };
    const int n = std::max(side, 0);
    bool lastReached = false;
    // The texel size for level 1, doubled with each level: side 128 gives 1/64, then 1/32. Sides
    // below 2 never enter the loop.
    float texel = n >= 2 ? 1.0f / float(n >> 1) : 1.0f;
    for (int i = 1; (n >> i) >= 1; ++i, texel *= 2.0f)
    {
        const bool odd = (i & 1) != 0;
        // With a first level of 4, its blur reads level 3 from the scratch texture, where nothing
        // has been drawn yet, so level 3 is copied there first. An odd first level reads the
        // cubemap and needs no copy.
        if (inRange(i))
            plan.draws.push_back({kCubemapFilterBlur, !odd, odd, i, float(i - 1), texel});
        else if (i == args.firstLevel - 1 && odd && !sameTexture && !args.skipInitialCopy)
            plan.draws.push_back({kCubemapFilterCopy, false, true, i, float(args.firstLevel - 1), 0.0f});
        if ((n >> i) == 1)
            lastReached = true;
    }
    if (lastReached && args.finish)
    {
        // Fills in the levels that exist only in the cubemap, so the scratch texture holds the
        // full chain before the copies back begin.
        for (int j = 0; (n >> j) >= 1; ++j)
            if (j < args.firstLevel || (j & 1) == 0)
                plan.draws.push_back({kCubemapFilterCopy, false, true, j, float(j), 0.0f});
        // The index of the first copy back. These copies read fractional levels, so the scratch
        // texture must mix neighbouring levels from here on.
        plan.scratchTrilinearFrom = int(plan.draws.size());
        for (int k = 1; (n >> k) >= 1; ++k)
            plan.draws.push_back({kCubemapFilterCopy, true, false, k, CubemapFinishSourceLevel(n, k), 0.0f});
        plan.result = lastFace ? 1 : 0;
    }
    else if (!sameTexture && n >= 2)
    {
        // Without the finishing step only the blurred odd levels have to return to the cubemap.
        // For side 128 and the full range these are 1, 3, 5 and 7. The last is one texel wide, so
        // the result is 1 if the sixth face is included.
        int lastSize = 0;
        for (int i = 1; (n >> i) >= 1; i += 2)
            if (inRange(i))
            {
                plan.draws.push_back({kCubemapFilterCopy, true, false, i, float(i), 0.0f});
                lastSize = n >> i;
            }
        plan.result = lastSize == 1 && lastFace ? 1 : 0;
    }
    // With no face selected there is nothing to draw, and -1 matches no draw index.
    if (faceMask == 0)
    {
        plan.draws.clear();
        plan.scratchTrilinearFrom = -1;
    }
}

// Returns -1 without drawing if something needed is missing, otherwise the plan's result. Passing
// the same texture twice is how a caller asks for filtering in place.
int ConvolveCubemapMips(RenderTexture* cubemap, RenderTexture* scratch, const CubemapConvolutionArgs& args)
{
    Material* copy = CachedMaterial(s_CopyMaterial, "Hidden/CubeCopy");
    Material* blur = CachedMaterial(s_BlurMaterial, "Hidden/CubeBlur");
    if (cubemap == nullptr || scratch == nullptr || copy == nullptr || blur == nullptr || !HasGfxDevice())
        return -1;
    CubemapConvolutionPlan plan;
    PlanCubemapConvolution(cubemap->GetRenderTextureDesc().width, cubemap == scratch, args, plan);
    // Point filtering keeps each blur to the one source level it names.
    cubemap->SetFilterMode(kFilterPoint);
    scratch->SetFilterMode(kFilterPoint);
    GfxDevice& device = GetGfxDevice();
    ScopedDeviceFrame frame(device);
    ScopedDeviceMatrices matrices(device);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    ShaderPropertySheet sheet(kMemTempAlloc);
    float depth = kFirstFaceDepth;
    for (size_t d = 0; d < plan.draws.size(); ++d)
    {
        if (int(d) == plan.scratchTrilinearFrom)
            scratch->SetFilterMode(kFilterTrilinear);
        const CubemapFilterDraw& draw = plan.draws[d];
        RenderTexture& source = draw.sourceIsScratch ? *scratch : *cubemap;
        RenderTexture& target = draw.targetIsScratch ? *scratch : *cubemap;
        CubemapPassState state{draw.pass == kCubemapFilterBlur ? blur : copy, 0, &sheet};
        for (int face = 0; face < 6; ++face)
        {
            if ((args.faceMask & (1 << face)) == 0)
                continue;
            SetCubeTexture(sheet, Names().mainTex, source);
            sheet.SetFloat(Names().level, draw.sourceLevel);
            if (draw.pass == kCubemapFilterBlur)
            {
                sheet.SetFloat(Names().texel, draw.texel);
                sheet.SetFloat(Names().scale, 1.0f);
                sheet.SetFloat(Names().radius, 3.0f);
            }
            DrawCubemapFace(device, state, target, draw.targetLevel, face, depth);
            // Lowered only for faces that are drawn, and carried on across draws, so each quad
            // lies one step nearer than the one before.
            depth -= kFaceDepthStep;
        }
    }
    RenderTexture::SetActive(nullptr);
    // With any other result the cubemap keeps the point filtering set above.
    if (plan.result == 1)
        cubemap->SetFilterMode(kFilterTrilinear);
    return plan.result;
}
