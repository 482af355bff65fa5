#pragma once
// SerializableManagedRef: the reference that binds an engine object hosting a
// script (a MonoBehaviour) to its script asset ("m_Script"), to the class's
// shared MonoScriptCache record and to the script's managed instance. It does
// the binding, the instance creation and the transfer; through its virtual
// operations it asks its owner what only the owner knows (its instance, its
// name, which scripts it accepts, what must happen before a rebind).
//
// The reference is a member of its owner; every operation receives the owner.
// Transfer: flag 1 transfers "m_Script" ("PPtr<MonoScript>"); flag 0 the
// script's own serialized fields through the managed-field transfer service below (the
// managed-field transfer installs it at start-up; the null service transfers nothing).
//
// Main thread, except that loaders read the stored form and bind the script
// on their thread.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Services/Service.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Serialize/TransferFunctions/TransferForward.h"

#include <cstdint>

class Object;
class MonoScript;
class MonoScriptCache;

// The script's own serialized fields, one entry per transfer back end; the managed-field
// transfer installs it at start-up. Each is called with the owner's live managed
// instance and the record of its class; the null implementation transfers nothing.
class ManagedFieldTransferService
{
  public:
    KOLVI_SERVICE_ACCESS(ManagedFieldTransferService)
    virtual ~ManagedFieldTransferService() = default;
    virtual void TransferFields(BinaryStreamWrite&, ScriptingObjectPtr instance, MonoScriptCache& record) = 0;
    virtual void TransferFields(BinaryStreamRead&, ScriptingObjectPtr instance, MonoScriptCache& record) = 0;
    virtual void TransferFields(RemapPPtrTransfer&, ScriptingObjectPtr instance, MonoScriptCache& record) = 0;
    virtual void TransferFields(TypeTreeBuilder&, ScriptingObjectPtr instance, MonoScriptCache& record) = 0;
    virtual void TransferFields(SafeBinaryRead&, ScriptingObjectPtr instance, MonoScriptCache& record) = 0;
    // Builds the per-back-end command caches; the script manager calls it after
    // every domain load, before the domain-loaded callbacks.
    virtual void CreateCaches() = 0;
};

class NullManagedFieldTransferService : public ManagedFieldTransferService
{
  public:
    void TransferFields(BinaryStreamWrite&, ScriptingObjectPtr, MonoScriptCache&) override {}
    void TransferFields(BinaryStreamRead&, ScriptingObjectPtr, MonoScriptCache&) override {}
    void TransferFields(RemapPPtrTransfer&, ScriptingObjectPtr, MonoScriptCache&) override {}
    void TransferFields(TypeTreeBuilder&, ScriptingObjectPtr, MonoScriptCache&) override {}
    void TransferFields(SafeBinaryRead&, ScriptingObjectPtr, MonoScriptCache&) override {}
    void CreateCaches() override {}
};

class SerializableManagedRef
{
  public:
    enum TransferPart
    {
        kTransferScriptFields = 0,
        kTransferScriptReference = 1,
    };

    SerializableManagedRef() = default;
    SerializableManagedRef(const SerializableManagedRef&) = delete;
    SerializableManagedRef& operator=(const SerializableManagedRef&) = delete;
    // The record must have been released (Release) by the owner.
    virtual ~SerializableManagedRef();

    // --- Operations in slot order ---
    // True when the owner answers a lookup of the method `name` itself, so that no method of
    // the script is used (the base answers false).
    virtual bool SkipMethodLookup(const Object& owner, const char* name) const;
    virtual bool HasInstance(const Object& owner) const;
    virtual ScriptingObjectPtr GetInstance(const Object& owner) const = 0;
    virtual void SetInstance(Object& owner, ScriptingObjectPtr instance) = 0;
    virtual core::string GetOwnerName(const Object& owner) const;
    // Runs before the reference changes class; false when the owner's instance
    // did not survive it.
    virtual bool WillDestroyHost(Object& owner);
    // Lets the managed instance go and releases the record (main thread).
    virtual void ReleaseInstance(Object& owner);
    // Binds to `klass` (null: no change): the class's script when the script
    // manager lists one, its record, and a new managed instance (constructor
    // run, exception logged) or `existing` connected instead.
    virtual void SetClass(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing);
    // Told when a SetClass or SetScript left the binding as it was (no class, or the script
    // already bound); the base does nothing.
    virtual void ScriptUnchanged(Object& owner) {}
    // The class, or null after logging why there is none.
    virtual ScriptingClassPtr GetClassOrWarning(Object& owner) const;
    // The text that explains an unusable script ("" when usable).
    virtual core::string GetScriptErrorMessage(const Object& owner) const;
    virtual bool AcceptScript(const Object& owner, MonoScript* script) const;
    virtual bool HasExtraState() const { return false; }
    // Whether the script found for `klass` may be instantiated, judged by that script's own
    // kind (the reference may hold another class, or none yet); logs why not.
    virtual bool CanInstantiate(Object& owner, const MonoScript& script, ScriptingClassPtr klass) const;
    virtual bool IsAcceptedKind(int kind) const;
    virtual SerializableManagedRef* AsSerializableManagedRef() { return this; }
    // Takes a retained record (null allowed); the previous one is released.
    virtual void SetCacheRecord(Object& owner, MonoScriptCache* record);

    // --- Queries ---
    int32_t GetScriptInstanceID() const { return m_Script; }
    // Stores the script reference only (the loader's set-up before reading).
    void SetScriptInstanceID(int32_t script) { m_Script = script; }
    // The script asset, loaded when needed; null when missing.
    MonoScript* GetScript() const;
    MonoScriptCache* GetCacheRecord() const { return m_ScriptCache; }
    ScriptingClassPtr GetClass() const;
    // The record's execution order; 0 without a record.
    int32_t GetExecutionOrder() const;
    // The record's kind; -1 without a record.
    int32_t GetScriptKind() const;
    // Method `name` (instance or static, any parameter count) of the script class or its nearest base
    // that has one; null when SkipMethodLookup answers true or there is no class.
    ScriptingMethodPtr FindMethod(const Object& owner, const char* name) const;
    // Invokes `method` on the owner's instance, an exception logged with the owner as
    // context; true when none was thrown.
    bool CallMessageMethod(Object& owner, ScriptingMethodPtr method) const;
    // The same for the parameterless method `name` of the record's class or its bases;
    // false when there is none (or no instance).
    bool CallMessageMethodByName(Object& owner, const char* name) const;
    core::string GetScriptClassName() const;
    core::string GetScriptFullClassName() const;

    // Binds to the script with instance ID `script`: the stored ID unchanged changes
    // nothing; otherwise the ID is stored when the owner accepts the script (0 when not) and
    // the reference is rebuilt for that script's class (none when it has no script), with
    // `existing` connected as its instance when given.
    void SetScript(Object& owner, int32_t script, ScriptingObjectPtr existing);
    // The same for a script asset (null: no script); false when the owner refused it.
    bool SetScript(Object& owner, MonoScript* script);
    // Takes over another reference's binding: its script when it has one, else its
    // record's class (none without a record).
    void CopyFrom(Object& owner, int32_t otherScript, MonoScriptCache* otherRecord);
    // The first loaded script of the class that may be instantiated: null for a null
    // class ("Instance couldn't be created because type was null."), for a class without a
    // script, for one CanInstantiate refuses and for a script without a compiled class
    // ("Instance of %s couldn't be created. All script needs to successfully compile
    // first!").
    MonoScript* FindScriptForClass(Object& owner, ScriptingClassPtr klass) const;
    // Binds to a record the caller retained (its class; `script` may be 0).
    void SetClassWithRecord(Object& owner, MonoScriptCache* record, int32_t script, ScriptingObjectPtr existing);
    // After "m_Script" was read: binds the stored script's class unless the
    // reference already holds an instance of it.
    void RebindAfterRead(Object& owner);

    // Instantiated in the .cpp for the five back ends.
    template <class TransferFunction> void Transfer(TransferFunction& transfer, Object& owner, TransferPart part);

  protected:
    int32_t m_Script = 0;
    MonoScriptCache* m_ScriptCache = nullptr;
};
