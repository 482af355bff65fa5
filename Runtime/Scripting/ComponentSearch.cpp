/*
 * Finds components on a game object, its descendants or its ancestors by managed type, and adds
 * new ones. A search turns the System.Type into a class, builds a TypeFilter from it once, and
 * lets a Walk collect native matches before anything is converted for managed code.
 * GetComponentFastPath skips all that when the class maps to a native type and otherwise falls
 * back to the full search. AddComponentWithType is separate: it picks the script or the native
 * route from the class and reports refusals to the log, not through an exception.
 */
#include "Runtime/Scripting/ComponentSearch.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

#include <cstdarg>
#include <cstdio>

namespace Scripting
{
    namespace
    {
        // What a component must be to match the requested managed type.
        class TypeFilter
        {
          public:
            // Classifies the requested class once, so that Matches does not repeat the work for
            // each component. A class with a native type is never treated as an interface. Without
            // a script manager there is no native type, and the class counts as a script class or
            // an interface.
            explicit TypeFilter(ScriptingClassPtr klass) : m_Class(klass)
            {
                if (ScriptingManager* manager = GetScriptingManagerPtr())
                    m_NativeType = manager->GetNativeTypeForClass(klass);
                m_Interface = m_NativeType == nullptr && ScriptingClassIsInterface(klass);
            }

            bool Matches(Kolvi::Component& component) const
            {
                // Native types are settled by the engine's own type information, with no managed
                // class needed.
                if (m_NativeType != nullptr)
                    return component.IsDerivedFrom(m_NativeType);
                MonoBehaviour* behaviour =
                    component.IsDerivedFrom<MonoBehaviour>() ? static_cast<MonoBehaviour*>(&component) : nullptr;
                if (!m_Interface)
                {
                    // A plain script class can only match a script behaviour, so built-in
                    // components fail here. A behaviour whose script class is null fails as well.
                    ScriptingClassPtr script = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
                    return script != nullptr && ScriptingClassIsSubclassOf(script, m_Class);
                }
                // An interface may be implemented by a script or by a built-in component's managed
                // class. A script is judged by its own class, and a built-in component by the
                // class the manager maps to its native type.
                ScriptingClassPtr managed = nullptr;
                if (behaviour != nullptr)
                    managed = behaviour->GetScriptClass();
                else if (ScriptingManager* manager = GetScriptingManagerPtr())
                    managed = manager->GetClassForNativeType(component.GetType());
                return managed != nullptr && ScriptingClassIsSubclassOf(managed, m_Class);
            }

          private:
            ScriptingClassPtr m_Class;
            const Kolvi::Type* m_NativeType = nullptr;
            bool m_Interface = false;
        };

        // State shared by the steps of one search. The filter and the result vector are held by
        // reference and must outlive the walk. A false return from either method has to be passed
        // up unchanged, or the search would go on after it should have ended.
        struct Walk
        {
            const TypeFilter& filter;
            bool single;
            std::vector<Kolvi::Component*>& found;
            ScriptingExceptionPtr* exception;

            // False once the walk must stop (single result found, or a failure).
            bool Visit(GameObject& gameObject)
            {
                // Matches are appended in component order, so a single search yields the lowest
                // matching index.
                for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                {
                    Kolvi::Component* component = gameObject.GetComponentPtrAtIndex(i);
                    if (component == nullptr || !filter.Matches(*component))
                        continue;
                    found.push_back(component);
                    if (single)
                        return false;
                }
                return true;
            }

            // Visits the descendants but not the object itself, which the caller handles first.
            // With children A and B, where A has a child A1, the order is A, A1, B.
            bool VisitChildren(GameObject& gameObject, bool includeInactive)
            {
                Transform* transform = gameObject.QueryComponent<Transform>();
                // Without a Transform there are no children to reach. This returns true because it
                // is not a reason to stop the rest of the walk.
                if (transform == nullptr)
                    return true;
                for (Transform* child : transform->GetChildren())
                {
                    // A missing child or a child without a game object means the hierarchy is not
                    // fully loaded. The search then fails with an exception instead of returning a
                    // partial result.
                    GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
                    if (childObject == nullptr)
                    {
                        *exception = CreateInvalidOperationException(
                            "Accessing game object transform hiearchy before loading of scene has completed. This is "
                            "not allowed.");
                        return false;
                    }
                    // Skipping an inactive child skips everything below it, even descendants that
                    // are active themselves.
                    if (!includeInactive && !childObject->IsSelfActive())
                        continue;
                    // The child is tested before its own children, and the short circuit keeps the
                    // walk from descending once a single result is found.
                    if (!Visit(*childObject) || !VisitChildren(*childObject, includeInactive))
                        return false;
                }
                return true;
            }
        };

        ScriptingClassPtr ComponentClass()
        {
            return GetCoreScriptingClasses().component;
        }
    } // namespace

    // The exception pointer must not be null, and the slot must hold null on entry: it is never
    // reset here, and a leftover value would be taken for a failure of this search.
    ScriptingObjectPtr GetComponentsOfType(const ComponentSearch& search, ScriptingExceptionPtr* exception)
    {
        ScriptingClassPtr klass = ScriptingClassFromSystemType(search.systemType);
        if (klass == nullptr)
        {
            *exception = CreateArgumentException("Type cannot be null.");
            return nullptr;
        }
        TypeFilter filter(klass);
        std::vector<Kolvi::Component*> found;
        // A single search stores at most one match, so only the collecting searches reserve room
        // up front.
        if (!search.singleResult)
            found.reserve(10);
        Walk walk{filter, search.singleResult, found, exception};
        GameObject& start = *search.gameObject;
        if (!search.recursive)
            walk.Visit(start);
        else if (!search.searchParents)
        {
            // The start object is tested whatever its active state, since includeInactive is
            // applied to its descendants only. False here means the single result was found, so
            // the children are not visited.
            if (walk.Visit(start))
                walk.VisitChildren(start, search.includeInactive);
        }
        else
        {
            // The start object counts as the first ancestor and is subject to the same active
            // test. An object that fails the test is passed over, and the climb continues with its
            // parent.
            for (GameObject* current = &start; current != nullptr; current = current->GetParent())
                if ((search.includeInactive || current->IsActive()) && !walk.Visit(*current))
                    break;
        }
        // After a failure, matches gathered so far are dropped and the result list is left
        // untouched.
        if (*exception != nullptr)
            return nullptr;

        // Tested before the result list, which is why a list is ignored when a single result is
        // asked for.
        if (search.singleResult)
            return found.empty() ? nullptr : GetManagedWrapperForObject(found.front());
        std::vector<Object*> objects(found.begin(), found.end());
        // A list that must grow gets an array of the search type, the class its elements have.
        if (search.resultList != nullptr)
        {
            // This also runs when nothing matched, so old contents do not remain in the caller's
            // list.
            Marshalling::FillManagedList(search.resultList, klass, objects);
            return nullptr;
        }
        return Marshalling::ObjectsToManagedArray(search.useSearchTypeAsArrayReturnType ? klass : ComponentClass(),
                                                  objects);
    }

    ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr systemType,
                                            ScriptingExceptionPtr* exception)
    {
        ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
        ScriptingManager* manager = GetScriptingManagerPtr();
        // Stays null for a null class as well. The full search below then raises the argument
        // exception, so both paths report a null type the same way.
        const Kolvi::Type* nativeType =
            klass != nullptr && manager != nullptr ? manager->GetNativeTypeForClass(klass) : nullptr;
        if (nativeType != nullptr)
            return GetManagedWrapperForObject(gameObject.QueryComponentByType(nativeType));
        // The remaining fields keep their defaults, so only this game object is searched, not its
        // children or parents.
        ComponentSearch search;
        search.gameObject = &gameObject;
        search.systemType = systemType;
        search.singleResult = true;
        search.useSearchTypeAsArrayReturnType = true;
        return GetComponentsOfType(search, exception);
    }

    namespace
    {
        // The attribute lets the compiler check the arguments against the format: parameter 3 is
        // the format and the values start at parameter 4.
        void LogWithObject(LogType type, int32_t instanceID, const char* format, ...)
            __attribute__((format(printf, 3, 4)));
        void LogWithObject(LogType type, int32_t instanceID, const char* format, ...)
        {
            // Longer messages are cut to 1023 characters.
            char text[1024];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof(text), format, args);
            va_end(args);
            DebugStringToFile(text, __FILE__, __LINE__, LogTypeToMode(type), instanceID);
        }

        // Returns null with the reason in error and logs nothing itself; the caller does the
        // logging. The destroying check comes first, so no script object is looked up or created
        // for a dying game object.
        Kolvi::Component* AddScriptComponentForClass(GameObject& gameObject, ScriptingClassPtr klass,
                                                     core::string& error)
        {
            if (gameObject.IsDestroying())
            {
                error = core::string("Can't add component '") + ScriptingClassGetName(klass) + "' to " +
                        gameObject.GetName() + " because the game object is being destroyed.";
                return nullptr;
            }
            MonoScript* script = nullptr;
            // An existing script for the class is preferred because it carries the execution
            // order. One is created only when none is found, and if that fails too the order falls
            // back to 0.
            if (MonoManager* manager = GetMonoManagerPtr())
                script = FindMonoScriptForClass(manager->GetScriptIDs(), klass);
            if (script == nullptr)
                script = CreateMonoScriptForClass(klass);
            const int32_t executionOrder = script != nullptr ? script->GetExecutionOrder() : 0;
            MonoBehaviour* behaviour = AddScriptComponent(gameObject, klass, executionOrder);
            if (behaviour == nullptr)
                error = core::string("Can't add component '") + ScriptingClassGetName(klass) +
                        "': it could not be created.";
            return behaviour;
        }
    } // namespace

    ScriptingObjectPtr AddComponentWithType(GameObject& gameObject, ScriptingObjectPtr systemType)
    {
        const int32_t id = gameObject.GetInstanceID();
        ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
        if (klass == nullptr)
        {
            LogWithObject(kLogTypeWarning, id, "AddComponent asking for invalid type");
            return nullptr;
        }
        const CoreScriptingClasses& core = GetCoreScriptingClasses();
        // MonoBehaviour itself is rejected ahead of the subclass test below, which decides whether
        // the script route is taken.
        if (klass == core.monoBehaviour)
        {
            LogWithObject(kLogTypeError, id,
                          "AddComponent with MonoBehaviour is not allowed. Create a class that derives from "
                          "MonoBehaviour and add it instead.");
            return nullptr;
        }
        core::string error;
        Kolvi::Component* component = nullptr;
        if (core.monoBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, core.monoBehaviour))
            component = AddScriptComponentForClass(gameObject, klass, error);
        else
        {
            // The native type is found by the class name alone; the namespace is not part of the
            // search.
            const Kolvi::Type* type = Kolvi::Type::FindTypeByName(ScriptingClassGetName(klass));
            if (type == nullptr)
            {
                LogWithObject(kLogTypeWarning, id, "AddComponent asking for \"%s\" which is not a Kolvi engine type.",
                              ScriptingClassGetName(klass));
                return nullptr;
            }
            component = GameObjectUtility::AddComponent(gameObject, type, nullptr, &error);
        }
        if (component == nullptr)
        {
            // A null component with an empty error is returned without a log line. The text is
            // passed through "%s" so that a percent sign in an object's name is not read as a
            // format.
            if (!error.empty())
                LogWithObject(kLogTypeLog, id, "%s", error.c_str());
            return nullptr;
        }
        return GetManagedWrapperForObject(component);
    }
} // namespace Scripting
