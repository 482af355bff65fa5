#pragma once
// The script manager of the managed runtime: the list of assemblies to load,
// class lookup by assembly file name, and the wake sequence that loads the
// assemblies, rebuilds every class table and proxy, the native-type map and
// the log's stack-trace hook. Also the runtime's start and stop.
//
// Stored form (version 3): "m_Scripts" ("set" of "PPtr<MonoScript>"),
// "m_AssemblyNames" ("vector" of "string"), "m_AssemblyTypes" ("vector" of
// "int"). Assembly i is searched by the fallback of class look-up when bit 2
// or 4 of its type word is set.
//
// Main thread.

#include "Runtime/Scripting/ScriptingManager.h"

#include <cstdint>
#include <unordered_map>
#include <string>

class MonoScriptCache;

class MonoManager : public ScriptingManager
{
    DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    MonoManager(MemLabelId label, ObjectCreationMode mode);

    // Loads the assemblies, sets up the class tables, rebuilds the class-type
    // map, installs the stack-trace hook and calls the domain-loaded callbacks.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // The assembly list (stored form "m_AssemblyNames"/"m_AssemblyTypes").
    void SetAssemblies(const std::vector<core::string>& names, const std::vector<int32_t>& types);
    const std::vector<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    const std::vector<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    // Instance IDs of every script asset, sorted ascending.
    const std::vector<int32_t>& GetScriptIDs() const { return m_Scripts; }
    // Adds a script's instance ID to the sorted set (nothing when present).
    void InsertSortedScriptID(int32_t instanceID);
    void LoadAssemblies();
    void SetupScriptingClasses();
    ScriptingClassPtr FindClassInAssembly(const char* assemblyName, const char* ns, const char* name) override;
    bool HasAssembly(const char* assemblyName) const override;
    bool IsBeingDestroyed() const override { return m_BeingDestroyed; }

    // The registry of per-class script caches: one record per class, held by the registry
    // while anyone else holds it too.
    MonoScriptCache* FindScriptCache(ScriptingClassPtr klass) const;
    void RegisterScriptCache(MonoScriptCache* cache);
    void UnregisterScriptCache(uint64_t key);

  protected:
    ~MonoManager() override;

  private:
    std::unordered_map<std::string, int> m_AssemblyIndex;
    std::unordered_map<uint64_t, MonoScriptCache*> m_ScriptCaches;
    bool m_BeingDestroyed = false;
};

MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();

// Registers the internal calls, starts the runtime ("XENKAP Root Domain",
// "v4.0.30319"), installs the wrapper and thread hooks. False when the runtime
// fails to start.
bool InitializeScriptingRuntime(const char* assemblyFolder, const char* configFolder, int argc,
                                const char* const* argv);
// Takes the user's locale for text (character classes and conversions) only: numbers the
// process formats or reads, stored files among them, keep the "C" form whatever the user's
// locale writes as a decimal separator.
void AdoptUserTextLocale();
// Removes the stack-trace hook and stops the runtime; no managed call may follow.
// Nothing when the runtime is not running.
void CleanupScriptingRuntime();
// Between a successful InitializeScriptingRuntime and CleanupScriptingRuntime.
bool IsScriptingRuntimeRunning();
// Registers ScriptingManager, MonoManager, TextAsset, MonoScript and
// MonoBehaviour with the type registry and their internal-call registrars.
// Idempotent; needs the object model's classes registered.
void RegisterScriptingClasses();
