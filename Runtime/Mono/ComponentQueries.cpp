/*
 * Turns a managed component lookup into a filtered walk over game objects and hands the matches
 * back as managed wrappers. Apart from the fast-path calls, an internal call resolves its game
 * object, fills a ComponentQuery and passes it on; MakeFilter classifies the requested class once,
 * Search collects native component pointers, and wrappers are made after the walk has succeeded.
 * The fast path asks the game object directly for native types and falls back to the same query
 * for the rest. A failed search travels outwards as an exception pointer and is raised into
 * managed code by GetComponentsOfTypeOrRaise.
 */
#include "Runtime/Mono/ComponentQueries.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <vector>

namespace
{
    // The way a requested class is compared with a component. One kind is chosen per search, so
    // the class is looked up once and not again for each component visited.
    enum class FilterKind
    {
        kNative,
        kScriptClass,
        kInterface,
    };

    struct TypeFilter
    {
        FilterKind kind = FilterKind::kNative;
        // Non-null exactly when MakeFilter chose kNative; Matches uses it in that case alone, and
        // compares against klass in the other two.
        const Kolvi::Type* nativeType = nullptr;
        ScriptingClassPtr klass = nullptr;
    };

    TypeFilter MakeFilter(ScriptingClassPtr klass)
    {
        TypeFilter filter;
        filter.klass = klass;
        ScriptingManager* manager = GetScriptingManagerPtr();
        // A class that stands for a native type is treated as native before the interface test is
        // made. Without a scripting manager no class counts as native, and the filter becomes a
        // script class or interface one.
        filter.nativeType = manager ? manager->GetNativeTypeForClass(klass) : nullptr;
        if (filter.nativeType != nullptr)
            filter.kind = FilterKind::kNative;
        else
            filter.kind = ScriptingClassIsInterface(klass) ? FilterKind::kInterface : FilterKind::kScriptClass;
        return filter;
    }

    // Null for a component that is not a MonoBehaviour, and possibly null for one that is, so both
    // callers test the result.
    ScriptingClassPtr ScriptClassOf(Kolvi::Component& component)
    {
        MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(&component);
        return behaviour ? behaviour->GetScriptClass() : nullptr;
    }

    bool Matches(const TypeFilter& filter, Kolvi::Component& component)
    {
        switch (filter.kind)
        {
        case FilterKind::kNative:
            // The requested type itself matches too: a search for Component accepts a Transform as
            // well as every script.
            return component.GetType()->IsDerivedFrom(filter.nativeType);
        case FilterKind::kScriptClass:
        {
            // Components that cannot hold a script are turned away by their type alone, before the
            // cast to MonoBehaviour.
            if (!component.GetType()->IsManagedReferenceHolder())
                return false;
            ScriptingClassPtr script = ScriptClassOf(component);
            return script != nullptr && (script == filter.klass || ScriptingClassHasParent(script, filter.klass));
        }
        case FilterKind::kInterface:
        {
            ScriptingClassPtr managed = ScriptClassOf(component);
            // A component without a script class is judged by the managed class registered for its
            // native type, which lets native components match an interface. With no manager or no
            // such class it does not match.
            if (managed == nullptr)
                if (ScriptingManager* manager = GetScriptingManagerPtr())
                    managed = manager->GetClassForNativeType(component.GetType());
            return managed != nullptr && ScriptingClassIsSubclassOf(managed, filter.klass);
        }
        }
        return false;
    }

    // State of one walk. It holds references to the caller's query, filter and result vector, so
    // it must not outlive the call that creates it. The visit methods return false to stop the
    // whole walk, for a finished single search and for a failure alike; only exceptionOut tells
    // the two apart.
    struct Search
    {
        const Scripting::ComponentQuery& query;
        const TypeFilter& filter;
        std::vector<Kolvi::Component*>& found;
        ScriptingExceptionPtr* exceptionOut;

        // False once the search is complete (single result) or failed.
        bool VisitObject(GameObject& gameObject)
        {
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                // Empty component slots are skipped, not treated as an error, unlike the empty
                // child slots in VisitChildren.
                Kolvi::Component* component = gameObject.GetComponentPtrAtIndex(i);
                if (component == nullptr || !Matches(filter, *component))
                    continue;
                found.push_back(component);
                if (query.single)
                    return false;
            }
            return true;
        }

        // Walks depth first: a child and its entire subtree come before the next sibling. With
        // children A (child A1) and B, the order is A, A1, B, which is also the order of the
        // results.
        bool VisitChildren(GameObject& gameObject)
        {
            std::vector<GameObject*> children;
            gameObject.GetChildSlots(children);
            for (GameObject* child : children)
            {
                // This test comes before the activity test, so an empty slot fails the search even
                // if inactive objects are being skipped.
                if (child == nullptr)
                {
                    if (exceptionOut)
                        *exceptionOut = Scripting::CreateInvalidOperationException(
                            "Accessing game object transform hiearchy before loading of scene has completed. This is "
                            "not allowed.");
                    return false;
                }
                // The object's own flag is enough on the way down: skipping a child also skips its
                // subtree, so nothing below an inactive child is reached.
                if (!query.includeInactive && !child->IsSelfActive())
                    continue;
                if (!VisitObject(*child) || !VisitChildren(*child))
                    return false;
            }
            return true;
        }

        void Run()
        {
            // Dereferenced without a test; GetComponentsOfType has already returned for a null
            // game object.
            GameObject& start = *query.gameObject;
            if (!query.recursive)
            {
                VisitObject(start);
                return;
            }
            if (query.reverse == 0)
            {
                // The start object is searched whatever its active state when walking down. If it
                // completes a single search, the children are not touched, so an empty slot below
                // it raises nothing.
                if (VisitObject(start))
                    VisitChildren(start);
            }
            else if (query.reverse == 1)
            {
                for (GameObject* current = &start; current != nullptr; current = current->GetParent())
                {
                    // Going up needs the state that takes the parents into account, since no
                    // ancestor has been checked yet. The start object is tested as well. A skipped
                    // object does not end the walk: from an inactive object under an active root,
                    // the root is still searched.
                    if (!query.includeInactive && !current->IsActive())
                        continue;
                    if (!VisitObject(*current))
                        return;
                }
            }
        }
    };

    ScriptingObjectPtr WrapperOf(Kolvi::Component* component)
    {
        return Scripting::GetManagedWrapperForObject(component);
    }

    // Reads the element class from the declared type of the list's items field, so a replacement
    // array fits the list's own element type. Null when the list class has no such field.
    ScriptingClassPtr ListElementClass(ScriptingObjectPtr list)
    {
        ScriptingFieldPtr items = ScriptingClassGetListItemsField(ScriptingObjectGetClass(list));
        return items ? ScriptingTypeGetElementOrOwnClass(ScriptingFieldGetType(items)) : nullptr;
    }
} // namespace

namespace Scripting
{
    ScriptingObjectPtr GetComponentsOfType(const ComponentQuery& query, ScriptingExceptionPtr* exceptionOut)
    {
        // The type is checked before the game object, so a null type reports an exception even
        // when the game object is null too; a null game object alone gives null without one.
        ScriptingClassPtr klass = ScriptingClassFromSystemType(query.type);
        if (klass == nullptr)
        {
            if (exceptionOut)
                *exceptionOut = CreateArgumentException("Type cannot be null.");
            return nullptr;
        }
        if (query.gameObject == nullptr)
            return nullptr;
        const TypeFilter filter = MakeFilter(klass);
        std::vector<Kolvi::Component*> found;
        found.reserve(query.single ? 1 : 10);
        ScriptingExceptionPtr failure = nullptr;
        Search{query, filter, found, &failure}.Run();
        // Matches collected before the failure are dropped: a search of all matches answers
        // completely or not at all.
        if (failure != nullptr)
        {
            if (exceptionOut)
                *exceptionOut = failure;
            return nullptr;
        }
        if (query.single)
            return found.empty() ? nullptr : WrapperOf(found.front());
        // For a list this is just the fallback, used when the list's own element class cannot be
        // read.
        ScriptingClassPtr elementClass = query.useSearchType ? klass : GetCoreScriptingClasses().component;
        if (query.resultList != nullptr)
        {
            std::vector<ScriptingObjectPtr> wrappers;
            wrappers.reserve(found.size());
            for (Kolvi::Component* component : found)
                wrappers.push_back(WrapperOf(component));
            ScriptingClassPtr listElement = ListElementClass(query.resultList);
            ScriptingListFill(query.resultList, listElement ? listElement : elementClass, wrappers.data(),
                              int32_t(wrappers.size()));
            return nullptr;
        }
        // With no match this is an array of length 0, not null.
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, 8, int64_t(found.size()));
        for (size_t i = 0; i < found.size(); ++i)
            ScriptingArraySetRef(array, int32_t(i), WrapperOf(found[i]));
        return array;
    }

    // The exception is raised after GetComponentsOfType has returned normally, so the vectors of
    // the search are already released by then.
    ScriptingObjectPtr GetComponentsOfTypeOrRaise(const ComponentQuery& query)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = GetComponentsOfType(query, &exception);
        if (exception != nullptr)
            RaiseManagedException(exception);
        return result;
    }

    ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr type)
    {
        ScriptingClassPtr klass = ScriptingClassFromSystemType(type);
        ScriptingManager* manager = GetScriptingManagerPtr();
        // A null class also ends up with no native type and goes on to the full query, which
        // reports the null type as an ArgumentException.
        const Kolvi::Type* nativeType = klass && manager ? manager->GetNativeTypeForClass(klass) : nullptr;
        if (nativeType != nullptr)
            return WrapperOf(gameObject.QueryComponentByType(nativeType));
        ComponentQuery query;
        query.gameObject = &gameObject;
        query.type = type;
        query.single = true;
        query.includeInactive = true;
        query.useSearchType = true;
        return GetComponentsOfTypeOrRaise(query);
    }

    void ScriptingListFill(ScriptingObjectPtr list, ScriptingClassPtr elementClass, ScriptingObjectPtr const* wrappers,
                           int32_t count)
    {
        ScriptingClassPtr listClass = ScriptingObjectGetClass(list);
        ScriptingFieldPtr itemsField = ScriptingClassGetListItemsField(listClass);
        ScriptingFieldPtr sizeField = ScriptingClassGetField(listClass, "_size");
        ScriptingFieldPtr versionField = ScriptingClassGetField(listClass, "_version");
        // A list class without an items or size field is left untouched; a missing version field
        // only skips the version bump below.
        if (itemsField == nullptr || sizeField == nullptr)
            return;
        uint8_t* base = static_cast<uint8_t*>(list);
        void** items = reinterpret_cast<void**>(base + ScriptingFieldGetOffset(itemsField));
        // The array is replaced only when too short and never shrunk. Three wrappers into an array
        // of length 1 allocate a new one of length 3; one wrapper into an array of length 3 reuses
        // it.
        if (ScriptingArrayLength(*items) < count)
            ScriptingStoreRef(items, ScriptingArrayNew(elementClass, 8, count));
        const int32_t length = ScriptingArrayLength(*items);
        // Runs over the whole array, not just count: with count 1 and length 3, slot 0 gets the
        // wrapper and slots 1 and 2 become null, so the list keeps no old component referenced
        // past its size.
        for (int32_t i = 0; i < length; ++i)
            ScriptingArraySetRef(*items, i, i < count ? wrappers[i] : nullptr);
        *reinterpret_cast<int32_t*>(base + ScriptingFieldGetOffset(sizeField)) = count;
        // A managed enumerator compares this number on each step, so one that is running during
        // the refill notices the change.
        if (versionField != nullptr)
            ++*reinterpret_cast<int32_t*>(base + ScriptingFieldGetOffset(versionField));
    }
} // namespace Scripting

namespace
{
    using Scripting::ComponentQuery;

    GameObject& SelfGameObject(ScriptingObjectPtr self)
    {
        return *Marshalling::GetNativeObjectNotNull<GameObject>(self);
    }

    // The dereference at the end relies on the raise not returning when the component belongs to
    // no game object.
    GameObject& GameObjectOfComponent(ScriptingObjectPtr self)
    {
        Kolvi::Component* component = Marshalling::GetNativeObjectNotNull<Kolvi::Component>(self);
        GameObject* gameObject = component->GetGameObjectPtr();
        if (gameObject == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *gameObject;
    }

    ScriptingObjectPtr Single(GameObject& gameObject, ScriptingObjectPtr type, bool recursive, bool includeInactive,
                              int32_t reverse)
    {
        ComponentQuery query;
        query.gameObject = &gameObject;
        query.type = type;
        query.single = true;
        query.recursive = recursive;
        query.includeInactive = includeInactive;
        query.reverse = reverse;
        query.useSearchType = true;
        return Scripting::GetComponentsOfTypeOrRaise(query);
    }

    ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        // The inactive flag has no effect here, because a non-recursive search visits the start
        // object without testing it.
        return Single(SelfGameObject(self), type, false, true, 0);
    }

    ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                         int32_t includeInactive)
    {
        return Single(SelfGameObject(self), type, true, includeInactive != 0, 0);
    }

    ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        // Inactive objects are left out, and that includes the object the call is made on.
        return Single(SelfGameObject(self), type, true, false, 1);
    }

    // The found wrapper goes into the word before `oneFurthestOut`.
    void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurthestOut)
    {
        // Steps back by one pointer: with 8-byte pointers, an argument of 0x1008 addresses the
        // slot at 0x1000.
        void** slot = static_cast<void**>(oneFurthestOut) - 1;
        ScriptingStoreRef(slot, Scripting::GetComponentFastPath(SelfGameObject(self), type));
    }

    ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                        int32_t useSearchType, int32_t recursive,
                                                        int32_t includeInactive, int32_t reverse,
                                                        ScriptingObjectPtr resultList)
    {
        ComponentQuery query;
        query.gameObject = &SelfGameObject(self);
        query.type = type;
        query.useSearchType = useSearchType != 0;
        query.recursive = recursive != 0;
        query.includeInactive = includeInactive != 0;
        // Any non-zero flag becomes 1, so a managed call cannot pass a value for which the
        // recursive search would visit nothing.
        query.reverse = reverse != 0 ? 1 : 0;
        query.resultList = resultList;
        return Scripting::GetComponentsOfTypeOrRaise(query);
    }

    void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurthestOut)
    {
        void** slot = static_cast<void**>(oneFurthestOut) - 1;
        // Cleared first, so the slot reads null if the lookup below raises and its store is never
        // reached.
        ScriptingStoreRef(slot, nullptr);
        ScriptingStoreRef(slot, Scripting::GetComponentFastPath(GameObjectOfComponent(self), type));
    }

    void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                ScriptingObjectPtr resultList)
    {
        ComponentQuery query;
        query.gameObject = &GameObjectOfComponent(self);
        query.type = type;
        query.includeInactive = true;
        query.resultList = resultList;
        // The result is dropped: with a list to fill the query returns null, and errors arrive as
        // a raised exception.
        Scripting::GetComponentsOfTypeOrRaise(query);
    }
} // namespace

// Binds the functions above to managed methods by full name. Each signature has to agree with its
// managed declaration, which is why flags come in as int32_t and are compared with 0.
void RegisterComponentQueryInternalCalls()
{
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponent", &GameObject_GetComponent);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponentInChildren",
                                    &GameObject_GetComponentInChildren);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponentInParent", &GameObject_GetComponentInParent);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponentFastPath", &GameObject_GetComponentFastPath);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponentsInternal", &GameObject_GetComponentsInternal);
    Scripting::RegisterInternalCall("KolviEngine.Component::GetComponentFastPath", &Component_GetComponentFastPath);
    Scripting::RegisterInternalCall("KolviEngine.Component::GetComponentsForListInternal",
                                    &Component_GetComponentsForListInternal);
}
