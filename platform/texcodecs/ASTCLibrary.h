#pragma once
// libastcenc, opened the first time an ASTC block is decoded or encoded instead of being
// linked: a start that meets no ASTC texture the device cannot sample never maps it. Only
// ASTCCodec.cpp calls it, through ASTC().
//
// Threading: LoadASTCLibrary may be called from any thread; the first call opens the library.
#include <astcenc.h>

#include <string>

namespace texcodecs
{
    struct ASTCFunctions
    {
#define KOLVI_ASTCENC_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/texcodecs/ASTCFunctions.inc"
#undef KOLVI_ASTCENC_FUNCTION
    };

    // The library's file as the system names it (the soname of the library built against).
    const char* ASTCLibraryFile();

    // Opens `file` and fills `table` with every function of ASTCFunctions.inc; false, with the
    // loader's reason or the missing function in `error`, when either fails (`table` is then
    // left as it was).
    bool OpenASTCLibrary(const char* file, ASTCFunctions& table, std::string& error);

    // Opens ASTCLibraryFile() once for the process; later calls answer the first outcome.
    // False with "the ASTC codec library could not be loaded: <reason>", which the caller
    // reports.
    bool LoadASTCLibrary(std::string& error);

    // The table, after LoadASTCLibrary answered true (aborts otherwise).
    const ASTCFunctions& ASTC();
} // namespace texcodecs
