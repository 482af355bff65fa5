#pragma once
// KolviEngine.InputSystem.InputActionReference (image "Kolvi.InputSystem.dll"): a managed
// handle on one action of an actions asset, which components hold and compare as objects. It
// names the asset (the package's native object) and the action by its id, so renaming the
// action or its map keeps the link; the action is looked up on first use and kept until the
// next Set. It lives no longer than the asset: whoever drops the asset drops its references
// first. InputActionProperty holds either an action or such a reference. Main thread.
//
// Failures: InvalidOperationException for an action of no asset's map;
// ArgumentNullException / ArgumentException for a missing or unknown asset, map or action.

#include "xk/object.h"
#include "xk/string.h"

#include <functional>
#include <string>

namespace KolviEngine::InputSystem
{
    class InputAction;
    class InputActionAsset;

    class InputActionReference : public System::Object
    {
        XK_CLASS(InputActionReference, System::Object)
      public:
        void* m_Asset;
        xk::Ref<System::String> m_ActionId;
        void* m_CachedAction;

        void ctor() {}
        // A new reference to the action (none for no action).
        static xk::Ref<InputActionReference> Create(InputAction* action);
        // The action of the asset with the id (none when the asset has no such action).
        InputAction* action();
        InputAction* ToInputAction() { return action(); }
        InputActionAsset* asset() const { return static_cast<InputActionAsset*>(m_Asset); }
        // None empties the reference.
        void Set(InputAction* action);
        void Set(InputActionAsset* asset, const std::string& mapName, const std::string& actionName);
        // "asset::map/action", else "asset::id" while the action cannot be found.
        std::string ToText();
        // The reference's action, none for a null reference.
        static InputAction* ActionOf(const xk::Ref<InputActionReference>& reference)
        {
            return reference.raw() != nullptr ? reference->action() : nullptr;
        }

      private:
        void SetInternal(InputActionAsset& asset, InputAction& action);
    };

    // Either an action held directly or a reference to one.
    struct InputActionProperty
    {
        bool m_UseReference = false;
        InputAction* m_Action = nullptr;
        xk::Ref<InputActionReference> m_Reference;

        InputActionProperty() = default;
        explicit InputActionProperty(InputAction* action) : m_Action(action) {}
        explicit InputActionProperty(xk::Ref<InputActionReference> reference)
            : m_UseReference(true), m_Reference(std::move(reference))
        {
        }
        InputAction* action() const { return m_UseReference ? InputActionReference::ActionOf(m_Reference) : m_Action; }
        xk::Ref<InputActionReference> reference() const { return m_UseReference ? m_Reference : nullptr; }
        friend bool operator==(const InputActionProperty& a, const InputActionProperty& b)
        {
            return a.m_Reference.raw() == b.m_Reference.raw() && a.m_UseReference == b.m_UseReference &&
                   a.m_Action == b.m_Action;
        }
        friend bool operator!=(const InputActionProperty& a, const InputActionProperty& b) { return !(a == b); }
        bool operator==(const InputAction* action) const { return this->action() == action; }
        bool operator==(const xk::Ref<InputActionReference>& reference) const
        {
            return m_Reference.raw() == reference.raw();
        }
    };
} // namespace KolviEngine::InputSystem

// Properties equal as above hash alike: by what they hold.
template <> struct std::hash<KolviEngine::InputSystem::InputActionProperty>
{
    size_t operator()(const KolviEngine::InputSystem::InputActionProperty& property) const noexcept
    {
        return property.m_UseReference ? std::hash<const void*>()(property.m_Reference.raw())
                                       : std::hash<const void*>()(property.m_Action);
    }
};
