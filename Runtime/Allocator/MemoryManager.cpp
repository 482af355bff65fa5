/*
 * Routes labelled allocations to a per-thread stack, a shared linear allocator or the C heap, and
 * keeps byte and block counts per label. MemAlloc, MemRealloc and MemFree each switch on the
 * label, so a block has to come back with the label it was allocated under. TempAlloc blocks can
 * lie in a stack or on the heap, and the address decides which when they are freed or resized.
 * ThreadInitialize gives a thread its stack and ThreadCleanup takes it away; without one,
 * TempAlloc requests go to the heap. Stacks are also listed in a mutex-guarded registry, through
 * which a free on the wrong thread is recognised.
 */
#include "Runtime/Allocator/MemoryManager.h"

#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace
{
    // Per-label statistics. Each thread counts into its own counters (plain loads and
    // stores, no locked instructions on the allocation path); readers add up every
    // thread's counters and the shared totals, into which a thread folds its counters
    // when it ends. Threads without counters of their own count into the totals.
    std::atomic<int64_t> s_labelBytes[kMemLabelCount];
    std::atomic<int64_t> s_labelCounts[kMemLabelCount];
    std::mutex s_counterMutex;

    struct ThreadCounters;
    constexpr int kMaxCounterSlots = 512;
    std::atomic<ThreadCounters*> s_counterSlots[kMaxCounterSlots];

    struct ThreadCounters
    {
        std::atomic<int64_t> bytes[kMemLabelCount];
        std::atomic<int64_t> counts[kMemLabelCount];
        // Stays -1 when all slots are taken; such a thread counts into the shared totals instead.
        int slot = -1;

        ThreadCounters();
        ~ThreadCounters();
    };

    // The main thread, recorded by the first use, which happens during static
    // initialisation at the latest (below), so on the thread that starts the process.
    std::atomic<std::thread::id>& MainThreadRecord()
    {
        static std::atomic<std::thread::id> id{std::this_thread::get_id()};
        return id;
    }
    const bool s_MemoryMainThreadRecorded = (MainThreadRecord(), true);

    // A plain bool has no destructor, so it can still be read after t_counters is destroyed.
    // Allocations and frees made late in a thread's exit then use the shared totals.
    thread_local bool t_countersGone = false;
    thread_local ThreadCounters t_counters;

    // Claims the first empty slot. The compare-exchange keeps two threads that start together from
    // taking the same one.
    ThreadCounters::ThreadCounters()
    {
        for (int i = 0; i < kMaxCounterSlots; ++i)
        {
            ThreadCounters* expected = nullptr;
            if (s_counterSlots[i].compare_exchange_strong(expected, this))
            {
                slot = i;
                break;
            }
        }
    }

    ThreadCounters::~ThreadCounters()
    {
        t_countersGone = true;
        if (slot < 0)
            return;
        // Folding the counts and clearing the slot happen under the mutex SumCounters holds, so a
        // reader sees this thread's share either in the slot or in the totals, not in both or
        // neither.
        std::lock_guard<std::mutex> lock(s_counterMutex);
        for (int i = 0; i < kMemLabelCount; ++i)
        {
            s_labelBytes[i].fetch_add(bytes[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
            s_labelCounts[i].fetch_add(counts[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        s_counterSlots[slot].store(nullptr);
    }

    // The member pointer picks bytes or counts, and totals must be the matching shared array. One
    // thread's counter may be negative, for example when it frees a block another thread
    // allocated, so only the sum is meaningful. Threads keep counting during the walk, which makes
    // the result approximate while they run.
    int64_t SumCounters(std::atomic<int64_t> (ThreadCounters::*field)[kMemLabelCount], std::atomic<int64_t>* totals,
                        int label)
    {
        std::lock_guard<std::mutex> lock(s_counterMutex);
        int64_t sum = totals[label].load(std::memory_order_relaxed);
        for (int i = 0; i < kMaxCounterSlots; ++i)
            if (ThreadCounters* c = s_counterSlots[i].load())
                sum += (c->*field)[label].load(std::memory_order_relaxed);
        return sum;
    }

    // Null before ThreadInitialize and again after ThreadCleanup.
    thread_local StackAllocator* t_tempAllocator = nullptr;
    thread_local bool t_reportedTempLeftovers = false;

    // Allocated with new and never deleted, so code that runs during static destruction can still
    // lock it. The registry vector below is kept alive in the same way.
    std::mutex& RegistryMutex()
    {
        static std::mutex* m = new std::mutex;
        return *m;
    }
    // Every thread's temporary allocator, including retired ones that still hold blocks.
    std::vector<StackAllocator*>& Registry()
    {
        static std::vector<StackAllocator*>* r = new std::vector<StackAllocator*>;
        return *r;
    }

    ThreadsafeLinearAllocator& TempJobAllocator()
    {
        // Never destroyed: jobs and static destructors may free into it until the process ends.
        static ThreadsafeLinearAllocator* a =
            new ThreadsafeLinearAllocator("ALLOC_TEMP_JOB", MemoryManager::kTempJobBlockSize, kMemTempJobAlloc);
        return *a;
    }

    // Heap policy: keep freed memory in the process instead of handing it back to the
    // system after every large free (which makes the next large allocation fault its
    // pages in again); FrameMaintenance(true) trims explicitly. Very large blocks still
    // get their own mappings.
    struct HeapPolicy
    {
        HeapPolicy()
        {
            // Setting these explicitly also turns off glibc's dynamic adjustment of the mmap
            // threshold.
            mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
            mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        }
    };
    const HeapPolicy s_heapPolicy;

    inline bool ValidLabel(MemLabelId label)
    {
        return label.identifier >= 0 && label.identifier < kMemLabelCount;
    }

    // Adds signed changes: a free passes negative values, and a resize passes a byte difference
    // with 0 blocks.
    inline void Count(MemLabelId label, int64_t bytes, int64_t blocks)
    {
        if (!ValidLabel(label))
            return;
        const int id = label.identifier;
        if (!t_countersGone)
        {
            ThreadCounters& c = t_counters;
            if (c.slot >= 0)
            {
                // Only this thread writes these counters.
                c.bytes[id].store(c.bytes[id].load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
                c.counts[id].store(c.counts[id].load(std::memory_order_relaxed) + blocks, std::memory_order_relaxed);
                return;
            }
        }
        // Several threads may write the totals, so these need atomic additions, unlike the
        // per-thread counters above.
        s_labelBytes[id].fetch_add(bytes, std::memory_order_relaxed);
        s_labelCounts[id].fetch_add(blocks, std::memory_order_relaxed);
    }

    // Returns a power of two of at least 16, which the mask arithmetic in HeapAllocate relies on.
    // An alignment of 48 steps through 16 and 32 to 64.
    inline size_t NormalizeAlign(size_t align)
    {
        if (align <= kDefaultMemoryAlignment)
            return kDefaultMemoryAlignment;
        if ((align & (align - 1)) != 0)
        {
            size_t a = kDefaultMemoryAlignment;
            while (a < align)
                a <<= 1;
            align = a;
        }
        return align;
    }

    inline void* HeapAllocate(size_t size, size_t align)
    {
        if (align <= kDefaultMemoryAlignment)
            return std::malloc(size);
        // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
        // requires: 100 bytes at alignment 64 become 163 & ~63 = 128.
        return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
    }

    // realloc preserves only malloc's default alignment, so a larger one takes a new block, a copy
    // and a free. On failure the old block is left untouched, and the caller still owns it.
    inline void* HeapReallocate(void* ptr, size_t size, size_t align)
    {
        if (align <= kDefaultMemoryAlignment)
            return std::realloc(ptr, size);
        void* fresh = HeapAllocate(size, align);
        if (fresh == nullptr)
            return nullptr;
        // The requested size is not stored, so the usable size, which is at least as large, bounds
        // the copy. Taking the smaller of the two keeps a shrinking copy inside the new block.
        size_t old = malloc_usable_size(ptr);
        std::memcpy(fresh, ptr, old < size ? old : size);
        std::free(ptr);
        return fresh;
    }

    [[noreturn]] void OutOfMemory(size_t size, MemLabelId label, const char* file, int line)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %s label. "
                      "Allocation from %s:%d",
                      size, GetMemLabelName(label), file ? file : "?", line);
        AbortProcess(message);
    }

    // A TempAlloc block that is not in the calling thread's stack: either a heap
    // fallback block or a block of another thread's stack (freed on the wrong
    // thread, which the contract forbids: it is reported and left alone).
    bool BelongsToOtherStack(const void* ptr)
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        for (StackAllocator* s : Registry())
            if (s->Contains(ptr))
                return true;
        return false;
    }
} // namespace

// The table is built from the same list as the enum, so the identifier is a direct index.
const char* GetMemLabelName(MemLabelId label)
{
    static const char* const names[] = {
#define KOLVI_MEM_LABEL(name) #name,
#include "Runtime/Allocator/MemLabels.def"
#undef KOLVI_MEM_LABEL
    };
    return ValidLabel(label) ? names[label.identifier] : "Unknown";
}

// Compares names exactly, including case. When nothing matches, outLabel keeps its previous value.
bool GetMemLabelFromName(const char* name, MemLabelId& outLabel)
{
    if (name == nullptr)
        return false;
    for (int i = 0; i < kMemLabelCount; ++i)
    {
        MemLabelId label(static_cast<MemLabelIdentifier>(i));
        if (std::strcmp(GetMemLabelName(label), name) == 0)
        {
            outLabel = label;
            return true;
        }
    }
    return false;
}

// The size is raised to at least 1 and the alignment normalised before the label is looked at, so
// each allocator receives adjusted values.
void* MemAlloc(size_t size, size_t align, MemLabelId label, AllocateOptions options, const char* file, int line)
{
    if (size == 0)
        size = 1;
    align = NormalizeAlign(align);
    void* p = nullptr;
    switch (label.identifier)
    {
    case kMemLabel_TempAlloc:
        if (StackAllocator* s = t_tempAllocator)
        {
            p = s->Allocate(size, align);
            if (p != nullptr)
            {
                // Stack and job blocks are counted by the size passed in, while heap blocks
                // further down are counted by malloc's usable size, so the same request can add
                // different byte amounts.
                Count(label, static_cast<int64_t>(size), 1);
                return p;
            }
        }
        break; // no stack or exhausted: the heap serves it
    case kMemLabel_TempJobAlloc:
        // There is no heap fallback here, because MemFree hands each block with this label to the
        // linear allocator. Running out is therefore final: null with the option set, otherwise
        // the process ends.
        p = TempJobAllocator().Allocate(size, align);
        if (p != nullptr)
        {
            Count(label, static_cast<int64_t>(size), 1);
            return p;
        }
        if (options & kAllocateOptionReturnNullIfOutOfMemory)
            return nullptr;
        OutOfMemory(size, label, file, line);
    default:
        break;
    }
    p = HeapAllocate(size, align);
    if (p == nullptr)
    {
        if (options & kAllocateOptionReturnNullIfOutOfMemory)
            return nullptr;
        OutOfMemory(size, label, file, line);
    }
    Count(label, static_cast<int64_t>(malloc_usable_size(p)), 1);
    return p;
}

void* MemAllocLabel(size_t size, MemLabelId label, size_t align, const char* file, int line)
{
    return MemAlloc(size, align, label, kAllocateOptionNone, file, line);
}

// For TempAlloc the order of checks matters: this thread's stack first, without a lock, then the
// registry under its mutex, and only an address found in neither goes to the heap.
void MemFree(void* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    switch (label.identifier)
    {
    case kMemLabel_TempAlloc:
    {
        StackAllocator* s = t_tempAllocator;
        if (s != nullptr && s->Contains(ptr))
        {
            // The size is read before Free, while the allocation still exists.
            Count(label, -static_cast<int64_t>(s->GetAllocationSize(ptr)), -1);
            s->Free(ptr);
            return;
        }
        // Without this check a pointer into another thread's stack would reach std::free, which
        // accepts only heap blocks.
        if (BelongsToOtherStack(ptr))
        {
            ErrorString("A TempAlloc block was freed on a thread other than the one that allocated it; the "
                        "block is left in place");
            return;
        }
        break;
    }
    case kMemLabel_TempJobAlloc:
        Count(label, -static_cast<int64_t>(TempJobAllocator().GetAllocationSize(ptr)), -1);
        TempJobAllocator().Free(ptr);
        return;
    default:
        break;
    }
    // Uses the same measure as MemAlloc's heap path, so allocating and freeing a block cancel out
    // in the statistics.
    Count(label, -static_cast<int64_t>(malloc_usable_size(ptr)), -1);
    std::free(ptr);
}

void MemFreeNoThrow(void* ptr, MemLabelId label) noexcept
{
    MemFree(ptr, label);
}

// Resizes within the allocator that holds the block, except that a TempAlloc block which cannot be
// resized in place is moved through MemAlloc and may land on the heap. For heap and stack blocks,
// a null result means the old block is still valid and still owned by the caller.
void* MemRealloc(void* ptr, size_t size, size_t align, MemLabelId label, AllocateOptions options, const char* file,
                 int line)
{
    if (ptr == nullptr)
        return MemAlloc(size, align, label, options, file, line);
    if (size == 0)
        size = 1;
    align = NormalizeAlign(align);
    switch (label.identifier)
    {
    case kMemLabel_TempAlloc:
    {
        StackAllocator* s = t_tempAllocator;
        if (s != nullptr && s->Contains(ptr))
        {
            size_t old = s->GetAllocationSize(ptr);
            // Tried first because it avoids a copy and leaves the address unchanged.
            if (s->TryReallocateInPlace(ptr, size) != nullptr)
            {
                Count(label, static_cast<int64_t>(size) - static_cast<int64_t>(old), 0);
                return ptr;
            }
            // MemAlloc and MemFree do their own counting, so this path must not call Count as
            // well. The old block stays live until its contents are copied.
            void* fresh = MemAlloc(size, align, label, options, file, line);
            if (fresh == nullptr)
                return nullptr;
            std::memcpy(fresh, ptr, old < size ? old : size);
            MemFree(ptr, label);
            return fresh;
        }
        break; // heap fallback block: stays on the heap
    }
    case kMemLabel_TempJobAlloc:
    {
        size_t old = TempJobAllocator().GetAllocationSize(ptr);
        void* fresh = TempJobAllocator().Reallocate(ptr, size, align);
        if (fresh == nullptr)
        {
            if (options & kAllocateOptionReturnNullIfOutOfMemory)
                return nullptr;
            OutOfMemory(size, label, file, line);
        }
        Count(label, static_cast<int64_t>(size) - static_cast<int64_t>(old), 0);
        return fresh;
    }
    default:
        break;
    }
    // Read before the resize, since ptr may no longer be valid afterwards.
    size_t old = malloc_usable_size(ptr);
    void* fresh = HeapReallocate(ptr, size, align);
    if (fresh == nullptr)
    {
        if (options & kAllocateOptionReturnNullIfOutOfMemory)
            return nullptr;
        OutOfMemory(size, label, file, line);
    }
    Count(label, static_cast<int64_t>(malloc_usable_size(fresh)) - static_cast<int64_t>(old), 0);
    return fresh;
}

void* MemRealloc(void* ptr, size_t size, size_t align, MemLabelId label, const char* file, int line)
{
    return MemRealloc(ptr, size, align, label, kAllocateOptionNone, file, line);
}

// Gives the calling thread its stack. A repeated call keeps the existing stack and ignores the new
// tempSize. The shared job allocator is touched first, so it exists once a thread has been
// initialised.
void MemoryManager::ThreadInitialize(size_t tempSize)
{
    TempJobAllocator();
    if (t_tempAllocator != nullptr)
        return;
    StackAllocator* s = new StackAllocator("ALLOC_TEMP_THREAD", tempSize, kMemTempAlloc);
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        Registry().push_back(s);
    }
    t_tempAllocator = s;
}

// Retires the calling thread's stack. With no live blocks it is unregistered and deleted;
// otherwise it is reported and deliberately kept, memory included.
void MemoryManager::ThreadCleanup()
{
    StackAllocator* s = t_tempAllocator;
    if (s != nullptr)
    {
        // Cleared before anything else, so from here on this thread's TempAlloc requests go to the
        // heap, and a free of a leftover block takes the registry path in MemFree.
        t_tempAllocator = nullptr;
        if (s->GetLiveAllocationCount() != 0)
        {
            // Keep the block registered: a late free of one of these blocks must not reach the heap.
            ErrorStringFormat("%s: %zu temporary allocation(s) were not freed before the thread ended", s->GetName(),
                              s->GetLiveAllocationCount());
        }
        else
        {
            {
                std::lock_guard<std::mutex> lock(RegistryMutex());
                std::vector<StackAllocator*>& r = Registry();
                for (size_t i = 0; i < r.size(); ++i)
                    if (r[i] == s)
                    {
                        // Registry order carries no meaning, so the last entry fills the gap
                        // instead of shifting the rest.
                        r[i] = r.back();
                        r.pop_back();
                        break;
                    }
            }
            // Deleted only after leaving the registry, since BelongsToOtherStack calls Contains on
            // each registered stack.
            delete s;
        }
    }
    // The job allocator is shared by all threads, so its idle blocks are trimmed only when the
    // main thread cleans up, not at each worker's end.
    if (IsMainThread())
        TempJobAllocator().TrimIdleBlocks();
}

// Runs the job allocator's upkeep on each call; only a cleanup call also asks malloc to return
// free heap memory to the system.
void MemoryManager::FrameMaintenance(bool cleanup)
{
    TempJobAllocator().FrameMaintenance(cleanup);
    if (cleanup)
        malloc_trim(0);
}

// Returns the number of blocks still live in this thread's stack, or 0 without a stack. The error
// is logged once per thread, however many later steps leave blocks behind, but the count is
// returned each time. Heap fallback blocks are not included.
size_t MemoryManager::ThreadTempFrameMaintenance()
{
    StackAllocator* allocator = t_tempAllocator;
    if (allocator == nullptr)
        return 0;
    const size_t live = allocator->GetLiveAllocationCount();
    if (live != 0 && !t_reportedTempLeftovers)
    {
        t_reportedTempLeftovers = true;
        ErrorStringFormat("Temporary allocator '%s' still holds %zu block(s) at the end of a step; temporary "
                          "memory must be freed before the step ends",
                          allocator->GetName(), live);
    }
    return live;
}

// Locks the counter mutex and visits all slots, so it costs far more than an allocation's own
// counting. An invalid label gives 0.
int64_t MemoryManager::GetAllocatedBytes(MemLabelId label)
{
    return ValidLabel(label) ? SumCounters(&ThreadCounters::bytes, s_labelBytes, label.identifier) : 0;
}

int64_t MemoryManager::GetAllocationCount(MemLabelId label)
{
    return ValidLabel(label) ? SumCounters(&ThreadCounters::counts, s_labelCounts, label.identifier) : 0;
}

StackAllocator* MemoryManager::GetThreadTempAllocator()
{
    return t_tempAllocator;
}

ThreadsafeLinearAllocator& MemoryManager::GetTempJobAllocator()
{
    return TempJobAllocator();
}

bool MemoryManager::IsMainThread()
{
    return std::this_thread::get_id() == MainThreadRecord().load(std::memory_order_acquire);
}

// Makes the calling thread the main one, replacing the thread recorded at start-up. The release
// store pairs with the acquire load in IsMainThread.
void MemoryManager::SetMainThread()
{
    MainThreadRecord().store(std::this_thread::get_id(), std::memory_order_release);
}
