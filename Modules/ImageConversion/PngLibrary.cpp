/*
 * Opens libpng at run time and keeps one table of its functions for the process. LoadPngLibrary
 * hands OpenPngLibrary to the shared LoadedLibrary object. Png reads the table from that same
 * object, so a load has to succeed first.
 */
#include "Modules/ImageConversion/PngLibrary.h"

#include "Runtime/Logging/LogAssert.h"
#include "platform/locallib/LocalLibrary.h"

namespace imageconversion
{
    namespace
    {
        const char kPngWhat[] = "the PNG library";

        void LogPngLoadFailure(const std::string& error)
        {
            // The reason is passed as an argument, so a percent sign in it is not read as a
            // format.
            ErrorStringFormat("image: %s", error.c_str());
        }

        // A function-local static is built on the first call, so it does not depend on the order
        // in which other files' globals are constructed.
        locallib::LoadedLibrary<PngFunctions>& LoadedPng()
        {
            static locallib::LoadedLibrary<PngFunctions> loaded("image", &LogPngLoadFailure);
            return loaded;
        }
    } // namespace

    const char* PngLibraryFile()
    {
        // The soname follows the headers' library number: 16 for libpng 1.6.
        static_assert(PNG_LIBPNG_VER_SONUM == 16, "the soname below is libpng 1.6's");
        return "libpng16.so.16";
    }

    bool OpenPngLibrary(const char* file, PngFunctions& table, std::string& error)
    {
        return locallib::OpenLocalTable(file, table, error,
                                        [&](void* handle, PngFunctions& filled)
                                        {
#define KOLVI_PNG_FUNCTION(name) KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)
#include "Modules/ImageConversion/PngFunctions.inc"
#undef KOLVI_PNG_FUNCTION
                                            return true;
                                        });
    }

    bool LoadPngLibrary(std::string& error)
    {
        return LoadedPng().Load(PngLibraryFile(), kPngWhat, &OpenPngLibrary, error);
    }

    bool PngLibraryLoaded()
    {
        std::string error;
        return LoadPngLibrary(error);
    }

    const PngFunctions& Png()
    {
        return LoadedPng().Get(kPngWhat);
    }
} // namespace imageconversion
