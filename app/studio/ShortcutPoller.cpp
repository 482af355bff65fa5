#include "ShortcutPoller.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "app/StudioEditor.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/InputField.h"

namespace Studio
{
    using xk::Ref;

    std::vector<studio::StudioCommand> PollShortcutCommands()
    {
        // Keys typed into a text entry (the jump panel's) are the entry's, not shortcuts: its
        // Return ends the edit, it adds no frame.
        if (Ref<KolviEngine::EventSystems::EventSystem> events = KolviEngine::EventSystems::EventSystem::get_current())
            if (Ref<KolviEngine::GameObject> selected = events->get_currentSelectedGameObject())
                if (Ref<KolviEngine::UI::InputField> field = selected->GetComponent<KolviEngine::UI::InputField>();
                    field && field->get_isFocused())
                    return {};
        using studio::Key;
        static const Key kKeys[] = {
            Key::Backspace,  Key::Return,     Key::Space,     Key::LeftBracket, Key::RightBracket,
            Key::A,          Key::C,          Key::D,         Key::E,           Key::S,
            Key::V,          Key::W,          Key::Z,         Key::Delete,      Key::UpArrow,
            Key::DownArrow,  Key::RightArrow, Key::LeftArrow, Key::LeftShift,   Key::LeftControl,
            Key::LeftCommand};
        studio::KeyInput keys;
        for (Key k : kKeys)
        {
            const KolviEngine::KeyCode code = KolviEngine::KeyCode(int32_t(k));
            if (KolviEngine::Input::GetKey(code))
                keys.held.push_back(k);
            if (KolviEngine::Input::GetKeyDown(code))
                keys.pressed.push_back(k);
        }
        if (keys.pressed.empty())
            return {};
        return studio::MatchShortcuts(keys);
    }
} // namespace Studio
