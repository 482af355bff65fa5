/*
 * Records input action triggers into a growing event buffer so that they can be enumerated, read
 * back and printed later. Callbacks on single actions or maps, or one global change listener, all
 * lead to RecordAction, which appends a fixed header plus the raw value bytes to m_EventBuffer and
 * a matching entry to m_Resolved. The two run in parallel: the event at position n is explained by
 * m_Resolved[n], so they must be appended to and cleared together. ActionEventPtr is a view that
 * joins the two halves, and Enumerator walks the buffer by byte offset.
 */
#include "input/Actions/InputActionTrace.h"

#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControl.h"
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/InputErrors.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>

namespace KolviEngine::InputSystem
{
    namespace
    {
        // These offsets let the accessors read single fields out of the raw event bytes.
        constexpr size_t kControlIndexOffset = offsetof(ActionNotificationEvent, controlIndex);
        constexpr size_t kInteractionIndexOffset = offsetof(ActionNotificationEvent, interactionIndex);
        constexpr size_t kPhaseOffset = offsetof(ActionNotificationEvent, phase);
        constexpr size_t kStartTimeOffset = offsetof(ActionNotificationEvent, startTime);
        // A double at offset 28 ends at byte 36, exactly where the value bytes begin. Moving a
        // field would make old traces unreadable, so the build stops instead.
        static_assert(kControlIndexOffset == 20 && kStartTimeOffset == 28 && InputActionTrace::kHeaderSize == 36,
                      "the action event's layout is the one stored traces and their readers use");

        // Copies the bytes instead of dereferencing a cast pointer, because a field may sit at an
        // offset its type is not aligned for: 28 is not a multiple of 8, yet a double starts
        // there.
        template <class T> T ReadAt(const LowLevel::InputEvent* event, size_t offset)
        {
            T value;
            std::memcpy(&value, reinterpret_cast<const uint8_t*>(event) + offset, sizeof(T));
            return value;
        }
        // The limit is exclusive: with 65536, the value 65535 passes while 65536 and -1 throw.
        // Without the check the cast would silently wrap 65536 to 0 and name a different control
        // or binding.
        template <class T> T Narrow(int64_t value, int64_t limit, const char* what)
        {
            if (value < 0 || value >= limit)
                throw NotSupportedException(std::string(what) + " " + std::to_string(value) +
                                            " does not fit an action event");
            return T(value);
        }
    } // namespace

    // ---- Events ----

    ActionNotificationEvent* ActionNotificationEvent::From(LowLevel::InputEventPtr event)
    {
        // The type check has to come first, since the cast below reinterprets the bytes without
        // any check of its own.
        LowLevel::ThrowUnlessEventOfType(event, Type);
        return reinterpret_cast<ActionNotificationEvent*>(event.data());
    }

    void ActionNotificationEvent::SetControlIndex(int32_t index)
    {
        controlIndex = Narrow<uint16_t>(index, 65536, "control index");
    }

    void ActionNotificationEvent::SetBindingIndex(int32_t index)
    {
        bindingIndex = Narrow<uint16_t>(index, 65536, "binding index");
    }

    // Only -1 means no interaction; other negative values throw. The largest index that can be
    // stored is 65534.
    void ActionNotificationEvent::SetInteractionIndex(int32_t index)
    {
        // 0xFFFF is the mark of no interaction, so the last index the field could hold is not one.
        interactionIndex = index == -1 ? uint16_t(0xFFFF) : Narrow<uint16_t>(index, 65535, "interaction index");
    }

    void ActionNotificationEvent::SetStateIndex(int32_t index)
    {
        // The state field is one byte, so a trace can tell apart at most 256 action states, 0 to
        // 255, between two calls of Clear.
        stateIndex = Narrow<uint8_t>(index, 256, "action state index");
    }

    // Goes through the weak reference taken when the event was recorded, so it returns null once
    // the action is gone. The lock ends with this call, so the returned pointer does not keep the
    // action alive.
    InputAction* InputActionTrace::ActionEventPtr::action() const
    {
        const std::shared_ptr<InputAction* const> action = m_Trace->m_Resolved[m_Index].action.lock();
        return action != nullptr ? *action : nullptr;
    }

    InputActionPhase InputActionTrace::ActionEventPtr::phase() const
    {
        return InputActionPhase(ReadAt<uint8_t>(m_Ptr, kPhaseOffset));
    }

    InputControl* InputActionTrace::ActionEventPtr::control() const
    {
        // Uses the control resolved at recording time, not the stored control index, which is 0
        // both for the first control and for a trigger without one.
        return m_Trace->m_Resolved[m_Index].control;
    }

    IInputInteraction* InputActionTrace::ActionEventPtr::interaction() const
    {
        // The stored mark decides first. A null result is also possible with a real index, when
        // that index was outside the state's list at recording time.
        return ReadAt<uint16_t>(m_Ptr, kInteractionIndexOffset) == 0xFFFF
                   ? nullptr
                   : m_Trace->m_Resolved[m_Index].interaction.get();
    }

    double InputActionTrace::ActionEventPtr::time() const
    {
        return LowLevel::InputEventPtr(const_cast<LowLevel::InputEvent*>(m_Ptr)).time();
    }

    double InputActionTrace::ActionEventPtr::startTime() const
    {
        return ReadAt<double>(m_Ptr, kStartTimeOffset);
    }

    // Copies the recorded bytes that follow the header. A larger buffer is accepted and its tail
    // left untouched; a smaller one throws before anything is written.
    void InputActionTrace::ActionEventPtr::ReadValue(void* buffer, size_t bufferSize) const
    {
        const size_t size = valueSizeInBytes();
        if (bufferSize < size)
            throw ArgumentException("Expected buffer of at least " + std::to_string(size) +
                                    " bytes but got buffer of " + std::to_string(bufferSize) + " bytes");
        std::memcpy(buffer, reinterpret_cast<const uint8_t*>(m_Ptr) + kHeaderSize, size);
    }

    std::any InputActionTrace::ActionEventPtr::ReadValueAsObject() const
    {
        // The control knows how to interpret the raw bytes, so without one the result is an empty
        // std::any, which ToString prints as <null>.
        const InputControl* control = this->control();
        if (control == nullptr)
            return {};
        return control->ReadValueFromBufferAsObject(reinterpret_cast<const uint8_t*>(m_Ptr) + kHeaderSize,
                                                    valueSizeInBytes());
    }

    std::string InputActionTrace::ActionEventPtr::ToString() const
    {
        // From what was recorded: the action may be gone by now.
        const Resolved& resolved = m_Trace->m_Resolved[m_Index];
        char time[48];
        std::snprintf(time, sizeof(time), " time=%.3f", this->time());
        char duration[48];
        std::snprintf(duration, sizeof(duration), " duration=%.3f", this->duration());
        const std::any value = ReadValueAsObject();
        return "{ action=" + resolved.actionName + " phase=" + InputSystem::ToString(phase()) + time +
               " control=" + resolved.controlPath +
               " value=" + (value.has_value() ? ProcessorValues::Describe(value) : std::string("<null>")) +
               " interaction=" + (resolved.interactionName.empty() ? std::string("<null>") : resolved.interactionName) +
               duration + " }";
    }

    // Valid only once MoveNext has returned true, because the offset is -1 before that. Keeping an
    // offset rather than a pointer means the position still holds if the buffer's storage moves.
    const LowLevel::InputEvent* InputActionTrace::Enumerator::CurrentEvent() const
    {
        return reinterpret_cast<const LowLevel::InputEvent*>(
            reinterpret_cast<const uint8_t*>(m_Trace->m_EventBuffer.bufferPtr()) + m_CurrentOffset);
    }

    bool InputActionTrace::Enumerator::MoveNext()
    {
        // Bounded by the enumerator's own count and by the trace's current one, so events added
        // later are not visited and a cleared trace ends the walk. With 3 events and index 2, 3 >=
        // 3 stops it, and the position stays on the last event.
        if (m_CurrentIndex + 1 >= std::min(m_EventCount, m_Trace->count()))
            return false;
        // An offset of -1 means not started, so the first step lands on byte 0 instead of skipping
        // an event.
        if (m_CurrentOffset < 0)
            m_CurrentOffset = 0;
        else
        {
            const LowLevel::InputEvent* current = CurrentEvent();
            const LowLevel::InputEvent* next =
                LowLevel::InputEvent::GetNextInMemory(const_cast<LowLevel::InputEvent*>(current));
            // Events differ in size with their values, so the step is measured from the current
            // event to the next one.
            m_CurrentOffset += reinterpret_cast<const uint8_t*>(next) - reinterpret_cast<const uint8_t*>(current);
        }
        ++m_CurrentIndex;
        return true;
    }

    InputActionTrace::ActionEventPtr InputActionTrace::Enumerator::Current() const
    {
        // Throws before the first MoveNext, and also when the trace was cleared while the
        // enumerator stood on an event.
        if (m_CurrentIndex < 0 || m_CurrentIndex >= m_Trace->count())
            throw InvalidOperationException("The enumerator is not on an event");
        return ActionEventPtr(m_Trace, CurrentEvent(), size_t(m_CurrentIndex));
    }

    // Returns to before the first event but leaves m_EventCount as it was, so the same bound
    // applies to the next walk.
    void InputActionTrace::Enumerator::Reset()
    {
        m_CurrentOffset = -1;
        m_CurrentIndex = -1;
    }

    // ---- The trace ----

    InputActionTrace::InputActionTrace(InputAction* action)
    {
        SubscribeTo(action);
    }

    InputActionTrace::InputActionTrace(InputActionMap* map)
    {
        SubscribeTo(map);
    }

    InputActionTrace::~InputActionTrace()
    {
        // Both calls are needed: UnsubscribeFromAll leaves the change listener in place while
        // events are still recorded, and that listener captures this.
        UnsubscribeFromAll();
        UnhookOnActionChange();
    }

    // Counts along with the buffer so that every view gets the index of its m_Resolved entry. The
    // views point into the trace's own memory, so they are not to be used after Clear or after the
    // trace is destroyed.
    std::vector<InputActionTrace::ActionEventPtr> InputActionTrace::events() const
    {
        std::vector<ActionEventPtr> result;
        size_t index = 0;
        for (LowLevel::InputEventPtr event : m_EventBuffer)
            result.emplace_back(this, event.data(), index++);
        return result;
    }

    void InputActionTrace::SubscribeTo(InputAction* action)
    {
        if (action == nullptr)
            throw ArgumentNullException("action");
        // One handler serves all three phases; the phase is taken from the context. The three
        // returned handles are stored because removal needs them. Subscribing the same action
        // twice adds a second entry, and its triggers are then recorded twice.
        auto record = [this](const CallbackContext& context) { RecordAction(context); };
        m_SubscribedActions.push_back({action, action->weakReference(), action->AddStarted(record),
                                       action->AddPerformed(record), action->AddCanceled(record)});
    }

    void InputActionTrace::SubscribeTo(InputActionMap* map)
    {
        if (map == nullptr)
            throw ArgumentNullException("actionMap");
        m_SubscribedActionMaps.push_back(
            {map, map->weakReference(),
             map->AddActionTriggered([this](const CallbackContext& context) { RecordAction(context); })});
    }

    // Removes the first live subscription for the action and does nothing if there is none. An
    // action subscribed twice needs two calls.
    void InputActionTrace::UnsubscribeFrom(InputAction* action)
    {
        if (action == nullptr)
            throw ArgumentNullException("action");
        // Another action may live where a gone one did: only a live subscription is its own.
        const auto found =
            std::find_if(m_SubscribedActions.begin(), m_SubscribedActions.end(),
                         [action](const ActionSubscription& s) { return s.action == action && !s.alive.expired(); });
        if (found != m_SubscribedActions.end())
            Unsubscribe(found);
    }

    void InputActionTrace::UnsubscribeFrom(InputActionMap* map)
    {
        if (map == nullptr)
            throw ArgumentNullException("actionMap");
        const auto found = std::find_if(m_SubscribedActionMaps.begin(), m_SubscribedActionMaps.end(),
                                        [map](const MapSubscription& s) { return s.map == map && !s.alive.expired(); });
        if (found != m_SubscribedActionMaps.end())
            Unsubscribe(found);
    }

    // The handlers are removed only if the action still exists; the entry is erased either way.
    // The erase invalidates the iterator, so callers must look it up again.
    void InputActionTrace::Unsubscribe(std::vector<ActionSubscription>::iterator subscription)
    {
        if (const std::shared_ptr<InputAction* const> alive = subscription->alive.lock())
        {
            InputAction* action = *alive;
            action->RemoveStarted(subscription->started);
            action->RemovePerformed(subscription->performed);
            action->RemoveCanceled(subscription->canceled);
        }
        m_SubscribedActions.erase(subscription);
    }

    void InputActionTrace::Unsubscribe(std::vector<MapSubscription>::iterator subscription)
    {
        if (const std::shared_ptr<InputActionMap* const> alive = subscription->alive.lock())
            (*alive)->RemoveActionTriggered(subscription->triggered);
        m_SubscribedActionMaps.erase(subscription);
    }

    void InputActionTrace::SubscribeToAll()
    {
        if (m_SubscribedToAll)
            return;
        // The single subscriptions are dropped below because an action covered by both a callback
        // and the listener would be recorded twice per trigger.
        HookOnActionChange();
        m_SubscribedToAll = true;
        while (!m_SubscribedActions.empty())
            Unsubscribe(m_SubscribedActions.end() - 1);
        while (!m_SubscribedActionMaps.empty())
            Unsubscribe(m_SubscribedActionMaps.end() - 1);
    }

    void InputActionTrace::UnsubscribeFromAll()
    {
        // With events still recorded the listener stays registered, but clearing the flag below
        // makes it ignore changes.
        if (count() == 0)
            UnhookOnActionChange();
        m_SubscribedToAll = false;
        while (!m_SubscribedActions.empty())
            Unsubscribe(m_SubscribedActions.end() - 1);
        while (!m_SubscribedActionMaps.empty())
            Unsubscribe(m_SubscribedActionMaps.end() - 1);
    }

    void InputActionTrace::HookOnActionChange()
    {
        // Zero means not registered, which makes repeated calls harmless. RecordAction relies on
        // that, as it calls this for every event.
        if (m_ActionChangeListener != 0)
            return;
        m_ActionChangeListener = InputActionChanges::Add(
            [this](void* object, InputActionChange change)
            {
                // The test on the kind of change also guards the cast below, which treats the
                // object as an InputAction.
                if (!m_SubscribedToAll ||
                    (change != InputActionChange::ActionStarted && change != InputActionChange::ActionPerformed &&
                     change != InputActionChange::ActionCanceled))
                    return;
                RecordAction(static_cast<InputAction*>(object)->context());
            });
    }

    void InputActionTrace::UnhookOnActionChange()
    {
        if (m_ActionChangeListener == 0)
            return;
        InputActionChanges::Remove(m_ActionChangeListener);
        m_ActionChangeListener = 0;
    }

    void InputActionTrace::RecordAction(const CallbackContext& context)
    {
        InputActionState* state = context.m_State;
        if (state == nullptr)
            return;
        // The stored state index is the position in order of first appearance: triggers from
        // states A, B, A get 0, 1, 0.
        auto found = std::find(m_ActionMapStates.begin(), m_ActionMapStates.end(), state);
        if (found == m_ActionMapStates.end())
        {
            m_ActionMapStates.push_back(state);
            found = m_ActionMapStates.end() - 1;
        }
        const int32_t stateIndex = int32_t(found - m_ActionMapStates.begin());
        const int32_t interactionIndex = context.interactionIndex();
        // The indices are checked before the buffer takes the event, so a trigger that does
        // not fit leaves nothing behind.
        ActionNotificationEvent fields{};
        fields.SetStateIndex(stateIndex);
        // The field is unsigned and SetControlIndex throws on negatives, so a missing control is
        // stored as 0.
        fields.SetControlIndex(std::max(context.controlIndex(), 0));
        fields.SetBindingIndex(context.bindingIndex());
        fields.SetInteractionIndex(interactionIndex < 0 ? -1 : interactionIndex);
        fields.SetPhase(context.phase());
        fields.startTime = context.startTime();
        HookOnActionChange();
        // Without a control there is no value to copy, and the event consists of the header alone.
        const size_t valueSize = context.control() != nullptr ? context.valueSizeInBytes() : 0;
        const uint32_t eventSize = GetEventSizeWithValueSize(uint32_t(valueSize));
        LowLevel::InputEvent* event = m_EventBuffer.AllocateEvent(eventSize, 2048);
        fields.baseEvent = LowLevel::InputEvent::Make(ActionNotificationEvent::Type, eventSize, 0);
        LowLevel::InputEventPtr(&fields.baseEvent).SetTime(context.time());
        *reinterpret_cast<ActionNotificationEvent*>(event) = fields;
        // The value goes directly behind the header: a 4-byte value fills bytes 36 to 39.
        if (valueSize > 0)
            context.ReadValue(reinterpret_cast<uint8_t*>(event) + kHeaderSize, valueSize);
        // Names and paths are copied as text now, so that ToString does not depend on the objects
        // later.
        Resolved resolved;
        if (InputAction* action = context.action())
        {
            resolved.action = action->weakReference();
            // An action Jump in a map Player is recorded as Player/Jump, and one without a map as
            // Jump.
            resolved.actionName =
                action->actionMap() != nullptr ? action->actionMap()->name() + "/" + action->name() : action->name();
        }
        else
            resolved.actionName = "<null>";
        resolved.control = context.control();
        resolved.controlPath = resolved.control != nullptr ? resolved.control->path() : std::string("<null>");
        if (interactionIndex >= 0 && size_t(interactionIndex) < state->interactions.size())
        {
            resolved.interaction = state->interactions[size_t(interactionIndex)];
            if (resolved.interaction != nullptr)
                resolved.interactionName = InputInteraction::GetDisplayName(*resolved.interaction);
        }
        // Completes the pair: this entry gets the same position as the event appended above.
        m_Resolved.push_back(std::move(resolved));
    }

    // Empties the buffer and both lists together, as the indices in one refer to the others.
    // Subscriptions stay, so recording goes on, with state indices starting again from 0.
    void InputActionTrace::Clear()
    {
        m_EventBuffer.Reset();
        m_ActionMapStates.clear();
        m_Resolved.clear();
    }

    std::string InputActionTrace::ToString() const
    {
        if (count() == 0)
            return "[]";
        std::string text = "[";
        const std::vector<ActionEventPtr> all = events();
        for (size_t i = 0; i < all.size(); ++i)
            text += (i == 0 ? "" : ",\n") + all[i].ToString();
        return text + "]";
    }
} // namespace KolviEngine::InputSystem
