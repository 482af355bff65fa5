/*
 * Fills a table of fontconfig function pointers from the shared library at run time and keeps one
 * such table for the process. LoadFontconfig must have answered true before Fontconfig is called.
 */
#include "platform/fontkit/FontconfigLibrary.h"

#include "platform/locallib/LocalLibrary.h"

#include <cstdio>

namespace fontkit
{
    namespace
    {
        const char kFontconfigWhat[] = "fontconfig";

        void LogFontconfigLoadFailure(const std::string& error)
        {
            std::fprintf(stderr, "fontkit: %s\n", error.c_str());
        }

        // The static is made on the first call, and the language makes that safe between threads;
        // loading and reading both come through here and so share one outcome.
        locallib::LoadedLibrary<FontconfigFunctions>& LoadedFontconfig()
        {
            static locallib::LoadedLibrary<FontconfigFunctions> loaded("fontkit", &LogFontconfigLoadFailure);
            return loaded;
        }
    } // namespace

    bool OpenFontconfigLibrary(const char* file, FontconfigFunctions& table, std::string& error)
    {
        return locallib::OpenLocalTable(file, table, error,
                                        [&](void* handle, FontconfigFunctions& filled)
                                        {
// The list expands to one fill step per function name, so a function added to the list joins both
// the struct and this lookup.
#define KOLVI_FONTCONFIG_FUNCTION(name) KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)
#include "platform/fontkit/FontconfigFunctions.inc"
#undef KOLVI_FONTCONFIG_FUNCTION
                                            return true;
                                        });
    }

    bool LoadFontconfig(std::string& error)
    {
        return LoadedFontconfig().Load(kFontconfigLibraryFile, kFontconfigWhat, &OpenFontconfigLibrary, error);
    }

    const FontconfigFunctions& Fontconfig()
    {
        return LoadedFontconfig().Get(kFontconfigWhat);
    }
} // namespace fontkit
