#pragma once
// The per-step work on existing particles that does not belong to a module: ageing (with
// the looping ring buffer), gravity, integration of positions and rotations, and the
// removal of dead particles; plus the cutting of a frame into steps and the consumption
// of the start delay. A particle lives while its age percent is at most 100.

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

enum class ParticleRingBufferMode : int32_t
{
    Disabled = 0,
    PauseUntilReplaced = 1,
    LoopUntilReplaced = 2
};

// What one step over existing particles needs from the system.
struct ParticleStepSettings
{
    ParticleRingBufferMode ringBufferMode = ParticleRingBufferMode::Disabled;
    size_t maxNumParticles = 1000;
    Vector2f ringBufferLoopRange{0.0f, 1.0f};
    // Gravity times the gravity modifier, added to the velocity per second.
    Vector3f gravity{0.0f, 0.0f, 0.0f};
    // A dead particle whose trail still holds points stays, stopped, until its trail is
    // empty (the trail module without "dieWithParticles").
    bool keepDeadWithTrail = false;
    // The looping ring's cursor (the slot of its oldest particle, the next one replaced),
    // which kills inside the ring move; treated as 0 when null.
    int32_t* ringBufferCursor = nullptr;
};

// A particle that a script, a collision or a trigger ended before the step (age at least
// 100): it dies in that step, in the looping ring buffer's slots too, instead of looping.
inline bool ParticleEndedBeforeStep(float agePercent)
{
    return agePercent >= 100.0f;
}

// The clamp of ages: just above 100 (dead), or just below it in the pausing ring buffer.
inline float MaxParticleAgePercent(ParticleRingBufferMode mode)
{
    return mode == ParticleRingBufferMode::PauseUntilReplaced ? 99.99999f : 100.00001f;
}

// The step of a frame of dt: a long frame is cut into equal steps no longer than
// maxStep. A fixed step uses fixedStep.
float GetStepSize(bool fixed, float fixedStep, float maxStep, float dt);

// The fixed step of a system: the time manager's in play (its unscaled form for a system on
// unscaled time), 0.02 outside play, where the time manager's clock does not run.
inline float FixedParticleStep(bool worldPlaying, bool unscaled, float fixedDelta, float fixedUnscaledDelta)
{
    return !worldPlaying ? 0.02f : unscaled ? fixedUnscaledDelta : fixedDelta;
}

// delay -= t; t keeps what is left of it after the delay; only when delay > 0.
void ConsumeStartDelay(float& delay, float& t);

// Removes particle index by moving the last one onto it.
void KillParticle(ParticleSystemParticles& particles, size_t index);

// The looping ring buffer keeps its particles in the slots below limit, oldest first from
// the cursor, and the particles it replaced (which age out) above it. This removes the
// ring's dead particles, the others keeping their order; the youngest replaced particles
// take the freed slots as the ring's oldest (the next ones replaced), so the ring stays
// full while any is left. A ring left short starts at slot 0 with the cursor there, so new
// particles join it at its end. A dead particle held for its trail stays.
void RemoveEndedFromLoop(ParticleSystemParticles& particles, size_t limit, int32_t& cursor, bool holdTrails,
                         size_t* remaining);

// Gravity, age, position and rotation over [first, end) for a step of g seconds, then the
// dead particles removed. remaining, when given, is lowered by each kill (not below 0).
// With the looping ring buffer the call covers the whole buffer: a kill inside the ring
// reorders the ring's slots (see RemoveEndedFromLoop).
void StepParticles(ParticleSystemParticles& particles, const ParticleStepSettings& settings, size_t first, size_t end,
                   size_t* remaining, float g);
