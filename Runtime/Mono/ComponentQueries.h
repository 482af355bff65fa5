#pragma once
// Component queries from managed code: every managed component lookup (GetComponent,
// GetComponentInChildren, GetComponentInParent, GetComponents...) ends in one search that
// walks a game object, optionally its children or its parents, and answers the first match
// as its managed wrapper, all matches as a managed array, or fills a managed list.
//
// The requested type may be a native component type (it and the types derived from it
// match), a managed script class (scripts of it or of a class derived from it match) or an
// interface (native or script components whose managed class implements it match).
//
// Main thread (managed code). Errors are reported through the exception out-parameter,
// never logged.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>

class GameObject;

namespace Scripting
{
    struct ComponentQuery
    {
        GameObject* gameObject = nullptr;
        // The managed System.Type requested.
        ScriptingObjectPtr type = nullptr;
        // A managed generic list to fill, or null for a single result or an array.
        ScriptingObjectPtr resultList = nullptr;
        // Search the children (or, with reverse, the parents) as well.
        bool recursive = false;
        bool single = false;
        bool includeInactive = false;
        // 0 walks to the children, 1 to the parents; any other value searches nothing.
        int32_t reverse = 0;
        // The element class of a returned array is the requested class, else Component.
        bool useSearchType = false;
    };

    // The wrapper (single), the array, or null (list filled, nothing found, or error:
    // ArgumentException "Type cannot be null." and InvalidOperationException for a
    // hierarchy whose scene is still loading).
    ScriptingObjectPtr GetComponentsOfType(const ComponentQuery& query, ScriptingExceptionPtr* exceptionOut);
    // The same, raising a reported exception into the managed caller.
    ScriptingObjectPtr GetComponentsOfTypeOrRaise(const ComponentQuery& query);
    // First component of the type: native types through the game object's own query, the
    // rest as a single, non-recursive search including inactive objects.
    ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr type);
    // The list's array is replaced when too short; the wrappers are written in order, the
    // rest of the array set to null, the size set and the version bumped.
    void ScriptingListFill(ScriptingObjectPtr list, ScriptingClassPtr elementClass, ScriptingObjectPtr const* wrappers,
                           int32_t count);
} // namespace Scripting

// The internal calls of GameObject and Component that search components.
void RegisterComponentQueryInternalCalls();
