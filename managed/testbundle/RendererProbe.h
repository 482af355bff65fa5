#pragma once
// RendererProbe: on Start, logs the world bounds of the renderer on its game object, then
// moves the game object and logs them again, then switches the renderer off and on:
//   [Renderer] center=<x>,<y>,<z> extents=<x>,<y>,<z> enabled=<True|False>
//   [Renderer] moved center=<x>,<y>,<z>
//   [Renderer] switched enabled=<after off> <after on>
// (two decimals each) or "[Renderer] none" without a renderer.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class RendererProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RendererProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
