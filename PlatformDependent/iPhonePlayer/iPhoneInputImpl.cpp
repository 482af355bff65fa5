/*
 * Collects platform touches and acceleration samples and offers them to the engine as steady
 * per-frame state. HandleTouches files changed touches in g_Slots as they arrive; FinishInputFrame
 * settles the phases, copies the taken slots to g_FrameTouches and moves g_InputFrame on, and the
 * getters for touches read that copy. When legacy input is disabled, touches become mouse events
 * in the input event queue instead and the slots are not used. InitInput has to run before touches
 * are handled, since it picks the mode and numbers the slots. InstallInputBackend connects these
 * functions to the engine's touch and reset services. Acceleration has its own lock; the touch
 * state has none.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"

#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/NewInput.h"
#include "PlatformDependent/iPhonePlayer/NewInputGameControllers.h"
#include "PlatformDependent/iPhonePlayer/SensorsAndJoysticks.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Touch.h"
#include "platform/hostkit/View.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

namespace
{
    // Size of the slot table, and so the limit on touches tracked at once. A slot's index doubles
    // as its finger id, which therefore runs from 0 to 127.
    const int kMaxTouches = 128;

    // One finger's record from its first report until its end has been shown for a frame. A null
    // owner marks the slot as free. While set, owner keeps the touch object alive, so its address
    // cannot pass to another touch while HandleTouches compares pointers.
    struct TouchSlot
    {
        Touch touch;
        std::shared_ptr<hk::Touch> owner;
        // Input frame in which the slot was last written. Frames count from 1, so 0 is older than
        // any of them.
        uint32_t lastFrame = 0;
        double timestamp = 0;
        // An end that arrived in the same frame as the beginning and is held back for the next
        // one. It counts as present when IsFinished accepts it; 0 stands for none.
        int32_t pendingPhase = 0;
    };

    TouchSlot g_Slots[kMaxTouches];
    // One past the highest taken slot, which bounds the searches. Free slots may lie below it.
    int g_UsedCount = 0;
    uint32_t g_InputFrame = 1;
    // Snapshot made by FinishInputFrame. Readers use it instead of g_Slots, so what they see does
    // not change while new touches come in.
    std::vector<TouchSlot> g_FrameTouches;
    // A view is in at most one of these two sets, which SetViewTouchMode ensures. The pointers
    // serve as keys and are not followed through the sets.
    std::set<hk::View*> g_IgnoredViews;
    std::set<hk::View*> g_MainViewViews;
    bool g_LegacyInputEnabled = false; // InitInput decides
    bool g_StylusDataEnabled = false;

    // Recursive because AddAccelerationEvent calls ClearAccelerationEvents while holding it, and
    // the latter locks again.
    std::recursive_mutex g_AccelMutex;
    float g_LastAcceleration[3] = {0, 0, 0};
    std::vector<iphone::AccelerationEvent> g_AccelEvents;
    uint32_t g_AccelFrame = 0;
    // Not above zero means there is no earlier sample, and the next one gets a time step of 0.
    double g_PrevAccelTimestamp = -1.0;

    bool IsFinished(int32_t phase)
    {
        return phase == kTouchPhaseEnded || phase == kTouchPhaseCanceled;
    }

    // A capability the shell answers once for the process.
    struct CachedAnswer
    {
        bool known = false;
        bool value = false;
        template <class Ask> bool Get(Ask ask)
        {
            // A separate flag is needed because false is a valid answer: without it, a device
            // lacking the feature would be asked again on each call.
            if (!known)
            {
                value = ask();
                known = true;
            }
            return value;
        }
    };
    CachedAnswer g_ForceTouchAnswer;
    CachedAnswer g_StylusAnswer;
    CachedAnswer g_TouchPressureAnswer;

    bool ForceTouchAvailable()
    {
        return g_ForceTouchAnswer.Get([] { return TouchInputShellService::Get().ForceTouchAvailable(); });
    }
    bool StylusSupported()
    {
        return g_StylusAnswer.Get([] { return TouchInputShellService::Get().StylusSupported(); });
    }

    // Scales a point in a view to the screen and flips y, since views count down from the top and
    // the result counts up from the bottom. In a 100 x 200 view on a 200 x 400 screen, (25, 50)
    // becomes x = 0.25 * 200 = 50 and y = (1 - 0.25) * 400 = 300.
    void ToScreen(const hk::Point& l, const hk::View* view, float out[2])
    {
        const hk::Rect bounds = view != nullptr ? view->bounds() : hk::Rect();
        // A missing or empty view counts as 1 x 1, which avoids dividing by zero.
        const double w = bounds.size.width > 0 ? bounds.size.width : 1;
        const double h = bounds.size.height > 0 ? bounds.size.height : 1;
        float screenWidth = 0, screenHeight = 0;
        const bool screen = TouchInputShellService::Get().ScreenSize(screenWidth, screenHeight);
        // With no screen size to be had, the view's own size is used, so the point is flipped but
        // not scaled.
        const double sw = screen ? screenWidth : w;
        const double sh = screen ? screenHeight : h;
        out[0] = float(l.x / w * sw);
        out[1] = float((1.0 - l.y / h) * sh);
    }

    // Clears what is gathered per frame and sets the new phase. Position and timestamp stay;
    // HandleTouches still needs the old timestamp to work out the time step. Pressure returns to 1
    // of 1, the value kept by touches whose force is not read.
    void ResetSlot(TouchSlot& s, int32_t phase)
    {
        s.touch.deltaPosition[0] = s.touch.deltaPosition[1] = 0;
        s.touch.deltaTime = 0;
        s.touch.tapCount = 0;
        s.touch.phase = phase;
        s.pendingPhase = 0;
        s.touch.pressure = s.touch.maximumPossiblePressure = 1.0f;
        s.touch.altitudeAngle = s.touch.azimuthAngle = 0;
    }

    void TouchesToGUIEvents(const std::vector<hk::Touch*>& changed)
    {
        hk::View* mainView = TouchInputShellService::Get().MainView();
        for (hk::Touch* t : changed)
        {
            InputEvent e(0);
            switch (int32_t(t->phase()))
            {
            case kTouchPhaseEnded:
            case kTouchPhaseCanceled:
                e.type = InputEvent::kMouseUp;
                e.clickCount = 1;
                break;
            case kTouchPhaseBegan:
                e.type = InputEvent::kMouseDown;
                e.clickCount = 1;
                break;
            case kTouchPhaseMoved:
                e.type = InputEvent::kMouseDrag;
                break;
            default:
                // Other phases, such as a finger resting in place, have no mouse counterpart and
                // push no event.
                continue;
            }
            const hk::View* measure = mainView != nullptr ? mainView : t->view();
            float p[2];
            ToScreen(t->locationInView(t->view()), measure, p);
            const hk::Rect b = measure != nullptr ? measure->bounds() : hk::Rect();
            float screenWidth = 0, screenHeight = 0;
            const float sh = TouchInputShellService::Get().ScreenSize(screenWidth, screenHeight) ? screenHeight
                                                                                                 : float(b.size.height);
            e.mousePosition[0] = p[0];
            // Undoes the flip made by ToScreen, because mouse events count y from the top: on a
            // 400 high screen, 300 becomes 100.
            e.mousePosition[1] = sh - p[1];
            e.button = 0;
            // A stylus's force, or any on a force-sensing screen, is read; others press at 1.
            e.pressure = (int32_t(t->type()) == kTouchTypeStylus || ForceTouchAvailable()) ? float(t->force()) : 1.0f;
            GetInputEventQueue().Push(e);
        }
    }

    int32_t TouchCountSource()
    {
        return GetTouchCount();
    }
    // Falls back from the screen to the main view's height, and to 0 when there is neither.
    float ScreenHeightSource()
    {
        float width = 0, height = 0;
        if (TouchInputShellService::Get().ScreenSize(width, height))
            return height;
        hk::View* v = TouchInputShellService::Get().MainView();
        return v != nullptr ? float(v->bounds().size.height) : 0.0f;
    }
} // namespace

namespace iphone
{
    void ViewPointToScreen(const hk::Point& location, const hk::View* view, float out[2])
    {
        ToScreen(location, view, out);
    }

    hk::View* InputMainView()
    {
        return TouchInputShellService::Get().MainView();
    }

    // May run several times in one input frame. The list changed holds the touches to record; all
    // holds those that still exist, and a slot whose touch is missing from it is cancelled at the
    // end.
    void HandleTouches(const std::vector<hk::Touch*>& changed, const std::vector<hk::Touch*>& all)
    {
        // The new backend is fed in both modes, before the legacy setting is looked at.
        if (NewInputBackend* backend = GetNewInputBackend())
            backend->ProcessTouches(changed);
        if (!g_LegacyInputEnabled)
        {
            TouchesToGUIEvents(changed);
            return;
        }
        const uint32_t frame = g_InputFrame;
        for (hk::Touch* t : changed)
        {
            if (t == nullptr || g_IgnoredViews.count(t->view()) != 0)
                continue;
            TouchSlot* slot = nullptr;
            for (int i = 0; i < g_UsedCount; ++i)
            {
                TouchSlot& s = g_Slots[i];
                // A touch that has already ended in this frame, or whose end is pending, does not
                // match. If the same object reports again it gets a slot of its own, and the
                // earlier tap is still delivered whole.
                if (s.owner.get() == t && (s.lastFrame < frame || !IsFinished(s.touch.phase)) &&
                    !IsFinished(s.pendingPhase))
                {
                    slot = &s;
                    break;
                }
            }
            if (slot == nullptr)
            {
                // Searches the whole table and not just the used part, taking the lowest free
                // slot. Gaps are thus filled first and finger ids stay small.
                for (int i = 0; i < kMaxTouches; ++i)
                {
                    if (g_Slots[i].owner == nullptr)
                    {
                        slot = &g_Slots[i];
                        slot->owner = t->retain();
                        g_UsedCount = std::max(g_UsedCount, i + 1);
                        break;
                    }
                }
                if (slot == nullptr)
                {
                    DebugStringToFile("Out of free touches!", "PlatformDependent/iPhonePlayer/iPhoneInputImpl", 165,
                                      kLogMessageFlagError);
                    // A full table costs this touch alone; the remaining ones are still processed.
                    continue;
                }
            }
            const int32_t p = int32_t(t->phase());
            if (p == kTouchPhaseBegan)
            {
                // Set before the time step is computed below, so a beginning touch gets a step of
                // 0 instead of the time since the slot's previous user.
                slot->timestamp = t->timestamp();
                ResetSlot(*slot, p);
            }
            else if (slot->lastFrame < frame)
            {
                ResetSlot(*slot, p);
            }
            else if (IsFinished(p))
            {
                // A tap that begins and ends within one frame would otherwise never be seen as
                // begun. The slot keeps the began phase and FinishInputFrame delivers the end one
                // frame later.
                if (slot->touch.phase == kTouchPhaseBegan)
                    slot->pendingPhase = p;
                else
                    slot->touch.phase = p;
            }
            else if (p == kTouchPhaseMoved && slot->touch.phase == kTouchPhaseStationary)
            {
                slot->touch.phase = kTouchPhaseMoved;
            }

            hk::View* mainView = TouchInputShellService::Get().MainView();
            // Both the current and the previous location are taken in this one view, so their
            // difference stays meaningful.
            hk::View* v = (g_MainViewViews.count(t->view()) != 0 && mainView != nullptr) ? mainView : t->view();
            slot->touch.type = int32_t(t->type());
            hk::Point l, lp;
            // Otherwise the angles keep the 0 that ResetSlot gave them.
            if (g_StylusDataEnabled && StylusSupported() && slot->touch.type == kTouchTypeStylus)
            {
                l = t->preciseLocationInView(v);
                lp = t->precisePreviousLocationInView(v);
                slot->touch.azimuthAngle = float(t->azimuthAngleInView(v));
                slot->touch.altitudeAngle = float(t->altitudeAngle());
            }
            else
            {
                l = t->locationInView(v);
                lp = t->previousLocationInView(v);
            }
            float pos[2], prev[2];
            ToScreen(l, v, pos);
            ToScreen(lp, v, prev);
            slot->touch.position[0] = pos[0];
            slot->touch.position[1] = pos[1];
            slot->touch.rawPosition[0] = float(l.x);
            slot->touch.rawPosition[1] = float(l.y);
            // Added up, not assigned, because several reports can fall in one frame: moves from
            // 100 to 110 and on to 125 give 10 + 15 = 25.
            slot->touch.deltaPosition[0] += pos[0] - prev[0];
            slot->touch.deltaPosition[1] += pos[1] - prev[1];
            slot->touch.radius = float(t->majorRadius());
            slot->touch.radiusVariance = float(t->majorRadiusTolerance());
            slot->touch.tapCount = t->tapCount();
            // Measured from the previous report and summed over the frame. A timestamp that runs
            // backwards adds 0 instead of a negative step.
            slot->touch.deltaTime += std::max(0.0f, float(t->timestamp() - slot->timestamp));
            slot->timestamp = t->timestamp();
            slot->lastFrame = frame;
            if (slot->touch.type == kTouchTypeStylus || ForceTouchAvailable())
            {
                slot->touch.pressure = float(t->force());
                slot->touch.maximumPossiblePressure = float(t->maximumPossibleForce());
            }
            if (slot->touch.deltaTime < 0)
                slot->touch.deltaTime = 0;
            if (slot->timestamp < 0)
                slot->timestamp = 0;
        }
        // Catches touches that vanished without reporting an end, which would otherwise hold their
        // slots and read as stationary for good. Slots with a pending end are skipped, as that end
        // is on its way.
        for (int i = 0; i < g_UsedCount; ++i)
        {
            TouchSlot& s = g_Slots[i];
            if (s.owner == nullptr || IsFinished(s.touch.phase) || IsFinished(s.pendingPhase))
                continue;
            if (std::find(all.begin(), all.end(), s.owner.get()) == all.end())
                s.touch.phase = kTouchPhaseCanceled;
        }
    }

    void SetViewTouchMode(hk::View* view, int32_t mode)
    {
        // Removed from both sets first, so a view never has two modes. Mode 0 ignores its touches,
        // mode 1 measures them in the main view, and another value restores the default of
        // measuring them in the view itself.
        g_IgnoredViews.erase(view);
        g_MainViewViews.erase(view);
        if (mode == 0)
            g_IgnoredViews.insert(view);
        else if (mode == 1)
            g_MainViewViews.insert(view);
    }

    void AddAccelerationEvent(float x, float y, float z, double timestamp)
    {
        std::lock_guard<std::recursive_mutex> lock(g_AccelMutex);
        // The first sample of a new input frame discards the earlier ones, so samples stay
        // readable until newer ones replace them. This has to come before the last acceleration is
        // stored, since clearing also zeroes it.
        if (g_AccelFrame != g_InputFrame)
            ClearAccelerationEvents();
        const float dt = g_PrevAccelTimestamp > 0 ? float(timestamp - g_PrevAccelTimestamp) : 0.0f;
        // When the queue is full the new sample is left out of the list, but it still becomes the
        // last acceleration and the base for the next time step.
        if (g_AccelEvents.size() < size_t(KolviMaxQueuedAccelerationEvents()))
            g_AccelEvents.push_back({x, y, z, dt});
        g_LastAcceleration[0] = x;
        g_LastAcceleration[1] = y;
        g_LastAcceleration[2] = z;
        g_PrevAccelTimestamp = timestamp;
        g_AccelFrame = g_InputFrame;
    }

    void SetStylusTouchDataEnabled(bool enabled)
    {
        g_StylusDataEnabled = enabled;
    }

    void InitInput()
    {
        StartNewInputBackend();
        // Decides for the whole run how HandleTouches and FinishInputFrame behave. With legacy
        // input disabled, the slots need no preparation.
        g_LegacyInputEnabled = !TouchInputShellService::Get().LegacyInputDisabled();
        if (g_LegacyInputEnabled)
        {
            g_InputFrame = 1;
            ResetTouches();
            ClearAccelerationEvents();
        }
    }

    void ResetInput()
    {
        // Goes back together with the slots' lastFrame. If the counter alone restarted, old slots
        // would seem to be written in a later frame and would not be reset on their next report.
        g_InputFrame = 1;
        ResetTouches();
        ClearAccelerationEvents();
    }

    // Frees the slots without reporting an end to readers: the snapshot is emptied as well, so the
    // touches simply disappear.
    void ResetTouches()
    {
        g_UsedCount = 0;
        g_FrameTouches.clear();
        for (int i = 0; i < kMaxTouches; ++i)
        {
            TouchSlot& s = g_Slots[i];
            // The one place where finger ids are assigned; they stay with the slot from then on.
            s.touch.fingerId = i;
            s.owner.reset();
            s.lastFrame = 0;
            s.touch.phase = kTouchPhaseCanceled;
            s.pendingPhase = 0;
        }
    }

    void ClearAccelerationEvents()
    {
        std::lock_guard<std::recursive_mutex> lock(g_AccelMutex);
        // The previous timestamp is kept, so the next sample still measures its step from the last
        // one received.
        g_AccelEvents.clear();
        g_LastAcceleration[0] = g_LastAcceleration[1] = g_LastAcceleration[2] = 0;
    }

    // Closes the input frame. The order matters: pending ends first, then resting fingers, then
    // the snapshot, and finally the release of finished slots.
    void FinishInputFrame()
    {
        GetGameControllers().Poll();
        if (NewInputBackend* backend = GetNewInputBackend())
            backend->PollSensors();
        if (!g_LegacyInputEnabled)
            return;
        const uint32_t frame = g_InputFrame;
        int n = g_UsedCount;
        for (int i = 0; i < n; ++i)
        {
            TouchSlot& s = g_Slots[i];
            // Delivers ends held back by HandleTouches, once the beginning has been in a snapshot.
            // A tap wholly inside frame 5 shows as begun in the snapshot of frame 5 and as ended
            // in that of frame 6, after which its slot is freed.
            if (s.owner != nullptr && s.lastFrame < frame && !IsFinished(s.touch.phase) && IsFinished(s.pendingPhase))
            {
                s.touch.phase = s.pendingPhase;
                s.pendingPhase = 0;
                s.touch.deltaPosition[0] = s.touch.deltaPosition[1] = 0;
                s.lastFrame = frame;
            }
        }
        for (int i = 0; i < n; ++i)
        {
            TouchSlot& s = g_Slots[i];
            // A finger with no report in this frame is resting. This must follow the loop above:
            // it marks the slot as written, so if it ran first, a pending end would be put off
            // frame after frame.
            if (s.owner != nullptr && s.lastFrame < frame && !IsFinished(s.touch.phase))
            {
                s.touch.phase = kTouchPhaseStationary;
                s.touch.deltaPosition[0] = s.touch.deltaPosition[1] = 0;
                s.lastFrame = frame;
            }
        }
        // Copied before finished slots are released, so that an ended or cancelled touch is
        // visible for one snapshot.
        g_FrameTouches.clear();
        for (int i = 0; i < n; ++i)
        {
            if (g_Slots[i].owner != nullptr)
                g_FrameTouches.push_back(g_Slots[i]);
        }
        // From here on, slots count as written in an earlier frame, and their next report starts
        // fresh deltas.
        g_InputFrame = frame + 1;
        for (int i = 0; i < n; ++i)
        {
            TouchSlot& s = g_Slots[i];
            if (s.owner != nullptr && IsFinished(s.touch.phase))
                s.owner.reset();
        }
        // Trims the free tail only. If slot 0 is in use, 1 is free and 2 has just been released,
        // the count drops from 3 to 1.
        while (n > 0 && g_Slots[n - 1].owner == nullptr)
            --n;
        g_UsedCount = n;
        // Comes after the new snapshot is in place, so touches read from here on belong to the
        // frame just closed.
        if (InputManager* im = GetInputManagerPtr())
            im->SimulateMouseWithTouches(0);
        KolviUpdateJoysticks();
    }

    // The index is a position in the snapshot, not a finger id: with slots 0 and 2 taken, index 1
    // yields finger 2. Out of range, it returns false and leaves destination as it was.
    bool GetTouch(int32_t index, Touch& destination)
    {
        if (index < 0 || size_t(index) >= g_FrameTouches.size())
            return false;
        destination = g_FrameTouches[size_t(index)].touch;
        return true;
    }

    int32_t GetActiveTouchCount()
    {
        int32_t count = 0;
        for (const TouchSlot& s : g_FrameTouches)
        {
            // Ended, cancelled and indirect touches are left out here though GetTouchCount
            // includes them, so this number must not serve as the bound for GetTouch.
            if (s.owner != nullptr && !IsFinished(s.touch.phase) && s.touch.type != kTouchTypeIndirect)
                ++count;
        }
        return count;
    }

    void GetAcceleration(float out[3])
    {
        std::lock_guard<std::recursive_mutex> lock(g_AccelMutex);
        out[0] = g_LastAcceleration[0];
        out[1] = g_LastAcceleration[1];
        out[2] = g_LastAcceleration[2];
    }

    std::vector<AccelerationEvent> GetAccelerationEvents()
    {
        std::lock_guard<std::recursive_mutex> lock(g_AccelMutex);
        // Returns a copy made under the lock, so the caller can walk it while further samples
        // arrive.
        return g_AccelEvents;
    }

    uint32_t GetInputFrameNumber()
    {
        // The frame now being collected; the snapshot made by the last FinishInputFrame belongs to
        // the number before it.
        return g_InputFrame;
    }

    bool IsForceTouchAvailable()
    {
        return ForceTouchAvailable();
    }

    bool IsStylusSupported()
    {
        return StylusSupported();
    }

    bool IsTouchPressureSupported()
    {
        return g_TouchPressureAnswer.Get([] { return ForceTouchAvailable() || StylusSupported(); });
    }

    void ForgetTouchCapabilityAnswers()
    {
        // The three go together: the pressure answer is derived from the other two and would stay
        // outdated if it were kept.
        g_ForceTouchAnswer = CachedAnswer();
        g_StylusAnswer = CachedAnswer();
        g_TouchPressureAnswer = CachedAnswer();
    }

    bool IsMultipleTouchEnabled()
    {
        return TouchInputShellService::Get().MultipleTouchEnabled();
    }

    bool IsMousePresent()
    {
        return false;
    }

    void ShutdownInput()
    {
        StopNewInputBackend();
        if (g_LegacyInputEnabled)
        {
            ResetTouches();
            ClearAccelerationEvents();
            hk::Device& device = hk::Device::Current();
            // Ends the orientation notifications only if they are running.
            if (device.isGeneratingDeviceOrientationNotifications())
                device.endGeneratingDeviceOrientationNotifications();
        }
    }

    bool ExitRequested()
    {
        InputManager* input = GetInputManagerPtr();
        // Without an input manager, nobody can have asked to exit, so the answer is no.
        return input != nullptr && input->ShouldExit();
    }

    bool QuitRequested()
    {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr && input->ShouldQuit();
    }

    void InstallInputBackend()
    {
        class BackendTouchSource final : public TouchSource
        {
          public:
            int32_t TouchCount() override { return TouchCountSource(); }
            // The iphone:: prefix is required: inside the class, a plain GetTouch would name this
            // method, which would then call itself.
            bool GetTouch(int32_t index, Touch& destination) override { return iphone::GetTouch(index, destination); }
            int32_t ActiveTouchCount() override { return GetActiveTouchCount(); }
            float ScreenHeight() override { return ScreenHeightSource(); }
            void Acceleration(float out[3]) override { GetAcceleration(out); }
        };
        class BackendReset final : public LegacyInputService
        {
          public:
            void Reset() override { ResetInput(); }
        };
        // Static because Set is given the address: the object has to outlive this function.
        static BackendTouchSource s_Source;
        TouchSource::Set(&s_Source);
        static BackendReset s_Reset;
        LegacyInputService::Set(&s_Reset);
        InstallGameControllers();
    }
} // namespace iphone

// Counts the whole snapshot, including touches that ended in that frame, so the valid indices for
// GetTouch run from 0 to one below this.
int32_t GetTouchCount()
{
    return int32_t(g_FrameTouches.size());
}

KOLVI_SERVICE(TouchInputShellService, NullTouchInputShellService, Subsystem::kShell)
