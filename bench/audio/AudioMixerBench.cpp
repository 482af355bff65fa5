// The audio kit's software mixer: one 1,024-frame block of 64 playing voices (mono float
// samples, 2-D, at the output rate, each its own gain) against a plain loop that sums the
// same 64 buffers with the same gains into a stereo block; and what the null output costs
// per engine frame at 30 fps (1,600 frames mixed in one update), silent and with voices.
#include "platform/audiokit/AudioKit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int kRate = 48000;
    constexpr int kBlock = 1024;
    constexpr int kVoices = 64;
    constexpr unsigned kSampleFrames = 48000;

    double g_Seconds = 0.0;

    std::vector<float> Tone(int voice)
    {
        std::vector<float> samples(kSampleFrames);
        for (unsigned i = 0; i < kSampleFrames; ++i)
            samples[i] = 0.1f * std::sin(float(i) * 0.01f * float(voice + 1));
        return samples;
    }

    // A started kit on the null output, paced by g_Seconds, with `voices` looping voices.
    struct Mixer
    {
        explicit Mixer(int voices)
        {
            ak::SetLogSink([](ak::LogLevel, const char*) {});
            ak::SetHostOutput(ak::HostOutput{ak::HostOutputKind::Null, ""});
            g_Seconds = 0.0;
            ak::SetPacingClock([] { return g_Seconds; });
            ak::System_Create(&system);
            system->setSoftwareChannels(kVoices);
            system->init(kVoices, 0, nullptr);
            for (int v = 0; v < voices; ++v)
            {
                const std::vector<float> samples = Tone(v);
                ak::CreateSoundExInfo info;
                info.cbSize = sizeof(info);
                info.numChannels = 1;
                info.defaultFrequency = kRate;
                info.format = ak::SoundFormat::PCMFloat;
                info.length = kSampleFrames * 4;
                ak::Sound* sound = nullptr;
                system->createSound(nullptr,
                                    ak::kModeOpenUser | ak::kModeCreateSample | ak::kMode2D | ak::kModeLoopNormal,
                                    &info, &sound);
                void *p1, *p2;
                unsigned l1, l2;
                sound->lock(0, kSampleFrames * 4, &p1, &p2, &l1, &l2);
                std::copy(samples.begin(), samples.end(), static_cast<float*>(p1));
                sound->unlock(p1, p2, l1, l2);
                ak::Channel* channel = nullptr;
                system->playSound(-1, sound, true, &channel);
                channel->setVolume(0.5f + 0.5f * float(v) / kVoices);
                channel->setPaused(false);
            }
        }
        ~Mixer()
        {
            system->release();
            ak::SetPacingClock(nullptr);
        }
        void Mix(int frames)
        {
            g_Seconds += double(frames) / kRate;
            system->update();
        }
        ak::System* system = nullptr;
    };

    void BM_MixerBlockOf64Voices(benchmark::State& state)
    {
        Mixer mixer(kVoices);
        mixer.Mix(kBlock);
        for (auto _ : state)
            mixer.Mix(kBlock);
        state.SetItemsProcessed(int64_t(state.iterations()) * kBlock * kVoices);
        state.counters["voices"] = kVoices;
    }
    // The mixing runs on the kit's mixer thread: the process's processor time counts it.
    BENCHMARK(BM_MixerBlockOf64Voices)->MeasureProcessCPUTime();

    // The same work without the kit: 64 mono buffers summed into a stereo block, each with
    // a left and a right gain, reading on through the looping buffers.
    void BM_PlainLoopSumOf64Buffers(benchmark::State& state)
    {
        std::vector<std::vector<float>> buffers;
        std::vector<float> left(kVoices), right(kVoices);
        for (int v = 0; v < kVoices; ++v)
        {
            buffers.push_back(Tone(v));
            const float volume = 0.5f + 0.5f * float(v) / kVoices;
            left[v] = right[v] = volume * 0.70710677f;
        }
        std::vector<float> out(size_t(kBlock) * 2);
        size_t position = 0;
        for (auto _ : state)
        {
            std::fill(out.begin(), out.end(), 0.0f);
            for (int v = 0; v < kVoices; ++v)
            {
                const float* in = buffers[size_t(v)].data();
                for (int i = 0; i < kBlock; ++i)
                {
                    const float s = in[(position + size_t(i)) % kSampleFrames];
                    out[size_t(i) * 2] += s * left[size_t(v)];
                    out[size_t(i) * 2 + 1] += s * right[size_t(v)];
                }
            }
            position = (position + kBlock) % kSampleFrames;
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBlock * kVoices);
        state.counters["voices"] = kVoices;
    }
    BENCHMARK(BM_PlainLoopSumOf64Buffers)->MeasureProcessCPUTime();

    // One engine frame of the headless player: the null output mixes the frame's 1,600
    // frames in the update.
    void BM_NullOutputPerEngineFrame(benchmark::State& state)
    {
        Mixer mixer(int(state.range(0)));
        for (auto _ : state)
            mixer.Mix(1600);
        state.counters["voices"] = double(state.range(0));
    }
    BENCHMARK(BM_NullOutputPerEngineFrame)->Arg(0)->Arg(8)->Arg(64)->MeasureProcessCPUTime();
} // namespace
