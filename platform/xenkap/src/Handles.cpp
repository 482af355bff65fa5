// GC handles: 32-bit (index << 2) | kind. Strong slots live in uncollectable
// (scanned) chunks; weak slots in uncollectable atomic chunks registered as
// disappearing links (cleared before finalization: no resurrection tracking).
// Chunks never move, so links stay valid. One mutex serialises everything.
#include "Gc.h"
#include "Records.h"

#include "xk/embed/xenkap.h"

#include <cstring>

namespace xk
{
    namespace
    {
        constexpr uint32_t kChunkSlots = 1024;
        constexpr uint32_t kWeak = 1;
        constexpr uint32_t kStrong = 2;

        struct Table
        {
            std::vector<void**> chunks;
            std::vector<uint32_t> freeList;
            std::vector<uint8_t> used; // by index: a second free of a handle is ignored
            uint32_t next = 1;         // 0 stays invalid
        };

        // Never destroyed: handle owners with static storage may free their handles while
        // the process exits, after this file's statics would be gone.
        struct HandleState
        {
            std::mutex mutex;
            Table tables[3];
        };
        HandleState& State()
        {
            static HandleState* state = new HandleState();
            return *state;
        }

        void** SlotOf(Table& t, uint32_t index)
        {
            uint32_t chunk = index / kChunkSlots;
            if (chunk >= t.chunks.size())
                return nullptr;
            return &t.chunks[chunk][index % kChunkSlots];
        }

        void* ReadWeak(void* slot)
        {
            return *static_cast<void**>(slot);
        }
    } // namespace

    uint32_t NewHandle(void* header, bool weak)
    {
        if (!header)
            return 0;
        void* base = ToObject(header);
        uint32_t kind = weak ? kWeak : kStrong;
        std::lock_guard<std::mutex> lock(State().mutex);
        Table& t = State().tables[kind];
        uint32_t index;
        if (!t.freeList.empty())
        {
            index = t.freeList.back();
            t.freeList.pop_back();
        }
        else
            index = t.next++;
        while (index / kChunkSlots >= t.chunks.size())
        {
            size_t bytes = kChunkSlots * sizeof(void*);
            void* chunk = weak ? GC_MALLOC_ATOMIC_UNCOLLECTABLE(bytes) : GC_MALLOC_UNCOLLECTABLE(bytes);
            if (!chunk)
                throw std::bad_alloc();
            std::memset(chunk, 0, bytes);
            t.chunks.push_back(static_cast<void**>(chunk));
        }
        if (t.used.size() <= index)
            t.used.resize(size_t(index) + 1, 0);
        t.used[index] = 1;
        void** slot = SlotOf(t, index);
        *slot = base;
        if (weak)
            GC_general_register_disappearing_link(slot, base);
        return (index << 2) | kind;
    }

    void* HandleTarget(uint32_t handle)
    {
        uint32_t kind = handle & 3;
        if (kind != kWeak && kind != kStrong)
            return nullptr;
        std::lock_guard<std::mutex> lock(State().mutex);
        void** slot = SlotOf(State().tables[kind], handle >> 2);
        if (!slot)
            return nullptr;
        void* base = kind == kWeak ? GC_call_with_alloc_lock(&ReadWeak, slot) : *slot;
        return base ? HeaderOf(static_cast<System::Object*>(base)) : nullptr;
    }

    void FreeHandle(uint32_t handle)
    {
        uint32_t kind = handle & 3;
        if (kind != kWeak && kind != kStrong)
            return;
        std::lock_guard<std::mutex> lock(State().mutex);
        Table& t = State().tables[kind];
        uint32_t index = handle >> 2;
        void** slot = SlotOf(t, index);
        if (!slot || index >= t.used.size() || !t.used[index])
            return;
        t.used[index] = 0;
        if (kind == kWeak)
            GC_unregister_disappearing_link(slot);
        *slot = nullptr;
        t.freeList.push_back(index);
    }
} // namespace xk
