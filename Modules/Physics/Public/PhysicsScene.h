#pragma once
// PhysicsScene: one 3D physics world by handle. It owns the layer's scene, the bodies of
// the world by hierarchy depth (so the write-back after a step sets parents before
// children) and the times of the last step. The physics manager creates, steps and
// destroys scenes; rigid bodies and colliders put their actors into the scene of their game
// object. Main thread.
#include "platform/physics3d/Scene.h"

#include <array>
#include <memory>
#include <vector>

class Rigidbody;

class PhysicsScene
{
  public:
    static constexpr int kDepthLists = 64;

    PhysicsScene(int handle, const p3::SceneDesc& desc);
    ~PhysicsScene();
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    int GetHandle() const { return m_Handle; }
    p3::Scene& GetKitScene() { return *m_Scene; }
    const p3::Scene& GetKitScene() const { return *m_Scene; }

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

  private:
    int m_Handle;
    std::unique_ptr<p3::Scene> m_Scene;
    std::array<std::vector<Rigidbody*>, kDepthLists> m_Depths;
    bool m_Simulating = false;
    double m_LastSimulationTime = 0.0;
    float m_LastStepLength = 0.0f;
};
