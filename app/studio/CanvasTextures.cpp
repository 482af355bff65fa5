/*
 * Registers the component's fields with the runtime and, when the component is destroyed, destroys
 * the textures those fields hold.
 */
#include "CanvasTextures.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::CanvasTextures, "Assembly-CSharp.dll", "", "CanvasTextures", xk::TA_Public)
    XK_FIELD(drawingCamera, xk::FA_Public)
    XK_FIELD(frameView, xk::FA_Public)
    XK_FIELD(previousOnion, xk::FA_Public)
    XK_FIELD(nextOnion, xk::FA_Public)
    XK_FIELD(frameStrokes, xk::FA_Public)
    XK_FIELD(backgroundView, xk::FA_Public)
    XK_FIELD(decoded, xk::FA_Private)
    XK_FIELD(workingTexture, xk::FA_Private)
    XK_FIELD(captureTarget, xk::FA_Private)
    XK_FIELD(backgroundTexture, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    void CanvasTextures::OnDestroy()
    {
        DestroyTextures();
    }

    // Each reference is cleared once its texture is handed to Destroy, so a second call finds
    // nothing left to destroy.
    void CanvasTextures::DestroyTextures()
    {
        // The array may not exist yet and its slots may be empty. The loop takes each slot by
        // reference, so the null lands in the array, which itself stays.
        if (decoded)
            for (Ref<KolviEngine::Texture2D>& t : *decoded)
                if (t)
                {
                    KolviEngine::Object::Destroy(t);
                    t = nullptr;
                }
        // Made once per drawing screen: a visit that left it alive kept a canvas-sized texture
        // per visit.
        if (workingTexture)
            KolviEngine::Object::Destroy(workingTexture);
        workingTexture = nullptr;
        // Already null if CanvasView::PutAwayTextures ran and no later capture made a new target.
        if (captureTarget)
            KolviEngine::Object::Destroy(captureTarget);
        captureTarget = nullptr;
        if (backgroundTexture)
            KolviEngine::Object::Destroy(backgroundTexture);
        backgroundTexture = nullptr;
    }
} // namespace studio
