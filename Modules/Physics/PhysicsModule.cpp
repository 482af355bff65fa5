/*
 * Connects the 3D physics module to the engine: registers its classes, installs its steps in the
 * player loop, and publishes one service object through which engine code reaches scenes, rays,
 * particles and mesh cooking. The service and the steps keep almost no state of their own; they
 * resolve engine objects to a physics scene or component and pass the work to PhysicsManager,
 * PhysicsQuery or MeshCooking. Initialize and Cleanup bracket the module's life, and the step
 * table and service pointer are valid to use between them. The remaining functions give callers
 * plain-value access to body state, collider shapes, collider lists and settings.
 */
#include "Modules/Physics/PhysicsModule.h"

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/Collision.h"
#include "Modules/Physics/ControllerHitReport.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/TerrainClothStatics.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsBindings.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/WindManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <vector>

namespace
{
    // The module's answers to the engine.
    class ModulePhysicsService final : public PhysicsService
    {
      public:
        int CreateScene3D() override { return PhysicsManager::CreatePhysicsScene(); }
        void DestroyScene3D(int handle) override { PhysicsManager::DestroyPhysicsScene(handle); }
        int DefaultScene3D() override { return PhysicsManager::GetDefaultPhysicsSceneHandle(); }

        // Finds what the pointer hits in the physics scene the camera's game object belongs to, so
        // a camera in a scene with its own physics never picks objects from the default one. A
        // camera without a game object hits nothing.
        Object* Raycast3D(Object* cameraObject, const Ray& ray, float distance) override
        {
            Camera* camera = dynamic_kolvi_object_cast<Camera>(cameraObject);
            if (camera == nullptr || camera->GetGameObjectPtr() == nullptr)
                return nullptr;
            const PhysicsScene* scene = PhysicsManager::GetSceneOfGameObject(camera->GetGameObject());
            if (scene == nullptr)
                return nullptr;
            // Layer 2 ignores the pointer; triggers follow the settings.
            const uint32_t layerMask = camera->GetCullingMask() & camera->GetEventMask() & ~(1u << 2);
            // Both camera masks must contain a layer for it to be hit. With a culling mask of 0x27
            // and an event mask of all ones, 0x27 & ~0x4 gives 0x23: layers 0, 1 and 5 remain and
            // layer 2 drops out.
            RaycastHit hit;
            if (!PhysicsQuery::Raycast(scene->GetHandle(), ray.origin, ray.direction, hit, layerMask,
                                       QueryTriggerInteraction::UseGlobal, distance))
                return nullptr;
            return PhysicsQuery::GetHitGameObject(hit);
        }

        // Accepts a component, which stands for its game object, or a game object itself. A
        // component attached to nothing, like an object of another type, gets the default scene's
        // handle.
        int SceneHandle3D(Object* inSceneOf) override
        {
            Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(inSceneOf);
            GameObject* gameObject =
                component != nullptr ? component->GetGameObjectPtr() : dynamic_kolvi_object_cast<GameObject>(inSceneOf);
            return gameObject != nullptr ? PhysicsModule::GetPhysicsSceneForGameObject(*gameObject)
                                         : PhysicsManager::GetDefaultPhysicsSceneHandle();
        }

        void BatchParticleCollide(int sceneHandle, const float stepTimes[4], const ParticleCollisionBlock* blocks,
                                  int blockCount, int particleCount, const ParticleWorldCollision& settings,
                                  dynamic_array<ParticleCollisionRecord>& collisions,
                                  dynamic_array<ParticleCollisionForce>& forces) override
        {
            PhysicsQuery::BatchParticleCollide(sceneHandle, stepTimes, blocks, blockCount, particleCount, settings,
                                               collisions, forces);
        }

        void ApplyParticleCollisionForces(const dynamic_array<ParticleCollisionForce>& forces) override
        {
            PhysicsQuery::ApplyParticleCollisionForces(forces);
        }

        void TestParticleTriggers(ParticleTriggerBlock* blocks, int blockCount, Object* const* colliders,
                                  int colliderCount) override
        {
            // Entries that are not colliders are dropped and the rest close up, so an index into
            // this list can be lower than the one in the caller's array: of three entries with the
            // second dropped, the third becomes index 1.
            std::vector<Collider*> found;
            for (int i = 0; i < colliderCount; ++i)
                if (Collider* collider = dynamic_kolvi_object_cast<Collider>(colliders[i]))
                    found.push_back(collider);
            PhysicsQuery::TestParticleTriggers(blocks, blockCount, found.data(), int(found.size()));
        }

        void Gravity3D(float gravity[3]) override
        {
            const PhysicsManager* manager = GetPhysicsManagerPtr();
            // Before the managers are loaded the fallback equals the manager's own initial
            // gravity, so early callers see the same value a fresh manager would give.
            const Vector3f g = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
            gravity[0] = g.x;
            gravity[1] = g.y;
            gravity[2] = g.z;
        }

        // On false the output array is left as the caller had it.
        bool RigidbodyVelocity3D(Object* gameObject, float velocity[3]) override
        {
            GameObject* go = dynamic_kolvi_object_cast<GameObject>(gameObject);
            Rigidbody* rigidbody = go != nullptr ? go->QueryComponent<Rigidbody>() : nullptr;
            if (rigidbody == nullptr)
                return false;
            const Vector3f v = rigidbody->GetVelocity();
            velocity[0] = v.x;
            velocity[1] = v.y;
            velocity[2] = v.z;
            return true;
        }

        // Needs both a rigid body and a transform, and writes the output only when both are there.
        // The position is read from the transform, so for an interpolated body it is the pose last
        // written there, which can differ from the pose in the physics world.
        bool FindParticleEmitterBody(Object* gameObject, ParticleEmitterBody& body) override
        {
            GameObject* go = dynamic_kolvi_object_cast<GameObject>(gameObject);
            Rigidbody* rigidbody = go != nullptr ? go->QueryComponent<Rigidbody>() : nullptr;
            Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
            if (rigidbody == nullptr || transform == nullptr)
                return false;
            const Vector3f velocity = rigidbody->GetVelocity(), position = transform->GetPosition();
            body = ParticleEmitterBody{{velocity.x, velocity.y, velocity.z},
                                       {position.x, position.y, position.z},
                                       rigidbody->GetIsKinematic()};
            return true;
        }

        // Unlike Raycast3D, an object that is not a component attached to a game object does not
        // end the test: the ray then runs in the default scene.
        bool RayBlocked3D(Object* inSceneOf, const Ray& ray, float distance, uint32_t layerMask) override
        {
            Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(inSceneOf);
            PhysicsScene* scene = component != nullptr && component->GetGameObjectPtr() != nullptr
                                      ? PhysicsManager::GetSceneOfGameObject(component->GetGameObject())
                                      : PhysicsManager::GetDefaultPhysicsScene();
            // A script's ray: a collider the ray starts in (one around the camera) hides nothing.
            return scene != nullptr &&
                   PhysicsQuery::RaycastTest(scene->GetHandle(), ray.origin, ray.direction, distance, layerMask,
                                             QueryTriggerInteraction::UseGlobal);
        }

        // Runs the manager's after-load work again on demand; with no manager loaded there is
        // nothing to do.
        void AwakePhysicsManager() override
        {
            if (PhysicsManager* manager = GetPhysicsManagerPtr())
                manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        }

        std::shared_ptr<const p3::Mesh> CookCollisionMesh(const Mesh& mesh, bool convex, std::string& error) override
        {
            return MeshCooking::CookMesh(mesh, convex, MeshCooking::kDefaultCookingOptions, error);
        }

        std::shared_ptr<const p3::Mesh> CreateMeshFromCookedData(bool convex, const uint8_t* data, size_t size) override
        {
            return MeshCooking::CreateMeshFromCookedData(convex, data, size);
        }
        const IWind* Wind() override { return &WindManager::Get(); }
    };

    // Owned here: created by Initialize, deleted by Cleanup, null outside that span.
    // PhysicsService is only handed the pointer.
    ModulePhysicsService* g_PhysicsModuleService = nullptr;
    bool g_PhysicsModuleInitialized = false;

    // Steps the default scene alone; scenes made with CreatePhysicsScene advance only when
    // something calls Simulate with their handle. A missing manager does not stop the step, only a
    // manager with auto simulation off does.
    void StepPhysicsFixedUpdate()
    {
        if (!IsPlayingThisFrame())
        {
            // Outside play nothing is simulated, but moved transforms still have to reach the
            // worlds, or queries would meet colliders at their old places.
            PhysicsManager::SyncTransforms();
            return;
        }
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager != nullptr && !manager->GetAutoSimulation())
            return;
        PhysicsManager::Simulate(PhysicsManager::GetDefaultPhysicsSceneHandle(), GetTimeManager().GetFixedDeltaTime());
    }

    void StepPhysicsInterpolation()
    {
        if (IsPlayingThisFrame())
            PhysicsManager::InterpolateBodies();
    }

    // Only a frame that steps the physics starts its bodies from the world's poses again;
    // in the frames between, their transforms keep where the interpolation put them.
    void StepResetInterpolatedTransforms()
    {
        // With a fixed step of 0.02 s and frames of 0.01 s, roughly every second frame has a step
        // pending and resets; the others leave the interpolated poses alone.
        const TimeManager* time = GetTimeManagerPtr();
        if (IsPlayingThisFrame() && time != nullptr && time->HasPendingFixedStep())
            PhysicsManager::ResetInterpolatedTransforms();
    }

    // The tree wind follows the zones every frame, playing or not.
    void StepWindUpdate()
    {
        const TimeManager* time = GetTimeManagerPtr();
        // Without a time manager the wind is still updated, at time 0.
        SpeedTreeWindManager::Get().Update(time != nullptr ? time->GetCurTime() : 0.0);
    }

    // Initialize installs from this table and Cleanup removes by it, so a step added here is
    // handled at both ends. The names are the keys by which the player loop finds its steps.
    const struct
    {
        const char* name;
        PlayerLoopStepFunction function;
    } kPhysicsSteps[] = {
        {"FixedUpdate/PhysicsFixedUpdate", &StepPhysicsFixedUpdate},
        {"PreUpdate/PhysicsUpdate", &StepPhysicsInterpolation},
        {"EarlyUpdate/PhysicsResetInterpolatedTransformPosition", &StepResetInterpolatedTransforms},
        {"PreUpdate/WindUpdate", &StepWindUpdate},
    };
} // namespace

namespace PhysicsModule
{
    // Each class is registered only if it is not yet, so repeated calls are harmless. Collider
    // comes before the box and mesh colliders, which are cast from it; keep that order when adding
    // collider types.
    void RegisterClasses()
    {
        if (!TypeOf<PhysicsManager>()->IsRegistered())
            RegisterClass_PhysicsManager();
        if (!TypeOf<Rigidbody>()->IsRegistered())
            RegisterClass_Rigidbody();
        if (!TypeOf<Collider>()->IsRegistered())
            RegisterClass_Collider();
        if (!TypeOf<BoxCollider>()->IsRegistered())
            RegisterClass_BoxCollider();
        if (!TypeOf<MeshCollider>()->IsRegistered())
            RegisterClass_MeshCollider();
        // The result is dropped; the call is made for its effect.
        CollisionMessageDataType();
    }

    void Register()
    {
        RegisterClasses();
        ControllerHitReport::Get();
        TerrainClothStatics::Register();
        // Stays set for the life of the process and Cleanup does not clear it, so starting the
        // module again does not bind a second time.
        static bool s_Bound = false;
        if (!s_Bound)
        {
            s_Bound = true;
            RegisterPhysicsBindings();
        }
    }

    // The manager's static state comes first because the steps and the service both use the
    // default scene. The service is published last, when everything it forwards to is up. A second
    // call before Cleanup returns at once.
    void Initialize()
    {
        if (g_PhysicsModuleInitialized)
            return;
        g_PhysicsModuleInitialized = true;
        PhysicsManager::InitializeModule();
        InstallCollisionMessageConverter();
        for (const auto& step : kPhysicsSteps)
            PlayerLoop::SetStepFunction(step.name, step.function);
        g_PhysicsModuleService = new ModulePhysicsService();
        PhysicsService::Set(g_PhysicsModuleService);
    }

    void Cleanup()
    {
        if (!g_PhysicsModuleInitialized)
            return;
        g_PhysicsModuleInitialized = false;
        // Withdrawn before the delete, so PhysicsService never holds a pointer to a destroyed
        // object.
        PhysicsService::Set(nullptr);
        delete g_PhysicsModuleService;
        g_PhysicsModuleService = nullptr;
        for (const auto& step : kPhysicsSteps)
        {
            const int index = PlayerLoop::FindStep(step.name);
            // A step is cleared only while it still holds this module's function; one that was
            // replaced in the meantime stays installed.
            if (PlayerLoop::GetStepFunction(index) == step.function)
                PlayerLoop::SetStepFunction(index, nullptr);
        }
        // The scenes go only after the service and the steps are detached, since either could
        // otherwise call into them.
        PhysicsManager::CleanupModule();
        RemoveCollisionMessageConverter();
        ReleaseCachedManagedObjects();
    }
} // namespace PhysicsModule

namespace PhysicsModule
{
    // Writes the same four values GetRigidbodyState reads, so a saved state can be put back.
    // Settings such as the kinematic flag are not part of it.
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
    {
        body.SetPosition(state.position);
        body.SetRotation(state.rotation);
        body.SetVelocity(state.velocity);
        body.SetAngularVelocity(state.angularVelocity);
    }

    void GetRigidbodyState(Rigidbody& body, RigidbodyState& state)
    {
        // With auto sync on, pending transform changes enter the world before the values are read.
        // With it off they wait for the next SyncTransforms or Simulate.
        PhysicsManager::SyncTransformsIfAuto();
        state.position = body.GetPosition();
        state.rotation = body.GetRotation();
        state.velocity = body.GetVelocity();
        state.angularVelocity = body.GetAngularVelocity();
    }

    // Describes box and mesh colliders; another collider type, or a mesh collider without a mesh,
    // gives false. The output is written only on success. The meaning of center and size depends
    // on kind, so callers must check kind first.
    bool GetColliderShapeDescription(Object* object, ColliderShapeDescription& out)
    {
        Collider* collider = dynamic_kolvi_object_cast<Collider>(object);
        Transform* transform = collider != nullptr && collider->GetGameObjectPtr() != nullptr
                                   ? collider->GetGameObject().QueryComponent<Transform>()
                                   : nullptr;
        if (transform == nullptr)
            return false;
        if (auto* box = dynamic_kolvi_object_cast<BoxCollider>(collider))
        {
            out.collider = box;
            out.kind = ColliderShapeKind::Box;
            // The box's own offset is included here: a center of (0, 1, 0) on an unrotated
            // transform at (5, 0, 0) with scale 2 becomes (5, 2, 0).
            out.center = transform->TransformPoint(box->GetCenter());
            out.rotation = transform->GetRotation();
            // Full edge lengths: half extents of (0.5, 1, 0.5) are stored as (1, 2, 1).
            out.size = box->GetScaledHalfExtents(Vector3f(1, 1, 1)) * 2.0f;
            out.mesh = nullptr;
            return true;
        }
        auto* meshCollider = dynamic_kolvi_object_cast<MeshCollider>(collider);
        Mesh* mesh = meshCollider != nullptr ? meshCollider->GetSharedMesh() : nullptr;
        if (mesh == nullptr)
            return false;
        out.collider = meshCollider;
        out.kind = ColliderShapeKind::Mesh;
        // For a mesh, center is the transform's position rather than the middle of the mesh's
        // bounds.
        transform->GetPositionAndRotation(out.center, out.rotation);
        // A scale factor, not a length: a mesh 3 units wide on a transform scaled by 2 reports 2.
        // Under rotated parents with uneven scale, three numbers can only approximate the true
        // scale.
        out.size = transform->GetWorldScaleLossy();
        out.mesh = mesh;
        return true;
    }

    namespace
    {
        // Walks depth first, an object's own colliders ahead of its children's. Without
        // includeInactive, an inactive object ends the walk for its whole subtree.
        void CollectCollidersOf(Transform& transform, bool includeInactive, std::vector<Collider*>& out)
        {
            GameObject& go = transform.GetGameObject();
            if (!includeInactive && !go.IsActive())
                return;
            for (int i = 0; i < go.GetComponentCount(); ++i)
                if (auto* collider = dynamic_kolvi_object_cast<Collider>(go.GetComponentPtrAtIndex(i)))
                    out.push_back(collider);
            for (int i = 0; i < transform.GetChildrenCount(); ++i)
                CollectCollidersOf(transform.GetChild(i), includeInactive, out);
        }
    } // namespace

    // Appends to the list without clearing it, but the filter for disabled colliders runs over the
    // whole list, including entries the caller passed in. Filtering can change the order.
    void CollectColliders(GameObject& root, bool includeInactive, bool includeDisabled, std::vector<Collider*>& out)
    {
        if (Transform* transform = root.QueryComponent<Transform>())
            CollectCollidersOf(*transform, includeInactive, out);
        if (includeDisabled)
            return;
        for (size_t i = 0; i < out.size();)
        {
            if (out[i]->GetEnabled())
            {
                ++i;
                continue;
            }
            // The last entry fills the gap and i stays put, so the moved entry is tested next.
            // From {A, B, C, D} with B disabled, the list becomes {A, D, C} and D is checked at
            // index 1. If the removed entry is the last one, it is simply popped.
            out[i] = out.back();
            out.pop_back();
        }
    }

    // 0 stands for no mesh.
    int32_t GetMeshColliderMesh(const MeshCollider& collider)
    {
        const Mesh* mesh = collider.GetSharedMesh();
        return mesh != nullptr ? mesh->GetInstanceID() : 0;
    }

    int32_t GetColliderMaterial(const Collider& collider)
    {
        return collider.GetMaterial();
    }

    bool GetAutoSyncTransforms()
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr && manager->GetAutoSyncTransforms();
    }

    // Without a manager the value is dropped, not kept for later. The bool is stored as 0 or 1, so
    // a loaded byte of 2 becomes 1 once this turns the setting on.
    void SetAutoSyncTransforms(bool on)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->SetAutoSyncTransforms(on);
    }

    bool IsDefaultPhysicsScene(int handle)
    {
        return PhysicsManager::IsDefaultPhysicsScene(handle);
    }

    // Falls back to the default handle when no scene is found, so callers need no null check of
    // their own.
    int GetPhysicsSceneForGameObject(const GameObject& gameObject)
    {
        const PhysicsScene* scene = PhysicsManager::GetSceneOfGameObject(gameObject);
        return scene != nullptr ? scene->GetHandle() : PhysicsManager::GetDefaultPhysicsSceneHandle();
    }
} // namespace PhysicsModule
