/*
 * Ties engine objects to their managed wrappers and offers the class, method and exception helpers
 * built on that. A wrapper keeps its engine object's address in its cached pointer while the
 * object keeps the wrapper; ConnectManagedWrapper sets both under the object creation lock, and
 * the wrapper service clears the managed side again. Lookups by object or by instance ID meet in
 * GetManagedWrapperForObject, which reuses the cached wrapper or creates one from the native type.
 * Exceptions are offered to the managed debug handler first and written natively if it does not
 * take them.
 */
#include "Runtime/Scripting/Scripting.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Services/ScriptingServices.h"
#include "Runtime/Scripting/AsyncOperation.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Scripting
{
    namespace
    {
        // The object model's way to managed handles: it stores only a number per object and
        // returns it here. The handle is strong, so the wrapper is not collected while the engine
        // object still refers to it.
        class ManagedWrappers : public ScriptingWrapperService
        {
          public:
            int32_t AcquireHandle(ScriptingObjectPtr wrapper) override
            {
                ScriptingGCHandle handle;
                handle.AcquireStrong(wrapper);
                // The object model keeps the handle with the object and gives it back below.
                return static_cast<int32_t>(handle.Detach());
            }
            void ReleaseWrapper(ScriptingObjectPtr wrapper, int32_t handle) override
            {
                // Managed code may hold the wrapper for longer than the engine object lives. With
                // the pointer cleared, GetEngineObjectFromWrapper answers null instead of an
                // address that is no longer valid.
                if (wrapper != nullptr)
                    ScriptingObjectSetCachedPtr(wrapper, nullptr);
                // -1 means that no handle was stored. Any other value is the detached number,
                // adopted again as a strong handle so that it can be freed.
                if (handle != -1)
                    ScriptingGCHandle::Adopt(static_cast<uint32_t>(handle), ScriptingGCHandle::kStrong)
                        .ReleaseAndClear();
            }
        };
        ManagedWrappers s_ManagedWrappers;

        // The incremental collector takes its share of a frame's idle time: slices until the
        // budget is spent or no work is left, the collector's own slice duration kept for the
        // collections it starts by itself.
        class ManagedIdleCollect : public IdleCollectService
        {
          public:
            void CollectFor(uint64_t nanoseconds) override
            {
                // The budget is signed on the other side: a value above INT64_MAX would turn
                // negative in the cast, so UINT64_MAX, for example, becomes INT64_MAX.
                const uint64_t largest = uint64_t(INT64_MAX);
                ScriptingGCCollectIncrementalWithBudget(int64_t(std::min(nanoseconds, largest)));
            }
        };
        ManagedIdleCollect s_ManagedIdleCollect;

        // Holds the object creation lock for a scope, so that the early returns in the functions
        // below release it as well.
        struct ObjectCreationLock
        {
            ObjectCreationLock() { LockObjectCreation(); }
            ~ObjectCreationLock() { UnlockObjectCreation(); }
        };
    } // namespace

    void InstallManagedWrapperHooks()
    {
        ScriptingWrapperService::Set(&s_ManagedWrappers);
        IdleCollectService::Set(&s_ManagedIdleCollect);
    }

    ScriptingObjectPtr CreateManagedWrapperOfClass(ScriptingClassPtr klass, Object* object)
    {
        ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
        if (wrapper == nullptr)
            return nullptr;
        // The wrapper returned need not be the one created above: if the object has been given one
        // in the meantime, that one comes back.
        return ConnectManagedWrapper(wrapper, object);
    }

    ScriptingObjectPtr CreateManagedWrapperOfClassAndConstruct(ScriptingClassPtr klass, Object* object,
                                                               ScriptingExceptionPtr* exceptionOut)
    {
        // Connected before it is constructed, so that the managed constructor can already reach
        // the engine object.
        ScriptingObjectPtr wrapper = CreateManagedWrapperOfClass(klass, object);
        if (wrapper != nullptr)
        {
            ScriptingMethodPtr ctor =
                ScriptingClassFindMethod(klass, ".ctor", 0, kScriptingMethodInstanceOnly, nullptr);
            // A class without a parameterless constructor still gets its wrapper. So does one
            // whose constructor raises: the exception goes to exceptionOut and the wrapper is
            // returned all the same.
            if (ctor != nullptr)
                ScriptingMethodInvoke(ctor, wrapper, nullptr, 0, exceptionOut, false);
        }
        return wrapper;
    }

    // For an object that exists but has not been constructed. An exception from the constructor is
    // logged against contextInstanceID and does not reach the caller; a null object or a class
    // without such a constructor does nothing.
    void RunDefaultConstructor(ScriptingObjectPtr object, int32_t contextInstanceID)
    {
        if (object == nullptr)
            return;
        ScriptingMethodPtr ctor = ScriptingClassFindMethod(ScriptingObjectGetClass(object), ".ctor", 0,
                                                           kScriptingMethodInstanceOnly, nullptr);
        if (ctor == nullptr)
            return;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingMethodInvoke(ctor, object, nullptr, 0, &exception, false);
        if (exception != nullptr)
            LogException(exception, contextInstanceID, nullptr, true);
    }

    ScriptingObjectPtr GetManagedWrapperForObject(Object* object)
    {
        if (object == nullptr)
            return nullptr;
        if (ScriptingObjectPtr cached = object->GetCachedScriptingObject())
            return cached;
        // A script-backed object without an instance gets null: the class found from its native
        // type would not be its script's class.
        if (object->IsScriptBacked())
            return nullptr;
        // Without a script manager, or for a native type with no managed class, there is no
        // wrapper and the result is null.
        ScriptingManager* manager = GetScriptingManagerPtr();
        ScriptingClassPtr klass = manager ? manager->FindClassForNativeType(object->GetType()) : nullptr;
        if (klass == nullptr)
            return nullptr;
        return CreateManagedWrapperOfClass(klass, object);
    }

    ScriptingObjectPtr ConnectManagedWrapper(ScriptingObjectPtr wrapper, Object* object)
    {
        // The check and both assignments form one step under the lock. Two threads can each find
        // no wrapper and create one; the second then finds the first one's here and returns it,
        // and its own stays unconnected.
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

    // 0 stands for no engine object; GetManagedWrapperForInstanceID answers that same 0 with null.
    int32_t GetInstanceIDFromManagedWrapper(ScriptingObjectPtr wrapper)
    {
        Object* object = GetEngineObjectFromWrapper(wrapper);
        return object ? object->GetInstanceID() : 0;
    }

    // A persistent object that is not loaded yet is loaded now (on a loading thread: made
    // ready in the persistent manager's thread-safe way, as object references are).
    ScriptingObjectPtr GetManagedWrapperForInstanceID(int32_t instanceID, int32_t flags)
    {
        if (instanceID == 0)
            return nullptr;
        if ((flags & kThreadSafeWrapperLookup) != 0)
        {
            {
                // Held across the search and the wrapper's creation. ConnectManagedWrapper takes
                // the same lock again on this thread, so the lock has to allow nested use.
                ObjectCreationLock lock;
                if (Object* live = FindObjectByInstanceID(instanceID))
                    return GetManagedWrapperForObject(live);
            }
            PersistentManager* manager = GetPersistentManagerPtr();
            // Called after the inner block has released the lock, so this function does not hold
            // it while the persistent manager works. Without a manager the null is carried through
            // and the result is null.
            Object* loading = manager != nullptr ? manager->PreallocateObject(instanceID) : nullptr;
            ObjectCreationLock lock;
            return GetManagedWrapperForObject(loading);
        }
        return GetManagedWrapperForObject(DereferenceObjectByInstanceID(instanceID));
    }

    // Climbs from the class towards the managed root object class and takes the first name that is
    // also a native type of the same kind, script or not. Null when the core classes are missing
    // or nothing matches.
    const Kolvi::Type* FindNativeTypeForManagedClass(ScriptingClassPtr klass)
    {
        const CoreScriptingClasses& core = GetCoreScriptingClasses();
        if (core.object == nullptr)
            return nullptr;
        const Kolvi::Type* monoBehaviourType = Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_MonoBehaviour);
        // Whether the class is a script decides which native types are accepted below, because a
        // script may share its name with an unrelated engine type.
        const bool script = (core.monoBehaviour && ScriptingClassIsSubclassOf(klass, core.monoBehaviour)) ||
                            (core.scriptableObject && ScriptingClassIsSubclassOf(klass, core.scriptableObject));
        for (ScriptingClassPtr current = klass; current != nullptr && ScriptingClassIsSubclassOf(current, core.object);
             current = ScriptingClassGetParent(current))
        {
            const char* name = ScriptingClassGetName(current);
            // ScriptableObject is looked up under the native name MonoBehaviour. The namespace is
            // checked too, so a class of that name elsewhere keeps its own name.
            if (std::strcmp(name, "ScriptableObject") == 0 &&
                std::strcmp(ScriptingClassGetNamespace(current), "KolviEngine") == 0)
                name = "MonoBehaviour";
            const Kolvi::Type* type = Kolvi::Type::FindTypeByName(name);
            if (type != nullptr)
            {
                // Take a script class named Camera, with a native type of that name: the native
                // type is no script type, so it is refused, and the climb goes on until it reaches
                // MonoBehaviour.
                const bool isScriptType = monoBehaviourType != nullptr && type->IsDerivedFrom(monoBehaviourType);
                if (isScriptType == script)
                    return type;
            }
        }
        return nullptr;
    }

    // The exception is logged here and not handed on, so the caller sees only the object that the
    // construction returned.
    ScriptingObjectPtr NewObjectLoggingException(ScriptingClassPtr klass)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr object = ScriptingObjectNewAndConstruct(klass, &exception);
        if (exception != nullptr)
            LogException(exception, 0, nullptr, true);
        return object;
    }

    // Returns the object the record refers to, creating it at the first call or after the record
    // has stopped resolving.
    ScriptingObjectPtr GetOrCreateCachedManagedObject(ScriptingGCHandle& record, ScriptingClassPtr klass)
    {
        if (ScriptingObjectPtr live = record.Resolve())
            return live;
        // A record that no longer resolves may still hold a handle, which is given back before a
        // new one is stored.
        record.ReleaseAndClear();
        ScriptingObjectPtr object = ScriptingObjectNewIfClass(klass);
        // The record stays empty after a failure, so the next call tries again.
        if (object == nullptr)
            return nullptr;
        record.AcquireStrong(object);
        // The object keeps the address of the record itself, so the record must not move or go
        // away while the object can still be used.
        ScriptingObjectSetCachedPtr(object, &record);
        return object;
    }

    void LogException(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix, bool forward)
    {
        // A handler that raises is answered by the native formatting below, through the slot:
        // logging its exception through this function would offer it to the same handler
        // again, and again for every exception that one raises. Both exceptions are written
        // natively instead, the handler's first.
        if (GetCoreScriptingClasses().debug_CallOverridenDebugHandler != nullptr)
        {
            ScriptingExceptionPtr nested = nullptr;
            // True means that the handler dealt with the exception and nothing is written
            // natively. False with an empty `nested` falls through to a single native entry, false
            // with an exception to two.
            if (InvokeDebugCallOverridenDebugHandler(exception, GetManagedWrapperForInstanceID(contextInstanceID),
                                                     &nested))
                return;
            if (nested != nullptr)
                LogExceptionNative(nested, contextInstanceID, prefix, forward);
        }
        LogExceptionNative(exception, contextInstanceID, prefix, forward);
    }

    void LogExceptionNative(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix,
                            bool forward)
    {
        // `info` and `message` own the texts the entry is filled from, so both stay in scope until
        // PostLogEntry has returned.
        ExceptionInformation info;
        ExtractExceptionInformation(exception, info);
        core::string message(kMemString);
        // The prefix is joined on without a separator: "Load: " and "no file" give "Load: no
        // file", so the caller supplies any space or colon.
        if (prefix != nullptr)
            message.append(prefix);
        message.append(info.message.c_str());
        LogEntry entry;
        entry.message = message.c_str();
        if (exception != nullptr)
            entry.exceptionClassName = ScriptingClassGetName(ScriptingObjectGetClass(exception));
        entry.strippedStacktrace = info.stackTrace.c_str();
        entry.stacktrace = info.rawStackTrace.c_str();
        entry.file = info.file.c_str();
        entry.line = info.line;
        entry.mode = 0x420100;
        entry.instanceID = contextInstanceID;
        entry.forwardToLogCallbacks = forward;
        PostLogEntry(entry);
    }

    namespace
    {
        // Not a persistent class: a pseudo type number beside int, bool and float.
        constexpr int32_t kPersistentTypeID_ManagedObject = 100003;
    } // namespace

    const Kolvi::Type* GetManagedObjectMessageDataType()
    {
        // Message identifiers ask for it during static initialisation.
        static Kolvi::Type* s_Type = []
        {
            static Kolvi::Type type;
            RegisterNonObjectType(&type, kPersistentTypeID_ManagedObject, "MonoObject");
            return &type;
        }();
        return s_Type;
    }

    // Takes over the caller's reference to the operation. On success the managed object and the
    // operation point at each other; a null class falls back to the core asyncOperation class.
    ScriptingObjectPtr WrapAsyncOperation(AsyncOperation* operation, ScriptingClassPtr klass)
    {
        if (operation == nullptr)
            return nullptr;
        if (klass == nullptr)
            klass = GetCoreScriptingClasses().asyncOperation;
        ScriptingObjectPtr managed = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
        if (managed == nullptr)
        {
            // With no managed object to own it, the reference is given up here, so the caller must
            // not use or release the operation after a null result.
            operation->Release();
            return nullptr;
        }
        ScriptingObjectSetCachedPtr(managed, operation);
        operation->SetManagedObject(managed);
        return managed;
    }
} // namespace Scripting

// The name alone would also match a class of the same name in another assembly, so the image must
// be the core library's. The "`2" is part of the metadata name of a generic class with two type
// parameters.
bool IsDictionaryClass(ScriptingClassPtr klass)
{
    return klass != nullptr && std::strcmp(ScriptingClassGetName(klass), "Dictionary`2") == 0 &&
           ScriptingClassGetImage(klass) == ScriptingGetCorlib();
}

// The count of -1 accepts any number of parameters, so for an overloaded name the caller does not
// choose which overload it gets.
ScriptingMethodPtr ScriptingClassFindMethodNullSafe(ScriptingClassPtr klass, const char* name)
{
    return klass ? ScriptingClassFindMethod(klass, name, -1, kScriptingMethodAny, nullptr) : nullptr;
}

// A class that cannot be found gives a null method, the same answer as a missing method.
ScriptingMethodPtr FindScriptingMethod(const char* assemblyFileName, const char* ns, const char* className,
                                       const char* methodName)
{
    ScriptingClassPtr klass = GetScriptingClassFromAssembly(assemblyFileName, ns, className);
    return klass ? ScriptingClassFindMethod(klass, methodName, -1, kScriptingMethodAny, nullptr) : nullptr;
}

// Asks one class at a time from the most derived upwards, so that an override is found before the
// method it replaces.
ScriptingMethodPtr ScriptingClassFindMethodInHierarchy(ScriptingClassPtr klass, const char* name, int searchFlags)
{
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        if (ScriptingMethodPtr method =
                ScriptingClassFindMethod(current, name, -1, searchFlags | kScriptingMethodThisClassOnly, nullptr))
            return method;
        // The flag is added to each step's search above; only when the caller passed it too does
        // the climb end after the first class.
        if (searchFlags & kScriptingMethodThisClassOnly)
            break;
    }
    return nullptr;
}

// `stop` itself is not searched: for A derived from B derived from C, with C as the stop, only A
// and B are asked. A method that only C declares therefore gives null, and a null stop searches up
// to the root.
ScriptingMethodPtr ScriptingClassFindMethodBelow(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stop)
{
    for (ScriptingClassPtr current = klass; current != nullptr && current != stop;
         current = ScriptingClassGetParent(current))
        if (ScriptingMethodPtr method =
                ScriptingClassFindMethod(current, name, -1, kScriptingMethodThisClassOnly, nullptr))
            return method;
    return nullptr;
}

// A non-generic class is its own answer. `stop` ends the climb even when it is generic, so the
// result never lies above it if it is among the ancestors; a null class gives null.
ScriptingClassPtr ScriptingClassFirstNonGenericAncestor(ScriptingClassPtr klass, ScriptingClassPtr stop)
{
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
        if (current == stop || !ScriptingClassIsGeneric(current))
            return current;
    return nullptr;
}
