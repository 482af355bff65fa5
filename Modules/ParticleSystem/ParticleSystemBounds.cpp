// The bounds of a particle system: from its live particles, or, for a system whose particle
// motion follows from its settings alone (procedural), from those settings, so that the
// renderer can cull it without simulating it.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/FourLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    float LargestAbs(const Vector3f& v)
    {
        return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    }

    void Widen(Vector3f& min, Vector3f& max, float by)
    {
        min = min - Vector3f(by, by, by);
        max = max + Vector3f(by, by, by);
    }

    void Include(Vector3f& min, Vector3f& max, const Vector3f& p)
    {
        min = Vector3f(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = Vector3f(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }

    // The largest factor a size curve can scale a particle's size by on one axis: the curves
    // clamp their values at 0, as the size kernels do.
    template <class Module> float LargestSizeScaleOfAxis(const Module& m, int axis)
    {
        if (!m.GetEnabled())
            return 1.0f;
        const MinMaxCurve& curve = !m.separateAxes || axis == 0 ? m.curve : axis == 1 ? m.y : m.z;
        return std::max(0.0f, curve.GetValueRange().y);
    }

    void WidenByBox(Vector3f& min, Vector3f& max, const MinMaxAABB& box)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            min[axis] = std::min(min[axis], min[axis] + box.m_Min[axis]);
            max[axis] = std::max(max[axis], max[axis] + box.m_Max[axis]);
        }
    }

    // The renderer's modes that reach beyond a particle's position: a stretched quad's tail
    // and a mesh's own extent.
    constexpr int32_t kRenderModeStretched = 1;
    constexpr int32_t kRenderModeMesh = 4;
} // namespace

bool ParticleSystem::CanUseProceduralMode() const
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    const ParticleModuleSet& modules = *m_Modules;
    if (ro.moveWithTransform != int32_t(ParticleSystemSimulationSpace::Local) ||
        ro.stopAction != int32_t(ParticleSystemStopAction::None))
        return false;
    if (modules.emission.GetData().rateOverDistance.GetScalar() != 0.0f)
        return false;
    if (modules.sub.GetEnabled() || modules.rotationBySpeed.GetEnabled() || modules.clampVelocity.GetEnabled() ||
        modules.collision.GetEnabled() || modules.trigger.GetEnabled() || modules.noise.GetEnabled() ||
        modules.externalForces.GetEnabled())
        return false;
    // Per-particle trails keep points the closed form cannot make; a ribbon joins live particles.
    if (modules.trail.KeepsPoints())
        return false;
    // Neither the box from the settings nor the closed-form catch-up knows the orbit, the
    // radial push or the speed factor, which scales every motion of a particle. The update
    // orbits on the scalars alone unless orbitalX has two values; then a minimum moves too.
    const VelocityModule& velocity = modules.velocity;
    const MinMaxCurve* orbit[4] = {&velocity.orbitalX, &velocity.orbitalY, &velocity.orbitalZ, &velocity.radial};
    bool orbits = false;
    const MinMaxCurveMode orbitMode = velocity.orbitalX.GetMode();
    const bool minimaCount = orbitMode == MinMaxCurveMode::TwoConstants || orbitMode == MinMaxCurveMode::TwoCurves;
    for (const MinMaxCurve* c : orbit)
        orbits = orbits || c->GetScalar() != 0.0f || (minimaCount && c->GetMinScalar() != 0.0f);
    if (velocity.GetEnabled() && (!velocity.x.IsValidForPiecewise() || !velocity.y.IsValidForPiecewise() ||
                                  !velocity.z.IsValidForPiecewise() || orbits || velocity.UsesSpeedModifier()))
        return false;
    const ForceModule& force = modules.force;
    if (force.GetEnabled() && (force.randomizePerFrame || !force.x.IsValidForPiecewise() ||
                               !force.y.IsValidForPiecewise() || !force.z.IsValidForPiecewise()))
        return false;
    const RotationModule& rotation = modules.rotation;
    if (rotation.GetEnabled() &&
        (!rotation.curve.IsValidForPiecewise() ||
         (rotation.separateAxes && (!rotation.x.IsValidForPiecewise() || !rotation.y.IsValidForPiecewise()))))
        return false;
    const InitialModule& initial = modules.initial;
    if (initial.GetEnabled() && (initial.gravityModifier.GetMode() != MinMaxCurveMode::Constant ||
                                 initial.startLifetime.GetScalar() == std::numeric_limits<float>::infinity()))
        return false;
    const ShapeModule& shape = modules.shape;
    if (shape.GetEnabled())
    {
        switch (ParticleShapeType(shape.type))
        {
        case ParticleShapeType::Cone:
        case ParticleShapeType::ConeVolume:
        case ParticleShapeType::Circle:
        case ParticleShapeType::Donut:
            if (shape.arc.mode != int32_t(MultiModeParameterMode::Random))
                return false;
            break;
        case ParticleShapeType::Edge:
            if (shape.radius.mode != int32_t(MultiModeParameterMode::Random))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

void ParticleSystem::UpdateBounds(const Vector3f& simulationGravity)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    const ParticleSystemParticles& p = *m_Particles;
    const InitialModule& initial = m_Modules->initial;
    const ParticleBoundsRendererInfo& renderer = state.renderer;
    const int32_t renderMode = renderer.present ? renderer.renderMode : 0;
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f min(inf, inf, inf), max(-inf, -inf, -inf);
    const size_t n = p.array_size();

    if (!state.proceduralAllowed || state.proceduralBroken)
    {
        if (n == 0)
        {
            // A world-space system is its emitter's point; one in its own or a custom space is
            // that space's origin.
            const bool world = ro.moveWithTransform == int32_t(ParticleSystemSimulationSpace::World);
            const Vector3f at = world ? state.simulationMatrix.GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
            state.boundsMin = at - Vector3f(0.00001f, 0.00001f, 0.00001f);
            state.boundsMax = at + Vector3f(0.00001f, 0.00001f, 0.00001f);
            return;
        }
        // One axis at a time over its own array, eight particles to a step in two pairs of
        // lanes, so the compares neither wait on each other nor go one float at a time.
        const float* axes[3] = {p.positionX.data(), p.positionY.data(), p.positionZ.data()};
        for (int axis = 0; axis < 3; ++axis)
        {
            const float* __restrict v = axes[axis];
            Lanes4f lo0 = SplatLanes(min[axis]), lo1 = lo0;
            Lanes4f hi0 = SplatLanes(max[axis]), hi1 = hi0;
            size_t i = 0;
            for (; i + 8 <= n; i += 8)
            {
                const Lanes4f a = LoadLanes(v + i), b = LoadLanes(v + i + 4);
                lo0 = MinLanes(lo0, a);
                lo1 = MinLanes(lo1, b);
                hi0 = MaxLanes(hi0, a);
                hi1 = MaxLanes(hi1, b);
            }
            for (; i + 4 <= n; i += 4)
            {
                const Lanes4f a = LoadLanes(v + i);
                lo0 = MinLanes(lo0, a);
                hi0 = MaxLanes(hi0, a);
            }
            lo0 = MinLanes(lo0, lo1);
            hi0 = MaxLanes(hi0, hi1);
            float lo = std::min(std::min(lo0[0], lo0[1]), std::min(lo0[2], lo0[3]));
            float hi = std::max(std::max(hi0[0], hi0[1]), std::max(hi0[2], hi0[3]));
            for (; i < n; ++i)
            {
                lo = std::min(lo, v[i]);
                hi = std::max(hi, v[i]);
            }
            min[axis] = lo;
            max[axis] = hi;
        }
        if (renderMode == kRenderModeStretched)
        {
            for (size_t i = 0; i < n; ++i)
            {
                const Vector3f v(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                                 p.velocityZ[i] + p.animatedVelocityZ[i]);
                const float speed2 = SqrMagnitude(v);
                const float size = p.usesCurrentSize ? p.sizeX[i] : p.startSizeX[i];
                const float length = speed2 > 1e-30f ? size * renderer.lengthScale / std::sqrt(speed2) : 0.0f;
                Include(min, max,
                        Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]) -
                            v * (renderer.velocityScale + length));
            }
        }
        // A trail reaches back from its particle; its newest point may lie outside the box of
        // the particles (it is taken before the particle moves on).
        const TrailModule& trail = m_Modules->trail;
        if (trail.KeepsPoints() && p.usesTrails)
        {
            const ParticleTrails& trails = p.trails;
            const bool toLocal =
                trail.worldSpace && ro.moveWithTransform != int32_t(ParticleSystemSimulationSpace::World);
            const size_t withTrails = std::min({n, trails.count.size(), trails.head.size()});
            for (size_t i = 0; i < withTrails; ++i)
            {
                if (trails.count[i] == 0)
                    continue;
                const ParticleTrailPosition& newest = trails.Newest(i);
                const Vector3f at(newest.x, newest.y, newest.z);
                Include(min, max, toLocal ? state.inverseSimulationMatrix.MultiplyPoint3(at) : at);
            }
        }
    }
    else
    {
        const float lifetime = initial.startLifetime.GetValueRange().y;
        const Vector2f speed = initial.startSpeed.GetValueRange();
        const float d0 = lifetime * speed.x, d1 = lifetime * speed.y;
        min = Vector3f(0.0f, 0.0f, std::min({0.0f, d0, d1}));
        max = Vector3f(0.0f, 0.0f, std::max({0.0f, d0, d1}));
        if (m_Modules->shape.GetEnabled())
            m_Modules->shape.CalculateProceduralBounds(min, max, state.shapeScale, d0, d1);
        const Vector3f fall = simulationGravity * (0.5f * initial.gravityModifier.GetScalar() * lifetime * lifetime);
        for (int axis = 0; axis < 3; ++axis)
        {
            max[axis] += std::max(fall[axis], 0.0f);
            min[axis] += std::min(fall[axis], 0.0f);
        }
        if (m_Modules->velocity.GetEnabled())
        {
            MinMaxAABB box;
            m_Modules->velocity.CalculateDisplacementBounds(box, state.inverseSimulationMatrix, lifetime);
            WidenByBox(min, max, box);
        }
        if (m_Modules->force.GetEnabled())
        {
            MinMaxAABB box;
            m_Modules->force.GetBoundsExpansion(box, state.inverseSimulationMatrix, lifetime);
            WidenByBox(min, max, box);
        }
        if (renderMode == kRenderModeStretched)
        {
            float k = std::fabs(renderer.velocityScale);
            if (speed.y > 0.000001f)
                k += std::fabs(renderer.lengthScale) * initial.startSize.GetValueRange().y / speed.y;
            Widen(min, max, speed.y * k);
        }
    }

    // The size margin: the largest size a particle can reach on any axis.
    const bool size3D = initial.size3D;
    const Vector3f startSize(initial.startSize.GetValueRange().y, size3D ? initial.startSizeY.GetValueRange().y : 0.0f,
                             size3D ? initial.startSizeZ.GetValueRange().y : 0.0f);
    float t = state.maxExternalSize;
    for (int axis = 0; axis < (size3D ? 3 : 1); ++axis)
    {
        float size = startSize[axis] * LargestSizeScaleOfAxis(m_Modules->size, axis) *
                     LargestSizeScaleOfAxis(m_Modules->sizeBySpeed, axis);
        if (renderMode == kRenderModeMesh)
            size *= 2.0f * (size3D ? renderer.meshReach[axis] : LargestAbs(renderer.meshReach));
        t = std::max(t, size);
    }
    if (renderer.present)
        Widen(min, max, t * LargestAbs(renderer.pivot));
    // A particle's light reaches as far as its range, scaled as the lights scale it (its
    // template was taken on the main thread before the update; 1 without one).
    const LightsModule& lights = m_Modules->lights;
    if (lights.GetEnabled())
    {
        const SharedLightData* light = lights.GetTemplateLightData();
        const float range = light != nullptr ? light->GetBoundingRange() : 1.0f;
        t *= std::max(range * lights.rangeCurve.GetScalar(), 1.0f);
    }
    t *= 0.71f;
    if (ro.moveWithTransform == int32_t(ParticleSystemSimulationSpace::World))
        t *= std::max({state.particleScale.x, state.particleScale.y, state.particleScale.z});
    // Sprites of a list draw at their size over the first sprite's.
    const UVModule& uv = m_Modules->uv;
    if (uv.mode == SheetMode::SpriteList)
    {
        float largest = 1.0f;
        for (const SpriteFrame& frame : uv.spriteFrames)
            largest = std::max({largest, frame.sizeScale.x, frame.sizeScale.y});
        t *= largest;
    }
    Widen(min, max, t);
    state.boundsMin = min;
    state.boundsMax = max;
}

void ParticleSystem::GetBoundsCenterExtents(Vector3f& center, Vector3f& extents) const
{
    const ParticleSystemState& state = *m_State;
    const Vector3f c = (state.boundsMin + state.boundsMax) * 0.5f;
    const Vector3f e = (state.boundsMax - state.boundsMin) * 0.5f;
    const Matrix4x4f& m = state.particleToWorld;
    center = m.MultiplyPoint3(c);
    for (int row = 0; row < 3; ++row)
        extents[row] = std::fabs(m.Get(row, 0)) * e.x + std::fabs(m.Get(row, 1)) * e.y + std::fabs(m.Get(row, 2)) * e.z;
}
