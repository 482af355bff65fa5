#pragma once
// The start values every new particle receives: lifetime, speed, colour, size (uniform or
// per axis), rotation (about Z or three axes), the gravity modifier, the chance of a
// reversed rotation and the particle capacity. Always enabled.
//
// Stored as "InitialModule" version 3: "enabled", "startLifetime", "startSpeed",
// "startColor", "startSize", "startSizeY", "startSizeZ", "startRotationX",
// "startRotationY", "startRotation", "randomizeRotationDirection", "maxNumParticles",
// "size3D", "rotation3D", align, "gravityModifier"; each clamped right after its transfer.
// Data of version 2 or older stored the gravity modifier as a float; version 1 also had
// "inheritVelocity", kept for the system to turn into its inherit-velocity module.

#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <limits>

class ParticleSystemParticles;
struct ProceduralEmission;
struct ScriptingEmitParams;
struct ScriptingParticle;

// What a parent particle hands the particles it emits into a sub-emitter; the neutral
// record changes nothing.
struct EmitOverrides
{
    // Multiplied into the start colour, byte by byte (r in the lowest byte).
    uint32_t colorTint = 0xFFFFFFFFu;
    Vector3f sizeScale{1.0f, 1.0f, 1.0f};
    // Radians, added to the start rotation before its direction sign.
    Vector3f rotationOffset{0.0f, 0.0f, 0.0f};
    Vector3f axisOfRotation{0.0f, 0.0f, 1.0f};
    bool axisSet = false;
    float lifetimeMultiplier = 1.0f;
    // When finite, the time every start curve is evaluated at.
    float evaluationTime = std::numeric_limits<float>::infinity();
    // The emitting particle's ribbon group (its random seed): a trail splitting ribbons
    // gives each parent's particles their own.
    uint32_t ribbonGroup = 0;
};

class InitialModule : public ParticleSystemModule
{
  public:
    explicit InitialModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "InitialModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The four generators seeded with seed, seed + 367, seed + 734 and seed + 1101.
    void ResetRandom(uint32_t seed) { random.InitState(seed); }

    // Birth values of particles [first, count) born at `position` heading along `direction`
    // (normalised here; a zero direction gives no velocity), curves evaluated at the
    // normalised emission time t. Each group of four draws, in order: seed, lifetime, size
    // X, [size Y, size Z], rotation Z, [rotation X, rotation Y], colour.
    void InitParticles(ParticleSystemParticles& particles, size_t first, const Vector3f& position,
                       const Vector3f& direction, float t);
    // The particles of one past emission as they stand `record.elapsed` after it, appended
    // at `count`, which advances past them. Curves are read at the record's normalised time
    // (record.time / lengthInSec). Each group of four of the record first draws its lifetime
    // (floored at 0.000001 s); a group whose four lanes have no life left (lanes past the
    // record's count stand at its time) draws nothing more and is left out. A kept group
    // then draws, in order: seed, size X, [size Y, size Z], rotation Z, [rotation X,
    // rotation Y], colour, and adds its particles that belong to the record, those with no
    // life left aged past 100 for the caller to remove. Particles start at `position`
    // heading along `direction` (normalised) with `inheritedVelocity` as their emitter
    // velocity at birth; no overrides apply. `timeSinceBirth`, when given, receives each
    // added particle's time since its birth; it has room for record.count values.
    void InitParticlesProcedural(ParticleSystemParticles& particles, size_t& count, const Vector3f& position,
                                 const Vector3f& direction, const Vector3f& inheritedVelocity,
                                 const ProceduralEmission& record, float lengthInSec, float* timeSinceBirth);
    // Start values for a script's count records: every property the params leave unset, each
    // property in its own pass over all records (the draws of one come before those of the
    // next). Position and velocity are the emission's position and heading (not
    // normalised), the axis (0, 0, 1) where the particles keep axes, no angular velocity, the
    // mesh index -1; rotation, size, colour, seed and lifetime are drawn with the curves at
    // the normalised emission time t. The particles' arrays, not the 3D settings, decide
    // whether rotation and size take three draws; no rotation direction and no overrides
    // apply. A set start lifetime is the remaining one too. Writes whole groups of four:
    // records has room for count rounded up to a multiple of four.
    void FillEmitParamsDefaults(const ParticleSystemParticles& particles, const Vector3f& position,
                                const Vector3f& heading, const ScriptingEmitParams& params, ScriptingParticle* records,
                                size_t count, float t);
    // Gravity (in the system's space) times the modifier at the normalised cycle time over one
    // step of `dt`, added to the velocities of [first, end); the animated velocities are
    // cleared. A single modifier adds nothing unless `gravityPulls`.
    void Update(ParticleSystemParticles& particles, size_t first, size_t end, const Vector3f& gravity,
                bool gravityPulls, float normalizedCycleTime, float dt) const;

    // The world gravity the update scales by the modifier: none while the modifier's scalar
    // is 0, whatever its mode; the physics settings' gravity; without a physics subsystem
    // (0, -9.81, 0), said once per process with a warning.
    Vector3f GetGravity() const;
    // A fresh process's state of that one warning.
    static void ForgetStrippedPhysicsWarning();

    // Set around the emission into a sub-emitter; neutral otherwise.
    void SetEmitOverrides(const EmitOverrides& value) { overrides = value; }

    MinMaxCurve startLifetime, startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize, startSizeY, startSizeZ;
    MinMaxCurve startRotationX, startRotationY, startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection = 0.0f;
    int32_t maxNumParticles = 1000;
    bool size3D = false;
    bool rotation3D = false;
    // Read from first-version data only.
    float inheritVelocity = 0.0f;
    RandomX4 random;
    EmitOverrides overrides;
};

// Whether the physics gravity, before it is turned into a system's space, is long enough to
// pull with a single modifier: a scaled system's own length of it does not decide.
inline bool InitialModuleGravityPulls(const Vector3f& worldGravity)
{
    return worldGravity.x * worldGravity.x + worldGravity.y * worldGravity.y + worldGravity.z * worldGravity.z >
           9.999999e-9f;
}
