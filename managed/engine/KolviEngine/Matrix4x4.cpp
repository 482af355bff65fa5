#include "KolviEngine/Matrix4x4.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Matrix4x4, "KolviEngine.CoreModule.dll", "KolviEngine", "Matrix4x4", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m00, xk::FA_Public)
    XK_FIELD(m10, xk::FA_Public)
    XK_FIELD(m20, xk::FA_Public)
    XK_FIELD(m30, xk::FA_Public)
    XK_FIELD(m01, xk::FA_Public)
    XK_FIELD(m11, xk::FA_Public)
    XK_FIELD(m21, xk::FA_Public)
    XK_FIELD(m31, xk::FA_Public)
    XK_FIELD(m02, xk::FA_Public)
    XK_FIELD(m12, xk::FA_Public)
    XK_FIELD(m22, xk::FA_Public)
    XK_FIELD(m32, xk::FA_Public)
    XK_FIELD(m03, xk::FA_Public)
    XK_FIELD(m13, xk::FA_Public)
    XK_FIELD(m23, xk::FA_Public)
    XK_FIELD(m33, xk::FA_Public)
XK_END_CLASS()
// clang-format on
