#pragma once
// TrailModule: trails behind particles. In PerParticle mode every chosen particle keeps a
// ring of its recent positions (the buffer's ParticleTrails), each stamped with the module's
// running clock; a point older than the particle's trail lifetime goes, and a new one is
// added once the particle has moved more than minVertexDistance from the newest. In Ribbon
// mode no points are kept: the renderer links the live particles themselves, oldest first.
// The width, colour and texture settings are read by the trail geometry.
//
// Stored as the particle system's field "TrailModule". Changing "mode" or "worldSpace"
// through a transfer empties every trail at the next update.
//
// Threading: UpdateTrailRange runs inside the system's update (its job or the main thread);
// the renderer reads the settings, the points and trailTime after the update was synced.

#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Matrix4x4.h"

class ParticleSystemParticles;

enum class TrailMode : int32_t
{
    PerParticle = 0,
    Ribbon = 1
};

// How the texture is laid along a trail (the line renderer's modes).
enum class TrailTextureMode : int32_t
{
    Stretch = 0,
    Tile = 1,
    DistributePerSegment = 2,
    RepeatPerSegment = 3
};

class TrailModule : public ParticleSystemModule
{
  public:
    explicit TrailModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "TrailModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The module keeps per-particle points: enabled in PerParticle mode.
    bool KeepsPoints() const { return enabled && mode == TrailMode::PerParticle; }

    // The per-particle pass over the live particles [begin, end) for a step of deltaTime:
    // expires points, then adds one where the particle moved far enough. `localToWorld`
    // brings positions to the world when "worldSpace" is set and the system simulates
    // in local space (`simulatesInWorld` false).
    void UpdateTrailRange(ParticleSystemParticles& particles, size_t begin, size_t end, float deltaTime,
                          bool simulatesInWorld, const Matrix4x4f& localToWorld);
    // The trail lifetime of particle `index` in seconds: the "lifetime" curve at its
    // normalised age, times its largest size with "sizeAffectsLifetime", times its start
    // lifetime. Sizes are the current ones while the buffer keeps them.
    float EvaluateTrailLifetime(const ParticleSystemParticles& particles, size_t index) const;
    // Whether the particle was chosen to carry a trail (fixed for its life by its seed).
    bool ParticleHasTrail(uint32_t randomSeed) const;
    // Points are stored in the world while the particles are not.
    bool PointsInWorld(bool simulatesInWorld) const
    {
        return worldSpace && !simulatesInWorld && mode == TrailMode::PerParticle;
    }

    TrailMode mode = TrailMode::PerParticle;
    float ratio = 1.0f;
    MinMaxCurve lifetime;
    float minVertexDistance = 0.2f;
    TrailTextureMode textureMode = TrailTextureMode::Stretch;
    int32_t ribbonCount = 1;
    float shadowBias = 0.5f;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    bool generateLightingData = false;
    bool splitSubEmitterRibbons = false;
    bool attachRibbonsToTransform = false;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

    // Not stored: every trail is emptied at the next update; the module's running clock.
    bool trailsNeedReset = false;
    float trailTime = 0.0f;

  private:
    // The two halves of the per-particle pass: the clock and the expiry, then the new points.
    void ExpireTrailPoints(ParticleSystemParticles& particles, size_t begin, size_t end, float deltaTime);
    void AddTrailPoints(ParticleSystemParticles& particles, size_t begin, size_t end, bool simulatesInWorld,
                        const Matrix4x4f& localToWorld);
};

// Seed offsets of the trail's per-particle random values.
constexpr uint32_t kTrailChoiceSeedOffset = uint32_t(-1967131808);
constexpr uint32_t kTrailLifetimeSeedOffset = 884714267u;
