#pragma once
// TextureProbe: holds a texture baked into the bundle and, on Start, logs what the engine
// loaded for it, in one line:
//   [Texture] <name> <width>x<height> format=<n> mips=<n> readable=<True|False>
//   pixel(1,0)=<r>,<g>,<b>,<a> (each channel with two decimals)
// or "[Texture] none" without one.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"

namespace TestBundle
{
    using xk::Ref;

    class TextureProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TextureProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture2D> texture;
        void Start();
    };
} // namespace TestBundle
