#include "platform/texcodecs/ASTCLibrary.h"

#include "platform/locallib/LocalLibrary.h"

namespace texcodecs
{
    namespace
    {
        const char kASTCWhat[] = "the ASTC codec library";

        locallib::LoadedLibrary<ASTCFunctions>& LoadedASTC()
        {
            // No log of its own: the engine's decoder reports the failure.
            static locallib::LoadedLibrary<ASTCFunctions> loaded("texcodecs", nullptr);
            return loaded;
        }
    } // namespace

    const char* ASTCLibraryFile()
    {
        // The build passes the soname of the installed library its headers belong to.
        return KOLVI_ASTCENC_LIBRARY_FILE;
    }

    bool OpenASTCLibrary(const char* file, ASTCFunctions& table, std::string& error)
    {
        return locallib::OpenLocalTable(file, table, error,
                                        [&](void* handle, ASTCFunctions& filled)
                                        {
#define KOLVI_ASTCENC_FUNCTION(name) KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)
#include "platform/texcodecs/ASTCFunctions.inc"
#undef KOLVI_ASTCENC_FUNCTION
                                            return true;
                                        });
    }

    bool LoadASTCLibrary(std::string& error)
    {
        return LoadedASTC().Load(ASTCLibraryFile(), kASTCWhat, &OpenASTCLibrary, error);
    }

    const ASTCFunctions& ASTC()
    {
        return LoadedASTC().Get(kASTCWhat);
    }
} // namespace texcodecs
