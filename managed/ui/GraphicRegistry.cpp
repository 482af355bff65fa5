/*
 * Maps each canvas to an indexed set of its graphics, held by one lazily created instance behind
 * the static methods; a canvas's entry appears with its first graphic and goes with its last.
 */
#include "ui/GraphicRegistry.h"

#include "ui/ClassTables.h"
#include "ui/Graphic.h"

using KolviEngine::UI::GraphicRegistry;

// clang-format off
XK_BEGIN_CLASS(GraphicRegistry, "KolviEngine.UI.dll", "KolviEngine.UI", "GraphicRegistry", xk::TA_Public)
    XK_FIELD(m_Graphics, xk::FA_Private | xk::FA_InitOnly)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_STATIC_FIELD(s_EmptyList, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(RegisterGraphicForCanvas, xk::MA_Public)
    XK_METHOD(UnregisterGraphicForCanvas, xk::MA_Public)
    XK_METHOD(GetGraphicsForCanvas, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    void GraphicRegistry::ctor()
    {
        m_Graphics = xk::New<xk::Dictionary<Ref<Canvas>, Ref<GraphicSet>>>();
    }

    Ref<GraphicRegistry> GraphicRegistry::get_instance()
    {
        if (!s_Instance.raw())
            s_Instance = xk::New<GraphicRegistry>();
        return s_Instance;
    }

    void GraphicRegistry::RegisterGraphicForCanvas(Ref<Canvas> c, Ref<Graphic> graphic)
    {
        if (!c)
            return;
        Ref<GraphicSet> graphics;
        if (get_instance()->m_Graphics->TryGetValue(c, graphics))
        {
            // Registering a graphic twice is harmless here; the set made below is new, so a plain
            // Add is enough there.
            graphics->AddUnique(graphic);
            return;
        }
        graphics = GraphicSet::Make();
        graphics->Add(graphic);
        get_instance()->m_Graphics->Add(c, graphics);
    }

    void GraphicRegistry::UnregisterGraphicForCanvas(Ref<Canvas> c, Ref<Graphic> graphic)
    {
        if (!c)
            return;
        Ref<GraphicSet> graphics;
        if (!get_instance()->m_Graphics->TryGetValue(c, graphics))
            return;
        graphics->Remove(graphic);
        // Dropping the empty set also drops the canvas key, so the dictionary does not hold on to
        // unused canvases.
        if (graphics->get_Count() == 0)
            get_instance()->m_Graphics->Remove(c);
    }

    // The set's own list is handed out uncopied, so registering or unregistering during a caller's
    // loop changes what it walks.
    Ref<xk::List<Ref<Graphic>>> GraphicRegistry::GetGraphicsForCanvas(Ref<Canvas> canvas)
    {
        Ref<GraphicSet> graphics;
        // The raw test keeps a null key out of the lookup.
        if (canvas.raw() && get_instance()->m_Graphics->TryGetValue(canvas, graphics))
            return graphics->m_List;
        if (!s_EmptyList.raw())
            s_EmptyList = xk::New<xk::List<Ref<Graphic>>>();
        return s_EmptyList;
    }
} // namespace KolviEngine::UI
