#pragma once
// GUILayerProbe: on Start, hit-tests the GUI layer of its camera's game object at a point
// inside the camera's viewport and at one outside it (the player ships no GUI element, so
// both miss), and a GUI layer made on a game object without a camera:
//   [GUILayer] inside=<name|none> outside=<name|none> noCamera=<name|none>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class GUILayerProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GUILayerProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
