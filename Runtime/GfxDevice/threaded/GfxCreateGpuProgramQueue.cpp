/*
 * Passes GPU-program creation between threads as jobs on a lock-free queue. Enqueue copies the
 * program bytes into a job, Process creates the program on the device and signals, and
 * WaitAndRelease blocks on that signal, reads the result and frees the job. Nothing here wakes the
 * consumer, so the caller has to see to it that Process runs.
 */
#include "Runtime/GfxDevice/threaded/GfxCreateGpuProgramQueue.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Threads/AtomicQueue.h"

#include <cstring>

namespace GfxCreateGpuProgramQueue
{
    AtomicQueue* Create()
    {
        return AtomicQueue::Create(kMemThread);
    }

    void Destroy(AtomicQueue* queue)
    {
        if (queue != nullptr)
            AtomicQueue::Destroy(queue, kMemThread);
    }

    GpuProgramCreateJob* Enqueue(AtomicQueue* queue, uint32_t programType, const uint8_t* data, size_t size,
                                 GpuProgramCreationOutput* output, GpuProgram** resultSlot)
    {
        GpuProgramCreateJob* job = KOLVI_NEW(GpuProgramCreateJob, kMemTempJobAlloc)();
        job->programType = programType;
        job->programData.resize_uninitialized(size);
        // An empty program may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (size != 0)
            std::memcpy(job->programData.data(), data, size);
        job->outputRecord = output;
        job->resultSlot = resultSlot;
        job->doneSignal.Create();
        AtomicNode* node = KOLVI_NEW(AtomicNode, kMemThread)();
        node->data[0] = job;
        queue->Enqueue(node);
        return job;
    }

    void Process(AtomicQueue* queue, GfxDevice& device)
    {
        while (AtomicNode* node = queue->Dequeue())
        {
            GpuProgramCreateJob* job = static_cast<GpuProgramCreateJob*>(node->data[0]);
            *job->resultSlot = device.CreateGpuProgram(static_cast<int>(job->programType), job->programData.data(),
                                                       job->programData.size(), *job->outputRecord);
            // Signalled after the store to the slot. From here the producer may free the job, so
            // only the node is touched.
            job->doneSignal.Signal();
            KOLVI_DELETE(node, kMemThread);
        }
    }

    GpuProgram* WaitAndRelease(GpuProgramCreateJob* job)
    {
        job->doneSignal.WaitForSignal();
        GpuProgram* program = *job->resultSlot;
        job->doneSignal.Destroy();
        KOLVI_DELETE(job, kMemTempJobAlloc);
        return program;
    }
} // namespace GfxCreateGpuProgramQueue
