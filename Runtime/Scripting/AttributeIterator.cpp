/*
 * Finds custom attributes on managed classes and methods with a resumable state machine. An
 * AttributeQuery is filled first, with each entry's usage resolved as it is added. Begin or
 * BeginImage sets the starting state, and each call of Next runs states until one entry matches,
 * leaving the position in the iterator for the following call. The iterator embeds one
 * AttributeMatch, so each result overwrites the one before. Attribute infos fetched during the
 * search gather in the iterator's infos list, and End frees them together.
 */
#include "Runtime/Scripting/AttributeIterator.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"

namespace
{
    // A single shared bit is enough. kTypeTargets is 4 + 8 + 16 + 1024, so an attribute declared
    // for enums alone (16) still counts as targeting types, and -1 passes both this test and the
    // method one.
    bool UsageTargetsTypes(const AttributeQueryUsage& usage)
    {
        return (usage.targets & AttributeQuery::kTypeTargets) != 0;
    }
    bool UsageTargetsMethods(const AttributeQueryUsage& usage)
    {
        return (usage.targets & AttributeQuery::kMethodTargets) != 0;
    }

    // Effective mode: a kind of target no entry can have is not searched.
    uint32_t EffectiveQueryMode(const AttributeQuery& query)
    {
        // Bits are only removed from the requested mode. A query asking for both kinds (3) whose
        // entries all have targets 64 ends up as 2, so class attributes are not even fetched. An
        // empty query ends at 0.
        bool types = false;
        bool methods = false;
        for (int32_t i = 0; i < query.count; ++i)
        {
            types = types || UsageTargetsTypes(query.usage[i]);
            methods = methods || UsageTargetsMethods(query.usage[i]);
        }
        uint32_t mode = query.mode;
        if (!types)
            mode &= ~AttributeQuery::kClassAttributes;
        if (!methods)
            mode &= ~AttributeQuery::kMethodAttributes;
        return mode;
    }

    // Fetched infos must pass through here, because End frees only what is in the list. Null is
    // returned unrecorded, so callers can wrap the fetch directly.
    ScriptingCustomAttrsPtr CollectAttrInfo(AttributeIterator& it, ScriptingCustomAttrsPtr info)
    {
        if (info != nullptr)
            it.infos.push_back(info);
        return info;
    }

    AttributeMatch* ReportAttributeMatch(AttributeIterator& it, int32_t entry, ScriptingCustomAttrsPtr info,
                                         ScriptingMethodPtr method)
    {
        AttributeMatch& match = it.match;
        match.valid = true;
        match.attributeClass = it.query->classes[entry];
        match.info = info;
        // This is the class being searched, even when an inherited search found the info on one of
        // its bases.
        match.visitedClass = it.klass;
        match.method = method;
        return &match;
    }

    // Must run whenever klass changes: a methodsFetched left true would keep the previous class's
    // method list in use. The entry index is left alone, so callers reset it themselves.
    void ResetIteratorMethods(AttributeIterator& it)
    {
        it.methods.clear();
        it.methodIndex = 0;
        it.methodsFetched = false;
        it.method = nullptr;
        it.methodInfo = nullptr;
    }

    // The class that carries the entry's attribute for an inherited search:
    // the class itself, then its bases below System.Object / System.ValueType.
    ScriptingCustomAttrsPtr FindAttrInfoInChain(AttributeIterator& it, ScriptingClassPtr attributeClass)
    {
        // Walks from the most derived class up, so the nearest carrier wins. Without the common
        // classes there is no early stop and the walk runs to the root.
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        for (ScriptingClassPtr current = it.klass; current != nullptr; current = ScriptingClassGetParent(current))
        {
            if (common != nullptr && (current == common->systemObject || current == common->valueType))
                break;
            // The visited class's info was already fetched by Next and is reused. Base infos are
            // fetched again for each inherited entry, and each fetch adds to the list until End.
            ScriptingCustomAttrsPtr info =
                current == it.klass ? it.classInfo : CollectAttrInfo(it, ScriptingClassGetCustomAttrs(current));
            if (info != nullptr && ScriptingCustomAttrsHasAttribute(info, attributeClass))
                return info;
        }
        return nullptr;
    }
} // namespace

bool AttributeQuery::AddClass(ScriptingClassPtr attributeClass)
{
    if (attributeClass == nullptr || count >= kMaxClasses)
        return false;
    classes[count] = attributeClass;
    // Resolving comes before the increment, so the index passed equals count at that moment;
    // ResolveUsage therefore checks against kMaxClasses and not against count.
    ResolveUsage(*this, count);
    ++count;
    return true;
}

void AttributeQuery::ResolveUsage(AttributeQuery& query, int32_t index)
{
    if (index < 0 || index >= kMaxClasses)
        return;
    const ManagedAttributeManager::AttributeUsage declared =
        ManagedAttributeManager::ResolveUsage(query.classes[index]);
    query.usage[index].allowMultiple = declared.allowMultiple ? 1 : 0;
    query.usage[index].inherited = declared.inherited ? 1 : 0;
    query.usage[index].targets = declared.targets;
}

bool AttributeMatch::ConstructInstances(AttributeMatch& match)
{
    if (!match.valid || match.info == nullptr)
        return false;
    if (match.constructed)
        return true;
    // This builds all attributes in the info, not just those of attributeClass, so the loop below
    // counts the relevant ones. For an array of A, B and a class derived from A, with
    // attributeClass A, instanceCount is 2.
    ScriptingArrayPtr all = ScriptingCustomAttrsConstruct(match.info);
    match.instances.AcquireStrong(all);
    match.instanceCount = 0;
    const int32_t length = all != nullptr ? ScriptingArrayLength(all) : 0;
    for (int32_t i = 0; i < length; ++i)
    {
        ScriptingObjectPtr element = *ScriptingArrayElementPtrRef(all, i);
        if (element != nullptr && ScriptingClassHasParent(ScriptingObjectGetClass(element), match.attributeClass))
            ++match.instanceCount;
    }
    // Set even when the array came back null, so a repeated call does not construct again and the
    // match simply has zero instances.
    match.constructed = true;
    return true;
}

ScriptingObjectPtr AttributeMatch::GetInstance(const AttributeMatch& match, int32_t n)
{
    if (!match.constructed || n < 0 || n >= match.instanceCount)
        return nullptr;
    ScriptingArrayPtr all = match.instances.Resolve();
    if (all == nullptr)
        return nullptr;
    const int32_t length = ScriptingArrayLength(all);
    // Here n counts matching elements, not array slots, and the filter must stay the same as the
    // one in ConstructInstances. With B, A, null, A and n = 1, slot 1 is seen as number 0 and slot
    // 3 is returned.
    for (int32_t i = 0, seen = 0; i < length; ++i)
    {
        ScriptingObjectPtr element = *ScriptingArrayElementPtrRef(all, i);
        if (element == nullptr || !ScriptingClassHasParent(ScriptingObjectGetClass(element), match.attributeClass))
            continue;
        if (seen++ == n)
            return element;
    }
    return nullptr;
}

int32_t AttributeMatch::ReadInt32(const AttributeMatch& match, int32_t n, ScriptingFieldPtr field)
{
    ScriptingObjectPtr instance = GetInstance(match, n);
    if (instance == nullptr || field == nullptr)
        return 0;
    // The offset is applied from the start of the object and the field's type is not checked, so
    // the caller must pass a 32-bit instance field of this attribute class. A result of 0 can also
    // mean that the instance or field was missing.
    return *reinterpret_cast<const int32_t*>(static_cast<const char*>(instance) + ScriptingFieldGetOffset(field));
}

ScriptingObjectPtr AttributeMatch::ReadReference(const AttributeMatch& match, int32_t n, ScriptingFieldPtr field)
{
    ScriptingObjectPtr instance = GetInstance(match, n);
    if (instance == nullptr || field == nullptr)
        return nullptr;
    return *reinterpret_cast<const ScriptingObjectPtr*>(static_cast<const char*>(instance) +
                                                        ScriptingFieldGetOffset(field));
}

void AttributeMatch::Release(AttributeMatch& match)
{
    match.instances.ReleaseAndClear();
    match.valid = false;
    match.constructed = false;
    match.instanceCount = 0;
    match.attributeClass = nullptr;
    // Only the pointer is dropped; the info itself stays in the iterator's list until End.
    match.info = nullptr;
    match.visitedClass = nullptr;
    match.method = nullptr;
}

void AttributeIterator::Begin(AttributeIterator& it, ScriptingClassPtr klass, const AttributeQuery& query)
{
    // Ending first frees the infos of an earlier search, which lets one iterator be reused.
    End(it);
    it.infos.reserve(16);
    it.image = nullptr;
    it.classIndex = 0;
    it.classCount = 0;
    it.klass = klass;
    // Only the address is kept, and Next reads the entries through it. The mode is worked out once
    // here, so entries added later do not widen it.
    it.query = &query;
    it.mode = EffectiveQueryMode(query);
    it.entry = 0;
    it.classInfo = nullptr;
    ResetIteratorMethods(it);
    it.state = klass != nullptr && query.count > 0 ? kNextClass : kEnd;
}

void AttributeIterator::BeginImage(AttributeIterator& it, ScriptingImagePtr image, const AttributeQuery& query)
{
    // Begin with a null class leaves the state at kEnd and clears the image fields, so the image,
    // class count and state have to be set after it.
    Begin(it, nullptr, query);
    it.image = image;
    it.classCount = image != nullptr ? ScriptingImageGetClassCount(image) : 0;
    it.state = it.classCount > 0 && query.count > 0 ? kNextClass : kEnd;
}

AttributeMatch* AttributeIterator::Next(AttributeIterator& it)
{
    // The previous result lives in this same match object, so a pointer returned earlier is
    // cleared by this call.
    AttributeMatch::Release(it.match);
    const AttributeQuery* q = it.query;
    while (it.state != kEnd)
    {
        switch (it.state)
        {
        case kNextClass:
        {
            if (it.image != nullptr)
            {
                if (it.classIndex >= it.classCount)
                {
                    it.state = kEnd;
                    break;
                }
                it.klass = ScriptingImageGetClass(it.image, it.classIndex++);
            }
            // For an image, klass may have moved up to a base class during the last round, so the
            // per-class position starts afresh here.
            ResetIteratorMethods(it);
            it.entry = 0;
            it.classInfo = nullptr;
            it.state = kMethods;
            if (it.klass != nullptr && (it.mode & AttributeQuery::kClassAttributes) != 0)
            {
                it.classInfo = CollectAttrInfo(it, ScriptingClassGetCustomAttrs(it.klass));
                bool inherited = false;
                for (int32_t i = 0; i < q->count; ++i)
                    inherited = inherited || (UsageTargetsTypes(q->usage[i]) && q->usage[i].inherited);
                // One inherited entry that targets types sends the whole query through the
                // chain-walking state, even if the class has no attributes itself, since a base
                // may carry them.
                if (inherited)
                    it.state = kInheritedClassAttributes;
                else if (it.classInfo != nullptr)
                    it.state = kClassAttributes;
            }
            break;
        }
        case kInheritedClassAttributes:
        {
            while (it.entry < q->count)
            {
                // The index advances before the test, so after a match is returned the next call
                // resumes with the following entry.
                const int32_t entry = it.entry++;
                if (!UsageTargetsTypes(q->usage[entry]))
                    continue;
                ScriptingCustomAttrsPtr info = nullptr;
                // If a base carries both A (inherited) and B (not inherited), the derived class
                // reports A with the base's info, while B is looked up only in the class's own
                // info.
                if (q->usage[entry].inherited)
                    info = FindAttrInfoInChain(it, q->classes[entry]);
                else if (it.classInfo != nullptr && ScriptingCustomAttrsHasAttribute(it.classInfo, q->classes[entry]))
                    info = it.classInfo;
                if (info != nullptr)
                    return ReportAttributeMatch(it, entry, info, nullptr);
            }
            it.state = kMethods;
            break;
        }
        case kClassAttributes:
        {
            while (it.entry < q->count)
            {
                const int32_t entry = it.entry++;
                if (ScriptingCustomAttrsHasAttribute(it.classInfo, q->classes[entry]))
                    return ReportAttributeMatch(it, entry, it.classInfo, nullptr);
            }
            it.state = kMethods;
            break;
        }
        case kMethodAttributes:
        case kInheritedMethodAttributes:
        {
            // The two states differ only in this target filter. Neither looks at overridden
            // methods in base classes; both test the current method's own info.
            const bool onlyMethodTargets = it.state == kInheritedMethodAttributes;
            while (it.entry < q->count)
            {
                const int32_t entry = it.entry++;
                if (onlyMethodTargets && !UsageTargetsMethods(q->usage[entry]))
                    continue;
                // The info can be null here because the inherited state is entered whether or not
                // the method has attributes.
                if (it.methodInfo != nullptr && ScriptingCustomAttrsHasAttribute(it.methodInfo, q->classes[entry]))
                    return ReportAttributeMatch(it, entry, it.methodInfo, it.method);
            }
            it.state = kMethods;
            break;
        }
        case kMethods:
        {
            // This state is the hub: each pass takes one method and hands it to an attribute
            // state, which returns here. A method with no info and no inherited entry leaves the
            // state unchanged, so the loop moves on to the next one.
            if (it.klass != nullptr && (it.mode & AttributeQuery::kMethodAttributes) != 0)
            {
                if (!it.methodsFetched)
                {
                    ScriptingClassGetMethods(it.klass, it.methods);
                    it.methodsFetched = true;
                }
                if (it.methodIndex < it.methods.size())
                {
                    it.method = it.methods[it.methodIndex++];
                    it.methodInfo = CollectAttrInfo(it, ScriptingMethodGetCustomAttrs(it.method));
                    it.entry = 0;
                    bool inherited = false;
                    for (int32_t i = 0; i < q->count; ++i)
                        inherited = inherited || (UsageTargetsMethods(q->usage[i]) && q->usage[i].inherited);
                    if (inherited)
                        it.state = kInheritedMethodAttributes;
                    else if (it.methodInfo != nullptr)
                        it.state = kMethodAttributes;
                    break;
                }
            }
            ScriptingClassPtr parent = it.klass != nullptr ? ScriptingClassGetParent(it.klass) : nullptr;
            // Moving to the parent stays in kMethods, so base classes contribute their methods but
            // their class attributes are not searched again. Unlike the inherited search, this
            // walk continues up to the root class.
            if (it.query->visitBaseClasses && parent != nullptr)
            {
                it.klass = parent;
                ResetIteratorMethods(it);
            }
            else
                it.state = it.image != nullptr ? kNextClass : kEnd;
            break;
        }
        default:
            it.state = kEnd;
            break;
        }
    }
    return nullptr;
}

void AttributeIterator::End(AttributeIterator& it)
{
    // The match goes first because its info points at an entry freed just below. Emptying the list
    // afterwards keeps a second End from freeing anything twice, and kEnd makes a later Next
    // return null.
    AttributeMatch::Release(it.match);
    for (ScriptingCustomAttrsPtr info : it.infos)
        ScriptingCustomAttrsFree(info);
    it.infos.clear_dealloc();
    it.classInfo = nullptr;
    it.methodInfo = nullptr;
    it.state = kEnd;
}
