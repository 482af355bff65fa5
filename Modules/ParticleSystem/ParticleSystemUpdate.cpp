// The frame pipeline of every particle system: BeginUpdateAll schedules one engine job per
// system of the active list, EndUpdateAll syncs them and stops the systems that ran out.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <vector>

namespace
{
    MessageIdentifier kParticleSystemStopped("OnParticleSystemStopped", MessageIdentifier::kSendToScripts);

    // Gravity of a player without physics: the physics default.
    const Vector3f kParticleGravity(0.0f, -9.81f, 0.0f);
    // A batch kicks itself every this many jobs.
    constexpr int kUpdateJobKickThreshold = 100;

    void ParticleSystemUpdateJob(void* userData)
    {
        ParticleSystemUpdateData* data = static_cast<ParticleSystemUpdateData*>(userData);
        ParticleSystem::UpdateBody(*data);
        delete data;
    }

    ParticleSystemUpdateData* MakeUpdateData(ParticleSystem& system, float dt, int32_t flags)
    {
        ParticleSystemUpdateData* data = new ParticleSystemUpdateData();
        data->system = &system;
        data->deltaTime = dt;
        data->flags = flags;
        const bool world = system.GetReadOnlyState().moveWithTransform != int32_t(ParticleSystemSimulationSpace::Local);
        data->gravity =
            world ? kParticleGravity : system.GetState().emitterWorldToLocal.MultiplyVector3(kParticleGravity);
        if (TimeManager* time = GetTimeManagerPtr())
        {
            data->fixedDeltaTime = time->GetFixedDeltaTime();
            data->maximumParticleTimestep = time->GetMaximumParticleTimestep();
        }
        return data;
    }

    float FrameDelta(const ParticleSystem& system, float scaled, float unscaled)
    {
        if (!system.IsPlaying())
            return 0.0f;
        return system.GetReadOnlyState().useUnscaledTime ? unscaled : scaled;
    }

    void RunStopAction(ParticleSystem& system)
    {
        GameObject* go = system.GetGameObjectPtr();
        if (go == nullptr)
            return;
        switch (ParticleSystemStopAction(system.GetReadOnlyState().stopAction))
        {
        case ParticleSystemStopAction::None:
            return;
        case ParticleSystemStopAction::Callback:
        {
            MessageData none;
            go->SendMessageAny(kParticleSystemStopped, none);
            return;
        }
        case ParticleSystemStopAction::Destroy:
            DestroyObjectDelayed(go, -100.0f);
            return;
        case ParticleSystemStopAction::Disable:
            go->SetActive(false);
            return;
        }
        ErrorString("Unexpected ParticleSystemStopAction");
    }
} // namespace

struct ParticleSystemPipeline
{
    static void Schedule(BatchedJobs& batch, ParticleSystem& system, ParticleSystemUpdateData* data)
    {
        system.m_UpdatePending = true;
        batch.ScheduleJob(system.m_UpdateFence, &ParticleSystemUpdateJob, data);
    }
};

void ParticleSystem::BeginUpdateAll()
{
    UpdateAll(1.0f);
}

void ParticleSystem::UpdateAll(float timeMultiplier)
{
    TimeManager* time = GetTimeManagerPtr();
    const float scaled = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float unscaled = time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f;
    ScheduleUpdates(scaled * timeMultiplier, unscaled * timeMultiplier);
}

void ParticleSystem::ScheduleUpdates(float scaled, float unscaled)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    const std::vector<ParticleSystem*> systems(manager->GetActive());
    for (ParticleSystem* system : systems)
    {
        system->SyncJobs();
        system->m_State->isSubEmitter = false;
        system->UpdateEmitterTransform();
        system->m_State->refreshTransform = false;
    }
    BatchedJobs batch(0, kUpdateJobKickThreshold);
    for (ParticleSystem* system : systems)
    {
        const float dt = FrameDelta(*system, scaled, unscaled);
        ParticleSystemPipeline::Schedule(batch, *system, MakeUpdateData(*system, dt, 0));
    }
    batch.KickJobs();
}

void ParticleSystem::UpdateImmediate(ParticleSystem& system, int32_t flags, float dt)
{
    system.SyncJobs();
    system.UpdateEmitterTransform();
    ParticleSystemUpdateData* data = MakeUpdateData(system, system.IsPlaying() ? dt : 0.0f, flags);
    UpdateBody(*data);
    delete data;
    system.FinishUpdateOnMainThread();
}

void ParticleSystem::EndUpdateAll()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    size_t i = 0;
    while (i < manager->GetActive().size())
    {
        ParticleSystem& system = *manager->GetActive()[i];
        const bool wasSubEmitter = system.m_State->isSubEmitter;
        system.SyncJobs();
        if (system.GetParticleCount() != 0 || !system.m_State->emissionStopped)
        {
            ++i;
            continue;
        }
        system.m_State->playState = ParticleSystemPlayState::Stopped;
        manager->Remove(system);
        if (!wasSubEmitter)
            RunStopAction(system);
    }
}
