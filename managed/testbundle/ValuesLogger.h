#pragma once
// ValuesLogger: on Start computes a fixed set of math and value-type results through the
// managed classes (and so through their internal calls inside kolvi-player) and logs one
// line per group:
//   [Values] euler=(30.00, 60.00, 90.00) look=(-0.7071, 0.0000, 0.0000, 0.7071)
//   [Values] colours=True (255, 0, 0, 128) False (1, 1, 1, 1)
//   [Values] random=<three draws of Range(0, 100) after InitState(42)>
//   [Values] curve=0.15625 keys=3 rect=(x 1, y 3, width 7, height 3) layer=5

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class ValuesLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ValuesLogger, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
