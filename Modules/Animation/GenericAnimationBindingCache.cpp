/*
 * Binding runs in two stages. CreateGenericBinding reduces a path and an attribute to CRC-32
 * hashes plus type and script IDs; later BindFloatCurve or BindPPtrCurve resolves those against a
 * live transform into a BoundCurve. Fields are located through per-class tables that BuildTable
 * makes from a type tree, sorted by the same hash so that Lookup can search them by halves. A
 * nonzero customType skips the tables and goes to a registered IAnimationBinding. The static
 * getters and setters then use the BoundCurve alone, without touching the cache. Registrations and
 * tables live in one shared object, so Create must run before binding starts.
 */
#include "Modules/Animation/GenericAnimationBindingCache.h"

#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/ravelon/BuiltinBindings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    GenericAnimationBindingCache* g_BindingCache = nullptr;

    // Compared with GenericBinding::typeID, so these must equal what GetPersistentTypeID returns
    // for the same classes.
    constexpr int32_t kGameObjectTypeID = 1;
    constexpr int32_t kTransformTypeID = 4;
    constexpr int32_t kAnimatorTypeID = 95;
    constexpr int32_t kMonoBehaviourTypeID = 114;
    // The top bit of a type tree byte offset marks a field of the managed instance, and the other
    // bits are the offset itself: 0x80000018 is managed offset 24, while 0x18 is offset 24 in the
    // native object.
    constexpr uint32_t kManagedOffsetBit = 0x80000000u;
    constexpr uint32_t kNotAnimatableMetaBit = 1u << 23;
    constexpr uint32_t kBoolByteMetaBit = 1u << 8;

    // The bind methods return one of these basic types to tell the caller what sort of value was
    // bound. Null means no binding there, so the IDs passed in must belong to registered types.
    const Kolvi::Type* PseudoType(int32_t id)
    {
        return Kolvi::Type::FindTypeByPersistentTypeID(id);
    }
    const Kolvi::Type* IntType()
    {
        return PseudoType(100000);
    }
    const Kolvi::Type* BoolType()
    {
        return PseudoType(100001);
    }
    const Kolvi::Type* FloatType()
    {
        return PseudoType(100002);
    }

    // Must give the same result as the running CRC in BuildTable, because attribute hashes made
    // here are searched for in tables hashed there.
    uint32_t PathHash(const core::string& text)
    {
        return CRC32::Compute(text.c_str(), text.size());
    }

    // The script class of a script instance ID (null unless it names a MonoScript with one).
    ScriptingClassPtr ScriptClassOf(int32_t scriptInstanceID)
    {
        MonoScript* script = dynamic_kolvi_object_cast<MonoScript>(Object::IDToPointer(scriptInstanceID));
        return script != nullptr ? script->GetClass() : nullptr;
    }

    // The first script component whose managed class is the script's class or derives from it.
    MonoBehaviour* FindScriptComponent(GameObject& go, int32_t scriptInstanceID)
    {
        ScriptingClassPtr klass = ScriptClassOf(scriptInstanceID);
        if (klass == nullptr)
            return nullptr;
        // Components are tried in their order on the object, so with two matching scripts the
        // earlier one gets the curve.
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(&go.GetComponentAtIndex(i));
            if (behaviour == nullptr)
                continue;
            ScriptingClassPtr own = behaviour->GetScriptClass();
            if (own != nullptr && (own == klass || ScriptingClassIsSubclassOf(own, klass)))
                return behaviour;
        }
        return nullptr;
    }

    // Scripts share a single type ID, so for them the script asset's class picks the component;
    // other types are found by native type. Null when the type is unknown or the object has no
    // such component.
    Object* FindTargetComponent(GameObject& go, const GenericBinding& binding)
    {
        if (binding.typeID == kMonoBehaviourTypeID)
            return FindScriptComponent(go, binding.script);
        const Kolvi::Type* type = Kolvi::Type::FindTypeByPersistentTypeID(binding.typeID);
        return type != nullptr ? go.QueryComponentByType(type) : nullptr;
    }

    bool FieldIsEnum(ScriptingClassPtr klass, const char* name)
    {
        // Goes from the class up through its bases and stops at the first field of that name, so a
        // field in a derived class hides one of the same name in a base.
        for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingClassGetParent(c))
            if (ScriptingFieldPtr field = ScriptingClassGetField(c, name))
            {
                ScriptingClassPtr fieldClass = ScriptingTypeToClass(ScriptingFieldGetType(field));
                return fieldClass != nullptr && ScriptingClassIsValueType(fieldClass) &&
                       ScriptingClassIsEnum(fieldClass);
            }
        return false;
    }

    // The class argument is ignored: one attribute class serves every script.
    ScriptingClassPtr NotKeyableAttribute(ScriptingClassPtr)
    {
        return GetAnimationScriptingClasses().notKeyableAttribute;
    }

    // The field of `name` on the class or a base; null when missing.
    ScriptingFieldPtr FindField(ScriptingClassPtr klass, const char* name)
    {
        for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingClassGetParent(c))
            if (ScriptingFieldPtr field = ScriptingClassGetField(c, name))
                return field;
        return nullptr;
    }

    // Curves interpolate, so a bool counts as set once it is clearly off zero on either side:
    // 0.0005 is false, 0.5 and -0.5 are true. NaN fails both comparisons and gives false.
    bool ApproximatelyTrue(float value)
    {
        return value < -0.001f || value > 0.001f;
    }
} // namespace

GenericAnimationBindingCache* GenericAnimationBindingCache::Get()
{
    return g_BindingCache;
}

void GenericAnimationBindingCache::Create()
{
    // A second call keeps the existing cache, with its registrations and tables.
    if (g_BindingCache == nullptr)
        g_BindingCache = KOLVI_NEW(GenericAnimationBindingCache, kMemAnimation)();
}

void GenericAnimationBindingCache::Destroy()
{
    if (g_BindingCache != nullptr)
        KOLVI_DELETE(g_BindingCache, kMemAnimation);
}

namespace
{
    // The callback is a plain function without an instance, so it reaches the cache through Get
    // and does nothing while there is none.
    void ClearBindingScriptTables()
    {
        if (GenericAnimationBindingCache* cache = GenericAnimationBindingCache::Get())
            cache->ClearScriptTables();
    }
} // namespace

GenericAnimationBindingCache::GenericAnimationBindingCache()
{
    // Hashed once here so that BindFloatCurve can recognise the active state of a GameObject with
    // one integer comparison.
    m_ActiveHash = CRC32::Compute("m_IsActive", std::strlen("m_IsActive"));
    CallbackArray& caches = GlobalCallbacks::Get().clearManagedClassCaches;
    // The callback list belongs to the process, not to this object, so the check keeps the
    // function from being listed twice.
    if (!caches.IsRegistered(&ClearBindingScriptTables))
        caches.Register(&ClearBindingScriptTables);
}

GenericAnimationBindingCache::~GenericAnimationBindingCache()
{
    // Unregistered before anything is freed, so that a cache-clearing callback can no longer reach
    // tables that are going away.
    GlobalCallbacks::Get().clearManagedClassCaches.Unregister(&ClearBindingScriptTables);
    ClearScriptTables();
    // The vector is indexed by runtime type index, and types that were never bound leave null
    // slots. The custom bindings are not deleted, as the cache only borrows them.
    for (ClassPropertyTable* table : m_NativeTables)
        if (table != nullptr)
            KOLVI_FREE(kMemAnimation, table);
}

void GenericAnimationBindingCache::ClearScriptTables()
{
    // Each table is one block that includes its entries, so a single free releases both. Curves
    // already bound hold addresses into objects, not into these tables.
    for (ClassPropertyTable* table : m_ScriptTables)
        KOLVI_FREE(kMemAnimation, table);
    m_ScriptTables.clear();
}

// Fills the binding in order of precedence: the plain hashed form first, then the Animator's
// built-in properties, then the registered custom bindings. With no match, customType stays 0 and
// the bind methods use the field tables.
void GenericAnimationBindingCache::CreateGenericBinding(const core::string& path, const Kolvi::Type* type,
                                                        int32_t scriptInstanceID, const core::string& attribute,
                                                        bool isPPtrCurve, GenericBinding& binding) const
{
    binding.path = PathHash(path);
    binding.attribute = PathHash(attribute);
    binding.typeID = type != nullptr ? type->GetPersistentTypeID() : -1;
    binding.customType = 0;
    binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
    binding.script = scriptInstanceID;
    // Set to 1 only for enum fields of scripts; a plain int field keeps 0 here, even though it
    // later binds as an integer.
    binding.isIntCurve = 0;
    if (!isPPtrCurve && type != nullptr && type->IsDerivedFrom(TypeOf<MonoBehaviour>()))
        if (ScriptingClassPtr klass = ScriptClassOf(scriptInstanceID))
            binding.isIntCurve = FieldIsEnum(klass, attribute.c_str()) ? 1 : 0;
    if (!isPPtrCurve && binding.typeID == kAnimatorTypeID)
    {
        // The search uses the attribute hash, so that must already be stored. On a hit the hash is
        // replaced by the property's index, and customType tells readers which of the two the
        // attribute holds.
        const int32_t builtin = ravelon::animation::FindBuiltinBindingIndex(binding.attribute);
        if (builtin != -1)
        {
            binding.attribute = uint32_t(builtin);
            binding.customType = kAnimatorBuiltinBinding;
            return;
        }
    }
    if (type == nullptr)
        return;
    // Registrations are asked in the order they were made, and the first whose type is the
    // component's class or a base of it, and which accepts the attribute, wins. GenerateBinding
    // gets the binding itself and may change its other fields too.
    for (const Registration& r : m_Registrations)
    {
        IAnimationBinding* custom = m_CustomBindings[r.number];
        if (custom == nullptr || r.type == nullptr || !type->IsDerivedFrom(r.type))
            continue;
        if (custom->GenerateBinding(attribute, isPPtrCurve, binding))
        {
            // The narrowing to one byte loses nothing, since registration refuses numbers beyond
            // the slot range.
            binding.customType = uint8_t(r.number);
            return;
        }
    }
}

void GenericAnimationBindingCache::CreateTransformBinding(const core::string& path, int32_t kind,
                                                          GenericBinding& binding)
{
    binding.path = PathHash(path);
    // Here the attribute is the kind number itself, not a hash, so it can be read only together
    // with the Transform type ID.
    binding.attribute = uint32_t(kind);
    binding.script = 0;
    binding.typeID = kTransformTypeID;
    binding.customType = 0;
    binding.isPPtrCurve = 0;
}

bool GenericAnimationBindingCache::IsMuscleBinding(const GenericBinding& binding)
{
    return binding.typeID == kAnimatorTypeID && binding.customType == kAnimatorBuiltinBinding;
}

bool GenericAnimationBindingCache::IsTransformBinding(const GenericBinding& binding)
{
    return binding.typeID == kTransformTypeID;
}

// The pointer is stored as it is and never deleted here, so the binding must outlive its use by
// the cache. Registering a number again replaces the slot, and earlier registrations of that
// number then reach the new binding too, since they keep only the number.
bool GenericAnimationBindingCache::RegisterIAnimationBinding(const Kolvi::Type* type, int32_t number,
                                                             IAnimationBinding* binding)
{
    if (number < 0 || number >= int32_t(kCustomBindingSlots))
    {
        ErrorStringFormat("Custom animation binding number %d is outside 0 to 40; the binding is not registered.",
                          number);
        return false;
    }
    m_Registrations.push_back(Registration{type, number});
    m_CustomBindings[number] = binding;
    return true;
}

IAnimationBinding* GenericAnimationBindingCache::GetCustomBinding(int32_t number) const
{
    return number >= 0 && number < int32_t(kCustomBindingSlots) ? m_CustomBindings[number] : nullptr;
}

// Binds through the handler in slot customType. Null when the component is missing, the slot is
// empty or the handler refuses the property.
const Kolvi::Type* GenericAnimationBindingCache::CustomBind(const GenericBinding& binding, Transform& target,
                                                            BoundCurve& bound) const
{
    GameObject* go = target.GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    Object* component = FindTargetComponent(*go, binding);
    IAnimationBinding* custom = GetCustomBinding(binding.customType);
    if (component == nullptr || custom == nullptr)
        return nullptr;
    // The handler fills a local copy, so a refused bind cannot leave the caller's curve half
    // written. Storing customType as the targetType is what later sends the getters and setters to
    // the handler.
    BoundCurve candidate;
    candidate.targetType = binding.customType;
    candidate.customBinding = custom;
    candidate.targetObject = component;
    const Kolvi::Type* valueType = custom->BindValue(*component, binding, candidate);
    if (valueType != nullptr)
        bound = candidate;
    return valueType;
}

const Kolvi::Type* GenericAnimationBindingCache::Lookup(const ClassPropertyTable& table, const GenericBinding& binding,
                                                        void* base, Object* targetObject, BoundCurve& bound)
{
    const PropertyEntry* begin = table.entries;
    const PropertyEntry* end = table.entries + table.count;
    // Relies on the entries being sorted by hash. With hashes 10, 20 and 30, a search for 20 stops
    // on 20, while one for 25 stops on 30, which is why the hash is compared again below.
    const PropertyEntry* found = std::lower_bound(begin, end, binding.attribute,
                                                  [](const PropertyEntry& e, uint32_t hash) { return e.hash < hash; });
    if (found == end || found->hash != binding.attribute)
    {
        bound = BoundCurve();
        return nullptr;
    }
    // This is a raw address inside the component or the managed instance, so the curve is usable
    // only as long as that object stays alive and in place. The base must be the object the
    // table's offsets were measured from.
    bound.targetPtr = static_cast<uint8_t*>(base) + found->offset;
    bound.targetObject = targetObject;
    bound.targetType = uint32_t(found->kind);
    // The entry's kind must suit the curve: a float curve may drive numbers, enums and bools, an
    // object curve only references. On a mismatch the fields set above are cleared again.
    if (!binding.isPPtrCurve)
    {
        if (found->kind == kBindInt || found->kind == kBindEnum)
            return IntType();
        if (found->kind == kBindBool)
            return BoolType();
        if (found->kind == kBindFloat)
            return FloatType();
    }
    else if (found->kind == kBindPPtr)
        return found->objectType;
    bound = BoundCurve();
    return nullptr;
}

// Flattens the type tree of a sample object into a sorted table. Without an instance it collects
// native fields; with one it collects only fields of the managed object. Only the class layout
// goes in, never values, so the table serves other objects of the class.
GenericAnimationBindingCache::ClassPropertyTable*
GenericAnimationBindingCache::BuildTable(Object& object, ScriptingObjectPtr instance, ScriptingClassPtr klass)
{
    TypeTree tree;
    BuildObjectTypeTree(&object, 0, tree);
    std::vector<PropertyEntry> entries;
    ScriptingClassPtr notKeyable = instance != nullptr ? NotKeyableAttribute(klass) : nullptr;
    struct Frame
    {
        TypeTreeIterator node;
        uint32_t running;
        bool topLevel;
    };
    // An explicit stack replaces recursion. The visiting order does not matter, because the
    // entries are sorted at the end.
    std::vector<Frame> stack;
    TypeTreeIterator root = tree.Root();
    // The running CRC is kept unfinished so that children can extend it. Field b inside a feeds
    // "a", "." and "b" in turn, and the final inversion below gives the hash of "a.b".
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        stack.push_back(Frame{child, CRC32::Update(CRC32::kInitial, child.Name()), true});
    while (!stack.empty())
    {
        // Copied before the pop, because the pushes below may reuse or move the stack's memory.
        const Frame frame = stack.back();
        stack.pop_back();
        const TypeTreeEntry& node = frame.node.GetNode();
        // Children are pushed before the node itself is judged, so the leaves of a struct are
        // reached although the struct gets no entry.
        for (TypeTreeIterator child = frame.node.Children(); !child.IsNull(); child = child.Next())
            stack.push_back(Frame{child, CRC32::Update(CRC32::Update(frame.running, "."), child.Name()), false});
        int32_t kind = 0;
        const char* typeName = frame.node.Type();
        // A kind of 0 means that the node is not a bindable number or bool. A UInt8 counts as a
        // bool only when its flag says so; other bytes are left out.
        if ((node.m_MetaFlag & kNotAnimatableMetaBit) == 0)
        {
            if (std::strcmp(typeName, "float") == 0)
                kind = kBindFloat;
            else if (std::strcmp(typeName, "bool") == 0 ||
                     (std::strcmp(typeName, "UInt8") == 0 && (node.m_MetaFlag & kBoolByteMetaBit) != 0))
                kind = kBindBool;
            else if (std::strcmp(typeName, "int") == 0)
                kind = kBindInt;
        }
        const uint32_t offset = frame.node.GetByteOffset();
        // Tested on the raw value, before the top bit is taken to mean a managed field.
        if (offset == kNoByteOffset)
            continue;
        const uint32_t hash = ~frame.running;
        const bool managed = (offset & kManagedOffsetBit) != 0;
        if (instance == nullptr)
        {
            // Native tables never hold object references, so for components other than scripts an
            // object curve can bind only through a custom binding.
            if (!managed && kind != 0)
                entries.push_back(PropertyEntry{hash, int32_t(offset), kind, nullptr});
            continue;
        }
        // Script tables are applied to the managed instance, so an offset into the native part of
        // the component would point at the wrong memory.
        if (!managed)
            continue;
        if (kind != 0 && frame.topLevel)
        {
            ScriptingFieldPtr field = FindField(klass, frame.node.Name());
            if (field != nullptr && notKeyable != nullptr && ScriptingFieldHasAttribute(field, notKeyable))
                continue;
            // The type tree gives enums as int, so the managed field's class decides. Both are
            // read and written as 32-bit integers.
            if (kind == kBindInt && field != nullptr)
            {
                ScriptingClassPtr fieldClass = ScriptingTypeToClass(ScriptingFieldGetType(field));
                if (fieldClass != nullptr && ScriptingClassIsValueType(fieldClass) && ScriptingClassIsEnum(fieldClass))
                    kind = kBindEnum;
            }
            entries.push_back(PropertyEntry{hash, int32_t(offset & ~kManagedOffsetBit), kind, nullptr});
        }
        else if (kind != 0)
        {
            // A nested field: the chain of its parents must carry no NotKeyableAttribute.
            bool keyable = true;
            std::vector<const char*> chain;
            // Collects names from the leaf upwards: for a.b.c the chain is c, b, a.
            for (TypeTreeIterator p = frame.node; !p.IsNull() && !(p == root); p = p.Parent())
                chain.push_back(p.Name());
            ScriptingClassPtr current = klass;
            bool parentsFound = true;
            // Runs from the outermost parent down to index 1. For a.b.c it looks up a in the
            // script class, then b in the class of a, and ends with current as the class of b,
            // which should hold c. Index 0, the leaf, is left for the enum test.
            for (size_t i = chain.size(); i-- > 1 && current != nullptr;)
            {
                ScriptingFieldPtr field = FindField(current, chain[i]);
                if (field == nullptr)
                {
                    // When a parent is not found as a managed field, its attributes cannot be
                    // read. The entry is still added, but an int stays a plain int.
                    parentsFound = false;
                    break;
                }
                if (notKeyable != nullptr && ScriptingFieldHasAttribute(field, notKeyable))
                {
                    keyable = false;
                    break;
                }
                current = ScriptingTypeToClass(ScriptingFieldGetType(field));
            }
            // An enum inside a struct field is an enum as much as a top-level one.
            if (keyable && parentsFound && kind == kBindInt && current != nullptr && FieldIsEnum(current, chain[0]))
                kind = kBindEnum;
            if (keyable)
                entries.push_back(PropertyEntry{hash, int32_t(offset & ~kManagedOffsetBit), kind, nullptr});
        }
        else if (frame.topLevel && std::strncmp(typeName, "PPtr<", 5) == 0)
        {
            ScriptingFieldPtr field = FindField(klass, frame.node.Name());
            if (field == nullptr || (notKeyable != nullptr && ScriptingFieldHasAttribute(field, notKeyable)))
                continue;
            // The native type behind the field's class becomes the curve's value type. Fields with
            // no native type, or whose type is just MonoBehaviour or Object, get no entry and so
            // cannot be bound.
            ScriptingClassPtr fieldClass = ScriptingTypeToClass(ScriptingFieldGetType(field));
            const Kolvi::Type* nativeType = fieldClass != nullptr
                                                ? static_cast<const Kolvi::Type*>(ScriptingClassGetUserData(fieldClass))
                                                : nullptr;
            if (nativeType == nullptr || nativeType == TypeOf<MonoBehaviour>() || nativeType == TypeOf<Object>())
                continue;
            entries.push_back(PropertyEntry{hash, ScriptingFieldGetOffset(field), kBindPPtr, nativeType});
        }
    }
    // Lookup's binary search depends on this order.
    std::sort(entries.begin(), entries.end(),
              [](const PropertyEntry& a, const PropertyEntry& b) { return a.hash < b.hash; });
    // Header and entries share one block. With 8-byte pointers the header takes 32 bytes and an
    // entry 24, so three entries need 104 bytes.
    const size_t bytes = sizeof(ClassPropertyTable) + sizeof(PropertyEntry) * entries.size();
    void* block = KOLVI_MALLOC_ALIGNED(kMemAnimation, bytes, 16);
    ClassPropertyTable* table = static_cast<ClassPropertyTable*>(block);
    table->scriptClass = klass;
    table->type = object.GetType();
    table->count = uint32_t(entries.size());
    // The entries start directly behind the header, so this pointer is valid only while the block
    // stays where it is and must not be freed by itself.
    table->entries = reinterpret_cast<PropertyEntry*>(table + 1);
    if (!entries.empty())
        std::memcpy(static_cast<void*>(table->entries), entries.data(), sizeof(PropertyEntry) * entries.size());
    return table;
}

const GenericAnimationBindingCache::ClassPropertyTable* GenericAnimationBindingCache::GetNativeTable(Object& object)
{
    const Kolvi::Type* type = object.GetType();
    if (type == nullptr)
        return nullptr;
    const size_t index = type->GetRuntimeTypeIndex();
    // Growing at once to the known number of types avoids repeated resizing. The vector holds
    // pointers, so tables already handed out stay valid when it grows.
    if (m_NativeTables.size() <= index)
        m_NativeTables.resize(std::max<size_t>(index + 1, Kolvi::Type::GetTypeCount()), nullptr);
    if (m_NativeTables[index] == nullptr)
        m_NativeTables[index] = BuildTable(object, nullptr, nullptr);
    return m_NativeTables[index];
}

const Kolvi::Type* GenericAnimationBindingCache::ScriptBind(const GenericBinding& binding, Transform& target,
                                                            BoundCurve& bound, bool pptr)
{
    GameObject* go = target.GetGameObjectPtr();
    MonoBehaviour* behaviour = go != nullptr ? FindScriptComponent(*go, binding.script) : nullptr;
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
    {
        bound = BoundCurve();
        return nullptr;
    }
    // The table is chosen by the instance's own class, not by the script named in the binding. A
    // component of a derived class thus gets its own table, which also covers inherited fields.
    ScriptingClassPtr klass = ScriptingObjectGetClass(instance);
    ClassPropertyTable* table = nullptr;
    for (ClassPropertyTable* t : m_ScriptTables)
        if (t->scriptClass == klass)
            table = t;
    if (table == nullptr)
    {
        table = BuildTable(*behaviour, instance, klass);
        m_ScriptTables.push_back(table);
    }
    GenericBinding lookup = binding;
    // The method called decides which kind of value is wanted, so its flag overrides the one in
    // the binding.
    lookup.isPPtrCurve = pptr ? 1 : 0;
    return Lookup(*table, lookup, static_cast<void*>(instance), behaviour, bound);
}

// Picks the route from the binding: custom handler, active state, script field or native field.
// Custom bindings come first because their attribute need not be a field hash.
const Kolvi::Type* GenericAnimationBindingCache::BindFloatCurve(const GenericBinding& binding, Transform& target,
                                                                BoundCurve& bound)
{
    // The Animator's built-in kind is nonzero too, so it also goes this way and yields null unless
    // a handler is registered in that slot.
    if (binding.customType != 0)
        return CustomBind(binding, target, bound);
    if (binding.typeID == kGameObjectTypeID)
    {
        // The active state is the one GameObject property bound here, and a binding whose path
        // hash is 0 is refused.
        if (binding.attribute != m_ActiveHash || binding.path == 0)
            return nullptr;
        bound = BoundCurve();
        bound.targetType = kBindGameObjectActive;
        bound.targetObject = target.GetGameObjectPtr();
        return BoolType();
    }
    if (binding.typeID == kAnimatorTypeID)
        return FloatType();
    if (binding.typeID == kMonoBehaviourTypeID)
        return ScriptBind(binding, target, bound, false);
    const Kolvi::Type* type = Kolvi::Type::FindTypeByPersistentTypeID(binding.typeID);
    GameObject* go = target.GetGameObjectPtr();
    if (type == nullptr || go == nullptr)
        return nullptr;
    Object* component = go->QueryComponentByType(type);
    if (component == nullptr)
        return nullptr;
    const ClassPropertyTable* table = GetNativeTable(*component);
    if (table == nullptr)
        return nullptr;
    GenericBinding lookup = binding;
    lookup.isPPtrCurve = 0;
    return Lookup(*table, lookup, component, component, bound);
}

// Native components have no table route here: without a custom binding, only script fields can
// take object references.
const Kolvi::Type* GenericAnimationBindingCache::BindPPtrCurve(const GenericBinding& binding, Transform& target,
                                                               BoundCurve& bound)
{
    if (binding.customType != 0)
        return CustomBind(binding, target, bound);
    if (binding.typeID == kMonoBehaviourTypeID)
        return ScriptBind(binding, target, bound, true);
    return nullptr;
}

float GenericAnimationBindingCache::GetFloatValue(const BoundCurve& bound)
{
    switch (bound.targetType)
    {
    case kBindFloat:
        return *static_cast<const float*>(bound.targetPtr);
    case kBindBool:
        // Read as a byte, so that any nonzero value gives exactly 1.
        return *static_cast<const uint8_t*>(bound.targetPtr) != 0 ? 1.0f : 0.0f;
    case kBindGameObjectActive:
    {
        const GameObject* go = static_cast<const GameObject*>(bound.targetObject);
        return go != nullptr && go->IsSelfActive() ? 1.0f : 0.0f;
    }
    case kBindInt:
    case kBindEnum:
        // A float holds integers exactly only up to 16777216; 16777217 reads back as 16777216.
        return float(*static_cast<const int32_t*>(bound.targetPtr));
    default:
        if (bound.targetType >= kMinCustomBinding && bound.customBinding != nullptr)
            return bound.customBinding->GetFloatValue(bound);
        return 0.0f;
    }
}

// Field kinds are written straight to memory, and the result lets the caller tell real changes
// from repeated values.
bool GenericAnimationBindingCache::SetFloatValue(const BoundCurve& bound, float value)
{
    switch (bound.targetType)
    {
    case kBindFloat:
    {
        float& stored = *static_cast<float*>(bound.targetPtr);
        // NaN differs from everything, itself included, so writing it reports a change each time.
        const bool changed = stored != value || std::isnan(value);
        stored = value;
        return changed;
    }
    case kBindBool:
    {
        uint8_t& stored = *static_cast<uint8_t*>(bound.targetPtr);
        const uint8_t next = ApproximatelyTrue(value) ? 1 : 0;
        const bool changed = stored != next;
        stored = next;
        return changed;
    }
    // Goes through SetActive instead of a memory write, and reports no change even when the state
    // flips.
    case kBindGameObjectActive:
        if (GameObject* go = static_cast<GameObject*>(bound.targetObject))
            go->SetActive(ApproximatelyTrue(value));
        return false;
    case kBindInt:
    case kBindEnum:
    {
        int32_t& stored = *static_cast<int32_t*>(bound.targetPtr);
        // Rounds to the nearest integer with halves going up: 2.4 gives 2, 2.5 gives 3 and -1.5
        // gives -1. A plain cast would cut 2.9 down to 2.
        const int32_t next = int32_t(std::floor(value + 0.5f));
        const bool changed = stored != next;
        stored = next;
        return changed;
    }
    default:
        if (bound.targetType >= kMinCustomBinding && bound.customBinding != nullptr)
            bound.customBinding->SetFloatValue(bound, value);
        return false;
    }
}

int32_t GenericAnimationBindingCache::GetPPtrValue(const BoundCurve& bound)
{
    if (bound.targetType == kBindPPtr)
    {
        ScriptingObjectPtr wrapper = *static_cast<ScriptingObjectPtr*>(bound.targetPtr);
        // A field may be null or hold a wrapper with no native object behind it; both read as
        // instance ID 0.
        Object* native = wrapper != nullptr ? Scripting::GetEngineObjectFromWrapper(wrapper) : nullptr;
        return native != nullptr ? native->GetInstanceID() : 0;
    }
    if (bound.targetType >= kMinCustomBinding && bound.customBinding != nullptr)
        return bound.customBinding->GetPPtrValue(bound);
    return 0;
}

bool GenericAnimationBindingCache::SetPPtrValue(const BoundCurve& bound, int32_t instanceID)
{
    if (bound.targetType == kBindPPtr)
    {
        // An ID that resolves to no object stores null, which clears the field.
        Object* object = PPtr<Object>(instanceID).Dereference();
        ScriptingObjectPtr wrapper = object != nullptr ? Scripting::GetManagedWrapperForObject(object) : nullptr;
        void** cell = static_cast<void**>(bound.targetPtr);
        // Compared before the store, since the old reference is gone afterwards.
        const bool changed = *cell != wrapper;
        ScriptingStoreRef(cell, wrapper);
        return changed;
    }
    if (bound.targetType >= kMinCustomBinding && bound.customBinding != nullptr)
        bound.customBinding->SetPPtrValue(bound, instanceID);
    return false;
}

// SetFloatValue changes native fields without running the object's own setters, so this call gives
// the object its chance to react to the new values.
void GenericAnimationBindingCache::AwakeFromLoadAfterAnimation(Object& object)
{
    object.AwakeFromLoad(kAnimationAwakeFromLoad);
}
