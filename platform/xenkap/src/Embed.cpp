// The embedding interface: thin forwards onto the runtime records.
#include "Gc.h"
#include "Records.h"

#include "xk/array.h"
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/string.h"
#include "xk/type.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace xk
{
    // These functions are declared here by hand, so a change to a definition has to be repeated
    // here. A parameter mismatch shows up at link time at the earliest, and a changed return type
    // may not show up at all.
    void EnsureCollector();
    bool IsFinalizerThread();
    void WaitForPendingFinalizers();
    void StopFinalizerThread();
    void SetLogCallback(XkLogCallback cb);
    bool ThreadIsAttached();
    bool ThreadAttach();
    void ThreadDetach();
    uint32_t NewHandle(void* header, bool weak);
    void* HandleTarget(uint32_t handle);
    void FreeHandle(uint32_t handle);
    void* RuntimeInvoke(const MethodInfo* m, void* self, void** args, void** exc);
    void InvokeMessage(const MethodInfo* m, void* self, void** exc);
    void* RuntimeInvokeConvert(const MethodInfo* m, void* self, void** args, int32_t count, void** exc);
    const MethodInfo* GetVirtualMethod(void* header, const MethodInfo* m);
    const MethodInfo* FindMethod(ClassInfo* klass, const char* name, int32_t argCount, int32_t flags,
                                 const TypeInfo* const* argTypes);

    struct DomainInfo
    {
        std::string name;
        std::string version;
    };

    // A snapshot of one attribute list. It holds the entries, not attribute objects; those are
    // made when a caller asks for them through construct().
    struct AttrInfo
    {
        std::vector<AttrEntry> entries;
    };

    namespace
    {
        // The host's start-up settings and the process-wide state of this interface. The mutex is
        // not recursive, so code that holds it must not call another function here that locks it,
        // nor a host callback that might.
        struct StartRecord
        {
            std::mutex mutex;
            std::unordered_map<std::string, int32_t> intOptions;
            std::vector<std::string> argv;
            std::string assemblyDir, configDir, appConfig;
            // Value-initialised, so onGcEvent starts out null and xk_gc_collect skips its calls
            // until a profiler is installed.
            XkProfilerCallbacks profiler{};
            // Read without the lock by threads starting or ending while the runtime stops.
            std::atomic<bool> initialized{false};
            DomainInfo* domain = nullptr;
            int64_t timeSliceNs = 0;
            const void* tls = nullptr;
        };
        // The record is created on first use, which the language makes thread-safe, and is never
        // deleted. Threads still running during process exit can therefore go on reading it after
        // static destructors have run.
        StartRecord& Start()
        {
            static auto* r = new StartRecord();
            return *r;
        }

        // Hands text to the host in a malloc block that the host releases with xk_free. The extra
        // byte carries the terminator, so "abc" takes 4 bytes. A failed allocation gives null.
        char* CopyOut(const std::string& s)
        {
            char* p = static_cast<char*>(std::malloc(s.size() + 1));
            if (p)
                std::memcpy(p, s.c_str(), s.size() + 1);
            return p;
        }

        // Returns null both when there is no list function and when the list is empty, so a
        // non-null result has at least one entry. The caller owns the result and gives it back to
        // xk_custom_attrs_free.
        AttrInfo* MakeAttrInfo(AttrListFn fn)
        {
            if (!fn)
                return nullptr;
            int32_t n = 0;
            const AttrEntry* e = fn(&n);
            if (n <= 0)
                return nullptr;
            auto* info = new AttrInfo();
            info->entries.assign(e, e + n);
            return info;
        }

        // Answers from the attribute classes alone, without constructing an attribute. An entry
        // whose class derives from attributeClass counts as a match.
        bool AttrListHas(AttrListFn fn, ClassInfo* attributeClass)
        {
            if (!fn || !attributeClass)
                return false;
            int32_t n = 0;
            const AttrEntry* e = fn(&n);
            for (int32_t i = 0; i < n; ++i)
                if (ClassIsSubclassOf(e[i].klass(), attributeClass))
                    return true;
            return false;
        }
    } // namespace
} // namespace xk

using namespace xk;

// ---- start-up -------------------------------------------------------------------------
void xk_set_int_option(const char* name, int32_t value)
{
    std::lock_guard<std::mutex> lock(Start().mutex);
    // A null name is mapped to the same key here and in xk_get_int_option, so the two agree.
    // Setting a name again replaces its value.
    Start().intOptions[name ? name : ""] = value;
}
// Replaces the earlier command line and copies each string, so the host's array need not outlive
// the call. A null entry is stored as empty text rather than skipped, which keeps the later
// arguments at their indices.
void xk_set_commandline(int32_t argc, const char* const* argv)
{
    std::lock_guard<std::mutex> lock(Start().mutex);
    Start().argv.clear();
    for (int32_t i = 0; i < argc; ++i)
        Start().argv.emplace_back(argv[i] ? argv[i] : "");
}
void xk_set_dirs(const char* assemblyDir, const char* configDir)
{
    std::lock_guard<std::mutex> lock(Start().mutex);
    Start().assemblyDir = assemblyDir ? assemblyDir : "";
    Start().configDir = configDir ? configDir : "";
}
void xk_set_app_config(const char* text)
{
    std::lock_guard<std::mutex> lock(Start().mutex);
    Start().appConfig = text ? text : "";
}
// The callback table is copied, but userData is only a pointer and must stay valid for as long as
// the profiler is installed. Passing null removes the profiler by storing an empty table.
void xk_install_profiler(const XkProfilerCallbacks* callbacks)
{
    std::lock_guard<std::mutex> lock(Start().mutex);
    Start().profiler = callbacks ? *callbacks : XkProfilerCallbacks{};
}
void xk_set_log_callback(XkLogCallback callback)
{
    SetLogCallback(callback);
}
bool xk_init(const char* rootDomainName, const char* runtimeVersion)
{
    // The collector is brought up before the start-up lock is taken, so its start does not run
    // under that lock.
    EnsureCollector();
    StartRecord& r = Start();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Only the first call names the domain. Later calls keep the existing record, so pointers from
    // xk_get_domain stay good, and merely set the initialized flag again, including after
    // xk_shutdown.
    if (!r.domain)
    {
        r.domain = new DomainInfo();
        r.domain->name = rootDomainName ? rootDomainName : "XENKAP Root Domain";
        r.domain->version = runtimeVersion ? runtimeVersion : "v4.0.30319";
    }
    r.initialized = true;
    return true;
}
bool xk_is_initialized()
{
    return Start().initialized;
}
int32_t xk_get_int_option(const char* name, int32_t fallback)
{
    std::lock_guard<std::mutex> lock(Start().mutex);
    auto it = Start().intOptions.find(name ? name : "");
    return it == Start().intOptions.end() ? fallback : it->second;
}
int32_t xk_get_argc()
{
    return int32_t(Start().argv.size());
}
// The pointer refers to the stored string and is good until xk_set_commandline replaces the
// arguments. An index outside 0 to argc - 1 gives null.
const char* xk_get_argv(int32_t index)
{
    return index >= 0 && size_t(index) < Start().argv.size() ? Start().argv[size_t(index)].c_str() : nullptr;
}
// The text stays owned by the start record; a later xk_set_dirs can invalidate the pointer, so a
// caller that keeps the path copies it.
const char* xk_get_assembly_dir()
{
    return Start().assemblyDir.c_str();
}
const char* xk_get_config_dir()
{
    return Start().configDir.c_str();
}
const char* xk_get_app_config()
{
    return Start().appConfig.c_str();
}
// The finalizer thread is stopped while the runtime still reports itself initialized; the flag is
// cleared afterwards. The domain, the options and the other start-up settings are kept.
void xk_shutdown()
{
    StopFinalizerThread();
    Start().initialized = false;
}
// Releases the blocks that xk_type_get_name, xk_string_to_utf8 and xk_stack_trace_text return.
// They come from malloc, so neither delete nor a collector call may be used on them. Null is
// accepted.
void xk_free(void* block)
{
    std::free(block);
}

// ---- domain, threads, images ----------------------------------------------------------
DomainInfo* xk_get_domain()
{
    if (!Start().domain)
        xk_init(nullptr, nullptr);
    return Start().domain;
}
const char* xk_domain_get_name(DomainInfo* d)
{
    return d ? d->name.c_str() : nullptr;
}
const char* xk_domain_get_version(DomainInfo* d)
{
    return d ? d->version.c_str() : nullptr;
}
bool xk_thread_is_attached()
{
    return ThreadIsAttached();
}
bool xk_thread_attach(DomainInfo*)
{
    return ThreadAttach();
}
void xk_thread_detach()
{
    ThreadDetach();
}
// The value is the pthread identity cast to a pointer, not a managed object. Use it only for
// comparison and do not dereference it.
void* xk_thread_current()
{
    return ThreadIsAttached() ? reinterpret_cast<void*>(pthread_self()) : nullptr;
}
ImageInfo* xk_assembly_open(DomainInfo*, const char* fileName)
{
    return OpenImage(fileName);
}
// An assembly and its image are one record here, so the handle is returned unchanged.
ImageInfo* xk_assembly_get_image(ImageInfo* assembly)
{
    return assembly;
}
ImageInfo* xk_get_corlib()
{
    return CorlibImage();
}
const char* xk_image_get_name(ImageInfo* image)
{
    return image ? image->assemblyName.c_str() : nullptr;
}
const char* xk_image_get_filename(ImageInfo* image)
{
    return image ? image->fileName.c_str() : nullptr;
}
int32_t xk_image_get_class_count(ImageInfo* image)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    return image ? int32_t(image->classes.size()) : 0;
}
// The lock covers this one call, so the list may have changed since xk_image_get_class_count was
// called. The index is therefore checked again, and one that is out of range gives null.
ClassInfo* xk_image_get_class(ImageInfo* image, int32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    if (!image || index < 0 || size_t(index) >= image->classes.size())
        return nullptr;
    return image->classes[size_t(index)];
}

// ---- classes ----------------------------------------------------------------------------
ClassInfo* xk_class_from_name(ImageInfo* image, const char* ns, const char* name)
{
    return ClassFromName(image, ns, name);
}
const char* xk_class_get_name(ClassInfo* c)
{
    return c->name;
}
const char* xk_class_get_namespace(ClassInfo* c)
{
    return c->ns;
}
ClassInfo* xk_class_get_parent(ClassInfo* c)
{
    return c->parent;
}
ClassInfo* xk_class_get_declaring_type(ClassInfo* c)
{
    return c->declaringType;
}
ImageInfo* xk_class_get_image(ClassInfo* c)
{
    return c->image;
}
const char* xk_class_get_assembly_name(ClassInfo* c)
{
    return c->image->assemblyName.c_str();
}
uint32_t xk_class_get_flags(ClassInfo* c)
{
    return c->typeFlags;
}
bool xk_class_is_valuetype(ClassInfo* c)
{
    return c->valueType;
}
bool xk_class_is_enum(ClassInfo* c)
{
    return c->isEnum;
}
bool xk_class_is_abstract(ClassInfo* c)
{
    return (c->typeFlags & TA_Abstract) != 0;
}
bool xk_class_is_interface(ClassInfo* c)
{
    return c->isInterface;
}
bool xk_class_is_generic(ClassInfo* c)
{
    return c->isGenericDefinition;
}
bool xk_class_is_inflated(ClassInfo* c)
{
    return c->isInflated;
}
int32_t xk_class_instance_size(ClassInfo* c)
{
    return int32_t(c->instanceSize);
}
int32_t xk_class_array_element_size(ClassInfo* c)
{
    return int32_t(c->elementSize);
}
// Takes the array's class, whereas xk_class_array_element_size takes the class of the elements. A
// class without an element class gives 0.
int32_t xk_array_class_element_size(ClassInfo* arrayClass)
{
    return arrayClass->elementClass ? int32_t(arrayClass->elementClass->elementSize) : 0;
}
ClassInfo* xk_class_get_element_class(ClassInfo* c)
{
    return c->elementClass;
}
int32_t xk_class_get_rank(ClassInfo* c)
{
    return c->rank;
}
// Null for a class with no enum base. Otherwise the result points into the base class's own record
// and must not be freed.
TypeInfo* xk_class_enum_basetype(ClassInfo* c)
{
    return c->enumBase ? &c->enumBase->byval : nullptr;
}
TypeInfo* xk_class_get_type(ClassInfo* c)
{
    return &c->byval;
}
TypeInfo* xk_class_get_byref_type(ClassInfo* c)
{
    return &c->byref;
}
void* xk_class_get_type_object(ClassInfo* c)
{
    return c ? TypeObjectOf(c).raw() : nullptr;
}
ClassInfo* xk_class_from_type_object(void* typeObject)
{
    // The object's class is tested first, so a managed object that is not a System.Type gives null
    // instead of being read as one.
    if (!typeObject || !ClassIsSubclassOf(ToObject(typeObject)->klass_, ClassOf<System::Type>()))
        return nullptr;
    return ClassOfTypeObject(Ref<System::Type>::FromRaw(typeObject));
}
bool xk_class_is_subclass_of(ClassInfo* c, ClassInfo* base, bool checkInterfaces)
{
    if (!c || !base)
        return false;
    // ClassIsSubclassOf is not told about checkInterfaces, so a caller who wants classes only is
    // served by refusing an interface base up front.
    if (!checkInterfaces && base->isInterface)
        return false;
    return ClassIsSubclassOf(c, base);
}
// Follows the parent chain only. The depths limit the walk: from depth 4 to a parent at depth 2 it
// climbs two steps and then compares once. A class counts as its own parent, and a parent deeper
// than the class is refused at once.
bool xk_class_has_parent(ClassInfo* c, ClassInfo* parent)
{
    if (!c || !parent || parent->depth > c->depth)
        return false;
    ClassInfo* p = c;
    while (p && p->depth > parent->depth)
        p = p->parent;
    return p == parent;
}
// The cursor holds the next index in the form of a pointer, so the caller starts it at null. The
// first call returns field 0 and leaves 1 in it. At the end it is not moved, so further calls keep
// returning null. The method and nested-class iterators work the same way.
FieldInfo* xk_class_iterate_fields(ClassInfo* c, void** iter)
{
    size_t i = reinterpret_cast<size_t>(*iter);
    if (i >= c->fields.size())
        return nullptr;
    *iter = reinterpret_cast<void*>(i + 1);
    return &c->fields[i];
}
MethodInfo* xk_class_iterate_methods(ClassInfo* c, void** iter)
{
    size_t i = reinterpret_cast<size_t>(*iter);
    if (i >= c->methods.size())
        return nullptr;
    *iter = reinterpret_cast<void*>(i + 1);
    return &c->methods[i];
}
// The registry lock is held for one step, not for the whole walk. Because the cursor is an index
// and not an iterator, it stays usable if the list grows between calls.
ClassInfo* xk_class_iterate_nested(ClassInfo* c, void** iter)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    size_t i = reinterpret_cast<size_t>(*iter);
    if (i >= c->nested.size())
        return nullptr;
    *iter = reinterpret_cast<void*>(i + 1);
    return c->nested[i];
}
int32_t xk_class_get_generic_arg_count(ClassInfo* c)
{
    return int32_t(c->genericArgs.size());
}
ClassInfo* xk_class_get_generic_arg(ClassInfo* c, int32_t index)
{
    return index >= 0 && size_t(index) < c->genericArgs.size() ? c->genericArgs[size_t(index)] : nullptr;
}
// Searches the fields this class declares itself, not those of its parents, and returns the first
// exact match. The name must not be null, since strcmp reads it.
FieldInfo* xk_class_get_field(ClassInfo* c, const char* name)
{
    for (FieldInfo& f : c->fields)
        if (std::strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}
MethodInfo* xk_class_find_method(ClassInfo* c, const char* name, int32_t argCount, int32_t flags,
                                 TypeInfo* const* argTypes)
{
    return const_cast<MethodInfo*>(FindMethod(c, name, argCount, flags, argTypes));
}
ClassInfo* xk_class_get_array_class(ClassInfo* c, int32_t rank)
{
    return ArrayClassOf(c, rank);
}
bool xk_class_has_attribute(ClassInfo* c, ClassInfo* attributeClass)
{
    return AttrListHas(c->attrs, attributeClass);
}
void xk_class_set_user_data(ClassInfo* c, void* data)
{
    c->userData = data;
}
void* xk_class_get_user_data(ClassInfo* c)
{
    return c->userData;
}
// Lets the host read the user-data slot straight from a class pointer by adding this offset,
// without a call. The offset is computed from the record's layout, so it follows any change to
// ClassInfo.
int32_t xk_class_user_data_offset()
{
    return int32_t(offsetof(ClassInfo, userData));
}
void xk_class_run_cctor(ClassInfo* c)
{
    RunClassConstructor(c);
}

// ---- methods, fields, types ---------------------------------------------------------------
const char* xk_method_get_name(MethodInfo* m)
{
    return m->name;
}
int32_t xk_method_get_param_count(MethodInfo* m)
{
    return int32_t(m->params.size());
}
TypeInfo* xk_method_get_param_type(MethodInfo* m, int32_t index)
{
    return index >= 0 && size_t(index) < m->params.size() ? const_cast<TypeInfo*>(m->params[size_t(index)]) : nullptr;
}
TypeInfo* xk_method_get_return_type(MethodInfo* m)
{
    return const_cast<TypeInfo*>(m->ret);
}
ClassInfo* xk_method_get_class(MethodInfo* m)
{
    return m->klass;
}
uint32_t xk_method_get_flags(MethodInfo* m)
{
    return m->flags;
}
bool xk_method_is_instance(MethodInfo* m)
{
    return !(m->flags & MA_Static);
}
bool xk_method_is_generic(MethodInfo*)
{
    return false;
}
bool xk_method_is_inflated(MethodInfo*)
{
    return false;
}
bool xk_method_has_attribute(MethodInfo* m, ClassInfo* attributeClass)
{
    return AttrListHas(m->attrs, attributeClass);
}
const char* xk_field_get_name(FieldInfo* f)
{
    return f->name;
}
uint32_t xk_field_get_flags(FieldInfo* f)
{
    return f->flags;
}
ClassInfo* xk_field_get_parent(FieldInfo* f)
{
    return f->parent;
}
int32_t xk_field_get_offset(FieldInfo* f)
{
    return f->offset;
}
void* xk_field_get_static_address(FieldInfo* f)
{
    return f->staticAddr;
}
TypeInfo* xk_field_get_type(FieldInfo* f)
{
    return const_cast<TypeInfo*>(f->type);
}
bool xk_field_has_attribute(FieldInfo* f, ClassInfo* attributeClass)
{
    return AttrListHas(f->attrs, attributeClass);
}
int32_t xk_type_get_type(TypeInfo* t)
{
    return t->typeCode;
}
ClassInfo* xk_type_get_class(TypeInfo* t)
{
    return t->klass;
}
// For an array type this gives the class of its elements; for other types it gives the type's own
// class.
ClassInfo* xk_type_get_class_or_element_class(TypeInfo* t)
{
    return t->klass->isArray ? t->klass->elementClass : t->klass;
}
bool xk_type_is_byref(TypeInfo* t)
{
    return t->byRef != 0;
}
uint32_t xk_type_get_attrs(TypeInfo* t)
{
    return t->attrs;
}
char* xk_type_get_name(TypeInfo* t)
{
    return CopyOut(TypeName(t));
}
bool xk_type_equals(TypeInfo* a, TypeInfo* b)
{
    return TypesEqual(a, b);
}

// ---- objects, strings, arrays ---------------------------------------------------------------
void* xk_object_new(ClassInfo* c)
{
    try
    {
        if (c->valueType)
            return BoxValue(c, nullptr);
        return HeaderOf(static_cast<System::Object*>(AllocObject(c)));
    }
    catch (...)
    {
        return nullptr;
    }
}
void xk_object_construct(void* object, void** exc)
{
    if (exc)
        *exc = nullptr;
    if (!object)
        return;
    const MethodInfo* ctor = FindMethod(ToObject(object)->klass_, ".ctor", 0, 8, nullptr);
    // A class for which no parameterless constructor is found is left as allocated, and this is
    // not reported as an error.
    if (!ctor)
        return;
    RuntimeInvoke(ctor, object, nullptr, exc);
}
ClassInfo* xk_object_get_class(void* object)
{
    return ToObject(object)->klass_;
}
void* xk_object_unbox(void* object)
{
    return BoxedData(object);
}
void* xk_value_box(ClassInfo* c, const void* data)
{
    return BoxValue(c, data);
}
MethodInfo* xk_object_get_virtual_method(void* object, MethodInfo* method)
{
    return const_cast<MethodInfo*>(GetVirtualMethod(object, method));
}
void xk_gc_wbarrier_set_field(void*, void** cell, void* value)
{
    StoreRef(cell, value);
}
void* xk_string_new_utf8(const char* text)
{
    return NewStringUtf8(text).raw();
}
// A null text is taken as zero bytes whatever byteLength says: null with length 5 makes an empty
// string and reads nothing.
void* xk_string_new_utf8_len(const char* text, size_t byteLength)
{
    return NewStringUtf8(text ? text : "", text ? byteLength : 0).raw();
}
void* xk_string_new_utf16(const char16_t* chars, int32_t length)
{
    return NewString(chars, length).raw();
}
// Points at the string's own characters, not at a copy. The caller must keep the string reachable
// while using them and must not free them. Null gives null here but 0 from xk_string_length.
const char16_t* xk_string_chars(void* s)
{
    return s ? Ref<String>::FromRaw(s)->chars_ : nullptr;
}
int32_t xk_string_length(void* s)
{
    return s ? Ref<String>::FromRaw(s)->length_ : 0;
}
char* xk_string_to_utf8(void* s)
{
    if (!s)
        return nullptr;
    String* str = Ref<String>::FromRaw(s).get();
    // Three bytes per UTF-16 unit is the worst case. A surrogate pair takes two units and becomes
    // 4 bytes, within the 6 reserved for it, and the last byte is for the terminator.
    char* out = static_cast<char*>(std::malloc(size_t(str->length_) * 3 + 1));
    if (!out)
        return nullptr;
    size_t n = Utf16ToUtf8(str->chars_, str->length_, out);
    out[n] = 0;
    return out;
}
size_t xk_utf16_to_utf8(const char16_t* chars, int32_t length, char* out)
{
    return Utf16ToUtf8(chars, length, out);
}
void* xk_array_new(ClassInfo* elementClass, int64_t length)
{
    return NewArray(elementClass, length);
}
int32_t xk_array_length(void* array)
{
    return array ? int32_t(static_cast<System::Array*>(ToObject(array))->length_) : 0;
}

// ---- invocation and exceptions ----------------------------------------------------------------
void* xk_runtime_invoke(MethodInfo* method, void* self, void** args, void** exc)
{
    return RuntimeInvoke(method, self, args, exc);
}
void xk_runtime_invoke_message(MethodInfo* method, void* self, void** exc)
{
    InvokeMessage(method, self, exc);
}
void* xk_runtime_invoke_convert(MethodInfo* method, void* self, void** args, int32_t count, void** exc)
{
    return RuntimeInvokeConvert(method, self, args, count, exc);
}
void xk_raise_exception(void* exception)
{
    Raise(ToObject(exception));
}
// Builds an exception object without throwing it. Null means that the class was not found or does
// not derive from System.Exception.
void* xk_exception_from_name_msg(ImageInfo* image, const char* ns, const char* name, const char* message)
{
    ClassInfo* c = ClassFromName(image, ns, name);
    if (!c || !ClassIsSubclassOf(c, ClassOf<System::Exception>()))
        return nullptr;
    void* obj = HeaderOf(static_cast<System::Object*>(AllocObject(c)));
    TypeInfo* stringType = &ClassOf<String>()->byval;
    // Asks for the constructor whose one parameter is a string, so an overload with one parameter
    // of another type is not picked by its count.
    const MethodInfo* ctor = FindMethod(c, ".ctor", 1, 8, &stringType);
    void* msg = NewStringUtf8(message ? message : "").raw();
    void* args[1] = {msg};
    void* exc = nullptr;
    // With no such constructor the message is written straight into the field, so the text is
    // still there although no constructor code has run. An exception thrown by the constructor
    // ends up in exc, and the object is returned all the same.
    if (ctor)
        RuntimeInvoke(ctor, obj, args, &exc);
    else
        static_cast<System::Exception*>(ToObject(obj))->_message = Ref<String>::FromRaw(msg);
    return obj;
}
// Creates the exception and returns it; raising it is left to the caller, for instance through
// xk_raise_exception.
void* xk_get_exception_argument_null(const char* paramName)
{
    return New<System::ArgumentNullException>(NewStringUtf8(paramName ? paramName : "")).raw();
}
char* xk_stack_trace_text()
{
    return CopyOut(StackTraceText());
}

// ---- GC handles and collector ---------------------------------------------------------------------
uint32_t xk_gchandle_new(void* object, bool)
{
    return NewHandle(object, false);
}
uint32_t xk_gchandle_new_weak(void* object)
{
    return NewHandle(object, true);
}
void* xk_gchandle_get_target(uint32_t handle)
{
    return HandleTarget(handle);
}
void xk_gchandle_free(uint32_t handle)
{
    FreeHandle(handle);
}
bool xk_gc_is_incremental()
{
    return GC_is_incremental_mode() != 0;
}
bool xk_gc_collect_a_little()
{
    return GC_collect_a_little() != 0;
}
int64_t xk_gc_get_max_time_slice_ns()
{
    return Start().timeSliceNs;
}
void xk_gc_set_max_time_slice_ns(int64_t ns)
{
    Start().timeSliceNs = ns;
}
int64_t xk_gc_get_heap_size()
{
    return int64_t(GC_get_heap_size());
}
void xk_gc_collect()
{
    // Events 6 and 9 bracket a full collection for the installed profiler.
    XkProfilerCallbacks profiler;
    {
        // The callbacks are copied under the lock and called after it is released. A callback can
        // then use functions that take the same lock, such as xk_get_int_option, without
        // deadlocking. Both events also go to the same profiler even if another is installed
        // during the collection.
        std::lock_guard<std::mutex> lock(Start().mutex);
        profiler = Start().profiler;
    }
    if (profiler.onGcEvent != nullptr)
        profiler.onGcEvent(profiler.userData, kXkGcEventStart);
    GC_gcollect();
    if (profiler.onGcEvent != nullptr)
        profiler.onGcEvent(profiler.userData, kXkGcEventEnd);
}
void xk_gc_wait_for_pending_finalizers()
{
    WaitForPendingFinalizers();
}
bool xk_is_finalizer_thread()
{
    return IsFinalizerThread();
}

// ---- custom attributes -------------------------------------------------------------------------------
AttrInfo* xk_custom_attrs_from_class(ClassInfo* c)
{
    return MakeAttrInfo(c->attrs);
}
AttrInfo* xk_custom_attrs_from_method(MethodInfo* m)
{
    return MakeAttrInfo(m->attrs);
}
AttrInfo* xk_custom_attrs_from_field(FieldInfo* f)
{
    return MakeAttrInfo(f->attrs);
}
bool xk_custom_attrs_has_attr(AttrInfo* info, ClassInfo* attributeClass)
{
    if (!info)
        return false;
    for (const AttrEntry& e : info->entries)
        if (ClassIsSubclassOf(e.klass(), attributeClass))
            return true;
    return false;
}
// Constructs only the first entry, in list order, whose class is or derives from attributeClass.
// Null means that there was no list or no match.
void* xk_custom_attrs_get_attr(AttrInfo* info, ClassInfo* attributeClass)
{
    if (!info)
        return nullptr;
    for (const AttrEntry& e : info->entries)
        if (ClassIsSubclassOf(e.klass(), attributeClass))
            return e.construct();
    return nullptr;
}
void* xk_custom_attrs_construct(AttrInfo* info)
{
    // A null list, which is how a member without attributes is represented, gives an array of
    // length 0 rather than null.
    int32_t n = info ? int32_t(info->entries.size()) : 0;
    Ref<Array<Ref<System::Object>>> result = Array<Ref<System::Object>>::New(n);
    for (int32_t i = 0; i < n; ++i)
        result->at_unchecked(i) = Ref<System::Object>::FromRaw(info->entries[size_t(i)].construct());
    return result.raw();
}
void xk_custom_attrs_free(AttrInfo* info)
{
    delete info;
}

// ---- internal calls ------------------------------------------------------------------------------------
void xk_add_internal_call(const char* name, const void* function, const char* signature)
{
    AddInternalCall(name, function, signature);
}
const void* xk_resolve_internal_call(const char* name)
{
    return ResolveInternalCall(name);
}
const char* xk_internal_call_signature(const char* name)
{
    return FindInternalCall(name).signature;
}
// The cursor is the declaration returned last, so it starts at null. Reaching the end stores null
// in it again, which means a call after the final null result begins a new walk; callers stop at
// the first null.
const char* xk_iterate_declared_internal_calls(void** iter, const char** signature)
{
    const InternalCallDecl* decl =
        *iter == nullptr ? FirstDeclaredInternalCall() : static_cast<const InternalCallDecl*>(*iter)->Next();
    *iter = const_cast<InternalCallDecl*>(decl);
    if (decl == nullptr)
        return nullptr;
    // The signature is optional and is written only when there is a declaration; at the end the
    // caller's variable keeps its old value.
    if (signature != nullptr)
        *signature = decl->Signature();
    return decl->Name();
}

// ---- TLS provider storage ---------------------------------------------------------------------------------
void xk_install_tls_interface(const void* table)
{
    // Only the pointer is stored, so the table must stay valid for as long as callers may fetch it
    // with xk_get_tls_interface.
    Start().tls = table;
}
const void* xk_get_tls_interface()
{
    return Start().tls;
}
