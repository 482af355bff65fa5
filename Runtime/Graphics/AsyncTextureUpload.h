#pragma once
// The texture side of the asynchronous upload: a texture whose pixels lie in a resource
// file (its stream data) is read into the upload manager's ring, and the device thread
// uploads it from there in the manager's time slices; the CPU copy is never made.
//
// The texture base fills the common part of the request (InitAsyncUploadCommand), the
// texture kind its layout (FillAsyncUploadCommand); QueueAsyncTextureUpload checks the
// stored record against the file before anything is read: the size must be the image
// size times the image count and the range must lie inside the file. A record that does
// not fit, a failed or short read and a crunched source (no decrunching here) end the
// upload with an error; the texture then has no device image. 2D data the device cannot
// sample as stored (a size it must scale and pad, or the always-padded usage) is converted
// on a job after the read (ConvertTextureDataJob) into the two images the direct upload
// makes, and both are uploaded.
//
// Threads: queueing on the thread that awakens the texture; the read callback on the
// file-read thread; the upload step on the thread that owns the device.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Graphics/GLTextureSettings.h"

#include <cstdint>

class Object;
class SharedTextureData;
class Texture;

struct AsyncTextureUploadRequest
{
    TextureID textureID;
    uint64_t imageSize = 0;
    uint64_t faceSize = 0;
    int32_t imageCount = 1;
    int32_t uploadWidth = 0;
    int32_t uploadHeight = 0;
    int32_t depth = 0;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    TextureFormat format = kTexFormatNone;
    // Volumes and arrays name their format as the device does; kFormatNone for the others.
    GraphicsFormat graphicsFormat = kFormatNone;
    // Bytes of one slice (one layer, or one cube of six faces) of an array.
    uint64_t sliceSize = 0;
    TextureFormat forcedFallbackFormat = kTexFormatRGBA32;
    int32_t mipCount = 1;
    int32_t dimension = 0;
    int32_t usageMode = 0;
    int32_t colorSpace = 0;
    int32_t shadowSamplingMode = 2;
    bool hasMipMaps = false;
    bool downscaleFallback = false;
    GLTextureSettings settings;
    uint32_t fileOffset = 0;
    uint32_t streamSize = 0;
    uint32_t mipsToSkip = 0;
    // The levels dropped before the read: the request then starts at that level.
    bool topMipsDropped = false;
    core::string path;
    core::string name;
    // Told when the data has been read (or could not be); null when nobody waits.
    Texture* texture = nullptr;
    const uint8_t* data = nullptr;
    // 2D data converted on the CPU before the upload: the device size, the ID of the second
    // image (the padded or unscaled copy) and the two images once converted (owned).
    bool convertOnCpu = false;
    int32_t deviceWidth = 0;
    int32_t deviceHeight = 0;
    TextureID secondTextureID;
    SharedTextureData* converted = nullptr;
    SharedTextureData* convertedCopy = nullptr;
};

// Null when nothing was queued (the error is logged).
AsyncUploadHandle QueueAsyncTextureUpload(Texture& texture, int mipSkip, bool tellTexture);
// Blocks the calling thread until the texture's data was read or failed; the upload itself
// may still be pending on a threaded device.
void WaitForTextureUploadSignal();
void SignalTextureUploadWaiters();

// The upload handle an object keeps: a texture's or a mesh's last queued upload, an empty
// handle for anything else. The loader holds an object back until its upload is done.
AsyncUploadHandle GetUploadHandle(const Object& object);
