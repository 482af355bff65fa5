#pragma once
// The text package's generic building blocks (image "Zavazozizu.dll"):
// - GLR_SetPropertyUtility, GLR_ObjectPool<T>, GLR_ListPool<T>: the UI library's change tests
//   of setters (a NaN float equals a NaN; a colour with a NaN always changes), object pools
//   and per-type list pools.
// - FastAction<A...>: handlers in the order added, each held once (GLR_FastEvent); Call
//   raises them (a handler that removes itself ends the pass).
// - GrowArray / ResizeArray: record arrays grow to the next power of two (up to 1024
//   items, then in steps of 256), keeping their items and zero-filling the new ones.
// - GetOrAddComponent<T>: the object's T, added when it has none.
// Main thread only.

#include "GLR_EventHub.h"
#include "GLR_TextInfo.h"
#include "KolviEngine/GameObject.h"
#include "ui/ListPool.h"
#include "ui/ObjectPool.h"
#include "ui/SetPropertyUtility.h"

namespace Zavazozizu
{
    using xk::Ref;

    // The UI library's change tests, pools and list pools serve the package as they are.
    namespace GLR_SetPropertyUtility = KolviEngine::UI::SetPropertyUtility;
    template <class T> using GLR_ObjectPool = KolviEngine::UI::ObjectPool<T>;
    template <class T> using GLR_ListPool = KolviEngine::UI::ListPool<T>;

    namespace detail
    {
        template <class... A> struct ActionOf;
        template <> struct ActionOf<>
        {
            using type = System::Action;
        };
        template <class A1> struct ActionOf<A1>
        {
            using type = System::Action1<A1>;
        };
        template <class A1, class A2> struct ActionOf<A1, A2>
        {
            using type = System::Action2<A1, A2>;
        };
        template <class A1, class A2, class A3> struct ActionOf<A1, A2, A3>
        {
            using type = System::Action3<A1, A2, A3>;
        };
    } // namespace detail

    template <class... A> struct FastAction : GLR_FastEvent<typename detail::ActionOf<A...>::type>
    {
        void Call(A... args) { this->Raise(args...); }
    };

    // The next power of two above the length (1 for an empty array).
    template <class T> void GrowArray(Ref<xk::Array<T>>& array)
    {
        const int32_t length = array.raw() ? array->get_Length() : 0;
        int32_t size = 1;
        while (size <= length)
            size *= 2;
        GLR_TextInfo::ResizeExactly(array, size);
    }

    template <class T> void ResizeArray(Ref<xk::Array<T>>& array, int32_t size)
    {
        GLR_TextInfo::ResizeExactly(array, GLR_TextInfo::GrownLength(size));
    }

    // With `blockAllocated` the size is rounded as above; nothing happens when the array
    // already has that length.
    template <class T> void ResizeArray(Ref<xk::Array<T>>& array, int32_t size, bool blockAllocated)
    {
        if (blockAllocated)
            size = GLR_TextInfo::GrownLength(size);
        if (array.raw() && array->get_Length() == size)
            return;
        GLR_TextInfo::ResizeExactly(array, size);
    }

    template <class T> Ref<T> GetOrAddComponent(Ref<KolviEngine::GameObject> go)
    {
        Ref<T> component = go->GetComponent<T>();
        if (!component)
            component = go->AddComponent<T>();
        return component;
    }
} // namespace Zavazozizu
