/*
 * Edits recorded on the main thread become mixed audio on the mixing side. Commands gather in a
 * block, Submit queues the block whole, and ExecuteCommands applies it to the node and connection
 * tables that Mix walks from the root back to its sources. Events travel the other way, and
 * DrainEvents turns them into kernel disposes, handler calls and finished update requests. Both
 * directions carry pooled 128-byte payloads, and handles pair a record with a version so that old
 * ones can be told apart. The factory holds the graphs and lends each to one user at a time
 * through BeginUse and EndUse.
 */
#include "Modules/DSPGraph/DSPGraph.h"

#include "Modules/DSPGraph/DSPSampleSource.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

// --- Handles ---

static_assert(offsetof(DSPHandleRecord, link) == 0, "a record is pushed as its link");

// Filling the stack up front means the first `preallocated` calls to Allocate pop a record instead
// of reaching the heap. More are made on demand, so the number is a starting stock and not a
// limit.
DSPHandleFreeList::DSPHandleFreeList(int preallocated) : m_Stack(AtomicStack::Create(kMemAudio))
{
    for (int i = 0; i < preallocated; ++i)
        m_Stack->Push(&Make()->link);
}

// Frees the records through the allNext chain and not through the stack, because a record still
// handed out is absent from the stack but always on the chain. The stack is emptied first so that
// it is destroyed holding no links into memory about to go. Every handle from this list is dead
// afterwards.
DSPHandleFreeList::~DSPHandleFreeList()
{
    m_Stack->PopAll();
    AtomicStack::Destroy(m_Stack, kMemAudio);
    for (DSPHandleRecord* record = m_All.load(); record != nullptr;)
    {
        DSPHandleRecord* next = record->allNext;
        KOLVI_DELETE(record, kMemAudio);
        record = next;
    }
}

// Builds a record and threads it onto m_All with a compare-and-swap loop: a failed exchange
// reloads `head`, and allNext is set again before the next try. The chain only grows until the
// destructor, so it needs no removal logic. The record is returned to the caller and is not on the
// free stack; the constructor pushes it there itself.
DSPHandleRecord* DSPHandleFreeList::Make()
{
    DSPHandleRecord* record = KOLVI_NEW(DSPHandleRecord, kMemAudio)();
    DSPHandleRecord* head = m_All.load(std::memory_order_relaxed);
    do
        record->allNext = head;
    while (!m_All.compare_exchange_weak(head, record, std::memory_order_release, std::memory_order_relaxed));
    m_Made.fetch_add(1);
    {
        // The chain alone would make Owns a linear walk, so the pointers are also kept in a set.
        // The set is not atomic, hence the lock, which is taken only when a record is made or
        // looked up and not on an Allocate served from the stack.
        std::lock_guard<std::mutex> guard(m_MadeLock);
        m_MadeRecords.insert(record);
    }
    return record;
}

// Compares the pointer value only and never reads through it, so a record belonging to another
// list, even one already freed, can be asked about. A true result says which list made the record,
// not that the handle holding it is still current.
bool DSPHandleFreeList::Owns(const DSPHandleRecord* record) const
{
    std::lock_guard<std::mutex> guard(m_MadeLock);
    return m_MadeRecords.count(record) != 0;
}

// The version is read after the pop, so the handle carries the number the record has for this
// tenancy. The record's index is still -1 here: the caller has to store a table index before
// lookups by index can succeed.
DSPHandle DSPHandleFreeList::Allocate()
{
    // The link is the record's first member: the node popped is the record itself.
    DSPHandleRecord* record = reinterpret_cast<DSPHandleRecord*>(m_Stack->Pop());
    if (record == nullptr)
        record = Make();
    return DSPHandle{record, record->version.load()};
}

// Ends a handle's life. The index goes to -1 and the version moves on before the push, because
// another thread may pop the record as soon as it is on the stack. Example: a handle taken at
// version 3 is released, the record goes to 4, and the next Allocate hands out the same record
// with version 4, so the two handles differ. Null is ignored; releasing the same record twice
// would push its link twice.
void DSPHandleFreeList::Release(DSPHandleRecord* record)
{
    if (record == nullptr)
        return;
    record->index.store(-1);
    record->version.fetch_add(1);
    m_Stack->Push(&record->link);
}

// --- Tables ---

namespace
{
    // The allocation list of the node whose kernel runs on this thread (null outside).
    thread_local DSPAllocationList* t_DSPKernelAllocations = nullptr;

    // The record free slots point to (index -1, version 0), as a stale handle would find it.
    DSPHandleRecord g_DSPEmptyHandleRecord;
    constexpr MemLabelId kDSPGraphLabel = kMemAudio;
} // namespace

// Remembers the list that was current and restores it on exit, so scopes may nest on one thread:
// an inner dispose or update charges its own list, then the outer one is charged again. Scopes
// must end in reverse order, which stack objects do. A null list turns DSPKernelAllocate off for
// the scope.
DSPAllocationScope::DSPAllocationScope(DSPAllocationList* list) : m_Previous(t_DSPKernelAllocations)
{
    t_DSPKernelAllocations = list;
}

DSPAllocationScope::~DSPAllocationScope()
{
    t_DSPKernelAllocations = m_Previous;
}

// The count is taken before clear, since it is the number the leak warning prints. The list stays
// usable and empty, and deleting the list object remains the owner's job.
size_t DSPFreeAllocations(DSPAllocationList& list)
{
    const size_t count = list.size();
    for (void* memory : list)
        std::free(memory);
    list.clear();
    return count;
}

// Gives null when no allocation scope is open on this thread, so kernel memory can't be taken
// without a list to account for it. A request of 0 bytes becomes malloc(1), so null means failure
// or no scope and never merely an empty request.
void* DSPKernelAllocate(size_t size)
{
    if (t_DSPKernelAllocations == nullptr)
        return nullptr;
    void* memory = std::malloc(std::max<size_t>(size, 1));
    if (memory != nullptr)
        t_DSPKernelAllocations->insert(memory);
    return memory;
}

// Frees only what the current list holds. The erase result decides: memory taken under another
// node's list, or already freed through here, erases 0 entries and the call does nothing. Memory
// must therefore be given back under the same list it was taken from.
void DSPKernelFree(void* memory)
{
    if (memory == nullptr || t_DSPKernelAllocations == nullptr || t_DSPKernelAllocations->erase(memory) == 0)
        return;
    std::free(memory);
}

// A slot of the node table. Slots are reused and the table grows by moving them, so nodes refer to
// each other by index, and a Node pointer is good only until the next create command. Slot 0 is
// the root for the graph's whole life.
struct DSPGraph::Node
{
    DSPHandleRecord* handle = &g_DSPEmptyHandleRecord;
    const DSPKernelType* kernel = nullptr;
    void* jobData = nullptr;
    std::vector<DSPPortFormat> inputs, outputs;
    std::vector<uint32_t> outputValues;
    // Heads of two linked lists of connection indices, -1 when empty: inputHead chains through
    // nextOfInput, outputHead through nextOfOutput. Each live connection sits in one list of each
    // kind.
    int32_t inputHead = -1, outputHead = -1;
    // The parameter descriptors the node owns (its create command handed them over).
    std::unique_ptr<DSPParameterDescriptor[]> descriptors;
    uint32_t descriptorCount = 0;
    std::vector<DSPParameter> parameters;
    // One inner vector per provider slot. Entries may be null, and each non-null entry holds a
    // counted reference taken by AssignProvider and given up by RemoveProvider, so entries must
    // not be overwritten directly.
    std::vector<std::vector<DSPSampleSource*>> providers;
    // The mix's buffers: one per output port, and the parameter curves of a block.
    std::vector<std::vector<float>> outputBuffers;
    std::vector<std::vector<float>> parameterCurves;
    // What the kernel allocated and still holds; handed to the dispose event.
    std::unique_ptr<std::set<void*>> allocations = std::make_unique<std::set<void*>>();

    bool Free() const { return handle == &g_DSPEmptyHandleRecord; }
};

// A directed edge from an output port to an input port, stored by node index. It is linked into
// the output lists of its source and the input lists of its target, and both links have to be
// undone together, as RemoveConnectionAt does.
struct DSPGraph::Connection
{
    DSPHandleRecord* handle = &g_DSPEmptyHandleRecord;
    // An attenuation of 1 in all four values passes the signal unchanged until a command sets
    // something else.
    DSPParameter attenuation = {{1, 1, 1, 1}, -1};
    int32_t output = 0, input = 0;
    uint32_t outputPort = 0, inputPort = 0;
    int32_t nextOfOutput = -1, nextOfInput = -1;

    bool Free() const { return handle == &g_DSPEmptyHandleRecord; }
};

// A provider slot as a create command describes it: an array of `size` entries when
// `isArray` is set and the size is at least 1, else one entry.
struct DSPProviderSlotDescriptor
{
    int32_t isArray;
    int32_t size;
};

// A command's payload; it lives in a pooled 128-byte buffer from its append until it was
// applied. What a field means depends on the kind (the append functions say).
struct DSPGraph::Command
{
    // Handles are kept as recorded and looked up only when the command runs, so one command may
    // name a node that an earlier command in the same block creates.
    DSPHandle first, second, third;
    const DSPKernelType* kernel;
    void* data;
    // These three share storage, so the command kind is the only way to know which one is meant.
    // DropCommand must therefore check the kind before releasing or deleting; treating an update
    // pointer as a provider would call Release on the wrong type.
    union
    {
        const DSPUpdateType* update;
        DSPSampleSource* provider; // a counted reference while the command lives
        DSPProviderSlotDescriptor* slots;
    };
    DSPParameterDescriptor* descriptors; // heap, handed to the node it creates
    uint64_t clock;
    float value[4];
    uint32_t portA, portB, length;
    int32_t slot, item;
    bool flagA, flagB;
};

// What the mixing side sends back; it lives in a pooled 128-byte buffer. A node event's
// payload is kept inline when it fits, else on the heap.
struct DSPGraph::Event
{
    enum Kind : int32_t
    {
        kDisposeKernel,
        kReleaseAcknowledged,
        kNodeEvent,
        kUpdateFinished,
    };
    int32_t kind;
    bool failed;
    const DSPKernelType* kernel;
    void* data;
    const DSPUpdateType* update;
    DSPAllocationList* allocations; // owned
    DSPHandle handle;
    uint64_t key;
    uint32_t size;
    uint8_t* heapPayload; // owned
    uint8_t inlinePayload[48];

    const uint8_t* Payload() const { return heapPayload != nullptr ? heapPayload : inlinePayload; }
};

// The link comes first because the pool hands back an AtomicNode pointer that is cast to the whole
// node. allNext is a second, separate chain: it reaches every payload ever made, including those
// outside the pool, and is how the destructor frees them.
struct DSPGraph::PayloadNode
{
    AtomicNode link;
    alignas(16) unsigned char buffer[128];
    PayloadNode* allNext;
};

struct DSPGraph::CommandEntry
{
    int32_t kind;
    PayloadNode* payload;
};

// A block's commands: the first eight entries in the block's own pooled buffer, more on the
// heap (`owned`).
struct DSPGraph::CommandArray
{
    // Points either into the block's `initial` buffer or at a heap array. `owned` tells which, and
    // only an owned array may be deleted.
    CommandEntry* entries;
    uint32_t size, capacity;
    bool owned;
};

// A block being recorded on the main thread. `initial` has to live as long as `array`, because the
// first entries are stored inside its buffer.
struct DSPGraph::BlockSlot
{
    bool inUse = false;
    DSPHandleRecord* record = nullptr;
    CommandArray array = {};
    PayloadNode* initial = nullptr;
};

namespace
{
    // Views a pooled buffer as a payload type. No constructor or destructor runs, so the two
    // asserts are what make this work: the type must fit in 128 bytes and be plain bytes. Anything
    // a payload owns has to be released by hand.
    template <class T> T& DSPPayloadAs(void* buffer)
    {
        static_assert(sizeof(T) <= 128, "a payload fits its pooled buffer");
        static_assert(std::is_trivially_copyable<T>::value, "payloads are plain bytes");
        return *static_cast<T*>(buffer);
    }
} // namespace

static_assert(sizeof(DSPGraph::Command) <= 128, "a command fits its pooled buffer");

// At least one channel is kept even when 0 is asked for, so the root's port always has a width.
// The root is node 0 from the start, with a handle of its own, so callers can connect to it like
// any other node. It has no kernel; ProcessNode treats index 0 specially.
DSPGraph::DSPGraph(DSPHandle handle, uint32_t channels, uint32_t sampleRate)
    : m_Handle(handle), m_Channels(std::max(channels, 1u)), m_SampleRate(sampleRate)
{
    m_Commands = AtomicQueue::Create(kDSPGraphLabel);
    m_Events = AtomicQueue::Create(kDSPGraphLabel);
    m_QueueNodePool = AtomicQueue::Create(kDSPGraphLabel);
    m_PayloadPool = AtomicStack::Create(kDSPGraphLabel);
    // The root: one input port of the graph's channels, mixed to the graph's output.
    m_RootHandle = m_Handles.Allocate();
    Node root;
    root.handle = m_RootHandle.record;
    root.inputs.push_back(DSPPortFormat{m_Channels, 0});
    m_RootHandle.record->index.store(0);
    m_Nodes.push_back(std::move(root));
}

// The order matters. The first execution applies what is still queued, and draining may deliver a
// release acknowledgement that submits a leak sweep, so commands run a second time. Nodes that
// still live are then destroyed, which posts dispose events, and the last drain runs those
// disposes. Only after that may queues and pools go, since every step before uses them.
DSPGraph::~DSPGraph()
{
    ExecuteCommands();
    DrainEvents(false);
    ExecuteCommands();
    for (size_t i = 1; i < m_Nodes.size(); ++i)
        if (!m_Nodes[i].Free())
            DestroyNodeAt(i);
    DrainEvents(true);
    // Blocks nobody submitted give back what their commands hold.
    for (BlockSlot& block : m_Blocks)
        if (block.inUse)
        {
            // The array goes back before the buffer that may back it. ReturnPayload wipes
            // `initial`, so the other order would erase up to eight entries before their commands
            // were dropped, and their providers and descriptors would be lost.
            ReturnCommandArray(block.array);
            ReturnPayload(block.initial);
            block = BlockSlot();
        }
    AtomicQueue::Destroy(m_Commands, kDSPGraphLabel);
    AtomicQueue::Destroy(m_Events, kDSPGraphLabel);
    while (AtomicNode* node = m_QueueNodePool->Dequeue())
        KOLVI_DELETE(node, kDSPGraphLabel);
    AtomicQueue::Destroy(m_QueueNodePool, kDSPGraphLabel);
    // Popping everything only detaches the links. The memory is freed through the m_AllPayloads
    // chain below, which also covers payloads that were not in the pool at this point.
    m_PayloadPool->PopAll();
    AtomicStack::Destroy(m_PayloadPool, kDSPGraphLabel);
    for (PayloadNode* node = m_AllPayloads.load(); node != nullptr;)
    {
        PayloadNode* next = node->allNext;
        KOLVI_FREE(kDSPGraphLabel, node);
        node = next;
    }
}

// --- Pools ---

DSPGraph::PayloadNode* DSPGraph::TakePayload()
{
    // Works because `link` is the first member of PayloadNode, so the popped link and the node
    // share one address.
    PayloadNode* node = reinterpret_cast<PayloadNode*>(m_PayloadPool->Pop());
    if (node == nullptr)
    {
        // A missing buffer is made, never refused; it joins the pool when given back.
        node = static_cast<PayloadNode*>(KOLVI_MALLOC_ALIGNED(kDSPGraphLabel, sizeof(PayloadNode), 16));
        // A new buffer starts as zeros, just as a recycled one does after ReturnPayload, so users
        // can't tell the two apart.
        std::memset(static_cast<void*>(node), 0, sizeof(PayloadNode));
        PayloadNode* head = m_AllPayloads.load(std::memory_order_relaxed);
        do
            node->allNext = head;
        while (!m_AllPayloads.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
        m_PayloadCount.fetch_add(1);
    }
    return node;
}

// Wiping on return keeps the rule that every buffer taken from the pool is all zeros. NewEvent
// depends on it: it sets only the kind, and a leftover heapPayload would otherwise be deleted
// again by DrainEvents. Whatever the buffer owned must be released before it comes here. Null is
// accepted.
void DSPGraph::ReturnPayload(PayloadNode* node)
{
    if (node == nullptr)
        return;
    std::memset(node->buffer, 0, sizeof(node->buffer));
    m_PayloadPool->Push(&node->link);
}

// Takes a queue node from the pool or makes one, so posting is not refused when the pool runs dry.
// The node comes out zeroed and its data pointers have to be set before it is enqueued.
AtomicNode* DSPGraph::TakeQueueNode()
{
    AtomicNode* node = m_QueueNodePool->Dequeue();
    if (node == nullptr)
        node = KOLVI_NEW(AtomicNode, kDSPGraphLabel)();
    std::memset(static_cast<void*>(node), 0, sizeof(AtomicNode));
    return node;
}

void DSPGraph::ReturnQueueNode(AtomicNode* node)
{
    std::memset(static_cast<void*>(node), 0, sizeof(AtomicNode));
    m_QueueNodePool->Enqueue(node);
}

// --- Command side ---

namespace
{
    // The command side is the main thread's: a kernel or update job recording commands would
    // race it on the block and request tables.
    bool DSPGraphRecordingRefusedInKernel()
    {
        if (!DSPGraphFactory::InKernel())
            return false;
        ErrorString(
            "DSPGraph commands cannot be recorded from a DSP kernel or update job; record them on the main thread");
        return true;
    }
} // namespace

// Takes the first unused slot, or adds 16 when there is none: with 16 blocks open, the next one
// gets index 16 and the table has 32 slots. Returns an empty handle inside a kernel. The block
// stays open until Submit or the graph's destruction.
DSPHandle DSPGraph::CreateBlock()
{
    if (DSPGraphRecordingRefusedInKernel())
        return DSPHandle{};
    DSPHandle block = m_Handles.Allocate();
    auto free = std::find_if(m_Blocks.begin(), m_Blocks.end(), [](const BlockSlot& b) { return !b.inUse; });
    size_t index = size_t(free - m_Blocks.begin());
    if (free == m_Blocks.end())
    {
        index = m_Blocks.size();
        // Growing may move the slots, so a BlockSlot pointer from FindBlock must not be kept
        // across CreateBlock. The entry pointers inside survive, because they point into pooled
        // buffers and not into the table.
        m_Blocks.resize(m_Blocks.size() + 16);
    }
    BlockSlot& slot = m_Blocks[index];
    slot.inUse = true;
    slot.record = block.record;
    slot.initial = TakePayload();
    // The first entries use the pooled buffer itself. With 8-byte pointers an entry takes 16
    // bytes, so 128 / 16 gives room for eight before Append has to move to the heap.
    slot.array = CommandArray{reinterpret_cast<CommandEntry*>(slot.initial->buffer), 0,
                              uint32_t(sizeof(slot.initial->buffer) / sizeof(CommandEntry)), false};
    block.record->index.store(int32_t(index));
    return block;
}

// Blanks a handle whose record another graph made. Each graph numbers its own tables, so a foreign
// handle with index 2 would otherwise name this graph's slot 2. An empty handle passes through
// unchanged, and staleness is left for the lookup to detect.
DSPHandle DSPGraph::OwnHandle(DSPHandle handle) const
{
    return handle.record == nullptr || m_Handles.Owns(handle.record) ? handle : DSPHandle{};
}

// Finds an open block or null. The record comparison matters because nodes, connections and blocks
// share one handle list: a node handle with index 1 is in range here too, but its record is not
// the one stored in block slot 1.
DSPGraph::BlockSlot* DSPGraph::FindBlock(DSPHandle block)
{
    if (DSPGraphRecordingRefusedInKernel())
        return nullptr;
    const int32_t index = OwnHandle(block).Index();
    if (index < 0 || size_t(index) >= m_Blocks.size() || !m_Blocks[size_t(index)].inUse ||
        m_Blocks[size_t(index)].record != block.record)
        return nullptr;
    return &m_Blocks[size_t(index)];
}

// Releases what a command still owns, whether it ran or was never accepted. Apply sets
// `descriptors` to null when a node takes them, so they are not deleted here as well. Clearing
// `provider` at the end clears the shared union storage, which also covers `slots`, so a second
// drop finds nothing.
void DSPGraph::DropCommand(DSPCommandKind kind, Command& c)
{
    if (kind == DSPCommandKind::kSetSampleProvider && c.provider != nullptr)
        c.provider->Release();
    if (kind == DSPCommandKind::kCreateNode)
    {
        delete[] c.descriptors;
        delete[] c.slots;
    }
    c.provider = nullptr;
    c.descriptors = nullptr;
}

// For arrays whose commands will not run. Each command is dropped before its payload is wiped, and
// the entry storage goes last because the loop reads from it. Pooled storage is left alone; the
// caller gives `initial` back.
void DSPGraph::ReturnCommandArray(CommandArray& array)
{
    for (uint32_t i = 0; i < array.size; ++i)
    {
        if (array.entries[i].payload != nullptr)
            DropCommand(DSPCommandKind(array.entries[i].kind), DSPPayloadAs<Command>(array.entries[i].payload->buffer));
        ReturnPayload(array.entries[i].payload);
    }
    if (array.owned)
        delete[] array.entries;
    array = CommandArray{};
}

// Takes over what the command owns in both outcomes. On success it belongs to the block; when the
// block is not found it is dropped here, so recording functions need no cleanup of descriptors,
// slots or provider references after a false return. True means recorded only, as errors in the
// command itself show when it runs.
bool DSPGraph::Append(DSPHandle block, DSPCommandKind kind, const Command& command)
{
    BlockSlot* slot = FindBlock(block);
    if (slot == nullptr)
    {
        Command dropped = command;
        DropCommand(kind, dropped);
        return false;
    }
    // Commands are tested when they run, against this graph's records only: a handle another
    // graph made goes in empty and fails like a stale one, with the command's message.
    Command own = command;
    own.first = OwnHandle(own.first);
    own.second = OwnHandle(own.second);
    own.third = OwnHandle(own.third);
    CommandArray& array = slot->array;
    if (array.size == array.capacity)
    {
        // Past the first eight the array moves onto the heap (and grows there).
        const uint32_t capacity = array.capacity * 2;
        // Capacity doubles, 8 to 16 to 32, so the ninth command makes the first heap array. That
        // first move must not delete the old storage, since it is the pooled buffer; later moves
        // find `owned` set and delete the previous heap array.
        CommandEntry* entries = new CommandEntry[capacity];
        std::memcpy(entries, array.entries, sizeof(CommandEntry) * array.size);
        if (array.owned)
            delete[] array.entries;
        array.entries = entries;
        array.capacity = capacity;
        array.owned = true;
    }
    PayloadNode* payload = TakePayload();
    // A byte copy moves ownership into the payload. `own` and `command` still hold the same
    // pointers afterwards but must not be dropped.
    std::memcpy(payload->buffer, &own, sizeof(Command));
    array.entries[array.size++] = CommandEntry{int32_t(kind), payload};
    return true;
}

// Flattens the vectors into heap arrays because a payload has to be plain bytes. Their sizes
// travel in general fields: `length` counts the descriptors and `slot` counts the provider slots.
// The node handle is allocated by the caller and gains a table index when the command runs.
bool DSPGraph::CreateNode(DSPHandle block, DSPHandle node, const DSPKernelType* kernel, void* jobData,
                          std::vector<DSPParameterDescriptor> parameters,
                          std::vector<std::pair<bool, int32_t>> providerSlots)
{
    Command c = {};
    c.first = node;
    c.kernel = kernel;
    c.data = jobData;
    c.length = uint32_t(parameters.size());
    if (!parameters.empty())
    {
        c.descriptors = new DSPParameterDescriptor[parameters.size()];
        std::copy(parameters.begin(), parameters.end(), c.descriptors);
    }
    c.slot = int32_t(providerSlots.size());
    if (!providerSlots.empty())
    {
        c.slots = new DSPProviderSlotDescriptor[providerSlots.size()];
        for (size_t i = 0; i < providerSlots.size(); ++i)
            c.slots[i] = DSPProviderSlotDescriptor{providerSlots[i].first ? 1 : 0, providerSlots[i].second};
    }
    return Append(block, DSPCommandKind::kCreateNode, c);
}

// The kernel type travels along so that Apply can refuse a node running a different kernel, whose
// parameter numbers would mean something else. The single value fills all four lanes of the
// command.
bool DSPGraph::SetParameter(DSPHandle block, DSPHandle node, const DSPKernelType* kernel, uint32_t parameter,
                            float value, uint32_t interpolationLength)
{
    Command c = {};
    c.first = node;
    c.kernel = kernel;
    c.portA = parameter;
    std::fill(c.value, c.value + 4, value);
    c.length = interpolationLength;
    return Append(block, DSPCommandKind::kSetParameter, c);
}

bool DSPGraph::AddParameterKey(DSPHandle block, DSPHandle node, const DSPKernelType* kernel, uint32_t parameter,
                               uint64_t clock, float value, bool sustain)
{
    Command c = {};
    c.first = node;
    c.kernel = kernel;
    c.portA = parameter;
    c.clock = clock;
    std::fill(c.value, c.value + 4, value);
    c.flagA = sustain;
    return Append(block, DSPCommandKind::kAddParameterKey, c);
}

// Records an update to run against the node's job data on the mixing side. If the block is
// refused, the request could never be finished by an event, so it is erased and its handle
// released here, without calling its finished function. The update's dispose is not run on that
// path either, so `updateData` stays with the caller.
bool DSPGraph::UpdateJob(DSPHandle block, DSPHandle node, DSPHandle request, const DSPUpdateType* update,
                         void* updateData, const DSPKernelType* expected)
{
    Command c = {};
    c.first = node;
    c.second = request;
    c.update = update;
    c.data = updateData;
    c.kernel = expected;
    if (Append(block, DSPCommandKind::kUpdateJob, c))
        return true;
    // No such block: the request will never finish, so it goes now.
    if (DSPGraphFactory::InKernel())
        return false;
    auto found = OwnHandle(request).Valid() ? m_Requests.find(request.record) : m_Requests.end();
    if (found != m_Requests.end())
    {
        m_Requests.erase(found);
        m_Handles.Release(request.record);
    }
    return false;
}

bool DSPGraph::Connect(DSPHandle block, DSPHandle connection, DSPHandle output, uint32_t outputPort, DSPHandle input,
                       uint32_t inputPort)
{
    Command c = {};
    c.first = connection;
    c.second = output;
    c.third = input;
    c.portA = outputPort;
    c.portB = inputPort;
    return Append(block, DSPCommandKind::kConnect, c);
}

bool DSPGraph::Disconnect(DSPHandle block, DSPHandle connection)
{
    Command c = {};
    c.first = connection;
    return Append(block, DSPCommandKind::kDisconnect, c);
}

// Names the connection by its two ends, so `first` stays empty and Apply searches for the
// connection when the command runs.
bool DSPGraph::DisconnectNodes(DSPHandle block, DSPHandle output, uint32_t outputPort, DSPHandle input,
                               uint32_t inputPort)
{
    Command c = {};
    c.second = output;
    c.third = input;
    c.portA = outputPort;
    c.portB = inputPort;
    return Append(block, DSPCommandKind::kDisconnectNodes, c);
}

bool DSPGraph::SetAttenuation(DSPHandle block, DSPHandle connection, const float value[4], uint32_t interpolationLength)
{
    Command c = {};
    c.first = connection;
    std::memcpy(c.value, value, sizeof(c.value));
    c.length = interpolationLength;
    return Append(block, DSPCommandKind::kSetAttenuation, c);
}

bool DSPGraph::AddAttenuationKey(DSPHandle block, DSPHandle connection, uint64_t clock, const float value[4],
                                 bool sustain)
{
    Command c = {};
    c.first = connection;
    c.clock = clock;
    std::memcpy(c.value, value, sizeof(c.value));
    c.flagA = sustain;
    return Append(block, DSPCommandKind::kAddAttenuationKey, c);
}

bool DSPGraph::DestroyNode(DSPHandle block, DSPHandle node)
{
    Command c = {};
    c.first = node;
    return Append(block, DSPCommandKind::kDestroyNode, c);
}

// The format is split over two general fields, channels in portA and format in portB, and flagA
// tells an input from an output. Ports are numbered by the order these commands run in.
bool DSPGraph::AddPort(DSPHandle block, DSPHandle node, DSPPortFormat format, bool input)
{
    Command c = {};
    c.first = node;
    c.portA = format.channels;
    c.portB = format.format;
    c.flagA = input;
    return Append(block, DSPCommandKind::kAddPort, c);
}

// The command takes a reference of its own, so the provider lives until the command ran or was
// dropped, even if the caller lets go right after recording. With `insert`, a negative item
// appends and any other item inserts before that entry; without it, the entry at `item` is
// replaced.
bool DSPGraph::SetSampleProvider(DSPHandle block, DSPHandle node, DSPSampleSource* provider, int32_t slot, int32_t item,
                                 bool insert, bool transferOwnership)
{
    Command c = {};
    c.first = node;
    c.provider = provider;
    if (provider != nullptr)
        provider->Retain();
    c.slot = slot;
    c.item = item;
    c.flagA = insert;
    c.flagB = transferOwnership;
    return Append(block, DSPCommandKind::kSetSampleProvider, c);
}

// A negative item empties the whole slot; otherwise the one entry goes and those after it move
// down by one.
bool DSPGraph::RemoveSampleProvider(DSPHandle block, DSPHandle node, int32_t slot, int32_t item)
{
    Command c = {};
    c.first = node;
    c.slot = slot;
    c.item = item;
    return Append(block, DSPCommandKind::kRemoveSampleProvider, c);
}

bool DSPGraph::NoOperation(DSPHandle block)
{
    return Append(block, DSPCommandKind::kNoOperation, Command{});
}

// Starts a round trip. The command posts an acknowledgement when it runs, the next plain drain
// answers that by submitting a leak sweep, and the sweep runs with a later ExecuteCommands.
// Commands queued before the request have thus been applied before anything is swept.
bool DSPGraph::ReleaseRequest(DSPHandle block)
{
    return Append(block, DSPCommandKind::kReleaseRequest, Command{});
}

// Hands the recorded commands to the mixing side as one message, so a block is applied whole. The
// array header is copied out because the slot is reused at once, while its entries stay where they
// are, in `initial` or on the heap. The enqueue comes last: from then on the other side may
// consume and recycle all of it. False leaves nothing submitted.
bool DSPGraph::Submit(DSPHandle block)
{
    BlockSlot* slot = FindBlock(block);
    if (slot == nullptr)
        return false;
    // The message: the array's header in a pooled buffer, and the buffer that backed the
    // first entries; the block's slot is free again and its handle spent.
    PayloadNode* header = TakePayload();
    DSPPayloadAs<CommandArray>(header->buffer) = slot->array;
    AtomicNode* message = TakeQueueNode();
    message->data[0] = header;
    message->data[1] = slot->initial;
    *slot = BlockSlot();
    m_Handles.Release(block.record);
    m_Commands->Enqueue(message);
    return true;
}

DSPHandle DSPGraph::CreateUpdateRequest(std::function<void(DSPHandle, void*, bool)> finished)
{
    if (DSPGraphRecordingRefusedInKernel())
        return DSPHandle{};
    DSPHandle request = m_Handles.Allocate();
    // A request sits in no table; the 0 only replaces the -1 of a free record. The lookup key is
    // the record pointer.
    request.record->index.store(0);
    m_Requests[request.record].finished = std::move(finished);
    return request;
}

void DSPGraph::AddEventHandler(uint64_t key, std::function<void(DSPHandle, const void*, size_t)> handler)
{
    m_Handlers.emplace(key, std::move(handler));
}

void DSPGraph::ClearEventHandlers()
{
    m_Handlers.clear();
}

// Sets only the kind and relies on the pool's zeroed buffers for the rest: no payload, no
// allocations, an empty handle. The caller fills in what its kind needs and then passes `node` to
// PostEvent.
DSPGraph::Event& DSPGraph::NewEvent(int32_t kind, PayloadNode*& node)
{
    node = TakePayload();
    Event& event = DSPPayloadAs<Event>(node->buffer);
    event.kind = kind;
    return event;
}

// Gives the payload away. Once enqueued it belongs to the draining side, which returns it to the
// pool, so the event must be complete before this call.
void DSPGraph::PostEvent(PayloadNode* payload)
{
    AtomicNode* node = TakeQueueNode();
    node->data[0] = payload;
    m_Events->Enqueue(node);
}

// Empties the event queue, calling disposes, handlers and finished functions on the calling
// thread. While clearing, node events and update results are counted and not delivered, yet
// everything they own is still released. Kernel disposes run in both modes.
void DSPGraph::DrainEvents(bool clearing)
{
    int ignored = 0;
    while (AtomicNode* node = m_Events->Dequeue())
    {
        PayloadNode* payload = static_cast<PayloadNode*>(node->data[0]);
        // Returning the node wipes its data pointers, so the payload has to be read first.
        ReturnQueueNode(node);
        Event& event = DSPPayloadAs<Event>(payload->buffer);
        switch (event.kind)
        {
        case Event::kDisposeKernel:
        {
            // The dispose runs with the node's own allocation list current, so it can free what
            // the kernel took earlier. What is left counts as leaked: if a kernel took three
            // blocks and its dispose freed two, the warning says 1 and the last block is freed
            // here.
            std::unique_ptr<DSPAllocationList> allocations(event.allocations);
            if (event.kernel != nullptr && event.kernel->dispose != nullptr)
            {
                DSPAllocationScope scope(allocations.get());
                event.kernel->dispose(event.data);
            }
            if (allocations != nullptr && !allocations->empty())
                WarningStringFormat("%u leaked DSP node allocations", unsigned(DSPFreeAllocations(*allocations)));
            break;
        }
        case Event::kReleaseAcknowledged:
            if (!clearing)
                SubmitLeakSweep();
            break;
        case Event::kNodeEvent:
            if (clearing)
                ++ignored;
            else if (event.handle.Valid())
            {
                auto range = m_Handlers.equal_range(event.key);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second)
                        it->second(event.handle, event.Payload(), event.size);
            }
            delete[] event.heapPayload;
            break;
        case Event::kUpdateFinished:
        {
            // A request that no longer exists, or any while clearing, gets no finished call; the
            // update data is disposed and a remaining request entry is erased.
            auto found = event.handle.Valid() ? m_Requests.find(event.handle.record) : m_Requests.end();
            if (clearing)
                ++ignored;
            if (found == m_Requests.end() || clearing)
            {
                if (event.update != nullptr && event.update->dispose != nullptr)
                    event.update->dispose(event.data);
                if (found != m_Requests.end())
                {
                    m_Requests.erase(found);
                    m_Handles.Release(event.handle.record);
                }
                break;
            }
            // The finished function runs before the dispose because it is given the data, and the
            // request handle is released last so that it still names the request during the call.
            UpdateRequest& request = found->second;
            request.data = event.data;
            request.type = event.update;
            request.failed = event.failed;
            request.done = true;
            if (request.finished)
                request.finished(event.handle, request.data, request.failed);
            if (request.type != nullptr && request.type->dispose != nullptr)
                request.type->dispose(request.data);
            m_Requests.erase(found);
            m_Handles.Release(event.handle.record);
            break;
        }
        }
        // `event` lives inside this buffer, so it goes back only after the switch is done with it.
        ReturnPayload(payload);
    }
    if (clearing && ignored >= 1)
        WarningStringFormat("DSPGraph ignored %d node events while clearing.", ignored);
}

// Drops all handlers first, so node events still queued reach nobody, then sends a block whose
// single command destroys every node except the root. Nothing is destroyed until ExecuteCommands
// runs.
void DSPGraph::SubmitLeakSweep()
{
    m_Handlers.clear();
    DSPHandle block = CreateBlock();
    Append(block, DSPCommandKind::kLeakSweep, Command{});
    Submit(block);
}

// Submitting, running and draining happen in one call on this thread, so nothing else may be
// mixing the graph meanwhile. The last step disposes the kernels the sweep destroyed.
void DSPGraph::Clear()
{
    SubmitLeakSweep();
    ExecuteCommands();
    DrainEvents(true);
}

// --- Mixing side ---

void DSPGraph::ExecuteCommands()
{
    // Blocks are applied in the order they were submitted, and their commands in the order
    // recorded. Each command is dropped after Apply, which has set to null what it kept. The heap
    // array is deleted before the header returns to the pool, because `array` is a view into that
    // header.
    while (AtomicNode* node = m_Commands->Dequeue())
    {
        PayloadNode* header = static_cast<PayloadNode*>(node->data[0]);
        PayloadNode* initial = static_cast<PayloadNode*>(node->data[1]);
        ReturnQueueNode(node);
        CommandArray& array = DSPPayloadAs<CommandArray>(header->buffer);
        for (uint32_t i = 0; i < array.size; ++i)
        {
            CommandEntry& entry = array.entries[i];
            Command& command = DSPPayloadAs<Command>(entry.payload->buffer);
            Apply(DSPCommandKind(entry.kind), command);
            DropCommand(DSPCommandKind(entry.kind), command);
            ReturnPayload(entry.payload);
            entry.payload = nullptr;
        }
        if (array.owned)
            delete[] array.entries;
        ReturnPayload(header);
        ReturnPayload(initial);
    }
}

// Checks the index range and also that the slot holds this handle's record, since a connection or
// block handle can carry an index that is in range here. The pointer lasts until the node table
// grows.
DSPGraph::Node* DSPGraph::LiveNode(DSPHandle handle, const char* message)
{
    const int32_t index = handle.Index();
    if (index < 0 || size_t(index) >= m_Nodes.size() || m_Nodes[size_t(index)].handle != handle.record)
    {
        if (message != nullptr)
            ErrorString(message);
        return nullptr;
    }
    return &m_Nodes[size_t(index)];
}

// Runs one command against the tables. A command that can't be carried out is skipped with or
// without a message, and the block goes on with the next. The commands are validated here and not
// when recorded, because earlier ones may create or destroy what they name.
void DSPGraph::Apply(DSPCommandKind kind, Command& c)
{
    switch (kind)
    {
    case DSPCommandKind::kCreateNode:
    {
        // Append blanks handles from other graphs, so such a create arrives without a record. The
        // descriptors are then still the command's, and DropCommand deletes them.
        if (c.first.record == nullptr)
            break;
        auto slot = std::find_if(m_Nodes.begin(), m_Nodes.end(), [](const Node& n) { return n.Free(); });
        size_t index = size_t(slot - m_Nodes.begin());
        if (slot == m_Nodes.end())
        {
            index = m_Nodes.size();
            // Growing moves the nodes, so no Node reference may be held from before this line. A
            // new graph holds only the root, so its first node lands in slot 1 and the table
            // becomes 65 slots long.
            m_Nodes.resize(m_Nodes.size() + 64);
        }
        Node& node = m_Nodes[index];
        node = Node();
        node.handle = c.first.record;
        c.first.record->index.store(int32_t(index));
        node.kernel = c.kernel;
        node.jobData = c.data;
        // The descriptors are the node's from here on; the slot descriptors only size it.
        node.descriptors.reset(c.descriptors);
        node.descriptorCount = c.descriptors != nullptr ? c.length : 0;
        c.descriptors = nullptr;
        node.parameters.resize(node.descriptorCount);
        for (size_t p = 0; p < node.descriptorCount; ++p)
            std::fill(node.parameters[p].value, node.parameters[p].value + 4, node.descriptors[p].defaultValue);
        // An array slot of size 3 gets three null entries. A plain slot gets one, and so does an
        // array slot whose size is below 1.
        for (int32_t i = 0; c.slots != nullptr && i < c.slot; ++i)
            node.providers.emplace_back(c.slots[i].isArray != 0 && c.slots[i].size >= 1 ? size_t(c.slots[i].size) : 1u,
                                        nullptr);
        break;
    }
    case DSPCommandKind::kSetParameter:
    case DSPCommandKind::kAddParameterKey:
    {
        Node* node = LiveNode(c.first, "Invalid DSP node handle when updating DSPNode parameter keys");
        if (node == nullptr)
            break;
        // Parameter numbers only mean something for the kernel they were recorded against, so
        // another kernel's node is refused before the index is used.
        if (node->kernel != c.kernel)
        {
            ErrorString("Using incorrect DSPNode for given IAudioJob implementation.");
            break;
        }
        if (c.portA >= node->parameters.size())
            break;
        DSPParameter& parameter = node->parameters[c.portA];
        if (kind == DSPCommandKind::kSetParameter)
            DSPParameters::Set(parameter, m_Keys, c.value, c.length, m_Clock.load());
        else
            DSPParameters::AddKey(parameter, m_Keys, c.clock, c.value, c.flagA, m_Clock.load());
        break;
    }
    case DSPCommandKind::kUpdateJob:
    {
        Node* node = LiveNode(c.first, "Invalid DSP node handle when updating DSPNode job");
        bool failed = node == nullptr;
        if (node != nullptr && node->kernel != c.kernel)
        {
            ErrorString("DSPNode passed to UpdateAudioJob does not match generic signature of method");
            failed = true;
        }
        if (!failed && c.update != nullptr && c.update->run != nullptr)
        {
            // What the update job takes is the node's, like its kernel's.
            DSPAllocationScope scope(node->allocations.get());
            c.update->run(c.data, node->jobData);
        }
        // With a request, the outcome goes back as an event, even when the update failed, so the
        // finished function and the dispose run where events are drained. Without one nobody is
        // waiting, and the data is disposed right here on the executing side.
        if (c.second.Valid())
        {
            PayloadNode* posted = nullptr;
            Event& event = NewEvent(Event::kUpdateFinished, posted);
            event.handle = c.second;
            event.data = c.data;
            event.update = c.update;
            event.failed = failed;
            PostEvent(posted);
        }
        else if (c.update != nullptr && c.update->dispose != nullptr)
            c.update->dispose(c.data);
        break;
    }
    case DSPCommandKind::kConnect:
    {
        const int32_t d = c.second.Index(), f = c.third.Index();
        if (d < 0 || f < 0 || size_t(d) >= m_Nodes.size() || size_t(f) >= m_Nodes.size() || c.first.record == nullptr)
            break;
        Node& out = m_Nodes[size_t(d)];
        Node& in = m_Nodes[size_t(f)];
        if (c.portA >= out.outputs.size())
        {
            ErrorStringFormat("Invalid output port %u on node %u", c.portA, unsigned(d));
            break;
        }
        if (c.portB >= in.inputs.size())
        {
            ErrorStringFormat("Invalid input port %u on node %u", c.portB, unsigned(f));
            break;
        }
        // The ports must match exactly, as no conversion takes place. ProcessNode relies on this
        // when it reads the source buffer with the input port's channel count.
        const DSPPortFormat& a = in.inputs[c.portB];
        const DSPPortFormat& b = out.outputs[c.portA];
        if (!(a == b))
        {
            ErrorStringFormat("Trying to connect incompatible DSP ports together, aborting!\n\nInput: %d channel%s, "
                              "format=%d.\nOutput: %d channel%s, format=%d.\n",
                              int(a.channels), a.channels == 1 ? "" : "s", int(a.format), int(b.channels),
                              b.channels == 1 ? "" : "s", int(b.format));
            break;
        }
        if (FindConnection(d, c.portA, f, c.portB) != -1)
        {
            ErrorString("Trying to make DSPNode connection that already exists, aborting!");
            break;
        }
        // The new edge runs from d to f, so it closes a loop if f already leads to d. With A to B
        // to C in place, connecting C to A is refused because A reaches C. A node connected to
        // itself is caught too, since the search starts at its target. ProcessNode's recursion
        // depends on the graph having no loops.
        if (Reaches(f, d))
        {
            ErrorString("Trying to connect two nodes that would result in a DSP cycle, aborting!");
            break;
        }
        auto slot =
            std::find_if(m_Connections.begin(), m_Connections.end(), [](const Connection& n) { return n.Free(); });
        size_t index = size_t(slot - m_Connections.begin());
        if (slot == m_Connections.end())
        {
            index = m_Connections.size();
            m_Connections.resize(m_Connections.size() + 128);
        }
        Connection& connection = m_Connections[index];
        connection = Connection();
        connection.handle = c.first.record;
        c.first.record->index.store(int32_t(index));
        connection.output = d;
        connection.outputPort = c.portA;
        connection.input = f;
        connection.inputPort = c.portB;
        // The connection goes in at the head of both lists, which takes no search. The latest
        // connection is thus visited first.
        connection.nextOfInput = in.inputHead;
        in.inputHead = int32_t(index);
        connection.nextOfOutput = out.outputHead;
        out.outputHead = int32_t(index);
        m_TopologyCached = false;
        break;
    }
    case DSPCommandKind::kDisconnect:
    {
        const int32_t index = c.first.Index();
        // A stale handle is not an error here: destroying a node removes its connections, so a
        // later disconnect may find its target already gone.
        if (index >= 0 && size_t(index) < m_Connections.size() && m_Connections[size_t(index)].handle == c.first.record)
            RemoveConnectionAt(index);
        m_TopologyCached = false;
        break;
    }
    case DSPCommandKind::kDisconnectNodes:
    {
        // Stale node handles name no live node: nothing to follow.
        const int32_t d = c.second.Index(), f = c.third.Index();
        const bool live = d >= 0 && f >= 0 && size_t(d) < m_Nodes.size() && size_t(f) < m_Nodes.size() &&
                          m_Nodes[size_t(d)].handle == c.second.record && m_Nodes[size_t(f)].handle == c.third.record;
        const int32_t index = live ? FindConnection(d, c.portA, f, c.portB) : -1;
        if (index == -1)
            ErrorString("DisconnectNodes failed to do disconnection");
        else
            RemoveConnectionAt(index);
        m_TopologyCached = false;
        break;
    }
    case DSPCommandKind::kSetAttenuation:
    case DSPCommandKind::kAddAttenuationKey:
    {
        const int32_t index = c.first.Index();
        if (index < 0 || size_t(index) >= m_Connections.size() || m_Connections[size_t(index)].handle != c.first.record)
        {
            ErrorString(kind == DSPCommandKind::kSetAttenuation
                            ? "Invalid DSP connection handle when updating attenuation"
                            : "Invalid DSP connection handle when updating attenuation keys");
            break;
        }
        DSPParameter& attenuation = m_Connections[size_t(index)].attenuation;
        if (kind == DSPCommandKind::kSetAttenuation)
            DSPParameters::Set(attenuation, m_Keys, c.value, c.length, m_Clock.load());
        else
            DSPParameters::AddKey(attenuation, m_Keys, c.clock, c.value, c.flagA, m_Clock.load());
        break;
    }
    case DSPCommandKind::kDestroyNode:
    {
        Node* node = LiveNode(c.first, "Invalid DSP node handle when trying to destroy it");
        // The root can't be destroyed; the request is ignored without a message. Mix and
        // ProcessNode count on slot 0 being live.
        if (node == nullptr || node == &m_Nodes[0])
            break;
        DestroyNodeAt(size_t(node - m_Nodes.data()));
        m_TopologyCached = false;
        break;
    }
    case DSPCommandKind::kAddPort:
    {
        Node* node = LiveNode(c.first, "Invalid DSP node handle trying to add ports");
        if (node == nullptr)
            break;
        if (c.flagA)
            node->inputs.push_back(DSPPortFormat{c.portA, c.portB});
        else
        {
            // The two output vectors grow together so that one port number fits both.
            node->outputs.push_back(DSPPortFormat{c.portA, c.portB});
            node->outputValues.push_back(0);
        }
        break;
    }
    case DSPCommandKind::kSetSampleProvider:
    {
        Node* node = LiveNode(c.first, "Invalid DSP node handle when adding sample provider");
        if (node == nullptr || c.slot < 0 || size_t(c.slot) >= node->providers.size())
            break;
        std::vector<DSPSampleSource*>& slot = node->providers[size_t(c.slot)];
        // Insertion first makes a null entry, so AssignProvider finds no old provider to put out.
        // With entries A and B, inserting P at 1 gives A, null, B and then A, P, B. Item 2 would
        // be refused, as appending is asked for with a negative item.
        if (c.flagA)
        {
            if (c.item < 0)
            {
                slot.push_back(nullptr);
                AssignProvider(slot, slot.size() - 1, c.provider);
            }
            else if (size_t(c.item) < slot.size())
            {
                slot.insert(slot.begin() + c.item, nullptr);
                AssignProvider(slot, size_t(c.item), c.provider);
            }
            else
            {
                ErrorStringFormat("Trying to insert provider at index %d in array of size %d", int(c.item),
                                  int(slot.size()));
                break;
            }
        }
        else if (c.item < 0 || size_t(c.item) >= slot.size())
        {
            ErrorStringFormat("Trying to set provider at index %d in array of size %d", int(c.item), int(slot.size()));
            break;
        }
        else
            AssignProvider(slot, size_t(c.item), c.provider);
        // Reached only after the provider was placed, so a refused index transfers nothing. The id
        // marks the provider for Unregister when it leaves its entry.
        if (c.flagB && c.provider != nullptr)
            m_OwnedProviders.insert(c.provider->GetId());
        break;
    }
    case DSPCommandKind::kNoOperation:
        break;
    case DSPCommandKind::kRemoveSampleProvider:
    {
        Node* node = LiveNode(c.first, "Invalid DSP sample provider handle when trying to destroy it");
        if (node == nullptr)
            break;
        // A slot or item the node does not have (or an empty entry) names nothing to remove.
        if (c.slot < 0 || size_t(c.slot) >= node->providers.size())
        {
            ErrorString("Invalid DSP sample provider handle when trying to destroy it");
            break;
        }
        std::vector<DSPSampleSource*>& slot = node->providers[size_t(c.slot)];
        if (c.item < 0)
        {
            // Removing from the back avoids shifting the remaining entries each time.
            while (!slot.empty())
                RemoveProvider(slot, slot.size() - 1);
        }
        else if (size_t(c.item) >= slot.size() || slot[size_t(c.item)] == nullptr)
            ErrorString("Invalid DSP sample provider handle when trying to destroy it");
        else
            RemoveProvider(slot, size_t(c.item));
        break;
    }
    case DSPCommandKind::kLeakSweep:
    {
        // Starts at 1 to spare the root. Destroying a node also drops its connections, so no
        // separate pass over the connection table is needed.
        int destroyed = 0;
        for (size_t i = 1; i < m_Nodes.size(); ++i)
            if (!m_Nodes[i].Free())
            {
                DestroyNodeAt(i);
                ++destroyed;
            }
        if (destroyed >= 1)
            WarningStringFormat("Destroyed %d DSPNodes that were not cleaned up. Memory leak may result.", destroyed);
        m_TopologyCached = false;
        break;
    }
    case DSPCommandKind::kReleaseRequest:
    {
        PayloadNode* posted = nullptr;
        NewEvent(Event::kReleaseAcknowledged, posted);
        PostEvent(posted);
    }
    break;
    }
}

// Replaces an entry while the slot keeps its length. The old provider's reference is released
// before the new one's is taken. Assigning the provider that is already there still works, because
// the running command holds a reference that keeps it alive in between.
void DSPGraph::AssignProvider(std::vector<DSPSampleSource*>& slot, size_t item, DSPSampleSource* provider)
{
    if (slot[item] != nullptr)
    {
        // Put the old one out as removal does, keeping the entry.
        DSPSampleSource* old = slot[item];
        if (m_OwnedProviders.erase(old->GetId()) != 0)
            old->Unregister();
        old->SetConnected(false);
        old->Release();
        slot[item] = nullptr;
    }
    if (provider != nullptr)
    {
        provider->Retain();
        provider->SetConnected(true);
    }
    slot[item] = provider;
}

// Undoes AssignProvider and closes the gap: removing item 1 of A, B, C leaves A, C, and C answers
// to index 1 from then on. The id is read before Release, as that may drop the last reference. A
// null entry is just erased.
void DSPGraph::RemoveProvider(std::vector<DSPSampleSource*>& slot, size_t item)
{
    if (DSPSampleSource* provider = slot[item])
    {
        if (m_OwnedProviders.erase(provider->GetId()) != 0)
            provider->Unregister();
        provider->SetConnected(false);
        provider->Release();
    }
    slot.erase(slot.begin() + std::ptrdiff_t(item));
}

// Walks the output node's list and gives the connection's index or -1. Both node indices must be
// in range, which the callers check.
int32_t DSPGraph::FindConnection(int32_t output, uint32_t outputPort, int32_t input, uint32_t inputPort) const
{
    for (int32_t c = m_Nodes[size_t(output)].outputHead; c != -1; c = m_Connections[size_t(c)].nextOfOutput)
    {
        const Connection& k = m_Connections[size_t(c)];
        if (k.output == output && k.outputPort == outputPort && k.input == input && k.inputPort == inputPort)
            return c;
    }
    return -1;
}

// Depth-first search along the output lists with an explicit stack. `seen` stops a node with
// several incoming paths from being expanded more than once. It answers true for `from` equal to
// `target`.
bool DSPGraph::Reaches(int32_t from, int32_t target) const
{
    std::vector<int32_t> stack{from};
    std::vector<uint8_t> seen(m_Nodes.size(), 0);
    while (!stack.empty())
    {
        const int32_t n = stack.back();
        stack.pop_back();
        if (n == target)
            return true;
        if (seen[size_t(n)])
            continue;
        seen[size_t(n)] = 1;
        for (int32_t c = m_Nodes[size_t(n)].outputHead; c != -1; c = m_Connections[size_t(c)].nextOfOutput)
            stack.push_back(m_Connections[size_t(c)].input);
    }
    return false;
}

// Takes a live connection out of both lists and frees its slot. The ends are read while unlinking
// and the handle is released before the slot is reset, as the reset overwrites them all.
void DSPGraph::RemoveConnectionAt(int32_t index)
{
    Connection& k = m_Connections[size_t(index)];
    const auto unlink = [&](int32_t& head, int32_t Connection::*next)
    {
        // `at` points to the index that leads to the current entry, be it the list head or a
        // previous connection's link, so both cases need the same single store. For the chain 5,
        // 3, 1, removing 3 writes 1 into the link of connection 5.
        for (int32_t* at = &head; *at != -1; at = &(m_Connections[size_t(*at)].*next))
            if (*at == index)
            {
                *at = k.*next;
                return;
            }
    };
    unlink(m_Nodes[size_t(k.input)].inputHead, &Connection::nextOfInput);
    unlink(m_Nodes[size_t(k.output)].outputHead, &Connection::nextOfOutput);
    // The largest clock value as the limit drops every key of the attenuation, giving them back to
    // the shared key storage before the slot is reset.
    DSPParameters::DropKeysUpTo(k.attenuation, m_Keys, std::numeric_limits<uint64_t>::max());
    m_Handles.Release(k.handle);
    k = Connection();
    k.output = k.input = 0;
}

// Frees a node's slot but leaves the kernel's dispose to the side that drains events. The event
// takes the job data and the allocation list, so neither may be used here afterwards. The handle
// is kept aside and released last, because resetting the node points it at the empty record.
void DSPGraph::DestroyNodeAt(size_t index)
{
    Node& node = m_Nodes[index];
    PayloadNode* posted = nullptr;
    Event& dispose = NewEvent(Event::kDisposeKernel, posted);
    dispose.kernel = node.kernel;
    dispose.data = node.jobData;
    dispose.allocations = node.allocations.release();
    PostEvent(posted);
    // Ends because each removal moves the head on to the next connection.
    while (node.outputHead != -1)
        RemoveConnectionAt(node.outputHead);
    while (node.inputHead != -1)
        RemoveConnectionAt(node.inputHead);
    for (DSPParameter& p : node.parameters)
        DSPParameters::DropKeysUpTo(p, m_Keys, std::numeric_limits<uint64_t>::max());
    for (std::vector<DSPSampleSource*>& slot : node.providers)
        while (!slot.empty())
            RemoveProvider(slot, slot.size() - 1);
    DSPHandleRecord* handle = node.handle;
    node = Node();
    m_Handles.Release(handle);
}

// Pulls audio recursively: a node first has all nodes feeding it processed, then mixes its inputs
// and runs its kernel. Only nodes that lead to the root are reached, so an unconnected node's
// kernel does not run. `visited` makes a node with several listeners run once per block, and its
// buffers serve them all.
void DSPGraph::ProcessNode(int32_t index, uint32_t frames, std::vector<uint8_t>& visited)
{
    if (visited[size_t(index)])
        return;
    visited[size_t(index)] = 1;
    Node& node = m_Nodes[size_t(index)];
    for (int32_t c = node.inputHead; c != -1; c = m_Connections[size_t(c)].nextOfInput)
        ProcessNode(m_Connections[size_t(c)].output, frames, visited);
    const uint64_t clock = m_Clock.load();
    // Inputs: the connected outputs, each times its attenuation as it moves.
    std::vector<std::vector<float>> inputs(node.inputs.size());
    std::vector<float> curve(frames);
    // Zeroed inputs make an unconnected port silent and let several connections add up on one
    // port.
    for (size_t p = 0; p < node.inputs.size(); ++p)
        inputs[p].assign(size_t(frames) * node.inputs[p].channels, 0.0f);
    for (int32_t c = node.inputHead; c != -1; c = m_Connections[size_t(c)].nextOfInput)
    {
        Connection& k = m_Connections[size_t(c)];
        // The curve holds one factor per frame, applied to every channel of it. With two channels,
        // frame 2 and channel 1 is sample 5, scaled by curve[2]. The source's buffer is ready
        // because the recursion above has processed it in this block.
        DSPParameters::Advance(k.attenuation, m_Keys, clock, frames, curve.data());
        const std::vector<float>& from = m_Nodes[size_t(k.output)].outputBuffers[k.outputPort];
        std::vector<float>& to = inputs[k.inputPort];
        const uint32_t channels = node.inputs[k.inputPort].channels;
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t ch = 0; ch < channels; ++ch)
                to[size_t(f) * channels + ch] += from[size_t(f) * channels + ch] * curve[f];
    }
    // Outputs are cleared before the kernel runs, so a node without an execute function yields
    // silence and not the previous block.
    node.outputBuffers.resize(node.outputs.size());
    for (size_t p = 0; p < node.outputs.size(); ++p)
        node.outputBuffers[p].assign(size_t(frames) * node.outputs[p].channels, 0.0f);
    node.parameterCurves.resize(node.parameters.size());
    for (size_t p = 0; p < node.parameters.size(); ++p)
    {
        node.parameterCurves[p].resize(frames);
        DSPParameters::Advance(node.parameters[p], m_Keys, clock, frames, node.parameterCurves[p].data());
    }
    // The root has no kernel: its first input, already summed, becomes the graph's output that Mix
    // copies out.
    if (index == 0)
    {
        node.outputBuffers.assign(1, inputs.empty() ? std::vector<float>() : inputs[0]);
        return;
    }
    if (node.kernel == nullptr || node.kernel->execute == nullptr)
        return;
    // The context takes arrays of raw pointers, built here from the vectors. They stay valid only
    // for the execute call; a kernel must not keep them.
    std::vector<const float*> inputPointers;
    std::vector<uint32_t> inputChannels;
    for (size_t p = 0; p < inputs.size(); ++p)
    {
        inputPointers.push_back(inputs[p].data());
        inputChannels.push_back(node.inputs[p].channels);
    }
    std::vector<float*> outputPointers;
    std::vector<uint32_t> outputChannels;
    for (size_t p = 0; p < node.outputBuffers.size(); ++p)
    {
        outputPointers.push_back(node.outputBuffers[p].data());
        outputChannels.push_back(node.outputs[p].channels);
    }
    std::vector<const float*> parameterPointers;
    for (const std::vector<float>& p : node.parameterCurves)
        parameterPointers.push_back(p.data());
    std::vector<DSPSampleSource* const*> providerPointers;
    std::vector<uint32_t> providerCounts;
    for (const std::vector<DSPSampleSource*>& slot : node.providers)
    {
        providerPointers.push_back(slot.data());
        providerCounts.push_back(uint32_t(slot.size()));
    }
    // The callback below captures nothing, so it finds the graph and the node through this object.
    // It lives on the stack, and events can be posted only while execute runs. The handle holds
    // the node's present version, so DrainEvents skips the event if the node is gone by then.
    struct EventTarget
    {
        DSPGraph* graph;
        DSPHandle node;
    } target{this, DSPHandle{node.handle, node.handle->version.load()}};
    DSPKernelContext context = {};
    context.frames = frames;
    context.sampleRate = m_SampleRate;
    context.clock = clock;
    context.inputCount = uint32_t(inputPointers.size());
    context.inputs = inputPointers.data();
    context.inputChannels = inputChannels.data();
    context.outputCount = uint32_t(outputPointers.size());
    context.outputs = outputPointers.data();
    context.outputChannels = outputChannels.data();
    context.parameterCount = uint32_t(parameterPointers.size());
    context.parameters = parameterPointers.data();
    context.providerSlotCount = uint32_t(providerPointers.size());
    context.providers = providerPointers.data();
    context.providerCounts = providerCounts.data();
    context.eventTarget = &target;
    context.postEvent = [](const DSPKernelContext* c, uint64_t key, const void* payload, size_t size)
    {
        const EventTarget* t = static_cast<const EventTarget*>(c->eventTarget);
        PayloadNode* posted = nullptr;
        Event& event = t->graph->NewEvent(Event::kNodeEvent, posted);
        event.handle = t->node;
        event.key = key;
        event.size = uint32_t(std::min<size_t>(size, UINT32_MAX));
        uint8_t* to = event.inlinePayload;
        // The payload is copied, so the kernel may reuse its memory as soon as the call returns.
        // 48 bytes fit in the event; 49 go to a heap block that DrainEvents deletes.
        if (event.size > sizeof(event.inlinePayload))
            to = event.heapPayload = new uint8_t[event.size];
        if (event.size > 0 && payload != nullptr)
            std::memcpy(to, payload, event.size);
        t->graph->PostEvent(posted);
    };
    DSPAllocationScope scope(node.allocations.get());
    node.kernel->execute(context, node.jobData);
}

// Renders one block into `out` and moves the clock on. It applies no commands itself, so whatever
// ExecuteCommands has not yet run is not heard. A null `out` still runs the kernels and advances
// time.
void DSPGraph::Mix(float* out, uint32_t frames)
{
    std::vector<uint8_t> visited(m_Nodes.size(), 0);
    // Free slots are marked as visited so that the walk would pass over them.
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        visited[i] = m_Nodes[i].Free() ? 1 : 0;
    ProcessNode(0, frames, visited);
    const std::vector<float>& mixed = m_Nodes[0].outputBuffers[0];
    if (out != nullptr)
    {
        if (mixed.size() >= size_t(frames) * m_Channels)
            std::memcpy(out, mixed.data(), sizeof(float) * size_t(frames) * m_Channels);
        else
            std::fill(out, out + size_t(frames) * m_Channels, 0.0f);
    }
    // The clock moves only after all nodes ran, so each sees the same start time. A 512-frame
    // block starting at 1024 leaves the clock at 1536.
    m_Clock.fetch_add(frames);
}

size_t DSPGraph::GetBlockSlotCount() const
{
    return m_Blocks.size();
}

size_t DSPGraph::GetNodeSlotCount() const
{
    return m_Nodes.size();
}

// Counts the root too, so a graph without other nodes reports 1.
size_t DSPGraph::GetLiveNodeCount() const
{
    return size_t(std::count_if(m_Nodes.begin(), m_Nodes.end(), [](const Node& n) { return !n.Free(); }));
}

size_t DSPGraph::GetLiveConnectionCount() const
{
    return size_t(
        std::count_if(m_Connections.begin(), m_Connections.end(), [](const Connection& n) { return !n.Free(); }));
}

// Points into the node table, so the result lasts only until commands run again. Null for a stale
// handle or a parameter number out of range.
const DSPParameter* DSPGraph::GetParameter(DSPHandle node, uint32_t parameter) const
{
    const int32_t index = node.Index();
    if (index < 0 || size_t(index) >= m_Nodes.size() || m_Nodes[size_t(index)].handle != node.record ||
        parameter >= m_Nodes[size_t(index)].parameters.size())
        return nullptr;
    return &m_Nodes[size_t(index)].parameters[parameter];
}

const DSPParameter* DSPGraph::GetAttenuation(DSPHandle connection) const
{
    const int32_t index = connection.Index();
    if (index < 0 || size_t(index) >= m_Connections.size() || m_Connections[size_t(index)].handle != connection.record)
        return nullptr;
    return &m_Connections[size_t(index)].attenuation;
}

// Null entries count as well: a fresh array slot of size 3 reports 3 although no provider has been
// set.
size_t DSPGraph::GetProviderCount(DSPHandle node, uint32_t slot) const
{
    const int32_t index = node.Index();
    if (index < 0 || size_t(index) >= m_Nodes.size() || slot >= m_Nodes[size_t(index)].providers.size())
        return 0;
    return m_Nodes[size_t(index)].providers[slot].size();
}

DSPSampleSource* DSPGraph::GetProvider(DSPHandle node, uint32_t slot, uint32_t item) const
{
    const int32_t index = node.Index();
    if (index < 0 || size_t(index) >= m_Nodes.size() || slot >= m_Nodes[size_t(index)].providers.size() ||
        item >= m_Nodes[size_t(index)].providers[slot].size())
        return nullptr;
    return m_Nodes[size_t(index)].providers[slot][item];
}

// --- Factory ---

namespace
{
    // The graph whose commands or kernels the thread is running (null elsewhere).
    thread_local const DSPGraph* t_DSPGraphInKernel = nullptr;
} // namespace

// Marks the thread as running this graph's commands or kernels and restores the former mark on
// exit. The mark is per thread, so other threads may go on recording meanwhile.
DSPGraphFactory::KernelScope::KernelScope(const DSPGraph& graph) : m_Previous(t_DSPGraphInKernel)
{
    t_DSPGraphInKernel = &graph;
}

DSPGraphFactory::KernelScope::~KernelScope()
{
    t_DSPGraphInKernel = m_Previous;
}

bool DSPGraphFactory::InKernel()
{
    return t_DSPGraphInKernel != nullptr;
}

// A guard for the factory's main-thread operations: true means refused and reported, and the
// caller must return at once. Waiting for a graph from inside its own kernel would never end,
// since the kernel is what keeps it in use.
bool DSPGraphFactory::RefusedInKernel(const char* what)
{
    if (t_DSPGraphInKernel == nullptr)
        return false;
    ErrorStringFormat("DSPGraph %s is not allowed from a DSP kernel or update job; do it on the main thread", what);
    return true;
}

// Takes a graph for exclusive use, waiting while another user has it. Null means the handle finds
// no graph, it was destroyed during the wait, or the thread is already inside this graph. Each
// non-null result must be paired with EndUse. The lock is not held after the return; m_InUse is
// what keeps others away.
DSPGraph* DSPGraphFactory::BeginUse(DSPHandle handle)
{
    DSPGraph* graph = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_MixLock);
        graph = FindLocked(handle);
        if (graph == nullptr)
            return nullptr;
        if (graph != t_DSPGraphInKernel)
        {
            // Destroyed while waiting: the handle no longer finds it (checked before the
            // graph is read).
            m_UseEnded.wait(lock, [&] { return FindLocked(handle) != graph || !graph->m_InUse; });
            if (FindLocked(handle) != graph)
                return nullptr;
            graph->m_InUse = true;
            return graph;
        }
    }
    ErrorString("A DSPGraph cannot be mixed or cleared from its own DSP kernels or update jobs");
    return nullptr;
}

// Wakes all waiters and not just one, because BeginUse, Destroy and Shutdown wait on the same
// condition for different graphs, and a single wake-up could go to one that can't proceed.
void DSPGraphFactory::EndUse(DSPGraph& graph)
{
    {
        std::lock_guard<std::mutex> guard(m_MixLock);
        graph.m_InUse = false;
    }
    m_UseEnded.notify_all();
}

DSPGraphFactory& DSPGraphFactory::Get()
{
    static DSPGraphFactory factory;
    return factory;
}

// Reuses the first empty place in the array, so the array grows only when every place is taken.
// The lock is held until the graph is stored, so no lookup sees the handle's index without its
// graph.
DSPHandle DSPGraphFactory::Create(uint32_t channels, uint32_t sampleRate)
{
    std::lock_guard<std::mutex> guard(m_MixLock);
    DSPHandle handle = m_Handles.Allocate();
    auto slot = std::find(m_Graphs.begin(), m_Graphs.end(), nullptr);
    size_t index = size_t(slot - m_Graphs.begin());
    if (slot == m_Graphs.end())
        m_Graphs.emplace_back();
    handle.record->index.store(int32_t(index));
    m_Graphs[index] = std::make_unique<DSPGraph>(handle, channels, sampleRate);
    return handle;
}

// The caller must hold m_MixLock. Null covers a stale handle and a place whose graph has been
// taken out.
DSPGraph* DSPGraphFactory::FindLocked(DSPHandle graph) const
{
    const int32_t index = graph.Index();
    return index >= 0 && size_t(index) < m_Graphs.size() ? m_Graphs[size_t(index)].get() : nullptr;
}

// The lock ends with the call, so the pointer is not kept alive by it. Code that runs beside
// Destroy takes the graph through BeginUse.
DSPGraph* DSPGraphFactory::Find(DSPHandle graph) const
{
    std::lock_guard<std::mutex> guard(m_MixLock);
    return FindLocked(graph);
}

// The graph's commands run while the graph is taken from the mixing side (a graph out of the
// array is no mix's any more); no lock is held meanwhile, nor while what calls out (kernel
// disposes, handlers) runs.
void DSPGraphFactory::ClearGraph(DSPGraph& graph, bool inArray)
{
    graph.SubmitLeakSweep();
    if (inArray)
    {
        // If the graph can't be taken, the sweep just submitted stays queued and nothing is
        // drained.
        if (BeginUse(graph.GetHandle()) != &graph)
            return;
        {
            // The scope covers the commands only, so an update job they run can't record new ones.
            // It is closed before the events are drained, so kernel disposes don't count as
            // running inside the graph.
            KernelScope scope(graph);
            graph.ExecuteCommands();
        }
        EndUse(graph);
    }
    else
    {
        KernelScope scope(graph);
        graph.ExecuteCommands();
    }
    graph.DrainEvents(true);
}

// Moves the graph out under the lock, waits for its current user, then clears and deletes it
// unlocked. Returns false for a handle that finds no graph and when called from a kernel. The
// handle is released after the graph is gone, so its record can't be given out while the graph
// still uses it.
bool DSPGraphFactory::Destroy(DSPHandle graph)
{
    if (RefusedInKernel("destroy"))
        return false;
    std::unique_ptr<DSPGraph> taken;
    {
        std::unique_lock<std::mutex> lock(m_MixLock);
        const int32_t index = graph.Index();
        if (index < 0 || size_t(index) >= m_Graphs.size() || m_Graphs[size_t(index)] == nullptr)
            return false;
        // Out of the array, no mix can reach it any more; one that began ends first.
        taken = std::move(m_Graphs[size_t(index)]);
        DSPGraph* waited = taken.get();
        m_UseEnded.wait(lock, [&] { return !waited->m_InUse; });
    }
    ClearGraph(*taken, false);
    taken.reset();
    m_Handles.Release(graph.record);
    return true;
}

// Works on a copy of the graph list, because ClearGraph takes m_MixLock itself and would block if
// it were held here.
void DSPGraphFactory::ClearAll()
{
    if (RefusedInKernel("clear"))
        return;
    for (DSPGraph* graph : LiveGraphs())
        ClearGraph(*graph, true);
}

std::vector<DSPGraph*> DSPGraphFactory::LiveGraphs() const
{
    std::vector<DSPGraph*> graphs;
    std::lock_guard<std::mutex> guard(m_MixLock);
    for (const std::unique_ptr<DSPGraph>& graph : m_Graphs)
        if (graph != nullptr)
            graphs.push_back(graph.get());
    return graphs;
}

void DSPGraphFactory::DrainAll()
{
    // Handlers run unlocked (they may record commands); graphs go only on this thread.
    if (RefusedInKernel("event draining"))
        return;
    for (DSPGraph* graph : LiveGraphs())
        graph->DrainEvents();
}

// Takes all graphs out at once, waits until none is in use, then clears and deletes them one by
// one. Moving them leaves null places in the array, so Create can use them again. Returns how many
// were left: `taken` keeps its length although its pointers have been reset.
int DSPGraphFactory::Shutdown()
{
    if (RefusedInKernel("shutdown"))
        return 0;
    std::vector<std::unique_ptr<DSPGraph>> taken;
    {
        std::unique_lock<std::mutex> lock(m_MixLock);
        for (std::unique_ptr<DSPGraph>& graph : m_Graphs)
            if (graph != nullptr)
                taken.push_back(std::move(graph));
        m_UseEnded.wait(lock,
                        [&] {
                            return std::none_of(taken.begin(), taken.end(),
                                                [](const std::unique_ptr<DSPGraph>& g) { return g->m_InUse; });
                        });
    }
    for (std::unique_ptr<DSPGraph>& graph : taken)
    {
        const DSPHandle handle = graph->GetHandle();
        ClearGraph(*graph, false);
        graph.reset();
        m_Handles.Release(handle.record);
    }
    if (!taken.empty())
        ErrorString("One or more DSPGraph's still exists on shutdown, destroy all graphs before program shutdown");
    return int(taken.size());
}

size_t DSPGraphFactory::GetGraphCount() const
{
    std::lock_guard<std::mutex> guard(m_MixLock);
    return size_t(std::count_if(m_Graphs.begin(), m_Graphs.end(), [](const auto& g) { return g != nullptr; }));
}
