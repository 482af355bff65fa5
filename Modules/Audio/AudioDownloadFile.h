#pragma once
// The kit's file operations over a web download, for a sound made from the download's
// body: the kit opens the "file" by the stream's name, whose text begins with the stream's
// address ("0x%p: URL"), and reads the received bytes through the stream. The open waits
// (up to 5 s of real time) until the download knows its total size; reads answer "not
// ready" past the bytes received so far, and seeks are refused until the download is whole.
// Called on the thread that loads the sound.

#include "platform/audiokit/Decoder.h"

namespace AudioDownloadFile
{
    ak::Result Open(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
    ak::Result Close(void* handle, void* userData);
    ak::Result Read(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData);
    ak::Result Seek(void* handle, unsigned int position, void* userData);
    // The four as the kit takes them.
    ak::HostFileCallbacks Callbacks();
} // namespace AudioDownloadFile
