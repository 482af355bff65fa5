#pragma once
// Class proxies of the core module: per managed class a cached class handle and
// a strong handle on an empty array of the class, looked up in every rebuild
// pass and reset in every clear pass through the proxy registry. ObjectProxy
// also caches the field "m_CachedPtr" and its offset. Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstddef>

namespace Scripting
{
    struct ManagedClassProxy
    {
        const char* registrationName;
        const char* ns;
        const char* className;
        int elementSize;
        ScriptingClassPtr klass;
        ScriptingGCHandle array;
    };

    struct ObjectProxyField
    {
        int32_t offset = -1;
        const char* name = "CachedPtr";
        ScriptingFieldPtr field = nullptr;
    };

    // The proxies in registry order.
    ManagedClassProxy* GetCoreManagedProxies(size_t* count);
    ManagedClassProxy* FindCoreManagedProxy(const char* registrationName);
    const ObjectProxyField& GetObjectProxyCachedPtrField();
    // Links every proxy into the registry (the start-up node of order 0 does it;
    // code that starts without the node list calls it). Idempotent.
    void RegisterCoreManagedProxies();
} // namespace Scripting
