#pragma once
// MotionVectorProbe (on a camera): on Start asks its camera for depth and motion vectors and
// attaches "Probe Motion" at AfterEverything, which blits the camera's motion-vector texture
// over the whole screen (red and green: the motion in screen fractions since the last
// frame). On every Update it moves `mover` by `step` and its own camera by `cameraStep`. Logs
//   [MotionVectors] depthTextureMode=<the camera's mode>

#include "KolviEngine/Camera.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rendering/CommandBuffer.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector3.h"

namespace TestBundle
{
    class MotionVectorProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(MotionVectorProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::Transform> mover;
        KolviEngine::Vector3 step;
        KolviEngine::Vector3 cameraStep;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_Buffer;
        void Start();
        void Update();
    };
} // namespace TestBundle
