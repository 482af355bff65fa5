#include "Runtime/Scripting/ManagedAttributeManager.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <map>

namespace
{
    std::map<ScriptingClassPtr, ScriptingClassPtr>& DisallowCache()
    {
        static std::map<ScriptingClassPtr, ScriptingClassPtr> s_Cache;
        return s_Cache;
    }
    std::map<ScriptingClassPtr, std::vector<ScriptingClassPtr>>& RequiredCache()
    {
        static std::map<ScriptingClassPtr, std::vector<ScriptingClassPtr>> s_Cache;
        return s_Cache;
    }
    std::map<ScriptingClassPtr, int32_t>& OrderCache()
    {
        static std::map<ScriptingClassPtr, int32_t> s_Cache;
        return s_Cache;
    }

    // Every attribute object of `attributeClass` (or derived) carried by the class itself.
    void ConstructOwnAttributes(ScriptingClassPtr klass, ScriptingClassPtr attributeClass,
                                std::vector<ScriptingObjectPtr>& out, ScriptingGCHandle& keep)
    {
        out.clear();
        ScriptingCustomAttrsPtr info = ScriptingClassGetCustomAttrs(klass);
        if (info == nullptr)
            return;
        if (ScriptingCustomAttrsHasAttribute(info, attributeClass))
        {
            ScriptingArrayPtr all = ScriptingCustomAttrsConstruct(info);
            keep.AcquireStrong(all);
            const int32_t count = ScriptingArrayLength(all);
            for (int32_t i = 0; i < count; ++i)
            {
                ScriptingObjectPtr attribute = *ScriptingArrayElementPtrRef(all, i);
                if (attribute != nullptr && ScriptingClassHasParent(ScriptingObjectGetClass(attribute), attributeClass))
                    out.push_back(attribute);
            }
        }
        ScriptingCustomAttrsFree(info);
    }

    template <class T> T ReadField(ScriptingObjectPtr object, ScriptingFieldPtr field)
    {
        return *reinterpret_cast<const T*>(static_cast<const char*>(object) + ScriptingFieldGetOffset(field));
    }
} // namespace

ScriptingClassPtr ManagedAttributeManager::GetDisallowMultipleClass(ScriptingClassPtr klass)
{
    auto found = DisallowCache().find(klass);
    if (found != DisallowCache().end())
        return found->second;
    ScriptingClassPtr attributeClass = GetCoreScriptingClasses().disallowMultipleComponent;
    ScriptingClassPtr result = nullptr;
    for (ScriptingClassPtr current = klass; attributeClass != nullptr && current != nullptr;
         current = ScriptingClassGetParent(current))
    {
        ScriptingCustomAttrsPtr info = ScriptingClassGetCustomAttrs(current);
        if (ScriptingCustomAttrsHasAttribute(info, attributeClass))
            result = current;
        ScriptingCustomAttrsFree(info);
    }
    DisallowCache()[klass] = result;
    return result;
}

void ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& list)
{
    auto found = RequiredCache().find(klass);
    if (found != RequiredCache().end())
    {
        list.insert(list.end(), found->second.begin(), found->second.end());
        return;
    }
    list.clear();
    ScriptingClassPtr attributeClass = GetCoreScriptingClasses().requireComponent;
    if (attributeClass != nullptr)
    {
        ScriptingFieldPtr fields[3] = {ScriptingClassGetField(attributeClass, "m_Type0"),
                                       ScriptingClassGetField(attributeClass, "m_Type1"),
                                       ScriptingClassGetField(attributeClass, "m_Type2")};
        std::vector<ScriptingObjectPtr> attributes;
        for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
        {
            ScriptingGCHandle keep;
            ConstructOwnAttributes(current, attributeClass, attributes, keep);
            for (ScriptingObjectPtr attribute : attributes)
                for (ScriptingFieldPtr field : fields)
                    if (field != nullptr)
                        if (ScriptingObjectPtr type = ReadField<ScriptingObjectPtr>(attribute, field))
                            list.push_back(ScriptingClassFromSystemType(type));
            keep.ReleaseAndClear();
        }
    }
    RequiredCache()[klass] = list;
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrder(ScriptingClassPtr klass)
{
    auto found = OrderCache().find(klass);
    if (found != OrderCache().end())
        return found->second;
    int32_t order = 0;
    ScriptingClassPtr attributeClass = GetCoreScriptingClasses().defaultExecutionOrder;
    ScriptingFieldPtr field = attributeClass ? ScriptingClassGetField(attributeClass, "m_Order") : nullptr;
    std::vector<ScriptingObjectPtr> attributes;
    for (ScriptingClassPtr current = klass; field != nullptr && current != nullptr;
         current = ScriptingClassGetParent(current))
    {
        ScriptingGCHandle keep;
        ConstructOwnAttributes(current, attributeClass, attributes, keep);
        const bool hit = !attributes.empty();
        if (hit)
            order = ReadField<int32_t>(attributes[0], field);
        keep.ReleaseAndClear();
        if (hit)
            break;
    }
    OrderCache()[klass] = order;
    return order;
}

void ManagedAttributeManager::ClearCaches()
{
    DisallowCache().clear();
    RequiredCache().clear();
    OrderCache().clear();
}
