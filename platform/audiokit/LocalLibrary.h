#pragma once
// The audio kit's libraries opened on first use (the sound-file and ALSA tables), over the
// shared open-once loader; a failed load is logged as audio.
#include "platform/locallib/LocalLibrary.h"

#include <string>

namespace ak
{
    // Logs "audio: <error>" as an error.
    void LogLibraryLoadFailure(const std::string& error);

    template <class Table> class LoadedLibrary : public locallib::LoadedLibrary<Table>
    {
      public:
        LoadedLibrary() : locallib::LoadedLibrary<Table>("audio", &LogLibraryLoadFailure) {}
    };
} // namespace ak
