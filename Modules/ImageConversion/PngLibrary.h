#pragma once
// libpng is opened the first time a PNG is read or written instead of being linked: a start
// that meets no PNG never loads it, and a machine without it fails those reads and writes
// with one error naming the file.
//
// Include only in .cpp files that call the library (it pulls in the library's header); call
// the library through Png(), and take the recovery point of a read or write with
// PngJumpBuffer instead of png_jmpbuf.
#include <csetjmp>

#include <png.h>

#include <string>

namespace imageconversion
{
    struct PngFunctions
    {
#define KOLVI_PNG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "Modules/ImageConversion/PngFunctions.inc"
#undef KOLVI_PNG_FUNCTION
    };

    // The soname of the headers built against.
    const char* PngLibraryFile();

    // Opens `file` and fills `table`; false with the loader's reason, or the function the file
    // lacks, leaving `table` as it was.
    bool OpenPngLibrary(const char* file, PngFunctions& table, std::string& error);

    // Opens the library once for the process; later calls answer the first outcome. False with
    // the reason ("the PNG library could not be loaded: ..."), which is logged once.
    bool LoadPngLibrary(std::string& error);

    // LoadPngLibrary for a reader or writer that only needs to know: its use fails quietly,
    // the load's own error having been logged.
    bool PngLibraryLoaded();

    // The table, after LoadPngLibrary answered true (aborts otherwise).
    const PngFunctions& Png();

    // What png_jmpbuf(png) is, through the table: the recovery point the library's errors
    // jump back to.
    inline jmp_buf& PngJumpBuffer(png_structp png)
    {
        return *Png().png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf));
    }
} // namespace imageconversion
