#pragma once
// GameCenterProbe: on Start signs the local player in through the managed game services and
// logs the answer, and when signed in reports a score:
//   [Game] signed in ok=<True|False> error=<text or none> name=<alias> frame=<frame of the answer>
//   [Game] score ok=<True|False> frame=<frame of the answer>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class GameCenterProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GameCenterProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
