#include "Runtime/Scripting/Scripting.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstring>

namespace Scripting
{
namespace
{
    int32_t AcquireWrapperHandle(ScriptingObjectPtr wrapper)
    {
        ScriptingGCHandle handle;
        handle.AcquireStrong(wrapper);
        return static_cast<int32_t>(handle.m_Handle);
    }

    void ReleaseWrapper(ScriptingObjectPtr wrapper, int32_t handle)
    {
        if (wrapper != nullptr)
            ScriptingObjectSetCachedPtr(wrapper, nullptr);
        if (handle != -1)
        {
            ScriptingGCHandle record;
            record.m_Handle = static_cast<uint32_t>(handle);
            record.Free();
        }
    }

    struct ObjectCreationLock
    {
        ObjectCreationLock() { LockObjectCreation(); }
        ~ObjectCreationLock() { UnlockObjectCreation(); }
    };
} // namespace

void InstallManagedWrapperHooks()
{
    ScriptingWrapperHooks hooks;
    hooks.acquireHandle = &AcquireWrapperHandle;
    hooks.releaseWrapper = &ReleaseWrapper;
    SetScriptingWrapperHooks(hooks);
}

ScriptingObjectPtr CreateManagedWrapperOfClass(ScriptingClassPtr klass, Object* object)
{
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (wrapper == nullptr)
        return nullptr;
    return ConnectManagedWrapper(wrapper, object);
}

ScriptingObjectPtr CreateManagedWrapperOfClassAndConstruct(ScriptingClassPtr klass, Object* object,
                                                           ScriptingExceptionPtr* exceptionOut)
{
    ScriptingObjectPtr wrapper = CreateManagedWrapperOfClass(klass, object);
    if (wrapper != nullptr)
    {
        ScriptingMethodPtr ctor = ScriptingClassFindMethod(klass, ".ctor", 0, kScriptingMethodInstanceOnly, nullptr);
        if (ctor != nullptr)
        {
            ScriptingArguments none;
            ScriptingMethodInvoke(ctor, wrapper, none, exceptionOut, false);
        }
    }
    return wrapper;
}

void RunDefaultConstructor(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptingMethodPtr ctor =
        ScriptingClassFindMethod(ScriptingObjectGetClass(object), ".ctor", 0, kScriptingMethodInstanceOnly, nullptr);
    if (ctor == nullptr)
        return;
    ScriptingArguments none;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvoke(ctor, object, none, &exception, false);
    if (exception != nullptr)
        LogException(exception, 0, nullptr, true);
}

ScriptingObjectPtr GetManagedWrapperForObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr cached = object->GetCachedScriptingObject())
        return cached;
    if (object->IsScriptBacked())
        return nullptr;
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClassPtr klass = manager ? manager->GetClassForNativeType(object->GetType()) : nullptr;
    if (klass == nullptr)
        return nullptr;
    return CreateManagedWrapperOfClass(klass, object);
}

ScriptingObjectPtr ConnectManagedWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    ObjectCreationLock lock;
    if (ScriptingObjectPtr existing = object->GetCachedScriptingObject())
        return existing;
    ScriptingObjectSetCachedPtr(wrapper, object);
    object->SetCachedScriptingObject(wrapper);
    return wrapper;
}

Object* GetEngineObjectFromWrapper(ScriptingObjectPtr wrapper)
{
    return static_cast<Object*>(ScriptingObjectGetCachedPtr(wrapper));
}

int32_t GetInstanceIDFromManagedWrapper(ScriptingObjectPtr wrapper)
{
    Object* object = GetEngineObjectFromWrapper(wrapper);
    return object ? object->GetInstanceID() : 0;
}

ScriptingObjectPtr GetManagedWrapperForInstanceID(int32_t instanceID, int32_t flags)
{
    if (instanceID == 0)
        return nullptr;
    if ((flags & kThreadSafeWrapperLookup) != 0)
    {
        ObjectCreationLock lock;
        return GetManagedWrapperForObject(FindObjectByInstanceID(instanceID));
    }
    return GetManagedWrapperForObject(Object::IDToPointer(instanceID));
}

const Kolvi::Type* FindNativeTypeForManagedClass(ScriptingClassPtr klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (core.object == nullptr)
        return nullptr;
    const Kolvi::Type* monoBehaviourType = Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_MonoBehaviour);
    const bool script = (core.monoBehaviour && ScriptingClassIsSubclassOf(klass, core.monoBehaviour)) ||
                        (core.scriptableObject && ScriptingClassIsSubclassOf(klass, core.scriptableObject));
    for (ScriptingClassPtr current = klass; current != nullptr && ScriptingClassIsSubclassOf(current, core.object);
         current = ScriptingClassGetParent(current))
    {
        const char* name = ScriptingClassGetName(current);
        if (std::strcmp(name, "ScriptableObject") == 0 &&
            std::strcmp(ScriptingClassGetNamespace(current), "KolviEngine") == 0)
            name = "MonoBehaviour";
        const Kolvi::Type* type = Kolvi::Type::FindTypeByName(name);
        if (type != nullptr)
        {
            const bool isScriptType = monoBehaviourType != nullptr && type->IsDerivedFrom(monoBehaviourType);
            if (isScriptType == script)
                return type;
        }
    }
    return nullptr;
}

ScriptingObjectPtr NewObjectLoggingException(ScriptingClassPtr klass)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewAndConstruct(klass, &exception);
    if (exception != nullptr)
        LogException(exception, 0, nullptr, true);
    return object;
}

void LogException(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix, bool forward)
{
    ScriptingMethodPtr handler = GetCoreScriptingClasses().debug_CallOverridenDebugHandler;
    if (handler != nullptr)
    {
        ScriptingObjectPtr context = GetManagedWrapperForInstanceID(contextInstanceID);
        ScriptingInvocation invocation(handler);
        invocation.Arguments().AddObject(exception);
        invocation.Arguments().AddObject(context);
        invocation.logException = false;
        ScriptingExceptionPtr nested = nullptr;
        if (invocation.InvokeReturningBool(&nested))
            return;
    }
    LogExceptionNative(exception, contextInstanceID, prefix, forward);
}

void LogExceptionNative(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix, bool forward)
{
    ExceptionInformation info;
    ExtractExceptionInformation(exception, info);
    core::string message(kMemString);
    if (prefix != nullptr)
        message.append(prefix);
    message.append(info.message.c_str());
    LogEntry entry;
    entry.message = message.c_str();
    entry.strippedStacktrace = info.stackTrace.c_str();
    entry.stacktrace = info.rawStackTrace.c_str();
    entry.file = info.file.c_str();
    entry.line = info.line;
    entry.mode = 0x420100;
    entry.instanceID = contextInstanceID;
    entry.forwardToLogCallbacks = forward;
    PostLogEntry(entry);
}
} // namespace Scripting

bool IsDictionaryClass(ScriptingClassPtr klass)
{
    return klass != nullptr && std::strcmp(ScriptingClassGetName(klass), "Dictionary`2") == 0 &&
           ScriptingClassGetImage(klass) == ScriptingGetCorlib();
}

ScriptingMethodPtr ScriptingClassFindMethodNullSafe(ScriptingClassPtr klass, const char* name)
{
    return klass ? ScriptingClassFindMethod(klass, name, -1, 0, nullptr) : nullptr;
}

ScriptingMethodPtr FindScriptingMethod(const char* assemblyFileName, const char* ns, const char* className,
                                       const char* methodName)
{
    ScriptingClassPtr klass = GetScriptingClassFromAssembly(assemblyFileName, ns, className);
    return klass ? ScriptingClassFindMethod(klass, methodName, -1, 0, nullptr) : nullptr;
}

ScriptingMethodPtr ScriptingClassFindMethodInHierarchy(ScriptingClassPtr klass, const char* name, int searchFlags)
{
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        if (ScriptingMethodPtr method =
                ScriptingClassFindMethod(current, name, -1, searchFlags | kScriptingMethodThisClassOnly, nullptr))
            return method;
        if (searchFlags & kScriptingMethodThisClassOnly)
            break;
    }
    return nullptr;
}

ScriptingMethodPtr ScriptingClassFindMethodBelow(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stop)
{
    for (ScriptingClassPtr current = klass; current != nullptr && current != stop;
         current = ScriptingClassGetParent(current))
        if (ScriptingMethodPtr method = ScriptingClassFindMethod(current, name, -1, kScriptingMethodThisClassOnly, nullptr))
            return method;
    return nullptr;
}

ScriptingClassPtr ScriptingClassFirstNonGenericAncestor(ScriptingClassPtr klass, ScriptingClassPtr stop)
{
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
        if (current == stop || !ScriptingClassIsGeneric(current))
            return current;
    return nullptr;
}
