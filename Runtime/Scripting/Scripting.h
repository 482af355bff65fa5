#pragma once
// Bridge between engine objects and their managed wrappers, the method-lookup
// helpers native code uses, and the one path by which managed exceptions reach
// the engine log (LogException).
//
// Main thread, except ConnectManagedWrapper and GetManagedWrapperForInstanceID
// with kThreadSafeWrapperLookup, which loading threads may call (they run under
// the object-creation lock).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

class AsyncOperation;
class Object;
class ScriptingGCHandle;
namespace Kolvi
{
    class Type;
}

namespace Scripting
{
    enum
    {
        kThreadSafeWrapperLookup = 0x800000
    };

    ScriptingObjectPtr CreateManagedWrapperOfClass(ScriptingClassPtr klass, Object* object);
    ScriptingObjectPtr CreateManagedWrapperOfClassAndConstruct(ScriptingClassPtr klass, Object* object,
                                                               ScriptingExceptionPtr* exceptionOut);
    // Null does nothing; an exception is logged with the context object's instance ID (0:
    // none).
    void RunDefaultConstructor(ScriptingObjectPtr object, int32_t contextInstanceID = 0);

    // The cached wrapper, or a new one for objects that are not script-backed.
    ScriptingObjectPtr GetManagedWrapperForObject(Object* object);
    // Under the object-creation lock: the object's live wrapper when it has one,
    // else `wrapper` connected to it.
    ScriptingObjectPtr ConnectManagedWrapper(ScriptingObjectPtr wrapper, Object* object);
    int32_t GetInstanceIDFromManagedWrapper(ScriptingObjectPtr wrapper);
    ScriptingObjectPtr GetManagedWrapperForInstanceID(int32_t instanceID, int32_t flags = 0);
    // The engine object behind a wrapper (null for a destroyed or null wrapper).
    Object* GetEngineObjectFromWrapper(ScriptingObjectPtr wrapper);
    const Kolvi::Type* FindNativeTypeForManagedClass(ScriptingClassPtr klass);
    ScriptingObjectPtr NewObjectLoggingException(ScriptingClassPtr klass);
    // The record's live target; otherwise the record's old handle is released and
    // a new object of the class (no constructor) is held by a strong handle in the
    // record, with the record's address written into the object's first field. The
    // class's first field must be pointer-sized; null class or failed allocation:
    // null, record cleared.
    ScriptingObjectPtr GetOrCreateCachedManagedObject(ScriptingGCHandle& record, ScriptingClassPtr klass);
    // Managed log handler first (Debug.CallOverridenDebugHandler); otherwise an
    // exception entry (mode 0x420100) with the managed stack text. A handler that
    // raises is not asked again: its exception, then the given one, become entries.
    void LogException(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix, bool forward);
    void LogExceptionNative(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix,
                            bool forward);

    // Installs the wrapper hooks of the object model (strong handle per wrapper;
    // native pointer zeroed when the object lets its wrapper go). Idempotent.
    void InstallManagedWrapperHooks();

    // A managed KolviEngine.AsyncOperation (no constructor run) for an engine operation: its
    // pointer field holds the operation, which takes over the caller's reference (the
    // managed finaliser gives it back) and knows the managed object for its completion
    // event. Null for a null operation; without the managed class the caller's reference is
    // dropped and the result is null. `klass` names a class derived from AsyncOperation
    // (ResourceRequest); null means AsyncOperation itself.
    ScriptingObjectPtr WrapAsyncOperation(AsyncOperation* operation, ScriptingClassPtr klass = nullptr);

    // The data type of engine messages that carry a managed object (MessageData's
    // value is then the object). Registered on first use.
    const Kolvi::Type* GetManagedObjectMessageDataType();
} // namespace Scripting

bool IsDictionaryClass(ScriptingClassPtr klass);
ScriptingMethodPtr ScriptingClassFindMethodNullSafe(ScriptingClassPtr klass, const char* name);
ScriptingMethodPtr FindScriptingMethod(const char* assemblyFileName, const char* ns, const char* className,
                                       const char* methodName);
ScriptingMethodPtr ScriptingClassFindMethodInHierarchy(ScriptingClassPtr klass, const char* name, int searchFlags);
ScriptingMethodPtr ScriptingClassFindMethodBelow(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stop);
ScriptingClassPtr ScriptingClassFirstNonGenericAncestor(ScriptingClassPtr klass, ScriptingClassPtr stop);
