/*
 * Registers the caret graphic with the runtime, with a canvas renderer required beside it, and
 * replaces the inherited culling decision whenever the clip rectangle is valid.
 */
#include "textmesh/GLR_SelectionCaret.h"

#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/ComponentAttributes.h"
#include "ui/CanvasUpdateRegistry.h"
#include "xk/attributes.h"
#include "xk/register.h"

using Zavazozizu::GLR_SelectionCaret;

// clang-format off
XK_BEGIN_CLASS(GLR_SelectionCaret, "Zavazozizu.dll", "Zavazozizu", "GLR_SelectionCaret", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviEngine::CanvasRenderer>()))
    XK_CTOR()
    XK_METHOD(Cull, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(UpdateGeometry, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    void GLR_SelectionCaret::Cull(KolviEngine::Rect clipRect, bool validRect)
    {
        if (validRect)
        {
            // The rectangle is not compared with the clip on this path, so the flag is cleared by
            // hand in case an earlier call through the base class left it set.
            get_canvasRenderer()->set_cull(false);
            KolviEngine::UI::CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
            return;
        }
        MaskableGraphic::Cull(clipRect, validRect);
    }
} // namespace Zavazozizu
