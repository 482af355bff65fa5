// Class records: built lazily from the constant class tables.
#include "Records.h"

#include "xk/array.h"
#include "xk/exception.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <cstring>

namespace xk
{
    namespace
    {
        // Registered descriptors, linked through their own `nextPending`, so registering allocates
        // nothing. The plain null pointers are set before any constructor runs. Descriptors stay
        // on the list after they are built, and OpenImage walks it again for each new image.
        ClassDesc* gPendingHead = nullptr;
        ClassDesc* gPendingTail = nullptr;

        struct ImageForwardList
        {
            const char* from;
            const char* to;
        };
        // Created on first use and never freed, as are the containers below: registering objects
        // in other source files may run in any order, and a plain global might not be constructed
        // yet or might already be destroyed at exit.
        std::vector<ImageForwardList>& Forwards()
        {
            static auto* f = new std::vector<ImageForwardList>();
            return *f;
        }

        // Records in the order they were built, append-only, so an index given to BuiltClassAt
        // keeps its meaning. Array classes aren't entered here.
        std::vector<ClassInfo*>& AllBuilt()
        {
            static auto* v = new std::vector<ClassInfo*>();
            return *v;
        }

        // Images in order of creation, the order ImageAt counts in. An image gets its place when
        // first named by a class being built, even if it hasn't been opened.
        std::vector<ImageInfo*>& ImageOrder()
        {
            static auto* v = new std::vector<ImageInfo*>();
            return *v;
        }

        std::unordered_map<std::string, ImageInfo*>& Images()
        {
            static auto* images = new std::unordered_map<std::string, ImageInfo*>();
            return *images;
        }

        // Finds or creates the record for a file name; callers hold the registry lock. Creating a
        // record doesn't open the image, which is left to OpenImage. The assembly name ends at the
        // last dot, so "A.B.dll" becomes "A.B".
        ImageInfo* ImageFor(const char* fileName)
        {
            auto& images = Images();
            auto it = images.find(fileName);
            if (it != images.end())
                return it->second;
            auto* image = new ImageInfo();
            image->fileName = fileName;
            const char* dot = std::strrchr(fileName, '.');
            image->assemblyName = dot ? std::string(fileName, dot) : std::string(fileName);
            images.emplace(fileName, image);
            ImageOrder().push_back(image);
            return image;
        }

        uint8_t TypeCodeFor(const ClassDesc& d)
        {
            // A code given in the table wins. Structs and enums are settled next, so an inflated
            // generic struct is ET_ValueType and only an inflated class or interface gets
            // ET_GenericInst.
            if (d.typeCode)
                return d.typeCode;
            if (d.kind == kKindStruct || d.kind == kKindEnum)
                return ET_ValueType;
            if (std::strcmp(d.image, "mscorlib.dll") == 0 && std::strcmp(d.ns, "System") == 0)
            {
                if (std::strcmp(d.name, "String") == 0)
                    return ET_String;
                if (std::strcmp(d.name, "Object") == 0)
                    return ET_Object;
            }
            return d.genericArgs ? ET_GenericInst : ET_Class;
        }

        void InitTypes(ClassInfo* c)
        {
            // The three views copy the type code, so this must run again whenever `typeCode`
            // changes, as it does for enums in BuildClass.
            c->byval = TypeInfo{c, c->typeCode, 0, 0};
            c->byref = TypeInfo{c, c->typeCode, 1, 0};
            c->outType = TypeInfo{c, c->typeCode, 1, kParamOut};
        }

        void ResolveMethodSig(MethodInfo& m)
        {
            // The signature holds functions that return types, and calling them may build further
            // classes. BuildClass therefore comes here only after publishing its record.
            m.ret = m.sig->ret();
            m.params.resize(size_t(m.sig->count));
            for (int32_t i = 0; i < m.sig->count; ++i)
                m.params[size_t(i)] = m.sig->params[i]();
        }

        void AddToImage(ClassInfo* c)
        {
            ImageInfo* image = c->image;
            if (c->isArray || c->isInflated)
                return; // images list type definitions only
            // A class can arrive twice while its image opens, once from BuildClass and once from
            // the list in OpenImage, so a repeat is dropped.
            if (std::find(image->classes.begin(), image->classes.end(), c) != image->classes.end())
                return;
            image->classes.push_back(c);
            // Nested types are listed in the image but left out of the name index, so
            // ClassFromName doesn't find them by namespace and name.
            if (!c->declaringType && !c->isArray && !c->isInflated)
                image->byFullName.emplace(ClassFullName(c), c);
        }
    } // namespace

    std::recursive_mutex& RegistryMutex()
    {
        // Recursive because registry calls nest: BuildClass builds parents and member types,
        // ClassFromName opens other images, and the liveness scan calls BuiltClassAt while holding
        // the lock.
        static auto* m = new std::recursive_mutex();
        return *m;
    }

    Registrar::Registrar(ClassDesc& desc)
    {
        // Static initialisation is single-threaded: no lock.
        desc.nextPending = nullptr;
        // Appending at the tail keeps registration order, which is also the order OpenImage builds
        // in.
        if (gPendingTail)
            gPendingTail->nextPending = &desc;
        else
            gPendingHead = &desc;
        gPendingTail = &desc;
    }

    ClassInfo* BuildClass(ClassDesc& d)
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        // Also the way out of circular references: a class reached again during its own build is
        // returned as it stands, perhaps without its parent or members yet.
        if (d.built)
            return d.built;
        auto* c = new ClassInfo();
        c->desc = &d;
        c->name = d.name;
        c->ns = d.ns;
        c->image = ImageFor(d.image);
        c->typeFlags = d.typeFlags;
        c->kind = d.kind;
        c->typeCode = TypeCodeFor(d);
        c->valueType = d.kind == kKindStruct || d.kind == kKindEnum || d.kind == kKindPrimitive;
        c->isEnum = d.kind == kKindEnum;
        c->isInterface = d.kind == kKindInterface;
        // A generic name with arguments marks an instantiation, one without arguments marks the
        // open definition.
        c->isInflated = d.genericArgs != nullptr;
        c->isGenericDefinition = d.genericName != nullptr && d.genericArgs == nullptr;
        // -1 means not worked out yet; ClassHasReferences fills it in on first use, when the
        // fields are known.
        c->hasReferences = -1;
        c->raise = d.raise;
        if (c->isInflated)
        {
            // `name` points into the record's own string, so `nameStorage` must not change
            // afterwards and the record must stay where it is.
            c->nameStorage = d.genericName;
            c->name = c->nameStorage.c_str();
        }
        if (c->valueType)
        {
            // For value types `d.size` is the bare value. A 12-byte struct gets an instanceSize of
            // 28 with the managed header and an elementSize of 12, while allocSize adds the C++
            // object's own header instead.
            c->instanceSize = 16 + d.size;
            c->elementSize = d.size;
            c->allocSize = uint32_t(sizeof(System::Object)) + d.size;
            c->rawConstruct = c->isEnum ? &RawConstruct<System::Enum> : &RawConstruct<System::ValueType>;
        }
        else
        {
            // Here `d.size` already covers the whole C++ object: allocSize uses it unchanged and
            // instanceSize takes off kHeaderBias. An element of such a class is an 8-byte
            // reference.
            c->instanceSize = c->isInterface ? 0 : d.size - kHeaderBias;
            c->elementSize = 8;
            c->allocSize = d.size;
            c->rawConstruct = d.rawConstruct;
        }
        // Must come before publishing, since classes built further down may take the address of
        // these types.
        InitTypes(c);
        AllBuilt().push_back(c);
        // Publish before resolving anything: member types may refer back to this class.
        __atomic_store_n(&d.built, c, __ATOMIC_RELEASE);

        // Builds the base class first if needed, as its depth and finalizer flag are read here. A
        // root has depth 0.
        c->parent = d.parent ? d.parent() : nullptr;
        c->depth = c->parent ? c->parent->depth + 1 : 0;
        c->hasFinalizer = c->parent && c->parent->hasFinalizer;
        if (d.enumBase)
        {
            // An enum takes its width from the underlying type, so one based on a byte has 1-byte
            // elements.
            c->enumBase = d.enumBase()->klass;
            c->elementSize = c->enumBase->elementSize;
            c->typeCode = ET_ValueType;
            InitTypes(c);
        }
        if (d.genericArgs)
        {
            for (int32_t i = 0;; ++i)
            {
                // The list has no count; a null function ends it.
                ClassFn f = d.genericArgs(i);
                if (!f)
                    break;
                c->genericArgs.push_back(f());
            }
        }
        if (c->isEnum)
        {
            // The tables don't list an enum's storage, so the instance field is made here, first
            // in the list and directly after the 16-byte header.
            FieldInfo f{};
            f.name = "value__";
            f.parent = c;
            f.type = &c->enumBase->byval;
            f.flags = FA_Public | 0x200 | 0x400; // SpecialName | RTSpecialName
            f.offset = 16;
            f.size = int32_t(c->enumBase->elementSize);
            c->fields.push_back(f);
        }
        for (int32_t i = 0; i < d.memberCount; ++i)
        {
            const MemberDesc& m = d.members[i];
            switch (m.kind)
            {
            case kMemField:
            case kMemStaticField:
            case kMemEnumValue:
            {
                FieldInfo f{};
                f.name = m.name;
                f.parent = c;
                // An enum constant has the enum itself as its type, not the underlying integer.
                f.type = m.kind == kMemEnumValue ? &c->byval : m.type();
                f.flags = m.flags;
                // Only instance fields have an offset; statics are reached through `staticAddr`.
                f.offset = m.kind == kMemField ? m.offset : 0;
                f.size = m.size;
                f.staticAddr = const_cast<void*>(m.staticAddr);
                f.attrs = m.attrs;
                f.constValue = m.value;
                c->fields.push_back(f);
                break;
            }
            case kMemMethod:
            {
                MethodInfo mi{};
                mi.name = m.name;
                mi.klass = c;
                mi.flags = m.flags;
                mi.sig = m.sig;
                mi.invoker = m.invoker;
                mi.fn = m.fn;
                mi.attrs = m.attrs;
                c->methods.push_back(std::move(mi));
                break;
            }
            case kMemInterface:
                c->interfaces.push_back(m.klass());
                break;
            case kMemNestedIn:
                c->declaringType = m.klass();
                // The link runs both ways, and building the outer class may itself be triggered
                // here. `declaringType` must be set before AddToImage below, which decides by it
                // whether to index the name.
                c->declaringType->nested.push_back(c);
                break;
            case kMemFinalizer:
                c->hasFinalizer = true;
                break;
            case kMemCctor:
                c->cctor = m.plain;
                break;
            case kMemClassAttrs:
                c->attrs = m.attrs;
                break;
            default:
                break;
            }
        }
        // Left until the members are all in, so a class that a signature builds and that looks
        // back at this one finds its fields and methods.
        for (MethodInfo& mi : c->methods)
            ResolveMethodSig(mi);
        // If the image is still closed the class is left out for now, and OpenImage adds it later.
        if (c->image->opened)
            AddToImage(c);
        return c;
    }

    ImageInfo* OpenImage(const char* fileName)
    {
        if (!fileName)
            return nullptr;
        // A path opens the image of its base name.
        const char* slash = std::strrchr(fileName, '/');
        const char* base = slash ? slash + 1 : fileName;
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        // An image opened already is the common call (every engine class looked up by its
        // assembly at start-up): it needs no walk of the registered classes, which compared
        // each one's image name, about 5% of a start's processor time.
        if (auto opened = Images().find(base); opened != Images().end() && opened->second->opened)
            return opened->second;
        // An image is known if a registered class or a forward names it. One with forwards only
        // can thus be opened with no classes of its own, while an unknown name returns null and
        // leaves no record behind.
        bool any = false;
        for (ClassDesc* d = gPendingHead; d; d = d->nextPending)
            any = any || std::strcmp(d->image, base) == 0;
        for (const ImageForwardList& f : Forwards())
            any = any || std::strcmp(f.from, base) == 0;
        auto it = Images().find(base);
        if (!any && (it == Images().end() || !it->second->opened))
            return nullptr;
        ImageInfo* image = ImageFor(base);
        if (image->opened)
            return image;
        // Set before the loop, because BuildClass lists a class in its image only when that image
        // is open.
        image->opened = true;
        for (ClassDesc* d = gPendingHead; d; d = d->nextPending)
            if (std::strcmp(d->image, base) == 0)
                BuildClass(*d);
        // Classes built before the image opened.
        std::vector<ClassInfo*> built;
        // BuildClass returns early for a class that was already built and doesn't list it, so the
        // whole image is gone through again; AddToImage ignores those already there.
        for (ClassDesc* d = gPendingHead; d; d = d->nextPending)
            if (std::strcmp(d->image, base) == 0 && d->built)
                built.push_back(d->built);
        for (ClassInfo* c : built)
            AddToImage(c);
        return image;
    }

    std::vector<std::string> RegisteredImageNames()
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        std::vector<std::string> names;
        // Compares text and not pointers, since tables in different source files may hold separate
        // copies of the same name.
        for (ClassDesc* d = gPendingHead; d; d = d->nextPending)
            if (std::find(names.begin(), names.end(), d->image) == names.end())
                names.push_back(d->image);
        std::sort(names.begin(), names.end());
        return names;
    }

    ImageInfo* CorlibImage()
    {
        // Looked up once: the first call fixes the result for the rest of the process, so the core
        // classes must be registered by then.
        static ImageInfo* corlib = OpenImage("mscorlib.dll");
        return corlib;
    }

    ClassInfo* ClassFromName(ImageInfo* image, const char* ns, const char* name)
    {
        if (!image || !name)
            return nullptr;
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        if (!image->opened)
            return nullptr;
        // "System" and "String" give the key "System.String"; a null or empty namespace leaves the
        // bare name.
        std::string key = (ns && *ns) ? std::string(ns) + "." + name : std::string(name);
        auto it = image->byFullName.find(key);
        if (it != image->byFullName.end())
            return it->second;
        // Type forwarding: a facade image answers with the classes of another.
        for (const ImageForwardList& f : Forwards())
            if (image->fileName == f.from)
                if (ClassInfo* c = ClassFromName(OpenImage(f.to), ns, name))
                    return c;
        return nullptr;
    }

    ClassInfo* BuiltClassAt(size_t index)
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        // Null past the end is what lets callers loop without knowing the count.
        return index < AllBuilt().size() ? AllBuilt()[index] : nullptr;
    }

    ImageInfo* ImageAt(int32_t index)
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        return index >= 0 && size_t(index) < ImageOrder().size() ? ImageOrder()[size_t(index)] : nullptr;
    }

    ImageForward::ImageForward(const char* from, const char* to)
    {
        // Keeps the pointers and not copies, so both strings must last as long as the process;
        // literals do.
        Forwards().push_back(ImageForwardList{from, to});
    }

    ClassInfo* CorlibClass(const char* ns, const char* name)
    {
        return ClassFromName(CorlibImage(), ns, name);
    }

    int32_t ClassElementSize(const ClassInfo* klass)
    {
        return int32_t(klass->elementSize);
    }

    ClassInfo* ArrayClassOf(ClassInfo* element, int32_t rank)
    {
        if (!element || rank < 1)
            return nullptr;
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        // One slot per rank, with rank 1 at index 0. Asking for rank 3 first leaves the slots of
        // ranks 1 and 2 null until they are wanted. Because the result is cached, an element and a
        // rank always give the same record, and classes can be compared by pointer.
        if (element->arrayClasses.size() < size_t(rank))
            element->arrayClasses.resize(size_t(rank), nullptr);
        ClassInfo*& slot = element->arrayClasses[size_t(rank - 1)];
        if (slot)
            return slot;
        auto* c = new ClassInfo();
        // One comma fewer than the rank: an Int32 array of rank 3 is named "Int32[,,]".
        c->nameStorage = std::string(element->name) + "[" + std::string(size_t(rank - 1), ',') + "]";
        c->name = c->nameStorage.c_str();
        c->ns = element->ns;
        c->image = element->image;
        c->parent = ClassOf<System::Array>();
        c->depth = c->parent->depth + 1;
        c->typeFlags = TA_Public | TA_Sealed | TA_Serializable;
        c->kind = kKindClass;
        c->typeCode = rank == 1 ? ET_SzArray : 0x14;
        c->isArray = true;
        c->hasReferences = -1;
        c->elementClass = element;
        c->rank = rank;
        c->instanceSize = 32;
        c->elementSize = 8; // an array is a reference wherever it is stored
        c->allocSize = uint32_t(sizeof(System::Array));
        c->rawConstruct = &RawConstruct<System::Array>;
        InitTypes(c);
        // Stored in the element's slot only; array classes join neither the list of built classes
        // nor the image.
        slot = c;
        return c;
    }

    bool ClassHasReferences(ClassInfo* c)
    {
        if (c->hasReferences >= 0)
            return c->hasReferences != 0;
        // The default stands for classes, interfaces and arrays, which are references themselves.
        bool refs = true;
        if (c->kind == kKindPrimitive || c->isEnum)
            refs = c->typeCode == ET_I || c->typeCode == ET_U ? false : false;
        else if (c->valueType)
        {
            refs = false;
            // A struct counts if an instance field is a reference or a struct that holds one: an
            // int beside a string gives true, two ints give false. Allocation relies on this
            // answer to decide whether the collector scans a block.
            for (const FieldInfo& f : c->fields)
                if (!(f.flags & FA_Static))
                    refs = refs || !f.type->klass->valueType || ClassHasReferences(f.type->klass);
        }
        c->hasReferences = refs ? 1 : 0;
        return refs;
    }

    bool ClassIsSubclassOf(const ClassInfo* klass, const ClassInfo* base)
    {
        if (!klass || !base)
            return false;
        // A class counts as its own subclass. Interfaces are checked at each level, since a record
        // lists only those its class declares, and then through the interfaces they extend.
        for (const ClassInfo* c = klass; c; c = c->parent)
        {
            if (c == base)
                return true;
            if (base->isInterface)
                for (const ClassInfo* i : c->interfaces)
                    if (i == base || ClassIsSubclassOf(i, base))
                        return true;
        }
        // Arrays of references are covariant.
        if (klass->isArray && base->isArray && klass->rank == base->rank && !klass->elementClass->valueType)
            return ClassIsSubclassOf(klass->elementClass, base->elementClass);
        return false;
    }

    const TypeInfo* ClassByValType(ClassInfo* klass)
    {
        return &klass->byval;
    }
    const TypeInfo* ClassByRefType(ClassInfo* klass)
    {
        return &klass->byref;
    }
    const TypeInfo* ClassOutType(ClassInfo* klass)
    {
        return &klass->outType;
    }

    bool TypesEqual(const TypeInfo* a, const TypeInfo* b)
    {
        if (a == b)
            return true;
        if (!a || !b)
            return false;
        // Flags aren't compared, so a `ref` and an `out` parameter of the same class are equal.
        return a->klass == b->klass && a->byRef == b->byRef;
    }

    std::string ClassFullName(const ClassInfo* c)
    {
        std::string s;
        // A nested type is written "Outer/Inner", and the namespace comes from the outermost type
        // alone.
        if (c->declaringType)
            s = ClassFullName(c->declaringType) + "/";
        else if (c->ns && *c->ns)
            s = std::string(c->ns) + ".";
        s += c->name;
        return s;
    }

    Ref<String> ClassNameString(const ClassInfo* klass)
    {
        std::string s = ClassFullName(klass);
        return NewStringUtf8(s.data(), s.size());
    }

    std::string TypeName(const TypeInfo* t)
    {
        if (!t)
            return std::string();
        const ClassInfo* c = t->klass;
        std::string s;
        if (c->isInflated && !c->genericArgs.empty())
        {
            // Cuts the name at the backtick and writes the arguments in full: "List`1" over Int32
            // becomes "System.Collections.Generic.List<System.Int32>". A name without a backtick
            // is kept whole, since substr accepts npos.
            std::string base = c->name;
            size_t tick = base.find('`');
            s = (c->ns && *c->ns ? std::string(c->ns) + "." : std::string()) + base.substr(0, tick) + "<";
            for (size_t i = 0; i < c->genericArgs.size(); ++i)
                s += (i ? "," : "") + TypeName(&c->genericArgs[i]->byval);
            s += ">";
        }
        else if (c->isArray)
            s = TypeName(&c->elementClass->byval) + "[" + std::string(size_t(c->rank - 1), ',') + "]";
        else
            s = ClassFullName(c);
        if (t->byRef)
            s += "&";
        return s;
    }

    std::string ShortTypeName(const TypeInfo* t)
    {
        if (!t || !t->klass)
            return std::string();
        const ClassInfo* c = t->klass;
        std::string s;
        // Drops namespaces and outer types, also for array elements: a by-reference Int32 array
        // becomes "Int32[]&". A generic keeps its recorded name, with no argument list added.
        if (c->isArray && c->elementClass)
            s = ShortTypeName(&c->elementClass->byval) + "[" + std::string(size_t(c->rank - 1), ',') + "]";
        else
            s = c->name;
        if (t->byRef)
            s += "&";
        return s;
    }
} // namespace xk
