#pragma once
// FreeType, opened the first time text needs a face instead of being linked: a start that
// draws no text never maps it, nor the libraries it brings, so every symbol the dynamic
// loader looks up at start (the GL driver's among them) is searched through fewer objects.
// The engine's dynamic fonts and its font engine call it through FreeType().
//
// Threading: LoadFreeType may be called from any thread; the first call opens the library.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H

#include <string>

namespace fontkit
{
    struct FreeTypeFunctions
    {
#define KOLVI_FREETYPE_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/fontkit/FreeTypeFunctions.inc"
#undef KOLVI_FREETYPE_FUNCTION
    };

    // The library's file as the system names it.
    inline constexpr const char* kFreeTypeLibraryFile = "libfreetype.so.6";

    // Opens `file` and fills `table` with every function of FreeTypeFunctions.inc; false, with
    // the loader's reason or the missing function in `error`, when either fails (`table` is
    // then left as it was).
    bool OpenFreeTypeLibrary(const char* file, FreeTypeFunctions& table, std::string& error);

    // Opens kFreeTypeLibraryFile once for the process; later calls answer the first outcome.
    // False with "FreeType could not be loaded: <reason>", which the caller reports.
    bool LoadFreeType(std::string& error);

    // The table, after LoadFreeType answered true (aborts otherwise).
    const FreeTypeFunctions& FreeType();
} // namespace fontkit
