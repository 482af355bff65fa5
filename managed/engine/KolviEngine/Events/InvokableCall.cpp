#include "KolviEngine/Events/InvokableCall.h"

#include "xk/register.h"
#include "xk/string.h"

#include <string>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Events::BaseInvokableCall, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "BaseInvokableCall", xk::TA_Public | xk::TA_Abstract)
    XK_METHOD_SIG(Invoke, void(Ref<KolviEngine::Events::ObjectArray>), xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(Find, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(AllowInvoke, xk::MA_Family)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Events::InvokableCall, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "InvokableCall", xk::TA_Public)
    XK_FIELD(Delegate, xk::FA_Private)
    XK_METHOD_SIG(Invoke, void(Ref<KolviEngine::Events::ObjectArray>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Invoke, void(), xk::MA_Public)
    XK_METHOD(Find, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Events::InvokableCallList, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "InvokableCallList", xk::TA_NotPublic)
    XK_FIELD(m_PersistentCalls, xk::FA_Private)
    XK_FIELD(m_RuntimeCalls, xk::FA_Private)
    XK_FIELD(m_ExecutingCalls, xk::FA_Private)
    XK_FIELD(m_NeedsUpdate, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_Count, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(AddPersistentInvokableCall, xk::MA_Public)
    XK_METHOD(AddListener, xk::MA_Public)
    XK_METHOD(RemoveListener, xk::MA_Public)
    XK_METHOD(Clear, xk::MA_Public)
    XK_METHOD(ClearPersistent, xk::MA_Public)
    XK_METHOD(PrepareInvoke, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Events
{
    namespace detail
    {
        void ThrowWrongArgumentType(Ref<System::Object> argument, xk::ClassInfo* expected)
        {
            Ref<System::String> message =
                System::String::Concat(u"Passed argument 'args' is of the wrong type. Type: "_s,
                                       xk::ClassNameString(xk::ClassOfObject(argument)));
            xk::Throw(xk::New<System::ArgumentException>(
                System::String::Concat(message, u" Expected: "_s, xk::ClassNameString(expected))));
        }

        void ThrowWrongArgumentCount(int32_t expected)
        {
            Ref<System::String> count = xk::NewStringUtf8(std::to_string(expected).c_str());
            xk::Throw(xk::New<System::ArgumentException>(
                System::String::Concat(u"Passed argument 'args' is invalid size. Expected size is "_s, count)));
        }

        bool SameTargetAndMethod(Ref<System::Delegate> callback, Ref<System::Object> target,
                                 Ref<System::Reflection::MethodInfo> method)
        {
            if (!callback.raw())
                return false;
            if (callback->get_Target().raw() != target.raw())
                return false;
            Ref<System::Reflection::MethodInfo> own = xk::MethodOf(callback);
            return own.raw() && own->Equals(method);
        }
    } // namespace detail

    void BaseInvokableCall::ctor(Ref<System::Object> target, Ref<System::Reflection::MethodInfo> function)
    {
        if (!target.raw())
            xk::ThrowArgumentNull("target");
        if (!function.raw())
            xk::ThrowArgumentNull("function");
    }

    bool BaseInvokableCall::AllowInvoke(Ref<System::Delegate> callback)
    {
        if (!callback.raw())
            xk::ThrowNullReference();
        Ref<System::Object> target = callback->get_Target();
        if (!target.raw())
            return true;
        if (Ref<KolviEngine::Object> engineObject = xk::As<KolviEngine::Object>(target); engineObject.raw())
            return static_cast<bool>(engineObject);
        return true;
    }

    void InvokableCall::ctor(Ref<System::Object> target, Ref<System::Reflection::MethodInfo> theFunction)
    {
        BaseInvokableCall::ctor(target, theFunction);
        detail::ChangeCallback(Delegate, Bind<KolviAction>(target, theFunction), true);
    }

    void InvokableCall::ctor(Ref<KolviAction> action)
    {
        if (action.raw())
            detail::ChangeCallback(Delegate, action, true);
    }

    void InvokableCall::Invoke(Ref<ObjectArray>)
    {
        Invoke();
    }

    void InvokableCall::Invoke()
    {
        if (AllowInvoke(Delegate))
            Delegate->Invoke();
    }

    bool InvokableCall::Find(Ref<System::Object> targetObj, Ref<System::Reflection::MethodInfo> method)
    {
        return detail::SameTargetAndMethod(Delegate, targetObj, method);
    }

    void InvokableCallList::ctor()
    {
        m_PersistentCalls = xk::New<xk::List<Ref<BaseInvokableCall>>>();
        m_RuntimeCalls = xk::New<xk::List<Ref<BaseInvokableCall>>>();
        m_ExecutingCalls = xk::New<xk::List<Ref<BaseInvokableCall>>>();
        m_NeedsUpdate = true;
    }

    void InvokableCallList::AddPersistentInvokableCall(Ref<BaseInvokableCall> call)
    {
        m_PersistentCalls->Add(call);
        m_NeedsUpdate = true;
    }

    void InvokableCallList::AddListener(Ref<BaseInvokableCall> call)
    {
        m_RuntimeCalls->Add(call);
        m_NeedsUpdate = true;
    }

    void InvokableCallList::RemoveListener(Ref<System::Object> targetObj, Ref<System::Reflection::MethodInfo> method)
    {
        Ref<xk::List<Ref<BaseInvokableCall>>> kept = xk::New<xk::List<Ref<BaseInvokableCall>>>();
        for (int32_t i = 0; i < m_RuntimeCalls->get_Count(); ++i)
        {
            Ref<BaseInvokableCall> call = m_RuntimeCalls->get_Item(i);
            if (!call->Find(targetObj, method))
                kept->Add(call);
        }
        m_RuntimeCalls = kept;
        m_NeedsUpdate = true;
    }

    void InvokableCallList::Clear()
    {
        m_RuntimeCalls->Clear();
        m_NeedsUpdate = true;
    }

    void InvokableCallList::ClearPersistent()
    {
        m_PersistentCalls->Clear();
        m_NeedsUpdate = true;
    }

    Ref<xk::List<Ref<BaseInvokableCall>>> InvokableCallList::PrepareInvoke()
    {
        if (m_NeedsUpdate)
        {
            m_ExecutingCalls->Clear();
            for (int32_t i = 0; i < m_PersistentCalls->get_Count(); ++i)
                m_ExecutingCalls->Add(m_PersistentCalls->get_Item(i));
            for (int32_t i = 0; i < m_RuntimeCalls->get_Count(); ++i)
                m_ExecutingCalls->Add(m_RuntimeCalls->get_Item(i));
            m_NeedsUpdate = false;
        }
        return m_ExecutingCalls;
    }
} // namespace KolviEngine::Events
