/*
 * Gives new particles their starting state and applies gravity at each step. InitParticles fills
 * slots the buffer already has, InitParticlesProcedural appends particles born some time ago, and
 * FillEmitParamsDefaults completes the records of a scripted emission. These three draw from one
 * shared generator, four lanes at a time, so the number and order of draws decide which value each
 * property gets. Update adds gravity to the velocities and zeroes the animated velocity, which
 * modules such as InheritVelocityModule then add to; it has to come before them in a step.
 */
#include "Modules/ParticleSystem/InitialModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FourLanes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>

#include <limits>
#include <utility>

namespace
{
    // 100000 degrees in radians.
    constexpr float kMaxStartRotation = 1745.3292f;
    // The offsets of the per-particle randoms.
    constexpr uint32_t kRotationDirectionOffset = 0xFF2BB1A4u;
    // Kept apart from the rotation offset so that a particle's gravity multiplier is not taken
    // from the same random value as its rotation sign.
    constexpr uint32_t kGravityModifierOffset = 0xE2B7C3C3u;

    // Set once the missing physics subsystem's default gravity has been reported.
    std::atomic<bool> g_StrippedPhysicsReported{false};

    // One draw of the module's four generators as fractions.
    void DrawFractions(RandomX4& random, float out[4])
    {
        // Each call moves the generator on by one step, so adding, dropping or reordering a call
        // changes the values of the draws after it.
        uint32_t values[4];
        random.Get(values);
        for (int i = 0; i < 4; ++i)
            out[i] = Rand::GetFloatFromInt(values[i]);
    }

    // A new particle's place, unit direction and resting animated velocity. InitParticles and
    // InitParticlesProcedural both start their particles through this and StartShape, so a
    // stream the buffer gains starts alike in both.
    [[gnu::always_inline]] inline void StartMotion(ParticleSystemParticles& p, size_t i, const Vector3f& position,
                                                   const Vector3f& dir)
    {
        p.positionX[i] = position.x;
        p.positionY[i] = position.y;
        p.positionZ[i] = position.z;
        // The velocity holds the bare direction here, of length 1, or 0 when there was no
        // direction. Neither InitParticles nor InitParticlesProcedural multiplies startSpeed in.
        p.velocityX[i] = dir.x;
        p.velocityY[i] = dir.y;
        p.velocityZ[i] = dir.z;
        p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
    }

    // A new particle's start size (its current size too, where the buffer keeps one), its
    // start rotation and, where the buffer keeps it, a resting angular velocity.
    [[gnu::always_inline]] inline void StartShape(ParticleSystemParticles& p, size_t i, const Vector3f& size,
                                                  const Vector3f& rotation)
    {
        p.startSizeX[i] = size.x;
        if (p.uses3DSize)
        {
            p.startSizeY[i] = size.y;
            p.startSizeZ[i] = size.z;
        }
        if (p.usesCurrentSize)
        {
            p.sizeX[i] = size.x;
            if (p.uses3DSize)
            {
                p.sizeY[i] = size.y;
                p.sizeZ[i] = size.z;
            }
        }
        p.rotationZ[i] = rotation.z;
        // A 2D rotation lives in Z alone; X and Y are written just where the buffer keeps them.
        if (p.uses3DRotation)
        {
            p.rotationX[i] = rotation.x;
            p.rotationY[i] = rotation.y;
        }
        if (p.usesAngularVelocity)
        {
            p.angularVelocityZ[i] = 0.0f;
            if (p.uses3DRotation)
                p.angularVelocityX[i] = p.angularVelocityY[i] = 0.0f;
        }
    }

    // Each byte times the tint's byte over 255, rounded: ((x + (x >> 8)) >> 8), x = c k + 128.
    uint32_t TintColor(uint32_t color, uint32_t tint)
    {
        // An all-ones tint would give back every byte unchanged, so the loop can be skipped.
        if (tint == 0xFFFFFFFFu)
            return color;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            // For a colour byte of 200 and a tint byte of 128, x = 25728, x >> 8 = 100, and (25728
            // + 100) >> 8 = 100, where the exact quotient is 100.39. This rounds to the nearest
            // value without a division.
            const uint32_t x = ((color >> shift) & 0xFFu) * ((tint >> shift) & 0xFFu) + 128u;
            out |= (((x + (x >> 8)) >> 8) & 0xFFu) << shift;
        }
        return out;
    }
} // namespace

InitialModule::InitialModule(MemLabelId label)
    : ParticleSystemModule(label), startLifetime(label), startSpeed(label), startColor(label), startSize(label),
      startSizeY(label), startSizeZ(label), startRotationX(label), startRotationY(label), startRotation(label),
      gravityModifier(label)
{
    SetEveryLaneToSeedZero(random);
    ResetToDefaults();
}

void InitialModule::ResetToDefaults()
{
    enabled = true;
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = rotation3D = false;
    gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
    startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
    startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
    startColor.ResetColors(MinMaxGradientMode::Color);
    for (MinMaxCurve* size : {&startSize, &startSizeY, &startSizeZ})
        size->Reset(MinMaxCurveMode::Constant, 1.0f);
    for (MinMaxCurve* rotation : {&startRotationX, &startRotationY, &startRotation})
        rotation->Reset(MinMaxCurveMode::Constant, 0.0f);
    overrides = EmitOverrides();
    inheritVelocity = 0.0f;
}

Vector3f InitialModule::GetGravity() const
{
    // A zero scalar returns before the physics service is looked up, so a system that does not use
    // gravity cannot set off the warning below.
    if (gravityModifier.GetScalar() == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (PhysicsService::IsNull())
    {
        // exchange returns the earlier value, so just one caller sees false and warns, even if
        // several threads arrive together. ForgetStrippedPhysicsWarning arms it again.
        if (!g_StrippedPhysicsReported.exchange(true))
            WarningString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                          "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix "
                          "this.");
        return Vector3f(0.0f, -9.81f, 0.0f);
    }
    float gravity[3];
    PhysicsService::Get().Gravity3D(gravity);
    return Vector3f(gravity[0], gravity[1], gravity[2]);
}

void InitialModule::ForgetStrippedPhysicsWarning()
{
    g_StrippedPhysicsReported.store(false);
}

template <class TransferFunction> void InitialModule::Transfer(TransferFunction& transfer)
{
    // Set ahead of the base class's transfer, so a write sees true whatever the field held.
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    TransferStoredCurve(startLifetime, "startLifetime", transfer);
    // The floor keeps the lifetime above 0, because its reciprocal is stored with each particle.
    // There is no upper limit.
    ClampMinMaxScalars(startLifetime, 0.0001f, std::numeric_limits<float>::infinity());
    TransferClampedCurve(startSpeed, "startSpeed", ClampScalarsSymmetric_100000, transfer);
    transfer.Transfer(startColor, "startColor");
    for (auto [curve, name] : {std::pair{&startSize, "startSize"}, std::pair{&startSizeY, "startSizeY"},
                               std::pair{&startSizeZ, "startSizeZ"}})
    {
        TransferClampedCurve(*curve, name, ClampScalars_0_100000, transfer);
    }
    for (auto [curve, name] :
         {std::pair{&startRotationX, "startRotationX"}, std::pair{&startRotationY, "startRotationY"},
          std::pair{&startRotation, "startRotation"}})
    {
        TransferStoredCurve(*curve, name, transfer);
        ClampMinMaxScalars(*curve, -kMaxStartRotation, kMaxStartRotation);
    }
    TransferClamped01Float(randomizeRotationDirection, "randomizeRotationDirection", transfer);
    TransferNonNegativeInt(maxNumParticles, "maxNumParticles", transfer);
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();

    // Data of version 2 or lower holds gravityModifier as a single float, which becomes a constant
    // curve: a stored 0.5 turns into a constant 0.5. The early return keeps the same name from
    // being read again as a curve.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(2))
    {
        // This field is read from version 1 data alone; the current layout does not write it.
        if (transfer.StoredVersionAtMost(1))
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        float modifier = 0.0f;
        transfer.Transfer(modifier, "gravityModifier");
        gravityModifier.Reset(MinMaxCurveMode::Constant, modifier);
        return;
    }
    TransferClampedCurve(gravityModifier, "gravityModifier", ClampScalarsSymmetric_100000, transfer);
}

INSTANTIATE_TEMPLATE_TRANSFER(InitialModule)

void InitialModule::InitParticles(ParticleSystemParticles& p, size_t first, const Vector3f& position,
                                  const Vector3f& direction, float t)
{
    // Everything from first to the end of the buffer counts as new, so the caller must have
    // resized the buffer already.
    const size_t count = p.array_size();
    if (first >= count)
        return;
    const EmitOverrides& o = overrides;
    // A finite time in the overrides replaces the caller's t; NaN or infinity leaves t as it is.
    if (std::isfinite(o.evaluationTime))
        t = o.evaluationTime;
    const float q = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // Scales the direction to unit length: (0, 3, 4) has q = 25 and becomes about (0, 0.6, 0.8). A
    // squared length of 1e-30 or less counts as no direction, which avoids the reciprocal root of
    // 0.
    const Vector3f dir = q > 1e-30f ? direction * ParticleRsqrt(q) : Vector3f(0.0f, 0.0f, 0.0f);
    float r[4];
    const float times[4] = {t, t, t, t};
    // Groups are counted from first, not from a multiple of four. With first = 6 and count = 11
    // they are slots 6 to 9 and slot 10; the second group still draws four lanes and drops three.
    for (size_t group = first; group < count; group += 4)
    {
        uint32_t seeds[4];
        random.Get(seeds);
        const size_t end = std::min(group + 4, count);
        float lifetime[4], sizeX[4], sizeY[4], sizeZ[4], rotZ[4], rotX[4] = {}, rotY[4] = {};
        DrawFractions(random, r);
        for (int k = 0; k < 4; ++k)
            lifetime[k] = startLifetime.Evaluate(t, r[k]) * o.lifetimeMultiplier;
        DrawFractions(random, r);
        // One draw serves all three axes, so a particle without separate sizes is scaled evenly.
        // Negative sizes become 0.
        for (int k = 0; k < 4; ++k)
            sizeX[k] = sizeY[k] = sizeZ[k] = std::max(0.0f, startSize.Evaluate(t, r[k]));
        for (int k = 0; k < 4; ++k)
        {
            // X is not scaled here but in the slot loop further down, so each axis gets its scale
            // once. The 3D branch replaces these Y and Z values with its own, scaled again from
            // the fresh curve values.
            sizeY[k] *= o.sizeScale.y;
            sizeZ[k] *= o.sizeScale.z;
        }
        // Both the buffer and the module must ask for 3D sizes. When they do, two more draws are
        // taken, which shifts the values of rotation and colour after them.
        if (p.uses3DSize && size3D)
        {
            DrawFractions(random, r);
            for (int k = 0; k < 4; ++k)
                sizeY[k] = std::max(0.0f, startSizeY.Evaluate(t, r[k])) * o.sizeScale.y;
            DrawFractions(random, r);
            for (int k = 0; k < 4; ++k)
                sizeZ[k] = std::max(0.0f, startSizeZ.Evaluate(t, r[k])) * o.sizeScale.z;
        }
        DrawFractions(random, r);
        for (int k = 0; k < 4; ++k)
            rotZ[k] = startRotation.Evaluate(t, r[k]) + o.rotationOffset.z;
        if (p.uses3DRotation && rotation3D)
        {
            DrawFractions(random, r);
            for (int k = 0; k < 4; ++k)
                rotX[k] = startRotationX.Evaluate(t, r[k]) + o.rotationOffset.x;
            DrawFractions(random, r);
            for (int k = 0; k < 4; ++k)
                rotY[k] = startRotationY.Evaluate(t, r[k]) + o.rotationOffset.y;
        }
        DrawFractions(random, r);
        ColorRGBA32 colors[4];
        startColor.Evaluate4(times, r, colors);
        for (size_t i = group; i < end; ++i)
        {
            const int k = int(i - group);
            p.randomSeed[i] = seeds[k];
            // The flip comes from the particle's seed, not from a generator draw, so the seed
            // alone reproduces it. With randomizeRotationDirection at 0.25, a random of 0.2 turns
            // the rotation round and one of 0.7 keeps it.
            const float sign =
                ParticleRandom01(seeds[k], kRotationDirectionOffset) > randomizeRotationDirection ? 1.0f : -1.0f;
            StartMotion(p, i, position, dir);
            p.agePercent[i] = 0.0f;
            // The estimate and its two Newton steps, as every particle kernel divides: a start
            // lifetime of 5 gives 0.199999988, not the division's 0.2.
            p.invStartLifetime[i] = ParticleReciprocal(std::max(lifetime[k], 0.00001f));
            sizeX[k] *= o.sizeScale.x;
            StartShape(p, i, Vector3f(sizeX[k], sizeY[k], sizeZ[k]), Vector3f(rotX[k], rotY[k], rotZ[k]) * sign);
            // Zero stands until InheritVelocityModule::ApplyAtBirth records the emitter's
            // velocity, so that call has to follow this one or its record is wiped.
            if (p.usesEmitterVelocityAtBirth)
                p.emitterVelocityAtBirth[0][i] = p.emitterVelocityAtBirth[1][i] = p.emitterVelocityAtBirth[2][i] = 0.0f;
            if (p.usesSpeedModifier)
                p.speedModifier[i] = 1.0f;
            if (p.usesAxisOfRotation)
            {
                // The neutral record's axis is (0, 0, 1), the axis a 2D rotation turns about.
                p.axisOfRotationX[i] = o.axisOfRotation.x;
                p.axisOfRotationY[i] = o.axisOfRotation.y;
                p.axisOfRotationZ[i] = o.axisOfRotation.z;
            }
            if (p.usesMeshIndex)
                p.meshIndex[i] = -1;
            p.color[i] = TintColor(colors[k].AsUInt32(), o.colorTint);
        }
    }
}

void InitialModule::InitParticlesProcedural(ParticleSystemParticles& p, size_t& count, const Vector3f& position,
                                            const Vector3f& direction, const Vector3f& inheritedVelocity,
                                            const ProceduralEmission& e, float lengthInSec, float* timeSinceBirth)
{
    if (e.count <= 0)
        return;
    const size_t total = size_t(e.count);
    // count comes in as the number of particles already there, and the new ones are appended
    // behind them.
    const size_t first = count;
    // Whole groups of four fit, as the buffer keeps for every particle loop.
    if (p.array_capacity() < ParticleGroupEnd(first + total))
        p.Reserve(ParticleGroupEnd(first + total));
    // Makes room for every birth, dead or alive; the Resize at the end cuts off the slots that
    // skipped groups did not use.
    p.Resize(first + total);
    const float q = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    const Vector3f dir = q > 1e-30f ? direction * ParticleRsqrt(q) : Vector3f(0.0f, 0.0f, 0.0f);
    // The births share one place in the cycle for their curves: 2 seconds into a cycle of 5 gives
    // 0.4. lengthInSec must not be 0.
    const float t = e.time / lengthInSec;
    const float times[4] = {t, t, t, t};
    float r[4];
    // n is the next slot to write and moves on only for groups that are kept, so the survivors lie
    // without gaps.
    size_t n = first;
    for (size_t group = 0; group < total; group += 4)
    {
        float lifetime[4], remaining[4], lived[4];
        // Lifetimes are drawn first because they decide whether the group is still alive; a dead
        // group costs this one step of the generator and no more.
        DrawFractions(random, r);
        bool alive = false;
        for (int k = 0; k < 4; ++k)
        {
            const uint64_t index = group + size_t(k);
            // Births inside the spread lie one interval apart, and later indices all have the age
            // `elapsed`. With elapsed = 0.1, firstIndex = 0 and interval = 0.25, index 3 has lived
            // 0.1 + 3 * 0.25 = 0.85 seconds.
            lived[k] = e.elapsed + (index < e.spreadCount ? (e.firstIndex + float(index)) * e.interval : 0.0f);
            lifetime[k] = std::max(startLifetime.Evaluate(t, r[k]), 0.000001f);
            remaining[k] = lifetime[k] - lived[k];
            alive |= remaining[k] > 0.0f;
        }
        // Groups are dropped whole. One live lane keeps the other three, so a particle past its
        // lifetime can still be written, with an age above 100 percent.
        if (!alive)
            continue;
        uint32_t seeds[4];
        // Seeds follow the lifetimes here, whereas InitParticles draws them first, so the same
        // generator state does not give the same particles in both.
        random.Get(seeds);
        float sizeX[4], sizeY[4], sizeZ[4], rotZ[4], rotX[4] = {}, rotY[4] = {};
        DrawFractions(random, r);
        for (int k = 0; k < 4; ++k)
            sizeX[k] = sizeY[k] = sizeZ[k] = std::max(0.0f, startSize.Evaluate(t, r[k]));
        if (p.uses3DSize && size3D)
        {
            DrawFractions(random, r);
            for (int k = 0; k < 4; ++k)
                sizeY[k] = std::max(0.0f, startSizeY.Evaluate(t, r[k]));
            DrawFractions(random, r);
            for (int k = 0; k < 4; ++k)
                sizeZ[k] = std::max(0.0f, startSizeZ.Evaluate(t, r[k]));
        }
        DrawFractions(random, r);
        for (int k = 0; k < 4; ++k)
            rotZ[k] = startRotation.Evaluate(t, r[k]);
        if (p.uses3DRotation && rotation3D)
        {
            DrawFractions(random, r);
            for (int k = 0; k < 4; ++k)
                rotX[k] = startRotationX.Evaluate(t, r[k]);
            DrawFractions(random, r);
            for (int k = 0; k < 4; ++k)
                rotY[k] = startRotationY.Evaluate(t, r[k]);
        }
        DrawFractions(random, r);
        ColorRGBA32 colors[4];
        startColor.Evaluate4(times, r, colors);
        // The last group may be short: with total = 6 the second group writes two slots, although
        // four lanes were drawn.
        const size_t kept = std::min<size_t>(total - group, 4);
        for (size_t k = 0; k < kept; ++k)
        {
            const size_t i = n + k;
            // The array is optional and is indexed from the first appended particle, not by buffer
            // slot. It needs room for up to e.count values.
            if (timeSinceBirth != nullptr)
                timeSinceBirth[i - first] = lived[k];
            p.randomSeed[i] = seeds[k];
            const float sign =
                ParticleRandom01(seeds[k], kRotationDirectionOffset) > randomizeRotationDirection ? 1.0f : -1.0f;
            StartMotion(p, i, position, dir);
            // The reciprocal InitParticles stores: a rebuilt particle ages as a stepped one does.
            const float inverse = ParticleReciprocal(lifetime[k]);
            // With a lifetime of 5 and 2 seconds lived, remaining is 3 and the age is (1 - 0.6) *
            // 100 = 40. A lifetime of 2 with 3 seconds lived gives 150. The max catches a product
            // slightly above 1, which the approximate reciprocal could cause in a particle just
            // born.
            p.agePercent[i] = std::max(0.0f, 1.0f - remaining[k] * inverse) * 100.0f;
            p.invStartLifetime[i] = inverse;
            StartShape(p, i, Vector3f(sizeX[k], sizeY[k], sizeZ[k]), Vector3f(rotX[k], rotY[k], rotZ[k]) * sign);
            // The velocity is recorded directly, the same one for each particle of this call,
            // where InitParticles leaves zeros.
            if (p.usesEmitterVelocityAtBirth)
            {
                p.emitterVelocityAtBirth[0][i] = inheritedVelocity.x;
                p.emitterVelocityAtBirth[1][i] = inheritedVelocity.y;
                p.emitterVelocityAtBirth[2][i] = inheritedVelocity.z;
            }
            if (p.usesSpeedModifier)
                p.speedModifier[i] = 1.0f;
            // The axis InitParticles gives a particle that inherits none, so a caught-up mesh
            // particle turns about the axis a stepped one does.
            if (p.usesAxisOfRotation)
            {
                p.axisOfRotationX[i] = p.axisOfRotationY[i] = 0.0f;
                p.axisOfRotationZ[i] = 1.0f;
            }
            // The new slots hold whatever their last owner left: a stale index would pick
            // that particle's mesh.
            if (p.usesMeshIndex)
                p.meshIndex[i] = -1;
            p.color[i] = colors[k].AsUInt32();
        }
        n += kept;
    }
    // Light and trigger bits, trail rings, ribbon groups, noise, custom data and the
    // sub-emitters' accumulators start cleared: the buffer clears them in every new slot.
    p.Resize(n);
    // Hands back the old particles plus the kept ones: with 10 before, 8 births and the first
    // group of four dead, count becomes 14.
    count = n;
}

void InitialModule::FillEmitParamsDefaults(const ParticleSystemParticles& p, const Vector3f& position,
                                           const Vector3f& heading, const ScriptingEmitParams& params,
                                           ScriptingParticle* records, size_t count, float t)
{
    // The loops write whole groups, so records must have room for count rounded up to four: 5
    // records mean 8 entries written.
    const size_t end = ParticleGroupEnd(count);
    float r[4];
    // One draw of four values for each group of four records.
    const auto eachGroup = [&](auto&& fill)
    {
        for (size_t group = 0; group < end; group += 4)
            fill(records + group);
    };
    // Fields that the script set are left as they are. A set field also takes no draws, so the
    // flags influence the random values of the fields filled after it.
    if (!params.positionSet)
        for (size_t i = 0; i < end; ++i)
            records[i].position = position;
    if (!params.velocitySet)
        for (size_t i = 0; i < end; ++i)
            records[i].velocity = heading;
    if (!params.axisOfRotationSet && p.usesAxisOfRotation)
        for (size_t i = 0; i < end; ++i)
            records[i].axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
    if (!params.rotationSet)
        eachGroup(
            [&](ScriptingParticle* g)
            {
                // The buffer's flag alone decides on 3D here, and X and Y are drawn before Z,
                // while InitParticles draws Z first.
                if (p.uses3DRotation)
                {
                    DrawFractions(random, r);
                    for (int k = 0; k < 4; ++k)
                        g[k].rotation.x = startRotationX.Evaluate(t, r[k]);
                    DrawFractions(random, r);
                    for (int k = 0; k < 4; ++k)
                        g[k].rotation.y = startRotationY.Evaluate(t, r[k]);
                }
                else
                    for (int k = 0; k < 4; ++k)
                        g[k].rotation.x = g[k].rotation.y = 0.0f;
                DrawFractions(random, r);
                for (int k = 0; k < 4; ++k)
                    g[k].rotation.z = startRotation.Evaluate(t, r[k]);
            });
    if (!params.rotationalSpeedSet)
        for (size_t i = 0; i < end; ++i)
            records[i].angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (!params.startSizeSet)
        eachGroup(
            [&](ScriptingParticle* g)
            {
                DrawFractions(random, r);
                for (int k = 0; k < 4; ++k)
                {
                    const float x = std::max(0.0f, startSize.Evaluate(t, r[k]));
                    // The single size fills all three axes; where the buffer keeps 3D sizes, Y and
                    // Z are then replaced by draws from their own curves.
                    g[k].startSize = Vector3f(x, x, x);
                }
                if (!p.uses3DSize)
                    return;
                DrawFractions(random, r);
                for (int k = 0; k < 4; ++k)
                    g[k].startSize.y = std::max(0.0f, startSizeY.Evaluate(t, r[k]));
                DrawFractions(random, r);
                for (int k = 0; k < 4; ++k)
                    g[k].startSize.z = std::max(0.0f, startSizeZ.Evaluate(t, r[k]));
            });
    if (!params.startColorSet)
        eachGroup(
            [&](ScriptingParticle* g)
            {
                DrawFractions(random, r);
                const float times[4] = {t, t, t, t};
                ColorRGBA32 colors[4];
                startColor.Evaluate4(times, r, colors);
                for (int k = 0; k < 4; ++k)
                    g[k].startColor = colors[k].AsUInt32();
            });
    if (!params.randomSeedSet)
        eachGroup(
            [&](ScriptingParticle* g)
            {
                uint32_t seeds[4];
                random.Get(seeds);
                for (int k = 0; k < 4; ++k)
                    g[k].randomSeed = seeds[k];
            });
    // Remaining and start lifetime begin equal, so the particle starts with its whole life ahead.
    // A scripted lifetime is copied unchanged, while a drawn one is raised to at least 0.00001.
    if (params.startLifetimeSet)
        for (size_t i = 0; i < end; ++i)
            records[i].remainingLifetime = records[i].startLifetime;
    else
        eachGroup(
            [&](ScriptingParticle* g)
            {
                DrawFractions(random, r);
                for (int k = 0; k < 4; ++k)
                    g[k].remainingLifetime = g[k].startLifetime = std::max(startLifetime.Evaluate(t, r[k]), 0.00001f);
            });
    if (!params.meshIndexSet)
        for (size_t i = 0; i < end; ++i)
            records[i].meshIndex = -1;
}

void InitialModule::Update(ParticleSystemParticles& p, size_t first, size_t end, const Vector3f& gravity,
                           bool gravityPulls, float normalizedCycleTime, float dt) const
{
    end = std::min(end, p.array_size());
    const float t = normalizedCycleTime;
    // In these two modes the multiplier depends on the particle's seed, so it is evaluated for
    // each particle, and gravityPulls is not consulted. The seed gives the same random at every
    // step, so a particle keeps its place between the two curves or constants.
    if (gravityModifier.GetMode() == MinMaxCurveMode::TwoCurves ||
        gravityModifier.GetMode() == MinMaxCurveMode::TwoConstants)
    {
        const Vector3f g = gravity * dt;
        for (size_t i = first; i < end; ++i)
        {
            const float m = gravityModifier.Evaluate(t, ParticleRandom01(p.randomSeed[i], kGravityModifierOffset));
            p.velocityX[i] += g.x * m;
            p.velocityY[i] += g.y * m;
            p.velocityZ[i] += g.z * m;
        }
    }
    else if (gravityPulls)
    {
        // The remaining modes have one multiplier for the whole range, so the velocity change is
        // worked out once: gravity of -9.81, a modifier of 0.5 and dt = 0.02 give -0.0981 on Y.
        const Vector3f g = gravity * (gravityModifier.Evaluate(t, 0.0f) * dt);
        // An axis gravity does not pull along is left alone rather than given 0.
        const float pulls[3] = {g.x, g.y, g.z};
        dynamic_array<float>* velocities[3] = {&p.velocityX, &p.velocityY, &p.velocityZ};
        for (int axis = 0; axis < 3; ++axis)
        {
            if (pulls[axis] == 0.0f)
                continue;
            AddToEachLane(velocities[axis]->data(), pulls[axis], first, end);
        }
    }
    // The clearing is skipped while nothing has been added since the last full one. An empty range
    // must not reach the flag below.
    if (first < end && !p.animatedVelocityCleared)
    {
        for (auto* a : {&p.animatedVelocityX, &p.animatedVelocityY, &p.animatedVelocityZ})
            std::fill(a->begin() + first, a->begin() + end, 0.0f);
        // Only a range that covers the whole buffer may set the flag. After clearing 0 to 50 of
        // 100 particles it stays false, so the other half is still zeroed when its own range
        // comes.
        p.animatedVelocityCleared = first == 0 && end == p.array_size();
    }
}
