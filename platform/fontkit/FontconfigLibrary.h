#pragma once
// fontconfig, opened when the first font catalogue is made instead of being linked: a start
// that looks up no installed font never maps it (nor the XML parser and FreeType it brings).
// Only FontCatalog.cpp calls it, through Fontconfig().
//
// Threading: LoadFontconfig may be called from any thread; the first call opens the library.
#include <fontconfig/fontconfig.h>

#include <string>

namespace fontkit
{
    struct FontconfigFunctions
    {
#define KOLVI_FONTCONFIG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/fontkit/FontconfigFunctions.inc"
#undef KOLVI_FONTCONFIG_FUNCTION
    };

    // The library's file as the system names it.
    inline constexpr const char* kFontconfigLibraryFile = "libfontconfig.so.1";

    // Opens `file` and fills `table` with every function of FontconfigFunctions.inc; false,
    // with the loader's reason or the missing function in `error`, when either fails (`table`
    // is then left as it was).
    bool OpenFontconfigLibrary(const char* file, FontconfigFunctions& table, std::string& error);

    // Opens kFontconfigLibraryFile once for the process; later calls answer the first outcome.
    // False with "fontconfig could not be loaded: <reason>", which goes once to stderr as
    // "fontkit: ..." (a catalogue without it knows no fonts).
    bool LoadFontconfig(std::string& error);

    // The table, after LoadFontconfig answered true (aborts otherwise).
    const FontconfigFunctions& Fontconfig();
} // namespace fontkit
