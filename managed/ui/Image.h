#pragma once
// KolviEngine.UI.Image: the graphic that draws a sprite: one quad (simple, or the sprite's
// own tight mesh), nine slices (sliced), repeated tiles (tiled) or a partly revealed quad
// (filled: horizontal, vertical and three radial methods). It reports sizes from the
// sprite to layout, can refuse raycasts below an alpha threshold of the sprite's texture,
// takes the alpha-split default material for sprites with a separate alpha texture, and
// re-dirties itself when an atlas it was waiting for registers. Swapping between sprites
// of the same size or texture skips the layout or material rebuild. Main thread.

#include "KolviEngine/ICanvasRaycastFilter.h"
#include "KolviEngine/SerializationAttributes.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Z2I/SpriteAtlas.h"
#include "ui/LayoutInterfaces.h"
#include "ui/MaskableGraphic.h"

namespace KolviEngine::UI
{
    class Image : public MaskableGraphic,
                  public ISerializationCallbackReceiver,
                  public ILayoutElement,
                  public ICanvasRaycastFilter
    {
        XK_CLASS(Image, MaskableGraphic)
      public:
        enum class Type : int32_t
        {
            Simple = 0,
            Sliced = 1,
            Tiled = 2,
            Filled = 3,
        };
        enum class FillMethod : int32_t
        {
            Horizontal = 0,
            Vertical = 1,
            Radial90 = 2,
            Radial180 = 3,
            Radial360 = 4,
        };

        Ref<Sprite> m_Sprite;
        Ref<Sprite> m_OverrideSprite;
        Type m_Type = Type::Simple;
        bool m_PreserveAspect;
        bool m_FillCenter = true;
        FillMethod m_FillMethod = FillMethod::Radial360;
        float m_FillAmount = 1.0f;
        bool m_FillClockwise = true;
        int32_t m_FillOrigin;
        float m_AlphaHitTestMinimumThreshold;
        bool m_Tracked;
        bool m_UseSpriteMesh;
        float m_PixelsPerUnitMultiplier = 1.0f;
        float m_CachedReferencePixelsPerUnit = 100.0f;

        static inline constinit Ref<Material> s_ETC1DefaultUI;
        static inline constinit Ref<xk::Array<Vector2>> s_VertScratch;
        static inline constinit Ref<xk::Array<Vector2>> s_UVScratch;
        static inline constinit Ref<xk::Array<Vector3>> s_Xy;
        static inline constinit Ref<xk::Array<Vector3>> s_Uv;
        static inline constinit Ref<xk::List<Ref<Image>>> m_TrackedTexturelessImages;
        static inline constinit bool s_Initialized;

        void ctor();

        Ref<Sprite> get_sprite() { return m_Sprite; }
        void set_sprite(Ref<Sprite> value);
        void DisableSpriteOptimizations();
        Ref<Sprite> get_overrideSprite() { return get_activeSprite(); }
        void set_overrideSprite(Ref<Sprite> value);
        Type get_type() { return m_Type; }
        void set_type(Type value);
        bool get_preserveAspect() { return m_PreserveAspect; }
        void set_preserveAspect(bool value);
        bool get_fillCenter() { return m_FillCenter; }
        void set_fillCenter(bool value);
        FillMethod get_fillMethod() { return m_FillMethod; }
        void set_fillMethod(FillMethod value);
        float get_fillAmount() { return m_FillAmount; }
        void set_fillAmount(float value);
        bool get_fillClockwise() { return m_FillClockwise; }
        void set_fillClockwise(bool value);
        int32_t get_fillOrigin() { return m_FillOrigin; }
        // Out of range for the fill method gives 0, as deserialization does.
        void set_fillOrigin(int32_t value);
        float get_eventAlphaThreshold() { return 1.0f - m_AlphaHitTestMinimumThreshold; }
        void set_eventAlphaThreshold(float value) { m_AlphaHitTestMinimumThreshold = 1.0f - value; }
        float get_alphaHitTestMinimumThreshold() { return m_AlphaHitTestMinimumThreshold; }
        void set_alphaHitTestMinimumThreshold(float value) { m_AlphaHitTestMinimumThreshold = value; }
        bool get_useSpriteMesh() { return m_UseSpriteMesh; }
        void set_useSpriteMesh(bool value);
        static Ref<Material> get_defaultETC1GraphicMaterial();
        Ref<Texture> get_mainTexture() override;
        bool get_hasBorder();
        float get_pixelsPerUnitMultiplier() { return m_PixelsPerUnitMultiplier; }
        void set_pixelsPerUnitMultiplier(float value) { m_PixelsPerUnitMultiplier = value > 0.01f ? value : 0.01f; }
        float get_pixelsPerUnit();
        float get_multipliedPixelsPerUnit() { return get_pixelsPerUnit() * m_PixelsPerUnitMultiplier; }
        Ref<Material> get_material() override;
        void set_material(Ref<Material> value) override { Graphic::set_material(value); }

        void OnBeforeSerialize() override {}
        void OnAfterDeserialize() override;
        void SetNativeSize() override;
        void OnPopulateMesh(Ref<VertexHelper> toFill) override;
        void OnPopulateMesh(Ref<Mesh> m) override { Graphic::OnPopulateMesh(m); }
        void UpdateMaterial() override;
        void CalculateLayoutInputHorizontal() override {}
        void CalculateLayoutInputVertical() override {}
        float get_minWidth() override { return 0; }
        float get_preferredWidth() override;
        float get_flexibleWidth() override { return -1; }
        float get_minHeight() override { return 0; }
        float get_preferredHeight() override;
        float get_flexibleHeight() override { return -1; }
        int32_t get_layoutPriority() override { return 0; }
        bool IsRaycastLocationValid(Vector2 screenPoint, Ref<Camera> eventCamera) override;

        void OnEnable() override;
        void OnDisable() override;
        void OnRectTransformDimensionsChange() override;
        void OnTransformParentChanged() override;
        void OnCanvasHierarchyChanged() override;

        // The radial cut of one quad (four points) by fill amount, clockwise flag and corner;
        // false when nothing of it shows.
        static bool RadialCut(Ref<xk::Array<Vector3>> xy, Ref<xk::Array<Vector3>> uv, float fill, bool invert,
                              int32_t corner);

      private:
        Ref<Sprite> get_activeSprite();
        void TrackSprite();
        static void TrackImage(Ref<Image> g);
        static void UnTrackImage(Ref<Image> g);
        static void RebuildImage(Ref<Z2I::SpriteAtlas> spriteAtlas);
        static void EnsureScratch();
        Vector4 GetDrawingDimensions(bool shouldPreserveAspect);
        void PreserveSpriteAspectRatio(Rect& rect, Vector2 spriteSize);
        Vector4 GetAdjustedBorders(Vector4 border, Rect adjustedRect);
        void GenerateSimpleSprite(Ref<VertexHelper> vh, bool lPreserveAspect);
        void GenerateSprite(Ref<VertexHelper> vh, bool lPreserveAspect);
        void GenerateSlicedSprite(Ref<VertexHelper> toFill);
        void GenerateTiledSprite(Ref<VertexHelper> toFill);
        void GenerateFilledSprite(Ref<VertexHelper> toFill, bool preserveAspect);
        Vector2 MapCoordinate(Vector2 local, Rect rect);
    };
} // namespace KolviEngine::UI

XK_ENUM_DECL(KolviEngine::UI::Image::Type)
XK_ENUM_DECL(KolviEngine::UI::Image::FillMethod)
