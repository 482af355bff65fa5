/*
 * Holds the 2D physics settings, bounds them and copies them into the solver's global runtime
 * settings. Loaded values are bounded in AwakeFromLoad, which then hands gravity to the physics
 * manager and the rest of the solver values to PushToSolver; SetJobOptions keeps the same order of
 * bounding first and pushing last. The solver settings are a copy, so a changed field doesn't show
 * there until the next push. Angles are kept in degrees here and converted to radians in the push.
 * The layer calls work directly on the matrix stored here.
 */
#include "Modules/Physics2D/Public/Physics2DSettings.h"

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LayerCollisionMatrix.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The old name comes first and the current one second, so data saved under the old names still
    // loads. A stored m_MinPenetrationForPenalty thus ends up in m_DefaultContactOffset, under the
    // limits CheckConsistency sets for that field.
    void RegisterPhysics2DSettingsRenames()
    {
        RegisterFieldRename("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
        RegisterFieldRename("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
        RegisterFieldRename("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    }

    // Job options are no value an animation may drive.
    constexpr TransferMetaFlags kNotAnimatableField = TransferMetaFlags(1u << 23);

    // Job counts are held to [1, 1000000]; iteration counts only kept from going below 1.
    int ClampSettingsCount(int value)
    {
        // Anything below 2 gives 1, zero and negative counts included: -5 becomes 1, 2 stays 2 and
        // 2000000 becomes 1000000.
        return value < 2 ? 1 : std::min(value, 1000000);
    }
    int ClampIterationCount(int value)
    {
        return std::max(value, 1);
    }

    // NaN is caught first because std::clamp would hand it back unchanged; infinities end at the
    // bounds. The floor keeps the result above zero, so 0 and negative values become 0.0001.
    float ClampSettingsTolerance(float value, float high = 1000000.0f)
    {
        if (std::isnan(value))
            return 0.0001f;
        return std::clamp(value, 0.0001f, high);
    }
} // namespace

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Physics2DSettings, "Physics2DSettings", "Physics2D", 19,
                                        &RegisterPhysics2DSettingsRenames, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

template <class TransferFunction> void PhysicsJobOptions2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The strings are the names in the stored data, and the two switches have no m_ prefix there.
    // Changing a name takes a rename like those registered above, or values saved under the old
    // one are no longer found.
    transfer.Transfer(options.useMultithreading, "useMultithreading");
    transfer.Transfer(options.useConsistencySorting, "useConsistencySorting");
    // Pads after the two switches so that the 32-bit counts that follow start aligned.
    transfer.Align();
    transfer.Transfer(options.interpolationPosesPerJob, "m_InterpolationPosesPerJob");
    transfer.Transfer(options.newContactsPerJob, "m_NewContactsPerJob");
    transfer.Transfer(options.collideContactsPerJob, "m_CollideContactsPerJob");
    transfer.Transfer(options.clearFlagsPerJob, "m_ClearFlagsPerJob");
    transfer.Transfer(options.clearBodyForcesPerJob, "m_ClearBodyForcesPerJob");
    transfer.Transfer(options.syncDiscreteFixturesPerJob, "m_SyncDiscreteFixturesPerJob");
    transfer.Transfer(options.syncContinuousFixturesPerJob, "m_SyncContinuousFixturesPerJob");
    transfer.Transfer(options.findNearestContactsPerJob, "m_FindNearestContactsPerJob");
    transfer.Transfer(options.updateTriggerContactsPerJob, "m_UpdateTriggerContactsPerJob");
    transfer.Transfer(options.islandSolverCostThreshold, "m_IslandSolverCostThreshold");
    transfer.Transfer(options.islandSolverBodyCostScale, "m_IslandSolverBodyCostScale");
    transfer.Transfer(options.islandSolverContactCostScale, "m_IslandSolverContactCostScale");
    transfer.Transfer(options.islandSolverJointCostScale, "m_IslandSolverJointCostScale");
    transfer.Transfer(options.islandSolverBodiesPerJob, "m_IslandSolverBodiesPerJob");
    transfer.Transfer(options.islandSolverContactsPerJob, "m_IslandSolverContactsPerJob");
}

Physics2DSettings* GetPhysics2DSettings()
{
    return static_cast<Physics2DSettings*>(
        GetManagerFromContextOfType(kPhysics2DSettings, TypeOf<Physics2DSettings>()));
}

Physics2DSettings::Physics2DSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_LayerCollisionMatrix(label)
{
    // Starts from the solver's own defaults and changes three counts. Reset repeats the same three
    // values, so the two places must be changed together.
    m_JobOptions.options = b2JobOptions();
    m_JobOptions.options.newContactsPerJob = 30;
    m_JobOptions.options.clearFlagsPerJob = 200;
    m_JobOptions.options.clearBodyForcesPerJob = 200;
}

Physics2DSettings::~Physics2DSettings() = default;

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_DefaultContactOffset = 0.01f;
    // A fresh set of options, so a reset also drops earlier changes to the counts that aren't
    // named here.
    b2JobOptions options;
    options.newContactsPerJob = 30;
    options.clearFlagsPerJob = 200;
    options.clearBodyForcesPerJob = 200;
    m_JobOptions.options = options;
    m_AutoSimulation = true;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_CallbacksOnDisable = true;
    m_ReuseCollisionCallbacks = false;
    m_AutoSyncTransforms = false;
    // Cleared first because a resize gives its initial value to new elements alone; after the
    // clear each row is new and gets all 32 bits set.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    // Comes last because it copies the fields as they stand at this moment.
    PushToSolver();
}

template <class TransferFunction> void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Declared ahead of the fields because the test below depends on the version of the stored
    // data: version 3 or lower turns m_AutoSyncTransforms on, although Reset turns it off.
    transfer.SetVersion(4);
    // Data written before the switch existed synchronised before every query.
    if (transfer.IsReading() && transfer.StoredVersionAtMost(3))
        m_AutoSyncTransforms = true;
    {
        MathTransfer::Vector2 proxy{m_Gravity};
        transfer.Transfer(proxy, "m_Gravity", kTransferUsingFlowMappingStyle);
    }
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
    transfer.Transfer(m_JobOptions, "m_JobOptions", kNotAnimatableField);
    transfer.Align();
    // The six switches sit between two alignments. A new switch belongs inside this group, so that
    // the data after it stays aligned.
    transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    transfer.Transfer(m_CallbacksOnDisable, "m_CallbacksOnDisable");
    transfer.Transfer(m_ReuseCollisionCallbacks, "m_ReuseCollisionCallbacks");
    transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kHideInEditorMask);
    transfer.Align();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_VelocityIterations = ClampIterationCount(m_VelocityIterations);
    m_PositionIterations = ClampIterationCount(m_PositionIterations);
    // The list of pointers lets one loop bound these fields in place. A new tolerance has to be
    // added to it, or it reaches the solver unbounded.
    for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
                         &m_MaxRotationSpeed, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep,
                         &m_LinearSleepTolerance, &m_AngularSleepTolerance})
        *value = ClampSettingsTolerance(*value);
    // Handled apart from the loop for its lower ceiling: 5 becomes 1 here, while the fields above
    // would keep it. PushToSolver passes it on as the polygon radius.
    m_DefaultContactOffset = ClampSettingsTolerance(m_DefaultContactOffset, 1.0f);
    b2JobOptions& o = m_JobOptions.options;
    for (int32_t* value :
         {&o.interpolationPosesPerJob, &o.newContactsPerJob, &o.collideContactsPerJob, &o.clearFlagsPerJob,
          &o.clearBodyForcesPerJob, &o.syncDiscreteFixturesPerJob, &o.syncContinuousFixturesPerJob,
          &o.findNearestContactsPerJob, &o.updateTriggerContactsPerJob, &o.islandSolverCostThreshold,
          &o.islandSolverBodyCostScale, &o.islandSolverContactCostScale, &o.islandSolverJointCostScale,
          &o.islandSolverBodiesPerJob, &o.islandSolverContactsPerJob})
        *value = ClampSettingsCount(*value);
    // One bad component replaces the whole vector with the default that Reset uses, so a valid x
    // is lost along with a NaN y.
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
        m_Gravity = Vector2f(0.0f, -9.81f);
    LayerCollisionMatrix::Complete(m_LayerCollisionMatrix);
}

void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Runs before the two calls below, so that neither the manager nor the solver receives loaded
    // values that are out of range. Gravity needs its own call because PushToSolver doesn't carry
    // it.
    CheckConsistency();
    PhysicsManager2D::SetGravity(m_Gravity);
    PushToSolver();
}

void Physics2DSettings::PushToSolver() const
{
    b2RuntimeSettings& s = b2GetRuntimeSettings();
    s.polygonRadius = m_DefaultContactOffset;
    s.velocityThreshold = m_VelocityThreshold;
    s.maxLinearCorrection = m_MaxLinearCorrection;
    // The default of 8 degrees becomes about 0.14 radians.
    s.maxAngularCorrection = m_MaxAngularCorrection * b2_degreesToRadians;
    s.maxTranslation = m_MaxTranslationSpeed;
    // The squares are stored beside their limits and must be written together with them: 100 gives
    // 10000.
    s.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    s.maxRotation = m_MaxRotationSpeed * b2_degreesToRadians;
    // Squared after the conversion, so it is in radians too: 360 degrees give about 6.28, and 39.5
    // squared.
    s.maxRotationSquared = s.maxRotation * s.maxRotation;
    s.baumgarte = m_BaumgarteScale;
    s.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    s.timeToSleep = m_TimeToSleep;
    s.linearSleepTolerance = m_LinearSleepTolerance;
    s.angularSleepTolerance = m_AngularSleepTolerance * b2_degreesToRadians;
    s.jobOptions = m_JobOptions.options;
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    // A bad vector is refused as a whole and the old gravity stays, whereas CheckConsistency puts
    // the default in its place.
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y))
    {
        ErrorString("Physics2D gravity must be a finite vector.");
        return;
    }
    m_Gravity = gravity;
    PhysicsManager2D::SetGravity(gravity);
}

void Physics2DSettings::SetJobOptions(const b2JobOptions& options)
{
    m_JobOptions.options = options;
    // Bounds the new counts before they are pushed, so a 0 reaches the solver as 1. Both calls
    // cover the whole object, so other fields changed since the last push go out as well.
    CheckConsistency();
    PushToSolver();
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    // Tested before the matrix is indexed. The false returned for a bad layer number is the same
    // answer as for a pair that isn't ignored; the logged error tells them apart.
    if (!LayerCollisionMatrix::AreLayers(layerA, layerB))
    {
        ErrorStringFormat("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return false;
    }
    return LayerCollisionMatrix::Ignores(m_LayerCollisionMatrix, layerA, layerB);
}

void Physics2DSettings::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    if (!LayerCollisionMatrix::AreLayers(layerA, layerB))
    {
        ErrorStringFormat("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    // Changes the stored matrix alone. No push follows, as the matrix isn't among the values
    // PushToSolver copies.
    LayerCollisionMatrix::SetIgnore(m_LayerCollisionMatrix, layerA, layerB, ignore);
}
