#include "KolviEngine/Playables/PlayableHandle.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Playables::PlayableHandle, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableHandle", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Assembly)
    XK_FIELD(m_Version, xk::FA_Assembly)
    XK_METHOD(IsValid, xk::MA_Assembly)
    XK_METHOD(GetPlayableType, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(IsValid_Injected, "KolviEngine.Playables.PlayableHandle::IsValid_Injected(KolviEngine.Playables.PlayableHandle&)", int32_t(KolviEngine::Playables::PlayableHandle*))
    XK_INTERNAL_CALL(GetPlayableType_Injected, "KolviEngine.Playables.PlayableHandle::GetPlayableType_Injected(KolviEngine.Playables.PlayableHandle&)", xk::Ref<System::Type>(KolviEngine::Playables::PlayableHandle*))
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Playables::PlayableOutputHandle, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableOutputHandle", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Assembly)
    XK_FIELD(m_Version, xk::FA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Playables
{
    bool PlayableHandle::IsValid()
    {
        return XK_CALL(IsValid_Injected)(this) != 0;
    }

    xk::Ref<System::Type> PlayableHandle::GetPlayableType()
    {
        return XK_CALL(GetPlayableType_Injected)(this);
    }
} // namespace KolviEngine::Playables
