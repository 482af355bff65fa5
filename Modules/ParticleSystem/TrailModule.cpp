/*
 * Holds the trail settings and runs the step that ages and extends each particle's ring of past
 * positions. UpdateTrailRange first advances trailTime and drops old points, then appends new ones
 * stamped with that same clock. Both halves test usesTrails but neither enabled nor mode, so the
 * caller decides when the pass applies. Transfer links to it through trailsNeedReset, which the
 * next expiry pass consumes.
 */
#include "Modules/ParticleSystem/TrailModule.h"

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

TrailModule::TrailModule(MemLabelId label)
    : ParticleSystemModule(label), lifetime(label), colorOverLifetime(label), widthOverTrail(label),
      colorOverTrail(label)
{
    ResetToDefaults();
}

void TrailModule::ResetToDefaults()
{
    enabled = false;
    mode = TrailMode::PerParticle;
    ratio = 1.0f;
    lifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = TrailTextureMode::Stretch;
    ribbonCount = 1;
    shadowBias = 0.5f;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = false;
    splitSubEmitterRibbons = false;
    attachRibbonsToTransform = false;
    colorOverLifetime.ResetColors(MinMaxGradientMode::Color);
    widthOverTrail.Reset(MinMaxCurveMode::Constant, 1.0f);
    colorOverTrail.ResetColors(MinMaxGradientMode::Color);
    trailsNeedReset = false;
    trailTime = 0.0f;
}

template <class TransferFunction> void TrailModule::Transfer(TransferFunction& transfer)
{
    // Taken before any field is read, so the comparison at the end sees the values the existing
    // points were recorded under.
    const TrailMode oldMode = mode;
    const bool oldWorldSpace = worldSpace;
    ParticleSystemModule::Transfer(transfer);
    int32_t storedMode = int32_t(mode);
    transfer.Transfer(storedMode, "mode");
    // Clamped as an integer before the cast, so the enum never holds an undeclared value: a stored
    // 5 becomes Ribbon.
    mode = TrailMode(std::clamp(storedMode, 0, 1));
    TransferClamped01Float(ratio, "ratio", transfer);
    TransferClampedCurve(lifetime, "lifetime", ClampScalars_0_1, transfer);
    TransferNonNegativeFloat(minVertexDistance, "minVertexDistance", transfer);
    int32_t storedTextureMode = int32_t(textureMode);
    transfer.Transfer(storedTextureMode, "textureMode");
    textureMode = TrailTextureMode(std::clamp(storedTextureMode, 0, 3));
    transfer.Transfer(ribbonCount, "ribbonCount");
    ribbonCount = std::max(ribbonCount, 1);
    TransferNonNegativeFloat(shadowBias, "shadowBias", transfer);
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Transfer(splitSubEmitterRibbons, "splitSubEmitterRibbons");
    transfer.Transfer(attachRibbonsToTransform, "attachRibbonsToTransform");
    // Pads after the eight one-byte flags so that the gradient starts aligned; the order of these
    // calls is the stored layout.
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    Transfer_NonNegative(widthOverTrail, "widthOverTrail", transfer);
    transfer.Transfer(colorOverTrail, "colorOverTrail");
    // Only ever sets the flag, so a reset still pending from an earlier transfer survives one that
    // changes nothing.
    if (mode != oldMode || worldSpace != oldWorldSpace)
        trailsNeedReset = true;
}

INSTANTIATE_TEMPLATE_TRANSFER(TrailModule)

bool TrailModule::ParticleHasTrail(uint32_t randomSeed) const
{
    // The first test matters at ratio 0, where a draw of exactly 0 would still pass the <=
    // comparison.
    return ratio > 0.0f && ParticleRandom01(randomSeed, kTrailChoiceSeedOffset) <= ratio;
}

float TrailModule::EvaluateTrailLifetime(const ParticleSystemParticles& p, size_t i) const
{
    const float t = p.agePercent[i] * 0.01f;
    float value = lifetime.Evaluate(t, ParticleRandom01(p.randomSeed[i], kTrailLifetimeSeedOffset));
    if (sizeAffectsLifetime)
    {
        const bool current = p.usesCurrentSize;
        float size = current ? p.sizeX[i] : p.startSizeX[i];
        if (p.uses3DSize)
            size = std::max({size, current ? p.sizeY[i] : p.startSizeY[i], current ? p.sizeZ[i] : p.startSizeZ[i]});
        value *= size;
    }
    // Dividing by the inverse start lifetime turns the fraction into seconds: 0.5 / 0.25 gives 2,
    // or 6 with a largest size of 3.
    return value / p.invStartLifetime[i];
}

void TrailModule::UpdateTrailRange(ParticleSystemParticles& p, size_t begin, size_t end, float deltaTime,
                                   bool simulatesInWorld, const Matrix4x4f& localToWorld)
{
    // Expiry goes first so that a ring it empties can take a fresh point in the same update.
    ExpireTrailPoints(p, begin, end, deltaTime);
    AddTrailPoints(p, begin, end, simulatesInWorld, localToWorld);
}

void TrailModule::ExpireTrailPoints(ParticleSystemParticles& p, size_t begin, size_t end, float deltaTime)
{
    if (!p.usesTrails)
        return;
    ParticleTrails& trails = p.trails;
    if (trailsNeedReset)
    {
        // Clears the rings of the whole buffer, not just those in [begin, end).
        trails.ResetRings();
        trailsNeedReset = false;
    }
    // Advances once per call whatever the range, so one step must be one call.
    trailTime += deltaTime;
    end = std::min(end, p.array_size());
    for (size_t i = begin; i < end; ++i)
    {
        if (trails.count[i] == 0)
            continue;
        const float life = EvaluateTrailLifetime(p, i);
        // The oldest point stays until the one after it expires.
        while (trails.count[i] >= 2 && trailTime > life + trails.At(i, 1).time)
            trails.PopOldest(i);
        // A sole remaining point has no successor and goes by its own stamp. With stamps 0 and 0.2
        // and a life of 0.5, both points go in the first update past 0.7.
        if (trails.count[i] == 1 && trailTime > life + trails.At(i, 0).time)
            trails.PopOldest(i);
    }
}

void TrailModule::AddTrailPoints(ParticleSystemParticles& p, size_t begin, size_t end, bool simulatesInWorld,
                                 const Matrix4x4f& localToWorld)
{
    if (!p.usesTrails)
        return;
    ParticleTrails& trails = p.trails;
    end = std::min(end, p.array_size());
    const bool toWorld = worldSpace && !simulatesInWorld;
    const float minDistanceSq = minVertexDistance * minVertexDistance;
    for (size_t i = begin; i < end; ++i)
    {
        // A particle past its life gains no points, so its trail can run out.
        if (!ParticleHasTrail(p.randomSeed[i]) || p.agePercent[i] >= 100.0f)
            continue;
        Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
        // Converted before the distance test, which needs both positions in the same space.
        if (toWorld)
            position = localToWorld.MultiplyPoint3(position);
        if (trails.count[i] > 0)
        {
            const ParticleTrailPosition& newest = trails.Newest(i);
            const float dx = position.x - newest.x, dy = position.y - newest.y, dz = position.z - newest.z;
            // Equality also skips, so a resting particle adds no duplicates even with a minimum
            // distance of 0.
            if (dx * dx + dy * dy + dz * dz <= minDistanceSq)
                continue;
        }
        // Capacity is shared by all particles, so one full ring doubles every ring; growing before
        // the append keeps the oldest point from being lost.
        if (trails.IsFull(i))
            trails.Resize(trails.GetParticleCapacity(), int64_t(trails.maxPositions * 2));
        trails.Append(i, ParticleTrailPosition{position.x, position.y, position.z, trailTime});
    }
}
