// The frame pipeline of every particle system: BeginUpdateAll schedules one engine job per
// system of the active list, EndUpdateAll syncs them and stops the systems that ran out.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

namespace
{
    MessageIdentifier kParticleSystemStopped("OnParticleSystemStopped", MessageIdentifier::kSendToScripts);

    // The update jobs queued since the last kick start once they hold about this much work,
    // measured by each system's last update: enough to be worth a kick, little enough that
    // the workers run while the main thread prepares the rest.
    constexpr uint64_t kUpdateKickCost = 40000; // nanoseconds
    // The work assumed for a system whose update was not measured yet.
    constexpr uint64_t kUnmeasuredUpdateCost = 5000; // nanoseconds

    // The main job queue's index of the worker running an update job, -1 on any other thread.
    int32_t UpdateThreadId()
    {
        return GetJobQueue().GetCurrentWorkerIndex();
    }

} // namespace

// The pipeline below is a friend of ParticleSystem and so has external linkage; the chunk it
// holds must have it too.
namespace ParticleUpdate
{
    // The updates of systems without sub-emitters, kicked together as one job group of a slot
    // per system. The systems a worker updated last frame queue in a group that worker claims
    // first (their particles are still in its caches: a system updated on another thread than
    // last frame took a third longer); one that has finished its own takes the others' in
    // turn, so none waits for its worker. In a group of systems of no one worker, a slot takes
    // the system its thread updated last if that one is still unclaimed, else the first
    // unclaimed one; every slot claims one system, so each runs once.
    struct UpdateChunk
    {
        static constexpr unsigned kCapacity = 16;
        ParticleSystemUpdateData* data[kCapacity];
        int32_t home[kCapacity];
        std::atomic<uint8_t> claimed[kCapacity];
        unsigned count = 0;
        UpdateChunk* next = nullptr;
    };
} // namespace ParticleUpdate

namespace
{
    using ParticleUpdate::UpdateChunk;

    // Chunks whose group finished, for the next ones: a frame makes some dozens, and the
    // heap's lock taken for each by the main thread and the workers that free them held up
    // the scheduling pass. Any thread returns a chunk; only the scheduling thread takes the
    // whole list at once, so no taker ever reads a chunk another one is taking.
    std::atomic<UpdateChunk*> s_ReturnedChunks{nullptr};

    void ReturnChunk(UpdateChunk* chunk)
    {
        UpdateChunk* head = s_ReturnedChunks.load(std::memory_order_relaxed);
        do
            chunk->next = head;
        while (
            !s_ReturnedChunks.compare_exchange_weak(head, chunk, std::memory_order_release, std::memory_order_relaxed));
    }

    // The scheduling thread's own chunks, taken from the returned ones.
    UpdateChunk* s_SpareChunks = nullptr;

    UpdateChunk* TakeChunk()
    {
        if (s_SpareChunks == nullptr)
            s_SpareChunks = s_ReturnedChunks.exchange(nullptr, std::memory_order_acquire);
        UpdateChunk* chunk = s_SpareChunks;
        if (chunk == nullptr)
            return new UpdateChunk();
        s_SpareChunks = chunk->next;
        chunk->next = nullptr;
        chunk->count = 0;
        return chunk;
    }

    ParticleSystemUpdateData* MakeUpdateData(ParticleSystem& system, float dt, int32_t flags)
    {
        ParticleSystemUpdateData* data = system.TakeUpdateData();
        data->system = &system;
        data->deltaTime = dt;
        data->flags = flags;
        const Vector3f worldGravity = system.GetModules().initial.GetGravity();
        data->gravity = system.GetState().worldToParticle.MultiplyVector3(worldGravity);
        data->gravityPulls = InitialModuleGravityPulls(worldGravity);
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
            system.GetModules().externalForces.GatherForces(PhysicsService::Get().Wind(), windTime,
                                                            data->externalForces);
        }
        if (TimeManager* time = GetTimeManagerPtr())
        {
            data->fixedDeltaTime = time->GetFixedDeltaTime();
            data->fixedUnscaledDeltaTime = time->GetFixedUnscaledDeltaTime();
            data->maximumParticleTimestep = time->GetMaximumParticleTimestep();
        }
        data->worldPlaying = ::IsPlaying();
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
    static void UpdateJob(void* userData)
    {
        ParticleSystemUpdateData* data = static_cast<ParticleSystemUpdateData*>(userData);
        const auto start = std::chrono::steady_clock::now();
        ParticleSystem::UpdateBody(*data);
        const auto took = std::chrono::steady_clock::now() - start;
        ParticleSystem& system = *data->system;
        system.m_LastUpdateCost =
            uint64_t(std::max<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count(), 1));
        system.m_LastUpdateThread = UpdateThreadId();
        system.RecycleUpdateData(data);
    }

    static void UpdateChunkSlot(void* userData, unsigned)
    {
        UpdateChunk& chunk = *static_cast<UpdateChunk*>(userData);
        const int32_t self = UpdateThreadId();
        for (int pass = 0; pass < 2; ++pass)
            for (unsigned i = 0; i < chunk.count; ++i)
                if ((pass == 1 || chunk.home[i] == self) && chunk.claimed[i].load(std::memory_order_relaxed) == 0 &&
                    chunk.claimed[i].exchange(1, std::memory_order_acq_rel) == 0)
                {
                    UpdateJob(chunk.data[i]);
                    return;
                }
    }

    static void FreeUpdateChunk(void* userData) { ReturnChunk(static_cast<UpdateChunk*>(userData)); }

    // Update jobs, kicked by their measured work: the first at once, so the workers are awake
    // by the time the next ones come; then whenever the queued ones add up to kUpdateKickCost.
    // The systems without sub-emitters queue in a chunk, which becomes one job group at each
    // kick (or once full). Given a held batch, every job goes there and nothing is kicked.
    class UpdateBatch
    {
      public:
        explicit UpdateBatch(BatchedJobs* held) : m_Batch(0, -1), m_Held(held) {}
        ~UpdateBatch()
        {
            for (OpenChunk& open : m_Open)
                if (open.chunk != nullptr)
                    ReturnChunk(open.chunk);
        }
        UpdateBatch(const UpdateBatch&) = delete;
        UpdateBatch& operator=(const UpdateBatch&) = delete;

        BatchedJobs& Jobs() { return m_Held != nullptr ? *m_Held : m_Batch; }

        // A system without sub-emitters: its fence is set when its chunk is scheduled.
        void AddToChunk(ParticleSystem& system, ParticleSystemUpdateData* data, uint64_t cost)
        {
            const int32_t home = system.m_LastUpdateThread;
            const size_t at = home >= 0 && home < kWorkerChunks ? size_t(home) + 1 : 0;
            OpenChunk& open = m_Open[at];
            if (open.chunk == nullptr)
            {
                open.chunk = TakeChunk();
            }
            UpdateChunk& chunk = *open.chunk;
            const unsigned slot = chunk.count++;
            chunk.data[slot] = data;
            chunk.home[slot] = home;
            chunk.claimed[slot].store(0, std::memory_order_relaxed);
            open.systems[slot] = &system;
            if (chunk.count == UpdateChunk::kCapacity)
                ScheduleChunk(at);
            Added(cost);
        }
        // Gives every system of the open chunks its job group; their fences are valid from here.
        void ScheduleChunks()
        {
            for (size_t at = 0; at < m_Open.size(); ++at)
                ScheduleChunk(at);
        }
        void Added(uint64_t cost)
        {
            if (m_Held != nullptr)
                return;
            m_Queued += cost;
            if (m_Kicks == 0 || m_Queued >= kUpdateKickCost)
            {
                ScheduleChunks();
                m_Batch.KickJobs();
                m_Queued = 0;
                ++m_Kicks;
            }
        }
        void KickJobs()
        {
            ScheduleChunks();
            if (m_Held == nullptr)
                m_Batch.KickJobs();
        }

      private:
        // The workers whose last-frame systems get chunks of their own; the systems of any
        // other thread (or none) share one.
        static constexpr int32_t kWorkerChunks = 16;
        struct OpenChunk
        {
            UpdateChunk* chunk = nullptr;
            ParticleSystem* systems[UpdateChunk::kCapacity];
        };

        void ScheduleChunk(size_t at)
        {
            OpenChunk& open = m_Open[at];
            if (open.chunk == nullptr)
                return;
            UpdateChunk* chunk = open.chunk;
            const unsigned count = chunk->count;
            open.chunk = nullptr;
            JobFence fence;
            Jobs().ScheduleJobForEach(fence, &UpdateChunkSlot, chunk, count, &FreeUpdateChunk, JobFence(), int(at) - 1);
            for (unsigned i = 0; i < count; ++i)
                open.systems[i]->m_UpdateFence = fence;
        }

        BatchedJobs m_Batch;
        BatchedJobs* m_Held;
        // Index 0 for the shared chunk, 1 + a worker's index for that worker's.
        std::array<OpenChunk, kWorkerChunks + 1> m_Open;
        uint64_t m_Queued = 0;
        int m_Kicks = 0;
    };

    // The work a system's update job is expected to take: its last one. Only the system's own
    // field is read: a parent's job may be running into its buffers already.
    static uint64_t UpdateCost(const ParticleSystem& system)
    {
        return system.m_LastUpdateCost != 0 ? system.m_LastUpdateCost : kUnmeasuredUpdateCost;
    }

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
        data.GatherSubEmitters(system.m_Modules->sub);
    }

    // The emitter transforms the scheduling pass owes the systems it updates: those of the
    // active list and the sub-emitters their trees reach. Each is computed just before its
    // system's update data is made, so the workers run the first trees while the main thread
    // still works through the rest; every system of a tree has its transform before any job
    // of the tree can start (a parent's job places what it emits in its sub-emitters' space),
    // and no job reads another tree's.
    class DueTransforms
    {
      public:
        explicit DueTransforms(const std::vector<ParticleSystem*>& systems)
            : m_Systems(systems), m_Done(systems.size(), 0)
        {
        }
        // Every system takes its transform anew (the pass completes updates whose messages
        // may move transforms after the changes were gathered).
        void RefreshAll() { m_Always = true; }
        // Once a frame for each system.
        void Refresh(ParticleSystem& system)
        {
            const int32_t at = Find(system);
            if (at >= 0)
            {
                if (m_Done[size_t(at)])
                    return;
                m_Done[size_t(at)] = 1;
                // The active list's systems are watched: one whose transform did not change
                // keeps the emitter transform of its last update.
                if (!m_Always && system.EmitterTransformIsCurrent())
                    return;
            }
            else
            {
                // A sub-emitter that had left the active list: it joins it this frame.
                if (std::find(m_Others.begin(), m_Others.end(), &system) != m_Others.end())
                    return;
                m_Others.push_back(&system);
            }
            system.UpdateEmitterTransform();
            system.m_State->refreshTransform = false;
        }
        // The systems no tree reached.
        void RefreshTheRest()
        {
            for (ParticleSystem* system : m_Systems)
                Refresh(*system);
        }

      private:
        int32_t Find(const ParticleSystem& system) const
        {
            const int32_t index = system.GetActiveIndex();
            if (index >= 0 && size_t(index) < m_Systems.size() && m_Systems[size_t(index)] == &system)
                return index;
            // Moved in the list by a script the pass ran, or not in it.
            const auto it = std::find(m_Systems.begin(), m_Systems.end(), &system);
            return it != m_Systems.end() ? int32_t(it - m_Systems.begin()) : -1;
        }

        const std::vector<ParticleSystem*>& m_Systems;
        std::vector<char> m_Done;
        bool m_Always = false;
        std::vector<ParticleSystem*> m_Others;
    };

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
        dynamic_array<SubEmitterRecord> records{kMemTempAlloc};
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

    // Takes record r out of the update's sub-emitters, its type's range one shorter.
    static void DropSubEmitter(ParticleSystemUpdateData& data, size_t r)
    {
        data.subEmitters.erase(data.subEmitters.begin() + std::ptrdiff_t(r));
        for (int t = 0; t < int(SubEmitterType::Count); ++t)
        {
            if (int32_t(r) >= data.subEmitterStart[t] &&
                int32_t(r) < data.subEmitterStart[t] + data.subEmitterCounts[t])
                --data.subEmitterCounts[t];
            else if (data.subEmitterStart[t] > int32_t(r))
                --data.subEmitterStart[t];
        }
    }

    // Appends the sub-emitters of entry `at` and theirs, each after the deepest of its
    // parents. A sub-emitter that is the system itself or one it descends from closes a
    // cycle: it is an error, and the entry goes.
    static void AddSubEmitters(std::vector<Entry>& tree, size_t at, std::vector<ParticleSystem*>& path,
                               DueTransforms& transforms, float scaled, float unscaled)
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
                DropSubEmitter(data, r);
                continue;
            }
            const size_t record = r++;
            // The sub-emitter's one update of the tree, if it has one already (an entry a
            // deeper parent took over stays, empty).
            auto existing = std::find_if(tree.begin(), tree.end(),
                                         [&](const Entry& e) { return e.system == sub && e.data != nullptr; });
            ParticleSystemUpdateData* dropped = nullptr;
            if (existing != tree.end())
            {
                if (existing->depth >= depth + 1)
                {
                    // Updated after a deeper parent, and after this one too (its job waits
                    // for every parent): this parent's emissions step with its record.
                    data.subEmitters[record].updateData = existing->data;
                    continue;
                }
                dropped = existing->data;
                existing->data = nullptr;
            }
            transforms.Refresh(*sub);
            ParticleSystemUpdateData* subData = MakeUpdateData(*sub, FrameDelta(*sub, scaled, unscaled), data.flags);
            PreUpdate(*sub, *subData);
            if (dropped != nullptr)
            {
                // The parents that named the dropped record take the new one.
                for (Entry& e : tree)
                    if (e.data != nullptr)
                        for (SubEmitterRecord& named : e.data->subEmitters)
                            if (named.updateData == dropped)
                                named.updateData = subData;
                sub->RecycleUpdateData(dropped);
            }
            data.subEmitters[record].updateData = subData;
            tree.push_back(Entry{sub, subData, &parent, depth + 1});
            AddSubEmitters(tree, tree.size() - 1, path, transforms, scaled, unscaled);
        }
        path.pop_back();
    }

    // A lone entry (a system without sub-emitters that is no sub-emitter) joins the batch's
    // chunk; the others get a job of their own after the given dependency.
    static void ScheduleEntry(UpdateBatch& batch, Entry& entry, double now, const JobFence& depends, bool lone = false)
    {
        ParticleSystem& system = *entry.system;
        if (entry.parent != nullptr)
        {
            // Readied as script emission readies a system: one that was not playing plays, its
            // travel counting from where it stands now, and it joins the active list, so that
            // it is updated every frame while it has particles.
            system.PrepareForEmit();
            system.m_State->emissionStopped = true;
            system.m_State->stopTime = now;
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
        // Read before the job may run and write it.
        const uint64_t cost = UpdateCost(system);
        if (lone)
        {
            batch.AddToChunk(system, entry.data, cost);
            return;
        }
        batch.Jobs().ScheduleJob(system.m_UpdateFence, &UpdateJob, entry.data, depends);
        batch.Added(cost);
    }

    static void ScheduleTree(UpdateBatch& batch, DueTransforms& transforms, ParticleSystem& root, float scaled,
                             float unscaled)
    {
        transforms.Refresh(root);
        // Outside play the time manager's clock does not run: the frames step in the fixed
        // step of edit mode, and the tree's sub-emitters take the flag from their parents.
        const int32_t flags = ::IsPlaying() ? 0 : kParticleUpdateFixedTimeStep;
        ParticleSystemUpdateData* rootData = MakeUpdateData(root, FrameDelta(root, scaled, unscaled), flags);
        PreUpdate(root, *rootData);
        Entry rootEntry{&root, rootData, nullptr, 0};
        // Most systems have no sub-emitters: their tree is the system alone.
        if (rootData->subEmitters.empty())
        {
            ScheduleEntry(batch, rootEntry, 0.0, JobFence(), true);
            return;
        }
        // The tree's jobs may wait on or complete any system's fence.
        batch.ScheduleChunks();
        std::vector<Entry> tree;
        tree.push_back(rootEntry);
        std::vector<ParticleSystem*> path;
        AddSubEmitters(tree, 0, path, transforms, scaled, unscaled);
        TimeManager* time = GetTimeManagerPtr();
        const double now = time != nullptr ? time->GetCurTime() : 0.0;
        ScheduleInOrder(batch, tree, now);
    }

    // Schedules the tree's updates. Each system's job waits for the jobs of every parent that
    // emits into it, and parents emitting into one system wait for each other: they write its
    // buffer and its record. A system is scheduled once all its parents are, in tree order
    // otherwise (a sub-emitter's depth exceeds each of its parents', so every round
    // schedules one at least).
    static void ScheduleInOrder(UpdateBatch& batch, std::vector<Entry>& tree, double now)
    {
        // For each entry, the entries it emits into and those emitting into it.
        std::vector<std::vector<size_t>> subs(tree.size());
        std::vector<std::vector<size_t>> writers(tree.size());
        for (size_t j = 0; j < tree.size(); ++j)
        {
            if (tree[j].data == nullptr)
                continue;
            for (const SubEmitterRecord& record : tree[j].data->subEmitters)
            {
                const auto it =
                    std::find_if(tree.begin(), tree.end(),
                                 [&](const Entry& e) { return e.system == record.system && e.data != nullptr; });
                const size_t k = size_t(it - tree.begin());
                if (it == tree.end() || k == j || std::find(subs[j].begin(), subs[j].end(), k) != subs[j].end())
                    continue;
                subs[j].push_back(k);
                writers[k].push_back(j);
            }
        }
        std::vector<char> scheduled(tree.size(), 0);
        // The job that last emitted into each entry.
        std::vector<JobFence> lastWriter(tree.size());
        std::vector<JobFence> waits;
        const auto wait = [&](const JobFence& fence)
        {
            if (std::find(waits.begin(), waits.end(), fence) == waits.end())
                waits.push_back(fence);
        };
        for (bool progress = true; progress;)
        {
            progress = false;
            for (size_t i = 0; i < tree.size(); ++i)
            {
                Entry& entry = tree[i];
                if (entry.data == nullptr || scheduled[i] ||
                    !std::all_of(writers[i].begin(), writers[i].end(), [&](size_t j) { return scheduled[j] != 0; }))
                    continue;
                waits.clear();
                for (const size_t j : writers[i])
                    wait(tree[j].system->m_UpdateFence);
                for (const size_t k : subs[i])
                    wait(lastWriter[k]);
                ScheduleEntry(batch, entry, now, batch.Jobs().CombineDependencies(waits.data(), int(waits.size())));
                for (const size_t k : subs[i])
                    lastWriter[k] = entry.system->m_UpdateFence;
                scheduled[i] = 1;
                progress = true;
            }
        }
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

void ParticleSystem::ScheduleUpdates(float scaled, float unscaled, BatchedJobs* held)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    // With nothing listed and no geometry job left to wait for there is nothing to update.
    // The transform changes stay recorded until a system is listed again, which reads them
    // before anything asks whether its emitter transform is current.
    if (manager->GetActive().empty() && manager->GetQueuedGeometryJobCount() == 0 &&
        manager->GetGeometryCPUFence() == 0)
        return;
    const std::vector<ParticleSystem*> systems(manager->GetActive());
    ParticleSystemPipeline::DueTransforms transforms(systems);
    // An update still pending completes here, with its collision and trigger messages, whose
    // handlers may read or move the systems after it: then each system's transform is
    // computed right after its completion, before those of the systems that follow.
    const bool completesUpdates =
        std::any_of(systems.begin(), systems.end(), [](const ParticleSystem* s) { return s->m_UpdatePending; });
    NoteChangedTransforms();
    if (completesUpdates)
        transforms.RefreshAll();
    for (ParticleSystem* system : systems)
    {
        system->SyncJobs();
        system->m_State->isSubEmitter = false;
        if (completesUpdates)
            transforms.Refresh(*system);
    }
    GrantCollisionBudgets(systems);
    ParticleSystemPipeline::Flaggers flaggers;
    for (ParticleSystem* system : systems)
        if (system->m_Modules->sub.GetEnabled())
            ParticleSystemPipeline::FlagSubEmitters(*system, flaggers);
    // No geometry job of the last passes still runs when the updates start.
    manager->SyncGeometryJobs();
    ParticleSystemPipeline::UpdateBatch batch(held);
    for (ParticleSystem* system : systems)
        if (!system->m_State->isSubEmitter)
            ParticleSystemPipeline::ScheduleTree(batch, transforms, *system, scaled, unscaled);
    batch.ScheduleChunks();
    transforms.RefreshTheRest();
    batch.KickJobs();
}

void ParticleSystem::UpdateImmediate(ParticleSystem& system, int32_t flags, float dt)
{
    system.SyncJobs();
    system.UpdateEmitterTransform();
    ParticleSystemUpdateData* data = MakeUpdateData(system, system.IsPlaying() ? dt : 0.0f, flags);
    ParticleSystemPipeline::PreUpdate(system, *data);
    // The sub-emitters take their particles on this thread: their own updates are done
    // first, and a system naming itself emits nothing into the buffer it is stepping.
    for (size_t r = 0; r < data->subEmitters.size();)
    {
        ParticleSystem* sub = data->subEmitters[r].system;
        if (sub == &system)
        {
            ParticleSystemPipeline::DropSubEmitter(*data, r);
            continue;
        }
        sub->SyncJobs();
        ++r;
    }
    // Each sub-emitter's forces, planes and gravity for the catch-up of what it is given; no
    // update of its own follows, and its sub-emitters (not synced here) take nothing.
    std::vector<std::pair<ParticleSystem*, ParticleSystemUpdateData*>> subData;
    for (SubEmitterRecord& record : data->subEmitters)
    {
        auto it = std::find_if(subData.begin(), subData.end(), [&](const auto& e) { return e.first == record.system; });
        if (it == subData.end())
        {
            subData.emplace_back(record.system, MakeUpdateData(*record.system, 0.0f, flags));
            it = subData.end() - 1;
        }
        record.updateData = it->second;
    }
    UpdateBody(*data);
    for (const auto& [sub, made] : subData)
        sub->RecycleUpdateData(made);
    system.RecycleUpdateData(data);
    system.FinishUpdateOnMainThread(system.IsPlaying() ? dt : 0.0f);
    system.SetRendererVisible(true);
}

void ParticleSystem::RefreshTransformsBeforeDrawing()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr || manager->GetActive().empty())
        return;
    // A pending update completes first: its messages may move transforms or change the list.
    const std::vector<ParticleSystem*> systems(manager->GetActive());
    for (ParticleSystem* system : systems)
        if (system->m_UpdatePending)
            system->SyncJobs();
    NoteChangedTransforms();
    for (ParticleSystem* system : manager->GetActive())
    {
        if (system->EmitterTransformIsCurrent())
            continue;
        system->UpdateEmitterTransform();
        system->m_State->refreshTransform = false;
    }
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
        // Its completion may have culled it: the list's last system then took its place.
        const bool left = system.GetActiveIndex() != int32_t(i);
        if (system.GetParticleCount() != 0 || !system.m_State->emissionStopped)
        {
            system.SetRendererVisible(true);
            if (!left)
                ++i;
            continue;
        }
        system.m_State->playState = ParticleSystemPlayState::Stopped;
        system.m_Modules->lights.ReturnIdleLightsToPool();
        system.RemoveFromManager();
        // Nothing left to draw until it plays or is given particles again.
        system.SetRendererVisible(false);
        // Outside play a stop action would disable or destroy the object being edited.
        if (!wasSubEmitter && ::IsPlaying())
            RunStopAction(system);
    }
}
