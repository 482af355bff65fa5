#pragma once
// CanvasTextures: the drawing screen's pictures in the scene. The scene gives the camera that sees
// the canvas and the views (the frame view, its strokes again, the two onion skins and the
// background view); the canvas view makes and destroys the textures behind them, which live
// here so that the collector sees them: the decoded pictures' cache, the blank working texture,
// the capture target and the background picture's texture. Main thread only.

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Texture.h"
#include "xk/array.h"

namespace studio
{
    using xk::Ref;

    class CanvasTextures : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CanvasTextures, KolviEngine::MonoBehaviour)
      public:
        // ---- scene settings
        // The camera that sees the canvas (the main camera when the scene names none).
        Ref<KolviEngine::Camera> drawingCamera;
        Ref<KolviEngine::GameObject> frameView, previousOnion, nextOnion;
        // The frame view's strokes again, paper left out, over the onion skins and the
        // background layer: those lie beside the frame's own strokes, never over them.
        Ref<KolviEngine::GameObject> frameStrokes;
        // The background picture over the frame (white in it transparent) outside background
        // mode; captures leave it out, so frames never bake it in.
        Ref<KolviEngine::GameObject> backgroundView;

        // ---- the textures behind them
        // Decoded pictures, slot i for the canvas view's cache key i.
        Ref<xk::Array<Ref<KolviEngine::Texture2D>>> decoded;
        Ref<KolviEngine::Texture2D> workingTexture;
        Ref<KolviEngine::RenderTexture> captureTarget;
        // The background view's texture (one at a time).
        Ref<KolviEngine::Texture2D> backgroundTexture;

        // Every texture made for the views destroyed (the scene ends).
        void DestroyTextures();
        // The scene ends: whichever of this and the drawing screen goes first, the textures go
        // with this.
        void OnDestroy();
    };
} // namespace studio
