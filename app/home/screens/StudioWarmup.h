#pragma once
// StudioWarmup: while the home screen has nothing to do, draws once each of what the drawing
// screen's first frame draws (the canvas's picture and an onion skin, each over a picture decoded
// from PNG and over one loaded from pixels, and a distance-field label), with the same shaders,
// texture kinds and vertex layouts, on the same screen, one a frame; then the same pictures and a
// stroke's line into a render texture as the canvas's capture target is (no depth), which is what
// a stroke's end draws when it bakes the stroke into the canvas. The
// software rasteriser compiles a program for each render state (target, depth, texture kind)
// at its first draw, 20 to 110 ms of the main thread each: done here, the frame "+ New" opens
// the drawing screen in, and the frames its first strokes end in, no longer pay for them. The
// screen's draws cover no pixel (their triangles have no area), and the capture's go to a target
// nothing shows, so the home looks the same. Once a run; the home adds it. Main thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Texture.h"
#include "xk/collections.h"

#include <cstdint>

namespace studio
{
    using xk::Ref;

    // What the warm-up does in a frame, in order.
    enum class WarmupStep : int32_t
    {
        Waiting,
        Picture,
        Onion,
        PixelsPicture,
        PixelsOnion,
        Label,
        // Into the capture's kind of target, as a stroke's end bakes the canvas.
        CapturePicture,
        CaptureOnion,
        CapturePixelsPicture,
        CapturePixelsOnion,
        CaptureLine,
        Finish,
        Done,
    };

    class StudioWarmup : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StudioWarmup, KolviEngine::MonoBehaviour)
      public:
        // Frames the home runs before the first warm-up draw: its own first frames are long.
        static constexpr int32_t kFramesBeforeWarmup = 4;
        // The shaders the drawing screen's first frame draws its canvas and onion skins with.
        static constexpr const char* kPictureShader = "Unlit/Texture";
        static constexpr const char* kOnionShader = "Studio/Onion";
        // The shader a stroke's line is drawn with.
        static constexpr const char* kLineShader = "UI/Default";
        // The layer the capture's camera draws: nothing of the home's or the studio's is on it.
        static constexpr int32_t kCaptureLayer = 30;

        // The warm-up ran in this run (a home left before it finished warms on its next visit).
        static inline bool warmed = false;

        void Update();
        void OnDestroy();

      private:
        // A quad of no area as the drawing screen's canvas views have (positions, texture
        // coordinates, colours), in front of the home's camera, with a material of the shader
        // over the picture. Off until its frame.
        Ref<KolviEngine::GameObject> MakeView(const char* name, const char* shader, uint8_t alpha,
                                              const Ref<KolviEngine::Texture2D>& texture);
        // The objects drawn, the picture, the meshes and materials made; false without a camera.
        bool Build();
        // The camera drawing into a target as the canvas's capture target is, and a line as a
        // stroke's, both off; false when the line's shader is missing.
        bool BuildCapture(const Ref<KolviEngine::Camera>& camera);
        // `drawn` alone into the capture target, now: on for that draw only, and on the
        // capture's layer for it, so that the home's camera never draws it.
        void Capture(const Ref<KolviEngine::GameObject>& drawn);
        void Release();
        // Only `shown` of the warm-up's objects is on (none for null).
        void Show(const Ref<KolviEngine::GameObject>& shown);

        WarmupStep step = WarmupStep::Waiting;
        int32_t frames = 0;
        // A picture decoded from PNG, and one loaded from pixels: the two kinds the canvas shows.
        Ref<KolviEngine::Texture2D> picture, pixelsPicture;
        Ref<KolviEngine::GameObject> rig, pictureView, onionView, pixelsPictureView, pixelsOnionView, label;
        Ref<xk::List<Ref<KolviEngine::Object>>> made;
        // Disabled: it draws only when the warm-up asks it to.
        Ref<KolviEngine::Camera> captureCamera;
        Ref<KolviEngine::RenderTexture> captureTarget;
        Ref<KolviEngine::GameObject> line;
    };
} // namespace studio
