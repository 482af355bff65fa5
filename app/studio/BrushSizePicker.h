#pragma once
// The brush size picker and the size preview of the tool panel.
//
// BrushSizePicker: seven size buttons (index 0 the largest brush), an indicator (the picker's
// own transform) that glides to the chosen button, and the keys `]` (larger) and `[` (smaller).
// A choice writes the index's width into `widthTarget` and scales the tool selector's brush
// cursor by the relative size 1 - (index + 1) / 7. Every selection starts the glide; the
// indicator moves at most 1.5 units a frame and stops on its target.
//
// BrushSizePreview: a tool's continuous size slider; each frame but while the demonstration runs,
// the slider's value + 0.03 is the width of `widthTarget` and the preview dot grows with the value. Selecting its tool
// shows `highlight` (the slider's panel) and makes `widthTarget` the drawing screen's width source.
//
// Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "xk/array.h"
#include "xk/iterator.h"

namespace KolviEngine::UI
{
    class Slider;
}

namespace studio
{
    struct StudioContext;
    using xk::Ref;
    class BrushWidth;

    class BrushSizePicker : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BrushSizePicker, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every BrushSizePicker works with (null: it went).
        static void Attach(StudioContext* studio);
        Ref<xk::Array<Ref<KolviEngine::GameObject>>> sizeButtons;
        Ref<xk::Array<float>> widths;
        Ref<BrushWidth> widthTarget;
        KolviEngine::Color normalColor = KolviEngine::Color(0.85f, 0.85f, 0.85f, 1);
        KolviEngine::Color selectedColor = KolviEngine::Color(1, 0.8f, 0.2f, 1);
        Ref<xk::Array<KolviEngine::Vector3>> indicatorPositions;
        KolviEngine::Vector3 indicatorPositionThird;
        bool indicatorMoving = false;
        KolviEngine::Vector3 indicatorTarget;
        int32_t sizeIndex = 3;
        float brushSize = 0;

        void Select(int32_t index);
        void ReapplySize();
        void Update();
        xk::Iterator AimIndicator(int32_t index);
    };

    class BrushSizePreview : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BrushSizePreview, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::GameObject> highlight;
        Ref<KolviEngine::UI::Slider> sizeSlider;
        Ref<BrushWidth> widthTarget;
        Ref<KolviEngine::RectTransform> previewRect;
        KolviEngine::Vector2 baseSize;

        void Start();
        void Update();
        void SetColor(KolviEngine::Color color);
    };
} // namespace studio
