/*
 * Turns changes to a UI element into rebuilds of the mesh, material and texture that its canvas
 * renderer draws. Setters and engine callbacks mark layout, vertices or material dirty; the last
 * two marks queue the element with CanvasUpdateRegistry, and Rebuild later does the work and
 * clears them in the PreRender phase. The element is also listed in GraphicRegistry under its
 * canvas, so the enable, disable, reparent and hierarchy callbacks keep the cached canvas and that
 * listing in step. The vertex helper and worker mesh are static, so their contents serve one
 * graphic at a time.
 */
#include "ui/Graphic.h"

#include "KolviEngine/CanvasGroup.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/ICanvasRaycastFilter.h"
#include "KolviEngine/RectTransformUtility.h"
#include "ui/ClassTables.h"
#include "ui/GraphicRegistry.h"
#include "ui/LayoutRebuilder.h"
#include "ui/ListPool.h"
#include "ui/SetPropertyUtility.h"

using KolviEngine::UI::Graphic;

// clang-format off
XK_BEGIN_CLASS(Graphic, "KolviEngine.UI.dll", "KolviEngine.UI", "Graphic", xk::TA_Public | xk::TA_Abstract)
    XK_CLASS_ATTRS(KOLVI_UI_SINGLE, XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviEngine::RectTransform>(), xk::TypeOf<KolviEngine::CanvasRenderer>()))
    XK_IMPLEMENTS(KolviEngine::UI::ICanvasElement)
    XK_FIELD(m_Material, xk::FA_Family, KOLVI_UI_FORMERLY(u"m_Mat"_s))
    XK_FIELD(m_Color, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_SkipLayoutUpdate, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_SkipMaterialUpdate, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_RaycastTarget, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_RectTransform, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_CanvasRenderer, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Canvas, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_VertsDirty, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_MaterialDirty, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_OnDirtyLayoutCallback, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_OnDirtyVertsCallback, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_OnDirtyMaterialCallback, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_CachedMesh, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_ColorTweenRunner, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(useLegacyMeshGeneration_, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(s_DefaultUI, xk::FA_Family)
    XK_STATIC_FIELD(s_WhiteTexture, xk::FA_Family)
    XK_STATIC_FIELD(s_Mesh, xk::FA_Family)
    XK_STATIC_FIELD(s_VertexHelper, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_defaultGraphicMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_color, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_color, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_raycastTarget, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_raycastTarget, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_depth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rectTransform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_canvas, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_canvasRenderer, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultMaterial, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_material, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_material, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_materialForRendering, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_mainTexture, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(SetAllDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetVerticesDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetMaterialDirty, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(RegisterDirtyLayoutCallback, xk::MA_Public)
    XK_METHOD(UnregisterDirtyLayoutCallback, xk::MA_Public)
    XK_METHOD(RegisterDirtyVerticesCallback, xk::MA_Public)
    XK_METHOD(UnregisterDirtyVerticesCallback, xk::MA_Public)
    XK_METHOD(RegisterDirtyMaterialCallback, xk::MA_Public)
    XK_METHOD(UnregisterDirtyMaterialCallback, xk::MA_Public)
    XK_METHOD(OnCullingChanged, xk::MA_Public | xk::MA_Virtual)
    KOLVI_UI_CANVAS_ELEMENT_METHODS
    XK_METHOD(UpdateMaterial, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(UpdateGeometry, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnFillVBO, xk::MA_Family | xk::MA_Virtual, KOLVI_UI_OBSOLETE(u"Use OnPopulateMesh instead."_s))
    XK_METHOD_SIG(OnPopulateMesh, void(Ref<KolviEngine::Mesh>), xk::MA_Family | xk::MA_Virtual, KOLVI_UI_OBSOLETE(u"Use OnPopulateMesh(VertexHelper vh) instead."_s))
    XK_METHOD_SIG(OnPopulateMesh, void(Ref<KolviEngine::UI::VertexHelper>), xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SetNativeSize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Raycast, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PixelAdjustPoint, xk::MA_Public)
    XK_METHOD(GetPixelAdjustedRect, xk::MA_Public)
    XK_METHOD_SIG(CrossFadeColor, void(KolviEngine::Color, float, bool, bool), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(CrossFadeColor, void(KolviEngine::Color, float, bool, bool, bool), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CrossFadeAlpha, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_workerMesh, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnBeforeTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDestroy, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnCanvasHierarchyChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SetCanvasRendererColor, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    using CoroutineTween::ColorTween;
    using CoroutineTween::TweenRunner;

    // The runner is created once and bound to this object, since CrossFadeColor uses it without a
    // null test. The legacy mesh path is the starting choice, and UpdateGeometry reads the flag at
    // each rebuild.
    void Graphic::ctor()
    {
        UIBehaviour::ctor();
        if (!m_ColorTweenRunner.raw())
            m_ColorTweenRunner = xk::New<TweenRunner<ColorTween>>();
        m_ColorTweenRunner->Init(this);
        useLegacyMeshGeneration_ = true;
    }

    Ref<Material> Graphic::get_defaultGraphicMaterial()
    {
        if (!s_DefaultUI)
            s_DefaultUI = Canvas::GetDefaultCanvasMaterial();
        return s_DefaultUI;
    }

    // Only vertices are marked: OnPopulateMesh writes the color into each vertex, so neither the
    // material nor the layout depends on it. Nothing is queued unless SetColor reports a change.
    void Graphic::set_color(Color value)
    {
        if (SetPropertyUtility::SetColor(m_Color, value))
            SetVerticesDirty();
    }

    Ref<RectTransform> Graphic::get_rectTransform()
    {
        // A plain reference test: the cache is never cleared.
        if (!m_RectTransform.raw())
            m_RectTransform = GetComponent<RectTransform>();
        return m_RectTransform;
    }

    // Resolves the canvas lazily after a callback has cleared the cache. The result can still be
    // null when the element has no canvas above it, and the pixel adjustment code allows for that.
    Ref<Canvas> Graphic::get_canvas()
    {
        if (!m_Canvas)
            CacheCanvas();
        return m_Canvas;
    }

    Ref<CanvasRenderer> Graphic::get_canvasRenderer()
    {
        if (!m_CanvasRenderer.raw())
            m_CanvasRenderer = GetComponent<CanvasRenderer>();
        return m_CanvasRenderer;
    }

    // Takes the first canvas in the list that is active and enabled, and forgets the cached one
    // when the list is empty. The list is borrowed from a pool and must go back on every path,
    // which is why the loop breaks instead of returning.
    void Graphic::CacheCanvas()
    {
        Ref<xk::List<Ref<Canvas>>> list = ListPool<Ref<Canvas>>::Get();
        get_gameObject()->GetComponentsInParent<Canvas>(false, list);
        if (list->get_Count() > 0)
        {
            for (int32_t i = 0; i < list->get_Count(); ++i)
                if (list->get_Item(i)->get_isActiveAndEnabled())
                {
                    m_Canvas = list->get_Item(i);
                    break;
                }
        }
        else
            m_Canvas = nullptr;
        ListPool<Ref<Canvas>>::Release(list);
    }

    Ref<Material> Graphic::get_material()
    {
        return m_Material ? m_Material : get_defaultMaterial();
    }

    void Graphic::set_material(Ref<Material> value)
    {
        if (KolviEngine::Object::op_Equality(m_Material, value))
            return;
        m_Material = value;
        SetMaterialDirty();
    }

    // Passes the material through the modifiers in component order, each receiving the previous
    // one's result: with modifiers A then B the renderer gets B(A(material)). The cast needs no
    // null test because the list was requested by that same interface. The stored material is not
    // replaced.
    Ref<Material> Graphic::get_materialForRendering()
    {
        Ref<xk::List<Ref<Component>>> components = ListPool<Ref<Component>>::Get();
        GetComponents(xk::TypeOf<IMaterialModifier>(), components);
        Ref<Material> currentMat = get_material();
        for (int32_t i = 0; i < components->get_Count(); ++i)
            currentMat =
                dynamic_cast<IMaterialModifier*>(components->get_Item(i).get())->GetModifiedMaterial(currentMat);
        ListPool<Ref<Component>>::Release(components);
        return currentMat;
    }

    // Each skip flag is good for one call: it suppresses its own mark once and is then reset, so
    // the next call marks everything again. Vertices have no such flag and are marked every time.
    void Graphic::SetAllDirty()
    {
        if (m_SkipLayoutUpdate)
            m_SkipLayoutUpdate = false;
        else
            SetLayoutDirty();
        if (m_SkipMaterialUpdate)
            m_SkipMaterialUpdate = false;
        else
            SetMaterialDirty();
        SetVerticesDirty();
    }

    // Layout has no dirty flag here; the request goes straight to LayoutRebuilder, and listeners
    // are told after it has been made. An inactive element does nothing, callbacks included.
    void Graphic::SetLayoutDirty()
    {
        if (!IsActive())
            return;
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
        if (m_OnDirtyLayoutCallback.raw())
            m_OnDirtyLayoutCallback->Invoke();
    }

    // The flag records what to redo and the registration makes sure Rebuild is reached; either one
    // alone would leave the old mesh in place. Requests made while inactive are dropped, not
    // remembered, which works because OnEnable marks everything again.
    void Graphic::SetVerticesDirty()
    {
        if (!IsActive())
            return;
        m_VertsDirty = true;
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
        if (m_OnDirtyVertsCallback.raw())
            m_OnDirtyVertsCallback->Invoke();
    }

    // Queues the same element as SetVerticesDirty, but with a separate flag, so a material change
    // alone does not regenerate the mesh.
    void Graphic::SetMaterialDirty()
    {
        if (!IsActive())
            return;
        m_MaterialDirty = true;
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
        if (m_OnDirtyMaterialCallback.raw())
            m_OnDirtyMaterialCallback->Invoke();
    }

    namespace
    {
        // Delegates are immutable, so the combined one has to be stored back in the field.
        // Combining with a null field gives the action itself, so the first registration needs no
        // special case.
        void Combine(Ref<Events::KolviAction>& field, Ref<Events::KolviAction> action)
        {
            field = xk::Cast<Events::KolviAction>(System::Delegate::Combine(field, action));
        }
        // Removing the last action gives null, which is why the dirty setters test the field
        // before invoking it.
        void Remove(Ref<Events::KolviAction>& field, Ref<Events::KolviAction> action)
        {
            field = xk::Cast<Events::KolviAction>(System::Delegate::Remove(field, action));
        }
    } // namespace

    void Graphic::RegisterDirtyLayoutCallback(Ref<Events::KolviAction> action)
    {
        Combine(m_OnDirtyLayoutCallback, action);
    }
    void Graphic::UnregisterDirtyLayoutCallback(Ref<Events::KolviAction> action)
    {
        Remove(m_OnDirtyLayoutCallback, action);
    }
    void Graphic::RegisterDirtyVerticesCallback(Ref<Events::KolviAction> action)
    {
        Combine(m_OnDirtyVertsCallback, action);
    }
    void Graphic::UnregisterDirtyVerticesCallback(Ref<Events::KolviAction> action)
    {
        Remove(m_OnDirtyVertsCallback, action);
    }
    void Graphic::RegisterDirtyMaterialCallback(Ref<Events::KolviAction> action)
    {
        Combine(m_OnDirtyMaterialCallback, action);
    }
    void Graphic::UnregisterDirtyMaterialCallback(Ref<Events::KolviAction> action)
    {
        Remove(m_OnDirtyMaterialCallback, action);
    }

    // The early exit looks at the game object alone; the setters below then apply their own
    // IsActive test.
    void Graphic::OnRectTransformDimensionsChange()
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        // A size change that comes from layout itself needs no second layout.
        if (CanvasUpdateRegistry::IsRebuildingLayout())
            SetVerticesDirty();
        else
        {
            SetVerticesDirty();
            SetLayoutDirty();
        }
    }

    // Runs while the old parent is still in place, so the listing is removed from the old canvas
    // and the old surroundings are laid out again without this element. After the move get_canvas
    // could give a different canvas.
    void Graphic::OnBeforeTransformParentChanged()
    {
        GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    }

    // The cache is cleared before the active test, so that an inactive element does not hold on to
    // the canvas it was moved away from; get_canvas looks it up again when asked. An active one is
    // listed under its new canvas and fully marked, as the move may change size, pixel adjustment
    // and modifiers.
    void Graphic::OnTransformParentChanged()
    {
        UIBehaviour::OnTransformParentChanged();
        m_Canvas = nullptr;
        if (!IsActive())
            return;
        CacheCanvas();
        GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
        SetAllDirty();
    }

    // The canvas is looked up afresh before registering, because the hierarchy may have changed
    // while the element was disabled. Marking everything also makes up for changes whose marks
    // were dropped in that time.
    void Graphic::OnEnable()
    {
        UIBehaviour::OnEnable();
        CacheCanvas();
        GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
        if (!s_WhiteTexture)
            s_WhiteTexture = Texture2D::get_whiteTexture();
        SetAllDirty();
    }

    // Undoes both registrations and clears the renderer so that the last mesh does not stay on
    // screen. Layout is requested from LayoutRebuilder directly, since SetLayoutDirty would do
    // nothing for an element that is no longer active.
    void Graphic::OnDisable()
    {
        GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
        if (get_canvasRenderer())
            get_canvasRenderer()->Clear();
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
        UIBehaviour::OnDisable();
    }

    // Destroys only the mesh held by this instance. The worker mesh is static and used by other
    // graphics, so it must not be destroyed here.
    void Graphic::OnDestroy()
    {
        if (m_CachedMesh)
            KolviEngine::Object::Destroy(m_CachedMesh);
        m_CachedMesh = nullptr;
        UIBehaviour::OnDestroy();
    }

    // The previous canvas is kept in a local because the listing has to be removed from that one,
    // while CacheCanvas overwrites the field. If the lookup gives the same canvas, the listing is
    // left as it is.
    void Graphic::OnCanvasHierarchyChanged()
    {
        Ref<Canvas> currentCanvas = m_Canvas;
        m_Canvas = nullptr;
        if (!IsActive())
            return;
        CacheCanvas();
        if (!KolviEngine::Object::op_Equality(currentCanvas, m_Canvas))
        {
            GraphicRegistry::UnregisterGraphicForCanvas(currentCanvas, this);
            if (IsActive())
                GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
        }
    }

    // Animation writes fields without going through the setters, so no mark was made and
    // everything has to be marked here.
    void Graphic::OnDidApplyAnimationProperties()
    {
        SetAllDirty();
    }

    // Rebuild leaves without clearing the flags while the renderer is culled. Once it is visible
    // again the element must be queued anew, or the postponed changes would wait for some
    // unrelated mark.
    void Graphic::OnCullingChanged()
    {
        if (!get_canvasRenderer()->get_cull() && (m_VertsDirty || m_MaterialDirty))
            CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    }

    // Work is done in the PreRender phase only; calls for other phases return. Each flag is
    // cleared after its update, and the early returns leave both set so that the work is
    // postponed, not lost.
    void Graphic::Rebuild(CanvasUpdate update)
    {
        Ref<CanvasRenderer> renderer = get_canvasRenderer();
        if (!renderer || renderer->get_cull())
            return;
        if (update != CanvasUpdate::PreRender)
            return;
        if (m_VertsDirty)
        {
            UpdateGeometry();
            m_VertsDirty = false;
        }
        if (m_MaterialDirty)
        {
            UpdateMaterial();
            m_MaterialDirty = false;
        }
    }

    void Graphic::UpdateMaterial()
    {
        if (!IsActive())
            return;
        Ref<CanvasRenderer> renderer = get_canvasRenderer();
        // The count is set first so that slot 0 exists when the material is assigned to it.
        renderer->set_materialCount(1);
        renderer->SetMaterial(get_materialForRendering(), 0);
        renderer->SetTexture(get_mainTexture());
    }

    void Graphic::UpdateGeometry()
    {
        if (useLegacyMeshGeneration_)
            DoLegacyMeshGeneration();
        else
            DoMeshGeneration();
    }

    // Shared by all graphics that use either path below, so a user must clear it before adding
    // vertices and must not expect its contents to survive another graphic's rebuild.
    Ref<VertexHelper> Graphic::SharedVertexHelper()
    {
        if (!s_VertexHelper.raw())
            s_VertexHelper = xk::New<VertexHelper>();
        return s_VertexHelper;
    }

    // Created at first use and then refilled by one graphic after another; each must give it to
    // its renderer before the next rebuild overwrites it.
    Ref<Mesh> Graphic::get_workerMesh()
    {
        if (!s_Mesh)
        {
            s_Mesh = xk::New<Mesh>();
            s_Mesh->set_name(u"Shared UI Mesh"_s);
            s_Mesh->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
        }
        return s_Mesh;
    }

    // Fills the shared helper, lets the modifiers edit the vertices there, and only then writes
    // the mesh, so modifiers work on the helper and the mesh is filled once. Modifiers run even
    // when the helper was just cleared, so they must cope with zero vertices.
    void Graphic::DoMeshGeneration()
    {
        Ref<VertexHelper> vh = SharedVertexHelper();
        Ref<RectTransform> rt = get_rectTransform();
        // The explicit rt test below keeps an element without a rectangle on the clearing branch,
        // whatever the substitute Rect holds. A size of exactly zero passes the test and is
        // populated.
        Rect r = rt ? rt->get_rect() : Rect();
        // A graphic with a negative size draws nothing.
        if (rt && r.get_width() >= 0 && r.get_height() >= 0)
            OnPopulateMesh(vh);
        else
            vh->Clear();

        Ref<xk::List<Ref<Component>>> components = ListPool<Ref<Component>>::Get();
        GetComponents(xk::TypeOf<IMeshModifier>(), components);
        for (int32_t i = 0; i < components->get_Count(); ++i)
            dynamic_cast<IMeshModifier*>(components->get_Item(i).get())->ModifyMesh(vh);
        ListPool<Ref<Component>>::Release(components);

        vh->FillMesh(get_workerMesh());
        get_canvasRenderer()->SetMesh(get_workerMesh());
    }

    // Differs from DoMeshGeneration in that the mesh is filled before the modifiers run, and they
    // receive the mesh itself through the other ModifyMesh overload.
    void Graphic::DoLegacyMeshGeneration()
    {
        Ref<RectTransform> rt = get_rectTransform();
        Rect r = rt ? rt->get_rect() : Rect();
        if (rt && r.get_width() >= 0 && r.get_height() >= 0)
            OnPopulateMesh(get_workerMesh());
        else
            get_workerMesh()->Clear();

        Ref<xk::List<Ref<Component>>> components = ListPool<Ref<Component>>::Get();
        GetComponents(xk::TypeOf<IMeshModifier>(), components);
        for (int32_t i = 0; i < components->get_Count(); ++i)
            dynamic_cast<IMeshModifier*>(components->get_Item(i).get())->ModifyMesh(get_workerMesh());
        ListPool<Ref<Component>>::Release(components);
        get_canvasRenderer()->SetMesh(get_workerMesh());
    }

    // Joins the legacy path to the vertex helper overload, so a subclass that overrides only the
    // helper version is drawn on both paths.
    void Graphic::OnPopulateMesh(Ref<Mesh> m)
    {
        OnPopulateMesh(SharedVertexHelper());
        SharedVertexHelper()->FillMesh(m);
    }

    void Graphic::OnPopulateMesh(Ref<VertexHelper> vh)
    {
        Rect r = GetPixelAdjustedRect();
        // Holds left, bottom, right and top. A rectangle at (-50, -10) of size 100 by 20 gives
        // (-50, -10, 50, 10), and its corners are added as (-50, -10), (-50, 10), (50, 10) and
        // (50, -10).
        Vector4 v(r.get_x(), r.get_y(), r.get_x() + r.get_width(), r.get_y() + r.get_height());
        Color32 color32(get_color());
        // The helper still holds the previous graphic's vertices. Without clearing, indices 0 to 3
        // below would point at those instead of the new corners.
        vh->Clear();
        vh->AddVert(Vector3(v.x, v.y), color32, Vector2(0, 0));
        vh->AddVert(Vector3(v.x, v.w), color32, Vector2(0, 1));
        vh->AddVert(Vector3(v.z, v.w), color32, Vector2(1, 1));
        vh->AddVert(Vector3(v.z, v.y), color32, Vector2(1, 0));
        // The two triangles share the diagonal between corners 0 and 2 and run round the quad in
        // the same direction, so both face the same way.
        vh->AddTriangle(0, 1, 2);
        vh->AddTriangle(2, 3, 0);
    }

    namespace
    {
        // Adjustment applies only with a canvas that is not in world space, has a nonzero scale
        // and asks for it. A null canvas gives false, so callers may pass get_canvas unchecked.
        bool PixelPerfect(const Ref<Canvas>& canvas)
        {
            return canvas && canvas->get_renderMode() != RenderMode::WorldSpace && canvas->get_scaleFactor() != 0.0f &&
                   canvas->get_pixelPerfect();
        }
    } // namespace

    Vector2 Graphic::PixelAdjustPoint(Vector2 point)
    {
        Ref<Canvas> c = get_canvas();
        if (!PixelPerfect(c))
            return point;
        return RectTransformUtility::PixelAdjustPoint(point, get_transform(), c);
    }

    // Without pixel adjustment the plain local rectangle is returned, so OnPopulateMesh can use
    // the result in either case.
    Rect Graphic::GetPixelAdjustedRect()
    {
        Ref<Canvas> c = get_canvas();
        if (!PixelPerfect(c))
            return get_rectTransform()->get_rect();
        return RectTransformUtility::PixelAdjustRect(get_rectTransform(), c);
    }

    // Walks from this element up through its parents and asks each raycast filter on the way; one
    // refusal rejects the point, and reaching the end accepts it. The pooled list is reused at
    // every level and released on both exits inside the walk's scope.
    bool Graphic::Raycast(Vector2 sp, Ref<Camera> eventCamera)
    {
        if (!get_isActiveAndEnabled())
            return false;
        Ref<Transform> t = get_transform();
        Ref<xk::List<Ref<Component>>> components = ListPool<Ref<Component>>::Get();
        bool ignoreParentGroups = false;
        bool continueTraversal = true;
        while (t)
        {
            t->GetComponents<Component>(components);
            for (int32_t i = 0; i < components->get_Count(); ++i)
            {
                Ref<Component> c = components->get_Item(i);
                // Does not stop at once: the remaining components on this transform are still
                // asked, and the walk ends before moving to the parent.
                if (Ref<Canvas> canvas = xk::As<Canvas>(c); canvas && canvas->get_overrideSorting())
                    continueTraversal = false;
                ICanvasRaycastFilter* filter = dynamic_cast<ICanvasRaycastFilter*>(c.get());
                if (filter == nullptr)
                    continue;
                bool raycastValid = true;
                if (Ref<CanvasGroup> group = xk::As<CanvasGroup>(c); group.raw())
                {
                    // A group that ignores its parents is still asked itself, but groups met after
                    // it are not. With group A here, group B with the flag on the parent and group
                    // C above that, A and B decide and C is passed over; a filter on C's object
                    // that is not a group is still asked.
                    if (!ignoreParentGroups && group->get_ignoreParentGroups())
                    {
                        ignoreParentGroups = true;
                        raycastValid = filter->IsRaycastLocationValid(sp, eventCamera);
                    }
                    else if (!ignoreParentGroups)
                        raycastValid = filter->IsRaycastLocationValid(sp, eventCamera);
                }
                else
                    raycastValid = filter->IsRaycastLocationValid(sp, eventCamera);
                if (!raycastValid)
                {
                    ListPool<Ref<Component>>::Release(components);
                    return false;
                }
            }
            t = continueTraversal ? t->get_parent() : nullptr;
        }
        ListPool<Ref<Component>>::Release(components);
        return true;
    }

    void Graphic::CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
    {
        CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha, true);
    }

    // Fades from the color the renderer shows now, not from m_Color, so a fade begun during
    // another continues from the current state. The tween reports to the renderer's color and
    // leaves the serialized color alone, so no vertices are marked.
    void Graphic::CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
    {
        Ref<CanvasRenderer> renderer = get_canvasRenderer();
        if (!renderer || (!useRGB && !useAlpha))
            return;
        Color currentColor = renderer->GetColor();
        if (currentColor.r == targetColor.r && currentColor.g == targetColor.g && currentColor.b == targetColor.b &&
            currentColor.a == targetColor.a)
        {
            // The target is already showing, so a fade still running has to be stopped or it would
            // carry the color away again.
            m_ColorTweenRunner->StopTween();
            return;
        }
        // Neither channel group being chosen was ruled out above, so the last case means alpha
        // alone.
        ColorTween::ColorTweenMode mode = useRGB && useAlpha ? ColorTween::ColorTweenMode::All
                                          : useRGB           ? ColorTween::ColorTweenMode::RGB
                                                             : ColorTween::ColorTweenMode::Alpha;
        ColorTween colorTween;
        colorTween.set_duration(duration);
        colorTween.set_startColor(currentColor);
        colorTween.set_targetColor(targetColor);
        colorTween.AddOnChangedCallback(
            xk::MakeDelegate<Events::KolviAction1<Color>>(this, &Graphic::SetCanvasRendererColor));
        colorTween.set_ignoreTimeScale(ignoreTimeScale);
        colorTween.set_tweenMode(mode);
        m_ColorTweenRunner->StartTween(colorTween);
    }

    // The zeros for red, green and blue are fillers: with useRGB false the mode is Alpha. A call
    // with alpha 0.5 passes (0, 0, 0, 0.5) as the target and fades only the transparency.
    void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale)
    {
        CrossFadeColor(Color(0.0f, 0.0f, 0.0f, alpha), duration, ignoreTimeScale, true, false);
    }
} // namespace KolviEngine::UI
