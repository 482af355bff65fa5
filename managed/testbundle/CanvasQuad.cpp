/*
 * Feeds a canvas renderer by hand and logs what the canvas system makes of it. Start sets the
 * mesh, colour and material once; Update then does nothing but count, apart from one depth report
 * and one optional move at fixed counts. The same counter stamps the rectangle messages, which
 * places them in time relative to those two steps.
 */
#include "CanvasQuad.h"

#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::CanvasQuad, "Assembly-CSharp.dll", "", "CanvasQuad", xk::TA_Public)
    XK_FIELD(mesh, xk::FA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(nudge, xk::FA_Public)
    XK_FIELD(m_Updates, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void CanvasQuad::Start()
    {
        xk::Ref<KolviEngine::CanvasRenderer> renderer = GetComponent<KolviEngine::CanvasRenderer>();
        LogLine line("[Canvas] ");
        line.Str(get_gameObject()->get_name());
        if (!renderer)
        {
            line.Text(" no canvas renderer").Post();
            return;
        }
        xk::Ref<KolviEngine::Material> used = material ? material : KolviEngine::Canvas::GetDefaultCanvasMaterial();
        renderer->SetMesh(mesh);
        renderer->SetColor(color);
        renderer->SetMaterialAndTexture(used, KolviEngine::Texture2D::get_whiteTexture());
        xk::Ref<KolviEngine::Canvas> canvas = GetComponentInParent<KolviEngine::Canvas>();
        // Without a canvas among the parents the root and mode fields are left out, but the line
        // is still posted.
        if (canvas)
            line.Text(" root=").Bool(canvas->get_isRootCanvas()).Text(" mode=").Int(int32_t(canvas->get_renderMode()));
        line.Text(" material=").Str(renderer->GetFirstMaterial() ? renderer->GetFirstMaterial()->get_name() : nullptr);
        line.Post();
    }

    void CanvasQuad::Update()
    {
        ++m_Updates;
        // This test has to come before the return below, which ends every call but the second. The
        // counter is already raised, so the first call sees 1. A nudge with any non-zero component
        // counts, so (0, 3, 0) moves the transform.
        if (m_Updates == 6 && (nudge.x != 0.0f || nudge.y != 0.0f || nudge.z != 0.0f))
            get_transform()->Translate(nudge);
        if (m_Updates != 2)
            return;
        xk::Ref<KolviEngine::CanvasRenderer> renderer = GetComponent<KolviEngine::CanvasRenderer>();
        if (renderer)
            LogLine("[Canvas] ")
                .Str(get_gameObject()->get_name())
                .Text(" depth=")
                .Int(renderer->get_absoluteDepth())
                .Post();
    }

    void CanvasQuad::OnRectTransformDimensionsChange()
    {
        // Prints update=0 when the message arrives before the first Update, and update=5 between
        // the fifth and the sixth.
        LogLine("[Canvas] ").Str(get_gameObject()->get_name()).Text(" rect changed update=").Int(m_Updates).Post();
    }
} // namespace TestBundle
