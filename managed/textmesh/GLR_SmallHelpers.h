#pragma once
// Small pieces of the text package: the scrollbar event component the package's input field
// puts on its scrollbar (it logs what it receives and keeps whether it is selected), the
// caret graphic (a maskable graphic that is never culled by the clipping rectangle, so the
// caret keeps drawing at the edge of a text viewport) and the approximate float comparison
// the layout uses for line ascenders. Main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "ui/EventSystems/EventInterfaces.h"
#include "ui/MaskableGraphic.h"

namespace Zavazozizu
{
    using xk::Ref;

    class GLR_ScrollbarEventHandler : public KolviEngine::MonoBehaviour,
                                      public KolviEngine::EventSystems::IPointerClickHandler,
                                      public KolviEngine::EventSystems::ISelectHandler,
                                      public KolviEngine::EventSystems::IDeselectHandler
    {
        XK_CLASS(GLR_ScrollbarEventHandler, KolviEngine::MonoBehaviour)
      public:
        bool isSelected = false;

        void ctor() {}
        void OnPointerClick(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnSelect(Ref<KolviEngine::EventSystems::BaseEventData> eventData) override;
        void OnDeselect(Ref<KolviEngine::EventSystems::BaseEventData> eventData) override;
    };

    class GLR_SelectionCaret : public KolviEngine::UI::MaskableGraphic
    {
        XK_CLASS(GLR_SelectionCaret, KolviEngine::UI::MaskableGraphic)
      public:
        void ctor() { MaskableGraphic::ctor(); }
        // Never culled: the caret stays visible where the viewport's clip rectangle ends.
        void Cull(KolviEngine::Rect clipRect, bool validRect) override {}
        // The input field fills the renderer with the caret and highlight: the graphic's own
        // (empty) geometry must not replace them.
        void UpdateGeometry() override {}
    };

    class GLR_MathHelpers : public System::Object
    {
        XK_CLASS(GLR_MathHelpers, System::Object)
      public:
        // The two values differ by less than 0.0001.
        static bool Approximately(float a, float b) { return b - 0.0001f < a && a < b + 0.0001f; }
    };
} // namespace Zavazozizu
