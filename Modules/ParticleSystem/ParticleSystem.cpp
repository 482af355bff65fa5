#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"

#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ParticleSystem, "ParticleSystem", "ParticleSystem", 198,
                                        &ParticleSystem::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

namespace
{
    MessageIdentifier kParticleTriggerMessage("OnParticleTrigger", MessageIdentifier::kSendToScripts);

    // Immediate destruction is forbidden while particle messages run; the previous
    // restrictions come back however the handlers end.
    class ScopedNoImmediateDestruction
    {
      public:
        ScopedNoImmediateDestruction()
            : m_Previous(
                  SetObjectOperationRestrictions(GetObjectOperationRestrictions() | kDisallowImmediateDestruction))
        {
        }
        ~ScopedNoImmediateDestruction() { SetObjectOperationRestrictions(m_Previous); }
        ScopedNoImmediateDestruction(const ScopedNoImmediateDestruction&) = delete;
        ScopedNoImmediateDestruction& operator=(const ScopedNoImmediateDestruction&) = delete;

      private:
        uint32_t m_Previous;
    };
} // namespace

namespace
{
    constexpr int32_t kParticleSystemVersion = 6;
    // The most particles Play reserves for at once.
    constexpr size_t kMaxReservedParticles = 50000;

    size_t RoundUpTo32(size_t n)
    {
        return (n + 31) & ~size_t(31);
    }

    TimeManager* Time()
    {
        return GetTimeManagerPtr();
    }

    // The rotation part of the emitter's matrix (its columns without their scale).
    Matrix3x3f EmitterRotation(const Matrix4x4f& m)
    {
        Matrix3x3f r;
        for (int c = 0; c < 3; ++c)
        {
            Vector3f column(m.Get(0, c), m.Get(1, c), m.Get(2, c));
            const float length = std::sqrt(column.x * column.x + column.y * column.y + column.z * column.z);
            column = length > 0.0f ? column * (1.0f / length) : Vector3f(c == 0, c == 1, c == 2);
            r.SetColumn(c, column);
        }
        return r;
    }

    double CurrentTime()
    {
        TimeManager* time = Time();
        return time != nullptr ? time->GetCurTime() : 0.0;
    }

    // A step's kill and ring-buffer rules, as the system's settings give them.
    ParticleStepSettings RingBufferStepSettings(const ParticleSystemReadOnlyState& ro, int32_t maxNumParticles,
                                                ParticleSystemState& state)
    {
        ParticleStepSettings settings;
        settings.ringBufferMode = ParticleRingBufferMode(ro.ringBufferMode);
        settings.maxNumParticles = size_t(std::max(maxNumParticles, 0));
        settings.ringBufferLoopRange = ro.ringBufferLoopRange;
        settings.ringBufferCursor = &state.ringBufferCursor;
        return settings;
    }

    // The emitter transform's values in a system's state, as ComputeEmitterTransform writes
    // them.
    struct EmitterTransformValues
    {
        explicit EmitterTransformValues(const ParticleSystemState& s)
            : simulation(s.simulationMatrix), inverseSimulation(s.inverseSimulationMatrix),
              emitterWorld(s.emitterWorldMatrix), particleToWorld(s.particleToWorld),
              worldToParticle(s.worldToParticle), rotation(s.emitterRotation), shapeScale(s.shapeScale),
              particleScale(s.particleScale)
        {
        }
        void Restore(ParticleSystemState& s) const
        {
            s.simulationMatrix = simulation;
            s.inverseSimulationMatrix = inverseSimulation;
            s.emitterWorldMatrix = emitterWorld;
            s.particleToWorld = particleToWorld;
            s.worldToParticle = worldToParticle;
            s.emitterRotation = rotation;
            s.shapeScale = shapeScale;
            s.particleScale = particleScale;
        }

        Matrix4x4f simulation, inverseSimulation, emitterWorld, particleToWorld, worldToParticle;
        Quaternionf rotation;
        Vector3f shapeScale, particleScale;
    };

    // The gravity in the system's simulation space, as its update takes it.
    Vector3f GravityInSimulationSpace(const ParticleSystemState& state, const InitialModule& initial)
    {
        return state.worldToParticle.MultiplyVector3(initial.GetGravity());
    }
} // namespace

// --- Read-only state ---

ParticleSystemReadOnlyState::ParticleSystemReadOnlyState(MemLabelId label) : startDelay(label)
{
    ResetToDefaults();
}

void ParticleSystemReadOnlyState::ResetToDefaults()
{
    startDelay.Reset(MinMaxCurveMode::Constant, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    useRigidbodyForVelocity = true;
    stopAction = 0;
    cullingMode = 0;
    moveWithTransform = 0;
    scalingMode = 1;
    // The custom space's transform is kept: a reset of the settings does not unhook the
    // system from the object it follows.
    ringBufferMode = 0;
    ringBufferLoopRange = Vector2f(0.0f, 1.0f);
}

template <class TransferFunction> void ParticleSystemReadOnlyState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lengthInSec, "lengthInSec");
    lengthInSec = std::clamp(lengthInSec, 0.05f, 100000.0f);
    if (!(lengthInSec == lengthInSec))
        lengthInSec = 5.0f;
    transfer.Transfer(simulationSpeed, "simulationSpeed");
    simulationSpeed = std::clamp(simulationSpeed, 0.0f, 100.0f);
    transfer.Transfer(stopAction, "stopAction");
    stopAction = std::clamp(stopAction, 0, 3);
    transfer.Transfer(cullingMode, "cullingMode");
    cullingMode = std::clamp(cullingMode, 0, 3);
    transfer.Transfer(ringBufferMode, "ringBufferMode");
    ringBufferMode = std::clamp(ringBufferMode, 0, 2);
    MathTransfer::Vector2 loopRange{ringBufferLoopRange};
    transfer.Transfer(loopRange, "ringBufferLoopRange", kTransferUsingFlowMappingStyle);
    ringBufferLoopRange.x = std::clamp(ringBufferLoopRange.x, 0.0f, 1.0f);
    ringBufferLoopRange.y = std::clamp(ringBufferLoopRange.y, 0.0f, 1.0f);
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(useRigidbodyForVelocity, "useRigidbodyForVelocity");
    transfer.Align();

    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        // The old forms' fields upgrade only where the data holds them; a missing one keeps
        // the value, as a missing field of the current form does.
        float delay = 0.0f;
        transfer.Transfer(delay, "startDelay");
        if (transfer.DidReadLastProperty())
            startDelay.Reset(MinMaxCurveMode::Constant, std::max(delay, 0.0f));
    }
    else
        Transfer_NonNegative(startDelay, "startDelay", transfer);
    transfer.Align();

    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(4))
    {
        bool local = true;
        transfer.Transfer(local, "moveWithTransform");
        const bool found = transfer.DidReadLastProperty();
        transfer.Align();
        if (found)
            moveWithTransform =
                local ? int32_t(ParticleSystemSimulationSpace::Local) : int32_t(ParticleSystemSimulationSpace::World);
    }
    else
    {
        transfer.Transfer(moveWithTransform, "moveWithTransform");
        moveWithTransform = std::clamp(moveWithTransform, 0, 2);
        transfer.Align();
    }
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");
    transfer.Transfer(scalingMode, "scalingMode");
    scalingMode = std::clamp(scalingMode, 0, 2);
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
        scalingMode = int32_t(ParticleSystemScalingMode::Shape);

    // Older data held one seed: 0 meant a fresh one on every restart. While automatic seeds
    // are on the seed is not part of the data: 0 is written and a stored seed discarded.
    // Stored as an "int", as older data holds it; the seed's bits are kept as they are.
    int32_t seed = autoRandomSeed && !transfer.IsReading() ? 0 : int32_t(randomSeed);
    transfer.Transfer(seed, "randomSeed");
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(3))
    {
        if (transfer.DidReadLastProperty())
        {
            autoRandomSeed = seed == 0;
            randomSeed = uint32_t(seed);
        }
    }
    else if (transfer.IsReading() && !autoRandomSeed)
        randomSeed = uint32_t(seed);
}

// --- Component ---

void ParticleSystem::InitializeClass()
{
    RegisterFieldRename("ParticleSystem", "speed", "simulationSpeed");
    // Clips bind their curves as they are built, the baker's among them: the binding has to
    // be known wherever the class is, not only where the module starts. The animation module
    // takes it whenever it is present, before or after this.
    RegisterParticleSystemAnimationBinding();
}

ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_State(new ParticleSystemState()), m_ReadOnly(new ParticleSystemReadOnlyState(label)),
      m_Modules(new ParticleModuleSet(label)), m_Particles(new ParticleSystemParticles(label))
{
}

ParticleSystem::~ParticleSystem()
{
    m_UpdateFence.Complete();
    delete m_SpareUpdateData.exchange(nullptr, std::memory_order_acquire);
}

void ParticleSystemUpdateData::Reset()
{
    system = nullptr;
    deltaTime = 0.0f;
    flags = 0;
    gravity = Vector3f(0.0f, 0.0f, 0.0f);
    fixedDeltaTime = 0.02f;
    fixedUnscaledDeltaTime = 0.02f;
    maximumParticleTimestep = 0.03f;
    worldPlaying = false;
    subEmitters.clear_dealloc();
    std::fill(std::begin(subEmitterCounts), std::end(subEmitterCounts), 0);
    std::fill(std::begin(subEmitterStart), std::end(subEmitterStart), 0);
    collisionPlanes.clear();
    externalForces.ReleaseJobRecordArray();
    externalForces.windTime = 0.0f;
}

void ParticleSystemUpdateData::GatherSubEmitters(const SubModule& sub)
{
    sub.CollectSubEmitters(subEmitters, subEmitterCounts);
    int32_t start = 0;
    for (int t = 0; t < int(SubEmitterType::Count); ++t)
    {
        subEmitterStart[t] = start;
        start += subEmitterCounts[t];
    }
}

ParticleSystemUpdateData* ParticleSystem::TakeUpdateData()
{
    ParticleSystemUpdateData* data = m_SpareUpdateData.exchange(nullptr, std::memory_order_acquire);
    if (data == nullptr)
        return new ParticleSystemUpdateData();
    data->Reset();
    return data;
}

void ParticleSystem::RecycleUpdateData(ParticleSystemUpdateData* data)
{
    if (data == nullptr)
        return;
    // The forces' references go now, as with a record that is deleted, and so does the
    // sub-emitter table (temporary job memory outlives no update).
    data->externalForces.ReleaseJobRecordArray();
    data->subEmitters.clear_dealloc();
    delete m_SpareUpdateData.exchange(data, std::memory_order_acq_rel);
}

void ParticleSystem::MainThreadCleanup()
{
    SyncJobs();
    RemoveFromManager();
    m_Modules->lights.ReleaseLights();
    m_Modules->shape.ReleaseSources();
    Super::MainThreadCleanup();
}

namespace
{
    // The readers that check stored counts against the bytes left.
    template <class TransferFunction>
    constexpr bool kReadsCheckedBytes =
        std::is_same_v<TransferFunction, BinaryStreamRead> || std::is_same_v<TransferFunction, SafeBinaryRead>;
} // namespace

template <class TransferFunction> void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kParticleSystemVersion);
    bool damagedBefore = false;
    if constexpr (kReadsCheckedBytes<TransferFunction>)
        damagedBefore = transfer.GetCachedReader().IsOutOfBounds();
    const int32_t space = m_ReadOnly->moveWithTransform;
    const int32_t scaling = m_ReadOnly->scalingMode;
    const int32_t culling = m_ReadOnly->cullingMode;
    m_ReadOnly->Transfer(transfer);
    transfer.Transfer(m_Modules->initial, "InitialModule");
    transfer.Transfer(m_Modules->shape, "ShapeModule");
    transfer.Transfer(m_Modules->emission, "EmissionModule");
    transfer.Transfer(m_Modules->size, "SizeModule");
    transfer.Transfer(m_Modules->rotation, "RotationModule");
    transfer.Transfer(m_Modules->color, "ColorModule");
    transfer.Transfer(m_Modules->uv, "UVModule");
    transfer.Transfer(m_Modules->velocity, "VelocityModule");
    transfer.Transfer(m_Modules->inheritVelocity, "InheritVelocityModule");
    transfer.Transfer(m_Modules->force, "ForceModule");
    transfer.Transfer(m_Modules->externalForces, "ExternalForcesModule");
    transfer.Transfer(m_Modules->clampVelocity, "ClampVelocityModule");
    transfer.Transfer(m_Modules->noise, "NoiseModule");
    transfer.Transfer(m_Modules->sizeBySpeed, "SizeBySpeedModule");
    transfer.Transfer(m_Modules->rotationBySpeed, "RotationBySpeedModule");
    transfer.Transfer(m_Modules->colorBySpeed, "ColorBySpeedModule");
    transfer.Transfer(m_Modules->collision, "CollisionModule");
    transfer.Transfer(m_Modules->trigger, "TriggerModule");
    transfer.Transfer(m_Modules->sub, "SubModule");
    transfer.Transfer(m_Modules->lights, "LightsModule");
    transfer.Transfer(m_Modules->trail, "TrailModule");
    transfer.Transfer(m_Modules->customData, "CustomDataModule");
    if constexpr (kReadsCheckedBytes<TransferFunction>)
    {
        // A count beyond the bytes left damaged the reader (it reported the file once) and
        // every later field read as zeros: the system takes its defaults rather than those.
        if (!damagedBefore && transfer.GetCachedReader().IsOutOfBounds())
            ResetSettingsToDefaults();
    }
    if (transfer.IsReading())
    {
        m_State->proceduralBroken = true;
        m_State->proceduralAllowed = CanUseProceduralMode();
        if (space != m_ReadOnly->moveWithTransform || scaling != m_ReadOnly->scalingMode)
            m_State->refreshTransform = true;
        // The first form kept one inherited-velocity factor in the initial module.
        if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1) && m_Modules->initial.inheritVelocity > 0.0f)
        {
            m_Modules->inheritVelocity.SetEnabled(true);
            m_Modules->inheritVelocity.curve.Reset(MinMaxCurveMode::Constant, m_Modules->initial.inheritVelocity);
        }
        // Data older than the culling modes culls what it could simulate in closed form.
        if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(5))
            m_ReadOnly->cullingMode = int32_t(m_State->proceduralAllowed ? ParticleSystemCullingMode::PauseAndCatchup
                                                                         : ParticleSystemCullingMode::AlwaysSimulate);
        if (culling != int32_t(ParticleSystemCullingMode::AlwaysSimulate) &&
            m_ReadOnly->cullingMode == int32_t(ParticleSystemCullingMode::AlwaysSimulate) && m_State->culled)
            OnBecameVisible();
    }
}
INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystem)

void ParticleSystem::Reset()
{
    Super::Reset();
    ResetSettingsToDefaults();
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        m_ReadOnly->randomSeed = manager->DrawSeed();
}

void ParticleSystem::ResetFromContext()
{
    Super::ResetFromContext();
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || go->QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    core::string error;
    if (GameObjectUtility::AddComponent(*go, TypeOf<ParticleSystemRenderer>(), nullptr, &error) == nullptr &&
        !error.empty())
        LogString(error.c_str());
}

void ParticleSystem::ResetSettingsToDefaults()
{
    const uint32_t seed = m_ReadOnly->randomSeed;
    m_ReadOnly->ResetToDefaults();
    m_ReadOnly->randomSeed = seed;
    m_Modules->initial.ResetToDefaults();
    m_Modules->shape.ResetToDefaults();
    m_Modules->emission.ResetToDefaults();
    m_Modules->size.ResetToDefaults();
    m_Modules->rotation.ResetToDefaults();
    m_Modules->color.ResetToDefaults();
    m_Modules->uv.ResetToDefaults();
    m_Modules->velocity.ResetToDefaults();
    m_Modules->inheritVelocity.ResetToDefaults();
    m_Modules->force.ResetToDefaults();
    m_Modules->externalForces.ResetToDefaults();
    m_Modules->clampVelocity.ResetToDefaults();
    m_Modules->noise.ResetToDefaults();
    m_Modules->sizeBySpeed.ResetToDefaults();
    m_Modules->rotationBySpeed.ResetToDefaults();
    m_Modules->colorBySpeed.ResetToDefaults();
    m_Modules->collision.ResetToDefaults();
    m_Modules->trigger.ResetToDefaults();
    m_Modules->sub.ResetToDefaults();
    m_Modules->lights.ResetToDefaults();
    m_Modules->trail.ResetToDefaults();
    m_Modules->customData.ResetToDefaults();
}

namespace
{
    // A system's particle arrays may take this much at most. A million particles with every
    // per-particle array fit (about 230 bytes each), far more than an effect draws at frame
    // rate; a stored maximum of 1e8 under a high emission rate took 20 MB more every frame,
    // on its way to 15 GB before the first particle died.
    constexpr size_t kParticleStorageBudget = size_t(256) << 20;

    // A curve's two stored scalars repaired as any stored float; the curve rebuilds its
    // optimized form from the new values.
    void RepairCurveScalars(const Object& owner, const char* scalarName, const char* minScalarName, MinMaxCurve& curve,
                            float replacement)
    {
        float scalar = curve.GetScalar(), minScalar = curve.GetMinScalar();
        if (StoredValues::RepairNonFinite(owner, {StoredValues::Field(scalarName, scalar, replacement),
                                                  StoredValues::Field(minScalarName, minScalar, replacement)}) == 0)
            return;
        curve.SetScalar(scalar);
        curve.SetMinScalar(minScalar);
    }
} // namespace

int32_t ParticleSystem::MaxParticlesWithinBudget()
{
    return int32_t(std::min<size_t>(kParticleStorageBudget / ParticleSystemParticles::MostBytesPerParticle(),
                                    size_t(std::numeric_limits<int32_t>::max())));
}

void ParticleSystem::CheckConsistency()
{
    Super::CheckConsistency();
    ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    // Values no step can use (the reading clamps pass a NaN through) made every particle
    // vanish without a word: they take the defaults, each with one warning.
    ParticleModuleSet& m = *m_Modules;
    StoredValues::RepairNonFinite(
        *this, {StoredValues::Field("simulationSpeed", ro.simulationSpeed, 1.0f),
                StoredValues::Field("ringBufferLoopRange", ro.ringBufferLoopRange, Vector2f(0.0f, 1.0f)),
                StoredValues::Field("NoiseModule.frequency", m.noise.frequency, 0.5f),
                StoredValues::Field("TrailModule.ratio", m.trail.ratio, 1.0f),
                StoredValues::Field("CollisionModule.radiusScale", m.collision.radiusScale, 1.0f)});
    RepairCurveScalars(*this, "NoiseModule.strength.scalar", "NoiseModule.strength.minScalar", m.noise.strength, 1.0f);
    RepairCurveScalars(*this, "NoiseModule.strengthY.scalar", "NoiseModule.strengthY.minScalar", m.noise.strengthY,
                       1.0f);
    RepairCurveScalars(*this, "NoiseModule.strengthZ.scalar", "NoiseModule.strengthZ.minScalar", m.noise.strengthZ,
                       1.0f);
    RepairCurveScalars(*this, "EmissionModule.rateOverTime.scalar", "EmissionModule.rateOverTime.minScalar",
                       m.emission.GetData().rateOverTime, 10.0f);
    int32_t& maxParticles = m.initial.maxNumParticles;
    if (const int32_t most = MaxParticlesWithinBudget(); maxParticles > most)
    {
        StoredValues::ReportOdd(*this, "InitialModule.maxNumParticles",
                                Format("%d would take more than %zu MB; %d is used instead", maxParticles,
                                       kParticleStorageBudget >> 20, most)
                                    .c_str());
        maxParticles = most;
    }
    if (!ro.looping)
        ro.prewarm = false;
    if (ro.looping && ro.prewarm)
        ro.startDelay.Reset(MinMaxCurveMode::Constant, 0.0f);
    m_Modules->shape.CheckConsistency();
    EmissionModule::CheckConsistency(m_Modules->emission, ro.lengthInSec);
    m_Modules->uv.CheckConsistency();
}

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode == kAnimationAwakeFromLoad || GetGameObjectPtr() == nullptr)
        return;
    if (!IsActive() || mode == kDefaultAwakeFromLoad)
        return;
    m_Modules->initial.ResetRandom(m_ReadOnly->randomSeed);
    m_Modules->shape.ResetSeed(m_ReadOnly->randomSeed);
    m_Modules->force.ResetRandom(m_ReadOnly->randomSeed);
    m_Modules->collision.ResetRandom(m_ReadOnly->randomSeed);
    m_Modules->lights.ResetRandom(m_ReadOnly->randomSeed);
    m_Modules->noise.ResetScrollOffset();
    m_State->maxExternalSize = 0.0f;
    m_State->proceduralBroken = false;
    m_State->keep3DRotation = m_State->keep3DSize = false;
    // Outside play mode a loaded system waits for Play.
    if (m_ReadOnly->playOnAwake && ::IsPlaying())
        Play(true);
    if (GetParticleCount() == 0 && !PassesPlayingTest())
        return;
    AddToManager();
}

void ParticleSystem::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    SyncJobs(true);
    m_State->needsRestart = true;
    m_State->emissionStopped = true;
    m_State->stopTime = CurrentTime();
    // It starts afresh when active again: nothing to catch up from a cull before.
    m_State->culled = false;
    Clear();
    RemoveFromManager();
}

namespace
{
    const char kTRSInterestName[] = "gParticleSystemTRSInterest";
    const char kHierarchyInterestName[] = "gParticleSystemHierarchyInterest";
    constexpr uint32_t kTRSInterestKinds = TransformChangeKindBit(kChangePosition) |
                                           TransformChangeKindBit(kChangeRotation) |
                                           TransformChangeKindBit(kChangeScale);
    int32_t s_TRSInterest = -1;
    int32_t s_HierarchyInterest = -1;

    // The interests' indices in the dispatchers of this run, or -1: a dispatcher made anew
    // since the registration does not know them.
    int32_t TRSInterest(TransformChangeDispatch*& dispatch)
    {
        dispatch = TransformChangeDispatch::Get();
        if (dispatch == nullptr || s_TRSInterest < 0 ||
            std::strcmp(dispatch->GetSystemName(s_TRSInterest), kTRSInterestName) != 0)
            return -1;
        return s_TRSInterest;
    }

    int32_t HierarchyInterest(TransformHierarchyChangeDispatch*& dispatch)
    {
        dispatch = TransformHierarchyChangeDispatch::Get();
        if (dispatch == nullptr || s_HierarchyInterest < 0 ||
            std::strcmp(dispatch->GetSystemName(s_HierarchyInterest), kHierarchyInterestName) != 0)
            return -1;
        return s_HierarchyInterest;
    }

    void SetPlayOnAwakeBelow(Transform& transform, bool playOnAwake)
    {
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
        {
            Transform& child = transform.GetChild(i);
            if (GameObject* go = child.GetGameObjectPtr())
                if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
                    system->GetReadOnlyState().playOnAwake = playOnAwake;
            SetPlayOnAwakeBelow(child, playOnAwake);
        }
    }

    // A system whose children changed hands its "playOnAwake" to every system below it.
    void OnParticleHierarchyChanged(const TransformAccess* accesses, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
            if (system != nullptr)
                SetPlayOnAwakeBelow(*transform, system->GetReadOnlyState().playOnAwake);
        }
    }
} // namespace

void ParticleSystem::RegisterTransformInterests()
{
    TransformChangeDispatch* changes = nullptr;
    if (TRSInterest(changes) < 0 && changes != nullptr)
        s_TRSInterest = changes->RegisterSystem(kTRSInterestName, kTRSInterestKinds);
    TransformHierarchyChangeDispatch* hierarchy = nullptr;
    if (HierarchyInterest(hierarchy) < 0 && hierarchy != nullptr)
        s_HierarchyInterest =
            hierarchy->RegisterSystem(kHierarchyInterestName, kHierarchyChildrenChanged, &OnParticleHierarchyChanged);
}

void ParticleSystem::UnregisterTransformInterests()
{
    TransformChangeDispatch* changes = nullptr;
    if (TRSInterest(changes) >= 0)
        changes->UnregisterSystem(s_TRSInterest);
    s_TRSInterest = -1;
    TransformHierarchyChangeDispatch* hierarchy = nullptr;
    if (HierarchyInterest(hierarchy) >= 0)
        hierarchy->UnregisterSystem(s_HierarchyInterest);
    s_HierarchyInterest = -1;
}

void ParticleSystem::NoteChangedTransforms()
{
    TransformChangeDispatch* dispatch = nullptr;
    const int32_t index = TRSInterest(dispatch);
    if (index < 0)
        return;
    dynamic_array<TransformAccess> changed;
    dispatch->GetChangedTransforms(index, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr)
            system->m_State->refreshTransform = true;
    }
}

void ParticleSystem::SetTransformInterests(bool interested)
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr || !transform->HasStorage())
        return;
    TransformChangeDispatch* changes = nullptr;
    const int32_t trs = TRSInterest(changes);
    TransformHierarchyChangeDispatch* hierarchy = nullptr;
    const int32_t tree = HierarchyInterest(hierarchy);
    const TransformAccess access = transform->GetTransformAccess();
    if (trs >= 0 && changes->IsSystemInterested(*access.hierarchy, access.index, trs) != interested)
    {
        changes->SetSystemInterested(*access.hierarchy, access.index, trs, interested);
        // Changes made while nothing watched were not recorded.
        if (interested)
            m_State->refreshTransform = true;
    }
    if (tree >= 0 && hierarchy->IsSystemInterested(*access.hierarchy, access.index, tree) != interested)
        hierarchy->SetSystemInterested(*access.hierarchy, access.index, tree, interested);
}

bool ParticleSystem::EmitterTransformIsCurrent()
{
    const ParticleSystemState& state = *m_State;
    if (state.refreshTransform || state.resetPreviousPosition)
        return false;
    Transform* source = nullptr;
    if (GetTransformSource(source) != TransformSource::Own)
        return false;
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr || !transform->HasStorage())
        return false;
    TransformChangeDispatch* changes = nullptr;
    const int32_t trs = TRSInterest(changes);
    if (trs < 0)
        return false;
    const TransformAccess access = transform->GetTransformAccess();
    return changes->IsSystemInterested(*access.hierarchy, access.index, trs);
}

void ParticleSystem::AddToManager()
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->Add(*this);
    SetTransformInterests(true);
    // A scripted emission into a stopped system may come after this frame's updates: its
    // particles are drawn this frame all the same.
    SetRendererVisible(true);
}

void ParticleSystem::SetRendererVisible(bool visible)
{
    GameObject* go = GetGameObjectPtr();
    if (ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr)
        renderer->SetVisibleFromSystem(visible);
}

void ParticleSystem::RemoveFromManager()
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->Remove(*this);
    SetTransformInterests(false);
}

void ParticleSystem::ResetSeeds()
{
    // The system and the sub-emitters down its chains, each once: a chain may lead back.
    std::vector<ParticleSystem*> reseeded{this};
    for (size_t i = 0; i < reseeded.size(); ++i)
    {
        ParticleSystem& system = *reseeded[i];
        system.ResetOwnSeeds();
        for (const SubEmitterData& entry : system.m_Modules->sub.subEmitters)
        {
            ParticleSystem* sub = entry.emitter;
            if (sub != nullptr && std::find(reseeded.begin(), reseeded.end(), sub) == reseeded.end())
                reseeded.push_back(sub);
        }
    }
    SetRendererVisible(true);
}

void ParticleSystem::ResetOwnSeeds()
{
    ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    if (ro.autoRandomSeed)
        if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
            ro.randomSeed = manager->DrawSeed();
    m_State->emission.Seed(ro.randomSeed);
    m_Modules->initial.ResetRandom(ro.randomSeed);
    m_Modules->shape.ResetSeed(ro.randomSeed);
    m_Modules->force.ResetRandom(ro.randomSeed);
    m_Modules->collision.ResetRandom(ro.randomSeed);
    m_Modules->lights.ResetRandom(ro.randomSeed);
    m_Modules->noise.ResetScrollOffset();
}

bool ParticleSystem::GetLooping() const
{
    return m_ReadOnly->looping;
}

void ParticleSystem::SetLooping(bool looping)
{
    SyncJobs();
    m_ReadOnly->looping = looping;
}

float ParticleSystem::GetSimulationSpeed() const
{
    return m_ReadOnly->simulationSpeed;
}

void ParticleSystem::SetSimulationSpeed(float speed)
{
    // An animated or scripted NaN would pass the clamp and make every step's time NaN:
    // the speed stays what it was.
    if (!(speed == speed))
        return;
    SyncJobs();
    m_ReadOnly->simulationSpeed = std::clamp(speed, 0.0f, 100.0f);
}

float ParticleSystem::GetStartDelay() const
{
    return m_ReadOnly->startDelay.GetScalar();
}

void ParticleSystem::SetStartDelay(float seconds)
{
    SyncJobs();
    m_ReadOnly->startDelay.SetScalar(seconds);
    ComputeStartDelay();
}

void ParticleSystem::ComputeStartDelay()
{
    const float r = ParticleRandom01(m_ReadOnly->randomSeed, 0);
    m_State->startDelay = std::max(0.0f, m_ReadOnly->startDelay.Evaluate(0.0f, r));
}

void ParticleSystem::Play(bool allowPrewarm)
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    SyncJobs();
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    const InitialModule& initial = m_Modules->initial;

    // Reserve for the particles one lifetime of emission can hold.
    const float lifetime = initial.startLifetime.GetValueRange().y;
    const ParticleSystemEmissionData& emission = m_Modules->emission.GetData();
    double estimate = std::ceil(
        double(lifetime) * (emission.rateOverTime.GetValueRange().y + emission.rateOverDistance.GetValueRange().y));
    double largestBurstSum = 0.0;
    for (int i = 0; i < emission.m_BurstCount; ++i)
    {
        double sum = 0.0;
        for (int j = i; j < emission.m_BurstCount; ++j)
            if (emission.m_Bursts[j].time - emission.m_Bursts[i].time <= lifetime)
                sum += std::trunc(emission.m_Bursts[j].countCurve.GetScalar());
        largestBurstSum = std::max(largestBurstSum, sum);
    }
    estimate += largestBurstSum;
    if (!(estimate >= 0.0))
        estimate = 0.0;
    size_t reserve = size_t(std::min(estimate, double(kMaxReservedParticles)));
    if (ro.ringBufferMode == 0)
        reserve = std::min(reserve, size_t(std::max(initial.maxNumParticles, 0)));
    m_Particles->Reserve(RoundUpTo32(reserve));

    if (state.isSubEmitter)
    {
        if (IsPlaying())
            return;
        state.playState = ParticleSystemPlayState::Playing;
        state.needsRestart = true;
        state.refreshTransform = true;
        AddToManager();
        return;
    }
    const bool restarted = state.needsRestart;
    if (restarted)
    {
        state.playState = ParticleSystemPlayState::Playing;
        state.cycleTime = 0.0f;
        state.proceduralBroken = false;
        state.keep3DRotation = state.keep3DSize = false;
        state.proceduralAllowed = CanUseProceduralMode();
        state.accumulatedTime = 0.0f;
        ResetSeeds();
        if (!ro.prewarm)
            ComputeStartDelay();
        else if (allowPrewarm && ro.looping)
        {
            // Prewarm: start as if one cycle had run. Its restart plays through here again,
            // without prewarm.
            Simulate(0.0f, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
        }
    }
    // The prewarm may have deactivated the object.
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    state.playState = ParticleSystemPlayState::Playing;
    state.needsRestart = false;
    state.emissionStopped = false;
    state.resetPreviousPosition = true;
    UpdateEmitterTransform();
    // A procedural restart knows its bounds before its first update.
    if (restarted && state.proceduralAllowed && !state.proceduralBroken)
        UpdateBounds(GravityInSimulationSpace(state, m_Modules->initial));
    if (state.culled && ::IsPlaying())
    {
        // Still out of view: it stays out of the updates until its renderer is seen again.
        SetRendererVisible(true);
        state.culledTime = CurrentTime();
        RemoveFromManager();
        return;
    }
    AddToManager();
}

float ParticleSystem::FixedStep() const
{
    TimeManager* time = Time();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

float ParticleSystem::PrepareSimulation(float t)
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    ParticleSystemState& state = *m_State;
    const double F = std::max(FixedStep(), 0.0001f);
    std::vector<const ParticleSystem*> visited;
    const double L = ChainLifetime(visited);
    const double d = ro.lengthInSec;
    if (!ro.looping && t > L + d)
        return -1.0f;
    const double g = std::fmod(double(t), F);
    double h = g + L;
    double skipped = double(t) - L - g;
    if (!ro.prewarm)
    {
        h = std::min(h, double(t));
        skipped = std::max(skipped, 0.0);
    }
    const double o = skipped >= 0.0 ? skipped : skipped + d * std::ceil(-skipped / d);
    state.cycleTime = float(std::fmod(o, d));

    // The emission of the skipped time is counted and discarded, so the pattern goes on as
    // if it had run. A catch-up too long to step through (or one that float cannot advance)
    // is refused instead of stepping for ever.
    const float begin = float(o);
    const float end = float(std::fabs(skipped) + o);
    const float step = float(F);
    if (double(end - begin) / F > kMaxParticlePrewarmSteps || begin + step == begin || end + step == end)
    {
        ErrorStringObject("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                          "likely a too large value.",
                          GetInstanceID());
        return -1.0f;
    }
    ParticleSystemEmissionState emission;
    emission.Seed(ro.randomSeed);
    const ParticleSystemEmissionData& data = m_Modules->emission.GetData();
    for (float at = begin; at + 0.0001f < end; at += step)
    {
        int continuous = 0;
        const float c0 = std::fmod(at, float(d));
        const float c1 = std::fmod(at + step, float(d));
        EmissionModule::ComputeEmitCountOverDistance(emission, data, Vector3f(0.0f, 0.0f, 0.0f), c1, step, float(d));
        EmissionModule::ComputeEmitCountOverTime(emission, continuous, data, c0, c1, float(d));
    }
    state.emission.accumulator = emission.accumulator;
    return float(h / std::max(double(ro.simulationSpeed), 0.001));
}

void ParticleSystem::Simulate(float t, uint32_t options)
{
    ParticleSystemState& state = *m_State;
    SyncJobs();
    const int32_t fixed = (options & kParticleSimulateFixedTimeStep) != 0 ? kParticleUpdateFixedTimeStep : 0;
    const int32_t exact = (options & kParticleSimulateExactStepping) != 0 ? kParticleUpdateExactStepping : 0;
    if ((options & kParticleSimulateRestart) != 0)
    {
        // A restart is a stop, a clear and a Play, so it starts as every Play does: fresh
        // seeds, no travel since the last update, its flags and transform renewed.
        ResetSeeds();
        StopEmissionNow();
        Clear();
        Play(false);
        float prepare = 0.0f;
        if (exact == 0)
        {
            prepare = t;
            if (state.cycleTime == 0.0f)
                ConsumeStartDelay(state.startDelay, prepare);
        }
        const float simulated = PrepareSimulation(prepare);
        if (simulated < 0.0f)
        {
            // Stopped and empty; the frame pipeline takes it out of the updates.
            StopEmissionNow();
            Clear();
            UpdateSubEmitterBounds();
            return;
        }
        UpdateImmediate(*this, fixed | (UsesProceduralStepping() ? kParticleUpdateProcedural : 0), simulated);
        if (exact != 0)
            UpdateImmediate(*this, fixed | exact, t);
    }
    else
    {
        state.playState = ParticleSystemPlayState::Playing;
        UpdateImmediate(*this, fixed | exact, t);
    }
    state.playState = ParticleSystemPlayState::Paused;
    state.needsRestart = false;
    RemoveFromManager();
    UpdateSubEmitterBounds();
}

void ParticleSystem::StopEmissionNow()
{
    m_State->needsRestart = true;
    m_State->emissionStopped = true;
    m_State->stopTime = CurrentTime();
}

void ParticleSystem::UpdateSubEmitterBounds()
{
    // The particles the simulated updates gave the sub-emitters lie inside their bounds.
    if (!m_Modules->sub.GetEnabled())
        return;
    for (const SubEmitterData& entry : m_Modules->sub.subEmitters)
    {
        ParticleSystem* sub = entry.emitter;
        if (sub != nullptr && sub != this)
        {
            sub->SyncJobs();
            sub->UpdateBounds(GravityInSimulationSpace(*sub->m_State, sub->m_Modules->initial));
        }
    }
}

void ParticleSystem::Stop()
{
    SyncJobs();
    StopEmissionNow();
}

void ParticleSystem::StopEmitting()
{
    StopEmissionNow();
    // The update that stops it computes its bounds and EndUpdateAll releases its lights, so
    // only the clearing that runs where the update does is done here.
    if (GetParticleCount() == 0 && m_State->pendingEmissions.empty())
        ClearBuffersAndTimes();
}

void ParticleSystem::SampleRigidbodyVelocity()
{
    ParticleSystemState& state = *m_State;
    const bool wasUsing = state.usesBodyVelocity;
    state.usesBodyVelocity = false;
    GameObject* go = GetGameObjectPtr();
    // Outside play no body moves by physics: the emitter's own travel is its velocity.
    if (!m_ReadOnly->useRigidbodyForVelocity || go == nullptr || !::IsPlaying())
        return;
    ParticleEmitterBody body;
    Transform* const own = go->QueryComponent<Transform>();
    const auto find = [&](bool in3D)
    {
        for (Transform* t = own; t != nullptr; t = t->GetParent())
            if (in3D ? PhysicsService::Get().FindParticleEmitterBody(&t->GetGameObject(), body)
                     : Physics2DService::Get().FindParticleEmitterBody2D(&t->GetGameObject(), body))
                return true;
        return false;
    };
    if ((!find(true) && !find(false)) || body.kinematic)
        return;
    const Vector3f position(body.position[0], body.position[1], body.position[2]);
    state.previousBodyPosition = state.resetPreviousPosition || !wasUsing ? position : state.bodyPosition;
    state.bodyPosition = position;
    state.bodyVelocity = Vector3f(body.velocity[0], body.velocity[1], body.velocity[2]);
    state.usesBodyVelocity = true;
}

void ParticleSystem::ClearParticles()
{
    m_Particles->Clear();
    m_TriggerLists.Clear();
}

void ParticleSystem::ClearBuffersAndTimes()
{
    ClearParticles();
    m_State->pendingEmissions.clear();
    m_State->ringBufferCursor = 0;
    m_State->culledTime = 0.0;
    m_State->stopTime = 0.0;
    if (m_State->emissionStopped)
        m_State->playState = ParticleSystemPlayState::Stopped;
    m_State->proceduralAllowed = CanUseProceduralMode();
}

void ParticleSystem::Clear()
{
    ClearBuffersAndTimes();
    // The lights of the particles gone leave the camera passes now, a paused system's too
    // (no update of its own would take them off); the records wait for reuse.
    m_Modules->lights.ReturnIdleLightsToPool();
    // The bounds of no particles (or the procedural ones), not those of the particles gone.
    UpdateBounds(GravityInSimulationSpace(*m_State, m_Modules->initial));
}

void ParticleSystem::UpdateEmitterTransform()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    Transform* source = nullptr;
    const TransformSource kind = GetTransformSource(source);
    ComputeEmitterTransform(kind, *transform, source);
}

ParticleSystem::TransformSource ParticleSystem::GetTransformSource(Transform*& source)
{
    source = nullptr;
    const ShapeModule& shape = m_Modules->shape;
    if (shape.GetEnabled() && shape.IsRendererSourced())
    {
        // The shape emits from the renderer's mesh or sprite, so the emitter stands where
        // the renderer does; without the renderer it stays the system's own transform.
        source = shape.NamedRendererTransform();
        return TransformSource::ShapeRenderer;
    }
    if (m_ReadOnly->moveWithTransform == int32_t(ParticleSystemSimulationSpace::Custom))
    {
        if (Transform* custom = m_ReadOnly->moveWithCustomTransform)
        {
            source = custom;
            return TransformSource::CustomSpace;
        }
    }
    return TransformSource::Own;
}

void ParticleSystem::ComputeEmitterTransform(TransformSource kind, Transform& own, Transform* source)
{
    ParticleSystemState& state = *m_State;
    Transform& emitter = kind == TransformSource::ShapeRenderer && source != nullptr ? *source : own;
    Vector3f position;
    Quaternionf rotation;
    emitter.GetPositionAndRotation(position, rotation);
    const ParticleSystemScalingMode mode = kind == TransformSource::ShapeRenderer
                                               ? ParticleSystemScalingMode::Hierarchy
                                               : ParticleSystemScalingMode(m_ReadOnly->scalingMode);
    Matrix4x4f simulation;
    switch (mode)
    {
    case ParticleSystemScalingMode::Hierarchy:
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.particleScale = emitter.GetWorldScaleLossy();
        simulation = emitter.GetLocalToWorldMatrix();
        break;
    case ParticleSystemScalingMode::Local:
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.particleScale = emitter.GetLocalScale();
        simulation.SetTRS(position, rotation, state.particleScale);
        break;
    case ParticleSystemScalingMode::Shape:
        state.shapeScale = emitter.GetWorldScaleLossy();
        state.particleScale = Vector3f(1.0f, 1.0f, 1.0f);
        simulation.SetTR(position, rotation);
        break;
    }
    state.emitterWorldMatrix = simulation;
    const float length = Magnitude(rotation);
    state.emitterRotation = length < 1e-30f ? Quaternionf(0.0f, 0.0f, 0.0f, 0.0f) : rotation / length;

    const ParticleSystemSimulationSpace space = ParticleSystemSimulationSpace(m_ReadOnly->moveWithTransform);
    if (kind == TransformSource::CustomSpace && source != nullptr)
    {
        // Particles live in the custom transform's space: the emitter is placed in it.
        const Matrix4x4f custom = source->GetLocalToWorldMatrix();
        Matrix4x4f inverseCustom;
        Matrix4x4f::InvertAffine(custom, inverseCustom);
        Matrix4x4f::MultiplyAffine(inverseCustom, state.emitterWorldMatrix, simulation);
        state.particleToWorld = custom;
        state.worldToParticle = inverseCustom;
    }
    state.simulationMatrix = simulation;
    Matrix4x4f::InvertAffine(simulation, state.inverseSimulationMatrix);
    if (space == ParticleSystemSimulationSpace::Local)
    {
        state.particleToWorld = state.simulationMatrix;
        state.worldToParticle = state.inverseSimulationMatrix;
    }
    else if (kind != TransformSource::CustomSpace || source == nullptr)
    {
        state.particleToWorld = Matrix4x4f::identity;
        state.worldToParticle = Matrix4x4f::identity;
    }
}

// --- Culling ---

double ParticleSystem::CurrentTimeForCulling()
{
    return CurrentTime();
}

ParticleSystemCullingMode ParticleSystem::GetEffectiveCullingMode() const
{
    if (m_ReadOnly->cullingMode != int32_t(ParticleSystemCullingMode::Automatic))
        return ParticleSystemCullingMode(m_ReadOnly->cullingMode);
    return m_ReadOnly->looping && m_State->proceduralAllowed && !m_State->proceduralBroken
               ? ParticleSystemCullingMode::Pause
               : ParticleSystemCullingMode::AlwaysSimulate;
}

bool ParticleSystem::IsAliveByTime(double now) const
{
    const ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    const double lifetime = m_Modules->initial.startLifetime.GetScalar();
    if (!ro.looping && (now - state.culledTime) + state.cycleTime > double(ro.lengthInSec) + lifetime)
        return false;
    if (state.emissionStopped && now - state.stopTime > lifetime)
        return false;
    return true;
}

bool ParticleSystem::PassesPlayingTest() const
{
    if (m_State->culled && !IsAliveByTime(CurrentTime()))
        return false;
    return IsPlaying();
}

void ParticleSystem::OnBecameInvisibleAt(double now)
{
    ParticleSystemState& state = *m_State;
    // Outside play a system out of view goes on simulating: what it shows there is what
    // its settings make, seen or not.
    if (state.culled || GetEffectiveCullingMode() == ParticleSystemCullingMode::AlwaysSimulate || !::IsPlaying())
        return;
    SyncJobs();
    state.culled = true;
    state.culledTime = now;
    RemoveFromManager();
}

void ParticleSystem::OnBecameVisibleAt(double now)
{
    ParticleSystemState& state = *m_State;
    if (!state.culled)
        return;
    state.culled = false;
    if (!IsPlaying())
        return;
    if (!IsAliveByTime(now))
    {
        // Every particle would have died while nobody looked.
        state.needsRestart = true;
        state.emissionStopped = true;
        state.stopTime = now;
        Clear();
        return;
    }
    const bool emissionStopped = state.emissionStopped;
    const double stopTime = state.stopTime;
    if (GetEffectiveCullingMode() == ParticleSystemCullingMode::PauseAndCatchup)
    {
        const double duration = m_ReadOnly->lengthInSec;
        const auto wrapped = [&](double t) { return m_ReadOnly->looping ? std::fmod(t, duration) : t; };
        if (emissionStopped && state.culledTime < stopTime)
        {
            // Emission ran until it stopped during the cull; the rest only ages the particles.
            state.emissionStopped = false;
            Simulate(float(wrapped(stopTime - state.culledTime)), kParticleSimulateFixedTimeStep);
            state.emissionStopped = true;
            Simulate(float(now - stopTime), kParticleSimulateFixedTimeStep);
        }
        else
            Simulate(float(wrapped(now - state.culledTime)), kParticleSimulateFixedTimeStep);
    }
    state.needsRestart = false;
    Play(true);
    state.emissionStopped = emissionStopped;
    state.stopTime = stopTime;
}

// --- The update of one system ---

void ParticleSystemState::AdvanceTime(const ParticleSystemReadOnlyState& ro, float dt)
{
    cycleTime += dt;
    if (ro.looping)
    {
        // The duration is at least 0.05 s, so every turn takes some of the time away.
        while (cycleTime >= ro.lengthInSec)
        {
            cycleTime -= ro.lengthInSec;
            ++completedLoops;
        }
    }
    else
        cycleTime = std::min(cycleTime, ro.lengthInSec);
}

void ParticleSystem::UpdateBody(ParticleSystemUpdateData& data)
{
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *system.m_State;
    const ParticleSystemReadOnlyState& ro = *system.m_ReadOnly;
    const Vector3f emitterPosition = system.m_State->emitterWorldMatrix.GetPosition();
    if (state.resetPreviousPosition)
    {
        state.previousEmitterPosition = emitterPosition;
        state.resetPreviousPosition = false;
    }
    if (data.deltaTime > 0.0001f)
        // A carrying body: its velocity, plus how far the emitter moved against it this step.
        state.emitterVelocity = state.usesBodyVelocity
                                    ? ((state.previousBodyPosition - state.previousEmitterPosition) -
                                       (state.bodyPosition - emitterPosition)) *
                                              (1.0f / data.deltaTime) +
                                          state.bodyVelocity
                                    : (emitterPosition - state.previousEmitterPosition) * (1.0f / data.deltaTime);

    // The arrays follow the settings even in an update too short to step (a system at speed
    // 0 drawn with sizes its settings no longer ask for).
    system.UpdateParticleLayout();
    const float dt = data.deltaTime * std::max(ro.simulationSpeed, 0.0f);
    const bool fixed = (data.flags & kParticleUpdateFixedTimeStep) != 0;
    const float step = GetStepSize(
        fixed,
        FixedParticleStep(data.worldPlaying, ro.useUnscaledTime, data.fixedDeltaTime, data.fixedUnscaledDeltaTime),
        data.maximumParticleTimestep, dt);
    if (step < 0.00001f)
    {
        system.UpdateBounds(data.gravity);
        return;
    }
    const float oldAccumulated = state.accumulatedTime;
    state.accumulatedTime += dt;
    const EmissionModule& emission = system.m_Modules->emission;
    if (!state.emissionStopped && emission.GetEnabled() && emission.GetData().rateOverDistance.GetScalar() > 0.0f)
    {
        float t = oldAccumulated + dt + state.cycleTime;
        t = ro.looping ? std::fmod(t, ro.lengthInSec) : std::min(ro.lengthInSec, t);
        const int count = EmissionModule::ComputeEmitCountOverDistance(state.emission, emission.GetData(),
                                                                       state.emitterVelocity, t, dt, ro.lengthInSec);
        system.EmitParticles(data, count, count, t, dt, 0.0f);
    }
    system.StepSimulation(data, step);
    if ((data.flags & kParticleUpdateProcedural) != 0)
        system.CreateProceduralParticles(data);
    system.UpdateBounds(data.gravity);
}

void ParticleSystem::StepSimulation(ParticleSystemUpdateData& data, float x)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    const float duration = ro.lengthInSec;
    const bool fixed = (data.flags & kParticleUpdateFixedTimeStep) != 0;
    const bool exact = (data.flags & kParticleUpdateExactStepping) != 0;
    const bool procedural = (data.flags & kParticleUpdateProcedural) != 0;
    float theta = fixed ? x : 0.000001f;
    float c = state.accumulatedTime;
    if (c < theta)
        return;
    const float entryCycleTime = state.cycleTime;

    const ParticleStepSettings settings = RingBufferStepSettings(ro, m_Modules->initial.maxNumParticles, state);
    const bool perStepSizes = NeedsPerStepSizes();
    ParticleSystemParticles& buffer = *m_Particles;
    // Trails switched off give their flag back; the arrays stay for when they come back on
    // (SetUsesTrails starts every particle's history again then).
    if (m_Modules->trail.KeepsPoints())
        buffer.SetUsesTrails();
    else
        buffer.usesTrails = false;

    do
    {
        float g = std::min(c, x);
        if (!exact)
        {
            if (c > 10.0f)
                g = x > 1.0f ? x : std::min(duration, 1.0f);
            else if (c > 5.0f)
                g = x > 0.2f ? x : std::min(duration, 0.2f);
        }
        const float cycleBefore = state.cycleTime;
        if (state.startDelay < g)
            state.AdvanceTime(ro, g - state.startDelay);
        const float a = state.cycleTime;
        if (!ro.looping && a >= duration && !state.emissionStopped)
            StopEmitting();

        // A procedural catch-up starts from an empty buffer and makes its particles after the
        // steps (CreateProceduralParticles): the steps below find none; the queued emissions
        // age, and those older than the longest lifetime hold no living particle any more.
        if (procedural)
        {
            const float longest = m_Modules->initial.startLifetime.GetValueRange().y;
            std::vector<ProceduralEmission>& pending = state.pendingEmissions;
            for (ProceduralEmission& e : pending)
                e.elapsed += g;
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                                         [longest](const ProceduralEmission& e) { return e.elapsed > longest; }),
                          pending.end());
        }
        StepParticleRange(data, settings, 0, m_Particles->array_size(), nullptr, g, a / duration, perStepSizes, true);

        if (!state.emissionStopped)
        {
            float b = g;
            if (entryCycleTime == 0.0f)
                ConsumeStartDelay(state.startDelay, b);
            const EmissionModule& emission = m_Modules->emission;
            if (b > 0.0f && emission.GetEnabled())
            {
                int spread = 0;
                const float start = cycleBefore + (g >= duration ? 0.000001f : 0.0f);
                const int count = EmissionModule::ComputeEmitCountOverTime(state.emission, spread, emission.GetData(),
                                                                           start, a, duration);
                if (procedural)
                    QueueProceduralEmission(spread, count, a, b);
                else
                    EmitParticles(data, spread, count, a, b, std::max(c / g - 1.0f, 0.0f));
            }
        }
        c = state.accumulatedTime - g;
        state.accumulatedTime = c;
        // The force fields a step feels are those the bounds reach: a step that another
        // follows leaves bounds where its particles went, not where the frame found them.
        if (!procedural && g <= c && m_Modules->externalForces.GetEnabled())
            UpdateBounds(data.gravity);
        if (fixed)
            theta = g;
    } while (c >= theta);
    if (!perStepSizes)
        UpdateSizes(*m_Particles, 0, m_Particles->array_size());
}

void ParticleSystem::StepParticleRange(ParticleSystemUpdateData& data, const ParticleStepSettings& settings,
                                       size_t first, size_t end, size_t* remaining, float g, float normalizedTime,
                                       bool perStepSizes, bool advanceShape)
{
    ParticleSystemParticles& particles = *m_Particles;
    ParticleModuleSet& modules = *m_Modules;
    if (advanceShape && modules.shape.GetEnabled())
        modules.shape.UpdateMultiModeParameters(normalizedTime, g);
    if (modules.initial.GetEnabled())
        modules.initial.Update(particles, first, end, data.gravity, data.gravityPulls, normalizedTime, g);
    UpdateModuleVelocities(particles, first, end, g, data.externalForces, advanceShape);
    if (data.subEmitterCounts[int(SubEmitterType::Death)] > 0)
        FireDeathSubEmitters(data, first, end, g);

    ParticleStepSettings stepSettings = settings;
    if (modules.trail.KeepsPoints())
        stepSettings.keepDeadWithTrail = !modules.trail.dieWithParticles;
    StepParticles(particles, stepSettings, first, end, remaining, g);
    // The kills moved the buffer's last particles into the range: it ends with the buffer,
    // or after the survivors when it was the buffer's tail.
    end = remaining != nullptr ? std::min(first + *remaining, particles.array_size()) : particles.array_size();

    if (modules.collision.GetEnabled())
    {
        const bool collisionSubEmitters = data.subEmitterCounts[int(SubEmitterType::Collision)] > 0;
        std::vector<ParticleCollisionEvent> hits;
        modules.collision.ProcessCollisions(data.collisionPlanes, particles, first, end, g,
                                            collisionSubEmitters ? &hits : nullptr);
        if (!hits.empty())
            FireCollisionSubEmitters(data, hits);
    }
    // The trails age and take their new points once the kills are done and collisions have
    // put the particles where they end the step, so a bounce leaves no point inside what it
    // bounced off. The kills read the points the last step left: a dead particle whose last
    // point expires here goes in the next step.
    if (modules.trail.KeepsPoints())
        TrailPass(particles, first, end, g);
    if (perStepSizes)
        UpdateSizes(particles, first, end);
    // Each pass of the lights places them anew: it takes every particle up to the range's
    // end, so that a catch-up's leaves the older particles theirs.
    if (modules.lights.GetEnabled())
        modules.lights.Update(particles, 0, end, LightsContext());
    if (data.subEmitterCounts[int(SubEmitterType::Birth)] > 0)
        ProcessSubEmitters(data, first, end, g);
}

// --- Procedural catch-up ---

bool ParticleSystem::UsesProceduralStepping() const
{
    const ParticleSystemState& state = *m_State;
    const ParticleModuleSet& modules = *m_Modules;
    return state.proceduralAllowed && !state.proceduralBroken && !state.isSubEmitter &&
           m_ReadOnly->ringBufferMode == int32_t(ParticleRingBufferMode::Disabled) && !modules.trail.KeepsPoints() &&
           !modules.customData.GetEnabled();
}

void ParticleSystem::QueueProceduralEmission(int spread, int count, float cycleTime, float span)
{
    if (count <= 0)
        return;
    ParticleSystemState& state = *m_State;
    int64_t queued = 0;
    for (const ProceduralEmission& e : state.pendingEmissions)
        queued += e.count;
    const int64_t room = int64_t(std::max(m_Modules->initial.maxNumParticles, 0)) - queued;
    const int64_t n = std::min<int64_t>(count, room);
    if (n <= 0)
        return;
    ProceduralEmission e;
    e.time = cycleTime;
    e.span = span;
    e.firstIndex = state.emission.accumulator;
    e.interval = state.emission.spacing * span;
    e.count = int32_t(n);
    e.spreadCount = uint64_t(std::clamp<int64_t>(spread, 0, n));
    state.pendingEmissions.push_back(e);
}

void ParticleSystem::CreateProceduralParticles(ParticleSystemUpdateData& data)
{
    ParticleSystemState& state = *m_State;
    std::vector<ProceduralEmission> pending;
    pending.swap(state.pendingEmissions);
    if (pending.empty())
        return;
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    InitialModule& initial = m_Modules->initial;
    const Vector3f gravity =
        initial.GetEnabled() ? data.gravity * initial.gravityModifier.GetScalar() : Vector3f(0.0f, 0.0f, 0.0f);
    const bool local = ro.moveWithTransform == int32_t(ParticleSystemSimulationSpace::Local);
    const bool world = ro.moveWithTransform == int32_t(ParticleSystemSimulationSpace::World);
    const Vector3f emitterPosition = local ? Vector3f(0.0f, 0.0f, 0.0f) : state.simulationMatrix.GetPosition();
    const Vector3f direction =
        local ? Vector3f(0.0f, 0.0f, 1.0f) : state.simulationMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f inherited = world ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    ParticleSystemParticles& p = *m_Particles;
    size_t total = p.array_size();
    for (const ProceduralEmission& e : pending)
        total += size_t(std::max(e.count, 0));
    p.Reserve(ParticleGroupEnd(total));
    std::vector<float> lived;
    const float d = ro.lengthInSec;
    for (const ProceduralEmission& e : pending)
    {
        const size_t first = p.array_size();
        size_t count = first;
        lived.resize(size_t(std::max(e.count, 0)));
        initial.InitParticlesProcedural(p, count, emitterPosition, direction, inherited, e, d, lived.data());
        if (count == first)
            continue;
        // Each record is placed with the spacing it was queued with; the axes stay as the
        // initial module made them.
        if (m_Modules->shape.GetEnabled())
            m_Modules->shape.Emit(
                p, first, count - first,
                EmissionShapeContext(e.span > 0.0f ? e.interval / e.span : 0.0f, e.firstIndex, false));
        if (m_Modules->lights.GetEnabled())
            m_Modules->lights.MarkParticlesWithLights(p, first, count - first);
        // The start speed at each particle's birth within its record's span, as stepping
        // reads it; then the motion and gravity over its whole time since birth.
        for (size_t i = first; i < count; ++i)
        {
            const float tau = lived[i - first];
            const float born = std::clamp((e.time - (tau - e.elapsed)) / d, 0.0f, 1.0f);
            const float speed =
                initial.startSpeed.Evaluate(std::min(born, 0.99999f), ParticleRandom01(p.randomSeed[i], 2527743459u));
            p.velocityX[i] *= speed;
            p.velocityY[i] *= speed;
            p.velocityZ[i] *= speed;
            p.positionX[i] += p.velocityX[i] * tau + 0.5f * gravity.x * tau * tau;
            p.positionY[i] += p.velocityY[i] * tau + 0.5f * gravity.y * tau * tau;
            p.positionZ[i] += p.velocityZ[i] * tau + 0.5f * gravity.z * tau * tau;
            p.velocityX[i] += gravity.x * tau;
            p.velocityY[i] += gravity.y * tau;
            p.velocityZ[i] += gravity.z * tau;
        }
        size_t live = count;
        for (size_t i = first; i < live;)
        {
            if (p.agePercent[i] > 100.0f)
            {
                --live;
                if (i != live)
                    p.CopyParticle(i, live);
            }
            else
                ++i;
        }
        p.Resize(live);
        // The modules' effect over each survivor's life, as their steps would add it up.
        const ParticleModuleSpace space = GetModuleSpace();
        if (m_Modules->rotation.GetEnabled())
            m_Modules->rotation.ApplyProcedural(p, initial.randomizeRotationDirection, first, live);
        if (m_Modules->velocity.GetEnabled())
            m_Modules->velocity.UpdateProcedural(space, p, first, live);
        if (m_Modules->force.GetEnabled())
            m_Modules->force.ApplyProcedural(space, p, first, live);
    }
    UpdateSizes(p, 0, p.array_size());
}

void ParticleSystem::UpdateModuleVelocities(ParticleSystemParticles& particles, size_t first, size_t end, float g,
                                            const ExternalForceList& forces, bool advanceNoiseScroll)
{
    ParticleModuleSet& modules = *m_Modules;
    end = std::min(end, particles.array_size());
    const bool rotation = modules.rotation.GetEnabled(), rotationBySpeed = modules.rotationBySpeed.GetEnabled();
    // The rotation modules add to a fresh angular velocity every step.
    if ((rotation || rotationBySpeed) && particles.usesAngularVelocity)
    {
        std::fill(particles.angularVelocityZ.begin() + first, particles.angularVelocityZ.begin() + end, 0.0f);
        if (particles.uses3DRotation)
        {
            std::fill(particles.angularVelocityX.begin() + first, particles.angularVelocityX.begin() + end, 0.0f);
            std::fill(particles.angularVelocityY.begin() + first, particles.angularVelocityY.begin() + end, 0.0f);
        }
    }
    const ParticleModuleSpace space = GetModuleSpace();
    const float threshold = modules.initial.randomizeRotationDirection;
    const float steps[4] = {g, g, g, g};
    if (modules.externalForces.GetEnabled())
        modules.externalForces.Update(forces, GetExternalForcesSpace(), particles, first, end, steps);
    if (rotation)
        modules.rotation.Update(particles, threshold, first, end);
    if (modules.velocity.GetEnabled())
        modules.velocity.Update(space, particles, first, end, g);
    if (modules.noise.GetEnabled())
    {
        modules.noise.Update(*m_ReadOnly, particles, first, end, steps, advanceNoiseScroll, m_State->cycleTime);
    }
    if (modules.inheritVelocity.GetEnabled())
        modules.inheritVelocity.Update(space.worldSimulation,
                                       m_State->worldToParticle.MultiplyVector3(m_State->emitterVelocity), particles,
                                       first, end);
    if (modules.force.GetEnabled())
        modules.force.Update(space, particles, first, end, g);
    if (modules.clampVelocity.GetEnabled())
        modules.clampVelocity.Update(space, particles, first, end, g);
    if (rotationBySpeed)
        modules.rotationBySpeed.Update(particles, threshold, first, end);
    if (modules.customData.GetEnabled())
        modules.customData.Update(particles, first, end);
}

AABB ParticleSystem::GetParticleWorldBounds() const
{
    AABB local;
    local.FromMinMax(m_State->boundsMin, m_State->boundsMax);
    AABB world;
    TransformAABB(local, m_State->particleToWorld, world);
    return world;
}

ExternalForcesSpace ParticleSystem::GetExternalForcesSpace() const
{
    ExternalForcesSpace space;
    space.worldToSimulation = m_State->worldToParticle;
    space.simulationToWorld = m_State->particleToWorld;
    const AABB world = GetParticleWorldBounds();
    space.worldBoundsCenter = world.GetCenter();
    space.worldBoundsExtent = world.GetExtent();
    return space;
}

ParticleModuleSpace ParticleSystem::GetModuleSpace() const
{
    ParticleModuleSpace space;
    space.worldSimulation = m_ReadOnly->moveWithTransform == int32_t(ParticleSystemSimulationSpace::World);
    space.localToWorld = m_State->simulationMatrix;
    space.worldToLocal = m_State->inverseSimulationMatrix;
    space.scale = m_State->particleScale;
    return space;
}

bool ParticleSystem::NeedsPerStepSizes() const
{
    // Every module that reads the current size inside a step needs the size of that step.
    const ParticleModuleSet& m = *m_Modules;
    return (m.clampVelocity.GetEnabled() && m.clampVelocity.NeedsPerStepSizes()) || m.collision.GetEnabled() ||
           (m.lights.GetEnabled() && m.lights.range) || (m.trail.GetEnabled() && m.trail.sizeAffectsLifetime) ||
           m.trigger.GetEnabled();
}

void ParticleSystem::UpdateSizes(ParticleSystemParticles& particles, size_t first, size_t end)
{
    const ParticleModuleSet& modules = *m_Modules;
    const bool size = modules.size.GetEnabled();
    if (size)
        modules.size.Update(particles, first, end);
    const bool bySpeed = modules.sizeBySpeed.GetEnabled();
    if (bySpeed)
        modules.sizeBySpeed.Update(particles, first, end, size);
    if (modules.noise.GetEnabled())
        modules.noise.MultiplySize(particles, size || bySpeed, first, end);
}

namespace
{
    // An 8-bit sRGB channel in linear space: c / 12.92 up to 0.04045, else
    // ((c + 0.055) / 1.055)^2.4, clamped to [0, 1], times 255, plus 0.5, truncated.
    struct SRGBToLinearBytes
    {
        SRGBToLinearBytes()
        {
            for (int v = 0; v < 256; ++v)
            {
                const float c = float(v) / 255.0f;
                const float l = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
                bytes[v] = uint8_t(std::clamp(l, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
        }
        uint8_t bytes[256];
    };

    void ConvertDrawnColorsToLinear(uint32_t* colors, size_t count)
    {
        static const SRGBToLinearBytes table;
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t c = colors[i];
            colors[i] = uint32_t(table.bytes[c & 0xFFu]) | uint32_t(table.bytes[(c >> 8) & 0xFFu]) << 8 |
                        uint32_t(table.bytes[(c >> 16) & 0xFFu]) << 16 | (c & 0xFF000000u);
        }
    }
} // namespace

void ParticleSystem::ComputeRenderColors(uint32_t* colors, size_t count, bool linear) const
{
    const ParticleSystemParticles& particles = *m_Particles;
    count = std::min(count, particles.array_size());
    std::copy(particles.color.begin(), particles.color.begin() + count, colors);
    if (m_Modules->color.GetEnabled())
        m_Modules->color.Update(particles, count, colors);
    if (m_Modules->colorBySpeed.GetEnabled())
        m_Modules->colorBySpeed.Update(particles, count, colors);
    if (linear)
        ConvertDrawnColorsToLinear(colors, count);
}

bool ParticleSystem::ComputeTrailParticleColors(std::vector<uint32_t>& colors, bool linear) const
{
    colors.clear();
    const ParticleModuleSet& modules = *m_Modules;
    if (!modules.trail.inheritParticleColor ||
        (!linear && !modules.color.GetEnabled() && !modules.colorBySpeed.GetEnabled()))
        return false;
    // Each trail takes its particle's colour one particle at a time, as a light or a
    // sub-emitter does, so the three agree to the bit (the bulk pass rounds apart by one).
    const ParticleSystemParticles& p = *m_Particles;
    colors.resize(p.array_size());
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = DrawnParticleColor(i, p.agePercent[i]);
    if (linear)
        ConvertDrawnColorsToLinear(colors.data(), colors.size());
    return true;
}

uint32_t ParticleSystem::DrawnParticleColor(size_t i, float agePercent) const
{
    const ParticleSystemParticles& p = *m_Particles;
    uint32_t color = p.color[i];
    if (m_Modules->color.GetEnabled())
    {
        const float startLifetime = p.invStartLifetime[i] > 0.0f ? 1.0f / p.invStartLifetime[i] : 0.0f;
        const float remainingLifetime = startLifetime * (1.0f - std::clamp(agePercent * 0.01f, 0.0f, 1.0f));
        m_Modules->color.MultiplyParticleColor(p.randomSeed[i], remainingLifetime, startLifetime, color);
    }
    if (m_Modules->colorBySpeed.GetEnabled())
    {
        const Vector3f velocity(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                                p.velocityZ[i] + p.animatedVelocityZ[i]);
        m_Modules->colorBySpeed.MultiplyParticleColor(p.randomSeed[i], velocity, color);
    }
    return color;
}

void ParticleSystem::EnsureAxisOfRotation()
{
    m_Particles->SetUsesAxisOfRotation();
}

void ParticleSystem::PrepareRendererArrays()
{
    GameObject* go = GetGameObjectPtr();
    ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    if (renderer == nullptr)
        return;
    // Meshes turn about each particle's own axis, which a script may give it.
    if (renderer->GetSettings().renderMode == ParticleRenderMode::Mesh)
        EnsureAxisOfRotation();
    if (!m_Modules->noise.GetEnabled())
        return;
    const ParticleVertexLayout& layout = renderer->UpdateVertexLayout();
    if (layout.noiseTotal)
        m_Particles->SetUsesNoiseSum();
    if (layout.noiseKick)
        m_Particles->SetUsesNoiseImpulse();
}

void ParticleSystem::UpdateParticleLayout()
{
    const ParticleModuleSet& modules = *m_Modules;
    const ParticleSystemState& state = *m_State;
    ParticleSystemParticles& p = *m_Particles;
    // The renderer's own needs (mesh axes, noise streams) are switched on by
    // PrepareRendererArrays on the main thread: this also runs inside update jobs.
    bool wants3DRotation = false, wants3DSize = false;
    if (modules.initial.GetEnabled())
    {
        wants3DRotation |= modules.initial.rotation3D;
        wants3DSize |= modules.initial.size3D;
    }
    if (modules.shape.GetEnabled() && modules.shape.alignToDirection)
        wants3DRotation = true;
    const bool rotation = modules.rotation.GetEnabled(), rotationBySpeed = modules.rotationBySpeed.GetEnabled();
    if ((rotation && modules.rotation.separateAxes) || (rotationBySpeed && modules.rotationBySpeed.separateAxes))
        wants3DRotation = true;
    if (modules.size.GetEnabled() || modules.sizeBySpeed.GetEnabled())
        p.SetUsesCurrentSize();
    if ((modules.size.GetEnabled() && modules.size.separateAxes) ||
        (modules.sizeBySpeed.GetEnabled() && modules.sizeBySpeed.separateAxes))
        wants3DSize = true;
    // Angular velocity after the 3D rotation it may carry, so its x and y start at 0 too.
    if (wants3DRotation)
        p.SetUses3DRotation();
    if (wants3DSize)
        p.SetUses3DSize();
    if (rotation || rotationBySpeed)
        p.SetUsesAngularVelocity();
    // A constant inheritance is added once at birth; only a curve reads the birth velocity later.
    if (modules.inheritVelocity.GetEnabled() && modules.inheritVelocity.RecordsBirthVelocity())
        p.SetUsesEmitterVelocityAtBirth();
    // The noise size pass scales the current sizes by the impulse: a growing share asks for
    // the impulse, a shrinking one acts where the renderer's streams keep it.
    const NoiseModule& noise = modules.noise;
    if (noise.GetEnabled() &&
        (noise.NeedsNoiseImpulse() || (p.usesNoiseImpulse && noise.sizeAmount.GetScalar() != 0.0f)))
    {
        p.SetUsesNoiseImpulse();
        p.SetUsesCurrentSize();
    }
    if (modules.velocity.GetEnabled() && modules.velocity.UsesSpeedModifier())
        p.SetUsesSpeedModifier();
    if (modules.customData.GetEnabled())
        for (int stream = 0; stream < 2; ++stream)
            if (modules.customData.mode[stream] != CustomDataMode::Off)
                p.SetUsesCustomData(stream);
    if (modules.trail.GetEnabled() && modules.trail.splitSubEmitterRibbons)
        p.SetUsesRibbonGroup();
    // Settings that asked for three axes and no longer do give them back, unless a script
    // gave particles their own since the last restart.
    if (!wants3DSize && !state.keep3DSize)
        p.uses3DSize = false;
    if (!wants3DRotation && !state.keep3DRotation)
        p.uses3DRotation = false;
}

void ParticleSystem::EmitParticles(ParticleSystemUpdateData& data, int spread, int count, float t1, float span,
                                   float catchUp)
{
    if (count <= 0)
        return;
    ParticleSystemParticles& particles = *m_Particles;
    const bool ringBuffer = m_ReadOnly->ringBufferMode != 0;
    const size_t maxParticles = size_t(std::max(m_Modules->initial.maxNumParticles, 0));
    size_t n = size_t(count);
    size_t oldCount = 0;
    const size_t first = AllocateNewParticles(particles, n, oldCount, maxParticles, ringBuffer);
    if (n == 0)
        return;
    StartParticles(data, first, n, t1, span, spread, catchUp);
    const size_t emitted = std::min(n, particles.array_size() > first ? particles.array_size() - first : 0);
    CompactNewParticles(particles, first, oldCount, emitted);

    ApplyRingBuffer(data, oldCount);
}

void ParticleSystem::ApplyRingBuffer(ParticleSystemUpdateData& data, size_t oldCount)
{
    // The newest particles take the slots of the oldest.
    ParticleSystemParticles& particles = *m_Particles;
    const size_t maxParticles = size_t(std::max(m_Modules->initial.maxNumParticles, 0));
    const size_t total = particles.array_size();
    if (m_ReadOnly->ringBufferMode == int32_t(ParticleRingBufferMode::Disabled) || total <= maxParticles)
        return;
    ParticleSystemState& state = *m_State;
    const bool pausing = m_ReadOnly->ringBufferMode == int32_t(ParticleRingBufferMode::PauseUntilReplaced);
    // A pausing ring never kills: the particles it overwrites end there, and their death
    // sub-emitters fire where they wait.
    const bool deaths = pausing && data.subEmitterCounts[int(SubEmitterType::Death)] > 0;
    const auto overwritten = [&](size_t i)
    {
        Vector3f position, velocity;
        ParticleInWorld(i, position, velocity);
        TriggerSubEmitter(data, SubEmitterType::Death, i, position, velocity, 1.0f, particles.agePercent[i]);
    };
    if (maxParticles == 0)
    {
        state.ringBufferCursor = 0;
        if (pausing)
        {
            if (deaths)
                for (size_t i = 0; i < total; ++i)
                    overwritten(i);
            particles.Resize(0);
        }
        return;
    }
    if (pausing)
    {
        for (size_t i = maxParticles; i < total; ++i)
        {
            if (deaths)
                overwritten(size_t(state.ringBufferCursor));
            particles.CopyParticle(size_t(state.ringBufferCursor), i);
            state.ringBufferCursor = int32_t((size_t(state.ringBufferCursor) + 1) % maxParticles);
        }
        particles.Resize(maxParticles);
        return;
    }
    // Loop until replaced: new particles first fill a short ring at its end (its oldest is
    // at slot 0 with the cursor there); each one past the limit swaps with the one at the
    // cursor, the oldest.
    particles.Resize(total + 1);
    const size_t scratch = total;
    for (size_t i = std::max(oldCount, maxParticles); i < total; ++i)
    {
        const size_t cursor = size_t(state.ringBufferCursor);
        if (cursor != i)
        {
            particles.CopyParticle(scratch, cursor);
            particles.CopyParticle(cursor, i);
            particles.CopyParticle(i, scratch);
        }
        state.ringBufferCursor = int32_t((cursor + 1) % maxParticles);
    }
    particles.Resize(total);
}

namespace
{
    // Every birth puts its particle tau seconds into its life: aged, moved by its velocity
    // and turned by its angular velocity over that time, so births from an emitter's step
    // and from a parent's event start alike.
    void LiveBirthPartStep(ParticleSystemParticles& p, size_t i, float tau)
    {
        p.agePercent[i] = std::min(p.agePercent[i] + tau * 100.0f * p.invStartLifetime[i], 100.00001f);
        const float scale = p.usesSpeedModifier ? tau * p.speedModifier[i] : tau;
        p.positionX[i] += (p.velocityX[i] + p.animatedVelocityX[i]) * scale;
        p.positionY[i] += (p.velocityY[i] + p.animatedVelocityY[i]) * scale;
        p.positionZ[i] += (p.velocityZ[i] + p.animatedVelocityZ[i]) * scale;
        if (p.usesAngularVelocity)
        {
            p.rotationZ[i] += p.angularVelocityZ[i] * tau;
            if (p.uses3DRotation)
            {
                p.rotationX[i] += p.angularVelocityX[i] * tau;
                p.rotationY[i] += p.angularVelocityY[i] * tau;
            }
        }
    }
} // namespace

ShapeEmitContext ParticleSystem::EmissionShapeContext(float spacing, float offset, bool deriveAxes) const
{
    const ParticleSystemState& state = *m_State;
    ShapeEmitContext context;
    context.spacingScale = spacing;
    context.spacingOffset = offset;
    context.deriveAxes = deriveAxes;
    // The shape follows the emitter's scale: in simulation space's parent the simulation
    // matrix carries it, in local space only the shape scale does.
    context.emitterScale = state.shapeScale;
    if (m_ReadOnly->moveWithTransform != int32_t(ParticleSystemSimulationSpace::Local))
    {
        context.emitterRotation = EmitterRotation(state.simulationMatrix);
        context.emitterScale = Scale(context.emitterScale, state.simulationMatrix.GetLossyScale());
    }
    return context;
}

void ParticleSystem::StartParticles(ParticleSystemUpdateData& data, size_t first, size_t count, float t1, float span,
                                    int spread, float catchUp)
{
    ParticleSystemParticles& p = *m_Particles;
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    ParticleSystemState& state = *m_State;
    const float d = ro.lengthInSec;
    const float tEnd = t1 / d;
    const float tStart = (t1 - span) / d;
    const bool local = ro.moveWithTransform == int32_t(ParticleSystemSimulationSpace::Local);
    const Vector3f emitterPosition = local ? Vector3f(0.0f, 0.0f, 0.0f) : state.simulationMatrix.GetPosition();
    const Vector3f emitterVelocity =
        local ? Vector3f(0.0f, 0.0f, 0.0f) : state.worldToParticle.MultiplyVector3(state.emitterVelocity);
    const Vector3f direction =
        local ? Vector3f(0.0f, 0.0f, 1.0f) : state.simulationMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));

    const size_t end = first + count;
    const size_t savedSize = p.array_size();
    p.Resize(end);
    InitialModule& initial = m_Modules->initial;
    initial.InitParticles(p, first, emitterPosition, direction, tEnd);
    if (m_Modules->shape.GetEnabled())
        m_Modules->shape.Emit(p, first, count,
                              EmissionShapeContext(state.emission.spacing, state.emission.accumulator, true));

    // Each new particle was born a fraction h of the span before its end and lives on for
    // span x h within it: the start speed and the inherited velocity, then the modules'
    // velocity stage over that time, its trail's first point, then ageing and movement over it.
    const float q = state.emission.spacing;
    const float o = state.emission.accumulator;
    const auto birthFraction = [&](size_t k)
    { return int(k) < spread ? std::clamp(q * (o + float(k)), 0.000001f, 1.0f) : 0.000001f; };
    const auto emissionTime = [&](float h) { return std::clamp(tEnd + h * (tStart - tEnd), 0.0f, 1.0f); };
    for (size_t i = first; i < end; ++i)
    {
        const float normalized = emissionTime(birthFraction(i - first));
        const float speed =
            initial.startSpeed.Evaluate(std::min(normalized, 0.99999f), ParticleRandom01(p.randomSeed[i], 2527743459u));
        p.velocityX[i] *= speed;
        p.velocityY[i] *= speed;
        p.velocityZ[i] *= speed;
    }
    if (m_Modules->inheritVelocity.GetEnabled() && !local)
        m_Modules->inheritVelocity.ApplyAtBirth(p, first, end, emitterVelocity);
    // Particles born at one instant share one pass; those born at the span's end have no
    // time left for the modules to act over.
    for (size_t from = first; from < end;)
    {
        const float h = birthFraction(from - first);
        size_t to = from + 1;
        while (to < end && birthFraction(to - first) == h)
            ++to;
        const float tau = span * h;
        if (tau > 0.0f)
        {
            if (initial.GetEnabled())
                initial.Update(p, from, to, data.gravity, data.gravityPulls, emissionTime(h), tau);
            UpdateModuleVelocities(p, from, to, tau, data.externalForces, false);
        }
        from = to;
    }
    // Particles born earlier in the span stood further back along the emitter's path.
    for (size_t i = first; i < end; ++i)
    {
        const float back = -(span / std::max(ro.simulationSpeed, 0.0001f)) * (catchUp + birthFraction(i - first));
        p.positionX[i] += back * emitterVelocity.x;
        p.positionY[i] += back * emitterVelocity.y;
        p.positionZ[i] += back * emitterVelocity.z;
    }
    // A trail starts with a point where and when its particle was born: the trail clock
    // already stands at the span's end, the particle's birth was its tau before that.
    TrailModule& trail = m_Modules->trail;
    if (trail.KeepsPoints())
    {
        p.SetUsesTrails();
        const float trailNow = trail.trailTime;
        for (size_t from = first; from < end;)
        {
            const float h = birthFraction(from - first);
            size_t to = from + 1;
            while (to < end && birthFraction(to - first) == h)
                ++to;
            trail.trailTime = trailNow - span * h;
            TrailPass(p, from, to, 0.0f);
            from = to;
        }
        trail.trailTime = trailNow;
    }
    for (size_t i = first; i < end; ++i)
        LiveBirthPartStep(p, i, span * birthFraction(i - first));
    (void)savedSize;
    // Particles born dead (a lifetime shorter than their part of the span) go at once, and
    // their deaths fire as any other: a short-lived parent in a long frame still bursts. One a
    // plane kills in its birth step dies at the next step as any other it kills, firing there.
    std::vector<uint8_t> bornDead(count);
    const bool deaths = data.subEmitterCounts[int(SubEmitterType::Death)] > 0;
    for (size_t k = first; k < end; ++k)
    {
        bornDead[k - first] = p.agePercent[k] > 100.0f;
        if (deaths && bornDead[k - first] != 0)
        {
            Vector3f position, velocity;
            ParticleInWorld(k, position, velocity);
            TriggerSubEmitter(data, SubEmitterType::Death, k, position, velocity, 1.0f, p.agePercent[k]);
        }
    }
    if (NeedsPerStepSizes())
        UpdateSizes(p, first, end);
    const bool planes = m_Modules->collision.GetEnabled();
    const bool births = data.subEmitterCounts[int(SubEmitterType::Birth)] > 0;
    for (size_t from = first; (planes || births) && from < end;)
    {
        const float h = birthFraction(from - first);
        size_t to = from + 1;
        while (to < end && birthFraction(to - first) == h)
            ++to;
        // A particle that crossed a plane within its part of the step meets it there.
        if (planes)
        {
            std::vector<ParticleCollisionEvent> hits;
            m_Modules->collision.ProcessCollisions(data.collisionPlanes, p, from, to, span * h,
                                                   data.subEmitterCounts[int(SubEmitterType::Collision)] > 0 ? &hits
                                                                                                             : nullptr);
            if (!hits.empty())
                FireCollisionSubEmitters(data, hits);
        }
        // A birth sub-emitter emits over the whole of its parent's life: the part of it
        // within this step too, which the next step's pass would start after.
        if (births)
            ProcessSubEmitters(data, from, to, span * h);
        from = to;
    }

    size_t i = first;
    size_t live = end;
    while (i < live)
    {
        if (bornDead[i - first] != 0)
        {
            --live;
            if (i != live)
            {
                p.CopyParticle(i, live);
                bornDead[i - first] = bornDead[live - first];
            }
        }
        else
            ++i;
    }
    p.Resize(live);
    if (m_Modules->lights.GetEnabled())
        m_Modules->lights.MarkParticlesWithLights(p, first, live - first);
}

ParticleLightsContext ParticleSystem::LightsContext() const
{
    ParticleLightsContext context;
    const bool world = m_ReadOnly->moveWithTransform == int32_t(ParticleSystemSimulationSpace::World);
    context.simulationToWorld = world ? Matrix4x4f::identity : m_State->particleToWorld;
    context.emitterScale = m_State->particleScale;
    context.meshMode = m_State->renderer.renderMode == 4;
    if (m_Modules->color.GetEnabled())
        context.colorOverLifetime = &m_Modules->color;
    if (m_Modules->colorBySpeed.GetEnabled())
        context.colorBySpeed = &m_Modules->colorBySpeed;
    return context;
}

void ParticleSystem::TrailPass(ParticleSystemParticles& particles, size_t first, size_t end, float g)
{
    const bool world = m_ReadOnly->moveWithTransform == int32_t(ParticleSystemSimulationSpace::World);
    m_Modules->trail.UpdateTrailRange(particles, first, end, g, world, m_State->particleToWorld);
}

// --- Sub-emitters ---

float ParticleSystem::ChainLifetime(std::vector<const ParticleSystem*>& visited) const
{
    visited.push_back(this);
    const float own = m_Modules->initial.startLifetime.GetValueRange().y;
    float longest = own;
    if (!m_Modules->sub.GetEnabled())
        return longest;
    for (const SubEmitterData& entry : m_Modules->sub.subEmitters)
    {
        const ParticleSystem* sub = entry.emitter;
        if (sub == nullptr)
            continue;
        // A system that names itself or one of the systems it descends from closes a cycle:
        // following it would walk for ever.
        if (std::find(visited.begin(), visited.end(), sub) != visited.end())
        {
            ErrorStringObject("Sub-emitters must be children of the system that spawns them", GetInstanceID());
            continue;
        }
        longest = std::max(longest, own + sub->ChainLifetime(visited));
    }
    return longest;
}

EmitOverrides ParticleSystem::InheritSubEmitterProperties(int32_t bits, size_t i, float progress,
                                                          float agePercent) const
{
    const ParticleSystemParticles& p = *m_Particles;
    EmitOverrides o;
    o.ribbonGroup = p.randomSeed[i];
    // The children take the colour and size the parent is drawn with at the event, not its
    // birth values: a parent that fades or shrinks hands on what is seen of it.
    const float startLifetime = p.invStartLifetime[i] > 0.0f ? 1.0f / p.invStartLifetime[i] : 0.0f;
    const float remainingLifetime = startLifetime * (1.0f - std::clamp(agePercent * 0.01f, 0.0f, 1.0f));
    const Vector3f velocity(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                            p.velocityZ[i] + p.animatedVelocityZ[i]);
    if ((bits & kSubEmitterInheritColor) != 0)
        o.colorTint = DrawnParticleColor(i, agePercent);
    if ((bits & kSubEmitterInheritSize) != 0)
    {
        const float x = p.startSizeX[i];
        Vector3f size = p.uses3DSize ? Vector3f(x, p.startSizeY[i], p.startSizeZ[i]) : Vector3f(x, x, x);
        if (m_Modules->size.GetEnabled())
            m_Modules->size.MultiplySize(p.randomSeed[i], remainingLifetime, startLifetime, size);
        if (m_Modules->sizeBySpeed.GetEnabled())
            m_Modules->sizeBySpeed.MultiplySize(p.randomSeed[i], velocity, size);
        o.sizeScale = size;
    }
    if ((bits & kSubEmitterInheritRotation) != 0)
    {
        o.rotationOffset = p.uses3DRotation ? Vector3f(p.rotationX[i], p.rotationY[i], p.rotationZ[i])
                                            : Vector3f(0.0f, 0.0f, p.rotationZ[i]);
        if (p.usesAxisOfRotation)
        {
            o.axisOfRotation = Vector3f(p.axisOfRotationX[i], p.axisOfRotationY[i], p.axisOfRotationZ[i]);
            o.axisSet = true;
        }
    }
    // The children's lifetime scales by the seconds the parent has left, not by its share of
    // its life: a parent of 4 s half way through doubles them.
    if ((bits & kSubEmitterInheritLifetime) != 0)
        o.lifetimeMultiplier = remainingLifetime;
    if ((bits & kSubEmitterInheritDuration) != 0)
        o.evaluationTime = std::clamp(progress, 0.0f, 1.0f);
    return o;
}

void ParticleSystem::EmitFromParent(ParticleSystemUpdateData* own, const Vector3f& worldPosition,
                                    const Vector3f& worldVelocity, int count, const EmitOverrides& inherited,
                                    const SubEmissionCatchUp& catchUp)
{
    if (count <= 0)
        return;
    // Particles born that long ago in play would already be dead.
    if (catchUp.worldPlaying && catchUp.time >= m_Modules->initial.startLifetime.GetScalar())
        return;
    ParticleSystemParticles& p = *m_Particles;
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    ParticleSystemState& state = *m_State;
    // The parent may emit before this system's own update has switched its arrays on: its
    // first particles would lose what they need them for (a 3D start size, the emitter
    // velocity an inheritance curve scales).
    UpdateParticleLayout();
    const Vector3f origin = state.worldToParticle.MultiplyPoint3(worldPosition);
    const Vector3f v = state.worldToParticle.MultiplyVector3(worldVelocity);
    // The particles start along the event's motion; without motion, along the world's z.
    const float speedOfEvent = Magnitude(worldVelocity);
    const Vector3f along = state.worldToParticle.MultiplyVector3(speedOfEvent > 0.00001f ? worldVelocity / speedOfEvent
                                                                                         : Vector3f(0.0f, 0.0f, 1.0f));
    const float alongLength = Magnitude(along);
    const Vector3f direction = alongLength > 0.0f ? along / alongLength : Vector3f(0.0f, 0.0f, 1.0f);
    size_t n = size_t(count);
    size_t oldCount = 0;
    const size_t first = AllocateNewParticles(p, n, oldCount, size_t(std::max(m_Modules->initial.maxNumParticles, 0)),
                                              ro.ringBufferMode != 0);
    if (n == 0)
        return;
    p.Resize(first + n);
    InitialModule& initial = m_Modules->initial;
    const float t = std::clamp(state.cycleTime / ro.lengthInSec, 0.0f, 1.0f);
    initial.SetEmitOverrides(inherited);
    initial.InitParticles(p, first, origin, direction, t);
    initial.SetEmitOverrides(EmitOverrides());
    if (p.usesRibbonGroup)
        std::fill(p.ribbonGroup.begin() + first, p.ribbonGroup.begin() + first + n, inherited.ribbonGroup);
    if (m_Modules->shape.GetEnabled())
    {
        // The shape gives the particles rotation axes only for an event without motion, and
        // never in place of an inherited axis.
        ShapeEmitContext context;
        context.deriveAxes = SqrMagnitude(worldVelocity) < 0.00001f && !inherited.axisSet;
        OrientShapeAlongEvent(worldVelocity, context);
        m_Modules->shape.Emit(p, first, n, context);
    }
    for (size_t i = first; i < first + n; ++i)
    {
        const float speed =
            initial.startSpeed.Evaluate(std::min(t, 0.99999f), ParticleRandom01(p.randomSeed[i], 2527743459u));
        p.velocityX[i] *= speed;
        p.velocityY[i] *= speed;
        p.velocityZ[i] *= speed;
    }
    // As at every birth, the particles start a millionth of the event's span into their
    // lives, and one whose life is shorter than that (only over a span of more than 10 s)
    // is born dead and goes at once, its death firing as any other.
    const float born = catchUp.span * 0.000001f;
    if (born > 0.0f)
    {
        for (size_t i = first; i < first + n; ++i)
            LiveBirthPartStep(p, i, born);
    }
    // As at every birth, the inherit-velocity module adds the emitter's velocity, here the
    // event's, already in this system's space: unlike its own emissions, a system simulating
    // in local space inherits it too, since the event moves independently of its transform.
    if (m_Modules->inheritVelocity.GetEnabled())
        m_Modules->inheritVelocity.ApplyAtBirth(p, first, first + n, v);
    const bool deaths = own != nullptr && own->subEmitterCounts[int(SubEmitterType::Death)] > 0;
    for (size_t i = first; i < first + n;)
    {
        if (p.agePercent[i] > 100.0f)
        {
            if (deaths)
            {
                Vector3f position, velocity;
                ParticleInWorld(i, position, velocity);
                TriggerSubEmitter(*own, SubEmitterType::Death, i, position, velocity, 1.0f, p.agePercent[i]);
            }
            --n;
            if (i != first + n)
                p.CopyParticle(i, first + n);
        }
        else
            ++i;
    }
    p.Resize(first + n);
    // From here on the new particles follow the old ones, the buffer's last: a kill in the
    // catch-up fills its slot from among them.
    CompactNewParticles(p, first, oldCount, n);
    state.proceduralBroken = true;
    if (n == 0)
        return;
    if (m_Modules->lights.GetEnabled())
        m_Modules->lights.MarkParticlesWithLights(p, oldCount, n);

    // Without a record of its own this frame the sub-emitter steps them with the parent's
    // time values and gravity, and no forces, planes or sub-emitters of its own.
    std::optional<ParticleSystemUpdateData> standIn;
    if (own == nullptr)
    {
        standIn.emplace();
        standIn->system = this;
        standIn->worldPlaying = catchUp.worldPlaying;
        standIn->flags = catchUp.exactStepping ? kParticleUpdateExactStepping : 0;
        standIn->fixedDeltaTime = catchUp.fixedDeltaTime;
        standIn->fixedUnscaledDeltaTime = catchUp.fixedUnscaledDeltaTime;
        standIn->gravity = state.worldToParticle.MultiplyVector3(catchUp.worldGravity);
        standIn->gravityPulls = InitialModuleGravityPulls(catchUp.worldGravity);
        own = &*standIn;
    }
    n = CatchUpNewParticles(*own, oldCount, n, catchUp);
    ApplyRingBuffer(*own, oldCount);
}

SubEmissionCatchUp ParticleSystem::CatchUpForSubEmitters(const ParticleSystemUpdateData& data) const
{
    SubEmissionCatchUp c;
    c.time = m_State->accumulatedTime;
    c.worldPlaying = data.worldPlaying;
    c.exactStepping = (data.flags & kParticleUpdateExactStepping) != 0;
    c.fixedDeltaTime = data.fixedDeltaTime;
    c.fixedUnscaledDeltaTime = data.fixedUnscaledDeltaTime;
    c.worldGravity = m_State->particleToWorld.MultiplyVector3(data.gravity);
    return c;
}

size_t ParticleSystem::CatchUpNewParticles(ParticleSystemUpdateData& data, size_t first, size_t n,
                                           const SubEmissionCatchUp& catchUp)
{
    ParticleSystemParticles& p = *m_Particles;
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    ParticleSystemState& state = *m_State;
    const float duration = ro.lengthInSec;
    // This system's own update of the frame, when one follows (data is its record), steps
    // every particle it holds through its whole frame: the new ones too. The catch-up takes
    // only the part of the parent's remaining time that update does not, or they would age
    // through that time twice.
    const float ownTime = data.deltaTime * std::max(ro.simulationSpeed, 0.0f);
    float w = std::max(catchUp.time - ownTime, 0.0f);
    // The parent's time still to catch up is stepped in fixed steps, coarser ones for a long
    // catch-up, as the parent's own steps are.
    float step = FixedParticleStep(catchUp.worldPlaying, ro.useUnscaledTime, catchUp.fixedDeltaTime,
                                   catchUp.fixedUnscaledDeltaTime);
    if (!catchUp.exactStepping)
    {
        if (w > 10.0f && step <= 1.0f)
            step = std::min(duration, 1.0f);
        else if (w > 5.0f && step <= 0.2f)
            step = std::min(duration, 0.2f);
    }
    const bool perStepSizes = NeedsPerStepSizes();
    size_t remaining = n;
    // The trail clock runs through the new particles' time: from their birth, w ago, to now.
    TrailModule& trail = m_Modules->trail;
    const float trailNow = trail.trailTime;
    if (trail.KeepsPoints())
    {
        // A trail starts with a point where its particle was born.
        p.SetUsesTrails();
        trail.trailTime = trailNow - w;
        for (size_t group = first; group < first + n; group += 4)
            TrailPass(p, group, std::min(group + 4, first + n), 0.0f);
    }
    if (step > 0.0001f && w >= step)
    {
        const ParticleStepSettings settings = RingBufferStepSettings(ro, m_Modules->initial.maxNumParticles, state);
        const float t = std::clamp(state.cycleTime / duration, 0.0f, 1.0f);
        // The sub-emissions of the catch-up's steps have what is left of it and of this
        // system's own update still to come: this system's accumulated time says so while it
        // runs.
        const float accumulated = state.accumulatedTime;
        while (w >= step && p.array_size() > 0 && remaining > 0)
        {
            state.accumulatedTime = w + ownTime;
            // The shape's sweep keeps this system's own time: the particles it placed are
            // made, and the catch-up of each emission would otherwise speed it up.
            StepParticleRange(data, settings, first, first + remaining, &remaining, step, t, perStepSizes, false);
            w -= step;
        }
        state.accumulatedTime = accumulated;
    }
    trail.trailTime = trailNow;
    if (!perStepSizes)
        UpdateSizes(p, first, first + remaining);
    return remaining;
}

void ParticleSystem::OrientShapeAlongEvent(const Vector3f& worldVelocity, ShapeEmitContext& context) const
{
    // The shape looks along the parent particle's motion, its up vector turning from z to y
    // as the motion turns to z (so that no look is degenerate); without motion it keeps the
    // world's axes. Then into this system's space, scaled by its particle scale.
    Matrix3x3f look;
    const float speed = Magnitude(worldVelocity);
    if (speed > 0.00001f)
    {
        const Vector3f direction = worldVelocity / speed;
        const float k = std::fabs(direction.z);
        const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * k + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - k);
        if (!LookRotationToMatrix(direction, up, &look))
            look.SetIdentity();
    }
    const ParticleSystemState& state = *m_State;
    const Matrix3x3f placed = Matrix3x3f(state.worldToParticle) * look;
    for (int c = 0; c < 3; ++c)
    {
        const Vector3f column = placed.GetColumn(c) * state.particleScale[c];
        const float length = Magnitude(column);
        context.emitterScale[c] = length;
        context.emitterRotation.SetColumn(c, length > 0.0f ? column / length : look.GetColumn(c));
    }
}

void ParticleSystem::ParticleInWorld(size_t i, Vector3f& position, Vector3f& velocity) const
{
    const ParticleSystemParticles& p = *m_Particles;
    velocity = Vector3f(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                        p.velocityZ[i] + p.animatedVelocityZ[i]);
    position = m_State->particleToWorld.MultiplyPoint3(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]));
    velocity = m_State->particleToWorld.MultiplyVector3(velocity);
}

void ParticleSystem::ProcessSubEmitters(ParticleSystemUpdateData& data, size_t first, size_t end, float g)
{
    ParticleSystemParticles& p = *m_Particles;
    const int32_t start = data.subEmitterStart[int(SubEmitterType::Birth)];
    const int32_t births = data.subEmitterCounts[int(SubEmitterType::Birth)];
    end = std::min(end, p.array_size());
    if (births <= 0 || first >= end)
        return;
    p.SetAccumulatorCount(births);
    const SubEmissionCatchUp catchUp = CatchUpForSubEmitters(data);
    for (int32_t entry = 0; entry < births; ++entry)
    {
        const SubEmitterRecord& record = data.subEmitters[size_t(start + entry)];
        ParticleSystem& sub = *record.system;
        if (!(record.emitProbability > 0.0f))
            continue;
        const ParticleSystemReadOnlyState& subRo = *sub.m_ReadOnly;
        const float duration = subRo.looping ? std::numeric_limits<float>::max() : subRo.lengthInSec;
        const EmissionModule& emission = sub.m_Modules->emission;
        const ParticleSystemEmissionData& rates = emission.GetData();
        for (size_t i = first; i < end; ++i)
        {
            const uint32_t seed = p.randomSeed[i];
            const float inverseLifetime = p.invStartLifetime[i];
            const float delay = subRo.startDelay.Evaluate(0.0f, ParticleRandom01(seed, 884974490u));
            const float n = p.agePercent[i] * 0.01f - delay * inverseLifetime;
            const float tSub = n / inverseLifetime;
            if (!(n >= 0.0f && n < 1.0f && tSub < duration))
                continue;
            const float nPrevious = (p.agePercent[i] - g * 100.0f * inverseLifetime) * 0.01f - delay * inverseLifetime;
            const float tPrevious = std::max(nPrevious / inverseLifetime, 0.0f);
            if (!(record.emitProbability >= ParticleRandom01(seed, 1520730008u)))
                continue;
            Vector3f position, velocity;
            ParticleInWorld(i, position, velocity);
            ParticleSystemEmissionState random;
            random.Seed(m_State->emission.random[0] + seed);
            if (entry < 2)
                random.accumulator = p.emitAccumulator[entry][i];
            else
            {
                // The particle's own speed, in the space it moves in.
                const float speed =
                    Magnitude(Vector3f(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                                       p.velocityZ[i] + p.animatedVelocityZ[i]));
                const float total =
                    tSub * (rates.rateOverTime.GetScalar() + speed * rates.rateOverDistance.GetScalar());
                random.accumulator = total - std::floor(total);
            }
            int count = 0;
            if (emission.GetEnabled())
            {
                int spread = 0;
                count = EmissionModule::ComputeEmitCountOverTime(random, spread, rates, tPrevious, tSub, duration);
                count += EmissionModule::ComputeEmitCountOverDistance(random, rates, velocity, tSub, tSub - tPrevious,
                                                                      duration);
            }
            if (entry < 2)
                p.emitAccumulator[entry][i] = random.accumulator;
            if (count > 0)
            {
                SubEmissionCatchUp event = catchUp;
                event.span = tSub - tPrevious;
                sub.EmitFromParent(record.updateData, position, velocity, count,
                                   InheritSubEmitterProperties(record.properties, i, n, p.agePercent[i]), event);
            }
        }
    }
}

void ParticleSystem::FireDeathSubEmitters(ParticleSystemUpdateData& data, size_t first, size_t end, float g)
{
    const ParticleSystemParticles& p = *m_Particles;
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    const ParticleSystemState& state = *m_State;
    const size_t maxParticles = size_t(std::max(m_Modules->initial.maxNumParticles, 0));
    end = std::min(end, p.array_size());
    // A particle its trail outlives stops where it dies (StepParticles) and waits there until
    // a step finds its trail empty and kills it: its death fires then, once.
    const TrailModule& trail = m_Modules->trail;
    const bool held = trail.KeepsPoints() && !trail.dieWithParticles && p.usesTrails;
    for (size_t i = first; i < end; ++i)
    {
        // The particles the step kills: every dead one without a ring buffer, those past the
        // limit or ended before the step in the looping one, none in the pausing one.
        const float age = std::min(p.agePercent[i] + g * 100.0f * p.invStartLifetime[i], 100.00001f);
        const bool dies = age > 100.0f && (ro.ringBufferMode == int32_t(ParticleRingBufferMode::Disabled) ||
                                           (ro.ringBufferMode == int32_t(ParticleRingBufferMode::LoopUntilReplaced) &&
                                            (i >= maxParticles || ParticleEndedBeforeStep(p.agePercent[i]))));
        if (!dies)
            continue;
        if (held && p.trails.count[i] > 0)
            continue;
        const float scale = held ? 0.0f : p.usesSpeedModifier ? g * p.speedModifier[i] : g;
        Vector3f velocity =
            held ? Vector3f(0.0f, 0.0f, 0.0f)
                 : Vector3f(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                            p.velocityZ[i] + p.animatedVelocityZ[i]);
        Vector3f position(p.positionX[i] + velocity.x * scale, p.positionY[i] + velocity.y * scale,
                          p.positionZ[i] + velocity.z * scale);
        // The children take what the parent is at the end of the step that kills it.
        TriggerSubEmitter(data, SubEmitterType::Death, i, state.particleToWorld.MultiplyPoint3(position),
                          state.particleToWorld.MultiplyVector3(velocity), 1.0f, age);
    }
}

void ParticleSystem::FireCollisionSubEmitters(ParticleSystemUpdateData& data,
                                              const std::vector<ParticleCollisionEvent>& hits)
{
    const ParticleSystemParticles& p = *m_Particles;
    const ParticleSystemState& state = *m_State;
    for (const ParticleCollisionEvent& hit : hits)
    {
        const size_t i = hit.particle;
        if (i >= p.array_size())
            continue;
        TriggerSubEmitter(data, SubEmitterType::Collision, i, state.particleToWorld.MultiplyPoint3(hit.position),
                          state.particleToWorld.MultiplyVector3(hit.velocity),
                          std::clamp(p.agePercent[i] * 0.01f, 0.0f, 1.0f), p.agePercent[i]);
    }
}

void ParticleSystem::TriggerSubEmitter(ParticleSystemUpdateData& data, SubEmitterType type, size_t i,
                                       const Vector3f& position, const Vector3f& velocity, float progress,
                                       float agePercent)
{
    if (type == SubEmitterType::Birth || type == SubEmitterType::Manual || i >= m_Particles->array_size())
        return;
    const int32_t start = data.subEmitterStart[int(type)];
    const int32_t entries = data.subEmitterCounts[int(type)];
    const uint32_t seed = m_Particles->randomSeed[i];
    for (int32_t j = start; j < start + entries; ++j)
    {
        const SubEmitterRecord& record = data.subEmitters[size_t(j)];
        if (!(record.emitProbability > 0.0f) || !(record.emitProbability >= ParticleRandom01(seed, 1520730008u)))
            continue;
        const ParticleSystemEmissionData& emission = record.system->m_Modules->emission.GetData();
        if (emission.m_BurstCount <= 0)
            continue;
        ParticleSystemEmissionState random;
        random.Seed(m_State->emission.random[0] + seed);
        const int count = EmissionModule::ComputeBurstEmitCount(random, emission.m_Bursts[0], progress);
        record.system->EmitFromParent(record.updateData, position, velocity, count,
                                      InheritSubEmitterProperties(record.properties, i, progress, agePercent),
                                      CatchUpForSubEmitters(data));
    }
}

// --- Main-thread completion ---

void ParticleSystem::SyncJobs(bool alsoGeometry)
{
    if (m_UpdatePending)
    {
        m_UpdatePending = false;
        m_UpdateFence.Complete();
        // A frame that did not advance the system (paused, or not playing) keeps the previous
        // emitter position, so the next frame's travel counts from where it was last updated.
        if (m_PendingDelta != 0.0f)
            FinishUpdateOnMainThread(m_PendingDelta);
    }
    if (alsoGeometry)
        if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
            manager->SyncGeometryJobs();
}

void ParticleSystem::FinishUpdateOnMainThread(float dt)
{
    m_State->previousEmitterPosition = m_State->emitterWorldMatrix.GetPosition();
    if (m_Modules->collision.UsesWorld())
        RunWorldCollisions(dt);
    {
        // A handler that destroyed this system's object at once would free the particles
        // this update still walks: it may only ask for the destruction at the frame's end.
        const ScopedNoImmediateDestruction restricted;
        SendCollisionMessages();
        if (m_Modules->trigger.GetEnabled())
            RunTriggerTest(dt);
    }
    // A renderer that no camera sees culls its system after the update, as its becoming
    // invisible would: one never seen so far is not visible yet, and one switched off is out
    // of the scene until it is switched on and seen again.
    GameObject* go = GetGameObjectPtr();
    if (const ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr)
        if (!renderer->IsVisibleInScene() && !m_State->culled && ::IsPlaying())
            OnBecameInvisible();
}

void ParticleSystem::CollectMainThreadSubEmitters(ParticleSystemUpdateData& data, SubEmitterType type)
{
    if (!m_Modules->sub.GetEnabled())
        return;
    data.GatherSubEmitters(m_Modules->sub);
    data.worldPlaying = ::IsPlaying();
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        data.fixedDeltaTime = time->GetFixedDeltaTime();
        data.fixedUnscaledDeltaTime = time->GetFixedUnscaledDeltaTime();
    }
    // A sub-emitter's update may still run after this system's: it takes the new particles
    // once it is done.
    const int32_t first = data.subEmitterStart[int(type)];
    for (int32_t j = first; j < first + data.subEmitterCounts[int(type)]; ++j)
        data.subEmitters[size_t(j)].system->SyncJobs();
}

void ParticleSystem::RunTriggerTest(float dt)
{
    ParticleSystemUpdateData data;
    data.system = this;
    CollectMainThreadSubEmitters(data, SubEmitterType::Trigger);
    TriggerTestContext context;
    context.deltaTime = dt;
    context.worldSimulation = m_ReadOnly->moveWithTransform == int32_t(ParticleSystemSimulationSpace::World);
    context.simulationToWorld = m_State->particleToWorld;
    if (data.subEmitterCounts[int(SubEmitterType::Trigger)] > 0)
        context.fireSubEmitters = [this, &data](size_t i)
        {
            Vector3f position, velocity;
            ParticleInWorld(i, position, velocity);
            TriggerSubEmitter(data, SubEmitterType::Trigger, i, position, velocity,
                              std::clamp(m_Particles->agePercent[i] * 0.01f, 0.0f, 1.0f), m_Particles->agePercent[i]);
        };
    std::vector<Object*> colliders3D, colliders2D;
    m_Modules->trigger.GatherColliders(colliders3D, colliders2D);
    m_Modules->trigger.Update(context, colliders3D, colliders2D, *m_Particles, 0, m_Particles->array_size(),
                              m_TriggerLists);
    // An object being destroyed hears nothing more.
    if (GameObject* go = GetGameObjectPtr(); go != nullptr && !go->IsDestroying())
    {
        MessageData none;
        go->SendMessageAny(kParticleTriggerMessage, none);
        // The handlers may have rewritten the particles.
        for (float& age : m_Particles->agePercent)
            age = std::min(age, 100.00001f);
    }
    m_TriggerLists.Clear();
}

void ParticleSystem::Emit(int count)
{
    if (count <= 0)
        return;
    SyncJobs();
    ParticleSystemState& state = *m_State;
    ParticleSystemParticles& particles = *m_Particles;
    const bool wasPlaying = IsPlaying();
    if (!PrepareForEmit())
        return;
    // The arrays the renderer needs first, as an update would, so the new particles start
    // with their values instead of the ones a later switch gives the particles already there.
    PrepareRendererArrays();
    UpdateParticleLayout();
    // The particles are born where the emitter is now; the system keeps the transform of its
    // last update, which its next update takes again when the emitter has moved since.
    const EmitterTransformValues saved(state);
    UpdateEmitterTransform();
    ParticleSystemUpdateData data;
    data.system = this;
    size_t n = size_t(count);
    size_t oldCount = 0;
    const bool ringBuffer = m_ReadOnly->ringBufferMode != 0;
    const size_t first = AllocateNewParticles(particles, n, oldCount,
                                              size_t(std::max(m_Modules->initial.maxNumParticles, 0)), ringBuffer);
    if (n > 0)
    {
        // All are born at one instant, so the shape gets no spacing; the emission's own
        // spacing and remainder are its rate's, kept for its next step.
        const ParticleSystemEmissionState emission = state.emission;
        state.emission.spacing = 0.0f;
        state.emission.accumulator = 0.0f;
        StartParticles(data, first, n, state.cycleTime, 0.0f, 0, 0.0f);
        state.emission.spacing = emission.spacing;
        state.emission.accumulator = emission.accumulator;
        const size_t emitted = std::min(n, particles.array_size() > first ? particles.array_size() - first : 0);
        CompactNewParticles(particles, first, oldCount, emitted);
        // StartParticles sizes no particle, even where the steps size them per step.
        UpdateSizes(particles, oldCount, oldCount + emitted);
    }
    else
        particles.Resize(oldCount);
    saved.Restore(state);
    FinishScriptEmission(oldCount, wasPlaying);
}

void ParticleSystem::FinishScriptEmission(size_t oldCount, bool wasPlaying)
{
    const size_t maxParticles = size_t(std::max(m_Modules->initial.maxNumParticles, 0));
    if (m_ReadOnly->ringBufferMode != int32_t(ParticleRingBufferMode::Disabled) &&
        m_Particles->array_size() > maxParticles)
    {
        ParticleSystemUpdateData data;
        data.system = this;
        CollectMainThreadSubEmitters(data, SubEmitterType::Death);
        ApplyRingBuffer(data, oldCount);
    }
    if (!wasPlaying)
        UpdateBounds(GravityInSimulationSpace(*m_State, m_Modules->initial));
}

void ParticleSystem::PrepareShapeSources()
{
    if (!m_Modules->shape.GetEnabled() || !m_Modules->shape.NeedsSources())
        return;
    // A skinned renderer's pose is taken relative to the emitter transform: the renderer's
    // own when the shape names it, else the system's.
    Matrix4x4f worldToSystem = Matrix4x4f::identity;
    Transform* source = nullptr;
    GameObject* go = GetGameObjectPtr();
    Transform* emitter = GetTransformSource(source) == TransformSource::ShapeRenderer && source != nullptr
                             ? source
                             : (go != nullptr ? go->QueryComponent<Transform>() : nullptr);
    if (emitter != nullptr)
        worldToSystem = emitter->GetWorldToLocalMatrix();
    m_Modules->shape.AcquireSources(this, worldToSystem);
}

bool ParticleSystem::PrepareForEmit()
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return false;
    PrepareShapeSources();
    ParticleSystemState& state = *m_State;
    if (!PassesPlayingTest())
    {
        // Emission from script plays the system; only the given particles appear. The
        // emitter's travel counts from here, not from where it was last updated.
        state.playState = ParticleSystemPlayState::Playing;
        state.emissionStopped = true;
        state.resetPreviousPosition = true;
        // A restart due replays the seeds as Play would; a sub-emitter's parent reseeded it.
        if (!state.isSubEmitter && state.needsRestart)
            ResetSeeds();
        SetTransformInterests(true);
        state.proceduralAllowed = CanUseProceduralMode();
    }
    state.proceduralBroken = true;
    AddToManager();
    return true;
}

// The arrays a script's particle needs beyond what the settings ask for; a script's 3D
// rotation or size is kept until the next restart (UpdateParticleLayout would drop it).
void ParticleSystem::SwitchOnScriptArrays(const ScriptingParticle& given, bool rotationalSpeed, bool rotation,
                                          bool size, bool meshIndex, bool axisOfRotation)
{
    ParticleSystemState& state = *m_State;
    ParticleSystemParticles& p = *m_Particles;
    if (rotationalSpeed &&
        (given.angularVelocity.x != 0.0f || given.angularVelocity.y != 0.0f || given.angularVelocity.z != 0.0f))
        p.SetUsesAngularVelocity();
    if (rotation && (given.flags & kScriptingParticle3DRotation) != 0)
    {
        state.keep3DRotation = true;
        p.SetUses3DRotation();
    }
    if (size && (given.flags & kScriptingParticle3DSize) != 0)
    {
        state.keep3DSize = true;
        p.SetUses3DSize();
    }
    if (meshIndex)
        p.SetUsesMeshIndex();
    if (axisOfRotation &&
        (given.axisOfRotation.x != 0.0f || given.axisOfRotation.y != 0.0f || given.axisOfRotation.z != 0.0f))
        p.SetUsesAxisOfRotation();
}

namespace
{
    // A script call's particle records: fewer than 16 groups of four (7.5 KB) live on the
    // caller's stack, so that a script emitting a few particles a frame allocates nothing;
    // only a larger call takes them from the heap.
    class ScriptRecordBuffer
    {
      public:
        static constexpr size_t kLocalRecords = 15 * 4;

        ScriptRecordBuffer(size_t count, const ScriptingParticle& value)
        {
            if (count <= kLocalRecords)
            {
                m_Records = m_Local.data();
                std::fill_n(m_Records, count, value);
            }
            else
            {
                m_Heap.assign(count, value);
                m_Records = m_Heap.data();
            }
        }
        ScriptRecordBuffer(const ScriptRecordBuffer&) = delete;
        ScriptRecordBuffer& operator=(const ScriptRecordBuffer&) = delete;

        ScriptingParticle* data() const { return m_Records; }

      private:
        std::array<ScriptingParticle, kLocalRecords> m_Local;
        std::vector<ScriptingParticle> m_Heap;
        ScriptingParticle* m_Records = nullptr;
    };
} // namespace

void ParticleSystem::EmitParticlesExternal(const ScriptingEmitParams& params, int count)
{
    if (count <= 0 || GetGameObjectPtr() == nullptr || !IsActive())
        return;
    SyncJobs();
    ParticleSystemState& state = *m_State;
    ParticleSystemParticles& p = *m_Particles;
    const ScriptingParticle& given = params.particle;
    const bool wasPlaying = IsPlaying();
    if (!PrepareForEmit())
        return;
    PrepareRendererArrays();
    UpdateParticleLayout();
    // As with Emit(n): born where the emitter is now, while the system keeps the transform of
    // its last update for its next one to move on from.
    const EmitterTransformValues saved(state);
    UpdateEmitterTransform();
    const bool rotation3D = (given.flags & kScriptingParticle3DRotation) != 0;
    SwitchOnScriptArrays(given, params.rotationalSpeedSet, params.rotationSet, params.startSizeSet, params.meshIndexSet,
                         params.axisOfRotationSet);

    size_t n = size_t(count);
    size_t oldCount = 0;
    const size_t first = AllocateNewParticles(p, n, oldCount, size_t(std::max(m_Modules->initial.maxNumParticles, 0)),
                                              m_ReadOnly->ringBufferMode != 0);
    if (n == 0)
    {
        p.Resize(oldCount);
        saved.Restore(state);
        return;
    }
    const size_t end = first + n;
    p.Resize(end);
    const ParticleSystemReadOnlyState& ro = *m_ReadOnly;
    const bool local = ro.moveWithTransform == int32_t(ParticleSystemSimulationSpace::Local);
    const Vector3f emitterPosition = local ? Vector3f(0.0f, 0.0f, 0.0f) : state.simulationMatrix.GetPosition();
    const Vector3f direction =
        local ? Vector3f(0.0f, 0.0f, 1.0f) : state.simulationMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const float t = std::clamp(state.cycleTime / ro.lengthInSec, 0.0f, 1.0f);
    InitialModule& initial = m_Modules->initial;

    // Copies of the given particle, each born with the emitter's velocity in world space (what
    // an inheritance curve scales) and without an animated one; a rotation it does not mark
    // three-dimensional turns about z alone. The initial module fills in what the params
    // leave unset.
    const bool world = ro.moveWithTransform == int32_t(ParticleSystemSimulationSpace::World);
    const size_t slots = ParticleGroupEnd(n);
    const ScriptRecordBuffer buffer(slots, given);
    ScriptingParticle* const records = buffer.data();
    for (size_t k = 0; k < slots; ++k)
    {
        ScriptingParticle& record = records[k];
        record.animatedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        record.initialVelocity = world ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
        if (!rotation3D)
        {
            record.rotation.x = record.rotation.y = 0.0f;
            record.angularVelocity.x = record.angularVelocity.y = 0.0f;
        }
    }
    initial.FillEmitParamsDefaults(p, emitterPosition, direction, params, records, n, t);
    for (size_t k = 0; k < n; ++k)
        records[k].remainingLifetime = std::min(records[k].remainingLifetime, records[k].startLifetime);
    CopyScriptingRangeToParticles(p, records, n, first);
    NoteScriptWrittenParticles(records, n);
    for (size_t i = first; i < end; ++i)
    {
        if (p.usesCurrentSize)
        {
            p.sizeX[i] = p.startSizeX[i];
            if (p.uses3DSize)
            {
                p.sizeY[i] = p.startSizeY[i];
                p.sizeZ[i] = p.startSizeZ[i];
            }
        }
        if (p.usesSpeedModifier)
            p.speedModifier[i] = 1.0f;
    }
    if (m_Modules->shape.GetEnabled() && (!params.positionSet || params.applyShapeToPosition))
    {
        ShapeEmitContext context;
        context.emitterScale = state.shapeScale;
        context.deriveAxes = !params.axisOfRotationSet;
        if (!local)
        {
            context.emitterRotation = EmitterRotation(state.simulationMatrix);
            context.emitterScale = Scale(context.emitterScale, state.simulationMatrix.GetLossyScale());
        }
        m_Modules->shape.Emit(p, first, n, context);
    }
    for (size_t i = first; i < end; ++i)
    {
        if (params.velocitySet)
        {
            p.velocityX[i] = given.velocity.x;
            p.velocityY[i] = given.velocity.y;
            p.velocityZ[i] = given.velocity.z;
            continue;
        }
        const float speed =
            initial.startSpeed.Evaluate(std::min(t, 0.99999f), ParticleRandom01(p.randomSeed[i], 2527743459u));
        p.velocityX[i] *= speed;
        p.velocityY[i] *= speed;
        p.velocityZ[i] *= speed;
    }
    // A script's particles inherit the emitter's velocity as those born by time do, a given
    // velocity too, in the space they live in; a system simulating in local space inherits
    // none.
    if (m_Modules->inheritVelocity.GetEnabled() && !local)
        m_Modules->inheritVelocity.ApplyAtBirth(p, first, end,
                                                state.worldToParticle.MultiplyVector3(state.emitterVelocity));
    // Particles given no life left are not emitted.
    size_t live = end;
    for (size_t i = first; i < live;)
    {
        if (p.agePercent[i] > 100.0f)
        {
            --live;
            if (i != live)
                p.CopyParticle(i, live);
        }
        else
            ++i;
    }
    p.Resize(live);
    // The slots were cleared for their new particles as the buffer grew: no trail history,
    // no custom data, outside every trigger. Which of them carry a light is chosen here.
    if (m_Modules->lights.GetEnabled())
        m_Modules->lights.MarkParticlesWithLights(p, first, live - first);
    UpdateSizes(p, first, live);
    CompactNewParticles(p, first, oldCount, live - first);
    saved.Restore(state);
    FinishScriptEmission(oldCount, wasPlaying);
}

void ParticleSystem::EmitParticleExternal(const ScriptingParticle& particle)
{
    SyncJobs();
    ParticleSystemState& state = *m_State;
    // A script's particle, emitted or not, ends the system's procedural mode, and its bounds
    // leave room for the size it was given.
    state.proceduralBroken = true;
    state.maxExternalSize = std::max({state.maxExternalSize, std::fabs(particle.startSize.x),
                                      std::fabs(particle.startSize.y), std::fabs(particle.startSize.z)});
    const float remaining = std::min(particle.remainingLifetime, particle.startLifetime);
    if (!(remaining > 0.0f))
        return;
    ParticleSystemParticles& p = *m_Particles;
    const bool wasPlaying = IsPlaying();
    if (!PrepareForEmit())
        return;
    PrepareRendererArrays();
    UpdateParticleLayout();
    const bool rotation3D = (particle.flags & kScriptingParticle3DRotation) != 0;
    SwitchOnScriptArrays(particle, true, true, true, (particle.flags & kScriptingParticleMeshIndexSet) != 0, true);
    size_t n = 1;
    size_t oldCount = 0;
    const size_t first = AllocateNewParticles(p, n, oldCount, size_t(std::max(m_Modules->initial.maxNumParticles, 0)),
                                              m_ReadOnly->ringBufferMode != 0);
    if (n == 0)
        return;
    p.Resize(first + 1);
    const size_t i = first;
    // The record as the particle starts: its life limited to its start lifetime, no
    // animated velocity yet, the emitter's velocity as the one it was born with (what an
    // inheritance curve scales; none outside world space), and its rotation
    // three-dimensional only when it says so.
    ScriptingParticle record = particle;
    record.remainingLifetime = remaining;
    record.animatedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    record.initialVelocity = m_ReadOnly->moveWithTransform == int32_t(ParticleSystemSimulationSpace::World)
                                 ? state.emitterVelocity
                                 : Vector3f(0.0f, 0.0f, 0.0f);
    if (!rotation3D)
    {
        record.rotation.x = record.rotation.y = 0.0f;
        record.angularVelocity.x = record.angularVelocity.y = 0.0f;
    }
    CopyScriptingRangeToParticles(p, &record, 1, i);
    NoteScriptWrittenParticles(&record, 1);
    if (p.usesCurrentSize)
        p.sizeX[i] = particle.startSize.x;
    if (p.usesSpeedModifier)
        p.speedModifier[i] = 1.0f;
    UpdateSizes(p, i, i + 1);
    CompactNewParticles(p, first, oldCount, 1);
    FinishScriptEmission(oldCount, wasPlaying);
}
