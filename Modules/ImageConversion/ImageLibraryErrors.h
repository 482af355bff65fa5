#pragma once
// Error handling shared by the PNG and JPEG readers and writers: library errors jump back
// to the caller's recovery point instead of ending the process; both libraries print their
// messages on the error stream.
// Include only in this module's .cpp files (it pulls in the libraries' headers).

#include <csetjmp>
#include <cstdio>

#include "Modules/ImageConversion/JpegLibrary.h"
#include "Modules/ImageConversion/PngLibrary.h"

namespace imageconversion
{
    // The library's error manager followed by the recovery point.
    struct JpegErrorRecord
    {
        jpeg_error_mgr manager;
        jmp_buf jump;
    };

    // Lets the library print its message, then returns to the recovery point.
    inline void JpegErrorJump(j_common_ptr info)
    {
        (*info->err->output_message)(info);
        longjmp(reinterpret_cast<JpegErrorRecord*>(info->err)->jump, 1);
    }
} // namespace imageconversion
