// Managed playable handles against the director's own graph: a handle taken from a live
// playable is valid and names its managed type, copies compare equal and other versions
// do not, and once the playable is destroyed the handle is invalid and its type refused.
#include "KolviEngine/Playables/Playable.h"
#include "KolviEngine/Playables/PlayableHandle.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableHandleBindings.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "xk/exception.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

namespace playable_graph_handle_tests
{
    // Adds only a public constructor that passes the kind on to the base, which gives
    // CreatePlayable a concrete type to build with no behaviour of its own.
    class PlainGraphPlayable : public ::Playable
    {
      public:
        explicit PlainGraphPlayable(int32_t kind) : ::Playable(kind) {}
    };

    using xk::Ref;

    // Copies the node and the version by value. The result holds no claim on the playable, so it
    // can outlive it, which the end of the case relies on.
    KolviEngine::Playables::PlayableHandle ManagedHandleOf(const HPlayable& native)
    {
        KolviEngine::Playables::PlayableHandle handle;
        handle.m_Handle = native.m_Node;
        handle.m_Version = native.m_Version;
        return handle;
    }

    // Gives each test a director of its own. m_Director is borrowed and holds good only between
    // SetUp and TearDown.
    class PlayableGraphHandleTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            // A director left from elsewhere goes first, so that the one created below starts
            // without its graphs.
            DestroyDirectorManager();
            RegisterDirectorModule();
            // As the engine's start-up registers them.
            RegisterPlayableHandleInternalCalls();
            m_Director = &CreateDirectorManager();
        }
        void TearDown() override
        {
            // Taken down in the reverse order of SetUp: the director goes while the scripting side
            // still stands.
            DestroyDirectorManager();
            ScriptingTest::TearDown();
        }
        DirectorManager* m_Director = nullptr;
    };

    // Kept apart from the test body so that the whole case sits inside one try block. It returns
    // void, as ASSERT_TRUE requires.
    void RunHandleCase(DirectorManager* director);

    TEST_F(PlayableGraphHandleTest, HandlesOfTheGraphCompareAndNameTheirTypeUntilDestroyed)
    {
        try
        {
            RunHandleCase(m_Director);
        }
        catch (const xk::Thrown<System::Exception>& e)
        {
            // An escaping managed exception becomes a failure that names its class and message.
            ADD_FAILURE() << xk::test::Utf8(xk::ClassNameString(e.get()->klass_).raw()) << ": "
                          << xk::test::Utf8(e.get()->get_Message().raw());
        }
    }

    void RunHandleCase(DirectorManager* director)
    {
        using KolviEngine::Playables::PlayableHandle;
        PlayableGraph* graph = director->CreateGraph("Handles");
        PlainGraphPlayable* a = CreatePlayable<PlainGraphPlayable>(*graph, kAnyOutputKind, 0);
        PlainGraphPlayable* b = CreatePlayable<PlainGraphPlayable>(*graph, kAnyOutputKind, 0);
        PlayableHandle ha = ManagedHandleOf(a->GetHandle());
        const PlayableHandle hb = ManagedHandleOf(b->GetHandle());

        EXPECT_TRUE(ha.IsValid());
        EXPECT_FALSE(PlayableHandle::get_Null().IsValid());
        EXPECT_TRUE(ha.Equals(ManagedHandleOf(a->GetHandle())));
        EXPECT_FALSE(ha.Equals(hb));
        PlayableHandle otherVersion = ha;
        // Flips bit 0 alone, so a version of 10 becomes 11 and 11 becomes 10; the node stays the
        // same.
        otherVersion.m_Version ^= 1;
        EXPECT_FALSE(PlayableHandle::CompareVersion(ha, otherVersion)) << "managed equality takes the whole version";
        EXPECT_TRUE(otherVersion.IsValid()) << "the director's validity ignores bit 0";

        // A playable made by native code is of the core module's Playable type, the very type
        // object scripts see.
        Ref<System::Type> type = ha.GetPlayableType();
        ASSERT_TRUE(type);
        EXPECT_EQ(xk::test::Utf8(type->get_FullName().raw()), "KolviEngine.Playables.Playable");
        EXPECT_TRUE(ha.IsPlayableOfType<KolviEngine::Playables::Playable>());
        // The refusal shows that the type test looks at the type and does not just repeat IsValid.
        EXPECT_FALSE(ha.IsPlayableOfType<KolviEngine::Playables::PlayableOutput>());

        // The local copy in ha is not touched by the destroy. It keeps its old node and version,
        // so the change to invalid must come from the director's side, after the pending destroys
        // are processed.
        graph->DestroyPlayable(a->GetHandle());
        graph->ProcessPendingDestroys();
        EXPECT_FALSE(ha.IsValid());
        // A stale handle and the null handle are told apart by the exception they raise.
        EXPECT_THROW(ha.GetPlayableType(), xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(PlayableHandle::get_Null().GetPlayableType(), xk::Thrown<System::ArgumentNullException>);
    }
} // namespace playable_graph_handle_tests
