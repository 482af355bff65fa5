#pragma once
// The shared fixture of the audio module's tests: the transform fixture's game objects, the
// audio classes registered and an audio manager started on the kit's null output, paced by
// a clock the test moves: Advance(seconds) moves it and runs one audio frame, so the kit has
// mixed exactly up to it (48,000 frames a second) when it returns.
//
// Test-only header.
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/AudioTestSupport.h"
#include "Modules/Audio/SoundManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include "platform/audiokit/DSP.h"
#include "platform/audiokit/Host.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace AudioTest
{
    // What a capture unit heard: the first channel of every frame it passed on.
    struct FirstChannelCapture
    {
        std::mutex lock;
        std::vector<float> first;
    };

    // The read callback of a capture unit whose user data is a FirstChannelCapture: keeps the
    // first channel and passes its input on unchanged.
    inline ak::Result FirstChannelCaptureRead(ak::DSPState* state, float* in, float* out, unsigned int length,
                                              int inChannels, int)
    {
        void* user = nullptr;
        state->instance->getUserData(&user);
        FirstChannelCapture* capture = static_cast<FirstChannelCapture*>(user);
        std::lock_guard<std::mutex> guard(capture->lock);
        for (unsigned int i = 0; i < length; ++i)
            capture->first.push_back(in[size_t(i) * size_t(inChannels)]);
        std::memcpy(out, in, sizeof(float) * size_t(length) * size_t(inChannels));
        return ak::kOK;
    }

    class ManagerFixture : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            AudioModule::RegisterClasses();
            Now() = 0.0;
            ak::SetHostOutput(ak::HostOutput{ak::HostOutputKind::Null, ""});
            ak::SetPacingClock(&ClockSeconds);
            m_Previous = GetManagerFromContext(kAudioManager);
            manager = Object::Produce<AudioManager>();
            manager->Reset();
            Configure(*manager);
            SetManagerInContext(kAudioManager, manager);
            ASSERT_TRUE(manager->InitializeFMOD());
        }
        void TearDown() override
        {
            TransformTest::Fixture::TearDown();
            for (AudioClip* clip : m_Clips)
                Object::DestroyAndFree(clip);
            m_Clips.clear();
            manager->ShutdownAudio();
            SetManagerInContext(kAudioManager, m_Previous);
            Object::DestroyAndFree(manager);
            ak::SetPacingClock(nullptr);
        }

        // Settings applied before the kit starts.
        virtual void Configure(AudioManager&) {}

        // Moves the pacing clock on and runs one audio frame.
        void Advance(double seconds)
        {
            Now() += seconds;
            manager->Update();
            if (SoundManager* sounds = manager->GetSoundManager())
                sounds->Update();
        }

        // A clip of `frames` frames whose samples are value(frame, channel).
        template <class F> AudioClip* MakeClip(uint32_t frames, int channels, int rate, F value)
        {
            AudioClip* clip = Object::Produce<AudioClip>();
            m_Clips.push_back(clip);
            clip->CreateUserSound("clip", int32_t(frames), channels, rate, false);
            std::vector<float> samples(size_t(frames) * size_t(channels));
            for (uint32_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                    samples[size_t(f) * size_t(channels) + size_t(c)] = value(f, c);
            EXPECT_TRUE(clip->SetData(samples.data(), frames, 0));
            return clip;
        }
        AudioClip* MakeConstantClip(uint32_t frames, float value = 0.5f)
        {
            return MakeClip(frames, 1, 48000, [value](uint32_t, int) { return value; });
        }

        AudioSource* AddSource(const char* name, AudioClip* clip)
        {
            Transform* t = Make(name);
            AudioSource* source = static_cast<AudioSource*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<AudioSource>()));
            source->SetPlayOnAwake(false);
            source->SetAudioClip(clip);
            return source;
        }

        // The start delay of a source's voice on the kit clock, in frames.
        static uint64_t StartDelay(const AudioSource& source)
        {
            uint32_t hi = 0, lo = 0;
            if (SoundChannelInstance* channel = source.GetMainChannel().Get())
                channel->getDelay(ak::DelayType::DSPClockStart, &hi, &lo);
            return (uint64_t(hi) << 32) | lo;
        }

        static double& Now()
        {
            static double now = 0.0;
            return now;
        }
        static double ClockSeconds() { return Now(); }

        AudioManager* manager = nullptr;
        std::vector<AudioClip*> m_Clips;
        Object* m_Previous = nullptr;
    };
} // namespace AudioTest
