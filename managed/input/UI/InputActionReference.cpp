#include "input/UI/InputActionReference.h"

#include "input/Actions/InputActions.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::InputSystem::InputActionReference, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "InputActionReference", xk::TA_Public)
    XK_FIELD(m_Asset, xk::FA_Private)
    XK_FIELD(m_Action, xk::FA_Private)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem
{
    xk::Ref<InputActionReference> InputActionReference::Create(InputAction* action)
    {
        if (action == nullptr)
            return nullptr;
        xk::Ref<InputActionReference> reference = xk::New<InputActionReference>();
        reference->m_Action = action;
        reference->m_Asset = action->actionMap() != nullptr ? action->actionMap()->asset() : nullptr;
        return reference;
    }
} // namespace KolviEngine::InputSystem
