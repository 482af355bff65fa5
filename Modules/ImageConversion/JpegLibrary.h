#pragma once
// libjpeg is opened the first time a JPEG is read or written instead of being linked: a start
// that meets no JPEG never loads it, and a machine without it fails those reads and writes
// with one error naming the file.
//
// Include only in this module's .cpp files (it pulls in the library's header); call the
// library through Jpeg().
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <string>

namespace imageconversion
{
    struct JpegFunctions
    {
#define KOLVI_JPEG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "Modules/ImageConversion/JpegFunctions.inc"
#undef KOLVI_JPEG_FUNCTION
    };

    // The soname of the headers built against.
    const char* JpegLibraryFile();

    // Opens `file` and fills `table`; false with the loader's reason, or the function the file
    // lacks, leaving `table` as it was.
    bool OpenJpegLibrary(const char* file, JpegFunctions& table, std::string& error);

    // Opens the library once for the process; later calls answer the first outcome. False with
    // the reason ("the JPEG library could not be loaded: ..."), which is logged once.
    bool LoadJpegLibrary(std::string& error);

    // LoadJpegLibrary for a reader or writer that only needs to know: its use fails quietly,
    // the load's own error having been logged.
    bool JpegLibraryLoaded();

    // The table, after LoadJpegLibrary answered true (aborts otherwise).
    const JpegFunctions& Jpeg();
} // namespace imageconversion
