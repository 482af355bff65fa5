#pragma once
// The per-class record shared by every script and behaviour of one managed
// class: the message method table (found once by name, parameters checked),
// the script kind and the execution order. Reference counted (atomic); the
// script manager's registry keys it by the complement of the class handle.
// Main thread except the count.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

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
};

class MonoScriptCache
{
  public:
    // Builds the record for `klass` (null allowed) with a count of 1. An
    // execution order of 0 takes the class's DefaultExecutionOrder.
    static MonoScriptCache* Create(ScriptingClassPtr klass, int32_t executionOrder);
    // The registered record of the class (count + 1), or a new registered one.
    static MonoScriptCache* GetOrCreate(ScriptingClassPtr klass, int32_t executionOrder);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the record when the count reaches 0.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    ScriptingClassPtr GetClass() const { return m_Class; }
    ScriptingMethodPtr GetMethod(int message) const
    {
        return message >= 0 && message < kMessageFixedCount ? m_Methods[message] : nullptr;
    }
    const ScriptingMethodPtr* GetMethods() const { return m_Methods; }
    int32_t GetScriptKind() const { return m_ScriptKind; }
    uint64_t GetKey() const { return m_Key; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    bool IsStateMachineBehaviour() const { return m_IsStateMachineBehaviour != 0; }
    void SetStateMachineBehaviour(bool value) { m_IsStateMachineBehaviour = value ? 1 : 0; }

    static const char* GetMessageName(int message);

  private:
    MonoScriptCache() = default;
    void Build(ScriptingClassPtr klass);

    std::atomic<int32_t> m_RefCount{1};
    ScriptingClassPtr m_Class = nullptr;
    ScriptingMethodPtr m_Methods[kMessageFixedCount] = {};
    int32_t m_ScriptKind = kScriptKindUninitialized;
    uint64_t m_Key = 0;
    uint8_t m_IsStateMachineBehaviour = 0;
    uint8_t m_IsSharedBetweenAnimators = 0;
    int32_t m_ExecutionOrder = 0;
    void* m_SerializationCache = nullptr;
};
