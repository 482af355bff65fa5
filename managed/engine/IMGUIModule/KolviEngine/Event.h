#pragma once
// KolviEngine.Event: one immediate-mode GUI event. The first field points to the native
// event record, which every property reads and writes through internal calls (a zero
// pointer raises ArgumentNullException "_kolvi_self"). One master event is bound to the
// native current event of the GUI call in progress and is what `current` returns.
// Main thread; the finalizer frees the native record on the collector's thread.

#include "KolviEngine/GUIEnums.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Vector2.h"
#include "xk/collections.h"

namespace KolviEngine
{
    using xk::Ref;

    class Event : public System::Object
    {
        XK_CLASS(Event, System::Object)
      public:
        void* m_Ptr = nullptr;

        static inline constinit Ref<Event> s_Current;
        static inline constinit Ref<Event> s_MasterEvent;
        static inline constinit Ref<xk::Dictionary<Ref<System::String>, int32_t>> s_KeyNameTable;

        void ctor();
        void ctor(int32_t displayIndex);
        void Finalize() override;

        static Ref<Event> get_current() { return s_Current; }
        static void set_current(Ref<Event> value) { s_Current = value; }

        EventType get_rawType();
        EventType get_type();
        void set_type(EventType value);
        EventType GetTypeForControl(int32_t controlID);
        Vector2 get_mousePosition();
        Vector2 get_delta();
        EventModifiers get_modifiers();
        void set_modifiers(EventModifiers value);
        int32_t get_clickCount();
        char16_t get_character();
        void set_character(char16_t value);
        KeyCode get_keyCode();
        void set_keyCode(KeyCode value);
        void set_displayIndex(int32_t value);
        Ref<System::String> get_commandName();

        bool get_shift() { return (int32_t(get_modifiers()) & 1) != 0; }
        bool get_control() { return (int32_t(get_modifiers()) & 2) != 0; }
        bool get_alt() { return (int32_t(get_modifiers()) & 4) != 0; }
        bool get_command() { return (int32_t(get_modifiers()) & 8) != 0; }
        bool get_isKey();
        bool get_isMouse();

        // Logs a warning first for a Repaint or Layout event; the event becomes Used.
        void Use();
        // A key-down event from a description: leading "#" Shift, "%" Command, "&" Alt,
        // "^" Control, then a key name of the table, a single character or a KeyCode name.
        static Ref<Event> KeyboardEvent(Ref<System::String> key);

        int32_t GetHashCode() override;
        bool Equals(Ref<System::Object> obj) override;
        Ref<System::String> ToString() override;

        // Copies the oldest queued GUI event into outEvent; false when the queue is empty.
        static bool PopEvent(Ref<Event> outEvent);
        static void Internal_SetNativeEvent(void* ptr);
        // The native GUI calls it before running GUI code for a display.
        static void Internal_MakeMasterEventCurrent(int32_t displayIndex);

      private:
        static bool IsKeyType(EventType type) { return type == EventType::KeyDown || type == EventType::KeyUp; }
        static bool IsMouseType(EventType type);
    };
} // namespace KolviEngine
