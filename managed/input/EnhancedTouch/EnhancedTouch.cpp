/*
 * Records what each touch control of a touchscreen does as the history of one Finger, and derives
 * from these histories the touches active in the current update. Enabling hooks up listeners for
 * devices, updates and settings; a listed touchscreen gets one Finger per touch control. Each new
 * record is stamped with an update step and a unique id, then the finger callbacks run. The step
 * counter, raised before every update, tells fresh records from old ones. The active list is built
 * on demand and kept until a new step, a new record or a removed screen makes it stale.
 */
#include "input/EnhancedTouch/EnhancedTouch.h"

#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/Processors/InputProcessors.h"
#include "input/System/InputPackage.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace KolviEngine::InputSystem::EnhancedTouch
{
    namespace
    {
        using Record = LowLevel::InputStateHistory::Record;
        using Callbacks = std::vector<std::pair<int32_t, Touch::FingerCallback>>;
        // Passed to every finger's history as its update mask, so it is limited to dynamic and
        // manual updates.
        constexpr int32_t kTouchUpdateMask = int32_t(InputUpdateType::Dynamic) | int32_t(InputUpdateType::Manual);

        // All enhanced-touch state; the set-up fills it, the tear-down empties it.
        struct FingerAndTouchState
        {
            int32_t updateMask = 0;
            // Copied into each record as it arrives; a record belongs to the current update when
            // its copy equals this. The values are compared only for equality.
            uint32_t updateStepCount = 0;
            // Held by pointer so that a Finger keeps its address when the vector grows: its
            // history callbacks capture this, and touches refer to their finger by pointer.
            std::vector<std::unique_ptr<Finger>> fingers;
            std::vector<Touch> activeTouches;
            // Raised before use, so the first record after a set-up gets id 1.
            uint32_t lastId = 0;
            bool haveBuiltActiveTouches = false;
            // Holds copies of finger records, so that phase and delta can be adjusted for the
            // active list without altering the fingers' own histories. The entries of
            // activeTouches refer to records in here.
            std::unique_ptr<LowLevel::InputStateHistory> activeTouchState;
        };

        struct TouchStatics
        {
            std::vector<Touchscreen*> touchscreens;
            Callbacks onFingerDown, onFingerMove, onFingerUp;
            // One counter serves all three callback lists, so an id occurs in one list at most. It
            // starts at 1, as RemoveFingerCallback rejects 0.
            int32_t nextCallbackId = 1;
            FingerAndTouchState playerState;
            // Counts Enable calls not yet matched by Disable; touch is on while it is above 0.
            int32_t enabled = 0;
            InputManager* manager = nullptr;
            int32_t deviceListener = 0;
            int32_t beforeUpdateListener = 0;
            int32_t settingsListener = 0;
            // The settings' update mode the fingers were built under; another one rebuilds them.
            EventProcessingMode updateMode = EventProcessingMode::InDynamicUpdate;
        };
        void ForgetManager(InputManager& manager);

        TouchStatics& Statics()
        {
            // Never destroyed: a manager going at exit still finds it whole.
            static auto* statics = new TouchStatics();
            // The initialiser of a local static runs once, so the hook is added on the first call
            // and not again.
            static const bool hooked = (InputManager::AddTeardownHook(&ForgetManager), true);
            (void)hooked;
            return *statics;
        }
        FingerAndTouchState& PlayerState()
        {
            return Statics().playerState;
        }

        // Picks the current manager, or the package's own if there is none, and then stays with it
        // until Disable or ForgetManager clears the choice, even if another becomes current.
        InputManager& Manager()
        {
            TouchStatics& statics = Statics();
            if (statics.manager == nullptr)
                statics.manager =
                    InputManager::current() != nullptr ? InputManager::current() : &InputPackage::manager();
            return *statics.manager;
        }

        // Returns a copy of the record's raw bytes. Changes to it reach the history only through
        // WriteState.
        TouchState ReadState(const Record& record)
        {
            TouchState state;
            std::memcpy(&state, record.GetUnsafeMemoryPtr(), sizeof(state));
            return state;
        }
        void WriteState(const Record& record, const TouchState& state)
        {
            std::memcpy(const_cast<void*>(record.GetUnsafeMemoryPtr()), &state, sizeof(state));
        }
        ExtraDataPerTouch ReadExtra(const Record& record)
        {
            ExtraDataPerTouch extra;
            std::memcpy(&extra, record.GetUnsafeExtraMemoryPtr(), sizeof(extra));
            return extra;
        }

        // Runs on a copy, since a callback may add or remove callbacks and so change the list
        // under the loop. A std::exception is logged and the remaining callbacks still run.
        void InvokeFingerCallbacks(const Callbacks& callbacks, Finger& finger, const char* name)
        {
            const Callbacks copy = callbacks;
            for (const auto& entry : copy)
                try
                {
                    entry.second(finger);
                }
                catch (const std::exception& error)
                {
                    InputLog::Error(std::string(name) + " callback failed: " + error.what());
                }
        }

        // Changes no event caused (the per-update reset of delta and taps) are not touches, nor
        // is the second half of a tap's pulse: the end without the tap flag right after the end
        // with it. (Filtering every untapped end with a tap count would drop the end of a touch
        // that follows a tap in the same slot, which keeps the count: its finger would never
        // lift.)
        bool ShouldRecordTouch(LowLevel::InputStateHistory& history, InputControl& control,
                               LowLevel::InputEventPtr eventPtr)
        {
            if (!eventPtr.valid())
                return false;
            const TouchState state = dynamic_cast<TouchControl&>(control).ReadUnprocessedValue();
            if (state.phase() != TouchPhase::Ended || state.isTap() || state.tapCount == 0 || history.Count() == 0)
                return true;
            // Say touch 5 ends as a tap with tapCount 1 and is recorded; the following Ended state
            // for id 5 without the tap flag is dropped here. If touch 6 then moves and ends with
            // tapCount still 1, the last record is its own move, so its end is recorded.
            const TouchState last = ReadState(history[history.Count() - 1]);
            return !(last.touchId == state.touchId && last.phase() == TouchPhase::Ended && last.isTap());
        }

        // The lists' own removal: the last entry takes the place of the one that goes.
        template <class List, class Matches> void RemoveMovingLastIntoGap(List& list, Matches matches)
        {
            const auto found = std::find_if(list.begin(), list.end(), matches);
            if (found == list.end())
                return;
            // Skipped when the match is itself the last entry, which would otherwise be moved onto
            // itself.
            if (found != list.end() - 1)
                *found = std::move(list.back());
            list.pop_back();
        }

        // One finger per touch control of the screen, after the others.
        void AddFingers(Touchscreen& screen)
        {
            FingerAndTouchState& state = PlayerState();
            for (int32_t i = 0; i < screen.touches().Count(); ++i)
                state.fingers.push_back(std::make_unique<Finger>(screen, i, state.updateMask));
        }

        // The screen's fingers go with their histories; the others keep their order.
        void RemoveFingers(Touchscreen& screen)
        {
            FingerAndTouchState& state = PlayerState();
            std::erase_if(state.fingers, [&](const std::unique_ptr<Finger>& f) { return &f->screen() == &screen; });
            // The active list may still point to the fingers just erased, so it has to be rebuilt
            // before it is next handed out.
            state.haveBuiltActiveTouches = false;
        }

        void AddTouchscreen(Touchscreen& screen)
        {
            Statics().touchscreens.push_back(&screen);
            AddFingers(screen);
        }

        void RemoveTouchscreen(Touchscreen& screen)
        {
            RemoveMovingLastIntoGap(Statics().touchscreens, [&](Touchscreen* listed) { return listed == &screen; });
            RemoveFingers(screen);
        }

        // Before every input update: a new step, so the touches of this update are built anew.
        void BeginUpdate()
        {
            ++PlayerState().updateStepCount;
            PlayerState().haveBuiltActiveTouches = false;
        }

        // Returns plain pointers that stay good only while their screen is listed; a removed
        // touchscreen or a changed update mode destroys the fingers.
        std::vector<Finger*> UpdateActiveFingers()
        {
            std::vector<Finger*> active;
            for (const std::unique_ptr<Finger>& finger : PlayerState().fingers)
                if (finger->currentTouch().valid())
                    active.push_back(finger.get());
            return active;
        }

        // A manager that goes takes its touchscreens' fingers along, and, when it was the one
        // touch listened to, the histories kept on it and its listeners; touch stays enabled
        // as often as it was, without a manager until it is next asked for one.
        void ForgetManager(InputManager& manager)
        {
            TouchStatics& statics = Statics();
            // A copy, because RemoveTouchscreen takes entries out of the list being walked.
            const std::vector<Touchscreen*> screens = statics.touchscreens;
            // If this is the manager touch was listening to, every listed screen goes; otherwise
            // only the screens that belong to it.
            for (Touchscreen* screen : screens)
                if (screen->manager() == &manager || statics.manager == &manager)
                    RemoveTouchscreen(*screen);
            if (statics.manager != &manager)
                return;
            FingerAndTouchState& state = statics.playerState;
            // The touches refer to records in activeTouchState, so they are cleared before that
            // history is destroyed.
            state.activeTouches.clear();
            state.activeTouchState.reset();
            state.haveBuiltActiveTouches = false;
            statics.manager = nullptr;
            statics.deviceListener = 0;
            statics.beforeUpdateListener = 0;
            statics.settingsListener = 0;
        }

        // Serves both as the device listener and, through SetUpState, for devices that already
        // exist. Devices that are no touchscreen and other kinds of change are ignored.
        void OnDeviceChange(InputDevice& device, InputDeviceChange change)
        {
            auto* screen = dynamic_cast<Touchscreen*>(&device);
            if (screen == nullptr)
                return;
            if (change == InputDeviceChange::Added)
                AddTouchscreen(*screen);
            else if (change == InputDeviceChange::Removed)
                RemoveTouchscreen(*screen);
        }

        void SetUpState()
        {
            // Has to be set before the loop below, because AddFingers passes the mask to each
            // finger it builds.
            PlayerState().updateMask = kTouchUpdateMask;
            Statics().updateMode = InputSettings::current().updateMode;
            for (InputDevice* device : Manager().devices())
                OnDeviceChange(*device, InputDeviceChange::Added);
        }

        void TearDownState()
        {
            const std::vector<Touchscreen*> screens = Statics().touchscreens;
            for (Touchscreen* screen : screens)
                RemoveTouchscreen(*screen);
            // Resets the step counter and the unique ids along with the lists. Finger callbacks
            // and the enable count live in TouchStatics and survive.
            PlayerState() = FingerAndTouchState{};
        }

        // A new update mode discards every finger and its history and builds them again.
        void OnSettingsChange()
        {
            // Other settings changes leave the fingers alone. SetUpState stores the new mode, so a
            // repeated notice with the same mode ends here.
            if (InputSettings::current().updateMode == Statics().updateMode)
                return;
            TearDownState();
            SetUpState();
        }

        // Lists, for each finger with a current touch, that touch and any others that ended in
        // this update, oldest first. Suppose at step 9 the records are touch 3 Began (7), Moved
        // (8), Ended (9), then touch 4 Began (9): the list holds 3 as Ended and 4 as Began. At
        // step 10 with nothing new, 4 is listed as Stationary and 3 is gone.
        void UpdateActiveTouches()
        {
            FingerAndTouchState& state = PlayerState();
            if (state.haveBuiltActiveTouches)
                return;
            if (state.activeTouchState != nullptr)
                state.activeTouchState->Clear();
            else
            {
                state.activeTouchState =
                    std::make_unique<LowLevel::InputStateHistory>(Manager(), int32_t(sizeof(TouchState)));
                state.activeTouchState->SetExtraMemoryPerRecord(int32_t(sizeof(ExtraDataPerTouch)));
            }
            state.activeTouches.clear();
            for (const std::unique_ptr<Finger>& finger : state.fingers)
            {
                LowLevel::InputStateHistory& history = finger->stateHistory();
                if (!finger->currentTouch().valid() || history.Count() == 0)
                    continue;
                // Records are visited newest first but inserted at this fixed position, so older
                // touches end up in front. If finger A filled slot 0 and finger B yields touch 8,
                // then 7, the order is A's touch, 7, 8.
                const size_t insertAt = state.activeTouches.size();
                int32_t lastTouchId = 0;
                for (int32_t i = history.Count() - 1; i >= 0; --i)
                {
                    const Record record = history[i];
                    const TouchState touch = ReadState(record);
                    const bool updated = ReadExtra(record).updateStepCount == state.updateStepCount;
                    // A touch is represented by its newest record; the earlier ones with the same
                    // id are passed over unless they are an end or cancel.
                    if (touch.touchId == lastTouchId && !IsEndedOrCanceled(touch.phase()))
                        continue;
                    // An end from an earlier update is no longer active, and whatever lies before
                    // it is older still, so the walk stops.
                    if (!updated && IsEndedOrCanceled(touch.phase()))
                        break;
                    const Record copy = state.activeTouchState->AddRecord(record);
                    TouchState copied = ReadState(copy);
                    if (!updated && (touch.phase() == TouchPhase::Moved || touch.phase() == TouchPhase::Began))
                        copied.SetPhase(TouchPhase::Stationary);
                    // A finger's record holds only its own step of the motion, while the active
                    // touch shows the whole motion of this update. If the sums 3 and 5 arrived for
                    // two moves, the records hold 3 and 2, and the active touch gets 5. Without a
                    // move or end in this update it is zero.
                    copied.delta = updated && (touch.phase() == TouchPhase::Moved || touch.phase() == TouchPhase::Ended)
                                       ? ReadExtra(record).accumulatedDelta
                                       : Vector2{};
                    WriteState(copy, copied);
                    state.activeTouches.insert(state.activeTouches.begin() + std::ptrdiff_t(insertAt),
                                               Touch(finger.get(), copy));
                    lastTouchId = touch.touchId;
                }
            }
            state.haveBuiltActiveTouches = true;
        }

        int32_t AddCallback(Callbacks& list, Touch::FingerCallback callback)
        {
            if (!callback)
                throw ArgumentNullException("value");
            list.emplace_back(Statics().nextCallbackId, std::move(callback));
            return Statics().nextCallbackId++;
        }
    } // namespace

    // ---- Touch ----

    TouchState Touch::state() const
    {
        return ReadState(m_TouchRecord);
    }

    ExtraDataPerTouch Touch::extra() const
    {
        return ReadExtra(m_TouchRecord);
    }

    Touchscreen& Touch::screen() const
    {
        if (m_Finger == nullptr)
            throw InvalidOperationException("the touch has no finger");
        return m_Finger->screen();
    }

    TouchHistory Touch::history() const
    {
        if (!valid())
            throw InvalidOperationException("Touch is invalid");
        return m_Finger->GetTouchHistory(*this);
    }

    std::string Touch::ToString() const
    {
        if (!valid())
            return "<None>";
        const TouchState touch = state();
        char text[128];
        std::snprintf(text, sizeof(text), "{id=%d finger=%d phase=%d position=(%.1f, %.1f) time=%.3f}", touch.touchId,
                      m_Finger->index(), int32_t(touch.phaseId), touch.position.x, touch.position.y, time());
        return text;
    }

    // The reference is to the shared list, which a later call may rebuild; a caller that needs the
    // touches for longer has to copy what it uses.
    const std::vector<Touch>& Touch::activeTouches()
    {
        UpdateActiveTouches();
        return PlayerState().activeTouches;
    }

    std::vector<Finger*> Touch::fingers()
    {
        std::vector<Finger*> fingers;
        for (const std::unique_ptr<Finger>& finger : PlayerState().fingers)
            fingers.push_back(finger.get());
        return fingers;
    }

    std::vector<Finger*> Touch::activeFingers()
    {
        return UpdateActiveFingers();
    }

    const std::vector<Touchscreen*>& Touch::screens()
    {
        return Statics().touchscreens;
    }

    int32_t Touch::AddFingerDown(FingerCallback callback)
    {
        return AddCallback(Statics().onFingerDown, std::move(callback));
    }
    int32_t Touch::AddFingerMove(FingerCallback callback)
    {
        return AddCallback(Statics().onFingerMove, std::move(callback));
    }
    int32_t Touch::AddFingerUp(FingerCallback callback)
    {
        return AddCallback(Statics().onFingerUp, std::move(callback));
    }
    void Touch::RemoveFingerCallback(int32_t id)
    {
        if (id == 0)
            throw ArgumentNullException("value");
        // All three lists are tried, since the id does not tell which one it came from. An unknown
        // id changes nothing.
        for (Callbacks* list : {&Statics().onFingerDown, &Statics().onFingerMove, &Statics().onFingerUp})
            RemoveMovingLastIntoGap(*list, [id](const auto& entry) { return entry.first == id; });
    }

    // ---- Finger ----

    Finger::Finger(Touchscreen& screen, int32_t index, int32_t updateMask) : m_Screen(screen), m_Index(index)
    {
        m_StateHistory = std::make_unique<LowLevel::InputStateHistory>(Manager(), screen.touches()[index]);
        m_StateHistory->SetHistoryDepth(Touch::maxHistoryLengthPerFinger());
        m_StateHistory->SetExtraMemoryPerRecord(int32_t(sizeof(ExtraDataPerTouch)));
        m_StateHistory->onRecordAdded = [this](Record record) { OnTouchRecorded(record); };
        m_StateHistory->onShouldRecordStateChange = [this](InputControl& control, double, LowLevel::InputEventPtr event)
        { return ShouldRecordTouch(*m_StateHistory, control, event); };
        m_StateHistory->SetUpdateMask(updateMask);
        m_StateHistory->StartRecording();
    }

    Touch Finger::lastTouch()
    {
        const int32_t count = m_StateHistory->Count();
        return count == 0 ? Touch() : Touch(this, (*m_StateHistory)[count - 1]);
    }

    // A touch in progress counts however old its newest record is; a finished one counts only
    // during the update that recorded it. A touch that ended at step 12 is returned until
    // BeginUpdate raises the counter to 13.
    Touch Finger::currentTouch()
    {
        const Touch touch = lastTouch();
        if (!touch.valid())
            return Touch();
        if (touch.isInProgress() || touch.updateStepCount() == PlayerState().updateStepCount)
            return touch;
        return Touch();
    }

    // Keeps giving the last known position after the finger is lifted, and a zero vector if
    // nothing is recorded.
    Vector2 Finger::screenPosition()
    {
        const Touch touch = lastTouch();
        return touch.valid() ? touch.screenPosition() : Vector2{};
    }

    TouchHistory Finger::touchHistory()
    {
        const int32_t count = m_StateHistory->Count();
        // Starts at the newest record and covers them all, across touches. With no records the
        // start is -1 and the count 0, so the indexer refuses every index before the start is
        // used.
        return TouchHistory(this, m_StateHistory.get(), count - 1, count);
    }

    TouchHistory Finger::GetTouchHistory(const Touch& touch)
    {
        Touch own = touch;
        // A touch of the active list names its copy in the list's own history: its earlier
        // records are this finger's.
        if (own.record().owner() != m_StateHistory.get() || !own.valid())
        {
            // The unique id leads from the copy back to this finger's own record. If that record
            // is no longer in the history, the result is empty.
            own = touch.valid() ? FindTouch(touch.uniqueId()) : Touch();
            if (!own.valid())
                return TouchHistory();
        }
        if (own.phase() == TouchPhase::Began)
            return TouchHistory();
        const int32_t touchId = own.touchId();
        int32_t count = 0;
        for (Record at = own.record().previous(); at.valid(); at = at.previous())
        {
            const TouchState earlier = ReadState(at);
            if (earlier.touchId != touchId)
                break;
            ++count;
            if (earlier.phase() == TouchPhase::Began)
                break;
        }
        if (count == 0)
            return TouchHistory();
        // The touch itself is left out. With touch 4 Ended at index 0 and touch 5 Began, Moved,
        // Moved at 1 to 3, the history of the record at 3 starts at index 2 and has 2 entries, the
        // move and the Began.
        return TouchHistory(this, m_StateHistory.get(), own.record().index() - 1, count);
    }

    Touch Finger::FindTouch(uint32_t uniqueId)
    {
        for (int32_t i = 0; i < m_StateHistory->Count(); ++i)
        {
            const Record record = (*m_StateHistory)[i];
            if (ReadExtra(record).uniqueId == uniqueId)
                return Touch(this, record);
        }
        return Touch();
    }

    // Runs for each record added to the finger's history. Stamping and delta correction come
    // before the callbacks, so a callback that asks for the active touches gets a rebuilt list
    // that includes this record.
    void Finger::OnTouchRecorded(Record record)
    {
        FingerAndTouchState& state = PlayerState();
        state.haveBuiltActiveTouches = false;
        TouchState touch = ReadState(record);
        ExtraDataPerTouch extra;
        extra.updateStepCount = state.updateStepCount;
        extra.uniqueId = ++state.lastId;
        // Keeps the sum as it arrived, before touch.delta is cut down to this record's step; the
        // next record and the active list both need it.
        extra.accumulatedDelta = touch.delta;
        std::memcpy(record.GetUnsafeExtraMemoryPtr(), &extra, sizeof(extra));
        // The touchscreen accumulates delta over an update: each record keeps its own step, the
        // sum it arrived with less the sum the record before arrived with (that record's own
        // step would leave the steps before it in, from the third record of an update on). Only
        // a record of the same update holds part of the sum (the touchscreen's reset between
        // updates is never recorded), so one of an earlier update is not taken off.
        if (touch.phase() != TouchPhase::Began)
            if (const Record previous = record.previous();
                previous.valid() && ReadExtra(previous).updateStepCount == state.updateStepCount)
            {
                // If sums of 3, 8 and 10 arrive within one update, the recorded steps are 3, 5 and
                // 2.
                const Vector2 before = ReadExtra(previous).accumulatedDelta;
                touch.delta = Vector2{touch.delta.x - before.x, touch.delta.y - before.y};
                WriteState(record, touch);
            }
        switch (touch.phase())
        {
        case TouchPhase::Began:
            InvokeFingerCallbacks(Statics().onFingerDown, *this, "onFingerDown");
            break;
        case TouchPhase::Moved:
            InvokeFingerCallbacks(Statics().onFingerMove, *this, "onFingerMove");
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            InvokeFingerCallbacks(Statics().onFingerUp, *this, "onFingerUp");
            break;
        default:
            break;
        }
    }

    // ---- TouchHistory ----

    void TouchHistory::CheckValid() const
    {
        if (m_Finger == nullptr || m_History == nullptr)
            throw InvalidOperationException("Touch history not initialized");
        // Entries are found by index, and a history that has changed may hold other records there,
        // so an outdated TouchHistory throws instead of returning the wrong touch.
        if (int32_t(m_History->version()) != m_Version)
            throw InvalidOperationException("Touch history has been modified since it was obtained");
    }

    Touch TouchHistory::operator[](int32_t index) const
    {
        CheckValid();
        if (index < 0 || index >= m_Count)
            throw ArgumentOutOfRangeException("Index " + std::to_string(index) + " is out of range for history with " +
                                              std::to_string(m_Count) + " entries");
        // Index 0 is the newest entry and higher ones go back in time: with start 2, index 1 reads
        // record 1.
        return Touch(m_Finger, (*m_History)[m_StartIndex - index]);
    }

    // ---- Activation ----

    namespace EnhancedTouchActivation
    {
        bool enabled()
        {
            return Statics().enabled > 0;
        }

        void Enable()
        {
            TouchStatics& statics = Statics();
            // Calls nest: only the first Enable sets things up, and later ones just raise the
            // count.
            if (++statics.enabled != 1)
                return;
            InputManager& manager = Manager();
            statics.deviceListener = manager.AddDeviceChangeListener(&OnDeviceChange);
            statics.beforeUpdateListener = manager.AddBeforeUpdateListener(&BeginUpdate);
            statics.settingsListener = manager.AddSettingsChangeListener(&OnSettingsChange);
            // Picks up the touchscreens that already exist; those that come later arrive through
            // the device listener.
            SetUpState();
        }

        void Disable()
        {
            TouchStatics& statics = Statics();
            // A surplus call returns without taking the count below zero, and only the call that
            // brings it to 0 goes on.
            if (statics.enabled <= 0 || --statics.enabled != 0)
                return;
            // The listeners are taken off only if the manager they were added to is still the
            // current one. After ForgetManager the pointer is null and this is skipped.
            if (statics.manager != nullptr && statics.manager == InputManager::current())
            {
                statics.manager->RemoveDeviceChangeListener(statics.deviceListener);
                statics.manager->RemoveUpdateListener(statics.beforeUpdateListener);
                statics.manager->RemoveSettingsChangeListener(statics.settingsListener);
            }
            TearDownState();
            // Cleared after the tear-down, so the next Enable chooses its manager anew.
            statics.manager = nullptr;
        }
    } // namespace EnhancedTouchActivation
} // namespace KolviEngine::InputSystem::EnhancedTouch
