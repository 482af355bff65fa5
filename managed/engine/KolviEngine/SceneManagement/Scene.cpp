/*
 * Implements a scene as a small value that holds only an integer handle; its name, build index,
 * load state and root objects are fetched from the engine on every call. Instance methods pass the
 * handle to the static Internal methods, which wrap the registered engine calls. Both ways to get
 * the root objects run through the list overload, which makes room, clears the list, checks the
 * scene and then lets the engine fill it. Copies of a scene with the same handle are equal.
 */
#include "KolviEngine/SceneManagement/Scene.h"

#include "KolviEngine/Application.h"
#include "xk/icall.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::SceneManagement::Scene, "KolviEngine.CoreModule.dll", "KolviEngine.SceneManagement", "Scene", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD(get_handle, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(get_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_buildIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(GetRootGameObjects, Ref<xk::Array<Ref<KolviEngine::GameObject>>>(), xk::MA_Public)
    XK_METHOD_SIG(GetRootGameObjects, void(Ref<xk::List<Ref<KolviEngine::GameObject>>>), xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(IsValidInternal, xk::MA_Assembly)
    XK_METHOD(GetNameInternal, xk::MA_Assembly)
    XK_METHOD(GetIsLoadedInternal, xk::MA_Assembly)
    XK_METHOD(GetBuildIndexInternal, xk::MA_Assembly)
    XK_METHOD(GetRootCountInternal, xk::MA_Assembly)
    XK_METHOD(GetRootGameObjectsInternal, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(IsValidInternal, "KolviEngine.SceneManagement.Scene::IsValidInternal(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(GetNameInternal, "KolviEngine.SceneManagement.Scene::GetNameInternal(System.Int32)", Ref<System::String>(int32_t))
    XK_INTERNAL_CALL(GetIsLoadedInternal, "KolviEngine.SceneManagement.Scene::GetIsLoadedInternal(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(GetBuildIndexInternal, "KolviEngine.SceneManagement.Scene::GetBuildIndexInternal(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(GetRootCountInternal, "KolviEngine.SceneManagement.Scene::GetRootCountInternal(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(GetRootGameObjectsInternal, "KolviEngine.SceneManagement.Scene::GetRootGameObjectsInternal(System.Int32,System.Object)",
                     void(int32_t, Ref<System::Object>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::SceneManagement
{
    // The engine reports truth values as 32-bit integers, here and in GetIsLoadedInternal;
    // comparing with 0 turns them into bool.
    bool Scene::IsValidInternal(int32_t sceneHandle)
    {
        return XK_CALL(IsValidInternal)(sceneHandle) != 0;
    }
    Ref<System::String> Scene::GetNameInternal(int32_t sceneHandle)
    {
        return XK_CALL(GetNameInternal)(sceneHandle);
    }
    bool Scene::GetIsLoadedInternal(int32_t sceneHandle)
    {
        return XK_CALL(GetIsLoadedInternal)(sceneHandle) != 0;
    }
    int32_t Scene::GetBuildIndexInternal(int32_t sceneHandle)
    {
        return XK_CALL(GetBuildIndexInternal)(sceneHandle);
    }
    int32_t Scene::GetRootCountInternal(int32_t sceneHandle)
    {
        return XK_CALL(GetRootCountInternal)(sceneHandle);
    }
    // The list travels as a plain System::Object because the registered signature names that type.
    // The engine fills the caller's list in place, so nothing is returned.
    void Scene::GetRootGameObjectsInternal(int32_t sceneHandle, Ref<System::Object> resultRootList)
    {
        XK_CALL(GetRootGameObjectsInternal)(sceneHandle, resultRootList);
    }

    // The handle goes to the engine without a validity check here, unlike in GetRootGameObjects.
    Ref<System::String> Scene::get_name() const
    {
        return GetNameInternal(m_Handle);
    }
    int32_t Scene::get_buildIndex() const
    {
        return GetBuildIndexInternal(m_Handle);
    }

    // Replaces the contents of the caller's list, which must not be null, so one list can be
    // reused across calls without a new allocation while its capacity suffices.
    void Scene::GetRootGameObjects(Ref<xk::List<Ref<GameObject>>> rootGameObjects) const
    {
        xk::List<Ref<GameObject>>& list = *rootGameObjects;
        const int32_t rootCount = GetRootCountInternal(m_Handle);
        // Makes room for all roots before the engine writes. A capacity of 4 with 10 roots gets a
        // new array of exactly 10; a capacity of 16 is left alone, as the list never shrinks here.
        if (list.get_Capacity() < rootCount)
        {
            Ref<xk::Array<Ref<GameObject>>> grown = xk::Array<Ref<GameObject>>::New(rootCount);
            // Carries the old entries over so that _size still matches what _items holds once the
            // array is swapped.
            if (list._size > 0)
                System::Array::Copy(list._items, 0, grown, 0, list._size);
            list._items = grown;
        }
        // Clearing comes before the checks, so the list is already empty if one of them throws.
        list.Clear();
        // Validity is tested first, so a bad handle is reported as invalid and not as unloaded.
        if (!IsValidInternal(m_Handle))
            xk::Throw(xk::New<System::ArgumentException>(u"The scene is invalid."_s));
        // While playing, a scene that is still loading is accepted.
        if (!Application::get_isPlaying() && !GetIsLoadedInternal(m_Handle))
            xk::Throw(xk::New<System::ArgumentException>(u"The scene is not loaded."_s));
        // A scene without roots is a normal case: the list stays empty and the engine is not asked
        // to fill it.
        if (rootCount == 0)
            return;
        GetRootGameObjectsInternal(m_Handle, rootGameObjects);
    }

    Ref<xk::Array<Ref<GameObject>>> Scene::GetRootGameObjects() const
    {
        // Starting with the root count as capacity means the list overload normally has no need to
        // grow it.
        Ref<xk::List<Ref<GameObject>>> roots = xk::New<xk::List<Ref<GameObject>>>(GetRootCountInternal(m_Handle));
        GetRootGameObjects(roots);
        // The caller gets an array of its own, with length 0 when there are no roots.
        return roots->ToArray();
    }

    bool Scene::Equals(Ref<System::Object> other) const
    {
        // The exact class is checked before unboxing, since Unbox reads the object's contents as a
        // Scene. Null and objects of other types are simply unequal.
        if (!other.raw() || xk::ClassOfObject(other) != xk::ClassOf<Scene>())
            return false;
        return xk::Unbox<Scene>(other).m_Handle == m_Handle;
    }
} // namespace KolviEngine::SceneManagement
