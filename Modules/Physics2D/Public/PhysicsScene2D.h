#pragma once
// PhysicsScene2D: one 2D physics world by handle, with what the engine keeps beside it: the
// solver world and its static ground body (which carries the fixtures of colliders without a
// rigid body), the contact filter that applies enabled flags, body kinds and the layer
// matrix, and the scene's rigid bodies by hierarchy depth, so that the write-back after a
// step sets parents before children. The 2D physics manager creates, steps and destroys
// scenes. Main thread; the filter is also asked from the solver's collide jobs, and only
// reads what does not change during a step. The contact listener feeds the scene's contact
// tracking, which turns the step's contacts into collision and trigger messages.
#include "Modules/Physics2DSolver/b2World.h"

#include <array>
#include <memory>
#include <vector>

class PhysicsContacts2D;
class Rigidbody2D;

class PhysicsScene2D
{
  public:
    static constexpr int kDepthLists = 64;

    explicit PhysicsScene2D(int handle);
    ~PhysicsScene2D();
    PhysicsScene2D(const PhysicsScene2D&) = delete;
    PhysicsScene2D& operator=(const PhysicsScene2D&) = delete;

    int GetHandle() const { return m_Handle; }
    b2World* GetWorld() const { return m_World.get(); }
    b2Body* GetGroundBody() const { return m_GroundBody; }
    PhysicsContacts2D& GetContacts() { return *m_Contacts; }

    // A fresh world (the settings' gravity) with its ground body, which it returns; the old
    // world goes first.
    b2Body* CreateWorld();
    void DestroyWorld();
    // No world, or a world of only the ground body without fixtures.
    bool IsEmpty() const;

    // A body joins the list of its depth (everything from 63 ancestors down in the last),
    // as the newest entry.
    void InsertRigidbody(Rigidbody2D& body, int depth);
    void RemoveRigidbody(Rigidbody2D& body);
    const std::array<std::vector<Rigidbody2D*>, kDepthLists>& GetDepthLists() const { return m_Depths; }
    const std::vector<Rigidbody2D*>& GetDepthList(int depth) const { return m_Depths[depth]; }

    // Counts the step for the contact tracking, then steps the world.
    void StepWorld(int velocityIterations, int positionIterations, float step);

    bool IsSimulating() const { return m_Simulating; }
    void SetSimulating(bool simulating) { m_Simulating = simulating; }
    double GetLastStepTime() const { return m_LastStepTime; }
    float GetLastStepLength() const { return m_LastStepLength; }
    void SetLastStep(double time, float length)
    {
        m_LastStepTime = time;
        m_LastStepLength = length;
    }

  private:
    class WorldContactFilter2D;
    class WorldContactListener2D;

    int m_Handle;
    std::unique_ptr<b2World> m_World;
    b2Body* m_GroundBody = nullptr;
    std::unique_ptr<WorldContactFilter2D> m_Filter;
    std::unique_ptr<PhysicsContacts2D> m_Contacts;
    std::unique_ptr<WorldContactListener2D> m_Listener;
    std::array<std::vector<Rigidbody2D*>, kDepthLists> m_Depths;
    bool m_Simulating = false;
    double m_LastStepTime = 0.0;
    float m_LastStepLength = 0.0f;
};
