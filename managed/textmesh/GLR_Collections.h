#pragma once
// The text package's generic building blocks (image "Zavazozizu.dll"):
// - GLR_SetPropertyUtility: the change tests of setters; each stores the new value and
//   answers true only when it differs (references by their virtual Equals, engine objects
//   by engine equality; value types by their own equality, two NaN floats counting as
//   equal; colours component by component, exactly, so a NaN always counts as changed).
// - FastAction<A...>: handlers in the order added, each held once (GLR_FastEvent); Call
//   raises them (a handler that removes itself ends the pass).
// - GLR_ObjectPool<T> and GLR_ListPool<T>: reusable objects with get and release actions;
//   releasing the object already on top of the free stack is logged and not pushed again.
// - GrowArray / ResizeArray: record arrays grow to the next power of two (up to 1024
//   items, then in steps of 256), keeping their items and zero-filling the new ones.
// - GetOrAddComponent<T>: the object's T, added when it has none.
// Main thread only.

#include "GLR_EventHub.h"
#include "GLR_TextInfo.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Events/KolviAction.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Object.h"
#include "xk/stack.h"
#include "xk/string.h"

#include <type_traits>

namespace Zavazozizu
{
    using xk::Ref;

    namespace GLR_SetPropertyUtility
    {
        inline bool SetColor(KolviEngine::Color& currentValue, KolviEngine::Color newValue)
        {
            if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b &&
                currentValue.a == newValue.a)
                return false;
            currentValue = newValue;
            return true;
        }

        template <class T> bool SetStruct(T& currentValue, T newValue)
        {
            bool equal;
            if constexpr (std::is_floating_point_v<T>)
                equal = currentValue == newValue || (currentValue != currentValue && newValue != newValue);
            else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
                equal = currentValue == newValue;
            else
                equal = currentValue.Equals(newValue);
            if (equal)
                return false;
            currentValue = newValue;
            return true;
        }

        template <class T> bool SetClass(Ref<T>& currentValue, Ref<T> newValue)
        {
            if (!currentValue.raw() && !newValue.raw())
                return false;
            if (currentValue.raw() &&
                xk::ToObject(currentValue.raw())->Equals(Ref<System::Object>::FromRaw(newValue.raw())))
                return false;
            currentValue = newValue;
            return true;
        }
    } // namespace GLR_SetPropertyUtility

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

    template <class T> class GLR_ObjectPool : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = GLR_ObjectPool;
        using Action = KolviEngine::Events::KolviAction1<Ref<T>>;
        static xk::ClassDesc& xk_desc();

        Ref<xk::Stack<Ref<T>>> m_Stack;
        Ref<Action> m_ActionOnGet;
        Ref<Action> m_ActionOnRelease;
        int32_t countAll_ = 0;

        void ctor(Ref<Action> actionOnGet, Ref<Action> actionOnRelease)
        {
            m_Stack = xk::New<xk::Stack<Ref<T>>>();
            m_ActionOnGet = actionOnGet;
            m_ActionOnRelease = actionOnRelease;
        }
        int32_t get_countAll() { return countAll_; }
        int32_t get_countActive() { return countAll_ - get_countInactive(); }
        int32_t get_countInactive() { return m_Stack->get_Count(); }

        Ref<T> Get()
        {
            Ref<T> element;
            if (m_Stack->get_Count() == 0)
            {
                element = xk::New<T>();
                ++countAll_;
            }
            else
                element = m_Stack->Pop();
            if (m_ActionOnGet.raw())
                m_ActionOnGet->Invoke(element);
            return element;
        }
        void Release(Ref<T> element)
        {
            if (m_Stack->get_Count() > 0 && m_Stack->Peek().raw() == element.raw())
            {
                KolviEngine::Debug::LogError(
                    xk::NewStringUtf8("Internal error. Trying to destroy object that is already released to pool."));
                return;
            }
            if (m_ActionOnRelease.raw())
                m_ActionOnRelease->Invoke(element);
            m_Stack->Push(element);
        }
    };

    template <class T> xk::ClassDesc& GLR_ObjectPool<T>::xk_desc()
    {
        using P = GLR_ObjectPool;
        static constexpr xk::MemberDesc members[] = {
            xk::FieldEntry("m_Stack", &xk::TypeOfFn<Ref<xk::Stack<Ref<T>>>>,
                           int32_t(offsetof(P, m_Stack)) - xk::kHeaderBias, 8, xk::FA_Private | xk::FA_InitOnly),
            xk::FieldEntry("m_ActionOnGet", &xk::TypeOfFn<Ref<Action>>,
                           int32_t(offsetof(P, m_ActionOnGet)) - xk::kHeaderBias, 8, xk::FA_Private | xk::FA_InitOnly),
            xk::FieldEntry("m_ActionOnRelease", &xk::TypeOfFn<Ref<Action>>,
                           int32_t(offsetof(P, m_ActionOnRelease)) - xk::kHeaderBias, 8,
                           xk::FA_Private | xk::FA_InitOnly),
            xk::FieldEntry("<countAll>k__BackingField", &xk::TypeOfFn<int32_t>,
                           int32_t(offsetof(P, countAll_)) - xk::kHeaderBias, 4, xk::FA_Private),
            xk::MethodEntry<&P::Get>("Get", xk::MA_Public),
            xk::MethodEntry<&P::Release>("Release", xk::MA_Public),
        };
        static constinit xk::ClassDesc desc =
            xk::Inflated(xk::MakeDesc<P>("Zavazozizu.dll", "Zavazozizu", "GLR_ObjectPool`1", xk::TA_Public, 0, members,
                                         int32_t(sizeof members / sizeof members[0])),
                         &xk::GenericArgs<T>, "GLR_ObjectPool`1");
        return desc;
    }

    template <class T> class GLR_ListPool
    {
      public:
        using ListT = xk::List<T>;

        static Ref<ListT> Get() { return Pool()->Get(); }
        static void Release(Ref<ListT> toRelease) { Pool()->Release(toRelease); }
        static Ref<GLR_ObjectPool<ListT>> Pool()
        {
            if (!s_ListPool.raw())
                s_ListPool = xk::New<GLR_ObjectPool<ListT>>(
                    nullptr, xk::MakeDelegate<typename GLR_ObjectPool<ListT>::Action>(&GLR_ListPool::Clear));
            return s_ListPool;
        }

      private:
        static void Clear(Ref<ListT> list) { list->Clear(); }
        // In static storage, which the collector scans.
        static inline constinit Ref<GLR_ObjectPool<ListT>> s_ListPool;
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
