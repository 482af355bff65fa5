/*
 * Exposes DSP graphs and their command blocks to scripts as internal calls, and plays attached
 * graphs into the device output. Scripts hold graphs, blocks, nodes and connections as a record
 * address plus a version, from which each call rebuilds the handles it needs. A graph the factory
 * does not find makes a call do nothing, or answer 0 or a default handle. Changes are added to a
 * command block and handed over by its Complete call; an attached graph executes its commands just
 * before it mixes, inside its output job. Handlers given by scripts are called back through their
 * delegate's Invoke.
 */
#include "Modules/Audio/DSPGraphBindings.h"

#include "Modules/DSPGraph/AudioOutputHookManager.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // The output job of a graph attached to the device output: the graph runs its commands
    // and mixes one block, added into the final mix (a mono graph into every channel).
    struct GraphOutputJob
    {
        // The job keeps the handle, not a DSPGraph pointer, and looks the graph up again for every
        // block it mixes.
        DSPHandle graph;
        // Kept between blocks so that its storage is reused; it reallocates only when a block
        // needs more samples than its capacity holds.
        std::vector<float> scratch;
    };

    // The buffer is interleaved, frames * channels floats, and already holds other sound. The job
    // adds to it and never overwrites, so several attached graphs sum up.
    void GraphOutputExecute(void* data, float* buffer, uint32_t frames, uint32_t channels)
    {
        GraphOutputJob& job = *static_cast<GraphOutputJob*>(data);
        // The lambda captures locals by reference, so this relies on WithGraph running it before
        // returning.
        DSPGraphFactory::Get().WithGraph(job.graph,
                                         [&](DSPGraph& graph)
                                         {
                                             // Commands come before the mix so that their changes
                                             // are already part of this block.
                                             graph.ExecuteCommands();
                                             const uint32_t own = graph.GetChannels();
                                             // The graph mixes in its own channel count, which may
                                             // differ from the output's. Widening to size_t first
                                             // keeps the product from wrapping at 32 bits.
                                             job.scratch.resize(size_t(frames) * own);
                                             graph.Mix(job.scratch.data(), frames);
                                             for (uint32_t f = 0; f < frames; ++f)
                                                 for (uint32_t c = 0; c < channels; ++c)
                                                 {
                                                     // A mono graph feeds every output channel: with a
                                                     // stereo output, frame 3 adds scratch[3] to
                                                     // buffer[6] and buffer[7]. Otherwise channels pair
                                                     // up by index: a stereo graph on six channels leaves
                                                     // channels 2 to 5 untouched, and an eight-channel
                                                     // graph on a stereo output loses its channels 2 to
                                                     // 7.
                                                     const uint32_t from = own == 1 ? 0 : c;
                                                     if (from < own)
                                                         buffer[size_t(f) * channels + c] +=
                                                             job.scratch[size_t(f) * own + from];
                                                 }
                                         });
    }

    // Frees the job allocated in AttachDSPGraphToDefaultOutput. Ownership passes to the hook
    // manager with AddJob, so nothing else in these bindings deletes it.
    void GraphOutputDispose(void* data)
    {
        delete static_cast<GraphOutputJob*>(data);
    }

    // AddJob receives the address of this record, so it has static storage and stays valid for as
    // long as jobs may refer to it.
    const AudioOutputJobType kGraphOutputJob = {"DSPGraph output", nullptr, &GraphOutputExecute, &GraphOutputDispose};

    // The output jobs of attached graphs (main thread), removed when their graph goes.
    std::vector<std::pair<DSPHandle, DSPHandle>>& AttachedGraphJobs()
    {
        // Each pair is the graph first and its output job second. A graph attached more than once
        // has one pair per job. The list has no lock, which is why it has to stay on the main
        // thread.
        static std::vector<std::pair<DSPHandle, DSPHandle>> jobs;
        return jobs;
    }

    // Only puts the two words back together and does not check that the record is alive; use
    // DSPBindingGraph wherever the graph itself is needed.
    DSPHandle DSPBindingHandle(intptr_t record, int32_t version)
    {
        return DSPHandle{reinterpret_cast<DSPHandleRecord*>(record), version};
    }
    // Splits a handle into the two words a script stores. Either pointer may be null, and that
    // half is then skipped.
    void DSPBindingOut(DSPHandle handle, intptr_t* record, int32_t* version)
    {
        if (record != nullptr)
            *record = reinterpret_cast<intptr_t>(handle.record);
        if (version != nullptr)
            *version = handle.version;
    }
    // A graph's handle is checked against the factory before anything reads its record.
    DSPGraph* DSPBindingGraph(intptr_t record, int32_t version)
    {
        // A zero record is turned away without asking the factory. Callers have to test the
        // result, since null stands for both a zero record and a handle the factory does not find.
        return record != 0 ? DSPGraphFactory::Get().Find(DSPBindingHandle(record, version)) : nullptr;
    }

    void DSPGraph_Internal_Create(int32_t channels, int32_t sampleRate, intptr_t* record, int32_t* version)
    {
        // Values out of range are pulled to the nearest limit, not refused: 0 channels become 1
        // and 12 become 8, while a rate of 4000 becomes 8000.
        const uint32_t c = uint32_t(std::clamp(channels, 1, 8));
        const uint32_t r = uint32_t(std::clamp(sampleRate, 8000, 192000));
        DSPBindingOut(DSPGraphFactory::Get().Create(c, r), record, version);
    }

    // Removes the graph's output jobs first and destroys the graph last, so its jobs are taken off
    // the output while the graph still exists. Answers 1 when the factory destroyed it, else 0.
    int32_t DSPGraph_Internal_Dispose(intptr_t record, int32_t version)
    {
        const DSPHandle graph = DSPBindingHandle(record, version);
        std::vector<std::pair<DSPHandle, DSPHandle>>& jobs = AttachedGraphJobs();
        // The index moves on only when nothing was erased, because erasing slides the next pair
        // into the current place. With jobs of graphs A, A, B, disposing A erases twice at index 0
        // and then steps past B.
        for (size_t i = 0; i < jobs.size();)
            if (jobs[i].first == graph)
            {
                AudioOutputHookManager::Get().RemoveJob(jobs[i].second);
                jobs.erase(jobs.begin() + std::ptrdiff_t(i));
            }
            else
                ++i;
        return DSPGraphFactory::Get().Destroy(graph) ? 1 : 0;
    }

    int32_t DSPGraph_Internal_AttachToDefaultOutput(intptr_t record, int32_t version)
    {
        // The check is made here because AttachDSPGraphToDefaultOutput adds a job for whatever
        // handle it is given.
        if (DSPBindingGraph(record, version) == nullptr)
            return 0;
        AttachDSPGraphToDefaultOutput(DSPBindingHandle(record, version));
        return 1;
    }

    void DSPGraph_Internal_Update(intptr_t record, int32_t version)
    {
        // The handlers that scripts registered are called from this drain, on the thread that
        // calls Update, and not from the mixing job.
        if (DSPGraph* graph = DSPBindingGraph(record, version))
            graph->DrainEvents();
    }

    // A managed handler: its delegate's Invoke with the node's handle words and the payload.
    void DSPGraph_Internal_AddNodeEventHandler(intptr_t record, int32_t version, uint64_t key,
                                               ScriptingObjectPtr handler)
    {
        DSPGraph* graph = DSPBindingGraph(record, version);
        if (graph == nullptr || handler == nullptr)
            return;
        // The callback may be copied when it is stored, so the GC handle is shared and all copies
        // refer to the same one. Being strong, it keeps the delegate from being collected while
        // the graph can still call it.
        auto held = std::make_shared<ScriptingGCHandle>();
        held->AcquireStrong(handler);
        // The graph is captured as its two handle words, not as a pointer, since the script's
        // handler needs them as arguments.
        graph->AddEventHandler(key,
                               [held, record, version](DSPHandle node, const void* payload, size_t size)
                               {
                                   ScriptingObjectPtr target = held->Resolve();
                                   if (target == nullptr)
                                       return;
                                   // Invoke is looked up by name and argument count at each event,
                                   // so a delegate that does not take exactly six arguments is
                                   // skipped silently.
                                   ScriptingMethodPtr invoke =
                                       ScriptingClassFindMethodByName(ScriptingObjectGetClass(target), "Invoke", 6);
                                   if (invoke == nullptr)
                                       return;
                                   ScriptingInvocation invocation(target, invoke);
                                   // The order has to match the delegate's parameters: node
                                   // record, node version, graph record, graph version, payload
                                   // address, payload size. The payload goes over as a bare
                                   // address and nothing here keeps it alive after the call, so a
                                   // handler has to read it before returning.
                                   invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(node.record));
                                   invocation.Arguments().AddInt(node.version);
                                   invocation.Arguments().AddIntPtr(record);
                                   invocation.Arguments().AddInt(version);
                                   invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(payload));
                                   invocation.Arguments().AddInt(int32_t(size));
                                   ScriptingExceptionPtr exception = nullptr;
                                   // An exception thrown by the handler ends up in the local
                                   // variable and goes no further, so it does not stop the drain.
                                   invocation.Invoke(&exception);
                               });
    }

    void DSPGraph_Internal_GetRoot(intptr_t record, int32_t version, intptr_t* node, int32_t* nodeVersion)
    {
        DSPGraph* graph = DSPBindingGraph(record, version);
        // Without a graph the script's two words are still written, from a default handle, so they
        // never keep stale values.
        DSPBindingOut(graph != nullptr ? graph->GetRootNode() : DSPHandle{}, node, nodeVersion);
    }

    uint64_t DSPGraph_Internal_GetDSPClock(intptr_t record, int32_t version)
    {
        DSPGraph* graph = DSPBindingGraph(record, version);
        // 0 is also the answer for a graph that is not found, so a script cannot tell the two
        // apart by the clock alone.
        return graph != nullptr ? graph->GetDSPClock() : 0;
    }

    void DSPGraph_Internal_CreateCommandBlock(intptr_t record, int32_t version, intptr_t* block, int32_t* blockVersion)
    {
        DSPGraph* graph = DSPBindingGraph(record, version);
        // The block handle returned here is what the command calls below take as their block,
        // until Complete submits it.
        DSPBindingOut(graph != nullptr ? graph->CreateBlock() : DSPHandle{}, block, blockVersion);
    }

    void DSPCommandBlock_Internal_CreateDSPNode(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t kernel,
                                                intptr_t jobData, int32_t parameterCount, intptr_t* node,
                                                int32_t* nodeVersion)
    {
        DSPGraph* graph = DSPBindingGraph(g, gv);
        DSPHandle handle;
        if (graph != nullptr && kernel != 0)
        {
            // The handle is allocated before the command is recorded, so the script gets it at
            // once and can name the node in later commands of the same block.
            handle = graph->AllocateHandle();
            // Only the number of parameters comes from the script; the descriptors keep their
            // default contents. The count is limited to 0 to 64, so -1 gives none and 100 gives
            // 64.
            std::vector<DSPParameterDescriptor> parameters(size_t(std::clamp(parameterCount, 0, 64)));
            if (!graph->CreateNode(DSPBindingHandle(b, bv), handle, reinterpret_cast<const DSPKernelType*>(kernel),
                                   reinterpret_cast<void*>(jobData), std::move(parameters), {}))
                handle = DSPHandle{};
        }
        DSPBindingOut(handle, node, nodeVersion);
    }

    void DSPCommandBlock_Internal_AddPort(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t n, int32_t nv,
                                          int32_t channels, int32_t input)
    {
        // The channel count is limited to 1 to 8, the same range Create allows for a graph. A
        // nonzero `input` makes an input port, zero an output port.
        if (DSPGraph* graph = DSPBindingGraph(g, gv))
            graph->AddPort(DSPBindingHandle(b, bv), DSPBindingHandle(n, nv),
                           DSPPortFormat{uint32_t(std::clamp(channels, 1, 8)), 0}, input != 0);
    }

    void DSPCommandBlock_Internal_Connect(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t o, int32_t ov,
                                          int32_t outputPort, intptr_t i, int32_t iv, int32_t inputPort,
                                          intptr_t* connection, int32_t* connectionVersion)
    {
        DSPGraph* graph = DSPBindingGraph(g, gv);
        DSPHandle handle;
        // Negative ports are refused before the casts, which would turn -1 into 4294967295. The
        // script then gets a default handle and no command is recorded.
        if (graph != nullptr && outputPort >= 0 && inputPort >= 0)
        {
            // As with nodes, the connection's handle exists before the command runs, so its
            // attenuation can be set within the same block.
            handle = graph->AllocateHandle();
            graph->Connect(DSPBindingHandle(b, bv), handle, DSPBindingHandle(o, ov), uint32_t(outputPort),
                           DSPBindingHandle(i, iv), uint32_t(inputPort));
        }
        DSPBindingOut(handle, connection, connectionVersion);
    }

    void DSPCommandBlock_Internal_SetFloat(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t n, int32_t nv,
                                           intptr_t kernel, int32_t index, float value, int32_t interpolation)
    {
        // A negative index or interpolation length becomes 0 before the unsigned cast, so an index
        // of -1 addresses parameter 0.
        if (DSPGraph* graph = DSPBindingGraph(g, gv))
            graph->SetParameter(DSPBindingHandle(b, bv), DSPBindingHandle(n, nv),
                                reinterpret_cast<const DSPKernelType*>(kernel), uint32_t(std::max(index, 0)), value,
                                uint32_t(std::max(interpolation, 0)));
    }

    void DSPCommandBlock_Internal_AddFloatKey(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t n, int32_t nv,
                                              intptr_t kernel, int32_t index, uint64_t clock, float value)
    {
        // Unlike SetFloat, which gives a length to interpolate over, a key names the clock value
        // its parameter value belongs to.
        if (DSPGraph* graph = DSPBindingGraph(g, gv))
            graph->AddParameterKey(DSPBindingHandle(b, bv), DSPBindingHandle(n, nv),
                                   reinterpret_cast<const DSPKernelType*>(kernel), uint32_t(std::max(index, 0)), clock,
                                   value, false);
    }

    void DSPCommandBlock_Internal_SetAttenuation(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t c, int32_t cv,
                                                 float value, int32_t interpolation)
    {
        // The graph takes four attenuation values while scripts pass one, so it is repeated: 0.5
        // becomes {0.5, 0.5, 0.5, 0.5}.
        const float values[4] = {value, value, value, value};
        if (DSPGraph* graph = DSPBindingGraph(g, gv))
            graph->SetAttenuation(DSPBindingHandle(b, bv), DSPBindingHandle(c, cv), values,
                                  uint32_t(std::max(interpolation, 0)));
    }

    void DSPCommandBlock_Internal_AddAttenuationKey(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t c,
                                                    int32_t cv, uint64_t clock, float value, int32_t sustain)
    {
        // One value for all four entries, as in SetAttenuation, but tied to a clock value.
        const float values[4] = {value, value, value, value};
        if (DSPGraph* graph = DSPBindingGraph(g, gv))
            graph->AddAttenuationKey(DSPBindingHandle(b, bv), DSPBindingHandle(c, cv), clock, values, sustain != 0);
    }

    void DSPCommandBlock_Internal_Disconnect(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t c, int32_t cv)
    {
        // Takes the connection handle that Connect returned; DisconnectNodes does the same job
        // from the two ends when that handle is not at hand.
        if (DSPGraph* graph = DSPBindingGraph(g, gv))
            graph->Disconnect(DSPBindingHandle(b, bv), DSPBindingHandle(c, cv));
    }

    void DSPCommandBlock_Internal_DisconnectNodes(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t o,
                                                  int32_t ov, int32_t outputPort, intptr_t i, int32_t iv,
                                                  int32_t inputPort)
    {
        // Negative ports become port 0 here, whereas Connect refuses them.
        if (DSPGraph* graph = DSPBindingGraph(g, gv))
            graph->DisconnectNodes(DSPBindingHandle(b, bv), DSPBindingHandle(o, ov), uint32_t(std::max(outputPort, 0)),
                                   DSPBindingHandle(i, iv), uint32_t(std::max(inputPort, 0)));
    }

    void DSPCommandBlock_Internal_ReleaseDSPNode(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t n, int32_t nv)
    {
        // Goes through the block like the other changes, so the node is not destroyed by this call
        // itself.
        if (DSPGraph* graph = DSPBindingGraph(g, gv))
            graph->DestroyNode(DSPBindingHandle(b, bv), DSPBindingHandle(n, nv));
    }

    // Like CreateDSPNode, with `slotCount` sample-provider slots, each an array of `slotSize`
    // entries (one entry when the size is below 1).
    void DSPCommandBlock_Internal_CreateDSPNodeWithProviders(intptr_t g, int32_t gv, intptr_t b, int32_t bv,
                                                             intptr_t kernel, intptr_t jobData, int32_t parameterCount,
                                                             int32_t slotCount, int32_t slotSize, intptr_t* node,
                                                             int32_t* nodeVersion)
    {
        DSPGraph* graph = DSPBindingGraph(g, gv);
        DSPHandle handle;
        if (graph != nullptr && kernel != 0)
        {
            handle = graph->AllocateHandle();
            std::vector<DSPParameterDescriptor> parameters(size_t(std::clamp(parameterCount, 0, 64)));
            // Every slot gets the same pair: whether it is an array, and its entry count, limited
            // to 1 to 1024. A size of 4 gives {true, 4}, 0 gives {false, 1} and 5000 gives {true,
            // 1024}. The slot count itself is limited to 0 to 64.
            std::vector<std::pair<bool, int32_t>> slots(size_t(std::clamp(slotCount, 0, 64)),
                                                        {slotSize >= 1, std::clamp(slotSize, 1, 1024)});
            if (!graph->CreateNode(DSPBindingHandle(b, bv), handle, reinterpret_cast<const DSPKernelType*>(kernel),
                                   reinterpret_cast<void*>(jobData), std::move(parameters), std::move(slots)))
                handle = DSPHandle{};
        }
        DSPBindingOut(handle, node, nodeVersion);
    }

    // A script's provider (by id; 0 clears the entry) into a node's slot: set at `item`, or
    // inserted before it (appended when negative). With `transfer` the graph destroys the
    // provider when it drops it.
    void DSPCommandBlock_Internal_SetSampleProvider(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t n,
                                                    int32_t nv, uint32_t providerId, int32_t slot, int32_t item,
                                                    int32_t insert, int32_t transfer)
    {
        DSPGraph* graph = DSPBindingGraph(g, gv);
        if (graph == nullptr)
            return;
        AudioSampleProvider* provider = nullptr;
        // Acquire takes a reference that has to be released below. Id 0 skips it and leaves the
        // provider null, which is how an entry is cleared; an unknown id logs an error and records
        // no command.
        if (providerId != 0 && !AudioSampleProvider::Acquire(providerId, &provider))
        {
            ErrorString("Invalid AudioSampleProvider passed to DSPCommandBlock");
            return;
        }
        graph->SetSampleProvider(DSPBindingHandle(b, bv), DSPBindingHandle(n, nv), provider, slot, item, insert != 0,
                                 transfer != 0);
        // Released only after the command was recorded; dropping it earlier could free the
        // provider before the command has its own reference.
        if (provider != nullptr)
            provider->Release(); // the command holds its own reference
    }

    void DSPCommandBlock_Internal_RemoveSampleProvider(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t n,
                                                       int32_t nv, int32_t slot, int32_t item)
    {
        // Slot and item are passed on as they are, without the limits applied when the slots were
        // made.
        if (DSPGraph* graph = DSPBindingGraph(g, gv))
            graph->RemoveSampleProvider(DSPBindingHandle(b, bv), DSPBindingHandle(n, nv), slot, item);
    }

    // An update job for a node: `update` is a native update record run on the mixing side with
    // the job's data and the node's kernel data, when the node's kernel is `kernel`. The
    // script's handler hears of it in DSPGraph.Update: Invoke(update data, failed).
    int32_t DSPCommandBlock_Internal_UpdateAudioJob(intptr_t g, int32_t gv, intptr_t b, int32_t bv, intptr_t n,
                                                    int32_t nv, intptr_t kernel, intptr_t update, intptr_t updateData,
                                                    ScriptingObjectPtr handler)
    {
        DSPGraph* graph = DSPBindingGraph(g, gv);
        // Tested before the request is created, so no request is left waiting for an update that
        // cannot run.
        if (graph == nullptr || update == 0)
            return 0;
        // The handler is optional. Without one this stays null, and the callback below returns
        // before it touches any script object.
        std::shared_ptr<ScriptingGCHandle> held;
        if (handler != nullptr)
        {
            held = std::make_shared<ScriptingGCHandle>();
            held->AcquireStrong(handler);
        }
        // The request ties the callback to the update job recorded below, so it has to exist
        // first. It captures the shared GC handle by value, which keeps the delegate alive until
        // the callback is dropped.
        const DSPHandle request = graph->CreateUpdateRequest(
            [held](DSPHandle, void* data, bool failed)
            {
                ScriptingObjectPtr target = held != nullptr ? held->Resolve() : nullptr;
                if (target == nullptr)
                    return;
                ScriptingMethodPtr invoke =
                    ScriptingClassFindMethodByName(ScriptingObjectGetClass(target), "Invoke", 2);
                if (invoke == nullptr)
                    return;
                ScriptingInvocation invocation(target, invoke);
                invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(data));
                invocation.Arguments().AddInt(failed ? 1 : 0);
                ScriptingExceptionPtr exception = nullptr;
                invocation.Invoke(&exception);
            });
        // Answers 1 only when the graph accepted the command. The update data is passed as a raw
        // address, so its memory has to stay valid until the handler has been told of the result.
        return graph->UpdateJob(DSPBindingHandle(b, bv), DSPBindingHandle(n, nv), request,
                                reinterpret_cast<const DSPUpdateType*>(update), reinterpret_cast<void*>(updateData),
                                reinterpret_cast<const DSPKernelType*>(kernel))
                   ? 1
                   : 0;
    }

    int32_t DSPCommandBlock_Internal_Complete(intptr_t g, int32_t gv, intptr_t b, int32_t bv)
    {
        DSPGraph* graph = DSPBindingGraph(g, gv);
        // Submits the whole block at once; 0 means that the graph was not found or did not accept
        // the block.
        return graph != nullptr && graph->Submit(DSPBindingHandle(b, bv)) ? 1 : 0;
    }

    // Binds each function under the full name of its script method. The names have to match the
    // script side exactly, and a new binding needs an entry here to be reachable.
    void RegisterGraphCalls()
    {
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPGraph::Internal_Create",
                                        &DSPGraph_Internal_Create);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPGraph::Internal_Dispose",
                                        &DSPGraph_Internal_Dispose);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPGraph::Internal_AttachToDefaultOutput",
                                        &DSPGraph_Internal_AttachToDefaultOutput);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPGraph::Internal_Update",
                                        &DSPGraph_Internal_Update);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPGraph::Internal_AddNodeEventHandler",
                                        &DSPGraph_Internal_AddNodeEventHandler);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPGraph::Internal_GetRoot",
                                        &DSPGraph_Internal_GetRoot);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPGraph::Internal_GetDSPClock",
                                        &DSPGraph_Internal_GetDSPClock);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPGraph::Internal_CreateCommandBlock",
                                        &DSPGraph_Internal_CreateCommandBlock);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_CreateDSPNode",
                                        &DSPCommandBlock_Internal_CreateDSPNode);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_AddPort",
                                        &DSPCommandBlock_Internal_AddPort);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_Connect",
                                        &DSPCommandBlock_Internal_Connect);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_SetFloat",
                                        &DSPCommandBlock_Internal_SetFloat);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_AddFloatKey",
                                        &DSPCommandBlock_Internal_AddFloatKey);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_SetAttenuation",
                                        &DSPCommandBlock_Internal_SetAttenuation);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_AddAttenuationKey",
                                        &DSPCommandBlock_Internal_AddAttenuationKey);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_Disconnect",
                                        &DSPCommandBlock_Internal_Disconnect);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_DisconnectNodes",
                                        &DSPCommandBlock_Internal_DisconnectNodes);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_ReleaseDSPNode",
                                        &DSPCommandBlock_Internal_ReleaseDSPNode);
        Scripting::RegisterInternalCall(
            "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_CreateDSPNodeWithProviders",
            &DSPCommandBlock_Internal_CreateDSPNodeWithProviders);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_SetSampleProvider",
                                        &DSPCommandBlock_Internal_SetSampleProvider);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_RemoveSampleProvider",
                                        &DSPCommandBlock_Internal_RemoveSampleProvider);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_UpdateAudioJob",
                                        &DSPCommandBlock_Internal_UpdateAudioJob);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_Complete",
                                        &DSPCommandBlock_Internal_Complete);
    }
} // namespace

// Native entry point, also used by the script call. It adds a job each time, even for a graph
// already attached, and records it so that Dispose can remove it. A caller that removes the
// returned job itself leaves its pair in the list until then.
DSPHandle AttachDSPGraphToDefaultOutput(DSPHandle graph)
{
    const DSPHandle job = AudioOutputHookManager::Get().AddJob(&kGraphOutputJob, new GraphOutputJob{graph, {}});
    AttachedGraphJobs().emplace_back(graph, job);
    return job;
}

void RegisterDSPGraphBindings()
{
    // Later calls return early, so the registrar is added only once. The flag has no lock, so
    // calls must not overlap.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    AddInternalCallRegistrar(&RegisterGraphCalls);
}
