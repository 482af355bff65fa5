#include "Modules/ParticleSystem/ParticleSystemManager.h"

#include "Modules/ParticleSystem/ParticleSystem.h"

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
