#include "ui/InputFieldEditor.h"

#include "KolviEngine/Input.h"
#include "ui/EventSystems/BaseInput.h"
#include "ui/EventSystems/BaseInputModule.h"
#include "ui/EventSystems/EventSystem.h"

#include <string_view>

namespace KolviEngine::UI
{
    int32_t InputFieldCompositionLength()
    {
        Ref<EventSystems::EventSystem> system = EventSystems::EventSystem::get_current();
        Ref<EventSystems::BaseInputModule> module = system ? system->get_currentInputModule() : nullptr;
        Ref<EventSystems::BaseInput> input = module ? module->get_input() : nullptr;
        Ref<System::String> s = input ? input->get_compositionString() : Input::get_compositionString();
        return s.raw() != nullptr ? s->get_Length() : 0;
    }

    bool IsSelectAllCommand(Ref<System::String> commandName)
    {
        return commandName.raw() != nullptr &&
               std::u16string_view(commandName->data(), size_t(commandName->get_Length())) == u"SelectAll";
    }
} // namespace KolviEngine::UI
