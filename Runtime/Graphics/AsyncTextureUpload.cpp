/*
 * Streams a texture's pixel data from a file to the device through the asynchronous upload
 * manager. QueueAsyncTextureUpload fills a request, checks its stored range against the file,
 * trims unneeded top levels and queues it with two callbacks. OnTextureDataRead runs after the
 * read and may schedule a conversion job, whose fence holds back UploadTextureStep, which creates
 * the device image and frees the request. The heap-allocated request carries all state between
 * these steps and is freed once, on whichever path ends it. Apart from that, a shared semaphore
 * lets threads wait for upload progress, and GetUploadHandle finds an object's pending upload.
 */
#include "Runtime/Graphics/AsyncTextureUpload.h"

#include "Runtime/File/File.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/StreamPath.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // The shader capability bits of texture arrays and cube-map arrays (as their classes test).
    constexpr uint32_t kUploadCaps2DArray = 0x400;
    constexpr uint32_t kUploadCapsCubeArray = 0x2000;

    // The one semaphore behind WaitForTextureUploadSignal and SignalTextureUploadWaiters. As a
    // function-local static it is built on first use, so it does not depend on the order of static
    // initialisation.
    CappedSemaphore& TextureUploadSemaphore()
    {
        static CappedSemaphore s_Semaphore(1);
        return s_Semaphore;
    }

    // Ends a request after a rejected record, a failed read or the upload step; nothing may touch
    // it afterwards. The converted images are reference counted and only released here. The read
    // buffer is left alone, since it came from the upload manager.
    void FreeRequest(AsyncTextureUploadRequest* request)
    {
        if (request->converted != nullptr)
            request->converted->Release();
        if (request->convertedCopy != nullptr)
            request->convertedCopy->Release();
        KOLVI_DELETE(request, kMemGfxDevice);
    }

    // The read data as the direct upload would have made it: the texture's image at the device
    // size and the padded copy (Texture2D::ConvertDataForDevice). Runs on a job worker before
    // the upload step, which waits for it.
    void ConvertTextureDataJob(void* data)
    {
        AsyncTextureUploadRequest& request = *static_cast<AsyncTextureUploadRequest*>(data);
        // ConvertDataForDevice takes a SharedTextureData, so the raw bytes are first copied into
        // one with the same size, format and level count as the stored image.
        SharedTextureData* source = SharedTextureData::Create(kMemTexture, request.uploadWidth, request.uploadHeight,
                                                              request.format, request.imageSize, request.imageCount,
                                                              request.mipCount, SharedTextureData::kAllocateStorage);
        const uint64_t size = request.imageSize * uint64_t(request.imageCount);
        // The storage is sized from the format and dimensions, the copy from the request, so the
        // two are compared before the memcpy. On this early exit request.converted stays null,
        // which UploadConvertedData later turns into a failed upload.
        if (source == nullptr || source->GetDataSize() < size)
        {
            if (source != nullptr)
                source->Release();
            return;
        }
        std::memcpy(source->GetData(), request.data, size_t(size));
        Texture2D::ConvertDataForDevice(source, request.deviceWidth, request.deviceHeight, request.hasMipMaps,
                                        request.usageMode == kTexUsageAlwaysPadded, request.converted,
                                        request.convertedCopy);
    }

    // Called when the read has ended, well or badly. The returned fence covers the conversion job;
    // an empty one means that the upload step has nothing to wait for.
    JobFence OnTextureDataRead(bool success, const AsyncUploadParams& params)
    {
        AsyncTextureUploadRequest* request = static_cast<AsyncTextureUploadRequest*>(params.userData);
        request->data = params.buffer;
        if (!success)
        {
            ErrorStringFormat("async texture load: failed to load %s from %s\n", request->name.c_str(),
                              request->path.c_str());
            request->data = nullptr;
        }
        // The texture hears of success and failure alike, and before any conversion starts. The
        // signal therefore means that the read is over, not that a device image exists.
        if (request->texture != nullptr)
            request->texture->SignalAsyncUploadReady(success);
        if (!success)
        {
            // UploadTextureStep also frees the request, so it must not run after a failed read.
            // The texture was signalled above because the request is gone from here on.
            FreeRequest(request);
            return JobFence();
        }
        JobFence fence;
        if (request->convertOnCpu)
            ScheduleJob(fence, &ConvertTextureDataJob, request);
        return fence;
    }

    // One converted image to its ID, with the sampling settings (the 2D upload of the direct
    // path, Texture2D::UploadImage).
    bool UploadConvertedImage(GfxDevice& device, const AsyncTextureUploadRequest& request, TextureID id,
                              const SharedTextureData& image, bool paddedData, const GLTextureSettings& settings)
    {
        TextureUploadInstruction instruction;
        instruction.textureID = id;
        instruction.data = image.GetData();
        // The smaller of the two sizes is used so that the instruction never promises more bytes
        // than the image's storage holds.
        instruction.dataSize = std::min<uint64_t>(image.GetImagesSize(), image.GetDataSize());
        instruction.width = image.GetWidth();
        instruction.height = image.GetHeight();
        instruction.mipCount = std::max(image.GetMipCount(), 1);
        instruction.format = image.GetFormat();
        instruction.forcedFallbackFormat = request.forcedFallbackFormat;
        instruction.uploadFlags = kUploadTextureDefault;
        instruction.usageMode = request.usageMode;
        instruction.colorSpace = request.colorSpace;
        // DropTopMipsBeforeRead leaves converted requests whole, so the master limit still has to
        // be applied at this point.
        instruction.mipSkip = Texture::GetMasterTextureLimit();
        instruction.paddedData = paddedData ? 1 : 0;
        instruction.downscaleFallback = request.downscaleFallback ? 1 : 0;
        // The ID is reused, so an image left under it goes first and the new one is created from
        // scratch.
        device.DeleteTexture(id);
        if (!Texture::UploadTexture2DFromInstruction(device, instruction))
            return false;
        // A power of two has a single bit set, so clearing its lowest bit leaves zero: 256 & 255
        // is 0, while 100 & 99 is 96. One side that fails the test makes the image npot for the
        // sampler.
        const auto powerOfTwo = [](int value) { return value > 0 && (value & (value - 1)) == 0; };
        const bool npot = !(powerOfTwo(image.GetWidth()) && powerOfTwo(image.GetHeight()));
        device.SetTextureParams(
            id, settings.MakeSamplerDesc(kTexDim2D, image.GetMipCount() > 1, request.shadowSamplingMode, npot));
        return true;
    }

    bool UploadConvertedData(GfxDevice& device, const AsyncTextureUploadRequest& request,
                             const GLTextureSettings& settings)
    {
        if (request.converted == nullptr)
            return false;
        const bool alwaysPadded = request.usageMode == kTexUsageAlwaysPadded;
        // With the always-padded usage the texture's own pixels may fill just part of the device
        // image. For example, 100x60 pixels inside a 128x64 image count as padded, while 128x64 in
        // 128x64 do not.
        const bool paddedMain = alwaysPadded && (request.uploadWidth < request.converted->GetWidth() ||
                                                 request.uploadHeight < request.converted->GetHeight());
        if (!UploadConvertedImage(device, request, request.textureID, *request.converted, paddedMain, settings))
            return false;
        // The unscaled copy of a scaled texture (the always-padded usage keeps one image).
        if (!alwaysPadded && request.convertedCopy != nullptr && request.secondTextureID.IsValid())
            return UploadConvertedImage(device, request, request.secondTextureID, *request.convertedCopy, false,
                                        settings);
        return true;
    }

    bool UploadTextureData(GfxDevice& device, const AsyncTextureUploadRequest& request)
    {
        // A copy, because the request is const and the next call adjusts the filter to what the
        // format allows.
        GLTextureSettings settings = request.settings;
        settings.InvalidateFilterForFormat(request.format);
        if (request.dimension == kTexDimCUBE)
        {
            // Six faces back to back, each with its whole chain.
            if (request.data == nullptr || request.faceSize * 6 > request.imageSize * uint64_t(request.imageCount))
                return false;
            // The master limit drops the largest mips of every face: the faces are packed again
            // without them (the device takes six equal faces back to back).
            const int skip = request.hasMipMaps
                                 ? ComputeTextureMipSkip(Texture::GetMasterTextureLimit(), request.mipCount,
                                                         request.uploadWidth, request.uploadWidth, false)
                                 : 0;
            uint64_t dropped = 0;
            // Declared outside the branch below because faces may point into it until
            // UploadTextureCube has been called.
            std::vector<uint8_t> stripped;
            const uint8_t* faces = request.data;
            uint64_t faceSize = request.faceSize;
            int edge = request.uploadWidth, mipCount = request.mipCount;
            // When a size cannot be computed, or dropping would leave nothing, the full faces go
            // up unchanged. Example: an RGBA32 face with edge 64 and 7 levels takes 21844 bytes. A
            // skip of 1 drops 64*64*4 = 16384, keeps 5460, and leaves edge 32 with 6 levels.
            if (skip > 0 && !IsCompressedCrunchTextureFormat(request.format) &&
                TryCalculateImageMipMapSize(edge, edge, request.format, skip, dropped) && dropped < faceSize)
            {
                const uint64_t kept = faceSize - dropped;
                stripped.resize(size_t(kept) * 6);
                // Every face starts with its largest level, so the part to drop sits at the front
                // of each face rather than once at the front of the data.
                for (int face = 0; face < 6; ++face)
                    std::memcpy(&stripped[size_t(kept) * size_t(face)],
                                request.data + faceSize * uint64_t(face) + dropped, size_t(kept));
                faces = stripped.data();
                faceSize = kept;
                edge = std::max(1, edge >> skip);
                mipCount -= skip;
            }
            device.DeleteTexture(request.textureID);
            device.UploadTextureCube(request.textureID, faces, size_t(faceSize), edge,
                                     GetTextureGraphicsFormat(request.format, request.colorSpace), mipCount,
                                     kUploadTextureDefault);
            device.SetTextureParams(request.textureID, settings.MakeSamplerDesc(kTexDimCUBE, request.hasMipMaps,
                                                                                request.shadowSamplingMode, false));
            return true;
        }
        if (request.dimension == kTexDim3D || request.dimension == kTexDim2DArray ||
            request.dimension == kTexDimCubeArray)
        {
            // A device without the kind uploads nothing, as from memory, and says nothing.
            const GraphicsCaps& caps = GetGraphicsCaps();
            if (request.data == nullptr)
                return false;
            const GraphicsFormat format = request.graphicsFormat;
            // A missing capability or a zero slice size ends in the last branch, which returns
            // true without an image or sampler settings, so the caller logs no error. Arrays pass
            // the size of one slice, a 3D texture that of the whole image. For cube arrays, depth
            // counts faces: 12 means two cubes.
            if (request.dimension == kTexDim3D && caps.supports3DTextures)
                device.UploadTexture3D(request.textureID, request.data, size_t(request.imageSize), request.uploadWidth,
                                       request.uploadHeight, request.depth, format, request.mipCount, 0);
            else if (request.dimension == kTexDim2DArray && (caps.shaderCaps & kUploadCaps2DArray) != 0 &&
                     request.sliceSize != 0)
                device.UploadTexture2DArray(request.textureID, request.data, size_t(request.sliceSize),
                                            request.uploadWidth, request.uploadHeight, request.depth, format,
                                            request.mipCount, 0);
            else if (request.dimension == kTexDimCubeArray && (caps.shaderCaps & kUploadCapsCubeArray) != 0 &&
                     request.sliceSize != 0)
                device.UploadTextureCubeArray(request.textureID, request.data, size_t(request.sliceSize),
                                              request.uploadWidth, request.depth / 6, format, request.mipCount, 0);
            else
                return true;
            device.SetTextureParams(request.textureID,
                                    settings.MakeSamplerDesc(TextureDimension(request.dimension), request.hasMipMaps,
                                                             request.shadowSamplingMode, false));
            return true;
        }
        if (request.dimension != kTexDim2D)
            return false;
        // Must come before the instruction is filled: a converted request uploads the job's
        // images, not the raw bytes in request.data.
        if (request.convertOnCpu)
            return UploadConvertedData(device, request, settings);
        TextureUploadInstruction instruction;
        instruction.textureID = request.textureID;
        instruction.data = request.data;
        // DropTopMipsBeforeRead shortens the image size, width, height and level count together,
        // so these fields describe the bytes that were really read.
        instruction.dataSize = request.imageSize * uint64_t(request.imageCount);
        instruction.width = request.uploadWidth;
        instruction.height = request.uploadHeight;
        instruction.mipCount = request.mipCount;
        instruction.format = request.format;
        instruction.forcedFallbackFormat = request.forcedFallbackFormat;
        instruction.uploadFlags = kUploadTextureDefault;
        instruction.usageMode = request.usageMode;
        instruction.colorSpace = request.colorSpace;
        // A streamed texture's loader asks for a coarser top level; the master limit still holds.
        // Levels dropped before the read are not in the data any more.
        instruction.mipSkip =
            request.topMipsDropped ? 0 : std::max<int>(int(request.mipsToSkip), Texture::GetMasterTextureLimit());
        instruction.downscaleFallback = request.downscaleFallback ? 1 : 0;
        device.DeleteTexture(request.textureID);
        if (!Texture::UploadTexture2DFromInstruction(device, instruction))
            return false;
        // Unlike the test for converted images, this one lets 0 pass as a power of two, since 0 &
        // -1 is 0.
        const auto powerOfTwoOrZero = [](int value) { return (value & (value - 1)) == 0; };
        const bool npot = !(powerOfTwoOrZero(request.uploadWidth) && powerOfTwoOrZero(request.uploadHeight));
        device.SetTextureParams(request.textureID, settings.MakeSamplerDesc(kTexDim2D, request.hasMipMaps,
                                                                            request.shadowSamplingMode, npot));
        return true;
    }

    // The last step of a request that was read. A failed upload is logged but still reported as
    // finished, so it is not tried again. The name is set before FreeRequest because the string
    // lives in the request.
    AsyncUploadStep UploadTextureStep(GfxDevice& device, const AsyncUploadParams& params)
    {
        AsyncTextureUploadRequest* request = static_cast<AsyncTextureUploadRequest*>(params.userData);
        if (!UploadTextureData(device, *request))
            ErrorString("AsyncResourceUpload failed.");
        if (!request->name.empty())
            device.SetTextureName(request->textureID, request->name.c_str());
        FreeRequest(request);
        return kAsyncUploadFinished;
    }

    // The stored record against the file: the size is what the header says and the range
    // lies inside the file. Damaged records fail here, before anything is read or reserved.
    bool CheckStreamRecord(AsyncTextureUploadRequest& request, const Texture& texture)
    {
        // Multiplied in 64 bits, so a damaged header cannot wrap round to a small product that
        // happens to match streamSize.
        const uint64_t expected = request.imageSize * uint64_t(request.imageCount);
        core::string resolved;
        // A null result means the path was resolved; otherwise it is the text for the log. The
        // checks below run in order and the first one that fails gives the message.
        const char* problem = ResolveStreamPath(request.path.c_str(), resolved);
        if (problem == nullptr)
        {
            if (IsCompressedCrunchTextureFormat(request.format))
                problem = "crunched data, which this build cannot decrunch";
            else if (request.dimension != kTexDim2D && request.dimension != kTexDimCUBE &&
                     request.dimension != kTexDim3D && request.dimension != kTexDim2DArray &&
                     request.dimension != kTexDimCubeArray)
                problem = "a layout this texture kind does not stream (another dimension, or a header it could "
                          "not use)";
            else if (uint64_t(request.streamSize) != expected || expected == 0)
                problem = "a size that is not its header's image size times its image count";
            else
            {
                // From here on the request holds the resolved path, which is the one opened below
                // and later queued for reading.
                request.path = resolved;
                File file;
                // The end of the range is summed in 64 bits: offset 4294967040 plus size 512 would
                // wrap to 256 in 32 bits and seem to fit.
                if (!file.Open(request.path.c_str(), kFileModeRead))
                    problem = "a file that does not open";
                else if (uint64_t(request.fileOffset) + uint64_t(request.streamSize) > file.GetFileLength())
                    problem = "a range past the end of the file";
            }
        }
        if (problem == nullptr)
            return true;
        ErrorStringObject(Format("async texture load: texture '%s' has stream data (offset %u, size %u in %s) with %s; "
                                 "it has no device image",
                                 request.name.c_str(), request.fileOffset, request.streamSize, request.path.c_str(),
                                 problem)
                              .c_str(),
                          texture.GetInstanceID());
        return false;
    }
    // A 2D chain that starts at a coarser level (the streaming manager's choice, the master
    // limit) is read from that level on: the finer levels are never read nor uploaded. The
    // levels dropped follow the upload's own rule (never under 8 pixels a side).
    void DropTopMipsBeforeRead(AsyncTextureUploadRequest& request)
    {
        // Converted data is read whole: the conversion picks its levels from the full chain.
        if (request.dimension != kTexDim2D || request.imageCount != 1 || !request.hasMipMaps || request.mipCount <= 1 ||
            request.convertOnCpu)
            return;
        // The larger skip wins, so neither the streaming choice nor the master limit can be
        // undercut by the other.
        const int wanted = std::max<int>(int(request.mipsToSkip), Texture::GetMasterTextureLimit());
        const int skip =
            ComputeTextureMipSkip(wanted, request.mipCount, request.uploadWidth, request.uploadHeight, false);
        if (skip <= 0)
            return;
        uint64_t dropped = 0;
        if (!TryCalculateImageMipMapSize(request.uploadWidth, request.uploadHeight, request.format, skip, dropped) ||
            dropped >= request.imageSize)
            return;
        // Levels are stored largest first, so the read simply starts later. Example: a 256x256
        // texture at one byte per pixel has 9 levels in 87381 bytes. A skip of 2 drops 65536 +
        // 16384 = 81920, leaving 5461 bytes, 64x64 and 7 levels. CheckStreamRecord must have
        // passed already: it ties streamSize to imageSize, so the subtraction cannot wrap.
        request.fileOffset += uint32_t(dropped);
        request.streamSize -= uint32_t(dropped);
        request.imageSize -= dropped;
        request.uploadWidth = std::max(1, request.uploadWidth >> skip);
        request.uploadHeight = std::max(1, request.uploadHeight >> skip);
        request.mipCount -= skip;
        // Tells UploadTextureData to use a skip of 0; otherwise the same levels would be skipped a
        // second time.
        request.topMipsDropped = true;
    }
} // namespace

// Returns an empty handle when the stream record is rejected; the error is logged by then and
// nothing was queued. Once queued, the request belongs to the callbacks.
AsyncUploadHandle QueueAsyncTextureUpload(Texture& texture, int mipSkip, bool tellTexture)
{
    AsyncTextureUploadRequest* request = KOLVI_NEW(AsyncTextureUploadRequest, kMemGfxDevice)();
    texture.InitAsyncUploadCommand(*request, mipSkip, tellTexture);
    if (!CheckStreamRecord(*request, texture))
    {
        FreeRequest(request);
        return AsyncUploadHandle();
    }
    DropTopMipsBeforeRead(*request);
    AsyncUploadCallbacks callbacks;
    callbacks.readComplete = &OnTextureDataRead;
    callbacks.upload = &UploadTextureStep;
    callbacks.userData = request;
    const uint64_t readSize = request->imageSize * uint64_t(request->imageCount);
    // Uncompressed formats get room for at least one extra pixel behind the data, and the total is
    // rounded up to a multiple of 4. Example: 5461 bytes at one byte per pixel give 5464, so 3
    // bytes of padding.
    const uint32_t pad = IsAnyCompressedTextureFormat(request->format) ? 0 : GetBytesFromTextureFormat(request->format);
    const uint64_t total = (readSize + pad + 3) & ~uint64_t(3);
    // Copied so that the string does not depend on the request, which OnTextureDataRead may free.
    const core::string path = request->path;
    // The narrowing to 32 bits loses nothing: CheckStreamRecord found the size equal to
    // streamSize, and dropping levels only makes it smaller.
    return GetAsyncUploadManager().QueueUpload(path.c_str(), request->fileOffset, uint32_t(readSize),
                                               uint32_t(total - readSize), callbacks);
}

void WaitForTextureUploadSignal()
{
    // Blocks the calling thread until SignalTextureUploadWaiters provides a signal.
    TextureUploadSemaphore().WaitForSignal();
}

void SignalTextureUploadWaiters()
{
    TextureUploadSemaphore().Signal(1);
}

// Textures and meshes are the two kinds that carry an upload handle; other objects give an empty
// one. A texture stores its handle as a plain record, so it is rebuilt here from the request and
// its version.
AsyncUploadHandle GetUploadHandle(const Object& object)
{
    if (object.IsDerivedFrom<Texture>())
    {
        const AsyncUploadHandleRecord record = static_cast<const Texture&>(object).GetAsyncUploadHandleRecord();
        return AsyncUploadHandle{record.request, record.version};
    }
    if (object.IsDerivedFrom<Mesh>())
        return static_cast<const Mesh&>(object).GetAsyncUploadHandle();
    return AsyncUploadHandle();
}
