// Texture2D CPU data and mip generation against references doing the same work in the
// same run, on Mesa's surfaceless EGL (software rasteriser), GL finished each iteration:
//   BM_Texture2DPixels32RoundTrip: SetPixels32 + Apply + GetPixels32 of a 1920x1080 RGBA32
//     texture through the engine (OpenGL ES device).
//   BM_RawGLPixels32RoundTrip: memcpy of the same bytes into a CPU buffer, glTexImage2D of
//     it into a GL texture, memcpy back out.
//   BM_CreateMipMap2048: the engine's bilinear mip chain of a 2048x2048 RGBA32 image.
//   BM_BoxMipReference2048: a plain 2x2 box average of the same chain.
//   BM_HighQualityHalve2048: the engine's separable resampler halving the image once.
//   BM_StreamedUploadsTimeSliced: 16 textures of 2048x2048 RGBA32 read from a resource file
//     by the asynchronous upload manager and uploaded in frames of one 2 ms slice each.
//   BM_StreamedUploadsSynchronous: the same 16 read and uploaded in one frame, as a
//     synchronous load does. Counter longest_frame_ms: the longest main-thread frame of
//     each; the sliced one should stay under a quarter of the synchronous one.
// Compare each pair's time per iteration; MB/s counts the level-0 bytes.

#include "bench/support/GlesBenchShell.h"
#include "bench/support/SoftwareRasteriser.h"
#include "bench/support/BenchOnce.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/Tests/TestFileServices.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"

#include <GLES3/gl3.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace
{
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    // A power of two, so each halving in the box reference is exact down to 1 x 1. An odd side
    // would drop its last row and column there.
    constexpr int kMipSide = 2048;

    // The GL context and engine device a benchmark runs on, held as a local for one call of it.
    // The library may call a benchmark function several times while it settles the iteration
    // count, so this is built and torn down repeatedly, and the destructor has to take back the
    // global pointers it set.
    struct Device
    {
        std::unique_ptr<eagl::Context> context;
        GfxDeviceGLES* device = nullptr;
        // Set as the last step of the constructor, so an early return leaves it false. The
        // benchmarks test it before they touch the device.
        bool ok = false;

        Device()
        {
            kolvi::bench::UseSoftwareRasteriser();
            eagl::UseSurfacelessDisplay();
            context = eagl::Context::Create(eagl::API::GLES3);
            // On this return device is still null. The object counts as constructed all the same,
            // so the destructor runs and skips the device part.
            if (!context || !eagl::Context::SetCurrent(context.get()))
                return;
            ShellServices::Set(&GlesBenchShell());
            ResetGraphicsCaps();
            // A GL context is current for one thread at a time. The thread that has just made it
            // current is the one named as the device's.
            SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
            device = new GfxDeviceGLES();
            // A failed Init leaves device set but not installed as a global. The destructor still
            // deletes it.
            if (!device->Init(kLevelES30))
                return;
            SetRealGfxDevice(device);
            SetGfxDevice(device);
            RegisterObjectModelClasses();
            RegisterTextureClasses();
            ok = true;
        }
        ~Device()
        {
            // The globals are cleared before the delete so that they never point at a dead device,
            // and the context stays current until after it. The context object itself goes last,
            // as a member, once this body has finished.
            if (device != nullptr)
            {
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
                delete device;
            }
            eagl::Context::SetCurrent(nullptr);
            ShellServices::Set(nullptr);
        }
    };

    // Spreads the pixel's index over red, green and blue, low byte first: pixel 70000 is 1 * 65536
    // + 17 * 256 + 112 and becomes (112, 17, 1, 255). Colours repeat only after 2^24 pixels, more
    // than the images here have, so a shifted or swapped pixel shows in a comparison.
    std::vector<ColorRGBA32> Pattern(size_t count)
    {
        std::vector<ColorRGBA32> colors(count);
        for (size_t i = 0; i < count; ++i)
            colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 255);
        return colors;
    }

    void BM_Texture2DPixels32RoundTrip(benchmark::State& state)
    {
        Device scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        Texture2D* texture = Object::Produce<Texture2D>();
        texture->InitTexture(kWidth, kHeight, kTexFormatRGBA32, 0, 1, 1);
        const std::vector<ColorRGBA32> in = Pattern(size_t(kWidth) * kHeight);
        std::vector<ColorRGBA32> out(in.size());
        for (auto _ : state)
        {
            texture->SetAllPixels32(0, in.data(), in.size());
            texture->Apply(false, false);
            texture->GetPixels32(0, out.data(), out.size());
            // Waits for the GL work of this iteration. Without it the upload could still be
            // pending when the iteration ends and its cost would fall elsewhere.
            glFinish();
            benchmark::DoNotOptimize(out.data());
        }
        // Compared after the loop, so the check costs no measured time. It sees the result of the
        // last round trip.
        if (std::memcmp(in.data(), out.data(), in.size() * 4) != 0)
            state.SkipWithError("pixels differ");
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()) * 4);
        // Destroyed by hand while scene is alive: the device goes when the function returns.
        Object::DestroyAndFree(texture);
    }

    void BM_RawGLPixels32RoundTrip(benchmark::State& state)
    {
        Device scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        const std::vector<ColorRGBA32> in = Pattern(size_t(kWidth) * kHeight);
        std::vector<ColorRGBA32> cpu(in.size()), out(in.size());
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        for (auto _ : state)
        {
            std::memcpy(cpu.data(), in.data(), in.size() * 4);
            // GL has taken its copy of the pixels when this returns, so cpu can be read here and
            // overwritten by the next iteration without waiting.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, cpu.data());
            // The copy out comes from the CPU buffer, not from the GL texture, so no GPU readback
            // is measured.
            std::memcpy(out.data(), cpu.data(), out.size() * 4);
            glFinish();
            benchmark::DoNotOptimize(out.data());
        }
        glDeleteTextures(1, &name);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()) * 4);
    }

    // A buffer with room for the whole mip chain, of which only level 0 is filled. The smaller
    // levels start as zeros and are for the caller to write.
    std::vector<uint8_t> MipChain()
    {
        std::vector<uint8_t> chain(size_t(CalculateCompleteImageSize(kMipSide, kMipSide, kTexFormatRGBA32)));
        // A row is 2048 * 4 = 8192 = 2^13 bytes, so i >> 13 is the row number. It is needed
        // because 8192 * 7 is a multiple of 256: i * 7 alone would make all rows the same. The
        // first byte of row 1 is 57344 + 1, stored as 1, where row 0 has 0.
        for (size_t i = 0; i < size_t(kMipSide) * kMipSide * 4; ++i)
            chain[i] = uint8_t(i * 7 + (i >> 13));
        return chain;
    }

    void BM_CreateMipMap2048(benchmark::State& state)
    {
        std::vector<uint8_t> chain = MipChain();
        const int mips = CalculateMipMapCount3D(kMipSide, kMipSide, 1);
        for (auto _ : state)
        {
            CreateMipMap(chain.data(), kMipSide, kMipSide, 1, mips, kTexFormatRGBA32);
            benchmark::DoNotOptimize(chain.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMipSide) * kMipSide * 4);
    }

    // Builds each level from the one before it, in the same buffer, with the levels tightly packed
    // one after another. The 2048 side takes 11 passes, the last one averaging 2 x 2 pixels into
    // one.
    void BM_BoxMipReference2048(benchmark::State& state)
    {
        std::vector<uint8_t> chain = MipChain();
        for (auto _ : state)
        {
            uint8_t* level = chain.data();
            for (int w = kMipSide; w > 1; w /= 2)
            {
                const int n = w / 2;
                // The next level begins right after the w * w pixels of this one, so reads and
                // writes never overlap.
                uint8_t* next = level + size_t(w) * w * 4;
                for (int y = 0; y < n; ++y)
                {
                    const uint8_t* r0 = level + size_t(2 * y) * w * 4;
                    const uint8_t* r1 = r0 + size_t(w) * 4;
                    uint8_t* o = next + size_t(y) * n * 4;
                    for (int x = 0; x < n * 4; ++x)
                    {
                        // x counts bytes of the output row: x / 4 is the pixel, x % 4 the channel.
                        // Each output pixel covers two source pixels, or 8 bytes. For x = 5, k is
                        // 1 * 8 + 1 = 9, the green of source pixel 2, and k + 4 = 13 is the green
                        // of pixel 3.
                        const int k = (x / 4) * 8 + x % 4;
                        // Adding 2 before the shift rounds to nearest, with halves going up: 10,
                        // 11, 11, 10 sum to 42 and give 44 >> 2 = 11. The sum is an int of at most
                        // 1022, so four values of 255 give 255 without wrapping.
                        o[x] = uint8_t((r0[k] + r0[k + 4] + r1[k] + r1[k + 4] + 2) >> 2);
                    }
                }
                level = next;
            }
            benchmark::DoNotOptimize(chain.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMipSide) * kMipSide * 4);
    }

    void BM_HighQualityHalve2048(benchmark::State& state)
    {
        std::vector<uint8_t> chain = MipChain();
        // Made once outside the loop and written again by each iteration, so its construction is
        // not timed.
        Image half(kMipSide / 2, kMipSide / 2, kTexFormatRGBA32);
        ImageReference source(kMipSide, kMipSide, kMipSide * 4, kTexFormatRGBA32, chain.data());
        for (auto _ : state)
        {
            half.BlitImage(source, kBlitHighQualityScale);
            benchmark::DoNotOptimize(half.GetImageData());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMipSide) * kMipSide * 4);
    }

    // ---- Streamed uploads ----
    constexpr int kStreamedSide = 2048;
    constexpr int kStreamedCount = 16;
    // 16,777,216 bytes. The 16 textures together take 2^28, so the 32-bit offsets computed for the
    // queued uploads do not wrap; from 256 textures of this size on they would.
    constexpr uint32_t kStreamedBytes = uint32_t(kStreamedSide) * kStreamedSide * 4;

    // A resource file holding the 16 textures one after the other, removed with the scene. The
    // process id keeps it apart from another run's (two builds' stages may run side by side).
    struct StreamedFile
    {
        std::string path;
        TestFileServices services;
        StreamedFile()
        {
            // Acquired before the file is opened and released only after it is removed.
            services.Acquire();
            const char* tmp = std::getenv("TMPDIR");
            // An empty TMPDIR counts as unset and falls back to /tmp.
            path = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/kolvi-streamed-bench-" +
                   std::to_string(getpid()) + ".res";
            // Every texture in the file gets these same pixels, so the contents do not tell one
            // texture's offset from another's.
            const std::vector<ColorRGBA32> pixels = Pattern(size_t(kStreamedSide) * kStreamedSide);
            FileAccessor file;
            file.Open(path.c_str(), kFileModeWrite);
            for (int i = 0; i < kStreamedCount; ++i)
            {
                uint64_t written = 0;
                file.Write(kStreamedBytes, pixels.data(), &written);
            }
            file.Close();
        }
        ~StreamedFile()
        {
            std::remove(path.c_str());
            services.Release();
        }
    };

    struct StreamedTexture
    {
        TextureID id;
        GfxDevice* device = nullptr;
    };

    // The read callback handed to the upload manager. The bytes need no processing between reading
    // and uploading, so it schedules nothing and returns a default fence.
    JobFence StreamedRead(bool, const AsyncUploadParams&)
    {
        return JobFence();
    }

    // The upload step of both streamed benchmarks: the manager calls it back in the sliced one,
    // the synchronous one calls it directly. userData must point to a StreamedTexture that
    // outlives the upload.
    AsyncUploadStep StreamedUpload(GfxDevice& device, const AsyncUploadParams& params)
    {
        StreamedTexture& texture = *static_cast<StreamedTexture*>(params.userData);
        device.UploadTexture2D(texture.id, kTexDim2D, params.buffer, params.readSize, kStreamedSide, kStreamedSide,
                               kFormatRGBA8_UNorm, 1, 0);
        // The whole texture goes up in a single step, so a time slice cannot stop in the middle of
        // one.
        return kAsyncUploadFinished;
    }

    double MillisecondsSince(uint64_t start)
    {
        return TicksToMilliseconds(GetTicks() - start);
    }

    void BM_StreamedUploadsTimeSliced(benchmark::State& state)
    {
        Device scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        StreamedFile file;
        AsyncUploadSettings settings;
        // Room for four of the 16 MiB textures, a quarter of what is queued.
        settings.bufferSizeMB = 64;
        // Sized once and never grown, because the callbacks keep pointers to its elements.
        std::vector<StreamedTexture> textures(kStreamedCount);
        for (StreamedTexture& t : textures)
            t.id = scene.device->CreateTextureID();
        double longest = 0.0;
        int frames = 0;
        for (auto _ : state)
        {
            AsyncUploadManager manager;
            std::vector<AsyncUploadHandle> handles;
            for (int i = 0; i < kStreamedCount; ++i)
            {
                AsyncUploadCallbacks callbacks{&StreamedRead, &StreamedUpload, &textures[size_t(i)]};
                handles.push_back(
                    manager.QueueUpload(file.path.c_str(), uint32_t(i) * kStreamedBytes, kStreamedBytes, 0, callbacks));
            }
            // One slice a frame until the last upload is done; the reads go on between frames.
            while (!std::all_of(handles.begin(), handles.end(),
                                [&](const AsyncUploadHandle& h) { return manager.IsUploadDone(h); }))
            {
                const uint64_t start = GetTicks();
                manager.AsyncResourceUpload(*scene.device, 2, settings);
                // Inside the frame's time, so that the GL work a slice issued is charged to that
                // slice and not to a later one.
                glFinish();
                // The maximum over all frames of all iterations, not an average.
                longest = std::max(longest, MillisecondsSince(start));
                // Counts each pass of the loop, including those in which no texture was ready to
                // upload.
                ++frames;
            }
        }
        for (StreamedTexture& t : textures)
            scene.device->DeleteTexture(t.id);
        state.counters["longest_frame_ms"] = longest;
        state.counters["frames"] = double(frames) / double(state.iterations());
        state.SetBytesProcessed(int64_t(state.iterations()) * kStreamedCount * int64_t(kStreamedBytes));
    }

    void BM_StreamedUploadsSynchronous(benchmark::State& state)
    {
        Device scene;
        if (!scene.ok)
        {
            state.SkipWithError("no GL ES context or device");
            return;
        }
        StreamedFile file;
        std::vector<StreamedTexture> textures(kStreamedCount);
        for (StreamedTexture& t : textures)
            t.id = scene.device->CreateTextureID();
        // One buffer serves all 16 textures. Each read overwrites the one before, so an upload
        // must have finished with the bytes when it returns.
        std::vector<uint8_t> buffer(kStreamedBytes);
        double longest = 0.0;
        for (auto _ : state)
        {
            // The clock covers all 16 reads and uploads and the finish after them: one iteration
            // is one frame.
            const uint64_t start = GetTicks();
            for (int i = 0; i < kStreamedCount; ++i)
            {
                AsyncReadCommand read;
                read.path = file.path.c_str();
                read.offset = uint64_t(i) * kStreamedBytes;
                read.size = kStreamedBytes;
                read.buffer = buffer.data();
                // The read has to be complete on return, since the upload below takes its bytes
                // from the buffer at once.
                AsyncReadManagerThreaded::Get()->ReadNow(read);
                AsyncUploadParams params;
                params.userData = &textures[size_t(i)];
                params.buffer = buffer.data();
                params.readSize = kStreamedBytes;
                StreamedUpload(*scene.device, params);
            }
            glFinish();
            longest = std::max(longest, MillisecondsSince(start));
        }
        for (StreamedTexture& t : textures)
            scene.device->DeleteTexture(t.id);
        state.counters["longest_frame_ms"] = longest;
        state.SetBytesProcessed(int64_t(state.iterations()) * kStreamedCount * int64_t(kStreamedBytes));
    }
} // namespace

BENCHMARK(BM_Texture2DPixels32RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLPixels32RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateMipMap2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxMipReference2048)->Unit(benchmark::kMillisecond);
// The iteration count is set here instead of being left to the library, which would otherwise
// repeat the benchmark until it had run long enough.
BENCHMARK(BM_HighQualityHalve2048)->Unit(benchmark::kMillisecond)->Iterations(kolvi::bench::Iterations(3));
BENCHMARK(BM_StreamedUploadsTimeSliced)->Unit(benchmark::kMillisecond)->Iterations(kolvi::bench::Iterations(3));
BENCHMARK(BM_StreamedUploadsSynchronous)->Unit(benchmark::kMillisecond)->Iterations(kolvi::bench::Iterations(3));
