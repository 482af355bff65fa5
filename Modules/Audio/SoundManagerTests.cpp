// The sound manager over the kit's null output: sounds made from a bank's byte range in a
// file are shared by the clips that ask for the same range and mode (one loaded for
// exclusive playback never is), are disposed when the last handle goes and released at the next update; a
// damaged bank gives no sound with one error; a clip without a sound answers from its
// fields; streamed and compressed sounds refuse sample access in both directions.
#include "Modules/Audio/AudioModuleTestFixture.h"
#include "Modules/Audio/SoundChannel.h"

#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include "platform/audiokit/ClipContainer.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace sound_manager_tests
{
    using AudioTest::ManagerFixture;

    // A 16-bit mono WAV file of `frames` frames of a constant sample.
    std::vector<uint8_t> WavBytes(uint32_t frames, int16_t sample)
    {
        std::vector<uint8_t> b;
        auto u32 = [&b](uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(v >> (8 * i)));
        };
        auto u16 = [&b](uint16_t v)
        {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        };
        auto tag = [&b](const char* t)
        {
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(t[i]));
        };
        tag("RIFF");
        u32(36 + frames * 2);
        tag("WAVE");
        tag("fmt ");
        u32(16);
        u16(1);
        u16(1);
        u32(48000);
        u32(96000);
        u16(2);
        u16(16);
        tag("data");
        u32(frames * 2);
        for (uint32_t f = 0; f < frames; ++f)
            u16(uint16_t(sample));
        return b;
    }

    class SoundManagerTest : public ManagerFixture
    {
      protected:
        void SetUp() override
        {
            ManagerFixture::SetUp();
            CreateFileSystem();
            ASSERT_TRUE(m_Folder.IsValid());
            m_Path = m_Folder.Path() + "/sharedassets0.resource";
            // Eight bytes before the bank: a clip names its bytes by offset in a larger file.
            std::vector<uint8_t> file(8, 0xEE);
            const std::vector<uint8_t> bank = ak::WriteClipContainer({WavBytes(4800, 16384)});
            file.insert(file.end(), bank.begin(), bank.end());
            Write(file);
            m_Resource.m_Source = m_Path.c_str();
            m_Resource.m_Offset = 8;
            m_Resource.m_Size = bank.size();
        }
        void Write(const std::vector<uint8_t>& bytes)
        {
            FILE* f = std::fopen(m_Path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        SoundHandle Handle(uint32_t mode, uint32_t exclusive = 0)
        {
            return manager->GetSoundManager()->GetHandle(m_Resource, 0, mode, exclusive, nullptr, false);
        }

        static constexpr uint32_t kSample = ak::kModeCreateSample | ak::kMode2D | ak::kModeLoopOff;
        testsupport::TemporaryFolder m_Folder{"soundbank"};
        std::string m_Path;
        StreamedResource m_Resource;
    };

    TEST_F(SoundManagerTest, SoundsOfOneRangeAndModeAreSharedUnlessExclusive)
    {
        SoundHandle first = Handle(kSample);
        ASSERT_TRUE(first.IsValid());
        EXPECT_EQ(first->GetLoadState(), SoundHandleAPI::kLoadStateLoaded);
        EXPECT_EQ(first->GetLengthPCM(), 4800u);
        EXPECT_EQ(first->GetNumChannels(), 1);
        EXPECT_EQ(first->GetFrequency(), 48000.0f);
        float sample = 0.0f;
        EXPECT_TRUE(first->GetData(&sample, 1, 0));
        EXPECT_EQ(sample, 0.5f);

        const struct
        {
            const char* name;
            uint32_t mode;
            bool shared;
        } asks[] = {
            {"the same range and mode", kSample, true},
            {"another mode", (kSample & ~ak::kModeLoopOff) | ak::kModeLoopNormal, false},
        };
        for (const auto& a : asks)
        {
            SoundHandle other = Handle(a.mode);
            ASSERT_TRUE(other.IsValid()) << a.name;
            EXPECT_EQ(other.GetInstance() == first.GetInstance(), a.shared) << a.name;
        }
        // A sound loaded for exclusive playback is never handed to a later ask.
        first.Release();
        Advance(0.0);
        SoundHandle exclusive = Handle(kSample, 1);
        ASSERT_TRUE(exclusive.IsValid());
        EXPECT_EQ(exclusive.GetInstance()->m_Exclusive & 1, 1u);
        SoundHandle after = Handle(kSample);
        ASSERT_TRUE(after.IsValid());
        EXPECT_NE(after.GetInstance(), exclusive.GetInstance());
        SoundHandle third = Handle(kSample);
        EXPECT_EQ(third.GetInstance(), after.GetInstance());
    }

    TEST_F(SoundManagerTest, TheLastHandleDisposesAndTheNextUpdateReleases)
    {
        SoundManager* sounds = manager->GetSoundManager();
        const size_t loaded = sounds->LoadedCount();
        SoundHandle a = Handle(kSample);
        SoundHandle b = a;
        EXPECT_EQ(sounds->LoadedCount(), loaded + 1);
        a.Release();
        EXPECT_EQ(sounds->DisposedCount(), 0u) << "a handle is left";
        EXPECT_TRUE(b.IsValid());
        b.Release();
        EXPECT_EQ(sounds->LoadedCount(), loaded);
        EXPECT_EQ(sounds->DisposedCount(), 1u) << "disposed on the same call";
        Advance(0.0);
        EXPECT_EQ(sounds->DisposedCount(), 0u);
        // A new ask makes a new sound of the range.
        SoundHandle again = Handle(kSample);
        EXPECT_TRUE(again.IsValid());
    }

    // Damaged bytes where the bank stood: no sound, the range named in one error, nothing
    // left in the manager's lists.
    TEST_F(SoundManagerTest, ADamagedBankGivesNoSound)
    {
        std::vector<uint8_t> table = ak::WriteClipContainer({WavBytes(4800, 16384)});
        std::vector<uint8_t> bigEntry = table;
        bigEntry[ak::kClipContainerHeaderSize + 8] = 0xFF; // a sub-sound size past the bank
        std::vector<uint8_t> notWav = table;
        // The sub-sound's 44-byte header, just before its samples.
        ASSERT_GE(table.size(), size_t(4800 * 2 + 44));
        const size_t header = table.size() - 4800 * 2 - 44;
        for (size_t i = 0; i < 44; ++i)
            notWav.at(header + i) = uint8_t('x');
        const struct
        {
            const char* name;
            std::vector<uint8_t> bank;
        } cases[] = {
            {"random bytes", std::vector<uint8_t>(table.size(), 0x5A)},
            {"a table entry past the bytes", bigEntry},
            {"a sub-sound that is no sound file", notWav},
            {"truncated", std::vector<uint8_t>(table.begin(), table.begin() + 20)},
        };
        SoundManager* sounds = manager->GetSoundManager();
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::vector<uint8_t> file(8, 0xEE);
            file.insert(file.end(), c.bank.begin(), c.bank.end());
            Write(file);
            m_Resource.m_Size = c.bank.size();
            const size_t loading = sounds->LoadingCount(), loaded = sounds->LoadedCount();
            TransformTest::LoggedErrors().clear();
            SoundHandle handle = Handle(kSample);
            Advance(0.0);
            EXPECT_FALSE(handle.IsValid() && handle->GetLoadState() == SoundHandleAPI::kLoadStateLoaded);
            EXPECT_EQ(handle.IsValid() ? handle->GetLengthPCM() : 0u, 0u);
            ASSERT_EQ(TransformTest::LoggedErrors().size(), 1u);
            EXPECT_NE(TransformTest::LoggedErrors().front().find(m_Path), std::string::npos)
                << TransformTest::LoggedErrors().front();
            handle.Release();
            Advance(0.0);
            EXPECT_EQ(sounds->LoadingCount(), loading);
            EXPECT_EQ(sounds->LoadedCount(), loaded);
        }
    }

    // A stored clip whose bytes do not decode loads empty with one error that names it, on
    // either loading path; its plays make no voice and repeat nothing; a clip of sound bytes
    // still plays.
    TEST_F(SoundManagerTest, ADamagedClipLoadsEmptyWithOneErrorNamingIt)
    {
        const std::vector<uint8_t> bank = ak::WriteClipContainer({WavBytes(4800, 16384)});
        std::vector<uint8_t> file(8, 0xEE);
        file.insert(file.end(), bank.size(), 0x5A);
        file.insert(file.end(), bank.begin(), bank.end());
        Write(file);
        const struct
        {
            const char* name;
            uint64_t offset;
            bool plays, threaded;
        } clips[] = {
            {"Damaged", 8, false, false},
            {"Damaged", 8, false, true},
            {"Sound", 8 + bank.size(), true, false},
            {"Sound", 8 + bank.size(), true, true},
        };
        for (const auto& c : clips)
        {
            SCOPED_TRACE(testing::Message() << c.name << (c.threaded ? " loaded on the loading thread" : ""));
            TransformTest::LoggedErrors().clear();
            AudioClip* clip = Object::Produce<AudioClip>();
            m_Clips.push_back(clip);
            clip->SetName(c.name);
            clip->m_Frequency = 48000;
            clip->m_Channels = 1;
            clip->m_Length = 0.1f;
            clip->m_Resource = m_Resource;
            clip->m_Resource.m_Offset = c.offset;
            if (c.threaded)
            {
                // The loading thread makes the sound; the main thread's awake takes it in.
                clip->AwakeFromLoadThreaded();
                clip->AwakeFromLoad(kDidLoadThreaded);
            }
            else
                clip->AwakeFromLoad(kDefaultAwakeFromLoad);
            AudioSource* source = AddSource(c.name, clip);
            for (int play = 0; play < 3; ++play)
            {
                source->Play();
                Advance(0.01);
                EXPECT_EQ(source->IsPlaying(), c.plays) << "play " << play;
            }
            const std::vector<std::string>& errors = TransformTest::LoggedErrors();
            if (c.plays)
                EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
            else
            {
                ASSERT_EQ(errors.size(), 1u);
                // The message as it stands, with nothing after the result's text.
                EXPECT_EQ(errors.front().rfind("Error: Cannot create FMOD::Sound instance for resource ", 0), 0u)
                    << errors.front();
                EXPECT_EQ(errors.front().back(), ')') << errors.front();
            }
        }
    }

    // How a stored clip's sound is made follows its load type, except that short stereo
    // streams load compressed and compressed surround clips of an encoded format stream.
    TEST_F(SoundManagerTest, TheLoadTypeAndShapeChooseHowTheSoundIsMade)
    {
        constexpr uint32_t kHow =
            ak::kModeCreateSample | ak::kModeCreateCompressedSample | ak::kModeCreateStream | ak::kModeNonBlocking;
        const struct
        {
            const char* name;
            int32_t loadType, channels, compression;
            float length;
            bool background, tracker;
            uint32_t how;
            bool exclusive;
        } cases[] = {
            {"decompressed", SampleClip::kDecompressOnLoad, 2, 0, 1.0f, false, false, ak::kModeCreateSample, false},
            {"compressed", SampleClip::kCompressedInMemory, 2, 2, 1.0f, false, false, ak::kModeCreateCompressedSample,
             false},
            {"streamed", SampleClip::kStreaming, 2, 0, 1.0f, false, false, ak::kModeCreateStream, true},
            {"a short stereo stream", SampleClip::kStreaming, 2, 0, 0.4f, false, false, ak::kModeCreateCompressedSample,
             false},
            {"a compressed surround clip", SampleClip::kCompressedInMemory, 6, 2, 1.0f, false, false,
             ak::kModeCreateStream, true},
            {"a compressed surround clip of samples", SampleClip::kCompressedInMemory, 6, 0, 1.0f, false, false,
             ak::kModeCreateCompressedSample, false},
            {"loaded in the background", SampleClip::kDecompressOnLoad, 1, 0, 1.0f, true, false,
             ak::kModeCreateSample | ak::kModeNonBlocking, false},
            {"a tracker clip in the background", SampleClip::kCompressedInMemory, 2, 0, 1.0f, true, true,
             ak::kModeCreateCompressedSample, true},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            AudioClip* clip = Object::Produce<AudioClip>();
            m_Clips.push_back(clip);
            clip->m_LoadType = c.loadType;
            clip->m_Channels = c.channels;
            clip->m_CompressionFormat = c.compression;
            clip->m_Length = c.length;
            clip->m_LoadInBackground = c.background;
            clip->m_IsTrackerFormat = c.tracker;
            TransformTest::LoggedErrors().clear();
            const uint32_t mode = clip->ComputeFMODMode();
            EXPECT_EQ(mode & kHow, c.how);
            EXPECT_EQ((mode & ak::kModeAccurateTime) != 0, c.tracker);
            EXPECT_EQ(clip->IsExclusivePlayback(), c.exclusive);
            EXPECT_EQ(TransformTest::LoggedErrors().size(), c.tracker && c.background ? 2u : 0u)
                << "the tracker warning, once per mode asked for";
        }
    }

    // A clip without a sound of its own answers from its stored fields (samples: length x
    // frequency, rounded half up) and refuses copies; once its sound is made the sound
    // answers.
    TEST_F(SoundManagerTest, AClipWithoutASoundAnswersFromItsFields)
    {
        AudioClip* clip = Object::Produce<AudioClip>();
        m_Clips.push_back(clip);
        const struct
        {
            float length;
            int32_t frequency;
            uint32_t samples;
        } fields[] = {{0.5f, 3, 2}, {0.1f, 48000, 4800}, {0.0f, 48000, 0}, {1.25f, 44100, 55125}};
        for (const auto& f : fields)
        {
            clip->m_Length = f.length;
            clip->m_Frequency = f.frequency;
            clip->m_Channels = 2;
            EXPECT_EQ(clip->GetSampleCount(), f.samples) << f.length << " s at " << f.frequency;
            EXPECT_EQ(clip->GetChannelCount(), 2);
            EXPECT_EQ(clip->GetFrequency(), f.frequency);
        }
        float samples[2] = {-7.0f, -7.0f};
        EXPECT_FALSE(clip->GetData(samples, 1, 0));
        EXPECT_FALSE(clip->SetData(samples, 1, 0));
        EXPECT_EQ(samples[0], -7.0f);

        TransformTest::LoggedErrors().clear();
        clip->CreateUserSound("made", 480, 1, 800, false);
        ASSERT_EQ(TransformTest::LoggedErrors().size(), 1u);
        EXPECT_NE(TransformTest::LoggedErrors().front().find("Cannot create an AudioClip with a sample frequency less "
                                                             "than 1000 Hz (input: 800); frequency capped to 1000 Hz"),
                  std::string::npos);
        EXPECT_EQ(clip->GetFrequency(), 1000);
        EXPECT_EQ(clip->GetSampleCount(), 480u);
        EXPECT_EQ(clip->GetChannelCount(), 1);
        EXPECT_TRUE(clip->GetData(samples, 1, 0));
        EXPECT_EQ(samples[0], 0.0f);

        // Samples the kit's 32-bit sizes cannot name: no sound rather than a shorter one.
        TransformTest::LoggedErrors().clear();
        clip->CreateUserSound("huge", 192000 * 3600, 8, 192000, false);
        ASSERT_EQ(TransformTest::LoggedErrors().size(), 1u);
        EXPECT_NE(TransformTest::LoggedErrors().front().find("AudioClip 'huge': 691200000 frames of 8 channels are "
                                                             "22118400000 bytes, more than one sound holds"),
                  std::string::npos)
            << TransformTest::LoggedErrors().front();
        EXPECT_EQ(clip->GetSampleCount(), 0u);
        EXPECT_FALSE(clip->GetData(samples, 1, 0));
    }

    // Sample access of sounds that hold no decoded samples is refused both ways, with the
    // message naming what to change; nothing is copied.
    TEST_F(SoundManagerTest, StreamedAndCompressedSoundsRefuseSampleAccess)
    {
        const struct
        {
            const char* name;
            uint32_t mode;
            const char* get;
            const char* set;
        } cases[] = {
            {"streamed", ak::kModeCreateStream | ak::kMode2D, "Cannot get data from streamed samples.",
             "Cannot set data on streamed samples."},
            {"compressed", ak::kModeCreateCompressedSample | ak::kMode2D, "Cannot get data on compressed samples.",
             "Cannot set data on compressed samples."},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            SoundHandle handle = Handle(c.mode);
            ASSERT_TRUE(handle.IsValid());
            float samples[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
            AudioTest::LogCapture log;
            EXPECT_FALSE(handle->GetData(samples, 4, 0));
            EXPECT_EQ(samples[0], -7.0f);
            EXPECT_FALSE(handle->SetData(samples, 4, 0));
            EXPECT_EQ(log.Count(c.get), 1);
            EXPECT_EQ(log.Count(c.set), 1);
        }
    }

    // A query the kit refuses is logged with its call as the sample access writes it, and
    // answers 0 (a sound the kit does not know refuses every call).
    TEST_F(SoundManagerTest, RefusedSampleQueriesAreLoggedWithTheirCalls)
    {
        SoundHandle handle = Handle(kSample);
        ASSERT_TRUE(handle.IsValid());
        ASSERT_EQ(handle->GetLoadState(), SoundHandleAPI::kLoadStateLoaded);
        SoundHandle::Instance* instance = handle.GetInstance();
        ak::Sound* live = instance->m_Sound;
        alignas(16) unsigned char unknown[64] = {};
        instance->m_Sound = reinterpret_cast<ak::Sound*>(unknown);
        AudioTest::LogCapture log;
        EXPECT_EQ(handle->GetLengthPCM(), 0u);
        EXPECT_EQ(handle->GetLengthMS(), 0.0f);
        EXPECT_EQ(handle->GetNumChannels(), 0);
        EXPECT_EQ(handle->GetFrequency(), 0.0f);
        float samples[2] = {};
        EXPECT_FALSE(handle->GetData(samples, 1, 0));
        instance->m_Sound = live;
        const char* calls[] = {
            "Error executing instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)",
            "Error executing instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)",
            "Error executing instance->m_Sound->getFormat(NULL, NULL, &channels, NULL)",
            "Error executing instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)",
            "Error executing instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample)",
        };
        for (const char* call : calls)
            EXPECT_EQ(log.Count(call), 1) << call;
        EXPECT_EQ(handle->GetLengthPCM(), 4800u);
    }

    // A sound for exclusive playback asked to play again while it plays makes a second sound of
    // the same bytes, and the caller's handle names that one from then on.
    TEST_F(SoundManagerTest, AnExclusiveSoundPlayedAgainGetsASecondSound)
    {
        SoundHandle handle = Handle(kSample, 1);
        ASSERT_TRUE(handle.IsValid());
        SoundHandle::Instance* first = handle.GetInstance();
        SoundChannel one = handle.CreateChannel(true);
        ASSERT_TRUE(one.IsValid());
        EXPECT_EQ(handle.GetInstance(), first) << "the first play keeps the sound";
        SoundChannel two = handle.CreateChannel(true);
        ASSERT_TRUE(two.IsValid());
        ASSERT_NE(handle.GetInstance(), first);
        EXPECT_TRUE(handle.GetInstance()->m_Resource == first->m_Resource);
        EXPECT_EQ(handle->GetLoadState(), SoundHandleAPI::kLoadStateLoaded);
        one->Stop();
        two->Stop();
    }

    // Sub-sound -1 (and a container without one) plays the container itself: no container is
    // kept beside the sound.
    TEST_F(SoundManagerTest, SubSoundMinusOnePlaysTheContainerItself)
    {
        SoundManager* sounds = manager->GetSoundManager();
        SoundHandle whole = sounds->GetHandle(m_Resource, -1, kSample, 0, nullptr, false);
        ASSERT_TRUE(whole.IsValid());
        EXPECT_EQ(whole->GetLoadState(), SoundHandleAPI::kLoadStateLoaded);
        EXPECT_EQ(whole.GetInstance()->m_FSB, nullptr);
        EXPECT_NE(whole.GetInstance()->m_Sound, nullptr);
        SoundHandle sub = Handle(kSample);
        ASSERT_TRUE(sub.IsValid());
        EXPECT_NE(sub.GetInstance(), whole.GetInstance()) << "another sub-sound index is another sound";
        EXPECT_NE(sub.GetInstance()->m_FSB, nullptr) << "sub-sound 0 keeps its container";
    }

    // Compressed bytes read in the background from a file that is not there: the sound fails
    // with one error, refuses plays, and the next update disposes of it.
    TEST_F(SoundManagerTest, AFailedBackgroundReadEndsTheSound)
    {
        const std::string missing = m_Folder.Path() + "/missing.resource";
        m_Resource.m_Source = missing.c_str();
        TransformTest::LoggedErrors().clear();
        SoundManager* sounds = manager->GetSoundManager();
        const size_t loading = sounds->LoadingCount();
        SoundHandle handle = Handle(ak::kModeNonBlocking | ak::kModeCreateCompressedSample | ak::kMode2D);
        ASSERT_TRUE(handle.IsValid());
        // The read ends on the file system's own time, slow on a busy machine under a
        // sanitizer: the bound only turns a read that never ends into a failure.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (handle->GetLoadState() != SoundHandleAPI::kLoadStateFailed && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(handle->GetLoadState(), SoundHandleAPI::kLoadStateFailed);
        EXPECT_FALSE(handle.CreateChannel(true).IsValid());
        // Where an earlier test has started the threaded read manager, its read also reports
        // the file it cannot open; without one the read fails at once. The sound's own error
        // comes once either way.
        const std::vector<std::string>& errors = TransformTest::LoggedErrors();
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [](const std::string& e)
                                { return e.find("Failed loading FSB data for AudioClip.") != std::string::npos; }),
                  1);
        Advance(0.0);
        EXPECT_FALSE(handle.IsValid()) << "disposed by the update";
        EXPECT_EQ(sounds->LoadingCount(), loading);
        EXPECT_EQ(sounds->DisposedCount(), 0u);
    }

    // Unloading a clip whose sound still loads in the background waits for the load and then
    // destroys the sound: nothing of it is left in the manager's lists.
    TEST_F(SoundManagerTest, UnloadingAClipWaitsForItsLoadingSound)
    {
        AudioClip* clip = Object::Produce<AudioClip>();
        m_Clips.push_back(clip);
        SoundManager* sounds = manager->GetSoundManager();
        const size_t loading = sounds->LoadingCount(), loaded = sounds->LoadedCount();
        SoundHandle handle = sounds->GetHandle(m_Resource, 0, kSample | ak::kModeNonBlocking, 0, clip, false);
        ASSERT_TRUE(handle.IsValid());
        EXPECT_NE(handle->GetLoadState(), SoundHandleAPI::kLoadStateLoaded) << "it loads in the background";
        EXPECT_EQ(sounds->LoadingCount(), loading + 1);
        sounds->UnloadClip(clip);
        EXPECT_FALSE(handle.IsValid());
        EXPECT_EQ(sounds->LoadingCount(), loading);
        EXPECT_EQ(sounds->LoadedCount(), loaded);
        EXPECT_EQ(sounds->DisposedCount(), 0u);
    }

    // A streamed clip's stream is the clip's until its voice ends: then the clip lets it go,
    // and its next play opens a stream of its own again.
    TEST_F(SoundManagerTest, AStreamedClipOpensANewStreamAfterItsVoiceEnds)
    {
        AudioClip* clip = Object::Produce<AudioClip>();
        m_Clips.push_back(clip);
        clip->SetName("Stream");
        clip->m_Frequency = 48000;
        clip->m_Channels = 1;
        // Long enough to be streamed (a short clip is kept in memory instead).
        clip->m_Length = 1.0f;
        clip->m_LoadType = SampleClip::kStreaming;
        clip->m_Resource = m_Resource;
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        SoundChannel voice = clip->CreateClipChannel(true);
        ASSERT_TRUE(voice.IsValid());
        SoundHandle::Instance* stream = clip->GetSoundHandle().GetInstance();
        ASSERT_NE(stream, nullptr);
        ASSERT_NE(stream->m_Mode & ak::kModeCreateStream, 0u);
        voice->Stop();
        Advance(0.01);
        EXPECT_FALSE(voice.IsValid());
        EXPECT_EQ(clip->GetSoundHandle().GetInstance(), nullptr) << "the clip let its stream go";
        SoundChannel again = clip->CreateClipChannel(true);
        ASSERT_TRUE(again.IsValid());
        EXPECT_NE(clip->GetSoundHandle().GetInstance(), nullptr);
        again->Stop();
    }
} // namespace sound_manager_tests
