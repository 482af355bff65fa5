/*
 * Resolves managed classes and methods by name and keeps the resulting handles in tables that are
 * filled and emptied as a whole. Names under mscorlib.dll go straight to the core library, while
 * other assemblies are searched through the script manager. The lookups with OrLogError in their
 * name wrap the same search and still return null on failure, so callers have to test the result.
 * RebuildScriptingClasses and ClearScriptingClasses drive the tables, and both run callbacks from
 * two process-wide lists that RegisterScriptingClassesCallbacks fills.
 */
#include "Runtime/Scripting/CommonScriptingClasses.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    const char kSourceFile[] = "Runtime/Scripting/CommonScriptingClasses";

    // The format needs exactly three %s when d is left out and exactly four when it is given,
    // because d alone decides which snprintf call runs. Text beyond 2047 characters is cut off.
    void LogLookupError(const char* format, const char* a, const char* b, const char* c, const char* d = nullptr)
    {
        char buffer[2048];
        if (d != nullptr)
            std::snprintf(buffer, sizeof(buffer), format, a, b, c, d);
        else
            std::snprintf(buffer, sizeof(buffer), format, a, b, c);
        LogEntry entry;
        entry.message = buffer;
        entry.file = kSourceFile;
        entry.line = 0;
        entry.mode = LogTypeToMode(kLogTypeError);
        PostLogEntry(entry);
    }

    // The list is constructed on the first call, so code in another file can register during
    // static initialization without depending on the order in which files are initialized.
    CallbackArrayWithArg<int>& RebuildList()
    {
        static CallbackArrayWithArg<int> s_List;
        return s_List;
    }
    CallbackArray& ClearList()
    {
        static CallbackArray s_List;
        return s_List;
    }
} // namespace

CommonScriptingClasses* GetCommonScriptingClasses()
{
    // The returned address points into the manager, so it must not be kept past the manager's
    // lifetime.
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

ScriptingClassPtr GetScriptingClassFromAssembly(const char* assemblyFileName, const char* ns, const char* name)
{
    // The comparison is exact, including case and the extension. This branch needs no script
    // manager, so core library classes can be found before one exists.
    if (std::strcmp(assemblyFileName, "mscorlib.dll") == 0)
        return ScriptingClassFromName(ScriptingGetCorlib(), ns, name);
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? manager->FindClassInAssembly(assemblyFileName, ns, name) : nullptr;
}

ScriptingClassPtr LookupScriptingClass(const char* assemblyFileName, const char* ns, const char* name)
{
    // A name without a slash is a top-level class and needs no copy.
    if (std::strchr(name, '/') == nullptr)
        return GetScriptingClassFromAssembly(assemblyFileName, ns, name);

    // The walk cuts the name into segments by overwriting slashes with terminators, so it works on
    // a private copy. The extra byte holds the final terminator.
    const size_t length = std::strlen(name);
    char* path = static_cast<char*>(KOLVI_MALLOC(kMemTempAlloc, length + 1));
    std::memcpy(path, name, length + 1);
    char* segment = path;
    char* slash = std::strchr(segment, '/');
    *slash = '\0';
    // The namespace applies to the outermost class alone. For "Outer/Inner/Leaf" this line finds
    // Outer, then the loop looks for Inner among Outer's nested classes and for Leaf among
    // Inner's.
    ScriptingClassPtr current = GetScriptingClassFromAssembly(assemblyFileName, ns, segment);
    segment = slash + 1;
    std::vector<ScriptingClassPtr> nested;
    // A name such as "Outer/" leaves an empty segment here, so the loop is not entered and the
    // result is Outer itself.
    while (current != nullptr && *segment != '\0')
    {
        slash = std::strchr(segment, '/');
        if (slash != nullptr)
            *slash = '\0';
        // The vector is reused from level to level, and clearing it keeps the classes of the
        // previous level out of this search.
        nested.clear();
        ScriptingClassGetNestedTypes(current, nested);
        ScriptingClassPtr found = nullptr;
        for (ScriptingClassPtr candidate : nested)
            if (std::strcmp(ScriptingClassGetName(candidate), segment) == 0)
            {
                found = candidate;
                break;
            }
        // With no match this becomes null, which ends the walk and makes the whole lookup fail
        // instead of returning the enclosing class.
        current = found;
        if (slash == nullptr)
            break;
        // A trailing slash is tolerated at this depth too: "Outer/Inner/" stops below with Inner
        // as the result, while "Outer/Inner//Leaf" gives null.
        segment = slash + 1;
        // An empty segment in the middle matches no nested class.
        if (*segment == '\0')
            break;
        if (*segment == '/')
        {
            current = nullptr;
            break;
        }
    }
    // The loop leaves only through break or its condition, so the copy is released on success and
    // failure alike. A return added inside the loop would leak it.
    KOLVI_FREE(kMemTempAlloc, path);
    return current;
}

ScriptingClassPtr LookupScriptingClassOrLogError(const char* assemblyFileName, const char* ns, const char* name)
{
    ScriptingClassPtr klass = LookupScriptingClass(assemblyFileName, ns, name);
    if (klass == nullptr)
        LogLookupError("Unable to find type [%s]%s.%s", assemblyFileName, ns, name);
    return klass;
}

ScriptingMethodPtr LookupScriptingMethod(const char* assemblyFileName, const char* ns, const char* className,
                                         const char* methodName)
{
    ScriptingClassPtr klass = LookupScriptingClass(assemblyFileName, ns, className);
    // A missing class and a missing method both give null, and the caller cannot tell them apart.
    return klass ? ScriptingClassFindMethodByName(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr LookupScriptingMethodOrLogError(const char* assemblyFileName, const char* ns, const char* className,
                                                   const char* methodName)
{
    ScriptingMethodPtr method = LookupScriptingMethod(assemblyFileName, ns, className, methodName);
    if (method == nullptr)
        LogLookupError("Unable to find method %s in [%s]%s.%s", methodName, assemblyFileName, ns, className);
    return method;
}

ScriptingClassPtr LookupCorlibClassOrLogError(const char* ns, const char* name)
{
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingGetCorlib(), ns, name);
    if (klass == nullptr)
    {
        // This message has two names while LogLookupError takes at least three, so it is formatted
        // and posted here.
        char buffer[1024];
        std::snprintf(buffer, sizeof(buffer), "Unable to find corlib type %s.%s", ns, name);
        LogEntry entry;
        entry.message = buffer;
        entry.file = kSourceFile;
        entry.mode = LogTypeToMode(kLogTypeError);
        PostLogEntry(entry);
    }
    return klass;
}

ScriptingMethodPtr LookupCorlibMethodOrLogError(const char* ns, const char* className, const char* methodName)
{
    // The class is looked up without logging, so a missing class produces a single message, the
    // one about the method.
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingGetCorlib(), ns, className);
    ScriptingMethodPtr method = klass ? ScriptingClassFindMethodByName(klass, methodName, -1) : nullptr;
    if (method == nullptr)
        LogLookupError("Unable to find method %s in corlib %s.%s", methodName, ns, className);
    return method;
}

// Fills the fields in place and carries on after a failed lookup, so one missing class costs its
// own slot and whatever is derived from it. The image field is left for the caller to set.
void CommonScriptingClasses::Build(CommonScriptingClasses& r)
{
    r.iEnumerator = LookupCorlibClassOrLogError("System.Collections", "IEnumerator");
    r.systemObject = LookupCorlibClassOrLogError("System", "Object");
    r.systemType = LookupCorlibClassOrLogError("System", "Type");
    r.valueType = LookupCorlibClassOrLogError("System", "ValueType");
    r.attribute = LookupCorlibClassOrLogError("System", "Attribute");
    r.string = LookupCorlibClassOrLogError("System", "String");
    r.int32 = LookupCorlibClassOrLogError("System", "Int32");
    r.floatSingle = LookupCorlibClassOrLogError("System", "Single");
    r.floatDouble = LookupCorlibClassOrLogError("System", "Double");
    r.sByte = LookupCorlibClassOrLogError("System", "SByte");
    r.byte = LookupCorlibClassOrLogError("System", "Byte");
    r.charClass = LookupCorlibClassOrLogError("System", "Char");
    r.intPtr = LookupCorlibClassOrLogError("System", "IntPtr");
    r.uInt16 = LookupCorlibClassOrLogError("System", "UInt16");
    r.uInt32 = LookupCorlibClassOrLogError("System", "UInt32");
    r.uInt64 = LookupCorlibClassOrLogError("System", "UInt64");
    r.int16 = LookupCorlibClassOrLogError("System", "Int16");
    r.int64 = LookupCorlibClassOrLogError("System", "Int64");
    r.boolean = LookupCorlibClassOrLogError("System", "Boolean");
    r.multicastDelegate = LookupCorlibClassOrLogError("System", "MulticastDelegate");
    r.attributeUsageAttribute = LookupCorlibClassOrLogError("System", "AttributeUsageAttribute");
    r.hashtable = LookupCorlibClassOrLogError("System.Collections", "Hashtable");
    r.arrayList = LookupCorlibClassOrLogError("System.Collections", "ArrayList");
    r.iList = LookupCorlibClassOrLogError("System.Collections", "IList");
    r.iDictionary = LookupCorlibClassOrLogError("System.Collections", "IDictionary");
    r.dateTime = LookupCorlibClassOrLogError("System", "DateTime");
    r.fixedBufferAttribute = LookupCorlibClassOrLogError("System.Runtime.CompilerServices", "FixedBufferAttribute");
    // Methods are searched by class name and do not use the class fields filled above. The
    // IDisposable class itself is not stored, just its Dispose method.
    r.iEnumeratorMoveNext = LookupCorlibMethodOrLogError("System.Collections", "IEnumerator", "MoveNext");
    r.iEnumeratorGetCurrent = LookupCorlibMethodOrLogError("System.Collections", "IEnumerator", "get_Current");
    r.iDisposableDispose = LookupCorlibMethodOrLogError("System", "IDisposable", "Dispose");
    r.enumClass = LookupCorlibClassOrLogError("System", "Enum");
    // Derived from floatSingle, so it must come after that field is set. If System.Single was not
    // found, the array class stays null too.
    r.floatSingleArray = r.floatSingle ? ScriptingClassGetArrayClass(r.floatSingle, 1) : nullptr;
}

// Either pointer may be null to register just the other. Nothing is run here: a builder first runs
// at the next rebuild, and a clear function at the next clear.
void RegisterScriptingClassesCallbacks(ScriptingClassesBuilder builder, ScriptingClassesClear clear)
{
    if (builder != nullptr && !RebuildList().IsRegistered(builder))
        RebuildList().Register(builder);
    if (clear != nullptr && !ClearList().IsRegistered(clear))
        ClearList().Register(clear);
}

void RebuildScriptingClasses(CommonScriptingClasses& record, int argument)
{
    // Builders run before the core classes are read below, so handles that a builder puts there
    // are already visible to this pass. The argument goes to the builders and nowhere else.
    RebuildList().Invoke(argument);
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    record.kolviEngineImage = core.object ? ScriptingClassGetImage(core.object) : nullptr;
    CommonScriptingClasses::Build(record);
    // Proxies are looked up last, when the image and the common classes are already in place.
    Scripting::LookUpAllManagedProxies(Scripting::GetManagedProxyRegistry());
}

void ClearScriptingClasses(CommonScriptingClasses& record)
{
    Scripting::ClearAllManagedProxies(Scripting::GetManagedProxyRegistry());
    ManagedAttributeManager::ClearCaches();
    // Other per-class caches (the lazy script method cache, ...) hook in here.
    GlobalCallbacks::Get().clearManagedClassCaches.Invoke();
    // The record is wiped after the callbacks, so a clear function can still read the old handles
    // from it.
    ClearList().Invoke();
    // Zeroing the bytes suits a record of plain handles. A member that owns memory or has a
    // constructor would need different treatment here.
    std::memset(&record, 0, sizeof(record));
}
