#pragma once
// ToolSelector: the tool panel's controller. It turns the panel's events (tools, options, brush
// sizes, panels over the canvas, a double tap that swaps the two main tools) into calls on the
// drawing screen (StudioScreen, which holds the tools and the current option), the tool buttons
// and the size preview, keeps the brush cursor's scale and the icons of the two tool kinds.
//
// The four tool names ApplySize accepts, the panel name and the close texts are fixed below.
// Main thread only.

#include "app/StudioCover.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Vector3.h"
#include "xk/collections.h"
#include "xk/iterator.h"

namespace KolviEngine
{
    class Behaviour;
    class Component;
} // namespace KolviEngine
namespace KolviEngine::UI
{
    class Graphic;
}

namespace studio
{
    struct StudioContext;
    using xk::Ref;
    class BrushWidth;
    class ToolButton;

    class ToolSelector : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ToolSelector, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every ToolSelector works with (null: it went).
        static void Attach(StudioContext* studio);
        // The last selector woken, until it goes.
        static inline constinit Ref<ToolSelector> instance;

        Ref<ToolButton> primaryTool, secondaryTool;
        Ref<BrushWidth> primarySize, secondarySize;
        Ref<KolviEngine::GameObject> brushPreview;
        // Shows the current colour behind the brush cursor (which is drawn to stand out on it).
        Ref<KolviEngine::UI::Graphic> colourWell;
        KolviEngine::Vector3 previewBaseScale;
        Ref<xk::List<Ref<KolviEngine::GameObject>>> toggleGroup;
        bool groupHidden = false;
        Ref<KolviEngine::GameObject> toolCanvas;
        Ref<KolviEngine::Behaviour> toolCanvasInput;
        Ref<KolviEngine::UI::Graphic> canvasCatcher;
        // Icons of the first tool kind (kFirstToolName) and the second (kSecondToolName), and
        // the panels hidden when each is released.
        Ref<KolviEngine::Sprite> firstBackgroundIcon, firstSelectedIcon, firstReleasedIcon;
        Ref<KolviEngine::GameObject> firstPanel;
        Ref<KolviEngine::Sprite> secondBackgroundIcon, secondSelectedIcon, secondReleasedIcon;
        Ref<KolviEngine::GameObject> secondPanel;
        bool switching = false;
        // The panel whose closing animation plays; it goes inactive when that has played.
        Ref<KolviEngine::GameObject> closingPanel;

        void Awake();
        void OnDestroy();
        void SetColour(float r, float g, float b, float a);
        void ToggleGroup();
        void ApplySize(Ref<BrushWidth> picker);
        void OpenPanel();
        void ClosePanel(Ref<KolviEngine::GameObject> panel);
        xk::Iterator HidePanelAfterClosing();
        void SelectTool(Ref<ToolButton> tool);
        void SelectOption(Ref<KolviEngine::Component> option);
        // The canvas panel's hold on the drawing and the strip.
        void SuspendDrawing();
        void ResumeDrawing();
        // A panel over the canvas opens or closes: the canvas takes touches again only when no
        // such panel is left open.
        void SetCovered(Cover cover, bool open);
        void TakeUndoSnapshot();
        void RefreshCurrentThumbnail();
        void SetBrushSize(float factor);
        void DoubleTapSwapTool();
        // Interface events the tool panel sends that ask nothing of it, and two it hands on to
        // the drawing tools (which do nothing with them either).
        void PointerEntered();
        void PointerLeft();
        void PanelScrolled();
        void NotifyPointerA();
        void NotifyPointerB();
        void Update();
    };
} // namespace studio
