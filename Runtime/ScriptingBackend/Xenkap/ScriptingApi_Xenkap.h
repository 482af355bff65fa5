#pragma once
// The engine's wrapper layer over the managed runtime. Native code calls the
// runtime only through these functions; each forwards one runtime operation
// except the string conversion, the method search, invocation, object
// creation and the GC-handle record, which carry decisions of their own.
//
// Threads: any thread the runtime knows (engine threads are attached by the
// thread start hook installed by InstallScriptingThreadHooks; foreign threads
// use ScriptingThreadAttachScope). GC-handle operations are serialised by the
// runtime. Failure: lookups return null; invocation hands managed exceptions
// back through the exception out-parameter, or lets them propagate as the
// runtime's C++ exception when none is given (only managed callers may do so).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Core/Containers/StringFwd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- objects ---------------------------------------------------------------------------
// No constructor runs; null when allocation throws.
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass);
ScriptingObjectPtr ScriptingObjectNewAndConstruct(ScriptingClassPtr klass, ScriptingExceptionPtr* exceptionOut);
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
void* ScriptingObjectUnbox(ScriptingObjectPtr object);
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
ScriptingObjectPtr ScriptingValueBox(ScriptingClassPtr klass, const void* data);

// ---- strings ---------------------------------------------------------------------------
ScriptingStringPtr ScriptingStringNew(const char* utf8);
ScriptingStringPtr ScriptingStringNewLength(const char* utf8, size_t length);
// Null gives an empty string. Up to 499 UTF-16 units convert without a heap block.
core::string ScriptingStringToCoreString(ScriptingStringPtr string);
// Number of heap blocks the conversion has taken so far (tests check the stack path).
uint64_t ScriptingStringConversionHeapBlocks();

// ---- arrays ----------------------------------------------------------------------------
// elementSize is not used: the runtime derives it from the class.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, int elementSize, int64_t length);
ScriptingClassPtr ScriptingClassGetArrayClass(ScriptingClassPtr klass, int rank);
int ScriptingClassArrayElementSize(ScriptingClassPtr klass);
int ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass);
void ScriptingArraySetRef(ScriptingArrayPtr array, int index, ScriptingObjectPtr object);
// The runtime's reference store (write barrier, no owner).
void ScriptingStoreRef(void** cell, ScriptingObjectPtr value);

// ---- classes ---------------------------------------------------------------------------
const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
bool ScriptingClassIsGeneric(ScriptingClassPtr klass);
bool ScriptingClassIsInflated(ScriptingClassPtr klass);
int ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
ScriptingObjectPtr ScriptingClassGetTypeObject(ScriptingClassPtr klass);       // null for null
ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr typeObject); // null for null
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* ns, const char* name);
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr parent);
void ScriptingClassGetFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& out);
void ScriptingClassGetMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& out);
void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& out);
ScriptingMethodPtr ScriptingClassIterateMethods(ScriptingClassPtr klass, void** iterator);
ScriptingFieldPtr ScriptingClassGetField(ScriptingClassPtr klass, const char* name);

// Search flags of ScriptingClassFindMethod.
enum ScriptingMethodSearchFlags : int
{
    kScriptingMethodAny = 0,
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoArguments = 4,
    kScriptingMethodThisClassOnly = 8,
};
// The class's own methods first (name, count (-1 any), argument types when
// count >= 1 and types are given, not an open generic, flags); then, unless
// kScriptingMethodThisClassOnly, the base classes without argument types.
ScriptingMethodPtr ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name, int argumentCount, int flags,
                                            ScriptingTypePtr* argumentTypes);
ScriptingMethodPtr ScriptingClassFindMethodByName(ScriptingClassPtr klass, const char* name, int argumentCount = -1);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr enumClass);
void ScriptingClassSetUserData(ScriptingClassPtr klass, void* data);
void* ScriptingClassGetUserData(ScriptingClassPtr klass);
// Byte offset of the user-data slot in the class record (read once at start).
int ScriptingClassUserDataOffset();
bool ScriptingClassIsGenericList(ScriptingClassPtr klass);
ScriptingFieldPtr ScriptingClassGetListItemsField(ScriptingClassPtr klass);

// ---- methods, fields, types ------------------------------------------------------------
const char* ScriptingMethodGetName(ScriptingMethodPtr method);
int ScriptingMethodGetParamCount(ScriptingMethodPtr method);
ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethodPtr method, int index); // null past the end
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method);
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method);
bool ScriptingMethodIsInstance(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
// The single native-to-managed call. `arguments` holds one pointer per parameter (value
// kinds: the value's address; references: the reference); converting calls take every
// argument as an object and unbox by the parameter types. With exceptionOut the exception
// is stored there and the result is null; without it the exception propagates.
ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, ScriptingObjectPtr object, void** arguments,
                                         int32_t argumentCount, ScriptingExceptionPtr* exceptionOut,
                                         bool convertArguments);

const char* ScriptingFieldGetName(ScriptingFieldPtr field);
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParentClass(ScriptingFieldPtr field);
int ScriptingFieldGetOffset(ScriptingFieldPtr field); // from the object start, header included
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass);

int ScriptingTypeGetTypeEnum(ScriptingTypePtr type);
ScriptingClassPtr ScriptingTypeToClass(ScriptingTypePtr type);
ScriptingClassPtr ScriptingTypeGetElementOrOwnClass(ScriptingTypePtr type);
bool ScriptingTypeIsByRef(ScriptingTypePtr type);
bool ScriptingTypeIsOutParameter(ScriptingTypePtr type);
// Heap block; release with ScriptingFree.
char* ScriptingTypeGetName(ScriptingTypePtr type);
void ScriptingFree(void* block);

namespace Scripting
{
    // "Unsupported enum type '%s' used for field '%s' in class '%s'".
    core::string FormatUnsupportedEnumFieldError(ScriptingFieldPtr field);
} // namespace Scripting

// ---- images, domain, threads, collector -------------------------------------------------
ScriptingImagePtr ScriptingGetCorlib();
int ScriptingImageGetClassCount(ScriptingImagePtr image);
ScriptingClassPtr ScriptingImageGetClass(ScriptingImagePtr image, int index);
const char* ScriptingImageGetName(ScriptingImagePtr image);
ScriptingDomainPtr ScriptingGetDomain();
bool ScriptingThreadIsAttached();
void ScriptingThreadAttach(ScriptingDomainPtr domain);
bool ScriptingGCIsIncremental();
bool ScriptingGCCollectALittle();
int64_t ScriptingGCGetMaxTimeSlice();
void ScriptingGCSetMaxTimeSlice(int64_t nanoseconds);
int64_t ScriptingGCGetHeapSize();
void ScriptingGCCollect();

// ---- custom attributes -------------------------------------------------------------------
ScriptingCustomAttrsPtr ScriptingClassGetCustomAttrs(ScriptingClassPtr klass);
ScriptingCustomAttrsPtr ScriptingMethodGetCustomAttrs(ScriptingMethodPtr method);
ScriptingCustomAttrsPtr ScriptingFieldGetCustomAttrs(ScriptingFieldPtr field);
bool ScriptingCustomAttrsHasAttribute(ScriptingCustomAttrsPtr info, ScriptingClassPtr attributeClass);
ScriptingObjectPtr ScriptingCustomAttrsGetAttribute(ScriptingCustomAttrsPtr info, ScriptingClassPtr attributeClass);
ScriptingArrayPtr ScriptingCustomAttrsConstruct(ScriptingCustomAttrsPtr info);
void ScriptingCustomAttrsFree(ScriptingCustomAttrsPtr info);

// ---- liveness walk -----------------------------------------------------------------------
typedef void (*ScriptingLivenessReport)(void** objects, int32_t count, void* userData);
typedef void (*ScriptingWorldCallback)();
ScriptingLivenessStatePtr ScriptingLivenessBegin(ScriptingClassPtr filter, int maxObjects,
                                                 ScriptingLivenessReport report, void* userData,
                                                 ScriptingWorldCallback onWorldStopped,
                                                 ScriptingWorldCallback onWorldStarted);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessStatePtr state);
void ScriptingLivenessFromStatics(ScriptingLivenessStatePtr state);
void ScriptingLivenessEnd(ScriptingLivenessStatePtr state);

// ---- GC handles --------------------------------------------------------------------------
// The owner of one collector handle: one per engine object with a wrapper, and in caches
// that keep managed objects alive. Move-only; the handle is freed when the owner goes or
// is emptied, so no handle is freed twice or forgotten. With weakness kStrong the owner
// also keeps the target itself (Resolve needs no runtime call).
class ScriptingGCHandle
{
  public:
    enum Weakness : int32_t
    {
        kNone = 0,
        kWeak = 1,
        kStrong = 2
    };
    static constexpr uint64_t kInvalid = ~uint64_t(0);

    ScriptingGCHandle() = default;
    ~ScriptingGCHandle() { ReleaseAndClear(); }
    ScriptingGCHandle(ScriptingGCHandle&& other) noexcept;
    ScriptingGCHandle& operator=(ScriptingGCHandle&& other) noexcept;
    ScriptingGCHandle(const ScriptingGCHandle&) = delete;
    ScriptingGCHandle& operator=(const ScriptingGCHandle&) = delete;

    // Frees what the owner held, then holds a new handle on `object` (null: nothing, with
    // the weakness kept); weak handles do not keep the target in the owner.
    void Acquire(ScriptingObjectPtr object, int32_t weakness);
    void AcquireStrong(ScriptingObjectPtr object) { Acquire(object, kStrong); }
    void AcquireWeak(ScriptingObjectPtr object) { Acquire(object, kWeak); }
    ScriptingObjectPtr Resolve() const;
    bool HasTarget() const { return Resolve() != nullptr; }
    // Frees the handle (unless there is none); then weakness kNone and no handle.
    void ReleaseAndClear();

    uint64_t GetHandle() const { return m_Handle; }
    int32_t GetWeakness() const { return m_Weakness; }

    // Hands the raw handle to a holder outside any owner (the owner empties), and takes one
    // back: for handles stored where an owner cannot live (the object model's wrapper
    // handle, an atomic word shared with the finaliser thread).
    uint64_t Detach();
    static ScriptingGCHandle Adopt(uint64_t handle, int32_t weakness);
    static ScriptingObjectPtr GetTarget(uint64_t handle);

  private:
    uint64_t m_Handle = kInvalid;
    int32_t m_Weakness = kNone;
    ScriptingObjectPtr m_Object = nullptr;
};

// A managed reference kept in native memory for the length of a call.
class ScriptingReferenceWrapper
{
  public:
    ScriptingReferenceWrapper() = default;
    explicit ScriptingReferenceWrapper(ScriptingObjectPtr object) { Store(object); }
    void Store(ScriptingObjectPtr object) { ScriptingStoreRef(&m_Object, object); }
    void SetFromRaw(ScriptingObjectPtr object) { Store(object); }
    ScriptingObjectPtr Load() const { return m_Object; }

  private:
    void* m_Object = nullptr;
};
core::string ScriptingStringRefToCoreString(const ScriptingReferenceWrapper& holder);

namespace Scripting
{
    // Throws the exception into the managed caller; does not return. Only bindings
    // (called from managed code) may use it.
    [[noreturn]] void RaiseManagedException(ScriptingExceptionPtr exception);
    ScriptingExceptionPtr CreateExceptionByName(ScriptingImagePtr image, const char* ns, const char* name,
                                                const char* message);
    ScriptingExceptionPtr CreateArgumentNullExceptionObject(const char* parameterName);
    // The runtime's current managed frames, innermost first (the managed stack-trace
    // utility reads the same frames).
    core::string GetRuntimeStackTraceText();
} // namespace Scripting

// ---- start-up (script manager only) --------------------------------------------------------
namespace ScriptingRuntime
{
    void SetIntOption(const char* name, int32_t value);
    void SetCommandLine(int argc, const char* const* argv);
    void SetDirs(const char* assemblyDir, const char* configDir);
    void SetAppConfig(const char* text);
    bool Init(const char* rootDomainName, const char* runtimeVersion);
    bool IsInitialized();
    void Shutdown();
    ScriptingAssemblyPtr OpenAssembly(const char* fileName);
    ScriptingImagePtr AssemblyGetImage(ScriptingAssemblyPtr assembly);
    // The collection events the installed profiler hears around every full collection.
    enum GcEvent
    {
        kGcEventStart = 6,
        kGcEventEnd = 9
    };
    // A runtime profiler whose onGcEvent would hear kGcEventStart and kGcEventEnd around
    // every full collection, and the mask of events it profiles (kProfiledEventsGC on each
    // domain load). This player installs no runtime profiler: both do nothing.
    void InstallProfiler(void* userData, void (*onGcEvent)(void*, int32_t));
    enum ProfiledEvents
    {
        kProfiledEventsGC = 256
    };
    void SetProfiledEvents(int32_t events);
    // `signature`: the ABI text of the function (InternalCallRegistration.h), kept.
    void AddInternalCall(const char* name, const void* function, const char* signature);
    const void* ResolveInternalCall(const char* name);
    // Null when nothing answers the name or its registration gave no signature.
    const char* InternalCallSignature(const char* name);
    // The internal calls the linked managed images declare: *iter null first, null at the end.
    const char* IterateDeclaredInternalCalls(void** iter, const char** signature);
} // namespace ScriptingRuntime

// Attaches every engine thread to the collector when it starts and detaches it
// when it ends. Idempotent.
void InstallScriptingThreadHooks();
