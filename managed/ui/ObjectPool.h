/*
 * Keeps idle objects on a stack and creates a new one only when the stack is empty, so the pool
 * grows to the largest number in use at once and does not shrink. Get and Release are meant to be
 * paired by the caller: the pool holds no reference to an object while it is handed out. The
 * descriptor at the end registers the type with the runtime separately for each T.
 */
#pragma once
// KolviEngine.UI.ObjectPool<T>: hands out reusable objects of a reference type T and
// takes them back; the get and release actions (either may be null) run on every hand-out
// and return. Releasing the object that is already on top of the free stack is logged as
// an error and the object is not pushed again, so it cannot be handed out twice. Main
// thread.

#include "KolviEngine/Debug.h"
#include "KolviEngine/Events/KolviAction.h"
#include "xk/stack.h"
#include "xk/string.h"

namespace KolviEngine::UI
{
    using xk::Ref;

    template <class T> class ObjectPool : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = ObjectPool;
        using Action = Events::KolviAction1<Ref<T>>;
        static xk::ClassDesc& xk_desc();

        // Holds idle objects only; the last one released is the first handed out again.
        Ref<xk::Stack<Ref<T>>> m_Stack;
        Ref<Action> m_ActionOnGet;
        Ref<Action> m_ActionOnRelease;
        // Counts the objects created by Get, not the calls to it. After three Gets on a new pool
        // and one Release it is 3, with 1 inactive and 2 active. Releasing an object that the pool
        // did not create would make the active count too low.
        int32_t countAll_;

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
            // Runs for new and reused objects alike, so the action must cope with both.
            if (m_ActionOnGet.raw())
                m_ActionOnGet->Invoke(element);
            return element;
        }
        void Release(Ref<T> element)
        {
            // Compares identity, not content, and comes before the release action so that the
            // action does not run again on the idle object. The count test keeps Peek off an empty
            // stack.
            if (m_Stack->get_Count() > 0 && m_Stack->Peek().raw() == element.raw())
            {
                Debug::LogError(
                    xk::NewStringUtf8("Internal error. Trying to destroy object that is already released to pool."));
                return;
            }
            // The action runs before the push, so the object has been processed by the time it can
            // be handed out again.
            if (m_ActionOnRelease.raw())
                m_ActionOnRelease->Invoke(element);
            m_Stack->Push(element);
        }
    };

    template <class T> xk::ClassDesc& ObjectPool<T>::xk_desc()
    {
        using P = ObjectPool;
        // Offsets follow the C++ layout through offsetof, but the types and the sizes of 8 and 4
        // bytes are written by hand and must be changed together with the fields.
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
        // The suffix `1 is the .NET notation for one type parameter; GenericArgs supplies the
        // actual T. The member count is computed from the array, so new entries need no other
        // change.
        static constinit xk::ClassDesc desc =
            xk::Inflated(xk::MakeDesc<P>("KolviEngine.UI.dll", "KolviEngine.UI", "ObjectPool`1", xk::TA_Public, 0,
                                         members, int32_t(sizeof members / sizeof members[0])),
                         &xk::GenericArgs<T>, "ObjectPool`1");
        return desc;
    }
} // namespace KolviEngine::UI
