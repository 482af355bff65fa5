// PNG encoding and decoding of a 1920x1080 line-art frame (the studio stores every drawn
// frame this way), each beside libpng's own simplified API doing the same work on the same
// pixels, both by the codecs alone and through a Texture2D (EncodeToPNG's and LoadImage's
// native bodies); and 100 frames encoded on the job system beside the same frames on one
// thread.
#include "Modules/ImageConversion/ImageConversion.h"
#include "Modules/ImageConversion/ImageDecoder.h"
#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/dynamic_array.h"

#include "bench/support/BenchOnce.h"
#include "bench/support/LineArt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <png.h>

namespace
{
    // Times the engine's PNG encoder and decoder against libpng on one drawn frame, then the same
    // work behind Texture2D, and a batch of frames encoded in a plain loop and as jobs. The
    // single-frame pixels come from Frame(), and the decoders read what EncodedFrame() makes of
    // them, so those cases share one picture. EncodeEngine is the path behind the engine's encode
    // case, EncodedFrame() and the batch, so a change there moves several results.
    constexpr uint32_t kWidth = 1920;
    constexpr uint32_t kHeight = 1080;

    using benchsupport::MakeLineArt;

    // Drawn on the first call and kept. The callers rely on it being kWidth x kHeight with four
    // bytes per pixel, 8,294,400 bytes.
    const std::vector<uint8_t>& Frame()
    {
        static const std::vector<uint8_t> frame = MakeLineArt(0);
        return frame;
    }

    void EncodeEngine(const uint8_t* pixels, dynamic_array<uint8_t>& out)
    {
        out.clear();
        // The encoder hands over its output through AppendToByteArray, which adds it to out; the
        // reserve spares the smallest regrowths. An array that already has the room skips it.
        if (out.capacity() < 4096)
            out.reserve(4096);
        WritePngToCallback(pixels, kWidth, kHeight, size_t(kWidth) * 4, 4, &out, AppendToByteArray);
    }

    std::vector<uint8_t> EncodedFrame()
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        EncodeEngine(Frame().data(), out);
        return std::vector<uint8_t>(out.begin(), out.end());
    }

    void BM_EncodePng_Engine(benchmark::State& state)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        for (auto _ : state)
        {
            // A new array each time, so the cost of growing it is part of the measurement. The
            // swap keeps the last result for the byte count.
            dynamic_array<uint8_t> fresh(kMemTempAlloc);
            EncodeEngine(Frame().data(), fresh);
            benchmark::DoNotOptimize(fresh.data());
            out.swap(fresh);
        }
        state.counters["bytes"] = double(out.size());
    }
    BENCHMARK(BM_EncodePng_Engine)->Unit(benchmark::kMillisecond);

    // The reference: libpng's simplified writer on the same pixels (bottom row first, as
    // a negative stride), at the same zlib level.
    void BM_EncodePng_LibpngSimplified(benchmark::State& state)
    {
        size_t bytes = 0;
        for (auto _ : state)
        {
            png_image image;
            std::memset(&image, 0, sizeof(image));
            image.version = PNG_IMAGE_VERSION;
            image.width = kWidth;
            image.height = kHeight;
            image.format = PNG_FORMAT_RGBA;
            png_alloc_size_t size = 0;
            const png_int_32 stride = -png_int_32(kWidth * 4);
            png_image_write_get_memory_size(image, size, 0, Frame().data(), stride, nullptr);
            std::vector<uint8_t> out(size);
            png_image_write_to_memory(&image, out.data(), &size, 0, Frame().data(), stride, nullptr);
            bytes = size;
            benchmark::DoNotOptimize(out.data());
        }
        state.counters["bytes"] = double(bytes);
    }
    BENCHMARK(BM_EncodePng_LibpngSimplified)->Unit(benchmark::kMillisecond);

    void BM_DecodePng_Engine(benchmark::State& state)
    {
        std::vector<uint8_t> file = EncodedFrame();
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        for (auto _ : state)
        {
            // A new stream and decoder per iteration, as reading uses both up.
            MemoryReadStream stream{file.data(), file.size()};
            PngDecoder decoder;
            decoder.Open(&stream, ReadFromMemoryStream);
            decoder.Decode(pixels.data(), size_t(kWidth) * 4, true, kImageDecodeARGB32);
            if (decoder.IsFailed())
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    BENCHMARK(BM_DecodePng_Engine)->Unit(benchmark::kMillisecond);

    void BM_DecodePng_LibpngSimplified(benchmark::State& state)
    {
        std::vector<uint8_t> file = EncodedFrame();
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        for (auto _ : state)
        {
            png_image image;
            std::memset(&image, 0, sizeof(image));
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
                state.SkipWithError("begin read failed");
            // Set after the begin call, which fills in the file's own format; the finish call
            // converts to the one asked for here, the channel order the engine case also decodes
            // to.
            image.format = PNG_FORMAT_ARGB;
            if (!png_image_finish_read(&image, nullptr, pixels.data(), -png_int_32(kWidth * 4), nullptr))
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    BENCHMARK(BM_DecodePng_LibpngSimplified)->Unit(benchmark::kMillisecond);

    // 100 different frames, as a project save stores them (12 under KOLVI_BENCH_ONCE: each of
    // the ten drawings, two of them again).
    struct FrameBatch
    {
        // frames[i] is encoded into outputs[i]. A job touches only its own index, so the jobs need
        // no lock, and neither vector may grow while they run.
        std::vector<std::vector<uint8_t>> frames;
        std::vector<dynamic_array<uint8_t>> outputs;
        FrameBatch()
        {
            for (uint32_t i = 0; i < uint32_t(kolvi::bench::Size(100, 12)); ++i)
            {
                // Ten drawings in turn, so frame 10 repeats frame 0.
                frames.push_back(MakeLineArt(i % 10));
                outputs.emplace_back(kMemDefault);
            }
        }
        // Static, with an untyped pointer, to fit the job system's callback; the one-thread case
        // calls it too, so both run the same code per frame.
        static void EncodeOne(void* data, unsigned index)
        {
            auto* batch = static_cast<FrameBatch*>(data);
            EncodeEngine(batch->frames[index].data(), batch->outputs[index]);
        }
    };

    FrameBatch& Batch()
    {
        // Built on first use, which both benchmarks do before their loops. Both write the same
        // outputs, so they must not run at the same time.
        static FrameBatch batch;
        return batch;
    }

    void BM_Encode100Frames_OneThread(benchmark::State& state)
    {
        FrameBatch& batch = Batch();
        for (auto _ : state)
        {
            for (unsigned i = 0; i < batch.frames.size(); ++i)
                FrameBatch::EncodeOne(&batch, i);
        }
    }
    BENCHMARK(BM_Encode100Frames_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_Encode100Frames_JobSystem(benchmark::State& state)
    {
        FrameBatch& batch = Batch();
        // Created only when there is none yet, and outside the loop so that its startup is not
        // timed.
        if (!IsJobSystemCreated())
            CreateJobSystem();
        for (auto _ : state)
        {
            JobFence fence;
            ScheduleJobForEach(fence, FrameBatch::EncodeOne, &batch, unsigned(batch.frames.size()));
            // Waits for the last frame, so an iteration holds the whole batch and no job outlives
            // its fence.
            CompleteFence(fence);
        }
    }
    BENCHMARK(BM_Encode100Frames_JobSystem)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
    // The same frame through the texture: EncodeToPNG's native body on a readable RGBA32
    // Texture2D, and LoadImage's decode into a Texture2D (the upload left out: no device).
    Texture2D& FrameTexture()
    {
        static Texture2D* texture = []
        {
            // The classes have to be registered before Produce can make one, and the size limit is
            // set by hand as no device is there to fill it in.
            RegisterObjectModelClasses();
            RegisterTextureClasses();
            GetGraphicsCaps().maxTextureSize = 16384;
            Texture2D* t = Object::Produce<Texture2D>();
            t->InitTexture(int(kWidth), int(kHeight), kTexFormatRGBA32, kTextureCreationUninitialized, 1, -1);
            ImageReference view;
            t->GetImageReference(view, 0, 0);
            // The texture starts uninitialized, so the copy has to cover the whole of it. It
            // relies on the view's rows being unpadded.
            std::memcpy(view.GetImageData(), Frame().data(), Frame().size());
            return t;
        }();
        return *texture;
    }

    void BM_EncodeToPNG_Texture(benchmark::State& state)
    {
        Texture2D& texture = FrameTexture();
        size_t bytes = 0;
        for (auto _ : state)
        {
            dynamic_array<uint8_t> out(kMemTempAlloc);
            if (!EncodeTo(texture, out, kTextureEncodePNG, 0))
                state.SkipWithError("encode failed");
            bytes = out.size();
            benchmark::DoNotOptimize(out.data());
        }
        state.counters["bytes"] = double(bytes);
    }
    BENCHMARK(BM_EncodeToPNG_Texture)->Unit(benchmark::kMillisecond);

    void BM_LoadImage_Texture(benchmark::State& state)
    {
        // Called for its registrations, which the Produce below needs.
        FrameTexture();
        std::vector<uint8_t> file = EncodedFrame();
        // One target for the whole run; the width check below makes sure a load really gave it the
        // frame's size.
        Texture2D* target = Object::Produce<Texture2D>();
        for (auto _ : state)
        {
            if (!LoadImageIntoTexture(*target, file.data(), file.size(), 0, false) ||
                target->GetDataWidth() != int(kWidth))
                state.SkipWithError("load failed");
            benchmark::DoNotOptimize(target);
        }
    }
    BENCHMARK(BM_LoadImage_Texture)->Unit(benchmark::kMillisecond);
} // namespace
