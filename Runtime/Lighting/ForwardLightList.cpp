/*
 * Picks the lights for one renderer and appends them, with their SH lighting and occlusion, as one
 * variable-length record to a byte buffer. BuildForwardLightList filters the sorted list, lets one
 * of two choosers fill a ForwardLightChoice, adds probe lighting, then sizes and writes the
 * record. The choice is scratch state for one call, and its counts fix the record's size, so
 * choosing must be finished before the buffer grows. Occlusion is written last, since it reads the
 * counts and light pointers back from the record.
 */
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
        // On false the output is untouched, so the 1 comes from the caller's initial value. A k of
        // -1, meaning no boundary, is refused here as well.
        if (!(k > 0 && k < walked - 1))
            return false;
        const float span = list[k - 1].score - list[k + 1].score;
        // Written negated so that a NaN span, as from two infinite scores, is refused too.
        if (!(span < kFadeScoreSpan))
            return false;
        // Scores 10, 4 and 2 give (4 - 2) / 8.001, about 0.25. The small addend keeps the divisor
        // above zero when all three scores are equal, which gives 0.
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
    // The total is rounded up so that a record appended behind this one starts aligned: with an
    // alignment of 8, 188 bytes become 195 & ~7 = 192.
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
        // A light at the centre of the bounds has no direction; zero avoids dividing by a zero
        // length.
        direction = lengthSq > 1e-30f ? d / std::sqrt(lengthSq) : Vector3f(0.0f, 0.0f, 0.0f);
        const float e2 = Dot(bounds.GetExtent(), bounds.GetExtent());
        const float range = light.GetBoundingRange();
        const float r2 = range * range;
        // The squared distance is not let below the bounds' squared half diagonal, so a light
        // inside a large object does not count at full strength. With range 10 and e2 = 4, a light
        // at the centre gets 1 / (1 + 0.25 * 4) = 0.5.
        float attenuation = 1.0f / (1.0f + 25.0f / r2 * std::max(lengthSq, e2));
        // Bounds larger than the light's range are dimmed further: r2 = 4 and e2 = 16 leave a
        // quarter.
        if (e2 > r2)
            attenuation *= r2 / e2;
        color = light.m_FinalColor * attenuation;
    }
    SHAddDirectionalLight(sh, direction, color * weight);
}

namespace
{
    // The lights one renderer's forward passes take, as the choice goes along.
    struct ForwardLightChoice
    {
        const VisibleLight* mainLight = nullptr;
        // Holds the first 64 pixel lights without an allocation; entries past the counts are
        // uninitialised, here and in vertexLights.
        const VisibleLight* pixelLights[64];
        const VisibleLight* vertexLights[kMaxVertexLitLights + 1];
        dynamic_array<const VisibleLight*> extraPixelLights{kMemTempAlloc};
        int pixelCount = 0;
        int vertexCount = 0;
        float lastPixelFade = 1.0f;
        float lastVertexFade = 1.0f;
        SphericalHarmonicsL2 sh;
        // sh is the settings' ambient SH as copied, nothing added since: its bytes are the
        // ambient's without comparing them.
        bool shIsAmbient = false;

        // The limit does not bound pixelCount, since important lights ignore it; the 65th light
        // goes to extraPixelLights[0]. The copy loop in BuildForwardLightList relies on the same
        // split at 64.
        void AddPixel(const VisibleLight* light)
        {
            if (pixelCount < 64)
                pixelLights[pixelCount] = light;
            else
                extraPixelLights.push_back(light);
            ++pixelCount;
        }
    };

    // Vertex-lit passes: the first eight lights in list order, no main light, no SH.
    void ChooseVertexLitLights(const LightScore* list, int count, const ForwardActiveLights& active,
                               ForwardLightChoice& choice)
    {
        choice.vertexCount = std::min(count, kMaxVertexLitLights);
        for (int i = 0; i < choice.vertexCount; ++i)
            choice.vertexLights[i] = &active.lights[list[i].index];
    }

    // The main light, then pixel lights up to the limit, vertex lights and the rest into
    // the SH. Returns the list position of the last pixel light taken by the limit (-1: none).
    int ClassifyForwardLights(const LightScore* list, int count, const ForwardActiveLights& active,
                              const ForwardRendererData& renderer, const ForwardLightSettings& settings,
                              ForwardLightChoice& choice)
    {
        const uint32_t flags = settings.flags;
        int boundaryPixel = -1;
        const int limit = settings.pixelLightLimit;
        for (int i = 0; i < count; ++i)
        {
            // Must stay a reference into active.lights: the address is compared with the main
            // light's and stored in the choice.
            const VisibleLight& light = active.lights[list[i].index];
            // The main light is never listed twice.
            if (&light == choice.mainLight)
                continue;
            // Reached when the frame's main light was refused or absent: the first fitting
            // directional light in the list takes its place. It does not count against the pixel
            // limit.
            if (choice.mainLight == nullptr && light.type == kLightDirectional &&
                light.renderMode != kLightRenderModeNotImportant && !light.hasCookie)
            {
                choice.mainLight = &light;
                continue;
            }
            // Important lights ignore the limit but do use up its slots. With a limit of 2,
            // important, auto, auto leaves the last one out, while auto, auto, important gives
            // three pixel lights.
            bool pixel = light.renderMode == kLightRenderModeImportant ||
                         (light.renderMode == kLightRenderModeAuto && choice.pixelCount < limit);
            if (flags & kForwardNoPixelLights)
                pixel = false;
            if (pixel)
            {
                choice.AddPixel(&light);
                // True at most once, when an auto light takes the last slot. If an important light
                // takes it, the result stays -1 and no pixel light fades.
                if (choice.pixelCount == limit && light.renderMode == kLightRenderModeAuto)
                    boundaryPixel = i;
                continue;
            }
            if (flags & kForwardLightmapped)
                continue;
            // Directional lights do not become vertex lights here, and a fifth local light finds
            // the four places taken; both go into the SH at full weight.
            if (light.type == kLightDirectional || choice.vertexCount == kMaxVertexLights)
            {
                AddLightToSH(renderer.worldBounds, *light.light, choice.sh, 1.0f);
                choice.shIsAmbient = false;
            }
            else
                choice.vertexLights[choice.vertexCount++] = &light;
        }
        return boundaryPixel;
    }

    // The last pixel light fades into the next class (the SH for a directional light, the
    // front of the vertex lights otherwise); then the last vertex light fades out.
    void FadeClassBoundaries(const LightScore* list, int count, int boundaryPixel, const ForwardActiveLights& active,
                             const ForwardRendererData& renderer, uint32_t flags, ForwardLightChoice& choice)
    {
        const int pixelBefore = choice.pixelCount;
        const int vertexBefore = choice.vertexCount;
        bool vertexFellOff = false;
        // The order of the operands matters: a lightmapped list still gets its lastPixelFade, and
        // just the move into the next class is skipped.
        if (ComputeBoundaryFade(list, boundaryPixel, count, choice.lastPixelFade) && (flags & kForwardLightmapped) == 0)
        {
            const VisibleLight& faded = active.lights[list[boundaryPixel].index];
            if (faded.type == kLightDirectional)
            {
                // The light stays a pixel light too; the SH gets the remaining share, 0.75 for a
                // fade of 0.25.
                AddLightToSH(renderer.worldBounds, *faded.light, choice.sh, 1.0f - choice.lastPixelFade);
                choice.shIsAmbient = false;
            }
            else
            {
                // A full set loses its last light: A B C D with P put in front becomes P A B C.
                vertexFellOff = choice.vertexCount == kMaxVertexLights;
                const int moved = std::min(choice.vertexCount, kMaxVertexLights - 1);
                for (int v = moved; v > 0; --v)
                    choice.vertexLights[v] = choice.vertexLights[v - 1];
                choice.vertexLights[0] = &faded;
                choice.vertexCount = moved + 1;
            }
        }
        if (choice.vertexCount > 0)
        {
            // Derives a list position from the counts before the insertion: 2 pixel and 4 vertex
            // lights give 5, or 4 when the fourth fell off. The inserted light adds nothing, being
            // counted in pixelBefore already.
            const int w = pixelBefore + vertexBefore - 1 - (vertexFellOff ? 1 : 0);
            ComputeBoundaryFade(list, w, count, choice.lastVertexFade);
        }
    }

    // Forward passes: the frame's main light when this renderer's layer sees it and it has
    // no cookie, the scene's ambient SH for ambient modes 0 and 1, then the light classes.
    void ChooseForwardLights(const LightScore* list, int count, const ForwardActiveLights& active,
                             const ForwardRendererData& renderer, const ForwardLightSettings& settings, uint32_t mode,
                             ForwardLightChoice& choice)
    {
        const uint32_t layerBit = 1u << (renderer.layer & 31);
        if (active.hasMainLight && active.count > 0 && (active.lights[0].cullingMask & layerBit) != 0 &&
            !active.lights[0].hasCookie)
            choice.mainLight = &active.lights[0];
        if ((mode & 6u) == 0)
        {
            choice.sh = settings.ambientSH;
            choice.shIsAmbient = true;
        }
        // The main light and the ambient SH are already set and remain.
        if ((settings.flags & kForwardNoAdditionalLights) != 0)
            return;
        const int boundaryPixel = ClassifyForwardLights(list, count, active, renderer, settings, choice);
        FadeClassBoundaries(list, count, boundaryPixel, active, renderer, settings.flags, choice);
    }

    // The shader's SH vectors: the instance's for mode 5, else the accumulated SH (for a
    // vertex-lit pass no lights and no ambient, only the probe's of modes 2-4).
    void WriteSHConstants(ForwardLightList& out, const ForwardLightChoice& choice, const ForwardRendererData& renderer,
                          const ForwardLightSettings& settings, uint32_t mode)
    {
        // Mode 5 ignores choice.sh. Otherwise the caller's ready vectors are copied when the SH
        // still equals the ambient; testing shIsAmbient first spares the byte comparison.
        if (mode == 5)
        {
            for (int i = 0; i < 7; ++i)
                out.shConstants[i] =
                    renderer.instanceSHConstants != nullptr ? renderer.instanceSHConstants[i] : Vector4f(0, 0, 0, 0);
        }
        else if (settings.ambientSHConstants != nullptr &&
                 (choice.shIsAmbient ||
                  std::memcmp(&choice.sh, &settings.ambientSH, sizeof(SphericalHarmonicsL2)) == 0))
            std::memcpy(out.shConstants, settings.ambientSHConstants, sizeof(out.shConstants));
        else
            SHGetShaderConstants(choice.sh, out.shConstants);
    }

    // The occlusion of every chosen light: the probes' occlusion (the sheet's for mode 5)
    // in the light's baked channel, plus the bias; 1 without an occlusion source.
    void WriteOcclusion(ForwardLightList& out, const ShaderPropertySheet* sheet, const ForwardRendererData& renderer,
                        const ForwardLightSettings& settings, uint32_t mode, float occlusionBias)
    {
        // Both counts and the light pointers must be in the record by now, as GetLightOcclusion
        // finds its array from the counts.
        const uint32_t lightCount = out.pixelLightCount + out.vertexLightCount;
        const VisibleLight* const* lights = out.GetLights();
        float* occlusion = const_cast<float*>(out.GetLightOcclusion());
        // The record's memory is uninitialised, so the early return below depends on these ones.
        for (uint32_t i = 0; i < lightCount; ++i)
            occlusion[i] = 1.0f;
        const Vector4f* occlusionSource = nullptr;
        Vector4f sheetOcclusion;
        // Mode 5 without a sheet goes on to the probe branch, because 5 & 6 is non-zero.
        if (sheet != nullptr && mode == 5)
        {
            static const FastPropertyName kProbesOcclusion("kolvi_ProbesOcclusion");
            const int index = sheet->FindPropertyIndex(kProbesOcclusion, kShaderPropVector);
            sheetOcclusion = index >= 0 ? sheet->GetVector(index) : Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
            occlusionSource = &sheetOcclusion;
        }
        else if ((mode & 6u) != 0 && (settings.ambientFlags & 2u) != 0 && renderer.probeOcclusion != nullptr)
            occlusionSource = renderer.probeOcclusion;
        if (occlusionSource == nullptr)
            return;
        auto value = [&](const VisibleLight* light)
        {
            // A missing main light and a light without a channel start from 1, and the bias
            // applies to them too: with -0.25 they end at 0.75.
            const float v =
                light != nullptr ? ChannelValue(*occlusionSource, light->bakingOutput.occlusionMaskChannel) : 1.0f;
            return ForwardClamp01(v + occlusionBias);
        };
        out.mainLightOcclusion = value(out.mainLight);
        for (uint32_t i = 0; i < lightCount; ++i)
            occlusion[i] = value(lights[i]);
    }
} // namespace

size_t BuildForwardLightList(dynamic_array<uint8_t>& buffer, const LightScore* sorted, size_t sortedCount,
                             const ForwardActiveLights& active, const ForwardRendererData& renderer,
                             const ShaderPropertySheet* sheet, bool filter, const ForwardLightSettings& settings,
                             float occlusionBias)
{
    const uint32_t flags = settings.flags;
    const bool vertexLit = (flags & kForwardVertexLit) != 0;
    // Flags 0x14 have bits 2 and 4 set: (0x14 & 0x1C) >> 2 = 5.
    const uint32_t mode = (flags & kForwardModeMask) >> kForwardModeShift;

    // The pass may leave some lights out.
    dynamic_array<LightScore> filtered(kMemTempAlloc);
    const LightScore* list = sorted;
    int count = int(sortedCount);
    if (filter && !vertexLit)
    {
        filtered.reserve(sortedCount);
        // Keeps the input's order, so the scores still fall along the list, as the fades need.
        for (size_t i = 0; i < sortedCount; ++i)
            if (!active.lights[sorted[i].index].excludeFromPass)
                filtered.push_back(sorted[i]);
        list = filtered.data();
        count = int(filtered.size());
    }

    ForwardLightChoice choice;
    if (vertexLit)
        ChooseVertexLitLights(list, count, active, choice);
    else
        ChooseForwardLights(list, count, active, renderer, settings, mode, choice);
    // Probe lighting of modes 2-4.
    if (mode >= 2 && mode <= 4 && renderer.probeSH != nullptr)
    {
        SHAdd(choice.sh, *renderer.probeSH);
        choice.shIsAmbient = false;
    }

    const uint32_t lightCount = uint32_t(choice.pixelCount + choice.vertexCount);
    // Returned as an offset, since a later append may move the buffer and the record with it.
    const size_t offset = buffer.size();
    // Nothing clears the new bytes, so the fields have to be assigned below.
    buffer.resize_uninitialized(offset + ForwardLightList::GetRecordSize(lightCount));
    ForwardLightList& out = *reinterpret_cast<ForwardLightList*>(buffer.data() + offset);
    out.mode = mode;
    out.mainLight = choice.mainLight;
    out.mainLightOcclusion = 1.0f;
    out.pixelLightCount = uint32_t(choice.pixelCount);
    out.vertexLightCount = uint32_t(choice.vertexCount);
    out.lastPixelLightFade = choice.lastPixelFade;
    out.lastVertexLightFade = choice.lastVertexFade;
    const VisibleLight** lights = const_cast<const VisibleLight**>(out.GetLights());
    // Pixel lights come first, then vertex lights, and the occlusion floats follow the same order.
    for (int i = 0; i < choice.pixelCount; ++i)
        lights[i] = i < 64 ? choice.pixelLights[i] : choice.extraPixelLights[size_t(i - 64)];
    for (int i = 0; i < choice.vertexCount; ++i)
        lights[choice.pixelCount + i] = choice.vertexLights[i];
    WriteSHConstants(out, choice, renderer, settings, mode);
    WriteOcclusion(out, sheet, renderer, settings, mode, occlusionBias);
    return offset;
}
