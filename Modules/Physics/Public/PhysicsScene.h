#pragma once
// PhysicsScene: one 3D physics world by handle. It owns the layer's scene, the bodies of
// the world by hierarchy depth (so the write-back after a step sets parents before
// children) and the times of the last step. The physics manager creates, steps and
// destroys scenes; rigid bodies and colliders put their actors into the scene of their game
// object.
//
// The layer's scene is made at its first use, from the settings `makeDesc` gives then: a
// start that never touches physics builds no world. A scene not made yet has no actors, no
// pairs and nothing to step.
//
// Reports: while a step's results are fetched, its receiver turns the layer's touch and
// trigger reports into the trigger and collision event lists; ProcessSimulationEvents then
// sends them as script messages (OnTrigger*, OnCollision*) with immediate destruction
// forbidden, then tells the game object of each engine object whose kit joint broke
// (OnJointBreak with the joint's force) and destroys that object. The scene keeps its own table of live trigger pairs
// for OnTriggerStay: pairs that no involved game object can receive a stay for sit in a quiet table that is never
// visited per step. A collider that goes (disabled, deactivated, destroyed, rebuilt) is
// forgotten: no exit is sent for it, and no later message of the same processing names it.
// Main thread.
#include "Modules/Physics/Collision.h"
#include "platform/physics3d/Scene.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class Collider;
class Rigidbody;

namespace p3
{
    class Joint;
}

// What a kit joint pulled and twisted with in its last step; zero without a joint.
void ReadJointForce(const p3::Joint* joint, Vector3f& linear, Vector3f& torque);

class PhysicsScene
{
  public:
    static constexpr int kDepthLists = 64;

    PhysicsScene(int handle, std::function<p3::SceneDesc()> makeDesc);
    ~PhysicsScene();
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    int GetHandle() const { return m_Handle; }
    // Makes the layer's scene when it does not exist yet.
    p3::Scene& GetKitScene();
    // Whether the layer's scene was made; asking does not make it.
    bool HasKitScene() const { return m_Scene != nullptr; }
    // No static, dynamic or kinematic actor (true for a scene not made yet).
    bool HasNoActors() const;

    // A body joins the list of its depth (everything from 63 ancestors down in the last).
    void AddBody(Rigidbody& body, int depth);
    void RemoveBody(Rigidbody& body);
    const std::array<std::vector<Rigidbody*>, kDepthLists>& GetBodiesByDepth() const { return m_Depths; }
    bool HasBodies() const;

    bool IsSimulating() const { return m_Simulating; }
    void SetSimulating(bool simulating) { m_Simulating = simulating; }
    double GetLastSimulationTime() const { return m_LastSimulationTime; }
    float GetLastStepLength() const { return m_LastStepLength; }
    void SetLastStep(double time, float length)
    {
        m_LastSimulationTime = time;
        m_LastStepLength = length;
    }

    // --- Reports ---
    struct TriggerEvent
    {
        uint32_t status = 0; // Collision::kTouchFound or kTouchLost
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };
    using PairKey = std::pair<const p3::Shape*, const p3::Shape*>;
    struct PairEntry
    {
        bool removed = false;
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };

    void ProcessSimulationEvents();
    // The collider's game object now supports other messages: its quiet pairs start
    // receiving stays at the next processing.
    void MovePairsToStay(Collider& collider);
    void MovePairsToStayForRigidbody(Rigidbody& body);
    // Flags every pair of the collider removed, without an exit message.
    void ForgetPairs(Collider& collider);
    void ForgetPairsForRigidbody(Rigidbody& body);

    const std::vector<TriggerEvent>& GetTriggerEvents() const { return m_TriggerEvents; }
    const std::vector<Collision>& GetCollisionEvents() const { return m_CollisionEvents; }
    // An engine object whose kit joint broke in the last step, with the length of the
    // joint's force, read when the kit reported it (the joint may be gone by processing).
    struct BrokenJoint
    {
        int32_t instanceID = 0;
        float force = 0.0f;
    };
    const std::vector<BrokenJoint>& GetBrokenJoints() const { return m_BrokenJoints; }
    size_t GetStayPairCount() const { return m_Stay.pairs.size(); }
    size_t GetQuietPairCount() const { return m_Quiet.pairs.size(); }

  private:
    class SimulationCallbackReceiver;
    struct PairTable
    {
        std::map<PairKey, PairEntry> pairs;
        std::vector<PairKey> removals;
        std::unordered_map<const Collider*, std::vector<PairKey>> index;
    };
    static void FlagRemoved(PairTable& table, const PairKey& key, PairEntry** found = nullptr);
    static void ForgetPairsIn(PairTable& table, const Collider& collider);
    static void Purge(PairTable& table);
    void ProcessTriggerEvent(const TriggerEvent& event);
    void OnKitTrigger(const p3::TriggerPair& pair);
    void ProcessBrokenJoints();

    int m_Handle;
    std::function<p3::SceneDesc()> m_MakeDesc;
    std::unique_ptr<p3::Scene> m_Scene;
    std::array<std::vector<Rigidbody*>, kDepthLists> m_Depths;
    // Bodies in all the depth lists: the per-frame passes skip the 64 lists of a scene without.
    size_t m_BodyCount = 0;
    bool m_Simulating = false;
    double m_LastSimulationTime = 0.0;
    float m_LastStepLength = 0.0f;

    std::unique_ptr<SimulationCallbackReceiver> m_Receiver;
    std::vector<TriggerEvent> m_TriggerEvents;
    std::vector<Collision> m_CollisionEvents;
    std::vector<BrokenJoint> m_BrokenJoints;
    PairTable m_Stay;
    PairTable m_Quiet;
};
