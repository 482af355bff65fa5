#pragma once
// CullingGroupProbe: on its camera, makes a culling group of three spheres, bands at 5 and
// 20 units from the camera's transform, and logs every state change the camera's culls
// report:
//   [CullingGroup] sphere=<i> visible=<True|False> band=<n> was=<True|False>,<n>
// At update `moveAtUpdate` it moves the camera to `movedPosition`, and the second sphere (in
// the array the group reads) 5 units ahead of it, and logs
//   [CullingGroup] moved
// the update after that the states the group holds and what it refuses:
//   [CullingGroup] states=<visible,band of each sphere> count=<exception> bands=<exception>
// and at update `disposeAtUpdate` it disposes the group and logs what a call then raises:
//   [CullingGroup] disposed call=<exception>

#include "KolviEngine/CullingGroup.h"
#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class CullingGroupProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CullingGroupProbe, KolviEngine::MonoBehaviour)
      public:
        KolviEngine::Vector3 movedPosition;
        int32_t moveAtUpdate = 4;
        int32_t disposeAtUpdate = 8;
        xk::Ref<KolviEngine::CullingGroup> m_Group;
        xk::Ref<xk::Array<KolviEngine::BoundingSphere>> m_Spheres;
        int32_t m_Updates = 0;

        void Start();
        void Update();
        void OnDestroy();
        void OnStateChanged(KolviEngine::CullingGroupEvent event);
    };
} // namespace TestBundle
