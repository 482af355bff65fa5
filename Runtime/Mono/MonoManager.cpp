/*
 * Starts and stops the scripting runtime, and keeps the project's assembly list, the index for
 * finding classes by assembly name and the table of script caches. InitializeScriptingRuntime
 * comes first and queues the registration of the script classes with the engine's types. Once the
 * manager is loaded, AwakeFromLoad opens the listed assemblies, rebuilds the class tables on top
 * of them and tells the modules that the domain is ready. Names, types and images are parallel
 * arrays, so one index means the same assembly in each. A single running flag ties start-up, late
 * registration and shutdown together.
 */
#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Mono/ManagedApplicationEvents.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/ExecutionOrderManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptLoadingHooks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Scripting/Generated/CoreManagedProxies.h"
#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/Scripting/ScriptingProfiler.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/LateInternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <algorithm>
#include <clocale>
#include <cstring>

IMPLEMENT_REGISTER_CLASS(MonoManager, "MonoManager", 116)
IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

namespace
{
    // "m_Scripts" is stored as a "set" of script references.
    struct StoredScriptSet : std::vector<PPtr<MonoScript>>
    {
    };
} // namespace

// Gives the vector the stored type name "set", while its elements are still transferred as an
// ordinary array.
template <> struct SerializeTraits<StoredScriptSet>
{
    static const char* GetTypeString() { return "set"; }
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(StoredScriptSet& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(static_cast<std::vector<PPtr<MonoScript>>&>(data), kNoTransferFlags);
    }
};

// Scripts are held as plain instance IDs but transferred as object references, so they are
// converted on the way in and out.
template <class TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    StoredScriptSet scripts;
    scripts.reserve(m_Scripts.size());
    for (int32_t id : m_Scripts)
        scripts.push_back(PPtr<MonoScript>(id));
    transfer.Transfer(scripts, "m_Scripts");
    transfer.Align();
    // Reading and remapping can both change the IDs, so the list is rebuilt and sorted again.
    // InsertSortedScriptID searches it by halves and would miss entries in an unsorted list.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        m_Scripts.clear();
        for (const PPtr<MonoScript>& script : scripts)
            m_Scripts.push_back(script.GetInstanceID());
        std::sort(m_Scripts.begin(), m_Scripts.end());
    }
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
    transfer.Align();
    // Keeps one type per name when the stored data has fewer: three names with one type value t
    // become t, 0, 0.
    if (transfer.IsReading())
        m_AssemblyTypes.resize(m_AssemblyNames.size(), 0);
}

// Keeps the list sorted and free of duplicates: inserting 5 into 3, 8 gives 3, 5, 8, and inserting
// 8 again changes nothing.
void MonoManager::InsertSortedScriptID(int32_t instanceID)
{
    auto it = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), instanceID);
    if (it == m_Scripts.end() || *it != instanceID)
        m_Scripts.insert(it, instanceID);
}
void RegisterClass_ScriptingManager();

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

MonoManager::~MonoManager() = default;

MonoManager* GetMonoManagerPtr()
{
    return static_cast<MonoManager*>(GetManagerFromContextOfType(kMonoManager, TypeOf<MonoManager>()));
}

// Dereferences without a test, so the manager must already exist in the manager context;
// GetMonoManagerPtr leaves that check to the caller.
MonoManager& GetMonoManager()
{
    return *GetMonoManagerPtr();
}

void MonoManager::MainThreadCleanup()
{
    m_BeingDestroyed = true;
    ClearScriptingClasses(m_CommonClasses);
    SetScriptingStackTraceCallback(nullptr);
    m_AssemblyIndex.clear();
    Super::MainThreadCleanup();
}

// Only stores the list. The assemblies are opened later by LoadAssemblies.
void MonoManager::SetAssemblies(const std::vector<core::string>& names, const std::vector<int32_t>& types)
{
    m_AssemblyNames = names;
    m_AssemblyTypes = types;
    m_AssemblyTypes.resize(m_AssemblyNames.size(), 0);
}

// Opens the listed assemblies, then runs the managed start-up methods. An assembly that cannot be
// opened leaves a null image in its slot, so the later ones keep their index.
void MonoManager::LoadAssemblies()
{
    m_AssemblyImages.resize(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const core::string& name = m_AssemblyNames[i];
        if (name.empty())
            continue;
        ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly(name.c_str());
        m_AssemblyImages[i] = assembly ? ScriptingRuntime::AssemblyGetImage(assembly) : nullptr;
        if (m_AssemblyImages[i] == nullptr)
            continue;
        // Each assembly gets two keys. "Managed/Kolvi.Core.dll" is found by that full name and by
        // "Kolvi.Core", since only the folder and the last extension are cut. emplace keeps the
        // first entry, so on equal keys the earlier assembly wins.
        std::string stored(name.c_str());
        m_AssemblyIndex.emplace(stored, int(i));
        std::string bare = stored.substr(stored.rfind('/') == std::string::npos ? 0 : stored.rfind('/') + 1);
        const size_t dot = bare.rfind('.');
        if (dot != std::string::npos)
            bare.erase(dot);
        m_AssemblyIndex.emplace(bare, int(i));
    }
    // Fetched after the loop because the table finds its classes through the index just filled.
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // Console output of scripts goes to the engine's log from here on.
    if (core.classLibraryInitializer_Init != nullptr)
    {
        ScriptingInvocation invocation(core.classLibraryInitializer_Init);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
    if (core.kolviSynchronizationContext_InitializeSynchronizationContext != nullptr)
        InvokeKolviSynchronizationContextInitializeSynchronizationContext();
    // Found by name at the call, as the engine assembly names it, not through the table.
    if (ScriptingMethodPtr registerCatcher =
            FindScriptingMethod("KolviEngine.dll", "KolviEngine", "UnhandledExceptionHandler", "RegisterUECatcher"))
    {
        ScriptingInvocation invocation(registerCatcher);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

void MonoManager::SetupScriptingClasses()
{
    ClearScriptingClasses(m_CommonClasses);
    RebuildScriptingClasses(m_CommonClasses, 0);
    ScriptingMethodPtr setFolder = GetCoreScriptingClasses().stackTraceUtility_SetProjectFolder;
    if (setFolder != nullptr)
    {
        VirtualFileSystem* fs = GetFileSystem();
        // Scripts get the folder with forward slashes and one at the end: C:\Games\Demo becomes
        // C:/Games/Demo/. An unknown folder stays empty and does not turn into "/".
        std::string folder = fs ? std::string(fs->GetCurrentDirectory().c_str()) : std::string();
        if (!folder.empty())
            folder += "/";
        for (char& c : folder)
            if (c == '\\')
                c = '/';
        ScriptingInvocation invocation(setFolder);
        invocation.Arguments().AddString(folder.c_str());
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

// The order matters: images and index first, then the class tables that search them, then what is
// derived from those classes. domainLoaded comes last, so its listeners find everything in place.
void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_BeingDestroyed = false;
    m_AssemblyIndex.clear();
    // The core table resolves through this manager: drop classes of an earlier domain first.
    ClearScriptingClasses(m_CommonClasses);
    LoadAssemblies();
    SetupScriptingClasses();
    RebuildClassTypeMap();
    SetScriptingStackTraceCallback(&Scripting::ExtractStackTraceForLog);
    ScriptingRuntime::SetProfiledEvents(ScriptingRuntime::kProfiledEventsGC);
    ManagedFieldTransferService::Get().CreateCaches();
    // Modules rebuild what depends on managed classes.
    GlobalCallbacks::Get().domainLoaded.Invoke(0);
}

// mscorlib.dll is answered directly because FindClassInAssembly resolves it through the runtime's
// core library and not through the index.
bool MonoManager::HasAssembly(const char* assemblyName) const
{
    return std::strcmp(assemblyName, "mscorlib.dll") == 0 || m_AssemblyIndex.count(assemblyName) != 0;
}

// The key is the bitwise complement of the class address, so a cache is found here only if its
// GetKey returns that same value.
MonoScriptCache* MonoManager::FindScriptCache(ScriptingClassPtr klass) const
{
    auto it = m_ScriptCaches.find(~reinterpret_cast<uint64_t>(klass));
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

// The first cache for a key stays; a second one is ignored. No reference is added here, yet
// UnregisterScriptCache releases one, so the table takes over a reference that the cache already
// has.
void MonoManager::RegisterScriptCache(MonoScriptCache* cache)
{
    MonoScriptCache*& slot = m_ScriptCaches[cache->GetKey()];
    if (slot == nullptr)
        slot = cache;
}

void MonoManager::UnregisterScriptCache(uint64_t key)
{
    auto it = m_ScriptCaches.find(key);
    if (it == m_ScriptCaches.end())
        return;
    // A count of 1 means that only the table still holds the cache. With a count of 3 the entry
    // stays, and a later call has to remove it.
    if (it->second == nullptr || it->second->GetReferenceCount() <= 1)
    {
        MonoScriptCache* cache = it->second;
        // The entry goes before the release, so the table never points to a cache that has been
        // freed.
        m_ScriptCaches.erase(it);
        if (cache != nullptr)
            cache->Release();
    }
}

ScriptingClassPtr MonoManager::FindClassInAssembly(const char* assemblyName, const char* ns, const char* name)
{
    if (std::strcmp(assemblyName, "mscorlib.dll") == 0)
        return ScriptingClassFromName(ScriptingGetCorlib(), ns, name);
    // Only listed assemblies answer: the engine's own names ("KolviEngine.dll") are listed by
    // the bake, so a name the runtime would open but the list leaves out finds nothing.
    auto it = m_AssemblyIndex.find(assemblyName);
    if (it == m_AssemblyIndex.end())
        return nullptr;
    const int index = it->second;
    if (ScriptingClassPtr klass = ScriptingClassFromName(GetAssemblyImage(index), ns, name))
        return klass;
    // Only the assembly at index 0 passes a miss on to others; a miss in any other assembly is
    // final.
    if (index > 0)
        return nullptr;
    for (size_t j = 1; j < m_AssemblyImages.size(); ++j)
    {
        // The type value must have bit 2 or bit 4 set: 4 & 6 is 4 and the assembly is searched, 1
        // & 6 is 0 and it is skipped. Among several matches the first in list order wins.
        if (m_AssemblyImages[j] == nullptr || j >= m_AssemblyTypes.size() || (m_AssemblyTypes[j] & 6) == 0)
            continue;
        if (ScriptingClassPtr klass = ScriptingClassFromName(m_AssemblyImages[j], ns, name))
            return klass;
    }
    return nullptr;
}

namespace
{
    bool g_RuntimeRunning = false;
} // namespace

// Runs once, from the engine's type registration. The classes are registered before
// InitializeClasses is called on the manager context.
void RegisterScriptingClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    CreateExecutionOrderManager();
    RegisterClass_ScriptingManager();
    RegisterClass_MonoManager();
    RegisterMonoScriptClass();
    RegisterMonoBehaviourClass();
    InstallScriptLoadingHooks();
    InstallManagedFieldTransfer();
    GetManagerContext().InitializeClasses();
    // Start-up runs the proxies' node; code that registers directly gets the same list.
    Scripting::RegisterCoreManagedProxies();
    Scripting::RegisterGUIModulesManagedProxies();
    // Registrars added above after the runtime started.
    if (g_RuntimeRunning)
        RegisterInternalCallsAddedSinceLastPass();
}

void AdoptUserTextLocale()
{
    // Only the character category changes. Number formatting keeps its locale, so the decimal
    // point in printed floats is not affected.
    std::setlocale(LC_CTYPE, "");
}

// Internal calls, command line and folders are set before Init. If Init fails, the running flag
// stays false and CleanupScriptingRuntime does nothing.
bool InitializeScriptingRuntime(const char* assemblyFolder, const char* configFolder, int argc, const char* const* argv)
{
    // The player starts the runtime before the engine registers its classes:
    // the script classes join the engine's type registration, which also
    // registers the internal calls of what it adds.
    ModuleRegistry::Get().registerTypes.Register(&RegisterScriptingClasses);
    RegisterAllInternalCalls();
    ScriptingRuntime::SetIntOption("", 0);
    ScriptingRuntime::SetCommandLine(argc, argv);
    ScriptingRuntime::SetDirs(assemblyFolder, configFolder);
    AdoptUserTextLocale();
    if (!ScriptingRuntime::Init("XENKAP Root Domain", "v4.0.30319"))
        return false;
    ScriptingRuntime::SetAppConfig("unused_application_configuration");
    ScriptingProfiler::Initialize();
    ScriptingClassUserDataOffset();
    Scripting::InstallManagedWrapperHooks();
    InstallScriptingThreadHooks();
    g_RuntimeRunning = true;
    return true;
}

bool IsScriptingRuntimeRunning()
{
    return g_RuntimeRunning;
}

void CleanupScriptingRuntime()
{
    // The player's shutdown and its shell both ask; the runtime stops once.
    if (!g_RuntimeRunning)
        return;
    // Lowered first, so a second request returns at once. The log and stack trace callbacks are
    // then detached before the shutdown, as logging must not call into a runtime that is going
    // away.
    g_RuntimeRunning = false;
    SetManagedLogCallbackDefined(false);
    SetScriptingStackTraceCallback(nullptr);
    ScriptingRuntime::Shutdown();
    ScriptingProfiler::Shutdown();
    DestroyExecutionOrderManager();
}
