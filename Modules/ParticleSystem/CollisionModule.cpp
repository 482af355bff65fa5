/*
 * Bounces particles off planes or off the colliders of a physics scene. Both routes first collect
 * a list of hits and then hand it to ResolveCollisions, which alone moves particles, ages them and
 * records events. The plane route takes planes from CollectPlanes, which
 * TransformPlanesToSimulationSpace converts for a local simulation. The world route needs
 * GrantWorldBudgets to run before it: above quality 0 it queries only a moving window of particles
 * and serves the others from a voxel cache. Budget, cache, random state and stored events live in
 * the module between calls, so passes over one module must not overlap. TakeCollisionEvents
 * empties the stored events.
 */
#include "Modules/ParticleSystem/CollisionModule.h"

#include "Modules/ParticleSystem/CollisionVoxelCache.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace
{
    // One divided by 0x7FFFFF, so that the largest 23-bit number maps to 1 and the draws cover 0
    // to 1 with both ends.
    constexpr float kCollisionRandomScale = 1.19209304e-07f;
    // The age a collision gives a particle it kills: just past the end of its life.
    constexpr float kCollisionKilledAge = 100.00001f;
    // The hit list's first room.
    constexpr size_t kCollisionHitReserve = 32;

    // Queries go out in blocks of four, so counts are brought up to whole blocks: 5 gives 8, while
    // 0 and 8 stay.
    size_t RoundUpToFour(size_t n)
    {
        return (n + 3) & ~size_t(3);
    }

    // The velocity a particle really moves with. ResolveCollisions undoes these steps in reverse,
    // dividing by the modifier and then taking off the animated part, so the two have to change
    // together.
    Vector3f TotalVelocity(const ParticleSystemParticles& p, size_t i)
    {
        Vector3f v(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                   p.velocityZ[i] + p.animatedVelocityZ[i]);
        return p.usesSpeedModifier ? v * p.speedModifier[i] : v;
    }

    void NormalizePlane(ParticleCollisionPlane& plane)
    {
        float inverse = 0.0f;
        plane.normal = NormalizeRobust(plane.normal, inverse);
        // The offset has to shrink with the normal or the plane would move: normal (0, 2, 0) with
        // d -4 and normal (0, 1, 0) with d -2 both describe y = 2.
        plane.d *= inverse;
    }
} // namespace

CollisionModule::CollisionModule(MemLabelId label)
    : ParticleSystemModule(label), dampen(label), bounce(label), energyLossOnCollision(label)
{
    // Every new module starts from the same random state, so equal input gives equal bounces.
    SetEveryLaneToSeedZero(m_Random);
    ResetToDefaults();
}

// Defined here, where CollisionVoxelCache is a complete type, which deleting the cache requires.
CollisionModule::~CollisionModule() = default;

// Resets settings only. The plane references, budget, cache, random state and recorded events stay
// as they are.
void CollisionModule::ResetToDefaults()
{
    enabled = false;
    type = ParticleCollisionType::Planes;
    collisionMode = 0;
    colliderForce = 0.0f;
    multiplyColliderForceByParticleSize = false;
    multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByCollisionAngle = true;
    // Dampen 0, bounce 1 and no loss together make a perfect mirror: the particle leaves with the
    // speed it came with and does not age.
    dampen.Reset(MinMaxCurveMode::Constant, 0.0f);
    bounce.Reset(MinMaxCurveMode::Constant, 1.0f);
    energyLossOnCollision.Reset(MinMaxCurveMode::Constant, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWith = 0xFFFFFFFFu;
    maxCollisionShapes = 256;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    collidesWithDynamic = true;
    interiorCollisions = false;
}

template <class TransferFunction> void CollisionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    // The enum travels as an int. Any positive stored number becomes World and the rest Planes, so
    // an unexpected value cannot leave the enum outside its range.
    int32_t storedType = int32_t(type);
    transfer.Transfer(storedType, "type");
    type = storedType > 0 ? ParticleCollisionType::World : ParticleCollisionType::Planes;
    transfer.Transfer(collisionMode, "collisionMode");
    collisionMode = collisionMode > 0 ? 1 : 0;
    TransferNonNegativeFloat(colliderForce, "colliderForce", transfer);
    transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
    transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
    transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
    transfer.Align();
    // Each reference has a field of its own, "plane0", "plane1" and so on. The temporary string
    // lives until the call ends, which keeps the pointer from c_str valid.
    for (int i = 0; i < kMaxParticleCollisionPlanes; ++i)
        transfer.Transfer(planes[i], ("plane" + std::to_string(i)).c_str());
    // Data up to version 1 holds plain floats under names without the "m_" prefix; later data
    // holds whole curves. The value read goes into the curve's scalar.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        // The old float fields; one that is missing leaves the value held.
        for (auto [curve, name] : {std::pair{&dampen, "dampen"}, std::pair{&bounce, "bounce"},
                                   std::pair{&energyLossOnCollision, "energyLossOnCollision"}})
        {
            float value = curve->GetScalar();
            transfer.Transfer(value, name);
            curve->SetScalar(value);
        }
    }
    else
    {
        TransferClampedCurve(dampen, "m_Dampen", ClampScalars_0_1, transfer);
        TransferClampedCurve(bounce, "m_Bounce", ClampScalars_0_2, transfer);
        TransferClampedCurve(energyLossOnCollision, "m_EnergyLossOnCollision", ClampScalars_0_1, transfer);
    }
    TransferNonNegativeFloat(minKillSpeed, "minKillSpeed", transfer);
    TransferNonNegativeFloat(maxKillSpeed, "maxKillSpeed", transfer);
    TransferMinFloat(radiusScale, "radiusScale", transfer);
    TransferBitField(collidesWith, "collidesWith", transfer);
    TransferNonNegativeInt(maxCollisionShapes, "maxCollisionShapes", transfer);
    transfer.Transfer(quality, "quality");
    quality = std::clamp(quality, 0, 2);
    TransferMinFloat(voxelSize, "voxelSize", transfer);
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
    // Replaces the radius scale just read for 3D world collisions stored by version 2 or earlier.
    // It has to stay after the reads of type, collisionMode and radiusScale, since it tests the
    // first two and overwrites the third.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(2) && type == ParticleCollisionType::World &&
        collisionMode == 0)
        radiusScale = 0.01f;
}

INSTANTIATE_TEMPLATE_TRANSFER(CollisionModule)

void CollisionModule::CollectPlanes(std::vector<ParticleCollisionPlane>& out) const
{
    out.clear();
    if (type != ParticleCollisionType::Planes)
        return;
    for (const PPtr<Transform>& reference : planes)
    {
        // Empty slots are skipped, so the list can be shorter than the array and its positions do
        // not match the slot numbers.
        Transform* t = reference;
        if (t == nullptr)
            continue;
        ParticleCollisionPlane plane;
        const Quaternionf rotation = t->GetRotation();
        // The plane passes through the transform's position and faces along its local up axis. An
        // unrotated transform at height 3 gives normal (0, 1, 0) and d -3, so a point at height 5
        // has distance 2.
        plane.normal = RotateVectorByQuat(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        plane.d = -Dot(plane.normal, t->GetPosition());
        NormalizePlane(plane);
        plane.instanceID = t->GetInstanceID();
        out.push_back(plane);
    }
}

void CollisionModule::TransformPlanesToSimulationSpace(const ParticleModuleSpace& space,
                                                       std::vector<ParticleCollisionPlane>& planes)
{
    // CollectPlanes delivers world space, which already is the simulation space here.
    if (space.worldSimulation)
        return;
    for (ParticleCollisionPlane& plane : planes)
    {
        Vector3f n = space.worldToLocal.MultiplyVector3(plane.normal);
        // The offset cannot be converted by itself, so a point of the plane is moved and d is
        // worked out again from it. Normal (0, 1, 0) with d -3 gives the point (0, 3, 0); for a
        // system standing at height 1 it becomes (0, 2, 0) and d -2.
        const Vector3f q = space.worldToLocal.MultiplyPoint3(plane.normal * -plane.d);
        const float length = Magnitude(n);
        // A scale near zero can collapse the normal, and dividing by its length would give
        // infinite or undefined values, so a fixed direction stands in.
        n = length > 0.00001f ? n / length : Vector3f(0.0f, 0.0f, 1.0f);
        plane.normal = n;
        plane.d = -Dot(n, q);
        NormalizePlane(plane);
    }
}

// Gathers the settings for one pass. The result points at the module's own curves and cache
// instead of owning them, so it must not outlive the module.
CollisionParameters CollisionModule::GatherParameters(const ParticleModuleSpace* space, int sceneHandle) const
{
    CollisionParameters parameters;
    parameters.bounce = &bounce;
    parameters.energyLoss = &energyLossOnCollision;
    parameters.dampen = &dampen;
    // Squared, so that ResolveCollisions can compare squared speeds without a root per hit.
    parameters.minKillSpeed2 = minKillSpeed * minKillSpeed;
    parameters.maxKillSpeed2 = maxKillSpeed * maxKillSpeed;
    // Sizes are diameters, hence the half. FindPlaneCollisions does not use this field and applies
    // the same half itself.
    parameters.radiusScale = radiusScale * 0.5f;
    parameters.worldMode = type == ParticleCollisionType::World;
    // A null cache is the switch the world pass goes by: without it every particle is queried and
    // hits are taken as they are, with it only a window is queried and each hit is checked again.
    parameters.cache = parameters.worldMode && quality > 0 ? m_Cache.get() : nullptr;
    parameters.sceneHandle = sceneHandle;
    parameters.world2D = collisionMode == 1;
    // A grant of 10 becomes 12, which fills three query blocks.
    parameters.budget = int32_t(RoundUpToFour(size_t(std::max(m_Budget.budget, 0))));
    parameters.voxelSize = voxelSize;
    parameters.settings.collidesWith = collidesWith;
    parameters.settings.maxCollisionShapes = maxCollisionShapes;
    parameters.settings.colliderForce = colliderForce;
    parameters.settings.collidesWithDynamic = collidesWithDynamic && quality == 0;
    parameters.settings.multiplyColliderForceByParticleSize = multiplyColliderForceByParticleSize;
    parameters.settings.multiplyColliderForceByParticleSpeed = multiplyColliderForceByParticleSpeed;
    parameters.settings.multiplyColliderForceByCollisionAngle = multiplyColliderForceByCollisionAngle;
    parameters.space = space;
    return parameters;
}

void CollisionModule::ProcessCollisions(const std::vector<ParticleCollisionPlane>& planeList,
                                        ParticleSystemParticles& p, size_t first, size_t end, float dt,
                                        std::vector<ParticleCollisionEvent>* events)
{
    end = std::min(end, p.array_size());
    // With messages off, events still waiting from earlier steps are dropped rather than handed
    // out later.
    if (!collisionMessages)
        m_Events.clear();
    if (first >= end || planeList.empty())
        return;
    const CollisionParameters parameters = GatherParameters(nullptr, -1);
    // No list of separate steps is passed, so all particles share dt.
    const CollisionSteps steps{dt, nullptr, first};
    std::vector<ParticleCollisionHit> hits;
    hits.reserve(std::min(end - first, kCollisionHitReserve));
    FindPlaneCollisions(planeList, p, first, end, steps, hits);
    if (!hits.empty())
        ResolveCollisions(parameters, hits, p, steps, events);
}

// Records at most one hit per particle, for the first plane in list order that matches, even when
// a later plane is closer or deeper.
void CollisionModule::FindPlaneCollisions(const std::vector<ParticleCollisionPlane>& planeList,
                                          const ParticleSystemParticles& p, size_t first, size_t end,
                                          const CollisionSteps& steps, std::vector<ParticleCollisionHit>& hits) const
{
    end = std::min(end, p.array_size());
    for (size_t i = first; i < end; ++i)
    {
        if (steps(i) < 0.000001f)
            continue;
        const Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
        const Vector3f v = TotalVelocity(p, i);
        const float radius = ParticleLargestSize(p, i) * radiusScale * 0.5f;
        for (const ParticleCollisionPlane& plane : planeList)
        {
            const float distance = Dot(plane.normal, position) + plane.d;
            const float approach = Dot(v, plane.normal);
            // A particle farther from the plane than its radius does not touch it. One moving
            // exactly along the plane has no contact time, and the division below would be by
            // zero.
            if (distance > radius || approach == 0.0f)
                continue;
            // The time at which the centre was one radius from the plane. With radius 0.5,
            // distance 0.2 and approach -3 it is -0.1, a tenth of a second ago, and the hit
            // position is where the centre was then, not a point on the surface.
            const float t = (radius - distance) / approach;
            ParticleCollisionHit hit;
            hit.particleIndex = int32_t(i);
            hit.start = position;
            hit.direction = v;
            hit.normal = plane.normal;
            hit.position = position + v * t;
            hit.collider = hit.rigidbody = plane.instanceID;
            hits.push_back(hit);
            break;
        }
    }
}

void CollisionModule::ProcessWorldCollisions(const CollisionWorldContext& context, ParticleSystemParticles& p,
                                             size_t first, size_t end)
{
    end = std::min(end, p.array_size());
    if (!collisionMessages)
        m_Events.clear();
    if (first >= end || type != ParticleCollisionType::World || context.space == nullptr)
        return;
    // Has to happen before GatherParameters, which copies the raw pointer. The cache is made on
    // first need and then kept from step to step.
    if (quality > 0 && m_Cache == nullptr)
        m_Cache = std::make_unique<CollisionVoxelCache>();
    const int handle = collisionMode == 1 ? Physics2DService::Get().SceneHandle2D(context.inSceneOf)
                                          : PhysicsService::Get().SceneHandle3D(context.inSceneOf);
    CollisionParameters parameters = GatherParameters(context.space, handle);
    const size_t next = m_Budget.nextFreshIndex;
    // The window goes on where the last one stopped. With 100 particles and a budget of 32 it
    // starts at 0, 32, 64 and 96; the next start, 128, lies outside the range, so it returns to
    // the first particle.
    parameters.freshStart = first <= next && next < end ? next : first;

    // The pass runs after the frame's update: a particle sweeps back over the frame's step, or
    // over its age when it was born during it; one that died this frame sweeps nowhere.
    std::vector<float> perParticle(end - first);
    for (size_t i = first; i < end; ++i)
    {
        float step = context.deltaTime;
        // Written as a negation so that an age that is not a number also counts as dead.
        if (!(p.agePercent[i] <= 100.0f))
            step = 0.0f;
        else if (p.invStartLifetime[i] > 0.0f)
            step = std::min(step, p.agePercent[i] * 0.01f / p.invStartLifetime[i]);
        perParticle[i - first] = step;
    }
    const CollisionSteps steps{context.deltaTime, perParticle.data(), first};
    std::vector<ParticleCollisionHit> hits;
    hits.reserve(std::min(end - first, kCollisionHitReserve));
    FindWorldCollisions(parameters, p, first, end, steps, hits);
    if (!hits.empty())
        ResolveCollisions(parameters, hits, p, steps, context.subEmitterEvents);
}

void CollisionModule::FindWorldCollisions(CollisionParameters& parameters, const ParticleSystemParticles& p,
                                          size_t first, size_t end, const CollisionSteps& steps,
                                          std::vector<ParticleCollisionHit>& hits)
{
    end = std::min(end, p.array_size());
    const size_t budget = size_t(std::max(parameters.budget, 0));
    // Without a cache the window is the whole range, whatever the budget says.
    size_t s = first, e = end;
    if (parameters.cache != nullptr)
    {
        s = std::max(parameters.freshStart, first);
        e = std::min(s + budget, end);
    }
    const size_t n = e > s ? e - s : 0;
    // This may point past the end; ProcessWorldCollisions wraps it on the next pass. What remains
    // of the budget is rounded up to whole blocks, so 12 with 5 used leaves 8, and it can serve
    // another call before the next grant.
    m_Budget.nextFreshIndex = s + budget;
    m_Budget.budget = budget > n ? int32_t(RoundUpToFour(budget - n)) : 0;
    parameters.budget = m_Budget.budget;

    if (n > 0)
    {
        // With a voxelSize of 0.5 the sweep is 2 units long.
        const float sweepLength = std::max(parameters.voxelSize, 4.0f * parameters.voxelSize);
        const ParticleModuleSpace* space = parameters.space;
        const bool toWorld = space != nullptr && !space->worldSimulation;
        std::vector<CollisionQueryBlock> blocks((n + 3) / 4);
        std::vector<std::array<float, 4>> blockSteps(blocks.size());
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            CollisionQueryBlock& block = blocks[b];
            for (int k = 0; k < 4; ++k)
            {
                const size_t i = s + b * 4 + size_t(k);
                if (i >= e)
                {
                    // Padding: a copy of the block's first element under an index the query ignores.
                    block.index[k] = int32_t(e);
                    // Slot 0 of a block is always a real particle, because the block count is n /
                    // 4 rounded up, so there is something to copy from.
                    block.startX[k] = block.startX[0];
                    block.startY[k] = block.startY[0];
                    block.startZ[k] = block.startZ[0];
                    block.endX[k] = block.endX[0];
                    block.endY[k] = block.endY[0];
                    block.endZ[k] = block.endZ[0];
                    block.radius[k] = block.radius[0];
                    blockSteps[b][size_t(k)] = blockSteps[b][0];
                    continue;
                }
                const float step = steps(i);
                const Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
                // The position is already the one after the update, so the start of the sweep lies
                // one step behind it.
                Vector3f start = position - TotalVelocity(p, i) * step;
                Vector3f stop = position;
                if (parameters.cache != nullptr)
                {
                    const Vector3f travel = position - start;
                    const float length2 = SqrMagnitude(travel);
                    // With a cache the sweep has a fixed length from the old position along the
                    // motion, whatever the distance covered this step. It can thus find a surface
                    // the particle has not reached yet, which is why ResolveCollisions tests the
                    // crossing before it bounces anything. A particle without travel has no
                    // direction, so its sweep stays a point.
                    stop = length2 <= 1e-30f ? start : start + travel * (sweepLength / std::sqrt(length2));
                }
                if (toWorld)
                {
                    start = space->localToWorld.MultiplyPoint3(start);
                    stop = space->localToWorld.MultiplyPoint3(stop);
                }
                block.index[k] = int32_t(i);
                block.startX[k] = start.x;
                block.startY[k] = start.y;
                block.startZ[k] = start.z;
                block.endX[k] = stop.x;
                block.endY[k] = stop.y;
                block.endZ[k] = stop.z;
                block.radius[k] = ParticleLargestSize(p, i) * parameters.radiusScale;
                blockSteps[b][size_t(k)] = step;
                if (step < 0.000001f)
                {
                    // A particle that does not move this step is left out under the ignored
                    // index with the common step, so that its block still joins the others' call.
                    block.index[k] = int32_t(e);
                    blockSteps[b][size_t(k)] = steps.uniform;
                }
            }
        }

        // The query takes one step per column for all its blocks: consecutive blocks with the
        // same steps (all of them, but for the particles born this frame) go in one call.
        dynamic_array<ParticleCollisionRecord> found;
        dynamic_array<ParticleCollisionForce> forces;
        for (size_t b = 0; b < blocks.size();)
        {
            size_t run = b + 1;
            // Steps are compared exactly, all four of a block together, so one newborn particle is
            // enough to split the run at its block.
            while (run < blocks.size() && blockSteps[run] == blockSteps[b])
                ++run;
            if (parameters.world2D)
                Physics2DService::Get().FindParticleCollisions(parameters.sceneHandle, blockSteps[b].data(), &blocks[b],
                                                               int(run - b), int(e), parameters.settings, found,
                                                               forces);
            else
                PhysicsService::Get().BatchParticleCollide(parameters.sceneHandle, blockSteps[b].data(), &blocks[b],
                                                           int(run - b), int(e), parameters.settings, found, forces);
            b = run;
        }
        // Forces go out after the last query, so none of this call's queries sees a body already
        // pushed by them.
        if (forces.size() != 0)
        {
            if (parameters.world2D)
                Physics2DService::Get().ApplyParticleForces(forces);
            else
                PhysicsService::Get().ApplyParticleCollisionForces(forces);
        }
        for (size_t h = 0; h < found.size(); ++h)
        {
            ParticleCollisionHit hit = found[h];
            // Drops records under the ignored index e, which padding and unmoved particles carry,
            // and anything else outside the window.
            if (hit.particleIndex < int32_t(s) || hit.particleIndex >= int32_t(e))
                continue;
            if (toWorld)
            {
                // Only position and normal return to simulation space, where ResolveCollisions
                // reads them; start and direction stay in world space. The normal needs its length
                // restored because the matrix may scale.
                hit.position = space->worldToLocal.MultiplyPoint3(hit.position);
                const Vector3f normal = space->worldToLocal.MultiplyVector3(hit.normal);
                const float length2 = SqrMagnitude(normal);
                hit.normal = length2 <= 1e-30f ? Vector3f(0.0f, 0.0f, 1.0f) : normal / std::sqrt(length2);
            }
            if (parameters.cache != nullptr)
                parameters.cache->Insert(hit.start, hit.direction, hit.normal, hit.position, hit.collider,
                                         hit.rigidbody, parameters.voxelSize);
            hits.push_back(hit);
        }
    }
    // The particles before and after the window are looked up only now, so they can already use
    // the surfaces found by this call's queries.
    if (parameters.cache != nullptr)
    {
        if (s > first)
            FindCachedCollisions(parameters, p, first, s, steps, hits);
        if (e < end)
            FindCachedCollisions(parameters, p, e, end, steps, hits);
    }
}

// Answers from surfaces found by earlier sweeps, without a physics query. A result is only a
// candidate: the lookup uses this step's segment, and ResolveCollisions decides whether the
// segment really crosses the plane.
void CollisionModule::FindCachedCollisions(const CollisionParameters& parameters, const ParticleSystemParticles& p,
                                           size_t from, size_t to, const CollisionSteps& steps,
                                           std::vector<ParticleCollisionHit>& hits) const
{
    if (parameters.cache == nullptr)
        return;
    const ParticleModuleSpace* space = parameters.space;
    const bool toWorld = space != nullptr && !space->worldSimulation;
    to = std::min(to, p.array_size());
    for (size_t i = from; i < to; ++i)
    {
        const Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
        Vector3f previous = position - TotalVelocity(p, i) * steps(i);
        Vector3f current = position;
        if (toWorld)
        {
            previous = space->localToWorld.MultiplyPoint3(previous);
            current = space->localToWorld.MultiplyPoint3(current);
        }
        CollisionVoxelCache::Hit cached;
        if (!parameters.cache->Lookup(previous, current - previous, parameters.voxelSize, cached))
            continue;
        ParticleCollisionHit hit;
        hit.particleIndex = int32_t(i);
        hit.start = previous;
        hit.direction = current - previous;
        hit.normal = cached.normal;
        hit.position = cached.position;
        hit.collider = cached.collider;
        hit.rigidbody = cached.rigidbody;
        hits.push_back(hit);
    }
}

void CollisionModule::ResolveCollisions(const CollisionParameters& parameters,
                                        const std::vector<ParticleCollisionHit>& hits, ParticleSystemParticles& p,
                                        const CollisionSteps& steps,
                                        std::vector<ParticleCollisionEvent>* subEmitterEvents)
{
    // Three draws per group of four hits: bounce, lifetime loss, dampen.
    const size_t groups = (hits.size() + 3) / 4;
    std::vector<float> normalLoss(groups * 4), loss(groups * 4), keep(groups * 4);
    for (size_t g = 0; g < groups; ++g)
    {
        float u[3][4];
        for (auto& draw : u)
        {
            uint32_t words[4];
            m_Random.Get(words);
            for (int k = 0; k < 4; ++k)
                draw[k] = float(words[k] & 0x7FFFFFu) * kCollisionRandomScale;
        }
        for (int k = 0; k < 4; ++k)
        {
            // The curves are read at time 0, so the random number is what tells the hits apart.
            // The fractions are stored as what is lost along the normal and what is kept overall;
            // a bounce above 1 makes the normal loss negative, which speeds the particle up along
            // the normal.
            normalLoss[g * 4 + k] = 1.0f - parameters.bounce->Evaluate(0.0f, u[0][k]);
            loss[g * 4 + k] = parameters.energyLoss->Evaluate(0.0f, u[1][k]);
            keep[g * 4 + k] = 1.0f - parameters.dampen->Evaluate(0.0f, u[2][k]);
        }
    }
    const bool validate = parameters.cache != nullptr;
    // Goes from the last hit to the first, which also sets the order of the events. Position and
    // velocity are read anew in each round, so a second hit on the same particle works on the
    // outcome of the one handled before.
    for (size_t h = hits.size(); h-- > 0;)
    {
        const ParticleCollisionHit& hit = hits[h];
        const size_t i = size_t(hit.particleIndex);
        if (hit.particleIndex < 0 || i >= p.array_size())
            continue;
        const Vector3f n = hit.normal;
        Vector3f c = hit.position;
        const Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
        const Vector3f v = TotalVelocity(p, i);
        if (validate)
        {
            // A cached plane counts only when this step's segment crosses it towards it.
            const Vector3f travel = v * steps(i);
            const float q = Dot(n, travel);
            // Motion away from the plane or along it is no collision, and a q close to zero would
            // blow up the division below. Leaving here has changed nothing on the particle.
            if (q >= 0.0f || std::fabs(q) < 1.1920929e-07f)
                continue;
            const Vector3f previous = position - travel;
            // The share of the step covered at the crossing. From height 1 to height -1 over a
            // plane at 0, q is -2 and t is (0 - 1) / -2 = 0.5. Outside 0 to 1 the crossing is not
            // in this step.
            const float t = (Dot(n, c) - Dot(n, previous)) / q;
            if (t < 0.0f || t > 1.0f)
                continue;
            // The cached position may come from another particle's sweep, so the contact point
            // becomes this particle's own crossing.
            c = previous + travel * t;
        }
        const float speed2 = SqrMagnitude(v);
        const float ageBefore = p.agePercent[i];
        // The loss is a share of the whole lifetime, not of what is left: 0.25 adds 25 to the age
        // percentage.
        const float age = ageBefore + loss[h] * 100.0f;
        // The speed limits look at the speed before the bounce. The killing age lies above 100, so
        // the tests against 100 elsewhere see the particle as dead.
        p.agePercent[i] = age > 100.0f || speed2 < parameters.minKillSpeed2 || speed2 > parameters.maxKillSpeed2
                              ? kCollisionKilledAge
                              : age;
        // Mirrors the part of the path beyond the contact point. One unit below a floor at 0, with
        // dampen 0 and bounce 0.5, o is -1 along the normal, r is +1, and the normal loss of 0.5
        // places the particle at 0.5 above the floor.
        const Vector3f o = position - c;
        const Vector3f r = (o - n * (2.0f * Dot(o, n))) * keep[h];
        const Vector3f placed = c + r - n * (normalLoss[h] * Dot(n, r));
        p.positionX[i] = placed.x;
        p.positionY[i] = placed.y;
        p.positionZ[i] = placed.z;
        // The same rule for the velocity: (3, -4, 0) on a floor with dampen 0 and bounce 0.5 is
        // mirrored to (3, 4, 0) and then loses half of its normal part, giving (3, 2, 0). Dampen
        // shrinks all directions, bounce only the one along the normal.
        Vector3f out = (v - n * (2.0f * Dot(v, n))) * keep[h];
        out = out - n * (normalLoss[h] * Dot(n, out));
        if (p.usesSpeedModifier)
        {
            const float m = p.speedModifier[i];
            // A modifier near zero cannot be divided out, so the velocity becomes zero instead of
            // infinite.
            out = std::fabs(m) > 1e-9f ? out / m : Vector3f(0.0f, 0.0f, 0.0f);
        }
        p.velocityX[i] = out.x - p.animatedVelocityX[i];
        p.velocityY[i] = out.y - p.animatedVelocityY[i];
        p.velocityZ[i] = out.z - p.animatedVelocityZ[i];
        // A particle that was already dead fires nothing and records nothing.
        if (!(ageBefore <= 100.0f))
            continue;
        ParticleCollisionEvent event;
        event.particle = i;
        event.position = c;
        event.velocity = out;
        event.normal = n;
        event.incomingVelocity = v;
        event.colliderInstanceID = hit.collider;
        event.rigidbodyInstanceID = hit.rigidbody;
        if (subEmitterEvents != nullptr)
            subEmitterEvents->push_back(event);
        // Sub-emitters get every event that comes this far, while the stored list needs messages
        // switched on and a collider with a nonzero ID.
        if (collisionMessages && hit.collider != 0)
            m_Events.push_back(event);
    }
}

// Hands over the stored events in world space. The swap leaves the module's list empty, so an
// event is delivered once.
std::vector<ParticleCollisionEvent> CollisionModule::TakeCollisionEvents(const ParticleModuleSpace& space)
{
    std::vector<ParticleCollisionEvent> events;
    events.swap(m_Events);
    if (!space.worldSimulation)
        for (ParticleCollisionEvent& event : events)
        {
            event.position = space.localToWorld.MultiplyPoint3(event.position);
            event.velocity = space.localToWorld.MultiplyVector3(event.velocity);
            event.normal = space.localToWorld.MultiplyVector3(event.normal);
            event.incomingVelocity = space.localToWorld.MultiplyVector3(event.incomingVelocity);
        }
    // Puts events of the same rigidbody next to each other. The stable sort keeps the recorded
    // order inside each group.
    std::stable_sort(events.begin(), events.end(),
                     [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b)
                     { return a.rigidbodyInstanceID < b.rigidbodyInstanceID; });
    return events;
}

// Deals out this step's physics queries in two rounds: an equal share for each system, then the
// leftovers in request order. Quality 0 stays outside the shared budget and gets one query per
// particle.
void CollisionModule::GrantWorldBudgets(const std::vector<CollisionBudgetRequest>& requests, int32_t raycastBudget)
{
    std::vector<const CollisionBudgetRequest*> shared;
    for (const CollisionBudgetRequest& request : requests)
    {
        CollisionModule& module = *request.module;
        CollisionBudgetState& state = module.m_Budget;
        // The countdown restarts only when the quality changes. At quality 2 it runs 4, 3, 2, 1,
        // 0, so every fifth call grants queries and the first grant comes on the fifth.
        if (module.quality != state.cachedQuality)
        {
            state.cachedQuality = module.quality;
            state.frameInterval = state.countdown = module.quality == 2 ? 4 : 0;
        }
        // A module passed over in this call keeps a budget of 0. With a cache its window is then
        // empty and all its particles are served by lookups.
        state.budget = 0;
        if (module.UsesWorld() && state.countdown == 0 && request.active)
        {
            if (module.quality == 0)
                state.budget = std::max(request.particleCount, 0);
            else
                shared.push_back(&request);
        }
        // Counts down for inactive systems too, so a paused one keeps its rhythm.
        if (state.countdown > 0)
            --state.countdown;
        else
            state.countdown = state.frameInterval;
    }
    if (shared.empty())
        return;
    int64_t left = raycastBudget;
    // Whole-number division, held at 0 for a negative budget. A budget of 100 for systems with 10,
    // 60 and 80 particles gives a share of 33, grants of 10, 33 and 33, and 24 left over.
    const int64_t share = std::max<int64_t>(left / int64_t(shared.size()), 0);
    for (const CollisionBudgetRequest* request : shared)
    {
        const int64_t given = std::min<int64_t>(share, std::max(request->particleCount, 0));
        request->module->m_Budget.budget = int32_t(given);
        left = std::max<int64_t>(left - given, 0);
    }
    for (const CollisionBudgetRequest* request : shared)
    {
        CollisionBudgetState& state = request->module->m_Budget;
        // In that example the first system needs nothing more, the second takes all 24 and reaches
        // 57, and the third stays at 33. Earlier requests therefore have first call on what is
        // left.
        const int64_t more = std::min<int64_t>(std::max(request->particleCount, 0) - state.budget, left);
        if (more <= 0)
            continue;
        state.budget += int32_t(more);
        left -= more;
    }
}
