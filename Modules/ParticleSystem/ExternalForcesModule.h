#pragma once
// ExternalForcesModule: force sources outside the particle system push its particles: the
// wind zones the wind interface (IWind) lists and the registered ParticleSystemForceField
// components. "influenceFilter" chooses them: 0 by the layers of "influenceMask", 1 by
// "influenceList" alone, 2 by both (a listed field the layers already took counts once).
// Every source's effect on a particle is scaled by "multiplierCurve" at its normalised age.
//
// GatherForces runs on the main thread before the system's update is scheduled and fills
// the update's entry list (each force field's parameter block held by one reference until
// the update record goes); Update runs in the update's module pass, on its job.
//
// Stored as "ExternalForcesModule" version 2: "enabled", "multiplierCurve",
// "influenceFilter", "influenceMask", "influenceList"; version 1 kept a float "multiplier".

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <vector>

class ParticleSystemParticles;
class ParticleSystemForceField;
class ForceFieldParameters;
class IWind;

// One gathered source, owned by the update's list.
struct ExternalForceEntry
{
    // Wind zones are kind -1; force fields their ForceFieldShape.
    static constexpr int16_t kWindZone = -1;

    Matrix4x4f localToWorld = Matrix4x4f::identity;
    int16_t kind = kWindZone;
    // Wind zones: 0 directional, 1 spherical; the strength with the pulse at gathering.
    int16_t windMode = 0;
    float windStrength = 0.0f;
    float windRadius = 0.0f;
    // Force fields: the block, one reference held.
    ForceFieldParameters* parameters = nullptr;
};

// The sources one update gathered; drops its references when it goes.
class ExternalForceList
{
  public:
    ExternalForceList() = default;
    ExternalForceList(const ExternalForceList&) = delete;
    ExternalForceList& operator=(const ExternalForceList&) = delete;
    ~ExternalForceList() { ReleaseJobRecordArray(); }

    // Drops every force field's reference and empties the list.
    void ReleaseJobRecordArray();

    std::vector<ExternalForceEntry> entries;
    // Seconds since the last scene load at the gathering.
    float windTime = 0.0f;
};

// Where the update's kernels find the system: simulation space against the world and the
// particles' bounds in the world.
struct ExternalForcesSpace
{
    Matrix4x4f worldToSimulation = Matrix4x4f::identity;
    Matrix4x4f simulationToWorld = Matrix4x4f::identity;
    // The bounds' centre and extents.
    Vector3f worldBoundsCenter{0.0f, 0.0f, 0.0f};
    Vector3f worldBoundsExtent{0.0f, 0.0f, 0.0f};
};

enum class ExternalForcesInfluenceFilter : int32_t
{
    LayerMask = 0,
    List = 1,
    LayerMaskAndList = 2
};

class ExternalForcesModule : public ParticleSystemModule
{
  public:
    explicit ExternalForcesModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Main thread: the sources that pass the filter, with the wind at `windTime`.
    void GatherForces(const IWind* wind, float windTime, ExternalForceList& list) const;
    // Every entry on the particles [first, end), dt the step of each of four particles.
    void Update(const ExternalForceList& list, const ExternalForcesSpace& space, ParticleSystemParticles& particles,
                size_t first, size_t end, const float* dt) const;

    MinMaxCurve multiplierCurve;
    int32_t influenceFilter = 0;
    uint32_t influenceMask = 0xFFFFFFFFu;
    dynamic_array<PPtr<ParticleSystemForceField>> influenceList;
};

// The pulse of a wind zone at time t: strength × (1 + magnitude × 0.333 × (cos a + cos 0.375a
// + cos 0.05a)) with a = t × pi × frequency.
float PulsedWindStrength(float strength, float pulseMagnitude, float pulseFrequency, float time);

// The wind kernels: velocity += direction × strength × m; the spherical one pushes away
// from the centre, fading to nothing at the radius.
void ApplyDirectionalWind(ParticleSystemParticles& particles, size_t first, size_t end, const Vector3f& direction,
                          const float* strengths, const MinMaxCurve& multiplier);
void ApplySphericalWind(ParticleSystemParticles& particles, size_t first, size_t end, const Vector3f& center,
                        const float* strengths, const MinMaxCurve& multiplier, float radius);

// One force field on [first, end): simToField and fieldToSim take simulation space into the
// field's local space (its scale included) and back.
void ApplyForceField(ParticleSystemParticles& particles, size_t first, size_t end, const Matrix4x4f& simToField,
                     const Matrix4x4f& fieldToSim, const ForceFieldParameters& parameters, const float* dt,
                     const MinMaxCurve& multiplier);
