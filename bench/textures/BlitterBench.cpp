// Row conversions of the CPU blitter, each pair through its own kernel (and its vector
// blocks where it has them) against the generic per-pixel loop doing the same conversion
// of the same 1920-pixel row in the same run:
//   BM_ConvertRow/<pair>/0: the pair kernels (what BlitterBlit runs).
//   BM_ConvertRow/<pair>/1: the generic loop (the reference every kernel must match).
// Pairs: ARGB32 to RGBA32 and to RGB24, RGB24 to ARGB32, RGBAFloat to ARGB32, ARGB32 to
// RGBAFloat, R8 to RFloat (vector cells); RGB565 to ARGB32, ARGB32 to RGBAHalf and
// RGBAHalf to RGBAFloat (scalar cells only). Compare each pair's two times per iteration;
// bytes/s counts the source bytes.

#include "Runtime/GfxDevice/Formats/Blitter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    constexpr size_t kRow = 1920;

    struct Pair
    {
        TextureFormat source;
        TextureFormat destination;
        size_t sourceBytes;
        size_t destinationBytes;
    };
    const Pair kPairs[] = {
        {kTexFormatARGB32, kTexFormatRGBA32, 4, 4},       {kTexFormatARGB32, kTexFormatRGB24, 4, 3},
        {kTexFormatRGB24, kTexFormatARGB32, 3, 4},        {kTexFormatRGBAFloat, kTexFormatARGB32, 16, 4},
        {kTexFormatARGB32, kTexFormatRGBAFloat, 4, 16},   {kTexFormatR8, kTexFormatRFloat, 1, 4},
        {kTexFormatRGB565, kTexFormatARGB32, 2, 4},       {kTexFormatARGB32, kTexFormatRGBAHalf, 4, 8},
        {kTexFormatRGBAHalf, kTexFormatRGBAFloat, 8, 16},
    };

    void BM_ConvertRow(benchmark::State& state)
    {
        const Pair& pair = kPairs[state.range(0)];
        const bool generic = state.range(1) != 0;
        std::vector<uint8_t> source(kRow * pair.sourceBytes);
        uint32_t seed = 1;
        for (uint8_t& b : source)
            b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        // Float sources: values in [0, 1) so that the clamps see ordinary data.
        if (pair.source == kTexFormatRGBAFloat)
            for (size_t i = 0; i < source.size(); i += 4)
            {
                const float v = float(source[i]) / 256.0f;
                std::memcpy(&source[i], &v, 4);
            }
        std::vector<uint8_t> destination(kRow * pair.destinationBytes);
        for (auto _ : state)
        {
            BlitterConvertRow(pair.source, source.data(), pair.destination, destination.data(), kRow, generic);
            benchmark::DoNotOptimize(destination.data());
        }
        state.SetLabel(generic ? "generic loop" : "pair kernels");
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    }
    BENCHMARK(BM_ConvertRow)->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {0, 1}});
} // namespace
