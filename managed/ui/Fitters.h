#pragma once
// KolviEngine.UI.ContentSizeFitter and AspectRatioFitter: self-sizing rectangles. The
// content size fitter sizes its own rectangle to the minimum or preferred size its
// layout reporters give, in the layout rebuild; the aspect ratio fitter keeps its
// rectangle at a width-to-height ratio at once, deriving one side from the other or
// fitting inside or around the parent. Main thread.

#include "KolviEngine/RectTransform.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "ui/LayoutInterfaces.h"

namespace KolviEngine::UI
{
    class ContentSizeFitter : public EventSystems::UIBehaviour, public ILayoutSelfController
    {
        XK_CLASS(ContentSizeFitter, EventSystems::UIBehaviour)
      public:
        enum class FitMode : int32_t
        {
            Unconstrained = 0,
            MinSize = 1,
            PreferredSize = 2,
        };

        FitMode m_HorizontalFit = FitMode::Unconstrained;
        FitMode m_VerticalFit = FitMode::Unconstrained;
        Ref<RectTransform> m_Rect;
        DrivenRectTransformTracker m_Tracker;

        FitMode get_horizontalFit() { return m_HorizontalFit; }
        void set_horizontalFit(FitMode value);
        FitMode get_verticalFit() { return m_VerticalFit; }
        void set_verticalFit(FitMode value);
        Ref<RectTransform> get_rectTransform();
        void SetLayoutHorizontal() override;
        void SetLayoutVertical() override;
        void OnEnable() override;
        void OnDisable() override;
        void OnRectTransformDimensionsChange() override { SetDirty(); }

      protected:
        void SetDirty();

      private:
        void HandleSelfFittingAlongAxis(int32_t axis);
    };

    class AspectRatioFitter : public EventSystems::UIBehaviour, public ILayoutSelfController
    {
        XK_CLASS(AspectRatioFitter, EventSystems::UIBehaviour)
      public:
        enum class AspectMode : int32_t
        {
            None = 0,
            WidthControlsHeight = 1,
            HeightControlsWidth = 2,
            FitInParent = 3,
            EnvelopeParent = 4,
        };

        AspectMode m_AspectMode = AspectMode::None;
        float m_AspectRatio = 1.0f;
        Ref<RectTransform> m_Rect;
        DrivenRectTransformTracker m_Tracker;

        AspectMode get_aspectMode() { return m_AspectMode; }
        void set_aspectMode(AspectMode value);
        float get_aspectRatio() { return m_AspectRatio; }
        void set_aspectRatio(float value);
        Ref<RectTransform> get_rectTransform();
        void SetLayoutHorizontal() override {}
        void SetLayoutVertical() override {}
        void OnEnable() override;
        void OnDisable() override;
        void OnRectTransformDimensionsChange() override { UpdateRect(); }

      protected:
        void SetDirty() { UpdateRect(); }

      private:
        void UpdateRect();
        float GetSizeDeltaToProduceSize(float size, int32_t axis);
        Vector2 GetParentSize();
    };
} // namespace KolviEngine::UI

XK_ENUM_DECL(KolviEngine::UI::ContentSizeFitter::FitMode)
XK_ENUM_DECL(KolviEngine::UI::AspectRatioFitter::AspectMode)
