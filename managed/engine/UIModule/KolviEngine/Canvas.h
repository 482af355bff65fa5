#pragma once
// KolviEngine.Canvas (image "KolviEngine.UIModule.dll"): the managed face of a UI canvas.
// Its settings wrap internal calls of the native canvas; the static event willRenderCanvases
// is raised by SendWillRenderCanvases, which the engine calls once a frame before it batches
// the canvases (the widget library rebuilds its layouts and meshes there). Subscribing and
// unsubscribing are lock-free. Main thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Shader.h"
#include "xk/delegate.h"

namespace KolviEngine
{
    using xk::Ref;

    enum class RenderMode : int32_t
    {
        ScreenSpaceOverlay = 0,
        ScreenSpaceCamera = 1,
        WorldSpace = 2,
    };

    enum class AdditionalCanvasShaderChannels : int32_t
    {
        None = 0,
        TexCoord1 = 1,
        TexCoord2 = 2,
        TexCoord3 = 4,
        Normal = 8,
        Tangent = 16,
    };

    class Canvas : public Behaviour
    {
        XK_CLASS(Canvas, Behaviour)
      public:
        class WillRenderCanvases : public xk::DelegateOf<void()>
        {
            XK_CLASS(WillRenderCanvases, xk::DelegateOf<void()>)
        };
        static inline constinit Ref<WillRenderCanvases> willRenderCanvases;

        RenderMode get_renderMode();
        void set_renderMode(RenderMode value);
        bool get_isRootCanvas();
        float get_scaleFactor();
        void set_scaleFactor(float value);
        float get_referencePixelsPerUnit();
        void set_referencePixelsPerUnit(float value);
        bool get_pixelPerfect();
        void set_planeDistance(float value);
        int32_t get_renderOrder();
        bool get_overrideSorting();
        void set_overrideSorting(bool value);
        int32_t get_sortingOrder();
        void set_sortingOrder(int32_t value);
        int32_t get_targetDisplay();
        int32_t get_sortingLayerID();
        void set_sortingLayerID(int32_t value);
        AdditionalCanvasShaderChannels get_additionalShaderChannels();
        void set_additionalShaderChannels(AdditionalCanvasShaderChannels value);
        Ref<Canvas> get_rootCanvas();
        Ref<Camera> get_worldCamera();
        void set_worldCamera(Ref<Camera> value);
        static Ref<Material> GetDefaultCanvasMaterial();
        static Ref<Material> GetETC1SupportedCanvasMaterial();

        static void add_willRenderCanvases(Ref<WillRenderCanvases> handler);
        static void remove_willRenderCanvases(Ref<WillRenderCanvases> handler);
        // Raises willRenderCanvases (nothing without subscribers).
        static void SendWillRenderCanvases();
        static void UpdateCanvasesNow();
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::RenderMode)
XK_ENUM_DECL(KolviEngine::AdditionalCanvasShaderChannels)
