#pragma once
// The audio kit reads sound files through the engine's file layer with these callbacks. Each
// answers the kit's own result codes: open tells the size, or that memory ran out or the file
// did not open; read tells end of file when it reached the size told at open, and a damaged
// file when it stopped before; close and seek tell a failure as a damaged file.
#include "platform/audiokit/Common.h"

namespace AudioKitFiles
{
    ak::Result FileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
    ak::Result FileClose(void* handle, void* userData);
    ak::Result FileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData);
    ak::Result FileSeek(void* handle, unsigned int position, void* userData);
} // namespace AudioKitFiles
