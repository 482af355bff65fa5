#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"

namespace
{
    typedef ScriptingClassTableEntry E;
    // Slot order of CoreScriptingClasses.
    const ScriptingClassTableEntry kEntries[] = {
        {E::kClassLogged, "KolviEngine", "AsyncOperation", nullptr},
        {E::kMethodLogged, "KolviEngine", "AsyncOperation", "InvokeCompletionEvent"},
        {E::kClassQuiet, "KolviEngine", "Behaviour", nullptr},
        {E::kMethodLogged, "KolviEngine", "ClassLibraryInitializer", "Init"},
        {E::kClassLogged, "KolviEngine", "Component", nullptr},
        {E::kClassLogged, "KolviEngine", "Coroutine", nullptr},
        {E::kMethodLogged, "KolviEngine", "Debug", "CallOverridenDebugHandler"},
        {E::kClassQuiet, "KolviEngine", "DefaultExecutionOrder", nullptr},
        {E::kClassLogged, "KolviEngine", "DisallowMultipleComponent", nullptr},
        {E::kClassQuiet, "KolviEngine", "HideInInspector", nullptr},
        {E::kClassLogged, "KolviEngine", "MonoBehaviour", nullptr},
        {E::kClassLogged, "KolviEngine", "Object", nullptr},
        {E::kClassLogged, "KolviEngine", "RequireComponent", nullptr},
        {E::kClassLogged, "KolviEngine", "ScriptableObject", nullptr},
        {E::kClassLogged, "KolviEngine.Serialization", "FormerlySerializedAsAttribute", nullptr},
        {E::kClassLogged, "KolviEngine", "SerializeField", nullptr},
        {E::kClassLogged, "KolviEngine", "SerializePrivateVariables", nullptr},
        {E::kClassLogged, "KolviEngine", "SerializeReference", nullptr},
        {E::kClassLogged, "KolviEngine", "SetupCoroutine", nullptr},
        {E::kMethodLogged, "KolviEngine", "SetupCoroutine", "InvokeMember"},
        {E::kMethodLogged, "KolviEngine", "SetupCoroutine", "InvokeMoveNext"},
        {E::kMethodLogged, "KolviEngine", "StackTraceUtility", "ExtractStackTrace"},
        {E::kMethodLogged, "KolviEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal"},
        {E::kMethodLogged, "KolviEngine", "StackTraceUtility", "SetProjectFolder"},
        {E::kClassQuiet, "KolviEngine", "TextAsset", nullptr},
        {E::kMethodLogged, "KolviEngine", "UnhandledExceptionHandler", "RegisterUECatcher"},
        {E::kMethodLogged, "KolviEngine", "KolviSynchronizationContext", "InitializeSynchronizationContext"},
        {E::kMethodLogged, "KolviEngine", "KolviSynchronizationContext", "ExecuteTasks"},
        {E::kClassLogged, "KolviEngine", "WaitForEndOfFrame", nullptr},
        {E::kClassLogged, "KolviEngine", "WaitForFixedUpdate", nullptr},
        {E::kClassLogged, "KolviEngine", "WaitForSeconds", nullptr},
        {E::kClassLogged, "KolviEngine", "YieldInstruction", nullptr},
    };
    static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == sizeof(CoreScriptingClasses) / sizeof(void*),
                  "one entry per slot");

    CoreScriptingClasses* g_Core = nullptr;
} // namespace

void RebuildCoreScriptingClasses(int)
{
    if (g_Core == nullptr)
        g_Core = static_cast<CoreScriptingClasses*>(AllocateScriptingClassTable(sizeof(CoreScriptingClasses)));
    FillScriptingClassTable(reinterpret_cast<void**>(g_Core), kEntries, sizeof(kEntries) / sizeof(kEntries[0]),
                            "KolviEngine.CoreModule.dll");
}

void ClearCoreScriptingClasses()
{
    FreeScriptingClassTable(g_Core);
    g_Core = nullptr;
}

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    if (g_Core == nullptr)
    {
        RegisterScriptingClassesCallbacks(&RebuildCoreScriptingClasses, &ClearCoreScriptingClasses);
        RebuildCoreScriptingClasses(0);
    }
    return *g_Core;
}

const ScriptingClassTableEntry* GetCoreScriptingClassEntries(size_t* count)
{
    *count = sizeof(kEntries) / sizeof(kEntries[0]);
    return kEntries;
}
