#pragma once
// The DSP graph: audio processing nodes whose kernels run on the mixing side. The main
// thread never touches the node tables: it records commands into command blocks and submits
// each block as one message on a lock-free queue; the mixing side applies a block's commands
// together and in order, then mixes. What concerns the main thread (kernels to dispose, node
// events, finished update requests) comes back on a second queue and is handled by
// DrainEvents. Every object a caller names (graph, node, connection, block, update request)
// is a versioned handle: destroying an object bumps its record's version, so stale handles
// fail their test with the command's message and change nothing.
//
// Kernels are DSPKernelType records (their identity is the record's address): an execute
// function run per block with the node's inputs, outputs and parameters, and a dispose run
// on the main thread when the node goes. Parameters are four-float values scheduled on the
// graph's sample clock as lists of keys (DSPGraphParameters.h); connections carry a
// four-float attenuation the same way.
//
// The mix: from the root (node 0) the graph is walked depth first through input
// connections; each node runs once per block after the nodes that feed it; an input port is
// the sum of the output ports connected to it, each times its connection's attenuation
// (component 0). Parameters move linearly to their next key across the block and reach its
// value at its clock.
//
// Nothing of this travels as a heap message: each command's payload, each submitted block's
// command-array header and each event lives in a 128-byte buffer from the graph's lock-free
// pool (a block's first eight command entries in one more), and queue nodes come from a pool
// of their own; a missing buffer or node is made, never refused, and joins the pool later.
//
// Threads: the command side (CreateBlock .. Submit, DrainEvents, Clear) on the main thread;
// ExecuteCommands and Mix on the mixing side (one thread at a time).
#include "Modules/DSPGraph/DSPGraphParameters.h"
#include "Modules/DSPGraph/Public/DSPKernel.h"
#include "Runtime/Threads/AtomicNode.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class AtomicQueue;
class AtomicStack;
class DSPSampleSource;

// A handle's record: the free list's link first (it is pushed onto a lock-free stack as an
// AtomicNode), the object's slot and the version a handle must match.
struct DSPHandleRecord
{
    AtomicNode link = {};
    std::atomic<int32_t> index{-1};
    std::atomic<int32_t> version{0};
    // Every record the list ever made, for its destruction (pushed once, never popped).
    DSPHandleRecord* allNext = nullptr;
};

struct DSPHandle
{
    DSPHandleRecord* record = nullptr;
    int32_t version = 0;

    bool Valid() const { return record != nullptr && record->version.load() == version; }
    // The object's slot, -1 when the handle is not valid.
    int32_t Index() const { return Valid() ? record->index.load() : -1; }
    bool operator==(const DSPHandle& o) const { return record == o.record && version == o.version; }
};

// Handle records over a lock-free stack: created with `preallocated` records pushed, each
// {index -1, version 0}; Allocate pops one or makes a fresh one when the stack is empty;
// Release invalidates the handle (index -1, version + 1) and pushes its record back. Any
// thread may allocate and release at once. The destructor frees every record the list made,
// also those still out with users (their handles must not be tested after that).
class DSPHandleFreeList
{
  public:
    explicit DSPHandleFreeList(int preallocated);
    ~DSPHandleFreeList();
    DSPHandleFreeList(const DSPHandleFreeList&) = delete;
    DSPHandleFreeList& operator=(const DSPHandleFreeList&) = delete;

    DSPHandle Allocate();
    void Release(DSPHandleRecord* record);
    // Whether the list made `record`, answered without reading it: a handle of another list
    // (another graph's, perhaps already destroyed with its records) is refused before it is
    // tested. Takes a short lock of its own; the mixing side never asks.
    bool Owns(const DSPHandleRecord* record) const;
    // How many records the list has made (tests).
    size_t GetRecordCount() const { return m_Made.load(); }

  private:
    DSPHandleRecord* Make();

    AtomicStack* m_Stack;
    std::atomic<DSPHandleRecord*> m_All{nullptr};
    mutable std::mutex m_MadeLock;
    std::unordered_set<const DSPHandleRecord*> m_MadeRecords;
    std::atomic<size_t> m_Made{0};
};

// Memory a kernel or an output job takes while it runs (DSPKernelAllocate), kept on the
// list the running thread's slot points at. The scope points the slot at `list` for one
// call and restores it; what a list still holds when its owner goes is a leak the owner
// reports and frees (DSPFreeAllocations, which answers how many there were).
typedef std::set<void*> DSPAllocationList;
class DSPAllocationScope
{
  public:
    explicit DSPAllocationScope(DSPAllocationList* list);
    ~DSPAllocationScope();
    DSPAllocationScope(const DSPAllocationScope&) = delete;
    DSPAllocationScope& operator=(const DSPAllocationScope&) = delete;

  private:
    DSPAllocationList* m_Previous;
};
size_t DSPFreeAllocations(DSPAllocationList& list);

struct DSPParameterDescriptor
{
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
};

struct DSPPortFormat
{
    uint32_t channels = 2;
    uint32_t format = 0;
    bool operator==(const DSPPortFormat& o) const { return channels == o.channels && format == o.format; }
};

enum class DSPCommandKind : int32_t
{
    kCreateNode = 0,
    kSetParameter = 1,
    kAddParameterKey = 2,
    kUpdateJob = 3,
    kConnect = 4,
    kDisconnect = 5,
    kDisconnectNodes = 6,
    kSetAttenuation = 7,
    kAddAttenuationKey = 8,
    kDestroyNode = 9,
    kAddPort = 10,
    kSetSampleProvider = 11,
    kNoOperation = 12,
    kRemoveSampleProvider = 13,
    kLeakSweep = 14,
    kReleaseRequest = 15,
};

class DSPGraph
{
  public:
    // `handle` is the graph's own (the factory's); the root node is made at once.
    DSPGraph(DSPHandle handle, uint32_t channels, uint32_t sampleRate);
    ~DSPGraph();
    DSPGraph(const DSPGraph&) = delete;
    DSPGraph& operator=(const DSPGraph&) = delete;

    DSPHandle GetHandle() const { return m_Handle; }
    DSPHandle GetRootNode() const { return m_RootHandle; }
    uint32_t GetChannels() const { return m_Channels; }

    // --- Command side (main thread) ---
    DSPHandle CreateBlock();
    // Fresh handles for objects a block will make (their records stay unused until then).
    DSPHandle AllocateHandle() { return m_Handles.Allocate(); }
    // The block's commands, each validated when it runs (false: no such block).
    bool CreateNode(DSPHandle block, DSPHandle node, const DSPKernelType* kernel, void* jobData,
                    std::vector<DSPParameterDescriptor> parameters,
                    std::vector<std::pair<bool, int32_t>> providerSlots);
    bool SetParameter(DSPHandle block, DSPHandle node, const DSPKernelType* kernel, uint32_t parameter, float value,
                      uint32_t interpolationLength);
    bool AddParameterKey(DSPHandle block, DSPHandle node, const DSPKernelType* kernel, uint32_t parameter,
                         uint64_t clock, float value, bool sustain);
    bool UpdateJob(DSPHandle block, DSPHandle node, DSPHandle request, const DSPUpdateType* update, void* updateData,
                   const DSPKernelType* expected);
    bool Connect(DSPHandle block, DSPHandle connection, DSPHandle output, uint32_t outputPort, DSPHandle input,
                 uint32_t inputPort);
    bool Disconnect(DSPHandle block, DSPHandle connection);
    bool DisconnectNodes(DSPHandle block, DSPHandle output, uint32_t outputPort, DSPHandle input, uint32_t inputPort);
    bool SetAttenuation(DSPHandle block, DSPHandle connection, const float value[4], uint32_t interpolationLength);
    bool AddAttenuationKey(DSPHandle block, DSPHandle connection, uint64_t clock, const float value[4], bool sustain);
    bool DestroyNode(DSPHandle block, DSPHandle node);
    bool AddPort(DSPHandle block, DSPHandle node, DSPPortFormat format, bool input);
    bool SetSampleProvider(DSPHandle block, DSPHandle node, DSPSampleSource* provider, int32_t slot, int32_t item,
                           bool insert, bool transferOwnership);
    bool RemoveSampleProvider(DSPHandle block, DSPHandle node, int32_t slot, int32_t item);
    bool NoOperation(DSPHandle block);
    bool ReleaseRequest(DSPHandle block);
    // Sends the block's commands as one message; the block handle is spent.
    bool Submit(DSPHandle block);

    // Update requests: the handle's result after DrainEvents (null data until then).
    DSPHandle CreateUpdateRequest(std::function<void(DSPHandle request, void* data, bool failed)> finished);
    // Node events of a type key, handled by DrainEvents.
    void AddEventHandler(uint64_t key, std::function<void(DSPHandle node, const void* payload, size_t size)> handler);
    void ClearEventHandlers();

    // Handles the events the mixing side sent back; `clearing` drops node events and update
    // results (counted and reported once) but still disposes kernels.
    void DrainEvents(bool clearing = false);
    // Empties the event handlers, sweeps every node but the root (run here), then drains.
    void Clear();
    // Clear's first step: empties the handlers and submits the sweep.
    void SubmitLeakSweep();

    // --- Mixing side ---
    void ExecuteCommands();
    // Mixes one block into `out` (frames × channels); nothing but silence without inputs.
    void Mix(float* out, uint32_t frames);
    uint64_t GetDSPClock() const { return m_Clock.load(); }

    // Introspection for tests and the mix (mixing side).
    size_t GetNodeSlotCount() const;
    size_t GetLiveNodeCount() const;
    size_t GetLiveConnectionCount() const;
    const DSPParameter* GetParameter(DSPHandle node, uint32_t parameter) const;
    const DSPParameter* GetAttenuation(DSPHandle connection) const;
    const DSPParameterKeyPool& GetKeyPool() const { return m_Keys; }
    size_t GetProviderCount(DSPHandle node, uint32_t slot) const;
    DSPSampleSource* GetProvider(DSPHandle node, uint32_t slot, uint32_t item) const;
    size_t GetOwnedProviderCount() const { return m_OwnedProviders.size(); }
    // How many pooled 128-byte buffers the graph has made (they are reused, never freed
    // before the graph goes).
    size_t GetPayloadBufferCount() const { return m_PayloadCount.load(); }
    size_t GetBlockSlotCount() const;

    struct Command;

  private:
    friend class DSPGraphFactory;
    struct Node;
    struct Connection;
    struct Event;
    struct UpdateRequest
    {
        std::function<void(DSPHandle, void*, bool)> finished;
        void* data = nullptr;
        const DSPUpdateType* type = nullptr;
        bool failed = false;
        bool done = false;
    };

    struct PayloadNode;
    struct CommandEntry;
    struct CommandArray;
    struct BlockSlot;

    // Pooled 128-byte buffers (commands, command-array headers, events) and queue nodes.
    PayloadNode* TakePayload();
    void ReturnPayload(PayloadNode* node);
    AtomicNode* TakeQueueNode();
    void ReturnQueueNode(AtomicNode* node);
    BlockSlot* FindBlock(DSPHandle block);
    // `handle`, or an empty handle (which no command's validation passes) when another graph
    // made its record.
    DSPHandle OwnHandle(DSPHandle handle) const;
    bool Append(DSPHandle block, DSPCommandKind kind, const Command& command);
    void Apply(DSPCommandKind kind, Command& command);
    // Gives back what a command that will not run still holds.
    void DropCommand(DSPCommandKind kind, Command& command);
    void ReturnCommandArray(CommandArray& array);
    Event& NewEvent(int32_t kind, PayloadNode*& node);
    void PostEvent(PayloadNode* node);
    Node* LiveNode(DSPHandle handle, const char* message);
    void DestroyNodeAt(size_t index);
    void RemoveConnectionAt(int32_t index);
    int32_t FindConnection(int32_t output, uint32_t outputPort, int32_t input, uint32_t inputPort) const;
    bool Reaches(int32_t from, int32_t target) const;
    void ProcessNode(int32_t index, uint32_t frames, std::vector<uint8_t>& visited);
    void AssignProvider(std::vector<DSPSampleSource*>& slot, size_t item, DSPSampleSource* provider);
    void RemoveProvider(std::vector<DSPSampleSource*>& slot, size_t item);

    DSPHandle m_Handle;
    DSPHandleFreeList m_Handles{128};
    uint32_t m_Channels;
    uint32_t m_SampleRate;
    AtomicQueue* m_Commands = nullptr;
    AtomicQueue* m_Events = nullptr;
    std::vector<Node> m_Nodes;
    std::vector<Connection> m_Connections;
    DSPParameterKeyPool m_Keys;
    AtomicStack* m_PayloadPool = nullptr;
    std::atomic<PayloadNode*> m_AllPayloads{nullptr};
    std::atomic<size_t> m_PayloadCount{0};
    AtomicQueue* m_QueueNodePool = nullptr;
    std::vector<BlockSlot> m_Blocks;
    std::map<DSPHandleRecord*, UpdateRequest> m_Requests;
    std::multimap<uint64_t, std::function<void(DSPHandle, const void*, size_t)>> m_Handlers;
    std::set<uint32_t> m_OwnedProviders;
    std::atomic<uint64_t> m_Clock{0};
    DSPHandle m_RootHandle;
    bool m_TopologyCached = false;
    // One side at a time runs the graph's commands and kernels through the factory: a mix,
    // or a clear or teardown on the main thread (under the factory's lock).
    bool m_InUse = false;
};

// All graphs of the engine, by handle; graphs still alive at shutdown are destroyed with one
// error.
class DSPGraphFactory
{
  public:
    static DSPGraphFactory& Get();
    DSPHandle Create(uint32_t channels, uint32_t sampleRate);
    DSPGraph* Find(DSPHandle graph) const;
    bool Destroy(DSPHandle graph);
    // Clears every graph (the output hooks' sweep).
    void ClearAll();
    // Drains every graph's events (the main thread's audio update).
    void DrainAll();
    // Destroys every graph still alive, with one error when there was one; answers how many.
    // The audio module's cleanup calls it, after the scenes' scripts had their OnDestroy.
    int Shutdown();
    size_t GetGraphCount() const;
    // Mixing side: runs `mix` with the graph while no main-thread call can destroy or clear
    // it (false when the handle names no graph). The factory's lock is not held while `mix`
    // runs its commands and kernels, so a kernel may call Create, Find and GetGraphCount;
    // what calls out or waits for a mix (Destroy, ClearAll, DrainAll, Shutdown, a mix of the
    // graph being mixed) is refused from a kernel with an error.
    template <class F> bool WithGraph(DSPHandle graph, F mix)
    {
        DSPGraph* g = BeginUse(graph);
        if (g == nullptr)
            return false;
        {
            KernelScope scope(*g);
            mix(*g);
        }
        EndUse(*g);
        return true;
    }
    // Whether the calling thread is running a graph's commands or kernels.
    static bool InKernel();

  private:
    // Marks the thread as running `graph`'s kernels for its lifetime.
    class KernelScope
    {
      public:
        explicit KernelScope(const DSPGraph& graph);
        ~KernelScope();
        KernelScope(const KernelScope&) = delete;
        KernelScope& operator=(const KernelScope&) = delete;

      private:
        const DSPGraph* m_Previous;
    };
    // Waits until no other side uses the graph and takes it (null: no such graph, or asked
    // from the graph's own kernels); EndUse gives it back.
    DSPGraph* BeginUse(DSPHandle graph);
    void EndUse(DSPGraph& graph);
    // Posts the error and answers true when called from a kernel.
    static bool RefusedInKernel(const char* what);
    DSPGraph* FindLocked(DSPHandle graph) const;
    void ClearGraph(DSPGraph& graph, bool inArray);
    std::vector<DSPGraph*> LiveGraphs() const;

    mutable std::mutex m_MixLock;
    std::condition_variable m_UseEnded;
    DSPHandleFreeList m_Handles{128};
    std::vector<std::unique_ptr<DSPGraph>> m_Graphs;
};
