/*
 * Turns particle trails into vertex data in two stages. CollectParticleTrails reads the particle
 * arrays and fills a ParticleTrailJobData with points, either as one strip per particle or as
 * ribbons threaded through many particles. GenerateParticleTrailGeometry later works from that job
 * data alone and writes the vertices. The points of all strips lie in one flat array, and a strip
 * is a first index and a count into it. A strip of k points takes 2k + 2 vertices, a size that the
 * counting, the reserve and the writing must agree on.
 */
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"

#include "Modules/ParticleSystem/InitialModule.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Graphics/LineBuilder.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // One particle seed feeds three separate random picks. Adding a different offset for each
    // keeps them from being the same number, while a given seed still yields the same picks on
    // every call. The unsigned sum may wrap.
    constexpr uint32_t kTrailWidthSeedOffset = uint32_t(-19123109);
    constexpr uint32_t kTrailLifetimeColorSeedOffset = 1494990940u;
    constexpr uint32_t kTrailColorSeedOffset = 1827843104u;
    constexpr uint32_t kTrailFillerColor = 0xFFFFFFFFu;

    // Red goes in the lowest byte, the order MultiplyParticleColors needs so that equal channels
    // meet.
    uint32_t PackTrailColor(const ColorRGBA32& c)
    {
        return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24);
    }

    // The size term of a particle's width: its size, or the root of its axes' product.
    float TrailSizeTerm(const ParticleSystemParticles& p, size_t i, bool meshMode)
    {
        const bool current = p.usesCurrentSize;
        const float x = current ? p.sizeX[i] : p.startSizeX[i];
        if (!p.uses3DSize)
            return x;
        const float y = current ? p.sizeY[i] : p.startSizeY[i];
        // Outside mesh mode the third axis is ignored: sizes 4 and 1 give 2. The absolute value
        // keeps a negative size from turning the root into NaN.
        if (!meshMode)
            return std::sqrt(std::fabs(x * y));
        const float z = current ? p.sizeZ[i] : p.startSizeZ[i];
        return std::cbrt(std::fabs(x * y * z));
    }

    // The attributes every point of particle i carries: its width factor, its trail colour
    // (its drawn colour, or white, times the trail's colour over lifetime) and randoms.
    ParticleTrailPoint ComputeTrailParticleAttributes(const TrailModule& trail, const ParticleSystemParticles& p,
                                                      size_t i, float width, const uint32_t* drawnColors)
    {
        ParticleTrailPoint a;
        // A placeholder: both collectors set the position before they push the point.
        a.position = Vector3f(0.0f, 0.0f, 0.0f);
        const uint32_t seed = p.randomSeed[i];
        a.width = width;
        a.widthRandom = RandomFromSeed(seed + kTrailWidthSeedOffset);
        // drawnColors is indexed like the particles, so when given it needs an entry for each of
        // them.
        const uint32_t drawn = drawnColors != nullptr ? drawnColors[i] : p.color[i];
        const uint32_t base = trail.inheritParticleColor ? drawn : kTrailFillerColor;
        // The age can exceed 100 for a particle kept for its trail, so an age of 250 percent is
        // read at the end of the gradient, 1.
        const float age = std::clamp(p.agePercent[i] * 0.01f, 0.0f, 1.0f);
        const ColorRGBA32 overLifetime =
            trail.colorOverLifetime.Evaluate(age, RandomFromSeed(seed + kTrailLifetimeColorSeedOffset));
        a.color = MultiplyParticleColors(base, PackTrailColor(overLifetime));
        a.colorRandom = RandomFromSeed(seed + kTrailColorSeedOffset);
        return a;
    }

    // Emits n + 1 points for a particle with n records: the particle itself, then the records from
    // newest to oldest. A particle without records gets no strip.
    void CollectPerParticleTrails(const TrailModule& trail, const ParticleSystemParticles& p,
                                  const ParticleTrailCollectParams& params, float scaleFactor,
                                  ParticleTrailJobData& out)
    {
        if (!p.usesTrails)
            return;
        const ParticleTrails& trails = p.trails;
        // Records already in world space are used as they are, while the particle's own position
        // still goes through particleToVertex.
        const bool pointsInWorld = trail.PointsInWorld(params.simulatesInWorld);
        const Matrix4x4f& pointsToVertex = pointsInWorld ? Matrix4x4f::identity : params.particleToVertex;
        const size_t count = std::min(p.array_size(), size_t(trails.count.size()));
        for (size_t i = 0; i < count; ++i)
        {
            const uint64_t n = trails.count[i];
            if (n == 0)
                continue;
            const float sizeTerm = trail.sizeAffectsWidth ? TrailSizeTerm(p, i, params.meshMode) : 1.0f;
            ParticleTrailPoint point =
                ComputeTrailParticleAttributes(trail, p, i, sizeTerm * scaleFactor, params.drawnColors);
            // The first index is taken before any point is pushed, so it names the point about to
            // be added.
            ParticleTrailStrip strip{uint32_t(out.points.size()), uint32_t(n + 1)};
            // Point 0 is the particle itself. A world-space trail of a local system holds a
            // particle kept only for its trail at its newest point: the particle's own place
            // would go on following the system's transform.
            const Vector3f current(p.positionX[i], p.positionY[i], p.positionZ[i]);
            if (pointsInWorld && p.agePercent[i] > 100.0f)
            {
                const ParticleTrailPosition& newest = trails.Newest(i);
                point.position = pointsToVertex.MultiplyPoint3(Vector3f(newest.x, newest.y, newest.z));
            }
            else
                point.position = params.particleToVertex.MultiplyPoint3(current);
            out.points.push_back(point);
            // Testing before decrementing visits n - 1 down to 0 without wrapping the unsigned
            // counter.
            for (uint64_t k = n; k-- > 0;)
            {
                const ParticleTrailPosition& record = trails.At(i, k);
                point.position = pointsToVertex.MultiplyPoint3(Vector3f(record.x, record.y, record.z));
                out.points.push_back(point);
            }
            // The end of the trail slides towards the next point as its time runs out.
            if (n >= 2)
            {
                const ParticleTrailPosition& oldest = trails.At(i, 0);
                const ParticleTrailPosition& next = trails.At(i, 1);
                // c is the moment before which records have expired. With trailTime 7.5, a
                // lifetime of 5 and the two oldest records at 2 and 3, c is 2.5 and f is 0.5, so
                // the end sits halfway between them. Without the slide the tail would jump a whole
                // segment whenever a record is dropped.
                const float c = trail.trailTime - trail.EvaluateTrailLifetime(p, i);
                const float span = next.time - oldest.time;
                const float f = span > 0.0f ? std::clamp((c - oldest.time) / span, 0.0f, 1.0f) : 0.0f;
                // This reference into the array holds only while nothing is pushed.
                Vector3f& end = out.points.back().position;
                const Vector3f towards = pointsToVertex.MultiplyPoint3(Vector3f(next.x, next.y, next.z));
                end = end + (towards - end) * f;
            }
            out.strips.push_back(strip);
        }
    }

    // Sorts the particles, then deals them out in turn: with 5 particles and 2 ribbons, ribbon 0
    // takes sorted places 0, 2 and 4, and ribbon 1 takes 1 and 3.
    void CollectRibbons(const TrailModule& trail, const ParticleSystemParticles& p,
                        const ParticleTrailCollectParams& params, float scaleFactor, ParticleTrailJobData& out)
    {
        const size_t count = p.array_size();
        if (count == 0)
            return;
        const bool split = trail.splitSubEmitterRibbons;
        const bool grouped = split && p.usesRibbonGroup;
        // Groups in descending order, oldest first within a group (descending age in seconds).
        std::vector<std::pair<uint64_t, uint32_t>> keys(count);
        for (size_t i = 0; i < count; ++i)
        {
            // Percent over inverse lifetime is a hundred times the age in seconds, which leaves
            // the order unchanged. A zero inverse lifetime counts as age 0.
            const float age = p.invStartLifetime[i] > 0.0f ? p.agePercent[i] / p.invStartLifetime[i] : 0.0f;
            uint32_t bits;
            // The bits of non-negative floats sort like unsigned integers, so group and age fit
            // one 64-bit key. This relies on the age not being negative.
            std::memcpy(&bits, &age, sizeof bits);
            const uint64_t group = grouped ? p.ribbonGroup[i] : 0u;
            keys[i] = {(group << 32) | bits, uint32_t(i)};
        }
        // Equal keys fall back to the lower index, because std::sort does not keep the order of
        // ties.
        std::sort(keys.begin(), keys.end(),
                  [](const auto& a, const auto& b)
                  { return a.first != b.first ? a.first > b.first : a.second < b.second; });
        const auto groupAt = [&](size_t s) { return uint32_t(keys[s].first >> 32); };
        // At least one ribbon is required, since this is also the step of the loop below, which a
        // zero would stall.
        const size_t ribbons = size_t(std::max(trail.ribbonCount, 1));
        // Needs a point already pushed for this strip, as the transform point borrows the
        // attributes of the last one. systemPosition is not transformed here, so it must be in the
        // same space as the finished points.
        const auto closeStrip = [&](ParticleTrailStrip strip)
        {
            if (trail.attachRibbonsToTransform)
            {
                ParticleTrailPoint last = out.points.back();
                last.position = params.systemPosition;
                out.points.push_back(last);
            }
            strip.pointCount = uint32_t(out.points.size()) - strip.firstPoint;
            out.strips.push_back(strip);
        };
        for (size_t r = 0; r < ribbons && r < count; ++r)
        {
            ParticleTrailStrip strip{uint32_t(out.points.size()), 0};
            // The previous particle of this ribbon is at s - ribbons, not s - 1. The test against
            // r keeps that subtraction from wrapping at the first particle.
            for (size_t s = r; s < count; s += ribbons)
            {
                // A ribbon never joins the particles of two parents.
                if (s != r && groupAt(s) != groupAt(s - ribbons))
                {
                    closeStrip(strip);
                    strip = ParticleTrailStrip{uint32_t(out.points.size()), 0};
                }
                const size_t i = keys[s].second;
                // Each point is as wide as its own particle: a ribbon through shrinking
                // particles narrows with them.
                const float sizeTerm = trail.sizeAffectsWidth ? TrailSizeTerm(p, i, params.meshMode) : 1.0f;
                ParticleTrailPoint point =
                    ComputeTrailParticleAttributes(trail, p, i, sizeTerm * scaleFactor, params.drawnColors);
                point.position =
                    params.particleToVertex.MultiplyPoint3(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]));
                out.points.push_back(point);
            }
            closeStrip(strip);
        }
        if (split)
        {
            // Twice what the ribbons would take unsplit: 2 per particle, 2 per ribbon and 2
            // more per ribbon for the transform point.
            const uint64_t strips = std::min<uint64_t>(count, ribbons);
            // For 10 particles and 2 attached ribbons this is 20 + 8 = 28, and the reserve becomes
            // 56.
            const uint64_t unsplit = 2ull * count + 2ull * strips * (trail.attachRibbonsToTransform ? 2u : 1u);
            out.reservedVertexCount = uint32_t(std::min<uint64_t>(2ull * unsplit, UINT32_MAX));
        }
    }

    uint32_t TrailColorOffset(bool lightingData)
    {
        // Must match the layout BuildLine writes and the strides in GetParticleTrailVertexStride.
        return lightingData ? 40u : 12u;
    }
} // namespace

// Multiplies channel by channel as (x * (y + 1)) >> 8. A channel of 255 on either side leaves the
// other unchanged and 0 gives 0, but rounding down makes the order matter: 254 by 1 gives 1, while
// 1 by 254 gives 0.
uint32_t MultiplyParticleColors(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t x = (a >> shift) & 0xFFu, y = (b >> shift) & 0xFFu;
        r |= ((x * (y + 1u)) >> 8) << shift;
    }
    return r;
}

// One width for the whole system, built like TrailSizeTerm but from the start size ranges instead
// of a particle. The transform's scale is not included.
float TrailNominalWidth(const TrailModule& trail, const InitialModule& initial, bool threeSizeAxes, bool meshMode)
{
    if (!trail.sizeAffectsWidth)
        return 1.0f;
    const float x = initial.startSize.GetValueRange().y;
    if (!threeSizeAxes)
        return x;
    const float y = initial.startSizeY.GetValueRange().y;
    if (!meshMode)
        return std::sqrt(x * y);
    return std::cbrt(x * y * initial.startSizeZ.GetValueRange().y);
}

// The camera fields and the depth offset of the job data are not set here, yet
// GenerateParticleTrailGeometry reads them, so they have to be filled separately.
void CollectParticleTrails(const TrailModule& trail, const ParticleSystemParticles& particles,
                           const ParticleTrailCollectParams& params, ParticleTrailJobData& out)
{
    out.points.clear();
    out.strips.clear();
    out.widthOverTrail = trail.widthOverTrail;
    out.colorOverTrail = trail.colorOverTrail;
    out.textureMode = trail.textureMode;
    out.lightingData = trail.generateLightingData;
    // Split ribbons alone set a reserve, so a value left from earlier use would inflate the vertex
    // count.
    out.reservedVertexCount = 0;
    // The three axes become one factor: a scale of 1, 2, 4 gives 2. Mirrored axes count by their
    // size, and one zero axis brings the width to 0.
    const float scaleFactor = std::cbrt(std::fabs(params.scale.x * params.scale.y * params.scale.z));
    if (trail.mode == TrailMode::PerParticle)
        CollectPerParticleTrails(trail, particles, params, scaleFactor, out);
    else
        CollectRibbons(trail, particles, params, scaleFactor, out);
}

uint32_t GetParticleTrailVertexCount(const ParticleTrailJobData& input)
{
    // Summed in 64 bits so that the clamp below sees the true total. Strips of 3 and 5 points need
    // 8 + 12 = 20, and a reserve of 56 would raise that to 56.
    uint64_t total = 0;
    for (const ParticleTrailStrip& strip : input.strips)
        total += 2ull * strip.pointCount + 2ull;
    // Many parents can split the ribbons into more strips than the reserve allows for.
    total = std::max<uint64_t>(total, input.reservedVertexCount);
    return uint32_t(std::min<uint64_t>(total, UINT32_MAX));
}

uint32_t GetParticleTrailVertexStride(const ParticleTrailJobData& input)
{
    return input.lightingData ? 52u : 24u;
}

// The buffer must hold GetParticleTrailVertexCount times the stride in bytes, for this same input;
// the whole range is written.
void GenerateParticleTrailGeometry(const ParticleTrailJobData& input, uint8_t* vertices)
{
    const uint32_t stride = GetParticleTrailVertexStride(input);
    const uint32_t colorOffset = TrailColorOffset(input.lightingData);
    LineParameters* line = LineParameters::Create(kMemParticles);
    line->Reset();
    line->textureMode = int32_t(input.textureMode);
    line->generateLightingData = input.lightingData;
    const bool perSegment = input.textureMode == TrailTextureMode::DistributePerSegment ||
                            input.textureMode == TrailTextureMode::RepeatPerSegment;
    std::vector<Vector3f> positions;
    std::vector<float> widths;
    std::vector<float> along;
    uint8_t* cursor = vertices;
    for (const ParticleTrailStrip& strip : input.strips)
    {
        const uint32_t k = strip.pointCount;
        const ParticleTrailPoint* points = input.points.data() + strip.firstPoint;
        if (k < 2)
        {
            // A filler strip keeps the range's layout: the camera's position, white, uv 0.
            std::memset(cursor, 0, size_t(2 * k + 2) * stride);
            for (uint32_t v = 0; v < 2 * k + 2; ++v)
            {
                uint8_t* vertex = cursor + size_t(v) * stride;
                std::memcpy(vertex, &input.cameraPosition, sizeof(Vector3f));
                std::memcpy(vertex + colorOffset, &kTrailFillerColor, 4);
            }
            cursor += size_t(2 * k + 2) * stride;
            continue;
        }
        positions.resize(k);
        widths.resize(k);
        along.resize(k);
        // Two passes are needed because the length is known only after the first. Points at
        // distances 0, 1 and 4 get t of 0, 0.25 and 1, or 0, 0.5 and 1 when spread per segment.
        float total = 0.0f;
        for (uint32_t j = 0; j < k; ++j)
        {
            positions[j] = points[j].position;
            if (j > 0)
                total += Magnitude(positions[j] - positions[j - 1]);
            along[j] = total;
        }
        for (uint32_t j = 0; j < k; ++j)
        {
            // k is at least 2 here, so k - 1 is not zero. A trail whose points all coincide gets t
            // = 0 throughout.
            float t = perSegment ? float(j) / float(k - 1) : (total > 0.0f ? along[j] / total : 0.0f);
            t = std::clamp(t, 0.0f, 1.0f);
            widths[j] = input.widthOverTrail.Evaluate(t, points[j].widthRandom) * points[j].width;
            along[j] = t;
        }
        // One vertex is left free in front for the copy made after the colours are set.
        uint8_t* first = cursor + stride;
        // A separate pointer goes to BuildLine, so first still marks the start of the strip if the
        // call advances it.
        uint8_t* built = first;
        BuildLine(built, *line, input.pointsToCamera, input.cameraToVertex, positions.data(), widths.data(), int(k),
                  false, input.depthOffset);
        // Each point's pair takes the point's colour along the trail.
        for (uint32_t j = 0; j < k; ++j)
        {
            const ColorRGBA32 overTrail = input.colorOverTrail.Evaluate(along[j], points[j].colorRandom);
            const uint32_t color = MultiplyParticleColors(points[j].color, PackTrailColor(overTrail));
            for (uint32_t side = 0; side < 2; ++side)
                std::memcpy(first + size_t(2 * j + side) * stride + colorOffset, &color, 4);
        }
        // Repeating the first and last vertices lets strips follow each other in one triangle
        // strip, joined by triangles without area. Two points give v0 v0 v1 v2 v3 v3. The copies
        // take whole vertices, so they must come after the colouring.
        std::memcpy(cursor, first, stride);
        std::memcpy(first + size_t(2 * k) * stride, first + size_t(2 * k - 1) * stride, stride);
        cursor += size_t(2 * k + 2) * stride;
    }
    const uint8_t* end = vertices + size_t(GetParticleTrailVertexCount(input)) * stride;
    // Whatever the reserve holds beyond the strips is zeroed, so those vertices coincide and draw
    // nothing.
    if (cursor < end)
        std::memset(cursor, 0, size_t(end - cursor));
    line->Release();
}
