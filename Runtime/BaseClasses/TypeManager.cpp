/*
 * Keeps one process-wide registry of class records and numbers them depth first, so that a class
 * and its descendants fill one contiguous range of runtime type indices. Registration checks a
 * description, fills the record, places it among its siblings by name, then shifts the indices of
 * later classes and of live objects. Look-ups by name, persistent ID and index read tables which
 * that step maintains. Bases must register before derived classes, and the init callbacks run in a
 * separate later pass. The registry mutex guards the tables, while renumber, init and clean-up
 * callbacks run after it is released.
 */
#include "Runtime/BaseClasses/TypeManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
    // Shared state behind the functions here. The records are not owned by these tables, except
    // for the placeholders, which are allocated here and kept.
    struct TypeRegistry
    {
        Mutex mutex;
        // Every registered object class, in registration order.
        std::vector<Kolvi::Type*> registered;
        // Numbered table: runtime type index -> record.
        std::vector<Kolvi::Type*> byIndex;
        // Holds object classes and non-object value types alike, so a record found here may have
        // no runtime type index. Check IsRegistered before using its index.
        std::map<int32_t, const Kolvi::Type*> byPersistentID;
        // Kept apart from byPersistentID so that a placeholder neither blocks a later registration
        // of its ID nor turns up in FindTypeByPersistentTypeID.
        std::map<int32_t, Kolvi::Type*> unregisteredPlaceholders;
        std::vector<Kolvi::Type*> nonObjectTypes;
        std::vector<TypeManager::RenumberCallback> renumberCallbacks;
        // Classes whose init pass has been claimed, in callback order; clean-up walks this
        // backwards.
        std::vector<const Kolvi::Type*> initialized;
        // One bit per runtime type index, rebuilt with each new class because the indices shift.
        std::vector<bool> scriptBackedBits;
        // Pointers rather than strings by value: when the vector grows the string objects stay
        // put, so the c_str() pointers cached in the type records remain valid.
        std::vector<std::string*> ownedStrings;
        // The class tree the numbering walks, kept sorted by name as classes register, so
        // a renumbering is one walk and not a rebuild of the tree for every registration.
        std::vector<Kolvi::Type*> roots;
        std::unordered_map<const Kolvi::Type*, std::vector<Kolvi::Type*>> children;
        // The registered classes by name (names are unique), for the duplicate check and
        // the case-sensitive look-up.
        std::unordered_map<std::string_view, const Kolvi::Type*> byName;
    };

    // Built on first use, so registration from static initialisers works in whatever order they
    // run. The registry is never deleted and thus stays usable during static destruction.
    TypeRegistry& GetTypeRegistry()
    {
        static TypeRegistry* s_Registry = new TypeRegistry();
        return *s_Registry;
    }

    // Orders names like strcmp. The case-insensitive path folds ASCII letters alone, so "Camera"
    // equals "camera" while bytes above 127 must match exactly.
    int CompareTypeNames(const char* a, const char* b, bool caseSensitive)
    {
        if (caseSensitive)
            return std::strcmp(a, b);
        for (;; ++a, ++b)
        {
            int ca = (unsigned char)*a, cb = (unsigned char)*b;
            if (ca >= 'A' && ca <= 'Z')
                ca += 'a' - 'A';
            if (cb >= 'A' && cb <= 'Z')
                cb += 'a' - 'A';
            // A terminator in one name alone counts as a difference, and in both as equality, so
            // the loop never reads beyond the shorter name.
            if (ca != cb || ca == 0)
                return ca - cb;
        }
    }

    // Byte order, hence upper case sorts before lower case. The sibling lists and the numbering
    // both depend on this one ordering.
    bool NameBefore(const Kolvi::Type* a, const Kolvi::Type* b)
    {
        return std::strcmp(a->m_Name, b->m_Name) < 0;
    }

    // Puts a newly registered class among its siblings in name order.
    void AddToClassTree(TypeRegistry& registry, Kolvi::Type* type)
    {
        std::vector<Kolvi::Type*>& siblings =
            type->m_Base == nullptr ? registry.roots : registry.children[type->m_Base];
        // Inserting at the upper bound keeps the list sorted without a new sort. The record's name
        // must already be set, since the comparison reads it.
        siblings.insert(std::upper_bound(siblings.begin(), siblings.end(), type, NameBefore), type);
    }

    // Numbers a newly registered class (a leaf: its base registers first) into the
    // depth-first numbering, siblings in name order, that a walk of the whole class tree
    // gives: it takes the place after its previous sibling's subtree, or after its base,
    // and every class from there on moves up by one. Rewrites the runtime type index of live
    // objects and the script-backed bits. Caller holds the registry lock.
    void NumberNewTypeLocked(TypeRegistry& registry, Kolvi::Type* type)
    {
        const std::vector<Kolvi::Type*>& siblings =
            type->m_Base == nullptr ? registry.roots : registry.children[type->m_Base];
        const auto at = std::find(siblings.begin(), siblings.end(), type);
        // Example: Object is 0 with count 4, its children are A (1, count 2) and C (3), and A has
        // one child (2). A new child B of Object follows A's subtree, so first = 1 + 2 = 3; C
        // moves to 4 and Object's count becomes 5. Without a previous sibling the place is the
        // base's index + 1, or 0 for a root.
        uint32_t first = 0;
        if (at != siblings.begin())
            first = (*(at - 1))->m_RuntimeTypeIndex + (*(at - 1))->m_DescendantCount;
        else if (type->m_Base != nullptr)
            first = type->m_Base->m_RuntimeTypeIndex + 1;
        const uint32_t oldCount = uint32_t(registry.byIndex.size());
        // Runs before the insertion, so the new record is not shifted with the others. Afterwards
        // each record's index again equals its position in byIndex.
        for (Kolvi::Type* other : registry.byIndex)
            if (other->m_RuntimeTypeIndex >= first)
                ++other->m_RuntimeTypeIndex;
        registry.byIndex.insert(registry.byIndex.begin() + first, type);
        type->m_RuntimeTypeIndex = first;
        // The count includes the class itself, which makes a type pass the IsDerivedFrom range
        // test against itself.
        type->m_DescendantCount = 1;
        // The bases come before the new class, so their places did not move.
        for (const Kolvi::Type* base = type->m_Base; base != nullptr; base = base->m_Base)
            ++registry.byIndex[base->m_RuntimeTypeIndex]->m_DescendantCount;

        registry.scriptBackedBits.assign(registry.byIndex.size(), false);
        // The new class is already in this map, so registering the script base itself marks its
        // own bit too. The IsRegistered test skips a non-object record under that ID, which has no
        // range.
        auto found = registry.byPersistentID.find(kPersistentTypeID_MonoBehaviour);
        if (found != registry.byPersistentID.end() && found->second->IsRegistered())
        {
            const Kolvi::Type* scriptBase = found->second;
            const uint32_t end = scriptBase->m_RuntimeTypeIndex + scriptBase->m_DescendantCount;
            for (uint32_t i = scriptBase->m_RuntimeTypeIndex; i < end && i < registry.byIndex.size(); ++i)
                registry.scriptBackedBits[i] = true;
        }

        // No class was numbered before this one, so no stored index needs to move.
        if (oldCount == 0)
            return;
        // Live objects carry the old numbering in their flags word.
        LockObjectCreation();
        std::vector<Object*> live;
        Object::FindAllDerivedObjects(nullptr, live, false);
        for (Object* object : live)
        {
            // Indices below first did not move. Values from oldCount up were not valid indices,
            // such as the marker for unregistered classes, and must stay as they are. With first 3
            // and oldCount 4, an object holding 3 gets 4.
            const uint32_t oldIndex = object->GetRuntimeTypeIndex();
            if (oldIndex >= first && oldIndex < oldCount)
                object->SetRuntimeTypeIndex(oldIndex + 1);
        }
        UnlockObjectCreation();
    }
} // namespace

// Object::FindAllDerivedObjects with a null type lists every live object; the
// registry relies on that while renumbering.

intptr_t Kolvi::Type::FindAttribute(TypeAttributeKind kind) const
{
    // The first match wins. A stored value of 0 cannot be told from a missing attribute.
    for (int32_t i = 0; i < m_AttributeCount; ++i)
    {
        if (m_Attributes[i].kind == kind)
            return m_Attributes[i].value;
    }
    return 0;
}

const char* Kolvi::Type::GetPPtrTypeName() const
{
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    // An unregistered class has no name yet: its string is not kept, or it would outlive
    // the registration that names the class.
    if (m_Name[0] == 0)
        return "PPtr<>";
    // Built once under the lock and cached in the record, so later calls return the same pointer.
    if (m_PPtrTypeName == nullptr)
    {
        std::string* text = new std::string(std::string("PPtr<") + m_Name + ">");
        registry.ownedStrings.push_back(text);
        m_PPtrTypeName = text->c_str();
    }
    return m_PPtrTypeName;
}

const char* Kolvi::Type::GetFullName() const
{
    // Without a namespace the plain name serves as the full name, and neither the lock nor an
    // allocation is needed.
    if (m_Namespace == nullptr || m_Namespace[0] == 0)
        return m_Name;
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    if (m_FullName == nullptr)
    {
        std::string* text = new std::string(std::string(m_Namespace) + "." + m_Name);
        registry.ownedStrings.push_back(text);
        m_FullName = text->c_str();
    }
    return m_FullName;
}

const Kolvi::Type* Kolvi::Type::FindTypeByName(const char* name, bool caseSensitive)
{
    if (name == nullptr)
        return nullptr;
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    if (caseSensitive)
    {
        auto found = registry.byName.find(std::string_view(name));
        return found != registry.byName.end() ? found->second : nullptr;
    }
    // Scans in registration order, so among classes whose names differ in case alone, the one
    // registered first is returned. Non-object types and placeholders are not in this list.
    for (const Kolvi::Type* type : registry.registered)
    {
        if (CompareTypeNames(type->m_Name, name, caseSensitive) == 0)
            return type;
    }
    return nullptr;
}

// Also finds non-object value types, but not placeholders.
const Kolvi::Type* Kolvi::Type::FindTypeByPersistentTypeID(int32_t id)
{
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    auto it = registry.byPersistentID.find(id);
    return it == registry.byPersistentID.end() ? nullptr : it->second;
}

// Lock free: the numbered table changes only during registration, which does
// not overlap with readers (see the header).
const Kolvi::Type* Kolvi::Type::FindTypeByRuntimeTypeIndex(uint32_t index)
{
    TypeRegistry& registry = GetTypeRegistry();
    return index < registry.byIndex.size() ? registry.byIndex[index] : nullptr;
}

// Counts numbered object classes; value types and placeholders are left out.
uint32_t Kolvi::Type::GetTypeCount()
{
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    return static_cast<uint32_t>(registry.byIndex.size());
}

void Kolvi::Type::FindAllDerivedTypes(const Type* base, std::vector<const Type*>& out, bool onlyNonAbstract)
{
    if (base == nullptr || !base->IsRegistered())
        return;
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    // The subtree is the half-open range [index, index + count). A base at 3 with count 4 gives
    // the records 3 to 6, itself first. Results are appended, so what `out` already holds is kept.
    uint32_t end = base->m_RuntimeTypeIndex + base->m_DescendantCount;
    for (uint32_t i = base->m_RuntimeTypeIndex; i < end && i < registry.byIndex.size(); ++i)
    {
        const Type* type = registry.byIndex[i];
        if (onlyNonAbstract && type->m_IsAbstract)
            continue;
        out.push_back(type);
    }
}

bool RegisterObjectType(const TypeRegistrationDesc& desc)
{
    if (desc.type == nullptr || desc.className == nullptr || desc.className[0] == 0)
    {
        ErrorString("RegisterObjectType: a type record and a class name are required");
        return false;
    }
    TypeRegistry& registry = GetTypeRegistry();
    std::vector<TypeManager::RenumberCallback> callbacks;
    {
        Mutex::AutoLock lock(registry.mutex);
        // A repeated record counts as success before anything else is checked, and a description
        // that differs from the first one changes nothing.
        if (std::find(registry.registered.begin(), registry.registered.end(), desc.type) != registry.registered.end())
            return true;
        // Numbering starts from the base's index and raises the counts up the base chain, so the
        // base needs its place first.
        if (desc.base != nullptr && !desc.base->IsRegistered())
        {
            ErrorStringFormat("RegisterObjectType: base class of '%s' is not registered", desc.className);
            return false;
        }
        if (registry.byName.count(std::string_view(desc.className)) != 0)
        {
            ErrorStringFormat("RegisterObjectType: class name '%s' is already registered", desc.className);
            return false;
        }
        // Classes without a persistent ID share the value -1, so they skip this check. An ID taken
        // by a non-object type is refused as well.
        if (desc.persistentTypeID != kUndefinedPersistentTypeID &&
            registry.byPersistentID.count(desc.persistentTypeID) != 0)
        {
            ErrorStringFormat("RegisterObjectType: persistent type ID %d of '%s' is already registered",
                              desc.persistentTypeID, desc.className);
            return false;
        }
        // At most 2047 classes gives a highest index of 2046, which leaves the top 11-bit value,
        // 2047, free as the marker.
        if (registry.registered.size() >= kMaxRuntimeTypeCount)
        {
            ErrorString("RegisterObjectType: too many classes");
            return false;
        }
        // The checks are done and nothing below refuses, so a refused registration leaves the
        // record and the tables untouched.
        Kolvi::Type* type = desc.type;
        type->m_Base = desc.base;
        type->m_Factory = desc.isAbstract ? nullptr : desc.factory;
        type->m_Name = desc.className;
        type->m_Namespace = desc.classNamespace != nullptr ? desc.classNamespace : "";
        type->m_Module = desc.module != nullptr ? desc.module : "undefined";
        type->m_PersistentTypeID = desc.persistentTypeID;
        type->m_Size = desc.size;
        // A class without a factory cannot be created and therefore counts as abstract, even if
        // the description does not say so.
        type->m_IsAbstract = desc.isAbstract || desc.factory == nullptr;
        type->m_Attributes = desc.attributes;
        type->m_AttributeCount = desc.attributeCount;
        type->m_InitCallback = desc.initCallback;
        type->m_PostInitCallback = desc.postInitCallback;
        type->m_CleanupCallback = desc.cleanupCallback;
        registry.registered.push_back(type);
        // The key views the characters of m_Name without copying them, so the class name string
        // must live as long as the registry.
        registry.byName.emplace(std::string_view(type->m_Name), type);
        AddToClassTree(registry, type);
        // Must come before the numbering, which looks up the script base class in this map.
        if (desc.persistentTypeID != kUndefinedPersistentTypeID)
            registry.byPersistentID[desc.persistentTypeID] = type;
        NumberNewTypeLocked(registry, type);
        callbacks = registry.renumberCallbacks;
    }
    // Runs on a copy with the lock released, so a callback may query the registry or add another
    // callback without disturbing this loop.
    for (TypeManager::RenumberCallback callback : callbacks)
        callback();
    return true;
}

// Gives the record a name and an ID but no runtime type index, so IsRegistered stays false and
// derivation tests against it fail. Repeating the call with the same record does nothing.
void RegisterNonObjectType(Kolvi::Type* type, int32_t persistentTypeID, const char* name)
{
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    if (std::find(registry.nonObjectTypes.begin(), registry.nonObjectTypes.end(), type) !=
        registry.nonObjectTypes.end())
        return;
    type->m_Name = name;
    type->m_PersistentTypeID = persistentTypeID;
    type->m_IsAbstract = true;
    registry.nonObjectTypes.push_back(type);
    // emplace keeps an existing entry, so a class already registered under this ID is not
    // replaced.
    registry.byPersistentID.emplace(persistentTypeID, type);
}

const Kolvi::Type* GetOrCreateUnregisteredType(int32_t persistentTypeID)
{
    if (persistentTypeID == kUndefinedPersistentTypeID)
        return nullptr;
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    // Real records are asked first, so once a class registers the ID, later calls return it rather
    // than the placeholder.
    auto registered = registry.byPersistentID.find(persistentTypeID);
    if (registered != registry.byPersistentID.end())
        return registered->second;
    auto it = registry.unregisteredPlaceholders.find(persistentTypeID);
    if (it != registry.unregisteredPlaceholders.end())
        return it->second;
    Kolvi::Type* type = new Kolvi::Type();
    type->m_Name = "[UNREGISTERED]";
    type->m_PersistentTypeID = persistentTypeID;
    type->m_IsAbstract = true;
    registry.unregisteredPlaceholders[persistentTypeID] = type;
    return type;
}

void TypeManager::InitializeAllTypes()
{
    TypeRegistry& registry = GetTypeRegistry();
    std::vector<const Kolvi::Type*> pending;
    {
        Mutex::AutoLock lock(registry.mutex);
        for (const Kolvi::Type* type : registry.registered)
        {
            if (std::find(registry.initialized.begin(), registry.initialized.end(), type) == registry.initialized.end())
                pending.push_back(type);
        }
        // The stable sort keeps registration order among equal IDs. Classes without a persistent
        // ID hold -1 and so come first.
        std::stable_sort(pending.begin(), pending.end(),
                         [](const Kolvi::Type* a, const Kolvi::Type* b)
                         { return a->m_PersistentTypeID < b->m_PersistentTypeID; });
        // Marked before the callbacks run, so a nested InitializeAllTypes does not run them a
        // second time.
        registry.initialized.insert(registry.initialized.end(), pending.begin(), pending.end());
    }
    // Callbacks run without the lock: they may register message handlers.
    for (const Kolvi::Type* type : pending)
    {
        if (type->m_InitCallback != nullptr)
            type->m_InitCallback();
    }
    // A separate pass, so a post-init callback can rely on the init callbacks of the whole batch
    // having finished.
    for (const Kolvi::Type* type : pending)
    {
        if (type->m_PostInitCallback != nullptr)
            type->m_PostInitCallback();
    }
}

void TypeManager::CleanupAllTypes()
{
    TypeRegistry& registry = GetTypeRegistry();
    std::vector<const Kolvi::Type*> initialized;
    {
        Mutex::AutoLock lock(registry.mutex);
        // Swapping empties the shared list: a second clean-up finds nothing to do, and a later
        // InitializeAllTypes would initialise the classes again.
        initialized.swap(registry.initialized);
    }
    // Classes initialised as 1, 4, 114 are cleaned up as 114, 4, 1. Those from a later
    // InitializeAllTypes go before those from an earlier one.
    for (auto it = initialized.rbegin(); it != initialized.rend(); ++it)
    {
        if ((*it)->m_CleanupCallback != nullptr)
            (*it)->m_CleanupCallback();
    }
}

void TypeManager::RegisterRenumberCallback(RenumberCallback callback)
{
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    // Each function is kept once, so repeated registration does not make it run twice per
    // renumbering.
    if (std::find(registry.renumberCallbacks.begin(), registry.renumberCallbacks.end(), callback) ==
        registry.renumberCallbacks.end())
        registry.renumberCallbacks.push_back(callback);
}

bool TypeManager::IsScriptBackedRuntimeTypeIndex(uint32_t runtimeTypeIndex)
{
    TypeRegistry& registry = GetTypeRegistry();
    Mutex::AutoLock lock(registry.mutex);
    // The bounds check makes kUndefinedRuntimeTypeIndex and other out-of-range values answer
    // false.
    return runtimeTypeIndex < registry.scriptBackedBits.size() && registry.scriptBackedBits[runtimeTypeIndex];
}

namespace
{
    // Stored must have the width and signedness of the serialised field, as that many bytes are
    // read before widening to a 32-bit ID.
    template <class Stored> bool ConvertTypePointer(void* data, SafeBinaryRead& transfer)
    {
        Stored value{};
        transfer.ReadValue(&value, sizeof(Stored));
        const Kolvi::Type*& out = *static_cast<const Kolvi::Type**>(data);
        // Compared in the stored type: "no type" is 65535 for uint16_t but -1 for int16_t. Testing
        // after widening would take 65535 for a real ID.
        if (value == Stored(-1))
            out = nullptr;
        else
        {
            int32_t id = int32_t(value);
            out = FindTypeByPersistentTypeID(id);
            // Keeps the unknown ID in a placeholder record, so the reference still carries its
            // number instead of becoming null.
            if (out == nullptr)
                out = GetOrCreateUnregisteredType(id);
        }
        return true;
    }
} // namespace

void RegisterTypePointerConverters()
{
    // Each stored type name is paired with the C++ type of its width, so the converter reads
    // exactly the bytes the field holds.
    SafeBinaryRead::RegisterConverter("SInt16", "Type*", &ConvertTypePointer<int16_t>);
    SafeBinaryRead::RegisterConverter("UInt16", "Type*", &ConvertTypePointer<uint16_t>);
    SafeBinaryRead::RegisterConverter("int", "Type*", &ConvertTypePointer<int32_t>);
    SafeBinaryRead::RegisterConverter("unsigned int", "Type*", &ConvertTypePointer<uint32_t>);
}
