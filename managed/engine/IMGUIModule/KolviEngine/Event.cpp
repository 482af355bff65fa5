#include "KolviEngine/Event.h"

#include "KolviEngine/Debug.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <string>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Event, "KolviEngine.IMGUIModule.dll", "KolviEngine", "Event", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_STATIC_FIELD(s_Current, xk::FA_Private)
    XK_STATIC_FIELD(s_MasterEvent, xk::FA_Private)
    XK_STATIC_FIELD(s_KeyNameTable, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(int32_t))
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_current, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_current, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rawType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_type, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_type, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetTypeForControl, xk::MA_Public)
    XK_METHOD(get_mousePosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_delta, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_modifiers, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_modifiers, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_clickCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_character, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_character, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_keyCode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_keyCode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_displayIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_commandName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_shift, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_control, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_alt, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_command, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isKey, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isMouse, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Use, xk::MA_Public)
    XK_METHOD(KeyboardEvent, xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PopEvent, xk::MA_Public)
    XK_METHOD(Internal_SetNativeEvent, xk::MA_Assembly)
    XK_METHOD(Internal_MakeMasterEventCurrent, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_rawType, "KolviEngine.Event::get_rawType()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_type, "KolviEngine.Event::get_type()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_type, "KolviEngine.Event::set_type(KolviEngine.EventType)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetTypeForControl, "KolviEngine.Event::GetTypeForControl(System.Int32)", int32_t(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(Internal_Use, "KolviEngine.Event::Internal_Use()", void(Ref<Self>))
    XK_INTERNAL_CALL(get_mousePosition_Injected, "KolviEngine.Event::get_mousePosition_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(get_delta_Injected, "KolviEngine.Event::get_delta_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(get_modifiers, "KolviEngine.Event::get_modifiers()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_modifiers, "KolviEngine.Event::set_modifiers(KolviEngine.EventModifiers)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_clickCount, "KolviEngine.Event::get_clickCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_character, "KolviEngine.Event::get_character()", char16_t(Ref<Self>))
    XK_INTERNAL_CALL(set_character, "KolviEngine.Event::set_character(System.Char)", void(Ref<Self>, char16_t))
    XK_INTERNAL_CALL(get_keyCode, "KolviEngine.Event::get_keyCode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_keyCode, "KolviEngine.Event::set_keyCode(KolviEngine.KeyCode)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_displayIndex, "KolviEngine.Event::set_displayIndex(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_commandName, "KolviEngine.Event::get_commandName()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.Event::Internal_Create(System.Int32)", void*(int32_t))
    XK_INTERNAL_CALL(Internal_Destroy, "KolviEngine.Event::Internal_Destroy(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(PopEvent, "KolviEngine.Event::PopEvent(KolviEngine.Event)", int32_t(Ref<KolviEngine::Event>))
    XK_INTERNAL_CALL(Internal_SetNativeEvent, "KolviEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void(void*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    namespace
    {
        Ref<System::String> Utf8(const std::string& s)
        {
            return xk::NewStringUtf8(s.c_str(), s.size());
        }

        // Lower-case key names by row; rows 14/15, 24/27 and 25/26 name one key twice.
        const char* const kKeyNames[49] = {
            "[0]",   "[1]",    "[2]",  "[3]", "[4]",    "[5]",      "[6]",     "[7]",       "[8]",       "[9]",
            "[.]",   "[/]",    "[-]",  "[+]", "[=]",    "[equals]", "[enter]", "up",        "down",      "left",
            "right", "insert", "home", "end", "pgdown", "page up",  "pgup",    "page down", "backspace", "delete",
            "tab",   "f1",     "f2",   "f3",  "f4",     "f5",       "f6",      "f7",        "f8",        "f9",
            "f10",   "f11",    "f12",  "f13", "f14",    "f15",      "escape",  "return",    "space",
        };

        constexpr int32_t kFunctionKey = 64;

        Ref<System::String> EventTypeName(EventType type)
        {
            return Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<EventType>(), &type))->ToString();
        }
    } // namespace

    void Event::ctor()
    {
        m_Ptr = XK_CALL(Internal_Create)(0);
    }

    void Event::ctor(int32_t displayIndex)
    {
        m_Ptr = XK_CALL(Internal_Create)(displayIndex);
    }

    void Event::Finalize()
    {
        if (m_Ptr != nullptr)
        {
            void* ptr = m_Ptr;
            m_Ptr = nullptr;
            XK_CALL(Internal_Destroy)(ptr);
        }
    }

    EventType Event::get_rawType()
    {
        return EventType(XK_CALL(get_rawType)(this));
    }
    EventType Event::get_type()
    {
        return EventType(XK_CALL(get_type)(this));
    }
    void Event::set_type(EventType value)
    {
        XK_CALL(set_type)(this, int32_t(value));
    }
    EventType Event::GetTypeForControl(int32_t controlID)
    {
        return EventType(XK_CALL(GetTypeForControl)(this, controlID));
    }
    Vector2 Event::get_mousePosition()
    {
        Vector2 v;
        XK_CALL(get_mousePosition_Injected)(this, &v);
        return v;
    }
    Vector2 Event::get_delta()
    {
        Vector2 v;
        XK_CALL(get_delta_Injected)(this, &v);
        return v;
    }
    EventModifiers Event::get_modifiers()
    {
        return EventModifiers(XK_CALL(get_modifiers)(this));
    }
    void Event::set_modifiers(EventModifiers value)
    {
        XK_CALL(set_modifiers)(this, int32_t(value));
    }
    int32_t Event::get_clickCount()
    {
        return XK_CALL(get_clickCount)(this);
    }
    char16_t Event::get_character()
    {
        return XK_CALL(get_character)(this);
    }
    void Event::set_character(char16_t value)
    {
        XK_CALL(set_character)(this, value);
    }
    KeyCode Event::get_keyCode()
    {
        return KeyCode(XK_CALL(get_keyCode)(this));
    }
    void Event::set_keyCode(KeyCode value)
    {
        XK_CALL(set_keyCode)(this, int32_t(value));
    }
    void Event::set_displayIndex(int32_t value)
    {
        XK_CALL(set_displayIndex)(this, value);
    }
    Ref<System::String> Event::get_commandName()
    {
        return XK_CALL(get_commandName)(this);
    }

    bool Event::IsMouseType(EventType type)
    {
        switch (type)
        {
        case EventType::MouseDown:
        case EventType::MouseUp:
        case EventType::MouseMove:
        case EventType::MouseDrag:
        case EventType::ContextClick:
        case EventType::MouseEnterWindow:
        case EventType::MouseLeaveWindow:
            return true;
        default:
            return false;
        }
    }

    bool Event::get_isKey()
    {
        return IsKeyType(get_type());
    }
    bool Event::get_isMouse()
    {
        return IsMouseType(get_type());
    }

    void Event::Use()
    {
        const EventType type = get_type();
        if (type == EventType::Repaint || type == EventType::Layout)
            Debug::LogWarning(
                System::String::Concat(u"Event.Use() should not be called for events of type "_s, EventTypeName(type)));
        XK_CALL(Internal_Use)(this);
    }

    Ref<Event> Event::KeyboardEvent(Ref<System::String> key)
    {
        Ref<Event> evt = xk::New<Event>(0);
        evt->set_type(EventType::KeyDown);
        if (System::String::IsNullOrEmpty(key))
            return evt;
        int32_t start = 0;
        bool modified = false;
        for (; start < key->get_Length(); ++start)
        {
            int32_t bit = 0;
            switch (key->data()[start])
            {
            case u'#':
                bit = 1;
                break;
            case u'%':
                bit = 8;
                break;
            case u'&':
                bit = 4;
                break;
            case u'^':
                bit = 2;
                break;
            default:
                break;
            }
            if (bit == 0)
                break;
            evt->set_modifiers(EventModifiers(int32_t(evt->get_modifiers()) | bit));
            modified = true;
        }
        Ref<System::String> rest = key->Substring(start)->ToLowerInvariant();
        if (s_KeyNameTable.raw() == nullptr)
        {
            s_KeyNameTable = xk::New<xk::Dictionary<Ref<System::String>, int32_t>>();
            for (int32_t row = 0; row < 49; ++row)
                s_KeyNameTable->Add(xk::NewStringUtf8(kKeyNames[row]), row);
        }
        int32_t row = -1;
        if (s_KeyNameTable->TryGetValue(rest, row))
        {
            struct Row
            {
                int32_t keyCode;
                char16_t character;
                int32_t function; // 1 set, -1 cleared, 0 unchanged
            };
            Row r{0, 0, 0};
            if (row <= 9)
                r = {256 + row, char16_t(u'0' + row), 0};
            else if (row <= 16)
            {
                static const Row kPad[] = {{266, u'.', 0}, {267, u'/', 0}, {269, u'-', 0}, {270, u'+', 0},
                                           {272, u'=', 0}, {272, u'=', 0}, {271, u'\n', 0}};
                r = kPad[row - 10];
            }
            else if (row <= 29)
            {
                static const int32_t kCodes[] = {273, 274, 276, 275, 277, 278, 279, 281, 280, 280, 281, 8, 127};
                r = {kCodes[row - 17], 0, 1};
            }
            else if (row == 30)
                r = {9, 0, 0};
            else if (row <= 45)
                r = {282 + (row - 31), 0, 1};
            else if (row == 46)
                r = {27, 0, 0};
            else if (row == 47)
                r = {13, u'\n', -1};
            else
                r = {32, u' ', -1};
            evt->set_keyCode(KeyCode(r.keyCode));
            if (r.character != 0)
                evt->set_character(r.character);
            if (r.function != 0)
            {
                int32_t m = int32_t(evt->get_modifiers());
                m = r.function > 0 ? (m | kFunctionKey) : (m & ~kFunctionKey);
                evt->set_modifiers(EventModifiers(m));
            }
            return evt;
        }
        if (rest->get_Length() == 1)
        {
            evt->set_character(rest->data()[0]);
            evt->set_keyCode(KeyCode(int32_t(rest->data()[0])));
            if (modified)
                evt->set_character(0);
            return evt;
        }
        // A KeyCode member named like the rest, case aside.
        for (int32_t code = 0; code < 670; ++code)
        {
            KeyCode k = KeyCode(code);
            Ref<System::String> name =
                Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<KeyCode>(), &k))->ToString();
            if (name.raw() != nullptr && System::String::op_Equality(name->ToLowerInvariant(), rest) &&
                !(name->get_Length() > 0 && name->data()[0] >= u'0' && name->data()[0] <= u'9'))
            {
                evt->set_keyCode(k);
                return evt;
            }
        }
        Debug::LogError(System::String::Concat(u"Unable to find key name that matches '"_s, rest, u"'"_s));
        return evt;
    }

    int32_t Event::GetHashCode()
    {
        int32_t h = 1;
        const EventType type = get_type();
        if (IsKeyType(type))
            h = int32_t(uint16_t(get_keyCode()));
        else if (IsMouseType(type))
            h = get_mousePosition().GetHashCode();
        return (h * 37) | int32_t(get_modifiers());
    }

    bool Event::Equals(Ref<System::Object> obj)
    {
        if (obj.raw() == nullptr)
            return false;
        if (obj.raw() == Ref<Event>(this).raw())
            return true;
        if (xk::ClassOfObject(obj) != klass_)
            return false;
        Ref<Event> other = Ref<Event>::FromRaw(obj.raw());
        const EventType type = get_type();
        if (type != other->get_type())
            return false;
        if (((int32_t(get_modifiers()) ^ int32_t(other->get_modifiers())) & ~32) != 0)
            return false;
        if (IsKeyType(type))
            return get_keyCode() == other->get_keyCode();
        if (IsMouseType(type))
            return get_mousePosition() == other->get_mousePosition();
        return false;
    }

    Ref<System::String> Event::ToString()
    {
        if (m_Ptr == nullptr)
            return u"Destroyed"_s;
        const EventType type = get_type();
        std::string text = xk::Utf8Of(EventTypeName(type));
        if (IsKeyType(type))
        {
            if (get_character() != 0)
                text += " character:\\" + std::to_string(int32_t(get_character()));
            text += " modifiers:" + std::to_string(int32_t(get_modifiers())) +
                    " keyCode:" + std::to_string(int32_t(get_keyCode()));
        }
        else if (IsMouseType(type))
        {
            const Vector2 p = get_mousePosition();
            text += " mousePosition:(" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                    ") modifiers:" + std::to_string(int32_t(get_modifiers()));
        }
        else if (type == EventType::ValidateCommand || type == EventType::ExecuteCommand)
            text += " \"" + xk::Utf8Of(get_commandName()) + "\"";
        return Utf8(text);
    }

    bool Event::PopEvent(Ref<Event> outEvent)
    {
        return XK_CALL(PopEvent)(outEvent);
    }

    void Event::Internal_SetNativeEvent(void* ptr)
    {
        XK_CALL(Internal_SetNativeEvent)(ptr);
    }

    void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
    {
        if (s_MasterEvent.raw() == nullptr)
            s_MasterEvent = xk::New<Event>(displayIndex);
        s_MasterEvent->set_displayIndex(displayIndex);
        s_Current = s_MasterEvent;
        Internal_SetNativeEvent(s_MasterEvent->m_Ptr);
    }
} // namespace KolviEngine
