#pragma once
// Runtime records behind the opaque handles of the embedding interface.
// Records live in malloc memory for the whole process (classes are never
// unloaded); the few managed objects they point at (type objects) are allocated
// uncollectable.

#include "xk/metadata.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace xk
{
    struct TypeInfo
    {
        ClassInfo* klass;
        uint8_t typeCode;
        uint8_t byRef;
        uint16_t attrs;
    };

    struct FieldInfo
    {
        const char* name;
        ClassInfo* parent;
        const TypeInfo* type;
        uint32_t flags;
        int32_t offset; // header-relative; 0 for statics
        int32_t size;
        void* staticAddr;
        AttrListFn attrs;
        int64_t constValue;
    };

    struct MethodInfo
    {
        const char* name;
        ClassInfo* klass;
        uint32_t flags;
        const SigDesc* sig;
        std::vector<const TypeInfo*> params;
        const TypeInfo* ret;
        Invoker invoker;
        const void* fn;
        AttrListFn attrs;
    };

    struct ImageInfo
    {
        std::string fileName;     // "KolviEngine.CoreModule.dll"
        std::string assemblyName; // without extension
        std::vector<ClassInfo*> classes;
        std::unordered_map<std::string, ClassInfo*> byFullName;
        bool opened = false;
    };

    struct ClassInfo
    {
        const char* name;
        const char* ns;
        std::string nameStorage; // array and inflated names
        ImageInfo* image;
        ClassInfo* parent;
        ClassInfo* declaringType;
        std::vector<ClassInfo*> nested;
        uint32_t typeFlags;
        uint8_t kind;
        uint8_t typeCode;
        bool valueType, isEnum, isInterface, isInflated, isArray, hasFinalizer;
        // Type parameters without arguments (an open definition such as "List`1" itself).
        bool isGenericDefinition;
        int8_t hasReferences; // -1 unknown
        int32_t depth;
        uint32_t instanceSize; // header included
        uint32_t elementSize;
        uint32_t allocSize;
        ClassInfo* elementClass;
        int32_t rank;
        ClassInfo* enumBase;
        std::vector<FieldInfo> fields;
        std::vector<MethodInfo> methods;
        std::vector<ClassInfo*> interfaces;
        std::vector<ClassInfo*> genericArgs;
        AttrListFn attrs;
        void (*rawConstruct)(void*);
        void (*raise)(void*);
        void (*cctor)();
        std::atomic<int> cctorState{0}; // 0 not run, 1 running, 2 done
        TypeInfo byval, byref, outType;
        void* typeObject; // header pointer, uncollectable
        void* userData;
        ClassDesc* desc;
        std::vector<ClassInfo*> arrayClasses; // by rank - 1
    };

    // Global registry lock: class building, image opening and array classes.
    std::recursive_mutex& RegistryMutex();
    ClassInfo* CorlibClass(const char* ns, const char* name);
    ImageInfo* OpenImage(const char* fileName);
    // The file names of the images that linked class tables name, sorted.
    std::vector<std::string> RegisteredImageNames();
    ImageInfo* CorlibImage();
    // Images by creation order; null past the end.
    ImageInfo* ImageAt(int32_t index);
    // Every class record built so far (not arrays or inflated ones), in build order.
    ClassInfo* BuiltClassAt(size_t index);
    ClassInfo* ClassFromName(ImageInfo* image, const char* ns, const char* name);
    void RunClassConstructor(ClassInfo* klass);
    void* BoxedData(void* header);
    void* BoxValue(ClassInfo* klass, const void* data);
    bool ClassHasReferences(ClassInfo* klass);
    bool TypesEqual(const TypeInfo* a, const TypeInfo* b);
    std::string TypeName(const TypeInfo* type);
    // The type's own name without its namespace ("Int32", "Vector3[]", "List`1", "Int32&").
    std::string ShortTypeName(const TypeInfo* type);
    std::string ClassFullName(const ClassInfo* klass);
    void LogRuntimeMessage(const char* text);
    // Inside a catch block: the exception being handled as a managed exception header
    // (native exceptions become System.Exception or OutOfMemoryException).
    void* CurrentExceptionToManaged();

    // Shadow stack of managed frames (per thread).
    struct ShadowFrame
    {
        const MethodInfo* method;
        const char* name; // when method is null
        const char* file;
        int32_t line;
    };
    void PushFrame(const MethodInfo* method, const char* name, const char* file, int32_t line);
    void PopFrame();
    std::string StackTraceText();
} // namespace xk
