#include "ShortcutPoller.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "app/StudioEditor.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/InputField.h"

namespace studio
{
    using xk::Ref;

    namespace
    {
        // The engine's legacy input.
        class EngineKeyboard final : public studio::KeyboardSource
        {
          public:
            bool AnyKeyDown() override { return KolviEngine::Input::get_anyKeyDown(); }
            bool Held(studio::Key k) override { return KolviEngine::Input::GetKey(KolviEngine::KeyCode(int32_t(k))); }
            bool Pressed(studio::Key k) override
            {
                return KolviEngine::Input::GetKeyDown(KolviEngine::KeyCode(int32_t(k)));
            }
        };
    } // namespace

    std::vector<studio::StudioCommand> PollShortcutCommands()
    {
        EngineKeyboard keyboard;
        const studio::KeyInput keys = studio::ReadShortcutKeys(keyboard);
        if (keys.pressed.empty())
            return {};
        // Keys typed into a text entry (the jump panel's) are the entry's, not shortcuts: its
        // Return ends the edit, it adds no frame.
        if (Ref<KolviEngine::EventSystems::EventSystem> events = KolviEngine::EventSystems::EventSystem::get_current())
            if (Ref<KolviEngine::GameObject> selected = events->get_currentSelectedGameObject())
                if (Ref<KolviEngine::UI::InputField> field = selected->GetComponent<KolviEngine::UI::InputField>();
                    field && field->get_isFocused())
                    return {};
        return studio::MatchShortcuts(keys);
    }
} // namespace studio
