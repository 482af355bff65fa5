// The audio module over the kit's null output, paced by the test's clock: the settings'
// ranges, scheduled starts on the engine's DSP time line (which leaves out paused time),
// sample data read and written through clips and sounds (wrapping, clamping, refusals),
// a source's pause, seek and time, the source maths, buffered channel parameters and what a
// failed play leaves behind.
#include "Modules/Audio/AudioModuleTestFixture.h"
#include "Modules/Audio/AudioKitFiles.h"
#include "Modules/Audio/AudioKitMemory.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/Public/AudioDownloadStream.h"
#include "Modules/Audio/Public/AudioVideoTexture.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSampleProviderChannel.h"
#include "Modules/Audio/SoundChannel.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include "platform/audiokit/Channel.h"
#include "platform/audiokit/Sound.h"
#include "platform/audiokit/System.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"
#include "Runtime/Input/TimeManagerTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace audio_module_tests
{
    using AudioTest::ManagerFixture;

    constexpr int kRate = 48000;

    TEST(AudioManagerSettings, LoadedSettingsAreClampedToTheirRanges)
    {
        RegisterObjectModelClasses();
        AudioModule::RegisterClasses();
        AudioManager* m = Object::Produce<AudioManager>();
        m->Reset();
        const struct
        {
            const char* name;
            float AudioManager::*field;
            float set, kept;
        } floats[] = {
            {"volume", &AudioManager::m_Volume, 2.0f, 1.0f},
            {"volume", &AudioManager::m_Volume, -0.5f, 0.0f},
            {"volume", &AudioManager::m_Volume, NAN, 0.0f},
            {"volume", &AudioManager::m_Volume, 0.3f, 0.3f},
            {"rolloff", &AudioManager::m_RolloffScale, 11.0f, 10.0f},
            {"rolloff", &AudioManager::m_RolloffScale, -1.0f, 0.0f},
            {"rolloff", &AudioManager::m_RolloffScale, 2.5f, 2.5f},
            {"doppler", &AudioManager::m_DopplerFactor, 10.5f, 10.0f},
            {"doppler", &AudioManager::m_DopplerFactor, -3.0f, 0.0f},
        };
        for (const auto& c : floats)
        {
            m->*c.field = c.set;
            m->CheckConsistency();
            if (std::isnan(c.kept))
                EXPECT_TRUE(std::isnan(m->*c.field));
            else
                EXPECT_EQ(m->*c.field, c.kept) << c.name << " " << c.set;
        }
        const struct
        {
            const char* name;
            int32_t AudioManager::*field;
            int32_t set, kept;
        } ints[] = {
            {"speaker mode", &AudioManager::m_DefaultSpeakerMode, 0, 1},
            {"speaker mode", &AudioManager::m_DefaultSpeakerMode, 8, 7},
            {"speaker mode", &AudioManager::m_DefaultSpeakerMode, 2, 2},
            {"sample rate", &AudioManager::m_SampleRate, -5, 0},
            {"sample rate", &AudioManager::m_SampleRate, 200000, 96000},
            {"sample rate", &AudioManager::m_SampleRate, 44100, 44100},
            {"buffer", &AudioManager::m_DSPBufferSize, 0, 0},
            {"buffer", &AudioManager::m_DSPBufferSize, 9000, 8192},
            {"requested buffer", &AudioManager::m_RequestedDSPBufferSize, 100000, 8192},
            {"requested buffer", &AudioManager::m_RequestedDSPBufferSize, -1, 0},
            {"virtual voices", &AudioManager::m_VirtualVoiceCount, 0, 1},
            {"virtual voices", &AudioManager::m_VirtualVoiceCount, 5000, 4095},
            {"real voices", &AudioManager::m_RealVoiceCount, 0, 1},
            {"real voices", &AudioManager::m_RealVoiceCount, 256, 255},
            {"real voices", &AudioManager::m_RealVoiceCount, 64, 64},
        };
        for (const auto& c : ints)
        {
            m->*c.field = c.set;
            m->CheckConsistency();
            EXPECT_EQ(m->*c.field, c.kept) << c.name << " " << c.set;
        }
        Object::DestroyAndFree(m);
    }

    // The kit's file reads: a read that reaches the size told at open is the end of the file;
    // one that stops before it (the file lost its tail since) is a damaged file, which the kit
    // must not take for a shorter sound.
    TEST(AudioKitFiles, AShortReadIsTheEndOnlyAtTheSizeToldAtOpen)
    {
        CreateFileSystem();
        testsupport::TemporaryFolder folder{"audio-read"};
        const std::filesystem::path path = std::filesystem::path(folder.Path()) / "sound.bin";
        const struct
        {
            const char* name;
            uintmax_t cutTo;
            ak::Result second;
            unsigned secondBytes;
        } cases[] = {
            {"whole file", 100, ak::kErrFileEOF, 36},
            {"cut after open", 40, ak::kErrFileBad, 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << std::string(100, 'x');
            }
            unsigned int size = 0;
            void* handle = nullptr;
            void* user = nullptr;
            ASSERT_EQ(AudioKitFiles::FileOpen(path.string().c_str(), 0, &size, &handle, &user), ak::kOK);
            EXPECT_EQ(size, 100u);
            std::filesystem::resize_file(path, c.cutTo);
            char buffer[64];
            unsigned int got = 0;
            EXPECT_EQ(AudioKitFiles::FileRead(handle, buffer, 64, &got, user),
                      c.cutTo >= 64 ? ak::kOK : ak::kErrFileBad);
            EXPECT_EQ(got, std::min<unsigned>(64, unsigned(c.cutTo)));
            EXPECT_EQ(AudioKitFiles::FileRead(handle, buffer, 64, &got, user), c.second);
            EXPECT_EQ(got, c.secondBytes);
            EXPECT_EQ(AudioKitFiles::FileClose(handle, user), ak::kOK);
        }
        std::filesystem::remove(path);
        unsigned int size = 0;
        void* handle = nullptr;
        void* user = nullptr;
        EXPECT_EQ(AudioKitFiles::FileOpen(path.string().c_str(), 0, &size, &handle, &user), ak::kErrFileNotFound);
    }

    // Memory the kit asks its host for is counted under the label of its kind, 16-byte
    // aligned, kept across a reallocation and given back by the free.
    TEST(AudioKitMemory, EachKindOfTheKitsMemoryHasItsLabel)
    {
        const struct
        {
            uint32_t type;
            MemLabelId label;
        } cases[] = {
            {1, kMemFMODStreamFile}, {2, kMemFMODStreamDecode}, {4, kMemFMODSample},
            {3, kMemFMODOther},      {8, kMemFMODOther},        {0, kMemFMODOther},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.type);
            EXPECT_EQ(AudioKitMemory::LabelOf(c.type).identifier, c.label.identifier);
            const int64_t before = MemoryManager::GetAllocationCount(c.label);
            void* p = AudioKitMemory::Allocate(100, c.type, "test");
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            EXPECT_EQ(MemoryManager::GetAllocationCount(c.label), before + 1);
            std::memset(p, 7, 100);
            p = AudioKitMemory::Reallocate(p, 4000, c.type, "test");
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            EXPECT_EQ(static_cast<unsigned char*>(p)[99], 7);
            EXPECT_GE(MemoryManager::GetAllocatedBytes(c.label), 4000);
            AudioKitMemory::Free(p, c.type, "test");
            EXPECT_EQ(MemoryManager::GetAllocationCount(c.label), before);
        }
    }

    using AudioModuleTest = ManagerFixture;

    // The module's start makes it the engine's one way into audio and fills its frame steps;
    // its stop puts back the null audio, which answers as a player without sound.
    TEST_F(AudioModuleTest, TheModulesStartInstallsItsAudioAndStepsAndItsStopPutsTheNullBack)
    {
        const int update = PlayerLoop::FindStep("PostLateUpdate/UpdateAudio");
        ASSERT_GE(update, 0);
        ASSERT_TRUE(IAudio::IsNull());
        EXPECT_TRUE(IAudio::Get().IsAudioDisabled());
        EXPECT_FALSE(IAudio::Get().IsAudioAvailable());
        EXPECT_EQ(0, IAudio::Get().GetOutputSampleRate());

        AudioModule::Initialize();
        EXPECT_FALSE(IAudio::IsNull());
        EXPECT_NE(nullptr, PlayerLoop::GetStepFunction(update));
        EXPECT_TRUE(IAudio::Get().IsAudioAvailable());
        EXPECT_FALSE(IAudio::Get().IsAudioDisabled());
        EXPECT_EQ(int32_t(manager->GetOutputSampleRate()), IAudio::Get().GetOutputSampleRate());

        AudioModule::Cleanup();
        EXPECT_TRUE(IAudio::IsNull());
        EXPECT_EQ(nullptr, PlayerLoop::GetStepFunction(update));
        EXPECT_TRUE(IAudio::Get().IsAudioDisabled());
    }

    // A video texture that writes down what the audio module asks of it.
    class RecordingVideoTexture final : public AudioVideoTexture
    {
      public:
        RecordingVideoTexture(const char* name, bool playing, std::string& calls)
            : m_Name(name), m_Playing(playing), m_Calls(calls)
        {
        }
        void ClearUpdatedThisFrame() override { m_Calls += m_Name + std::string(":clear "); }
        bool IsPlaying() const override { return m_Playing; }
        void Update() override { m_Calls += m_Name + std::string(":update "); }
        void Pause() override { m_Calls += m_Name + std::string(":pause "); }
        void Stop() override { m_Calls += m_Name + std::string(":stop "); }

      private:
        const char* m_Name;
        bool m_Playing;
        std::string& m_Calls;
    };

    // The module drives the registered video textures, in the order they registered: the
    // update clears every one's flag and updates the playing ones, two broadcasts pause and
    // stop them, and the others ask nothing. Its step leaves them alone without a device.
    TEST_F(AudioModuleTest, TheModulesVideoTextureOperationsDriveTheRegisteredTextures)
    {
        std::string calls;
        RecordingVideoTexture playing("a", true, calls), paused("b", false, calls);
        AudioModule::RegisterVideoTexture(&playing);
        AudioModule::RegisterVideoTexture(&paused);
        AudioModule::RegisterVideoTexture(&playing);
        AudioModule::Initialize();
        const struct
        {
            void (IAudio::*operation)();
            const char* calls;
        } cases[] = {
            {&IAudio::VideoTexturesUpdate, "a:clear a:update b:clear "},
            {&IAudio::VideoTexturesBroadcastC, "a:pause b:pause "},
            {&IAudio::VideoTexturesBroadcastD, "a:stop b:stop "},
            {&IAudio::VideoTexturesFrameBegin, ""},
            {&IAudio::VideoTexturesBroadcastE, ""},
        };
        for (const auto& c : cases)
        {
            calls.clear();
            (IAudio::Get().*c.operation)();
            EXPECT_EQ(calls, c.calls);
        }
        calls.clear();
        const int step = PlayerLoop::FindStep("PostLateUpdate/UpdateVideoTextures");
        ASSERT_GE(step, 0);
        ASSERT_NE(PlayerLoop::GetStepFunction(step), nullptr);
        if (!HasGfxDevice())
        {
            PlayerLoop::GetStepFunction(step)();
            EXPECT_EQ(calls, "") << "no device: the video textures wait";
        }
        AudioModule::UnregisterVideoTexture(&playing);
        IAudio::Get().VideoTexturesUpdate();
        EXPECT_EQ(calls, "b:clear ");
        AudioModule::UnregisterVideoTexture(&paused);
        AudioModule::Cleanup();
        EXPECT_EQ(PlayerLoop::GetStepFunction(step), nullptr);
    }

    // A finished download of no bytes: whatever its type, no clip comes of it.
    class EmptyDownload final : public AudioDownloadStream
    {
      public:
        void AddRef() override {}
        void Release() override {}
        bool Failed() override { return false; }
        bool DownloadComplete() override { return true; }
        void LockData() override {}
        void UnlockData() override {}
        uint64_t ExpectedSize() override { return 0; }
        const uint8_t* ReceivedData() override { return nullptr; }
        uint64_t BytesReceived() override { return 0; }
        float Progress() override { return 1; }
        double DownloadRate() override { return 0; }
        bool TotalSizeKnown() override { return true; }
        uint64_t TotalSize() override { return 0; }
        bool HeadersReceived() override { return true; }
        // As the web module names its streams: the address, then the URL.
        const char* Name() override
        {
            std::snprintf(m_Name, sizeof(m_Name), "0x%" PRIxPTR ": empty", reinterpret_cast<uintptr_t>(this));
            return m_Name;
        }

      private:
        char m_Name[48] = {};
    };

    // The type a clip of a download is made as: the one given, else the URL's extension's; a
    // download of neither is refused, and so is a tracker file to be played while it downloads.
    TEST_F(AudioModuleTest, ADownloadsAudioTypeComesFromTheCallerOrItsURL)
    {
        const char* const unknown = "Unable to determine the audio type from the URL (";
        const char* const tracker = "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime";
        const struct
        {
            const char* url;
            int32_t type;
            bool stream;
            const char* refusal; // null: on to decoding the body
        } cases[] = {
            {"https://h/sound", 0, false, unknown},  {"https://h/sound.bin", 0, false, unknown},
            {"https://h/sound", 20, false, nullptr}, {"https://h/a.WAV", 0, false, nullptr},
            {"https://h/song.xm", 0, true, tracker}, {"https://h/song.xm", 0, false, nullptr},
            {"https://h/song", 12, true, tracker},   {"https://h/a.ogg", 0, true, nullptr},
        };
        AudioModule::Initialize();
        EmptyDownload download;
        for (const auto& c : cases)
        {
            AudioTest::LogCapture log;
            EXPECT_EQ(IAudio::Get().CreateClipFromStream(&download, c.url, c.stream, false, c.type), nullptr);
            EXPECT_EQ(log.Count(unknown), c.refusal == unknown ? 1 : 0) << c.url;
            EXPECT_EQ(log.Count(tracker), c.refusal == tracker ? 1 : 0) << c.url;
            EXPECT_EQ(log.Count("Failed to decode the audio of"), c.refusal ? 0 : 1) << c.url;
        }
        AudioModule::Cleanup();
    }

    // Start-up takes what the output can give: a rate it refuses falls back to the rate the
    // kit had, with a warning; a speaker mode above the driver's is lowered to it quietly,
    // except the mode the driver is never asked about (7), which is tried and falls back to
    // stereo with a warning. The settings keep what was asked for.
    TEST_F(AudioModuleTest, StartUpFallsBackToWhatTheOutputGives)
    {
        const struct
        {
            const char* name;
            int32_t rate, speakerMode;
            int runsAt, activeMode;
            const char* warning;
        } cases[] = {
            {"a rate the output takes", 44100, 2, 44100, 2, nullptr},
            {"a refused rate", 4000, 2, kRate, 2,
             "FMOD failed to set the software format to the custom sample rate 4000, trying software fallback rate "
             "48000"},
            {"mono", 0, 1, kRate, 1, nullptr},
            {"more speakers than the driver has", 0, 5, kRate, 2, nullptr},
            {"the mode kept as asked", 0, 7, kRate, 2,
             "FMOD could not set speaker mode to the one specified in the project settings (7). Falling back to "
             "stereo."},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            manager->ShutdownAudio();
            manager->m_SampleRate = c.rate;
            manager->m_DefaultSpeakerMode = c.speakerMode;
            AudioTest::LogCapture log;
            ASSERT_TRUE(manager->InitializeFMOD());
            EXPECT_EQ(manager->GetOutputSampleRate(), c.runsAt);
            EXPECT_EQ(manager->GetActiveSpeakerMode(), c.activeMode);
            EXPECT_EQ(manager->m_SampleRate, c.rate);
            EXPECT_EQ(manager->GetSpeakerModeSetting(), c.speakerMode);
            EXPECT_EQ(log.Count("FMOD failed to set the software format"), c.warning != nullptr && c.rate != 0 ? 1 : 0);
            EXPECT_EQ(log.Count("Forced to initialize FMOD"), 0);
            if (c.warning != nullptr)
            {
                EXPECT_EQ(log.Count(c.warning), 1);
            }
        }
        manager->ShutdownAudio();
        manager->Reset();
        ASSERT_TRUE(manager->InitializeFMOD());
        EXPECT_EQ(manager->GetOutputSampleRate(), kRate);
    }

    // Settings applied again (every awake) over a speaker mode the driver lowered reload
    // nothing: the active mode differs from the asked one only because the driver has fewer
    // speakers. A setting that did change reloads once.
    TEST_F(AudioModuleTest, SettingsAppliedAgainOverALoweredSpeakerModeReloadNothing)
    {
        manager->ShutdownAudio();
        manager->m_DefaultSpeakerMode = 5;
        ASSERT_TRUE(manager->InitializeFMOD());
        ASSERT_EQ(manager->GetActiveSpeakerMode(), 2);
        static int reloads = 0;
        reloads = 0;
        auto count = []() { ++reloads; };
        Object* mono = GetManagerFromContext(kMonoManager);
        SetManagerInContext(kMonoManager, nullptr);
        GlobalCallbacks::Get().audioConfigurationChanged.Register(count);
        manager->ApplySettings();
        manager->ApplySettings();
        const int overLoweredMode = reloads;
        manager->m_VirtualVoiceCount = manager->m_VirtualVoiceCount + 1;
        manager->ApplySettings();
        GlobalCallbacks::Get().audioConfigurationChanged.Unregister(count);
        SetManagerInContext(kMonoManager, mono);
        EXPECT_EQ(overLoweredMode, 0);
        EXPECT_EQ(reloads, 1);
        manager->ShutdownAudio();
        manager->Reset();
        ASSERT_TRUE(manager->InitializeFMOD());
    }

    TEST_F(AudioModuleTest, TheKitRunsAtTheRateAndBlockOfTheNullOutput)
    {
        EXPECT_EQ(manager->GetOutputSampleRate(), kRate);
        EXPECT_EQ(manager->GetDSPBufferSize(), 1024u);
        EXPECT_EQ(manager->GetDSPClock(), 0u);
        Advance(1.0 / 30.0);
        EXPECT_EQ(manager->GetDSPClock(), 1600u) << "one engine frame at 30 fps";
        Advance(0.5);
        EXPECT_EQ(manager->GetDSPClock(), 1600u + 24000u);
        EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 25600.0 / kRate);
    }

    // A start at t seconds is the kit frame t × rate plus the frames spent paused before
    // it; a listener pause moves a start that waits by its length (unless the source
    // ignores that pause); a negative value starts that many seconds from now.
    TEST_F(AudioModuleTest, ScheduledStartsAreOnTheTimeLineWithoutPausedTime)
    {
        AudioClip* clip = MakeConstantClip(kRate);
        AudioSource* early = AddSource("early", clip);
        AudioSource* ignoring = AddSource("ignoring", clip);
        ignoring->SetIgnoreListenerPause(true);
        Advance(0.1); // clock 4800
        early->Play(0.5);
        ignoring->Play(0.5);
        Advance(0.0);
        EXPECT_EQ(StartDelay(*early), 24000u);
        EXPECT_EQ(StartDelay(*ignoring), 24000u);

        manager->SetPause(true);
        Advance(0.25); // clock 16800, of which 12000 paused
        EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 0.1) << "paused time does not count";
        manager->SetPause(false);
        EXPECT_EQ(manager->GetPausedTotal(), 12000u);

        AudioSource* late = AddSource("late", clip);
        late->Play(0.5);
        AudioSource* delayed = AddSource("delayed", clip);
        delayed->Play(-0.1);
        Advance(0.0);
        const struct
        {
            const char* name;
            AudioSource* source;
            uint64_t start;
        } starts[] = {
            {"scheduled before the pause waits for it", early, 36000},
            {"scheduled after the pause counts it", late, 36000},
            {"a source ignoring the pause keeps its start", ignoring, 24000},
            {"a delay counts from now", delayed, 16800 + 4800},
        };
        for (const auto& s : starts)
            EXPECT_EQ(StartDelay(*s.source), s.start) << s.name;

        // The voices start there: 0.1 s after its start a source has played 0.1 s.
        Advance(0.5); // clock 40800
        const struct
        {
            AudioSource* source;
            float time;
        } times[] = {{early, 0.1f}, {late, 0.1f}, {ignoring, 0.35f}, {delayed, 0.4f}};
        for (const auto& t : times)
        {
            EXPECT_TRUE(t.source->IsPlaying());
            EXPECT_FLOAT_EQ(t.source->GetTime(), t.time);
        }
    }

    TEST_F(AudioModuleTest, ThePlayerPauseIsLeftOutOfTheTimeLineToo)
    {
        Advance(0.5);
        manager->SetPlayerPause(true);
        Advance(1.0);
        EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 0.5);
        manager->SetPlayerPause(false);
        Advance(0.25);
        EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 0.75);
        EXPECT_EQ(manager->GetPausedTotal(), uint64_t(kRate));
    }

    // One step of a table of source operations: what a source reports after the step and
    // `advance` seconds of mixing.
    struct SourceStep
    {
        const char* step;
        double advance;
        float time;
        bool playing;
    };

    // Time is the voice's position; a seek stores (frequency × seconds, truncated) and
    // moves a live voice; every new play starts at the stored position.
    TEST_F(AudioModuleTest, PauseSeekAndTimeFollowTheVoice)
    {
        AudioClip* clip = MakeConstantClip(kRate);
        AudioSource* source = AddSource("source", clip);
        source->Play();
        Advance(0.0);
        const SourceStep steps[] = {
            {"play", 0.25, 0.25f, true},        {"pause", 0.25, 0.25f, false},
            {"unpause", 0.25, 0.5f, true},      {"seek", 0.0, 0.75f, true},
            {"past the end", 0.3, 0.0f, false}, {"loop from the seek", 0.35, 0.1f, true},
            {"play again", 0.0, 0.75f, true},   {"seek back and play", 0.0, 0.0f, true},
        };
        for (const auto& s : steps)
        {
            const std::string step = s.step;
            if (step == "pause")
                source->Pause();
            else if (step == "unpause")
                source->UnPause();
            else if (step == "seek")
                source->SetTime(0.75f);
            else if (step == "loop from the seek")
            {
                source->SetLoop(true);
                source->Play();
                Advance(0.0);
                EXPECT_FLOAT_EQ(source->GetTime(), 0.75f) << "a new play starts at the seek";
            }
            else if (step == "play again")
                source->Play();
            else if (step == "seek back and play")
            {
                source->SetTime(0.0f);
                source->Play();
            }
            Advance(s.advance);
            EXPECT_EQ(source->IsPlaying(), s.playing) << s.step;
            EXPECT_NEAR(source->GetTime(), s.time, 1e-6f) << s.step;
        }
        // Seconds are truncated to whole frames; a seek before the start goes to the start,
        // one that is no time leaves the voice where it is.
        const struct
        {
            float seek, time;
        } seeks[] = {
            {0.9f, 43199.0f / kRate}, {-1.0f, 0.0f}, {NAN, 0.5f}, {INFINITY, 0.5f}, {0.25f, 0.25f},
        };
        for (const auto& k : seeks)
        {
            source->SetTime(0.5f);
            Advance(0.0);
            source->SetTime(k.seek);
            Advance(0.0);
            EXPECT_FLOAT_EQ(source->GetTime(), k.time) << k.seek;
        }
    }

    // Reading wraps past the end of the sound; asking for more than it holds copies what
    // it holds; a start outside the sound is refused and copies nothing.
    TEST_F(AudioModuleTest, GetDataWrapsAndRefusesStartsOutsideTheClip)
    {
        for (int channels : {1, 2})
        {
            SCOPED_TRACE(channels);
            AudioClip* clip = MakeClip(100, channels, kRate, [](uint32_t f, int c) { return float(f) / 100.0f + c; });
            const struct
            {
                uint32_t frames, offset;
                bool ok;
                std::vector<uint32_t> sourceFrames; // which frame each frame read holds
            } reads[] = {
                {10, 96, true, {96, 97, 98, 99, 0, 1, 2, 3, 4, 5}},
                {3, 0, true, {0, 1, 2}},
                {4, 99, true, {99, 0, 1, 2}},
                {100, 0, true, {}},
                {1, 100, false, {}},
                {1, 250, false, {}},
            };
            for (const auto& r : reads)
            {
                SCOPED_TRACE(testing::Message() << r.frames << " at " << r.offset);
                std::vector<float> out(size_t(r.frames + 1) * size_t(channels), -7.0f);
                TransformTest::LoggedErrors().clear();
                EXPECT_EQ(clip->GetData(out.data(), r.frames, r.offset), r.ok);
                for (size_t i = 0; i < r.sourceFrames.size(); ++i)
                    for (int c = 0; c < channels; ++c)
                        EXPECT_FLOAT_EQ(out[i * size_t(channels) + size_t(c)], float(r.sourceFrames[i]) / 100.0f + c)
                            << "frame " << i;
                if (r.frames == 100)
                {
                    EXPECT_FLOAT_EQ(out[size_t(99 * channels)], 0.99f);
                }
                if (!r.ok)
                {
                    EXPECT_EQ(out[0], -7.0f) << "nothing copied";
                }
                EXPECT_EQ(out[size_t(r.frames) * size_t(channels)], -7.0f) << "nothing past the frames asked for";
            }
            AudioTest::LogCapture log;
            std::vector<float> longer(size_t(150 * channels), -7.0f);
            EXPECT_TRUE(clip->GetData(longer.data(), 150, 0));
            EXPECT_EQ(log.Count("Data longer than the AudioClip: clip. 100 sample(s) copied"), 1);
            EXPECT_FLOAT_EQ(longer[size_t(99 * channels)], 0.99f);
            EXPECT_EQ(longer[size_t(100 * channels)], -7.0f);

            // Writing wraps the same way.
            const std::vector<float> ones(size_t(6 * channels), 1.0f);
            EXPECT_TRUE(clip->SetData(ones.data(), 6, 97));
            std::vector<float> back(size_t(8 * channels));
            EXPECT_TRUE(clip->GetData(back.data(), 8, 96));
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(back[size_t(i * channels)], i >= 1 && i <= 6 ? 1.0f : (i == 0 ? 0.96f : 0.03f)) << i;
        }
    }

    // A sound of each stored format: floats written are clamped to [-1, 1] and saturate at
    // the largest sample; what is read back is the stored sample over its full scale.
    TEST_F(AudioModuleTest, SamplesAreClampedAndSaturateInEachFormat)
    {
        const float in[] = {-2.0f, -1.0f, -0.5f, 0.0f, 0.5f, 0.99999f, 1.0f, 2.0f, NAN};
        const struct
        {
            ak::SoundFormat format;
            int bytes;
            std::vector<float> out;
        } formats[] = {
            {ak::SoundFormat::PCM8,
             1,
             {-1.0f, -1.0f, -0.5f, 0.0f, 0.5f, 127.0f / 128, 127.0f / 128, 127.0f / 128, 0.0f}},
            {ak::SoundFormat::PCM16,
             2,
             {-1.0f, -1.0f, -0.5f, 0.0f, 0.5f, 32767.0f / 32768, 32767.0f / 32768, 32767.0f / 32768, 0.0f}},
            {ak::SoundFormat::PCM24,
             3,
             {-1.0f, -1.0f, -0.5f, 0.0f, 0.5f, 8388523.0f / 8388608, 8388607.0f / 8388608, 8388607.0f / 8388608, 0.0f}},
            {ak::SoundFormat::PCMFloat, 4, {-2.0f, -1.0f, -0.5f, 0.0f, 0.5f, 0.99999f, 1.0f, 2.0f, NAN}},
        };
        for (const auto& f : formats)
        {
            SCOPED_TRACE(f.bytes);
            ak::CreateSoundExInfo info;
            info.cbSize = sizeof(info);
            info.numChannels = 1;
            info.defaultFrequency = kRate;
            info.format = f.format;
            info.length = unsigned(std::size(in)) * unsigned(f.bytes);
            SoundHandle sound;
            ASSERT_EQ(manager->GetSoundManager()->CreateSoundInternal(
                          "formats", ak::kModeOpenUser | ak::kModeCreateSample | ak::kMode2D | ak::kModeLoopOff, &info,
                          sound, 0, nullptr),
                      ak::kOK);
            ASSERT_TRUE(sound.IsValid());
            EXPECT_TRUE(sound->SetData(in, uint32_t(std::size(in)), 0));
            std::vector<float> out(std::size(in));
            EXPECT_TRUE(sound->GetData(out.data(), uint32_t(out.size()), 0));
            for (size_t i = 0; i < out.size(); ++i)
            {
                if (std::isnan(f.out[i]))
                    EXPECT_TRUE(std::isnan(out[i])) << i;
                else
                    EXPECT_FLOAT_EQ(out[i], f.out[i]) << "in " << in[i];
            }
        }
    }

    // Every 16-bit sample written as its float value reads back unchanged.
    TEST_F(AudioModuleTest, EverySixteenBitSampleRoundTrips)
    {
        ak::CreateSoundExInfo info;
        info.cbSize = sizeof(info);
        info.numChannels = 1;
        info.defaultFrequency = kRate;
        info.format = ak::SoundFormat::PCM16;
        info.length = 65536 * 2;
        SoundHandle sound;
        ASSERT_EQ(manager->GetSoundManager()->CreateSoundInternal(
                      "all", ak::kModeOpenUser | ak::kModeCreateSample | ak::kMode2D, &info, sound, 0, nullptr),
                  ak::kOK);
        std::vector<float> values(65536);
        for (int i = 0; i < 65536; ++i)
            values[size_t(i)] = float(i - 32768) / 32768.0f;
        ASSERT_TRUE(sound->SetData(values.data(), 65536, 0));
        std::vector<float> back(65536);
        ASSERT_TRUE(sound->GetData(back.data(), 65536, 0));
        EXPECT_EQ(back, values);
    }

    TEST(AudioSourceMaths, AttenuationFollowsTheRolloffRules)
    {
        // A straight line from 1 at the source to 0 at the maximum distance.
        AnimationCurve curve;
        AnimationCurve::Keyframe near(0.0f, 1.0f), far(1.0f, 0.0f);
        near.outSlope = far.inSlope = -1.0f;
        curve.AddKey(near);
        curve.AddKey(far);
        const struct
        {
            int mode;
            float distance, minDistance, maxDistance, scale, gain;
        } cases[] = {
            {AudioSource::kRolloffLogarithmic, 0.5f, 1, 500, 1, 1.0f},
            {AudioSource::kRolloffLogarithmic, 2.0f, 1, 500, 1, 0.5f},
            {AudioSource::kRolloffLogarithmic, 10.0f, 1, 500, 1, 0.1f},
            {AudioSource::kRolloffLogarithmic, 3.0f, 1, 500, 2, 0.2f},
            {AudioSource::kRolloffLogarithmic, 0.0f, 0, 500, 1, 0.0f},
            {AudioSource::kRolloffLinear, 0.0f, 1, 11, 1, 1.0f},
            {AudioSource::kRolloffLinear, 6.0f, 1, 11, 1, 0.5f},
            {AudioSource::kRolloffLinear, 20.0f, 1, 11, 1, 0.0f},
            {AudioSource::kRolloffLinear, 5.0f, 3, 3, 1, 1.0f},
            {AudioSource::kRolloffCustom, 25.0f, 1, 100, 1, 0.75f},
            {AudioSource::kRolloffCustom, 200.0f, 1, 100, 1, 0.0f},
        };
        for (const auto& c : cases)
            EXPECT_NEAR(
                AudioSource::ComputeAttenuation(c.mode, c.distance, c.minDistance, c.maxDistance, c.scale, curve),
                c.gain, 1e-5f)
                << c.mode << " at " << c.distance;
    }

    // A source as the first stored layout had it: one volume range and a rolloff factor in
    // place of the rolloff modes and curves.
    struct VersionOneSource
    {
        PPtr<Object> clip;
        bool playOnAwake = false;
        float volume = 0.5f, pitch = 1.5f, minVolume = 0.1f, maxVolume = 0.9f, rolloffFactor = 1.0f;
        bool loop = true;

        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(clip, "m_audioClip");
            transfer.Transfer(playOnAwake, "m_PlayOnAwake");
            transfer.Align();
            transfer.Transfer(volume, "m_Volume");
            transfer.Transfer(pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(loop, "Loop");
            transfer.Align();
        }
    };

    TEST_F(AudioModuleTest, AVersionOneSourceReadsItsVolumeRangeAsACustomRolloff)
    {
        VersionOneSource older;
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer(CommonString(Base), "AudioSource", nullptr, kNoTransferFlags);
            older.Transfer(builder);
            builder.EndTransfer();
        }
        std::vector<uint8_t> bytes = StoredBytesOf(older);
        AudioSource* source = AddSource("older", nullptr);
        {
            MemoryCacheReader input(bytes);
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(input, 0, bytes.size());
            reader.BeginTransfer(CommonString(Base), "AudioSource", nullptr, false);
            source->VirtualRedirectTransfer(reader);
            reader.EndTransfer();
            ASSERT_FALSE(reader.GetCachedReader().IsOutOfBounds());
        }
        EXPECT_EQ(source->GetVolume(), 0.5f);
        EXPECT_EQ(source->m_Pitch, 1.5f);
        EXPECT_TRUE(source->m_Loop);
        EXPECT_EQ(source->m_RolloffMode, AudioSource::kRolloffCustom);

        // The gain min(0.9, 0.5 / ((d - 1) + 1)), never below 0.1 (0.5 where the divisor is
        // not positive), keyed at 0, 0.1, 0.2 ... 409.6 and the maximum distance 500, over
        // the distance divided by 500.
        auto gain = [](float d) { return std::max(0.1f, std::min(0.9f, d > 0 ? 0.5f / d : 0.5f)); };
        const AnimationCurve& curve = source->m_RolloffCustomCurve;
        ASSERT_EQ(curve.GetKeyCount(), 15);
        const struct
        {
            int key;
            float distance;
            bool sloped;
        } keys[] = {{0, 0.0f, false}, {1, 0.1f, true}, {5, 1.6f, true}, {13, 409.6f, true}, {14, 500.0f, false}};
        for (const auto& k : keys)
        {
            const AnimationCurve::Keyframe& key = curve.GetKey(k.key);
            EXPECT_NEAR(key.time, k.distance / 500.0f, 1e-6f) << k.key;
            EXPECT_NEAR(key.value, gain(k.distance), 1e-5f) << k.key;
            const float step = k.distance / 10.0f;
            const float slope = k.sloped ? (gain(k.distance + step) - gain(k.distance - step)) / (2 * step) * 500 : 0;
            EXPECT_NEAR(key.inSlope, slope, std::fabs(slope) * 1e-4f + 1e-6f) << k.key;
            EXPECT_EQ(key.inSlope, key.outSlope) << k.key;
            EXPECT_NEAR(key.inWeight, 1.0f / 3.0f, 1e-6f) << k.key;
            EXPECT_NEAR(key.outWeight, 1.0f / 3.0f, 1e-6f) << k.key;
        }
        // Halfway in distance the source is heard at the floor.
        EXPECT_NEAR(AudioSource::ComputeAttenuation(AudioSource::kRolloffCustom, 250, 1, 500, 1, curve), 0.1f, 1e-3f);
    }

    TEST(AudioSourceMaths, ReverbMixAndLevel)
    {
        const struct
        {
            float curve;
            bool bypass;
            float mix;
            int32_t level;
        } cases[] = {
            {1.0f, false, 1.0f, 0},     {0.1f, false, 0.1f, -2000}, {0.0f, false, 0.0f, -10000},
            {1.05f, false, 1.05f, 500}, {2.0f, false, 1.1f, 1000},  {-0.5f, false, 0.0f, -10000},
            {1.0f, true, 0.0f, -10000}, {NAN, false, 0.0f, -10000},
        };
        for (const auto& c : cases)
        {
            float mix = -1;
            int32_t level = 1;
            AudioSource::ComputeReverbMix(c.curve, c.bypass, mix, level);
            EXPECT_NEAR(mix, c.mix, 1e-6f) << c.curve;
            EXPECT_NEAR(level, c.level, 1) << c.curve;
        }
    }

    // A 3D rigid body under a source or listener: on its own game object the body's velocity
    // is the source's; on it or an ancestor it makes the object follow in fixed steps; without
    // one (or without physics) the object follows per frame.
    TEST_F(AudioModuleTest, ARigidBodyDecidesASourcesVelocityAndWhenItFollows)
    {
        struct Bodies : NullPhysicsService
        {
            Object* carrier = nullptr;
            bool RigidbodyVelocity3D(Object* gameObject, float velocity[3]) override
            {
                if (gameObject != carrier)
                    return false;
                velocity[0] = 3.0f;
                velocity[1] = 0.0f;
                velocity[2] = -1.0f;
                return true;
            }
        } bodies;
        Transform* carrier = Make("Carrier");
        Transform* child = Make("Child", carrier);
        Transform* plain = Make("Plain");
        bodies.carrier = carrier->GetGameObjectPtr();
        struct Case
        {
            const char* name;
            Transform* object;
            bool physics;
            int mode;
            bool ownVelocity;
        };
        const Case cases[] = {
            {"on the body", carrier, true, 1, true},
            {"below the body", child, true, 1, false},
            {"away from it", plain, true, 2, false},
            {"on the body, no physics", carrier, false, 2, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::optional<ScopedService<PhysicsService>> installed;
            if (c.physics)
                installed.emplace(&bodies);
            EXPECT_EQ(c.mode, AudioSource::ResolveVelocityUpdateMode(c.object->GetGameObject()));
            Vector3f velocity;
            ASSERT_EQ(c.ownVelocity, AudioSource::RigidbodyVelocity(c.object->GetGameObject(), velocity));
            if (c.ownVelocity)
            {
                EXPECT_EQ(Vector3f(3.0f, 0.0f, -1.0f), velocity);
            }
        }
    }

    TEST(AudioSourceMaths, DopplerRaisesApproachingAndLowersLeavingSources)
    {
        const Vector3f ahead(0, 0, 10);
        const struct
        {
            const char* name;
            float level, factor, blend;
            Vector3f velocity;
            float pitch;
        } cases[] = {
            {"still", 1, 1, 1, Vector3f(0, 0, 0), 1.0f},
            {"leaving at 34 m/s", 1, 1, 1, Vector3f(0, 0, 34), 0.9f},
            {"approaching at 34 m/s", 1, 1, 1, Vector3f(0, 0, -34), 1.1f},
            {"sideways", 1, 1, 1, Vector3f(34, 0, 0), 1.0f},
            {"half level", 0.5f, 1, 1, Vector3f(0, 0, 34), 0.95f},
            {"half 3-D", 1, 1, 0.5f, Vector3f(0, 0, 34), 0.95f},
            {"2-D", 1, 1, 0, Vector3f(0, 0, 34), 1.0f},
            {"no doppler", 0, 1, 1, Vector3f(0, 0, 34), 1.0f},
        };
        for (const auto& c : cases)
            EXPECT_NEAR(AudioSource::ComputeDoppler(c.level, c.factor, c.blend, c.velocity, ahead), c.pitch, 1e-5f)
                << c.name;
        EXPECT_NEAR(AudioSource::ComputeDoppler(1, 1, 1, Vector3f(0, 0, 1), Vector3f::zero), 1.0f, 1e-6f)
            << "a source at the listener";
    }

    // A spread or distance range set before the voice exists reaches it as one set live
    // would: clamped, not refused.
    TEST_F(AudioModuleTest, BufferedChannelParametersReachTheVoiceAsLiveOnesDo)
    {
        AudioClip* clip = MakeConstantClip(kRate);
        const struct
        {
            float spread, minDistance, maxDistance;
            float voiceSpread, voiceMin, voiceMax;
        } cases[] = {
            {400, -1, 5, 360, 0, 5},
            {-5, 3, 1, 0, 3, 3},
            {90, 2, 50, 90, 2, 50},
        };
        for (bool buffered : {false, true})
            for (const auto& c : cases)
            {
                SCOPED_TRACE(testing::Message() << (buffered ? "buffered " : "live ") << c.spread);
                TransformTest::LoggedErrors().clear();
                SoundChannel channel =
                    buffered ? SoundChannel::Create(clip->GetSoundHandle(), true) : clip->CreateClipChannel(true);
                ASSERT_TRUE(channel.IsValid());
                channel->set3DSpread(c.spread);
                channel->set3DMinMaxDistance(c.minDistance, c.maxDistance);
                if (buffered)
                {
                    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
                    ak::Channel* voice = nullptr;
                    ASSERT_EQ(manager->GetFMODSystem()->playSound(-1, clip->GetSoundHandle().GetInstance()->m_Sound,
                                                                  true, &voice),
                              ak::kOK);
                    channel->SetFMODChannel(voice);
                    channel->ApplyBufferedParameters();
                }
                ak::Channel* voice = channel->GetFMODChannel();
                ASSERT_NE(voice, nullptr);
                float spread = -1, lo = -1, hi = -1;
                EXPECT_EQ(voice->get3DSpread(&spread), ak::kOK);
                EXPECT_EQ(voice->get3DMinMaxDistance(&lo, &hi), ak::kOK);
                EXPECT_EQ(spread, c.voiceSpread);
                EXPECT_EQ(lo, c.voiceMin);
                EXPECT_EQ(hi, c.voiceMax);
                EXPECT_TRUE(TransformTest::LoggedErrors().empty())
                    << (TransformTest::LoggedErrors().empty() ? "" : TransformTest::LoggedErrors().front());
                channel->Stop();
                Advance(0.0);
            }
    }

    // A channel still waiting for its voice answers from what it holds (virtual, not playing,
    // the position set), gets a position set with a velocity but not a velocity set alone,
    // and, stopped while it waits, goes at once with every handle to it.
    TEST_F(AudioModuleTest, AWaitingChannelAnswersFromItsBuffer)
    {
        AudioClip* clip = MakeConstantClip(kRate);
        SoundChannel waiting = SoundChannel::Create(clip->GetSoundHandle(), true);
        ASSERT_TRUE(waiting.IsValid());
        waiting->SetPositionPCM(1234);
        bool isVirtual = false, playing = true;
        uint32_t position = 0;
        EXPECT_EQ(waiting->isVirtual(&isVirtual), ak::kOK);
        EXPECT_TRUE(isVirtual);
        EXPECT_EQ(waiting->isPlaying(&playing), ak::kOK);
        EXPECT_FALSE(playing);
        EXPECT_EQ(waiting->GetPositionPCM(&position), ak::kOK);
        EXPECT_EQ(position, 1234u);
        const ak::Vector velocity{1.0f, 2.0f, 3.0f};
        waiting->set3DAttributes(nullptr, &velocity);
        ak::Channel* voice = nullptr;
        ASSERT_EQ(manager->GetFMODSystem()->playSound(-1, clip->GetSoundHandle().GetInstance()->m_Sound, true, &voice),
                  ak::kOK);
        waiting->SetFMODChannel(voice);
        ak::Vector at{9.0f, 9.0f, 9.0f}, moving{9.0f, 9.0f, 9.0f};
        ASSERT_EQ(voice->get3DAttributes(&at, &moving), ak::kOK);
        EXPECT_EQ(moving.x, 0.0f) << "a velocity alone waits for a position";
        waiting->Stop();
        Advance(0.0);

        SoundChannel second = SoundChannel::Create(clip->GetSoundHandle(), true);
        SoundChannel copy = second;
        second->Stop();
        EXPECT_FALSE(second.IsValid());
        EXPECT_FALSE(copy.IsValid());
    }

    // More plays than the virtual voices: the play that finds no voice warns, leaves no
    // channel behind and the others keep theirs.
    class OneVoiceTest : public ManagerFixture
    {
      protected:
        void Configure(AudioManager& m) override
        {
            m.m_VirtualVoiceCount = 1;
            m.m_RealVoiceCount = 1;
        }
    };

    TEST_F(OneVoiceTest, AFailedPlayLeavesNoChannel)
    {
        AudioClip* clip = MakeConstantClip(kRate);
        SoundManager* sounds = manager->GetSoundManager();
        const size_t before = sounds->ChannelCount();
        SoundChannel first = clip->CreateClipChannel(true);
        ASSERT_TRUE(first.IsValid());
        EXPECT_EQ(sounds->ChannelCount(), before + 1);
        AudioTest::LogCapture log;
        SoundChannel second = clip->CreateClipChannel(true);
        EXPECT_FALSE(second.IsValid());
        EXPECT_EQ(log.Count("Ran out of virtual channels. Sound will not be played."), 1);
        EXPECT_EQ(sounds->ChannelCount(), before + 1) << "the attempt's channel is gone";
        EXPECT_EQ(clip->GetSoundHandle().GetInstance()->m_ChannelList.size(), 1u);
        first->Stop();
        Advance(0.0);
        EXPECT_EQ(sounds->ChannelCount(), before);
        SoundChannel third = clip->CreateClipChannel(true);
        EXPECT_TRUE(third.IsValid()) << "the freed voice plays again";
    }

    // A channel the kit deferred on a sound that had loaded already starts at the next
    // update.
    TEST_F(AudioModuleTest, DeferredChannelsOfLoadedSoundsStartAtTheNextUpdate)
    {
        AudioClip* clip = MakeConstantClip(kRate);
        SoundHandle::Instance* sound = clip->GetSoundHandle().GetInstance();
        ASSERT_EQ(sound->GetLoadState(), SoundHandleAPI::kLoadStateLoaded);
        SoundChannel deferred = SoundChannel::Create(clip->GetSoundHandle(), true);
        deferred->SetPending(true);
        sound->m_PendingChannels.push_back(deferred.Get());
        sound->m_ChannelList.push_back(deferred.Get());
        deferred->set3DSpread(45);
        Advance(0.0);
        ASSERT_NE(deferred->GetFMODChannel(), nullptr);
        EXPECT_FALSE(deferred->IsPending());
        EXPECT_TRUE(sound->m_PendingChannels.empty());
        float spread = 0;
        deferred->GetFMODChannel()->get3DSpread(&spread);
        EXPECT_EQ(spread, 45.0f) << "with what was set meanwhile";
        deferred->Stop();
    }
    // Play resumes a paused source where it stopped, restarts a playing one from the stored
    // position, and a negative value starts that many seconds later (the deprecated delay
    // of 44,100 samples is -1).
    TEST_F(AudioModuleTest, PlayResumesPausedSourcesAndRestartsPlayingOnes)
    {
        AudioClip* clip = MakeConstantClip(2 * kRate);
        AudioSource* source = AddSource("source", clip);
        const SourceStep steps[] = {
            {"play", 0.25, 0.25f, true},
            {"pause", 0.25, 0.25f, false},
            {"play while paused resumes", 0.25, 0.5f, true},
            {"play while playing restarts", 0.25, 0.25f, true},
            {"play a second later", 0.5, 0.0f, true},
            {"and it starts", 0.75, 0.25f, true},
        };
        for (const auto& s : steps)
        {
            const std::string step = s.step;
            if (step == "pause")
                source->Pause();
            else if (step == "play a second later")
                source->Play(-44100.0 / 44100.0);
            else if (step != "and it starts")
                source->Play();
            Advance(s.advance);
            EXPECT_EQ(source->IsPlaying(), s.playing) << s.step;
            EXPECT_NEAR(source->GetTime(), s.time, 1e-6f) << s.step;
            EXPECT_FALSE(source->IsUserPaused() && s.playing) << s.step;
        }
    }

    // A source paused before its delayed start was taken up plays again with the delay of the
    // new Play, not the first one's.
    TEST_F(AudioModuleTest, PlayingAPausedSourceStillWaitingToStartTakesTheNewDelay)
    {
        AudioSource* source = AddSource("source", MakeConstantClip(2 * kRate));
        source->Play(-1.0);
        source->Pause();
        source->Play(-0.25);
        Advance(0.5);
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_NEAR(source->GetTime(), 0.25f, 1e-6f);
    }

    // A handler of the configuration change that reloads audio each time is called twice,
    // nested, and the third change is refused with the recursion error.
    TEST_F(AudioModuleTest, ConfigurationChangesNestAtMostTwice)
    {
        static int calls = 0;
        static AudioManager* reloading = nullptr;
        calls = 0;
        reloading = manager;
        auto reload = []()
        {
            ++calls;
            reloading->ShutdownReinitialize();
        };
        // Without a managed runtime (another test may have left its manager behind): the
        // engine's callbacks are what this counts.
        Object* mono = GetManagerFromContext(kMonoManager);
        SetManagerInContext(kMonoManager, nullptr);
        GlobalCallbacks::Get().audioConfigurationChanged.Register(reload);
        TransformTest::LoggedErrors().clear();
        manager->ShutdownReinitialize();
        GlobalCallbacks::Get().audioConfigurationChanged.Unregister(reload);
        SetManagerInContext(kMonoManager, mono);
        EXPECT_EQ(calls, 2);
        int recursion = 0;
        for (const std::string& e : TransformTest::LoggedErrors())
            recursion +=
                e.find("It appears that OnAudioConfigurationChanged is being called recursively") != std::string::npos
                    ? 1
                    : 0;
        EXPECT_EQ(recursion, 1);
        ASSERT_NE(manager->GetFMODSystem(), nullptr) << "audio runs on after the reloads";
        AudioSource* source = AddSource("after", MakeConstantClip(kRate));
        source->Play();
        Advance(0.1);
        EXPECT_TRUE(source->IsPlaying());
    }

    // A change of the kit's device list, told on the kit's own thread, is acted on by the next
    // update, on the main thread: the stored device (here the default one) is selected again
    // and the configuration-changed notification goes out once, without a reset.
    TEST_F(AudioModuleTest, ADeviceListChangeSelectsTheStoredDeviceAgainAndTellsOfIt)
    {
        static int calls = 0;
        calls = 0;
        auto count = []() { ++calls; };
        Object* mono = GetManagerFromContext(kMonoManager);
        SetManagerInContext(kMonoManager, nullptr);
        GlobalCallbacks::Get().audioConfigurationChanged.Register(count);
        AudioSource* source = AddSource("playing", MakeConstantClip(kRate));
        source->Play();
        Advance(0.05);
        AudioTest::LogCapture log;
        std::thread kit([this]() { manager->NoteOutputDeviceListChanged(); });
        kit.join();
        EXPECT_EQ(calls, 0) << "nothing runs on the kit's thread";
        Advance(0.05);
        EXPECT_EQ(calls, 1) << "told at the next update";
        Advance(0.05);
        EXPECT_EQ(calls, 1) << "and only once";
        GlobalCallbacks::Get().audioConfigurationChanged.Unregister(count);
        SetManagerInContext(kMonoManager, mono);
        EXPECT_EQ(log.Count("Attempting to reset sound system"), 0);
        EXPECT_TRUE(source->IsPlaying()) << "the device took: the sound plays on, not reloaded";
    }

    // A provider's channel: none for an unknown id (and nothing registered), the volume
    // clamped, stop-all silences every channel but keeps it registered, and destroying a
    // stopped one releases nothing twice.
    // Every play of a clip by a source counts one playing instance on the clip: a Play, a
    // Play that restarts and each one-shot.
    TEST_F(AudioModuleTest, EachPlayOfAClipCountsAPlayingInstance)
    {
        AudioClip* clip = MakeConstantClip(kRate);
        AudioSource* source = AddSource("counted", clip);
        EXPECT_EQ(clip->GetPlayingInstanceCount(), 0u);
        source->Play();
        EXPECT_EQ(clip->GetPlayingInstanceCount(), 1u);
        Advance(0.05);
        source->Play();
        EXPECT_EQ(clip->GetPlayingInstanceCount(), 2u) << "a restart plays it again";
        source->PlayOneShot(clip, 0.5f);
        EXPECT_EQ(clip->GetPlayingInstanceCount(), 3u);
        source->Pause();
        source->Play();
        EXPECT_EQ(clip->GetPlayingInstanceCount(), 3u) << "resuming a pause is the same play";
    }

    // A source that comes back (enabled again) gives the channels other modules attached to it
    // its parameters at once, not a frame later: the volume set while it was away, and no
    // longer the mute its removal put on them.
    TEST_F(AudioModuleTest, AReturningSourceGivesItsAttachedChannelsItsParameters)
    {
        const uint32_t id = AudioSampleProvider::Create(1, uint32_t(kRate), uint32_t(kRate));
        ASSERT_NE(id, 0u);
        AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(id);
        ASSERT_NE(channel, nullptr);
        AudioSource* source = AddSource("screen", nullptr);
        source->AttachExternalChannel(channel->GetSoundChannel());
        EXPECT_EQ(channel->GetSoundChannel()->m_SourceVolume, 1.0f);
        source->SetEnabled(false);
        source->SetVolume(0.25f);
        source->SetEnabled(true);
        EXPECT_EQ(channel->GetSoundChannel()->m_SourceVolume, 0.25f);
        bool muted = true;
        ASSERT_NE(channel->GetSoundChannel()->GetFMODChannel(), nullptr);
        ASSERT_EQ(channel->GetSoundChannel()->GetFMODChannel()->getMute(&muted), ak::kOK);
        EXPECT_FALSE(muted);
        source->DetachExternalChannel(channel->GetSoundChannel());
        AudioSampleProviderChannel::Destroy(channel);
        EXPECT_TRUE(AudioSampleProvider::Destroy(id));
    }

    // A source woken while switched off still works out where it is heard from: its distance
    // to the listener and the fall-off there, ready for when it comes on.
    TEST_F(AudioModuleTest, AnInactiveSourceAwakeTellsItsPlaceToTheListener)
    {
        Transform* ear = Make("Ear");
        GameObjectUtility::AddComponent(*ear->GetGameObjectPtr(), TypeOf<AudioListener>());
        ASSERT_NE(manager->GetFirstListener(), nullptr);
        AudioSource* source = AddSource("off", MakeConstantClip(kRate));
        source->GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 4.0f));
        source->SetEnabled(false);
        source->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_FLOAT_EQ(source->GetCache().distance, 4.0f);
        EXPECT_FLOAT_EQ(source->GetCache().distanceAttenuation, 0.25f) << "logarithmic from 1";
    }

    // A spatializer is handed the first listener's world-to-local matrix, so the source's world
    // position taken through it lands where the source lies in the listener's own space: with
    // the ear moved and turned, the source ahead in the world is on the ear's left.
    TEST_F(AudioModuleTest, TheSourcesListenerMatrixIsTheMovedAndTurnedEarsWorldToLocal)
    {
        Transform* ear = Make("Ear");
        ear->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
        const float half = 0.25f * 3.14159265f; // a quarter turn about +y
        ear->SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        GameObjectUtility::AddComponent(*ear->GetGameObjectPtr(), TypeOf<AudioListener>());
        ASSERT_NE(manager->GetFirstListener(), nullptr);
        AudioSource* source = AddSource("ahead", MakeConstantClip(kRate));
        const Vector3f where(3.0f, 0.0f, 5.0f);
        source->GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(where);
        source->AwakeFromLoad(kDefaultAwakeFromLoad);
        const Vector3f local = source->GetCache().listenerMatrix.MultiplyPoint3(where);
        const Vector3f expected = ear->InverseTransformPoint(where);
        EXPECT_NEAR(expected.x, -5.0f, 1e-4f) << "the ear faces +x, so +z is on its left";
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(local[i], expected[i], 1e-4f) << i;
        EXPECT_NEAR(local.x, -5.0f, 1e-4f);
        EXPECT_NEAR(manager->GetListenerMatrix().MultiplyPoint3(ear->GetPosition()).x, 0.0f, 1e-4f);

        // The kit's listener 0 hears where the ear is and which way it faces, scale left out.
        ear->SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
        manager->GetFirstListener()->UpdateListenerAttributes();
        ak::Vector position, velocity, forward, up;
        ASSERT_EQ(manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up), ak::kOK);
        EXPECT_NEAR(position.x, 3.0f, 1e-4f);
        EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
        EXPECT_NEAR(forward.z, 0.0f, 1e-4f);
        EXPECT_NEAR(up.y, 1.0f, 1e-4f);
    }

    // Two listeners would overwrite each other's place in the kit while the sources' maths
    // follow the first: only the first one places the kit's listener 0.
    TEST_F(AudioModuleTest, OnlyTheFirstListenerPlacesTheKitsListener)
    {
        Transform* ear = Make("Ear");
        ear->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
        GameObjectUtility::AddComponent(*ear->GetGameObjectPtr(), TypeOf<AudioListener>());
        Transform* other = Make("Second ear");
        other->SetPosition(Vector3f(-7.0f, 0.0f, 0.0f));
        GameObjectUtility::AddComponent(*other->GetGameObjectPtr(), TypeOf<AudioListener>());
        AudioListener* first = ear->GetGameObjectPtr()->QueryComponent<AudioListener>();
        AudioListener* second = other->GetGameObjectPtr()->QueryComponent<AudioListener>();
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(manager->GetFirstListener(), first);

        first->UpdateListenerAttributes();
        second->UpdateListenerAttributes();
        ak::Vector position, velocity, forward, up;
        ASSERT_EQ(manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up), ak::kOK);
        EXPECT_NEAR(position.x, 3.0f, 1e-4f);
        EXPECT_NEAR(manager->GetListenerMatrix().MultiplyPoint3(ear->GetPosition()).x, 0.0f, 1e-4f);
    }

    // The listener's velocity is its movement times the frame's inverse delta time (one unit
    // in a 50th of a second is 50 a second); a movement no float can carry as a velocity
    // tells the kit 0, not infinity.
    TEST_F(AudioModuleTest, TheListenersVelocityIsItsMovementPerSecondAndFiniteAlways)
    {
        ScopedTimeManager time;
        ASSERT_NE(time.Get(), nullptr);
        ASSERT_FLOAT_EQ(time->GetInvDeltaTime(), 50.0f);
        Transform* ear = Make("Ear");
        GameObjectUtility::AddComponent(*ear->GetGameObjectPtr(), TypeOf<AudioListener>());
        AudioListener* listener = manager->GetFirstListener();
        ASSERT_NE(listener, nullptr);
        listener->UpdateListenerAttributes();
        const auto velocity = [&]
        {
            ak::Vector position, moving, forward, up;
            EXPECT_EQ(manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &moving, &forward, &up), ak::kOK);
            return moving;
        };
        ear->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
        listener->UpdateListenerAttributes();
        EXPECT_FLOAT_EQ(velocity().x, 50.0f);
        ear->SetPosition(Vector3f(3.0e38f, 0.0f, 0.0f));
        listener->UpdateListenerAttributes();
        const ak::Vector far = velocity();
        EXPECT_EQ(far.x, 0.0f);
        EXPECT_EQ(far.y, 0.0f);
        EXPECT_EQ(far.z, 0.0f);
    }

    TEST_F(AudioModuleTest, SampleProviderChannelsPlayWhatTheProviderQueues)
    {
        const size_t registered = AudioSampleProviderChannel::RegisteredCount();
        EXPECT_EQ(AudioSampleProviderChannel::Create(987654u), nullptr);
        EXPECT_EQ(AudioSampleProviderChannel::RegisteredCount(), registered);

        const uint32_t id = AudioSampleProvider::Create(1, uint32_t(kRate), uint32_t(kRate));
        ASSERT_NE(id, 0u);
        AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(id);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(AudioSampleProviderChannel::RegisteredCount(), registered + 1);
        const struct
        {
            float set, stored;
        } volumes[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}};
        for (const auto& v : volumes)
        {
            channel->SetVolume(v.set);
            EXPECT_EQ(channel->GetSoundChannel()->m_SourceVolume, v.stored) << v.set;
        }

        // What is queued is consumed as the kit mixes.
        AudioSampleProvider* provider = nullptr;
        ASSERT_TRUE(AudioSampleProvider::Acquire(id, &provider));
        const std::vector<float> queued(4800, 0.5f);
        EXPECT_EQ(provider->QueueSampleFrames(queued.data(), uint32_t(4800)), 4800u);
        Advance(0.1);
        EXPECT_LT(provider->GetAvailableSampleFrameCount(), 4800u);
        bool playing = false;
        EXPECT_EQ(channel->GetSoundChannel()->isPlaying(&playing), ak::kOK);
        EXPECT_TRUE(playing);

        AudioSampleProviderChannel::StopAll();
        EXPECT_FALSE(channel->HasSoundChannel());
        EXPECT_EQ(AudioSampleProviderChannel::RegisteredCount(), registered + 1);
        channel->SetVolume(0.5f); // nothing to set, nothing breaks
        TransformTest::LoggedErrors().clear();
        AudioSampleProviderChannel::Destroy(channel);
        EXPECT_EQ(channel, nullptr);
        EXPECT_TRUE(TransformTest::LoggedErrors().empty())
            << (TransformTest::LoggedErrors().empty() ? "" : TransformTest::LoggedErrors().front());
        EXPECT_EQ(AudioSampleProviderChannel::RegisteredCount(), registered);
        provider->Release();
        EXPECT_TRUE(AudioSampleProvider::Destroy(id));
        Advance(0.0);
    }

    // With every voice taken, a provider's channel cannot start: the failing kit call is
    // logged with its call text, and no channel is made.
    TEST_F(AudioModuleTest, AProviderChannelWithoutAFreeVoiceLogsThePlayCall)
    {
        const uint32_t id = AudioSampleProvider::Create(1, uint32_t(kRate), uint32_t(kRate));
        ASSERT_NE(id, 0u);
        std::vector<AudioSampleProviderChannel*> channels;
        TransformTest::LoggedErrors().clear();
        for (int i = 0; i < 4096; ++i)
        {
            AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(id);
            if (channel == nullptr)
                break;
            channels.push_back(channel);
        }
        EXPECT_LT(channels.size(), 4096u) << "the voices ran out";
        int logged = 0;
        for (const std::string& e : TransformTest::LoggedErrors())
            logged += e.find("Error executing system->playDSP(FMOD_CHANNEL_FREE, customDsp, true, &customChannel)") !=
                              std::string::npos
                          ? 1
                          : 0;
        EXPECT_EQ(logged, 1);
        for (AudioSampleProviderChannel*& channel : channels)
            AudioSampleProviderChannel::Destroy(channel);
        EXPECT_TRUE(AudioSampleProvider::Destroy(id));
        Advance(0.0);
    }
} // namespace audio_module_tests
