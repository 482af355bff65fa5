#pragma once
// LineRenderProbe: on Start, draws a three-point chevron (a "V", apex down) as a line
// renderer of `material`, colour `color`, `width` units wide, centred on the probe camera's
// view axis, renders the camera (a disabled orthographic one, baked with its clear colour)
// into a new `size` x `size` render texture, reads that into a Texture2D through the active
// render target, encodes the texture as PNG and loads the PNG into another texture. Logs:
//   [LineProbe] under=<r,g,b,a> away=<r,g,b,a> corner=<r,g,b,a> checked=<n> wrong=<n>
//   png=<same|differs> <w>x<h>
// "under" is a pixel on the middle of the first arm, "away" one between the arms, "corner"
// the bottom-left pixel. Every pixel whose centre lies well inside an arm (at least 1.5
// pixels from the stroke's edges and ends) must be `color` and every one well outside it
// the camera's clear colour, exactly; "checked" counts those pixels and "wrong" the ones
// that differ. The pixels round the apex, where the arms meet, are left out. "png=same"
// when the loaded PNG has the read-back texture's size and pixels.
// "[LineProbe] none" without a camera or material.

#include "KolviEngine/Camera.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"

namespace TestBundle
{
    using xk::Ref;

    class LineRenderProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LineRenderProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Camera> probeCamera;
        Ref<KolviEngine::Material> material;
        KolviEngine::Color color;
        float width = 0.5f;
        int32_t size = 64;
        void Start();
    };
} // namespace TestBundle
