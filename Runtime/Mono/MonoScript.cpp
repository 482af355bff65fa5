#include "Runtime/Mono/MonoScript.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cstring>
#include <string>

IMPLEMENT_REGISTER_CLASS(MonoScript, "MonoScript", kPersistentTypeID_MonoScript)
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

namespace
{
    // The stored form of a Hash128: sixteen "UInt8" bytes in memory order.
    struct StoredHash128
    {
        uint8_t bytes[16] = {};
        static const char* GetTypeString() { return "Hash128"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[16] = {
                "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
            for (int i = 0; i < 16; ++i)
                transfer.Transfer(bytes[i], kNames[i]);
        }
    };

    bool AnyAssemblyLoaded()
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        if (manager == nullptr)
            return false;
        for (int i = 0; i < manager->GetAssemblyCount(); ++i)
            if (manager->GetAssemblyImage(i) != nullptr)
                return true;
        return false;
    }
} // namespace

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_ClassName(kMemString), m_Namespace(kMemString), m_AssemblyName(kMemString)
{
}

MonoScript::~MonoScript()
{
    ReleaseScriptCache();
}

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    // The payload of the text asset is not part of a script's stored form.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", TransferMetaFlags(16));
    StoredHash128 hash;
    std::memcpy(hash.bytes, m_PropertiesHash.u64, 16);
    transfer.Transfer(hash, "m_PropertiesHash", TransferMetaFlags(16));
    if (transfer.IsReading())
        std::memcpy(m_PropertiesHash.u64, hash.bytes, 16);
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Transfer(m_Namespace, "m_Namespace");
    transfer.Transfer(m_AssemblyName, "m_AssemblyName");
}

void MonoScript::ReleaseScriptCache()
{
    if (m_ScriptCache != nullptr)
    {
        MonoScriptCache* cache = m_ScriptCache;
        m_ScriptCache = nullptr;
        cache->Release();
    }
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kDidLoadThreaded) != 0)
        return;
    RebuildFromAwake();
}

void MonoScript::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    RebuildFromAwake();
}

void MonoScript::MainThreadCleanup()
{
    ReleaseScriptCache();
    Super::MainThreadCleanup();
}

void MonoScript::RebuildFromAwake()
{
    if (!AnyAssemblyLoaded())
        return;
    ScriptingClassPtr klass = LookupScriptingClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    Renew(klass);
}

void MonoScript::Renew(ScriptingClassPtr klass)
{
    ReleaseScriptCache();
    MonoScriptCache* cache = MonoScriptCache::GetOrCreate(klass, this, m_ExecutionOrder);
    cache->Retain();
    m_ScriptCache = cache;
}

ScriptingClassPtr MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr;
}

int32_t MonoScript::GetCachedScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptKind() : int32_t(kScriptKindUninitialized);
}

core::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    core::string full(m_Namespace);
    full += ".";
    full += m_ClassName;
    return full;
}

void MonoScript::Init(ScriptingClassPtr klass)
{
    m_Script.clear();
    m_PropertiesHash.Reset();
    m_ClassName.clear();
    m_Namespace.clear();
    m_AssemblyName.clear();
    if (klass == nullptr)
        return;
    std::string path = ScriptingClassGetName(klass);
    ScriptingClassPtr outer = klass;
    while (ScriptingClassPtr declaring = ScriptingClassGetDeclaringType(outer))
    {
        path = std::string(ScriptingClassGetName(declaring)) + "/" + path;
        outer = declaring;
    }
    m_ClassName = path.c_str();
    const char* ns = ScriptingClassGetNamespace(outer);
    m_Namespace = ns != nullptr ? ns : "";
    const char* assembly = ScriptingClassGetAssemblyName(klass);
    m_AssemblyName = assembly != nullptr ? assembly : "";
}

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    MonoScript* script = Object::Produce<MonoScript>(0, kMemBaseObject);
    if (script == nullptr)
        return nullptr;
    script->Reset();
    script->Init(klass);
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->InsertSortedScriptID(script->GetInstanceID());
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

MonoScript* FindMonoScriptForClass(const std::vector<int32_t>& scripts, ScriptingClassPtr klass)
{
    for (int32_t id : scripts)
    {
        MonoScript* script = dynamic_kolvi_object_cast<MonoScript>(FindObjectByInstanceID(id));
        if (script != nullptr && script->GetClass() == klass)
            return script;
    }
    return nullptr;
}

MonoScript* FindMonoScriptByClassName(const std::vector<int32_t>& scripts, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const char* dot = std::strrchr(name, '.');
    for (int32_t id : scripts)
    {
        MonoScript* script = dynamic_kolvi_object_cast<MonoScript>(FindObjectByInstanceID(id));
        if (script == nullptr)
            continue;
        if (dot == nullptr)
        {
            if (std::strcmp(script->GetClassName().c_str(), name) == 0)
                return script;
            continue;
        }
        const std::string ns(name, size_t(dot - name));
        if (std::strcmp(script->GetClassName().c_str(), dot + 1) == 0 &&
            std::strcmp(script->GetNameSpace().c_str(), ns.c_str()) == 0)
            return script;
    }
    return nullptr;
}

void RegisterMonoScriptClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterTextAssetClass();
    RegisterClass_MonoScript();
}
