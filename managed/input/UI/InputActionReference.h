#pragma once
// KolviEngine.InputSystem.InputActionReference (image "Kolvi.InputSystem.dll"): a managed
// handle on one action of an actions asset, which components hold and compare as objects. It
// names the action and its asset (the package's native objects) and lives no longer than the
// asset that owns the action: whoever drops the asset drops its references first. Main thread.

#include "xk/object.h"

namespace KolviEngine::InputSystem
{
    class InputAction;
    class InputActionAsset;

    class InputActionReference : public System::Object
    {
        XK_CLASS(InputActionReference, System::Object)
      public:
        void* m_Asset;
        void* m_Action;

        void ctor() {}
        // A new reference to the action (none for no action).
        static xk::Ref<InputActionReference> Create(InputAction* action);
        InputAction* action() const { return static_cast<InputAction*>(m_Action); }
        InputActionAsset* asset() const { return static_cast<InputActionAsset*>(m_Asset); }
        // The reference's action, none for a null reference.
        static InputAction* ActionOf(const xk::Ref<InputActionReference>& reference)
        {
            return reference.raw() != nullptr ? reference->action() : nullptr;
        }
    };
} // namespace KolviEngine::InputSystem
