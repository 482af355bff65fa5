/*
 * Solves a simplified global illumination for registered systems and probe sets on a single worker
 * thread fed by a command queue. Public calls wrap their work in closures, and the worker runs
 * those in the order queued, so a pass sees the effect of the calls made before it. A pass
 * averages emission per system, solves systems with a nonzero update counter, writes their texels
 * to the output textures, then refreshes the probes if something changed. The maps of systems,
 * probe sets and lights carry no lock of their own, because changes to them happen inside
 * commands. Finished texels can reach another thread through a mutex-guarded image with a changed
 * flag. The remaining functions walk a workspace's samples for debugging.
 */
#include "platform/gi/EnlightenKit.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace Enlighten
{
    // --- Solution spaces, systems, probe sets ---

    SharedOutputImage::SharedOutputImage(int32_t width, int32_t height)
        : m_Width(std::max(0, width)), m_Height(std::max(0, height)), m_Texels(size_t(m_Width) * size_t(m_Height) * 4)
    {
    }

    // Copies a rectangle of 4-byte texels into the image at (x, y), clipped on the right and
    // bottom. The source may have padded rows: pitch is in bytes and must cover at least w * 4.
    void SharedOutputImage::Publish(const uint8_t* rows, int32_t pitch, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        if (rows == nullptr || x < 0 || y < 0 || w < 1 || h < 1 || pitch < w * 4)
            return;
        // With an image 8 wide, x = 6 and w = 4, columns becomes 2, and row 0 at y = 1 lands at
        // byte (1 * 8 + 6) * 4 = 56.
        const int32_t columns = std::min(w, m_Width - x), lines = std::min(h, m_Height - y);
        std::lock_guard<std::mutex> lock(m_Lock);
        for (int32_t row = 0; row < lines && columns > 0; ++row)
            std::memcpy(&m_Texels[(size_t(y + row) * size_t(m_Width) + size_t(x)) * 4],
                        rows + size_t(row) * size_t(pitch), size_t(columns) * 4);
        // Both flags are set under the same lock as the copy, so a reader never sees them before
        // the texels. m_Changed is cleared by TakeChanged, while m_Written stays set.
        m_Changed = true;
        m_Written = true;
    }

    // Hands over the image once per change: the copy and the clearing of the flag happen under one
    // lock, so a Publish in between cannot be lost. At most size bytes are copied.
    bool SharedOutputImage::TakeChanged(uint8_t* destination, size_t size)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Changed)
            return false;
        // A null destination still consumes the change, without copying anything.
        if (destination != nullptr)
            std::memcpy(destination, m_Texels.data(), std::min(size, m_Texels.size()));
        m_Changed = false;
        return true;
    }

    bool SharedOutputImage::NeedsCopy() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Changed;
    }

    bool SharedOutputImage::IsWritten() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Written;
    }

    // Owns a tightly packed staging buffer for one rectangle of the shared image, so texels can be
    // written without holding the image's lock. The shared pointer keeps the image alive as long
    // as the updater.
    SharedImageUpdater::SharedImageUpdater(std::shared_ptr<SharedOutputImage> image, int32_t x, int32_t y,
                                           int32_t width, int32_t height, int32_t format)
        : m_Image(std::move(image)), m_X(x), m_Y(y), m_Width(std::max(0, width)), m_Height(std::max(0, height)),
          m_Format(format), m_Texels(size_t(m_Width) * size_t(m_Height) * 4)
    {
    }

    // Until this call, what was written to the staging buffer is not visible in the shared image.
    // The row pitch is m_Width * 4 because the buffer has no padding.
    void SharedImageUpdater::MarkWritten()
    {
        if (m_Image)
            m_Image->Publish(m_Texels.data(), m_Width * 4, m_X, m_Y, m_Width, m_Height);
    }

    // Takes over the caller's references to the output textures: no reference is added here, yet
    // ReleaseSystemSolutionSpace releases them. When null is returned the outputs have not been
    // touched and still belong to the caller.
    CpuSystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const outputs[3],
                                                        int32_t format)
    {
        if (core == nullptr)
            return nullptr;
        void* memory = GEO_ALLOC(sizeof(CpuSystemSolutionSpace), alignof(CpuSystemSolutionSpace), "SolutionSpace");
        if (memory == nullptr)
            return nullptr;
        CpuSystemSolutionSpace* space = new (memory) CpuSystemSolutionSpace();
        // The core is kept as a bare pointer, so it has to outlive any use made of it through the
        // space.
        space->core = core;
        space->format = format;
        for (int i = 0; i < 3; ++i)
            space->outputs[i] = outputs != nullptr ? outputs[i] : nullptr;
        return space;
    }

    void ReleaseSystemSolutionSpace(CpuSystemSolutionSpace* space)
    {
        if (space == nullptr)
            return;
        for (IGpuTexture* output : space->outputs)
            if (output != nullptr)
                output->Release();
        // The object was built by placement new in GEO_ALLOC memory, so it is destroyed by hand
        // and freed with GEO_FREE; a plain delete would go to the wrong allocator.
        space->~CpuSystemSolutionSpace();
        GEO_FREE(space, "SolutionSpace");
    }

    // Workspace and core are stored as pointers, not copied. Passes read the samples and the
    // output size through them, so both must outlive the system.
    BaseSystem::BaseSystem(const Geo::GeoGuid& id, const InputWorkspace* workspace, const RadSystemCore* core)
        : m_Workspace(workspace), m_Core(core), m_Id(id)
    {
    }

    // Changes the system directly, without the queue. A null buffer pointer leaves the earlier
    // albedo or emission in place; a non-null one must hold width * height * 3 floats.
    void BaseSystem::SetAlbedoData(const SystemAlbedoData& data)
    {
        if (data.albedo != nullptr)
            m_Albedo.assign(data.albedo->texels,
                            data.albedo->texels + size_t(data.albedo->width) * size_t(data.albedo->height) * 3);
        if (data.emissive != nullptr)
            m_Emissive.assign(data.emissive->texels,
                              data.emissive->texels + size_t(data.emissive->width) * size_t(data.emissive->height) * 3);
        // A nonzero counter is what makes the next pass solve this system; the pass sets it back
        // to 0.
        m_UpdateCounter.store(1);
    }

    // Replaces both arrays outright, so an empty vector clears the old data. The solve reads
    // missing entries as 0.
    void BaseSystem::AdoptAlbedo(std::vector<float> albedo, std::vector<float> emissive)
    {
        m_Albedo = std::move(albedo);
        m_Emissive = std::move(emissive);
        m_UpdateCounter.store(1);
    }

    // Converts the last solve into the texture formats of the attached solution space. A system
    // without a space or core can still be solved; its result just stays in memory.
    void BaseSystem::WriteOutput()
    {
        CpuSystemSolutionSpace* space = m_Space;
        if (space == nullptr || m_Core == nullptr)
            return;
        const int32_t width = m_Core->width, height = m_Core->height;
        bool wrote = false;
        // Index 0 receives the irradiance and index 1 a constant direction value. The third output
        // is not written here.
        for (int index = 0; index < 2; ++index)
        {
            IGpuTextureUpdater* updater =
                space->outputs[index] != nullptr ? space->outputs[index]->GetTextureUpdater() : nullptr;
            uint8_t* texels = updater != nullptr ? updater->GetTexels() : nullptr;
            const int32_t pitch = updater != nullptr ? updater->GetRowPitch() : 0;
            // A texture that gives no texels or too short a row is skipped without stopping the
            // other one. The size check on m_Output applies to index 0 only, since index 1 does
            // not read it.
            if (texels == nullptr || pitch < width * 4 ||
                (index == 0 && m_Output.size() < size_t(width) * size_t(height) * 3))
                continue;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                {
                    // Rows are stepped by the texture's own pitch, which may exceed width * 4.
                    // With a pitch of 256, texel (3, 2) starts at byte 2 * 256 + 3 * 4 = 524.
                    uint8_t* out = texels + size_t(y) * size_t(pitch) + size_t(x) * 4;
                    if (index == 1)
                    {
                        // The stand-in has no dominant direction: the encoding of "none".
                        out[0] = out[1] = out[2] = 128;
                        out[3] = 0;
                        continue;
                    }
                    // The output holds three floats per texel and no padding: at width 16, texel
                    // (3, 2) starts at float (2 * 16 + 3) * 3 = 105.
                    const float* value = &m_Output[(size_t(y) * size_t(width) + size_t(x)) * 3];
                    if (space->format == kIrradianceRGB9E5)
                    {
                        const uint32_t packed = PackRGB9E5(value);
                        std::memcpy(out, &packed, 4);
                    }
                    else
                        PackRGBM(value, 5.0f, space->format == kIrradianceRGBM ? 2.2f : 1.0f, out);
                }
            // Must follow the loop over the texels: for a shared image this call is what publishes
            // them.
            updater->MarkWritten();
            wrote = true;
        }
        // If neither texture could be written, the flags stay as they were, so no output is
        // announced that does not exist.
        if (!wrote)
            return;
        // Raised before ready, so code that sees ready set by this call also finds the waiting
        // output marked.
        space->outputWaiting.store(true);
        space->ready.store(true);
    }

    // Makes a probe set that writes into the caller's buffer. The pointer is kept and the data is
    // not copied, so the buffer must stay valid while passes or CopyProbeSetOutput may use it.
    BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, const void*, int32_t positionCount, float* output,
                                   size_t outputBytes, const Geo::GeoGuid& id)
    {
        // A probe takes 27 floats, nine coefficients for each of three channels. For 10 probes
        // outputBytes must be at least 10 * 27 * 4 = 1080.
        if (core == nullptr || core->probeCount != positionCount || output == nullptr ||
            outputBytes < size_t(core->probeCount) * 27 * sizeof(float))
            return nullptr;
        void* memory = GEO_ALLOC(sizeof(BaseProbeSet), alignof(BaseProbeSet), "BaseProbeSet");
        if (memory == nullptr)
            return nullptr;
        BaseProbeSet* probeSet = new (memory) BaseProbeSet();
        probeSet->id = id;
        probeSet->probeCount = core->probeCount;
        probeSet->output = output;
        return probeSet;
    }

    void CopyProbeSetOutput(BaseProbeSet& probeSet, float* destination)
    {
        // RunPass holds the same lock while it fills the buffer, so the copy never mixes the
        // probes of two passes.
        std::lock_guard<std::mutex> lock(probeSet.outputLock);
        if (probeSet.output != nullptr && destination != nullptr && probeSet.probeCount > 0)
            std::memcpy(destination, probeSet.output, size_t(probeSet.probeCount) * 27 * sizeof(float));
    }

    void ReleaseProbeSet(BaseProbeSet* probeSet)
    {
        if (probeSet == nullptr)
            return;
        probeSet->~BaseProbeSet();
        GEO_FREE(probeSet, "BaseProbeSet");
    }

    // --- The update manager ---

    struct MultithreadCpuUpdateManager::State
    {
        UpdateManagerProperties properties;
        // Guards the queue, quit and running. The worker-side members below are not covered by it.
        std::mutex mutex;
        // wake tells the worker about a new command or the shutdown; idle tells Flush that the
        // queue has drained.
        std::condition_variable wake, idle;
        std::deque<std::function<void()>> queue;
        bool quit = false;
        // True while a command executes. Flush needs it because the command has already left the
        // queue by then.
        bool running = false;
        std::thread worker;

        // Worker-side state.
        std::map<Geo::GeoGuid, BaseSystem*> systems;
        std::map<Geo::GeoGuid, BaseProbeSet*> probeSets;
        std::map<Geo::GeoGuid, LightInput> lights;
        // The whole environment is reduced to one average colour, used for texels and probes
        // alike.
        float environmentMean[3] = {0, 0, 0};
        UpdateManagerWorkerProperties workerProperties;
        // The lighting changed since the last pass: every system and probe set is solved
        // again (a pass otherwise solves only the systems whose inputs changed).
        bool lightingChanged = true;

        // Has to run inside a command, since it walks the systems map. The flag covers the probes
        // and the counters cover the systems; a lighting change needs both.
        void MarkLightingChanged()
        {
            lightingChanged = true;
            for (auto& entry : systems)
                entry.second->UpdateCounter().store(1);
        }
    };

    MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
        : m_State(new State)
    {
        // The worker starts last, so it finds the properties stored and the thread group running.
        m_State->properties = properties;
        if (properties.threadGroup != nullptr)
            properties.threadGroup->StartThreads();
        m_State->worker = std::thread([this] { WorkerLoop(); });
    }

    MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
    {
        // Joins the worker first, so no command can touch the systems and probe sets while they
        // are deleted below.
        ShutDown();
        for (auto& entry : m_State->systems)
            delete entry.second;
        m_State->systems.clear();
        for (auto& entry : m_State->probeSets)
            ReleaseProbeSet(entry.second);
        m_State->probeSets.clear();
        // The manager gives up its reference to the thread group here, after ShutDown has stopped
        // the threads.
        if (m_State->properties.threadGroup != nullptr)
            m_State->properties.threadGroup->Release();
    }

    // Does not register the system. It belongs to the caller until AddSystem hands it over.
    BaseSystem* MultithreadCpuUpdateManager::CreateSystem(const Geo::GeoGuid& id, const InputWorkspace* workspace,
                                                          const RadSystemCore* core)
    {
        return new BaseSystem(id, workspace, core);
    }

    // The single way in for work on the worker's state. Once shutdown has begun, commands are
    // dropped silently.
    void MultithreadCpuUpdateManager::Enqueue(std::function<void()> command)
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        if (m_State->quit)
            return;
        m_State->queue.push_back(std::move(command));
        m_State->wake.notify_one();
    }

    // Runs commands one at a time in queue order. On quit it finishes what is still queued before
    // leaving, so commands accepted before the shutdown, such as removals, still take effect.
    void MultithreadCpuUpdateManager::WorkerLoop()
    {
        std::unique_lock<std::mutex> lock(m_State->mutex);
        for (;;)
        {
            m_State->wake.wait(lock, [this] { return m_State->quit || !m_State->queue.empty(); });
            if (m_State->queue.empty() && m_State->quit)
                break;
            std::function<void()> command = std::move(m_State->queue.front());
            m_State->queue.pop_front();
            // Set before the lock is released; otherwise Flush could see an empty queue and return
            // while the last command is still running.
            m_State->running = true;
            // The command runs unlocked, so other threads can go on queueing during a long pass.
            lock.unlock();
            command();
            lock.lock();
            m_State->running = false;
            if (m_State->queue.empty())
                m_State->idle.notify_all();
        }
        m_State->idle.notify_all();
    }

    // Blocks until the queue is empty and no command runs, or until shutdown has begun. It must
    // not be called from within a command: that command keeps running true and would wait for
    // itself.
    void MultithreadCpuUpdateManager::Flush()
    {
        std::unique_lock<std::mutex> lock(m_State->mutex);
        m_State->idle.wait(lock, [this] { return (m_State->queue.empty() && !m_State->running) || m_State->quit; });
    }

    void MultithreadCpuUpdateManager::ShutDown()
    {
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            // Makes a repeated call harmless: after the first join the thread is no longer
            // joinable, so the destructor may call this again.
            if (!m_State->worker.joinable())
                return;
            m_State->quit = true;
            m_State->wake.notify_one();
        }
        // The join is outside the locked block because the worker needs the mutex to see quit and
        // leave its loop.
        m_State->worker.join();
        // Comes after the join, since a pass still in the queue may hand tasks to these threads.
        if (m_State->properties.threadGroup != nullptr)
            m_State->properties.threadGroup->StopThreads();
    }

    bool MultithreadCpuUpdateManager::IsWorkerBusy() const
    {
        // A limit of zero or less counts as 1, so a pass can still be queued when none is in
        // flight.
        return m_PassesInFlight.load() >= std::max(1, m_PassesInFlightLimit.load());
    }

    // Queues a pass, or does nothing if the limit is reached. A skipped call loses no changes:
    // they stay recorded in the counters and flags until a later pass.
    void MultithreadCpuUpdateManager::Update()
    {
        if (IsWorkerBusy())
            return;
        m_PassesInFlight.fetch_add(1);
        m_QueuedPasses.fetch_add(1);
        Enqueue(
            [this]
            {
                RunPass();
                m_PassesInFlight.fetch_sub(1);
                // Counted after the slot is given back, so whoever sees the new total finds this
                // pass no longer in flight.
                m_CompletedPasses.fetch_add(1);
            });
    }

    // The stand-in for the kit's solve, deterministic and cheap: it is not a radiosity
    // solution. Each output texel = emission + albedo x incident, where incident = the mean
    // environment radiance + sum over lights of colour x intensity x max(0, n.l) at the
    // texel's sample + the mean emission of the system's surface texels (one bounce of the
    // system's own emission, spread evenly). Every probe gets as its L0 term the mean
    // environment radiance + the lights' colour x intensity + the mean emission of all
    // systems. Texels without a sample (zero normal) stay black.
    void MultithreadCpuUpdateManager::RunPass()
    {
        State& s = *m_State;
        // Copied into a vector so that tasks can pick systems by index, which the map does not
        // offer.
        std::vector<BaseSystem*> systems;
        for (auto& entry : s.systems)
            systems.push_back(entry.second);
        std::vector<LightInput> lights;
        for (auto& entry : s.lights)
            lights.push_back(entry.second);
        const float* env = s.environmentMean;

        // Mean emission per system (over its surface texels).
        for (BaseSystem* system : systems)
        {
            const InputWorkspace* ws = system->m_Workspace;
            const size_t texels = ws != nullptr ? size_t(ws->width) * size_t(ws->height) : 0;
            float sum[3] = {0, 0, 0};
            size_t covered = 0;
            const float* samples = ws != nullptr ? ws->Samples() : nullptr;
            for (size_t t = 0; samples != nullptr && t < texels; ++t)
            {
                // A sample is six floats: the position, then the normal.
                const float* n = samples + t * 6 + 3;
                if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
                    continue;
                ++covered;
                if (system->m_Emissive.size() >= (t + 1) * 3)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += system->m_Emissive[t * 3 + size_t(c)];
            }
            for (int c = 0; c < 3; ++c)
                system->m_MeanEmission[c] = covered > 0 ? sum[c] / float(covered) : 0.0f;
        }

        std::atomic<size_t> next{0};
        std::atomic<bool> solved{false};
        // Solves one system. It writes to that system alone and reads the shared lights and
        // environment without changing them, which is what lets several tasks run it at once on
        // different systems.
        auto solveOne = [&](BaseSystem* system)
        {
            const InputWorkspace* ws = system->m_Workspace;
            // A counter of 0 means that nothing changed since the last solve, so the earlier
            // output stays valid.
            if (ws == nullptr || ws->Samples() == nullptr || system->UpdateCounter().load() == 0)
                return;
            solved.store(true);
            const size_t texels = size_t(ws->width) * size_t(ws->height);
            // Clearing first gives texels without a sample a defined black value, as the loop
            // skips them.
            system->m_Output.assign(texels * 3, 0.0f);
            system->m_Incident.assign(texels * 3, 0.0f);
            const float* samples = ws->Samples();
            for (size_t t = 0; t < texels; ++t)
            {
                const float* p = samples + t * 6;
                const float* n = p + 3;
                if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
                    continue;
                float incident[3];
                for (int c = 0; c < 3; ++c)
                    incident[c] = env[c] + system->m_MeanEmission[c];
                for (const LightInput& light : lights)
                {
                    float l[3];
                    // The direction points away from the light, so it is negated to get the vector
                    // towards it. It is not normalised here and must come in with unit length.
                    if (light.type == kLightDirectional)
                        for (int c = 0; c < 3; ++c)
                            l[c] = -light.direction[c];
                    else
                    {
                        // Any other light type is treated as a point at its position: the vector
                        // is normalised, and there is no falloff with distance.
                        float length = 0.0f;
                        for (int c = 0; c < 3; ++c)
                        {
                            l[c] = light.position[c] - p[c];
                            length += l[c] * l[c];
                        }
                        length = std::sqrt(length);
                        for (int c = 0; c < 3; ++c)
                            l[c] = length > 0.0f ? l[c] / length : 0.0f;
                    }
                    // Clamped so that a light behind the surface cannot subtract from the others.
                    const float ndotl = std::max(0.0f, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
                    for (int c = 0; c < 3; ++c)
                        incident[c] += light.colour[c] * ndotl;
                }
                // Kept without the albedo applied, for CopyInputLightingBuffer to read later.
                for (int c = 0; c < 3; ++c)
                    system->m_Incident[t * 3 + size_t(c)] = incident[c];
                for (int c = 0; c < 3; ++c)
                {
                    const size_t i = t * 3 + size_t(c);
                    const float albedo = i < system->m_Albedo.size() ? system->m_Albedo[i] : 0.0f;
                    const float emission = i < system->m_Emissive.size() ? system->m_Emissive[i] : 0.0f;
                    // With environment 0.2, mean emission 0.1 and a light of 1.0 at n.l = 0.5,
                    // incident is 0.8; albedo 0.5 and own emission 0.1 then give 0.1 + 0.4 = 0.5.
                    system->m_Output[i] = emission + albedo * incident[c];
                }
            }
            system->WriteOutput();
            // Reset after the output has been written. Changes queued meanwhile run after this
            // pass and raise the counter again.
            system->UpdateCounter().store(0);
        };

        IThreadGroup* group = s.properties.threadGroup;
        if (group != nullptr && group->GetThreadCount() > 0 && !systems.empty())
        {
            std::vector<TaskRecord> tasks(size_t(group->GetThreadCount()));
            for (size_t i = 0; i < tasks.size(); ++i)
            {
                tasks[i].threadIndex = int32_t(i);
                tasks[i].function = [&](int32_t)
                {
                    // The atomic increment gives each index to one task, so no system is solved
                    // twice in a pass.
                    const size_t index = next.fetch_add(1);
                    if (index < systems.size())
                        solveOne(systems[index]);
                    // True while indices remain after the one just claimed. With 3 systems,
                    // claiming index 1 returns true and index 2 returns false.
                    return index + 1 < systems.size();
                };
            }
            group->ExecuteTasks(tasks.data());
        }
        else
            for (BaseSystem* system : systems)
                solveOne(system);

        // Probes change only with the lighting or a system's surfaces.
        if (!solved.load() && !s.lightingChanged)
            return;
        s.lightingChanged = false;
        float probe[3];
        float emission[3] = {0, 0, 0};
        for (BaseSystem* system : systems)
            for (int c = 0; c < 3; ++c)
                emission[c] += system->m_MeanEmission[c];
        for (int c = 0; c < 3; ++c)
        {
            // With environment 0.2, two systems of mean emission 0.1 and 0.3 and one light of 1.0,
            // a probe gets 0.2 + 0.2 + 1.0 = 1.4. Neither the light's direction nor its distance
            // counts here.
            probe[c] = env[c] + (systems.empty() ? 0.0f : emission[c] / float(systems.size()));
            for (const LightInput& light : lights)
                probe[c] += light.colour[c];
        }
        // A constant irradiance is coefficient 0 of each channel as it stands (the engine's
        // coefficients carry their evaluation constants).
        for (auto& entry : s.probeSets)
        {
            BaseProbeSet* set = entry.second;
            std::lock_guard<std::mutex> lock(set->outputLock);
            for (int32_t k = 0; k < set->probeCount; ++k)
            {
                float* out = set->output + size_t(k) * 27;
                // Clears all 27 coefficients, so the eight higher ones of each channel are zero.
                // The loop below then fills indices 0, 9 and 18.
                std::memset(out, 0, 27 * sizeof(float));
                for (int c = 0; c < 3; ++c)
                    out[c * 9] = probe[c];
            }
            // Raised after the data is complete and still under the lock, so a changed version
            // means that new values are in place.
            set->outputVersion.fetch_add(1);
        }
    }

    // Passes ownership to the manager: RemoveSystem or the destructor deletes the system. Its id
    // is read on the worker, so the pointer must be non-null and still valid then.
    void MultithreadCpuUpdateManager::AddSystem(BaseSystem* system)
    {
        Enqueue([this, system] { m_State->systems[system->GetId()] = system; });
    }

    void MultithreadCpuUpdateManager::RemoveSystem(const Geo::GeoGuid& id)
    {
        Enqueue(
            [this, id]
            {
                auto it = m_State->systems.find(id);
                if (it == m_State->systems.end())
                    return;
                // Deletion happens on the worker, between passes, so no solve can be using the
                // system.
                delete it->second;
                m_State->systems.erase(it);
            });
    }

    // The manager owns the set from here on, but not the buffer it writes to.
    void MultithreadCpuUpdateManager::AddProbeSet(BaseProbeSet* probeSet)
    {
        Enqueue(
            [this, probeSet]
            {
                m_State->probeSets[probeSet->id] = probeSet;
                // Sets the flag alone instead of calling MarkLightingChanged: the new set is
                // filled by the next pass without solving unchanged systems again.
                m_State->lightingChanged = true;
            });
    }

    void MultithreadCpuUpdateManager::RemoveProbeSet(const Geo::GeoGuid& id)
    {
        Enqueue(
            [this, id]
            {
                auto it = m_State->probeSets.find(id);
                if (it == m_State->probeSets.end())
                    return;
                ReleaseProbeSet(it->second);
                m_State->probeSets.erase(it);
            });
    }

    // Adds the light or replaces the one with the same id. The light is captured by value, so the
    // caller's object is free once this returns.
    void MultithreadCpuUpdateManager::UpdateLight(const LightInput& light)
    {
        Enqueue(
            [this, light]
            {
                m_State->lights[light.id] = light;
                m_State->MarkLightingChanged();
            });
    }

    void MultithreadCpuUpdateManager::RemoveLight(const Geo::GeoGuid& id)
    {
        Enqueue(
            [this, id]
            {
                // Removing an unknown id leaves the lighting unmarked and costs no new solve.
                if (m_State->lights.erase(id) != 0)
                    m_State->MarkLightingChanged();
            });
    }

    // The id is ignored, as there is one environment: the latest call wins. The average is taken
    // on the caller's thread, so radiance is not read after the return.
    void MultithreadCpuUpdateManager::UpdateEnvironment(const Geo::GeoGuid&, int32_t resolution, const float* radiance)
    {
        float mean[3] = {0, 0, 0};
        // Six square faces of four floats per texel: resolution 2 gives 24 texels, or 96 floats.
        // The fourth float is not used. A null pointer or a resolution below 1 yields a black
        // environment.
        const size_t texels = resolution > 0 && radiance != nullptr ? size_t(resolution) * size_t(resolution) * 6 : 0;
        for (size_t t = 0; t < texels; ++t)
            for (int c = 0; c < 3; ++c)
                mean[c] += radiance[t * 4 + size_t(c)];
        for (int c = 0; c < 3; ++c)
            mean[c] = texels > 0 ? mean[c] / float(texels) : 0.0f;
        Enqueue(
            [this, m0 = mean[0], m1 = mean[1], m2 = mean[2]]
            {
                m_State->environmentMean[0] = m0;
                m_State->environmentMean[1] = m1;
                m_State->environmentMean[2] = m2;
                m_State->MarkLightingChanged();
            });
    }

    void MultithreadCpuUpdateManager::RemoveEnvironment(const Geo::GeoGuid&)
    {
        // Clears the environment whatever id was given, in line with UpdateEnvironment.
        Enqueue(
            [this]
            {
                std::memset(m_State->environmentMean, 0, sizeof(m_State->environmentMean));
                m_State->MarkLightingChanged();
            });
    }

    void MultithreadCpuUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
    {
        // Stored at once rather than queued, because Update checks the limit on the caller's
        // thread and should not have to wait for the worker.
        m_PassesInFlightLimit.store(properties.passesInFlightLimit);
        Enqueue([this, properties] { m_State->workerProperties = properties; });
    }

    // Forces a new solve of the systems registered when the command runs. The probes follow, since
    // they are refreshed whenever a system was solved.
    void MultithreadCpuUpdateManager::MarkAllInputsChanged()
    {
        Enqueue(
            [this]
            {
                for (auto& entry : m_State->systems)
                    entry.second->UpdateCounter().store(1);
            });
    }

    // Any nonzero value requests a solve; 0 cancels a pending one for the next pass.
    void MultithreadCpuUpdateManager::SetUpdateCounters(int32_t value)
    {
        Enqueue(
            [this, value]
            {
                for (auto& entry : m_State->systems)
                    entry.second->UpdateCounter().store(value);
            });
    }

    void MultithreadCpuUpdateManager::SetSystemAlbedoData(const Geo::GeoGuid& id, const SystemAlbedoData& data)
    {
        // Copied here, on the caller's thread: the caller renders the next albedo into the same
        // buffers while the worker may still be solving with these.
        auto copy = [](const AlbedoBuffer* buffer)
        {
            std::vector<float> texels;
            if (buffer != nullptr && buffer->texels != nullptr && buffer->width > 0 && buffer->height > 0)
                texels.assign(buffer->texels, buffer->texels + size_t(buffer->width) * size_t(buffer->height) * 3);
            return texels;
        };
        // The keep flags record whether a buffer pointer was null, which means "leave as it is". A
        // buffer that is present but has no texels gives an empty vector instead and clears the
        // old data. The lambda is mutable so that it can move the captured vectors out.
        Enqueue(
            [this, id, albedo = copy(data.albedo), emissive = copy(data.emissive), keepAlbedo = data.albedo == nullptr,
             keepEmissive = data.emissive == nullptr]() mutable
            {
                auto it = m_State->systems.find(id);
                if (it == m_State->systems.end())
                    return;
                BaseSystem& system = *it->second;
                system.AdoptAlbedo(keepAlbedo ? system.m_Albedo : std::move(albedo),
                                   keepEmissive ? system.m_Emissive : std::move(emissive));
            });
    }

    // Queued so that passes already waiting, which may still write into these spaces, finish
    // first.
    void MultithreadCpuUpdateManager::ReleaseSystemSolutionSpaces(std::vector<CpuSystemSolutionSpace*> spaces)
    {
        Enqueue(
            [spaces]
            {
                for (CpuSystemSolutionSpace* space : spaces)
                    ReleaseSystemSolutionSpace(space);
            });
    }

    // Delivers its result later: out must stay valid until the command has run, and the caller
    // needs Flush before reading it. The pointer stays null if the system is unknown, has no
    // points or the allocation fails. Otherwise the caller owns the buffer, which comes from
    // GEO_ALLOC.
    void MultithreadCpuUpdateManager::CopyInputLightingBuffer(const Geo::GeoGuid& id, float** out)
    {
        if (out == nullptr)
            return;
        *out = nullptr;
        Enqueue(
            [this, id, out]
            {
                auto it = m_State->systems.find(id);
                if (it == m_State->systems.end())
                    return;
                const BaseSystem& system = *it->second;
                const InputWorkspace* ws = system.m_Workspace;
                const int32_t points = GetNumberOfPointsInInputWorkspace(ws);
                if (points < 1)
                    return;
                float* buffer = static_cast<float*>(GEO_ALLOC(size_t(points) * 3 * sizeof(float), 16, "inputBuffer"));
                if (buffer == nullptr)
                    return;
                const float* samples = ws->Samples();
                // Texels without a sample are left out, so points are packed: if texel 1 is empty,
                // texel 2 becomes point 1 and fills floats 3 to 5.
                size_t point = 0;
                for (size_t t = 0; t < size_t(ws->width) * size_t(ws->height); ++t)
                {
                    const float* n = samples + t * 6 + 3;
                    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
                        continue;
                    // A system that has not been solved yet has no incident values, so its points
                    // read as 0.
                    for (int c = 0; c < 3; ++c)
                        buffer[point * 3 + size_t(c)] =
                            t * 3 + size_t(c) < system.m_Incident.size() ? system.m_Incident[t * 3 + size_t(c)] : 0.0f;
                    ++point;
                }
                *out = buffer;
            });
    }

    // Counts the texels with a nonzero normal, the same test the solve and the buffer copy use, so
    // the three agree on what a point is. A null workspace or one without samples gives 0.
    int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
    {
        const float* samples = workspace != nullptr ? workspace->Samples() : nullptr;
        if (samples == nullptr)
            return 0;
        int32_t points = 0;
        for (size_t t = 0; t < size_t(workspace->width) * size_t(workspace->height); ++t)
        {
            const float* n = samples + t * 6 + 3;
            points += (n[0] != 0.0f || n[1] != 0.0f || n[2] != 0.0f) ? 1 : 0;
        }
        return points;
    }

    // Finds the index-th covered texel by scanning from the start, so the cost grows with the
    // workspace. If texel 1 is empty, index 1 yields texel 2. A negative or too large index, or
    // missing samples, is logged and returns false.
    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint& point, int32_t index)
    {
        const float* samples = workspace != nullptr ? workspace->Samples() : nullptr;
        int32_t seen = 0;
        for (size_t t = 0; samples != nullptr && index >= 0 && t < size_t(workspace->width) * size_t(workspace->height);
             ++t)
        {
            const float* p = samples + t * 6;
            if (p[3] == 0.0f && p[4] == 0.0f && p[5] == 0.0f)
                continue;
            // The counter moves on for every covered texel, whether it matches or not.
            if (seen++ != index)
                continue;
            // Twelve bytes are three floats.
            std::memcpy(point.position, p, 12);
            std::memcpy(point.normal, p + 3, 12);
            std::memset(point.litColour, 0, 12);
            return true;
        }
        Geo::LogError("GetInputWorkspaceDebugPoint - requested index out of range");
        return false;
    }

    // inputLighting must be packed per point, as CopyInputLightingBuffer writes it, and belong to
    // the same workspace; index then selects the same point in both.
    bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint& point, int32_t index,
                                        const float* inputLighting)
    {
        if (inputLighting == nullptr || !GetInputWorkspaceDebugPoint(workspace, point, index))
            return false;
        std::memcpy(point.litColour, inputLighting + size_t(index) * 3, 12);
        return true;
    }

    // Systems enter the map when the worker runs the command, so one just passed to AddSystem may
    // not be found until after Flush. The manager keeps ownership of the result.
    BaseSystem* MultithreadCpuUpdateManager::GetSystem(const Geo::GeoGuid& id)
    {
        auto it = m_State->systems.find(id);
        return it != m_State->systems.end() ? it->second : nullptr;
    }

    // Like GetSystem, this finds a set only once its queued AddProbeSet has run, and the pointer
    // is valid until the set is removed.
    BaseProbeSet* MultithreadCpuUpdateManager::GetProbeSet(const Geo::GeoGuid& id)
    {
        auto it = m_State->probeSets.find(id);
        return it != m_State->probeSets.end() ? it->second : nullptr;
    }
} // namespace Enlighten
