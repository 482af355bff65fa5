// The effect bridge's callbacks: every unit callback of the kit reaches the plug-in's with
// the instance's state (create inside the kit's creation, reset, set-position from a voice
// playing the unit, release), a create that fails leaves nothing behind, and the spatializer
// and ambisonic data an instance is handed.
#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioModuleTestFixture.h"
#include "Runtime/GfxDevice/Plugins.h"
#include "Runtime/Transform/Transform.h"

#include "platform/audiokit/Channel.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    using AudioTest::ManagerFixture;

    // Plug-in callbacks are plain function pointers with nowhere to keep a test's own data, so
    // they all record here. `failCreate` is the one input: a test sets it before instantiating.
    // The rest is written by the callbacks and read by the tests.
    struct BridgeCalls
    {
        int creates = 0, releases = 0, resets = 0, positions = 0, parameterSets = 0;
        unsigned int lastPosition = 0;
        float lastValue = 0.0f;
        bool failCreate = false;
        // Both pointers are taken from the state while the plug-in's create runs. They therefore
        // show what was already in place at that moment, not what was filled in afterwards.
        void* createdWith = nullptr;
        void* seenSpatializer = nullptr;
    };
    BridgeCalls& BridgeTestCalls()
    {
        // One record for the whole process: it outlives each test, so a count carries over unless
        // the fixture's SetUp replaces it.
        static BridgeCalls calls;
        return calls;
    }

    // The call is counted before the result is chosen, so a failing create still counts as one.
    // Any nonzero result means failure to the host.
    int BridgeTestCreate(AudioPluginEffectState* state)
    {
        ++BridgeTestCalls().creates;
        BridgeTestCalls().createdWith = state->effectData;
        BridgeTestCalls().seenSpatializer = state->spatializerData;
        return BridgeTestCalls().failCreate ? 1 : 0;
    }
    int BridgeTestRelease(AudioPluginEffectState*)
    {
        ++BridgeTestCalls().releases;
        return 0;
    }
    int BridgeTestReset(AudioPluginEffectState*)
    {
        ++BridgeTestCalls().resets;
        return 0;
    }
    int BridgeTestSetPosition(AudioPluginEffectState*, unsigned int position)
    {
        ++BridgeTestCalls().positions;
        BridgeTestCalls().lastPosition = position;
        return 0;
    }
    int BridgeTestSetFloat(AudioPluginEffectState*, int, float value)
    {
        ++BridgeTestCalls().parameterSets;
        BridgeTestCalls().lastValue = value;
        return 0;
    }
    // Passes the sound through: frames times input channels floats are copied, for example 512
    // frames of 2 channels are 1024 floats. The output channel count is ignored, so `out` must
    // hold at least as many channels as `in`.
    int BridgeTestProcess(AudioPluginEffectState*, float* in, float* out, unsigned int length, int inChannels, int)
    {
        std::memcpy(out, in, sizeof(float) * length * unsigned(inChannels));
        return 0;
    }

    // Fills in what the three exported definitions share. The two sizes and the version must match
    // the host's, because a definition whose sizes do not hold is left out of the list. Parameters
    // stay at none, and a caller that wants some adds them to the returned copy.
    AudioPluginEffectDefinition BridgeTestDefinition(const char* name, uint64_t flags)
    {
        AudioPluginEffectDefinition d = {};
        d.structSize = sizeof(AudioPluginEffectDefinition);
        d.parameterStructSize = sizeof(AudioPluginParameterDefinition);
        d.apiVersion = kAudioPluginHostApiVersion;
        d.flags = flags;
        // Copying at most one byte less than the array leaves the last byte at the zero set above,
        // so even a name that is too long stays terminated.
        std::strncpy(d.name, name, sizeof(d.name) - 1);
        d.create = &BridgeTestCreate;
        d.release = &BridgeTestRelease;
        d.reset = &BridgeTestReset;
        d.process = &BridgeTestProcess;
        d.setPosition = &BridgeTestSetPosition;
        return d;
    }

    // The definition below keeps a pointer to this array, not a copy, so the array needs static
    // lifetime and its length must agree with `parameterCount`.
    AudioPluginParameterDefinition g_BridgeLevel[1] = {
        {"Level", "x", "A level the plug-in starts at itself", 0.0f, 2.0f, 1.5f, 1.0f, 1.0f, {}},
    };
    // The only one of the three with a parameter, and so the only one whose unit can reach
    // BridgeTestSetFloat.
    AudioPluginEffectDefinition g_BridgePlain = []
    {
        AudioPluginEffectDefinition d = BridgeTestDefinition("Bridge Plain", 0);
        d.parameterCount = 1;
        d.parameters = g_BridgeLevel;
        d.setFloatParameter = &BridgeTestSetFloat;
        return d;
    }();
    // The flag alone sets this apart from a plain effect: it makes the bridge give each unit its
    // own spatializer data and lets the manager accept the name as a spatializer.
    AudioPluginEffectDefinition g_BridgeSpatializer =
        BridgeTestDefinition("Bridge Spatializer", kAudioPluginSpatializer);
    AudioPluginEffectDefinition g_BridgeDecoder = BridgeTestDefinition("Bridge Decoder", kAudioPluginAmbisonicDecoder);
    AudioPluginEffectDefinition* g_BridgeExports[] = {&g_BridgePlain, &g_BridgeSpatializer, &g_BridgeDecoder};

    // The export entry: `out` is the address of a pointer to an array of definition pointers, and
    // the result is that array's length. The two must change together; the tests that expect three
    // listed effects depend on it too.
    int BridgeTestHook(void* out)
    {
        *static_cast<AudioPluginEffectDefinition***>(out) = g_BridgeExports;
        return 3;
    }

    // Registers the test plug-in as a loaded native plug-in around a running audio manager, so
    // each test starts with exactly the three effects listed and all counters at zero.
    class BridgeFixture : public ManagerFixture
    {
      protected:
        void SetUp() override
        {
            BridgeTestCalls() = BridgeCalls();
            Plugins::ClearPlugins();
            NativePluginRecord record;
            record.audioEffectHook = &BridgeTestHook;
            Plugins::AddPlugin(record);
            // A refresh keeps definitions already listed under the same name, so entries left from
            // an earlier test have to go before the list is built again.
            AudioPlugins::ClearDefinitions();
            ManagerFixture::SetUp();
            // This has to follow the manager's start: without a kit system a refresh answers with
            // an empty list and adds nothing.
            AudioPlugins::RefreshDefinitions();
        }
        // Undone in the opposite order: the manager goes first, while the definitions and the
        // plug-in its units came from are still listed.
        void TearDown() override
        {
            ManagerFixture::TearDown();
            AudioPlugins::ClearDefinitions();
            Plugins::ClearPlugins();
        }
        ak::System* System() { return manager->GetFMODSystem(); }
    };

    TEST_F(BridgeFixture, EveryUnitCallbackReachesThePluginWithTheState)
    {
        int effectData = 7;
        // A non-null marker that is never dereferenced. Finding null afterwards proves that
        // Instantiate wrote the result and did not just leave the variable alone.
        void* spatializer = reinterpret_cast<void*>(1);
        ak::DSP* dsp = AudioPlugins::Instantiate(*AudioPlugins::FindEffect("Bridge Plain"), System(), nullptr, 0,
                                                 nullptr, &effectData, &spatializer);
        ASSERT_NE(dsp, nullptr);
        EXPECT_EQ(BridgeTestCalls().creates, 1);
        EXPECT_EQ(BridgeTestCalls().createdWith, &effectData) << "create sees the effect data given";
        EXPECT_EQ(spatializer, nullptr) << "a plain effect has no spatializer data";
        EXPECT_EQ(AudioPlugins::StateOf(dsp)->effectData, &effectData);
        EXPECT_EQ(AudioPlugins::StateOf(dsp)->dsp, dsp);
        // The plug-in's create sets its parameters up itself: the host sets none of them.
        EXPECT_EQ(BridgeTestCalls().parameterSets, 0);
        // Parameter 0 is the single entry of `g_BridgeLevel`. The value 0.25 is exact in binary,
        // so it can be compared for equality after the trip through the kit.
        ASSERT_EQ(dsp->setParameter(0, 0.25f), ak::kOK);
        EXPECT_EQ(BridgeTestCalls().parameterSets, 1);
        EXPECT_EQ(BridgeTestCalls().lastValue, 0.25f);

        ASSERT_EQ(dsp->reset(), ak::kOK);
        EXPECT_EQ(BridgeTestCalls().resets, 1);

        ak::Channel* voice = nullptr;
        // A position is set on a voice, not on a unit, so the unit has to be playing before the
        // plug-in's set-position can be reached.
        ASSERT_EQ(System()->playDSP(-1, dsp, true, &voice), ak::kOK);
        ASSERT_EQ(voice->setPosition(4321, ak::TimeUnit::PCM), ak::kOK);
        EXPECT_EQ(BridgeTestCalls().positions, 1);
        EXPECT_EQ(BridgeTestCalls().lastPosition, 4321u);

        ASSERT_EQ(dsp->release(), ak::kOK);
        EXPECT_EQ(BridgeTestCalls().releases, 1);
    }

    TEST_F(BridgeFixture, ACreateThatFailsLeavesNoUnitAndIsNotReleased)
    {
        // Set after SetUp, which clears the flag, and before the instantiation. A spatializer is
        // used because it is the kind that gets data of its own, so the null result also shows
        // that no pointer to that data is handed out after a failure.
        BridgeTestCalls().failCreate = true;
        void* spatializer = reinterpret_cast<void*>(1);
        EXPECT_EQ(AudioPlugins::Instantiate(*AudioPlugins::FindEffect("Bridge Spatializer"), System(), nullptr, 0,
                                            nullptr, nullptr, &spatializer),
                  nullptr);
        EXPECT_EQ(BridgeTestCalls().creates, 1);
        EXPECT_EQ(BridgeTestCalls().releases, 0);
        EXPECT_EQ(spatializer, nullptr);
    }

    // Runs one unit of each kind. `own` and `shared` exclude each other, and with both false the
    // state must point at no data at all.
    TEST_F(BridgeFixture, SpatializersGetTheirOwnDataAndDecodersTheSharedRecord)
    {
        struct Case
        {
            const char* name;
            bool own;
            bool shared;
        };
        for (Case c : {Case{"Bridge Spatializer", true, false}, Case{"Bridge Decoder", false, true},
                       Case{"Bridge Plain", false, false}})
        {
            void* data = nullptr;
            ak::DSP* dsp = AudioPlugins::Instantiate(*AudioPlugins::FindEffect(c.name), System(), nullptr, 0, nullptr,
                                                     nullptr, &data);
            ASSERT_NE(dsp, nullptr) << c.name;
            EXPECT_EQ(AudioPlugins::StateOf(dsp)->spatializerData, data) << c.name;
            if (c.own)
            {
                ASSERT_NE(data, nullptr);
                EXPECT_EQ(BridgeTestCalls().seenSpatializer, data) << "made before the plug-in's create";
                const AudioPluginSpatializerData* s = static_cast<const AudioPluginSpatializerData*>(data);
                for (int i = 0; i < 16; ++i)
                {
                    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix: 5 % 5 is 0 and
                    // expects 1, while 6 % 5 is 1 and expects 0. Both matrices thus start as
                    // identity, before any source has written to them.
                    EXPECT_EQ(s->listenerMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
                    EXPECT_EQ(s->sourceMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
                }
                EXPECT_EQ(s->distanceAttenuation, nullptr);
                EXPECT_EQ(s->maxDistance, 0.0f);
            }
            else if (c.shared)
            {
                // Compared by address: a decoder given no data points at the record itself, so
                // equal contents would not be enough.
                EXPECT_EQ(data, &AudioPlugins::SharedAmbisonicData()) << c.name;
                EXPECT_EQ(AudioPlugins::SharedAmbisonicData().volume, 1.0f);
            }
            else
                EXPECT_EQ(data, nullptr) << c.name;
            dsp->release();
        }
        // The counters are not cleared between cases, so this is the total of one release for each
        // of the three units.
        EXPECT_EQ(BridgeTestCalls().releases, 3);
    }

    TEST_F(BridgeFixture, SourcesUseTheSpatializerTheProjectNames)
    {
        AudioTest::LogCapture log;
        struct Case
        {
            const char* setting;
            bool found;
        };
        // Only a definition with the spatializer flag counts; an empty name is none.
        for (Case c : {Case{"Bridge Plain", false}, Case{"No Such Effect", false}, Case{"", false},
                       Case{"Bridge Spatializer", true}})
        {
            // The setting is looked up by name on each call, so changing it takes effect without
            // restarting audio.
            manager->m_SpatializerPlugin = c.setting;
            EXPECT_EQ(manager->FindSpatializerPlugin() != nullptr, c.found) << c.setting;
        }
        manager->m_AmbisonicDecoderPlugin = "Bridge Decoder";
        EXPECT_NE(manager->FindAmbisonicDecoderPlugin(), nullptr);
        manager->m_AmbisonicDecoderPlugin = "Bridge Spatializer";
        EXPECT_EQ(manager->FindAmbisonicDecoderPlugin(), nullptr);

        AudioSource* source = AddSource("Spatialized", MakeConstantClip(48000));
        // Three different coordinates, so that swapped axes would show in the matrix checks below.
        source->GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
        manager->m_SpatializerPlugin = "No Such Effect";
        source->SetSpatialize(true);
        EXPECT_EQ(source->GetSpatializerDSP(), nullptr);
        // The capture has been open since the start of the test, so a count of one also shows that
        // the failed lookups above did not log this message.
        EXPECT_EQ(log.Count("the associated plugin was not found or initialized properly"), 1);
        // The source's spatialize flag is still set from the failed attempt, so correcting the
        // name and playing is enough to get the unit.
        manager->m_SpatializerPlugin = "Bridge Spatializer";
        source->Play();
        ASSERT_NE(source->GetSpatializerDSP(), nullptr) << "made when the source sets up its groups";
        const AudioPluginSpatializerData* data = source->GetSpatializerData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data, AudioPlugins::StateOf(source->GetSpatializerDSP())->spatializerData);
        // The source's position and distances are expected in the data after one frame of 1/30
        // second has been run.
        Advance(1.0 / 30.0);
        // Elements 12 to 14 hold the translation of a matrix stored by columns, here the position
        // (3, 4, 5).
        EXPECT_EQ(data->sourceMatrix[12], 3.0f);
        EXPECT_EQ(data->sourceMatrix[13], 4.0f);
        EXPECT_EQ(data->sourceMatrix[14], 5.0f);
        EXPECT_EQ(data->minDistance, 1.0f);
        EXPECT_EQ(data->maxDistance, 500.0f);
        bool active = false;
        source->GetSpatializerDSP()->getActive(&active);
        EXPECT_TRUE(active) << "a heard source's spatializer runs";
        // Taken just before the change, so the check counts only the release that clearing the
        // flag causes.
        const int releases = BridgeTestCalls().releases;
        source->SetSpatialize(false);
        EXPECT_EQ(source->GetSpatializerDSP(), nullptr);
        EXPECT_EQ(BridgeTestCalls().releases, releases + 1) << "dropping the flag releases the unit";
        source->Stop(true);
    }

    TEST_F(BridgeFixture, AmbisonicClipsPlayThroughTheProjectsDecoderWithTheSourcesData)
    {
        AudioTest::LogCapture log;
        AudioClip* clip = MakeConstantClip(48000);
        clip->m_Ambisonic = true;
        AudioSource* source = AddSource("Field", clip);
        manager->m_AmbisonicDecoderPlugin = "Bridge Spatializer"; // not a decoder
        source->Play();
        // The clip still gets a voice when the named effect is no decoder; the voice just carries
        // no effect unit.
        EXPECT_EQ(source->GetMainChannel()->m_EffectDSP, nullptr);
        EXPECT_EQ(log.Count("an ambisonic decoder could not be created successfully"), 1);
        // The decoder is attached to a voice, so the one without it is stopped before the next
        // Play makes another.
        source->Stop(true);

        manager->m_AmbisonicDecoderPlugin = "Bridge Decoder";
        // Differs from the default volume of 1, so the later check can tell a value written by the
        // source from an untouched one.
        source->SetVolume(0.5f);
        source->Play();
        SoundChannelInstance* channel = source->GetMainChannel().Get();
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->m_EffectDSP, nullptr) << "the voice carries the decoder";
        const AudioPluginAmbisonicData* data = source->GetAmbisonicData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(AudioPlugins::StateOf(channel->m_EffectDSP)->spatializerData, data)
            << "the decoder reads the source's own data, not the shared record";
        Advance(1.0 / 30.0);
        EXPECT_EQ(data->volume, 0.5f);
        EXPECT_EQ(data->speakerCount, 2);
        EXPECT_EQ(data->common.maxDistance, 500.0f);
        // A seek of the source reaches the decoder on its voice, in frames.
        source->SetTime(0.5f);
        EXPECT_EQ(BridgeTestCalls().positions, 1);
        // Half a second at 48000 frames per second is frame 24000.
        EXPECT_EQ(BridgeTestCalls().lastPosition, 24000u);
        const int releases = BridgeTestCalls().releases;
        source->Stop(true);
        EXPECT_EQ(BridgeTestCalls().releases, releases + 1) << "the decoder goes with its voice";
    }

    // The same pass-through as BridgeTestProcess, but with the kit's own read signature, for a
    // unit created directly from the kit and not through the bridge.
    ak::Result BridgeTestPassRead(ak::DSPState*, float* in, float* out, unsigned int length, int inChannels, int)
    {
        std::memcpy(out, in, sizeof(float) * length * unsigned(inChannels));
        return ak::kOK;
    }

    TEST_F(BridgeFixture, ASpatializerKeepsItsInputMixWhenAUnitBeforeItLeaves)
    {
        manager->m_SpatializerPlugin = "Bridge Spatializer";
        AudioSource* source = AddSource("Spatialized", MakeConstantClip(48000));
        source->SetSpatialize(true);
        source->Play();
        ak::DSP* spatializer = source->GetSpatializerDSP();
        ASSERT_NE(spatializer, nullptr);
        // A unit of its own between the group's mix and the spatializer, as a script filter
        // before it would be.
        ak::DSP* before = nullptr;
        // Input 0 is the unit that feeds the spatializer. It is kept so that the new unit can be
        // placed between the two.
        ASSERT_EQ(spatializer->getInput(0, &before, nullptr), ak::kOK);
        ak::DSPDescription d;
        std::strncpy(d.name, "between", sizeof(d.name) - 1);
        d.read = &BridgeTestPassRead;
        ak::DSP* between = nullptr;
        ASSERT_EQ(System()->createDSP(&d, &between), ak::kOK);
        // The old link is cut first, then the chain is rebuilt as before, between, spatializer.
        // Leaving the direct link in place would feed the spatializer twice.
        ASSERT_EQ(spatializer->disconnectFrom(before), ak::kOK);
        ASSERT_EQ(between->addInput(before, nullptr), ak::kOK);
        ASSERT_EQ(spatializer->addInput(between, nullptr), ak::kOK);
        Advance(1.0 / 30.0);
        // The unit leaves: its connection into the spatializer goes with it, and the source
        // sets its mix on the one that took its place.
        ASSERT_EQ(between->release(), ak::kOK);
        // The connection is fetched again because the one from `between` ended with that unit.
        ak::DSPConnection* now = nullptr;
        ASSERT_EQ(spatializer->getInput(0, nullptr, &now), ak::kOK);
        // 0.25 is a marker: finding 1 after the next frame proves that the source wrote its mix to
        // this connection, and not that it already had that value.
        ASSERT_EQ(now->setMix(0.25f), ak::kOK);
        Advance(1.0 / 30.0);
        float mix = 0.0f;
        ASSERT_EQ(now->getMix(&mix), ak::kOK);
        EXPECT_EQ(mix, 1.0f) << "the source's input mix reaches the live connection";
        source->Stop(true);
    }

    TEST_F(BridgeFixture, WithoutAKitNothingIsListed)
    {
        ASSERT_EQ(AudioPlugins::RefreshDefinitions().size(), 3u);
        manager->ShutdownAudio();
        EXPECT_TRUE(AudioPlugins::RefreshDefinitions().empty());
        std::vector<const AudioPlugins::Effect*> found;
        // The spatializer is still in the kept list at this point, yet the query by flag finds
        // nothing while there is no kit.
        AudioPlugins::DefinitionsWithFlags(kAudioPluginSpatializer, found);
        EXPECT_TRUE(found.empty());
        EXPECT_EQ(AudioPlugins::GetEffects().size(), 3u) << "the list waits for the next start";
        ASSERT_TRUE(manager->InitializeFMOD());
        // Still three and not six: definitions with names already listed are kept, not appended
        // again.
        EXPECT_EQ(AudioPlugins::RefreshDefinitions().size(), 3u);
    }

    // The manager's destruction destroys every loaded effect; a later manager lists them again
    // from the plug-ins still loaded.
    TEST_F(BridgeFixture, TheManagersDestructionDestroysTheLoadedEffects)
    {
        ASSERT_EQ(AudioPlugins::GetEffects().size(), 3u);
        manager->ShutdownAudio();
        // The context must stop pointing at the manager before the object is freed.
        SetManagerInContext(kAudioManager, nullptr);
        Object::DestroyAndFree(manager);
        EXPECT_TRUE(AudioPlugins::GetEffects().empty());

        // The fixture's pointer is replaced because the old object is gone, and both System() and
        // the teardown that follows need a live manager.
        manager = Object::Produce<AudioManager>();
        manager->Reset();
        SetManagerInContext(kAudioManager, manager);
        ASSERT_TRUE(manager->InitializeFMOD());
        // The test calls no refresh of its own after the destruction, so bringing the new manager
        // up is what fills the list again.
        EXPECT_EQ(AudioPlugins::GetEffects().size(), 3u);
        EXPECT_NE(AudioPlugins::FindEffect("Bridge Plain"), nullptr);
    }
} // namespace
