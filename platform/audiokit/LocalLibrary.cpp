/*
 * Turns a failed library load into one line in the kit's log.
 */
#include "platform/audiokit/LocalLibrary.h"

#include "platform/audiokit/KitState.h"

namespace ak
{
    void LogLibraryLoadFailure(const std::string& error)
    {
        KitLog(LogLevel::Error, "audio: %s", error.c_str());
    }
} // namespace ak
