#include "Runtime/Lighting/ForwardLightList.h"

#include "Runtime/Lighting/SphericalHarmonics.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr int kMaxVertexLights = 4;
    constexpr int kMaxVertexLitLights = 8;
    constexpr float kFadeScoreSpan = 1000.0f;

    float ForwardClamp01(float v)
    {
        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }

    // The fade of the light at list position k between its neighbours' scores; 1 when the
    // neighbours are too far apart to blend or k has no neighbour on both sides.
    bool ComputeBoundaryFade(const LightScore* list, int k, int walked, float& fade)
    {
        if (!(k > 0 && k < walked - 1))
            return false;
        const float span = list[k - 1].score - list[k + 1].score;
        if (!(span < kFadeScoreSpan))
            return false;
        fade = ForwardClamp01((list[k].score - list[k + 1].score) / (span + 0.001f));
        return true;
    }

    float ChannelValue(const Vector4f& v, int channel)
    {
        return (channel >= 0 && channel < 4) ? v[channel] : 1.0f;
    }
} // namespace

size_t ForwardLightList::GetRecordSize(uint32_t lightCount)
{
    const size_t raw = sizeof(ForwardLightList) + lightCount * (sizeof(const VisibleLight*) + sizeof(float));
    return (raw + alignof(ForwardLightList) - 1) & ~(alignof(ForwardLightList) - 1);
}

void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight)
{
    Vector3f direction;
    ColorRGBAf color;
    if (light.m_Type == kLightDirectional)
    {
        direction = -light.GetWorldForward();
        color = light.m_FinalColor;
    }
    else
    {
        const Vector3f d = light.GetWorldPosition() - bounds.GetCenter();
        const float lengthSq = Dot(d, d);
        direction = lengthSq > 1e-30f ? d / std::sqrt(lengthSq) : Vector3f(0.0f, 0.0f, 0.0f);
        const float e2 = Dot(bounds.GetExtent(), bounds.GetExtent());
        const float range = light.GetBoundingRange();
        const float r2 = range * range;
        float attenuation = 1.0f / (1.0f + 25.0f / r2 * std::max(lengthSq, e2));
        if (e2 > r2)
            attenuation *= r2 / e2;
        color = light.m_FinalColor * attenuation;
    }
    SHAddDirectionalLight(sh, direction, color * weight);
}

size_t BuildForwardLightList(dynamic_array<uint8_t>& buffer, const LightScore* sorted, size_t sortedCount,
                             const ForwardActiveLights& active, const ForwardRendererData& renderer,
                             const ShaderPropertySheet* sheet, bool filter, const ForwardLightSettings& settings,
                             float occlusionBias)
{
    const uint32_t flags = settings.flags;
    const bool vertexLit = (flags & kForwardVertexLit) != 0;
    const uint32_t mode = (flags & kForwardModeMask) >> kForwardModeShift;

    // 1. The pass may leave some lights out.
    dynamic_array<LightScore> filtered(kMemTempAlloc);
    const LightScore* list = sorted;
    int count = int(sortedCount);
    if (filter && !vertexLit)
    {
        filtered.reserve(sortedCount);
        for (size_t i = 0; i < sortedCount; ++i)
            if (!active.lights[sorted[i].index].excludeFromPass)
                filtered.push_back(sorted[i]);
        list = filtered.data();
        count = int(filtered.size());
    }

    // 2. Defaults.
    const VisibleLight* mainLight = nullptr;
    const VisibleLight* pixelLights[64];
    const VisibleLight* vertexLights[kMaxVertexLitLights + 1];
    dynamic_array<const VisibleLight*> extraPixelLights(kMemTempAlloc);
    int pixelCount = 0;
    int vertexCount = 0;
    float lastPixelFade = 1.0f;
    float lastVertexFade = 1.0f;
    SphericalHarmonicsL2 sh;

    auto addPixel = [&](const VisibleLight* light)
    {
        if (pixelCount < 64)
            pixelLights[pixelCount] = light;
        else
            extraPixelLights.push_back(light);
        ++pixelCount;
    };

    if (vertexLit)
    {
        // 3. The first eight lights in list order, no main light, no SH.
        vertexCount = std::min(count, kMaxVertexLitLights);
        for (int i = 0; i < vertexCount; ++i)
            vertexLights[i] = &active.lights[list[i].index];
    }
    else
    {
        // 4. The frame's main light, when this renderer's layer sees it and it has no cookie.
        const uint32_t layerBit = 1u << (renderer.layer & 31);
        if (active.hasMainLight && active.count > 0 && (active.lights[0].cullingMask & layerBit) != 0 &&
            !active.lights[0].hasCookie)
            mainLight = &active.lights[0];

        // 5. Ambient modes 0 and 1 start from the scene's ambient SH.
        if ((mode & 6u) == 0)
            sh = settings.ambientSH;

        // 6. Classify the lights.
        int boundaryPixel = -1;
        const int limit = settings.pixelLightLimit;
        const bool walk = (flags & kForwardNoAdditionalLights) == 0;
        if (walk)
            for (int i = 0; i < count; ++i)
            {
                const VisibleLight& light = active.lights[list[i].index];
                // The main light is never listed twice.
                if (&light == mainLight)
                    continue;
                if (mainLight == nullptr && light.type == kLightDirectional &&
                    light.renderMode != kLightRenderModeNotImportant && !light.hasCookie)
                {
                    mainLight = &light;
                    continue;
                }
                bool pixel = light.renderMode == kLightRenderModeImportant ||
                             (light.renderMode == kLightRenderModeAuto && pixelCount < limit);
                if (flags & kForwardNoPixelLights)
                    pixel = false;
                if (pixel)
                {
                    addPixel(&light);
                    if (pixelCount == limit && light.renderMode == kLightRenderModeAuto)
                        boundaryPixel = i;
                    continue;
                }
                if (flags & kForwardLightmapped)
                    continue;
                if (light.type == kLightDirectional || vertexCount == kMaxVertexLights)
                    AddLightToSH(renderer.worldBounds, *light.light, sh, 1.0f);
                else
                    vertexLights[vertexCount++] = &light;
            }

        // 7. The last pixel light fades into the next class.
        const int walked = walk ? count : 0;
        const int pixelBefore = pixelCount;
        const int vertexBefore = vertexCount;
        bool vertexFellOff = false;
        if (walk && ComputeBoundaryFade(list, boundaryPixel, walked, lastPixelFade) &&
            (flags & kForwardLightmapped) == 0)
        {
            const VisibleLight& faded = active.lights[list[boundaryPixel].index];
            if (faded.type == kLightDirectional)
                AddLightToSH(renderer.worldBounds, *faded.light, sh, 1.0f - lastPixelFade);
            else
            {
                vertexFellOff = vertexCount == kMaxVertexLights;
                const int moved = std::min(vertexCount, kMaxVertexLights - 1);
                for (int v = moved; v > 0; --v)
                    vertexLights[v] = vertexLights[v - 1];
                vertexLights[0] = &faded;
                vertexCount = moved + 1;
            }
        }

        // 8. The last vertex light fades out.
        if (walk && vertexCount > 0)
        {
            const int w = pixelBefore + vertexBefore - 1 - (vertexFellOff ? 1 : 0);
            ComputeBoundaryFade(list, w, walked, lastVertexFade);
        }
    }

    // 9. Probe lighting of modes 2-4.
    if (!vertexLit && mode >= 2 && mode <= 4 && renderer.probeSH != nullptr)
        SHAdd(sh, *renderer.probeSH);

    // Write the record.
    const uint32_t lightCount = uint32_t(pixelCount + vertexCount);
    const size_t offset = buffer.size();
    buffer.resize_uninitialized(offset + ForwardLightList::GetRecordSize(lightCount));
    ForwardLightList& out = *reinterpret_cast<ForwardLightList*>(buffer.data() + offset);
    out.mode = mode;
    out.mainLight = mainLight;
    out.mainLightOcclusion = 1.0f;
    out.pixelLightCount = uint32_t(pixelCount);
    out.vertexLightCount = uint32_t(vertexCount);
    out.lastPixelLightFade = lastPixelFade;
    out.lastVertexLightFade = lastVertexFade;
    const VisibleLight** lights = const_cast<const VisibleLight**>(out.GetLights());
    for (int i = 0; i < pixelCount; ++i)
        lights[i] = i < 64 ? pixelLights[i] : extraPixelLights[size_t(i - 64)];
    for (int i = 0; i < vertexCount; ++i)
        lights[pixelCount + i] = vertexLights[i];

    // 10. Shader SH vectors.
    if (vertexLit)
        for (Vector4f& v : out.shConstants)
            v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    else if (mode == 5)
    {
        for (int i = 0; i < 7; ++i)
            out.shConstants[i] =
                renderer.instanceSHConstants != nullptr ? renderer.instanceSHConstants[i] : Vector4f(0, 0, 0, 0);
    }
    else
        SHGetShaderConstants(sh, out.shConstants);

    // 11. Occlusion of every chosen light.
    float* occlusion = const_cast<float*>(out.GetLightOcclusion());
    for (uint32_t i = 0; i < lightCount; ++i)
        occlusion[i] = 1.0f;
    const Vector4f* occlusionSource = nullptr;
    Vector4f sheetOcclusion;
    if (sheet != nullptr && mode == 5)
    {
        static const FastPropertyName kProbesOcclusion("kolvi_ProbesOcclusion");
        const int index = sheet->FindPropertyIndex(kProbesOcclusion, kShaderPropVector);
        sheetOcclusion = index >= 0 ? sheet->GetVector(index) : Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        occlusionSource = &sheetOcclusion;
    }
    else if ((mode & 6u) != 0 && (settings.ambientFlags & 2u) != 0 && renderer.probeOcclusion != nullptr)
        occlusionSource = renderer.probeOcclusion;
    if (occlusionSource != nullptr)
    {
        auto value = [&](const VisibleLight* light)
        {
            const float v =
                light != nullptr ? ChannelValue(*occlusionSource, light->bakingOutput.occlusionMaskChannel) : 1.0f;
            return ForwardClamp01(v + occlusionBias);
        };
        out.mainLightOcclusion = value(mainLight);
        for (uint32_t i = 0; i < lightCount; ++i)
            occlusion[i] = value(lights[i]);
    }
    return offset;
}
