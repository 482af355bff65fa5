#pragma once
// The process-wide list of the particle systems the frame pipeline updates, and the random
// state that draws automatic seeds. Made by the particle module's start and destroyed by
// its stop; while there is none, no system is listed (Add does nothing).
//
// A system is listed while it must be updated every frame; its active index makes removal
// O(1) (the last entry moves into its slot).
//
// Threading: main thread.

#include "Runtime/Math/Random.h"

#include <cstdint>
#include <vector>

class ParticleSystem;

class ParticleSystemManager
{
  public:
    ParticleSystemManager();

    void Add(ParticleSystem& system);
    void Remove(ParticleSystem& system);
    const std::vector<ParticleSystem*>& GetActive() const { return m_Active; }
    uint32_t DrawSeed() { return m_Random.Get(); }

  private:
    std::vector<ParticleSystem*> m_Active;
    Rand m_Random;
};

// Null while the module is stopped.
ParticleSystemManager* GetParticleSystemManagerPtr();
void CreateParticleSystemManager();
void DestroyParticleSystemManager();
