#include "Modules/ParticleSystem/CollisionModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
    constexpr float kCollisionRandomScale = 1.19209304e-07f;

    // One candidate: the particle, the plane's normal and the contact point.
    struct PlaneHit
    {
        size_t particle;
        Vector3f normal;
        Vector3f contact;
    };

    Vector3f TotalVelocity(const ParticleSystemParticles& p, size_t i)
    {
        Vector3f v(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                   p.velocityZ[i] + p.animatedVelocityZ[i]);
        return p.usesSpeedMultiplier ? v * p.speedMultiplier[i] : v;
    }

    void NormalizePlane(ParticleCollisionPlane& plane)
    {
        float inverse = 0.0f;
        plane.normal = NormalizeRobust(plane.normal, inverse);
        plane.d *= inverse;
    }
} // namespace

CollisionModule::CollisionModule(MemLabelId label)
    : ParticleSystemModule(label), dampen(label), bounce(label), energyLossOnCollision(label)
{
    m_Random.InitState(0);
    ResetToDefaults();
}

void CollisionModule::ResetToDefaults()
{
    enabled = false;
    type = ParticleCollisionType::Planes;
    collisionMode = 0;
    colliderForce = 0.0f;
    multiplyColliderForceByParticleSize = false;
    multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByCollisionAngle = true;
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
    for (int i = 0; i < kMaxParticleCollisionPlanes; ++i)
        transfer.Transfer(planes[i], ("plane" + std::to_string(i)).c_str());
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
        transfer.Transfer(dampen, "m_Dampen");
        ClampScalars_0_1(dampen);
        transfer.Transfer(bounce, "m_Bounce");
        ClampScalars_0_2(bounce);
        transfer.Transfer(energyLossOnCollision, "m_EnergyLossOnCollision");
        ClampScalars_0_1(energyLossOnCollision);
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
        Transform* t = reference;
        if (t == nullptr)
            continue;
        ParticleCollisionPlane plane;
        const Quaternionf rotation = t->GetRotation();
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
    if (space.worldSimulation)
        return;
    for (ParticleCollisionPlane& plane : planes)
    {
        Vector3f n = space.worldToLocal.MultiplyVector3(plane.normal);
        const Vector3f q = space.worldToLocal.MultiplyPoint3(plane.normal * -plane.d);
        const float length = Magnitude(n);
        n = length > 0.00001f ? n / length : Vector3f(0.0f, 0.0f, 1.0f);
        plane.normal = n;
        plane.d = -Dot(n, q);
        NormalizePlane(plane);
    }
}

void CollisionModule::ProcessCollisions(const std::vector<ParticleCollisionPlane>& planeList,
                                        ParticleSystemParticles& p, size_t first, size_t end, float dt,
                                        std::vector<ParticleCollisionEvent>* events)
{
    end = std::min(end, p.array_size());
    if (first >= end || planeList.empty() || dt < 0.000001f)
        return;
    std::vector<PlaneHit> hits;
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
        const Vector3f v = TotalVelocity(p, i);
        const float radius = ParticleLargestSize(p, i) * radiusScale * 0.5f;
        for (const ParticleCollisionPlane& plane : planeList)
        {
            const float distance = Dot(plane.normal, position) + plane.d;
            const float approach = Dot(v, plane.normal);
            if (distance > radius || approach == 0.0f)
                continue;
            const float t = (radius - distance) / approach;
            hits.push_back(PlaneHit{i, plane.normal, position + v * t});
            break;
        }
    }
    if (hits.empty())
        return;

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
            normalLoss[g * 4 + k] = 1.0f - bounce.Evaluate(0.0f, u[0][k]);
            loss[g * 4 + k] = energyLossOnCollision.Evaluate(0.0f, u[1][k]);
            keep[g * 4 + k] = 1.0f - dampen.Evaluate(0.0f, u[2][k]);
        }
    }
    const float minKill2 = minKillSpeed * minKillSpeed, maxKill2 = maxKillSpeed * maxKillSpeed;
    for (size_t h = hits.size(); h-- > 0;)
    {
        const PlaneHit& hit = hits[h];
        const size_t i = hit.particle;
        const Vector3f n = hit.normal, c = hit.contact;
        const Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
        const Vector3f v = TotalVelocity(p, i);
        const float speed2 = SqrMagnitude(v);
        const float age = p.agePercent[i] + loss[h] * 100.0f;
        p.agePercent[i] = age > 100.0f || speed2 < minKill2 || speed2 > maxKill2 ? 100.00001f : age;
        const Vector3f o = position - c;
        const Vector3f r = (o - n * (2.0f * Dot(o, n))) * keep[h];
        const Vector3f placed = c + r - n * (normalLoss[h] * Dot(n, r));
        p.positionX[i] = placed.x;
        p.positionY[i] = placed.y;
        p.positionZ[i] = placed.z;
        Vector3f out = (v - n * (2.0f * Dot(v, n))) * keep[h];
        out = out - n * (normalLoss[h] * Dot(n, out));
        if (p.usesSpeedMultiplier)
        {
            const float m = p.speedMultiplier[i];
            out = std::fabs(m) > 1e-9f ? out / m : Vector3f(0.0f, 0.0f, 0.0f);
        }
        p.velocityX[i] = out.x - p.animatedVelocityX[i];
        p.velocityY[i] = out.y - p.animatedVelocityY[i];
        p.velocityZ[i] = out.z - p.animatedVelocityZ[i];
        if (events != nullptr)
            events->push_back(ParticleCollisionEvent{i, c, out});
    }
}
