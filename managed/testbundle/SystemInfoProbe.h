#pragma once
// SystemInfoProbe: on Start, logs what the device answers through SystemInfo,
// QualitySettings and SortingLayer, in one line:
//   [SystemInfo] os=<set|empty> family=<n> processors=<positive|n> memory=<positive|n>
//   type=<n> model=<text> name=<set|null> gpu=<set|empty> maxTexture=<positive|n>
//   colorSpace=<n> sortingLayer0=<n> persist=<bool> rgba32=<bool> renderRGBA32=<bool>
//   format0=<parameter name of the refusal>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class SystemInfoProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SystemInfoProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
