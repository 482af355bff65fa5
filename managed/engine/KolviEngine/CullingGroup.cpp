#include "KolviEngine/CullingGroup.h"

#include "xk/icall.h"
#include "xk/register.h"

#include <cstring>

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::CullingGroupEvent, "KolviEngine.CoreModule.dll", "KolviEngine", "CullingGroupEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Index, xk::FA_Private)
    XK_FIELD(m_PrevState, xk::FA_Private)
    XK_FIELD(m_ThisState, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::CullingGroupStateChanged, "KolviEngine.CoreModule.dll", "", "StateChanged", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::CullingGroup)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::CullingGroup, "KolviEngine.CoreModule.dll", "KolviEngine", "CullingGroup", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_OnStateChanged, xk::FA_Private)
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_onStateChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onStateChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(SendEvents, void(Ref<KolviEngine::CullingGroup>, void*, int32_t), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(FinalizerFailure, "KolviEngine.CullingGroup::FinalizerFailure()", void(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void CullingGroup::Finalize()
    {
        // The base finalizer has nothing to do here, also when the engine call throws.
        if (m_Ptr != nullptr)
            XK_CALL(FinalizerFailure)(this);
    }

    void CullingGroup::SendEvents(Ref<CullingGroup> cullingGroup, void* events, int32_t count)
    {
        if (!cullingGroup.raw())
            xk::Throw(xk::New<System::NullReferenceException>());
        if (!cullingGroup->m_OnStateChanged.raw() || count <= 0)
            return;
        const char* records = static_cast<const char*>(events);
        for (int32_t i = 0; i < count; ++i)
        {
            CullingGroupEvent record;
            std::memcpy(&record, records + size_t(i) * sizeof(CullingGroupEvent), sizeof(record));
            cullingGroup->m_OnStateChanged->Invoke(record);
        }
    }
} // namespace KolviEngine
