#pragma once
// The queue through which a threaded device client hands GPU-program creation to the
// thread that owns the real device: the producer copies the program bytes into a job,
// enqueues it and waits on the job's semaphore; the consumer creates each queued program
// on the real device, stores it through the job's result slot and signals.
//
// Ownership: the queue belongs to the render-thread worker (created and destroyed with
// it, label Thread). A job is built by Enqueue (label TempJobAlloc) and freed by the
// waiting producer (ReleaseJob), never by the consumer.
// Threading: one producer (the client's thread) and one consumer, meeting only through
// the lock-free queue; the semaphore orders the consumer's store before the producer's
// read.

#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class AtomicQueue;
class GfxDevice;
class GpuProgram;
struct GpuProgramCreationOutput;

struct GpuProgramCreateJob
{
    uint32_t programType;
    dynamic_array<uint8_t> programData;
    GpuProgramCreationOutput* outputRecord;
    GpuProgram** resultSlot;
    PlatformSemaphore doneSignal;
};

namespace GfxCreateGpuProgramQueue
{
    AtomicQueue* Create();
    void Destroy(AtomicQueue* queue);
    GpuProgramCreateJob* Enqueue(AtomicQueue* queue, uint32_t programType, const uint8_t* data, size_t size,
                                 GpuProgramCreationOutput* output, GpuProgram** resultSlot);
    // Consumer: creates every queued program on `device`.
    void Process(AtomicQueue* queue, GfxDevice& device);
    // Producer: waits for the job, frees it and returns the created program.
    GpuProgram* WaitAndRelease(GpuProgramCreateJob* job);
} // namespace GfxCreateGpuProgramQueue
