/*
 * Ties an owner object to its script: the stored script ID, the shared record of the script's
 * class and the managed instance, which is reached through GetInstance and SetInstance. The
 * binding calls pick a script and a record, retain the record and hand it to SetClassWithRecord,
 * which swaps the old state for the new. Loading takes three steps: Transfer reads the script
 * reference, RebindAfterRead creates the instance, and a second Transfer fills its fields, which
 * needs both instance and record.
 */
#include "Runtime/Mono/SerializableManagedRef.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

KOLVI_SERVICE(ManagedFieldTransferService, NullManagedFieldTransferService, Subsystem::kBindings)

SerializableManagedRef::~SerializableManagedRef()
{
    // An owner that never ran its cleanup still gives its record back.
    if (m_ScriptCache != nullptr)
    {
        // The record is released directly instead of through ReleaseInstance, because GetInstance
        // is pure here and a derived class's overrides are already out of reach in a base
        // destructor. The managed instance is therefore not touched.
        MonoScriptCache* record = m_ScriptCache;
        m_ScriptCache = nullptr;
        record->Release();
    }
}

bool SerializableManagedRef::SkipMethodLookup(const Object&, const char*) const
{
    return false;
}

bool SerializableManagedRef::HasInstance(const Object& owner) const
{
    return GetInstance(owner) != nullptr;
}

core::string SerializableManagedRef::GetOwnerName(const Object& owner) const
{
    const char* name = owner.GetName();
    return core::string(name != nullptr ? name : "(null)");
}

bool SerializableManagedRef::WillDestroyHost(Object&)
{
    return true;
}

void SerializableManagedRef::ReleaseInstance(Object& owner)
{
    // The instance goes before the record that describes its class. m_Script stays stored, and
    // since the record is then null, a later SetScript with the same ID binds again instead of
    // reporting no change.
    if (GetInstance(owner) != nullptr)
        SetInstance(owner, nullptr);
    SetCacheRecord(owner, nullptr);
}

ScriptingClassPtr SerializableManagedRef::GetClassOrWarning(Object&) const
{
    return GetClass();
}

core::string SerializableManagedRef::GetScriptErrorMessage(const Object&) const
{
    return core::string();
}

bool SerializableManagedRef::AcceptScript(const Object&, MonoScript*) const
{
    return true;
}

bool SerializableManagedRef::CanInstantiate(Object& owner, const MonoScript& script, ScriptingClassPtr klass) const
{
    const int kind = script.GetCachedScriptKind();
    if (IsAcceptedKind(kind))
        return true;
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : "";
    if (kind == kScriptKindAbstract)
        PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, owner.GetInstanceID(),
                              "Can not create instance of abstract class '%s'.", name);
    else
        PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, owner.GetInstanceID(),
                              "Incompatible class %s : can't be instantiated.", name);
    return false;
}

// Plain managed classes too: the base reference carries any serializable class.
bool SerializableManagedRef::IsAcceptedKind(int kind) const
{
    // Zero and above pass; of the negative kinds only kScriptKindNotDerived does.
    return kind == kScriptKindNotDerived || kind >= 0;
}

void SerializableManagedRef::SetCacheRecord(Object&, MonoScriptCache* record)
{
    // Takes over the reference the caller retained and adds none of its own. Handing in the record
    // already held works because the caller's Retain comes first: a count of 1 rises to 2, then
    // the release here brings it back to 1.
    MonoScriptCache* previous = m_ScriptCache;
    m_ScriptCache = record;
    if (previous != nullptr)
        previous->Release();
}

MonoScript* SerializableManagedRef::GetScript() const
{
    return PPtr<MonoScript>(m_Script).Dereference();
}

ScriptingClassPtr SerializableManagedRef::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr;
}

int32_t SerializableManagedRef::GetExecutionOrder() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetExecutionOrder() : 0;
}

int32_t SerializableManagedRef::GetScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptKind() : int32_t(kScriptKindUninitialized);
}

ScriptingMethodPtr SerializableManagedRef::FindMethod(const Object& owner, const char* name) const
{
    if (SkipMethodLookup(owner, name))
        return nullptr;
    ScriptingClassPtr klass = GetClass();
    if (klass == nullptr)
        return nullptr;
    // Static message methods count too.
    return ScriptingClassFindMethod(klass, name, -1, kScriptingMethodAny, nullptr);
}

bool SerializableManagedRef::CallMessageMethod(Object& owner, ScriptingMethodPtr method) const
{
    ScriptingObjectPtr instance = GetInstance(owner);
    if (instance == nullptr || method == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.objectInstanceIDContextForException = owner.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.CheckedInvoke(&exception);
    return exception == nullptr;
}

bool SerializableManagedRef::CallMessageMethodByName(Object& owner, const char* name) const
{
    ScriptingClassPtr klass = GetClass();
    if (klass == nullptr || name == nullptr)
        return false;
    // Unlike FindMethod, this takes only instance methods with exactly zero parameters and does
    // not ask SkipMethodLookup, so a name the owner answers itself is still looked up in the
    // class.
    ScriptingMethodPtr method = ScriptingClassFindMethod(klass, name, 0, kScriptingMethodInstanceOnly, nullptr);
    return method != nullptr && CallMessageMethod(owner, method);
}

core::string SerializableManagedRef::GetScriptClassName() const
{
    if (MonoScript* script = GetScript())
        return script->GetScriptClassName();
    ScriptingClassPtr klass = GetClass();
    return core::string(klass ? ScriptingClassGetName(klass) : "");
}

core::string SerializableManagedRef::GetScriptFullClassName() const
{
    if (MonoScript* script = GetScript())
        return script->GetScriptFullClassName();
    ScriptingClassPtr klass = GetClass();
    if (klass == nullptr)
        return core::string();
    const char* ns = ScriptingClassGetNamespace(klass);
    core::string full(ns != nullptr ? ns : "");
    // The dot is added only when there is a namespace: "Game" and "Player" give "Game.Player", an
    // empty namespace gives plain "Player".
    if (!full.empty())
        full += ".";
    full += ScriptingClassGetName(klass);
    return full;
}

MonoScript* SerializableManagedRef::FindScriptForClass(Object& owner, ScriptingClassPtr klass) const
{
    if (klass == nullptr)
    {
        PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, owner.GetInstanceID(),
                              "Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager != nullptr ? FindMonoScriptForClass(manager->GetScriptIDs(), klass) : nullptr;
    if (script == nullptr || !CanInstantiate(owner, *script, klass))
        return nullptr;
    if (script->GetClass() == nullptr)
    {
        PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, owner.GetInstanceID(),
                              "Instance of %s couldn't be created. All script needs to successfully compile first!",
                              ScriptingClassGetName(klass));
        return nullptr;
    }
    return script;
}

void SerializableManagedRef::SetClass(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    // No class leaves the reference as it is; the owner hears that nothing changed.
    if (klass == nullptr)
    {
        ScriptUnchanged(owner);
        return;
    }
    // The class's script binds as a script would (the one already held is no change);
    // without a usable script the class is bound on its own and the stored script stays.
    if (MonoScript* script = FindScriptForClass(owner, klass))
    {
        SetScript(owner, script->GetInstanceID(), existing);
        return;
    }
    MonoScriptCache* record = MonoScriptCache::GetOrCreate(klass, &owner, 0);
    record->Retain();
    SetClassWithRecord(owner, record, m_Script, existing);
}

void SerializableManagedRef::SetClassWithRecord(Object& owner, MonoScriptCache* record, int32_t script,
                                                ScriptingObjectPtr existing)
{
    m_Script = script;
    // The old instance is dropped while its own record is still held, so it is not left paired
    // with the record of another class. An instance that is also passed as `existing` is kept.
    if (GetInstance(owner) != nullptr && GetInstance(owner) != existing)
        SetInstance(owner, nullptr);
    SetCacheRecord(owner, record);
    ScriptingClassPtr klass = GetClass();
    // A given instance is connected as it is: no constructor runs here, and neither the class nor
    // its kind is checked.
    if (existing != nullptr)
    {
        SetInstance(owner, existing);
        return;
    }
    if (klass == nullptr)
        return;
    // A script kind the owner does not take leaves it without an instance; that is an
    // error only while the game plays (an edited or loading object may hold any script).
    if (!IsAcceptedKind(GetScriptKind()))
    {
        if (IsPlaying())
        {
            const core::string error = GetScriptErrorMessage(owner);
            if (!error.empty())
                PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, owner.GetInstanceID(), "%s",
                                      error.c_str());
        }
        return;
    }
    ScriptingObjectPtr instance = ScriptingObjectNew(klass);
    if (instance == nullptr)
    {
        if (IsPlaying())
            PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, owner.GetInstanceID(),
                                  "The script '%s' could not be instantiated!", GetScriptFullClassName().c_str());
        return;
    }
    // Connected before the constructor runs, so that script code called from the constructor
    // already finds the owner with its instance.
    SetInstance(owner, instance);
    Scripting::RunDefaultConstructor(instance, owner.GetInstanceID());
}

// An equal ID counts as no change only while a record is held; an ID merely stored by
// SetScriptInstanceID, read by Transfer or left after ReleaseInstance still gets bound.
void SerializableManagedRef::SetScript(Object& owner, int32_t scriptID, ScriptingObjectPtr existing)
{
    // The script already bound: no second instance; the owner hears that nothing changed.
    if (scriptID == m_Script && m_ScriptCache != nullptr)
    {
        ScriptUnchanged(owner);
        return;
    }
    // An ID that resolves to no asset reaches AcceptScript as null; if the owner accepts that, the
    // nonzero ID is still stored, so the reference is kept although no class is bound.
    MonoScript* script = scriptID != 0 ? PPtr<MonoScript>(scriptID).Dereference() : nullptr;
    if (!AcceptScript(owner, script))
    {
        scriptID = 0;
        script = nullptr;
    }
    WillDestroyHost(owner);
    MonoScriptCache* record = nullptr;
    if (script != nullptr)
    {
        if (script->GetScriptCache() == nullptr)
            script->RebuildFromAwake();
        record = script->GetScriptCache();
    }
    // Without a script record, a record for the null class is bound. m_ScriptCache is then not
    // null, so setting the same ID again counts as no change.
    if (record == nullptr)
        record = MonoScriptCache::GetOrCreate(nullptr, &owner, 0);
    record->Retain();
    SetClassWithRecord(owner, record, scriptID, existing);
}

bool SerializableManagedRef::SetScript(Object& owner, MonoScript* script)
{
    // Asked before anything changes, so a refusal leaves the present binding alone, whereas the
    // overload taking an ID binds to script 0 when refused. An accepted script is asked about a
    // second time there.
    if (!AcceptScript(owner, script))
        return false;
    SetScript(owner, script != nullptr ? script->GetInstanceID() : 0, nullptr);
    return true;
}

void SerializableManagedRef::CopyFrom(Object& owner, int32_t otherScript, MonoScriptCache* otherRecord)
{
    if (otherScript != 0)
        SetScript(owner, otherScript, nullptr);
    else
        SetClass(owner, otherRecord != nullptr ? otherRecord->GetClass() : nullptr, nullptr);
}

void SerializableManagedRef::RebindAfterRead(Object& owner)
{
    MonoScript* script = GetScript();
    if (script != nullptr && script->GetScriptCache() == nullptr)
        script->RebuildFromAwake(); // a script woken before the assemblies were loaded
    MonoScriptCache* record = script != nullptr ? script->GetScriptCache() : nullptr;
    // Reading again into a live object keeps its instance only if the script still has the same
    // record; a different record or a missing instance leads to a full rebind.
    if (record != nullptr && record == m_ScriptCache && GetInstance(owner) != nullptr)
        return;
    if (record == nullptr)
        record = MonoScriptCache::GetOrCreate(nullptr, &owner, 0);
    record->Retain();
    SetClassWithRecord(owner, record, m_Script, nullptr);
}

template <class TransferFunction>
void SerializableManagedRef::Transfer(TransferFunction& transfer, Object& owner, TransferPart part)
{
    if (part == kTransferScriptReference)
    {
        // The transfer works on a copy so that m_Script still holds the old ID when a remap is
        // checked. SetScript compares against it too: storing the new ID first would make it
        // report no change and skip the rebind. Reading only stores the ID, so RebindAfterRead has
        // to follow.
        PPtr<MonoScript> script(m_Script);
        transfer.Transfer(script, "m_Script");
        if (transfer.IsReading())
            m_Script = script.GetInstanceID();
        // A remapped script (a clone's, a merged scene's) binds its own class again.
        else if (transfer.IsRemapPPtrTransfer() && script.GetInstanceID() != m_Script)
            SetScript(owner, script.GetInstanceID(), nullptr);
        return;
    }
    ScriptingObjectPtr instance = GetInstance(owner);
    if (instance != nullptr && m_ScriptCache != nullptr)
        ManagedFieldTransferService::Get().TransferFields(transfer, instance, *m_ScriptCache);
}

// The template body is visible only in this file, so each back end needs its line here, matched by
// a TransferFields overload in the service.
template void SerializableManagedRef::Transfer(BinaryStreamWrite&, Object&, TransferPart);
template void SerializableManagedRef::Transfer(BinaryStreamRead&, Object&, TransferPart);
template void SerializableManagedRef::Transfer(RemapPPtrTransfer&, Object&, TransferPart);
template void SerializableManagedRef::Transfer(TypeTreeBuilder&, Object&, TransferPart);
template void SerializableManagedRef::Transfer(SafeBinaryRead&, Object&, TransferPart);
