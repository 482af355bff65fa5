#pragma once
// What a DSP graph kernel is: a record of functions (its address is the kernel's type) run
// by the graph for each node of that type, and what it sees of its node for one block. Plain
// layout: kernels come from scripts and native plug-ins as well as from the engine.
#include <cstddef>
#include <cstdint>

class DSPSampleSource;

struct DSPKernelContext;
typedef void (*DSPKernelPostEvent)(const DSPKernelContext* context, uint64_t key, const void* payload, size_t size);
typedef void (*DSPKernelExecute)(DSPKernelContext& context, void* jobData);
typedef void (*DSPKernelDispose)(void* jobData);

struct DSPKernelContext
{
    uint32_t frames;
    uint32_t sampleRate;
    uint64_t clock; // the block's first sample on the graph's clock
    // Per port: channels × frames interleaved floats.
    uint32_t inputCount;
    const float* const* inputs;
    const uint32_t* inputChannels;
    uint32_t outputCount;
    float* const* outputs;
    const uint32_t* outputChannels;
    // Parameter p at frame f is parameters[p][f].
    uint32_t parameterCount;
    const float* const* parameters;
    // Slot s holds providerCounts[s] providers (null entries are empty).
    uint32_t providerSlotCount;
    DSPSampleSource* const* const* providers;
    const uint32_t* providerCounts;
    // Posts a node event (type key, payload bytes) to the main thread.
    DSPKernelPostEvent postEvent;
    void* eventTarget;
};

// Memory a kernel takes while it runs (in execute or dispose), counted against its node: what
// is still held after the node's dispose is freed with the warning "%u leaked DSP node
// allocations". Null outside a kernel call.
void* DSPKernelAllocate(size_t size);
void DSPKernelFree(void* memory);

struct DSPKernelType
{
    const char* name;
    DSPKernelExecute execute;
    // Main thread, when the node goes (may be null).
    DSPKernelDispose dispose;
};

// An update job (a node's UpdateAudioJob): `run` on the mixing side with the job's data and
// the node's kernel data (memory it takes counts against the node); `dispose` (may be null)
// on the main thread once the job's end was handed to whoever asked for it.
typedef void (*DSPUpdateRun)(void* updateData, void* kernelData);
typedef void (*DSPUpdateDispose)(void* updateData);
struct DSPUpdateType
{
    DSPUpdateRun run;
    DSPUpdateDispose dispose;
};
