#pragma once
// LightsModule: a real-time light on a share of the particles. Each particle chosen at its
// birth (a bit in the buffer's lightBits) gets a private copy of the template Light's data,
// placed at the particle, coloured by it, its range scaled by the particle's size and by
// rangeCurve, its intensity by intensityCurve and the particle's alpha. The copies never
// enter the scene's light list: the module owns and pools them, and hands at most
// maxLights of them to each camera pass's light culling (the particles' light-culling
// callback).
//
// Stored as the particle system's field "LightsModule".
//
// Records: every record is a SharedLightData the module made (memory label Particles, a
// run-time instance ID), holding one reference for the module and sitting in exactly one of
// activeLights (placed this step, in placing order, plus those culling still holds) and
// pooledLights (idle). Culling takes further references; whoever drops the last frees it.
//
// Threading: UpdateTemplateLight and ReleaseLights on the main thread; MarkParticlesWithLights
// and Update inside the system's update (its job, one at a time); SubmitLightsForCulling on
// the main thread during light culling, after the system's job was synced. Reference counts
// change only atomically.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class ColorBySpeedModule;
class ColorModule;
class CullResults;
class Light;
class ParticleSystemParticles;
class SharedLightData;
struct LightCullingCameraData;
struct LightCullingCallbackRecord;

// What an update of the lights needs of its system.
struct ParticleLightsContext
{
    // Particle positions to the world (identity when the system simulates in world space).
    Matrix4x4f simulationToWorld = Matrix4x4f::identity;
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    // The system's renderer draws meshes and the particles have three size axes.
    bool meshMode = false;
    // The colour modules that tint the drawn colour (null when disabled).
    const ColorModule* colorOverLifetime = nullptr;
    const ColorBySpeedModule* colorBySpeed = nullptr;
};

class LightsModule : public ParticleSystemModule
{
  public:
    explicit LightsModule(MemLabelId label = kMemParticles);
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "LightsModule"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Decides, once for each new particle [first, count), whether it carries a light.
    void MarkParticlesWithLights(ParticleSystemParticles& particles, size_t first, size_t newCount);
    // Takes a reference to the template's data; another template frees every record.
    void UpdateTemplateLight();
    // One record per marked particle of [first, end), refreshed from the template and the
    // particle.
    void Update(const ParticleSystemParticles& particles, size_t first, size_t end,
                const ParticleLightsContext& context);
    // Adds up to maxLights records of the pass's light type that the camera sees to `record`.
    void SubmitLightsForCulling(const LightCullingCameraData& camera, LightCullingCallbackRecord& record,
                                int32_t lightType) const;
    // Records held by the module alone go back to the pool, in order.
    void ReturnIdleLightsToPool();
    // The template reference and every record released (the system's clean-up).
    void ReleaseLights();
    // The generator seeded with the system's seed; the even distribution starts again.
    void ResetRandom(uint32_t seed);

    const std::vector<SharedLightData*>& GetActiveLights() const { return activeLights; }
    const std::vector<SharedLightData*>& GetPooledLights() const { return pooledLights; }
    const SharedLightData* GetTemplateLightData() const { return templateLightData; }

    PPtr<Light> light;
    float ratio = 0.0f;
    bool randomDistribution = true;
    bool color = true;
    bool range = true;
    bool intensity = true;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights = 20;
    Rand random{0};
    float distributionAccumulator = 0.0f;

  private:
    // The per-particle loops of point lights (placed) and of spot and other lights (placed
    // and turned along the particle's motion).
    void UpdatePointLights(const ParticleSystemParticles& particles, size_t first, size_t end,
                           const ParticleLightsContext& context);
    void UpdateOrientedLights(const ParticleSystemParticles& particles, size_t first, size_t end,
                              const ParticleLightsContext& context);
    void UpdateLightRecords(const ParticleSystemParticles& particles, size_t first, size_t end,
                            const ParticleLightsContext& context, bool oriented);
    static void ReleaseLightList(std::vector<SharedLightData*>& list);
    SharedLightData* TakeRecord();

    std::vector<SharedLightData*> activeLights;
    std::vector<SharedLightData*> pooledLights;
    const SharedLightData* templateLightData = nullptr;
    int32_t templateLightID = 0;
};

// Seed offsets of the lights' per-particle curve randoms.
constexpr uint32_t kLightRangeSeedOffset = 0xAAA0982Au;
constexpr uint32_t kLightIntensitySeedOffset = 0x5B5B290Au;

// Registers the particles' light-culling callback once (main thread).
void RegisterParticleLightCulling();
// What the callback does for one camera pass and light type: the lights of every system
// whose renderer the pass sees (its visible particle renderers), each system's job synced.
void SubmitParticleLightsOfPass(const CullResults& pass, const LightCullingCameraData& camera,
                                LightCullingCallbackRecord& out, int32_t lightType);
