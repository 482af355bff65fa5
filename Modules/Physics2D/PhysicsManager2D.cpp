/*
 * Owns the 2D physics scenes, steps them, and carries poses both ways between transforms and
 * solver bodies. Transform changes made outside the solver gather in the change dispatch until
 * SyncTransforms moves the bodies to match. Simulate syncs, steps one scene, writes the poses
 * back, drops the change marks its own writes left and then hands the contacts on for messages.
 * Interpolate runs between steps and writes in-between poses to transforms, not to bodies. Scenes,
 * dispatch handles and collider watch counts share one static, which InitializeModule has to fill
 * before transforms are watched or synced.
 */
#include "Modules/Physics2D/PhysicsManager2D.h"

#include "Modules/Physics2D/Physics2DScripting.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformSystemInterest.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

namespace
{
    // Dispatch handles start at -1, meaning not registered; Physics2DBit turns that into an empty
    // mask.
    struct Physics2DStatics
    {
        // Owns the scenes: erasing an entry destroys its scene, and pointers handed out by
        // GetPhysicsScene die with it.
        std::map<int, std::unique_ptr<PhysicsScene2D>> scenes;
        int defaultHandle = -1;
        // Only counts up, even across CleanupModule, so a stale handle finds no scene instead of a
        // newer one.
        int nextHandle = 0;
        bool initialized = false;
        // Watches per game object instance ID. Several colliders can sit on one object and share
        // its transform, so interest may end only with the last of them.
        std::unordered_map<int32_t, int> colliderWatch;
        // Bodies have one handle per kind of change, so the mask that comes back with a transform
        // tells SyncTransforms whether position, rotation or animation changed.
        int32_t bodyT = -1;
        int32_t bodyR = -1;
        int32_t bodyS = -1;
        int32_t bodyAnim = -1;
        int32_t colliderTRS = -1;
        int32_t bodyParent = -1;
        int32_t colliderParent = -1;
    };

    // Built on the first call, so it can be used whatever the order of static initialization.
    Physics2DStatics& Physics2DModuleStatics()
    {
        static Physics2DStatics s_Statics;
        return s_Statics;
    }

    // Index 3 gives 8; a negative index gives 0 and so drops out of any mask it is or-ed into. The
    // index must stay below 64.
    uint64_t Physics2DBit(int32_t index)
    {
        return index >= 0 ? uint64_t(1) << index : 0;
    }

    // Leaves the collider handle out, because SyncTransforms fetches body changes and collider
    // changes in two separate passes.
    uint64_t Physics2DBodyMask()
    {
        const Physics2DStatics& s = Physics2DModuleStatics();
        return Physics2DBit(s.bodyT) | Physics2DBit(s.bodyR) | Physics2DBit(s.bodyS) | Physics2DBit(s.bodyAnim);
    }

    void SetPhysics2DInterest(Transform& transform, int32_t index, bool on)
    {
        SetTransformSystemInterest(TransformChangeDispatch::Get(), transform, index, on);
    }

    void SetPhysics2DParentInterest(Transform& transform, int32_t index, bool on)
    {
        SetTransformSystemInterest(TransformHierarchyChangeDispatch::Get(), transform, index, on);
    }

    // Switches the four change kinds and the parent change together, so a body is either fully
    // watched or not at all.
    void SetRigidbodyWatch(Transform& transform, bool on)
    {
        const Physics2DStatics& s = Physics2DModuleStatics();
        for (int32_t index : {s.bodyT, s.bodyR, s.bodyS, s.bodyAnim})
            SetPhysics2DInterest(transform, index, on);
        SetPhysics2DParentInterest(transform, s.bodyParent, on);
    }

    // Re-parented bodies find their parent body and their depth list again; their
    // interpolation starts afresh.
    void OnRigidbodyParentChanged(const TransformAccess* accesses, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (Rigidbody2D* rb = go != nullptr ? go->QueryComponent<Rigidbody2D>() : nullptr)
            {
                rb->FindParentRigidbody(nullptr);
                rb->RelinkInScene();
                // Interpolate skips the body until the next Simulate has stored a fresh starting
                // pose; blending from a pose taken under the old parent would be wrong.
                rb->SetPoseValid(false);
            }
        }
    }

    // Re-parented colliders go to the body that owns them now.
    void OnColliderParentChanged(const TransformAccess* accesses, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (go == nullptr)
                continue;
            // One object can carry several colliders, so all its components are tried. Disabled
            // colliders and those not added to the manager are passed over.
            for (int c = 0; c < go->GetComponentCount(); ++c)
                if (Collider2D* collider = dynamic_kolvi_object_cast<Collider2D>(go->GetComponentPtrAtIndex(c)))
                    if (collider->GetEnabled() && collider->IsAddedToManager())
                        collider->ReattachToRigidbody();
        }
    }

    // Turn about z in radians. A quaternion and its negative are the same rotation, so flipping
    // the sign when w is negative keeps the result within -pi to pi. With z = 0.7071 and w =
    // -0.7071 this gives -pi/2, where the plain formula would give 3 * pi/2.
    float Physics2DAngleOf(const Quaternionf& q)
    {
        return q.w < 0.0f ? 2.0f * std::atan2(-q.z, -q.w) : 2.0f * std::atan2(q.z, q.w);
    }

    // Takes radians; a quaternion holds the half angle, so pi/2 gives z = w = 0.7071.
    Quaternionf Physics2DRotationAboutZ(float angle)
    {
        return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    }

    // The body's pose into its transform, keeping the transform's z and its tilt out of the
    // plane; a body that went non-finite is put back at the origin first.
    void WriteBodyToTransform(Rigidbody2D& rb, Transform& transform)
    {
        b2Body* body = rb.GetBody();
        if (!std::isfinite(body->GetPosition().x) || !std::isfinite(body->GetPosition().y) ||
            !std::isfinite(body->GetAngle()))
            rb.ResetBodyToOrigin();
        Vector3f position;
        Quaternionf rotation;
        transform.GetPositionAndRotation(position, rotation);
        // Same sign choice as in Physics2DAngleOf, so the angle taken from it next lies within -pi
        // to pi.
        if (rotation.w < 0.0f)
            rotation = Quaternionf(-rotation.x, -rotation.y, -rotation.z, -rotation.w);
        // Only the difference is turned, about the world's z axis, which is what preserves the
        // tilt: with the transform at 0.5 and the body at 0.8, turn is 0.3. The body's angle may
        // have run through full turns; an extra 2 * pi merely negates the quaternion, which is the
        // same rotation.
        const float turn = body->GetAngle() - 2.0f * std::atan2(rotation.z, rotation.w);
        const Vector3f newPosition(body->GetPosition().x, body->GetPosition().y, position.z);
        const Quaternionf newRotation = NormalizeSafe(Physics2DRotationAboutZ(turn) * rotation);
        transform.SetPositionAndRotation(newPosition, newRotation);
        // The current pose is what SyncTransforms compares a transform with, the latest pose is
        // what Interpolate blends toward and what the next step takes over as its previous pose.
        rb.CurrentPose() = Rigidbody2D::Pose{newPosition, newRotation};
        rb.LatestPose() = rb.CurrentPose();
    }

    // Without a body to move between steps the frame leaves the worlds as they are: a
    // transform moved by a script reaches its body at the next step or sync, as it does when
    // the frame has no step.
    bool AnyBodyInterpolates(const PhysicsScene2D& scene)
    {
        for (const std::vector<Rigidbody2D*>& list : scene.GetDepthLists())
            for (const Rigidbody2D* rb : list)
                if (rb->GetBodyType() != Rigidbody2D::BodyType::Static &&
                    rb->GetInterpolation() != Rigidbody2D::Interpolation::None)
                    return true;
        return false;
    }
} // namespace

namespace PhysicsManager2D
{
    void InitializeModule()
    {
        Physics2DStatics& s = Physics2DModuleStatics();
        // A second call must not register the systems and callbacks again or create another
        // default scene.
        if (s.initialized)
            return;
        TransformChangeDispatch::CreateInstance();
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        const auto bit = [](TransformChangeKind kind) { return TransformChangeKindBit(kind); };
        s.bodyT = dispatch->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_T", bit(kChangePosition));
        s.bodyR = dispatch->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_R", bit(kChangeRotation));
        s.bodyS = dispatch->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_S", bit(kChangeScale));
        s.bodyAnim =
            dispatch->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_Anim", bit(kChangePhysicsAnimation));
        // Colliders need one handle only: SyncTransforms reacts alike to a change of position,
        // rotation or scale.
        s.colliderTRS = dispatch->RegisterSystem("m_ColliderTransformChangeSystemHandle_TRS",
                                                 bit(kChangePosition) | bit(kChangeRotation) | bit(kChangeScale));
        TransformHierarchyChangeDispatch::CreateInstance();
        if (TransformHierarchyChangeDispatch* hierarchy = TransformHierarchyChangeDispatch::Get())
        {
            // Parent changes arrive through a callback per batch, unlike the pose changes above,
            // which wait until SyncTransforms or ConsumeTransformChanges fetches them.
            s.bodyParent = hierarchy->RegisterSystem("m_RigidbodyTransformChangeParentHierarchy",
                                                     kHierarchyParentChanged, &OnRigidbodyParentChanged);
            s.colliderParent = hierarchy->RegisterSystem("m_ColliderTransformChangeParentHierarchy",
                                                         kHierarchyParentChanged, &OnColliderParentChanged);
        }
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.afterUnloadScenesAndUnusedObjects.Register(&RebuildEmptyWorlds);
        callbacks.beforeDomainUnload.Register(&Physics2DScripting::ReleaseCachedScriptingObjects);
        s.initialized = true;
        s.defaultHandle = CreatePhysicsScene();
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            settings->PushToSolver();
    }

    void CleanupModule()
    {
        Physics2DStatics& s = Physics2DModuleStatics();
        if (!s.initialized)
            return;
        // Cleared first: from here SyncTransforms returns at once and DestroyPhysicsScene no
        // longer protects the default scene.
        s.initialized = false;
        Physics2DScripting::ReleaseCachedScriptingObjects();
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.afterUnloadScenesAndUnusedObjects.Unregister(&RebuildEmptyWorlds);
        callbacks.beforeDomainUnload.Unregister(&Physics2DScripting::ReleaseCachedScriptingObjects);
        if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
            for (int32_t* index : {&s.bodyT, &s.bodyR, &s.bodyS, &s.bodyAnim, &s.colliderTRS})
                dispatch->UnregisterSystem(*index);
        if (TransformHierarchyChangeDispatch* hierarchy = TransformHierarchyChangeDispatch::Get())
            for (int32_t* index : {&s.bodyParent, &s.colliderParent})
                hierarchy->UnregisterSystem(*index);
        // Emptied before the scenes go, so a collider unwatched from now on finds no count and
        // UnwatchColliderTransform leaves the unregistered handles alone.
        s.colliderWatch.clear();
        s.scenes.clear();
        s.defaultHandle = -1;
    }

    bool IsInitialized()
    {
        return Physics2DModuleStatics().initialized;
    }

    int CreatePhysicsScene()
    {
        Physics2DStatics& s = Physics2DModuleStatics();
        const int handle = s.nextHandle++;
        s.scenes.emplace(handle, std::make_unique<PhysicsScene2D>(handle));
        return handle;
    }

    void DestroyPhysicsScene(int handle)
    {
        Physics2DStatics& s = Physics2DModuleStatics();
        // The default scene is the fallback of GetSceneOfGameObject, so it stays for as long as
        // the module is initialized. An unknown handle erases nothing.
        if (handle == s.defaultHandle && s.initialized)
            return;
        s.scenes.erase(handle);
    }

    int GetDefaultPhysicsSceneHandle()
    {
        return Physics2DModuleStatics().defaultHandle;
    }

    // The scene stays owned by the statics; an unknown handle, such as the default's -1 before
    // initialization, gives null.
    PhysicsScene2D* GetPhysicsScene(int handle)
    {
        auto found = Physics2DModuleStatics().scenes.find(handle);
        return found != Physics2DModuleStatics().scenes.end() ? found->second.get() : nullptr;
    }

    PhysicsScene2D* GetDefaultPhysicsScene()
    {
        return GetPhysicsScene(Physics2DModuleStatics().defaultHandle);
    }

    // A handle with all bits set counts as no scene. That, a missing scene manager, an unknown
    // scene or one without a physics scene of its own each fall through to the default scene, so
    // the result is null only when there is no default either.
    PhysicsScene2D* GetSceneOfGameObject(const GameObject& gameObject)
    {
        const uint64_t sceneHandle = gameObject.GetSceneHandle();
        if (sceneHandle != ~uint64_t(0))
            if (RuntimeSceneManager* manager = GetSceneManagerPtr())
                if (KolviScene* scene = manager->GetSceneByHandle(int(sceneHandle)))
                    if (PhysicsScene2D* own = GetPhysicsScene(scene->GetPhysicsScene2D()))
                        return own;
        return GetDefaultPhysicsScene();
    }

    // Scenes that still hold something keep their world, since replacing it would take the solver
    // objects away from under them.
    void RebuildEmptyWorlds()
    {
        for (auto& [handle, scene] : Physics2DModuleStatics().scenes)
            if (scene->IsEmpty())
                scene->CreateWorld();
    }

    // False means the call was refused, for a bad step or because the scene is already simulating.
    // A missing or empty scene has nothing to step and counts as success.
    bool Simulate(int handle, float step)
    {
        // Comes before every check, so even a refused call brings the bodies up to date, and those
        // of other scenes too.
        SyncTransforms();
        PhysicsScene2D* scene = GetPhysicsScene(handle);
        if (scene == nullptr || scene->IsEmpty())
            return true;
        // Written as a negation to catch NaN: a comparison with NaN is false, so the negation is
        // true. Infinity fails the second test, and a step of 0 passes both.
        if (!(step >= 0.0f) || !std::isfinite(step))
        {
            WarningString("2D Physics Simulate(...) was called with a negative time.  This is not supported therefore "
                          "the simulation was not run.");
            return false;
        }
        if (scene->IsSimulating())
        {
            WarningString("2D Physics Simulate(...) was called from a physics callback.  This is not supported as it "
                          "can cause many side effects therefore the simulation was not run.");
            return false;
        }
        scene->SetSimulating(true);
        const TimeManager* time = GetTimeManagerPtr();
        // Interpolate measures its elapsed time and fraction from this time and step length.
        scene->SetLastStep(time != nullptr ? time->GetFixedTime() : 0.0, step);
        for (const std::vector<Rigidbody2D*>& list : scene->GetDepthLists())
            for (Rigidbody2D* rb : list)
            {
                if (!rb->GetSimulated())
                    continue;
                if (rb->GetInterpolation() != Rigidbody2D::Interpolation::None)
                {
                    // Has to happen before the step's results overwrite the latest pose: the end
                    // of the last step becomes the start of the next blend.
                    rb->PreviousPose() = rb->LatestPose();
                    rb->SetPoseValid(true);
                }
                else
                    rb->SetPoseValid(false);
            }
        const Physics2DSettings* settings = GetPhysics2DSettings();
        scene->StepWorld(settings != nullptr ? settings->GetVelocityIterations() : 8,
                         settings != nullptr ? settings->GetPositionIterations() : 3, step);
        // Parents first: a child that follows its transform reads its parent's new pose.
        for (const std::vector<Rigidbody2D*>& list : scene->GetDepthLists())
        {
            // The list's position in the container is its depth, with root bodies at 0. This
            // relies on the lists lying side by side in memory and on the loop taking them by
            // reference.
            const int depth = int(&list - &scene->GetDepthLists()[0]);
            // Walks a copy, so a change to the scene's list while poses are written cannot
            // invalidate the loop.
            for (Rigidbody2D* rb : std::vector<Rigidbody2D*>(list))
            {
                b2Body* body = rb->GetBody();
                Rigidbody2D* parent = rb->GetParentRigidbody();
                // A sleeping body without a parent has not moved and is skipped. Under a parent it
                // takes part even when asleep, because the parent's new pose may have carried its
                // transform along. Static bodies are not kept awake by the solver, so a nested one
                // is let in by its depth.
                const bool exchange =
                    rb->GetSimulated() && body != nullptr &&
                    (parent != nullptr || (depth > 0 && rb->GetBodyType() == Rigidbody2D::BodyType::Static) ||
                     body->IsAwake());
                if (exchange)
                {
                    Transform& transform = *rb->GetGameObject().QueryComponent<Transform>();
                    if (rb->GetBodyType() == Rigidbody2D::BodyType::Kinematic && parent != nullptr &&
                        !parent->IsSleeping())
                    {
                        // The parent moved it: the body follows its transform.
                        Vector3f position;
                        Quaternionf rotation;
                        transform.GetPositionAndRotation(position, rotation);
                        body->SetTransform(b2Vec2(position.x, position.y), Physics2DAngleOf(rotation));
                        body->SetAwake(true);
                        rb->CurrentPose() = Rigidbody2D::Pose{position, rotation};
                        rb->LatestPose() = rb->CurrentPose();
                    }
                    else
                        WriteBodyToTransform(*rb, transform);
                }
                rb->FinishMoveRotation();
            }
        }
        // The writes above marked the transforms as changed. Left in place, the next sync would
        // take them for outside moves and teleport the bodies. It comes before the messages so
        // that moves made by a message handler stay marked for the next sync.
        ConsumeTransformChanges();
        // The scene still counts as simulating: a message handler cannot step it again.
        scene->GetContacts().ProcessContacts(nullptr, IsPlaying());
        scene->SetSimulating(false);
        return true;
    }

    // Bodies go first and colliders second, so a collider handling its change finds its body
    // already moved. A transform watched for both turns up in both passes.
    void SyncTransforms()
    {
        Physics2DStatics& s = Physics2DModuleStatics();
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        if (!s.initialized || dispatch == nullptr)
            return;
        const uint64_t bodyMask = Physics2DBodyMask();
        if (!dispatch->MayHaveChanges(bodyMask | Physics2DBit(s.colliderTRS)))
            return;
        dynamic_array<TransformAccess> accesses(kMemTempAlloc);
        dynamic_array<uint64_t> masks(kMemTempAlloc);
        dispatch->GetChangedTransformsWithIndices(bodyMask, accesses, masks);
        for (size_t i = 0; i < accesses.size(); ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
                continue;
            Rigidbody2D* rb = transform->GetGameObject().QueryComponent<Rigidbody2D>();
            if (rb == nullptr || rb->GetBody() == nullptr)
                continue;
            b2Body* body = rb->GetBody();
            const bool p = (masks[i] & Physics2DBit(s.bodyT)) != 0;
            const bool r = (masks[i] & Physics2DBit(s.bodyR)) != 0;
            const bool animated = (masks[i] & Physics2DBit(s.bodyAnim)) != 0 && body->GetType() != b2_staticBody;
            // A change of scale or the animation mark alone moves no body; scale matters to the
            // collider pass below.
            if (!p && !r)
                continue;
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            bool moved = p;
            // An interpolated body's transform lags behind its solver pose, so a position within
            // 0.0001 of the last written one is no move. With 2.0 written, 2.00005 is ignored and
            // 2.001 teleports the body. Without this test the body could be pulled back to an
            // in-between pose.
            if (p && rb->IsPoseValid() && rb->GetInterpolation() == Rigidbody2D::Interpolation::Interpolate)
                moved = std::fabs(position.x - rb->CurrentPose().position.x) > 0.0001f ||
                        std::fabs(position.y - rb->CurrentPose().position.y) > 0.0001f;
            rb->CurrentPose() = Rigidbody2D::Pose{position, rotation};
            // A non-finite position must not reach the solver.
            if (!std::isfinite(position.x) || !std::isfinite(position.y))
                continue;
            // If only the rotation changed, the body keeps its own position, since the transform
            // may be showing an interpolated one.
            const b2Vec2 target = p ? b2Vec2(position.x, position.y) : body->GetPosition();
            bool teleported = false;
            if (r)
            {
                body->SetTransform(target, Physics2DAngleOf(rotation));
                teleported = true;
            }
            else if (moved)
            {
                body->SetTransform(target, body->GetAngle());
                teleported = true;
            }
            if (teleported)
                rb->RefreshAttachedColliders();
            // An animated body skips ResetPoses, so this pass leaves its previous and latest poses
            // alone; any other teleport resets them, so that Interpolate does not sweep the body
            // across the jump. Static bodies do not count as animated.
            if (!animated)
            {
                if (teleported)
                    rb->ResetPoses();
                if (r)
                    rb->FinishMoveRotation();
            }
        }
        accesses.clear();
        masks.clear();
        dispatch->GetChangedTransformsWithIndices(Physics2DBit(s.colliderTRS), accesses, masks);
        for (const TransformAccess& access : accesses)
        {
            Transform* transform = access.hierarchy->transforms[access.index];
            if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
                continue;
            GameObject& go = transform->GetGameObject();
            for (int c = 0; c < go.GetComponentCount(); ++c)
                if (Collider2D* collider = dynamic_kolvi_object_cast<Collider2D>(go.GetComponentPtrAtIndex(c)))
                    if (collider->GetEnabled())
                        collider->HandleTransformChange();
        }
    }

    // Without settings this does nothing; changes then wait for the next explicit sync or step.
    void AutoSyncTransforms()
    {
        if (const Physics2DSettings* settings = GetPhysics2DSettings();
            settings != nullptr && settings->GetAutoSyncTransforms())
            SyncTransforms();
    }

    void Interpolate()
    {
        PhysicsScene2D* scene = GetDefaultPhysicsScene();
        // The step length divides the elapsed time below, so a last step of 0, which Simulate
        // accepts, has to stop here. Only the default scene is interpolated.
        if (scene == nullptr || scene->IsEmpty() || scene->GetLastStepLength() < 1.1920929e-7f ||
            !AnyBodyInterpolates(*scene))
            return;
        // Outside moves must reach the bodies before the poses written below replace them in the
        // transforms.
        SyncTransforms();
        const TimeManager* time = GetTimeManagerPtr();
        // Subtracted as doubles, because two large, close times would lose their difference in
        // float. With the last step at 1.00, a length of 0.02 and the time now 1.015, elapsed is
        // 0.015 and fraction 0.75. Fraction is clamped, so a late frame holds the latest pose;
        // elapsed is not, so extrapolation runs on.
        const double elapsedD = (time != nullptr ? time->GetCurTime() : 0.0) - scene->GetLastStepTime();
        const float elapsed = float(elapsedD);
        const float fraction = std::clamp(float(elapsedD / scene->GetLastStepLength()), 0.0f, 1.0f);
        bool wrote = false;
        for (const std::vector<Rigidbody2D*>& list : scene->GetDepthLists())
            for (Rigidbody2D* rb : list)
            {
                if (!rb->GetSimulated() || rb->GetInterpolation() == Rigidbody2D::Interpolation::None ||
                    !rb->IsPoseValid() || rb->GetBody() == nullptr || !rb->GetBody()->IsAwake())
                    continue;
                const Rigidbody2D::Pose& previous = rb->PreviousPose();
                const Rigidbody2D::Pose& latest = rb->LatestPose();
                Rigidbody2D::Pose current;
                // The solver knows no z, so it is carried over from the stored pose.
                current.position.z = previous.position.z;
                if (rb->GetInterpolation() == Rigidbody2D::Interpolation::Interpolate)
                {
                    // Blends between the last two steps, so what is shown trails the solver: from
                    // x = 1 to x = 2 at fraction 0.75 gives 1.75.
                    current.position.x = fraction * latest.position.x + (1.0f - fraction) * previous.position.x;
                    current.position.y = fraction * latest.position.y + (1.0f - fraction) * previous.position.y;
                    current.rotation = Quaternionf::Slerp(previous.rotation, latest.rotation, fraction);
                }
                else
                {
                    // Extrapolation runs ahead of the latest step instead: x = 2 at velocity 3
                    // after 0.015 seconds gives 2.045.
                    const Vector2f v = rb->GetVelocity();
                    current.position.x = latest.position.x + elapsed * v.x;
                    current.position.y = latest.position.y + elapsed * v.y;
                    const float omega = rb->GetAngularVelocity();
                    // Angular velocity is in degrees per second and the factor is pi / 180: 90
                    // over 0.015 seconds is 1.35 degrees, about 0.0236 radians. Too slow a spin
                    // keeps the latest rotation as it is.
                    current.rotation = std::fabs(omega) > 0.00001f
                                           ? Physics2DRotationAboutZ(omega * 0.017453292f * elapsed) * latest.rotation
                                           : latest.rotation;
                }
                // Remembered so that SyncTransforms can tell this pose from one set by someone
                // else.
                rb->CurrentPose() = current;
                rb->GetGameObject().QueryComponent<Transform>()->SetPositionAndRotation(current.position,
                                                                                        current.rotation);
                wrote = true;
            }
        // Otherwise the next sync would feed the displayed poses back into the bodies.
        if (wrote)
            ConsumeTransformChanges();
    }

    void SetGravity(const Vector2f& gravity)
    {
        for (auto& [handle, scene] : Physics2DModuleStatics().scenes)
        {
            b2World* world = scene->GetWorld();
            if (world == nullptr)
                continue;
            world->SetGravity(b2Vec2(gravity.x, gravity.y));
            // With no pull there is nothing to set sleeping bodies moving, so they may stay
            // asleep.
            if (gravity.x == 0.0f && gravity.y == 0.0f)
                continue;
            // The solver does not move sleeping bodies, so they would ignore the new gravity until
            // something touched them. Bodies that gravity does not affect are left asleep.
            for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
                if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
                    body->SetAwake(true);
        }
    }

    void ClearContactsWhenNotPlaying(int handle)
    {
        const Physics2DSettings* settings = GetPhysics2DSettings();
        if (IsPlaying() || settings == nullptr || !settings->GetAutoSimulation())
            return;
        PhysicsScene2D* scene = GetPhysicsScene(handle);
        // A locked world is in the middle of a step and still using its contacts, so they cannot
        // be destroyed then.
        if (scene == nullptr || scene->GetWorld() == nullptr || scene->GetWorld()->IsLocked())
            return;
        scene->GetWorld()->GetContactManager().DestroyAllContacts();
    }

    // Interest is switched on by the first watch of a game object and off by the last unwatch:
    // with three colliders, the first call sets it and the third unwatch clears it. Each watch
    // therefore needs exactly one unwatch.
    void WatchColliderTransform(Transform& transform)
    {
        Physics2DStatics& s = Physics2DModuleStatics();
        int& count = s.colliderWatch[transform.GetGameObjectInstanceID()];
        if (count++ == 0)
        {
            SetPhysics2DInterest(transform, s.colliderTRS, true);
            SetPhysics2DParentInterest(transform, s.colliderParent, true);
        }
    }

    void UnwatchColliderTransform(Transform& transform)
    {
        Physics2DStatics& s = Physics2DModuleStatics();
        auto found = s.colliderWatch.find(transform.GetGameObjectInstanceID());
        // An unwatch without a watch is ignored, so the count cannot drop below zero.
        if (found == s.colliderWatch.end())
            return;
        if (--found->second <= 0)
        {
            s.colliderWatch.erase(found);
            SetPhysics2DInterest(transform, s.colliderTRS, false);
            SetPhysics2DParentInterest(transform, s.colliderParent, false);
        }
    }

    // No count is kept here, unlike for colliders: the call goes straight through to the interest
    // bits.
    void WatchRigidbodyTransform(Transform& transform)
    {
        SetRigidbodyWatch(transform, true);
    }

    void UnwatchRigidbodyTransform(Transform& transform)
    {
        SetRigidbodyWatch(transform, false);
    }

    // Fetching the changes is what clears them; the lists are dropped unread. This takes pending
    // outside moves as well, in all scenes, so SyncTransforms has to run first, as it does in
    // Simulate and Interpolate. Parent changes go through the other dispatch and are not affected.
    void ConsumeTransformChanges()
    {
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        if (dispatch == nullptr)
            return;
        const uint64_t mask = Physics2DBodyMask() | Physics2DBit(Physics2DModuleStatics().colliderTRS);
        if (!dispatch->MayHaveChanges(mask))
            return;
        dynamic_array<TransformAccess> accesses(kMemTempAlloc);
        dynamic_array<uint64_t> masks(kMemTempAlloc);
        dispatch->GetChangedTransformsWithIndices(mask, accesses, masks);
    }

    void ApplyParticleForces(const dynamic_array<ParticleCollisionForce>& forces)
    {
        for (const ParticleCollisionForce& push : forces)
        {
            Rigidbody2D* rb = dynamic_kolvi_object_cast<Rigidbody2D>(push.rigidbody);
            b2Body* body = rb != nullptr ? rb->GetBody() : nullptr;
            // Only dynamic bodies respond to forces, and a non-finite force would spoil the body's
            // velocity for good.
            if (body == nullptr || body->GetType() != b2_dynamicBody || !std::isfinite(push.force.x) ||
                !std::isfinite(push.force.y))
                continue;
            // Applied at the point of impact, so an off-centre push also turns the body; the last
            // argument wakes a sleeping one. The force takes effect at the next step.
            body->ApplyForce(b2Vec2(push.force.x, push.force.y), b2Vec2(push.position.x, push.position.y), true);
        }
    }

    int GetPhysicsSceneHandle(const GameObject& gameObject)
    {
        PhysicsScene2D* scene = GetSceneOfGameObject(gameObject);
        return scene != nullptr ? scene->GetHandle() : GetDefaultPhysicsSceneHandle();
    }

    GameObject* GetRaycastHitGameObject(const RaycastHit2D& hit)
    {
        // The hit holds an instance ID and not a pointer, so a collider destroyed since the query
        // gives null here.
        Collider2D* collider = dynamic_kolvi_object_cast<Collider2D>(Object::IDToPointer(hit.collider));
        if (collider == nullptr)
            return nullptr;
        // A collider under a body is part of that body: its messages go to the body's object.
        if (Rigidbody2D* body = collider->GetAttachedRigidbody(false))
            return body->GetGameObjectPtr();
        return collider->GetGameObjectPtr();
    }

    Vector2f GetRigidbodyVelocity(const Rigidbody2D& body)
    {
        return body.GetVelocity();
    }

    // False for static bodies as well as dynamic ones, so false does not mean that forces move the
    // body.
    bool IsRigidbodyKinematic(const Rigidbody2D& body)
    {
        return body.GetBodyType() == Rigidbody2D::BodyType::Kinematic;
    }
} // namespace PhysicsManager2D
