/*
 * Answers the baker's questions about script classes from the managed runtime's metadata, through
 * a table of function pointers. Each class check looks its class up afresh through FindClass,
 * which starts a runtime when none is running. Opening the script domain also starts the runtime
 * if needed, then gives the assembly list to one MonoManager, held in g_Domain until the domain is
 * closed. A class that cannot be found counts as a no, not as an error.
 */
#include "tools/bake/ScriptChecks.h"

#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "tools/bake/Baker.h"

#include <string>
#include <vector>

namespace
{
    MonoManager* g_Domain = nullptr;

    // While a manager is open this returns true without reading its arguments, so another assembly
    // or module list takes effect only after CloseScriptDomain.
    bool OpenScriptDomain(const char* assembly, const std::vector<std::string>& engineModules)
    {
        if (g_Domain != nullptr)
            return true;
        RegisterExportBindings();
        if (!ScriptingRuntime::IsInitialized() && !InitializeScriptingRuntime("", "", 0, nullptr))
            return false;
        g_Domain = Object::Produce<MonoManager>();
        g_Domain->Reset();
        // The engine's own name first, as the bake lists it for the player.
        std::vector<core::string> names = {core::string("KolviEngine.dll"), core::string("KolviEngine.CoreModule.dll")};
        // Runs parallel to names, so the two must grow together: with two engine modules it ends
        // as 1, 1, 1, 1, 2, the script assembly last.
        std::vector<int32_t> types = {1, 1};
        for (const std::string& module : engineModules)
        {
            names.emplace_back(module.c_str());
            types.push_back(1);
        }
        names.emplace_back(assembly);
        types.push_back(2);
        g_Domain->SetAssemblies(names, types);
        g_Domain->AwakeFromLoad(kDefaultAwakeFromLoad);
        return true;
    }

    void CloseScriptDomain()
    {
        if (g_Domain == nullptr)
            return;
        Object::DestroyAndFree(g_Domain);
        g_Domain = nullptr;
    }

    // Null when the runtime does not start or the assembly or its image is missing; callers test
    // for null before using the class.
    ScriptingClassPtr FindClass(const char* assembly, const char* nameSpace, const char* name)
    {
        if (!ScriptingRuntime::IsInitialized() && !ScriptingRuntime::Init("Bake Domain", "v4.0.30319"))
            return nullptr;
        ScriptingAssemblyPtr opened = ScriptingRuntime::OpenAssembly(assembly);
        ScriptingImagePtr image = opened != nullptr ? ScriptingRuntime::AssemblyGetImage(opened) : nullptr;
        return image != nullptr ? ScriptingClassFromName(image, nameSpace, name) : nullptr;
    }

    bool HasBehaviourClass(const char* assembly, const char* nameSpace, const char* name)
    {
        ScriptingClassPtr klass = FindClass(assembly, nameSpace, name);
        // Script-backed objects: behaviours, and scriptable objects (state-machine behaviours).
        ScriptingClassPtr base = FindClass("KolviEngine.CoreModule.dll", "KolviEngine", "MonoBehaviour");
        ScriptingClassPtr scriptable = FindClass("KolviEngine.CoreModule.dll", "KolviEngine", "ScriptableObject");
        return klass != nullptr && ((base != nullptr && ScriptingClassIsSubclassOf(klass, base)) ||
                                    (scriptable != nullptr && ScriptingClassIsSubclassOf(klass, scriptable)));
    }

    // Climbs from the class itself, so a class matches its own name. A bare baseName matches in
    // whatever namespace it is met, a qualified one only in its own: namespace A and class B match
    // "B" and "A.B".
    bool IsScriptSubclass(const char* assembly, const char* nameSpace, const char* name, const char* baseName)
    {
        const std::string wanted = baseName;
        for (ScriptingClassPtr klass = FindClass(assembly, nameSpace, name); klass != nullptr;
             klass = ScriptingClassGetParent(klass))
        {
            const std::string shortName = ScriptingClassGetName(klass);
            const std::string ns = ScriptingClassGetNamespace(klass);
            if (wanted == shortName || wanted == (ns.empty() ? shortName : ns + "." + shortName))
                return true;
        }
        return false;
    }

    bool HasMethod(const char* assembly, const char* nameSpace, const char* name, const char* method)
    {
        ScriptingClassPtr klass = FindClass(assembly, nameSpace, name);
        return klass != nullptr && ScriptingClassFindMethodByName(klass, method) != nullptr;
    }
} // namespace

BakeScriptChecks GetManagedScriptChecks()
{
    BakeScriptChecks checks;
    checks.hasBehaviourClass = &HasBehaviourClass;
    checks.hasMethod = &HasMethod;
    checks.isScriptSubclass = &IsScriptSubclass;
    checks.openScriptDomain = &OpenScriptDomain;
    checks.closeScriptDomain = &CloseScriptDomain;
    return checks;
}
