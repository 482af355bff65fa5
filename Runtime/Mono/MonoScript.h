#pragma once
// MonoScript: the stored asset that names one script class (assembly file
// name, namespace, class name), its execution order and a hash of its
// serialized properties. On waking it resolves the class in the loaded
// assemblies and holds the class's shared MonoScriptCache record, through
// which behaviours reach the message table.
//
// Stored form (version 5), after "m_Name": "m_ExecutionOrder" (int),
// "m_PropertiesHash" (Hash128, 16 bytes), "m_ClassName", "m_Namespace",
// "m_AssemblyName" (strings). The TextAsset payload is not stored.
//
// Threading: loaders read it and run AwakeFromLoadThreaded on their thread;
// everything else on the main thread.

#include "Runtime/Mono/TextAsset.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Utilities/Hash128.h"

#include <vector>

class MonoScriptCache;

class MonoScript : public TextAsset
{
    DECLARE_OBJECT_CLASS(MonoScript, TextAsset)
    DECLARE_OBJECT_SERIALIZE()

  public:
    MonoScript(MemLabelId label, ObjectCreationMode mode);

    // Mode bit 2 (threaded load already rebuilt it): nothing; otherwise
    // resolves the class again and renews the record.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void MainThreadCleanup() override;
    bool ShouldIgnoreInUnusedAssetScan() const override { return true; }

    virtual core::string GetScriptClassName() const { return m_ClassName; }
    // "Namespace.ClassName", or the bare class name without a namespace.
    core::string GetScriptFullClassName() const;
    ScriptingClassPtr GetClass() const;
    // The record's kind; -1 without a record.
    int32_t GetCachedScriptKind() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

    // Releases the record and takes (and retains) the one of `klass` (null allowed).
    void Renew(ScriptingClassPtr klass);
    // Fills the names from a class: nested classes as "Outer/Inner", the
    // outermost class's namespace, the class's assembly; empty text, zero hash.
    void Init(ScriptingClassPtr klass);
    // Looks the class up in the loaded assemblies and renews the record; does
    // nothing while no assembly is loaded.
    void RebuildFromAwake();

    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    const core::string& GetClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    // For bake tools and tests: the names as stored.
    void SetClassName(const char* name) { m_ClassName = name; }
    void SetNameSpace(const char* ns) { m_Namespace = ns; }
    void SetAssemblyName(const char* name) { m_AssemblyName = name; }

  protected:
    ~MonoScript() override;

  private:
    void ReleaseScriptCache();

    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache = nullptr;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
};

// Creates a script for `klass` at run time: new instance ID, Reset, Init,
// entered in the script manager's script set, woken with mode 4.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
// The first loaded script of the list whose class is `klass`; unloaded or
// missing entries are skipped. Null when none.
MonoScript* FindMonoScriptForClass(const std::vector<int32_t>& scripts, ScriptingClassPtr klass);
// Without a '.' in `name`: the first loaded script with that class name;
// otherwise split at the last '.': namespace and class name must both match.
MonoScript* FindMonoScriptByClassName(const std::vector<int32_t>& scripts, const char* name);

// Registers TextAsset and MonoScript. Idempotent; needs NamedObject registered.
void RegisterMonoScriptClass();
