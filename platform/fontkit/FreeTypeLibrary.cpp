/*
 * Opens FreeType at run time and keeps one table of its functions for the process, with
 * LoadFreeType as the step that must succeed before FreeType is called.
 */
#include "platform/fontkit/FreeTypeLibrary.h"

#include "platform/locallib/LocalLibrary.h"

namespace fontkit
{
    namespace
    {
        const char kFreeTypeWhat[] = "FreeType";

        locallib::LoadedLibrary<FreeTypeFunctions>& LoadedFreeType()
        {
            // No log of its own: the engine's callers report the failure in their own terms.
            static locallib::LoadedLibrary<FreeTypeFunctions> loaded("fontkit", nullptr);
            return loaded;
        }
    } // namespace

    bool OpenFreeTypeLibrary(const char* file, FreeTypeFunctions& table, std::string& error)
    {
        return locallib::OpenLocalTable(file, table, error,
                                        [&](void* handle, FreeTypeFunctions& filled)
                                        {
// Expands once per name in the list that also declares the struct's members, so the two cannot
// drift apart; true is returned after the last name.
#define KOLVI_FREETYPE_FUNCTION(name) KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)
#include "platform/fontkit/FreeTypeFunctions.inc"
#undef KOLVI_FREETYPE_FUNCTION
                                            return true;
                                        });
    }

    bool LoadFreeType(std::string& error)
    {
        // With no log handler set, a failure shows up only in the result and in error, so a caller
        // that drops both hides it.
        return LoadedFreeType().Load(kFreeTypeLibraryFile, kFreeTypeWhat, &OpenFreeTypeLibrary, error);
    }

    const FreeTypeFunctions& FreeType()
    {
        return LoadedFreeType().Get(kFreeTypeWhat);
    }
} // namespace fontkit
