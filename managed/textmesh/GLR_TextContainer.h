#pragma once
// Zavazozizu.GLR_TextContainer: the text rectangle of a 3-D text component on the same game
// object: a pivot (kept in step with one of nine named anchor positions), a size and four
// margins. Every change moves the game object's rect transform (size delta and pivot, its
// changed flag set) and the text component's margins in step and dirties the text's
// vertices; a change of the rect transform's own size or pivot comes back into the container.
// A rect transform whose size delta is exactly the 100 x 100 default leaves the size alone.
// Main thread.

#include "KolviEngine/Rect.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/Vector4.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "xk/array.h"

namespace KolviEngine
{
    class RectTransform;
}

namespace Zavazozizu
{
    using xk::Ref;
    class GLR_SceneText;

    enum class GLR_ContainerAnchor : int32_t
    {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Left = 3,
        Middle = 4,
        Right = 5,
        BottomLeft = 6,
        Bottom = 7,
        BottomRight = 8,
        Custom = 9,
    };

    class GLR_TextContainer : public KolviEngine::EventSystems::UIBehaviour
    {
        XK_CLASS(GLR_TextContainer, KolviEngine::EventSystems::UIBehaviour)
      public:
        bool m_hasChanged = false;
        KolviEngine::Vector2 m_pivot;
        GLR_ContainerAnchor m_anchorPosition = GLR_ContainerAnchor::Middle;
        KolviEngine::Rect m_rect;
        bool m_isDefaultWidth = false;
        bool m_isDefaultHeight = false;
        bool m_isAutoFitting = false;
        Ref<xk::Array<KolviEngine::Vector3>> m_corners;
        Ref<xk::Array<KolviEngine::Vector3>> m_worldCorners;
        KolviEngine::Vector4 m_margins;
        Ref<KolviEngine::RectTransform> m_rectTransform;
        Ref<GLR_SceneText> m_textComponent;
        static inline KolviEngine::Vector2 k_defaultSize{100, 100};

        void ctor();

        bool get_hasChanged() { return m_hasChanged; }
        void set_hasChanged(bool value) { m_hasChanged = value; }
        KolviEngine::Vector2 get_pivot() { return m_pivot; }
        void set_pivot(KolviEngine::Vector2 value);
        GLR_ContainerAnchor get_anchorPosition() { return m_anchorPosition; }
        void set_anchorPosition(GLR_ContainerAnchor value);
        KolviEngine::Rect get_rect() { return m_rect; }
        void set_rect(KolviEngine::Rect value);
        KolviEngine::Vector2 get_size() { return KolviEngine::Vector2(m_rect.get_width(), m_rect.get_height()); }
        void set_size(KolviEngine::Vector2 value);
        float get_width() { return m_rect.get_width(); }
        void set_width(float value);
        float get_height() { return m_rect.get_height(); }
        void set_height(float value);
        bool get_isDefaultWidth() { return m_isDefaultWidth; }
        bool get_isDefaultHeight() { return m_isDefaultHeight; }
        bool get_isAutoFitting() { return m_isAutoFitting; }
        void set_isAutoFitting(bool value) { m_isAutoFitting = value; }
        Ref<xk::Array<KolviEngine::Vector3>> get_corners() { return m_corners; }
        Ref<xk::Array<KolviEngine::Vector3>> get_worldCorners() { return m_worldCorners; }
        KolviEngine::Vector4 get_margins() { return m_margins; }
        void set_margins(KolviEngine::Vector4 value);
        Ref<KolviEngine::RectTransform> get_rectTransform();
        Ref<GLR_SceneText> get_textComponent();

        void Awake() override;
        void OnEnable() override { OnContainerChanged(); }
        void OnDisable() override {}
        void OnRectTransformDimensionsChange() override;

        static KolviEngine::Vector2 GetPivot(GLR_ContainerAnchor anchor);
        static GLR_ContainerAnchor GetAnchorPosition(KolviEngine::Vector2 pivot);

      private:
        void OnContainerChanged();
        void SetRect(KolviEngine::Vector2 size);
        void UpdateCorners();
    };
} // namespace Zavazozizu

XK_ENUM_DECL(Zavazozizu::GLR_ContainerAnchor)
