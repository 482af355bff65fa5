#include "KolviEngine/UIVertex.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::UIVertex, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "UIVertex", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(normal, xk::FA_Public)
    XK_FIELD(tangent, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(uv0, xk::FA_Public)
    XK_FIELD(uv1, xk::FA_Public)
    XK_FIELD(uv2, xk::FA_Public)
    XK_FIELD(uv3, xk::FA_Public)
    XK_STATIC_FIELD(s_DefaultColor, xk::FA_Private)
    XK_STATIC_FIELD(s_DefaultTangent, xk::FA_Private)
    XK_STATIC_FIELD(simpleVert, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Color32 UIVertex::s_DefaultColor(255, 255, 255, 255);
    Vector4 UIVertex::s_DefaultTangent(1.0f, 0.0f, 0.0f, -1.0f);
    UIVertex UIVertex::simpleVert = []
    {
        UIVertex v{};
        v.normal = Vector3(0.0f, 0.0f, -1.0f);
        v.tangent = s_DefaultTangent;
        v.color = s_DefaultColor;
        return v;
    }();
} // namespace KolviEngine
