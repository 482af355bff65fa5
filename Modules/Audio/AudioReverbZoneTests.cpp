// Reverb zones on the kit: the room chosen by the preset index, the tail heard after a
// source stops for a listener inside the zone and not beyond its maximum distance, and the
// zone's reverb following its transform, its enabled state, the world's playing state and
// the kit's restart.
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioModuleTestFixture.h"
#include "Modules/Audio/AudioReverbZone.h"
#include "Runtime/BaseClasses/GameObject.h"

#include "platform/audiokit/ChannelGroup.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/Reverb.h"
#include "platform/audiokit/System.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
    using AudioTest::FirstChannelCapture;
    using AudioTest::FirstChannelCaptureRead;
    using AudioTest::LogCapture;
    using AudioTest::ManagerFixture;

    // Checks PropertiesOf alone, without a scene or a running kit. A preset index must give the
    // kit's row unchanged, while an own index must mix the user values into the off row.
    TEST(AudioReverbZoneRoom, PresetIndicesPickTheKitsRoomsAndLargerOnesTheZonesOwn)
    {
        // Each value differs from the struct's default and from the others, so a field that is
        // forgotten or copied from its neighbour fails its own check below.
        AudioReverbZone::UserReverb user;
        user.room = -321;
        user.roomHF = -222;
        user.roomLF = -111;
        user.decayTime = 3.25f;
        user.decayHFRatio = 0.45f;
        user.reflections = -1234;
        user.reflectionsDelay = 0.033f;
        user.reverb = 456;
        user.reverbDelay = 0.044f;
        user.hfReference = 4321.0f;
        user.lfReference = 123.0f;
        user.diffusion = 55.0f;
        user.density = 66.0f;
        const ak::ReverbProperties off = ak::ReverbPresetProperties(ak::ReverbPreset::Off);
        struct Case
        {
            int32_t index;
            bool own;
            ak::ReverbPreset preset;
        };
        // The indices stand on both sides of each border: 26 is the last preset of the kit and 27
        // the first own room, 1000 shows that there is no upper limit, and -1 falls back to off
        // without taking the user values.
        for (Case c : {Case{0, false, ak::ReverbPreset::Off}, Case{1, false, ak::ReverbPreset::Generic},
                       Case{13, false, ak::ReverbPreset::Hallway}, Case{26, false, ak::ReverbPreset::Psychotic},
                       Case{27, true, ak::ReverbPreset::Off}, Case{1000, true, ak::ReverbPreset::Off},
                       Case{-1, false, ak::ReverbPreset::Off}})
        {
            const ak::ReverbProperties p = AudioReverbZone::PropertiesOf(c.index, user);
            const ak::ReverbProperties row = ak::ReverbPresetProperties(c.preset);
            if (!c.own)
            {
                // Comparing the whole struct also covers the fields for which UserReverb has no
                // value.
                EXPECT_EQ(std::memcmp(&p, &row, sizeof(p)), 0) << c.index;
                continue;
            }
            // The zone's thirteen values on the off row's other fields.
            EXPECT_EQ(p.room, user.room);
            EXPECT_EQ(p.roomHF, user.roomHF);
            EXPECT_EQ(p.roomLF, user.roomLF);
            EXPECT_EQ(p.decayTime, user.decayTime);
            EXPECT_EQ(p.decayHFRatio, user.decayHFRatio);
            EXPECT_EQ(p.reflections, user.reflections);
            EXPECT_EQ(p.reflectionsDelay, user.reflectionsDelay);
            EXPECT_EQ(p.reverb, user.reverb);
            EXPECT_EQ(p.reverbDelay, user.reverbDelay);
            EXPECT_EQ(p.hfReference, user.hfReference);
            EXPECT_EQ(p.lfReference, user.lfReference);
            EXPECT_EQ(p.diffusion, user.diffusion);
            EXPECT_EQ(p.density, user.density);
            // UserReverb has no counterpart for these five fields, so they can only come from the
            // off row.
            EXPECT_EQ(p.environment, off.environment);
            EXPECT_EQ(p.environmentSize, off.environmentSize);
            EXPECT_EQ(p.decayLFRatio, off.decayLFRatio);
            EXPECT_EQ(p.modulationTime, off.modulationTime);
            EXPECT_EQ(p.flags, off.flags);
        }
        // Were the two rows equal, the checks above could pass with the wrong row picked, so the
        // kit's table itself is shown to tell them apart.
        const ak::ReverbProperties generic = ak::ReverbPresetProperties(ak::ReverbPreset::Generic);
        EXPECT_NE(std::memcmp(&generic, &off, sizeof(off)), 0);
    }

    // Builds a listener, a zone and a source in one scene, with a capture unit behind the reverb.
    // Tests change one thing and then measure the tail with TailOfOneSound.
    class ReverbZoneFixture : public ManagerFixture
    {
      protected:
        void SetUp() override
        {
            ManagerFixture::SetUp();
            // The reverb is on only while the world plays, so the flag is set before the zone is
            // created.
            SetIsPlaying(true);
            // The capture sits last on the master group: it hears the reverb too.
            ak::DSPDescription d;
            std::strncpy(d.name, "zone capture", sizeof(d.name) - 1);
            d.read = &FirstChannelCaptureRead;
            d.userData = &m_Capture;
            ak::System* system = manager->GetFMODSystem();
            ASSERT_EQ(system->createDSP(&d, &m_CaptureUnit), ak::kOK);
            ak::ChannelGroup* master = nullptr;
            ASSERT_EQ(system->getMasterChannelGroup(&master), ak::kOK);
            ASSERT_EQ(master->addDSP(m_CaptureUnit, nullptr), ak::kOK);
            m_Listener = Make("Listener");
            GameObjectUtility::AddComponent(*m_Listener->GetGameObjectPtr(), TypeOf<AudioListener>());
            Transform* zoneTransform = Make("Zone");
            m_Zone = static_cast<AudioReverbZone*>(
                GameObjectUtility::AddComponent(*zoneTransform->GetGameObjectPtr(), TypeOf<AudioReverbZone>()));
            // With 5 and 15 the fade is ten units wide, which puts a listener at distance 10
            // exactly half way.
            m_Zone->SetDistances(5.0f, 15.0f);
            m_Zone->SetReverbPreset(int32_t(ak::ReverbPreset::StoneRoom));
            // At 48000 frames a second, 4800 frames last 0.1 s. The constant level of 0.5 is what
            // the dry check of over 0.4 relies on.
            m_Source = AddSource("Source", MakeConstantClip(4800, 0.5f));
        }
        void TearDown() override
        {
            // A test that fails in the middle may leave the world stopped, so the flag is set
            // again before the base class tears down.
            SetIsPlaying(true);
            // The pointer is null when SetUp failed early or when a test has restarted the kit,
            // which takes the unit with it. Otherwise the unit goes first, since it writes into
            // m_Capture, a member of this fixture.
            if (m_CaptureUnit != nullptr && manager->GetFMODSystem() != nullptr)
                m_CaptureUnit->release();
            ManagerFixture::TearDown();
        }

        // Plays the source's 0.1 s sound and runs two seconds; answers the peak of the
        // first channel from 0.15 s to 0.6 s after the start (the dry sound is over by then).
        float TailOfOneSound()
        {
            // The capture runs on through the whole test, so this index separates the new sound
            // from those before it.
            const size_t start = CapturedFrames();
            m_Source->Play();
            for (int i = 0; i < 60; ++i)
                Advance(1.0 / 30.0);
            std::lock_guard<std::mutex> guard(m_Capture.lock);
            float dry = 0.0f, tail = 0.0f;
            for (size_t i = start; i < m_Capture.first.size(); ++i)
            {
                // Frame 4800 is at 0.1 s, where the clip ends, frame 7200 at 0.15 s, where the
                // tail begins, and frame 28800 at 0.6 s, where the loop stops. The 0.05 s between
                // the first two keep the end of the dry sound out of the tail.
                const double t = double(i - start) / 48000.0;
                (t < 0.15 ? dry : tail) = std::max(t < 0.15 ? dry : tail, std::fabs(m_Capture.first[i]));
                if (t >= 0.6)
                    break;
            }
            // Without this check a source that never played would pass for a room that is silent,
            // as both give a tail of zero.
            EXPECT_GT(dry, 0.4f) << "the dry sound is heard";
            return tail;
        }
        // Takes the capture's lock itself, so it must not be called while the caller holds it:
        // std::mutex cannot be locked twice by one thread.
        size_t CapturedFrames()
        {
            std::lock_guard<std::mutex> guard(m_Capture.lock);
            return m_Capture.first.size();
        }

      public:
        // These are public because the steps' lambdas reach them through a ReverbZoneFixture
        // reference, which the test's derived class may not do with protected members.
        FirstChannelCapture m_Capture;
        ak::DSP* m_CaptureUnit = nullptr;
        Transform* m_Listener = nullptr;
        AudioReverbZone* m_Zone = nullptr;
        AudioSource* m_Source = nullptr;
    };

    // The first tail, taken before anything is moved, is the measure for the others, so the bounds
    // are ratios and do not depend on the loudness of the preset.
    TEST_F(ReverbZoneFixture, TheTailIsHeardInsideTheZoneAndNotBeyondItsMaximumDistance)
    {
        ASSERT_TRUE(m_Zone->HasReverb()) << "an enabled zone holds a reverb";
        const float inside = TailOfOneSound();
        EXPECT_GT(inside, 0.005f);
        struct Case
        {
            float listenerX;
            float low, high; // of the inside tail
        };
        // At 10 the listener is half way through the fade, so 0.3 to 0.7 of the reference is
        // accepted. At 15 and 40 both bounds are zero, which demands exact silence. The case at 2,
        // inside the minimum distance, comes last and shows that the full room returns.
        for (Case c :
             {Case{10.0f, 0.3f, 0.7f}, Case{15.0f, 0.0f, 0.0f}, Case{40.0f, 0.0f, 0.0f}, Case{2.0f, 0.9f, 1.1f}})
        {
            m_Listener->SetPosition(Vector3f(c.listenerX, 0.0f, 0.0f));
            Advance(1.0 / 30.0);
            const float tail = TailOfOneSound();
            EXPECT_GE(tail, inside * c.low) << "listener at " << c.listenerX;
            EXPECT_LE(tail, inside * c.high) << "listener at " << c.listenerX;
        }
    }

    // The steps build on each other: each starts from the state the one before it left, and most
    // silent steps are followed by one that undoes them. Reordering them changes what is tested.
    TEST_F(ReverbZoneFixture, TheZoneFollowsItsTransformItsStateAndTheKit)
    {
        struct Step
        {
            const char* what;
            // A plain function pointer takes only lambdas without captures, hence the fixture as
            // an argument.
            void (*change)(ReverbZoneFixture&);
            bool heard;
        };
        const Step steps[] = {
            {"moved far away",
             [](ReverbZoneFixture& f)
             { f.m_Zone->GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(100.0f, 0.0f, 0.0f)); },
             false},
            {"moved back",
             [](ReverbZoneFixture& f)
             { f.m_Zone->GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f)); },
             true},
            {"the source bypasses zones", [](ReverbZoneFixture& f) { f.m_Source->SetBypassReverbZones(true); }, false},
            {"the source sends again", [](ReverbZoneFixture& f) { f.m_Source->SetBypassReverbZones(false); }, true},
            {"disabled", [](ReverbZoneFixture& f) { f.m_Zone->SetEnabled(false); }, false},
            {"enabled", [](ReverbZoneFixture& f) { f.m_Zone->SetEnabled(true); }, true},
            {"the world stops playing",
             [](ReverbZoneFixture& f)
             {
                 // SetIsPlaying knows no zone, so the step calls ApplyReverb itself to have the
                 // flag looked at again. The source still has to be heard dry here; only the
                 // reverb depends on the flag.
                 SetIsPlaying(false);
                 f.m_Zone->ApplyReverb();
             },
             false},
            {"the world plays again",
             [](ReverbZoneFixture& f)
             {
                 SetIsPlaying(true);
                 f.m_Zone->ApplyReverb();
             },
             true},
            {"the off preset", [](ReverbZoneFixture& f) { f.m_Zone->SetReverbPreset(0); }, false},
            {"its own silent room",
             [](ReverbZoneFixture& f)
             {
                 // The room level of -10000 millibels is -100 dB. The values are set before the
                 // preset, and the next step changes only the values, which shows that
                 // SetUserReverb takes effect while the own preset is already chosen.
                 AudioReverbZone::UserReverb user;
                 user.room = -10000;
                 f.m_Zone->SetUserReverb(user);
                 f.m_Zone->SetReverbPreset(AudioReverbZone::kUserPreset);
             },
             false},
            {"its own room", [](ReverbZoneFixture& f) { f.m_Zone->SetUserReverb(AudioReverbZone::UserReverb()); },
             true},
        };
        // A short room: what is left of one step's tail when the next sound starts is far
        // below what "not heard" allows.
        m_Zone->SetReverbPreset(int32_t(ak::ReverbPreset::Room));
        for (const Step& step : steps)
        {
            step.change(*this);
            Advance(1.0 / 30.0);
            const float tail = TailOfOneSound();
            if (step.heard)
                EXPECT_GT(tail, 0.005f) << step.what;
            else
                EXPECT_LT(tail, 0.0002f) << step.what;
        }
        EXPECT_EQ(m_Zone->GetReverbPreset(), AudioReverbZone::kUserPreset);
        // The kit restarts: every zone gets a reverb again. (The restart tells managed code of
        // the new configuration; a script manager another test left behind has no audio
        // image here, so none is seen while it runs.)
        m_CaptureUnit = nullptr;
        Object* scripts = GetManagerFromContext(kMonoManager);
        SetManagerInContext(kMonoManager, nullptr);
        manager->ShutdownReinitialize();
        SetManagerInContext(kMonoManager, scripts);
        EXPECT_TRUE(m_Zone->HasReverb());
        manager->CloseFMOD();
        EXPECT_FALSE(m_Zone->HasReverb()) << "the kit's close lets every zone's reverb go";
        // The kit is opened again so that the base class's teardown finds it as SetUp left it.
        ASSERT_TRUE(manager->InitializeFMOD());
    }
} // namespace
