#include "Modules/ParticleSystem/ParticleSystemManager.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/SeedBytes.h"

#include <cstring>
#include <memory>

namespace
{
    std::unique_ptr<ParticleSystemManager> g_Manager;

    struct ManagerSeed
    {
        uint8_t bytes[16];
        ManagerSeed()
        {
            static const char kSalt[] = "ParticleSystemManager";
            FillSeedBytes(bytes, kSalt, sizeof kSalt - 1);
        }
    };
} // namespace

// A 32-bit seed spread over the four words by the generator's own seeding would leave only
// 2^32 sequences of automatic seeds: the whole state comes from the seed bytes instead.
ParticleSystemManager::ParticleSystemManager() : ParticleSystemManager(ManagerSeed().bytes) {}

ParticleSystemManager::ParticleSystemManager(const uint8_t seed[16])
{
    m_Active.reserve(32);
    uint32_t words[4];
    std::memcpy(words, seed, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) == 0)
        return;
    m_Random.x = words[0];
    m_Random.y = words[1];
    m_Random.z = words[2];
    m_Random.w = words[3];
}

void ParticleSystemManager::Add(ParticleSystem& system)
{
    if (system.GetActiveIndex() >= 0)
        return;
    system.SetActiveIndex(int32_t(m_Active.size()));
    m_Active.push_back(&system);
}

void ParticleSystemManager::Remove(ParticleSystem& system)
{
    const int32_t index = system.GetActiveIndex();
    if (index < 0 || size_t(index) >= m_Active.size() || m_Active[size_t(index)] != &system)
        return;
    ParticleSystem* last = m_Active.back();
    m_Active[size_t(index)] = last;
    last->SetActiveIndex(index);
    m_Active.pop_back();
    system.SetActiveIndex(-1);
}

void ParticleSystemManager::NoteGeometryJobs(GfxDevice& device, GeometryJobFenceNumber fence)
{
    if (GeometryJobTable::IsPending(device, fence))
    {
        m_GeometryJobs.push_back(GeometryJobs{fence, true});
        return;
    }
    // Not in the device's own table: a threaded client handed the jobs to its render thread,
    // and passing this fence means that thread has scheduled them; an unthreaded one (no
    // fence) forwarded them to the device behind it, on this thread.
    if (const uint32_t cpuFence = device.InsertCPUFence())
        m_GeometryCPUFence = cpuFence;
    else
        m_GeometryJobs.push_back(GeometryJobs{fence, false});
}

void ParticleSystemManager::SyncGeometryJobs()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
    {
        m_GeometryJobs.clear();
        m_GeometryCPUFence = 0;
        return;
    }
    if (m_GeometryCPUFence != 0)
    {
        const uint32_t fence = m_GeometryCPUFence;
        m_GeometryCPUFence = 0;
        device->WaitOnCPUFence(fence);
    }
    std::vector<GeometryJobs> jobs;
    jobs.swap(m_GeometryJobs);
    for (GeometryJobs& job : jobs)
    {
        if (job.inDeviceTable)
            GeometryJobTable::WaitOnJob(*device, job.fence);
        else
            device->WaitOnGeometryJob(job.fence);
    }
}

ParticleSystemManager* GetParticleSystemManagerPtr()
{
    return g_Manager.get();
}

void CreateParticleSystemManager()
{
    if (!g_Manager)
        g_Manager = std::make_unique<ParticleSystemManager>();
    ParticleSystem::RegisterTransformInterests();
}

void DestroyParticleSystemManager()
{
    if (!g_Manager)
        return;
    for (ParticleSystem* system : std::vector<ParticleSystem*>(g_Manager->GetActive()))
    {
        system->SyncJobs();
        system->SetActiveIndex(-1);
    }
    g_Manager.reset();
    ParticleSystem::UnregisterTransformInterests();
}
