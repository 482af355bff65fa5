/*
 * Puts the engine's scripting interface on top of the embedded runtime's xk_ functions. Many
 * functions forward directly; the others add what the engine side relies on, such as answers for
 * null handles, UTF-8 conversion, method lookup through base classes and reference stores through
 * the collector's write barrier. Handles wrapped in ScriptingGCHandle have one owner, which frees
 * them, while type names and stack traces come as blocks to be returned to the runtime. The thread
 * hooks keep engine threads attached to the runtime while they run managed code.
 */
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingMessageInvoke_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingTls_Xenkap.h"
#include "Runtime/Threads/Thread.h"

#include "xk/embed/xenkap.h"

#include <atomic>
#include <cstdio>
#include <cstring>

// ---- objects ---------------------------------------------------------------------------

ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass)
{
    // Whatever the allocation throws ends here and becomes a null result, so engine callers test
    // the pointer and need no handler of their own.
    try
    {
        return xk_object_new(klass);
    }
    catch (...)
    {
        return nullptr;
    }
}

ScriptingObjectPtr ScriptingObjectNewAndConstruct(ScriptingClassPtr klass, ScriptingExceptionPtr* exceptionOut)
{
    // A null result means that allocation failed, and exceptionOut is then left as the caller set
    // it. When the constructor reports an exception the object is still returned, so a non-null
    // result alone does not prove that construction succeeded.
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object != nullptr)
        xk_object_construct(object, exceptionOut);
    return object;
}

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object)
{
    return xk_object_get_class(object);
}

void* ScriptingObjectUnbox(ScriptingObjectPtr object)
{
    return xk_object_unbox(object);
}

ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return xk_object_get_virtual_method(object, method);
}

ScriptingObjectPtr ScriptingValueBox(ScriptingClassPtr klass, const void* data)
{
    return xk_value_box(klass, data);
}

// ---- strings ---------------------------------------------------------------------------

ScriptingStringPtr ScriptingStringNew(const char* utf8)
{
    // Null is replaced before the call, so the runtime receives a real pointer here.
    // ScriptingStringNewLength makes no such substitution and passes its pointer and length on as
    // they are.
    return xk_string_new_utf8(utf8 ? utf8 : "");
}

ScriptingStringPtr ScriptingStringNewLength(const char* utf8, size_t length)
{
    return xk_string_new_utf8_len(utf8, length);
}

namespace
{
    // Counts conversions that needed a heap block. Threads may convert at the same time, hence the
    // atomic; relaxed order is enough because no other data is published through the counter.
    std::atomic<uint64_t> g_StringHeapBlocks{0};

    // Frees the scratch block also when the conversion is left by an exception.
    struct ScratchBlock
    {
        char* data = nullptr;
        ~ScratchBlock()
        {
            if (data != nullptr)
                KOLVI_FREE(kMemTempAlloc, data);
        }
    };
} // namespace

// Converts managed UTF-16 text to an engine string in UTF-8. Null and zero-length strings return
// early with an empty result, before any scratch memory is touched.
core::string ScriptingStringToCoreString(ScriptingStringPtr string)
{
    core::string result(kMemString);
    if (string == nullptr)
        return result;
    const int32_t length = ScriptingStringGetLength(string);
    if (length <= 0)
        return result;
    const char16_t* chars = ScriptingStringGetChars(string);

    enum
    {
        // Longest string, in UTF-16 units, that is converted on the stack. At 4 bytes a unit the
        // buffer takes 499 * 4 = 1996 bytes; a string of 500 units takes the heap path with a
        // block of 2000 bytes.
        kStackUnits = 499
    };
    // Four bytes a unit covers the worst case: a single unit needs at most 3 bytes in UTF-8, and a
    // surrogate pair needs 4 bytes for its two units. The converter is given no capacity, so this
    // bound is what keeps its output inside the buffer.
    char stackScratch[kStackUnits * 4];
    ScratchBlock heap;
    char* scratch = stackScratch;
    if (length > kStackUnits)
    {
        // The length is widened to size_t before the multiplication, so a very long string does
        // not overflow 32-bit arithmetic.
        heap.data = static_cast<char*>(KOLVI_MALLOC(kMemTempAlloc, size_t(length) * 4));
        g_StringHeapBlocks.fetch_add(1, std::memory_order_relaxed);
        scratch = heap.data;
    }
    const size_t bytes = xk_utf16_to_utf8(chars, length, scratch);
    // The byte count is passed explicitly, so a zero character inside the managed string does not
    // cut the text short. The copy is made before the scratch block is released at the end of the
    // function.
    result.assign(scratch, bytes);
    return result;
}

uint64_t ScriptingStringConversionHeapBlocks()
{
    return g_StringHeapBlocks.load(std::memory_order_relaxed);
}

core::string ScriptingStringRefToCoreString(const ScriptingReferenceWrapper& holder)
{
    return ScriptingStringToCoreString(holder.Load());
}

// ---- arrays ----------------------------------------------------------------------------

ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, int /*elementSize*/, int64_t length)
{
    // The element size argument is ignored; the runtime gets the element class and the length.
    return xk_array_new(elementClass, length);
}

ScriptingClassPtr ScriptingClassGetArrayClass(ScriptingClassPtr klass, int rank)
{
    return xk_class_get_array_class(klass, rank);
}

int ScriptingClassArrayElementSize(ScriptingClassPtr klass)
{
    return xk_class_array_element_size(klass);
}

int ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass)
{
    return xk_array_class_element_size(arrayClass);
}

void ScriptingArraySetRef(ScriptingArrayPtr array, int index, ScriptingObjectPtr object)
{
    // The reference goes through the write barrier and not through a plain assignment, because an
    // incremental collector has to learn of references stored while it is marking. No range check
    // is made in this function, so the index must already be valid for the array.
    xk_gc_wbarrier_set_field(nullptr, ScriptingArrayElementPtrRef(array, index), object);
}

void ScriptingStoreRef(void** cell, ScriptingObjectPtr value)
{
    // The same barrier store for a cell the caller has already located. A direct write to the cell
    // would bypass the collector's bookkeeping.
    xk_gc_wbarrier_set_field(nullptr, cell, value);
}

// ---- classes ---------------------------------------------------------------------------

const char* ScriptingClassGetName(ScriptingClassPtr klass)
{
    return xk_class_get_name(klass);
}
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass)
{
    return xk_class_get_namespace(klass);
}
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass)
{
    return xk_class_get_parent(klass);
}
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass)
{
    return xk_class_get_declaring_type(klass);
}
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass)
{
    return xk_class_get_image(klass);
}
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass)
{
    return xk_class_get_assembly_name(klass);
}
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass)
{
    return xk_class_get_flags(klass);
}
bool ScriptingClassIsValueType(ScriptingClassPtr klass)
{
    return xk_class_is_valuetype(klass);
}
bool ScriptingClassIsEnum(ScriptingClassPtr klass)
{
    return xk_class_is_enum(klass);
}
bool ScriptingClassIsAbstract(ScriptingClassPtr klass)
{
    return xk_class_is_abstract(klass);
}
bool ScriptingClassIsInterface(ScriptingClassPtr klass)
{
    return xk_class_is_interface(klass);
}
bool ScriptingClassIsGeneric(ScriptingClassPtr klass)
{
    return xk_class_is_generic(klass);
}
bool ScriptingClassIsInflated(ScriptingClassPtr klass)
{
    return xk_class_is_inflated(klass);
}
int ScriptingClassGetInstanceSize(ScriptingClassPtr klass)
{
    return xk_class_instance_size(klass);
}
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass)
{
    return xk_class_get_type(klass);
}

ScriptingObjectPtr ScriptingClassGetTypeObject(ScriptingClassPtr klass)
{
    return klass ? xk_class_get_type_object(klass) : nullptr;
}

ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr typeObject)
{
    return typeObject ? xk_class_from_type_object(typeObject) : nullptr;
}

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* ns, const char* name)
{
    // A null image gives a null class, so a failed assembly load can be carried through
    // ScriptingRuntime::AssemblyGetImage to this lookup without a test at each step.
    return image ? xk_class_from_name(image, ns, name) : nullptr;
}

bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return xk_class_is_subclass_of(klass, base, true);
}

bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return xk_class_has_parent(klass, parent);
}

void ScriptingClassGetFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& out)
{
    // The runtime keeps its position in iter, which must start as null, and a null field ends the
    // walk. Results are appended: out is not cleared, so a caller reusing a vector keeps the
    // earlier entries.
    void* iter = nullptr;
    while (ScriptingFieldPtr field = xk_class_iterate_fields(klass, &iter))
        out.push_back(field);
}

void ScriptingClassGetMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& out)
{
    void* iter = nullptr;
    while (ScriptingMethodPtr method = xk_class_iterate_methods(klass, &iter))
        out.push_back(method);
}

void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& out)
{
    void* iter = nullptr;
    while (ScriptingClassPtr nested = xk_class_iterate_nested(klass, &iter))
        out.push_back(nested);
}

ScriptingMethodPtr ScriptingClassIterateMethods(ScriptingClassPtr klass, void** iterator)
{
    // Unlike ScriptingClassGetMethods this yields one method a call, so the caller can stop early
    // without filling a vector. The caller holds the iterator and starts it at null, as the loops
    // in this file do.
    return xk_class_iterate_methods(klass, iterator);
}

ScriptingFieldPtr ScriptingClassGetField(ScriptingClassPtr klass, const char* name)
{
    return xk_class_get_field(klass, name);
}

namespace
{
    // Decides whether one method fits a lookup: name first, then parameter count, parameter types,
    // genericness and the flag filters. An argumentCount of -1 accepts any number of parameters.
    bool MethodMatches(ScriptingMethodPtr method, const char* name, int argumentCount, int flags,
                       ScriptingTypePtr* argumentTypes)
    {
        if (std::strcmp(xk_method_get_name(method), name) != 0)
            return false;
        const int paramCount = xk_method_get_param_count(method);
        if (argumentCount != -1 && argumentCount != paramCount)
            return false;
        // Types are compared only for a definite, non-zero count, so with -1 they are ignored even
        // when supplied. argumentTypes must hold at least argumentCount entries; the count test
        // above has already shown that the method has that many parameters.
        if (argumentCount != -1 && argumentTypes != nullptr && argumentCount >= 1)
        {
            for (int i = 0; i < argumentCount; ++i)
                if (!xk_type_equals(xk_method_get_param_type(method, i), argumentTypes[i]))
                    return false;
        }
        // An open generic method has no concrete type arguments and cannot be called as it stands,
        // so it is passed over. An inflated one, with its arguments filled in, remains a
        // candidate.
        if (xk_method_is_generic(method) && !xk_method_is_inflated(method))
            return false;
        // The flags narrow the match together. Asking for instance-only and static-only at once
        // therefore matches nothing, since a method fails one of the two tests.
        if ((flags & (kScriptingMethodInstanceOnly | kScriptingMethodStaticOnly | kScriptingMethodNoArguments)) != 0)
        {
            const bool isInstance = xk_method_is_instance(method);
            if ((flags & kScriptingMethodStaticOnly) && isInstance)
                return false;
            if ((flags & kScriptingMethodInstanceOnly) && !isInstance)
                return false;
            // Useful with an argumentCount of -1, where the count test was skipped and a method
            // with parameters would otherwise pass.
            if ((flags & kScriptingMethodNoArguments) && paramCount > 0)
                return false;
        }
        return true;
    }
} // namespace

ScriptingMethodPtr ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name, int argumentCount, int flags,
                                            ScriptingTypePtr* argumentTypes)
{
    // Searches from the class towards its root and returns the first match, so a method of a
    // derived class hides a matching one in a base. A null class skips the loop and gives null.
    for (ScriptingClassPtr current = klass; current != nullptr; current = xk_class_get_parent(current))
    {
        // A fresh iterator for each class, since the position reached in one class means nothing
        // in its parent.
        void* iter = nullptr;
        while (ScriptingMethodPtr method = xk_class_iterate_methods(current, &iter))
            if (MethodMatches(method, name, argumentCount, flags, argumentTypes))
                return method;
        // Tested after the class's own methods have been tried, so the flag stops the climb to the
        // parent but not the search of klass itself.
        if (flags & kScriptingMethodThisClassOnly)
            return nullptr;
        // Base classes are searched without argument types.
        argumentTypes = nullptr;
    }
    return nullptr;
}

ScriptingMethodPtr ScriptingClassFindMethodByName(ScriptingClassPtr klass, const char* name, int argumentCount)
{
    // With no flags and no types, overloads that have the same parameter count are not told apart;
    // the first one the runtime lists is returned.
    return ScriptingClassFindMethod(klass, name, argumentCount, kScriptingMethodAny, nullptr);
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return xk_class_has_attribute(klass, attributeClass);
}

ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr enumClass)
{
    return xk_class_enum_basetype(enumClass);
}

void ScriptingClassSetUserData(ScriptingClassPtr klass, void* data)
{
    xk_class_set_user_data(klass, data);
}
void* ScriptingClassGetUserData(ScriptingClassPtr klass)
{
    return xk_class_get_user_data(klass);
}
int ScriptingClassUserDataOffset()
{
    return xk_class_user_data_offset();
}

bool ScriptingClassIsGenericList(ScriptingClassPtr klass)
{
    // Metadata names a generic class with a backtick and its number of type parameters, hence the
    // "`1". The image comparison keeps out a class of the same name defined in another assembly;
    // the namespace is not compared.
    return klass != nullptr && std::strcmp(xk_class_get_name(klass), "List`1") == 0 &&
           xk_class_get_image(klass) == xk_get_corlib();
}

ScriptingFieldPtr ScriptingClassGetListItemsField(ScriptingClassPtr klass)
{
    if (!ScriptingClassIsGenericList(klass))
        return nullptr;
    void* iter = nullptr;
    // Finds the field by its place directly after the object header and not by name, so the lookup
    // depends on the list class keeping its items reference first.
    while (ScriptingFieldPtr field = xk_class_iterate_fields(klass, &iter))
        if (xk_field_get_offset(field) == ScriptingLayout::kObjectHeaderSize)
            return field;
    return nullptr;
}

// ---- methods, fields, types ------------------------------------------------------------

const char* ScriptingMethodGetName(ScriptingMethodPtr method)
{
    return xk_method_get_name(method);
}
int ScriptingMethodGetParamCount(ScriptingMethodPtr method)
{
    return xk_method_get_param_count(method);
}

ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethodPtr method, int index)
{
    // An index outside the parameter list gives null and does not reach the runtime. For a method
    // with 2 parameters, 0 and 1 are valid, while -1 and 2 return null.
    return index < 0 || index >= xk_method_get_param_count(method) ? nullptr : xk_method_get_param_type(method, index);
}

ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method)
{
    return xk_method_get_return_type(method);
}
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method)
{
    return xk_method_get_class(method);
}
bool ScriptingMethodIsInstance(ScriptingMethodPtr method)
{
    return xk_method_is_instance(method);
}

bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return xk_method_has_attribute(method, attributeClass);
}

ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, ScriptingObjectPtr object, void** arguments,
                                         int32_t argumentCount, ScriptingExceptionPtr* exceptionOut,
                                         bool convertArguments)
{
    // argumentCount is used only by the converting call. The plain call receives no count, so the
    // arguments array must already match the method's parameters in number and form.
    void* result;
    if (convertArguments)
        result = xk_runtime_invoke_convert(method, object, arguments, argumentCount, exceptionOut);
    else
        result = xk_runtime_invoke(method, object, arguments, exceptionOut);
    // A method without a result (every message a behaviour hears) has nothing to store.
    if (result == nullptr)
        return nullptr;
    // A null return can mean a method without a result or one that returned null, so callers who
    // must detect a failure look at exceptionOut and not at the result.
    ScriptingObjectPtr stored = nullptr;
    ScriptingStoreRef(&stored, result);
    return stored;
}

void ScriptingMethodInvokeMessage(ScriptingMethodPtr method, ScriptingObjectPtr object,
                                  ScriptingExceptionPtr* exceptionOut)
{
    // Shorter path for messages: it takes no arguments and hands back no result, leaving the
    // exception slot as the one way to learn that the call failed.
    xk_runtime_invoke_message(method, object, exceptionOut);
}

const char* ScriptingFieldGetName(ScriptingFieldPtr field)
{
    return xk_field_get_name(field);
}
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field)
{
    return xk_field_get_flags(field);
}
ScriptingClassPtr ScriptingFieldGetParentClass(ScriptingFieldPtr field)
{
    return xk_field_get_parent(field);
}
int ScriptingFieldGetOffset(ScriptingFieldPtr field)
{
    return xk_field_get_offset(field);
}
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field)
{
    return xk_field_get_type(field);
}

bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return xk_field_has_attribute(field, attributeClass);
}

int ScriptingTypeGetTypeEnum(ScriptingTypePtr type)
{
    return xk_type_get_type(type);
}
ScriptingClassPtr ScriptingTypeToClass(ScriptingTypePtr type)
{
    return xk_type_get_class(type);
}
ScriptingClassPtr ScriptingTypeGetElementOrOwnClass(ScriptingTypePtr type)
{
    return xk_type_get_class_or_element_class(type);
}
bool ScriptingTypeIsByRef(ScriptingTypePtr type)
{
    return xk_type_is_byref(type);
}

bool ScriptingTypeIsOutParameter(ScriptingTypePtr type)
{
    // Both conditions are needed. A by-reference type without the tested attribute bit does not
    // count, and neither does a type with the bit that is passed by value.
    return xk_type_is_byref(type) && (xk_type_get_attrs(type) & 2) != 0;
}

char* ScriptingTypeGetName(ScriptingTypePtr type)
{
    // The name comes in a block the caller must give back through ScriptingFree, unlike the class,
    // method and field names, which are returned as const pointers and are not to be freed.
    return xk_type_get_name(type);
}
void ScriptingFree(void* block)
{
    xk_free(block);
}

// Builds the message from the field's enum type, the field's name and the class that declares the
// field. If the field's type has no class, the base type is left blank and the message is still
// produced.
core::string Scripting::FormatUnsupportedEnumFieldError(ScriptingFieldPtr field)
{
    ScriptingClassPtr enumClass = xk_type_get_class(xk_field_get_type(field));
    char* baseName = enumClass ? xk_type_get_name(xk_class_enum_basetype(enumClass)) : nullptr;
    // snprintf limits the text to 1023 characters and a terminator, so very long names shorten the
    // message and do not overrun the buffer.
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), "Unsupported enum type '%s' used for field '%s' in class '%s'",
                  baseName ? baseName : "", xk_field_get_name(field), xk_class_get_name(xk_field_get_parent(field)));
    // Released after formatting, because until then the message still reads from this block; the
    // buffer holds its own copy afterwards.
    xk_free(baseName);
    return core::string(buffer, kMemString);
}

// ---- images, domain, threads, collector -------------------------------------------------

ScriptingImagePtr ScriptingGetCorlib()
{
    return xk_get_corlib();
}
int ScriptingImageGetClassCount(ScriptingImagePtr image)
{
    return xk_image_get_class_count(image);
}
ScriptingClassPtr ScriptingImageGetClass(ScriptingImagePtr image, int index)
{
    return xk_image_get_class(image, index);
}
const char* ScriptingImageGetName(ScriptingImagePtr image)
{
    return image ? xk_image_get_name(image) : "";
}
ScriptingDomainPtr ScriptingGetDomain()
{
    return xk_get_domain();
}
bool ScriptingThreadIsAttached()
{
    return xk_thread_is_attached();
}
void ScriptingThreadAttach(ScriptingDomainPtr domain)
{
    xk_thread_attach(domain);
}
bool ScriptingGCIsIncremental()
{
    return xk_gc_is_incremental();
}
bool ScriptingGCCollectALittle()
{
    return xk_gc_collect_a_little();
}
int64_t ScriptingGCGetMaxTimeSlice()
{
    // The slice is measured in nanoseconds here and in the setter, so 3 milliseconds is 3000000.
    return xk_gc_get_max_time_slice_ns();
}
void ScriptingGCSetMaxTimeSlice(int64_t nanoseconds)
{
    xk_gc_set_max_time_slice_ns(nanoseconds);
}
int64_t ScriptingGCGetHeapSize()
{
    return xk_gc_get_heap_size();
}
void ScriptingGCCollect()
{
    xk_gc_collect();
}

// ---- custom attributes -------------------------------------------------------------------

ScriptingCustomAttrsPtr ScriptingClassGetCustomAttrs(ScriptingClassPtr klass)
{
    // The returned record is given back with ScriptingCustomAttrsFree. A null record is accepted
    // by the query functions below and by the free function, so the result can be passed on
    // without a test.
    return xk_custom_attrs_from_class(klass);
}
ScriptingCustomAttrsPtr ScriptingMethodGetCustomAttrs(ScriptingMethodPtr method)
{
    return xk_custom_attrs_from_method(method);
}
ScriptingCustomAttrsPtr ScriptingFieldGetCustomAttrs(ScriptingFieldPtr field)
{
    return xk_custom_attrs_from_field(field);
}

bool ScriptingCustomAttrsHasAttribute(ScriptingCustomAttrsPtr info, ScriptingClassPtr attributeClass)
{
    // A null record counts as having no attributes; the lookup and the construction below treat it
    // the same way and return null.
    return info != nullptr && xk_custom_attrs_has_attr(info, attributeClass);
}

ScriptingObjectPtr ScriptingCustomAttrsGetAttribute(ScriptingCustomAttrsPtr info, ScriptingClassPtr attributeClass)
{
    return info ? xk_custom_attrs_get_attr(info, attributeClass) : nullptr;
}

ScriptingArrayPtr ScriptingCustomAttrsConstruct(ScriptingCustomAttrsPtr info)
{
    return info ? xk_custom_attrs_construct(info) : nullptr;
}

void ScriptingCustomAttrsFree(ScriptingCustomAttrsPtr info)
{
    if (info != nullptr)
        xk_custom_attrs_free(info);
}

// ---- liveness walk -----------------------------------------------------------------------

ScriptingLivenessStatePtr ScriptingLivenessBegin(ScriptingClassPtr filter, int maxObjects,
                                                 ScriptingLivenessReport report, void* userData,
                                                 ScriptingWorldCallback onWorldStopped,
                                                 ScriptingWorldCallback onWorldStarted)
{
    // The state returned here is what the root and statics walks take, and ScriptingLivenessEnd
    // finishes it, so a walk runs as begin, one or more sources, end.
    return xk_liveness_begin(filter, maxObjects, report, userData, onWorldStopped, onWorldStarted);
}
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessStatePtr state)
{
    xk_liveness_from_root(root, state);
}
void ScriptingLivenessFromStatics(ScriptingLivenessStatePtr state)
{
    xk_liveness_from_statics(state);
}
void ScriptingLivenessEnd(ScriptingLivenessStatePtr state)
{
    xk_liveness_end(state);
}

// ---- GC handles --------------------------------------------------------------------------

ScriptingGCHandle::ScriptingGCHandle(ScriptingGCHandle&& other) noexcept
    : m_Handle(other.m_Handle), m_Weakness(other.m_Weakness), m_Object(other.m_Object)
{
    // The source is emptied because the handle now belongs to this object. Were the number left in
    // both, releasing each of them would free the same handle twice.
    other.m_Handle = kInvalid;
    other.m_Weakness = kNone;
    other.m_Object = nullptr;
}

ScriptingGCHandle& ScriptingGCHandle::operator=(ScriptingGCHandle&& other) noexcept
{
    // Without this test a move onto itself would free the handle and then copy the cleared fields
    // back, losing the reference.
    if (this != &other)
    {
        // The handle held so far must be freed before its number is overwritten, as nothing else
        // remembers it.
        ReleaseAndClear();
        m_Handle = other.m_Handle;
        m_Weakness = other.m_Weakness;
        m_Object = other.m_Object;
        other.m_Handle = kInvalid;
        other.m_Weakness = kNone;
        other.m_Object = nullptr;
    }
    return *this;
}

// Replaces whatever is held with a new handle on object. With a null object no runtime handle is
// made, but the requested weakness is still recorded, and Resolve gives null in either mode.
void ScriptingGCHandle::Acquire(ScriptingObjectPtr object, int32_t weakness)
{
    ReleaseAndClear();
    m_Weakness = weakness;
    if (object == nullptr)
        return;
    // A weak handle does not keep its object alive, so no raw pointer is stored beside it and
    // Resolve has to ask the runtime.
    if (weakness == kWeak)
        m_Handle = xk_gchandle_new_weak(object);
    else
    {
        m_Handle = xk_gchandle_new(object, true);
        // Keeping the pointer is sound because the strong handle keeps the object alive, and it
        // spares Resolve a runtime call.
        m_Object = object;
    }
}

ScriptingObjectPtr ScriptingGCHandle::Resolve() const
{
    // The strong case answers from the stored pointer, so code that sets up a strong handle must
    // fill m_Object as well, as Acquire and Adopt do.
    if (m_Weakness == kStrong)
        return m_Object;
    return GetTarget(m_Handle);
}

void ScriptingGCHandle::ReleaseAndClear()
{
    // The test uses the full 64-bit value and comes before the cast to the runtime's 32-bit handle
    // number. Clearing the fields afterwards makes a second call harmless.
    if (m_Handle != kInvalid)
        xk_gchandle_free(static_cast<uint32_t>(m_Handle));
    m_Weakness = kNone;
    m_Handle = kInvalid;
    m_Object = nullptr;
}

// Gives up ownership without freeing: the caller now has to release the handle or return it
// through Adopt. The weakness is not part of the returned value, so the caller must remember it
// separately.
uint64_t ScriptingGCHandle::Detach()
{
    uint64_t handle = m_Handle;
    m_Handle = kInvalid;
    m_Weakness = kNone;
    m_Object = nullptr;
    return handle;
}

// Counterpart of Detach: the returned object owns the handle and will free it. The weakness passed
// must be the one the handle was created with, since it decides how Resolve finds the object. An
// invalid handle gives an empty owner whatever the weakness.
ScriptingGCHandle ScriptingGCHandle::Adopt(uint64_t handle, int32_t weakness)
{
    ScriptingGCHandle owner;
    if (handle == kInvalid)
        return owner;
    owner.m_Handle = handle;
    owner.m_Weakness = weakness;
    // Restores the pointer that Detach dropped; otherwise Resolve would return null for a strong
    // handle that is still valid.
    if (weakness == kStrong)
        owner.m_Object = GetTarget(handle);
    return owner;
}

ScriptingObjectPtr ScriptingGCHandle::GetTarget(uint64_t handle)
{
    return handle == kInvalid ? nullptr : xk_gchandle_get_target(static_cast<uint32_t>(handle));
}

// ---- exceptions --------------------------------------------------------------------------

void Scripting::RaiseManagedException(ScriptingExceptionPtr exception)
{
    xk_raise_exception(exception);
}

ScriptingExceptionPtr Scripting::CreateExceptionByName(ScriptingImagePtr image, const char* ns, const char* name,
                                                       const char* message)
{
    return xk_exception_from_name_msg(image, ns, name, message);
}

ScriptingExceptionPtr Scripting::CreateArgumentNullExceptionObject(const char* parameterName)
{
    return xk_get_exception_argument_null(parameterName);
}

core::string Scripting::GetRuntimeStackTraceText()
{
    // The runtime hands over the block, so the text is copied into an engine string before the
    // block is freed. No text gives an empty string.
    char* text = xk_stack_trace_text();
    core::string result(text ? text : "", kMemString);
    xk_free(text);
    return result;
}

// ---- start-up ------------------------------------------------------------------------------

void ScriptingRuntime::SetIntOption(const char* name, int32_t value)
{
    xk_set_int_option(name, value);
}
void ScriptingRuntime::SetCommandLine(int argc, const char* const* argv)
{
    xk_set_commandline(argc, argv);
}
void ScriptingRuntime::SetDirs(const char* assemblyDir, const char* configDir)
{
    xk_set_dirs(assemblyDir, configDir);
}
void ScriptingRuntime::SetAppConfig(const char* text)
{
    xk_set_app_config(text);
}
bool ScriptingRuntime::Init(const char* rootDomainName, const char* runtimeVersion)
{
    return xk_init(rootDomainName, runtimeVersion);
}
bool ScriptingRuntime::IsInitialized()
{
    return xk_is_initialized();
}
void ScriptingRuntime::Shutdown()
{
    xk_shutdown();
}
ScriptingAssemblyPtr ScriptingRuntime::OpenAssembly(const char* fileName)
{
    // The assembly is opened in the current domain, so the runtime has to be initialized first.
    return xk_assembly_open(xk_get_domain(), fileName);
}
ScriptingImagePtr ScriptingRuntime::AssemblyGetImage(ScriptingAssemblyPtr assembly)
{
    // Lets the result of a failed OpenAssembly pass through as null. Assembly and image handles
    // are typedefs of the same pointer type, so the compiler will not notice if one is used in
    // place of the other.
    return assembly ? xk_assembly_get_image(assembly) : nullptr;
}

static_assert(int(ScriptingRuntime::kGcEventStart) == int(kXkGcEventStart) &&
                  int(ScriptingRuntime::kGcEventEnd) == int(kXkGcEventEnd),
              "the runtime's collection events keep their numbers");

// The player runs without a runtime profiler: both operations are accepted and do nothing,
// so collections are never bracketed by the runtime.
void ScriptingRuntime::InstallProfiler(void*, void (*)(void*, int32_t)) {}
void ScriptingRuntime::SetProfiledEvents(int32_t) {}

void ScriptingRuntime::AddInternalCall(const char* name, const void* function, const char* signature)
{
    xk_add_internal_call(name, function, signature);
}
const void* ScriptingRuntime::ResolveInternalCall(const char* name)
{
    // Null means that no function is registered under the name, which is how
    // ReportUnboundInternalCalls reads it.
    return xk_resolve_internal_call(name);
}
const char* ScriptingRuntime::InternalCallSignature(const char* name)
{
    return xk_internal_call_signature(name);
}
const char* ScriptingRuntime::IterateDeclaredInternalCalls(void** iter, const char** signature)
{
    // Steps through the declarations like the class iterators: iter starts at null and a null name
    // ends the walk. The signature is written at each step and belongs to the name just returned.
    return xk_iterate_declared_internal_calls(iter, signature);
}

// ---- thread hooks ----------------------------------------------------------------------------

namespace
{
    void AttachStartedThread(Thread*, void*)
    {
        // A thread started before the runtime is initialized is left unattached, and this hook
        // will not return to it; code there has to call ScriptingThreadAttach before using managed
        // objects. The second test avoids attaching a thread twice.
        if (xk_is_initialized() && !xk_thread_is_attached())
            xk_thread_attach(xk_get_domain());
    }

    void DetachEndingThread(Thread*, void*)
    {
        // Looks at the current state and not at who attached the thread, so a thread attached by
        // hand through ScriptingThreadAttach is detached at its end too.
        if (xk_thread_is_attached())
            xk_thread_detach();
    }
} // namespace

void InstallScriptingThreadHooks()
{
    // Makes repeated calls harmless: a second installation would add both hooks again and run them
    // twice a thread. The flag is a plain bool, so installation is meant for one thread, during
    // start-up.
    static bool s_Installed = false;
    if (s_Installed)
        return;
    s_Installed = true;
    Thread::AddThreadStartHook(&AttachStartedThread, nullptr);
    Thread::AddThreadExitHook(&DetachEndingThread, nullptr);
}

// ---- TLS provider ----------------------------------------------------------------------

void ScriptingInstallTlsInterface(const void* table)
{
    // The table travels as an untyped pointer and is not examined here, so its layout has to be
    // the one the runtime expects.
    xk_install_tls_interface(table);
}

const void* ScriptingGetTlsInterface()
{
    return xk_get_tls_interface();
}
