#include "Modules/ParticleSystem/ParticleSystemManager.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <memory>
#include <random>

namespace
{
    std::unique_ptr<ParticleSystemManager> g_Manager;

    uint32_t UniqueSeed()
    {
        std::random_device device;
        return device();
    }
} // namespace

ParticleSystemManager::ParticleSystemManager() : m_Random(UniqueSeed())
{
    m_Active.reserve(32);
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
