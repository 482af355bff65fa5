/*
 * Binds libjpeg at run time: the library file is opened by name, its functions fill a table, and
 * the encoder calls them through Jpeg(). Loading and access share one static holder, so callers
 * check JpegLibraryLoaded() before they use the table.
 */
#include "Modules/ImageConversion/JpegLibrary.h"

#include "Runtime/Logging/LogAssert.h"
#include "platform/locallib/LocalLibrary.h"

namespace imageconversion
{
    namespace
    {
        const char kJpegWhat[] = "the JPEG library";

        void LogJpegLoadFailure(const std::string& error)
        {
            ErrorStringFormat("image: %s", error.c_str());
        }

        locallib::LoadedLibrary<JpegFunctions>& LoadedJpeg()
        {
            // Constructed on the first call, so it does not depend on the order in which other
            // files' statics are set up.
            static locallib::LoadedLibrary<JpegFunctions> loaded("image", &LogJpegLoadFailure);
            return loaded;
        }
    } // namespace

    const char* JpegLibraryFile()
    {
        // The soname follows the interface version of the headers: 62 for the 6b interface.
        static_assert(JPEG_LIB_VERSION == 62, "the soname below is the 6b interface's");
        return "libjpeg.so.62";
    }

    bool OpenJpegLibrary(const char* file, JpegFunctions& table, std::string& error)
    {
        return locallib::OpenLocalTable(file, table, error,
                                        [&](void* handle, JpegFunctions& filled)
                                        {
// The included list expands this macro for its function names, so each one is filled from the
// opened handle.
#define KOLVI_JPEG_FUNCTION(name) KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)
#include "Modules/ImageConversion/JpegFunctions.inc"
#undef KOLVI_JPEG_FUNCTION
                                            return true;
                                        });
    }

    bool LoadJpegLibrary(std::string& error)
    {
        return LoadedJpeg().Load(JpegLibraryFile(), kJpegWhat, &OpenJpegLibrary, error);
    }

    bool JpegLibraryLoaded()
    {
        // Callers that need only a yes or no use this; the error text is dropped here.
        std::string error;
        return LoadJpegLibrary(error);
    }

    const JpegFunctions& Jpeg()
    {
        return LoadedJpeg().Get(kJpegWhat);
    }
} // namespace imageconversion
