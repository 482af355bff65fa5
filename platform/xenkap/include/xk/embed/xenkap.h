#pragma once
// Embedding interface of the managed runtime: the operations the engine's
// wrapper layer (Runtime/ScriptingBackend/Xenkap) forwards to. Nothing else in
// the engine includes this header.
//
// Handles are opaque runtime records (never freed by the caller). Objects are
// header pointers (void*): class pointer at +0, monitor at +8, fields from +16;
// strings: int32 length at +16, UTF-16 at +20; arrays: bounds +16, length +24,
// elements +32; boxed data at +16.
//
// Threads: every call except xk_add_internal_call, xk_set_* start options and
// xk_thread_* needs the calling thread attached (the thread that called xk_init
// is). GC-handle operations are serialised by the runtime's own lock.
// Failure: lookups return null; invocation reports managed exceptions through
// the exception out-parameter, or lets them propagate as C++ exceptions
// (xk::ThrownBase) when that parameter is null.

#include <cstddef>
#include <cstdint>

namespace xk
{
    struct ClassInfo;
    struct MethodInfo;
    struct FieldInfo;
    struct TypeInfo;
    struct ImageInfo;
    struct DomainInfo;
    struct AttrInfo;
    struct LivenessState;
} // namespace xk

using XkLogCallback = void (*)(const char* message);

// ---- start-up and shutdown ------------------------------------------------------
// Collector events reported to the profiler: a full collection (xk_gc_collect)
// starts with kXkGcEventStart and ends with kXkGcEventEnd, both on the
// collecting thread and outside the collector's lock.
enum : int32_t
{
    kXkGcEventStart = 6,
    kXkGcEventEnd = 9,
};
struct XkProfilerCallbacks
{
    void* userData;
    void (*onGcEvent)(void* userData, int32_t event);
};
// Options given before xk_init are kept in the start record.
void xk_set_int_option(const char* name, int32_t value);
void xk_set_commandline(int32_t argc, const char* const* argv);
void xk_set_dirs(const char* assemblyDir, const char* configDir);
void xk_set_app_config(const char* text);
void xk_install_profiler(const XkProfilerCallbacks* callbacks);
void xk_set_log_callback(XkLogCallback callback);
// Starts the collector, the finalizer thread and the core library; creates the
// root domain. Idempotent; returns true on success.
bool xk_init(const char* rootDomainName, const char* runtimeVersion);
bool xk_is_initialized();
// Read back by tests.
int32_t xk_get_int_option(const char* name, int32_t fallback);
int32_t xk_get_argc();
const char* xk_get_argv(int32_t index);
const char* xk_get_assembly_dir();
const char* xk_get_config_dir();
const char* xk_get_app_config();
// Joins the finalizer thread; no managed call may follow.
void xk_shutdown();
void xk_free(void* block);

// ---- domain, threads, images ------------------------------------------------------
xk::DomainInfo* xk_get_domain();
const char* xk_domain_get_name(xk::DomainInfo* domain);
const char* xk_domain_get_version(xk::DomainInfo* domain);
bool xk_thread_is_attached();
// Registers the calling thread with the collector (once). Returns true when it
// attached now.
bool xk_thread_attach(xk::DomainInfo* domain);
void xk_thread_detach();
void* xk_thread_current(); // null when not attached
// Opens a compiled-in image by file name or path ("KolviEngine.CoreModule.dll");
// null when no such image exists. The assembly and its image are the same record.
xk::ImageInfo* xk_assembly_open(xk::DomainInfo* domain, const char* fileName);
xk::ImageInfo* xk_assembly_get_image(xk::ImageInfo* assembly);
xk::ImageInfo* xk_get_corlib();
const char* xk_image_get_name(xk::ImageInfo* image);     // assembly name without extension
const char* xk_image_get_filename(xk::ImageInfo* image); // "Name.dll"
int32_t xk_image_get_class_count(xk::ImageInfo* image);
xk::ClassInfo* xk_image_get_class(xk::ImageInfo* image, int32_t index);

// ---- classes ------------------------------------------------------------------------
xk::ClassInfo* xk_class_from_name(xk::ImageInfo* image, const char* ns, const char* name);
const char* xk_class_get_name(xk::ClassInfo* klass);
const char* xk_class_get_namespace(xk::ClassInfo* klass);
xk::ClassInfo* xk_class_get_parent(xk::ClassInfo* klass);
xk::ClassInfo* xk_class_get_declaring_type(xk::ClassInfo* klass);
xk::ImageInfo* xk_class_get_image(xk::ClassInfo* klass);
const char* xk_class_get_assembly_name(xk::ClassInfo* klass);
uint32_t xk_class_get_flags(xk::ClassInfo* klass);
bool xk_class_is_valuetype(xk::ClassInfo* klass);
bool xk_class_is_enum(xk::ClassInfo* klass);
bool xk_class_is_abstract(xk::ClassInfo* klass);
bool xk_class_is_interface(xk::ClassInfo* klass);
// An open generic definition. Generic classes are C++ templates: only their instantiations
// are registered (inflated, with their arguments), so no registered class answers true today.
bool xk_class_is_generic(xk::ClassInfo* klass);
bool xk_class_is_inflated(xk::ClassInfo* klass);
int32_t xk_class_instance_size(xk::ClassInfo* klass);      // header included
int32_t xk_class_array_element_size(xk::ClassInfo* klass); // bytes per element of this class in an array
int32_t xk_array_class_element_size(xk::ClassInfo* arrayClass);
xk::ClassInfo* xk_class_get_element_class(xk::ClassInfo* arrayClass);
int32_t xk_class_get_rank(xk::ClassInfo* klass);
xk::TypeInfo* xk_class_enum_basetype(xk::ClassInfo* enumClass);
xk::TypeInfo* xk_class_get_type(xk::ClassInfo* klass);
xk::TypeInfo* xk_class_get_byref_type(xk::ClassInfo* klass);
void* xk_class_get_type_object(xk::ClassInfo* klass); // System.Type; null for null
xk::ClassInfo* xk_class_from_type_object(void* typeObject);
bool xk_class_is_subclass_of(xk::ClassInfo* klass, xk::ClassInfo* base, bool checkInterfaces);
bool xk_class_has_parent(xk::ClassInfo* klass, xk::ClassInfo* parent);
// Iterators: *iter starts null; each call returns the next member, null at the end.
xk::FieldInfo* xk_class_iterate_fields(xk::ClassInfo* klass, void** iter);
xk::MethodInfo* xk_class_iterate_methods(xk::ClassInfo* klass, void** iter);
xk::ClassInfo* xk_class_iterate_nested(xk::ClassInfo* klass, void** iter);
int32_t xk_class_get_generic_arg_count(xk::ClassInfo* klass);
xk::ClassInfo* xk_class_get_generic_arg(xk::ClassInfo* klass, int32_t index);
xk::FieldInfo* xk_class_get_field(xk::ClassInfo* klass, const char* name);
// Method search: flags 1 instance only, 2 static only, 4 no parameters, 8 this
// class only; argCount -1 matches any count; argument types are compared only in
// the class itself (base classes are searched without them).
xk::MethodInfo* xk_class_find_method(xk::ClassInfo* klass, const char* name, int32_t argCount, int32_t flags,
                                     xk::TypeInfo* const* argTypes);
xk::ClassInfo* xk_class_get_array_class(xk::ClassInfo* klass, int32_t rank);
bool xk_class_has_attribute(xk::ClassInfo* klass, xk::ClassInfo* attributeClass);
void xk_class_set_user_data(xk::ClassInfo* klass, void* data);
void* xk_class_get_user_data(xk::ClassInfo* klass);
int32_t xk_class_user_data_offset();
// Runs the class's static constructor once (also done before static invokes).
void xk_class_run_cctor(xk::ClassInfo* klass);

// ---- methods, fields, types ---------------------------------------------------------
const char* xk_method_get_name(xk::MethodInfo* method);
int32_t xk_method_get_param_count(xk::MethodInfo* method);
xk::TypeInfo* xk_method_get_param_type(xk::MethodInfo* method, int32_t index); // null past the end
xk::TypeInfo* xk_method_get_return_type(xk::MethodInfo* method);
xk::ClassInfo* xk_method_get_class(xk::MethodInfo* method);
uint32_t xk_method_get_flags(xk::MethodInfo* method);
bool xk_method_is_instance(xk::MethodInfo* method);
bool xk_method_is_generic(xk::MethodInfo* method);
bool xk_method_is_inflated(xk::MethodInfo* method);
bool xk_method_has_attribute(xk::MethodInfo* method, xk::ClassInfo* attributeClass);

const char* xk_field_get_name(xk::FieldInfo* field);
uint32_t xk_field_get_flags(xk::FieldInfo* field);
xk::ClassInfo* xk_field_get_parent(xk::FieldInfo* field);
int32_t xk_field_get_offset(xk::FieldInfo* field); // from the header; 0 for statics
void* xk_field_get_static_address(xk::FieldInfo* field);
xk::TypeInfo* xk_field_get_type(xk::FieldInfo* field);
bool xk_field_has_attribute(xk::FieldInfo* field, xk::ClassInfo* attributeClass);

int32_t xk_type_get_type(xk::TypeInfo* type); // element-type code
xk::ClassInfo* xk_type_get_class(xk::TypeInfo* type);
xk::ClassInfo* xk_type_get_class_or_element_class(xk::TypeInfo* type);
bool xk_type_is_byref(xk::TypeInfo* type);
uint32_t xk_type_get_attrs(xk::TypeInfo* type);
char* xk_type_get_name(xk::TypeInfo* type); // release with xk_free
bool xk_type_equals(xk::TypeInfo* a, xk::TypeInfo* b);

// ---- objects, strings, arrays ---------------------------------------------------------
void* xk_object_new(xk::ClassInfo* klass); // no constructor; null on failure
// Runs the parameterless .ctor; a thrown exception goes to *exc (or propagates when exc is null).
void xk_object_construct(void* object, void** exc);
xk::ClassInfo* xk_object_get_class(void* object);
void* xk_object_unbox(void* object);
void* xk_value_box(xk::ClassInfo* klass, const void* data);
xk::MethodInfo* xk_object_get_virtual_method(void* object, xk::MethodInfo* method);
void xk_gc_wbarrier_set_field(void* owner, void** cell, void* value);

void* xk_string_new_utf8(const char* text);
void* xk_string_new_utf8_len(const char* text, size_t byteLength);
void* xk_string_new_utf16(const char16_t* chars, int32_t length);
const char16_t* xk_string_chars(void* string);
int32_t xk_string_length(void* string);
char* xk_string_to_utf8(void* string); // release with xk_free; null for null
// UTF-16 -> UTF-8 (out needs 3 * length bytes); returns the byte count.
size_t xk_utf16_to_utf8(const char16_t* chars, int32_t length, char* out);

void* xk_array_new(xk::ClassInfo* elementClass, int64_t length);
int32_t xk_array_length(void* array);

// ---- invocation and exceptions ---------------------------------------------------------
// args: value kinds point at the value, references are the header pointers;
// self: header pointer, value data for struct methods, null for statics.
void* xk_runtime_invoke(xk::MethodInfo* method, void* self, void** args, void** exc);
// An instance method without parameters (the engine's per-frame messages), as
// xk_runtime_invoke with no arguments, skipping what only other methods need: the
// static constructor, the argument block and the result (dropped). exc is required.
void xk_runtime_invoke_message(xk::MethodInfo* method, void* self, void** exc);
// args are objects: value parameters are unboxed (null gives the default).
void* xk_runtime_invoke_convert(xk::MethodInfo* method, void* self, void** args, int32_t count, void** exc);
[[noreturn]] void xk_raise_exception(void* exception);
void* xk_exception_from_name_msg(xk::ImageInfo* image, const char* ns, const char* name, const char* message);
void* xk_get_exception_argument_null(const char* paramName);
char* xk_stack_trace_text(); // current managed frames, innermost first; release with xk_free

// ---- GC handles and collector ------------------------------------------------------------
uint32_t xk_gchandle_new(void* object, bool pinned); // 0 for null
uint32_t xk_gchandle_new_weak(void* object);
void* xk_gchandle_get_target(uint32_t handle);
void xk_gchandle_free(uint32_t handle);
// The collector's own mode (it starts non-incremental, and nothing switches it).
bool xk_gc_is_incremental();
bool xk_gc_collect_a_little(); // true while work remains
int64_t xk_gc_get_max_time_slice_ns();
void xk_gc_set_max_time_slice_ns(int64_t ns);
int64_t xk_gc_get_heap_size();
void xk_gc_collect();
void xk_gc_wait_for_pending_finalizers();
bool xk_is_finalizer_thread();

// ---- custom attributes ---------------------------------------------------------------------
xk::AttrInfo* xk_custom_attrs_from_class(xk::ClassInfo* klass);
xk::AttrInfo* xk_custom_attrs_from_method(xk::MethodInfo* method);
xk::AttrInfo* xk_custom_attrs_from_field(xk::FieldInfo* field);
bool xk_custom_attrs_has_attr(xk::AttrInfo* info, xk::ClassInfo* attributeClass);
void* xk_custom_attrs_get_attr(xk::AttrInfo* info, xk::ClassInfo* attributeClass); // new object or null
void* xk_custom_attrs_construct(xk::AttrInfo* info);                               // object[] of all attributes
void xk_custom_attrs_free(xk::AttrInfo* info);

// ---- internal calls ------------------------------------------------------------------------
// Works before xk_init. Names: "Namespace.Class::Method"; resolution tries the
// full signature, then the part before '('. `signature` is the ABI text of the
// function (xk/icall.h; null: not checked) and must outlive the program.
void xk_add_internal_call(const char* name, const void* function, const char* signature);
const void* xk_resolve_internal_call(const char* name);
// The registered signature text of what `name` resolves to; null when nothing is
// registered or the registration gave none.
const char* xk_internal_call_signature(const char* name);
// The internal calls the linked managed images declare, in no particular order:
// call with *iter null first; null at the end.
const char* xk_iterate_declared_internal_calls(void** iter, const char** signature);

// ---- liveness walk -------------------------------------------------------------------------
// begin stops the world (other threads are suspended until end); the walk follows
// registered reference fields and reference arrays. Found objects of the filter
// class (or derived) are reported once each, in batches of at most maxObjects.
// Callbacks run on the walking thread while the world is stopped: they must not
// allocate managed memory or wait for other threads.
using XkLivenessReport = void (*)(void** objects, int32_t count, void* userData);
using XkWorldCallback = void (*)();
xk::LivenessState* xk_liveness_begin(xk::ClassInfo* filter, int32_t maxObjects, XkLivenessReport report, void* userData,
                                     XkWorldCallback onWorldStopped, XkWorldCallback onWorldStarted);
void xk_liveness_from_root(void* root, xk::LivenessState* state);
void xk_liveness_from_statics(xk::LivenessState* state);
void xk_liveness_end(xk::LivenessState* state);

// ---- TLS provider storage --------------------------------------------------------------------
void xk_install_tls_interface(const void* table);
const void* xk_get_tls_interface();
