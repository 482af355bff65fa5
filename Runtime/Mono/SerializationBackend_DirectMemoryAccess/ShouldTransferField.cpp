/*
 * Decides which managed fields get a command and which classes count as serializable.
 * ShouldTransferField first applies the tests that rule a field out, then looks for a reason to
 * accept it: public access, an attribute on the declaring class or one on the field. A field
 * nested too deeply is refused with a warning that lists the enclosing fields, found by following
 * the parent pointers of the field records.
 */
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandEmitter.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Threads/Thread.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    enum
    {
        kSerializationDepthLimit = 8,
    };

    // Field attribute bits of the runtime.
    enum : uint32_t
    {
        kFieldAccessMask = 0x7,
        kFieldPublic = 0x6,
        kFieldStatic = 0x10,
        kFieldInitOnly = 0x20,
        kFieldNotSerialized = 0x80,
    };

    void ReportDepthLimit(const SerializationEmissionContext& context, const SerializationFieldInfo& info)
    {
        // The flag is set before the message is built, and a null flag silences the report; the
        // caller refuses the field in either case.
        if (context.depthReported == nullptr || *context.depthReported)
            return;
        *context.depthReported = true;
        char path[1024];
        FormatSerializedFieldPath(info, path, sizeof(path));
        std::string hierarchy;
        int number = info.depth;
        for (const SerializationFieldInfo* record = &info; record != nullptr; record = record->parent, --number)
        {
            char line[1100];
            char recordPath[1024];
            FormatSerializedFieldPath(*record, recordPath, sizeof(recordPath));
            std::snprintf(line, sizeof(line), "%i: %s\n", number, recordPath);
            hierarchy += line;
        }
        // The path takes at most 1023 characters, so the extra 4096 hold it and the fixed text
        // without cutting the hierarchy short.
        std::string message(4096 + hierarchy.size(), '\0');
        int length = std::snprintf(message.data(), message.size(),
                                   "Serialization depth limit %i exceeded at '%s'. There may be an object composition "
                                   "cycle in one or more of your serialized classes.\n\nSerialization hierarchy:\n%s",
                                   kSerializationDepthLimit - 1, path, hierarchy.c_str());
        message.resize(length > 0 ? size_t(length) : 0);
        int32_t contextID = 0;
        if (Thread::CurrentThreadIsMainThread())
            if (MonoManager* manager = GetMonoManagerPtr())
                if (MonoScript* script = FindMonoScriptForClass(manager->GetScriptIDs(), info.declaringClass))
                    contextID = script->GetInstanceID();
        DebugStringToFile(message.c_str(), "ShouldTransferField", 128, kLogMessageFlagScriptingWarning, contextID);
    }
} // namespace

// Text that does not fit is cut and still terminated. Without a declaring class the result is
// ".field".
void FormatSerializedFieldPath(const SerializationFieldInfo& info, char* out, size_t size)
{
    ScriptingClassPtr declaring = info.declaringClass;
    const char* ns = declaring ? ScriptingClassGetNamespace(declaring) : "";
    const char* cls = declaring ? ScriptingClassGetName(declaring) : "";
    const char* name = info.name ? info.name : "";
    if (ns != nullptr && ns[0] != '\0')
        std::snprintf(out, size, "%s::%s.%s", ns, cls, name);
    else
        std::snprintf(out, size, "%s.%s", cls, name);
}

bool IsSerializableClass(ScriptingClassPtr klass, SerializableClassMode mode)
{
    if (klass == nullptr)
        return false;
    const uint32_t flags = ScriptingClassGetFlags(klass);
    if (flags & 0x2000)
    {
        // A nested object is stored as the field's own class, which must therefore be
        // instantiable. A managed reference may be declared as an abstract class or an interface,
        // and an interface passes even without the 0x2000 bit.
        if (mode == kSerializableNested && (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass)))
            return false;
    }
    else if (mode != kSerializableManagedReference || !ScriptingClassIsInterface(klass))
        return false;
    if (ScriptingClassGetImage(klass) == ScriptingGetCorlib())
        return false;
    MonoManager* manager = GetMonoManagerPtr();
    // Classes from assemblies the manager does not index are refused, and so is every class while
    // there is no manager.
    return manager != nullptr && manager->GetAssemblyIndexFromImage(ScriptingClassGetImage(klass)) != -1;
}

bool ShouldTransferField(const SerializationEmissionContext& context, SerializationFieldInfo& info)
{
    // Reset before any test, so a reused record does not carry over the flags of an earlier field.
    info.metaFlags = 0;
    if (info.fieldAttributes & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized))
        return false;
    if (IsDictionaryClass(info.valueClass))
        return false;
    const CoreScriptingClasses& core = *context.core;
    if (info.typeCode == kFieldTypeClass)
    {
        const CommonScriptingClasses* common = GetCommonScriptingClasses();
        if (common != nullptr && common->multicastDelegate != nullptr &&
            ScriptingClassIsSubclassOf(info.valueClass, common->multicastDelegate))
            return false;
        // A class Node with a field of type Node is refused here, as it would nest in itself;
        // classes derived from core.object are exempt. A Node[] field has another type code and is
        // bounded by the depth test below.
        if (info.valueClass == info.declaringClass && !ScriptingClassIsSubclassOf(info.valueClass, core.object))
            return false;
    }
    // With the limit at 8, a class, array or list field passes this test at depth 7 and is refused
    // at depth 8, hence the 7 in the message.
    if (info.depth >= kSerializationDepthLimit &&
        (info.typeCode == kFieldTypeClass || info.typeCode == kFieldTypeSzArray ||
         ScriptingClassIsGenericList(info.valueClass)))
    {
        ReportDepthLimit(context, info);
        return false;
    }
    if (info.name == nullptr || std::strchr(info.name, '.') != nullptr)
        return false;
    // The access bits form a number, not separate flags, so they are masked and compared: testing
    // for any bit of 0x6 would also accept the values 2 and 4.
    if ((info.fieldAttributes & kFieldAccessMask) == kFieldPublic)
        return true;
    // The attribute is looked up on the class that declares the field, so one on a derived class
    // does not open up the private fields of its base.
    if (core.serializePrivateVariables != nullptr &&
        ScriptingClassHasAttribute(info.declaringClass, core.serializePrivateVariables))
        return true;
    // What remains is non-public and needs an attribute of its own; an attribute class that is
    // null counts as absent.
    return (core.serializeField != nullptr && ScriptingFieldHasAttribute(info.field, core.serializeField)) ||
           (core.serializeReference != nullptr && ScriptingFieldHasAttribute(info.field, core.serializeReference));
}
