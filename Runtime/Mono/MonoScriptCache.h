#pragma once
// The per-class record shared by every script and behaviour of one managed
// class: the message method table (found once by name, parameters checked),
// the script kind and the execution order.
//
// Counting: a built record has a count of 1, which becomes the script
// manager's registry reference once a holder retains it (Retain registers it
// under the complement of the class handle). Every holder retains once and
// releases once; when only the registry's reference is left the record leaves
// the registry and is freed. The count changes atomically (scripts retain on
// loading threads); the build and the registry have no lock of their own.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

class Object;

enum ScriptMessage : int
{
    kMessageUpdate = 0,
    kMessageLateUpdate = 1,
    kMessageFixedUpdate = 2,
    kMessageAwake = 3,
    kMessageInternalAwake = 4,
    kMessageStartNoCoroutine = 5,
    kMessageMainNoCoroutine = 6,
    kMessageOnRenderObject = 7,
    kMessageOnEnable = 8,
    kMessageOnEnableInternal = 9,
    kMessageOnDisable = 10,
    kMessageOnDisableInternal = 11,
    kMessageStart = 12,
    kMessageMain = 13,
    kMessageOnRenderImage = 14,
    kMessageOnDrawGizmos = 15,
    kMessageOnGUI = 16,
    kMessageOnValidate = 17,
    kMessageOnDestroy = 18,
    kMessageOnAudioFilterRead = 19,
    kMessageOnDidApplyAnimationProperties = 20,
    kMessageFirstModuleEntry = 21,
    kMessageLastModuleEntry = 27,
    // Entry kMessageFixedCount + n is the engine message with identifier n.
    kMessageFixedCount = 28,
};

enum ScriptKind : int32_t
{
    kScriptKindNoClass = -7,
    kScriptKindGeneric = -6,
    kScriptKindInterface = -5,
    kScriptKindAbstract = -4,
    kScriptKindDoesNotExist = -3,
    kScriptKindNotDerived = -2,
    kScriptKindUninitialized = -1,
    kScriptKindBehaviour = 0,
    kScriptKindScriptableObject = 1,
    kScriptKindScriptableObjectOther = 2,
};

class MonoScriptCache
{
  public:
    // (method found by name, script class, script) -> method to store or null.
    typedef ScriptingMethodPtr (*Resolver)(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* script);

    // The registered record of the class (count unchanged; a non-zero order
    // overwrites its order), else a newly built, unregistered record with a
    // count of 1. The caller retains what it keeps. `host` is the context of
    // the build's messages (may be null). A zero order takes the class's
    // DefaultExecutionOrder when the record is built.
    static MonoScriptCache* GetOrCreate(ScriptingClassPtr klass, Object* host, int32_t executionOrder);
    // As above, already retained for the caller.
    static MonoScriptCache* GetOrCreate(ScriptingClassPtr klass, int32_t executionOrder)
    {
        MonoScriptCache* record = GetOrCreate(klass, nullptr, executionOrder);
        record->Retain();
        return record;
    }

    // Count + 1, then registration under the key when nothing is registered there.
    void Retain();
    // Count - 1; the last holder's release also drops the registry's reference
    // and frees the record. The record must not be used afterwards.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    int32_t GetReferenceCount() const { return GetRefCount(); }

    ScriptingClassPtr GetClass() const { return m_Class; }
    // Null past the end of the table (and for records without a table).
    ScriptingMethodPtr GetMethod(int message) const
    {
        return message >= 0 && message < m_MethodCount ? m_Methods[message] : nullptr;
    }
    // The method of an engine message identifier, or null.
    ScriptingMethodPtr GetMessageMethod(int32_t messageID) const { return GetMethod(kMessageFixedCount + messageID); }
    // The table (m_MethodCount entries) or null; stable for the record's life.
    ScriptingMethodPtr const* GetMethods() const { return m_Methods; }
    int GetMethodCount() const { return m_MethodCount; }
    int32_t GetScriptKind() const { return m_ScriptKind; }
    uint64_t GetKey() const { return m_Key; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    bool IsStateMachineBehaviour() const { return m_IsStateMachineBehaviour != 0; }
    void SetStateMachineBehaviour(bool value) { m_IsStateMachineBehaviour = value ? 1 : 0; }
    bool IsSharedBetweenAnimators() const { return m_IsSharedBetweenAnimators != 0; }
    void SetSharedBetweenAnimators(bool value) { m_IsSharedBetweenAnimators = value ? 1 : 0; }
    // The class's managed-field command lists, kept once looked up; valid only for the
    // serialization cache generation they were taken from (null otherwise).
    void* GetSerializationCache(uint32_t generation) const
    {
        return m_SerializationCacheGeneration == generation ? m_SerializationCache : nullptr;
    }
    void SetSerializationCache(void* entry, uint32_t generation)
    {
        m_SerializationCache = entry;
        m_SerializationCacheGeneration = generation;
    }

    // Name of a fixed entry ("" for unnamed entries and indices past 27).
    static const char* GetMessageName(int message);
    // Names entry 21..27 with its resolver; for module registration, before
    // any record is built (records built earlier keep empty entries).
    static void RegisterScriptMessage(int index, Resolver resolver, const char* name);

    // Checks a method's parameters against `count` expected classes; logs the
    // error with `context` and answers false on a mismatch.
    static bool CheckMethodSignature(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                     const ScriptingClassPtr* expected, int count, Object* context);
    static bool CheckMethodSignature2(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
                                      ScriptingClassPtr b, Object* context);
    static bool CheckMethodSignature3(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
                                      ScriptingClassPtr b, ScriptingClassPtr c, Object* context);
    static bool CheckMethodSignature4(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
                                      ScriptingClassPtr b, ScriptingClassPtr c, ScriptingClassPtr d, Object* context);
    static ScriptingMethodPtr ResolveOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* script);
    static ScriptingMethodPtr ResolveOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                                       Object* script);

    // Every newly built record of a behaviour or ScriptableObject class is handed to
    // GlobalCallbacks' scriptCacheCreated array (the animation module flags
    // state-machine scripts there).

    // Use Release; public for the allocator's delete.
    ~MonoScriptCache();

  private:
    MonoScriptCache() = default;
    void Build(ScriptingClassPtr klass, Object* host);
    void BuildMessageEntries(ScriptingClassPtr klass, Object* host, const void* methodMap);

    std::atomic<int32_t> m_RefCount{1};
    ScriptingClassPtr m_Class = nullptr;
    ScriptingMethodPtr* m_Methods = nullptr;
    int32_t m_MethodCount = 0;
    int32_t m_ScriptKind = kScriptKindUninitialized;
    uint64_t m_Key = 0;
    uint8_t m_IsStateMachineBehaviour = 0;
    uint8_t m_IsSharedBetweenAnimators = 0;
    int32_t m_ExecutionOrder = 0;
    void* m_SerializationCache = nullptr;
    uint32_t m_SerializationCacheGeneration = 0;
};
