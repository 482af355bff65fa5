/*
 * Builds the mesh, texture choice, preferred size and alpha hit test of a UI image from its active
 * sprite, which is the override if there is one and else the plain sprite. Setters store a value
 * and mark the graphic dirty; the later rebuild calls OnPopulateMesh, which picks a generator by
 * type. The generators share static scratch arrays, so meshes are built one at a time and after
 * EnsureScratch. Sprite pixels become canvas units through a pixels-per-unit ratio. An image whose
 * sprite has no texture waits on a static list until a fitting atlas is registered.
 */
#include "ui/Image.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/EngineHooks.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/Z2I/SpriteAtlasManager.h"
#include "ui/ClassTables.h"
#include "ui/SetPropertyUtility.h"

#include <cmath>

using KolviEngine::UI::Image;

// clang-format off
XK_BEGIN_ENUM(Image::Type, "KolviEngine.UI.dll", "", "Type", xk::TA_NestedPublic)
    XK_NESTED_IN(Image)
    XK_ENUM_VALUE(Simple) XK_ENUM_VALUE(Sliced) XK_ENUM_VALUE(Tiled) XK_ENUM_VALUE(Filled)
XK_END_CLASS()
XK_BEGIN_ENUM(Image::FillMethod, "KolviEngine.UI.dll", "", "FillMethod", xk::TA_NestedPublic)
    XK_NESTED_IN(Image)
    XK_ENUM_VALUE(Horizontal) XK_ENUM_VALUE(Vertical) XK_ENUM_VALUE(Radial90) XK_ENUM_VALUE(Radial180) XK_ENUM_VALUE(Radial360)
XK_END_CLASS()
XK_BEGIN_CLASS(Image, "KolviEngine.UI.dll", "KolviEngine.UI", "Image", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Image"_s, 11))
    XK_IMPLEMENTS(KolviEngine::ISerializationCallbackReceiver)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutElement)
    XK_IMPLEMENTS(KolviEngine::ICanvasRaycastFilter)
    XK_FIELD(m_Sprite, xk::FA_Private, KOLVI_UI_FORMERLY(u"m_Frame"_s))
    XK_FIELD(m_OverrideSprite, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Type, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_PreserveAspect, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_FillCenter, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_FillMethod, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_FillAmount, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_FillClockwise, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_FillOrigin, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_AlphaHitTestMinimumThreshold, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Tracked, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_UseSpriteMesh, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_PixelsPerUnitMultiplier, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_CachedReferencePixelsPerUnit, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(s_ETC1DefaultUI, xk::FA_Family)
    XK_STATIC_FIELD(s_VertScratch, xk::FA_Private)
    XK_STATIC_FIELD(s_UVScratch, xk::FA_Private)
    XK_STATIC_FIELD(s_Xy, xk::FA_Private)
    XK_STATIC_FIELD(s_Uv, xk::FA_Private)
    XK_STATIC_FIELD(m_TrackedTexturelessImages, xk::FA_Private)
    XK_STATIC_FIELD(s_Initialized, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_sprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(DisableSpriteOptimizations, xk::MA_Public)
    XK_METHOD(get_overrideSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_overrideSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_type, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_type, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_preserveAspect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_preserveAspect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fillCenter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fillCenter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fillMethod, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fillMethod, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fillAmount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fillAmount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fillClockwise, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fillClockwise, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fillOrigin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fillOrigin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_eventAlphaThreshold, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (KolviUpgradable) -> alphaHitTestMinimumThreshold"_s))
    XK_METHOD(set_eventAlphaThreshold, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (KolviUpgradable) -> alphaHitTestMinimumThreshold"_s))
    XK_METHOD(get_alphaHitTestMinimumThreshold, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_alphaHitTestMinimumThreshold, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_useSpriteMesh, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_useSpriteMesh, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultETC1GraphicMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mainTexture, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_hasBorder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pixelsPerUnitMultiplier, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pixelsPerUnitMultiplier, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_multipliedPixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_material, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_material, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(OnBeforeSerialize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnAfterDeserialize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetNativeSize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnPopulateMesh, void(Ref<KolviEngine::UI::VertexHelper>), xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(UpdateMaterial, xk::MA_Family | xk::MA_Virtual)
    KOLVI_UI_LAYOUT_ELEMENT_METHODS
    XK_METHOD(IsRaycastLocationValid, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnCanvasHierarchyChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(RebuildImage, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    namespace
    {
        using SpriteData = Sprites::SpriteUVUtility;

        // Mesh geometry is flat, so z is 0. Texture coordinates for filled images are also kept as
        // Vector3, which lets RadialCutPoints cut positions and coordinates with the same code.
        Vector3 V3(float x, float y)
        {
            return Vector3(x, y, 0.0f);
        }

        // Expects the corners in the order lower left, upper left, upper right, lower right. A
        // radial cut can make two neighbouring corners coincide; one of the two triangles then has
        // no area and the quad shows as a triangle.
        void AddQuad(const Ref<VertexHelper>& vh, const Ref<xk::Array<Vector3>>& quadPositions, Color32 color,
                     const Ref<xk::Array<Vector3>>& quadUVs)
        {
            int32_t startIndex = vh->get_currentVertCount();
            for (int32_t i = 0; i < 4; ++i)
            {
                Vector3 uv = quadUVs->at_unchecked(i);
                vh->AddVert(quadPositions->at_unchecked(i), color, Vector2(uv.x, uv.y));
            }
            vh->AddTriangle(startIndex, startIndex + 1, startIndex + 2);
            vh->AddTriangle(startIndex + 2, startIndex + 3, startIndex);
        }

        void AddQuad(const Ref<VertexHelper>& vh, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin,
                     Vector2 uvMax)
        {
            // Read before the vertices go in, so that the triangles refer to these four even when
            // the helper already holds other quads.
            int32_t startIndex = vh->get_currentVertCount();
            vh->AddVert(V3(posMin.x, posMin.y), color, Vector2(uvMin.x, uvMin.y));
            vh->AddVert(V3(posMin.x, posMax.y), color, Vector2(uvMin.x, uvMax.y));
            vh->AddVert(V3(posMax.x, posMax.y), color, Vector2(uvMax.x, uvMax.y));
            vh->AddVert(V3(posMax.x, posMin.y), color, Vector2(uvMax.x, uvMin.y));
            vh->AddTriangle(startIndex, startIndex + 1, startIndex + 2);
            vh->AddTriangle(startIndex + 2, startIndex + 3, startIndex);
        }

        float Lerp(float a, float b, float t)
        {
            return Mathf::Lerp(a, b, t);
        }

        // Cuts a quad along a line through one corner, at an angle given by cos and sin and
        // measured from the horizontal edge at that corner. Without invert the part between the
        // horizontal edge and the line stays; with invert, the part between the line and the
        // vertical edge. The angle is meant for a unit square: Lerp stretches the cut to the
        // quad's real size, so positions and texture coordinates are cut at matching places.
        void RadialCutPoints(const Ref<xk::Array<Vector3>>& xy, float cos, float sin, bool invert, int32_t corner)
        {
            // i0 is the corner the line turns about and i2 the one opposite. For an even corner i1
            // is its vertical neighbour and i3 its horizontal one; for an odd corner the two swap,
            // which is why the branches below mirror each other.
            int32_t i0 = corner;
            int32_t i1 = (corner + 1) % 4;
            int32_t i2 = (corner + 2) % 4;
            int32_t i3 = (corner + 3) % 4;
            Vector3* p = xy->data();
            if ((corner & 1) == 1)
            {
                // The line is steeper than the diagonal, so it leaves through the horizontal side
                // opposite the corner. Dividing by sin gives the fraction of that side where it
                // does.
                if (sin > cos)
                {
                    cos /= sin;
                    sin = 1.0f;
                    if (invert)
                    {
                        // p[i1] has to be computed first, because the next statement overwrites
                        // the p[i2].x it is interpolated from.
                        p[i1].x = Lerp(p[i0].x, p[i2].x, cos);
                        p[i2].x = p[i1].x;
                    }
                }
                else if (cos > sin)
                {
                    // The line is flatter than the diagonal and leaves through the vertical side
                    // opposite the corner, at the fraction sin / cos of its height.
                    sin /= cos;
                    cos = 1.0f;
                    if (!invert)
                    {
                        p[i2].y = Lerp(p[i0].y, p[i2].y, sin);
                        p[i3].y = p[i2].y;
                    }
                }
                else
                {
                    cos = 1.0f;
                    sin = 1.0f;
                }
                // Puts the remaining neighbour on the cut line. If the opposite corner was moved
                // above, the factor used here is 1 and the neighbour lands on that same point,
                // which leaves a triangle.
                if (!invert)
                    p[i3].x = Lerp(p[i0].x, p[i2].x, cos);
                else
                    p[i1].y = Lerp(p[i0].y, p[i2].y, sin);
            }
            else
            {
                // Example for corner 0 of a unit square at 22.5 degrees, not inverted: sin / cos
                // is about 0.414, so i1 and i2 both drop to y 0.414. The last step moves i1 to x
                // 1, and the triangle (0, 0), (1, 0.414), (1, 0) is left.
                if (cos > sin)
                {
                    sin /= cos;
                    cos = 1.0f;
                    if (!invert)
                    {
                        p[i1].y = Lerp(p[i0].y, p[i2].y, sin);
                        p[i2].y = p[i1].y;
                    }
                }
                else if (sin > cos)
                {
                    // Example for corner 0 at 67.5 degrees, inverted: cos / sin is about 0.414, so
                    // i2 and i3 move to x 0.414. The last step lifts i3 to y 1, which leaves the
                    // sliver along the left edge.
                    cos /= sin;
                    sin = 1.0f;
                    if (invert)
                    {
                        p[i2].x = Lerp(p[i0].x, p[i2].x, cos);
                        p[i3].x = p[i2].x;
                    }
                }
                else
                {
                    cos = 1.0f;
                    sin = 1.0f;
                }
                if (invert)
                    p[i3].y = Lerp(p[i0].y, p[i2].y, sin);
                else
                    p[i1].x = Lerp(p[i0].x, p[i2].x, cos);
            }
        }
    } // namespace

    void Image::ctor()
    {
        MaskableGraphic::ctor();
        // Meshes are built through the VertexHelper form of OnPopulateMesh, so the path for the
        // obsolete Mesh form is turned off.
        set_useLegacyMeshGeneration(false);
    }

    // Creates the shared arrays and the tracking list on first use. The first array stands for all
    // of them, so anything added here has to be created in the same pass. The generators read the
    // arrays without a test and rely on OnPopulateMesh having called this.
    void Image::EnsureScratch()
    {
        if (s_VertScratch.raw())
            return;
        s_VertScratch = xk::Array<Vector2>::New(4);
        s_UVScratch = xk::Array<Vector2>::New(4);
        s_Xy = xk::Array<Vector3>::New(4);
        s_Uv = xk::Array<Vector3>::New(4);
        m_TrackedTexturelessImages = xk::New<xk::List<Ref<Image>>>();
    }

    // The one place that decides which sprite counts. Drawing, layout, hit testing and tracking go
    // through it, so an override affects them all while m_Sprite stays untouched.
    Ref<Sprite> Image::get_activeSprite()
    {
        return m_OverrideSprite ? m_OverrideSprite : m_Sprite;
    }

    // Besides storing the sprite, this works out what the swap leaves unchanged. Replacing a 64 by
    // 64 sprite with another of that size from the same texture sets both skip flags, since
    // neither the layout nor the material has anything new to take in.
    void Image::set_sprite(Ref<Sprite> value)
    {
        if (m_Sprite)
        {
            if (KolviEngine::Object::op_Equality(m_Sprite, value))
                return;
            // The comparison needs the old sprite, so it has to come before m_Sprite is replaced.
            // Removing the sprite counts as a change to size zero and to no texture.
            Vector2 oldSize = m_Sprite->get_rect().get_size();
            Vector2 newSize = value ? value->get_rect().get_size() : Vector2::get_zero();
            m_SkipLayoutUpdate = oldSize.x == newSize.x && oldSize.y == newSize.y;
            m_SkipMaterialUpdate =
                KolviEngine::Object::op_Equality(m_Sprite->get_texture(), value ? value->get_texture() : nullptr);
        }
        else
        {
            if (!value)
                return;
            // With no sprite before, the size was zero and there was no texture, so only a sprite
            // that has a size or a texture brings a change.
            m_SkipLayoutUpdate = value->get_rect().get_size() == Vector2::get_zero();
            m_SkipMaterialUpdate = !value->get_texture();
        }
        m_Sprite = value;
        SetAllDirty();
        // Tracking looks at the active sprite, so it must follow the assignment. With an override
        // in place it is the override that gets examined.
        TrackSprite();
    }

    // Withdraws what set_sprite concluded, for a caller who needs the next update to treat layout
    // and material as changed.
    void Image::DisableSpriteOptimizations()
    {
        m_SkipLayoutUpdate = false;
        m_SkipMaterialUpdate = false;
    }

    // Makes no comparison of size or texture, unlike set_sprite; a changed override simply dirties
    // everything.
    void Image::set_overrideSprite(Ref<Sprite> value)
    {
        if (SetPropertyUtility::SetClass(m_OverrideSprite, value))
        {
            SetAllDirty();
            TrackSprite();
        }
    }

    // Like the property setters below, this dirties the vertices only when SetStruct reports a
    // change, so assigning the same value again costs no rebuild. The material is left alone
    // because these properties affect geometry only.
    void Image::set_type(Type value)
    {
        if (SetPropertyUtility::SetStruct(m_Type, value))
            SetVerticesDirty();
    }
    void Image::set_preserveAspect(bool value)
    {
        if (SetPropertyUtility::SetStruct(m_PreserveAspect, value))
            SetVerticesDirty();
    }
    void Image::set_fillCenter(bool value)
    {
        if (SetPropertyUtility::SetStruct(m_FillCenter, value))
            SetVerticesDirty();
    }
    void Image::set_fillMethod(FillMethod value)
    {
        if (SetPropertyUtility::SetStruct(m_FillMethod, value))
        {
            SetVerticesDirty();
            // Origins are numbered separately for each method, so an old one could be out of range
            // or mean another side. Callers therefore set the method first and the origin
            // afterwards.
            m_FillOrigin = 0;
        }
    }
    void Image::set_fillAmount(float value)
    {
        // Clamping comes before the comparison: assigning 1.5 to an image already at 1 is no
        // change and causes no rebuild.
        if (SetPropertyUtility::SetStruct(m_FillAmount, Mathf::Clamp01(value)))
            SetVerticesDirty();
    }
    void Image::set_fillClockwise(bool value)
    {
        if (SetPropertyUtility::SetStruct(m_FillClockwise, value))
            SetVerticesDirty();
    }

    namespace
    {
        // The linear methods have two origins, 0 and 1, for the two opposite ends. The radial
        // methods have four, 0 to 3, for corners or sides.
        bool FillOriginInRange(Image::FillMethod method, int32_t origin)
        {
            if (origin < 0)
                return false;
            if (method == Image::FillMethod::Horizontal || method == Image::FillMethod::Vertical)
                return origin <= 1;
            return origin <= 3;
        }
    } // namespace

    // The valid range follows the current fill method: 3 is kept under Radial360 but becomes 0
    // under Horizontal.
    void Image::set_fillOrigin(int32_t value)
    {
        // Clamped as stored data is clamped after loading: out of range gives 0.
        if (!FillOriginInRange(m_FillMethod, value))
            value = 0;
        if (SetPropertyUtility::SetStruct(m_FillOrigin, value))
            SetVerticesDirty();
    }

    // Only the Simple type reads this flag; the other types build their own quads whatever it
    // says.
    void Image::set_useSpriteMesh(bool value)
    {
        if (SetPropertyUtility::SetStruct(m_UseSpriteMesh, value))
            SetVerticesDirty();
    }

    // One material serves all images that need it. It is fetched on first use, and again if the
    // cached one no longer tests as present.
    Ref<Material> Image::get_defaultETC1GraphicMaterial()
    {
        if (!s_ETC1DefaultUI)
            s_ETC1DefaultUI = Canvas::GetETC1SupportedCanvasMaterial();
        return s_ETC1DefaultUI;
    }

    // Without a sprite the material's own texture is used and then the white one, so a bare image
    // still shows its colour. With a sprite the result can be null, if its atlas has not supplied
    // the texture yet; TrackSprite deals with that case.
    Ref<Texture> Image::get_mainTexture()
    {
        Ref<Sprite> active = get_activeSprite();
        if (!active)
        {
            Ref<Material> mat = get_material();
            if (mat && mat->get_mainTexture())
                return mat->get_mainTexture();
            return s_WhiteTexture;
        }
        return active->get_texture();
    }

    // The squared length of the border vector is above zero as soon as one side is non-zero.
    bool Image::get_hasBorder()
    {
        Ref<Sprite> active = get_activeSprite();
        if (!active)
            return false;
        Vector4 v = active->get_border();
        return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w > 0.0f;
    }

    // The ratio of sprite pixels to canvas units: a sprite of 200 pixels per unit on a canvas with
    // a reference of 100 gives 2, so 64 pixels cover 32 units. Without a sprite 100 is assumed.
    // The canvas's reference is cached as a side effect, and the last value known is used while
    // there is no canvas.
    float Image::get_pixelsPerUnit()
    {
        float spritePixelsPerUnit = 100.0f;
        if (Ref<Sprite> active = get_activeSprite())
            spritePixelsPerUnit = active->get_pixelsPerUnit();
        if (Ref<Canvas> c = get_canvas())
            m_CachedReferencePixelsPerUnit = c->get_referencePixelsPerUnit();
        return spritePixelsPerUnit / m_CachedReferencePixelsPerUnit;
    }

    // An explicitly set material wins. Otherwise a sprite whose alpha lies in a separate texture
    // needs the material that can combine the two, and other sprites take the default.
    Ref<Material> Image::get_material()
    {
        if (m_Material)
            return m_Material;
        Ref<Sprite> active = get_activeSprite();
        if (active && active->get_associatedAlphaSplitTexture())
            return get_defaultETC1GraphicMaterial();
        return get_defaultMaterial();
    }

    // Loaded data bypasses the setters, so the ranges they keep are restored here: an invalid
    // origin becomes 0 and the fill amount is brought between 0 and 1.
    void Image::OnAfterDeserialize()
    {
        if (!FillOriginInRange(m_FillMethod, m_FillOrigin))
            m_FillOrigin = 0;
        m_FillAmount = Mathf::Clamp(m_FillAmount, 0.0f, 1.0f);
    }

    // Shrinks the rect along one axis to the sprite's proportions and shares the freed space out
    // by pivot. A 100 by 50 sprite in a 100 by 100 rect has ratio 2 against 1, so the height
    // becomes 50, and with pivot 0.5 the rect moves up by 25. Both heights are divisors and must
    // not be zero.
    void Image::PreserveSpriteAspectRatio(Rect & rect, Vector2 spriteSize)
    {
        float spriteRatio = spriteSize.x / spriteSize.y;
        float rectRatio = rect.get_width() / rect.get_height();
        Vector2 pivot = get_rectTransform()->get_pivot();
        if (spriteRatio > rectRatio)
        {
            // The old size is kept because the shift depends on how much the setter took away.
            float oldHeight = rect.get_height();
            rect.set_height(rect.get_width() * (1.0f / spriteRatio));
            rect.set_y(rect.get_y() + (oldHeight - rect.get_height()) * pivot.y);
        }
        else
        {
            float oldWidth = rect.get_width();
            rect.set_width(rect.get_height() * spriteRatio);
            rect.set_x(rect.get_x() + (oldWidth - rect.get_width()) * pivot.x);
        }
    }

    // Returns left, bottom, right and top of the area to draw, leaving out the transparent padding
    // trimmed from the sprite. For a sprite 100 wide with padding 10 left and 5 right, in a rect
    // from 0 to 200, x runs from 20 to 190. The sprite's rounded size is a divisor, so a sprite
    // must be present; OnPopulateMesh sees to that before it calls a generator.
    Vector4 Image::GetDrawingDimensions(bool shouldPreserveAspect)
    {
        Ref<Sprite> active = get_activeSprite();
        Vector4 padding = !active ? Vector4(0, 0, 0, 0) : SpriteData::GetPadding(active);
        Vector2 size =
            !active ? Vector2::get_zero() : Vector2(active->get_rect().get_width(), active->get_rect().get_height());
        Rect r = GetPixelAdjustedRect();
        int32_t spriteW = Mathf::RoundToInt(size.x);
        int32_t spriteH = Mathf::RoundToInt(size.y);
        Vector4 v(padding.x / float(spriteW), padding.y / float(spriteH), (float(spriteW) - padding.z) / float(spriteW),
                  (float(spriteH) - padding.w) / float(spriteH));
        // The fractions in v do not depend on the rect, so the aspect correction can still change
        // r before they are applied. A sprite of no size has no ratio to preserve.
        if (shouldPreserveAspect && size.get_sqrMagnitude() > 0.0f)
            PreserveSpriteAspectRatio(r, size);
        return Vector4(r.get_x() + r.get_width() * v.x, r.get_y() + r.get_height() * v.y,
                       r.get_x() + r.get_width() * v.z, r.get_y() + r.get_height() * v.w);
    }

    void Image::SetNativeSize()
    {
        Ref<Sprite> active = get_activeSprite();
        if (!active)
            return;
        float w = active->get_rect().get_width() / get_pixelsPerUnit();
        float h = active->get_rect().get_height() / get_pixelsPerUnit();
        // With both anchors at one point the parent's size no longer plays a part, and sizeDelta
        // is the rect's size itself.
        get_rectTransform()->set_anchorMax(get_rectTransform()->get_anchorMin());
        get_rectTransform()->set_sizeDelta(Vector2(w, h));
        SetAllDirty();
    }

    // Entry point of the mesh rebuild. Each generator clears the helper itself before adding
    // anything, so vertices of a previous graphic do not remain.
    void Image::OnPopulateMesh(Ref<VertexHelper> toFill)
    {
        EnsureScratch();
        if (!get_activeSprite())
        {
            // Without a sprite the type has no meaning, and the base graphic's mesh is used
            // instead.
            Graphic::OnPopulateMesh(toFill);
            return;
        }
        switch (m_Type)
        {
        case Type::Simple:
            if (!m_UseSpriteMesh)
                GenerateSimpleSprite(toFill, m_PreserveAspect);
            else
                GenerateSprite(toFill, m_PreserveAspect);
            break;
        case Type::Sliced:
            GenerateSlicedSprite(toFill);
            break;
        case Type::Tiled:
            GenerateTiledSprite(toFill);
            break;
        case Type::Filled:
            GenerateFilledSprite(toFill, m_PreserveAspect);
            break;
        }
    }

    // One quad over the drawing area, textured with the sprite's outer rectangle. Also serves
    // GenerateSlicedSprite when the sprite has no border.
    void Image::GenerateSimpleSprite(Ref<VertexHelper> vh, bool lPreserveAspect)
    {
        Vector4 v = GetDrawingDimensions(lPreserveAspect);
        Ref<Sprite> active = get_activeSprite();
        Vector4 uv = active ? SpriteData::GetOuterUV(active) : Vector4(0, 0, 0, 0);
        Color32 color32(get_color());
        vh->Clear();
        vh->AddVert(V3(v.x, v.y), color32, Vector2(uv.x, uv.y));
        vh->AddVert(V3(v.x, v.w), color32, Vector2(uv.x, uv.w));
        vh->AddVert(V3(v.z, v.w), color32, Vector2(uv.z, uv.w));
        vh->AddVert(V3(v.z, v.y), color32, Vector2(uv.z, uv.y));
        vh->AddTriangle(0, 1, 2);
        vh->AddTriangle(2, 3, 0);
    }

    // Uses the sprite's own outline instead of a quad. The vertices are given around the sprite's
    // pivot in its own units; dividing by the bounds and multiplying by the rect's size scales
    // them, and an offset moves them from the sprite's pivot to the rect's.
    void Image::GenerateSprite(Ref<VertexHelper> vh, bool lPreserveAspect)
    {
        Ref<Sprite> active = get_activeSprite();
        Vector2 spriteSize(active->get_rect().get_width(), active->get_rect().get_height());
        // The sprite's pivot is given in pixels, and dividing by the size makes it a fraction like
        // the rect's pivot.
        Vector2 spritePivot = active->get_pivot() / spriteSize;
        Vector2 rectPivot = get_rectTransform()->get_pivot();
        Rect r = GetPixelAdjustedRect();
        if (lPreserveAspect && spriteSize.get_sqrMagnitude() > 0.0f)
            PreserveSpriteAspectRatio(r, spriteSize);
        Vector2 drawingSize(r.get_width(), r.get_height());
        Vector3 boundsSize = active->get_bounds().get_size();
        // With the sprite's pivot at 0.5, the rect's at 0 and a width of 100, the offset is -50.
        // Scaled vertices from -50 to 50 then land on 0 to 100, which is where a rect with pivot 0
        // lies.
        Vector2 drawOffset = Vector2::Scale(rectPivot - spritePivot, drawingSize);
        Color32 color32(get_color());
        vh->Clear();
        Ref<xk::Array<Vector2>> vertices = active->get_vertices();
        Ref<xk::Array<Vector2>> uvs = active->get_uv();
        for (int32_t i = 0; i < vertices->get_Length(); ++i)
        {
            Vector2 p = vertices->at_unchecked(i);
            vh->AddVert(V3(p.x / boundsSize.x * drawingSize.x - drawOffset.x,
                           p.y / boundsSize.y * drawingSize.y - drawOffset.y),
                        color32, (*uvs)[i]);
        }
        Ref<xk::Array<uint16_t>> triangles = active->get_triangles();
        // The sprite's indices can be used as they are because the helper was cleared and the
        // vertices went in from 0 in the same order.
        for (int32_t i = 0; i + 2 < triangles->get_Length(); i += 3)
            vh->AddTriangle(triangles->at_unchecked(i), triangles->at_unchecked(i + 1), triangles->at_unchecked(i + 2));
    }

    // Fits the borders, already in canvas units, to the rect that is really drawn. The vector is
    // taken by value, so the caller's border is unchanged.
    Vector4 Image::GetAdjustedBorders(Vector4 border, Rect adjustedRect)
    {
        Rect originalRect = get_rectTransform()->get_rect();
        // Treats the vector as four floats in a row: left, bottom, right, top. An axis finds its
        // two borders at axis and axis + 2.
        float* b = &border.x;
        for (int32_t axis = 0; axis <= 1; ++axis)
        {
            float originalSize = axis == 0 ? originalRect.get_width() : originalRect.get_height();
            float adjustedSize = axis == 0 ? adjustedRect.get_width() : adjustedRect.get_height();
            // Keeps the borders in step with a pixel-adjusted rect slightly larger than the
            // rect transform's.
            if (originalSize != 0)
            {
                float borderScaleRatio = adjustedSize / originalSize;
                b[axis] *= borderScaleRatio;
                b[axis + 2] *= borderScaleRatio;
            }
            // Shrinks borders too wide for the rect, keeping their proportion.
            float combinedBorders = b[axis] + b[axis + 2];
            // Two borders of 30 in a rect 40 wide add up to 60, so both are scaled by 40 / 60 to
            // 20 and the centre vanishes instead of turning inside out.
            if (adjustedSize < combinedBorders && combinedBorders != 0)
            {
                float borderScaleRatio = adjustedSize / combinedBorders;
                b[axis] *= borderScaleRatio;
                b[axis + 2] *= borderScaleRatio;
            }
        }
        return border;
    }

    // Draws nine patches: the corners keep their size, the edges stretch along one axis and the
    // centre along both. Four grid lines per axis are worked out first, for positions and for
    // texture coordinates, and each patch then takes two neighbouring lines of each.
    void Image::GenerateSlicedSprite(Ref<VertexHelper> toFill)
    {
        if (!get_hasBorder())
        {
            GenerateSimpleSprite(toFill, false);
            return;
        }
        Ref<Sprite> active = get_activeSprite();
        Vector4 outer = SpriteData::GetOuterUV(active);
        Vector4 inner = SpriteData::GetInnerUV(active);
        Vector4 padding = SpriteData::GetPadding(active);
        Vector4 border = active->get_border();
        Rect rect = GetPixelAdjustedRect();
        float ppu = get_multipliedPixelsPerUnit();
        // The borders are fitted to the rect, whereas the padding below is only converted to
        // canvas units.
        Vector4 adjustedBorders = GetAdjustedBorders(border / ppu, rect);
        padding = padding / ppu;

        Vector2* vs = s_VertScratch->data();
        Vector2* us = s_UVScratch->data();
        vs[0] = Vector2(padding.x, padding.y);
        vs[3] = Vector2(rect.get_width() - padding.z, rect.get_height() - padding.w);
        vs[1] = Vector2(adjustedBorders.x, adjustedBorders.y);
        vs[2] = Vector2(rect.get_width() - adjustedBorders.z, rect.get_height() - adjustedBorders.w);
        // Up to here the lines are measured from the rect's lower left corner; the mesh needs them
        // in the rect's own coordinates, relative to the pivot.
        for (int32_t i = 0; i < 4; ++i)
        {
            vs[i].x += rect.get_x();
            vs[i].y += rect.get_y();
        }
        us[0] = Vector2(outer.x, outer.y);
        us[1] = Vector2(inner.x, inner.y);
        us[2] = Vector2(inner.z, inner.w);
        us[3] = Vector2(outer.z, outer.w);

        Color32 color32(get_color());
        toFill->Clear();
        for (int32_t x = 0; x < 3; ++x)
        {
            int32_t x2 = x + 1;
            for (int32_t y = 0; y < 3; ++y)
            {
                // A hollow image leaves out the middle patch alone, giving eight quads instead of
                // nine.
                if (!m_FillCenter && x == 1 && y == 1)
                    continue;
                int32_t y2 = y + 1;
                AddQuad(toFill, Vector2(vs[x].x, vs[y].y), Vector2(vs[x2].x, vs[y2].y), color32,
                        Vector2(us[x].x, us[y].y), Vector2(us[x2].x, us[y2].y));
            }
        }
    }

    // Repeats the sprite's centre over the rect at its natural size, framed by the borders. A
    // borderless sprite with a wrapping texture of its own needs a single quad; otherwise each
    // tile becomes a quad, and tiles that stick out at the right or top are cut in position and
    // texture alike.
    void Image::GenerateTiledSprite(Ref<VertexHelper> toFill)
    {
        Ref<Sprite> active = get_activeSprite();
        Vector4 outer = SpriteData::GetOuterUV(active);
        Vector4 inner = SpriteData::GetInnerUV(active);
        Vector4 border = active->get_border();
        Vector2 spriteSize(active->get_rect().get_width(), active->get_rect().get_height());
        Rect rect = GetPixelAdjustedRect();
        float ppu = get_multipliedPixelsPerUnit();
        // The tile is what the borders leave over: a 64 pixel sprite with borders of 8 on both
        // sides and a ratio of 1 gives 48. This uses the unadjusted border, so it must come before
        // the borders are fitted to the rect.
        float tileWidth = (spriteSize.x - border.x - border.z) / ppu;
        float tileHeight = (spriteSize.y - border.y - border.w) / ppu;
        border = GetAdjustedBorders(border / ppu, rect);

        Vector2 uvMin(inner.x, inner.y);
        Vector2 uvMax(inner.z, inner.w);
        float xMin = border.x;
        float xMax = rect.get_width() - border.z;
        float yMin = border.y;
        float yMax = rect.get_height() - border.w;

        toFill->Clear();
        Vector2 clipped = uvMax;
        // If the borders take up the whole sprite there is no centre to repeat. One tile then
        // spans the space, which also keeps the divisions below away from zero or negative sizes.
        if (tileWidth <= 0)
            tileWidth = xMax - xMin;
        if (tileHeight <= 0)
            tileHeight = yMax - yMin;

        Color32 color32(get_color());
        bool hasBorder = get_hasBorder();
        Ref<Texture2D> texture = active->get_texture();
        // Repeating through the texture is possible only for a whole, borderless texture
        // that wraps.
        if (!hasBorder && !active->get_packed() && texture && texture->get_wrapMode() == 0)
        {
            if (m_FillCenter)
            {
                // Coordinates beyond 1 make the texture repeat by itself: a width of 250 with
                // tiles of 100 gives a scale of 2.5, so two and a half copies appear on one quad.
                Vector2 scale((xMax - xMin) / tileWidth, (yMax - yMin) / tileHeight);
                AddQuad(toFill, Vector2(xMin + rect.get_x(), yMin + rect.get_y()),
                        Vector2(xMax + rect.get_x(), yMax + rect.get_y()), color32, Vector2::Scale(uvMin, scale),
                        Vector2::Scale(uvMax, scale));
            }
            // A hollow image without borders has nothing to show, so the helper stays empty.
            return;
        }

        int64_t nTilesW = 0;
        int64_t nTilesH = 0;
        if (m_FillCenter)
        {
            // Rounded up so that a partial tile is counted: 250 over 100 gives 3, and the third is
            // cut in half later.
            nTilesW = int64_t(std::ceil((xMax - xMin) / tileWidth));
            nTilesH = int64_t(std::ceil((yMax - yMin) / tileHeight));
            // Four vertices per quad. The frame adds one row or column at each end, hence the + 2:
            // 10 by 5 tiles with borders make 12 * 7 = 84 quads and 336 vertices. The arithmetic
            // is in double because the tile counts can be very large.
            double nVertices = hasBorder ? (double(nTilesW) + 2.0) * (double(nTilesH) + 2.0) * 4.0
                                         : double(nTilesW) * double(nTilesH) * 4.0;
            if (nVertices > 65000.0)
            {
                Debug::LogError(
                    System::String::Concat(
                        u"Too many sprite tiles on Image \""_s, get_name(),
                        u"\". The tile size will be increased. To remove the limit on the number of tiles, set the Wrap mode to Repeat in the Image Import Settings"_s),
                    this);
                double maxTiles = 65000.0 / 4.0;
                double imageRatio =
                    hasBorder ? (double(nTilesW) + 2.0) / (double(nTilesH) + 2.0) : double(nTilesW) / double(nTilesH);
                double targetTilesW = std::sqrt(maxTiles / imageRatio);
                double targetTilesH = targetTilesW * imageRatio;
                if (hasBorder)
                {
                    targetTilesW -= 2;
                    targetTilesH -= 2;
                }
                nTilesW = int64_t(std::floor(targetTilesW));
                nTilesH = int64_t(std::floor(targetTilesH));
                tileWidth = (xMax - xMin) / float(nTilesW);
                tileHeight = (yMax - yMin) / float(nTilesH);
            }
        }
        else
        {
            if (hasBorder)
            {
                nTilesW = int64_t(std::ceil((xMax - xMin) / tileWidth));
                nTilesH = int64_t(std::ceil((yMax - yMin) / tileHeight));
                // Only the frame is drawn: two strips per row, two per column and four corners.
                // That is 2 * (rows + columns + 2) quads, so 10 by 5 tiles make 34 quads and 136
                // vertices.
                double nVertices = (double(nTilesH) + double(nTilesW) + 2.0) * 2.0 * 4.0;
                if (nVertices > 65000.0)
                {
                    Debug::LogError(
                        System::String::Concat(
                            u"Too many sprite tiles on Image \""_s, get_name(),
                            u"\". The tile size will be increased. To remove the limit on the number of tiles, set the Wrap mode to Repeat in the Image Import Settings"_s),
                        this);
                    double maxTiles = 65000.0 / 4.0;
                    double imageRatio = double(nTilesW) / double(nTilesH);
                    double targetTilesW = (maxTiles - 4.0) / (2.0 * (1.0 + imageRatio));
                    double targetTilesH = targetTilesW * imageRatio;
                    nTilesW = int64_t(std::floor(targetTilesW));
                    nTilesH = int64_t(std::floor(targetTilesH));
                    tileWidth = (xMax - xMin) / float(nTilesW);
                    tileHeight = (yMax - yMin) / float(nTilesH);
                }
            }
            else
                nTilesH = nTilesW = 0;
        }

        if (m_FillCenter)
        {
            for (int64_t j = 0; j < nTilesH; ++j)
            {
                float y1 = yMin + float(j) * tileHeight;
                float y2 = yMin + float(j + 1) * tileHeight;
                if (y2 > yMax)
                {
                    // Takes the same share of the texture as of the tile that still fits. With
                    // yMax at 250 and a tile from 200 to 300 the share is 0.5, so the upper half
                    // of the texture is left out instead of being squeezed in.
                    clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
                    y2 = yMax;
                }
                // The last column of the previous row may have cut this, and each new row begins
                // with full tiles.
                clipped.x = uvMax.x;
                for (int64_t i = 0; i < nTilesW; ++i)
                {
                    float x1 = xMin + float(i) * tileWidth;
                    float x2 = xMin + float(i + 1) * tileWidth;
                    if (x2 > xMax)
                    {
                        clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
                        x2 = xMax;
                    }
                    AddQuad(toFill, Vector2(x1 + rect.get_x(), y1 + rect.get_y()),
                            Vector2(x2 + rect.get_x(), y2 + rect.get_y()), color32, uvMin, clipped);
                }
            }
        }
        if (!hasBorder)
            return;

        Vector2 offset(rect.get_x(), rect.get_y());
        // The centre loops may have left this cut, so it starts again from the full tile.
        clipped = uvMax;
        // Left and right edges, one quad per row. Across, they use the strip of texture between
        // the outer and inner coordinates; upwards, they repeat and are cut exactly like the
        // centre tiles, so the pattern stays aligned.
        for (int64_t j = 0; j < nTilesH; ++j)
        {
            float y1 = yMin + float(j) * tileHeight;
            float y2 = yMin + float(j + 1) * tileHeight;
            if (y2 > yMax)
            {
                clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
                y2 = yMax;
            }
            AddQuad(toFill, Vector2(0, y1) + offset, Vector2(xMin, y2) + offset, color32, Vector2(outer.x, uvMin.y),
                    Vector2(uvMin.x, clipped.y));
            AddQuad(toFill, Vector2(xMax, y1) + offset, Vector2(rect.get_width(), y2) + offset, color32,
                    Vector2(uvMax.x, uvMin.y), Vector2(outer.z, clipped.y));
        }
        clipped = uvMax;
        // Bottom and top edges, one quad per column, with the roles of the axes exchanged.
        for (int64_t i = 0; i < nTilesW; ++i)
        {
            float x1 = xMin + float(i) * tileWidth;
            float x2 = xMin + float(i + 1) * tileWidth;
            if (x2 > xMax)
            {
                clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
                x2 = xMax;
            }
            AddQuad(toFill, Vector2(x1, 0) + offset, Vector2(x2, yMin) + offset, color32, Vector2(uvMin.x, outer.y),
                    Vector2(clipped.x, uvMin.y));
            AddQuad(toFill, Vector2(x1, yMax) + offset, Vector2(x2, rect.get_height()) + offset, color32,
                    Vector2(uvMin.x, uvMax.y), Vector2(clipped.x, outer.w));
        }
        // The four corners are neither repeated nor cut, since the borders were already fitted to
        // the rect.
        AddQuad(toFill, Vector2(0, 0) + offset, Vector2(xMin, yMin) + offset, color32, Vector2(outer.x, outer.y),
                Vector2(uvMin.x, uvMin.y));
        AddQuad(toFill, Vector2(xMax, 0) + offset, Vector2(rect.get_width(), yMin) + offset, color32,
                Vector2(uvMax.x, outer.y), Vector2(outer.z, uvMin.y));
        AddQuad(toFill, Vector2(0, yMax) + offset, Vector2(xMin, rect.get_height()) + offset, color32,
                Vector2(outer.x, uvMax.y), Vector2(uvMin.x, outer.w));
        AddQuad(toFill, Vector2(xMax, yMax) + offset, Vector2(rect.get_width(), rect.get_height()) + offset, color32,
                Vector2(uvMax.x, uvMax.y), Vector2(outer.z, outer.w));
    }

    // Draws only the filled share of the sprite. The linear methods shorten the drawing area and
    // the texture range together; the radial methods cut one, two or four quads with RadialCut.
    void Image::GenerateFilledSprite(Ref<VertexHelper> toFill, bool preserveAspect)
    {
        toFill->Clear();
        // Below a thousandth nothing is drawn, and as the helper is already cleared the image is
        // empty.
        if (m_FillAmount < 0.001f)
            return;
        Ref<Sprite> active = get_activeSprite();
        Vector4 v = GetDrawingDimensions(preserveAspect);
        Vector4 outer = active ? SpriteData::GetOuterUV(active) : Vector4(0, 0, 0, 0);
        float tx0 = outer.x, ty0 = outer.y, tx1 = outer.z, ty1 = outer.w;

        if (m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical)
        {
            if (m_FillMethod == FillMethod::Horizontal)
            {
                float fill = (tx1 - tx0) * m_FillAmount;
                // Origin 1 fills from the far end, so the near edge moves. At 0.25 on an area from
                // 0 to 200 the quad runs from 150 to 200, and the texture range loses the same
                // three quarters so that the picture is not squeezed.
                if (m_FillOrigin == 1)
                {
                    v.x = v.z - (v.z - v.x) * m_FillAmount;
                    tx0 = tx1 - fill;
                }
                else
                {
                    v.z = v.x + (v.z - v.x) * m_FillAmount;
                    tx1 = tx0 + fill;
                }
            }
            else
            {
                float fill = (ty1 - ty0) * m_FillAmount;
                if (m_FillOrigin == 1)
                {
                    v.y = v.w - (v.w - v.y) * m_FillAmount;
                    ty0 = ty1 - fill;
                }
                else
                {
                    v.w = v.y + (v.w - v.y) * m_FillAmount;
                    ty1 = ty0 + fill;
                }
            }
        }

        // The corner order is lower left, upper left, upper right, lower right. RadialCut
        // identifies its corner by these indices, and AddQuad builds its triangles from them.
        Vector3* xy = s_Xy->data();
        Vector3* uv = s_Uv->data();
        xy[0] = V3(v.x, v.y);
        xy[1] = V3(v.x, v.w);
        xy[2] = V3(v.z, v.w);
        xy[3] = V3(v.z, v.y);
        uv[0] = V3(tx0, ty0);
        uv[1] = V3(tx0, ty1);
        uv[2] = V3(tx1, ty1);
        uv[3] = V3(tx1, ty0);

        Color32 color32(get_color());
        // A full radial image needs no cut and shares the plain quad with the linear methods,
        // whose corners were already shortened above.
        if (m_FillAmount < 1.0f && m_FillMethod != FillMethod::Horizontal && m_FillMethod != FillMethod::Vertical)
        {
            if (m_FillMethod == FillMethod::Radial90)
            {
                // A quarter turn about one corner of the area, so the origin serves directly as
                // the corner index.
                if (RadialCut(s_Xy, s_Uv, m_FillAmount, m_FillClockwise, m_FillOrigin))
                    AddQuad(toFill, s_Xy, color32, s_Uv);
            }
            else if (m_FillMethod == FillMethod::Radial180)
            {
                // A half turn about the middle of one side. The area is split in two halves that
                // meet there, each swept by its own quarter turn. RadialCut changes the scratch
                // arrays in place, so all corners are set anew for each half.
                for (int32_t side = 0; side < 2; ++side)
                {
                    float fx0, fx1, fy0, fy1;
                    // Swaps the halves for origins 2 and 3, so that side 0 is the half a clockwise
                    // sweep about the chosen origin passes first.
                    int32_t even = m_FillOrigin > 1 ? 1 : 0;
                    if (m_FillOrigin == 0 || m_FillOrigin == 2)
                    {
                        fy0 = 0.0f;
                        fy1 = 1.0f;
                        if (side == even)
                        {
                            fx0 = 0.0f;
                            fx1 = 0.5f;
                        }
                        else
                        {
                            fx0 = 0.5f;
                            fx1 = 1.0f;
                        }
                    }
                    else
                    {
                        fx0 = 0.0f;
                        fx1 = 1.0f;
                        if (side == even)
                        {
                            fy0 = 0.5f;
                            fy1 = 1.0f;
                        }
                        else
                        {
                            fy0 = 0.0f;
                            fy1 = 0.5f;
                        }
                    }
                    xy[0].x = Lerp(v.x, v.z, fx0);
                    xy[1].x = xy[0].x;
                    xy[2].x = Lerp(v.x, v.z, fx1);
                    xy[3].x = xy[2].x;
                    xy[0].y = Lerp(v.y, v.w, fy0);
                    xy[1].y = Lerp(v.y, v.w, fy1);
                    xy[2].y = xy[1].y;
                    xy[3].y = xy[0].y;
                    uv[0].x = Lerp(tx0, tx1, fx0);
                    uv[1].x = uv[0].x;
                    uv[2].x = Lerp(tx0, tx1, fx1);
                    uv[3].x = uv[2].x;
                    uv[0].y = Lerp(ty0, ty1, fy0);
                    uv[1].y = Lerp(ty0, ty1, fy1);
                    uv[2].y = uv[1].y;
                    uv[3].y = uv[0].y;
                    // Hands out the fill so that one half is complete before the other starts.
                    // Clockwise at 0.75, side 0 gets 1.5, clamped to full, and side 1 gets 0.5.
                    // Counterclockwise the sides change places.
                    float val =
                        m_FillClockwise ? m_FillAmount * 2.0f - float(side) : m_FillAmount * 2.0f - float(1 - side);
                    // The corner is the one where this half touches the middle of the origin side.
                    // For origin 0, the bottom, the left half turns about its corner 3 and the
                    // right half about its corner 0.
                    if (RadialCut(s_Xy, s_Uv, Mathf::Clamp01(val), m_FillClockwise, (side + m_FillOrigin + 3) % 4))
                        AddQuad(toFill, s_Xy, color32, s_Uv);
                }
            }
            else if (m_FillMethod == FillMethod::Radial360)
            {
                // A full turn about the centre, in four quarters numbered clockwise from the lower
                // left. As with the half turn, the corners are rebuilt each time because the cut
                // overwrites them.
                for (int32_t corner = 0; corner < 4; ++corner)
                {
                    float fx0, fx1, fy0, fy1;
                    if (corner < 2)
                    {
                        fx0 = 0.0f;
                        fx1 = 0.5f;
                    }
                    else
                    {
                        fx0 = 0.5f;
                        fx1 = 1.0f;
                    }
                    if (corner == 0 || corner == 3)
                    {
                        fy0 = 0.0f;
                        fy1 = 0.5f;
                    }
                    else
                    {
                        fy0 = 0.5f;
                        fy1 = 1.0f;
                    }
                    xy[0].x = Lerp(v.x, v.z, fx0);
                    xy[1].x = xy[0].x;
                    xy[2].x = Lerp(v.x, v.z, fx1);
                    xy[3].x = xy[2].x;
                    xy[0].y = Lerp(v.y, v.w, fy0);
                    xy[1].y = Lerp(v.y, v.w, fy1);
                    xy[2].y = xy[1].y;
                    xy[3].y = xy[0].y;
                    uv[0].x = Lerp(tx0, tx1, fx0);
                    uv[1].x = uv[0].x;
                    uv[2].x = Lerp(tx0, tx1, fx1);
                    uv[3].x = uv[2].x;
                    uv[0].y = Lerp(ty0, ty1, fy0);
                    uv[1].y = Lerp(ty0, ty1, fy1);
                    uv[2].y = uv[1].y;
                    uv[3].y = uv[0].y;
                    // Each quarter covers a fourth of the fill, and the origin shifts which one
                    // comes first. Clockwise from origin 0 at 0.375, quarter 0 gets 1.5, clamped
                    // to full, quarter 1 gets 0.5 and the others fall below 0 and are not drawn.
                    float val = m_FillClockwise ? m_FillAmount * 4.0f - float((corner + m_FillOrigin) % 4)
                                                : m_FillAmount * 4.0f - float(3 - ((corner + m_FillOrigin) % 4));
                    // A quarter turns about the corner that lies at the centre of the image, which
                    // is always the one opposite its own number: the lower left quarter 0 uses its
                    // upper right corner 2.
                    if (RadialCut(s_Xy, s_Uv, Mathf::Clamp01(val), m_FillClockwise, (corner + 2) % 4))
                        AddQuad(toFill, s_Xy, color32, s_Uv);
                }
            }
        }
        else
            AddQuad(toFill, s_Xy, color32, s_Uv);
    }

    // Cuts positions and texture coordinates alike to the given share of a quarter turn about one
    // corner. Callers pass the clockwise flag as invert. False means that there is nothing to draw
    // and the arrays are untouched; true means that they hold the quad to add.
    bool Image::RadialCut(Ref<xk::Array<Vector3>> xy, Ref<xk::Array<Vector3>> uv, float fill, bool invert,
                          int32_t corner)
    {
        if (fill < 0.001f)
            return false;
        // Neighbouring corners mirror each other, so the same sweep direction starts at the
        // horizontal edge for one and at the vertical edge for the next. Flipping the flag for odd
        // corners keeps the visible direction the same.
        if ((corner & 1) == 1)
            invert = !invert;
        // A full, uninverted quarter is the whole quad, so no trigonometry is needed. The inverted
        // case goes on with an angle near 0, which leaves the quad nearly or exactly whole.
        if (!invert && fill > 0.999f)
            return true;
        float angle = Mathf::Clamp01(fill);
        // Inverted, the visible part lies beyond the line, so a quarter of the fill puts the line
        // at three quarters of the 90 degrees, that is 67.5.
        if (invert)
            angle = 1.0f - angle;
        angle *= 90.0f * Mathf::Deg2Rad;
        float cos = std::cos(angle);
        float sin = std::sin(angle);
        // Both arrays are cut with the same cos and sin, which keeps the texture in place while
        // the shape changes.
        RadialCutPoints(xy, cos, sin, invert, corner);
        RadialCutPoints(uv, cos, sin, invert, corner);
        return true;
    }

    void Image::UpdateMaterial()
    {
        Graphic::UpdateMaterial();
        Ref<Sprite> active = get_activeSprite();
        if (!active)
        {
            // Removes an alpha texture that an earlier sprite may have left on the renderer.
            get_canvasRenderer()->SetAlphaTexture(nullptr);
            return;
        }
        Ref<Texture2D> alphaTex = active->get_associatedAlphaSplitTexture();
        if (alphaTex)
            get_canvasRenderer()->SetAlphaTexture(alphaTex);
    }

    // The natural width in canvas units, or 0 without a sprite. Sliced and tiled images can take
    // any size, so they ask only for the sprite's minimum.
    float Image::get_preferredWidth()
    {
        Ref<Sprite> active = get_activeSprite();
        if (!active)
            return 0;
        if (m_Type == Type::Sliced || m_Type == Type::Tiled)
            return SpriteData::GetMinSize(active).x / get_pixelsPerUnit();
        return active->get_rect().get_width() / get_pixelsPerUnit();
    }

    float Image::get_preferredHeight()
    {
        Ref<Sprite> active = get_activeSprite();
        if (!active)
            return 0;
        if (m_Type == Type::Sliced || m_Type == Type::Tiled)
            return SpriteData::GetMinSize(active).y / get_pixelsPerUnit();
        return active->get_rect().get_height() / get_pixelsPerUnit();
    }

    // Lets the pointer pass through transparent parts. The screen point becomes a point in the
    // rect, then a pixel of the sprite, then a texture coordinate whose alpha is compared with the
    // threshold.
    bool Image::IsRaycastLocationValid(Vector2 screenPoint, Ref<Camera> eventCamera)
    {
        // Alpha lies between 0 and 1, so a threshold of 0 or less accepts every point and one
        // above 1 rejects every point. Neither needs the texture.
        if (m_AlphaHitTestMinimumThreshold <= 0)
            return true;
        if (m_AlphaHitTestMinimumThreshold > 1)
            return false;
        Ref<Sprite> active = get_activeSprite();
        if (!active)
            return true;
        Vector2 local;
        if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(get_rectTransform(), screenPoint, eventCamera,
                                                                      local))
            return false;
        Rect rect = GetPixelAdjustedRect();
        // The local point is measured from the pivot; adding the pivot's share measures it from
        // the lower left corner. In a 200 by 100 rect with pivot 0.5 the point (0, 0) becomes
        // (100, 50).
        local.x += get_rectTransform()->get_pivot().x * rect.get_width();
        local.y += get_rectTransform()->get_pivot().y * rect.get_height();
        local = MapCoordinate(local, rect);
        Rect spriteRect = active->get_textureRect();
        Ref<Texture2D> texture = active->get_texture();
        // The sprite may be only a part of its texture, so its offset there is added before
        // dividing by the full texture size.
        float x = (spriteRect.get_x() + local.x) / float(texture->get_width());
        float y = (spriteRect.get_y() + local.y) / float(texture->get_height());
        try
        {
            return texture->GetPixelBilinear(x, y).a >= m_AlphaHitTestMinimumThreshold;
        }
        catch (xk::Thrown<KolviEngine::KolviException>& e)
        {
            Debug::LogError(
                System::String::Concat(
                    u"Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be read. "_s,
                    e.get()->get_Message(), u" Also make sure to disable sprite packing for this sprite."_s),
                this);
            // An unreadable texture cannot answer the question. The error is logged and the hit
            // accepted, so the image stays clickable over its whole rect.
            return true;
        }
    }

    // Maps a point in the rect to a point in the sprite, undoing what the generators do for each
    // type. Simple and filled images only scale: 100 in a rect 200 wide is pixel 25 of a sprite 50
    // wide. Sliced and tiled images are handled axis by axis according to the border the point
    // falls in.
    Vector2 Image::MapCoordinate(Vector2 local, Rect rect)
    {
        Ref<Sprite> active = get_activeSprite();
        Rect spriteRect = active->get_rect();
        if (m_Type == Type::Simple || m_Type == Type::Filled)
            return Vector2(local.x * spriteRect.get_width() / rect.get_width(),
                           local.y * spriteRect.get_height() / rect.get_height());
        Vector4 border = active->get_border();
        Vector4 adjustedBorder = GetAdjustedBorders(border / get_pixelsPerUnit(), rect);
        float* l = &local.x;
        const float* b = &border.x;
        const float* a = &adjustedBorder.x;
        for (int32_t i = 0; i < 2; ++i)
        {
            float rectSize = i == 0 ? rect.get_width() : rect.get_height();
            float spriteSize = i == 0 ? spriteRect.get_width() : spriteRect.get_height();
            // Inside the left or bottom border, where the point is already measured from the edge
            // it shares with the sprite.
            if (l[i] <= a[i])
                continue;
            if (rectSize - l[i] <= a[i + 2])
            {
                // Inside the right or top border the distance from the far edge is what counts.
                // With a rect of 100 and a sprite of 40, a point at 95 becomes 35, still 5 from
                // the end.
                l[i] -= rectSize - spriteSize;
                continue;
            }
            if (m_Type == Type::Sliced)
            {
                // The centre is stretched, so the relative position carries over. With borders of
                // 10, 50 in a rect of 100 is halfway, which is 20 in a sprite of 40.
                float lerp = Mathf::InverseLerp(a[i], rectSize - a[i + 2], l[i]);
                l[i] = Mathf::Lerp(b[i], spriteSize - b[i + 2], lerp);
            }
            else
            {
                // The centre is repeated, so the point is wrapped into one tile. With the same
                // sizes 55 becomes 45, wraps at 20 to 5, and ends at 15 once the border is added
                // back.
                l[i] -= a[i];
                l[i] = Mathf::Repeat(l[i], spriteSize - b[i] - b[i + 2]);
                l[i] += b[i];
            }
        }
        return local;
    }

    // A sprite without a texture belongs to an atlas that is not there yet. Such an image is put
    // on the waiting list, to be redrawn by RebuildImage.
    void Image::TrackSprite()
    {
        Ref<Sprite> active = get_activeSprite();
        if (active && !active->get_texture())
        {
            TrackImage(this);
            m_Tracked = true;
        }
    }

    void Image::TrackImage(Ref<Image> g)
    {
        EnsureScratch();
        // The atlas event is subscribed to once for the whole class, when the first image has to
        // wait; the static handler then serves every image on the list.
        if (!s_Initialized)
        {
            Z2I::SpriteAtlasManager::add_atlasRegistered(
                xk::MakeDelegate<Z2I::SpriteAtlasManager::AtlasCallback>(&Image::RebuildImage));
            s_Initialized = true;
        }
        m_TrackedTexturelessImages->Add(g);
    }

    // Compares references, not engine equality, so exactly this image is taken out. An image that
    // RebuildImage has already removed is not found, and nothing happens.
    void Image::UnTrackImage(Ref<Image> g)
    {
        EnsureScratch();
        for (int32_t i = 0; i < m_TrackedTexturelessImages->get_Count(); ++i)
            if (xk::ReferenceEquals(m_TrackedTexturelessImages->get_Item(i), g))
            {
                m_TrackedTexturelessImages->RemoveAt(i);
                return;
            }
    }

    void Image::RebuildImage(Ref<Z2I::SpriteAtlas> spriteAtlas)
    {
        EnsureScratch();
        // Runs backwards because RemoveAt moves the later entries down; going forwards would skip
        // the one after each removal.
        for (int32_t i = m_TrackedTexturelessImages->get_Count() - 1; i >= 0; --i)
        {
            Ref<Image> g = m_TrackedTexturelessImages->get_Item(i);
            // Images waiting for a different atlas stay on the list for a later call.
            if (spriteAtlas->CanBindTo(g->get_activeSprite()))
            {
                g->SetAllDirty();
                m_TrackedTexturelessImages->RemoveAt(i);
            }
        }
    }

    void Image::OnEnable()
    {
        MaskableGraphic::OnEnable();
        // OnDisable takes the image off the waiting list, so a sprite still without its texture
        // has to be entered again here.
        TrackSprite();
    }

    void Image::OnDisable()
    {
        MaskableGraphic::OnDisable();
        // m_Tracked says that the image was entered at some time, not that it is still waiting. It
        // spares the search for images that never were.
        if (m_Tracked)
            UnTrackImage(this);
    }

    void Image::OnRectTransformDimensionsChange()
    {
        Graphic::OnRectTransformDimensionsChange();
        // A skip noted by set_sprite applied to that swap alone. After a size change layout and
        // material must be brought up to date again, so both flags are withdrawn.
        m_SkipLayoutUpdate = false;
        m_SkipMaterialUpdate = false;
    }

    void Image::OnTransformParentChanged()
    {
        MaskableGraphic::OnTransformParentChanged();
        // A new parent can bring another layout and another canvas, so what an earlier sprite swap
        // allowed to be skipped no longer holds.
        m_SkipLayoutUpdate = false;
        m_SkipMaterialUpdate = false;
    }

    void Image::OnCanvasHierarchyChanged()
    {
        MaskableGraphic::OnCanvasHierarchyChanged();
        Ref<Canvas> c = get_canvas();
        if (!c)
            m_CachedReferencePixelsPerUnit = 100.0f;
        else if (c->get_referencePixelsPerUnit() != m_CachedReferencePixelsPerUnit)
        {
            m_CachedReferencePixelsPerUnit = c->get_referencePixelsPerUnit();
            // Sliced and tiled meshes measure borders and tiles by this reference, so a change
            // from 100 to 50 doubles their ratio and halves those lengths. Simple and filled
            // meshes stretch to the rect and do not use it.
            if (m_Type == Type::Sliced || m_Type == Type::Tiled)
            {
                SetVerticesDirty();
                SetLayoutDirty();
            }
        }
    }
} // namespace KolviEngine::UI
