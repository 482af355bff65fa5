#pragma once
// Bridge between engine objects and their managed wrappers, the method-lookup
// helpers native code uses, and the one path by which managed exceptions reach
// the engine log (LogException).
//
// Main thread, except ConnectManagedWrapper and GetManagedWrapperForInstanceID
// with kThreadSafeWrapperLookup, which loading threads may call (they run under
// the object-creation lock).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

class Object;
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
// Null does nothing; an exception is logged without context.
void RunDefaultConstructor(ScriptingObjectPtr object);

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
// Managed log handler first (Debug.CallOverridenDebugHandler); otherwise an
// exception entry (mode 0x420100) with the managed stack text.
void LogException(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix, bool forward);
void LogExceptionNative(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix, bool forward);

// Installs the wrapper hooks of the object model (strong handle per wrapper;
// native pointer zeroed when the object lets its wrapper go). Idempotent.
void InstallManagedWrapperHooks();
} // namespace Scripting

bool IsDictionaryClass(ScriptingClassPtr klass);
ScriptingMethodPtr ScriptingClassFindMethodNullSafe(ScriptingClassPtr klass, const char* name);
ScriptingMethodPtr FindScriptingMethod(const char* assemblyFileName, const char* ns, const char* className,
                                       const char* methodName);
ScriptingMethodPtr ScriptingClassFindMethodInHierarchy(ScriptingClassPtr klass, const char* name, int searchFlags);
ScriptingMethodPtr ScriptingClassFindMethodBelow(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stop);
ScriptingClassPtr ScriptingClassFirstNonGenericAncestor(ScriptingClassPtr klass, ScriptingClassPtr stop);
