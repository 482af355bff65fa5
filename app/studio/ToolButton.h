#pragma once
// The tool panel's buttons. ToolButton holds one tool's settings (its stroke material, whether
// its strokes drip, its option buttons and their angle) and shows the tool as selected or
// released: its button's interactability, its size preview's highlight (the preview's width
// holder becomes the drawing screen's width source) and, for the two tool kinds the selector
// keeps icons for, its icon. OptionHighlight tints an option button's children to show it as
// chosen; PressDimmer halves a graphic's opacity while it is pressed; ToolOption is the option
// buttons' behaviour, handing itself to the tool selector when clicked.
//
// The tool kinds are recognised by name: kFirstToolName (the plain brush) and kSecondToolName
// (the eraser, which draws white and has no options of its own). Which tools draw, and in
// colour, is a wider test by the drawing words below: the dripping brush draws in colour but
// is of neither kind, so it keeps its own icon when selected. Main thread only.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "ui/EventSystems/EventInterfaces.h"
#include "xk/collections.h"

namespace KolviEngine
{
    class Component;
    class Material;
} // namespace KolviEngine

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    inline constexpr const char* kFirstToolName = "ToolBrush";
    inline constexpr const char* kSecondToolName = "Eraser";
    // A tool draws when its name holds the colour word or kSecondToolName; only the colour
    // word's tools (every brush) draw in the current colour.
    inline constexpr const char* kColourWord = "Brush";

    class ToolButton : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ToolButton, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every ToolButton works with (null: it went).
        static void Attach(StudioContext* studio);
        bool keepsOwnSprite = false;
        bool hasOwnButton = false;
        bool drip = false;
        bool optionFlag = true;
        Ref<KolviEngine::Material> material;
        // Stored layout values nothing here reads.
        KolviEngine::Vector2 layoutSpacing = KolviEngine::Vector2(90, 115);
        KolviEngine::Vector2 layoutOffset = KolviEngine::Vector2(0, 10);
        float layoutRadius = 50;
        float optionAngle = 135;
        Ref<xk::List<Ref<KolviEngine::Transform>>> options;
        KolviEngine::Vector3 raiseOffset, growOffset;
        KolviEngine::Vector3 basePosition, baseScale, raisedPosition, grownScale;

        void ctor();
        void Start();
        void Select();
        void Release();
        void SetColour(float r, float g, float b, float a);
        void SetIcon(Ref<KolviEngine::Sprite> sprite);
        void OnPointerNotify() {}
    };

    class OptionHighlight : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(OptionHighlight, KolviEngine::MonoBehaviour)
      public:
        // Every direct child's graphic white (Highlight) or clear (Unhighlight); nothing for
        // a missing component.
        static void Highlight(Ref<KolviEngine::Component> component);
        static void Unhighlight(Ref<KolviEngine::Component> component);
    };

    // Dims while its object is pressed: the pointer's down and up on the object reach it as
    // they reach the object's button.
    class PressDimmer : public KolviEngine::MonoBehaviour,
                        public KolviEngine::EventSystems::IPointerDownHandler,
                        public KolviEngine::EventSystems::IPointerUpHandler
    {
        XK_CLASS(PressDimmer, KolviEngine::MonoBehaviour)
      public:
        float fade = 0.025f; // stored; not read
        void Dim();
        void Undim();
        void OnPointerDown(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnPointerUp(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
    };

    class ToolOption : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ToolOption, KolviEngine::MonoBehaviour)
      public:
        void Choose();
    };
} // namespace studio
