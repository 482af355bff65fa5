#pragma once
// ImageProbe: on Start, stores `source` as PNG and JPEG bytes through the managed image
// conversion, loads them back into `target`, and loads bytes that are no image; one line
// each:
//   [Image] png bytes=<n> signature=<True|False> loaded=<True|False> <w>x<h> format=<n> same=<True|False>
//   [Image] jpg loaded=<True|False> <w>x<h> format=<n>
//   [Image] garbage loaded=<True|False> <w>x<h> format=<n> pixel(3,0)=<r>,<g>,<b>,<a>
// "same" compares every pixel of the decoded PNG with the source. Then the compressed
// texture `etc`, read back through GetPixels32 (decoded in software):
//   [Image] etc <w>x<h> format=<n> read=<count> corners=<r,g,b,a> <r,g,b,a> <r,g,b,a> <r,g,b,a>
// the corners being pixels (0,0), (w-1,0), (0,h-1) and (w-1,h-1).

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
        Ref<KolviEngine::Texture2D> etc;
        void Start();
    };
} // namespace TestBundle
