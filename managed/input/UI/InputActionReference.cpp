/*
 * Links a managed object to one action through an asset pointer and the action's id text. Both
 * public Set overloads check their input and end in SetInternal, which stores the pair and drops
 * the cached lookup; action() resolves the id against the asset when first asked and keeps the
 * result. ToText goes through the same lookup but swallows its failures.
 */
#include "input/UI/InputActionReference.h"

#include "input/Actions/InputActions.h"
#include "input/Utilities/InputErrors.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <algorithm>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::InputSystem::InputActionReference, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "InputActionReference", xk::TA_Public)
    XK_FIELD(m_Asset, xk::FA_Private)
    XK_FIELD(m_ActionId, xk::FA_Private)
    XK_FIELD(m_CachedAction, xk::FA_Private)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem
{
    // A refused action makes Set throw, so the caller gets no half-filled reference.
    xk::Ref<InputActionReference> InputActionReference::Create(InputAction* action)
    {
        if (action == nullptr)
            return nullptr;
        xk::Ref<InputActionReference> reference = xk::New<InputActionReference>();
        reference->Set(action);
        return reference;
    }

    InputAction* InputActionReference::action()
    {
        // Only a successful lookup ends here. When FindAction gave null the cache stays null, so
        // the next call searches the asset again and can find an action added since.
        if (m_CachedAction != nullptr)
            return static_cast<InputAction*>(m_CachedAction);
        if (m_Asset == nullptr)
            return nullptr;
        const std::string id = xk::Utf8Of(m_ActionId);
        // Malformed id text raises FormatException instead of passing for an action that does not
        // exist.
        if (!ActionText::NormalizeId(id))
            throw FormatException("'" + id + "' is no action id");
        m_CachedAction = asset()->FindAction(id);
        return static_cast<InputAction*>(m_CachedAction);
    }

    void InputActionReference::Set(InputAction* action)
    {
        if (action == nullptr)
        {
            m_Asset = nullptr;
            m_ActionId = nullptr;
            m_CachedAction = nullptr;
            return;
        }
        // The asset is reached through the action's map, so a standalone action and one in a map
        // without an asset are both refused.
        InputActionMap* map = action->actionMap();
        if (map == nullptr || map->asset() == nullptr)
            throw InvalidOperationException("action '" + action->name() + "' is in no actions asset");
        SetInternal(*map->asset(), *action);
    }

    void InputActionReference::Set(InputActionAsset* asset, const std::string& mapName, const std::string& actionName)
    {
        if (asset == nullptr)
            throw ArgumentNullException("asset");
        if (mapName.empty())
            throw ArgumentNullException("mapName");
        if (actionName.empty())
            throw ArgumentNullException("actionName");
        InputActionMap* map = asset->FindActionMap(mapName);
        if (map == nullptr)
            throw ArgumentException("no map '" + mapName + "' in asset '" + asset->name() + "'");
        InputAction* action = map->FindAction(actionName);
        if (action == nullptr)
            throw ArgumentException("no action '" + actionName + "' in map '" + mapName + "' of asset '" +
                                    asset->name() + "'");
        SetInternal(*asset, *action);
    }

    void InputActionReference::SetInternal(InputActionAsset& asset, InputAction& action)
    {
        // Membership is checked before any field is written, so a refused Set leaves the old
        // target in place.
        const std::vector<InputActionMap*> maps = asset.actionMaps();
        if (std::find(maps.begin(), maps.end(), action.actionMap()) == maps.end())
            throw ArgumentException("action '" + action.name() + "' is not in asset '" + asset.name() + "'");
        m_Asset = &asset;
        m_ActionId = xk::NewStringUtf8(action.id().c_str());
        // Without this, action() would go on returning the previous target.
        m_CachedAction = nullptr;
    }

    std::string InputActionReference::ToText()
    {
        if (m_Asset == nullptr)
            return "InputActionReference";
        InputAction* found = nullptr;
        // Text for display must not throw: a bad id falls through to the "asset::id" form below.
        try
        {
            found = action();
        }
        catch (const std::exception&)
        {
        }
        if (found != nullptr && found->actionMap() != nullptr)
            return asset()->name() + "::" + found->actionMap()->name() + "/" + found->name();
        return asset()->name() + "::" + xk::Utf8Of(m_ActionId);
    }
} // namespace KolviEngine::InputSystem
