#include "Runtime/Scripting/ManagedAttributeManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Scripting/AttributeIterator.h"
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

    // Usage of an attribute class (its AttributeUsageAttribute, found on the
    // class or the nearest base below System.Attribute; the defaults otherwise).
    ManagedAttributeManager::AttributeUsage ResolveUsageUncached(ScriptingClassPtr attributeClass)
    {
        ManagedAttributeManager::AttributeUsage usage;
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        ScriptingClassPtr usageClass = common ? common->attributeUsageAttribute : nullptr;
        if (attributeClass == nullptr || usageClass == nullptr)
            return usage;
        if (attributeClass == usageClass)
        {
            usage.targets = 4;
            return usage;
        }
        ScriptingFieldPtr targetsField = ScriptingClassGetField(usageClass, "m_attributeTarget");
        ScriptingFieldPtr inheritedField = ScriptingClassGetField(usageClass, "m_inherited");
        ScriptingFieldPtr multipleField = ScriptingClassGetField(usageClass, "m_allowMultiple");
        if (targetsField == nullptr)
        {
            targetsField = ScriptingClassGetField(usageClass, "valid_on");
            inheritedField = ScriptingClassGetField(usageClass, "inherited");
            multipleField = ScriptingClassGetField(usageClass, "allow_multiple");
        }
        std::vector<ScriptingObjectPtr> found;
        for (ScriptingClassPtr current = attributeClass; current != nullptr && current != common->attribute;
             current = ScriptingClassGetParent(current))
        {
            ScriptingGCHandle keep;
            ConstructOwnAttributes(current, usageClass, found, keep);
            if (!found.empty())
            {
                ScriptingObjectPtr declared = found[0];
                const char* base = static_cast<const char*>(declared);
                if (multipleField != nullptr)
                    usage.allowMultiple = base[ScriptingFieldGetOffset(multipleField)] != 0;
                if (inheritedField != nullptr)
                    usage.inherited = base[ScriptingFieldGetOffset(inheritedField)] != 0;
                if (targetsField != nullptr)
                    usage.targets = *reinterpret_cast<const int32_t*>(base + ScriptingFieldGetOffset(targetsField));
                keep.ReleaseAndClear();
                return usage;
            }
            keep.ReleaseAndClear();
        }
        return usage;
    }

    std::map<ScriptingClassPtr, ManagedAttributeManager::AttributeUsage>& UsageCache()
    {
        static std::map<ScriptingClassPtr, ManagedAttributeManager::AttributeUsage> s_Cache;
        return s_Cache;
    }

} // namespace

ManagedAttributeManager::AttributeUsage ManagedAttributeManager::ResolveUsage(ScriptingClassPtr attributeClass)
{
    auto found = UsageCache().find(attributeClass);
    if (found != UsageCache().end())
        return found->second;
    AttributeUsage usage = ResolveUsageUncached(attributeClass);
    UsageCache()[attributeClass] = usage;
    return usage;
}

ScriptingClassPtr ManagedAttributeManager::FindAttributeCarrier(ScriptingClassPtr klass,
                                                                ScriptingClassPtr attributeClass)
{
    if (klass == nullptr || attributeClass == nullptr)
        return nullptr;
    const bool inherited = ResolveUsage(attributeClass).inherited;
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        if (common != nullptr && (current == common->systemObject || current == common->valueType))
            break;
        ScriptingCustomAttrsPtr info = ScriptingClassGetCustomAttrs(current);
        const bool carries = ScriptingCustomAttrsHasAttribute(info, attributeClass);
        ScriptingCustomAttrsFree(info);
        if (carries)
            return current;
        if (!inherited)
            break;
    }
    return nullptr;
}

namespace
{
    ManagedAttributeManager* s_AttributeManagerInstance = nullptr;
} // namespace

void ManagedAttributeManager::Create()
{
    if (s_AttributeManagerInstance != nullptr)
        return;
    s_AttributeManagerInstance = KOLVI_NEW(ManagedAttributeManager, kMemManagedAttributeManager)();
    if (!GlobalCallbacks::Get().clearManagedClassCaches.IsRegistered(&ManagedAttributeManager::ClearCaches))
        GlobalCallbacks::Get().clearManagedClassCaches.Register(&ManagedAttributeManager::ClearCaches);
}

void ManagedAttributeManager::Destroy()
{
    if (s_AttributeManagerInstance == nullptr)
        return;
    GlobalCallbacks::Get().clearManagedClassCaches.Unregister(&ManagedAttributeManager::ClearCaches);
    KOLVI_DELETE(s_AttributeManagerInstance, kMemManagedAttributeManager);
}

ManagedAttributeManager* ManagedAttributeManager::Get()
{
    return s_AttributeManagerInstance;
}

ScriptingClassPtr ManagedAttributeManager::GetDisallowMultipleClass(ScriptingClassPtr klass)
{
    auto found = DisallowCache().find(klass);
    if (found != DisallowCache().end())
        return found->second;
    ScriptingClassPtr result = nullptr;
    AttributeQuery query;
    if (query.AddClass(GetCoreScriptingClasses().disallowMultipleComponent))
    {
        // The most basic class of the chain on which a search finds the attribute.
        AttributeIterator it;
        for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
        {
            AttributeIterator::Begin(it, current, query);
            if (AttributeIterator::Next(it) != nullptr)
                result = current;
            AttributeIterator::End(it);
        }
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
    AttributeQuery query;
    if (query.AddClass(attributeClass))
    {
        ScriptingFieldPtr fields[3] = {ScriptingClassGetField(attributeClass, "m_Type0"),
                                       ScriptingClassGetField(attributeClass, "m_Type1"),
                                       ScriptingClassGetField(attributeClass, "m_Type2")};
        // A search per class of the chain; an inherited attribute is found
        // again from each class below its carrier, and then listed again.
        AttributeIterator it;
        for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
        {
            AttributeIterator::Begin(it, current, query);
            while (AttributeMatch* match = AttributeIterator::Next(it))
            {
                AttributeMatch::ConstructInstances(*match);
                for (int32_t n = 0; n < match->instanceCount; ++n)
                    for (ScriptingFieldPtr field : fields)
                        if (ScriptingObjectPtr type = AttributeMatch::ReadReference(*match, n, field))
                            list.push_back(ScriptingClassFromSystemType(type));
            }
            AttributeIterator::End(it);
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
    AttributeQuery query;
    if (klass != nullptr && query.AddClass(attributeClass))
    {
        AttributeIterator it;
        AttributeIterator::Begin(it, klass, query);
        if (AttributeMatch* match = AttributeIterator::Next(it))
        {
            AttributeMatch::ConstructInstances(*match);
            order = AttributeMatch::ReadInt32(*match, 0, ScriptingClassGetField(attributeClass, "m_Order"));
        }
        AttributeIterator::End(it);
    }
    OrderCache()[klass] = order;
    return order;
}

void ManagedAttributeManager::ClearCaches()
{
    DisallowCache().clear();
    RequiredCache().clear();
    OrderCache().clear();
    UsageCache().clear();
}
