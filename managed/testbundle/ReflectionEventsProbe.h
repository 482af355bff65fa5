#pragma once
// ReflectionEventsProbe: listens to the reflection-probe manager from Awake on:
//   [ProbeEvents] <Added|Removed> <probe name>
//   [ProbeEvents] default=<cubemap name|null>
// At Start it renders `captureCamera` into a readable 16-texel cubemap and logs the centre
// of every face (r,g,b in 0..255), then tries a plain render texture:
//   [Cube] rendered=<True|False> +X=<r,g,b> -X=... +Y=... -Y=... +Z=... -Z=... flat=<True|False>
// and, over a yellow background, renders the +Y face alone and then no face:
//   [Cube] masked=<True|False> none=<True|False> +X=<r,g,b> ...
// Updates 2, 3 and 4 disable, enable and destroy `probe`; update 6 loads `nextScene`.

#include "KolviEngine/Camera.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/ReflectionProbe.h"

namespace TestBundle
{
    class ReflectionEventsProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ReflectionEventsProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::ReflectionProbe> probe;
        xk::Ref<KolviEngine::Camera> captureCamera;
        xk::Ref<System::String> nextScene;
        int32_t m_Updates = 0;

        void Awake();
        void Start();
        void Update();
    };
} // namespace TestBundle
