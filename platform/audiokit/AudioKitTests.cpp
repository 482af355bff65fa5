// The mixer seen from outside: a paced system is driven by a test clock, and a capture unit
// at the head of the master group records every mixed frame (before the output).
#include "platform/audiokit/AudioKit.h"
#include "platform/audiokit/KitState.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace ak;

    // The kit takes its clock as a plain function pointer, which can carry no state, so the time
    // it answers lives in a global. SetUp puts it back to 0 before a system exists.
    std::atomic<double> g_TestSeconds{0.0};
    double TestClock()
    {
        return g_TestSeconds.load();
    }

    // Filled by CaptureRead on whichever thread mixes and read by the test's thread, so both sides
    // take `lock`. It keeps growing until a test clears `frames`, which several do to make index 0
    // the first frame of the case at hand.
    struct Captured
    {
        std::mutex lock;
        // Interleaved: one mixed frame adds `channels` floats, so in stereo frame 10 is at indexes
        // 20 and 21.
        std::vector<float> frames;
        // Stays 0 until the first block is recorded. Left() steps by it, which works because
        // `frames` is empty for just as long and its loop does not start.
        int channels = 0;
    };

    // Finds its Captured through the unit's user data, so several units can record separately with
    // the same function; the idle test gives it a recorder of its own. The input is also copied to
    // the output, so what lies behind the unit hears the mix unchanged. That copy takes
    // `outChannels` samples per frame from `in`, so it needs an input as wide as the output.
    Result CaptureRead(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
    {
        void* user = nullptr;
        state->instance->getUserData(&user);
        Captured* c = static_cast<Captured*>(user);
        std::lock_guard<std::mutex> guard(c->lock);
        c->channels = inChannels;
        c->frames.insert(c->frames.end(), in, in + size_t(length) * size_t(inChannels));
        std::memcpy(out, in, sizeof(float) * size_t(length) * size_t(outChannels));
        return kOK;
    }

    // Bytes of a WAV file made with libsndfile from interleaved samples.
    std::vector<uint8_t> MakeFile(const std::vector<float>& samples, int channels, int rate, int format)
    {
        // mkstemp replaces the X's in place, so the name has to be a writable array. The
        // descriptor only serves to reserve a unique name and is closed at once, because
        // libsndfile opens the file by its path.
        char path[] = "/tmp/akfileXXXXXX";
        const int fd = mkstemp(path);
        close(fd);
        SF_INFO info = {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* f = sf_open(path, SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        // A gtest ASSERT cannot be used in a function that returns a value. The failure is
        // recorded above and the caller goes on with an empty vector.
        if (f == nullptr)
            return {};
        // The call counts frames, not samples: 6,000 interleaved samples in two channels are
        // written as 3,000 frames.
        sf_writef_float(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
        sf_close(f);
        std::vector<uint8_t> bytes;
        FILE* in = std::fopen(path, "rb");
        int ch;
        while ((ch = std::fgetc(in)) != EOF)
            bytes.push_back(uint8_t(ch));
        std::fclose(in);
        unlink(path);
        return bytes;
    }

    // A sawtooth that repeats after 200 samples, counted across the channels, from -100 to 99
    // steps. With a step of 1/128 it runs from -0.78125 to 0.7734375 and so stays inside full
    // scale. In stereo, the left channel gets the even steps and the right channel the odd ones.
    std::vector<float> Ramp(size_t frames, int channels, float step)
    {
        std::vector<float> v(frames * size_t(channels));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = float(int(i % 200) - 100) * step;
        return v;
    }

    // Gives each test a created but not yet initialised system, with the null output selected and
    // the test clock installed. Start() is a separate step so that a test can first choose another
    // output, and MixTo() then moves time on by hand. Tests that need a fresh system replace
    // `system` themselves, and TearDown releases whichever one is there last.
    class AudioKit : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Clock and output are set before the system is created, so nothing of a previous
            // test's time or output is picked up.
            g_TestSeconds = 0.0;
            SetPacingClock(&TestClock);
            SetHostOutput(HostOutput{HostOutputKind::Null, ""});
            ASSERT_EQ(System_Create(&system), kOK);
        }
        void TearDown() override
        {
            // `system` is null when the creation in SetUp failed. The release comes before the
            // test clock is taken away, so the system does not outlive the clock it was paced by.
            if (system != nullptr)
                system->release();
            SetPacingClock(nullptr);
        }

        // Sets the number of audible voices before init, which takes the size of the voice pool.
        // It then puts the capture unit at the head of the master group, where it records the sum
        // of everything routed through that group. The unit has no idle callback, so blocks are
        // recorded even when nothing plays.
        void Start(int realVoices = 32, int maxVoices = 64)
        {
            ASSERT_EQ(system->setSoftwareChannels(realVoices), kOK);
            ASSERT_EQ(system->init(maxVoices, 0, nullptr), kOK);
            ChannelGroup* master = nullptr;
            ASSERT_EQ(system->getMasterChannelGroup(&master), kOK);
            DSPDescription d;
            std::snprintf(d.name, sizeof(d.name), "Capture");
            d.read = &CaptureRead;
            d.userData = &captured;
            ASSERT_EQ(system->createDSP(&d, &capture), kOK);
            ASSERT_EQ(master->addDSP(capture, nullptr), kOK);
        }

        // Moves the test clock to `frames` mixed frames and updates.
        void MixTo(uint64_t frames)
        {
            // `frames` is a position counted from clock zero, not an increment: MixTo(1024)
            // followed by MixTo(2048) mixes 1,024 frames twice. Tests that mix in steps therefore
            // keep a running total, and one that makes a new system sets the clock back to 0.
            g_TestSeconds = double(frames) / 48000.0;
            ASSERT_EQ(system->update(), kOK);
        }

        // In memory mode the name argument carries the bytes themselves, and `length` says how
        // many there are. The result is null when the creation failed, so a caller that goes on to
        // use it should check it first.
        Sound* MemorySound(const std::vector<uint8_t>& bytes, Mode mode = kModeDefault)
        {
            CreateSoundExInfo info;
            info.cbSize = sizeof(info);
            info.length = unsigned(bytes.size());
            Sound* sound = nullptr;
            EXPECT_EQ(
                system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | kModeOpenMemory, &info, &sound),
                kOK);
            return sound;
        }

        // A float user sample of constant `value` (mono, 48 kHz).
        Sound* ConstantSample(float value, unsigned frames)
        {
            // `cbSize` has to hold the size of the structure; a wrong size is refused as an
            // invalid parameter, as SoundBytesOutsideTheLimitsAreFormatErrors checks.
            CreateSoundExInfo info;
            info.cbSize = sizeof(info);
            info.numChannels = 1;
            info.defaultFrequency = 48000;
            info.format = SoundFormat::PCMFloat;
            // The length is in bytes, four for each mono float frame: 100 frames make 400.
            info.length = frames * 4;
            Sound* sound = nullptr;
            EXPECT_EQ(
                system->createSound(nullptr, kModeOpenUser | kModeCreateSample | kMode2D | kModeLoopOff, &info, &sound),
                kOK);
            void *p1, *p2;
            unsigned l1, l2;
            // A range that starts at 0 and covers the whole sample does not wrap, so the first
            // part holds it all and the second part needs no filling.
            EXPECT_EQ(sound->lock(0, frames * 4, &p1, &p2, &l1, &l2), kOK);
            for (unsigned i = 0; i < l1 / 4; ++i)
                static_cast<float*>(p1)[i] = value;
            sound->unlock(p1, p2, l1, l2);
            return sound;
        }

        // Takes `captured.lock` itself, so it must not be called with that lock held: the mutex is
        // not recursive. It returns everything recorded since the last clear, not just the latest
        // block.
        std::vector<float> Left()
        {
            std::lock_guard<std::mutex> guard(captured.lock);
            std::vector<float> left;
            for (size_t i = 0; i < captured.frames.size(); i += size_t(captured.channels))
                left.push_back(captured.frames[i]);
            return left;
        }

        System* system = nullptr;
        DSP* capture = nullptr;
        // The capture unit points at this member through its user data. TearDown releases the
        // system before the fixture's members are destroyed, so the pointer stays valid for as
        // long as the unit can run.
        Captured captured;
    };

    TEST_F(AudioKit, PacedOutputMixesExactlyTheFramesOfTheHostClock)
    {
        Start();
        unsigned hi = 0, lo = 0;
        // 30 frames a second at 48 kHz: 1600 frames each, in blocks of at most 1024.
        for (uint64_t frame = 1; frame <= 60; ++frame)
        {
            // Computed afresh from the frame number instead of adding 1/30 each time, so rounding
            // errors do not pile up over the sixty steps.
            g_TestSeconds = double(frame) / 30.0;
            ASSERT_EQ(system->update(), kOK);
            // The clock comes as two 32-bit halves. In the check below the shift binds tighter
            // than the bitwise or, so the high half is moved up before the low half joins it.
            ASSERT_EQ(system->getDSPClock(&hi, &lo), kOK);
            ASSERT_EQ((uint64_t(hi) << 32 | lo), frame * 1600) << "frame " << frame;
        }
        // 60 updates of 1,600 frames. Comparing the recorded length as well shows that the frames
        // were really mixed and that the clock did not merely move.
        EXPECT_EQ(Left().size(), 96000u);
    }

    // A unit callback that updates the kit (as a script filter reaching code that updates it
    // would) is inside the block being mixed. That update mixes nothing and delivers no end:
    // the block in progress is mixed once, and ends reach the thread that updates. A paced
    // output mixes on that thread itself (so such an update must not mix a block inside the
    // block); a device output mixes on the mixer thread.
    TEST_F(AudioKit, AnUpdateFromInsideTheMixLeavesTheBlockAndTheEndsToTheOuterUpdate)
    {
        // What the nested updates answered and the threads they ran on. It has a lock because with
        // the device output the callback fills it on the mixer thread while this test runs on its
        // own.
        struct Reentry
        {
            System* system = nullptr;
            std::mutex lock;
            std::vector<Result> results;
            std::vector<std::thread::id> threads;
        };
        struct Case
        {
            const char* name;
            HostOutput output;
            bool mixesOnTheCaller;
        };
        // ALSA's "null" device discards what it is given, so the second case exercises the mixer
        // thread without a sound card.
        const Case cases[] = {
            {"null output", HostOutput{HostOutputKind::Null, ""}, true},
            {"ALSA null device", HostOutput{HostOutputKind::Alsa, "null"}, false},
        };
        // Static because the channel callback below is a lambda without captures, passed as a
        // plain function pointer.
        static std::atomic<int> s_Ends{0};
        static std::thread::id s_EndThread;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The output is chosen before init, so each case needs a system of its own. The first
            // pass releases the one SetUp made, and TearDown releases the last.
            system->release();
            ASSERT_EQ(System_Create(&system), kOK);
            g_TestSeconds = 0.0;
            SetHostOutput(c.output);
            Start();
            Reentry reentry;
            reentry.system = system;
            DSPDescription d;
            std::snprintf(d.name, sizeof(d.name), "Reentry");
            d.read = [](DSPState* state, float* in, float* out, unsigned int length, int, int outChannels)
            {
                void* user = nullptr;
                state->instance->getUserData(&user);
                Reentry& r = *static_cast<Reentry*>(user);
                // Called before the guard is taken, so no lock of the test is held while the kit
                // runs.
                const Result nested = r.system->update();
                std::lock_guard<std::mutex> guard(r.lock);
                r.results.push_back(nested);
                r.threads.push_back(std::this_thread::get_id());
                std::memcpy(out, in, sizeof(float) * size_t(length) * size_t(outChannels));
                return kOK;
            };
            d.userData = &reentry;
            DSP* unit = nullptr;
            ASSERT_EQ(system->createDSP(&d, &unit), kOK);
            ChannelGroup* master = nullptr;
            ASSERT_EQ(system->getMasterChannelGroup(&master), kOK);
            ASSERT_EQ(master->addDSP(unit, nullptr), kOK);

            s_Ends = 0;
            Sound* sound = ConstantSample(0.5f, 3000);
            Channel* channel = nullptr;
            ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);
            ASSERT_EQ(channel->setCallback(
                          [](Channel*, ChannelCallbackType type, void*, void*)
                          {
                              if (type == ChannelCallbackType::End)
                              {
                                  // The thread is stored before the count goes up. Whoever sees
                                  // the new count through the atomic therefore also sees the
                                  // matching thread.
                                  s_EndThread = std::this_thread::get_id();
                                  ++s_Ends;
                              }
                              return kOK;
                          }),
                      kOK);
            if (c.mixesOnTheCaller)
            {
                // Each step is 1,600 frames, mixed as 1,024 and 576, so the unit runs and
                // re-enters the kit more than once in an update.
                for (uint64_t frames : {1600u, 3200u, 4800u})
                    MixTo(frames);
                unsigned hi = 0, lo = 0;
                ASSERT_EQ(system->getDSPClock(&hi, &lo), kOK);
                // Had a nested update mixed a block of its own, the clock and the recording would
                // disagree with the 4,800 frames asked for.
                EXPECT_EQ((uint64_t(hi) << 32 | lo), 4800u);
                const std::vector<float> left = Left();
                // This counts on the null case coming first, because `captured` is not cleared
                // between the cases. The sound's 3,000 frames are followed by 1,800 of silence,
                // 4,800 together.
                ASSERT_EQ(left.size(), 4800u);
                EXPECT_EQ(std::count(left.begin(), left.begin() + 3000, 0.5f), 3000);
                EXPECT_EQ(std::count(left.begin() + 3000, left.end(), 0.0f), 1800);
            }
            else
            {
                // Until the end arrives (the mixer thread mixes on its own).
                for (int i = 0; i < 100000 && s_Ends == 0; ++i)
                {
                    // Ends are delivered by update, so waiting without calling it would not
                    // finish. The loop gives up after 100,000 rounds of at least 100 microseconds,
                    // roughly ten seconds of sleep.
                    ASSERT_EQ(system->update(), kOK);
                    if (s_Ends == 0)
                        usleep(100);
                }
            }
            EXPECT_EQ(s_Ends, 1);
            EXPECT_EQ(s_EndThread, std::this_thread::get_id());
            // The close comes before the lock is taken. It ends the mixer thread's use of
            // `reentry`, which is a local of this pass, and the thread could otherwise be waiting
            // in the callback for a lock held here.
            ASSERT_EQ(system->close(), kOK);
            std::lock_guard<std::mutex> guard(reentry.lock);
            // An empty list would let both checks below succeed without a single nested update
            // having run, since all_of answers true for an empty range.
            ASSERT_FALSE(reentry.results.empty());
            EXPECT_EQ(std::count(reentry.results.begin(), reentry.results.end(), kOK), long(reentry.results.size()));
            const bool onCaller = std::all_of(reentry.threads.begin(), reentry.threads.end(),
                                              [](std::thread::id t) { return t == std::this_thread::get_id(); });
            EXPECT_EQ(onCaller, c.mixesOnTheCaller);
        }
    }

    // Same-width mixing runs four samples at a time: every sample must come out with the bits
    // of the one-at-a-time sum, the tail after the last whole four and overlapping ranges
    // included (signed zeros, subnormals and infinities among the values). A NaN stays a NaN;
    // which of two NaNs a sum keeps is the compiler's choice of operand order, in either form.
    TEST(AudioKitMixing, AddingSameWidthChannelsKeepsTheBitsOfTheSampleBySampleSum)
    {
        // There are 17 values, and the strides 7 and 5 used below share no factor with 17, so a
        // long enough run meets every one of them. The storage begins with entries 3, 10 and 0 and
        // the source with 1, 6 and 11. A list of 20 or 21 values would leave some unused by one of
        // the strides.
        const float values[] = {0.0f,    -0.0f,           1.0f,      -1.0f,  0.5f,     1e-40f,
                                -1e-40f, 1e38f,           -3e38f,    0.333f, INFINITY, -INFINITY,
                                NAN,     1.17549435e-38f, -2.5e-39f, 7.0f,   -0.25f};
        const size_t kinds = sizeof(values) / sizeof(values[0]);
        // Compares representations, because `==` would take 0.0 and -0.0 for equal.
        auto bitsOf = [](float f)
        {
            uint32_t b = 0;
            std::memcpy(&b, &f, sizeof(b));
            return b;
        };
        struct Case
        {
            unsigned frames;
            int channels;
            float gain;
            // Where the source starts in the destination's storage (-1: a storage of its own).
            int overlap;
        };
        // The sizes cover runs shorter than four samples (1 and 3), exactly four, and some with a
        // remainder: 1,027 stereo frames are 2,054 samples, 513 fours and two over. The
        // overlapping cases run from the same start through distances shorter than a group of four
        // (1 and 3) to one longer than it (5).
        const Case cases[] = {
            {1, 1, 1.0f, -1},      {3, 1, 0.5f, -1},       {4, 1, -1.0f, -1}, {5, 1, 1e-40f, -1}, {1024, 2, 1.0f, -1},
            {1027, 2, -0.75f, -1}, {576, 2, INFINITY, -1}, {33, 2, NAN, -1},  {17, 1, 3e38f, -1}, {64, 2, 0.5f, 0},
            {64, 2, 0.5f, 1},      {64, 2, -2.0f, 3},      {40, 1, 1.0f, 5},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << c.frames << " frames x" << c.channels << " gain " << c.gain << " overlap " << c.overlap);
            const size_t n = size_t(c.frames) * size_t(c.channels);
            // For a positive overlap the source starts at the beginning of the storage and the
            // destination that many samples later. With an overlap of 1 and a gain of 0.5, the
            // second sum reads the result of the first, so loading four source samples ahead would
            // give other values.
            const size_t extra = c.overlap > 0 ? size_t(c.overlap) : 0;
            std::vector<float> storage(n + extra), source(n);
            for (size_t i = 0; i < storage.size(); ++i)
                storage[i] = values[(i * 7 + 3) % kinds];
            for (size_t i = 0; i < n; ++i)
                source[i] = values[(i * 5 + 1) % kinds];
            // Copied before AddChannels changes the storage. The reference loop gets its source
            // pointer into this copy, so where the ranges overlap it reads its own earlier
            // results, just as the function under test has to.
            std::vector<float> expected = storage;
            float* dst = storage.data() + extra;
            const float* src = c.overlap >= 0 ? storage.data() + (extra - size_t(c.overlap)) : source.data();
            float* expectedDst = expected.data() + extra;
            const float* expectedSrc = c.overlap >= 0 ? expected.data() + (extra - size_t(c.overlap)) : source.data();
            for (size_t i = 0; i < n; ++i)
                expectedDst[i] += expectedSrc[i] * c.gain;
            AddChannels(dst, c.channels, src, c.channels, c.frames, c.gain);
            // Walks the whole storage, including the samples in front of the destination, which
            // must come out untouched.
            for (size_t i = 0; i < storage.size(); ++i)
            {
                // NaNs are compared by kind only, since the bits of the one that survives are not
                // fixed.
                if (std::isnan(expected[i]))
                {
                    ASSERT_TRUE(std::isnan(storage[i])) << "sample " << i;
                }
                else
                {
                    ASSERT_EQ(bitsOf(storage[i]), bitsOf(expected[i])) << "sample " << i;
                }
            }
        }
    }

    TEST_F(AudioKit, DelayedStartsAreSampleExact)
    {
        Start();
        Sound* sound = ConstantSample(1.0f, 48000);
        struct Case
        {
            // Frames from the clock position at which the case begins, not from clock zero.
            uint64_t start;
        };
        // Inside a block, on a block boundary, and after two blocks.
        for (Case c : {Case{700}, Case{1024}, Case{2500}})
        {
            {
                // Emptied so that index 0 of the recording is the frame at `now`; the index of the
                // first sound is then the delay itself.
                std::lock_guard<std::mutex> guard(captured.lock);
                captured.frames.clear();
            }
            unsigned hi, lo;
            system->getDSPClock(&hi, &lo);
            const uint64_t now = uint64_t(hi) << 32 | lo;
            Channel* channel = nullptr;
            // Started paused, so the delay is in place before the voice can be mixed.
            ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
            // The start is an absolute clock value split into two 32-bit halves. In the second
            // case `now` is 4000, so the voice is told to start at 5024.
            ASSERT_EQ(
                channel->setDelay(DelayType::DSPClockStart, unsigned((now + c.start) >> 32), unsigned(now + c.start)),
                kOK);
            ASSERT_EQ(channel->setPaused(false), kOK);
            // 4,000 frames are mixed as three blocks of 1,024 and one of 928. The starts fall
            // inside the first block, on the first frame of the second, and inside the third,
            // which begins at 2048.
            MixTo(now + 4000);
            std::vector<float> left = Left();
            ASSERT_EQ(left.size(), 4000u);
            // Counts the silent frames in front of the sound. One frame early or late changes the
            // count, so the start is checked to the exact sample.
            size_t first = 0;
            while (first < left.size() && left[first] == 0.0f)
                ++first;
            EXPECT_EQ(first, c.start) << "start " << c.start;
            EXPECT_FLOAT_EQ(left[first], 1.0f);
            channel->stop();
            // The clock has not moved since the last MixTo, so this update adds no frames before
            // the next case reads `now`.
            system->update();
        }
    }

    TEST_F(AudioKit, EndedVoicesCallBackOnceInUpdateThenAnswerInvalidHandle)
    {
        Start();
        static int s_Ends = 0;
        // The initialiser of a static runs once per process, so the count is set back by hand for
        // a test that is run repeatedly.
        s_Ends = 0;
        Sound* sound = ConstantSample(0.5f, 100);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);
        ASSERT_EQ(channel->setCallback(
                      [](Channel*, ChannelCallbackType type, void*, void*)
                      {
                          if (type == ChannelCallbackType::End)
                              ++s_Ends;
                          return kOK;
                      }),
                  kOK);
        // The sound lasts 100 frames and ends well inside this block. One update therefore has to
        // mix the end, deliver the callback and give the voice back.
        MixTo(1024);
        EXPECT_EQ(s_Ends, 1);
        bool playing = true;
        EXPECT_EQ(channel->isPlaying(&playing), kErrInvalidHandle);
        // 100 frames at 0.5, then silence.
        std::vector<float> left = Left();
        EXPECT_FLOAT_EQ(left[99], 0.5f);
        EXPECT_FLOAT_EQ(left[100], 0.0f);
        // A further update must not report the same end again.
        MixTo(2048);
        EXPECT_EQ(s_Ends, 1);
    }

    // A handle is the object's address: once released, every call answers kErrInvalidHandle
    // without reading what the address held (the sanitizer build shows a read of freed memory).
    TEST_F(AudioKit, CallsOnReleasedHandlesAnswerInvalidHandleWithoutReadingThem)
    {
        Start();
        DSP* unit = nullptr;
        // Two units, so that a connection exists between them. `other` is kept until the end, to
        // show that closing the system invalidates handles which were not released one by one.
        ASSERT_EQ(system->createDSPByType(DSPType::Lowpass, &unit), kOK);
        DSP* other = nullptr;
        ASSERT_EQ(system->createDSPByType(DSPType::Lowpass, &other), kOK);
        DSPConnection* connection = nullptr;
        ASSERT_EQ(other->addInput(unit, &connection), kOK);
        ChannelGroup* group = nullptr;
        ASSERT_EQ(system->createChannelGroup("stale", &group), kOK);
        Reverb* reverb = nullptr;
        ASSERT_EQ(system->createReverb(&reverb), kOK);
        Sound* sound = ConstantSample(0.25f, 64);

        // Type-erased with `void*` and lambdas without captures, so that handles of unrelated
        // types can go through the same loop.
        struct Case
        {
            const char* what;
            Result (*release)(void*);
            Result (*call)(void*);
            void* handle;
        };
        const Case cases[] = {
            {"connection", [](void* h) { return static_cast<DSPConnection*>(h)->setMix(0.5f); },
             [](void* h)
             {
                 float mix = 0.0f;
                 return static_cast<DSPConnection*>(h)->getMix(&mix);
             },
             connection},
            {"unit", [](void* h) { return static_cast<DSP*>(h)->release(); },
             [](void* h)
             {
                 int count = 0;
                 return static_cast<DSP*>(h)->getNumInputs(&count);
             },
             unit},
            {"group", [](void* h) { return static_cast<ChannelGroup*>(h)->release(); },
             [](void* h) { return static_cast<ChannelGroup*>(h)->setVolume(0.5f); }, group},
            {"reverb", [](void* h) { return static_cast<Reverb*>(h)->release(); },
             [](void* h) { return static_cast<Reverb*>(h)->setActive(false); }, reverb},
            {"sound", [](void* h) { return static_cast<Sound*>(h)->release(); },
             [](void* h)
             {
                 Mode mode = 0;
                 return static_cast<Sound*>(h)->getMode(&mode);
             },
             sound},
        };
        for (const Case& c : cases)
        {
            // A connection goes when its units part.
            const bool isConnection = std::strcmp(c.what, "connection") == 0;
            // The connection ends when its two units are disconnected, so its case has to come
            // before the one that releases `unit`.
            ASSERT_EQ(isConnection ? other->disconnectFrom(unit) : c.release(c.handle), kOK) << c.what;
            EXPECT_EQ(c.call(c.handle), kErrInvalidHandle) << c.what;
            if (!isConnection)
            {
                // Releasing twice must be refused like any other call, not free the object again.
                EXPECT_EQ(c.release(c.handle), kErrInvalidHandle) << c.what << " released twice";
            }
        }
        // Lock and unlock take more arguments than the table's functions do, so they are tried
        // here. The sound was released by the table's last case.
        void *p1 = nullptr, *p2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        EXPECT_EQ(sound->lock(0, 4, &p1, &p2, &l1, &l2), kErrInvalidHandle);
        EXPECT_EQ(sound->unlock(p1, p2, l1, l2), kErrInvalidHandle);

        // A voice lives in the system's pool, which goes with the system's close.
        Sound* playing = ConstantSample(0.25f, 4800);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, playing, false, &channel), kOK);
        // The system is closed with the voice still playing, so the handle goes stale through the
        // close and not through an end or a stop.
        ASSERT_EQ(system->close(), kOK);
        bool isPlaying = true;
        EXPECT_EQ(channel->isPlaying(&isPlaying), kErrInvalidHandle);
        EXPECT_EQ(other->release(), kErrInvalidHandle);
    }

    // Voices' handles are the slots of their system's pool: every slot answers, each system for
    // its own; an address inside a voice is no handle; a close ends only that system's voices.
    TEST_F(AudioKit, VoiceHandlesAreTheSlotsOfTheirSystemsPool)
    {
        // A pool of eight voices, all of which may be audible, so that the loop below can fill
        // every slot.
        Start(8, 8);
        System* second = nullptr;
        ASSERT_EQ(System_Create(&second), kOK);
        ASSERT_EQ(second->init(4, 0, nullptr), kOK);
        // ConstantSample makes its sound on the fixture's `system`. The two pointers are swapped
        // for that one call so that the sound belongs to the second system, and swapped back at
        // once because the rest of the test and TearDown use the first.
        std::swap(system, second);
        Sound* theirs = ConstantSample(0.25f, 48000);
        std::swap(system, second);
        Channel* other = nullptr;
        ASSERT_EQ(second->playSound(-1, theirs, false, &other), kOK);

        Sound* sound = ConstantSample(0.25f, 48000);
        std::vector<Channel*> voices;
        for (int i = 0; i < 8; ++i)
        {
            Channel* channel = nullptr;
            ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK) << i;
            voices.push_back(channel);
        }
        // Answers false both for a refused handle and for a voice that is not playing, so a true
        // result shows that the handle is valid and its voice is running.
        const auto playing = [](Channel* channel)
        {
            bool on = false;
            return channel->isPlaying(&on) == kOK && on;
        };
        for (size_t i = 0; i < voices.size(); ++i)
            EXPECT_TRUE(playing(voices[i])) << "slot " << i;
        EXPECT_TRUE(playing(other)) << "the second system's voice";
        bool on = false;
        // One pointer's width into a live voice is still the pool's memory but not the start of a
        // slot. Checking that an address falls within the pool would not be enough; it also has to
        // land on a slot boundary.
        EXPECT_EQ(reinterpret_cast<Channel*>(reinterpret_cast<char*>(voices[0]) + sizeof(void*))->isPlaying(&on),
                  kErrInvalidHandle)
            << "an address inside a voice";

        ASSERT_EQ(second->close(), kOK);
        EXPECT_EQ(other->isPlaying(&on), kErrInvalidHandle) << "the closed system's voice";
        for (size_t i = 0; i < voices.size(); ++i)
            EXPECT_TRUE(playing(voices[i])) << "slot " << i << " after the other system's close";
        // The fixture releases the first system only, so the second is released here.
        ASSERT_EQ(second->release(), kOK);
    }

    // Voices are built as they are first taken: the slots never used first, in slot order,
    // then the voices given back, oldest first (one queue of every slot that freed voices
    // join at the end); a slot not built yet is no handle.
    TEST_F(AudioKit, VoicesAreBuiltWhenFirstTakenInTheOrderOfOneQueueOfEverySlot)
    {
        Start(4, 4);
        // Looks behind the public interface at the pool itself, because the order in which voices
        // are built cannot be seen from the handles alone. The reference is good for as long as
        // the system is.
        const VoiceSlots& slots = static_cast<SystemState*>(system)->channelBlock;
        EXPECT_EQ(slots.BuiltCount(), 0u);
        // Handles are turned into slot numbers by their distance from the first slot in bytes,
        // divided by the size of one voice. `handleOf` goes the other way and can therefore name a
        // slot that has not been built yet.
        const auto* first = reinterpret_cast<const unsigned char*>(slots.First());
        const auto slotOf = [&](Channel* channel)
        { return size_t(reinterpret_cast<const unsigned char*>(channel) - first) / sizeof(ChannelState); };
        const auto handleOf = [&](size_t slot)
        { return reinterpret_cast<Channel*>(const_cast<unsigned char*>(first) + slot * sizeof(ChannelState)); };
        bool on = false;
        EXPECT_EQ(handleOf(0)->isPlaying(&on), kErrInvalidHandle) << "a slot not built yet";

        Sound* sound = ConstantSample(0.25f, 48000);
        std::vector<Channel*> bySlot(4, nullptr);
        uint64_t frames = 0;
        struct Step
        {
            int stopSlot; // -1: play one more voice
            int slot;     // the slot the play takes; -1: none is left
            size_t built; // voices built afterwards
        };
        // The queue starts as 0, 1, 2, 3. Two plays take 0 and 1, and stopping 0 puts it behind
        // the slots still waiting: 2, 3, 0. The next plays take 2 and 3, and the one after that
        // reuses 0, so the built count stays at 4. With all four voices taken, the last play is
        // refused.
        const Step steps[] = {
            {-1, 0, 1}, {-1, 1, 2}, {0, -1, 2}, {-1, 2, 3}, {-1, 3, 4}, {-1, 0, 4}, {-1, -1, 4},
        };
        for (const Step& step : steps)
        {
            if (step.stopSlot >= 0)
            {
                ASSERT_EQ(bySlot[size_t(step.stopSlot)]->stop(), kOK);
                // The stop is followed by an update that mixes 256 frames; by the time it returns,
                // the old handle has to be refused and the slot ready to be taken again.
                MixTo(frames += 256);
                EXPECT_EQ(handleOf(size_t(step.stopSlot))->isPlaying(&on), kErrInvalidHandle);
            }
            else
            {
                Channel* channel = nullptr;
                const Result r = system->playSound(-1, sound, false, &channel);
                if (step.slot < 0)
                    EXPECT_EQ(r, kErrChannelAlloc);
                else
                {
                    ASSERT_EQ(r, kOK);
                    EXPECT_EQ(slotOf(channel), size_t(step.slot));
                    bySlot[size_t(step.slot)] = channel;
                    EXPECT_EQ(channel->isPlaying(&on), kOK);
                }
            }
            // Checked after each step, so a voice built too early or built a second time shows up
            // at the step that did it.
            EXPECT_EQ(slots.BuiltCount(), step.built);
        }
    }

    TEST_F(AudioKit, VoicesMixAtTheirGainsAndGroupsScaleThem)
    {
        Start();
        Sound* sound = ConstantSample(0.8f, 48000);
        ChannelGroup* group = nullptr;
        ASSERT_EQ(system->createChannelGroup("G", &group), kOK);
        struct Case
        {
            float volume, pan, groupVolume;
            bool groupMute;
            float left, right;
        };
        // The sound is at 0.8. Pan lowers the side it turns away from and leaves the other at full
        // level: -0.5 keeps 0.8 on the left and gives 0.8 × 0.5 = 0.4 on the right, and 1.0
        // silences the left. The group's volume multiplies both sides, 0.8 × 0.25 = 0.2, and its
        // mute silences them.
        const Case cases[] = {
            {1.0f, 0.0f, 1.0f, false, 0.8f, 0.8f},  {0.5f, 0.0f, 1.0f, false, 0.4f, 0.4f},
            {1.0f, 1.0f, 1.0f, false, 0.0f, 0.8f},  {1.0f, -0.5f, 1.0f, false, 0.8f, 0.4f},
            {1.0f, 0.0f, 0.25f, false, 0.2f, 0.2f}, {1.0f, 0.0f, 1.0f, true, 0.0f, 0.0f},
        };
        uint64_t at = 0;
        for (const Case& c : cases)
        {
            Channel* channel = nullptr;
            // Started paused, so that the first mixed frame already has the group, volume and pan
            // of the case.
            ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
            channel->setChannelGroup(group);
            channel->setVolume(c.volume);
            channel->setPan(c.pan);
            group->setVolume(c.groupVolume);
            group->setMute(c.groupMute);
            channel->setPaused(false);
            {
                std::lock_guard<std::mutex> guard(captured.lock);
                captured.frames.clear();
            }
            // MixTo takes an absolute position, so the total is carried from case to case.
            at += 512;
            MixTo(at);
            {
                // Not held across kit calls: the mixer holds the kit while it records.
                std::lock_guard<std::mutex> guard(captured.lock);
                // Fatal, because the next lines read the left and right samples of the first
                // frame.
                ASSERT_GE(captured.frames.size(), 2u);
                EXPECT_NEAR(captured.frames[0], c.left, 1e-6) << c.volume << " " << c.pan;
                EXPECT_NEAR(captured.frames[1], c.right, 1e-6) << c.volume << " " << c.pan;
            }
            // Stopped so that the next case hears a single voice and not a sum.
            channel->stop();
        }
    }

    TEST_F(AudioKit, BypassedAndInactiveUnitsAndTheLowpass)
    {
        Start();
        Sound* sound = ConstantSample(1.0f, 48000);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);
        DSP* lowpass = nullptr;
        ASSERT_EQ(system->createDSPByType(DSPType::Lowpass, &lowpass), kOK);
        DSP* other = nullptr;
        // A built-in type without an implementation answers that it is unsupported, which is a
        // different answer from the one for a bad parameter.
        EXPECT_EQ(system->createDSPByType(DSPType::Echo, &other), kErrUnsupported);
        ASSERT_EQ(channel->addDSP(lowpass, nullptr), kOK);
        ASSERT_EQ(lowpass->setParameter(kLowpassCutoff, 100.0f), kOK);
        // A step through a 100 Hz low-pass rises slowly.
        MixTo(48);
        std::vector<float> left = Left();
        EXPECT_LT(left[10], 0.1f);
        // A bypassed unit hands its input on, so the constant 1.0 comes out unfiltered. An
        // inactive unit, tried further down, passes nothing, and the voice behind it falls silent.
        ASSERT_EQ(lowpass->setBypass(true), kOK);
        MixTo(96);
        EXPECT_FLOAT_EQ(Left().back(), 1.0f);
        // The bypass is taken off first, so that the silence that follows comes from the inactive
        // state alone.
        ASSERT_EQ(lowpass->setBypass(false), kOK);
        ASSERT_EQ(lowpass->setActive(false), kOK);
        MixTo(144);
        EXPECT_FLOAT_EQ(Left().back(), 0.0f);
    }

    // A block whose units hold only +0.0 writes and adds nothing that is already zero. What a
    // callback writes, into its output or its input, must still reach the mix or be cleared
    // before the next block, at every block length. The unit sits on a group with nothing
    // else playing, so every frame it gets and every frame it leaves unwritten is +0.0.
    TEST_F(AudioKit, UnitsOverSilenceGiveWhatTheyWroteAndSeeZerosBitForBit)
    {
        // One mixed block and what the unit's callback does during it.
        struct Block
        {
            // At most 1,024, the largest block, so that each MixTo below makes exactly one
            // callback call and block `k` of the script stays in step with call `k`.
            unsigned frames;
            // What the callback writes over its whole output and input (NaN: nothing).
            float out;
            // NaN is the marker for "nothing" because both zeros are values that a case may need
            // to write; one of the cases writes -0.0.
            float in;
            bool fails;
            // Whether `out` goes into one float of the output only (this one) instead.
            int click = -1;
        };
        struct Script
        {
            const std::vector<Block>* blocks = nullptr;
            size_t call = 0;
            std::vector<std::vector<float>> seen;
        };
        // Each case gets its own group, unit and script, so nothing that one case wrote can hide
        // in the buffers of the next one's unit.
        struct Case
        {
            const char* name;
            std::vector<Block> blocks;
        };
        const float none = std::nanf("");
        const Case cases[] = {
            {"a tone in the first block only",
             {{1024, 0.25f, none, false}, {1024, none, none, false}, {512, none, none, false}}},
            // The shorter block clears only its own frames; the longer one after it must find
            // the rest cleared too.
            {"a tone, then shorter and longer silent blocks",
             {{1024, 0.25f, none, false},
              {576, none, none, false},
              {1024, none, none, false},
              {100, none, none, false},
              {1024, 0.5f, none, false},
              {1024, none, none, false}}},
            {"writing into its input",
             {{1024, none, 0.5f, false}, {576, none, 0.5f, false}, {1024, none, none, false}}},
            // A failed callback passes its input on, as the callback left it.
            {"failing after writing into its input",
             {{1024, none, none, true}, {576, none, 0.75f, true}, {1024, none, none, true}, {1024, none, none, false}}},
            // Added into the next unit's zeros, -0.0 comes out as +0.0.
            {"a tone of -0.0", {{1024, -0.0f, none, false}, {1024, none, none, false}}},
            // One sample in a block of silence is heard wherever it falls.
            {"single clicks",
             {{1024, 0.5f, none, false, 2047},
              {1024, none, none, false},
              {1024, 0.5f, none, false, 28},
              {101, 0.5f, none, false, 201},
              {101, 0.5f, none, false, 198},
              {1024, none, none, false}}},
        };
        const auto read = [](DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                             int outChannels) -> Result
        {
            void* user = nullptr;
            state->instance->getUserData(&user);
            Script& script = *static_cast<Script*>(user);
            // The index is held at the last block, so a surplus call does not read past the
            // script. It would still be noticed, because `seen` would then hold more entries than
            // there are blocks.
            const Block& b = (*script.blocks)[std::min(script.call, script.blocks->size() - 1)];
            ++script.call;
            // The input is copied before the callback writes anything, since some cases overwrite
            // `in` further down.
            script.seen.emplace_back(in, in + size_t(length) * size_t(inChannels));
            // A click sets a single float and leaves the rest of the output as the mixer handed it
            // over. The test therefore also shows that the output had been cleared beforehand.
            if (!std::isnan(b.out) && b.click >= 0)
                out[b.click] = b.out;
            else if (!std::isnan(b.out))
                std::fill(out, out + size_t(length) * size_t(outChannels), b.out);
            if (!std::isnan(b.in))
                std::fill(in, in + size_t(length) * size_t(inChannels), b.in);
            return b.fails ? kErrInternal : kOK;
        };
        const auto bits = [](float v)
        {
            uint32_t b;
            std::memcpy(&b, &v, sizeof(b));
            return b;
        };
        Start();
        uint64_t at = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Script script;
            script.blocks = &c.blocks;
            ChannelGroup* group = nullptr;
            ASSERT_EQ(system->createChannelGroup(c.name, &group), kOK);
            DSPDescription d;
            std::snprintf(d.name, sizeof(d.name), "Script");
            d.read = read;
            d.userData = &script;
            DSP* unit = nullptr;
            ASSERT_EQ(system->createDSP(&d, &unit), kOK);
            ASSERT_EQ(group->addDSP(unit, nullptr), kOK);
            for (size_t k = 0; k < c.blocks.size(); ++k)
            {
                const Block& b = c.blocks[k];
                {
                    std::lock_guard<std::mutex> guard(captured.lock);
                    captured.frames.clear();
                }
                at += b.frames;
                // Called without `captured.lock`, because the capture unit takes that lock on this
                // same thread while the block is mixed.
                MixTo(at);
                // What the mix carries: the output written, a failed callback's input, else +0.0.
                const float written = b.fails ? (std::isnan(b.in) ? 0.0f : b.in) : (std::isnan(b.out) ? 0.0f : b.out);
                // Adding to +0.0 repeats what the mixer does when it sums into a cleared buffer:
                // -0.0 becomes +0.0, and other values keep their bits.
                const uint32_t expected = bits(0.0f + written);
                std::lock_guard<std::mutex> guard(captured.lock);
                ASSERT_EQ(captured.frames.size(), size_t(b.frames) * 2u) << "block " << k;
                size_t wrong = 0;
                // With a click, one float must have the written bits and all the others those of
                // +0.0. Without one, the whole block must have the written bits. Wrong floats are
                // counted so that a bad block gives one message instead of up to 2,048.
                for (size_t i = 0; i < captured.frames.size(); ++i)
                    wrong += bits(captured.frames[i]) != (b.click < 0 || size_t(b.click) == i ? expected : 0u) ? 1 : 0;
                EXPECT_EQ(wrong, 0u) << "block " << k << " of " << b.frames << " frames";
            }
            // One call for each block, neither split nor repeated; the loop below pairs the two
            // lists by index.
            ASSERT_EQ(script.seen.size(), c.blocks.size());
            for (size_t k = 0; k < script.seen.size(); ++k)
            {
                size_t wrong = 0;
                for (float v : script.seen[k])
                    wrong += bits(v) != 0u ? 1 : 0;
                EXPECT_EQ(wrong, 0u) << "the input of block " << k << " was not all +0.0";
                EXPECT_EQ(script.seen[k].size(), size_t(c.blocks[k].frames) * 2u) << "block " << k;
            }
            // `script` and the unit's pointer to it last only for this pass, so the unit is
            // released before they go out of scope.
            ASSERT_EQ(unit->release(), kOK);
            ASSERT_EQ(group->release(), kOK);
        }
    }

    TEST_F(AudioKit, LockGivesTwoPartsWhenTheRangeWraps)
    {
        Start();
        // 100 mono float frames, 400 bytes in all.
        Sound* sound = ConstantSample(0.0f, 100);
        void *p1, *p2;
        unsigned l1, l2;
        // 10 frames from frame 96: 4 at the end, then 6 from the start.
        ASSERT_EQ(sound->lock(96 * 4, 10 * 4, &p1, &p2, &l1, &l2), kOK);
        // Both lengths are in bytes: 4 frames × 4 = 16 up to the end of the sample, and 6 × 4 = 24
        // from its start.
        EXPECT_EQ(l1, 16u);
        EXPECT_EQ(l2, 24u);
        EXPECT_NE(p2, nullptr);
        EXPECT_EQ(sound->unlock(p1, p2, l1, l2), kOK);
        ASSERT_EQ(sound->lock(0, 40, &p1, &p2, &l1, &l2), kOK);
        EXPECT_EQ(l1, 40u);
        // A range that fits gives a second part of length 0, so a caller may loop over both parts
        // without asking whether the range wrapped.
        EXPECT_EQ(l2, 0u);
        EXPECT_EQ(sound->unlock(p1, p2, l1, l2), kOK);
        // Offset 400 is the first byte past the end. A range may run over the end, but it may not
        // begin there.
        EXPECT_EQ(sound->lock(400, 4, &p1, &p2, &l1, &l2), kErrInvalidPosition);
    }

    // The substitute microphone writes its tone into a 16-bit mono sample at the pace of the
    // host clock: a ring when looping, stopping at the end otherwise; a sound of another shape
    // is refused, and freeing the sound ends its recording.
    TEST_F(AudioKit, TheMicrophoneRecordsItsToneAtTheClocksPace)
    {
        Start();
        int drivers = 0;
        ASSERT_EQ(system->getRecordNumDrivers(&drivers), kOK);
        ASSERT_EQ(drivers, 1);
        char name[64];
        ASSERT_EQ(system->getRecordDriverInfo(0, name, sizeof(name), nullptr), kOK);
        EXPECT_STREQ(name, "Test Microphone");
        uint32_t caps = 0;
        ASSERT_EQ(system->getRecordDriverCaps(0, &caps, nullptr, nullptr), kOK);
        EXPECT_EQ(caps, uint32_t(kCapsOutputFormatPCM16));
        EXPECT_EQ(system->getRecordDriverInfo(1, name, sizeof(name), nullptr), kErrInvalidParam);

        // Makes a user sample at 8 kHz, so the recording runs at a rate other than the mixer's.
        // The length is in bytes and depends on the format, with two for a 16-bit sample and four
        // for a float.
        auto makeSound = [&](SoundFormat format, int channels, unsigned frames)
        {
            CreateSoundExInfo info;
            info.cbSize = sizeof(info);
            info.numChannels = channels;
            info.defaultFrequency = 8000;
            info.format = format;
            info.length = frames * unsigned(channels) * (format == SoundFormat::PCM16 ? 2u : 4u);
            Sound* sound = nullptr;
            EXPECT_EQ(system->createSound(nullptr, kModeOpenUser | kModeCreateSample | kMode2D, &info, &sound), kOK);
            return sound;
        };
        // Right rate and channel count but float samples, so the format alone is what gets it
        // refused.
        Sound* wrong = makeSound(SoundFormat::PCMFloat, 1, 100);
        EXPECT_EQ(system->recordStart(0, wrong, false), kErrInvalidParam);
        wrong->release();

        // 0.25 s of a 8 kHz recording into 1,000 frames, not looping.
        Sound* once = makeSound(SoundFormat::PCM16, 1, 1000);
        ASSERT_EQ(system->recordStart(0, once, false), kOK);
        // Preset to a value that none of the checks expect, so a call that leaves it alone cannot
        // pass.
        unsigned position = 99;
        // 12,000 frames at 48 kHz are a quarter of a second, in which 2,000 frames are recorded at
        // 8 kHz. The sample holds 1,000, so the recording has to stop at its end.
        MixTo(12000);
        ASSERT_EQ(system->getRecordPosition(0, &position), kOK);
        EXPECT_EQ(position, 1000u) << "stopped at the end";
        void *p1, *p2;
        unsigned l1, l2;
        // 2,000 bytes are the 1,000 recorded 16-bit frames.
        ASSERT_EQ(once->lock(0, 2000, &p1, &p2, &l1, &l2), kOK);
        // Frame `i` must equal the sine at `i`/8000 seconds. Rounding to 16 bits changes a value
        // by less than the tolerance of 1e-4, while a recording shifted by one frame would miss it
        // clearly on the steep parts of the wave.
        const int16_t* samples = static_cast<const int16_t*>(p1);
        // 440 Hz at half scale: the samples follow the sine.
        for (int i : {0, 1, 5, 9, 500, 999})
            EXPECT_NEAR(samples[i] / 32767.0, 0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / 8000.0), 1e-4)
                << "sample " << i;
        once->unlock(p1, p2, l1, l2);
        ASSERT_EQ(system->recordStop(0), kOK);

        // Looping: the write position wraps.
        Sound* ring = makeSound(SoundFormat::PCM16, 1, 1000);
        ASSERT_EQ(system->recordStart(0, ring, true), kOK);
        // Another 7,500 mixed frames are 1,250 recorded ones. In a ring of 1,000 they wrap once
        // and leave the position at 250.
        MixTo(12000 + 6 * 1250);
        ASSERT_EQ(system->getRecordPosition(0, &position), kOK);
        EXPECT_EQ(position, 250u) << "1,250 frames into a ring of 1,000";
        // Freeing the sound ends the recording; nothing writes into it afterwards.
        ring->release();
        // Time goes on after the release, so a recorder still holding the freed sound would write
        // into it during this update.
        MixTo(12000 + 12 * 1250);
        ASSERT_EQ(system->getRecordPosition(0, &position), kOK);
        EXPECT_EQ(position, 0u);
        once->release();
    }

    TEST_F(AudioKit, DecodedFilesKeepTheirSamples)
    {
        Start();
        const std::vector<float> ramp = Ramp(3000, 2, 1.0f / 128.0f);
        struct Case
        {
            const char* name;
            int format;
            SoundFormat stored;
            float tolerance;
        };
        // The lossy formats are decoded to 16-bit samples, while the WAV files keep the sample
        // type they were written with.
        const Case cases[] = {
            {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SoundFormat::PCM16, 0.0f},
            {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, SoundFormat::PCM24, 0.0f},
            {"wavfloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SoundFormat::PCMFloat, 0.0f},
            {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SoundFormat::PCM16, 0.0f},
            {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, SoundFormat::PCM16, 0.2f},
            {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SoundFormat::PCM16, 0.2f},
        };
        for (const Case& c : cases)
        {
            const std::vector<uint8_t> bytes = MakeFile(ramp, 2, 44100, c.format);
            Sound* sound = MemorySound(bytes, kModeCreateSample);
            ASSERT_NE(sound, nullptr) << c.name;
            SoundFormat format;
            int channels = 0, bits = 0;
            ASSERT_EQ(sound->getFormat(nullptr, &format, &channels, &bits), kOK);
            EXPECT_EQ(format, c.stored) << c.name;
            EXPECT_EQ(channels, 2) << c.name;
            unsigned length = 0;
            sound->getLength(&length, TimeUnit::PCM);
            // The exact frame count is expected of the lossy formats too, so padding added by a
            // codec must not show in the length.
            EXPECT_EQ(length, 3000u) << c.name;
            float rate = 0;
            sound->getDefaults(&rate, nullptr, nullptr, nullptr);
            EXPECT_EQ(rate, 44100.0f) << c.name;
            // Samples are compared exactly where the format is lossless and stored as 16 bits,
            // which here means wav16 and flac. The others are checked by format, channels, length
            // and rate.
            if (c.tolerance == 0.0f && format == SoundFormat::PCM16)
            {
                void *p1, *p2;
                unsigned l1, l2;
                ASSERT_EQ(sound->lock(0, 3000 * 4, &p1, &p2, &l1, &l2), kOK);
                const int16_t* s = static_cast<const int16_t*>(p1);
                // The first sample is -100/128, which times 32767 is -25599.2 and rounds to
                // -25599. Index 201 is the right side of frame 100: -99/128 becomes -25343.
                // Together they cover both channels and the sawtooth's restart.
                EXPECT_EQ(s[0], int16_t(std::lrint(ramp[0] * 32767.0f))) << c.name;
                EXPECT_EQ(s[201], int16_t(std::lrint(ramp[201] * 32767.0f))) << c.name;
                sound->unlock(p1, p2, l1, l2);
            }
            sound->release();
        }
    }

    TEST_F(AudioKit, SoundBytesOutsideTheLimitsAreFormatErrors)
    {
        Start();
        struct Case
        {
            const char* name;
            int channels, rate;
        };
        const Case cases[] = {{"nine channels", 9, 48000}, {"500 Hz", 1, 500}, {"200 kHz", 1, 200000}};
        for (const Case& c : cases)
        {
            // Written raw so that libsndfile's own writer limits do not interfere.
            std::vector<uint8_t> bytes =
                MakeFile(std::vector<float>(size_t(c.channels) * 10, 0.0f), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            // The patching below needs the whole 44-byte header of a plain WAV file to be there.
            ASSERT_GE(bytes.size(), 44u);
            // Patch the header: channels at 22, rate at 24.
            bytes[22] = uint8_t(c.channels);
            for (int i = 0; i < 4; ++i)
                bytes[24 + i] = uint8_t(unsigned(c.rate) >> (8 * i));
            CreateSoundExInfo info;
            info.cbSize = sizeof(info);
            info.length = unsigned(bytes.size());
            Sound* sound = nullptr;
            EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(bytes.data()), kModeOpenMemory, &info, &sound),
                      kErrFormat)
                << c.name;
            // A refused creation leaves the caller's pointer null.
            EXPECT_EQ(sound, nullptr);
        }
        // Tracker modules are recognised and refused.
        std::vector<uint8_t> module(2000, 0);
        // Copies the 17 characters of the signature that opens an Extended Module file, without
        // the terminating zero. The rest of the buffer stays zero.
        std::memcpy(module.data(), "Extended Module: ", 17);
        Sound* sound = nullptr;
        CreateSoundExInfo info;
        info.cbSize = sizeof(info);
        info.length = unsigned(module.size());
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(module.data()), kModeOpenMemory, &info, &sound),
                  kErrFormat);
        // The same bytes now give a different error: the structure's size is judged before the
        // content is looked at.
        info.cbSize = 100;
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(module.data()), kModeOpenMemory, &info, &sound),
                  kErrInvalidParam);
    }

    // A sound named by its path, without the host's file callbacks: only a regular file opens
    // (a FIFO in its place used to wait for a writer for ever).
    TEST_F(AudioKit, SoundsNamedByPathOpenOnlyRegularFiles)
    {
        Start();
        testsupport::TemporaryFolder dir("audiokit-paths");
        const std::string wav = dir.PathOf("ramp.wav"), fifo = dir.PathOf("fifo.wav");
        {
            // The block ends with the file closed, so its bytes are on disk before the kit opens
            // it by name.
            const std::vector<uint8_t> bytes =
                MakeFile(Ramp(100, 1, 0.01f), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            FILE* f = std::fopen(wav.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }
        // Nothing opens the other end of this FIFO, so an ordinary blocking open for reading would
        // hang the test and not just fail it.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // A path that does not exist and one that exists but is no regular file give different
        // errors, so a host can tell a wrong name from a wrong kind of file. A directory counts as
        // the second kind.
        const struct
        {
            std::string path;
            Result result;
        } cases[] = {
            {wav, kOK},
            {dir.PathOf("missing.wav"), kErrFileNotFound},
            {fifo, kErrFileBad},
            {dir.Path(), kErrFileBad},
        };
        for (const auto& c : cases)
            for (const Mode mode : {kModeCreateSample, kModeCreateStream})
            {
                // Each path is tried in both modes, since a stream and a sample must refuse it
                // alike.
                SCOPED_TRACE(c.path + (mode == kModeCreateStream ? " streamed" : " as a sample"));
                Sound* sound = nullptr;
                EXPECT_EQ(system->createSound(c.path.c_str(), mode, nullptr, &sound), c.result);
                // The pointer is set exactly when the creation succeeded, which is what makes the
                // release below possible without looking at the result again.
                EXPECT_EQ(sound != nullptr, c.result == kOK);
                if (sound != nullptr)
                    sound->release();
            }
    }

    // The substitute microphone's file is read only when it is a regular file holding a sound
    // (a FIFO named as the file used to wait for a writer for ever).
    TEST(AudioKitMicrophoneFile, OnlyARegularSoundFileIsTheMicrophonesInput)
    {
        testsupport::TemporaryFolder dir("audiokit-microphone");
        const std::string wav = dir.PathOf("ramp.wav"), fifo = dir.PathOf("fifo.wav"), text = dir.PathOf("text.wav");
        {
            const std::vector<uint8_t> bytes =
                MakeFile(Ramp(100, 2, 0.01f), 2, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            FILE* f = std::fopen(wav.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
            f = std::fopen(text.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("no sound at all", f);
            std::fclose(f);
        }
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const struct
        {
            std::string path;
            const char* why; // null: read
        } cases[] = {
            {wav, nullptr},
            {fifo, "it is not a regular file"},
            {dir.Path(), "it is not a regular file"},
            {dir.PathOf("missing.wav"), "it cannot be read (No such file or directory)"},
            {text, ""},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path);
            // Both outputs start with values that no result has. A failed read must therefore
            // actively empty the samples and set the rate to 0, not just leave them alone.
            std::vector<float> samples{1.0f};
            int rate = -1;
            std::string why;
            const bool read = ReadMicrophoneFile(c.path.c_str(), samples, rate, why);
            EXPECT_EQ(read, c.why == nullptr) << why;
            if (c.why == nullptr)
            {
                // The file holds 100 stereo frames, or 200 values. 100 come back, one for each
                // frame, so the two channels have been reduced to one. The rate is the file's own,
                // without conversion.
                EXPECT_EQ(samples.size(), 100u);
                EXPECT_EQ(rate, 22050);
                continue;
            }
            EXPECT_TRUE(samples.empty());
            EXPECT_EQ(rate, 0);
            if (c.why[0] != '\0')
            {
                EXPECT_EQ(why, c.why);
            }
            else
            {
                EXPECT_FALSE(why.empty());
            }
        }
    }

    TEST_F(AudioKit, BanksHoldSubSoundsAndABankMismatchIsAFormatError)
    {
        Start();
        // The two sounds differ in length, channels and rate, so mixing them up would show.
        const std::vector<uint8_t> a = MakeFile(Ramp(100, 1, 0.001f), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        const std::vector<uint8_t> b = MakeFile(Ramp(250, 2, 0.001f), 2, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        // A bank is built from whole encoded files. The second is entered with an unknown type, so
        // it has to be readable without a type to go by.
        const std::vector<uint8_t> bank = WriteClipContainer({a, b}, {SoundType::WAV, SoundType::Unknown});
        CreateSoundExInfo info;
        info.cbSize = sizeof(info);
        info.length = unsigned(bank.size());
        info.suggestedSoundType = SoundType::Bank;
        Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(bank.data()), kModeOpenMemory, &info, &sound), kOK);
        int count = 0;
        ASSERT_EQ(sound->getNumSubSounds(&count), kOK);
        ASSERT_EQ(count, 2);
        Sound* second = nullptr;
        // Sub-sounds are numbered from 0, so with two of them 1 is the last and 2, tried below, is
        // out of range.
        ASSERT_EQ(sound->getSubSound(1, &second), kOK);
        unsigned length = 0;
        second->getLength(&length, TimeUnit::PCM);
        EXPECT_EQ(length, 250u);
        Sound* none = nullptr;
        EXPECT_EQ(sound->getSubSound(2, &none), kErrInvalidParam);
        // A sub-sound goes with its bank.
        EXPECT_EQ(second->release(), kErrInvalidParam);
        // Releasing the bank still works after the refused release of its sub-sound, which has
        // left both of them intact.
        EXPECT_EQ(sound->release(), kOK);
        // Plain WAV bytes asked for as a bank: a format error, and fine without the hint.
        info.length = unsigned(a.size());
        // `info` still carries the bank hint from above. The hint is binding: content that does
        // not match it is refused, not detected anew.
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(a.data()), kModeOpenMemory, &info, &sound),
                  kErrFormat);
        info.suggestedSoundType = SoundType::Unknown;
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(a.data()), kModeOpenMemory, &info, &sound), kOK);
    }

    TEST_F(AudioKit, CompressedSamplesAndStreamsPlayTheirFrames)
    {
        Start();
        // Steps of 1/128 are coarse beside a 16-bit sample, so a frame that is off by one misses
        // the tolerance of 1/32768 below by far.
        std::vector<float> ramp(4000);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = float(i % 100) / 128.0f;
        const std::vector<uint8_t> wav = MakeFile(ramp, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        for (Mode mode : {kModeCreateCompressedSample, kModeCreateStream})
        {
            Sound* sound = MemorySound(wav, mode | kMode2D | kModeLoopOff);
            ASSERT_NE(sound, nullptr);
            SoundFormat format;
            sound->getFormat(nullptr, &format, nullptr, nullptr);
            // A stream reports the format it is decoded to, while a compressed sample reports that
            // its data is still encoded. Neither can be locked, as the next check shows.
            EXPECT_EQ(format, mode == kModeCreateStream ? SoundFormat::PCM16 : SoundFormat::Encoded);
            void *p1, *p2;
            unsigned l1, l2;
            EXPECT_EQ(sound->lock(0, 4, &p1, &p2, &l1, &l2), kErrUnsupported);
            {
                std::lock_guard<std::mutex> guard(captured.lock);
                captured.frames.clear();
            }
            unsigned hi, lo;
            system->getDSPClock(&hi, &lo);
            // The second mode begins where the first left the clock, so its end is reckoned from
            // `now`.
            const uint64_t now = uint64_t(hi) << 32 | lo;
            Channel* channel = nullptr;
            ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);
            // Mixes 1,000 frames more than the sound has. The checks below can then see the last
            // frame at 3999 and silence directly after it at 4000.
            MixTo(now + 5000);
            std::vector<float> left = Left();
            ASSERT_EQ(left.size(), 5000u);
            for (size_t i : {size_t(0), size_t(1), size_t(57), size_t(3999)})
                EXPECT_NEAR(left[i], ramp[i], 1.0 / 32768.0) << "frame " << i << " mode " << mode;
            EXPECT_EQ(left[4000], 0.0f);
            // Released before the other mode begins, so that one sound at a time is in the
            // recording.
            sound->release();
        }
    }

    TEST_F(AudioKit, UserSoundsFillThroughTheirCallbacks)
    {
        Start();
        // The callback has no captures, so what it sees is kept in statics. They are cleared by
        // hand between the parts of the test.
        static std::vector<unsigned> s_Asked;
        s_Asked.clear();
        CreateSoundExInfo info;
        info.cbSize = sizeof(info);
        info.numChannels = 1;
        info.defaultFrequency = 48000;
        info.format = SoundFormat::PCMFloat;
        info.length = 2000 * 4;
        static int s_Marker;
        static bool s_SawUserData;
        // Starts true and is combined by `&&` in the callback, so a single call without the right
        // user data leaves it false for good.
        s_SawUserData = true;
        info.userData = &s_Marker;
        info.pcmReadCallback = [](Sound* sound, void* data, unsigned int bytes)
        {
            // The sound being made answers for its user data.
            void* userData = nullptr;
            // The callback runs before createSound has returned, so the handle it is given must
            // already be valid for calls.
            s_SawUserData = s_SawUserData && sound->getUserData(&userData) == kOK && userData == &s_Marker;
            s_Asked.push_back(bytes);
            for (unsigned i = 0; i < bytes / 4; ++i)
                static_cast<float*>(data)[i] = 0.25f;
            return kOK;
        };
        // A sample is filled as it is made, in reads of up to 256 KiB of whole frames.
        const struct
        {
            // 100,000 mono floats are 400,000 bytes, read as 262,144 and 137,856. With three
            // channels a frame is 12 bytes and 262,144 is no multiple of that, so the first read
            // is cut to 21,845 whole frames, 262,140 bytes, and 97,860 remain.
            unsigned channels, frames;
            std::vector<unsigned> reads;
        } fills[] = {
            {1, 20000, {80000}},
            {1, 100000, {262144, 137856}},
            {3, 30000, {262140, 97860}},
        };
        for (const auto& f : fills)
        {
            s_Asked.clear();
            info.numChannels = int(f.channels);
            info.length = f.channels * f.frames * 4;
            Sound* filled = nullptr;
            ASSERT_EQ(system->createSound(nullptr, kModeOpenUser | kModeCreateSample, &info, &filled), kOK);
            EXPECT_EQ(s_Asked, f.reads) << f.channels << " x " << f.frames;
            filled->release();
        }
        // The table above changed the shape, so both fields are set back to 2,000 mono frames
        // before the single read of 8,000 bytes is expected.
        info.numChannels = 1;
        info.length = 2000 * 4;
        s_Asked.clear();
        Sound* sample = nullptr;
        ASSERT_EQ(system->createSound(nullptr, kModeOpenUser | kModeCreateSample, &info, &sample), kOK);
        EXPECT_EQ(s_Asked, std::vector<unsigned>{8000u});
        EXPECT_TRUE(s_SawUserData);
        void *p1, *p2;
        unsigned l1, l2;
        ASSERT_EQ(sample->lock(0, 8000, &p1, &p2, &l1, &l2), kOK);
        // Index 1999 is the last frame, so the fill reached the end of the sample.
        EXPECT_EQ(static_cast<float*>(p1)[1999], 0.25f);
        sample->unlock(p1, p2, l1, l2);

        Sound* stream = nullptr;
        ASSERT_EQ(system->createSound(nullptr, kModeOpenUser | kModeCreateStream | kMode2D, &info, &stream), kOK);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, stream, false, &channel), kOK);
        // Nothing but the stream plays, so frame 999 can only have come from the callback through
        // the stream.
        MixTo(1000);
        EXPECT_FLOAT_EQ(Left()[999], 0.25f);
        // Bad user shapes are refused.
        info.numChannels = 0;
        // One field is wrong at a time, the channel count here and the length below, so each is
        // shown to be refused for itself.
        EXPECT_EQ(system->createSound(nullptr, kModeOpenUser, &info, &sample), kErrInvalidParam);
        info.numChannels = 1;
        info.length = 0;
        EXPECT_EQ(system->createSound(nullptr, kModeOpenUser, &info, &sample), kErrInvalidParam);
    }

    TEST_F(AudioKit, VoicesBeyondTheRealCountPlayVirtually)
    {
        // Two audible voices out of a pool of eight.
        Start(2, 8);
        Sound* sound = ConstantSample(0.1f, 48000);
        std::vector<Channel*> channels;
        for (int i = 0; i < 4; ++i)
        {
            Channel* c = nullptr;
            ASSERT_EQ(system->playSound(-1, sound, true, &c), kOK);
            // A lower number is more important. The fourth voice is started last but with priority
            // 0, and it must take one of the two audible places from an earlier one.
            c->setPriority(i == 3 ? 0 : 128);
            c->setPaused(false);
            channels.push_back(c);
        }
        MixTo(256);
        bool v = false;
        channels[3]->isVirtual(&v);
        EXPECT_FALSE(v);
        int virtualCount = 0;
        for (Channel* c : channels)
        {
            c->isVirtual(&v);
            virtualCount += v ? 1 : 0;
        }
        EXPECT_EQ(virtualCount, 2);
        // Two audible voices of 0.1 each make 0.2; a virtual voice that was still mixed would add
        // to that.
        EXPECT_NEAR(Left().back(), 0.2f, 1e-6);
        // The pool of 8 voices runs out.
        for (int i = 0; i < 4; ++i)
        {
            // The four voices above still hold their slots, two of them virtually, and these four
            // stay paused. Both kinds count towards the pool, so the ninth play is the one that
            // fails.
            Channel* c = nullptr;
            ASSERT_EQ(system->playSound(-1, sound, true, &c), kOK);
        }
        Channel* none = nullptr;
        EXPECT_EQ(system->playSound(-1, sound, true, &none), kErrChannelAlloc);
    }

    TEST_F(AudioKit, TheReverbUnitSitsBesideTheMasterGroup)
    {
        Start();
        ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        DSP* head = nullptr;
        ASSERT_EQ(master->getDSPHead(&head), kOK);
        EXPECT_EQ(head, capture);
        DSP* parent = nullptr;
        // The unit behind the group's head has the reverb unit among its other inputs. The
        // reverb's sound thus joins the mix after the master group, and the capture unit does not
        // hear it by default.
        ASSERT_EQ(head->getOutput(0, &parent, nullptr), kOK);
        int inputs = 0;
        parent->getNumInputs(&inputs);
        bool found = false;
        for (int i = 0; i < inputs; ++i)
        {
            DSP* in = nullptr;
            parent->getInput(i, &in, nullptr);
            char name[32];
            // Null is passed for the details that are not wanted; the name alone identifies the
            // unit.
            in->getInfo(name, nullptr, nullptr, nullptr, nullptr);
            found = found || std::strcmp(name, "SFX Reverb") == 0;
        }
        EXPECT_TRUE(found);
    }

    // The largest |left| captured from `from` to `to` seconds after `start` (frames).
    float KitPeakAfter(const std::vector<float>& left, uint64_t start, double from, double to)
    {
        // The window is cut off at the end of the recording, and one that lies wholly beyond it
        // gives 0, the same answer as silence. A caller that expects silence must therefore have
        // mixed far enough first.
        float peak = 0.0f;
        for (size_t i = size_t(start + uint64_t(from * 48000));
             i < size_t(start + uint64_t(to * 48000)) && i < left.size(); ++i)
            peak = std::max(peak, std::fabs(left[i]));
        return peak;
    }

    TEST_F(AudioKit, AReverbRingsOnAfterItsVoiceForAListenerInsideIt)
    {
        Start();
        // As the engine does at start-up: the reverb unit feeds the master group's chain.
        DSP* head = nullptr;
        ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        master->getDSPHead(&head);
        DSP* root = nullptr;
        ASSERT_EQ(head->getOutput(0, &root, nullptr), kOK);
        DSP* reverbUnit = nullptr;
        int inputs = 0;
        root->getNumInputs(&inputs);
        for (int i = 0; i < inputs; ++i)
        {
            DSP* in = nullptr;
            root->getInput(i, &in, nullptr);
            char name[32] = {};
            in->getInfo(name, nullptr, nullptr, nullptr, nullptr);
            // The search runs to the end before anything is disconnected, so the input numbers do
            // not shift underneath it.
            if (std::strcmp(name, "SFX Reverb") == 0)
                reverbUnit = in;
        }
        ASSERT_NE(reverbUnit, nullptr);
        ASSERT_EQ(reverbUnit->disconnectAll(false, true), kOK);
        // The reverb now feeds the unit that records. Left on the root, its sound would pass the
        // capture unit by and each tail measured below would be 0.
        ASSERT_EQ(capture->addInput(reverbUnit, nullptr), kOK);
        // A tenth of a second of sound, so whatever is heard from 0.15 seconds on is the reverb
        // alone.
        Sound* sound = ConstantSample(0.5f, 4800);

        struct Case
        {
            const char* what;
            float listenerX;
            bool active;
            int voiceRoom;
            float low, high; // of the tail's peak, relative to the inside case's
        };
        // "Inside" has to stay first, because the bounds of the other cases are shares of its
        // tail. Half way means 10 between the distances 5 and 15. The -600 counts hundredths of a
        // decibel: -6 dB is a factor of about 0.5, which lies between 0.4 and 0.6.
        const Case cases[] = {
            {"inside", 0.0f, true, 0, 1.0f, 1.0f},
            {"half way between the distances", 10.0f, true, 0, 0.3f, 0.7f},
            {"beyond the maximum distance", 20.0f, true, 0, 0.0f, 0.0f},
            {"inactive", 0.0f, false, 0, 0.0f, 0.0f},
            {"a voice sending nothing", 0.0f, true, -10000, 0.0f, 0.0f},
            {"a voice sending at -6 dB", 0.0f, true, -600, 0.4f, 0.6f},
        };
        // Zero stands for "not measured yet", so the first pass sets it and also demands an
        // audible tail. With a silent first tail the comparisons would prove nothing.
        float inside = 0.0f;
        uint64_t now = 0;
        for (const Case& c : cases)
        {
            const Vector listener{c.listenerX, 0.0f, 0.0f}, forward{0, 0, 1}, up{0, 1, 0};
            ASSERT_EQ(system->set3DListenerAttributes(0, &listener, nullptr, &forward, &up), kOK);
            Reverb* reverb = nullptr;
            ASSERT_EQ(system->createReverb(&reverb), kOK);
            const Vector at{0.0f, 0.0f, 0.0f};
            ASSERT_EQ(reverb->set3DAttributes(&at, 5.0f, 15.0f), kOK);
            const ReverbProperties hallway = ReverbPresetProperties(ReverbPreset::Hallway);
            ASSERT_EQ(reverb->setProperties(&hallway), kOK);
            ASSERT_EQ(reverb->setActive(c.active), kOK);
            Channel* channel = nullptr;
            // Paused until the voice's reverb send is set, so that no frame goes out with the
            // default send.
            ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
            ReverbChannelProperties send;
            send.room = c.voiceRoom;
            ASSERT_EQ(channel->setReverbProperties(&send), kOK);
            ASSERT_EQ(channel->setPaused(false), kOK);
            // The recording is not cleared here, so `start` is the index at which the case's
            // second of sound begins in one long recording.
            const uint64_t start = now;
            now += 48000;
            MixTo(now);
            const std::vector<float> left = Left();
            // The window ends at 0.09 seconds, just before the voice does. The wide tolerance
            // leaves room for the reverb that is added to the dry 0.5.
            EXPECT_NEAR(KitPeakAfter(left, start, 0.0, 0.09), 0.5f, 0.2f) << c.what << ": the dry sound";
            const float tail = KitPeakAfter(left, start, 0.15, 0.6);
            if (inside == 0.0f)
            {
                inside = tail;
                EXPECT_GT(inside, 0.005f) << "the tail inside";
            }
            else if (c.high == 0.0f)
                EXPECT_EQ(tail, 0.0f) << c.what;
            else
            {
                EXPECT_GE(tail, inside * c.low) << c.what;
                EXPECT_LE(tail, inside * c.high) << c.what;
            }
            // Released before the next case makes its own, so the listener hears one room at a
            // time.
            ASSERT_EQ(reverb->release(), kOK);
        }
    }

    TEST_F(AudioKit, AReverbUnitInAChainAddsItsRoomToWhatPasses)
    {
        Start();
        DSP* reverbUnit = nullptr;
        ASSERT_EQ(system->createDSPByType(DSPType::SfxReverb, &reverbUnit), kOK);
        ChannelGroup* group = nullptr;
        ASSERT_EQ(system->createChannelGroup("room", &group), kOK);
        // Here the unit sits in the chain of a group, and the voice passes through it instead of
        // sending to it from the side.
        ASSERT_EQ(group->addDSP(reverbUnit, nullptr), kOK);
        Sound* sound = ConstantSample(0.5f, 4800);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
        // The voice joins the group while still paused, so its first frame already goes through
        // the room.
        ASSERT_EQ(channel->setChannelGroup(group), kOK);
        ASSERT_EQ(channel->setPaused(false), kOK);
        MixTo(48000);
        std::vector<float> left = Left();
        // Frame 2000 lies within the 4,800 frames of the sound.
        EXPECT_NEAR(left[2000], 0.5f, 0.2f) << "the dry sound passes";
        EXPECT_GT(KitPeakAfter(left, 0, 0.15, 0.6), 0.005f) << "the room rings after it";
        // Reset empties the room: silence from the next block on.
        ASSERT_EQ(reverbUnit->reset(), kOK);
        // Mixed after the reset: two full blocks that must be exactly silent, with no remainder of
        // the tail in them.
        MixTo(48000 + 2048);
        left = Left();
        EXPECT_EQ(KitPeakAfter(left, 48000, 0.0, 2048.0 / 48000.0), 0.0f);
        reverbUnit->release();
    }

    TEST_F(AudioKit, NonBlockingSoundsLoadOnTheStreamThread)
    {
        Start();
        const std::vector<uint8_t> wav = MakeFile(Ramp(500, 1, 0.001f), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        // `wav` stays alive for the whole test, so the bytes are there for as long as the
        // background load may want to read them.
        Sound* sound = MemorySound(wav, kModeNonBlocking | kModeCreateSample);
        ASSERT_NE(sound, nullptr);
        // Starts as loading so that the loop is entered. It leaves the loop on success and on
        // failure alike, or after about ten seconds, and the check behind it tells these apart.
        OpenState state = OpenState::Loading;
        for (int i = 0; i < 100000 && state == OpenState::Loading; ++i)
        {
            sound->getOpenState(&state, nullptr, nullptr, nullptr);
            if (state == OpenState::Loading)
                usleep(100);
        }
        EXPECT_EQ(state, OpenState::Ready);
        unsigned length = 0;
        EXPECT_EQ(sound->getLength(&length, TimeUnit::PCM), kOK);
        EXPECT_EQ(length, 500u);
    }

    // Kit threads started through a launcher that counts them by name, and refuses the
    // stream thread when asked to.
    struct CountingLauncher
    {
        // Everything is static because the launcher is a pair of plain function pointers. The lock
        // is needed because threads may be started and joined from different threads.
        static inline std::mutex lock;
        static inline std::vector<std::string> started;
        static inline int joined = 0;
        static inline bool refuseStreams = false;

        // A null return is how a launcher says that no thread was made. Otherwise the handle is a
        // heap-allocated std::thread, which Join joins and deletes. A refused thread is not added
        // to `started`, so that list can be compared with the number of joins.
        static void* Start(const char* name, void (*entry)(void*), void* argument, size_t)
        {
            std::lock_guard<std::mutex> guard(lock);
            if (refuseStreams && std::string(name).find("stream") != std::string::npos)
                return nullptr;
            started.push_back(name);
            return new std::thread(entry, argument);
        }
        static void Join(void* handle)
        {
            auto* thread = static_cast<std::thread*>(handle);
            // Joined before the lock is taken, so a thread that is still running can go through
            // Start in the meantime without blocking the join.
            thread->join();
            delete thread;
            std::lock_guard<std::mutex> guard(lock);
            ++joined;
        }
        // Counts the names that contain `part`, so the test does not depend on the full thread
        // name.
        static int Started(const char* part)
        {
            std::lock_guard<std::mutex> guard(lock);
            return int(std::count_if(started.begin(), started.end(),
                                     [&](const std::string& name) { return name.find(part) != std::string::npos; }));
        }
    };

    // The stream thread starts with the first stream or background creation, once, and a
    // close joins it; a system playing only samples never makes it.
    TEST_F(AudioKit, TheStreamThreadStartsWithTheFirstSoundThatNeedsIt)
    {
        struct Case
        {
            const char* name;
            std::vector<Mode> modes;
            bool refuseStreams;
            int streamThreads;
            Result lastResult;
        };
        const Case cases[] = {
            {"samples only", {kModeCreateSample, kModeCreateCompressedSample}, false, 0, kOK},
            {"a sample, then two streams", {kModeCreateSample, kModeCreateStream, kModeCreateStream}, false, 1, kOK},
            {"a sample made in the background", {kModeCreateSample | kModeNonBlocking}, false, 1, kOK},
            {"the stream thread refused", {kModeCreateSample, kModeCreateStream}, true, 0, kErrInternal},
        };
        const std::vector<uint8_t> wav = MakeFile(Ramp(500, 1, 0.001f), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The counters are static and would otherwise carry over from the case before.
            CountingLauncher::started.clear();
            CountingLauncher::joined = 0;
            CountingLauncher::refuseStreams = c.refuseStreams;
            // Installed before the system exists, so that no thread of it can start uncounted.
            SetThreadLauncher(ThreadLauncher{&CountingLauncher::Start, &CountingLauncher::Join});
            System* own = nullptr;
            ASSERT_EQ(System_Create(&own), kOK);
            ASSERT_EQ(own->init(64, 0, nullptr), kOK);
            // Init alone must not have started the stream thread.
            EXPECT_EQ(CountingLauncher::Started("stream"), 0);
            Result last = kOK;
            for (Mode mode : c.modes)
            {
                CreateSoundExInfo info;
                info.cbSize = sizeof(info);
                info.length = unsigned(wav.size());
                Sound* sound = nullptr;
                last =
                    own->createSound(reinterpret_cast<const char*>(wav.data()), mode | kModeOpenMemory, &info, &sound);
                // Plays just the plain samples. One made in the background may still be loading at
                // this point.
                if (last == kOK && (mode & kModeCreateSample) != 0 && (mode & kModeNonBlocking) == 0)
                {
                    Channel* channel = nullptr;
                    EXPECT_EQ(own->playSound(-1, sound, false, &channel), kOK);
                }
            }
            // Holds the result of the last creation. In the refused case the sample before it
            // succeeds and the stream then fails, so a missing thread costs only the sounds that
            // need it.
            EXPECT_EQ(last, c.lastResult);
            EXPECT_EQ(CountingLauncher::Started("stream"), c.streamThreads);
            own->release();
            // Whatever the launcher started has been joined by the time release returns, the other
            // kit threads included.
            EXPECT_EQ(CountingLauncher::joined, int(CountingLauncher::started.size()));
            // Goes back to the default launcher after the release, because the handles made by
            // Start can only be joined by the matching Join.
            SetThreadLauncher(ThreadLauncher{});
        }
    }

    TEST_F(AudioKit, WavOutputWritesEveryMixedFrame)
    {
        char path[] = "/tmp/akwavXXXXXX";
        close(mkstemp(path));
        // Has to come before Start, since init is what takes up the chosen output.
        SetHostOutput(HostOutput{HostOutputKind::Wav, path});
        Start();
        Sound* sound = ConstantSample(0.5f, 48000);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);
        MixTo(3000);
        // Closed before the file is read back, so that it is complete.
        system->close();
        SF_INFO info = {};
        SNDFILE* f = sf_open(path, SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        // 3,000 frames are two full blocks and one of 952, so the short last block has to be in
        // the file as well. The final check, index 5999, is the right side of the last frame.
        EXPECT_EQ(info.frames, 3000);
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_EQ(info.channels, 2);
        std::vector<float> frames(6000);
        sf_readf_float(f, frames.data(), 3000);
        sf_close(f);
        EXPECT_FLOAT_EQ(frames[0], 0.5f);
        EXPECT_FLOAT_EQ(frames[5999], 0.5f);
        unlink(path);
    }

    // With nothing playing the mixer reads no unit: blocks go out as silence, the clock and
    // the output keep the host clock's pace, and a unit that counts frames is told of them. A
    // sound started after that is mixed from its first frame. A unit that cannot say it is
    // idle (or says it is not) is read every block, as before.
    TEST_F(AudioKit, NothingPlayingReadsNoUnitAndALaterSoundPlaysFromItsFirstFrame)
    {
        struct Tap
        {
            Captured captured;
            uint64_t skippedFrames = 0;
        };
        // The ways in which a unit can stand towards being skipped. Having no callback counts as
        // "not idle", because the unit might produce sound of its own, but a bypassed unit has no
        // say in it.
        enum class TapIdle
        {
            kIdle,
            kNoCallback,
            kBusy,
            kBypassedWithoutCallback,
        };
        struct Case
        {
            const char* name;
            TapIdle idle;
            bool skips;
        };
        const Case cases[] = {
            {"a unit that answers idle", TapIdle::kIdle, true},
            {"a unit without an idle answer", TapIdle::kNoCallback, false},
            {"a unit that answers busy", TapIdle::kBusy, false},
            {"a bypassed unit without an idle answer", TapIdle::kBypassedWithoutCallback, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            system->release();
            ASSERT_EQ(System_Create(&system), kOK);
            g_TestSeconds = 0.0;
            char path[] = "/tmp/akidleXXXXXX";
            close(mkstemp(path));
            // The silence is checked in a file, because the tap itself records nothing of the
            // blocks that are skipped.
            SetHostOutput(HostOutput{HostOutputKind::Wav, path});
            // Uses init and not Start(): the fixture's capture unit has no idle callback and would
            // make the mixer read the units in every block, in every case.
            ASSERT_EQ(system->init(64, 0, nullptr), kOK);
            Tap tap;
            DSPDescription d;
            std::snprintf(d.name, sizeof(d.name), "Tap");
            d.read = &CaptureRead;
            d.userData = &tap.captured;
            if (c.idle == TapIdle::kIdle)
                d.idle = [](DSPState*) { return true; };
            if (c.idle == TapIdle::kBusy)
                d.idle = [](DSPState*) { return false; };
            // Pointed at the current tap on each pass, because the callback cannot capture it.
            static uint64_t* s_Skipped = nullptr;
            s_Skipped = &tap.skippedFrames;
            d.skipped = [](DSPState*, unsigned int length) { *s_Skipped += length; };
            DSP* unit = nullptr;
            ASSERT_EQ(system->createDSP(&d, &unit), kOK);
            ChannelGroup* master = nullptr;
            ASSERT_EQ(system->getMasterChannelGroup(&master), kOK);
            ASSERT_EQ(master->addDSP(unit, nullptr), kOK);
            if (c.idle == TapIdle::kBypassedWithoutCallback)
            {
                ASSERT_EQ(unit->setBypass(true), kOK);
            }

            // A counter inside the system that stands still while blocks go out without a unit
            // being read. It is the evidence for skipping, since the samples are silent either
            // way.
            const uint64_t passesBefore = StateOf(system)->pass;
            MixTo(4800);
            unsigned hi = 0, lo = 0;
            ASSERT_EQ(system->getDSPClock(&hi, &lo), kOK);
            EXPECT_EQ((uint64_t(hi) << 32 | lo), 4800u);
            EXPECT_EQ(StateOf(system)->pass == passesBefore, c.skips);
            // A unit whose blocks were skipped is told of all 4,800 frames, so that it can keep
            // count. The bypassed one is not told, and a unit that was read has nothing to catch
            // up on.
            EXPECT_EQ(tap.skippedFrames, c.skips && c.idle != TapIdle::kBypassedWithoutCallback ? 4800u : 0u);

            // Started between two updates: heard from the next mixed frame at full level.
            Sound* sound = ConstantSample(0.5f, 1000);
            Channel* channel = nullptr;
            ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);
            MixTo(9600);
            EXPECT_GT(StateOf(system)->pass, passesBefore);
            // Ended and given back in that update: the next ones read nothing again.
            const uint64_t passesAfterSound = StateOf(system)->pass;
            MixTo(14400);
            EXPECT_EQ(StateOf(system)->pass == passesAfterSound, c.skips);
            // Completes the file, and also ends the use of `tap`, which is local to this pass.
            system->close();

            SF_INFO info = {};
            SNDFILE* f = sf_open(path, SFM_READ, &info);
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(info.frames, 14400);
            std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
            sf_readf_float(f, frames.data(), info.frames);
            sf_close(f);
            unlink(path);
            std::vector<float> left;
            for (size_t i = 0; i < frames.size(); i += size_t(info.channels))
                left.push_back(frames[i]);
            // Three stretches make up the file: 4,800 silent frames before the sound, its 1,000
            // frames from 4800 on, and 8,600 silent ones to the end. A sound that lost its start
            // to an idle block would come up short in the second.
            EXPECT_EQ(std::count(left.begin(), left.begin() + 4800, 0.0f), 4800);
            EXPECT_EQ(std::count(left.begin() + 4800, left.begin() + 5800, 0.5f), 1000);
            EXPECT_EQ(std::count(left.begin() + 5800, left.end(), 0.0f), 14400 - 5800);
        }
    }

    TEST_F(AudioKit, AlsaNullDeviceRunsAndStops)
    {
        SetHostOutput(HostOutput{HostOutputKind::Alsa, "null"});
        Start();
        Sound* sound = ConstantSample(0.5f, 4800);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);
        // The mixer thread runs on its own; the clock moves without updates.
        unsigned hi = 0, lo = 0;
        // Reading the low half is enough, since the high half stays 0 for the first 2^32 frames.
        // The wait ends after four blocks' worth of frames, or after about ten seconds at the
        // latest.
        for (int i = 0; i < 100000 && lo < 4096; ++i)
        {
            system->getDSPClock(&hi, &lo);
            if (lo < 4096)
                usleep(100);
        }
        EXPECT_GE(lo, 4096u);
        EXPECT_EQ(system->close(), kOK);
    }

    // Writes under a lock while the mixer thread plays the sample on its own: a block is
    // mixed wholly before or wholly after a write, never from half-written samples (and the
    // thread sanitizer sees the lock order the two threads keep).
    TEST_F(AudioKit, WritesUnderALockNeverReachTheMixerHalfDone)
    {
        SetHostOutput(HostOutput{HostOutputKind::Alsa, "null"});
        Start();
        // Four blocks of 1,024, so a block is a quarter of the sample, and a write takes long
        // enough for a mix to fall into the middle of it.
        constexpr unsigned kFrames = 4096;
        Sound* sound = ConstantSample(0.25f, kFrames);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
        // Looping keeps the voice alive however many blocks the mixer gets through before the test
        // is done.
        ASSERT_EQ(channel->setMode(kModeLoopNormal), kOK);
        ASSERT_EQ(channel->setPaused(false), kOK);
        // Until the capture unit has recorded twenty blocks (the mixer's own signal; blocks
        // mixed before the voice started may have passed without it).
        auto capturedBlocks = [&]
        {
            // Held for the count alone and given up before the sound is locked. The mixer records
            // while it holds the kit, so keeping this lock during a kit call could leave the two
            // threads waiting for each other.
            std::lock_guard<std::mutex> guard(captured.lock);
            // The zero answer before the first block also avoids a division by zero channels.
            return captured.channels > 0 ? captured.frames.size() / (1024 * size_t(captured.channels)) : 0;
        };
        int writes = 0;
        while (capturedBlocks() < 20)
        {
            void *p1, *p2;
            unsigned l1, l2;
            ASSERT_EQ(sound->lock(0, kFrames * 4, &p1, &p2, &l1, &l2), kOK);
            // The first write is 0.5, different from the 0.25 the sample was made with. From then
            // on each write changes every sample, so a half-done one would leave two values within
            // a block.
            const float value = writes % 2 == 0 ? 0.5f : 0.25f;
            for (unsigned i = 0; i < l1 / 4; ++i)
                static_cast<float*>(p1)[i] = value;
            EXPECT_EQ(sound->unlock(p1, p2, l1, l2), kOK);
            ++writes;
        }
        EXPECT_EQ(system->close(), kOK);
        std::lock_guard<std::mutex> guard(captured.lock);
        const size_t blockSamples = 1024 * size_t(captured.channels);
        // Each block is compared with its own first sample. Neighbouring blocks may well differ,
        // and those from before the voice started are silent throughout.
        for (size_t block = 0; block + blockSamples <= captured.frames.size(); block += blockSamples)
            for (size_t i = block; i < block + blockSamples; ++i)
                ASSERT_EQ(captured.frames[i], captured.frames[block]) << "block " << block / blockSamples;
        // Shows that the writes kept pace with the mixing; with few of them the check above would
        // hardly have been put to the test.
        EXPECT_GT(writes, 20);
    }

    TEST_F(AudioKit, HostOutputOptionsParse)
    {
        struct Case
        {
            const char* text;
            bool ok;
            HostOutputKind kind;
            const char* target;
        };
        // The target is what follows the colon. ALSA may go without a device, and a WAV output
        // needs a path. A colon with nothing behind it is refused for both, and the null output
        // takes no target at all.
        const Case cases[] = {
            {"alsa", true, HostOutputKind::Alsa, ""},   {"alsa:null", true, HostOutputKind::Alsa, "null"},
            {"null", true, HostOutputKind::Null, ""},   {"wav:out.wav", true, HostOutputKind::Wav, "out.wav"},
            {"wav", false, HostOutputKind::Null, ""},   {"wav:", false, HostOutputKind::Null, ""},
            {"alsa:", false, HostOutputKind::Null, ""}, {"null:x", false, HostOutputKind::Null, ""},
            {"pulse", false, HostOutputKind::Null, ""}, {"", false, HostOutputKind::Null, ""},
        };
        for (const Case& c : cases)
        {
            HostOutput out;
            std::string error;
            EXPECT_EQ(ParseHostOutput(c.text, out, error), c.ok) << c.text;
            // Kind and target are compared for the accepted texts; a refused one has to come with
            // an error message instead.
            if (c.ok)
            {
                EXPECT_EQ(out.kind, c.kind) << c.text;
                EXPECT_EQ(out.target, c.target) << c.text;
            }
            else
                EXPECT_FALSE(error.empty()) << c.text;
        }
    }
} // namespace
