// The collision module's main-thread side of a frame: the world-query budgets before the
// updates, then for each system once its update job is done the world collisions (the
// physics services answer on the main thread only) and the "OnParticleCollision" messages.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/QualitySettings.h"

#include <algorithm>
#include <vector>

namespace
{
    MessageIdentifier kParticleCollisionMessage("OnParticleCollision", MessageIdentifier::kSendToScripts,
                                                TypeOf<GameObject>());

    GameObject* CollisionEventGameObject(int32_t instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            return nullptr;
        if (GameObject* go = dynamic_cast<GameObject*>(object))
            return go;
        Kolvi::Component* component = dynamic_cast<Kolvi::Component*>(object);
        return component != nullptr ? component->GetGameObjectPtr() : nullptr;
    }
} // namespace

void ParticleSystem::GrantCollisionBudgets(const std::vector<ParticleSystem*>& systems)
{
    // Every system takes part, whatever its collision module does this frame: its query
    // countdown keeps running, so one that returns to world collisions queries on its beat.
    std::vector<CollisionBudgetRequest> requests;
    requests.reserve(systems.size());
    for (ParticleSystem* system : systems)
    {
        GameObject* go = system->GetGameObjectPtr();
        requests.push_back(CollisionBudgetRequest{&system->m_Modules->collision,
                                                  int32_t(std::min<size_t>(system->GetParticleCount(), INT32_MAX)),
                                                  go != nullptr && go->IsActive()});
    }
    if (requests.empty())
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    CollisionModule::GrantWorldBudgets(requests, quality != nullptr ? quality->GetCurrent().particleRaycastBudget : 0);
}

void ParticleSystem::RunWorldCollisions(float dt)
{
    ParticleSystemUpdateData data;
    data.system = this;
    CollectMainThreadSubEmitters(data, SubEmitterType::Collision);
    const ParticleModuleSpace space = GetModuleSpace();
    std::vector<ParticleCollisionEvent> hits;
    CollisionWorldContext context;
    context.space = &space;
    context.deltaTime = dt;
    context.inSceneOf = GetGameObjectPtr();
    context.subEmitterEvents = &hits;
    ParticleSystemParticles& particles = *m_Particles;
    m_Modules->collision.ProcessWorldCollisions(context, particles, 0, particles.array_size());
    if (hits.empty())
        return;
    // The bounced particles may have left the bounds the update measured.
    ParticleSystemState& state = *m_State;
    for (const ParticleCollisionEvent& hit : hits)
    {
        const size_t i = hit.particle;
        const Vector3f at(particles.positionX[i], particles.positionY[i], particles.positionZ[i]);
        const float margin = ParticleLargestSize(particles, i);
        for (int axis = 0; axis < 3; ++axis)
        {
            state.boundsMin[axis] = std::min(state.boundsMin[axis], at[axis] - margin);
            state.boundsMax[axis] = std::max(state.boundsMax[axis], at[axis] + margin);
        }
    }
    if (data.subEmitterCounts[int(SubEmitterType::Collision)] > 0)
        FireCollisionSubEmitters(data, hits);
}

void ParticleSystem::SendCollisionMessages()
{
    CollisionModule& collision = m_Modules->collision;
    // Every system's update ends here, and most have no events to send.
    if (collision.GetCollisionEvents().empty())
        return;
    const std::vector<ParticleCollisionEvent> events = collision.TakeCollisionEvents(GetModuleSpace());
    GameObject* self = GetGameObjectPtr();
    // An object being destroyed hears nothing more.
    if (events.empty() || self == nullptr || self->IsDestroying() || !collision.GetEnabled() ||
        !collision.collisionMessages)
        return;
    const MessageData fromSelf(self, TypeOf<GameObject>());
    for (size_t e = 0; e < events.size(); ++e)
    {
        // One message pair per run of events of one collider.
        if (e > 0 && events[e].colliderInstanceID == events[e - 1].colliderInstanceID)
            continue;
        GameObject* other = CollisionEventGameObject(events[e].colliderInstanceID);
        if (other == nullptr)
            continue;
        MessageData toSelf(other, TypeOf<GameObject>());
        self->SendMessageAny(kParticleCollisionMessage, toSelf);
        MessageData toOther = fromSelf;
        other->SendMessageAny(kParticleCollisionMessage, toOther);
    }
}
