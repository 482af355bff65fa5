#pragma once
// KolviEngine.Resources: assets the build placed in the resource container, loaded by path,
// and object queries that include assets and hidden objects. ResourceRequest is the
// asynchronous form of a load: the engine makes it without a constructor, the caller fills
// in the path and type, and `asset` loads (or finds loaded) the object when it is read.

#include "KolviEngine/Object.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/array.h"
#include "xk/type.h"

namespace KolviEngine
{
    class ResourceRequest : public AsyncOperation
    {
        XK_CLASS(ResourceRequest, AsyncOperation)
      public:
        Ref<System::String> m_Path;
        Ref<System::Type> m_Type;
        Ref<KolviEngine::Object> get_asset();
    };

    class Resources : public System::Object
    {
        XK_CLASS(Resources, System::Object)
      public:
        // Every live object of the type, inactive, hidden and asset objects included.
        static Ref<xk::Array<Ref<KolviEngine::Object>>> FindObjectsOfTypeAll(Ref<System::Type> type);
        // The first resource stored under the path (case-insensitive, '\' read as '/') that
        // is of the type, or that is a game object with a component of the type; null when
        // none is. A null type raises ArgumentNullException.
        static Ref<KolviEngine::Object> Load(Ref<System::String> path, Ref<System::Type> systemTypeInstance);
        // Any engine object stored under the path.
        static Ref<KolviEngine::Object> Load(Ref<System::String> path);
        // Null stays null; an object of another class raises InvalidCastException.
        template <class T> static Ref<T> Load(Ref<System::String> path)
        {
            return xk::Cast<T>(Load(path, xk::TypeOf<T>()));
        }
        static Ref<ResourceRequest> LoadAsync(Ref<System::String> path, Ref<System::Type> type);
        template <class T> static Ref<ResourceRequest> LoadAsync(Ref<System::String> path)
        {
            return LoadAsync(path, xk::TypeOf<T>());
        }
        // Every element cast to T (null array: null; null elements stay null).
        template <class T> static Ref<xk::Array<Ref<T>>> FindObjectsOfTypeAll()
        {
            Ref<xk::Array<Ref<KolviEngine::Object>>> found = FindObjectsOfTypeAll(xk::TypeOf<T>());
            if (!found.raw())
                return nullptr;
            Ref<xk::Array<Ref<T>>> typed = xk::Array<Ref<T>>::New(found->get_Length());
            for (int32_t i = 0; i < found->get_Length(); ++i)
                typed->at_unchecked(i) = xk::Cast<T>(found->at_unchecked(i));
            return typed;
        }
        // Starts unloading the assets nothing references any more.
        static Ref<AsyncOperation> UnloadUnusedAssets();
        // One of the engine's own assets by name, when it is of the type or derived from
        // it; null otherwise (the engine logs a name it could not load). A null type raises
        // ArgumentNullException, an empty path ArgumentException "Invalid path".
        static Ref<KolviEngine::Object> GetBuiltinResource(Ref<System::Type> type, Ref<System::String> path);
        template <class T> static Ref<T> GetBuiltinResource(Ref<System::String> path)
        {
            return xk::Cast<T>(GetBuiltinResource(xk::TypeOf<T>(), path));
        }
    };
} // namespace KolviEngine

namespace KolviEngine::Android
{
    // Runtime permissions exist only on another platform: every permission counts as
    // granted and requests do nothing.
    class Permission : public System::Object
    {
        XK_CLASS(Permission, System::Object)
      public:
        static bool HasUserAuthorizedPermission(Ref<System::String> permission);
        static void RequestUserPermission(Ref<System::String> permission);
    };
} // namespace KolviEngine::Android
