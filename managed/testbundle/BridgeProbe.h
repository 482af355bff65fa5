#pragma once
// BridgeProbe: drives the Android bridge in the player, where every raw call is a stub, and
// logs what the chain answers, one line at its start:
//   [Bridge] object=<0|1> class=<0|1> int=<n> text=<len> wrapper=<null|set> proxy=<0|1>
//            runnable=<0|1> error=<none|kind>
// (1 for a non-zero pointer; text the length of the string result). A byte argument logs the
// bridge's deprecation warning.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class BridgeProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BridgeProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
