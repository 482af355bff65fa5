#pragma once
// Finding components by managed type, and adding them, for scripts (GameObject and
// Component members). A requested type is a native engine type (a built-in component
// class or one of its bases: every component of that type or a derived one matches), a
// script class (script behaviours whose class is it or derives from it) or an interface
// (components whose managed class implements it).
//
// Results are managed wrappers; lists are managed generic lists, filled in place.
// Threading: main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <vector>

class GameObject;
namespace Kolvi
{
    class Component;
}

namespace Scripting
{
    struct ComponentSearch
    {
        GameObject* gameObject = nullptr;
        ScriptingObjectPtr systemType = nullptr;
        // A managed List<T> to fill instead of returning an array (ignored for a single result).
        ScriptingObjectPtr resultList = nullptr;
        bool singleResult = false;
        // The children (depth first, sibling order) or, with searchParents, the ancestors.
        bool recursive = false;
        bool searchParents = false;
        bool includeInactive = true;
        // A returned array's element class is the requested class, else Component.
        bool useSearchTypeAsArrayReturnType = false;
    };

    // Single result: the first match's wrapper or null. With a list: the list's contents
    // become the matches and the result is null. Otherwise a new array of the matches in
    // walk order. A null type fills `exception` with ArgumentException "Type cannot be
    // null." and answers null.
    ScriptingObjectPtr GetComponentsOfType(const ComponentSearch& search, ScriptingExceptionPtr* exception);

    // The first component of the type on the game object (built-in types by native type,
    // other classes by the full search); null when none.
    ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr systemType,
                                            ScriptingExceptionPtr* exception);

    // GameObject.AddComponent: a script behaviour for a class derived from MonoBehaviour,
    // otherwise the native component of the class's name. Refusals are logged and answer
    // null.
    ScriptingObjectPtr AddComponentWithType(GameObject& gameObject, ScriptingObjectPtr systemType);
} // namespace Scripting
