// The frame pipeline of every particle system: BeginUpdateAll schedules one engine job per
// system of the active list, EndUpdateAll syncs them and stops the systems that ran out.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <algorithm>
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
        data->gravity = system.GetState().worldToParticle.MultiplyVector3(kParticleGravity);
        system.PrepareRendererArrays();
        const CollisionModule& collision = system.GetModules().collision;
        if (collision.GetEnabled())
        {
            collision.CollectPlanes(data->collisionPlanes);
            CollisionModule::TransformPlanesToSimulationSpace(system.GetModuleSpace(), data->collisionPlanes);
        }
        if (system.GetModules().externalForces.GetEnabled())
        {
            const TimeManager* time = GetTimeManagerPtr();
            const float windTime = time != nullptr ? float(time->GetTimeSinceSceneLoad()) : 0.0f;
            system.GetModules().externalForces.GatherForces(GetIWind(), windTime, data->externalForces);
        }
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
    // One system of a tree: its update data (null once a deeper parent took it over), the
    // system whose job it waits for, and its depth.
    struct Entry
    {
        ParticleSystem* system;
        ParticleSystemUpdateData* data;
        ParticleSystem* parent;
        int depth;
    };

    // The main-thread work before a system's job: its usable sub-emitters, grouped by type.
    static void PreUpdate(ParticleSystem& system, ParticleSystemUpdateData& data)
    {
        system.PrepareShapeSources();
        system.SampleRigidbodyVelocity();
        if (system.m_Modules->lights.GetEnabled())
        {
            system.m_Modules->lights.UpdateTemplateLight();
            RegisterParticleLightCulling();
        }
        if (!system.m_Modules->sub.GetEnabled())
            return;
        system.m_Modules->sub.CollectSubEmitters(data.subEmitters, data.subEmitterCounts);
        int32_t start = 0;
        for (int t = 0; t < int(SubEmitterType::Count); ++t)
        {
            data.subEmitterStart[t] = start;
            start += data.subEmitterCounts[t];
        }
    }

    // Who flagged each sub-emitter this frame (its first parent).
    typedef std::vector<std::pair<ParticleSystem*, ParticleSystem*>> Flaggers;

    static bool DescendsFrom(ParticleSystem* system, ParticleSystem* ancestor, const Flaggers& flaggers)
    {
        for (int guard = 0; system != nullptr && guard <= int(flaggers.size()); ++guard)
        {
            if (system == ancestor)
                return true;
            auto it = std::find_if(flaggers.begin(), flaggers.end(), [&](const auto& f) { return f.first == system; });
            system = it != flaggers.end() ? it->second : nullptr;
        }
        return false;
    }

    // Marks the sub-emitters of system (and, for those not listed themselves, theirs): they
    // emit only what their parents give them this frame. A sub-emitter that system descends
    // from is left unmarked, so a cycle keeps a root.
    static void FlagSubEmitters(ParticleSystem& system, Flaggers& flaggers)
    {
        std::vector<SubEmitterRecord> records;
        int32_t counts[int(SubEmitterType::Count)];
        system.m_Modules->sub.CollectSubEmitters(records, counts);
        for (const SubEmitterRecord& record : records)
        {
            ParticleSystem& sub = *record.system;
            const bool flagged = std::find_if(flaggers.begin(), flaggers.end(),
                                              [&](const auto& f) { return f.first == &sub; }) != flaggers.end();
            if (flagged || DescendsFrom(&system, &sub, flaggers))
                continue;
            flaggers.emplace_back(&sub, &system);
            sub.m_State->emissionStopped = true;
            sub.m_State->proceduralBroken = true;
            sub.m_State->isSubEmitter = true;
            if (sub.GetActiveIndex() < 0)
                FlagSubEmitters(sub, flaggers);
        }
    }

    // Appends the sub-emitters of entry `at` and theirs, each after the deepest of its
    // parents. A sub-emitter that is the system itself or one it descends from closes a
    // cycle: it is an error, and the entry goes.
    static void AddSubEmitters(std::vector<Entry>& tree, size_t at, std::vector<ParticleSystem*>& path, float scaled,
                               float unscaled)
    {
        ParticleSystemUpdateData& data = *tree[at].data;
        ParticleSystem& parent = *tree[at].system;
        const int depth = tree[at].depth;
        path.push_back(&parent);
        for (size_t r = 0; r < data.subEmitters.size();)
        {
            ParticleSystem* sub = data.subEmitters[r].system;
            if (std::find(path.begin(), path.end(), sub) != path.end())
            {
                ErrorStringObject("Sub-emitters must be children of the system that spawns them",
                                  parent.GetInstanceID());
                data.subEmitters.erase(data.subEmitters.begin() + std::ptrdiff_t(r));
                for (int t = 0; t < int(SubEmitterType::Count); ++t)
                {
                    if (int32_t(r) >= data.subEmitterStart[t] &&
                        int32_t(r) < data.subEmitterStart[t] + data.subEmitterCounts[t])
                        --data.subEmitterCounts[t];
                    else if (data.subEmitterStart[t] > int32_t(r))
                        --data.subEmitterStart[t];
                }
                continue;
            }
            ++r;
            auto existing = std::find_if(tree.begin(), tree.end(), [&](const Entry& e) { return e.system == sub; });
            if (existing != tree.end())
            {
                if (existing->depth >= depth + 1)
                    continue;
                delete existing->data;
                existing->data = nullptr;
            }
            ParticleSystemUpdateData* subData = MakeUpdateData(*sub, FrameDelta(*sub, scaled, unscaled), data.flags);
            PreUpdate(*sub, *subData);
            tree.push_back(Entry{sub, subData, &parent, depth + 1});
            AddSubEmitters(tree, tree.size() - 1, path, scaled, unscaled);
        }
        path.pop_back();
    }

    static void ScheduleEntry(BatchedJobs& batch, Entry& entry, double now)
    {
        ParticleSystem& system = *entry.system;
        if (entry.parent != nullptr)
        {
            system.m_State->emissionStopped = true;
            system.m_State->stopTime = now;
            if (!system.IsPlaying())
                system.m_State->playState = ParticleSystemPlayState::Playing;
            // Used as a sub-emitter, it is updated every frame while it has particles.
            if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
                manager->Add(system);
        }
        if (system.m_UpdatePending)
        {
            // Scheduled by another tree this frame: that update completes now and this
            // tree updates it again after its parent.
            ErrorStringObject("Sub-emitters must be children of the system that spawns them",
                              entry.parent != nullptr ? entry.parent->GetInstanceID() : system.GetInstanceID());
            system.m_UpdatePending = false;
            batch.KickJobs();
            system.m_UpdateFence.Complete();
        }
        system.m_UpdatePending = true;
        system.m_PendingDelta = entry.data->deltaTime;
        const JobFence depends = entry.parent != nullptr ? entry.parent->m_UpdateFence : JobFence();
        batch.ScheduleJob(system.m_UpdateFence, &ParticleSystemUpdateJob, entry.data, depends);
    }

    static void ScheduleTree(BatchedJobs& batch, ParticleSystem& root, float scaled, float unscaled)
    {
        ParticleSystemUpdateData* rootData = MakeUpdateData(root, FrameDelta(root, scaled, unscaled), 0);
        PreUpdate(root, *rootData);
        Entry rootEntry{&root, rootData, nullptr, 0};
        // Most systems have no sub-emitters: their tree is the system alone.
        if (rootData->subEmitters.empty())
        {
            ScheduleEntry(batch, rootEntry, 0.0);
            return;
        }
        std::vector<Entry> tree;
        tree.push_back(rootEntry);
        std::vector<ParticleSystem*> path;
        AddSubEmitters(tree, 0, path, scaled, unscaled);
        TimeManager* time = GetTimeManagerPtr();
        const double now = time != nullptr ? time->GetCurTime() : 0.0;
        for (Entry& entry : tree)
            if (entry.data != nullptr)
                ScheduleEntry(batch, entry, now);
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
    GrantCollisionBudgets(systems);
    ParticleSystemPipeline::Flaggers flaggers;
    for (ParticleSystem* system : systems)
        if (system->m_Modules->sub.GetEnabled())
            ParticleSystemPipeline::FlagSubEmitters(*system, flaggers);
    BatchedJobs batch(0, kUpdateJobKickThreshold);
    for (ParticleSystem* system : systems)
        if (!system->m_State->isSubEmitter)
            ParticleSystemPipeline::ScheduleTree(batch, *system, scaled, unscaled);
    batch.KickJobs();
}

void ParticleSystem::UpdateImmediate(ParticleSystem& system, int32_t flags, float dt)
{
    system.SyncJobs();
    system.UpdateEmitterTransform();
    system.PrepareShapeSources();
    system.SampleRigidbodyVelocity();
    ParticleSystemUpdateData* data = MakeUpdateData(system, system.IsPlaying() ? dt : 0.0f, flags);
    UpdateBody(*data);
    delete data;
    system.FinishUpdateOnMainThread(system.IsPlaying() ? dt : 0.0f);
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
