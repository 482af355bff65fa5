/*
 * Exposes resource loading, object queries and the permission calls to managed code, passing the
 * work on to engine functions that are bound by the signature strings registered here. Most
 * methods only forward their arguments. The asynchronous load does more: it records the path and
 * type on the request, and reading the request's asset later runs an ordinary load with those two
 * values. The signature strings and the C++ types beside them must describe the same parameters in
 * the same order.
 */
#include "KolviEngine/Resources.h"

#include "KolviEngine/InspectorAttributes.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Resources, "KolviEngine.CoreModule.dll", "KolviEngine", "Resources", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(FindObjectsOfTypeAll, Ref<xk::Array<Ref<KolviEngine::Object>>>(Ref<System::Type>), xk::MA_Public,
                         XK_ATTRS(XK_ATTR(KolviEngine::Bindings::ResultTypeRuleAttribute, KolviEngine::Bindings::TypeInferenceRules::ArrayOfTypeReferencedByFirstArgument)))
    XK_STATIC_METHOD_SIG(Load, Ref<KolviEngine::Object>(Ref<System::String>, Ref<System::Type>), xk::MA_Public,
                         XK_ATTRS(XK_ATTR(KolviEngine::Bindings::ResultTypeRuleAttribute, KolviEngine::Bindings::TypeInferenceRules::TypeReferencedBySecondArgument)))
    XK_STATIC_METHOD_SIG(Load, Ref<KolviEngine::Object>(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadAsync, Ref<KolviEngine::ResourceRequest>(Ref<System::String>, Ref<System::Type>), xk::MA_Public)
    XK_METHOD(UnloadUnusedAssets, xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetBuiltinResource, Ref<KolviEngine::Object>(Ref<System::Type>, Ref<System::String>), xk::MA_Public,
                         XK_ATTRS(XK_ATTR(KolviEngine::Bindings::ResultTypeRuleAttribute, KolviEngine::Bindings::TypeInferenceRules::TypeReferencedByFirstArgument)))
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(FindObjectsOfTypeAll, "KolviEngine.Resources::FindObjectsOfTypeAll(System.Type)", Ref<xk::Array<Ref<KolviEngine::Object>>>(Ref<System::Type>))
    XK_INTERNAL_CALL(Load, "KolviEngine.Resources::Load(System.String,System.Type)", Ref<KolviEngine::Object>(Ref<System::String>, Ref<System::Type>))
    XK_INTERNAL_CALL(LoadAsyncInternal, "KolviEngine.Resources::LoadAsyncInternal(System.String,System.Type)",
                     Ref<KolviEngine::ResourceRequest>(Ref<System::String>, Ref<System::Type>))
    XK_INTERNAL_CALL(UnloadUnusedAssets, "KolviEngine.Resources::UnloadUnusedAssets()", Ref<KolviEngine::AsyncOperation>())
    XK_INTERNAL_CALL(GetBuiltinResource, "KolviEngine.Resources::GetBuiltinResource(System.Type,System.String)",
                     Ref<KolviEngine::Object>(Ref<System::Type>, Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ResourceRequest, "KolviEngine.CoreModule.dll", "KolviEngine", "ResourceRequest", xk::TA_Public)
    XK_FIELD(m_Path, xk::FA_Assembly)
    XK_FIELD(m_Type, xk::FA_Assembly)
    XK_CTOR()
    XK_METHOD(get_asset, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Android::Permission, "KolviEngine.CoreModule.dll", "KolviEngine.Android", "Permission", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(HasUserAuthorizedPermission, xk::MA_Public)
    XK_METHOD(RequestUserPermission, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(HasUserAuthorizedPermission, "KolviEngine.Android.Permission::HasUserAuthorizedPermission(System.String)",
                     int32_t(Ref<System::String>))
    XK_INTERNAL_CALL(RequestUserPermission, "KolviEngine.Android.Permission::RequestUserPermission(System.String)",
                     void(Ref<System::String>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<xk::Array<Ref<Object>>> Resources::FindObjectsOfTypeAll(Ref<System::Type> type)
    {
        return XK_CALL(FindObjectsOfTypeAll)(type);
    }

    // The other ways to load end up here: the overload without a type, the templates in the header
    // and ResourceRequest::get_asset.
    Ref<Object> Resources::Load(Ref<System::String> path, Ref<System::Type> systemTypeInstance)
    {
        return XK_CALL(Load)(path, systemTypeInstance);
    }

    Ref<Object> Resources::Load(Ref<System::String> path)
    {
        // Object as the requested type puts no narrower limit on the class, so with several assets
        // under one path the caller does not control which kind comes back. Pass a type where that
        // matters.
        return Load(path, xk::TypeOf<Object>());
    }

    // Starts the load in the engine and returns at once with the request object to wait on.
    Ref<ResourceRequest> Resources::LoadAsync(Ref<System::String> path, Ref<System::Type> type)
    {
        // A null request raises NullReferenceException here.
        Ref<ResourceRequest> request = XK_CALL(LoadAsyncInternal)(path, type);
        // Both fields must be set before the request is handed out, because get_asset has no other
        // source for what to load. Without them it would call Load with a null path and type.
        request->m_Path = path;
        request->m_Type = type;
        return request;
    }

    // Returns the operation that tracks the unloading, so a caller that depends on the memory
    // being released has to wait for it.
    Ref<AsyncOperation> Resources::UnloadUnusedAssets()
    {
        return XK_CALL(UnloadUnusedAssets)();
    }

    // The type comes first here and the path second, the reverse of Load; the registered signature
    // has the same order.
    Ref<Object> Resources::GetBuiltinResource(Ref<System::Type> type, Ref<System::String> path)
    {
        return XK_CALL(GetBuiltinResource)(type, path);
    }

    // Keeps no result of its own: each read calls Load again, and nothing here checks whether the
    // request has finished. Code that uses the asset repeatedly should hold on to the returned
    // reference. The result is null when Load finds no match.
    Ref<Object> ResourceRequest::get_asset()
    {
        return Resources::Load(m_Path, m_Type);
    }
} // namespace KolviEngine

namespace KolviEngine::Android
{
    bool Permission::HasUserAuthorizedPermission(Ref<System::String> permission)
    {
        // The engine call answers with a 32-bit integer, so any nonzero value becomes true.
        return XK_CALL(HasUserAuthorizedPermission)(permission) != 0;
    }

    // Nothing is returned about the outcome; HasUserAuthorizedPermission is the way to ask for it.
    void Permission::RequestUserPermission(Ref<System::String> permission)
    {
        XK_CALL(RequestUserPermission)(permission);
    }
} // namespace KolviEngine::Android
