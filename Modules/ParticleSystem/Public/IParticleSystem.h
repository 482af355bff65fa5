#pragma once
// IParticleSystem: how the engine core reaches the particle module, published as
// GetIParticleSystem() (null while the module is not initialised; callers check).
//
// Threads: main thread.

class IParticleSystem
{
  public:
    // Waits for the update job of every active particle system and completes it.
    virtual void SyncAllJobs() = 0;

  protected:
    ~IParticleSystem() = default;
};
