/*
 * Tests the clip arithmetic, the device calls, the display stack and event ownership through the
 * functions GUIState.h declares. The fixture gives each test a fresh state table and an empty
 * message log. Clip tests start with Begin, which fills the current event and calls BeginOnGUI,
 * then change the clips or the matrix and read back the state, the event or the recorded device
 * calls. The last two tests release events from a second thread and run the queued callbacks
 * themselves, so they decide when a record is freed.
 */
#include "Modules/IMGUI/GUIState.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // The log callback is a plain function with no object of its own, so the messages need a home
    // that outlives a single test.
    std::vector<std::string>& GUIStateTestLog()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    void CaptureGUIStateTestLog(const LogEntry& entry, LogType, bool)
    {
        // Copies the text, so the log does not depend on how long the entry lives.
        GUIStateTestLog().emplace_back(entry.message);
    }

    // Records what a Repaint asks of the device, in order.
    class RecordingGUIClipDevice : public GUIClipDevice
    {
      public:
        // Has an area by default, so the full clip set-up runs unless a test changes it.
        Vector2f targetSize = Vector2f(800.0f, 600.0f);
        std::vector<std::string> calls;
        Rectf aimed;

        Vector2f GetTargetSize(int32_t) override
        {
            calls.push_back("size");
            return targetSize;
        }
        void SetPixelAlignmentTargetSize(const Vector2f& s) override
        {
            // The cast to int gives "800x600"; std::to_string on a float would write six decimals.
            calls.push_back("align " + std::to_string(static_cast<int>(s.x)) + "x" +
                            std::to_string(static_cast<int>(s.y)));
        }
        void SetViewport(const Rectf&) override { calls.push_back("viewport"); }
        void SetPixelAlignmentMatrices(const Matrix4x4f&, const Matrix4x4f&) override { calls.push_back("matrices"); }
        void SetProjectionAndView(const Matrix4x4f&, const Matrix4x4f&) override { calls.push_back("projection"); }
        void AimClipTexture(const Rectf& r) override
        {
            // Holds the latest rect alone, which after a Push is the one of the clip just pushed.
            aimed = r;
            calls.push_back("clip");
        }
    };

    class GUIStateTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            GUIStateTestLog().clear();
            RegisterLogCallback(&CaptureGUIStateTestLog);
            CreateGUIStates();
        }
        void TearDown() override
        {
            // A test's device or recorder is a local that is gone by now, so the pointers are
            // cleared before another test can reach them.
            SetGUIClipDevice(nullptr);
            SetGUIManagedCalls(nullptr);
            DestroyGUIStates();
            UnregisterLogCallback(&CaptureGUIStateTestLog);
        }
        // Fills the event with values as they would be delivered, then lets BeginOnGUI take them
        // as absolute. The display stack is normally empty, so this is display 0. The returned
        // reference lasts until the table is destroyed.
        GUIState& Begin(int64_t type, Vector2f mouse, Vector2f delta = Vector2f(0, 0))
        {
            GUIState& s = GetGUIState();
            s.event->type = type;
            s.event->mousePosition[0] = mouse.x;
            s.event->mousePosition[1] = mouse.y;
            s.event->delta[0] = delta.x;
            s.event->delta[1] = delta.y;
            GUIClip::BeginOnGUI(s);
            return s;
        }
        // Counts messages that match the whole text, so unrelated log lines do not disturb the
        // result.
        static size_t Count(const std::string& text)
        {
            size_t n = 0;
            for (const std::string& m : GUIStateTestLog())
                n += m == text ? 1 : 0;
            return n;
        }
    };

    // The matrix guard of a reset offset moves values by a few millionths.
    void ExpectClipRect(const Rectf& r, float x, float y, float w, float h)
    {
        // For scale 2 and width 100 the guard shifts the width by about 0.000025, well inside this
        // tolerance.
        EXPECT_NEAR(r.x, x, 1e-3);
        EXPECT_NEAR(r.y, y, 1e-3);
        EXPECT_NEAR(r.width, w, 1e-3);
        EXPECT_NEAR(r.height, h, 1e-3);
    }

    // Takes one child per way of leaving the parent. For "above parent" the child's top is 50 - 10
    // = 40, which is 10 above the parent, so the top moves to 50, the scroll goes from 5 to -5 and
    // the height from 30 to 20.
    TEST_F(GUIStateTest, ANestedClipIsCutToItsParentAndTheExcessMovesIntoTheScrollOffset)
    {
        struct Case
        {
            const char* name;
            Rectf child;
            // Push changes its scroll argument, so a case holds the value before the call here and
            // the one expected after it in scrollOut.
            Vector2f scrollIn;
            Rectf physical;
            Vector2f scrollOut;
        };
        // Parent at (100, 50) size 200 x 100, scroll 0.
        const Case cases[] = {
            {"inside", Rectf(10, 20, 50, 30), Vector2f(0, 0), Rectf(110, 70, 50, 30), Vector2f(0, 0)},
            {"left of parent", Rectf(-30, 0, 50, 30), Vector2f(0, 0), Rectf(100, 50, 20, 30), Vector2f(-30, 0)},
            {"above parent", Rectf(0, -10, 50, 30), Vector2f(5, 5), Rectf(100, 50, 50, 20), Vector2f(5, -5)},
            {"past the right edge", Rectf(180, 0, 50, 30), Vector2f(0, 0), Rectf(280, 50, 20, 30), Vector2f(0, 0)},
            {"wholly right of parent", Rectf(400, 0, 50, 30), Vector2f(0, 0), Rectf(500, 50, 0, 30), Vector2f(0, 0)},
            {"wholly below parent", Rectf(0, 300, 50, 30), Vector2f(0, 0), Rectf(100, 350, 50, 0), Vector2f(0, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GUIState& s = Begin(InputEvent::kMouseDown, Vector2f(0, 0));
            // With no scroll in the parent, a child's absolute position is its own position plus
            // (100, 50).
            Vector2f parentScroll(0, 0);
            GUIClip::Push(s, Rectf(100, 50, 200, 100), parentScroll, Vector2f(0, 0), false);
            Vector2f scroll = c.scrollIn;
            GUIClip::Push(s, c.child, scroll, Vector2f(3, 4), false);
            // Refers into the clip vector, so it must be read before the pops below.
            const GUIClipRecord& top = s.clipState.clips.back();
            ExpectClipRect(top.physicalRect, c.physical.x, c.physical.y, c.physical.width, c.physical.height);
            EXPECT_FLOAT_EQ(scroll.x, c.scrollOut.x);
            EXPECT_FLOAT_EQ(scroll.y, c.scrollOut.y);
            // The parent was pushed with a zero render offset, so the sum is the child's own (3,
            // 4).
            EXPECT_FLOAT_EQ(top.renderOffset.x, 3);
            EXPECT_FLOAT_EQ(top.renderOffset.y, 4);
            // A child wholly right of the parent would get 300 - 500 = -200 here if its end were
            // not raised to its start.
            EXPECT_GE(top.physicalRect.width, 0);
            EXPECT_GE(top.physicalRect.height, 0);
            ExpectClipRect(top.screenRect, c.child.x, c.child.y, c.child.width, c.child.height);
            // Both clips are popped so that EndOnGUI has no imbalance to report; the empty log at
            // the end depends on it.
            GUIClip::Pop(s);
            GUIClip::Pop(s);
            GUIClip::EndOnGUI(s);
        }
        EXPECT_TRUE(GUIStateTestLog().empty());
    }

    // Scale 2 gives a factor of 0.5. The 100 x 60 rect shrinks to 50 x 30 and moves in by 100 *
    // 0.25 = 25 and 60 * 0.25 = 15, which keeps its centre at (50, 30). The translation (40, 20)
    // becomes a scroll of (20, 10).
    TEST_F(GUIStateTest, ResetOffsetUndoesTheMatrixScaleAroundTheCentre)
    {
        GUIState& s = Begin(InputEvent::kLayout, Vector2f(0, 0));
        Matrix4x4f m;
        m.SetScale(Vector3f(2, 2, 1));
        // The last column holds the translation, which the reset turns into scroll.
        m.Get(0, 3) = 40;
        m.Get(1, 3) = 20;
        GUIClip::SetMatrix(s, m);
        // Non-zero on purpose: the checks below show that the value is replaced and not added to.
        Vector2f scroll(7, 7);
        GUIClip::Push(s, Rectf(0, 0, 100, 60), scroll, Vector2f(1, 1), true);
        const GUIClipRecord& top = s.clipState.clips.back();
        ExpectClipRect(top.physicalRect, 25, 15, 50, 30);
        EXPECT_NEAR(scroll.x, 20, 1e-3);
        EXPECT_NEAR(scroll.y, 10, 1e-3);
        // The sum of the new scroll, the shrunken rect's x and the offset passed in.
        EXPECT_NEAR(top.renderOffset.x, 20 + 25 + 1, 1e-3);
        // There is no parent clip, so the global scroll equals the clip's own.
        EXPECT_NEAR(top.globalScrollOffset.y, 10, 1e-3);
        GUIClip::Pop(s);
        GUIClip::EndOnGUI(s);
    }

    // Local means mouse minus clip origin minus scroll: for x, 150 - 100 - 10 = 40. The mouse on
    // the left edge gives -10 and still counts as inside, while the one at 300 lies on the
    // excluded right edge.
    TEST_F(GUIStateTest, MouseIsExpressedInTheInnermostClip)
    {
        struct Case
        {
            const char* name;
            Vector2f mouse;
            Vector2f local;
            bool inside;
        };
        // Clip at (100, 50) 200 x 100 with scroll (10, 0).
        const Case cases[] = {
            {"inside", Vector2f(150, 60), Vector2f(40, 10), true},
            {"left edge is inside", Vector2f(100, 50), Vector2f(-10, 0), true},
            {"right edge is outside", Vector2f(300, 60), Vector2f(190, 10), false},
            {"above", Vector2f(150, 10), Vector2f(40, -40), false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GUIState& s = Begin(InputEvent::kMouseDown, c.mouse, Vector2f(5, 5));
            Vector2f scroll(10, 0);
            GUIClip::Push(s, Rectf(100, 50, 200, 100), scroll, Vector2f(0, 0), false);
            EXPECT_FLOAT_EQ(s.event->mousePosition[0], c.local.x);
            EXPECT_FLOAT_EQ(s.event->mousePosition[1], c.local.y);
            EXPECT_EQ(s.clipState.mouseInsideVisibleRect, c.inside ? -1 : 0);
            // Both the current and the previous position shift by the same clip origin and scroll,
            // so the movement stays 5.
            EXPECT_FLOAT_EQ(s.event->delta[0], 5);
            // The visible rect is local as well, so it starts at the negated scroll.
            ExpectClipRect(GUIClip::GetVisibleRect(s), -10, 0, 200, 100);
            GUIClip::Pop(s);
            GUIClip::EndOnGUI(s);
            // The event leaves with its delivered values.
            EXPECT_FLOAT_EQ(s.event->mousePosition[0], c.mouse.x);
            EXPECT_FLOAT_EQ(s.event->delta[1], 5);
        }
    }

    // Both the wheel and the drag start from a mouse at (100, 100) with a delta of (0, 3). Scale 2
    // halves the position in either case but halves the delta for the drag alone.
    TEST_F(GUIStateTest, TheMatrixMapsTheMouseAndAScrollWheelKeepsItsDelta)
    {
        GUIState& s = Begin(InputEvent::kScrollWheel, Vector2f(100, 100), Vector2f(0, 3));
        Matrix4x4f m;
        m.SetScale(Vector3f(2, 2, 1));
        GUIClip::SetMatrix(s, m);
        EXPECT_FLOAT_EQ(s.event->mousePosition[0], 50);
        EXPECT_FLOAT_EQ(s.event->delta[1], 3);
        EXPECT_FLOAT_EQ(s.clipState.scale, 2);
        // The whole-plane rect of -10000 and 40000, seen through the inverse of scale 2.
        ExpectClipRect(GUIClip::GetVisibleRect(s), -5000, -5000, 20000, 20000);

        // The type changes on the same event, and setting the matrix again is what makes Apply
        // recompute the delta. The previous y of 97 maps to 48.5, and 50 - 48.5 = 1.5.
        s.event->type = InputEvent::kMouseDrag;
        GUIClip::SetMatrix(s, m);
        EXPECT_FLOAT_EQ(s.event->delta[1], 1.5f);
        GUIClip::EndOnGUI(s);
    }

    TEST_F(GUIStateTest, AMatrixWithoutInverseIsRefusedAndTheOldOneStays)
    {
        GUIState& s = Begin(InputEvent::kLayout, Vector2f(0, 0));
        Matrix4x4f twice;
        twice.SetScale(Vector3f(2, 2, 1));
        GUIClip::SetMatrix(s, twice);
        Matrix4x4f flat;
        // Scaling z by 0 loses a dimension, so no inverse exists even though x and y are
        // untouched.
        flat.SetScale(Vector3f(1, 1, 0));
        GUIClip::SetMatrix(s, flat);
        EXPECT_EQ(Count("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                        "scale by 0 on Z-axis?"),
                  1u);
        // The matrix and its inverse must stay a matching pair, so both are checked against the
        // earlier scale of 2.
        EXPECT_FLOAT_EQ(s.clipState.matrix.Get(0, 0), 2);
        EXPECT_FLOAT_EQ(s.clipState.inverseMatrix.Get(0, 0), 0.5f);
        GUIClip::EndOnGUI(s);
    }

    TEST_F(GUIStateTest, PoppingAnEmptyStackLogsOnceAndChangesNothing)
    {
        GUIState& s = Begin(InputEvent::kMouseDown, Vector2f(12, 34));
        GUIClip::Pop(s);
        EXPECT_EQ(Count("Invalid GUIClip stack popping"), 1u);
        EXPECT_TRUE(s.clipState.clips.empty());
        // With no clip and an identity matrix, the local position equals the delivered one.
        EXPECT_FLOAT_EQ(s.event->mousePosition[0], 12);
        GUIClip::EndOnGUI(s);
    }

    TEST_F(GUIStateTest, UnbalancedPushesAreReportedExceptForIgnoredAndUsedEvents)
    {
        // The expected text has to match the logged message exactly, since Count compares whole
        // strings.
        const char* kBalance =
            "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced.";
        struct Case
        {
            int64_t type;
            size_t errors;
        };
        const Case cases[] = {{InputEvent::kMouseDown, 1}, {InputEvent::kUsed, 0}, {InputEvent::kIgnore, 0}};
        for (const Case& c : cases)
        {
            // Messages are counted per case, so those of the previous case have to go first.
            GUIStateTestLog().clear();
            GUIState& s = Begin(InputEvent::kMouseDown, Vector2f(0, 0));
            Vector2f scroll(0, 0);
            GUIClip::Push(s, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0), false);
            GUIClip::Push(s, Rectf(0, 0, 5, 5), scroll, Vector2f(0, 0), false);
            // EndOnGUI looks at the type the event has at that moment, so it is changed after the
            // pushes, as happens when a control uses the event. Two clips are left open, yet a
            // single message is expected.
            s.event->type = c.type;
            GUIClip::EndOnGUI(s);
            EXPECT_EQ(Count(kBalance), c.errors) << c.type;
            // The stack is emptied whether or not the imbalance was reported.
            EXPECT_TRUE(s.clipState.clips.empty());
        }
    }

    TEST_F(GUIStateTest, OnlyARepaintTouchesTheDevice)
    {
        RecordingGUIClipDevice device;
        SetGUIClipDevice(&device);
        for (int64_t type : {InputEvent::kLayout, InputEvent::kMouseDown})
        {
            GUIState& s = Begin(type, Vector2f(0, 0));
            Vector2f scroll(0, 0);
            GUIClip::Push(s, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0), false);
            GUIClip::Pop(s);
            device.calls.clear();
            GUIClip::EndOnGUI(s);
            // EndOnGUI turns pixel alignment off for any event type, so this one call is expected
            // outside a Repaint too.
            EXPECT_EQ(device.calls, std::vector<std::string>{"align 0x0"});
        }

        device.calls.clear();
        GUIState& s = Begin(InputEvent::kRepaint, Vector2f(0, 0));
        // The full sequence of one Apply. Begin already produces it, because BeginOnGUI ends in
        // Apply with an empty stack.
        const std::vector<std::string> apply = {"size", "align 800x600", "viewport", "matrices", "projection", "clip"};
        EXPECT_EQ(device.calls, apply);
        Vector2f scroll(0, 0);
        device.calls.clear();
        GUIClip::Push(s, Rectf(100, 50, 200, 100), scroll, Vector2f(0, 0), false);
        EXPECT_EQ(device.calls, apply);
        // With zero scroll, the clip's local coordinates start at (0, 0), so the rect is not at
        // (100, 50).
        ExpectClipRect(device.aimed, 0, 0, 200, 100);
        GUIClip::Pop(s);
        GUIClip::EndOnGUI(s);
    }

    // A target without area (a minimised window, a texture not made yet) takes no clip set-up:
    // its scale would divide by zero and hand the device infinite matrices.
    TEST_F(GUIStateTest, ARepaintOnATargetWithoutAreaSetsUpNoClip)
    {
        RecordingGUIClipDevice device;
        SetGUIClipDevice(&device);
        // Covers both sides zero, either side zero and a negative width, since one bad side is
        // enough to stop the set-up.
        for (Vector2f size : {Vector2f(0, 0), Vector2f(0, 600), Vector2f(800, 0), Vector2f(-1, 600)})
        {
            // The sizes have no names, so the trace prints the numbers.
            SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
            device.targetSize = size;
            device.calls.clear();
            GUIState& s = Begin(InputEvent::kRepaint, Vector2f(0, 0));
            Vector2f scroll(0, 0);
            GUIClip::Push(s, Rectf(100, 50, 200, 100), scroll, Vector2f(0, 0), false);
            GUIClip::Pop(s);
            // Asking for the size and passing it on for alignment happen before the area test, so
            // those two calls are allowed and anything later is not.
            for (const std::string& call : device.calls)
                EXPECT_TRUE(call == "size" || call.rfind("align ", 0) == 0) << call;
            GUIClip::EndOnGUI(s);
        }
    }

    // Traces the managed calls in order: 7 takes the capture, 0 removes it, and of the three
    // SetChanged calls the repeated 1 makes none, which leaves two "changed" entries.
    TEST_F(GUIStateTest, HotControlAndChangedCallTheManagedSide)
    {
        struct Recorder : GUIManagedCalls
        {
            std::vector<std::string> calls;
            void TakeCapture() override { calls.push_back("take"); }
            void RemoveCapture() override { calls.push_back("remove"); }
            void MarkGUIChanged() override { calls.push_back("changed"); }
        } recorder;
        SetGUIManagedCalls(&recorder);
        GUIState& s = GetGUIState();
        s.SetHotControl(7);
        EXPECT_TRUE(s.HasMouseControl(7));
        EXPECT_EQ(GetGUIStateForDisplay(3).GetHotControl(), 7); // shared by every display
        s.SetHotControl(0);
        s.SetChanged(1);
        s.SetChanged(1);
        s.SetChanged(0);
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"take", "remove", "changed", "changed"}));
        s.SetKeyboardControl(-1);
        EXPECT_EQ(s.keyboardControl, 0);
    }

    // Walks the stack through 0, 2, 5 and back. The last pop finds an empty stack and must leave
    // it usable.
    TEST_F(GUIStateTest, TheDisplayStackPicksTheCurrentState)
    {
        EXPECT_EQ(GetGUIState().displayIndex, 0);
        PushGUIDisplay(2);
        PushGUIDisplay(5);
        EXPECT_EQ(GetGUIState().displayIndex, 5);
        PopGUIDisplay();
        EXPECT_EQ(GetGUIState().displayIndex, 2);
        PopGUIDisplay();
        PopGUIDisplay(); // one too many leaves display 0 current
        EXPECT_EQ(&GetGUIState(), &GetGUIStateForDisplay(0));
        // A state's own event carries that state's display number from construction.
        EXPECT_EQ(GetGUIStateForDisplay(6).event->displayIndex, 6);
    }

    TEST_F(GUIStateTest, SettingTheCurrentEventFreesOnlyAnOwnedOne)
    {
        GUIState& s = GetGUIState();
        // A local object, so any delete of it by the state would be an error the heap checks can
        // catch.
        InputEvent outside(0);
        s.SetCurrentEvent(&outside);
        EXPECT_EQ(s.event, &outside);
        EXPECT_EQ(s.ownsEvent, 0);
        // Setting the same event again is a no-op and must not turn it into an owned one.
        s.SetCurrentEvent(&outside);
        InputEvent other(0);
        s.SetCurrentEvent(&other); // must not free `outside`
        EXPECT_EQ(s.event, &other);
        // Also leaves the state with an event of its own, so it no longer points at the two locals
        // when they go out of scope.
        s.SetCurrentEvent(nullptr);
        ASSERT_NE(s.event, nullptr);
        EXPECT_EQ(s.ownsEvent, 1);
    }

    enum class ReleasingThread
    {
        kMain,
        kFinalizer, // any thread but the main one, as the collector's
    };
    // What the main thread does to the table after the finalizer has queued the record but before
    // the queued callbacks run.
    enum class BeforeTheDrain
    {
        kNothing,
        kStatesDestroyed,
        kStatesRebuilt,
    };

    // A snapshot of the event pointers, display by display, used to show which states a release
    // changed.
    std::array<InputEvent*, kGUIDisplayCount> CurrentEvents()
    {
        std::array<InputEvent*, kGUIDisplayCount> events{};
        for (int32_t d = 0; d < kGUIDisplayCount; ++d)
            events[size_t(d)] = GetGUIStateForDisplay(d).event;
        return events;
    }

    // The GUI states are main-thread only: a finalizer elsewhere leaves them alone and the
    // record alive until the main thread drains its callbacks, which then drops it as current.
    TEST_F(GUIStateTest, AnEventReleasedOffTheMainThreadIsFreedOnlyWhenTheMainThreadDrains)
    {
        struct Case
        {
            const char* name;
            ReleasingThread thread;
            int32_t currentIn; // display whose current event it is, -1 for none
            BeforeTheDrain before;
        };
        const Case cases[] = {
            {"main thread, current", ReleasingThread::kMain, 3, BeforeTheDrain::kNothing},
            {"main thread, not current", ReleasingThread::kMain, -1, BeforeTheDrain::kNothing},
            {"finalizer, current", ReleasingThread::kFinalizer, 3, BeforeTheDrain::kNothing},
            {"finalizer, current on display 0", ReleasingThread::kFinalizer, 0, BeforeTheDrain::kNothing},
            {"finalizer, not current", ReleasingThread::kFinalizer, -1, BeforeTheDrain::kNothing},
            {"finalizer, states destroyed", ReleasingThread::kFinalizer, 5, BeforeTheDrain::kStatesDestroyed},
            {"finalizer, states rebuilt", ReleasingThread::kFinalizer, 5, BeforeTheDrain::kStatesRebuilt},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GetBackgroundJobQueue().RunQueuedCallbacks(); // what earlier tests left
            // A rebuilt table gives every display an event of its own, so no case sees records
            // from the one before.
            DestroyGUIStates();
            CreateGUIStates();
            // A record that is current nowhere is made for display 1 but never set there.
            InputEvent* released = new InputEvent(c.currentIn < 0 ? 1 : c.currentIn);
            released->type = InputEvent::kRepaint;
            if (c.currentIn >= 0)
                GetGUIStateForDisplay(c.currentIn).SetCurrentEvent(released);
            // Taken after the record is set, so it includes the pointer that the release has to
            // replace.
            const std::array<InputEvent*, kGUIDisplayCount> before = CurrentEvents();

            if (c.thread == ReleasingThread::kMain)
                ReleaseGUIEvent(released);
            else
            {
                std::thread finalizer([released] { ReleaseGUIEvent(released); });
                // Waiting here means the callback is queued but has not run, which is the moment
                // the next two checks look at.
                finalizer.join();
                EXPECT_EQ(CurrentEvents(), before);
                EXPECT_EQ(released->type,
                          InputEvent::kRepaint); // still alive (the address sanitizer would see otherwise)
                // The state never owned the record, as it came in through SetCurrentEvent, so
                // destroying the table does not free it and the queued callback still may.
                if (c.before != BeforeTheDrain::kNothing)
                    DestroyGUIStates();
                if (c.before == BeforeTheDrain::kStatesRebuilt)
                    CreateGUIStates();
                // Exactly one callback for the one release; a different number would mean a lost
                // or doubled hand-over.
                EXPECT_EQ(GetBackgroundJobQueue().RunQueuedCallbacks(), 1);
                if (c.before != BeforeTheDrain::kNothing)
                    continue; // freed; nothing of the old table is left to check
            }

            for (int32_t d = 0; d < kGUIDisplayCount; ++d)
            {
                const GUIState& state = GetGUIStateForDisplay(d);
                if (d != c.currentIn)
                {
                    // Displays that did not hold the record must keep the very same event.
                    EXPECT_EQ(state.event, before[size_t(d)]) << "display " << d;
                    continue;
                }
                // The replacement is allocated before the record is freed, so the two addresses
                // cannot coincide.
                EXPECT_NE(state.event, released);
                ASSERT_NE(state.event, nullptr);
                EXPECT_EQ(state.ownsEvent, 1);
                EXPECT_EQ(state.event->displayIndex, d);
            }
            // Holds for both threads: a release on the main thread queues nothing, and the drain
            // above took the finalizer's entry.
            EXPECT_FALSE(GetBackgroundJobQueue().HasQueuedCallbacks());
        }
    }

    // A finalizer freeing current records while the main thread reads them and rebuilds the
    // table: the sanitizers report any access of the releasing thread to the states or a record
    // freed under the main thread.
    TEST_F(GUIStateTest, EventsReleasedOffTheMainThreadRaceNothingTheMainThreadUses)
    {
        // Repeats the race, because a single round would show just one interleaving of the two
        // threads.
        constexpr int kRounds = 50;
        // Callbacks left from earlier would spoil the exact count checked in each round.
        GetBackgroundJobQueue().RunQueuedCallbacks();
        for (int round = 0; round < kRounds; ++round)
        {
            std::array<InputEvent*, kGUIDisplayCount> released{};
            for (int32_t d = 0; d < kGUIDisplayCount; ++d)
            {
                released[size_t(d)] = new InputEvent(d);
                GetGUIStateForDisplay(d).SetCurrentEvent(released[size_t(d)]);
            }
            std::atomic<bool> done{false};
            std::thread finalizer(
                [&]
                {
                    for (InputEvent* e : released)
                        ReleaseGUIEvent(e);
                    // Pairs with the acquire load in the loop, so once the flag is seen, the
                    // releases before it are visible too.
                    done.store(true, std::memory_order_release);
                });
            int64_t seen = 0;
            do
            {
                // The first pass reads the released records themselves. They are still alive,
                // because the callbacks that free them run on this thread, after the loop.
                for (int32_t d = 0; d < kGUIDisplayCount; ++d)
                    seen += GetGUIStateForDisplay(d).event->displayIndex;
                // As a do loop, this runs at least once even if the finalizer is already done, so
                // no state in the new table holds a released record by the time the callbacks run.
                DestroyGUIStates();
                CreateGUIStates();
            } while (!done.load(std::memory_order_acquire));
            finalizer.join();
            EXPECT_GE(seen, 0);
            // One callback for each of the eight records. None matches an event in the rebuilt
            // table, so each is simply freed.
            EXPECT_EQ(GetBackgroundJobQueue().RunQueuedCallbacks(), kGUIDisplayCount);
            for (int32_t d = 0; d < kGUIDisplayCount; ++d)
            {
                ASSERT_NE(GetGUIStateForDisplay(d).event, nullptr);
                // The rebuilt states must come through the drain with their own events still in
                // place.
                EXPECT_EQ(GetGUIStateForDisplay(d).event->displayIndex, d);
                EXPECT_EQ(GetGUIStateForDisplay(d).ownsEvent, 1);
            }
        }
    }

} // namespace
