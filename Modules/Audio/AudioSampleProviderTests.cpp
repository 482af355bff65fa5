// The sample provider's ring, ids, notifications and fades, without the kit: what a
// producer queues comes out in order (also across two threads), overflow discards the rest
// with its warning, the free-frame threshold is told once per crossing, a consumer's first
// read and every read that empties the ring are faded, speed changes how much a read
// pulls, and the fade helpers and chunk history follow their tables.
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSampleProviderFades.h"
#include "Modules/Audio/AudioTestSupport.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace audio_sample_provider_tests
{
    using namespace SampleProviderFades;

    // Owns one provider by id for a test.
    struct Provider
    {
        Provider(uint16_t channels, uint32_t rate, uint32_t capacity)
            : id(AudioSampleProvider::Create(channels, rate, capacity))
        {
            AudioSampleProvider::Acquire(id, &p);
        }
        ~Provider()
        {
            if (p != nullptr)
                p->Release();
            AudioSampleProvider::Destroy(id);
        }
        AudioSampleProvider* operator->() const { return p; }
        uint32_t id;
        AudioSampleProvider* p = nullptr;
    };

    std::vector<float> Constant(size_t samples, float value)
    {
        return std::vector<float>(samples, value);
    }

    TEST(AudioSampleProvider, BadShapesAreRefusedAndIdsAreDistinct)
    {
        const struct
        {
            uint16_t channels;
            uint32_t rate;
            bool made;
        } cases[] = {
            {0, 48000, false}, {9, 48000, false}, {1, 0, false},    {2, 192001, false},
            {1, 1, true},      {8, 192000, true}, {2, 48000, true},
        };
        std::vector<uint32_t> ids;
        for (const auto& c : cases)
        {
            const uint32_t id = AudioSampleProvider::Create(c.channels, c.rate, 16);
            EXPECT_EQ(id != 0, c.made) << c.channels << " channels at " << c.rate;
            if (id == 0)
                continue;
            for (uint32_t other : ids)
                EXPECT_NE(id, other);
            ids.push_back(id);
            EXPECT_TRUE(AudioSampleProvider::Exists(id));
        }
        for (uint32_t id : ids)
        {
            EXPECT_TRUE(AudioSampleProvider::Destroy(id));
            EXPECT_FALSE(AudioSampleProvider::Destroy(id));
            EXPECT_FALSE(AudioSampleProvider::Exists(id));
            AudioSampleProvider* p = nullptr;
            EXPECT_FALSE(AudioSampleProvider::Acquire(id, &p));
            EXPECT_EQ(p, nullptr);
        }
    }

    // A holder keeps the provider alive past its removal from the registry; the last
    // release destroys it (and tells the destroyed callback once).
    TEST(AudioSampleProvider, TheLastReleaseDestroys)
    {
        static int s_Destroyed;
        s_Destroyed = 0;
        const uint32_t id = AudioSampleProvider::Create(1, 48000, 64);
        AudioSampleProvider* held = nullptr;
        ASSERT_TRUE(AudioSampleProvider::Acquire(id, &held));
        held->SetCallbacks(
            nullptr, nullptr, [](void*, AudioSampleProvider*) { ++s_Destroyed; }, nullptr);
        ASSERT_TRUE(AudioSampleProvider::Destroy(id));
        EXPECT_EQ(s_Destroyed, 0);
        const float one[4] = {1, 1, 1, 1};
        EXPECT_EQ(held->QueueSampleFrames(one, uint32_t(4)), 4u) << "a held provider still works";
        held->Release();
        EXPECT_EQ(s_Destroyed, 1);
    }

    TEST(AudioSampleProvider, OverflowKeepsWhatFitsAndWarnsOfTheRest)
    {
        static uint32_t s_Overflowed;
        const struct
        {
            uint16_t channels;
            uint32_t capacity, queued, accepted;
        } cases[] = {
            {2, 100, 150, 100},
            {1, 100, 100, 100},
            {1, 100, 101, 100},
            {3, 7, 1000, 7},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.channels << " x " << c.queued << " into " << c.capacity);
            s_Overflowed = 0;
            AudioTest::LogCapture log;
            Provider p(c.channels, 48000, c.capacity);
            p->SetCallbacks(
                nullptr, [](void*, uint32_t, uint32_t frames) { s_Overflowed += frames; }, nullptr, nullptr);
            const std::vector<float> samples = Constant(size_t(c.queued) * c.channels, 0.5f);
            EXPECT_EQ(p->QueueSampleFrames(samples.data(), samples.size()), c.accepted);
            EXPECT_EQ(p->GetAvailableSampleFrameCount(), c.accepted);
            EXPECT_EQ(p->GetFreeSampleFrameCount(), c.capacity - c.accepted);
            EXPECT_EQ(s_Overflowed, c.queued - c.accepted);
            const std::string warning = "AudioSampleProvider buffer overflow. " +
                                        std::to_string(c.queued - c.accepted) + " sample frames discarded.";
            EXPECT_EQ(log.Count(warning), c.queued > c.accepted ? 1 : 0);
            EXPECT_EQ(log.Count("buffer overflow"), c.queued > c.accepted ? 1 : 0);
        }
    }

    // Told when a queue takes the free count down across the threshold, or when the
    // threshold was raised since the last notice; with the frames a reader may take.
    TEST(AudioSampleProvider, TheThresholdIsToldOncePerCrossing)
    {
        static std::vector<uint32_t> s_Told;
        s_Told.clear();
        Provider p(1, 48000, 1000);
        p->SetCallbacks([](void*, uint32_t, uint32_t frames) { s_Told.push_back(frames); }, nullptr, nullptr, nullptr);
        p->SetFramesAvailableThreshold(600);
        const struct
        {
            uint32_t queue;
            std::vector<uint32_t> told;
        } steps[] = {
            {300, {}},    // free 1000 -> 700: still above
            {200, {500}}, // 700 -> 500: crosses
            {100, {500}}, // 500 -> 400: already below, nothing new
            {100, {500}},
        };
        for (const auto& s : steps)
        {
            const std::vector<float> samples = Constant(s.queue, 0.25f);
            p->QueueSampleFrames(samples.data(), uint32_t(s.queue));
            EXPECT_EQ(s_Told, s.told) << "after queueing " << s.queue;
        }
        // A raised threshold is told on the next queue even below it.
        p->SetFramesAvailableThreshold(700);
        const float one = 0.25f;
        p->QueueSampleFrames(&one, uint32_t(1));
        EXPECT_EQ(s_Told, (std::vector<uint32_t>{500, 701}));
    }

    // The first read of a consumer starts with 64 frames of silence and fades the next 64
    // in; a read that empties the ring fades its last 64 frames out, and the next read
    // fades in again.
    TEST(AudioSampleProvider, ReadsFadeInAtTheStartAndOutWhenTheRingEmpties)
    {
        Provider p(1, 48000, 4096);
        const std::vector<float> ones = Constant(1000, 1.0f);
        p->QueueSampleFrames(ones.data(), ones.size());
        std::vector<float> out(1024, -1.0f);
        ASSERT_EQ(p->ConsumeSampleFrames(out.data(), size_t(256)), 256u);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], 0.0f) << i;
        const struct
        {
            int index;
            float value;
        } head[] = {{64, 0.0f}, {64 + 21, Curve(21.0f / 63.0f)}, {64 + 63, 1.0f}, {128, 1.0f}, {255, 1.0f}};
        for (const auto& h : head)
            EXPECT_NEAR(out[h.index], h.value, 1e-6f) << h.index;
        EXPECT_EQ(p->GetAvailableSampleFrameCount(), 1000u - 192u);

        std::fill(out.begin(), out.end(), -1.0f);
        ASSERT_EQ(p->ConsumeSampleFrames(out.data(), size_t(1024)), 808u) << "what is left, no more";
        EXPECT_EQ(out[0], 1.0f) << "no fade in the middle of the sound";
        EXPECT_EQ(out[743], 1.0f);
        EXPECT_NEAR(out[775], Curve(1.0f - 31.0f / 63.0f), 1e-6f);
        EXPECT_EQ(out[807], 0.0f) << "faded out to silence";
        EXPECT_EQ(p->GetAvailableSampleFrameCount(), 0u);

        p->QueueSampleFrames(ones.data(), size_t(200));
        std::fill(out.begin(), out.end(), -1.0f);
        ASSERT_EQ(p->ConsumeSampleFrames(out.data(), size_t(100)), 100u);
        EXPECT_EQ(out[63], 0.0f) << "after an empty ring the sound starts softly again";
        EXPECT_NEAR(out[99], 1.0f, 1e-6f);
    }

    TEST(AudioSampleProvider, AnEmptyRingGivesNothingOrSilence)
    {
        Provider p(2, 48000, 64);
        std::vector<float> out(32, -1.0f);
        EXPECT_EQ(p->ConsumeSampleFrames(out.data(), out.size()), 0u);
        EXPECT_EQ(out[0], -1.0f) << "nothing written";
        p->SetSilenceFill(true);
        EXPECT_EQ(p->ConsumeSampleFrames(out.data(), out.size()), 16u);
        for (float v : out)
            EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(p->ConsumeSampleFrames(nullptr, out.size()), 0u);
        EXPECT_EQ(p->ConsumeSampleFrames(out.data(), size_t(1)), 0u) << "less than one frame";
    }

    // Clearing drops what is queued at the next read; what is queued afterwards plays.
    TEST(AudioSampleProvider, ClearedFramesAreDroppedByTheNextRead)
    {
        Provider p(1, 48000, 1000);
        const std::vector<float> a = Constant(300, 0.5f);
        p->QueueSampleFrames(a.data(), a.size());
        p->ClearSampleFrames();
        std::vector<float> out(256, -1.0f);
        EXPECT_EQ(p->ConsumeSampleFrames(out.data(), out.size()), 0u);
        EXPECT_EQ(p->GetAvailableSampleFrameCount(), 0u);
        const std::vector<float> b = Constant(300, 0.75f);
        p->QueueSampleFrames(b.data(), b.size());
        EXPECT_EQ(p->ConsumeSampleFrames(out.data(), out.size()), 256u);
        EXPECT_EQ(out[200], 0.75f);
    }

    // Skipping drops the head of what is queued and keeps the rest; a skip past what is
    // queued stops there and leaves the sound queued afterwards alone.
    TEST(AudioSampleProvider, SkippedFramesAreTheHeadOfWhatIsQueued)
    {
        Provider p(1, 48000, 1000);
        const std::vector<float> a = Constant(300, 0.5f);
        p->QueueSampleFrames(a.data(), a.size());
        p->SkipSampleFrames(40);
        p->SkipSampleFrames(60);
        std::vector<float> out(512, -1.0f);
        EXPECT_EQ(p->ConsumeSampleFrames(out.data(), out.size()), 200u);
        EXPECT_EQ(p->GetAvailableSampleFrameCount(), 0u);

        p->QueueSampleFrames(a.data(), size_t(50));
        p->SkipSampleFrames(1000);
        const std::vector<float> b = Constant(300, 0.75f);
        p->QueueSampleFrames(b.data(), b.size());
        EXPECT_EQ(p->ConsumeSampleFrames(out.data(), out.size()), 300u);
        EXPECT_EQ(out[200], 0.75f);
    }

    // Clearing a provider that is playing at full level fades the cut sound out over the
    // next read's first 64 frames instead of stopping it in one sample; what was queued
    // after the clear then fades in behind it.
    TEST(AudioSampleProvider, ClearingWhilePlayingFadesTheCutSoundOut)
    {
        const struct
        {
            size_t queuedAfter;
            uint32_t produced;
        } cases[] = {{0, 64}, {300, 256}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.queuedAfter);
            Provider p(1, 48000, 2048);
            const std::vector<float> ones = Constant(1000, 1.0f);
            p->QueueSampleFrames(ones.data(), ones.size());
            std::vector<float> out(256, -1.0f);
            ASSERT_EQ(p->ConsumeSampleFrames(out.data(), out.size()), 256u);
            ASSERT_EQ(out[255], 1.0f) << "playing at full level";
            p->ClearSampleFrames();
            const std::vector<float> after = Constant(c.queuedAfter, 0.5f);
            p->QueueSampleFrames(after.data(), after.size());

            std::fill(out.begin(), out.end(), -1.0f);
            ASSERT_EQ(p->ConsumeSampleFrames(out.data(), out.size()), c.produced);
            EXPECT_NEAR(out[0], 1.0f, 1e-6f) << "the cut starts where the sound was";
            EXPECT_NEAR(out[32], Curve(1.0f - 32.0f / 63.0f), 1e-6f);
            EXPECT_EQ(out[63], 0.0f) << "and falls to silence";
            for (int i = 1; i < 64; ++i)
                ASSERT_LE(out[i], out[i - 1]) << i;
            if (c.queuedAfter > 0)
            {
                EXPECT_EQ(out[64], 0.0f) << "the new sound starts softly";
                EXPECT_NEAR(out[64 + 63], 0.5f, 1e-6f);
                EXPECT_EQ(out[255], 0.5f);
            }
            EXPECT_EQ(p->GetAvailableSampleFrameCount(), c.queuedAfter > 0 ? c.queuedAfter - 192 : 0u)
                << "the rest of the cleared audio is gone";
        }
    }

    // How many frames one read of 256 takes from the ring at each speed (the first read
    // leaves 64 frames of silence, so it reads 192).
    TEST(AudioSampleProvider, SpeedSetsWhatAReadPulls)
    {
        const struct
        {
            float speed;
            uint32_t firstPulled, secondPulled;
        } cases[] = {
            {1.0f, 192, 256}, {2.0f, 384, 512}, {0.5f, 96, 128}, {1.5f, 288, 384}, {0.0f, 0, 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.speed);
            Provider p(2, 48000, 4096);
            const std::vector<float> samples = Constant(2 * 4000, 0.5f);
            p->QueueSampleFrames(samples.data(), samples.size());
            p->SetSpeed(c.speed);
            std::vector<float> out(2 * 256);
            p->ConsumeSampleFrames(out.data(), out.size());
            EXPECT_EQ(p->GetAvailableSampleFrameCount(), 4000u - c.firstPulled);
            p->ConsumeSampleFrames(out.data(), out.size());
            EXPECT_EQ(p->GetAvailableSampleFrameCount(), 4000u - c.firstPulled - c.secondPulled);
        }
        // Speeds that make no sense are ignored.
        Provider p(1, 48000, 4096);
        const std::vector<float> samples = Constant(1000, 0.5f);
        p->QueueSampleFrames(samples.data(), samples.size());
        p->SetSpeed(-1.0f);
        p->SetSpeed(NAN);
        p->SetSpeed(INFINITY);
        std::vector<float> out(256);
        p->ConsumeSampleFrames(out.data(), out.size());
        EXPECT_EQ(p->GetAvailableSampleFrameCount(), 1000u - 192u) << "still at speed 1";
    }

    // One producer and one consumer thread: every sample the consumer reads is the one
    // queued at that place (the counters publish samples only after they are written). The
    // consumer reads only while more is queued than it asks for, so no read empties the
    // ring and only the first read is faded.
    TEST(AudioSampleProvider, AProducerAndAConsumerThreadKeepTheOrder)
    {
        constexpr uint32_t kTotal = 200000;
        constexpr uint16_t kChannels = 2;
        Provider p(kChannels, 48000, 1024);
        std::atomic<bool> failed{false};
        // Set when the consumer has read enough: the producer stops filling the ring then.
        std::atomic<bool> done{false};
        std::thread producer(
            [&]
            {
                uint32_t next = 0;
                std::vector<float> chunk;
                uint32_t size = 1;
                while (next < kTotal && !done)
                {
                    size = size * 7 % 301 + 1;
                    const uint32_t frames = std::min({size, p->GetFreeSampleFrameCount(), kTotal - next});
                    if (frames == 0)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    chunk.resize(size_t(frames) * kChannels);
                    for (uint32_t f = 0; f < frames; ++f)
                        for (uint16_t c = 0; c < kChannels; ++c)
                            chunk[size_t(f) * kChannels + c] = float(next + f) + (c == 0 ? 0.0f : 0.5f);
                    const uint32_t accepted = p->QueueSampleFrames(chunk.data(), uint32_t(frames));
                    if (accepted != frames)
                        failed = true;
                    next += accepted;
                }
            });
        uint32_t expected = 0;
        bool first = true;
        std::vector<float> out;
        uint32_t ask = 1;
        // Stops once the producer may be near its end (it could not queue more than asked).
        struct Finish
        {
            std::atomic<bool>& done;
            std::thread& producer;
            ~Finish()
            {
                done = true;
                producer.join();
            }
        } finish{done, producer};
        while (expected + 2048 < kTotal && !failed)
        {
            ask = ask * 5 % 257 + 1;
            if (p->GetAvailableSampleFrameCount() <= ask)
            {
                std::this_thread::yield();
                continue;
            }
            out.assign(size_t(ask) * kChannels, -1.0f);
            const uint32_t got = p->ConsumeSampleFrames(out.data(), out.size());
            if (first && ask <= 64)
            {
                // Silence only: the read takes nothing from the ring and reports nothing.
                ASSERT_EQ(got, 0u);
                continue;
            }
            ASSERT_EQ(got, ask);
            uint32_t from = 0;
            if (first)
            {
                // 64 frames of silence, then the faded-in start of the ring.
                first = false;
                from = std::min<uint32_t>(ask, 128);
                expected = from > 64 ? from - 64 : 0;
            }
            for (uint32_t f = from; f < got; ++f, ++expected)
            {
                ASSERT_EQ(out[size_t(f) * kChannels], float(expected)) << "frame " << expected;
                ASSERT_EQ(out[size_t(f) * kChannels + 1], float(expected) + 0.5f) << "frame " << expected;
            }
        }
        EXPECT_FALSE(failed);
    }

    TEST(SampleProviderFades, TheCurveRunsFromSilenceToFull)
    {
        const struct
        {
            float x, y;
        } cases[] = {
            {-1.0f, 0.0f},
            {0.0f, 0.0f},
            {NAN, 0.0f},
            {0.5f, 0.5f},
            {1.0f, 1.0f},
            {2.0f, 1.0f},
            {1.0f / 64.0f, float(0.5 - 0.5 * std::cos(3.14159265358979323846 / 64.0))},
        };
        for (const auto& c : cases)
            EXPECT_NEAR(Curve(c.x), c.y, 1e-6f) << c.x;
        float last = 0.0f;
        for (int i = 0; i <= 1000; ++i)
        {
            const float y = Curve(float(i) / 1000.0f);
            EXPECT_GE(y, last) << i;
            last = y;
        }
    }

    TEST(SampleProviderFades, FadesTouchOnlyTheirFramesAndEveryChannelAlike)
    {
        // Three stereo frames faded out from full to silence: 1, curve(0.5), 0 per channel.
        std::vector<float> in = {2, 4, 2, 4, 2, 4};
        std::vector<float> out(6, -1.0f);
        FadeOut(out.data(), in.data(), in.size(), 2, 1.0f, 0.0f);
        EXPECT_EQ(out, (std::vector<float>{2, 4, 1, 2, 0, 0}));
        // Less than one frame changes nothing.
        std::vector<float> untouched(1, -1.0f);
        FadeOut(untouched.data(), in.data(), 1, 2, 1.0f, 0.0f);
        EXPECT_EQ(untouched[0], -1.0f);
        // Crossfade from all-existing to all-history.
        const std::vector<float> existing = {1, 1, 1};
        const std::vector<float> history = {3, 3, 3};
        std::vector<float> mixed(3);
        Crossfade(mixed.data(), existing.data(), history.data(), 3, 1, 1.0f, 0.0f);
        EXPECT_EQ(mixed, (std::vector<float>{1, 2, 3}));
        // The tail fade of a record touches the last 64 frames only.
        FadeRecord record;
        record.channels = 1;
        std::vector<float> buffer = Constant(100, 1.0f);
        FadeOutTail(record, buffer.data(), buffer.size(), buffer.data());
        EXPECT_EQ(buffer[35], 1.0f);
        EXPECT_EQ(buffer[36], 1.0f);
        EXPECT_EQ(buffer[99], 0.0f);
        EXPECT_TRUE(record.fadeOutDone);
        FadeInHead(record, buffer.data(), buffer.size());
        EXPECT_EQ(buffer[0], 0.0f);
        EXPECT_FALSE(record.fadeOutDone);
    }

    SampleChunk Ramp(float from, size_t n)
    {
        SampleChunk v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = from + float(i);
        return v;
    }

    TEST(ChunkHistory, ReadBackCrossfadesOverTheWholeCrossfadeLength)
    {
        ChunkHistory history(1);
        SampleChunk chunk(16, 2.0f);
        history.Push(chunk);
        // count: a read as long as the fade, and one shorter, which stops part way into it.
        for (size_t count : {8u, 4u})
        {
            std::vector<float> out(count, 1.0f);
            ASSERT_TRUE(history.ReadBack(out.data(), 0, count, 8));
            for (size_t i = 0; i < count; ++i)
            {
                const float x = 1.0f - float(i) / 8.0f;
                EXPECT_FLOAT_EQ(out[i], Curve(x) * 1.0f + Curve(1.0f - x) * 2.0f) << count << " at " << i;
            }
        }
        // Past the fade the history is copied as it is.
        std::vector<float> out(12, 1.0f);
        ASSERT_TRUE(history.ReadBack(out.data(), 0, 12, 8));
        EXPECT_EQ(out[8], 2.0f);
        EXPECT_EQ(out[11], 2.0f);
    }

    TEST(ChunkHistory, ChunksLeaveOldestFirstAndReadBackSpansThem)
    {
        ChunkHistory history(1);
        for (float from : {0.0f, 10.0f, 20.0f})
        {
            SampleChunk chunk = Ramp(from, 10);
            history.Push(chunk);
            EXPECT_TRUE(chunk.empty()) << "moved in";
        }
        EXPECT_EQ(history.TotalSamples(), 30u);
        EXPECT_EQ(history.OldestSize(), 10u);
        // The samples that end `distance` before the newest end.
        const struct
        {
            size_t distance, count;
            bool ok;
            float first;
        } reads[] = {
            {0, 5, true, 25},  {0, 30, true, 0},  {5, 10, true, 15}, {25, 5, true, 0},
            {26, 5, false, 0}, {31, 1, false, 0}, {0, 0, true, 0},
        };
        for (const auto& r : reads)
        {
            std::vector<float> out(r.count + 1, -1.0f);
            EXPECT_EQ(history.ReadBack(out.data(), r.distance, r.count, 0), r.ok) << r.distance << "+" << r.count;
            if (r.ok && r.count > 0)
            {
                EXPECT_EQ(out[0], r.first);
                EXPECT_EQ(out[r.count - 1], r.first + float(r.count - 1));
                EXPECT_EQ(out[r.count], -1.0f) << "nothing past the count";
            }
        }
        EXPECT_EQ(history.PopOldest(), Ramp(0, 10));
        EXPECT_EQ(history.PopOldest(), Ramp(10, 10));
        EXPECT_EQ(history.TotalSamples(), 10u);
        SampleChunk more = Ramp(30, 4);
        history.Push(more);
        EXPECT_EQ(history.PopOldest(), Ramp(20, 10));
        EXPECT_EQ(history.PopOldest(), Ramp(30, 4));
        EXPECT_TRUE(history.PopOldest().empty());
        EXPECT_EQ(history.TotalSamples(), 0u);
    }

    // The history's chunks are held under the audio label, so the audio a provider keeps for
    // playing at another speed shows up with the rest of the audio's memory.
    TEST(ChunkHistory, ChunksAreHeldUnderTheAudioLabel)
    {
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemAudio);
        ChunkHistory history(2);
        SampleChunk chunk = Ramp(0, 4096);
        history.Push(chunk);
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemAudio) - before, int64_t(4096 * sizeof(float)));
    }
} // namespace audio_sample_provider_tests
