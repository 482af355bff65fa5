#include "Runtime/Scripting/Generated/CoreManagedProxies.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <cstring>

namespace Scripting
{
namespace
{
    const char kCoreAssembly[] = "KolviEngine.CoreModule.dll";
    constexpr int kRef = int(sizeof(void*));

    ManagedClassProxy g_Proxies[] = {
        {"::Scripting::KolviEngine::YieldInstructionProxy", "KolviEngine", "YieldInstruction", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::AsyncOperationProxy", "KolviEngine", "AsyncOperation", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::AttributeHelperEngineProxy", "KolviEngine", "AttributeHelperEngine", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ObjectProxy", "KolviEngine", "Object", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ComponentProxy", "KolviEngine", "Component", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::BehaviourProxy", "KolviEngine", "Behaviour", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ClassLibraryInitializerProxy", "KolviEngine", "ClassLibraryInitializer", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::CoroutineProxy", "KolviEngine", "Coroutine", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::DebugProxy", "KolviEngine", "Debug", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::DefaultExecutionOrderProxy", "KolviEngine", "DefaultExecutionOrder", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::DisallowMultipleComponentProxy", "KolviEngine", "DisallowMultipleComponent", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::HideInInspectorProxy", "KolviEngine", "HideInInspector", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::MonoBehaviourProxy", "KolviEngine", "MonoBehaviour", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::ScriptableObjectProxy", "KolviEngine", "ScriptableObject", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::RequireComponentProxy", "KolviEngine", "RequireComponent", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::Serialization::FormerlySerializedAsAttributeProxy", "KolviEngine.Serialization",
         "FormerlySerializedAsAttribute", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::SerializeFieldProxy", "KolviEngine", "SerializeField", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::SerializePrivateVariablesProxy", "KolviEngine", "SerializePrivateVariables", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::SerializeReferenceProxy", "KolviEngine", "SerializeReference", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::SetupCoroutineProxy", "KolviEngine", "SetupCoroutine", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::StackTraceUtilityProxy", "KolviEngine", "StackTraceUtility", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::WaitForEndOfFrameProxy", "KolviEngine", "WaitForEndOfFrame", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::WaitForFixedUpdateProxy", "KolviEngine", "WaitForFixedUpdate", kRef, nullptr, {}},
        {"::Scripting::KolviEngine::WaitForSecondsProxy", "KolviEngine", "WaitForSeconds", kRef, nullptr, {}},
    };
    constexpr size_t kProxyCount = sizeof(g_Proxies) / sizeof(g_Proxies[0]);
    constexpr size_t kObjectProxyIndex = 3;

    ObjectProxyField g_CachedPtrField;

    void LookUp(ManagedClassProxy& proxy)
    {
        proxy.klass = LookupScriptingClass(kCoreAssembly, proxy.ns, proxy.className);
        proxy.array.ReleaseAndClear();
        if (proxy.klass != nullptr)
            proxy.array.AcquireStrong(ScriptingArrayNew(proxy.klass, proxy.elementSize, 0));
    }

    void Clear(ManagedClassProxy& proxy)
    {
        proxy.klass = nullptr;
        proxy.array.ReleaseAndClear();
    }

    template <size_t I> void LookUpProxy()
    {
        LookUp(g_Proxies[I]);
        if constexpr (I == kObjectProxyIndex)
        {
            ScriptingClassPtr klass = g_Proxies[I].klass;
            g_CachedPtrField.field = klass ? ScriptingClassGetField(klass, "m_CachedPtr") : nullptr;
            g_CachedPtrField.offset = g_CachedPtrField.field ? ScriptingFieldGetOffset(g_CachedPtrField.field) : -1;
        }
    }

    template <size_t I> void ClearProxy()
    {
        Clear(g_Proxies[I]);
        if constexpr (I == kObjectProxyIndex)
        {
            g_CachedPtrField.field = nullptr;
            g_CachedPtrField.offset = -1;
        }
    }

    template <size_t... I> void RegisterAll(std::index_sequence<I...>)
    {
        ManagedProxyRegistry* registry = GetManagedProxyRegistry();
        (RegisterManagedProxy(registry, g_Proxies[I].registrationName, &LookUpProxy<I>, &ClearProxy<I>), ...);
    }

    bool g_Registered = false;
    void RegisterNode(void*) { RegisterCoreManagedProxies(); }
    RuntimeInitializeAndCleanupNode g_ProxyNode;
    struct ProxyNodeRegistrar
    {
        ProxyNodeRegistrar() { RegisterRuntimeInitializeAndCleanup(g_ProxyNode, &RegisterNode, nullptr, 0); }
    } g_ProxyNodeRegistrar;
} // namespace

ManagedClassProxy* GetCoreManagedProxies(size_t* count)
{
    *count = kProxyCount;
    return g_Proxies;
}

ManagedClassProxy* FindCoreManagedProxy(const char* registrationName)
{
    for (ManagedClassProxy& proxy : g_Proxies)
        if (std::strcmp(proxy.registrationName, registrationName) == 0)
            return &proxy;
    return nullptr;
}

const ObjectProxyField& GetObjectProxyCachedPtrField()
{
    return g_CachedPtrField;
}

void RegisterCoreManagedProxies()
{
    if (g_Registered)
        return;
    CreateManagedProxyRegistry();
    g_Registered = true;
    RegisterAll(std::make_index_sequence<kProxyCount>());
}
} // namespace Scripting
