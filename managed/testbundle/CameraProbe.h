#pragma once
// CameraProbe: on the probe's own orthographic camera, on Start, renders the camera into a
// new 16 x 16 render texture cleared to (64, 128, 191), reads the texture back into a
// Texture2D through the active render target and logs, in one line:
//   [Camera] main=<name of Camera.main|none> ortho=<size> target=<w>x<h>
//   pixel=<r>,<g>,<b>,<a> active=<True|False> back=<x>,<y> callbacks=<c>,<r>,<p>
//   displays=<n> main=<w>x<h>
// "active" tells whether RenderTexture.active is the probe's texture while reading, "back"
// is a world point taken to the screen and back (two decimals), "callbacks" counts the
// Camera.onPreCull/onPreRender/onPostRender calls during its Render, and the last two are
// the managed display list the engine sent and the main display's system size.
// "[Camera] none" when the probe's game object has no camera.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class CameraProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CameraProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
