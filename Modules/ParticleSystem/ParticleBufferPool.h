#pragma once
// The particle geometry buffer pool: persistent vertex and index buffers that the particle
// geometry jobs write into instead of the device's per-frame dynamic memory. Through the
// device client the jobs then start on the main thread and write straight into memory the
// render thread's device mapped, where they would otherwise stage their bytes and send
// them through the command stream.
//
// Each buffer is kept mapped for writing between frames, handed out at most once until the
// frame that used it has ended on the render side, and then mapped again by the pool's
// end-of-frame task on the render side. A request the pool cannot serve (too big, every
// buffer busy, not mapped yet, a device it does not serve) gets an empty descriptor: the
// caller uses the device's dynamic memory for that pass, and the pool grows at the frame's
// end (sizes by a factor 1.5, one more buffer when all were busy). It never shrinks.
//
// Threading: acquires run on the main thread while a pass schedules its jobs; the
// end-of-frame task's render-side half runs where the real device works (the render thread
// behind the threaded client). One mutex guards the lists; the device calls of the
// render-side half run under it, and the main thread never waits on the render thread
// while holding it. Jobs write through the handed-out pointers without it: the frame's end
// has finished them before the render side maps again.

#include "Runtime/GfxDevice/GeometryJobs.h"

#include <cstdint>

class GfxDevice;

enum class ParticleBufferKind : uint32_t
{
    Vertex = 1,
    Index = 2,
};

// The pool's first sizes, and its lists and hand-outs since it was last created (the log
// and the tests).
struct ParticleBufferPoolStats
{
    static constexpr uint32_t kInitialVertexBytes = 32768;
    static constexpr uint32_t kInitialIndexBytes = 8192;
    uint32_t vertexBuffers = 0;
    uint32_t indexBuffers = 0;
    uint32_t vertexBytes = 0; // the size of each vertex buffer
    uint32_t indexBytes = 0;
    uint32_t wantedVertexBytes = 0;
    uint32_t wantedIndexBytes = 0;
    uint32_t wantedVertexBuffers = 0;
    uint32_t wantedIndexBuffers = 0;
    uint64_t handedOut = 0;
};

// A mapped buffer of at least `size` bytes for this frame's pass, or an empty reference
// (buffer null). Vertex kind asks the vertex list, anything else the index list. Only a
// device client of a renderer that keeps buffers mapped is served; the first call
// registers the pool's end-of-frame task with the device.
GeometryBufferRef AcquirePooledBuffer(GfxDevice& device, ParticleBufferKind kind, uint32_t size);

// Creates the first entry of each list (the first acquire does it).
void InitializeParticleBufferPools();

// The pool's end-of-frame task (GfxDevice::RegisterEndOfFrameTask): on the main thread it
// counts the frame; on the render side it deletes retired buffers, re-creates and adds
// buffers as wanted, and maps again every buffer whose frame has ended there.
void ParticleBufferPoolFrameCallback(GfxDevice& device, bool onRenderSide);

// Ends the pool's open writes on the render side, waits for it, and deletes every buffer;
// runs before the graphics device goes away (the player's shutdown and the module's
// cleanup). Safe to call again.
void ShutdownParticleBufferPool();

ParticleBufferPoolStats GetParticleBufferPoolStats();

// True for the renderers whose devices do not keep buffers mapped across frames.
bool IsRendererKindWithoutBufferPool(const GfxDevice& device);
