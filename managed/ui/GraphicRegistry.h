#pragma once
// KolviEngine.UI.GraphicRegistry: the enabled graphics of each canvas, which the graphic
// raycaster tests. A canvas is a key only while it has graphics. Main thread.

#include "KolviEngine/Canvas.h"
#include "ui/IndexedSet.h"

namespace KolviEngine::UI
{
    class Graphic;

    class GraphicRegistry : public System::Object
    {
        XK_CLASS(GraphicRegistry, System::Object)
      public:
        using GraphicSet = IndexedSet<Ref<Graphic>>;

        Ref<xk::Dictionary<Ref<Canvas>, Ref<GraphicSet>>> m_Graphics;
        static inline constinit Ref<GraphicRegistry> s_Instance;
        static inline constinit Ref<xk::List<Ref<Graphic>>> s_EmptyList;

        void ctor();
        static Ref<GraphicRegistry> get_instance();
        static void RegisterGraphicForCanvas(Ref<Canvas> c, Ref<Graphic> graphic);
        static void UnregisterGraphicForCanvas(Ref<Canvas> c, Ref<Graphic> graphic);
        // The canvas's graphics, or a shared empty list; callers only read it.
        static Ref<xk::List<Ref<Graphic>>> GetGraphicsForCanvas(Ref<Canvas> canvas);
    };
} // namespace KolviEngine::UI
