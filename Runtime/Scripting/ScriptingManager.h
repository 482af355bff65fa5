#pragma once
// Base of the script manager: the two-way map between native engine types and
// the managed classes that wrap them (rebuilt after every domain load), the
// assembly tables the script manager fills, and the class look-up over them.
// Code below the script behaviours asks through this base; the script manager
// itself (and its registry of per-class script caches) sits above. Lives in
// manager-context slot 5. Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

class ScriptingManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ScriptingManager, GlobalGameManager)

  public:
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);

    virtual bool IsManagedDebuggerEnabled() const { return false; }

    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }

    // Class per native type (runtime type index) and {class, type} pairs.
    void RebuildClassTypeMap();
    const Kolvi::Type* GetNativeTypeForClass(ScriptingClassPtr klass) const;
    ScriptingClassPtr GetClassForNativeType(const Kolvi::Type* type) const;
    // The entry of exactly this type (null when it has none).
    ScriptingClassPtr GetClassForNativeTypeExact(const Kolvi::Type* type) const { return GetClassForNativeType(type); }
    // The entry of the type, then of each base type, stopping before the root
    // type Object; null when none is set.
    ScriptingClassPtr FindClassForNativeType(const Kolvi::Type* type) const;

    core::string GetAssemblyName(int index) const;
    int GetAssemblyCount() const { return int(m_AssemblyNames.size()); }
    ScriptingImagePtr GetAssemblyImage(int index) const;
    int GetAssemblyIndexFromImage(ScriptingImagePtr image) const;

    // The class by assembly file name ("mscorlib.dll" is the class library), namespace and
    // name; null when the domain did not load that assembly or it lacks the class.
    virtual ScriptingClassPtr FindClassInAssembly(const char* assemblyName, const char* ns, const char* name) = 0;
    // Whether the domain loaded the assembly (by its name or a name the runtime forwards to
    // one it loaded): classes of any other assembly are out of reach.
    virtual bool HasAssembly(const char* assemblyName) const = 0;
    // From the start of the manager's cleanup until its next wake: no managed call may start.
    virtual bool IsBeingDestroyed() const = 0;

  protected:
    ~ScriptingManager() override;

    std::vector<int32_t> m_Scripts;
    CommonScriptingClasses m_CommonClasses{};
    std::vector<ScriptingClassPtr> m_ClassPerType;
    std::vector<std::pair<ScriptingClassPtr, const Kolvi::Type*>> m_ClassTypePairs;
    std::vector<core::string> m_AssemblyNames;
    std::vector<int32_t> m_AssemblyTypes;
    std::vector<ScriptingImagePtr> m_AssemblyImages;
};

ScriptingManager& GetScriptingManager();
ScriptingManager* GetScriptingManagerPtr();

ScriptingObjectPtr ScriptingObjectNewIfClass(ScriptingClassPtr klass);
// "KolviEngine.<module>Module.dll" in the engine namespaces, in order.
ScriptingClassPtr FindEngineClassInModule(const char* className, const char* moduleName);
// Spends up to `nanoseconds` on collector slices; false at once when the
// collector is not incremental; true when work remains.
bool ScriptingGCCollectIncrementalWithBudget(int64_t nanoseconds);
core::string GetDebuggerAgentArguments();
