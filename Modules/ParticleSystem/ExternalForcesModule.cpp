/*
 * Changes particle velocities by wind zones and force fields, in two stages. GatherForces looks at
 * the scene's objects and copies matrices and wind values into an ExternalForceList, keeping a
 * pointer to each field's parameter block. Update then works from that list alone, applying its
 * entries one after the other to a range of particles. The order counts, because swirl, flow and
 * drag depend on the velocity left by earlier entries. ReleaseJobRecordArray has to follow once no
 * Update uses the list any longer, since it gives up the blocks.
 */
#include "Modules/ParticleSystem/ExternalForcesModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystemForceField.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/Physics/WindManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Containers/hash_set.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Each random property combines its own offset with the particle's seed, so that pull and
    // drag, for example, do not share one random number. Changing an offset changes how existing
    // effects look.
    constexpr uint32_t kMultiplierSeedOffset = 0xE37A82FBu;
    constexpr uint32_t kJitterXSeedOffset = 0xEEF627ABu;
    constexpr uint32_t kJitterZSeedOffset = 0x89375938u;
    constexpr uint32_t kPushSeedOffset = 0x49CA3FC1u;
    constexpr uint32_t kPullSeedOffset = 0xF04DBBABu;
    constexpr uint32_t kSwirlSpeedSeedOffset = 0xBFB09356u;
    constexpr uint32_t kSwirlBlendSeedOffset = 0xA12A3ABAu;
    constexpr uint32_t kFlowSpeedSeedOffset = 0x06539BFFu;
    constexpr uint32_t kFlowBlendSeedOffset = 0x011BBAF4u;
    constexpr uint32_t kDragSeedOffset = 0x653AECF2u;
    // One full turn in radians; the axis jitter settings are fractions of it.
    constexpr float kTurn = 6.2831855f;

    bool UsesRandom(const MinMaxCurve& c)
    {
        return c.GetMode() == MinMaxCurveMode::TwoConstants || c.GetMode() == MinMaxCurveMode::TwoCurves;
    }

    // The multiplier of particle i: the curve at its age with its own random value.
    float Multiplier(const MinMaxCurve& curve, const ParticleSystemParticles& p, size_t i)
    {
        // Modes with a single value or curve have no use for a random number, so none is computed.
        // An agePercent of 50 evaluates the curve at 0.5.
        const float r = UsesRandom(curve) ? ParticleRandom01(p.randomSeed[i], kMultiplierSeedOffset) : 0.0f;
        return curve.Evaluate(p.agePercent[i] * 0.01f, r);
    }

    // Sine and cosine of one polynomial over the turn, as the kernels take them.
    float NearestInteger(float v)
    {
        // 8388608 is 2^23, where floats have no fraction bits left, so the addition rounds to a
        // whole number and the subtraction recovers it: 2.7 gives 3. Taking the sign of v makes
        // this work for negative values too. It holds for magnitudes below 2^23 and needs the two
        // operations kept in order; floating-point options that cancel shift would return v
        // unrounded.
        const float shift = std::copysign(8388608.0f, v);
        return (v + shift) - shift;
    }
    float TurnPolynomial(float x)
    {
        // An odd polynomial for the sine of x turns, meant for x from -0.25 to 0.25. SinCos folds
        // its arguments into that range first.
        const float x2 = x * x;
        return x * (6.283185f + x2 * (-41.34166f + x2 * (81.60182f + x2 * (-76.56862f + x2 * 39.657032f))));
    }
    void SinCos(float a, float& s, float& c)
    {
        // Converts radians to turns. The distance to the nearest whole turn is 0 to 0.5, so 0.25
        // minus it stays within the polynomial's range and yields the cosine. The sine is the
        // cosine a quarter turn later. For a = 0 the cosine is the polynomial at 0.25, about 1,
        // and the sine is the polynomial at 0.
        const float t = a * 0.15915494f;
        c = TurnPolynomial(0.25f - std::fabs(t - NearestInteger(t)));
        const float q = t - 0.25f;
        s = TurnPolynomial(0.25f - std::fabs(q - NearestInteger(q)));
    }

    Vector3f Normalized(const Vector3f& v)
    {
        const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
        // Vectors shorter than about 1e-15 become zero instead of being divided by a vanishing
        // length, so a particle at a field's centre gets no direction.
        return l2 > 1e-30f ? v / std::sqrt(l2) : Vector3f(0.0f, 0.0f, 0.0f);
    }

    Vector3f Velocity(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]);
    }
    void SetVelocity(ParticleSystemParticles& p, size_t i, const Vector3f& v)
    {
        p.velocityX[i] = v.x;
        p.velocityY[i] = v.y;
        p.velocityZ[i] = v.z;
    }

    template <class TransferFunction> void TransferInfluenceFilter(int32_t& filter, TransferFunction& transfer)
    {
        transfer.Transfer(filter, "influenceFilter");
        // Limits the filter to its three values: a stored 7 becomes 2.
        filter = std::clamp(filter, 0, 2);
    }

    // "influenceList": the references, then the alignment inside the list's own node (its
    // "Array" carries the align flag in a type tree; a stream pads after the references).
    struct StoredInfluenceList
    {
        // A reference, so the transfer reads into and writes from the module's own list without a
        // copy.
        dynamic_array<PPtr<ParticleSystemForceField>>& list;
        static const char* GetTypeString() { return "vector"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.TransferSTLStyleArray(list, kNoTransferFlags);
            transfer.Align();
        }
    };
} // namespace

// Gives back the reference that GatherForces took on each field's parameter block. Wind zones hold
// none. Clearing the entries afterwards makes a second call harmless, as there is nothing left to
// release.
void ExternalForceList::ReleaseJobRecordArray()
{
    for (ExternalForceEntry& entry : entries)
        if (entry.kind != ExternalForceEntry::kWindZone && entry.parameters != nullptr)
            entry.parameters->Release();
    entries.clear();
    entries.shrink_to_fit();
}

ExternalForcesModule::ExternalForcesModule(MemLabelId label)
    : ParticleSystemModule(label), multiplierCurve(kMemParticles), influenceList(label)
{
    ResetToDefaults();
}

void ExternalForcesModule::ResetToDefaults()
{
    enabled = false;
    multiplierCurve.Reset(MinMaxCurveMode::Constant, 1.0f);
    influenceFilter = 0;
    // All bits set: the default accepts objects on every layer.
    influenceMask = 0xFFFFFFFFu;
    influenceList.resize_uninitialized(0);
}

template <class TransferFunction> void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(2);
    Transfer_NonNegative(multiplierCurve, "multiplierCurve", transfer);
    TransferInfluenceFilter(influenceFilter, transfer);
    TransferBitField(influenceMask, "influenceMask", transfer);
    StoredInfluenceList stored{influenceList};
    transfer.Transfer(stored, "influenceList");
    // Version 1 stored one number instead of a curve. It becomes a constant curve, and a negative
    // number becomes 0.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        float multiplier = 1.0f;
        transfer.Transfer(multiplier, "multiplier");
        multiplierCurve.Reset(MinMaxCurveMode::Constant, std::max(multiplier, 0.0f));
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(ExternalForcesModule)

float PulsedWindStrength(float strength, float pulseMagnitude, float pulseFrequency, float time)
{
    // Three cosines of different speeds are added so the pulse does not look like one regular
    // wave. Their sum lies between -3 and 3, and the factor 0.333 brings it to about -1 to 1. At
    // time 0 the sum is 3, so a strength of 2 with a magnitude of 0.5 gives 2 * 1.4995, about 3.
    const float a = time * 3.1415927f * pulseFrequency;
    const float waves = std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a);
    return strength * (1.0f + pulseMagnitude * 0.333f * waves);
}

// Appends wind zones first, then fields chosen by layer, then listed fields. The list is not
// cleared here, so entries already in it remain.
void ExternalForcesModule::GatherForces(const IWind* wind, float windTime, ExternalForceList& list) const
{
    list.windTime = windTime;
    list.entries.reserve(influenceList.size());
    const auto addField = [&](ParticleSystemForceField& field)
    {
        // Takes a hold on the parameter block for as long as the entry lives;
        // ReleaseJobRecordArray is the counterpart.
        ForceFieldParameters* block = field.AcquireForUpdate();
        ExternalForceEntry entry;
        if (Transform* transform = field.GetGameObject().QueryComponent<Transform>())
            entry.localToWorld = transform->GetLocalToWorldMatrix();
        // For a field the kind is its shape number, which Update accepts from 0 to 3.
        entry.kind = int16_t(block->shape);
        entry.parameters = block;
        list.entries.push_back(entry);
    };
    const auto usable = [](ParticleSystemForceField* field)
    {
        // The checks run from left to right, so a missing field or a field without a GameObject is
        // rejected before it is used.
        return field != nullptr && field->GetGameObjectPtr() != nullptr && field->GetGameObject().IsActive() &&
               field->GetEnabled();
    };
    const auto layerBit = [](const ParticleSystemForceField& field)
    { return 1u << (field.GetGameObject().GetLayer() % 32u); };

    // An empty mask can match nothing, so the whole layer pass is skipped along with the List
    // filter.
    if (influenceFilter != int32_t(ExternalForcesInfluenceFilter::List) && influenceMask != 0)
    {
        if (wind != nullptr)
            for (const WindZoneData* zone : wind->GetWindZones())
            {
                if (zone == nullptr || zone->gameObject == nullptr)
                    continue;
                if ((zone->gameObject->GetLayerMask() & influenceMask) == 0 || !zone->gameObject->IsActive())
                    continue;
                ExternalForceEntry entry;
                if (Transform* transform = zone->gameObject->QueryComponent<Transform>())
                    entry.localToWorld = transform->GetLocalToWorldMatrix();
                entry.kind = ExternalForceEntry::kWindZone;
                entry.windMode = int16_t(zone->mode);
                entry.windRadius = zone->radius;
                // The pulse is evaluated once per gather, so all particles updated from this list
                // feel the same wind strength before time step and multiplier.
                entry.windStrength =
                    PulsedWindStrength(zone->windMain, zone->windPulseMagnitude, zone->windPulseFrequency, windTime);
                list.entries.push_back(entry);
            }
        for (ParticleSystemForceField* field : ParticleSystemForceFieldManager::GetForceFields())
            if (usable(field) && (layerBit(*field) & influenceMask) != 0)
                addField(*field);
    }
    if (influenceFilter == int32_t(ExternalForcesInfluenceFilter::LayerMask))
        return;
    // Listed fields once each, however often they are listed: gathered into a set by address
    // and added in the set's own order, so a system's forces add up in the same order
    // whichever order its list names them in.
    core::hash_set<ParticleSystemForceField*> listed(kMemTempAlloc);
    for (const PPtr<ParticleSystemForceField>& reference : influenceList)
    {
        ParticleSystemForceField* field = reference;
        if (!usable(field))
            continue;
        // Fields whose layer matches the mask belong to the pass above; taking them again here
        // would apply them twice. Under the List filter that pass did not run, so the mask is not
        // consulted.
        if (influenceFilter == int32_t(ExternalForcesInfluenceFilter::LayerMaskAndList) &&
            (layerBit(*field) & influenceMask) != 0)
            continue;
        listed.insert(field);
    }
    for (ParticleSystemForceField* field : listed)
        addField(*field);
}

void ApplyDirectionalWind(ParticleSystemParticles& p, size_t first, size_t end, const Vector3f& direction,
                          const float* strengths, const MinMaxCurve& multiplier)
{
    for (size_t i = first; i < end; ++i)
    {
        // The four strengths repeat over groups of four particles counted from first: with first =
        // 8, particle 13 uses entry 1. They already contain the time step.
        const float k = strengths[(i - first) & 3] * Multiplier(multiplier, p, i);
        p.velocityX[i] += direction.x * k;
        p.velocityY[i] += direction.y * k;
        p.velocityZ[i] += direction.z * k;
    }
}

void ApplySphericalWind(ParticleSystemParticles& p, size_t first, size_t end, const Vector3f& center,
                        const float* strengths, const MinMaxCurve& multiplier, float radius)
{
    // A zone of no reach blows nothing.
    if (!(radius > 0.0f))
        return;
    const float inverseRadius = 1.0f / radius;
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f d(p.positionX[i] - center.x, p.positionY[i] - center.y, p.positionZ[i] - center.z);
        const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
        const float length = std::sqrt(l2);
        // A particle exactly at the centre has no direction to be blown in and keeps its velocity.
        const Vector3f n = l2 > 1e-30f ? d / length : Vector3f(0.0f, 0.0f, 0.0f);
        const float reach = std::clamp(length * inverseRadius, 0.0f, 1.0f);
        // The wind fades with the square of the distance: full near the centre, 0.75 at half the
        // radius, 0 at the radius and beyond.
        const float falloff = 1.0f - reach * reach;
        const float k = strengths[(i - first) & 3] * (falloff * Multiplier(multiplier, p, i));
        p.velocityX[i] += n.x * k;
        p.velocityY[i] += n.y * k;
        p.velocityZ[i] += n.z * k;
    }
}

namespace
{
    // Applies one field to the particles in [first, end). Each position is taken into the field's
    // space, tilted by the particle's jitter and tested against the band between the inner and
    // outer distance. Push, pull, swirl, flow and drag then change the velocity in that order,
    // each starting from the result of the one before. The shape is a template parameter, so its
    // tests are settled at compile time and not per particle. The outer distance must not be 0;
    // ApplyForceField checks that.
    template <ForceFieldShape Shape>
    void ApplyForceFieldShape(ParticleSystemParticles& p, size_t first, size_t end, const Matrix4x4f& simToField,
                              const Matrix4x4f& fieldToSim, const ForceFieldParameters& f, const float* dt,
                              const MinMaxCurve& multiplier)
    {
        const float inner = f.innerDistance, outer = f.outerDistance;
        // The distance toward which pull works from both sides: inner 2, outer 6 and a pullPivot
        // of 0.25 give 3.
        const float pivot = inner + (outer - inner) * f.pullPivot;
        const float jx = f.axisJitterX * kTurn, jz = f.axisJitterZ * kTurn;
        const bool jitter = jx > 1e-6f || jz > 1e-6f;
        // A band of no width is a hard edge: the whole force on it, none off it.
        const bool hardEdge = !(outer - inner > 0.0f);
        // Prepares u = (d - inner) / (outer - inner) in a form that works on d / outer. For inner
        // 2, outer 6 and d = 4 this is 1.5 * (0.667 - 0.333) = 0.5. A hard edge gets 0 here to
        // avoid dividing by a width of 0.
        const float bandScale = hardEdge ? 0.0f : outer / (outer - inner);
        const float innerRatio = inner / outer;
        const float invOuter = ParticleReciprocal(outer);
        const float halfLength = f.cylinderLength * 0.5f;
        // These flags are decided once per field, so a force whose strength is zero costs nothing
        // in the loop.
        const bool push = f.pushX.GetScalar() != 0.0f || f.pushY.GetScalar() != 0.0f || f.pushZ.GetScalar() != 0.0f;
        const bool pull = f.pullStrength.GetScalar() != 0.0f;
        const bool swirl = f.swirlSpeed.GetScalar() != 0.0f && f.swirlBlend.GetScalar() != 0.0f;
        // The flow speed is not part of the test: with a speed of 0 the flow still draws the
        // velocity toward zero.
        const bool flow = !f.flowPixels.empty() && f.flowBlend.GetScalar() > 0.0f;
        const bool drag = f.dragStrength.GetScalar() != 0.0f;
        // Built once before the loop, since the curves are the same for all particles of the
        // field.
        ParticleLocalCurve pushX(f.pushX), pushY(f.pushY), pushZ(f.pushZ), pullCurve(f.pullStrength);
        ParticleLocalCurve swirlSpeed(f.swirlSpeed), swirlBlend(f.swirlBlend), flowSpeed(f.flowSpeed);
        ParticleLocalCurve flowBlend(f.flowBlend), dragCurve(f.dragStrength);

        for (size_t i = first; i < end; ++i)
        {
            const uint32_t seed = p.randomSeed[i];
            Vector3f local = simToField.MultiplyPoint3(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]));
            // The tilt R = Rx(A) Rz(B), by columns.
            Vector3f columns[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
            if (jitter)
            {
                // Centred on zero, so a jitter of 1 tilts by up to half a turn either way. The
                // seed fixes the angle, which keeps a particle's tilt the same from step to step.
                const float A = (ParticleRandom01(seed, kJitterXSeedOffset) - 0.5f) * jx;
                const float B = (ParticleRandom01(seed, kJitterZSeedOffset) - 0.5f) * jz;
                float sa, ca, sb, cb;
                SinCos(A, sa, ca);
                SinCos(B, sb, cb);
                columns[0] = Vector3f(cb, ca * sb, sa * sb);
                columns[1] = Vector3f(-sb, ca * cb, sa * cb);
                columns[2] = Vector3f(0.0f, -sa, ca);
                local = columns[0] * local.x + columns[1] * local.y + columns[2] * local.z;
            }
            // Multiplying by the columns as rows applies the transpose, which for a rotation is
            // the inverse. Pull and swirl need it because they build their directions from the
            // tilted position.
            const auto untilt = [&](const Vector3f& v)
            { return jitter ? Vector3f(Dot(columns[0], v), Dot(columns[1], v), Dot(columns[2], v)) : v; };

            float d;
            bool outside;
            if constexpr (Shape == ForceFieldShape::Box)
            {
                // The largest coordinate measures the distance in nested cubes, so the inner and
                // outer distances are half side lengths and the band test below suffices for the
                // box.
                d = std::max(std::max(std::fabs(local.x), std::fabs(local.y)), std::fabs(local.z));
                outside = false;
            }
            else if constexpr (Shape == ForceFieldShape::Cylinder)
            {
                // Distance from the y axis; the height is tested separately against half the
                // cylinder's length.
                d = std::sqrt(local.x * local.x + local.z * local.z);
                outside = std::fabs(local.y) >= halfLength;
            }
            else
            {
                d = std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z);
                outside = Shape == ForceFieldShape::Hemisphere && local.y < 0.0f;
            }
            // Both borders belong to the band. With equal distances only a particle exactly on
            // that distance passes, which is the hard edge.
            outside = outside || d > outer || inner > d;
            if (outside)
                continue;
            const float u = hardEdge ? 1.0f : std::max(bandScale * (std::min(d, outer) * invOuter - innerRatio), 0.0f);
            const float m = Multiplier(multiplier, p, i);
            // Only push and drag scale with the time step. Pull, swirl and flow change the
            // velocity by an amount or share per call.
            const float step = dt[(i - first) & 3];
            Vector3f v = Velocity(p, i);

            if (push)
            {
                // Draw numbers 0 to 2 under one offset give the three axes their own random
                // values.
                const Vector3f force(pushX(u, ParticleRandomDraw01(seed, kPushSeedOffset, 0)),
                                     pushY(u, ParticleRandomDraw01(seed, kPushSeedOffset, 1)),
                                     pushZ(u, ParticleRandomDraw01(seed, kPushSeedOffset, 2)));
                v += fieldToSim.MultiplyVector3(force) * (step * m);
            }
            if (pull)
            {
                const float g = pullCurve(u, ParticleRandom01(seed, kPullSeedOffset));
                Vector3f q = local;
                if constexpr (Shape == ForceFieldShape::Cylinder)
                    q.y = 0.0f;
                Vector3f n = Normalized(fieldToSim.MultiplyVector3(untilt(q)));
                // n points outward and is subtracted below. Inside the pivot it is flipped, so
                // with a pivot at 3 a particle at 5 moves inward and one at 2 moves outward.
                if (pivot > d)
                    n = -n;
                v += n * -(m * g);
            }
            if (swirl)
            {
                const float s = swirlSpeed(u, ParticleRandom01(seed, kSwirlSpeedSeedOffset));
                const float b = swirlBlend(u, ParticleRandom01(seed, kSwirlBlendSeedOffset));
                // At right angles to the line from the y axis: a particle at (1, 0, 0) is sent
                // along (0, 0, -1). Normalising after the transform keeps the field's scale out of
                // the swirl speed.
                const Vector3f tangent =
                    Normalized(fieldToSim.MultiplyVector3(untilt(Vector3f(local.z, 0.0f, -local.x))));
                // Moves the velocity part of the way to the swirl's velocity. From rest, with m =
                // 1, a speed of 8 and a blend of 0.25 give 2. The multiplier enters twice, in the
                // target and in the share.
                v = v + (tangent * (m * s) - v) * (m * b);
            }
            if (flow)
            {
                const int32_t sizes[3] = {f.flowWidth, f.flowHeight, f.flowDepth};
                const float coordinates[3] = {local.x, local.y, local.z};
                int32_t cell[3];
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Maps -outer to outer onto the cells of the axis. With outer 4, a coordinate
                    // of 2 and 16 cells this is (0.25 + 0.5) * 16 = 12; a coordinate of 4 gives 16
                    // and is brought back to the last cell, 15.
                    const float at = (coordinates[axis] * (0.5f * invOuter) + 0.5f) * float(sizes[axis]);
                    // Truncation of a value kept inside the cells (NaN gives the first).
                    const float clamped = at >= 0.0f ? std::min(at, float(sizes[axis] - 1)) : 0.0f;
                    cell[axis] = std::clamp(int32_t(clamped), 0, sizes[axis] - 1);
                }
                // The cells are stored with x running fastest, then y, then z.
                const ColorRGBAf& c = f.flowPixels[size_t(cell[0]) + size_t(cell[1]) * size_t(f.flowWidth) +
                                                   size_t(cell[2]) * size_t(f.flowWidth) * size_t(f.flowHeight)];
                const float speed = flowSpeed(u, ParticleRandom01(seed, kFlowSpeedSeedOffset));
                const float k = flowBlend(u, ParticleRandom01(seed, kFlowBlendSeedOffset));
                // Red, green and blue are used directly as a vector in the field's space, without
                // shifting or rescaling their range.
                v = v + (fieldToSim.MultiplyVector3(Vector3f(c.r, c.g, c.b)) * speed - v) * (m * k);
            }
            if (drag)
            {
                const float c = dragCurve(u, ParticleRandom01(seed, kDragSeedOffset));
                const Vector3f animated(p.animatedVelocityX[i], p.animatedVelocityY[i], p.animatedVelocityZ[i]);
                // Drag brakes the motion as a whole, so the animated velocity is added first and
                // taken out again at the end; only the particle's own velocity is stored.
                const Vector3f total = v + animated;
                const float speed = Magnitude(total);
                const float size = ParticleLargestSize(p, i);
                // The area of a disc across the particle's largest size: a size of 2 gives about
                // 3.14.
                const float area = f.dragScalesWithSize ? 3.1415927f * (size * 0.5f) * (size * 0.5f) : 1.0f;
                const float speedFactor = f.dragScalesWithSpeed ? speed * speed : 1.0f;
                // Stops at 0, so strong drag halts a particle but does not turn it round. Speed 10
                // with a step of 0.1 and a drag of 2 drops to 9.8; scaled with speed squared the
                // loss would be 20, and the result is 0.
                const float newSpeed = std::max(0.0f, speed - m * (step * c * area * speedFactor));
                const Vector3f direction = speed > 1e-15f ? total / speed : Vector3f(0.0f, 0.0f, 0.0f);
                v = direction * newSpeed - animated;
            }
            SetVelocity(p, i, v);
        }
    }
} // namespace

void ApplyForceField(ParticleSystemParticles& p, size_t first, size_t end, const Matrix4x4f& simToField,
                     const Matrix4x4f& fieldToSim, const ForceFieldParameters& f, const float* dt,
                     const MinMaxCurve& multiplier)
{
    // The shape code divides by the outer distance, so a field of no extent has to leave here.
    if (f.outerDistance == 0.0f)
        return;
    // The shape is chosen once per field, outside the particle loop.
    switch (f.shape)
    {
    case ForceFieldShape::Sphere:
        return ApplyForceFieldShape<ForceFieldShape::Sphere>(p, first, end, simToField, fieldToSim, f, dt, multiplier);
    case ForceFieldShape::Hemisphere:
        return ApplyForceFieldShape<ForceFieldShape::Hemisphere>(p, first, end, simToField, fieldToSim, f, dt,
                                                                 multiplier);
    case ForceFieldShape::Cylinder:
        return ApplyForceFieldShape<ForceFieldShape::Cylinder>(p, first, end, simToField, fieldToSim, f, dt,
                                                               multiplier);
    case ForceFieldShape::Box:
        return ApplyForceFieldShape<ForceFieldShape::Box>(p, first, end, simToField, fieldToSim, f, dt, multiplier);
    }
}

void ExternalForcesModule::Update(const ExternalForceList& list, const ExternalForcesSpace& space,
                                  ParticleSystemParticles& particles, size_t first, size_t end, const float* dt) const
{
    // The scalar alone decides whether the module acts. Written as a negated comparison, so a NaN
    // leaves as well.
    if (!(multiplierCurve.GetScalar() > 0.0f) || list.entries.empty())
        return;
    // Keeps the range within the particles that exist, even if the caller's end goes past them.
    end = std::min(end, particles.array_size());
    const AABB worldBounds(space.worldBoundsCenter, space.worldBoundsExtent);
    for (const ExternalForceEntry& entry : list.entries)
    {
        const Vector3f worldPosition = entry.localToWorld.GetPosition();
        if (entry.kind == ExternalForceEntry::kWindZone)
        {
            // The time step is multiplied in here, which is why the wind functions take no dt of
            // their own.
            float strengths[4];
            for (int k = 0; k < 4; ++k)
                strengths[k] = dt[k] * entry.windStrength;
            // The third column is the zone's z axis in world space, the direction a directional
            // zone blows in.
            const Vector3f forward(entry.localToWorld.Get(0, 2), entry.localToWorld.Get(1, 2),
                                   entry.localToWorld.Get(2, 2));
            if (entry.windMode == 0)
                ApplyDirectionalWind(particles, first, end, space.worldToSimulation.MultiplyVector3(forward), strengths,
                                     multiplierCurve);
            else if (entry.windMode == 1 && IntersectAABBSphere(worldBounds, worldPosition, entry.windRadius))
                ApplySphericalWind(particles, first, end, space.worldToSimulation.MultiplyPoint3(worldPosition),
                                   strengths, multiplierCurve, entry.windRadius);
            continue;
        }
        // Entries that are neither wind nor one of the four shapes, or that have no parameters,
        // are passed over.
        if (entry.kind < 0 || entry.kind > 3 || entry.parameters == nullptr)
            continue;
        const Vector3f scale = entry.localToWorld.GetLossyScale();
        // The sphere for the bounds test takes the largest axis scale: a scale of (1, 3, 2) and an
        // outer distance of 2 give a radius of 6. Absolute values are needed because a mirrored
        // axis has a negative scale.
        const float largest = std::max(std::max(std::fabs(scale.x), std::fabs(scale.y)), std::fabs(scale.z));
        if (!IntersectAABBSphere(worldBounds, worldPosition, entry.parameters->outerDistance * largest))
            continue;
        Matrix4x4f worldToField;
        Matrix4x4f::InvertAffine(entry.localToWorld, worldToField);
        // The right-hand matrix acts first, so a position goes from simulation space to world
        // space and then into the field. fieldToSim takes the opposite way for the resulting
        // forces.
        const Matrix4x4f simToField = worldToField * space.simulationToWorld;
        const Matrix4x4f fieldToSim = space.worldToSimulation * entry.localToWorld;
        ApplyForceField(particles, first, end, simToField, fieldToSim, *entry.parameters, dt, multiplierCurve);
    }
}
