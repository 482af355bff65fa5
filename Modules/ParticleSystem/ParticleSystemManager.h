#pragma once
// The process-wide list of the particle systems the frame pipeline updates, and the random
// state that draws automatic seeds (all four of its words from 16 fresh seed bytes). Made by the particle module's
// start and destroyed by its stop; while there is none, no system is listed (Add does nothing).
//
// A system is listed while it must be updated every frame; its active index makes removal
// O(1) (the last entry moves into its slot).
//
// It also keeps what the particle renderers' geometry jobs left to wait for, so that a
// caller about to change a system's particles can first let them finish (SyncGeometryJobs):
// the fence numbers of the jobs scheduled on this thread (in the device's own table, or in
// that of the device an unthreaded client forwards to), and one CPU fence after jobs a
// threaded client handed to its render thread instead.
//
// Threading: main thread.

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Math/Random.h"

#include <cstdint>
#include <vector>

class ParticleSystem;

class ParticleSystemManager
{
  public:
    ParticleSystemManager();
    // The seed's bytes become the random state's four words (x, y, z, w, in the machine's
    // byte order); sixteen zeros, where the generator would stay at 0, count as seed 0.
    explicit ParticleSystemManager(const uint8_t seed[16]);

    void Add(ParticleSystem& system);
    void Remove(ParticleSystem& system);
    const std::vector<ParticleSystem*>& GetActive() const { return m_Active; }
    uint32_t DrawSeed() { return m_Random.Get(); }

    // Right after a renderer pass handed geometry jobs of fence number `fence` to `device`.
    void NoteGeometryJobs(GfxDevice& device, GeometryJobFenceNumber fence);
    // Waits on the current device for the CPU fence (then forgets it) and finishes every
    // noted job there; nothing without a device.
    void SyncGeometryJobs();
    // 0 when none.
    uint32_t GetGeometryCPUFence() const { return m_GeometryCPUFence; }
    size_t GetQueuedGeometryJobCount() const { return m_GeometryJobs.size(); }

  private:
    std::vector<ParticleSystem*> m_Active;
    // Taken on the main thread's table, whose jobs it finishes; a number from an earlier
    // frame can only name a job the frame's end already finished, or a later one that is
    // finished early (its draw then finds it done).
    struct GeometryJobs
    {
        GeometryJobFenceNumber fence;
        bool inDeviceTable; // else behind it, reached through the device's own wait
    };
    std::vector<GeometryJobs> m_GeometryJobs;
    uint32_t m_GeometryCPUFence = 0;
    Rand m_Random;
};

// Null while the module is stopped.
ParticleSystemManager* GetParticleSystemManagerPtr();
void CreateParticleSystemManager();
void DestroyParticleSystemManager();
