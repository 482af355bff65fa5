#include "Modules/UI/UIModule.h"

#include "Modules/UI/CanvasGroup.h"

namespace UIModule
{
    void RegisterClasses()
    {
        if (TypeOf<UI::CanvasGroup>()->IsRegistered())
            return;
        UI::RegisterClass_CanvasGroup();
    }

    void Register()
    {
        RegisterClasses();
    }
} // namespace UIModule
