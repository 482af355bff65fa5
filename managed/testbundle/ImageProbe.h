#pragma once
// ImageProbe: on Start, stores `source` as PNG and JPEG bytes through the managed image
// conversion, loads them back into `target`, and loads bytes that are no image; one line
// each:
//   [Image] png bytes=<n> signature=<True|False> loaded=<True|False> <w>x<h> format=<n> same=<True|False>
//   [Image] jpg loaded=<True|False> <w>x<h> format=<n>
//   [Image] garbage loaded=<True|False> <w>x<h> format=<n> pixel(3,0)=<r>,<g>,<b>,<a>
// "same" compares every pixel of the decoded PNG with the source.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"

namespace TestBundle
{
    using xk::Ref;

    class ImageProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ImageProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture2D> source;
        Ref<KolviEngine::Texture2D> target;
        void Start();
    };
} // namespace TestBundle
