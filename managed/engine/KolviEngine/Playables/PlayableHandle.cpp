#include "KolviEngine/Playables/PlayableHandle.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Playables::PlayableHandle, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableHandle", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Assembly)
    XK_FIELD(m_Version, xk::FA_Assembly)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Playables::PlayableOutputHandle, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableOutputHandle", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Assembly)
    XK_FIELD(m_Version, xk::FA_Assembly)
XK_END_CLASS()
// clang-format on
