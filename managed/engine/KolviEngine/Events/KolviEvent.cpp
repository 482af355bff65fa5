#include "KolviEngine/Events/KolviEvent.h"

#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;
using KolviEngine::Serialization::FormerlySerializedAsAttribute;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Events::KolviEventBase, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "KolviEventBase", xk::TA_Public | xk::TA_Abstract | xk::TA_Serializable)
    XK_IMPLEMENTS(KolviEngine::ISerializationCallbackReceiver)
    XK_FIELD(m_Calls, xk::FA_Private)
    XK_FIELD(m_PersistentCalls, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"m_PersistentListeners"_s)))
    XK_FIELD(m_CallsDirty, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(OnBeforeSerialize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnAfterDeserialize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindMethod_Impl, xk::MA_Family | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(GetDelegate, xk::MA_Assembly | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(RemoveAllListeners, xk::MA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Events::KolviEvent, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "KolviEvent", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_InvokeArray, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(AddListener, xk::MA_Public)
    XK_METHOD(RemoveListener, xk::MA_Public)
    XK_METHOD(Invoke, xk::MA_Public)
    XK_METHOD(FindMethod_Impl, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Events
{
    void KolviEventBase::ctor()
    {
        m_CallsDirty = true;
        m_Calls = xk::New<InvokableCallList>();
        m_PersistentCalls = xk::New<PersistentCallGroup>();
    }

    Ref<System::Reflection::MethodInfo> KolviEventBase::FindMethod(Ref<PersistentCall> call)
    {
        if (!call.raw())
            xk::ThrowNullReference();
        Ref<ArgumentCache> arguments = call->get_arguments();
        if (!arguments.raw())
            xk::ThrowNullReference();
        Ref<System::Type> argumentType = ResolveArgumentType(arguments->get_objectArgumentAssemblyTypeName());
        return FindMethod(call->get_methodName(), call->get_target(), call->get_mode(), argumentType);
    }

    Ref<System::Reflection::MethodInfo> KolviEventBase::FindMethod(Ref<System::String> name,
                                                                   Ref<System::Object> listener,
                                                                   PersistentListenerMode mode,
                                                                   Ref<System::Type> argumentType)
    {
        auto one = [](Ref<System::Type> type)
        {
            Ref<TypeArray> types = TypeArray::New(1);
            (*types)[0] = type;
            return types;
        };
        switch (mode)
        {
        case PersistentListenerMode::EventDefined:
            return FindMethod_Impl(name, listener);
        case PersistentListenerMode::Void:
            return GetValidMethodInfo(listener, name, TypeArray::New(0));
        case PersistentListenerMode::Object:
            return GetValidMethodInfo(listener, name,
                                      one(argumentType.raw() ? argumentType : xk::TypeOf<KolviEngine::Object>()));
        case PersistentListenerMode::Int:
            return GetValidMethodInfo(listener, name, one(xk::TypeOf<int32_t>()));
        case PersistentListenerMode::Float:
            return GetValidMethodInfo(listener, name, one(xk::TypeOf<float>()));
        case PersistentListenerMode::String:
            return GetValidMethodInfo(listener, name, one(xk::TypeOf<System::String>()));
        case PersistentListenerMode::Bool:
            return GetValidMethodInfo(listener, name, one(xk::TypeOf<bool>()));
        }
        return nullptr;
    }

    void KolviEventBase::AddCall(Ref<BaseInvokableCall> call)
    {
        m_Calls->AddListener(call);
    }

    void KolviEventBase::RemoveListener(Ref<System::Object> targetObj, Ref<System::Reflection::MethodInfo> method)
    {
        m_Calls->RemoveListener(targetObj, method);
    }

    void KolviEventBase::RemoveAllListeners()
    {
        m_Calls->Clear();
    }

    Ref<xk::List<Ref<BaseInvokableCall>>> KolviEventBase::PrepareInvoke()
    {
        RebuildPersistentCallsIfNeeded();
        return m_Calls->PrepareInvoke();
    }

    void KolviEventBase::DirtyPersistentCalls()
    {
        m_Calls->ClearPersistent();
        m_CallsDirty = true;
    }

    void KolviEventBase::RebuildPersistentCallsIfNeeded()
    {
        if (!m_CallsDirty)
            return;
        m_PersistentCalls->Initialize(m_Calls, Ref<KolviEventBase>(this));
        m_CallsDirty = false;
    }

    Ref<System::String> KolviEventBase::ToString()
    {
        return System::String::Concat(System::Object::ToString(), u" "_s, GetType()->get_FullName());
    }

    Ref<System::Reflection::MethodInfo> KolviEventBase::GetValidMethodInfo(Ref<System::Object> obj,
                                                                           Ref<System::String> functionName,
                                                                           Ref<TypeArray> argumentTypes)
    {
        if (!obj.raw())
            xk::ThrowNullReference();
        const int32_t flags = System::Reflection::Instance | System::Reflection::Public | System::Reflection::NonPublic;
        Ref<System::Type> root = xk::TypeOf<System::Object>();
        for (Ref<System::Type> type = obj->GetType(); type.raw() && type.raw() != root.raw();
             type = type->get_BaseType())
        {
            Ref<System::Reflection::MethodInfo> method = xk::FindMethod(type, functionName, flags, argumentTypes);
            if (!method.raw())
                continue;
            Ref<TypeArray> parameters = method->GetParameterTypes();
            bool agree = true;
            for (int32_t i = 0; i < parameters->get_Length() && agree; ++i)
                agree = xk::IsPrimitive((*parameters)[i]) == xk::IsPrimitive((*argumentTypes)[i]);
            if (agree)
                return method;
        }
        return nullptr;
    }

    void KolviEvent::AddListener(Ref<KolviAction> call)
    {
        AddCall(GetDelegate(call));
    }

    void KolviEvent::RemoveListener(Ref<KolviAction> call)
    {
        if (!call.raw())
            xk::ThrowNullReference();
        KolviEventBase::RemoveListener(call->get_Target(), xk::MethodOf(call));
    }

    Ref<System::Reflection::MethodInfo> KolviEvent::FindMethod_Impl(Ref<System::String> name,
                                                                    Ref<System::Object> targetObj)
    {
        return GetValidMethodInfo(targetObj, name, TypeArray::New(0));
    }

    Ref<BaseInvokableCall> KolviEvent::GetDelegate(Ref<System::Object> target,
                                                   Ref<System::Reflection::MethodInfo> theFunction)
    {
        return xk::New<InvokableCall>(target, theFunction);
    }

    Ref<BaseInvokableCall> KolviEvent::GetDelegate(Ref<KolviAction> action)
    {
        return xk::New<InvokableCall>(action);
    }

    void KolviEvent::Invoke()
    {
        Ref<xk::List<Ref<BaseInvokableCall>>> calls = PrepareInvoke();
        for (int32_t i = 0; i < calls->get_Count(); ++i)
        {
            Ref<BaseInvokableCall> call = calls->get_Item(i);
            if (Ref<InvokableCall> untyped = xk::As<InvokableCall>(call))
                untyped->Invoke();
            else
            {
                if (!m_InvokeArray.raw())
                    m_InvokeArray = xk::Array<Ref<System::Object>>::New(0);
                call->Invoke(m_InvokeArray);
            }
        }
    }
} // namespace KolviEngine::Events
