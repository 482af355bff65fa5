/*
 * Holds the parts of NativeArray that do not depend on the element type: a process-wide set of
 * live block addresses behind one mutex, and the helpers that raise its exceptions. Allocation
 * adds a TempJob or Persistent block, whole-block copies look it up, and Dispose removes it.
 */
#include "KolviEngine/NativeArray.h"

#include "xk/exception.h"
#include "xk/string.h"

#include <mutex>
#include <string>
#include <unordered_set>

namespace Kolvi::Collections::detail
{
    namespace
    {
        std::mutex s_BlocksMutex;
        // Built on first use. Callers must hold s_BlocksMutex for as long as they use the
        // reference.
        std::unordered_set<void*>& Blocks()
        {
            static std::unordered_set<void*> blocks;
            return blocks;
        }
    } // namespace

    void TrackBlock(void* block)
    {
        std::lock_guard<std::mutex> lock(s_BlocksMutex);
        Blocks().insert(block);
    }

    // Test and removal share one lock, so when two threads dispose the same block only one gets
    // true. Dispose calls this before freeing: afterwards the address could already belong to a
    // new block, whose entry would be lost.
    bool UntrackBlock(void* block)
    {
        std::lock_guard<std::mutex> lock(s_BlocksMutex);
        return Blocks().erase(block) != 0;
    }

    bool IsTrackedBlock(void* block)
    {
        std::lock_guard<std::mutex> lock(s_BlocksMutex);
        return Blocks().count(block) != 0;
    }

    bool IsOwningAllocator(Allocator allocator)
    {
        return allocator == Allocator::TempJob || allocator == Allocator::Persistent;
    }

    void ThrowDisposed()
    {
        xk::Throw(xk::New<System::ObjectDisposedException>(
            xk::NewStringUtf8("The NativeArray has been deallocated or was never created.")));
    }

    void ThrowIndex(int32_t index, int32_t length)
    {
        const std::string text =
            "Index " + std::to_string(index) + " is out of range of '" + std::to_string(length) + "' Length.";
        xk::Throw(xk::New<System::IndexOutOfRangeException>(xk::NewStringUtf8(text.c_str())));
    }

    void ThrowRange(const char* paramName)
    {
        xk::ThrowArgumentOutOfRange(paramName);
    }
} // namespace Kolvi::Collections::detail
