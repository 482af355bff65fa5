/*
 * Holds the parts of the resource map that are not templates: the range error log and the shared
 * texture map.
 */
#include "Runtime/GfxDevice/GfxResourceIDMap.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdio>

namespace gfxresourceidmap
{
    void ReportOutOfRange(const char* function, uint32_t id)
    {
        char message[128];
        snprintf(message, sizeof(message), "Resource ID out of range in %s: %u (max is %u)", function, id,
                 kMaxResourceID);
        DebugStringToFile(message, "Runtime/GfxDevice/GfxResourceIDMap", 0, kLogMessageFlagError);
    }
} // namespace gfxresourceidmap

GfxResourceIDMap<void>& GetTextureIdMap()
{
    // Built on the first call; C++ makes that initialization thread-safe.
    static GfxResourceIDMap<void> map(true);
    return map;
}
