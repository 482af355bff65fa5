#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
    struct FixedEntry
    {
        const char* name;
        MonoScriptCache::Resolver resolver;
    };

    FixedEntry g_FixedEntries[kMessageFixedCount] = {
        {"Update", nullptr},
        {"LateUpdate", nullptr},
        {"FixedUpdate", nullptr},
        {"Awake", nullptr},
        {"__internalAwake", nullptr},
        {"Start", nullptr},
        {"Main", nullptr},
        {"OnRenderObject", nullptr},
        {"OnEnable", nullptr},
        {"OnEnableINTERNAL", nullptr},
        {"OnDisable", nullptr},
        {"OnDisableINTERNAL", nullptr},
        {"Start", nullptr},
        {"Main", nullptr},
        {"OnRenderImage", &MonoScriptCache::ResolveOnRenderImage},
        {"OnDrawGizmos", nullptr},
        {"OnGUI", nullptr},
        {"OnValidate", nullptr},
        {"OnDestroy", nullptr},
        {"OnAudioFilterRead", &MonoScriptCache::ResolveOnAudioFilterRead},
        {"OnDidApplyAnimationProperties", nullptr},
        {"", nullptr},
        {"", nullptr},
        {"", nullptr},
        {"", nullptr},
        {"", nullptr},
        {"", nullptr},
        {"", nullptr},
    };

    // The callbacks live in the engine-wide array, so a module registers there as it does for
    // every other engine event; the array drops entries removed during the call afterwards.
    void InvokeScriptCacheCreatedCallbacks(MonoScriptCache* record)
    {
        GlobalCallbacks::Get().scriptCacheCreated.Invoke(record);
    }

    typedef std::unordered_map<std::string, ScriptingMethodPtr> MethodMap;

    ScriptingClassPtr ParamClass(ScriptingMethodPtr method, int index)
    {
        ScriptingTypePtr type = ScriptingMethodGetParamType(method, index);
        return type != nullptr ? ScriptingTypeToClass(type) : nullptr;
    }

    bool ReturnsEnumerator(ScriptingMethodPtr method)
    {
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        ScriptingTypePtr type = ScriptingMethodGetReturnType(method);
        ScriptingClassPtr klass = type ? ScriptingTypeToClass(type) : nullptr;
        return klass != nullptr && common != nullptr && common->iEnumerator != nullptr &&
               ScriptingClassIsSubclassOf(klass, common->iEnumerator);
    }

    void LogScriptError(const std::string& text, Object* context)
    {
        DebugStringToFile(text.c_str(), "Runtime/Mono/MonoScriptCache", 0, kLogMessageFlagError,
                          context ? context->GetInstanceID() : 0);
    }

    bool IsEngineObjectType(const Kolvi::Type* type)
    {
        return type != nullptr && type->IsDerivedFrom(TypeOf<Object>());
    }

    // The managed class of the engine's pseudo value types ("bool", "int", "float").
    ScriptingClassPtr PrimitiveClassOf(const char* typeName)
    {
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        if (common == nullptr || typeName == nullptr)
            return nullptr;
        if (std::strcmp(typeName, "bool") == 0)
            return common->boolean;
        if (std::strcmp(typeName, "int") == 0)
            return common->int32;
        if (std::strcmp(typeName, "float") == 0)
            return common->floatSingle;
        return nullptr;
    }

    bool HasDataType(const MessageIdentifier& message)
    {
        return message.parameterType != nullptr || message.scriptParameterName != nullptr;
    }

    // Whether a one-parameter message method accepts the identifier's data.
    bool AcceptsMessageParameter(const MessageIdentifier& message, ScriptingMethodPtr method, std::string& error)
    {
        ScriptingTypePtr paramType = ScriptingMethodGetParamType(method, 0);
        ScriptingClassPtr paramClass = paramType ? ScriptingTypeToClass(paramType) : nullptr;
        const char* typeName = message.scriptParameterName
                                   ? message.scriptParameterName
                                   : (message.parameterType ? message.parameterType->GetName() : nullptr);
        if (typeName == nullptr)
            typeName = "";
        if (message.scriptParameterName != nullptr && paramClass != nullptr &&
            GetScriptingClassFromAssembly("KolviEngine.dll", "KolviEngine", message.scriptParameterName) == paramClass)
            return true;
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        if (paramClass != nullptr && common != nullptr && paramClass == common->systemObject)
            return true;
        if (paramType != nullptr && (ScriptingTypeIsByRef(paramType) || ScriptingTypeIsOutParameter(paramType)))
        {
            error = std::string(ScriptingTypeIsOutParameter(paramType) ? "out" : "ref") +
                    " keyword is not allowed in " + typeName + " parameter.\n";
            return false;
        }
        const Kolvi::Type* expected = message.parameterType;
        // Messages carrying any managed object: the dispatch checks the object's class.
        if (expected != nullptr && expected == Scripting::GetManagedObjectMessageDataType())
            return true;
        if (paramClass != nullptr)
        {
            if (expected != nullptr && IsEngineObjectType(expected))
            {
                const Kolvi::Type* native = Scripting::FindNativeTypeForManagedClass(paramClass);
                if (native != nullptr && native->IsDerivedFrom(expected))
                    return true;
            }
            else
            {
                ScriptingManager* manager = GetScriptingManagerPtr();
                if (expected != nullptr && manager != nullptr && manager->GetNativeTypeForClass(paramClass) == expected)
                    return true;
                if (PrimitiveClassOf(typeName) == paramClass)
                    return true;
            }
        }
        error = std::string("This message parameter has to be of type: ") + typeName + "\n";
        return false;
    }
} // namespace

const char* MonoScriptCache::GetMessageName(int message)
{
    return message >= 0 && message < kMessageFixedCount ? g_FixedEntries[message].name : "";
}

void MonoScriptCache::RegisterScriptMessage(int index, Resolver resolver, const char* name)
{
    if (index < kMessageFirstModuleEntry || index > kMessageLastModuleEntry)
    {
        ErrorStringFormat("Script message entry %d cannot be registered (entries %d to %d are free)", index,
                          int(kMessageFirstModuleEntry), int(kMessageLastModuleEntry));
        return;
    }
    g_FixedEntries[index].name = name != nullptr ? name : "";
    g_FixedEntries[index].resolver = resolver;
}

MonoScriptCache* MonoScriptCache::GetOrCreate(ScriptingClassPtr klass, Object* host, int32_t executionOrder)
{
    if (MonoManager* manager = GetMonoManagerPtr())
        if (MonoScriptCache* existing = manager->FindScriptCache(klass))
        {
            if (executionOrder != 0)
                existing->m_ExecutionOrder = executionOrder;
            return existing;
        }
    MonoScriptCache* cache = KOLVI_NEW(MonoScriptCache, kMemScriptManager)();
    cache->m_ExecutionOrder = executionOrder;
    cache->Build(klass, host);
    return cache;
}

void MonoScriptCache::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    const int32_t left = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
    {
        MonoScriptCache* self = this;
        KOLVI_DELETE(self, kMemScriptManager);
        return;
    }
    if (left != 1)
        return;
    // Only the build's reference is left: the registry's when this record is
    // the registered one (the registry releases it), nobody's otherwise.
    MonoManager* manager = GetMonoManagerPtr();
    if (manager != nullptr && manager->FindScriptCache(m_Class) == this)
    {
        manager->UnregisterScriptCache(m_Key);
        return;
    }
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MonoScriptCache* self = this;
        KOLVI_DELETE(self, kMemScriptManager);
    }
}

MonoScriptCache::~MonoScriptCache()
{
    if (m_Methods != nullptr)
        KOLVI_FREE(kMemDynamicArray, m_Methods);
}

bool MonoScriptCache::CheckMethodSignature(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                           const ScriptingClassPtr* expected, int count, Object* context)
{
    const char* className = klass ? ScriptingClassGetName(klass) : "";
    const char* methodName = ScriptingMethodGetName(method);
    char head[512];
    snprintf(head, sizeof(head), "Script error (%s): %s.\n", className, methodName);
    if (ScriptingMethodGetParamCount(method) != count)
    {
        char text[1024];
        snprintf(text, sizeof(text), "%sThe function must have exactly %i parameters.\n%s", head, count,
                 "The function will be ignored.");
        LogScriptError(text, context);
        return false;
    }
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr declared = ParamClass(method, i);
        const bool accepted =
            declared != nullptr && ((common != nullptr && declared == common->systemObject) ||
                                    (expected[i] != nullptr && ScriptingClassIsSubclassOf(expected[i], declared)));
        if (accepted)
            continue;
        snprintf(head, sizeof(head), "Script error(%s): %s.\n", className, methodName);
        std::string text = std::string(head) + "The function parameters have to be of type: ";
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                text += " and ";
            text += expected[j] ? ScriptingClassGetName(expected[j]) : "";
        }
        text += ".\nThe function will be ignored.";
        LogScriptError(text, context);
        return false;
    }
    return true;
}

bool MonoScriptCache::CheckMethodSignature2(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
                                            ScriptingClassPtr b, Object* context)
{
    const ScriptingClassPtr expected[2] = {a, b};
    return CheckMethodSignature(method, klass, expected, 2, context);
}

bool MonoScriptCache::CheckMethodSignature3(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
                                            ScriptingClassPtr b, ScriptingClassPtr c, Object* context)
{
    const ScriptingClassPtr expected[3] = {a, b, c};
    return CheckMethodSignature(method, klass, expected, 3, context);
}

bool MonoScriptCache::CheckMethodSignature4(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
                                            ScriptingClassPtr b, ScriptingClassPtr c, ScriptingClassPtr d,
                                            Object* context)
{
    const ScriptingClassPtr expected[4] = {a, b, c, d};
    return CheckMethodSignature(method, klass, expected, 4, context);
}

ScriptingMethodPtr MonoScriptCache::ResolveOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                                         Object* script)
{
    ScriptingClassPtr renderTexture = FindEngineClassInModule("RenderTexture", "Core");
    return CheckMethodSignature2(method, klass, renderTexture, renderTexture, script) ? method : nullptr;
}

ScriptingMethodPtr MonoScriptCache::ResolveOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                                             Object* script)
{
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingClassPtr floats = common ? common->floatSingleArray : nullptr;
    ScriptingClassPtr int32 = common ? common->int32 : nullptr;
    return CheckMethodSignature2(method, klass, floats, int32, script) ? method : nullptr;
}

void MonoScriptCache::Build(ScriptingClassPtr klass, Object* host)
{
    m_Class = klass;
    m_Key = ~reinterpret_cast<uint64_t>(klass);
    if (klass == nullptr)
    {
        m_ScriptKind = kScriptKindNoClass;
        return;
    }
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        m_ScriptKind = kScriptKindAbstract;
    else if (ScriptingClassIsGeneric(klass) || ScriptingClassIsInflated(klass))
        m_ScriptKind = kScriptKindGeneric;
    else if (core.monoBehaviour && ScriptingClassIsSubclassOf(klass, core.monoBehaviour))
        m_ScriptKind = kScriptKindBehaviour;
    else if (core.scriptableObject && ScriptingClassIsSubclassOf(klass, core.scriptableObject))
        m_ScriptKind = kScriptKindScriptableObject;
    else
        m_ScriptKind = kScriptKindNotDerived;
    if (m_ScriptKind < 0)
        return;

    const int32_t messageCount = MessageIdentifier::GetMessageCount();
    m_MethodCount = kMessageFixedCount + messageCount;
    m_Methods = static_cast<ScriptingMethodPtr*>(
        KOLVI_MALLOC(kMemDynamicArray, sizeof(ScriptingMethodPtr) * size_t(m_MethodCount)));
    std::fill(m_Methods, m_Methods + m_MethodCount, nullptr);

    // The class and its bases up to KolviEngine.Object; bases are entered first
    // so that a derived class's method of the same name replaces theirs.
    std::vector<ScriptingMethodPtr> collected;
    for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingClassGetParent(c))
    {
        ScriptingClassGetMethods(c, collected);
        if (c == core.object)
            break;
    }
    // Walking backwards also lets the first of several same-named methods of
    // one class win.
    MethodMap methods;
    for (size_t i = collected.size(); i-- > 0;)
    {
        ScriptingMethodPtr method = collected[i];
        if (!ScriptingMethodIsInstance(method))
            continue;
        methods[ScriptingMethodGetName(method)] = method;
    }

    const char* className = ScriptingClassGetName(klass);
    for (int entry = 0; entry < kMessageFixedCount; ++entry)
    {
        const FixedEntry& fixed = g_FixedEntries[entry];
        if (fixed.name[0] == '\0')
            continue;
        auto it = methods.find(fixed.name);
        if (it == methods.end())
            continue;
        ScriptingMethodPtr method = it->second;
        if (fixed.resolver != nullptr)
        {
            m_Methods[entry] = fixed.resolver(method, klass, host);
            continue;
        }
        if (ScriptingMethodGetParamCount(method) > 0)
        {
            LogScriptError(
                std::string("Script error (") + className + "): " + fixed.name + "() can not take parameters.", host);
            continue;
        }
        if (ReturnsEnumerator(method))
        {
            if (entry == kMessageStart || entry == kMessageMain)
                m_Methods[entry] = method;
            else if (entry != kMessageStartNoCoroutine && entry != kMessageMainNoCoroutine)
                LogScriptError(std::string("Script error (") + className + "): " + fixed.name +
                                   "() can not be a coroutine.",
                               host);
            continue;
        }
        m_Methods[entry] = method;
    }
    BuildMessageEntries(klass, host, &methods);

    if (m_ExecutionOrder == 0)
        m_ExecutionOrder = ManagedAttributeManager::GetDefaultExecutionOrder(klass);

    InvokeScriptCacheCreatedCallbacks(this);
}

void MonoScriptCache::BuildMessageEntries(ScriptingClassPtr klass, Object* host, const void* methodMap)
{
    const MethodMap& methods = *static_cast<const MethodMap*>(methodMap);
    const int32_t count = m_MethodCount - kMessageFixedCount;
    for (int32_t id = 0; id < count; ++id)
    {
        const MessageIdentifier* message = MessageIdentifier::GetMessageIdentifierByID(id);
        if (message == nullptr || !message->HasOption(MessageIdentifier::kSendToScripts))
            continue;
        auto it = methods.find(message->GetName());
        if (it == methods.end())
            continue;
        ScriptingMethodPtr method = it->second;
        const char* name = message->GetName();
        if (std::strcmp(name, "OnLevelWasLoaded") == 0)
        {
            char text[1024];
            snprintf(text, sizeof(text), "%s was found on %s\n%s", name, ScriptingClassGetName(klass),
                     "This message has been deprecated and will be removed in a later version of Kolvi.\nAdd a "
                     "delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has "
                     "completed");
            DebugStringToFile(text, "Runtime/Mono/MonoScriptCache", 0, kLogMessageFlagScriptingWarning,
                              host ? host->GetInstanceID() : 0);
        }
        const int params = ScriptingMethodGetParamCount(method);
        std::string error;
        if (params > 1)
            error = "The message must have 0 or 1 parameters.\n";
        else if (params == 1 && !HasDataType(*message))
            error = "The message may not have any parameters.\n";
        else if (params == 1)
            AcceptsMessageParameter(*message, method, error);
        if (!error.empty())
        {
            LogScriptError(std::string("Script error: ") + name + "\n" + error + "The message will be ignored.", host);
            continue;
        }
        m_Methods[kMessageFixedCount + id] = method;
    }
}
