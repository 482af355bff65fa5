#include "KolviEngine/Experimental/Video/VideoClipPlayable.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Experimental::Video::VideoClipPlayable, "KolviEngine.VideoModule.dll", "KolviEngine.Experimental.Video", "VideoClipPlayable", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD(GetHandle, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public)
XK_END_CLASS()
// clang-format on
