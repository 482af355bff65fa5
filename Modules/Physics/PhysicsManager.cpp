/*
 * Keeps the process-wide table of physics scenes by integer handle, carries the serialized
 * settings their worlds are made from, and drives each step. Transform writes are queued by the
 * change dispatch; SyncTransforms hands them to bodies and colliders. Simulate then runs the
 * world, writes poses back to the transforms, drops the changes that this write-back raised, and
 * sends the step's events. InterpolateBodies and ResetInterpolatedTransforms move transforms of
 * the default scene between steps and drop their own changes in the same way. The scene table,
 * system indices and job dispatcher live in one static record, which InitializeModule must fill
 * before transform syncing does anything and CleanupModule empties.
 */
#include "Modules/Physics/PhysicsManager.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/Collision.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/CommonString.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformSystemInterest.h"
#include "Runtime/Utilities/LayerCollisionMatrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

// The rename callback is handed to the class registration here; nothing in this code calls it
// directly.
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PhysicsManager, "PhysicsManager", "Physics", 55,
                                        &PhysicsManager::InitializeFieldRenames, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

namespace
{
    // "m_WorldBounds": the broad phase's box as centre and extent.
    struct WorldBoundsProxy
    {
        // These are references, so reading a stored tree writes straight into the manager's centre
        // and extent; the proxy must not outlive the two vectors.
        Vector3f& center;
        Vector3f& extent;
        static const char* GetTypeString() { return "AABB"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            MathTransfer::Vector3 c{center};
            transfer.Transfer(c, "m_Center");
            MathTransfer::Vector3 e{extent};
            transfer.Transfer(e, "m_Extent");
        }
    };

    // The layer's tasks as engine jobs on the main queue; the last fence is what the step
    // waits for (running queued jobs meanwhile, so it also finishes without workers).
    class PhysicsJobDispatcher final : public p3::CpuDispatcher
    {
      public:
        void submitTask(p3::Task& task) override
        {
            // The lambda captures nothing and gets the task through the data pointer, so the task
            // has to stay alive until its job has run it. Release comes last because the job does
            // not touch the task after it.
            ScheduleJob(
                m_Fence,
                [](void* data)
                {
                    p3::Task* t = static_cast<p3::Task*>(data);
                    t->run();
                    t->release();
                },
                &task);
        }
        // The layer is told of one worker whatever the job system really has.
        uint32_t getWorkerCount() const override { return 1; }
        void Wait() { m_Fence.Complete(); }

      private:
        JobFence m_Fence;
    };

    // State shared by all the static methods. The scenes are held by pointer, so a PhysicsScene
    // keeps its address while others are added or erased.
    struct PhysicsStatics
    {
        std::map<int, std::unique_ptr<PhysicsScene>> scenes;
        int defaultHandle = -1;
        // Counts up and is not set back by CleanupModule, so a handle kept from before a cleanup
        // finds no scene rather than a newer one.
        int nextHandle = 0;
        bool initialized = false;
        PhysicsJobDispatcher dispatcher;
        // Game object instance ID to the number of watch requests still held for it;
        // SetColliderWatch erases an entry when its count reaches zero.
        std::unordered_map<int32_t, int> colliderWatch;
        // For this and the other system indices, -1 means not registered; the mask helpers turn it
        // into no bit at all, since shifting by a negative count is undefined.
        int32_t colliderS = -1;
        int32_t colliderTR = -1;
        int32_t bodyT = -1;
        int32_t bodyR = -1;
        // Changes written by an animator that moves with the physics steps.
        int32_t bodyAnimation = -1;
        int32_t colliderHierarchy = -1;
        int32_t bodyHierarchy = -1;
    };

    PhysicsStatics& PhysicsModuleStatics()
    {
        // Built on first use, so code that runs during static initialization in another
        // translation unit can reach it already constructed.
        static PhysicsStatics s_Statics;
        return s_Statics;
    }

    int PhysicsLayerOf(const p3::FilterData& data)
    {
        // The layer is the position of the lowest set bit: a word0 of 0x100 gives 8. Zero has no
        // set bit and counts as layer 0, where countr_zero would return the full bit width.
        return data.word0 != 0 ? std::countr_zero(data.word0) : 0;
    }

    // A scene's world takes the settings of the physics manager loaded when the world is
    // made, not of the one (if any) loaded when its handle was.
    p3::SceneDesc CurrentSceneDesc()
    {
        // PhysicsScene receives this function itself, not its result, which is how the settings
        // come to be read as late as the making of the world.
        p3::SceneDesc desc;
        // Without a manager the description keeps its own default values, but the dispatcher and
        // the filter below are set either way.
        if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        {
            const Vector3f& g = manager->GetGravity();
            desc.gravity = p3::Vec3{g.x, g.y, g.z};
            desc.solverIterations = uint32_t(manager->GetDefaultSolverIterations());
            desc.kinematicKinematicPairs =
                (manager->GetContactPairsMode() & PhysicsManager::kKinematicKinematicPairs) != 0;
            desc.kinematicStaticPairs = (manager->GetContactPairsMode() & PhysicsManager::kKinematicStaticPairs) != 0;
            // A stored friction type is a plain integer and may be outside the enum; such a value
            // becomes Patch instead of being cast to an enumerator that does not exist.
            const int friction = manager->GetFrictionType();
            desc.frictionType =
                friction >= int(p3::FrictionType::Patch) && friction <= int(p3::FrictionType::TwoDirectional)
                    ? p3::FrictionType(friction)
                    : p3::FrictionType::Patch;
        }
        desc.dispatcher = &PhysicsModuleStatics().dispatcher;
        desc.filter = &PhysicsManager::FilterPair;
        return desc;
    }

    std::unique_ptr<PhysicsScene> MakePhysicsScene(int handle)
    {
        return std::make_unique<PhysicsScene>(handle, &CurrentSceneDesc);
    }

    // The change systems' bits that the write-back's own transform writes raise.
    uint64_t PhysicsWatchMask()
    {
        // With the four indices at 0, 1, 2 and 3 the mask is binary 1111, or 15. The bodyAnimation
        // bit is left out on purpose of the mask's use: the write-back does not raise it, so
        // consuming with this mask does not ask for animator changes.
        uint64_t mask = 0;
        for (int32_t index : {PhysicsModuleStatics().colliderS, PhysicsModuleStatics().colliderTR,
                              PhysicsModuleStatics().bodyT, PhysicsModuleStatics().bodyR})
            if (index >= 0)
                mask |= uint64_t(1) << index;
        return mask;
    }

    uint64_t PhysicsSystemBit(int32_t index)
    {
        return index >= 0 ? uint64_t(1) << index : 0;
    }

    uint64_t BodyWatchMask()
    {
        // Unlike PhysicsWatchMask this includes the animation bit and leaves out the colliders: it
        // covers what can give a body a new pose from outside the simulation.
        const PhysicsStatics& s = PhysicsModuleStatics();
        return PhysicsSystemBit(s.bodyT) | PhysicsSystemBit(s.bodyR) | PhysicsSystemBit(s.bodyAnimation);
    }

    // Called right after physics itself has written transforms. Were these changes left queued,
    // the next SyncTransforms would take them for moves by a script and put the bodies at poses
    // that came from physics in the first place.
    void ConsumePhysicsWatchedChanges()
    {
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        if (dispatch == nullptr)
            return;
        const uint64_t mask = PhysicsWatchMask();
        if (!dispatch->MayHaveChanges(mask))
            return;
        dynamic_array<TransformAccess> accesses;
        dynamic_array<uint64_t> masks;
        // Fetching is what takes the changes off the queue; both result arrays are thrown away.
        dispatch->GetChangedTransformsWithIndices(mask, accesses, masks);
    }

    void SetPhysicsWatchInterest(Transform& transform, int32_t index, bool on)
    {
        SetTransformSystemInterest(TransformChangeDispatch::Get(), transform, index, on);
    }

    void SetPhysicsHierarchyInterest(Transform& transform, int32_t index, bool on)
    {
        SetTransformSystemInterest(TransformHierarchyChangeDispatch::Get(), transform, index, on);
    }

    GameObject* PhysicsGameObjectOf(const TransformAccess& access)
    {
        // A slot in the hierarchy can hold no transform, so callers must expect null and skip the
        // entry.
        Transform* transform = access.hierarchy->transforms[access.index];
        return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }

    // Re-parented colliders go to the body that owns them now (or back to a static actor). A
    // collider made again already stands where its transform is: the move that the re-parenting
    // itself reported is dropped for the collider systems.
    void OnColliderHierarchyChanged(const TransformAccess* accesses, size_t count)
    {
        // Just the two collider bits are cleared below. Body bits on the same transform stay set,
        // so a body that was re-parented along with its collider is still synced.
        const PhysicsStatics& s = PhysicsModuleStatics();
        const uint64_t colliderMask = PhysicsSystemBit(s.colliderS) | PhysicsSystemBit(s.colliderTR);
        for (size_t i = 0; i < count; ++i)
            if (GameObject* go = PhysicsGameObjectOf(accesses[i]))
                for (int c = 0; c < go->GetComponentCount(); ++c)
                    if (Collider* collider = dynamic_kolvi_object_cast<Collider>(go->GetComponentPtrAtIndex(c)))
                        if (collider->RecreateIfRigidbodyChanged())
                            accesses[i].hierarchy->changedMasks[accesses[i].index] &= ~colliderMask;
    }

    // Re-parented bodies take their place in the depth lists again, so that the write-back
    // still reaches parents before children.
    void OnRigidbodyHierarchyChanged(const TransformAccess* accesses, size_t count)
    {
        // The lists are also read by ForEachInterpolatedRigidbody, which trusts all but the last
        // of them to be in parent-first order.
        for (size_t i = 0; i < count; ++i)
            if (GameObject* go = PhysicsGameObjectOf(accesses[i]))
                if (Rigidbody* body = go->QueryComponent<Rigidbody>())
                    body->UpdateDepthListMembership();
    }
} // namespace

PhysicsManager* GetPhysicsManagerPtr()
{
    // Null when no manager is loaded. The callers here handle that: scene descriptions fall back
    // to defaults, the filter skips the layer test, and automatic syncing counts as on.
    return static_cast<PhysicsManager*>(GetManagerFromContextOfType(kPhysicsManager, TypeOf<PhysicsManager>()));
}

PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_LayerCollisionMatrix(label)
{
    // One 32-bit row per layer, so the matrix can be read before Reset or a load has filled it.
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
}

PhysicsManager::~PhysicsManager() = default;

void PhysicsManager::Reset()
{
    Super::Reset();
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_DefaultMaterial = 0;
    m_BounceThreshold = 2.0f;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitBackfaces = false;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_ClothInterCollisionDistance = 0.1f;
    m_ClothInterCollisionStiffness = 0.2f;
    m_ContactsGeneration = 1;
    // Clearing first makes the resize fill each row anew, so no row keeps an earlier setting.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    m_AutoSimulation = true;
    m_AutoSyncTransforms = 0;
    m_ReuseCollisionCallbacks = false;
    m_ClothInterCollisionSettingsToggle = false;
    m_ClothGravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_ContactPairsMode = 0;
    m_BroadphaseType = 0;
    m_WorldBoundsCenter = Vector3f(0.0f, 0.0f, 0.0f);
    m_WorldBoundsExtent = Vector3f(250.0f, 250.0f, 250.0f);
    m_WorldSubdivisions = 8;
    m_FrictionType = 0;
    m_EnableEnhancedDeterminism = false;
    m_EnableUnifiedHeightmaps = true;
}

namespace
{
    // Other writers of the settings' stored tree mark the cloth toggle with this bit; readers
    // comparing trees expect it there.
    constexpr TransferMetaFlags kClothToggleMetaFlags = TransferMetaFlags(1u << 23);
} // namespace

template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    // The order of the transfers and the Align calls is the stored layout. A reader without field
    // names relies on it, so fields cannot be moved, added or dropped without regard to data
    // already written.
    Super::Transfer(transfer);
    transfer.SetVersion(13);
    // Only the checked reader knows the stored version; each older one stored a few fields
    // under other names or meanings.
    const bool checked = transfer.IsSafeBinaryRead();
    // This has to come before the field's own transfer further down, which overwrites it when the
    // stored data has a value.
    if (checked && transfer.StoredVersionAtMost(7))
        m_AutoSyncTransforms = 1; // on for data from before the setting, unless it says otherwise
    {
        MathTransfer::Vector3 proxy{m_Gravity};
        transfer.Transfer(proxy, "m_Gravity");
    }
    {
        PhysicMaterialReference proxy{m_DefaultMaterial};
        transfer.Transfer(proxy, "m_DefaultMaterial");
    }
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    // Reading goes through a local so that a bad value does not reach the member. The setter is
    // called just when the value differs; a stored NaN always differs, so it reaches the setter
    // and is refused there.
    if (transfer.IsReading())
    {
        // A stored offset goes through the setter: one that is not positive is refused with
        // its error and the offset in use stays.
        float offset = m_DefaultContactOffset;
        transfer.Transfer(offset, "m_DefaultContactOffset");
        if (offset != m_DefaultContactOffset)
            SetDefaultContactOffset(offset);
    }
    else
        transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
    transfer.Transfer(m_DefaultSolverIterations, "m_DefaultSolverIterations");
    transfer.Transfer(m_DefaultSolverVelocityIterations, "m_DefaultSolverVelocityIterations");
    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    // The old name is tied to stored version 1 alone; later data is looked up under the current
    // name.
    transfer.Transfer(m_QueriesHitTriggers,
                      checked && transfer.StoredVersionEquals(1) ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_ClothInterCollisionDistance, "m_ClothInterCollisionDistance");
    transfer.Transfer(m_ClothInterCollisionStiffness, "m_ClothInterCollisionStiffness");
    // Version 3 stored a bool where there is now a number: true becomes 1 and false becomes 0.
    // Other versions read the number directly.
    if (checked && transfer.StoredVersionEquals(3))
    {
        bool persistentManifolds = false;
        transfer.Transfer(persistentManifolds, "m_EnablePCM");
        m_ContactsGeneration = persistentManifolds ? 1 : 0;
    }
    else
        transfer.Transfer(m_ContactsGeneration, "m_ContactsGeneration");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kHideInEditorMask | kAlignBytesFlag);
    transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    // The member is transferred under the type name bool, so the stored tree describes it as a
    // bool whatever type the member has.
    transfer.TransferWithTypeString(m_AutoSyncTransforms, "m_AutoSyncTransforms", CommonString(bool));
    transfer.Transfer(m_ReuseCollisionCallbacks, "m_ReuseCollisionCallbacks");
    transfer.Transfer(m_ClothInterCollisionSettingsToggle, "m_ClothInterCollisionSettingsToggle",
                      kClothToggleMetaFlags);
    transfer.Align();
    {
        MathTransfer::Vector3 proxy{m_ClothGravity};
        transfer.Transfer(proxy, "m_ClothGravity");
    }
    transfer.Transfer(m_ContactPairsMode, "m_ContactPairsMode");
    transfer.Transfer(m_BroadphaseType, "m_BroadphaseType");
    {
        WorldBoundsProxy proxy{m_WorldBoundsCenter, m_WorldBoundsExtent};
        transfer.Transfer(proxy, "m_WorldBounds");
    }
    transfer.Transfer(m_WorldSubdivisions, "m_WorldSubdivisions");
    transfer.Transfer(m_FrictionType, "m_FrictionType");
    transfer.Transfer(m_EnableEnhancedDeterminism, "m_EnableEnhancedDeterminism");
    transfer.Transfer(m_EnableUnifiedHeightmaps, "m_EnableUnifiedHeightmaps");
    transfer.Align();
    // Three cases by stored version: up to 10 the field is not read and 7 is used, 11 and 12 are
    // read under the older spelling, and 13 is read under the current one. Correcting the older
    // spelling here would lose the value in data of those two versions.
    if (checked && transfer.StoredVersionAtMost(10))
        m_DefaultMaxAngularSpeed = 7.0f; // the limit bodies had before the field existed
    else
        transfer.Transfer(m_DefaultMaxAngularSpeed, checked && transfer.StoredVersionAtMost(12)
                                                        ? "m_DefaultMaxAngluarSpeed"
                                                        : "m_DefaultMaxAngularSpeed");
}

void PhysicsManager::InitializeFieldRenames()
{
    // These old names hold whatever the stored version is, unlike the ones chosen by version in
    // Transfer. Two of them lead to the same velocity iteration field.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterFieldRename("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
}

void PhysicsManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Brings the matrix into full shape before anything looks up a layer in it, since loaded data
    // may hold a different number of rows.
    LayerCollisionMatrix::Complete(m_LayerCollisionMatrix);
    // Values outside the range are pulled to its nearest end: 0 becomes 1 and 300 becomes 255.
    m_DefaultSolverIterations = std::clamp(m_DefaultSolverIterations, 1, 255);
    m_DefaultSolverVelocityIterations = std::clamp(m_DefaultSolverVelocityIterations, 1, 255);
    // Written as a negated comparison so that NaN, which fails every comparison, is caught as
    // well; infinity passes that half and is caught by isfinite.
    if (!(m_DefaultContactOffset > 0.0f) || !std::isfinite(m_DefaultContactOffset))
    {
        ErrorString("The default contact offset must be greater than zero");
        m_DefaultContactOffset = 0.01f;
    }
    // One bad component replaces the whole vector, not just that component.
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y) || !std::isfinite(m_Gravity.z))
        m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
}

void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Repair comes before ApplyToScenes, so that worlds already made do not receive a gravity that
    // is not finite.
    CheckConsistency();
    ApplyToScenes();
}

// Pushes gravity, the bounce threshold and the still pairs into worlds that exist. Solver
// iterations and the friction type are not among them: they go in through CurrentSceneDesc, so a
// change to those shows in worlds made afterwards.
void PhysicsManager::ApplyToScenes()
{
    // Scenes made before the settings were loaded (the default one among them) take the
    // pairs they ask for too.
    // A world not made yet takes them when it is made.
    for (auto& [handle, scene] : PhysicsModuleStatics().scenes)
    {
        if (!scene->HasKitScene())
            continue;
        scene->GetKitScene().setGravity(p3::Vec3{m_Gravity.x, m_Gravity.y, m_Gravity.z});
        scene->GetKitScene().setBounceThresholdVelocity(m_BounceThreshold);
        scene->GetKitScene().setStillPairs((m_ContactPairsMode & kKinematicKinematicPairs) != 0,
                                           (m_ContactPairsMode & kKinematicStaticPairs) != 0);
    }
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // A refused vector leaves the old gravity in place and no scene is touched.
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y) || !std::isfinite(gravity.z))
    {
        ErrorString("Gravity must be a finite vector.");
        return;
    }
    m_Gravity = gravity;
    ApplyToScenes();
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    // Both this setter and CheckConsistency refuse the same values, but here the offset in use
    // stays, while there it is replaced by 0.01.
    if (!(value > 0.0f) || !std::isfinite(value))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = value;
}

bool PhysicsManager::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    // An invalid layer reports an error and answers false, meaning not ignored, so FilterPair goes
    // on to its next test for such a pair.
    if (!LayerCollisionMatrix::AreLayers(layerA, layerB))
    {
        ErrorStringFormat("layer numbers must be between 0 and %d", kLayerCount - 1);
        return false;
    }
    return LayerCollisionMatrix::Ignores(m_LayerCollisionMatrix, layerA, layerB);
}

void PhysicsManager::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    if (!LayerCollisionMatrix::AreLayers(layerA, layerB))
    {
        ErrorStringFormat("layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    // FilterPair reads the matrix through the manager at each call, so the new value counts from
    // here on. Setting the same filter again is the notice given to worlds already made; the
    // others get the filter from their description.
    LayerCollisionMatrix::SetIgnore(m_LayerCollisionMatrix, layerA, layerB, ignore);
    for (auto& [handle, scene] : PhysicsModuleStatics().scenes)
        if (scene->HasKitScene())
            scene->GetKitScene().setFilterShader(&PhysicsManager::FilterPair);
}

// --- Module-wide ---

void PhysicsManager::InitializeModule()
{
    PhysicsStatics& s = PhysicsModuleStatics();
    // A second call does nothing, which keeps the systems and callbacks from being registered
    // twice.
    if (s.initialized)
        return;
    // The handle is stored before the systems are registered, so there is a default scene to fall
    // back on by the time changes can arrive.
    s.defaultHandle = CreatePhysicsScene();
    TransformChangeDispatch::CreateInstance();
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    const auto bit = [](TransformChangeKind kind) { return TransformChangeKindBit(kind); };
    // Scale has a system of its own because SyncTransforms tells colliders separately whether they
    // moved or were scaled. Position and rotation of a body are split for a similar reason: a
    // change of one alone must not overwrite the other.
    s.colliderS = dispatch->RegisterSystem("gColliderChangeHandle_S", bit(kChangeScale));
    s.colliderTR = dispatch->RegisterSystem("gColliderChangeHandle_TR", bit(kChangePosition) | bit(kChangeRotation));
    s.bodyT = dispatch->RegisterSystem("gBodyChangeHandleT", bit(kChangePosition));
    s.bodyR = dispatch->RegisterSystem("gBodyChangeHandleR", bit(kChangeRotation));
    s.bodyAnimation = dispatch->RegisterSystem("gBodyPhysisAnimationHandle", bit(kChangePhysicsAnimation));
    TransformHierarchyChangeDispatch::CreateInstance();
    // The hierarchy systems are given callbacks, while the change systems above are polled by mask
    // in SyncTransforms.
    if (TransformHierarchyChangeDispatch* hierarchy = TransformHierarchyChangeDispatch::Get())
    {
        s.colliderHierarchy = hierarchy->RegisterSystem("gColliderHierarchyChangeHandle", kHierarchyParentChanged,
                                                        &OnColliderHierarchyChanged);
        s.bodyHierarchy = hierarchy->RegisterSystem("gRigidbodyHierarchyChangeHandle", kHierarchyParentChanged,
                                                    &OnRigidbodyHierarchyChanged);
    }
    GlobalCallbacks::Get().afterUnloadScenesAndUnusedObjects.Register(&PhysicsManager::RecreateEmptyScenes);
    // The reused script objects of the contact reports belong to the script domain: kept over
    // its unload they would name objects of a domain that is gone.
    GlobalCallbacks::Get().beforeDomainUnload.Register(&ReleaseCachedManagedObjects);
    // Set last, so SyncTransforms and TakeBodyTransformChange do nothing until all indices are in
    // place.
    s.initialized = true;
}

void PhysicsManager::CleanupModule()
{
    PhysicsStatics& s = PhysicsModuleStatics();
    if (!s.initialized)
        return;
    // Cleared first, so that syncing is already off while bodies are being released below, and so
    // that a second cleanup returns at once.
    s.initialized = false;
    GlobalCallbacks::Get().afterUnloadScenesAndUnusedObjects.Unregister(&PhysicsManager::RecreateEmptyScenes);
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ReleaseCachedManagedObjects);
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        for (int32_t* index : {&s.colliderS, &s.colliderTR, &s.bodyT, &s.bodyR, &s.bodyAnimation})
            dispatch->UnregisterSystem(*index);
    if (TransformHierarchyChangeDispatch* hierarchy = TransformHierarchyChangeDispatch::Get())
        for (int32_t* index : {&s.colliderHierarchy, &s.bodyHierarchy})
            hierarchy->UnregisterSystem(*index);
    // The watch counts go with the systems they stood for. In the loop below each depth list is
    // copied before it is walked, because releasing an actor may change the list the body is in.
    s.colliderWatch.clear();
    // Bodies still alive let go of their actors before their worlds go.
    for (auto& [handle, scene] : s.scenes)
        for (const std::vector<Rigidbody*>& list : scene->GetBodiesByDepth())
            for (Rigidbody* body : std::vector<Rigidbody*>(list))
                body->ReleaseActor(false);
    // Comes after the release loop, since a body must not be left holding an actor of a destroyed
    // world.
    s.scenes.clear();
    s.defaultHandle = -1;
}

bool PhysicsManager::IsInitialized()
{
    return PhysicsModuleStatics().initialized;
}

int PhysicsManager::CreatePhysicsScene()
{
    PhysicsStatics& s = PhysicsModuleStatics();
    // Starting from 0, the first scenes get 0, 1, 2 and so on. Handles are never negative in
    // normal use, which leaves -1 free to mean no scene.
    const int handle = s.nextHandle++;
    // This makes just the record; its world waits for the first use.
    s.scenes.emplace(handle, MakePhysicsScene(handle));
    return handle;
}

void PhysicsManager::RecreateEmptyScenes()
{
    // Nothing points at a scene without actors (bodies and colliders forget theirs when their
    // actors go), so the whole record is made anew under its handle; its world is made when
    // something first uses it, from the settings then. A record whose world was never made
    // has nothing to renew.
    for (auto& [handle, scene] : PhysicsModuleStatics().scenes)
        if (scene->HasKitScene() && scene->HasNoActors() && !scene->IsSimulating())
            scene = MakePhysicsScene(handle);
}

void PhysicsManager::DestroyPhysicsScene(int handle)
{
    PhysicsStatics& s = PhysicsModuleStatics();
    // While the module is initialized the default scene cannot be destroyed, because
    // GetSceneOfGameObject falls back on it.
    if (handle == s.defaultHandle && s.initialized)
        return;
    // Erasing an unknown handle has no effect.
    s.scenes.erase(handle);
}

int PhysicsManager::GetDefaultPhysicsSceneHandle()
{
    return PhysicsModuleStatics().defaultHandle;
}

bool PhysicsManager::IsDefaultPhysicsScene(int handle)
{
    return handle == PhysicsModuleStatics().defaultHandle;
}

PhysicsScene* PhysicsManager::GetPhysicsScene(int handle)
{
    // A lookup with find, not the index operator, which would insert an empty entry for an unknown
    // handle.
    auto found = PhysicsModuleStatics().scenes.find(handle);
    return found != PhysicsModuleStatics().scenes.end() ? found->second.get() : nullptr;
}

bool PhysicsManager::HasPhysicsScene(const PhysicsScene* scene)
{
    // Compares addresses and never reads through the argument, so it can be asked about a pointer
    // whose scene may be gone. RecreateEmptyScenes replaces records under the same handle, which
    // makes such pointers possible.
    if (scene == nullptr)
        return false;
    for (const auto& [handle, own] : PhysicsModuleStatics().scenes)
        if (own.get() == scene)
            return true;
    return false;
}

PhysicsScene* PhysicsManager::GetDefaultPhysicsScene()
{
    return GetPhysicsScene(PhysicsModuleStatics().defaultHandle);
}

PhysicsScene* PhysicsManager::GetSceneOfGameObject(const GameObject& gameObject)
{
    // All bits set stands for an object in no scene. From there each failed step, be it no scene
    // manager, no loaded scene or no physics scene of its own, ends at the default scene, which is
    // itself null when the module is not initialized.
    const uint64_t sceneHandle = gameObject.GetSceneHandle();
    if (sceneHandle != ~uint64_t(0))
        if (RuntimeSceneManager* manager = GetSceneManagerPtr())
            if (KolviScene* scene = manager->GetSceneByHandle(int(sceneHandle)))
                if (PhysicsScene* own = GetPhysicsScene(scene->GetPhysicsScene3D()))
                    return own;
    return GetDefaultPhysicsScene();
}

void PhysicsManager::Simulate(int handle, float step)
{
    PhysicsScene* scene = GetPhysicsScene(handle);
    // Each check refuses the step with a warning before anything has changed, so a refused call
    // leaves transforms and bodies as they were.
    if (scene == nullptr)
    {
        WarningString("Physics.Simulate(...) was called with an invalid scene handle therefore the simulation was "
                      "not run.");
        return;
    }
    // Zero is refused along with negative steps, and isfinite covers NaN, which the comparison
    // alone would let through.
    if (!std::isfinite(step) || step <= 0.0f)
    {
        WarningString("Physics.Simulate(...) was called with a negative time. This is not supported therefore the "
                      "simulation was not run.");
        return;
    }
    // The flag stays set until the events have been sent, so this catches a nested call from a
    // contact or trigger callback.
    if (scene->IsSimulating())
    {
        WarningString("Physics.Simulate(...) was called from a physics callback. This is not supported as it can "
                      "cause many side effects therefore the simulation was not run.");
        return;
    }
    PendingColliderReport::LogAndUnlinkAll();
    // Runs before the test for actors and before previous poses are captured, so that the step
    // starts from where scripts last put the transforms.
    SyncTransforms();
    // Kinematic bodies count as the dynamic ones they are: a scene of them alone still steps,
    // so bodies moved by MovePosition get their transforms written back.
    if (scene->HasNoActors())
        return;
    p3::Scene& kit = scene->GetKitScene();
    scene->SetSimulating(true);
    const TimeManager* time = GetTimeManagerPtr();
    // InterpolateBodies measures its elapsed time from these two values. Without a time manager
    // the step is recorded at time 0.
    scene->SetLastStep(time != nullptr ? time->GetFixedTime() : 0.0, step);
    // Must lie between the sync and the simulation: earlier it would miss moves made by scripts,
    // later it would hold the new pose instead of the previous one.
    for (const std::vector<Rigidbody*>& list : scene->GetBodiesByDepth())
        for (Rigidbody* body : list)
            if (body->GetInterpolation() != 0)
                body->CapturePreviousPose();
    // Results may be fetched only once the dispatched jobs are done, hence the wait. If the world
    // declines the step, both are skipped, but the write-back and the events below still run.
    if (kit.simulate(step))
    {
        PhysicsModuleStatics().dispatcher.Wait();
        kit.fetchResults();
    }
    // Poses are written before events are sent, so a callback that reads a transform sees where
    // the step left it.
    for (const std::vector<Rigidbody*>& list : scene->GetBodiesByDepth())
        for (Rigidbody* body : list)
            body->WritePoseToTransform();
    // Has to come before the events: a transform moved by a callback is a real change and must
    // stay queued for the next sync.
    ConsumePhysicsWatchedChanges();
    // The step's messages are still part of it: a script's step from one of them is refused.
    scene->ProcessSimulationEvents();
    scene->SetSimulating(false);
}

void PhysicsManager::SyncTransforms()
{
    PhysicsStatics& s = PhysicsModuleStatics();
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    if (!s.initialized || dispatch == nullptr)
        return;
    const uint64_t bodyMask = BodyWatchMask();
    const uint64_t colliderMask = PhysicsSystemBit(s.colliderS) | PhysicsSystemBit(s.colliderTR);
    // This cheap test keeps frequent calls affordable when nothing has moved.
    if (!dispatch->MayHaveChanges(bodyMask | colliderMask))
        return;
    dynamic_array<TransformAccess> accesses;
    dynamic_array<uint64_t> masks;
    // Bodies are taken before colliders, so colliders handle their change when the body they may
    // belong to already has its new pose.
    dispatch->GetChangedTransformsWithIndices(bodyMask, accesses, masks);
    for (size_t i = 0; i < accesses.size(); ++i)
    {
        Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        Rigidbody* body = transform->GetGameObject().QueryComponent<Rigidbody>();
        if (body == nullptr)
            continue;
        // An animator stepping with the physics moves a kinematic body as its target, so the
        // body sweeps there over the step and pushes what it meets; every other write puts
        // the body there at once.
        const bool animated = (masks[i] & PhysicsSystemBit(s.bodyAnimation)) != 0;
        // Both conditions are needed to get a sweep: an animated kinematic body gives false here,
        // while an animated dynamic body or a scripted move gives true.
        const bool teleport = !(animated && body->GetIsKinematic());
        const bool moved = (masks[i] & PhysicsSystemBit(s.bodyT)) != 0;
        const bool turned = (masks[i] & PhysicsSystemBit(s.bodyR)) != 0;
        // A change of position alone leaves the body's rotation as simulated, and the reverse
        // holds for rotation. Both together, or an animation bit with neither, take the whole pose
        // from the transform.
        if (moved && !turned)
            body->SetPositionWithFlags(transform->GetPosition(), teleport, true);
        else if (turned && !moved)
            body->SetRotationWithFlags(transform->GetRotation(), teleport, true);
        else
            body->SetPoseFromTransform(teleport);
    }
    // The arrays are used again for the collider pass, so the body entries must go first.
    accesses.clear();
    masks.clear();
    dispatch->GetChangedTransformsWithIndices(colliderMask, accesses, masks);
    for (size_t i = 0; i < accesses.size(); ++i)
    {
        Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        const bool moved = s.colliderTR >= 0 && (masks[i] & (uint64_t(1) << s.colliderTR)) != 0;
        const bool scaled = s.colliderS >= 0 && (masks[i] & (uint64_t(1) << s.colliderS)) != 0;
        GameObject& go = transform->GetGameObject();
        // An object may carry several colliders, and each has to hear of the change, so the loop
        // does not stop at the first.
        for (int c = 0; c < go.GetComponentCount(); ++c)
            if (Collider* collider = dynamic_kolvi_object_cast<Collider>(go.GetComponentPtrAtIndex(c)))
                collider->HandleTransformChange(moved, scaled);
    }
}

bool PhysicsManager::TakeBodyTransformChange(Transform& transform)
{
    // Lets a caller claim a pending change of one body without a full sync. True means there was
    // one and it is now cleared, so the caller has to apply the transform itself or the move is
    // lost.
    if (!PhysicsModuleStatics().initialized)
        return false;
    const TransformAccess access = transform.GetTransformAccess();
    if (access.hierarchy == nullptr)
        return false;
    uint64_t& changed = access.hierarchy->changedMasks[access.index];
    // Collider bits are not in this mask, so a pending change for the object's colliders survives.
    const uint64_t mask = BodyWatchMask();
    if ((changed & mask) == 0)
        return false;
    // The record may stay queued with its combined mask set; the next walk drops it.
    changed &= ~mask;
    return true;
}

p3::PairAction PhysicsManager::FilterPair(const p3::FilterData& a, bool, const p3::FilterData& b, bool)
{
    // The flag on either side is enough here, hence the OR; the mesh test below uses AND because
    // both sides must be meshes. These bit tests come before the lookups that need the manager and
    // the colliders.
    if (((a.word2 | b.word2) & Collider::kCollisionsOff) != 0)
        return p3::PairAction::Kill;
    // Two triangle meshes can never touch in the library, so their pair is not kept at all.
    if ((a.word2 & b.word2 & Collider::kMeshLike) != 0)
        return p3::PairAction::Kill;
    // Without a loaded manager no layer pair is ignored, and the pair goes on to the test for
    // single colliders.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->GetIgnoreLayerCollision(PhysicsLayerOf(a), PhysicsLayerOf(b)))
        return p3::PairAction::Kill;
    if (IsCollisionIgnored(a, b))
        return p3::PairAction::Kill;
    return p3::PairAction::Collide;
}

bool PhysicsManager::IsCollisionIgnored(const p3::FilterData& a, const p3::FilterData& b)
{
    // Filter data may lead to no collider, in which case nothing is ignored. Only the first
    // collider is asked, so the answer has to be the same whichever way round the pair comes.
    const Collider* first = Collider::FromFilter(a);
    const Collider* second = Collider::FromFilter(b);
    return first != nullptr && second != nullptr && first->IsIgnoring(*second);
}

void PhysicsManager::SyncTransformsIfAuto()
{
    // With no manager loaded there is no setting to turn it off, so the sync runs.
    if (const PhysicsManager* manager = GetPhysicsManagerPtr(); manager == nullptr || manager->GetAutoSyncTransforms())
        SyncTransforms();
}

void PhysicsManager::SetColliderWatch(Transform& transform, bool on)
{
    PhysicsStatics& s = PhysicsModuleStatics();
    const int32_t id = transform.GetGameObjectInstanceID();
    // The index operator adds an unknown object with count 0, so the first request needs no
    // special case.
    int& count = s.colliderWatch[id];
    const int before = count;
    count = on ? count + 1 : std::max(0, count - 1);
    // Interest is switched just on the way between zero and nonzero. Two colliders on one object
    // go 0, 1, 2, which switches it on once; removing one gives 1 and changes nothing, and
    // removing the other switches it off. Turning off at 0 stays at 0.
    if ((before == 0) != (count == 0))
    {
        SetPhysicsWatchInterest(transform, s.colliderS, count != 0);
        SetPhysicsWatchInterest(transform, s.colliderTR, count != 0);
        SetPhysicsHierarchyInterest(transform, s.colliderHierarchy, count != 0);
    }
    // The count is a reference into the map, so it must not be used after this erase.
    if (count == 0)
        s.colliderWatch.erase(id);
}

void PhysicsManager::SetRigidbodyWatch(Transform& transform, bool on)
{
    // Not counted, unlike the collider watch: a single off call ends the watch however many on
    // calls came before.
    SetPhysicsWatchInterest(transform, PhysicsModuleStatics().bodyT, on);
    SetPhysicsWatchInterest(transform, PhysicsModuleStatics().bodyR, on);
    SetPhysicsWatchInterest(transform, PhysicsModuleStatics().bodyAnimation, on);
    SetPhysicsHierarchyInterest(transform, PhysicsModuleStatics().bodyHierarchy, on);
}

namespace
{
    int AncestorCount(const Rigidbody& body)
    {
        // A root has 0 ancestors and its grandchild 2. All parents count, whether or not they
        // carry a body.
        int count = 0;
        if (const Transform* transform = body.GetGameObject().QueryComponent<Transform>())
            for (const Transform* up = transform->GetParent(); up != nullptr; up = up->GetParent())
                ++count;
        return count;
    }

    // Neither the interpolation nor its reset syncs the transforms of a world that has no
    // interpolated body: with automatic sync off, a script's move then waits for the step.
    bool HasInterpolatedBody(const PhysicsScene& scene)
    {
        if (!scene.HasBodies())
            return false;
        for (const auto& list : scene.GetBodiesByDepth())
            for (const Rigidbody* body : list)
                if (body->GetInterpolation() != 0)
                    return true;
        return false;
    }

    // Parents before their children, so that a parent's pose does not carry a child off the
    // pose just given to it: the depth lists are in that order but for the last, which takes
    // every deeper body as it came.
    template <class F> void ForEachInterpolatedRigidbody(PhysicsScene& scene, F&& f)
    {
        if (!scene.HasBodies())
            return;
        // A body without an actor has no simulated pose to show, and a sleeping one is not moving,
        // so both are passed over.
        const auto wanted = [](const Rigidbody* body)
        { return body->GetInterpolation() != 0 && body->GetActor() != nullptr && !body->IsSleeping(); };
        const auto& lists = scene.GetBodiesByDepth();
        // Stops before the last list; writing the bound as d + 1 avoids the wraparound that size()
        // - 1 would have on an empty container.
        for (size_t d = 0; d + 1 < lists.size(); ++d)
            for (Rigidbody* body : lists[d])
                if (wanted(body))
                    f(*body);
        // Counts are computed once per body and kept beside it, so the sort does not walk up the
        // hierarchy at each comparison.
        std::vector<std::pair<int, Rigidbody*>> deep;
        for (Rigidbody* body : lists.back())
            if (wanted(body))
                deep.emplace_back(AncestorCount(*body), body);
        // Bodies with 7, 5 and 7 ancestors come out as 5, 7, 7; being stable, the sort keeps the
        // two equal ones in list order.
        std::stable_sort(deep.begin(), deep.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [count, body] : deep)
            f(*body);
    }
} // namespace

void PhysicsManager::InterpolateBodies()
{
    PhysicsScene* scene = GetDefaultPhysicsScene();
    // Works on the default scene alone. A step length of 0 means that no step has been recorded
    // yet, and it also must not reach the division below.
    if (scene == nullptr || scene->GetLastStepLength() <= 0.0f || !HasInterpolatedBody(*scene))
        return;
    // Moves by scripts have to be taken up before poses are written, or the interpolated pose
    // would overwrite them and the consume at the end would drop them.
    SyncTransforms();
    const TimeManager* time = GetTimeManagerPtr();
    const double elapsed = (time != nullptr ? time->GetCurTime() : 0.0) - scene->GetLastSimulationTime();
    // With a step of 0.02 s and 0.005 s elapsed the fraction is 0.25; with 0.03 s it would be 1.5
    // and is held at 1. The elapsed time is passed on beside it without the clamp, so a body can
    // still tell how far past the step it is.
    const float fraction = std::clamp(float(elapsed / scene->GetLastStepLength()), 0.0f, 1.0f);
    ForEachInterpolatedRigidbody(*scene, [&](Rigidbody& body) { body.InterpolateBody(fraction, float(elapsed)); });
    // The poses just written are for display; left queued, they would be fed back into the bodies
    // by the next sync.
    ConsumePhysicsWatchedChanges();
}

void PhysicsManager::ResetInterpolatedTransforms()
{
    PhysicsScene* scene = GetDefaultPhysicsScene();
    if (scene == nullptr || !HasInterpolatedBody(*scene))
        return;
    // The same order as in InterpolateBodies: sync, write, consume. Script moves are saved by the
    // first, and the reset's own writes are dropped by the last.
    SyncTransforms();
    ForEachInterpolatedRigidbody(*scene, [](Rigidbody& body) { body.ResetInterpolatedTransform(); });
    ConsumePhysicsWatchedChanges();
}
