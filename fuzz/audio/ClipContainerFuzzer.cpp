// Any bytes read as a sound bank: either refused with a reason, or a table whose every
// entry lies inside the bytes.
#include "platform/audiokit/ClipContainer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<ak::ClipContainerEntry> entries;
    std::string error;
    if (!ak::ReadClipContainer(data, size, entries, error))
    {
        if (!entries.empty() || error.empty())
            std::abort();
        return 0;
    }
    if (entries.size() > ak::kMaxClipContainerEntries)
        std::abort();
    for (const ak::ClipContainerEntry& e : entries)
        if (e.size == 0 || e.offset > size || e.size > size - e.offset)
            std::abort();
    return 0;
}
