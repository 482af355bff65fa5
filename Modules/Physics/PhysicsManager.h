#pragma once
// PhysicsManager: the project's 3D physics settings (a global manager) and, beside it, the
// module-wide state that lives from the module's start to its end whether or not a manager
// object exists: the physics scenes by handle (the first one made is the default; handles
// count up and are never reused), the transform watch systems and the fixed step.
//
// One step (Simulate): the transform changes of watched bodies and colliders go into the
// world, the world steps once as one engine job (the main thread runs queued jobs while it
// waits), the simulated poses are written back to the transforms parents first, and the
// changes those writes caused are consumed so they are not pushed back.
//
// Threads: main thread.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

namespace p3
{
    struct FilterData;
    enum class PairAction : uint8_t;
} // namespace p3
class GameObject;
class PhysicsScene;
class Transform;

// A stored reference to a physics material ("PPtr<PhysicMaterial>"). The material type is not
// part of this program, so such a reference never resolves and the defaults apply; the field
// is kept so stored data keeps its layout.
struct PhysicMaterialReference
{
    int32_t& instanceID;
    static const char* GetTypeString() { return "PPtr<PhysicMaterial>"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
};

class PhysicsManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    static constexpr int kLayerCount = 32;

    PhysicsManager(MemLabelId label, ObjectCreationMode mode);

    // Class initialisation: the former names of stored fields, from which the checked reader
    // fills the current ones.
    static void InitializeFieldRenames();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    // --- Module-wide (static) ---
    // Start and end of the module: the default scene, the watch systems.
    static void InitializeModule();
    static void CleanupModule();
    static bool IsInitialized();

    static int CreatePhysicsScene();
    // After scenes and unused objects were unloaded: every scene left without actors gets a
    // fresh world from the current settings under the same handle.
    static void RecreateEmptyScenes();
    // A handle not in the table, or the default one, does nothing.
    static void DestroyPhysicsScene(int handle);
    static int GetDefaultPhysicsSceneHandle();
    static bool IsDefaultPhysicsScene(int handle);
    static PhysicsScene* GetPhysicsScene(int handle);
    static PhysicsScene* GetDefaultPhysicsScene();
    // The scene is one of the table's (not destroyed); false for null.
    static bool HasPhysicsScene(const PhysicsScene* scene);
    // The scene of the game object's scene; the default one when it has none of its own.
    static PhysicsScene* GetSceneOfGameObject(const GameObject& gameObject);

    // One step of `step` seconds. Refused with a warning, changing nothing: a handle not in
    // the table, a step that is not a finite number above 0, a call during that scene's own
    // step. A scene without bodies is not stepped.
    static void Simulate(int handle, float step);
    // Pushes every watched transform change into the worlds.
    static void SyncTransforms();
    static void SyncTransformsIfAuto();
    // Takes the transform's pending change for its rigid body off the watch systems: true
    // when there was one (the caller pushes it into the world itself).
    static bool TakeBodyTransformChange(Transform& transform);
    // Between fixed steps: interpolated bodies move from the last step's start pose towards
    // its end pose by the time since it began, extrapolated ones ahead by their velocities.
    static void InterpolateBodies();
    // A fixed step is due: interpolated bodies' transforms go back to their world poses.
    static void ResetInterpolatedTransforms();

    // Watching a transform for the colliders of its game object (counted per game object)
    // and for its rigid body.
    static void SetColliderWatch(Transform& transform, bool on);
    static void SetRigidbodyWatch(Transform& transform, bool on);

    // --- Settings ---
    const Vector3f& GetGravity() const { return m_Gravity; }
    // The default material's stored reference (see PhysicMaterialReference).
    int32_t GetDefaultMaterial() const { return m_DefaultMaterial; }
    const Vector3f& GetWorldBoundsCenter() const { return m_WorldBoundsCenter; }
    const Vector3f& GetWorldBoundsExtent() const { return m_WorldBoundsExtent; }
    void SetGravity(const Vector3f& gravity);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetBounceThreshold() const { return m_BounceThreshold; }
    // "m_FrictionType": 0 per contact patch, 1 one direction, 2 two directions.
    int GetFrictionType() const { return m_FrictionType; }
    int GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    int GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    // The fastest a new body may turn (rad/s).
    float GetDefaultMaxAngularSpeed() const { return m_DefaultMaxAngularSpeed; }
    // 0 the legacy contacts, 1 persistent contact manifolds.
    int GetContactsGeneration() const { return m_ContactsGeneration; }
    // Bits of "m_ContactPairsMode": which pairs of bodies that forces do not move still meet.
    enum ContactPairsModeBits : int
    {
        kKinematicKinematicPairs = 1,
        kKinematicStaticPairs = 2,
    };
    int GetContactPairsMode() const { return m_ContactPairsMode; }
    // Kept and stored for a cloth simulation; nothing in this program reads them.
    float GetClothInterCollisionDistance() const { return m_ClothInterCollisionDistance; }
    void SetClothInterCollisionDistance(float value) { m_ClothInterCollisionDistance = value; }
    float GetClothInterCollisionStiffness() const { return m_ClothInterCollisionStiffness; }
    void SetClothInterCollisionStiffness(float value) { m_ClothInterCollisionStiffness = value; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { m_QueriesHitTriggers = hit; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool hit) { m_QueriesHitBackfaces = hit; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool on) { m_AutoSimulation = on; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms != 0; }
    // The byte as given: it is stored and saved back unchanged; any non-zero value is on.
    void SetAutoSyncTransforms(uint8_t on) { m_AutoSyncTransforms = on; }
    uint8_t GetAutoSyncTransformsByte() const { return m_AutoSyncTransforms; }
    bool GetReuseCollisionCallbacks() const { return m_ReuseCollisionCallbacks; }
    void SetReuseCollisionCallbacks(bool on) { m_ReuseCollisionCallbacks = on; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // What the worlds' pair filter answers for two shapes' filter words: collisions switched
    // off on either side, two mesh-like shapes, an ignored layer pair or an ignored collider
    // pair kill the pair.
    static p3::PairAction FilterPair(const p3::FilterData& a, bool triggerA, const p3::FilterData& b, bool triggerB);
    // The colliders the two shapes' filter words name ignore each other (Collider::IgnoreCollision).
    static bool IsCollisionIgnored(const p3::FilterData& a, const p3::FilterData& b);

    // Layers outside 0..31 log "layer numbers must be between 0 and 31" and answer false.
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);

  protected:
    ~PhysicsManager() override;

  private:
    void ApplyToScenes();

    Vector3f m_Gravity{0.0f, -9.81f, 0.0f};
    int32_t m_DefaultMaterial = 0;
    float m_BounceThreshold = 2.0f;
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    int m_DefaultSolverIterations = 6;
    int m_DefaultSolverVelocityIterations = 1;
    bool m_QueriesHitBackfaces = false;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    float m_ClothInterCollisionDistance = 0.1f;
    float m_ClothInterCollisionStiffness = 0.2f;
    int m_ContactsGeneration = 1;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    bool m_AutoSimulation = true;
    // A byte rather than a bool so that a stored value other than 0 or 1 survives a load and save.
    uint8_t m_AutoSyncTransforms = 0;
    bool m_ReuseCollisionCallbacks = false;
    bool m_ClothInterCollisionSettingsToggle = false;
    Vector3f m_ClothGravity{0.0f, -9.81f, 0.0f};
    int m_ContactPairsMode = 0;
    int m_BroadphaseType = 0;
    Vector3f m_WorldBoundsCenter{0.0f, 0.0f, 0.0f};
    Vector3f m_WorldBoundsExtent{250.0f, 250.0f, 250.0f};
    int m_WorldSubdivisions = 8;
    int m_FrictionType = 0;
    bool m_EnableEnhancedDeterminism = false;
    bool m_EnableUnifiedHeightmaps = true;
    float m_DefaultMaxAngularSpeed = 50.0f;
};

DECLARE_REGISTER_CLASS(PhysicsManager)

// The manager in the global-manager slot, or null before the managers are loaded.
PhysicsManager* GetPhysicsManagerPtr();
