/*
 * Connects the 2D physics module to the engine: it registers classes and message callbacks, runs
 * the simulation from the player loop and answers the engine's 2D physics requests through a
 * service object. Register makes the types and internal calls known; Initialize then starts the
 * manager, fills the loop steps and publishes the service; Cleanup takes these back. Work flows
 * through PhysicsManager2D and PhysicsQuery2D, and the code here mostly picks the scene, converts
 * arguments and handles missing objects. The service pointer and the initialized flag are the
 * state that Initialize and Cleanup share.
 */
#include "Modules/Physics2D/Physics2DModule.h"

#include "Modules/Animation/Animator.h"

#include "Modules/Physics2D/Physics2DBindings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/EdgeCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

#include <initializer_list>
#include <vector>

MessageIdentifier kSetPolygon2D("OnSetPolygon2D");

namespace
{
    // The module's answers to the engine.
    class ModulePhysics2DService final : public Physics2DService
    {
      public:
        // Scenes cross the service as integer handles, so the engine side needs no knowledge of
        // PhysicsScene2D.
        int CreateScene2D() override { return PhysicsManager2D::CreatePhysicsScene(); }
        void DestroyScene2D(int handle) override { PhysicsManager2D::DestroyPhysicsScene(handle); }
        int DefaultScene2D() override { return PhysicsManager2D::GetDefaultPhysicsSceneHandle(); }

        // Finds the game object under a camera ray in that camera's own scene. The result is null
        // when the argument is not a camera, when the camera has no game object, or when nothing
        // is hit.
        Object* Raycast2D(Object* cameraObject, const Ray& ray, float distance) override
        {
            Camera* camera = dynamic_kolvi_object_cast<Camera>(cameraObject);
            if (camera == nullptr || camera->GetGameObjectPtr() == nullptr)
                return nullptr;
            PhysicsScene2D* scene = PhysicsManager2D::GetSceneOfGameObject(camera->GetGameObject());
            // A layer must be both drawn by the camera and accepted by its event mask, and layer 2
            // is taken out whatever the masks say. For example, a culling mask of 0xFF and an
            // event mask of 0x0F leave 0x0F, and clearing bit 2 gives 0x0B: layers 0, 1 and 3.
            const uint32_t mask = camera->GetCullingMask() & camera->GetEventMask() & ~(1u << 2);
            RaycastHit2D hit;
            if (PhysicsQuery2D::GetRayIntersection(scene, ray.origin, ray.direction, mask, nullptr, &hit, 1,
                                                   distance) == 0)
                return nullptr;
            return PhysicsManager2D::GetRaycastHitGameObject(hit);
        }

        // Only whether something is hit matters here, so one record is enough and its contents are
        // dropped.
        bool RayBlocked2D(Object* inSceneOf, const Ray& ray, float distance, uint32_t layerMask) override
        {
            // The argument may be a component or a game object. A component leads to its game
            // object; anything else is tried as a game object itself. If neither gives one,
            // including for null or for a component without a game object, the default scene is
            // used.
            Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(inSceneOf);
            GameObject* gameObject =
                component != nullptr ? component->GetGameObjectPtr() : dynamic_kolvi_object_cast<GameObject>(inSceneOf);
            PhysicsScene2D* scene = gameObject != nullptr ? PhysicsManager2D::GetSceneOfGameObject(*gameObject)
                                                          : PhysicsManager2D::GetDefaultPhysicsScene();
            RaycastHit2D hit;
            return scene != nullptr && PhysicsQuery2D::GetRayIntersection(scene, ray.origin, ray.direction, layerMask,
                                                                          nullptr, &hit, 1, distance) != 0;
        }

        // Resolves its argument by the same steps as RayBlocked2D, so both pick the same scene for
        // the same object. It falls back to the default scene's handle and reports no failure.
        int SceneHandle2D(Object* inSceneOf) override
        {
            Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(inSceneOf);
            GameObject* gameObject =
                component != nullptr ? component->GetGameObjectPtr() : dynamic_kolvi_object_cast<GameObject>(inSceneOf);
            return gameObject != nullptr ? PhysicsManager2D::GetPhysicsSceneHandle(*gameObject)
                                         : PhysicsManager2D::GetDefaultPhysicsSceneHandle();
        }

        void FindParticleCollisions(int sceneHandle, const float stepTimes[4], const ParticleCollisionBlock* blocks,
                                    int blockCount, int particleCount, const ParticleWorldCollision& settings,
                                    dynamic_array<ParticleCollisionRecord>& collisions,
                                    dynamic_array<ParticleCollisionForce>& forces) override
        {
            // Has to come before the query, so that transforms moved since the last sync can reach
            // the colliders the particles are tested against.
            PhysicsManager2D::AutoSyncTransforms();
            PhysicsQuery2D::FindParticleCollisions(PhysicsManager2D::GetPhysicsScene(sceneHandle), stepTimes, blocks,
                                                   blockCount, particleCount, settings, collisions, forces);
        }

        // Second half of the particle exchange: takes a list of the kind FindParticleCollisions
        // fills and lets the manager apply it to the bodies.
        void ApplyParticleForces(const dynamic_array<ParticleCollisionForce>& forces) override
        {
            PhysicsManager2D::ApplyParticleForces(forces);
        }

        void TestParticlesInsideColliders(ParticleTriggerBlock* blocks, int blockCount, Object* const* colliders,
                                          int colliderCount) override
        {
            PhysicsManager2D::AutoSyncTransforms();
            // Null entries and objects that are not 2D colliders are dropped, and the rest keep
            // their order. Positions can therefore shift: {A, null, B} becomes {A, B}, with B at
            // index 1 instead of 2.
            std::vector<Collider2D*> found;
            for (int i = 0; i < colliderCount; ++i)
                if (Collider2D* collider = dynamic_kolvi_object_cast<Collider2D>(colliders[i]))
                    found.push_back(collider);
            PhysicsQuery2D::TestParticlesInsideColliders(blocks, blockCount, found.data(), int(found.size()));
        }

        // Fills in the velocity, position and kinematic state of the body on an emitter's game
        // object. It needs both a Rigidbody2D and a Transform on that same object; parents are not
        // searched. When it returns false, the output is left as the caller had it.
        bool FindParticleEmitterBody2D(Object* gameObject, ParticleEmitterBody& body) override
        {
            GameObject* go = dynamic_kolvi_object_cast<GameObject>(gameObject);
            Rigidbody2D* rigidbody = go != nullptr ? go->QueryComponent<Rigidbody2D>() : nullptr;
            Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
            if (rigidbody == nullptr || transform == nullptr)
                return false;
            const Vector2f velocity = PhysicsManager2D::GetRigidbodyVelocity(*rigidbody);
            const Vector3f position = transform->GetPosition();
            // The 2D velocity gets a z of 0, while the position is the transform's and keeps its
            // real z.
            body = ParticleEmitterBody{{velocity.x, velocity.y, 0.0f},
                                       {position.x, position.y, position.z},
                                       PhysicsManager2D::IsRigidbodyKinematic(*rigidbody)};
            return true;
        }

        // Runs the settings object's load step again on request, and does nothing while no
        // settings object exists.
        void AwakePhysicsManager() override
        {
            if (Physics2DSettings* settings = GetPhysics2DSettings())
                settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
    };

    // A layer change refilters the game object's fixtures (the layer matrix may now keep
    // them apart) and wakes its body.
    void Collider2DLayersChanged(void* receiver, int32_t, MessageData&)
    {
        static_cast<Collider2D*>(receiver)->RefreshFixtures();
    }

    // The body has to be awake for the new layer to have an effect, since a sleeping body is not
    // stepped and would keep its old contacts until something else woke it.
    void Rigidbody2DLayersChanged(void* receiver, int32_t, MessageData&)
    {
        static_cast<Rigidbody2D*>(receiver)->WakeUp();
    }

    // The message carries a pointer to the polygon. A null one is ignored, so the collider keeps
    // its shape.
    void Collider2DSetPolygon(void* receiver, int32_t, MessageData& data)
    {
        if (const Polygon2D* polygon = data.GetData<const Polygon2D*>())
            static_cast<Collider2D*>(static_cast<Object*>(receiver))->SetPolygon(*polygon);
    }

    // A collider would move its shapes into or out of the composite that sends these; with no
    // composite component in this program its shapes stay where they are.
    void Collider2DCompositeChanged(void*, int32_t, MessageData&) {}

    // Registered for PolygonCollider2D alone, which is why the cast can go straight to that type;
    // a message without a property is ignored.
    void PolygonCollider2DTilingChanged(void* receiver, int32_t, MessageData& data)
    {
        if (const SpriteTilingProperty* property = data.GetData<const SpriteTilingProperty*>())
            static_cast<PolygonCollider2D*>(static_cast<Object*>(receiver))->OnSpriteTilingPropertyChange(*property);
    }

    // The module owns the service object. The pointer is kept here so that Cleanup can delete it
    // after the engine has been told to forget it.
    ModulePhysics2DService* g_Physics2DModuleService = nullptr;
    bool g_Physics2DModuleInitialized = false;

    // Fixed-step entry. While the game is not playing, moved transforms are still brought into the
    // physics scene but no time passes. While it plays, the default scene advances by one fixed
    // delta, unless the settings turn automatic simulation off. Without a settings object it
    // simulates.
    void StepPhysics2DFixedUpdate()
    {
        if (!IsPlayingThisFrame())
        {
            PhysicsManager2D::SyncTransforms();
            return;
        }
        const Physics2DSettings* settings = GetPhysics2DSettings();
        if (settings != nullptr && !settings->GetAutoSimulation())
            return;
        // Only the default scene is stepped from here; scenes made through CreateScene2D are not
        // advanced by this function.
        PhysicsManager2D::Simulate(PhysicsManager2D::GetDefaultPhysicsSceneHandle(),
                                   GetTimeManager().GetFixedDeltaTime());
    }

    // Runs in PreUpdate, apart from the fixed step, so poses can be blended between simulation
    // steps. It does nothing while the game is not playing.
    void StepPhysics2DInterpolation()
    {
        if (IsPlayingThisFrame())
            PhysicsManager2D::Interpolate();
    }

    // Initialize and Cleanup both walk this table, so a step added here is installed and removed
    // without further changes. The names must match steps the player loop already knows.
    const struct
    {
        const char* name;
        PlayerLoopStepFunction function;
    } kPhysics2DSteps[] = {
        {"FixedUpdate/Physics2DFixedUpdate", &StepPhysics2DFixedUpdate},
        {"PreUpdate/Physics2DUpdate", &StepPhysics2DInterpolation},
    };
} // namespace

namespace Physics2DModule
{
    void RegisterClasses()
    {
        // Each class is registered only if it is not yet known, so a bake or a test may call this
        // before or after Register. Collider2D comes ahead of the polygon and edge colliders that
        // derive from it.
        if (!TypeOf<Physics2DSettings>()->IsRegistered())
            RegisterClass_Physics2DSettings();
        if (!TypeOf<PhysicsMaterial2D>()->IsRegistered())
            RegisterClass_PhysicsMaterial2D();
        if (!TypeOf<Rigidbody2D>()->IsRegistered())
            RegisterClass_Rigidbody2D();
        if (!TypeOf<Collider2D>()->IsRegistered())
            RegisterClass_Collider2D();
        if (!TypeOf<PolygonCollider2D>()->IsRegistered())
            RegisterClass_PolygonCollider2D();
        if (!TypeOf<EdgeCollider2D>()->IsRegistered())
            RegisterClass_EdgeCollider2D();
        // The callbacks are keyed by type, so they are added after the classes above exist. Those
        // on Collider2D are meant for the derived colliders too.
        GetMessageHandler().RegisterMessageCallback(TypeOf<Collider2D>(), kLayerChanged, &Collider2DLayersChanged);
        GetMessageHandler().RegisterMessageCallback(TypeOf<Collider2D>(), kSetPolygon2D, &Collider2DSetPolygon);
        for (const MessageIdentifier* composite :
             {&PhysicsContacts2D::CompositeColliderAdded(), &PhysicsContacts2D::CompositeColliderRemoved()})
            GetMessageHandler().RegisterMessageCallback(TypeOf<Collider2D>(), *composite, &Collider2DCompositeChanged);
        GetMessageHandler().RegisterMessageCallback(TypeOf<Rigidbody2D>(), kLayerChanged, &Rigidbody2DLayersChanged);
        GetMessageHandler().RegisterMessageCallback(TypeOf<PolygonCollider2D>(), kSpriteTilingPropertyChange,
                                                    &PolygonCollider2DTilingChanged);
        // The animator's identifier lives with the animator; without that module nothing sends it.
        if (const MessageIdentifier* move = MessageIdentifier::FindMessageByName("OnAnimatorMoveBuiltin"))
            GetMessageHandler().RegisterMessageCallback(
                TypeOf<Rigidbody2D>(), *move,
                [](void* receiver, int32_t, MessageData& data)
                { static_cast<Rigidbody2D*>(receiver)->ApplyRootMotion(*data.GetData<RootMotionData*>()); });
    }

    // Does not start anything: no scene, loop step or service exists until Initialize runs.
    void Register()
    {
        RegisterClasses();
        RegisterPhysics2DBindings();
    }

    void Initialize()
    {
        // A second call without a Cleanup in between returns here, so the manager is not started
        // twice and no second service object is leaked.
        if (g_Physics2DModuleInitialized)
            return;
        g_Physics2DModuleInitialized = true;
        // The manager comes first because the steps and the service call into it and could be used
        // as soon as they are installed.
        PhysicsManager2D::InitializeModule();
        for (const auto& step : kPhysics2DSteps)
            PlayerLoop::SetStepFunction(step.name, step.function);
        g_Physics2DModuleService = new ModulePhysics2DService();
        Physics2DService::Set(g_Physics2DModuleService);
    }

    void Cleanup()
    {
        if (!g_Physics2DModuleInitialized)
            return;
        g_Physics2DModuleInitialized = false;
        // The engine's pointer is cleared before the object is deleted, so no caller can reach a
        // freed service.
        Physics2DService::Set(nullptr);
        delete g_Physics2DModuleService;
        g_Physics2DModuleService = nullptr;
        for (const auto& step : kPhysics2DSteps)
        {
            const int index = PlayerLoop::FindStep(step.name);
            // A step is emptied only if it still holds this module's function, so a function that
            // someone else has put there since stays in place.
            if (PlayerLoop::GetStepFunction(index) == step.function)
                PlayerLoop::SetStepFunction(index, nullptr);
        }
        // Comes last, once neither the player loop nor the service can lead back into the manager.
        // The flag was cleared above, so Initialize may run again after this.
        PhysicsManager2D::CleanupModule();
    }
} // namespace Physics2DModule
