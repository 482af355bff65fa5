/*
 * Maps native types to managed classes and back, reads the assembly tables, and runs the collector
 * within a time budget. RebuildClassTypeMap fills two structures: an array indexed by runtime type
 * index for native to managed, and a vector of pairs sorted by class pointer for the reverse. The
 * lookups rely on that indexing and sorting, and give null while the tables are empty. The common
 * classes must be set before a rebuild, which reads three of them.
 */
#include "Runtime/Scripting/ScriptingManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <cstdio>

IMPLEMENT_REGISTER_CLASS_ABSTRACT(ScriptingManager, "ScriptingManager", -1)

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    // From here on the global getters find this object, although the constructors of derived
    // classes have yet to run.
    SetManagerInContext(kMonoManager, this);
}

ScriptingManager::~ScriptingManager() = default;

ScriptingManager* GetScriptingManagerPtr()
{
    return static_cast<ScriptingManager*>(GetManagerFromContext(kMonoManager));
}

ScriptingManager& GetScriptingManager()
{
    // Dereferences without a test, so a manager must exist; code that may run without one uses the
    // pointer form.
    return *GetScriptingManagerPtr();
}

ScriptingObjectPtr ScriptingObjectNewIfClass(ScriptingClassPtr klass)
{
    return klass ? ScriptingObjectNew(klass) : nullptr;
}

ScriptingClassPtr FindEngineClassInModule(const char* className, const char* moduleName)
{
    // The order matters: when two namespaces hold a class of the same name, the earlier one wins.
    static const char* const kNamespaces[] = {"KolviEngine",           "KolviEngine.Audio",
                                              "KolviEngine.Playables", "KolviEngine.Playables.Audio",
                                              "KolviEngine.Z2I",       "KolviEngine.AI",
                                              "KolviEngine.Profiling", "KolviEngine.XR",
                                              "KolviEngine.Rendering", "KolviEngine.Animations",
                                              "KolviEngine.Tilemaps",  "KolviEngine.Experimental.Z2I",
                                              "KolviEngine.Video",     "KolviEngine.Experimental.VFX"};
    char assembly[256];
    // Module "Physics" gives "KolviEngine.PhysicsModule.dll"; a null module gives
    // "KolviEngine.Module.dll".
    std::snprintf(assembly, sizeof(assembly), "KolviEngine.%sModule.dll", moduleName ? moduleName : "");
    for (const char* ns : kNamespaces)
        if (ScriptingClassPtr klass = GetScriptingClassFromAssembly(assembly, ns, className))
            return klass;
    return nullptr;
}

void ScriptingManager::RebuildClassTypeMap()
{
    std::vector<const Kolvi::Type*> types;
    const Kolvi::Type* objectType = TypeOf<Object>();
    types.push_back(objectType);
    Kolvi::Type::FindAllDerivedTypes(objectType, types, false);
    // Sorted by address for the binary search below. Removing duplicates also covers the root
    // type, which was added by hand and might be found again.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());

    m_ClassPerType.assign(Kolvi::Type::GetTypeCount(), nullptr);
    m_ClassTypePairs.clear();
    ScriptingClassPtr managedObject = GetScriptingClassFromAssembly("KolviEngine.dll", "KolviEngine", "Object");

    // The first pass finds the class of each type itself. It must finish before the second pass,
    // because in address order a base type can come after the types derived from it.
    std::vector<ScriptingClassPtr> own(types.size(), nullptr);
    for (size_t i = 0; i < types.size(); ++i)
    {
        ScriptingClassPtr klass = FindEngineClassInModule(types[i]->GetName(), types[i]->GetModule());
        if (klass != nullptr && managedObject != nullptr && ScriptingClassIsSubclassOf(klass, managedObject))
            own[i] = klass;
    }
    for (size_t i = 0; i < types.size(); ++i)
    {
        ScriptingClassPtr klass = nullptr;
        // Takes the nearest class up the base chain. If C derives from B and B from A, and only A
        // has a class, all three entries get A's class.
        for (const Kolvi::Type* t = types[i]; t != nullptr && klass == nullptr; t = t->GetBaseClass())
        {
            auto it = std::lower_bound(types.begin(), types.end(), t);
            if (it != types.end() && *it == t)
                klass = own[size_t(it - types.begin())];
        }
        const uint32_t index = types[i]->GetRuntimeTypeIndex();
        if (index < m_ClassPerType.size())
            m_ClassPerType[index] = klass;
        // Only a type's own class goes into the reverse map; otherwise a class inherited by
        // several types would lead back to more than one of them.
        if (own[i] != nullptr)
        {
            m_ClassTypePairs.emplace_back(own[i], types[i]);
            ScriptingClassSetUserData(own[i], const_cast<Kolvi::Type*>(types[i]));
        }
    }
    // Pairs added this way serve only the class-to-type direction; m_ClassPerType gets no entry
    // from them.
    auto addValuePair = [&](ScriptingClassPtr klass, const char* typeName)
    {
        const Kolvi::Type* type = Kolvi::Type::FindTypeByName(typeName);
        if (klass != nullptr && type != nullptr)
            m_ClassTypePairs.emplace_back(klass, type);
    };
    // The 3D collision record is a type outside the object types (the non-object type
    // table), found by its ID.
    constexpr int32_t kPersistentTypeID_Collision = 100004;
    auto addRecordPair = [&](ScriptingClassPtr klass, int32_t persistentTypeID)
    {
        const Kolvi::Type* type = Kolvi::Type::FindTypeByPersistentTypeID(persistentTypeID);
        if (klass != nullptr && type != nullptr)
            m_ClassTypePairs.emplace_back(klass, type);
    };
    addRecordPair(FindEngineClassInModule("Collision", "Physics"), kPersistentTypeID_Collision);
    addValuePair(FindEngineClassInModule("Collision2D", "Physics2D"), "Collision2D");
    addValuePair(m_CommonClasses.boolean, "bool");
    addValuePair(m_CommonClasses.int32, "int");
    addValuePair(m_CommonClasses.floatSingle, "float");
    // The stable sort keeps insertion order among equal classes and unique keeps the first, so an
    // object type's pair beats a value pair added later. With (K, T1) before (K, T2), K maps to
    // T1.
    std::stable_sort(m_ClassTypePairs.begin(), m_ClassTypePairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_ClassTypePairs.erase(std::unique(m_ClassTypePairs.begin(), m_ClassTypePairs.end(),
                                       [](const auto& a, const auto& b) { return a.first == b.first; }),
                           m_ClassTypePairs.end());
}

const Kolvi::Type* ScriptingManager::GetNativeTypeForClass(ScriptingClassPtr klass) const
{
    // The search yields the first pair not below klass, which may belong to another class, hence
    // the equality test.
    auto it = std::lower_bound(m_ClassTypePairs.begin(), m_ClassTypePairs.end(), klass,
                               [](const auto& pair, ScriptingClassPtr k) { return pair.first < k; });
    return it != m_ClassTypePairs.end() && it->first == klass ? it->second : nullptr;
}

ScriptingClassPtr ScriptingManager::GetClassForNativeType(const Kolvi::Type* type) const
{
    // The 0 for a null type is only a filler; the next line tests the type before using the index.
    const uint32_t index = type ? type->GetRuntimeTypeIndex() : 0;
    return type && index < m_ClassPerType.size() ? m_ClassPerType[index] : nullptr;
}

ScriptingClassPtr ScriptingManager::FindClassForNativeType(const Kolvi::Type* type) const
{
    const Kolvi::Type* root = TypeOf<Object>();
    // The rebuild already stored inherited classes, so the walk moves on only from a type whose
    // entry is null or outside the table.
    for (const Kolvi::Type* t = type; t != nullptr && t != root; t = t->GetBaseClass())
        if (ScriptingClassPtr klass = GetClassForNativeType(t))
            return klass;
    return nullptr;
}

core::string ScriptingManager::GetAssemblyName(int index) const
{
    // A name is given only for a slot with a loaded image; a named slot with a null image yields
    // the empty string.
    if (index >= 0 && size_t(index) < m_AssemblyImages.size() && m_AssemblyImages[size_t(index)] != nullptr &&
        size_t(index) < m_AssemblyNames.size())
        return m_AssemblyNames[size_t(index)];
    return core::string(kMemString);
}

ScriptingImagePtr ScriptingManager::GetAssemblyImage(int index) const
{
    return index >= 0 && size_t(index) < m_AssemblyImages.size() ? m_AssemblyImages[size_t(index)] : nullptr;
}

int ScriptingManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return int(i);
    return -1;
}

bool ScriptingGCCollectIncrementalWithBudget(int64_t nanoseconds)
{
    if (!ScriptingGCIsIncremental())
        return false;
    // The time slice is a collector-wide setting, so both exits after this point must restore it.
    const int64_t previous = ScriptingGCGetMaxTimeSlice();
    int64_t budget = nanoseconds;
    // Each slice may use what is left: from 3,000,000 ns, a first slice of 1,000,000 leaves a
    // limit of 2,000,000 for the next. A budget below 1 collects nothing and returns true.
    while (budget >= 1)
    {
        ScriptingGCSetMaxTimeSlice(budget);
        // The engine's clock, so a host that replaces it (a fixed-step run) paces this too.
        const uint64_t start = GetTicks();
        if (!ScriptingGCCollectALittle())
        {
            ScriptingGCSetMaxTimeSlice(previous);
            return false;
        }
        // Charges the measured time, not the limit; a slice that overruns makes the budget
        // negative and ends the loop.
        budget -= int64_t(double(GetTicks() - start) * GetNanosecondsPerTick());
    }
    ScriptingGCSetMaxTimeSlice(previous);
    return true;
}

core::string GetDebuggerAgentArguments()
{
    return core::string(kMemString);
}
