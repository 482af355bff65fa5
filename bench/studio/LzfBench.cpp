// LZF blocks over 10 MB of drawn frames (three 1280x720 RGBA line-art frames, cut to
// 10,000,000 bytes), compressed and decompressed by the studio's own code and by the
// reference library on the same bytes, side by side. Compare ours/* with liblzf/*; the
// counters give the block's size and the bytes per second.
#include "app/project/Lzf.h"
#include "bench/support/LineArt.h"

#include <benchmark/benchmark.h>
#include <lzf.h>

#include <cstdint>
#include <vector>

namespace
{
    constexpr size_t kBytes = 10000000;

    const std::vector<uint8_t>& FrameData()
    {
        static const std::vector<uint8_t> data = []
        {
            std::vector<uint8_t> d;
            for (uint32_t i = 0; d.size() < kBytes; ++i)
            {
                const std::vector<uint8_t> frame = benchsupport::MakeLineArt(i, 1280, 720);
                d.insert(d.end(), frame.begin(), frame.end());
            }
            d.resize(kBytes);
            return d;
        }();
        return data;
    }

    const std::vector<uint8_t>& Block()
    {
        static const std::vector<uint8_t> block =
            studio::LzfCompressor::Compress(FrameData().data(), FrameData().size());
        return block;
    }

    void Report(benchmark::State& state, size_t blockSize)
    {
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
        state.counters["block_bytes"] = double(blockSize);
    }

    void BM_Compress_Ours(benchmark::State& state)
    {
        const std::vector<uint8_t>& data = FrameData();
        size_t size = 0;
        for (auto _ : state)
        {
            const std::vector<uint8_t> block = studio::LzfCompressor::Compress(data.data(), data.size());
            size = block.size();
            benchmark::DoNotOptimize(block.data());
        }
        Report(state, size);
    }
    BENCHMARK(BM_Compress_Ours)->Name("ours/compress")->Unit(benchmark::kMillisecond);

    void BM_Compress_Reference(benchmark::State& state)
    {
        const std::vector<uint8_t>& data = FrameData();
        size_t size = 0;
        for (auto _ : state)
        {
            // The same work as ours: a buffer of twice the input, the result copied out whole.
            std::vector<uint8_t> out(data.size() * 2);
            const unsigned length = lzf_compress(data.data(), unsigned(data.size()), out.data(), unsigned(out.size()));
            std::vector<uint8_t> block(out.begin(), out.begin() + length);
            size = block.size();
            benchmark::DoNotOptimize(block.data());
        }
        Report(state, size);
    }
    BENCHMARK(BM_Compress_Reference)->Name("liblzf/compress")->Unit(benchmark::kMillisecond);

    void BM_Decompress_Ours(benchmark::State& state)
    {
        const std::vector<uint8_t>& block = Block();
        std::vector<uint8_t> out;
        for (auto _ : state)
        {
            if (studio::LzfCompressor::Decompress(block.data(), block.size(), out) != studio::LzfStatus::Ok ||
                out.size() != kBytes)
            {
                state.SkipWithError("the block did not decompress");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
        Report(state, block.size());
    }
    BENCHMARK(BM_Decompress_Ours)->Name("ours/decompress")->Unit(benchmark::kMillisecond);

    void BM_Decompress_Reference(benchmark::State& state)
    {
        const std::vector<uint8_t>& block = Block();
        for (auto _ : state)
        {
            // Given the length ours finds by itself.
            std::vector<uint8_t> out(kBytes);
            if (lzf_decompress(block.data(), unsigned(block.size()), out.data(), unsigned(out.size())) != kBytes)
            {
                state.SkipWithError("the block did not decompress");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
        Report(state, block.size());
    }
    BENCHMARK(BM_Decompress_Reference)->Name("liblzf/decompress")->Unit(benchmark::kMillisecond);
} // namespace
