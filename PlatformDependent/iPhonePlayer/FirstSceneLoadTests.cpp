/*
 * Checks the frame decisions of FirstSceneLoad against a fake load operation and a recording
 * splash sequence. Both append to one shared event list, as does the preload callback, so the
 * tests can compare the order of calls across all three. The fixture creates a fresh fake for each
 * test, and a flag set by the fake's destructor shows when its last reference went.
 */
#include "PlatformDependent/iPhonePlayer/FirstSceneLoad.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::vector<std::string> s_Events;

    // Completes on the preload update that follows the activation being allowed, as a
    // scene load whose objects are already read does.
    class FakeSceneLoad : public PreloadManagerOperation
    {
      public:
        // The flag belongs to the fixture, so it can still be read after the fake is destroyed.
        explicit FakeSceneLoad(bool* destroyed) : PreloadManagerOperation(kMemDefault), m_Destroyed(destroyed) {}
        ~FakeSceneLoad() override { *m_Destroyed = true; }
        void Perform() override {}
        void IntegrateOnMainThread() override {}
        bool GetAllowSceneActivation() override { return allow; }
        void SetAllowSceneActivation(bool value) override
        {
            allow = value;
            s_Events.push_back(value ? "allow" : "holdBack");
        }
        // Starts as true so that a test sees Start change it to false.
        bool allow = true;
        bool finishWhenAllowed = true;

      private:
        bool* m_Destroyed;
    };

    FakeSceneLoad* s_Current = nullptr;
    bool s_PastFirstPhase = false;

    void UpdatePreloading()
    {
        s_Events.push_back("update");
        // With finishWhenAllowed false the load stays pending after activation, until a test sets
        // the status itself.
        if (s_Current != nullptr && s_Current->allow && s_Current->finishWhenAllowed)
            s_Current->SetStatus(PreloadManagerOperation::kDone);
    }

    class FirstSceneLoadTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The events and the phase flag are file-wide, so what an earlier test left is cleared
            // here.
            s_Events.clear();
            s_PastFirstPhase = false;
            s_Current = KOLVI_NEW(FakeSceneLoad, kMemDefault)(&m_Destroyed);
        }
        // Only forgets the pointer: each test passes the fake's creation reference to Start, which
        // makes FirstSceneLoad responsible for releasing it.
        void TearDown() override { s_Current = nullptr; }

        // A sequence whose logo phase a test ends, recording its clock.
        struct RecordingSplash : NullSplashSequenceService
        {
            bool PastFirstPhase() override { return s_PastFirstPhase; }
            void SetClockFrozen(bool frozen) override { s_Events.push_back(frozen ? "freeze" : "unfreeze"); }
        } m_Splash;
        // Declared after m_Splash, so it is destroyed first and the sequence outlives its
        // installation.
        ScopedService<SplashSequenceService> m_InstalledSplash{&m_Splash};
        bool m_Destroyed = false;
    };

    TEST_F(FirstSceneLoadTest, NoPlayerLoopPassUntilTheOperationIsDoneAndThatFrameRunsIt)
    {
        iphone::FirstSceneLoad load;
        // The count goes from 1 to 2 here; Advance releases one when the load is done, which
        // leaves the 1 checked below.
        s_Current->Retain(); // the loading thread's reference
        load.Start(s_Current);
        EXPECT_FALSE(s_Current->allow);

        // Logo phase: preloading advances, activation stays held back, no player loop.
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(iphone::FirstSceneLoad::kLoadingFrame, load.Advance(&UpdatePreloading));
        EXPECT_FALSE(s_Current->IsDone());
        EXPECT_FALSE(load.IsLoaded());

        s_PastFirstPhase = true;
        // Drops the "holdBack" and the three "update" events of the logo phase, leaving just the
        // events of the deciding frame.
        s_Events.clear();
        EXPECT_EQ(iphone::FirstSceneLoad::kRunPlayerLoop, load.Advance(&UpdatePreloading));
        EXPECT_EQ((std::vector<std::string>{"allow", "freeze", "update", "unfreeze"}), s_Events);
        EXPECT_TRUE(load.IsLoaded());
        EXPECT_EQ(nullptr, load.GetPendingOperation());
        // The shell's reference is gone; the loading thread's one keeps the object alive.
        EXPECT_EQ(1, s_Current->GetRefCount());
        EXPECT_FALSE(m_Destroyed);
        s_Current->Release();
        EXPECT_TRUE(m_Destroyed);

        // The fake is destroyed by now, so the callback must not find it through this pointer.
        s_Current = nullptr;
        s_Events.clear();
        EXPECT_EQ(iphone::FirstSceneLoad::kRunPlayerLoop, load.Advance(&UpdatePreloading));
        EXPECT_TRUE(s_Events.empty()) << "no preloading once the scene is loaded";
    }

    TEST_F(FirstSceneLoadTest, SlowLoadFreezesTheSplashClockOnceAndKeepsRenderingLoadingFrames)
    {
        iphone::FirstSceneLoad load;
        s_Current->finishWhenAllowed = false;
        s_PastFirstPhase = true;
        load.Start(s_Current);
        for (int frame = 0; frame < 4; ++frame)
            EXPECT_EQ(iphone::FirstSceneLoad::kLoadingFrame, load.Advance(&UpdatePreloading));
        // Start gives "holdBack", the first frame "allow", "freeze" and "update", and the other
        // three frames one "update" each.
        EXPECT_EQ((std::vector<std::string>{"holdBack", "allow", "freeze", "update", "update", "update", "update"}),
                  s_Events);
        s_Current->SetStatus(PreloadManagerOperation::kDone);
        // A null callback is accepted: the status was set by hand, so the operation is found done
        // without a preload update.
        EXPECT_EQ(iphone::FirstSceneLoad::kRunPlayerLoop, load.Advance(nullptr));
        EXPECT_EQ("unfreeze", s_Events.back());
        EXPECT_TRUE(m_Destroyed) << "the last reference was the shell's";
    }

    TEST_F(FirstSceneLoadTest, AbandonReleasesThePendingOperationAndUnfreezesTheClock)
    {
        {
            iphone::FirstSceneLoad load;
            s_Current->finishWhenAllowed = false;
            s_PastFirstPhase = true;
            load.Start(s_Current);
            load.Advance(&UpdatePreloading);
            load.Abandon();
            EXPECT_TRUE(m_Destroyed);
            EXPECT_EQ("unfreeze", s_Events.back());
            // With no operation and nothing loaded, Advance returns before it calls
            // UpdatePreloading. That matters here, as s_Current still holds the address of the
            // destroyed fake.
            EXPECT_EQ(iphone::FirstSceneLoad::kLoadingFrame, load.Advance(&UpdatePreloading));
            load.Abandon(); // repeatable; the destructor does it again
        }
    }

    TEST_F(FirstSceneLoadTest, WithoutAnOperationOrSplashSequenceTheSceneCountsAsLoaded)
    {
        // With no sequence set, the null service answers that it is past its logos and finished.
        SplashSequenceService::Set(nullptr);
        EXPECT_TRUE(iphone::SplashSequencePastFirstPhase());
        EXPECT_TRUE(iphone::SplashSequenceFinished());

        iphone::FirstSceneLoad viaVR;
        viaVR.Start(nullptr);
        EXPECT_TRUE(viaVR.IsLoaded());

        // No splash sequence yet: the first frame after start allows activation and, the
        // load being done, runs the player loop.
        iphone::FirstSceneLoad load;
        load.Start(s_Current);
        // One call allows activation, lets UpdatePreloading mark the fake done and releases its
        // only reference, hence the destruction checked next.
        EXPECT_EQ(iphone::FirstSceneLoad::kRunPlayerLoop, load.Advance(&UpdatePreloading));
        EXPECT_TRUE(m_Destroyed);
    }

} // namespace
