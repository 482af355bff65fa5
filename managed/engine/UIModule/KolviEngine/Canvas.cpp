#include "KolviEngine/Canvas.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/threading.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::RenderMode, "KolviEngine.UIModule.dll", "KolviEngine", "RenderMode", xk::TA_Public)
    XK_ENUM_VALUE(ScreenSpaceOverlay) XK_ENUM_VALUE(ScreenSpaceCamera) XK_ENUM_VALUE(WorldSpace)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::AdditionalCanvasShaderChannels, "KolviEngine.UIModule.dll", "KolviEngine", "AdditionalCanvasShaderChannels", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(TexCoord1) XK_ENUM_VALUE(TexCoord2) XK_ENUM_VALUE(TexCoord3) XK_ENUM_VALUE(Normal) XK_ENUM_VALUE(Tangent)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Canvas::WillRenderCanvases, "KolviEngine.UIModule.dll", "", "WillRenderCanvases", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Canvas)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Canvas, "KolviEngine.UIModule.dll", "KolviEngine", "Canvas", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(willRenderCanvases, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_renderMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_renderMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isRootCanvas, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_scaleFactor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_scaleFactor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_referencePixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_referencePixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pixelPerfect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_planeDistance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_renderOrder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_overrideSorting, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_overrideSorting, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sortingOrder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sortingOrder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_targetDisplay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sortingLayerID, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sortingLayerID, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_additionalShaderChannels, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_additionalShaderChannels, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rootCanvas, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_worldCamera, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_worldCamera, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(GetDefaultCanvasMaterial, Ref<KolviEngine::Material>(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetETC1SupportedCanvasMaterial, Ref<KolviEngine::Material>(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(add_willRenderCanvases, void(Ref<KolviEngine::Canvas::WillRenderCanvases>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(remove_willRenderCanvases, void(Ref<KolviEngine::Canvas::WillRenderCanvases>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(SendWillRenderCanvases, void(), xk::MA_Private)
    XK_STATIC_METHOD_SIG(UpdateCanvasesNow, void(), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_renderMode, "KolviEngine.Canvas::get_renderMode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_renderMode, "KolviEngine.Canvas::set_renderMode(KolviEngine.RenderMode)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_isRootCanvas, "KolviEngine.Canvas::get_isRootCanvas()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_scaleFactor, "KolviEngine.Canvas::get_scaleFactor()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_scaleFactor, "KolviEngine.Canvas::set_scaleFactor(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_referencePixelsPerUnit, "KolviEngine.Canvas::get_referencePixelsPerUnit()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_referencePixelsPerUnit, "KolviEngine.Canvas::set_referencePixelsPerUnit(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_pixelPerfect, "KolviEngine.Canvas::get_pixelPerfect()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_planeDistance, "KolviEngine.Canvas::set_planeDistance(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_renderOrder, "KolviEngine.Canvas::get_renderOrder()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_overrideSorting, "KolviEngine.Canvas::get_overrideSorting()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_overrideSorting, "KolviEngine.Canvas::set_overrideSorting(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_sortingOrder, "KolviEngine.Canvas::get_sortingOrder()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_sortingOrder, "KolviEngine.Canvas::set_sortingOrder(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_targetDisplay, "KolviEngine.Canvas::get_targetDisplay()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_sortingLayerID, "KolviEngine.Canvas::get_sortingLayerID()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_sortingLayerID, "KolviEngine.Canvas::set_sortingLayerID(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_additionalShaderChannels, "KolviEngine.Canvas::get_additionalShaderChannels()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_additionalShaderChannels, "KolviEngine.Canvas::set_additionalShaderChannels(KolviEngine.AdditionalCanvasShaderChannels)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_rootCanvas, "KolviEngine.Canvas::get_rootCanvas()", Ref<KolviEngine::Canvas>(Ref<Self>))
    XK_INTERNAL_CALL(get_worldCamera, "KolviEngine.Canvas::get_worldCamera()", Ref<KolviEngine::Camera>(Ref<Self>))
    XK_INTERNAL_CALL(set_worldCamera, "KolviEngine.Canvas::set_worldCamera(KolviEngine.Camera)", void(Ref<Self>, Ref<KolviEngine::Camera>))
    XK_INTERNAL_CALL(GetDefaultCanvasMaterial, "KolviEngine.Canvas::GetDefaultCanvasMaterial()", Ref<KolviEngine::Material>())
    XK_INTERNAL_CALL(GetETC1SupportedCanvasMaterial, "KolviEngine.Canvas::GetETC1SupportedCanvasMaterial()", Ref<KolviEngine::Material>())
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    RenderMode Canvas::get_renderMode()
    {
        return RenderMode(XK_CALL(get_renderMode)(this));
    }
    void Canvas::set_renderMode(RenderMode value)
    {
        XK_CALL(set_renderMode)(this, int32_t(value));
    }
    bool Canvas::get_isRootCanvas()
    {
        return XK_CALL(get_isRootCanvas)(this) != 0;
    }
    float Canvas::get_scaleFactor()
    {
        return XK_CALL(get_scaleFactor)(this);
    }
    void Canvas::set_scaleFactor(float value)
    {
        XK_CALL(set_scaleFactor)(this, value);
    }
    float Canvas::get_referencePixelsPerUnit()
    {
        return XK_CALL(get_referencePixelsPerUnit)(this);
    }
    void Canvas::set_referencePixelsPerUnit(float value)
    {
        XK_CALL(set_referencePixelsPerUnit)(this, value);
    }
    bool Canvas::get_pixelPerfect()
    {
        return XK_CALL(get_pixelPerfect)(this) != 0;
    }
    void Canvas::set_planeDistance(float value)
    {
        XK_CALL(set_planeDistance)(this, value);
    }
    int32_t Canvas::get_renderOrder()
    {
        return XK_CALL(get_renderOrder)(this);
    }
    bool Canvas::get_overrideSorting()
    {
        return XK_CALL(get_overrideSorting)(this) != 0;
    }
    void Canvas::set_overrideSorting(bool value)
    {
        XK_CALL(set_overrideSorting)(this, value ? 1 : 0);
    }
    int32_t Canvas::get_sortingOrder()
    {
        return XK_CALL(get_sortingOrder)(this);
    }
    void Canvas::set_sortingOrder(int32_t value)
    {
        XK_CALL(set_sortingOrder)(this, value);
    }
    int32_t Canvas::get_targetDisplay()
    {
        return XK_CALL(get_targetDisplay)(this);
    }
    int32_t Canvas::get_sortingLayerID()
    {
        return XK_CALL(get_sortingLayerID)(this);
    }
    void Canvas::set_sortingLayerID(int32_t value)
    {
        XK_CALL(set_sortingLayerID)(this, value);
    }
    AdditionalCanvasShaderChannels Canvas::get_additionalShaderChannels()
    {
        return AdditionalCanvasShaderChannels(XK_CALL(get_additionalShaderChannels)(this));
    }
    void Canvas::set_additionalShaderChannels(AdditionalCanvasShaderChannels value)
    {
        XK_CALL(set_additionalShaderChannels)(this, int32_t(value));
    }
    Ref<Canvas> Canvas::get_rootCanvas()
    {
        return XK_CALL(get_rootCanvas)(this);
    }
    Ref<Camera> Canvas::get_worldCamera()
    {
        return XK_CALL(get_worldCamera)(this);
    }
    void Canvas::set_worldCamera(Ref<Camera> value)
    {
        XK_CALL(set_worldCamera)(this, value);
    }
    Ref<Material> Canvas::GetDefaultCanvasMaterial()
    {
        return XK_CALL(GetDefaultCanvasMaterial)();
    }
    Ref<Material> Canvas::GetETC1SupportedCanvasMaterial()
    {
        return XK_CALL(GetETC1SupportedCanvasMaterial)();
    }

    namespace
    {
        // Combine or remove against the value read; store only when the field still holds
        // it, else retry, so racing subscriptions are not lost.
        void ChangeWillRender(Ref<Canvas::WillRenderCanvases> handler, bool add)
        {
            using System::Threading::Interlocked;
            for (;;)
            {
                Ref<Canvas::WillRenderCanvases> read = Canvas::willRenderCanvases;
                Ref<System::Delegate> changed =
                    add ? System::Delegate::Combine(read, handler) : System::Delegate::Remove(read, handler);
                Ref<Canvas::WillRenderCanvases> typed = xk::Cast<Canvas::WillRenderCanvases>(changed);
                if (Interlocked::CompareExchange(Canvas::willRenderCanvases, typed, read).raw() == read.raw())
                    return;
            }
        }
    } // namespace

    void Canvas::add_willRenderCanvases(Ref<WillRenderCanvases> handler)
    {
        ChangeWillRender(handler, true);
    }
    void Canvas::remove_willRenderCanvases(Ref<WillRenderCanvases> handler)
    {
        ChangeWillRender(handler, false);
    }
    void Canvas::SendWillRenderCanvases()
    {
        Ref<WillRenderCanvases> handler = willRenderCanvases;
        if (handler)
            handler->Invoke();
    }
    void Canvas::UpdateCanvasesNow()
    {
        SendWillRenderCanvases();
    }
} // namespace KolviEngine
