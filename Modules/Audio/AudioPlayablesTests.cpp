// Audio playables: the depth-first walk of a playable graph (weights, blending, nearest audio
// playable, output ports, port-matched playables) and the release of an output's channel
// groups when the audio system closes.
#include "Modules/Audio/AudioPlayables.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audio_playable_tests
{
    // Gives visits a comparable name and counts release hooks. NameOf casts without checking, so
    // audio-kind playables in these graphs must be of this type.
    class NamedAudioPlayable : public AudioPlayable
    {
      public:
        NamedAudioPlayable(int32_t kind, const char* name) : AudioPlayable(kind), m_Name(name) {}
        void ReleaseAudio(ak::System*) override { ++releases; }
        std::string m_Name;
        int releases = 0;
    };

    class PassPlayable : public Playable
    {
      public:
        explicit PassPlayable(int32_t kind) : Playable(kind) {}
    };

    class AudioPlayableFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Drops a manager left from earlier, so each test starts with its own. The clock
            // source is a fixture member and therefore outlives the manager, which TearDown
            // destroys.
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            director->SetAudioClockSource(&m_NoAudio);
            graph = director->CreateGraph("Audio");
        }
        void TearDown() override { DestroyDirectorManager(); }

        NamedAudioPlayable* Audio(const char* name)
        {
            NamedAudioPlayable* p = CreatePlayable<NamedAudioPlayable>(*graph, kAudioPlayableKind, 0, name);
            // Started at once, so a frame's playing flag turns false only where a test pauses
            // something.
            p->Play();
            return p;
        }
        static std::string NameOf(const AudioPlayableFrame& f)
        {
            return static_cast<NamedAudioPlayable*>(f.playable)->m_Name;
        }

        struct NoAudio : DirectorManager::AudioClockSource
        {
            bool IsAvailable() const override { return false; }
            uint64_t GetPosition() const override { return 0; }
            uint32_t GetSampleRate() const override { return 0; }
            uint32_t GetBufferSize() const override { return 0; }
        } m_NoAudio;
        DirectorManager* director = nullptr;
        PlayableGraph* graph = nullptr;
    };

    TEST_F(AudioPlayableFixture, WalkCarriesWeightsBlendingAndTheNearestAudioPlayable)
    {
        // mixer <- (0.5) pass <- (0.5) a;  mixer <- (0.25) b; b is paused.
        NamedAudioPlayable* mixer = Audio("mixer");
        // Kind 0 differs from kAudioPlayableKind, so the walk passes through without calling the
        // hooks.
        PassPlayable* pass = CreatePlayable<PassPlayable>(*graph, 0, 0);
        pass->Play();
        NamedAudioPlayable* a = Audio("a");
        NamedAudioPlayable* b = Audio("b");
        // The weights set below count on connection order: pass becomes input 0 of the mixer and b
        // input 1.
        ASSERT_TRUE(Connect(pass, 0, mixer, -1));
        ASSERT_TRUE(Connect(b, 0, mixer, -1));
        ASSERT_TRUE(Connect(a, 0, pass, -1));
        mixer->SetInputWeight(0, 0.5f);
        mixer->SetInputWeight(1, 0.25f);
        pass->SetInputWeight(0, 0.5f);
        b->Pause();
        // Copies the values out, since a child's frame is a local of the walk and is gone after
        // its visit.
        struct Seen
        {
            std::string name, nearest;
            float effective, path;
            bool blended, playing;
        };
        std::vector<Seen> pre;
        std::vector<std::string> post;
        AudioPlayableVisitor visitor;
        visitor.preVisit = [&](const AudioPlayableFrame& f)
        {
            pre.push_back({NameOf(f), f.audio != nullptr ? static_cast<NamedAudioPlayable*>(f.audio)->m_Name : "",
                           f.effectiveWeight, f.pathWeight, f.blended, f.playing});
        };
        visitor.postVisit = [&](const AudioPlayableFrame& f) { post.push_back(NameOf(f)); };
        AudioPlayableFrame root;
        root.playable = mixer;
        // The walk works out the nearest audio playable for children only; the starting frame
        // reaches the hooks as the caller filled it.
        root.audio = mixer;
        TraverseAudioPlayables(visitor, root);
        ASSERT_EQ(pre.size(), 3u) << "the pass-through playable is walked, not visited";
        // For a, the mixer hands pass 0.5 and pass multiplies by its own 0.5, giving 0.25 for both
        // weights; pass has one input, so blended carries over from the mixer's two. For b, the
        // mixer's input weight 0.25 is taken as it is. Being paused clears b's playing flag but
        // does not keep it from being visited.
        const Seen expected[] = {
            {"mixer", "mixer", 1.0f, 1.0f, false, true},
            {"a", "mixer", 0.25f, 0.25f, true, true},
            {"b", "mixer", 0.25f, 0.25f, true, false},
        };
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(pre[i].name, expected[i].name) << i;
            EXPECT_EQ(pre[i].nearest, expected[i].nearest) << i;
            EXPECT_FLOAT_EQ(pre[i].effective, expected[i].effective) << i;
            EXPECT_FLOAT_EQ(pre[i].path, expected[i].path) << i;
            EXPECT_EQ(pre[i].blended, expected[i].blended) << i;
            EXPECT_EQ(pre[i].playing, expected[i].playing) << i;
        }
        // Input 0 is walked to its end before input 1 starts, so a comes before b, and the mixer's
        // post hook waits for both.
        EXPECT_EQ(post, (std::vector<std::string>{"a", "b", "mixer"})) << "children are left before their parent";
    }

    TEST_F(AudioPlayableFixture, PortMatchedPlayableVisitsOnlyTheInputOfItsPort)
    {
        NamedAudioPlayable* matched = Audio("matched");
        matched->m_PortMatched = true;
        NamedAudioPlayable* first = Audio("first");
        NamedAudioPlayable* second = Audio("second");
        ASSERT_TRUE(Connect(first, 0, matched, -1));
        ASSERT_TRUE(Connect(second, 0, matched, -1));
        // The matched playable has two inputs, so ports 0 and 1 each pick one, while 5 and -1 fall
        // outside the range and leave only the playable itself.
        const struct
        {
            int32_t port;
            std::vector<std::string> visited;
        } cases[] = {
            {1, {"matched", "second"}},
            {0, {"matched", "first"}},
            {5, {"matched"}},
            {-1, {"matched"}},
        };
        for (const auto& c : cases)
        {
            std::vector<std::string> visited;
            int posts = 0;
            AudioPlayableVisitor visitor;
            visitor.preVisit = [&](const AudioPlayableFrame& f) { visited.push_back(NameOf(f)); };
            visitor.postVisit = [&](const AudioPlayableFrame&) { ++posts; };
            AudioPlayableFrame frame;
            frame.playable = matched;
            // Setting the port by hand stands for arriving through that output, so the playable
            // needs no parents here.
            frame.port = c.port;
            TraverseAudioPlayables(visitor, frame);
            EXPECT_EQ(visited, c.visited) << c.port;
            EXPECT_EQ(posts, int(c.visited.size())) << c.port << ": pre and post visits pair up";
        }
    }

    TEST_F(AudioPlayableFixture, ReleaseForgetsOwnedGroupsAndFlagsTheOutput)
    {
        NamedAudioPlayable* mixer = Audio("mixer");
        NamedAudioPlayable* clip = Audio("clip");
        ASSERT_TRUE(Connect(clip, 0, mixer, -1));
        // Without audio nothing is released in the kit, but the playables forget their groups.
        mixer->m_ChannelGroup = reinterpret_cast<ak::ChannelGroup*>(0x10);
        // The group's address is made up. It is never used, because the null system passed below
        // keeps release() from being called.
        mixer->m_OwnsChannelGroup = true;
        AudioPlayableOutput* output = CreateOutput<AudioPlayableOutput>(*graph);
        ASSERT_TRUE(output->SetSourcePlayable(mixer));
        int seen = 0;
        // The comparison adds 1 only for this output, so others in the set would not disturb the
        // count.
        ForEachAudioPlayableOutput([&](AudioPlayableOutput& o) { seen += &o == output; });
        EXPECT_EQ(seen, 1);
        ReleaseAudioPlayableOutput(*output, nullptr);
        EXPECT_TRUE(output->IsReleased());
        EXPECT_EQ(mixer->releases, 1);
        // The clip is reached only through the mixer's input, so its count shows that the release
        // walks the whole tree and that the hook runs even without a channel group.
        EXPECT_EQ(clip->releases, 1);
        EXPECT_EQ(mixer->m_ChannelGroup, nullptr);
        EXPECT_FALSE(mixer->m_OwnsChannelGroup);
        // An output whose source is being destroyed is only flagged.
        AudioPlayableOutput* other = CreateOutput<AudioPlayableOutput>(*graph);
        NamedAudioPlayable* doomed = Audio("doomed");
        ASSERT_TRUE(other->SetSourcePlayable(doomed));
        // The playable is read again at the end of the test, so this relies on the object
        // outliving the call, with only its destroyed state set.
        graph->DestroyPlayable(doomed->GetHandle());
        ReleaseAudioPlayableOutput(*other, nullptr);
        EXPECT_TRUE(other->IsReleased());
        // Zero hooks show that the walk was never started, although the output was still flagged.
        EXPECT_EQ(doomed->releases, 0);
    }
} // namespace audio_playable_tests
