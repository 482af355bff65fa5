/*
 * Checks when and in what order the XR callback lists run, using a recording graphics device in
 * place of the real one. Small callbacks append their names to one shared sequence, together with
 * the device operations logged since the previous callback, and the tests compare that sequence
 * with the expected one. The fixture installs the device and destroys the callback object before
 * and after each test, so lists and fence numbers start fresh. Further tests cover removal of the
 * loop steps, memory accounting and paused frames.
 */
#include "Modules/XR/XREngineCallbacks.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Shared by the free callback functions below, which carry no user pointer; the fixture resets
    // both for each test.
    std::vector<std::string> g_XRCallbackOrder;
    GfxDeviceRecorder* g_XRCallbackDevice = nullptr;

    // A device whose fences have numbers, as a real one's do.
    class FencingRecorder final : public GfxDeviceRecorder
    {
      public:
        uint32_t InsertCPUFence() override
        {
            // Called for its log entry only; the number it returns is dropped in favour of the
            // counter.
            GfxDeviceRecorder::InsertCPUFence();
            // Incremented before it is returned, so the first fence is 1. A 0 would read as "no
            // fence pending" in WaitForGpuFence.
            return ++m_LastFence;
        }

      private:
        uint32_t m_LastFence = 0;
    };

    // Each entry notes its name and the device operations seen so far, so the order of
    // fences and lists shows in one sequence.
    void NoteXRCallback(const char* name)
    {
        // Operations go in before the name because they happened before this callback ran.
        // Clearing the log afterwards keeps each one from being noted twice; operations after the
        // last callback never reach the sequence.
        for (const std::string& op : g_XRCallbackDevice->GetOperations())
            g_XRCallbackOrder.push_back(op);
        g_XRCallbackDevice->ClearLog();
        g_XRCallbackOrder.push_back(name);
    }
    void XRBeforeEarly()
    {
        NoteXRCallback("beforeEarlyUpdate");
    }
    void XRListEarly()
    {
        NoteXRCallback("earlyUpdate");
    }
    void XRListUpdate()
    {
        NoteXRCallback("update");
    }
    void XRListFixed()
    {
        NoteXRCallback("fixedUpdate");
    }
    void XRListStarted()
    {
        NoteXRCallback("frameStarted");
    }
    void XRListComplete()
    {
        NoteXRCallback("frameComplete");
    }
    void XRListPostPresent()
    {
        NoteXRCallback("framePostPresent");
    }
    void XRListAfterFence()
    {
        NoteXRCallback("afterGpuFence");
    }
    void XRListPaused(bool paused)
    {
        NoteXRCallback(paused ? "paused" : "running");
    }
    void XRListFocus(bool focusLost)
    {
        NoteXRCallback(focusLost ? "focusLost" : "focusBack");
    }

    // The device is a member, so it lives exactly as long as one test. The previous device is put
    // back before the member goes away, which leaves no global pointing at it.
    class XREngineCallbacksTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            m_Previous = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Device);
            g_XRCallbackDevice = &m_Device;
            m_Device.ClearLog();
            g_XRCallbackOrder.clear();
            // An object left over from code that ran earlier would bring its own registered
            // entries; after this the test's first Get builds an empty one.
            XREngineCallbacks::Destroy();
        }
        void TearDown() override
        {
            XREngineCallbacks::Destroy();
            SetGfxDevice(m_Previous);
            g_XRCallbackDevice = nullptr;
        }
        static void RunStep(const char* name)
        {
            PlayerLoopStepFunction step = PlayerLoop::GetStepFunction(PlayerLoop::FindStep(name));
            // A fatal assertion in a helper returns from the helper only: the null step is not
            // called, but the test body goes on.
            ASSERT_NE(step, nullptr) << name;
            step();
        }
        FencingRecorder m_Device;
        GfxDevice* m_Previous = nullptr;
    };

    TEST_F(XREngineCallbacksTest, EachListRunsAtItsPoint)
    {
        XREngineCallbacks& c = XREngineCallbacks::Get();
        // Registered in the other order: every beforeEarlyUpdate entry still runs first.
        c.earlyUpdate.Register(&XRListEarly);
        c.beforeEarlyUpdate.Register(&XRBeforeEarly);
        c.update.Register(&XRListUpdate);
        c.fixedUpdate.Register(&XRListFixed);
        c.frameStarted.Register(&XRListStarted);
        c.frameComplete.Register(&XRListComplete);
        c.framePostPresent.Register(&XRListPostPresent);
        c.pauseChanged.Register(&XRListPaused);
        RunStep("Initialization/XREarlyUpdate");
        RunStep("EarlyUpdate/XRUpdate");
        RunStep("FixedUpdate/XRFixedUpdate");
        c.OnFrameStarted();
        c.OnFrameComplete();
        c.OnPostPresent();
        // Goes through the global callback rather than pauseChanged itself, so it also proves that
        // the constructor registered the pause hook.
        GlobalCallbacks::Get().playerPauseChanged.Invoke(true);
        EXPECT_EQ(g_XRCallbackOrder,
                  (std::vector<std::string>{"beforeEarlyUpdate", "earlyUpdate", "update", "fixedUpdate", "frameStarted",
                                            "frameComplete", "framePostPresent", "paused"}));
        // Without afterGpuFence entries the frame start touches no fence.
        for (const std::string& call : g_XRCallbackOrder)
            EXPECT_EQ(call.find("Fence"), std::string::npos) << call;
    }

    TEST_F(XREngineCallbacksTest, TheTenListsKeepTheirOrderOverThreeFrames)
    {
        XREngineCallbacks& c = XREngineCallbacks::Get();
        c.framePostPresent.Register(&XRListPostPresent);
        c.frameComplete.Register(&XRListComplete);
        c.frameStarted.Register(&XRListStarted);
        c.fixedUpdate.Register(&XRListFixed);
        c.update.Register(&XRListUpdate);
        c.earlyUpdate.Register(&XRListEarly);
        c.beforeEarlyUpdate.Register(&XRBeforeEarly);
        c.pauseChanged.Register(&XRListPaused);
        c.displayFocusChanged.Register(&XRListFocus);
        const auto frame = [&c]
        {
            RunStep("Initialization/XREarlyUpdate");
            RunStep("EarlyUpdate/XRUpdate");
            RunStep("FixedUpdate/XRFixedUpdate");
            c.OnFrameStarted();
            c.OnFrameComplete();
            c.OnPostPresent();
        };
        // Device operations are noted by name only: the fence numbers are the device's.
        const auto names = []
        {
            // Cuts each entry at its first parenthesis, so "WaitOnCPUFence(fence=1)" becomes
            // "WaitOnCPUFence". A callback name has none: find gives npos and substr keeps the
            // whole string.
            std::vector<std::string> out;
            for (const std::string& call : g_XRCallbackOrder)
                out.push_back(call.substr(0, call.find('(')));
            // Emptied on every read, so each comparison covers only what was noted since the one
            // before.
            g_XRCallbackOrder.clear();
            return out;
        };
        const std::vector<std::string> plain = {"beforeEarlyUpdate", "earlyUpdate",   "update",          "fixedUpdate",
                                                "frameStarted",      "frameComplete", "framePostPresent"};

        frame();
        EXPECT_EQ(names(), plain) << "frame 1";

        // This only notifies the listeners. The state that GetPlayerPause reports is not set,
        // which is why frame 2 still expects frameComplete and framePostPresent.
        GlobalCallbacks::Get().playerPauseChanged.Invoke(true);
        c.displayFocusChanged.Invoke(true);
        // One entry is enough to make OnFrameStarted take the fence path, so frame 2 gains an
        // insert and a wait ahead of frameStarted.
        c.afterGpuFence.Register(&XRListAfterFence);
        frame();
        EXPECT_EQ(names(),
                  (std::vector<std::string>{"paused", "focusLost", "beforeEarlyUpdate", "earlyUpdate", "update",
                                            "fixedUpdate", "InsertCPUFence", "WaitOnCPUFence", "afterGpuFence",
                                            "frameStarted", "frameComplete", "framePostPresent"}))
            << "frame 2";

        // Entries leave their lists and the rest keep their places.
        GlobalCallbacks::Get().playerPauseChanged.Invoke(false);
        c.displayFocusChanged.Invoke(false);
        // Empties the list again, so frame 3 must show no fence operation at all.
        c.afterGpuFence.Unregister(&XRListAfterFence);
        c.earlyUpdate.Unregister(&XRListEarly);
        frame();
        EXPECT_EQ(names(),
                  (std::vector<std::string>{"running", "focusBack", "beforeEarlyUpdate", "update", "fixedUpdate",
                                            "frameStarted", "frameComplete", "framePostPresent"}))
            << "frame 3";
    }

    TEST_F(XREngineCallbacksTest, TheFrameStartWaitsForAFenceBeforeAfterGpuFenceRuns)
    {
        XREngineCallbacks& c = XREngineCallbacks::Get();
        c.afterGpuFence.Register(&XRListAfterFence);
        c.frameStarted.Register(&XRListStarted);
        c.OnFrameStarted();
        // Two device operations and two callback names. The size check is fatal because the lines
        // below index into the vector.
        ASSERT_EQ(g_XRCallbackOrder.size(), 4u);
        // rfind with position 0 can match only at the start, so this tests the prefix and ignores
        // any arguments in the logged text.
        EXPECT_EQ(g_XRCallbackOrder[0].rfind("InsertCPUFence", 0), 0u) << g_XRCallbackOrder[0];
        EXPECT_EQ(g_XRCallbackOrder[1].rfind("WaitOnCPUFence", 0), 0u) << g_XRCallbackOrder[1];
        EXPECT_EQ(g_XRCallbackOrder[2], "afterGpuFence");
        EXPECT_EQ(g_XRCallbackOrder[3], "frameStarted");

        // A fence set earlier in the frame is the one waited for: no second one.
        g_XRCallbackOrder.clear();
        // The first OnFrameStarted used fence 1 and reset the pending value, so this call stores
        // fence 2.
        c.InsertGpuFence();
        // Drops the insert just logged; an insert showing up after this would be one that
        // WaitForGpuFence made itself.
        m_Device.ClearLog();
        c.OnFrameStarted();
        // The wait, afterGpuFence and frameStarted; a second insert would make it four.
        ASSERT_EQ(g_XRCallbackOrder.size(), 3u);
        EXPECT_EQ(g_XRCallbackOrder[0], "WaitOnCPUFence(fence=2)");
    }

    TEST_F(XREngineCallbacksTest, DestroyTakesItsStepsOut)
    {
        // Called for its side effect: constructing the object installs the steps. The check that
        // follows shows one was really set, so finding null after Destroy means something.
        XREngineCallbacks::Get();
        EXPECT_NE(PlayerLoop::GetStepFunction(PlayerLoop::FindStep("EarlyUpdate/XRUpdate")), nullptr);
        XREngineCallbacks::Destroy();
        for (const char* step : {"Initialization/XREarlyUpdate", "EarlyUpdate/XRUpdate", "FixedUpdate/XRFixedUpdate"})
            EXPECT_EQ(PlayerLoop::GetStepFunction(PlayerLoop::FindStep(step)), nullptr) << step;
    }

    // The object is counted under the VR label, so a memory report puts it with the rest of
    // the XR layer, and its release gives every byte back.
    TEST_F(XREngineCallbacksTest, TheObjectIsCountedUnderTheVRLabel)
    {
        // SetUp has already destroyed any earlier object, so this baseline does not include one
        // and the Get below has to allocate.
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemVR);
        XREngineCallbacks::Get();
        // A lower bound, since the label may be charged for more than the object itself; the check
        // after Destroy is exact.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - before, static_cast<int64_t>(sizeof(XREngineCallbacks)));
        XREngineCallbacks::Destroy();
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), before);
    }

    // A frame the player runs while paused (a full-screen movie plays over it) completes and
    // presents without the XR lists; they run again once the player does.
    TEST_F(XREngineCallbacksTest, APausedFrameRunsNeitherFrameCompleteNorPostPresent)
    {
        XREngineCallbacks& c = XREngineCallbacks::Get();
        c.frameStarted.Register(&XRListStarted);
        c.frameComplete.Register(&XRListComplete);
        c.framePostPresent.Register(&XRListPostPresent);
        // The pause state is global and outlives the test, so it is saved here and restored at the
        // end. The loop uses only non-fatal checks, so a mismatch does not skip the restore.
        const int previous = GetPlayerPause();
        struct Case
        {
            int pause;
            std::vector<std::string> expected;
        };
        const Case cases[] = {
            {kPlayerPaused, {"frameStarted"}},
            {kPlayerRunning, {"frameStarted", "frameComplete", "framePostPresent"}},
        };
        for (const Case& k : cases)
        {
            SetPlayerPauseState(k.pause);
            g_XRCallbackOrder.clear();
            // Not gated by the pause state, so frameStarted is expected in both cases; no
            // afterGpuFence entry is registered, so no fence operations mix in.
            c.OnFrameStarted();
            c.OnFrameComplete();
            c.OnPostPresent();
            EXPECT_EQ(g_XRCallbackOrder, k.expected) << "pause state " << k.pause;
        }
        SetPlayerPauseState(previous);
    }

} // namespace
