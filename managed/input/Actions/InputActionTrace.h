#pragma once
// Action traces: every trigger (started, performed, canceled) of the traced actions recorded as
// an 'ACTN' event with the action's value at that moment, for a caller to walk afterwards
// instead of reacting in callbacks. A trace follows single actions, whole maps, or every action
// through the global action-change notifications.
//
// Event layout: the 20-byte event header, then control, binding and interaction index (16 bits
// each, 0xFFFF for no interaction), the action-state index and the phase (8 bits each), the start
// time (double) and the value bytes from offset 36. Each event also keeps the action, control
// and interaction it resolved to when recorded, so events stay readable after the bindings
// change, and after the action itself is gone: the event then reads no action, keeps the
// interaction alive and its text names what was recorded. Controls live as long as their
// manager (it keeps removed devices). NotSupportedException for an index past its field;
// ArgumentException for a value buffer too small. Thread of the input updates.
//
// An event's text: { action=<map>/<action> phase=<phase> time=<s> control=<path> value=<value>
// interaction=<name or none> duration=<s> }.

#include "input/Actions/InputActions.h"
#include "input/Events/InputEventBuffer.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KolviEngine::InputSystem
{
    // The fixed part of an 'ACTN' event; the action's value bytes follow it.
#pragma pack(push, 4)
    struct ActionNotificationEvent
    {
        static constexpr Utilities::FourCC Type = LowLevel::EventType::kAction;
        LowLevel::InputEvent baseEvent;
        uint16_t controlIndex;
        uint16_t bindingIndex;
        uint16_t interactionIndex; // 0xFFFF for no interaction
        uint8_t stateIndex;
        uint8_t phase;
        double startTime;

        // ArgumentNullException for a null event, InvalidCastException for another kind.
        static ActionNotificationEvent* From(LowLevel::InputEventPtr event);

        // Each setter raises NotSupportedException for a value its field cannot hold, and then
        // leaves the field as it was.
        void SetControlIndex(int32_t index);
        void SetBindingIndex(int32_t index);
        // -1 for no interaction.
        void SetInteractionIndex(int32_t index);
        int32_t GetInteractionIndex() const { return interactionIndex == 0xFFFF ? -1 : int32_t(interactionIndex); }
        void SetStateIndex(int32_t index);
        void SetPhase(InputActionPhase value) { phase = uint8_t(value); }
        uint32_t valueSizeInBytes() const { return baseEvent.sizeInBytes - uint32_t(sizeof(ActionNotificationEvent)); }
    };
#pragma pack(pop)

    class InputActionTrace
    {
      public:
        static constexpr uint32_t kHeaderSize = sizeof(ActionNotificationEvent);
        // The size of an 'ACTN' event whose value takes valueSizeInBytes bytes.
        static constexpr uint32_t GetEventSizeWithValueSize(uint32_t valueSizeInBytes)
        {
            return kHeaderSize + valueSizeInBytes;
        }

        // One recorded trigger.
        class ActionEventPtr
        {
          public:
            ActionEventPtr(const InputActionTrace* trace, const LowLevel::InputEvent* event, size_t index)
                : m_Trace(trace), m_Ptr(event), m_Index(index)
            {
            }
            // Null once the action is gone.
            InputAction* action() const;
            InputActionPhase phase() const;
            InputControl* control() const;
            IInputInteraction* interaction() const;
            double time() const;
            double startTime() const;
            double duration() const { return time() - startTime(); }
            size_t valueSizeInBytes() const { return m_Ptr->sizeInBytes - kHeaderSize; }
            void ReadValue(void* buffer, size_t bufferSize) const;
            // The recorded control's conversion of the value bytes; empty without a control.
            std::any ReadValueAsObject() const;
            template <class T> T ReadValue() const
            {
                T value{};
                ReadValue(&value, sizeof(T));
                return value;
            }
            std::string ToString() const;

          private:
            const InputActionTrace* m_Trace;
            const LowLevel::InputEvent* m_Ptr;
            size_t m_Index;
        };

        // Walks the events recorded when it was made, in recording order: MoveNext before the
        // first Current, false past the last event. It holds the current event by its offset
        // in the buffer, so events recorded meanwhile (which may move the buffer) are safe;
        // after a Clear it ends.
        class Enumerator
        {
          public:
            explicit Enumerator(const InputActionTrace* trace) : m_Trace(trace), m_EventCount(trace->count()) {}
            bool MoveNext();
            // InvalidOperationException unless a MoveNext answered true.
            ActionEventPtr Current() const;
            void Reset();

          private:
            const LowLevel::InputEvent* CurrentEvent() const;

            const InputActionTrace* m_Trace;
            int64_t m_EventCount;
            int64_t m_CurrentOffset = -1;
            int64_t m_CurrentIndex = -1;
        };

        InputActionTrace() = default;
        // ArgumentNullException for none.
        explicit InputActionTrace(InputAction* action);
        explicit InputActionTrace(InputActionMap* map);
        ~InputActionTrace();
        InputActionTrace(const InputActionTrace&) = delete;
        InputActionTrace& operator=(const InputActionTrace&) = delete;

        const LowLevel::InputEventBuffer& buffer() const { return m_EventBuffer; }
        int64_t count() const { return m_EventBuffer.eventCount(); }
        std::vector<ActionEventPtr> events() const;
        Enumerator GetEnumerator() const { return Enumerator(this); }

        void SubscribeTo(InputAction* action);
        void SubscribeTo(InputActionMap* map);
        void UnsubscribeFrom(InputAction* action);
        void UnsubscribeFrom(InputActionMap* map);
        void SubscribeToAll();
        void UnsubscribeFromAll();
        void RecordAction(const CallbackContext& context);
        void Clear();
        std::string ToString() const;

      private:
        struct Resolved
        {
            std::weak_ptr<InputAction* const> action;
            InputControl* control = nullptr;
            std::shared_ptr<IInputInteraction> interaction;
            // The event's text: the action's name (after its map's) and the control's path.
            std::string actionName;
            std::string controlPath;
            // The interaction's display name; empty for none.
            std::string interactionName;
        };
        // A subscription may outlive what it subscribes to: one whose action or map is gone has
        // nothing left to remove.
        struct ActionSubscription
        {
            InputAction* action;
            std::weak_ptr<InputAction* const> alive;
            int32_t started, performed, canceled;
        };
        struct MapSubscription
        {
            InputActionMap* map;
            std::weak_ptr<InputActionMap* const> alive;
            int32_t triggered;
        };
        void Unsubscribe(std::vector<ActionSubscription>::iterator subscription);
        void Unsubscribe(std::vector<MapSubscription>::iterator subscription);
        void HookOnActionChange();
        void UnhookOnActionChange();

        bool m_SubscribedToAll = false;
        int32_t m_ActionChangeListener = 0;
        std::vector<ActionSubscription> m_SubscribedActions;
        std::vector<MapSubscription> m_SubscribedActionMaps;
        LowLevel::InputEventBuffer m_EventBuffer;
        std::vector<InputActionState*> m_ActionMapStates;
        std::vector<Resolved> m_Resolved;
    };
} // namespace KolviEngine::InputSystem
