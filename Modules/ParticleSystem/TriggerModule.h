#pragma once
// TriggerModule: tests the live particles against up to six colliders (3D or 2D) and acts on
// four conditions: a particle inside a collider, outside all of them, entered since the last
// test, or left since it. Each action ignores the condition, kills the particle or records
// its index in the condition's list for scripts; killing and recording fire the system's
// trigger sub-emitters for the particle.
//
// The physics queries are main-thread only while the particles update in jobs, so the test
// runs on the main thread once the system's update has finished, on the particles as that
// update left them, each swept back over the frame's step. A killed particle keeps its slot
// until the next update ages it out.
//
// Stored as "TriggerModule": "enabled", "collisionShape0" .. "collisionShape5",
// "inside", "outside", "enter", "exit", "radiusScale"; every pass clamps the actions into
// 0..2 and raises "radiusScale" to 0.0001.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <functional>
#include <vector>

class Object;
class ParticleSystemParticles;

enum class TriggerAction : int32_t
{
    Ignore = 0,
    Kill = 1,
    Callback = 2
};

constexpr int kMaxTriggerColliders = 6;

// The index lists scripts read after a test; the enter and exit lists gather until
// Clear.
struct ParticleTriggerLists
{
    std::vector<uint32_t> insideTriggerList, outsideTriggerList, enterTriggerList, exitTriggerList;
    void Clear()
    {
        insideTriggerList.clear();
        outsideTriggerList.clear();
        enterTriggerList.clear();
        exitTriggerList.clear();
    }
};

// What one test needs besides the particles: the step it sweeps back over, the way from
// simulation space to the world (identity for world simulation) and what to do for a
// particle it reports (the trigger sub-emitters).
struct TriggerTestContext
{
    float deltaTime = 0.0f;
    bool worldSimulation = true;
    Matrix4x4f simulationToWorld = Matrix4x4f::identity;
    std::function<void(size_t particle)> fireSubEmitters;
};

class TriggerModule : public ParticleSystemModule
{
  public:
    explicit TriggerModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "TriggerModule"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Whether any condition is acted on.
    bool HasActions() const;
    // The colliders the slots name: for each slot whose object is loaded, the first collider
    // of its game object (3D into colliders3D, 2D into colliders2D).
    void GatherColliders(std::vector<Object*>& colliders3D, std::vector<Object*>& colliders2D) const;
    // One test of [begin, end) against the gathered colliders (main thread: the physics
    // services answer).
    void Update(const TriggerTestContext& context, const std::vector<Object*>& colliders3D,
                const std::vector<Object*>& colliders2D, ParticleSystemParticles& particles, size_t begin, size_t end,
                ParticleTriggerLists& lists) const;

    // Appends the particle to the list (when given) and fires its trigger sub-emitters.
    static void ReportParticle(const TriggerTestContext& context, std::vector<uint32_t>* list, size_t particle);

    TriggerAction inside = TriggerAction::Kill;
    TriggerAction outside = TriggerAction::Ignore;
    TriggerAction enter = TriggerAction::Ignore;
    TriggerAction exit = TriggerAction::Ignore;
    float radiusScale = 1.0f;
    PPtr<Kolvi::Component> collisionShapes[kMaxTriggerColliders];
};
