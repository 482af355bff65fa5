#pragma once
// ParticleSystem: the component that simulates one particle effect. It owns the effect's
// settings (the read-only state), its run-time state, its modules and its particle buffer.
//
// Every frame the systems of the manager's active list update between two player-loop
// steps: BeginUpdateAll prepares each on the main thread and schedules one engine job per
// system; EndUpdateAll syncs them, stops the systems whose last particle died and runs
// their stop actions. The job owns the system's buffer and state while it runs: main-thread
// code that touches either calls SyncJobs first.
//
// Stored as "ParticleSystem" version 6: the Component part, the read-only state's fields,
// then the modules by class name in storage order ("InitialModule", "ShapeModule",
// "EmissionModule", "SizeModule", "RotationModule", "ColorModule", "UVModule",
// "VelocityModule", "InheritVelocityModule", "ForceModule", "ExternalForcesModule", "ClampVelocityModule",
// "NoiseModule", "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule",
// "TriggerModule", "SubModule", "LightsModule", "TrailModule", "CustomDataModule"). A module missing from the stored
// data keeps its defaults.
//
// Threading: main thread, except UpdateBody, which runs in the system's update job.

#include "Modules/ParticleSystem/ClampVelocityModule.h"
#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ColorModule.h"
#include "Modules/ParticleSystem/CustomDataModule.h"
#include "Modules/ParticleSystem/EmissionModule.h"
#include "Modules/ParticleSystem/ExternalForcesModule.h"
#include "Modules/ParticleSystem/ForceModule.h"
#include "Modules/ParticleSystem/InheritVelocityModule.h"
#include "Modules/ParticleSystem/InitialModule.h"
#include "Modules/ParticleSystem/LightsModule.h"
#include "Modules/ParticleSystem/NoiseModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemSimulation.h"
#include "Modules/ParticleSystem/RotationModule.h"
#include "Modules/ParticleSystem/ShapeModule.h"
#include "Modules/ParticleSystem/SizeModule.h"
#include "Modules/ParticleSystem/SubModule.h"
#include "Modules/ParticleSystem/TrailModule.h"
#include "Modules/ParticleSystem/TriggerModule.h"
#include "Modules/ParticleSystem/UVModule.h"
#include "Modules/ParticleSystem/VelocityModule.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AABB;
class BatchedJobs;
class Transform;

enum class ParticleSystemPlayState : int32_t
{
    Stopped = 0,
    Playing = 1,
    Paused = 2
};

enum class ParticleSystemStopAction : int32_t
{
    None = 0,
    Disable = 1,
    Destroy = 2,
    Callback = 3
};

enum class ParticleSystemSimulationSpace : int32_t
{
    Local = 0,
    World = 1,
    Custom = 2
};

enum class ParticleSystemCullingMode : int32_t
{
    Automatic = 0,
    PauseAndCatchup = 1,
    Pause = 2,
    AlwaysSimulate = 3
};

enum class ParticleSystemScalingMode : int32_t
{
    Hierarchy = 0,
    Local = 1,
    Shape = 2
};

// Options of ParticleSystem::Simulate.
enum ParticleSimulateOptions : uint32_t
{
    kParticleSimulateFixedTimeStep = 1u << 0,
    kParticleSimulateRestart = 1u << 1,
    kParticleSimulateExactStepping = 1u << 2
};

// The most fixed steps a restart's catch-up advances the emission over; beyond it the
// duration or start lifetime is too large to step through ("Precision issue while
// prewarming").
constexpr double kMaxParticlePrewarmSteps = 100000.0;

// Flags of one update (ParticleSystemUpdateData::flags).
enum ParticleSystemUpdateFlags : int32_t
{
    kParticleUpdateFixedTimeStep = 1 << 0,
    kParticleUpdateProcedural = 1 << 1,
    kParticleUpdateExactStepping = 1 << 2
};

// The effect's settings as a whole, with the clamps applied after each stored field.
class ParticleSystemReadOnlyState : public IParticleSystemProperties
{
  public:
    explicit ParticleSystemReadOnlyState(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;
    // The component's stored fields, in stored order.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve startDelay;
    float lengthInSec = 5.0f;
    float simulationSpeed = 1.0f;
    uint32_t randomSeed = 0;
    bool autoRandomSeed = true;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool useUnscaledTime = false;
    bool useRigidbodyForVelocity = true;
    int32_t stopAction = 0;
    int32_t cullingMode = 0;
    int32_t moveWithTransform = 0;
    int32_t scalingMode = 1;
    PPtr<Transform> moveWithCustomTransform;
    int32_t ringBufferMode = 0;
    Vector2f ringBufferLoopRange{0.0f, 1.0f};
};

// What the bounds need of the system's renderer; filled by the renderer on the main thread
// before the update is scheduled. The defaults stand for a system without renderer.
struct ParticleBoundsRendererInfo
{
    bool present = false;
    // "m_RenderMode": 1 stretched, 4 mesh.
    int32_t renderMode = 0;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
    // The largest absolute coordinate of the render meshes' bounds, per axis.
    Vector3f meshReach{0.0f, 0.0f, 0.0f};
};

// An emission queued while a procedural system catches up (QueueProceduralEmission): its
// particles are made once the steps are done, each placed by its time since birth.
struct ProceduralEmission
{
    // The cycle time at the end of its span, and the time that has passed since then.
    float time = 0.0f;
    float elapsed = 0.0f;
    // The index, in intervals, of its first particle (the emission's spacing offset), and the
    // time between two successive particles (the emission's spacing times the span).
    float firstIndex = 0.0f;
    float interval = 0.0f;
    // The span of the step that queued it.
    float span = 0.0f;
    int32_t count = 0;
    // The first spreadCount particles are spread by the interval; the others share the
    // record's time.
    uint64_t spreadCount = 0;
};

// Run-time state; never stored.
struct ParticleSystemState
{
    float accumulatedTime = 0.0f;
    float startDelay = 0.0f;
    ParticleSystemPlayState playState = ParticleSystemPlayState::Stopped;
    bool needsRestart = true;
    bool emissionStopped = false;
    bool isSubEmitter = false;
    bool proceduralBroken = false;
    bool refreshTransform = false;
    // A script emitted particles with three-dimensional rotation, or size, since the last
    // restart.
    bool keep3DRotation = false;
    bool keep3DSize = false;
    bool resetPreviousPosition = false;
    double stopTime = 0.0;
    // The emitter transform (ComputeEmitterTransform). The simulation matrix takes the
    // emitter's space into simulation space's parent (the world, or the custom space), as
    // the scaling mode scales it; particleToWorld and worldToParticle take particle
    // positions of the simulation space to the world and back.
    Matrix4x4f simulationMatrix = Matrix4x4f::identity;
    Matrix4x4f inverseSimulationMatrix = Matrix4x4f::identity;
    Matrix4x4f emitterWorldMatrix = Matrix4x4f::identity;
    Matrix4x4f particleToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToParticle = Matrix4x4f::identity;
    Quaternionf emitterRotation = Quaternionf::identity();
    Vector3f shapeScale{1.0f, 1.0f, 1.0f};
    Vector3f particleScale{1.0f, 1.0f, 1.0f};
    Vector3f previousEmitterPosition{0.0f, 0.0f, 0.0f};
    Vector3f emitterVelocity{0.0f, 0.0f, 0.0f};
    // The rigid body that carries the emitter ("useRigidbodyForVelocity"), sampled on the main
    // thread before each update: its velocity, and its position now and at the last sample.
    bool usesBodyVelocity = false;
    Vector3f previousBodyPosition{0.0f, 0.0f, 0.0f};
    Vector3f bodyPosition{0.0f, 0.0f, 0.0f};
    Vector3f bodyVelocity{0.0f, 0.0f, 0.0f};
    float cycleTime = 0.0f;
    // Cycles a looping system has completed since it was made.
    int32_t completedLoops = 0;
    // The playback clock: cycleTime advanced by dt, wrapping (and counting the loops) while
    // looping, else stopping at the duration.
    void AdvanceTime(const ParticleSystemReadOnlyState& ro, float dt);
    int32_t ringBufferCursor = 0;
    ParticleSystemEmissionState emission;
    // The bounds of the particles in simulation space (UpdateBounds): from the particles, or
    // from the settings alone while the system is procedural.
    Vector3f boundsMin{0.0f, 0.0f, 0.0f};
    Vector3f boundsMax{0.0f, 0.0f, 0.0f};
    // Paused while its renderer is invisible (OnBecameInvisible), since culledTime.
    bool culled = false;
    double culledTime = 0.0;
    // The largest size given to particles from outside (scripted emission).
    float maxExternalSize = 0.0f;
    // The settings make the particles' motion a closed form of their start (CanUseProceduralMode);
    // taken so until the settings are first looked at.
    bool proceduralAllowed = true;
    // The emissions of a procedural catch-up, oldest first.
    std::vector<ProceduralEmission> pendingEmissions;
    ParticleBoundsRendererInfo renderer;
};

// The modules of a system, in storage order.
struct ParticleModuleSet
{
    explicit ParticleModuleSet(MemLabelId label)
        : initial(label), shape(label), emission(label), size(label), rotation(label), color(label), uv(label),
          velocity(label), inheritVelocity(label), force(label), externalForces(label), clampVelocity(label),
          noise(label), sizeBySpeed(label), rotationBySpeed(label), colorBySpeed(label), collision(label), trail(label),
          trigger(label), sub(label), lights(label), customData(label)
    {
    }
    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;
};

class ParticleSystem;

// The particle record managed code passes by address (KolviEngine.ParticleSystem.Particle),
// copied whole. Rotations in radians.
struct ScriptingParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f initialVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f angularVelocity;
    Vector3f startSize;
    uint32_t startColor; // r in the lowest byte
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator0;
    float emitAccumulator1;
    int32_t meshIndex;
    uint32_t flags; // ScriptingParticleFlag bits
};
static_assert(sizeof(ScriptingParticle) == 128, "the managed particle record is 128 bytes");

// The bits of ScriptingParticle::flags.
enum ScriptingParticleFlag : uint32_t
{
    kScriptingParticle3DSize = 1u << 0,
    // The rotation and angular velocity are three-dimensional.
    kScriptingParticle3DRotation = 1u << 1,
    kScriptingParticleMeshIndexSet = 1u << 2,
};

// The trigger lists scripts read (KolviEngine.ParticleSystemTriggerEventType).
enum class ParticleSystemTriggerEventType : int32_t
{
    Enter = 0,
    Exit = 1,
    Inside = 2,
    Outside = 3
};
bool IsParticleSystemTriggerEventType(int32_t value);

// Scripted emission with overrides (KolviEngine.ParticleSystem.EmitParams): the particle's
// fields whose flag is set replace the system's own start values.
struct ScriptingEmitParams
{
    ScriptingParticle particle;
    bool positionSet;
    bool velocitySet;
    bool axisOfRotationSet;
    bool rotationSet;
    bool rotationalSpeedSet;
    bool startSizeSet;
    bool startColorSet;
    bool randomSeedSet;
    bool startLifetimeSet;
    bool meshIndexSet;
    bool applyShapeToPosition;
};
static_assert(sizeof(ScriptingEmitParams) == 140, "the managed emission parameters are 140 bytes");

// The work record of one system's update: made on the main thread, consumed by the job.
// How a sub-emission catches up: the simulated time its parent's step has still to consume,
// and the time values of the parent's record that step it.
struct SubEmissionCatchUp
{
    float time = 0.0f;
    bool worldPlaying = false;
    bool exactStepping = false;
    float fixedDeltaTime = 0.02f;
    float fixedUnscaledDeltaTime = 0.02f;
    Vector3f worldGravity{0.0f, 0.0f, 0.0f};
    // The parent's time the event covers (a birth's step); 0 for an event at an instant.
    float span = 0.0f;
};

struct ParticleSystemUpdateData
{
    ParticleSystem* system = nullptr;
    float deltaTime = 0.0f;
    int32_t flags = 0;
    // The physics gravity, read on the main thread, in the system's space.
    Vector3f gravity{0.0f, 0.0f, 0.0f};
    // Whether that gravity pulls at all, judged by its length before it was turned into the
    // system's space (InitialModuleGravityPulls).
    bool gravityPulls = false;
    // Time manager values the job reads.
    float fixedDeltaTime = 0.02f;
    float fixedUnscaledDeltaTime = 0.02f;
    float maximumParticleTimestep = 0.03f;
    // Whether the world played when the record was made; a sub-emission's catch-up reads it.
    bool worldPlaying = false;
    // The usable sub-emitters, grouped by type: those of type t start at subEmitterStart[t].
    // The table is the update's own, from the temporary job memory: every update gathers it
    // anew and the record gives it back when it is reset or recycled.
    dynamic_array<SubEmitterRecord> subEmitters{kMemTempJobAlloc};
    int32_t subEmitterCounts[int(SubEmitterType::Count)] = {};
    int32_t subEmitterStart[int(SubEmitterType::Count)] = {};
    // The collision planes in simulation space, collected on the main thread.
    std::vector<ParticleCollisionPlane> collisionPlanes;
    // The external forces gathered on the main thread; their references go with the record.
    ExternalForceList externalForces;

    // Back to what a new record holds, its arrays keeping their storage for the next update.
    void Reset();
    // The sub-emitter table from the system's sub-emitter module, rebuilt for every update
    // (sub-emitters may have gone or been deactivated since the last): the usable ones
    // grouped by type, and where each type's group starts.
    void GatherSubEmitters(const SubModule& sub);
};

class ParticleSystem : public Kolvi::Component
{
    DECLARE_OBJECT_CLASS(ParticleSystem, Kolvi::Component)
    DECLARE_OBJECT_SERIALIZE()

  public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);

    // --- Object and Component overrides ---
    void Reset() override;
    // A system made on a game object without a ParticleSystemRenderer gets one, so that it
    // is drawn; a failure to add it is logged and the system stays without.
    void ResetFromContext() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // The largest "maxNumParticles" whose particle arrays fit the storage budget; the check
    // after a load lowers a larger stored one to it, with one warning.
    static int32_t MaxParticlesWithinBudget();
    void Deactivate(DeactivateOperation operation) override;
    void MainThreadCleanup() override;
    bool SupportsEnabled() const override { return false; }
    bool GetEnabled() const override { return true; }

    // --- Lifecycle (main thread) ---
    // Starts or resumes; nothing without an active game object.
    void Play(bool allowPrewarm = true);
    // Emission stops; the live particles run out.
    void Stop();
    // From the update: the cycle of a non-looping system ended.
    void StopEmitting();
    // Every particle removed; a system whose emission stopped is stopped and releases its
    // lights; the bounds are those of no particles (main thread).
    void Clear();
    // The particles alone: none left, no trigger lists, no particle inside a trigger.
    void ClearParticles();
    // With "useRigidbodyForVelocity": the 3D rigid body on the game object or its nearest
    // ancestor with one, else the 2D one found the same way, gives the emitter's velocity
    // unless it is kinematic (then, as without a body, the transform's movement does). Main
    // thread, before the update.
    void SampleRigidbodyVelocity();
    // Emits count particles with the system's own settings (scripted emission); nothing for
    // count <= 0.
    void Emit(int count);
    // Emits the one given particle after limiting its remaining lifetime to its start
    // lifetime; nothing when that leaves 0 or less.
    void EmitParticleExternal(const ScriptingParticle& particle);
    // Emits count particles with the system's own start values except those the params set;
    // the shape places them unless a position is set without applyShapeToPosition, and the
    // start speed applies only without a set velocity. Nothing for count <= 0.
    void EmitParticlesExternal(const ScriptingEmitParams& params, int count);
    // Advances the system by t seconds and leaves it paused; options are
    // ParticleSimulateOptions bits. A restart stops, clears and plays the system (without
    // prewarm), then starts from time 0, catching up at most one start lifetime (the rest of
    // the cycle is skipped, its emission pattern kept); it ends stopped and empty when that
    // catch-up is refused. Exact stepping also keeps a long Simulate from taking coarser steps.
    void Simulate(float t, uint32_t options);

    // Waits for this system's update job and runs its main-thread completion; with
    // alsoGeometry, then lets the particle renderers' geometry jobs finish too
    // (ParticleSystemManager::SyncGeometryJobs).
    void SyncJobs(bool alsoGeometry = false);

    // The class's own set-up, run once when the engine initialises its classes: the renamed
    // stored field and the animation binding that lets clips reach module properties.
    static void InitializeClass();

    // --- The frame pipeline (player-loop steps, main thread) ---
    static void BeginUpdateAll();
    static void EndUpdateAll();
    // The transform interests ("gParticleSystemTRSInterest": position, rotation and scale;
    // "gParticleSystemHierarchyInterest": children changed) in the transform dispatchers, made
    // with the manager and released with it.
    static void RegisterTransformInterests();
    static void UnregisterTransformInterests();
    // Marks for a refresh the systems whose watched transforms changed since the last pass.
    static void NoteChangedTransforms();
    // The scheduling pass BeginUpdateAll runs with a time multiplier of 1: the time
    // manager's frame deltas times the multiplier go to ScheduleUpdates.
    static void UpdateAll(float timeMultiplier);
    // Syncs every active system and takes its emitter transform, then schedules one update job per system with the
    // frame's scaled or unscaled delta (its "useUnscaledTime"); 0 for a system not playing.
    // With `held`, the jobs go into that batch and none is kicked: they wait for its kick.
    static void ScheduleUpdates(float scaledDelta, float unscaledDelta, BatchedJobs* held = nullptr);
    // The fence of the update job scheduled for this system (null once it is synced).
    const JobFence& GetUpdateFence() const { return m_UpdateFence; }
    // One update of dt on the calling thread.
    static void UpdateImmediate(ParticleSystem& system, int32_t flags, float dt);
    // The refresh pass of the geometry callback, just before the systems are drawn: a system
    // moved since its update (in LateUpdate, say), waiting for a reset of its previous
    // position, or following another transform takes its emitter transform again, so that it
    // is drawn where it stands now.
    static void RefreshTransformsBeforeDrawing();
    // The particle arrays the renderer draws from, kept from this update on (main thread,
    // before the update or a scripted emission): the axes of rotation of mesh particles, and
    // the noise sums and impulses its vertex streams draw.
    void PrepareRendererArrays();
    // The per-particle axes of rotation, (0, 1, 0) for the particles alive.
    void EnsureAxisOfRotation();
    // The frame's world-collision query budgets of the systems (main thread, before their
    // updates are scheduled).
    static void GrantCollisionBudgets(const std::vector<ParticleSystem*>& systems);
    // The whole update of one system (the job's body).
    static void UpdateBody(ParticleSystemUpdateData& data);
    // An update record for this system, set to what a new one holds (main thread), and the
    // way back for a record its update is done with (any thread; the record's force
    // references are dropped).
    ParticleSystemUpdateData* TakeUpdateData();
    void RecycleUpdateData(ParticleSystemUpdateData* data);

    // --- Accessors ---
    size_t GetParticleCount() const { return m_Particles->array_size(); }
    const ParticleSystemParticles& GetParticles() const { return *m_Particles; }
    ParticleSystemParticles& GetParticles() { return *m_Particles; }
    ParticleSystemReadOnlyState& GetReadOnlyState() { return *m_ReadOnly; }
    const ParticleSystemReadOnlyState& GetReadOnlyState() const { return *m_ReadOnly; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    ParticleModuleSet& GetModules() { return *m_Modules; }
    // The trigger test's lists, filled while "OnParticleTrigger" is sent.
    const ParticleTriggerLists& GetTriggerLists() const { return m_TriggerLists; }
    // The particles of one of those lists as script records, as many as `capacity` (in list
    // order); returns the list's length. Outside the message the lists are empty.
    size_t GetTriggerParticles(ParticleSystemTriggerEventType type, ScriptingParticle* out, size_t capacity) const;
    // Writes the records back into the listed particles, the k-th into the k-th listed, as
    // many as both have; returns how many. A record with no life left ends its particle.
    size_t SetTriggerParticles(ParticleSystemTriggerEventType type, const ScriptingParticle* in, size_t count);
    // Particles [first, first + count) of the buffer as script records and back (rotations
    // in radians); the range lies within the buffer. Without a rotational-speed array the
    // records' angular velocities are left as they were. Writing back gives a record with no
    // life left (remaining lifetime <= 0, or a start lifetime that is negative or not a
    // number) an age past the end, so its particle ends at the next update, limits the rest
    // to their start lifetime and clears the particles' inside-trigger bits.
    static void CopyParticleRangeToScripting(const ParticleSystemParticles& particles, ScriptingParticle* out,
                                             size_t count, size_t first);
    static void CopyScriptingRangeToParticles(ParticleSystemParticles& particles, const ScriptingParticle* in,
                                              size_t count, size_t first);
    // The live particles from `offset` on as script records, as many as `capacity`; returns
    // how many were written (0 from an offset at or past the count). Syncs the update job.
    size_t GetScriptingParticles(ScriptingParticle* out, size_t capacity, size_t offset);
    // Writes the records over the live particles from `offset` on, as many as both have (it
    // adds no particle: emission does); returns how many. Syncs the update job first.
    size_t SetScriptingParticles(const ScriptingParticle* in, size_t count, size_t offset);
    const ParticleModuleSet& GetModules() const { return *m_Modules; }
    bool IsPlaying() const { return m_State->playState == ParticleSystemPlayState::Playing; }
    bool IsUpdatePending() const { return m_UpdatePending; }
    int32_t GetActiveIndex() const { return m_ActiveIndex; }
    void SetActiveIndex(int32_t index) { m_ActiveIndex = index; }

    // The drawn colours of the first `count` particles: each particle's colour times the
    // enabled colour modules (over lifetime, then by speed), then with `linear` red, green
    // and blue taken from sRGB to linear (alpha kept), as a linear colour space draws them.
    void ComputeRenderColors(uint32_t* colors, size_t count, bool linear) const;
    // The colours trails that take their particle's colour start from, where they are not
    // the particles' own: each particle's DrawnParticleColor, with `linear` converted as
    // ComputeRenderColors converts, so that a trail matches its particle. False, with `colors`
    // emptied, when the trail module takes no particle colour or the stored colours are the
    // drawn ones.
    bool ComputeTrailParticleColors(std::vector<uint32_t>& colors, bool linear) const;
    // Particle i's colour times the enabled colour modules (over lifetime at `agePercent`,
    // then by speed), one particle at a time: what its trail, a light and its sub-emitters
    // take. It can differ by one per channel from the bulk pass, which rounds otherwise.
    uint32_t DrawnParticleColor(size_t i, float agePercent) const;
    // The optional particle arrays the enabled modules need: current sizes for the size
    // modules, angular velocities (3D with separate axes) for the rotation modules, speed
    // factors for a velocity module whose factor is not 1, the emitter velocity at birth for
    // an inherit-velocity module in its birth mode, the custom-data streams in use.
    void UpdateParticleLayout();
    void SwitchOnScriptArrays(const ScriptingParticle& given, bool rotationalSpeed, bool rotation, bool size,
                              bool meshIndex, bool axisOfRotation);
    // The system's transform against its simulation space, as the modules take it.
    ParticleModuleSpace GetModuleSpace() const;

    // Main settings a clip animates. The update job reads them as it steps, so each setter
    // waits for the system's job before it writes.
    bool GetLooping() const;
    void SetLooping(bool looping);
    float GetSimulationSpeed() const;
    // Kept within 0 to 100, as stored settings are.
    void SetSimulationSpeed(float speed);
    float GetStartDelay() const;
    // The start delay's constant (its fast path rebuilt) and the delay drawn again.
    void SetStartDelay(float seconds);

    // The draw of the manager's random state that seeds systems with "autoRandomSeed"; the
    // start of playing, so the renderer is shown too. The sub-emitters down the system's
    // chains are reseeded with it, so a restart replays them as well.
    void ResetSeeds();
    // Shows or hides the renderer on the game object, if any (ParticleSystemRenderer::
    // SetVisibleFromSystem): shown while the system plays or has particles, hidden once it
    // stopped with none left. Main thread.
    void SetRendererVisible(bool visible);

    // --- Culling (the renderer calls these when its visibility changes) ---
    // "cullingMode" when set; otherwise pause (2) for a looping procedural system, else
    // always simulate (3). 1 pauses and catches up when visible again.
    ParticleSystemCullingMode GetEffectiveCullingMode() const;
    // False once a non-looping system's cycle and last lifetime are over since it was
    // culled, or a stopped one's last lifetime since it stopped.
    bool IsAliveByTime(double now) const;
    // The playing test: playing and, while culled, alive by the time manager's current time.
    bool PassesPlayingTest() const;
    // Out of the frame's updates while invisible, unless it always simulates.
    void OnBecameInvisible() { OnBecameInvisibleAt(CurrentTimeForCulling()); }
    void OnBecameInvisibleAt(double now);
    // Back in the updates: the catch-up mode first simulates the time it missed (its
    // emission stopping where it stopped meanwhile); a system whose particles would all
    // have died by now is stopped and cleared instead.
    void OnBecameVisible() { OnBecameVisibleAt(CurrentTimeForCulling()); }
    void OnBecameVisibleAt(double now);

    // The procedural test: local simulation, no stop action, no emission over distance, no
    // sub-emitters, a constant gravity modifier, a finite start lifetime, shapes whose arc or
    // radius is not animated, and a velocity module with no orbit, radial push or speed factor.
    bool CanUseProceduralMode() const;
    // The state's bounds from the particles (or from the settings alone when procedural
    // mode is allowed and not broken), with gravity in simulation space, widened by the
    // particles' size.
    void UpdateBounds(const Vector3f& simulationGravity);
    // The bounds as a world-space centre and extents.
    void GetBoundsCenterExtents(Vector3f& center, Vector3f& extents) const;

    // Where the emitter's transform comes from.
    enum class TransformSource : int32_t
    {
        Own = 0,
        ShapeRenderer = 1,
        CustomSpace = 2
    };
    // The source of the emitter transform: the renderer an enabled shape of a renderer type
    // names (ShapeRenderer, with a null source when the renderer is missing), else the
    // custom space's transform in custom simulation space (when it resolves), else the
    // system's own.
    TransformSource GetTransformSource(Transform*& source);
    // The state's matrices and scales from the transforms, by the scaling mode.
    void ComputeEmitterTransform(TransformSource kind, Transform& own, Transform* source);

  protected:
    ~ParticleSystem() override;

  private:
    friend struct ParticleSystemPipeline;

    static double CurrentTimeForCulling();
    // The main-module state and every module back to their defaults; the seed is kept.
    void ResetSettingsToDefaults();
    // After a script wrote particles: the bounds' largest external size covers the records'
    // start sizes, and procedural mode is off.
    void NoteScriptWrittenParticles(const ScriptingParticle* records, size_t count);
    void ComputeStartDelay();
    // Readies a restart's catch-up of t seconds: sets the cycle time and the emission
    // accumulators of the skipped time and returns the time to simulate, or a negative
    // value when the catch-up is not possible.
    float PrepareSimulation(float t);
    float FixedStep() const;
    void UpdateEmitterTransform();
    // Whether the emitter transform of the last update still holds: the source is the own
    // transform, which the transform interest watches and which has not changed since, and
    // neither a refresh nor a reset of the previous position is pending.
    bool EmitterTransformIsCurrent();
    // Joining the active list switches the transform interests on, leaving it switches them
    // off (nothing when the transform's state already matches).
    void AddToManager();
    void RemoveFromManager();
    void SetTransformInterests(bool interested);
    // ResetSeeds for this system alone.
    void ResetOwnSeeds();
    void StepSimulation(ParticleSystemUpdateData& data, float step);
    // One step of g over the particles [first, end), as the update's steps and a
    // sub-emission's catch-up both take it: the shape's per-step part and the noise
    // field's scroll (with advanceShape, the system's own steps),
    // the modules, ageing, movement, trails and kills (by settings' ring-buffer rules;
    // remaining, when given, is lowered by each), then collisions, sizes when needed per
    // step, lights and the sub-emitters the step fires. normalizedTime is the cycle time
    // over the duration.
    void StepParticleRange(ParticleSystemUpdateData& data, const ParticleStepSettings& settings, size_t first,
                           size_t end, size_t* remaining, float g, float normalizedTime, bool perStepSizes,
                           bool advanceShape);
    // An emission left the buffer (oldCount before it) past "maxNumParticles": the ring
    // buffer's newest particles take the oldest ones' slots; those a pausing ring overwrites
    // fire their death sub-emitters. Nothing without a ring buffer.
    void ApplyRingBuffer(ParticleSystemUpdateData& data, size_t oldCount);
    // The ring-buffer rule after an emission on the main thread (a script's), with this
    // system's death sub-emitters for the particles a pausing ring overwrites; then, for a
    // system that was not playing before it (drawn this frame even when the frame's updates
    // are done), the bounds of its particles now.
    void FinishScriptEmission(size_t oldCount, bool wasPlaying);
    // The modules' velocity stage over [first, end) for a step of g, before ageing and
    // integration. The noise field scrolls once per step of the system: not for the part of
    // a step its newborn particles live through.
    void UpdateModuleVelocities(ParticleSystemParticles& particles, size_t first, size_t end, float g,
                                const ExternalForceList& forces, bool advanceNoiseScroll);
    // Where the external forces' kernels find the system (its bounds as of its last update).
    ExternalForcesSpace GetExternalForcesSpace() const;
    // The particles' bounds (as of the last update) in the world.
    AABB GetParticleWorldBounds() const;
    // The size stage: current sizes of [first, end) from the size modules.
    void UpdateSizes(ParticleSystemParticles& particles, size_t first, size_t end);
    // Sizes are needed within the steps (drag by size, collision, lights scaled by size, trails
    // lasting by size, triggers), not only after them.
    bool NeedsPerStepSizes() const;
    void EmitParticles(ParticleSystemUpdateData& data, int spread, int count, float cycleTimeAtEnd, float span,
                       float catchUp);
    // Where the shape places new particles: the emission spacing (particle k of the call at
    // spacing x (offset + k) of the step), the emitter's turn and scale outside local space,
    // and whether rotation axes follow from the start directions.
    ShapeEmitContext EmissionShapeContext(float spacing, float offset, bool deriveAxes) const;
    void StartParticles(ParticleSystemUpdateData& data, size_t first, size_t count, float t1, float span, int spread,
                        float catchUp);
    // After an update of dt: the emitter's position for the next travel, and the trigger
    // test with its message.
    void FinishUpdateOnMainThread(float dt);
    // A restart's catch-up of this system queues its emissions instead of stepping particles
    // and places them in closed form once the steps are done: procedural, not broken, no
    // ring buffer, per-particle trail or custom data.
    bool UsesProceduralStepping() const;
    // Queues `count` particles of the span ending at cycle time `cycleTime` (the first
    // `spread` spread over it), within "maxNumParticles" of those queued.
    void QueueProceduralEmission(int spread, int count, float cycleTime, float span);
    // Makes the queued particles, oldest emission first: the initial module recreates each
    // emission's survivors at their age (InitialModule::InitParticlesProcedural), the shape
    // places them, they move by their time since birth (start speed and gravity), the dead
    // go, and the rotation, velocity and force modules' effect over each one's age is added.
    void CreateProceduralParticles(ParticleSystemUpdateData& data);
    // The trigger module's test of the particles as the update of dt left them, the trigger
    // sub-emitters of the particles it reports, then "OnParticleTrigger" to the game object
    // and the lists emptied (main thread, jobs synced).
    void RunTriggerTest(float dt);
    // The sub-emitters of `type` for a main-thread pass, each one's own update synced.
    void CollectMainThreadSubEmitters(ParticleSystemUpdateData& data, SubEmitterType type);
    // The collision module's world collisions of the particles as the update of dt left them,
    // with their collision sub-emitters (main thread, jobs synced).
    void RunWorldCollisions(float dt);
    // "OnParticleCollision" to this game object and each collider's of the events recorded
    // since the last call (main thread).
    void SendCollisionMessages();
    // The shape module's mesh for this frame's emissions (main thread, jobs synced).
    void PrepareShapeSources();
    // What the lights module's update reads of the system.
    ParticleLightsContext LightsContext() const;
    // The trail module's pass over [first, end) for a step of g.
    void TrailPass(ParticleSystemParticles& particles, size_t first, size_t end, float g);
    // Readies the system for scripted particles, on an active game object only (false
    // otherwise: nothing is emitted). One that fails the playing test (stopped, paused, or
    // culled past its particles' lives) plays with its own emission stopped, reseeded when a
    // restart is due and it is no sub-emitter this frame; procedural mode is broken, and the
    // system joins the active list.
    bool PrepareForEmit();
    // After a Simulate: each sub-emitter but this system takes the bounds of what it holds.
    void UpdateSubEmitterBounds();
    // Needs a restart, emission stopped, stopped now; the particles stay.
    void StopEmissionNow();
    // Clear's part that may run in the system's update job: the buffers, the pending
    // emissions, the culled and stop times and the ring cursor; stopped when emission is.
    void ClearBuffersAndTimes();
    // The shape's rotation and scale for an emission from a parent's particle moving with
    // worldVelocity.
    void OrientShapeAlongEvent(const Vector3f& worldVelocity, ShapeEmitContext& context) const;
    // Emits count particles born at a world position moving with a world velocity (the
    // emission of a parent's particle into this sub-emitter; runs in the parent's job).
    // own is this system's update record of the frame, or null when it has none. Nothing in
    // play mode when the catch-up time has outlived the start lifetime; otherwise the new
    // particles are stepped through what of the catch-up time this system's own update of
    // the frame does not step, and the ring buffer's rule applies.
    void EmitFromParent(ParticleSystemUpdateData* own, const Vector3f& worldPosition, const Vector3f& worldVelocity,
                        int count, const EmitOverrides& inherited, const SubEmissionCatchUp& catchUp);
    // The catch-up this system's current step hands the sub-emissions it fires.
    SubEmissionCatchUp CatchUpForSubEmitters(const ParticleSystemUpdateData& data) const;
    // Steps the new particles [first, first + n), the buffer's last ones, through the
    // catch-up time less what this system's own update of the frame (data, when it has one)
    // still steps, with data's forces, planes and sub-emitters; returns how many are still
    // alive (the dead ones leave the end of the buffer).
    size_t CatchUpNewParticles(ParticleSystemUpdateData& data, size_t first, size_t n,
                               const SubEmissionCatchUp& catchUp);
    // What particle i hands its sub-emitter's particles for the SubEmitterProperties bits:
    // its colour, start size, rotation and axis, the seconds of its life left, and
    // `progress` (its normalised age) as the time the sub-emitter evaluates its start curves.
    // Colour, size and life left are taken at `agePercent`, the particle's age at the event.
    EmitOverrides InheritSubEmitterProperties(int32_t bits, size_t i, float progress, float agePercent) const;
    // The collision sub-emitters of the step's hits, each emitting its first burst's count
    // where its particle met the plane.
    void FireCollisionSubEmitters(ParticleSystemUpdateData& data, const std::vector<ParticleCollisionEvent>& hits);

  public:
    // An event of particle i (at a world position, with a world velocity, at the event's
    // progress: its normalised age, 1 for its death) fires every sub-emitter of `type` in the
    // update's table: each entry whose probability the particle passes emits the count of its
    // system's first burst, that burst's count curve taken at `progress`. Birth entries take
    // their counts from the sub-emitter's rates instead (ProcessSubEmitters), and nothing
    // fires the Manual list. `agePercent` is the particle's age at the event: a death found
    // before the step that ends the life passes the age the step gives it. Runs in the
    // system's update.
    void TriggerSubEmitter(ParticleSystemUpdateData& data, SubEmitterType type, size_t i, const Vector3f& position,
                           const Vector3f& velocity, float progress, float agePercent);

  private:
    // The death sub-emitters of the particles [first, end) that a step of g will kill.
    void FireDeathSubEmitters(ParticleSystemUpdateData& data, size_t first, size_t end, float g);
    // The birth sub-emitters of the live particles [first, end) over the step of g that
    // just aged them: each emits what its own emission gives over the parent particle's
    // age past the sub-emitter's start delay, fractions kept per particle.
    void ProcessSubEmitters(ParticleSystemUpdateData& data, size_t first, size_t end, float g);
    // A particle's position and velocity (plus its animated velocity) in the world.
    void ParticleInWorld(size_t i, Vector3f& position, Vector3f& velocity) const;
    // The longest start lifetime along the sub-emitter chain, each system counted once.
    float ChainLifetime(std::vector<const ParticleSystem*>& visited) const;
    bool StepsExist() const;

    std::unique_ptr<ParticleSystemState> m_State;
    std::unique_ptr<ParticleSystemReadOnlyState> m_ReadOnly;
    std::unique_ptr<ParticleModuleSet> m_Modules;
    std::unique_ptr<ParticleSystemParticles> m_Particles;
    ParticleTriggerLists m_TriggerLists;
    int32_t m_ActiveIndex = -1;
    bool m_UpdatePending = false;
    // The frame delta the pending update job was scheduled with.
    float m_PendingDelta = 0.0f;
    JobFence m_UpdateFence;
    // How long the last update job ran, in nanoseconds (0: none ran yet): the job writes it,
    // the main thread reads it once the job is synced, to spread the next frame's kicks.
    uint64_t m_LastUpdateCost = 0;
    // The main job queue's index of the worker that ran the last update job, -1 for none or
    // another thread: the job writes it, the next frame offers the system to that worker
    // first, whose caches still hold its particles.
    int32_t m_LastUpdateThread = -1;
    // The record of the last finished update, kept for the next one so that a frame makes
    // none anew: the job that ends puts its record here, the main thread takes it when it
    // prepares an update. An update scheduled while another still runs (or an empty slot)
    // makes a record of its own.
    std::atomic<ParticleSystemUpdateData*> m_SpareUpdateData{nullptr};
};
