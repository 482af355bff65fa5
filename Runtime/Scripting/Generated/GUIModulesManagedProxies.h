#pragma once
// Class proxies of the immediate-mode GUI, UI canvas, text rendering, text core and UI
// elements modules: per managed class a cached class handle and a strong handle on an empty
// array of it, looked up in every rebuild pass and reset in every clear pass through the
// proxy registry (a module that is not loaded leaves its proxies empty, without a message).
// The GUIContent proxy also caches the offsets of its "m_Text", "m_Image" and "m_Tooltip"
// fields (-1 while empty); the GUIStyle proxy's class is the managed style class.
// Main thread.

#include "Runtime/Scripting/Generated/CoreManagedProxies.h"

#include <cstddef>

namespace Scripting
{
    struct ModuleClassProxy
    {
        const char* assemblyFileName;
        ManagedClassProxy proxy;
    };

    struct GUIContentProxyFields
    {
        ObjectProxyField text{-1, "Text", nullptr};
        ObjectProxyField image{-1, "Image", nullptr};
        ObjectProxyField tooltip{-1, "Tooltip", nullptr};
    };

    // The proxies in registry order.
    ModuleClassProxy* GetGUIModulesManagedProxies(size_t* count);
    const ManagedClassProxy* FindGUIModulesManagedProxy(const char* registrationName);
    const GUIContentProxyFields& GetGUIContentProxyFields();
    // Null while the immediate-mode GUI module is not loaded.
    ScriptingClassPtr GetGUIStyleProxyClass();
    // Links every proxy into the registry (the start-up node of order 0 does it). Idempotent.
    void RegisterGUIModulesManagedProxies();
} // namespace Scripting
