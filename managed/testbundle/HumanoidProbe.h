#pragma once
// HumanoidProbe: on the humanoid figure of the animator bundle (its animator's avatar maps a
// stick figure's bones to the human model and its clip bends the left forearm from 0 to its
// full stretch muscle each looping second). Every LateUpdate logs
//   [Human] frame=<n> human=<1 when the animator drives a human> elbow=<degrees the left
//           elbow turned since frame 1> reach=<distance of the right hand from the target>
//           ik=<OnAnimatorIK calls so far> scale=<the figure's human scale> run=<z of the runner>
//           hipz=<z of the runner's hips in the runner>
// From frame `ikFrame` on, OnAnimatorIK pulls the right hand onto `target` (weight 1). The
// runner (same avatar, root motion on) plays a clip whose body moves 1 (a human scale) along z
// each looping second. The line goes on with
//   loop=<degrees the looper's left elbow turned since frame 1> mirr=<the same for the mirrored
//   figure's right elbow> mirl=<and its left elbow>
//   add=<degrees between the adder's and the summed figure's right elbows> hat=<local y of `hat`>
//   slide=<x of `slider`, whose generic clip slides it 0 -> 2 each second with the loop-pose correction>
//   foot=<world x,y,z of `standerFoot`> knee=<world z of `standerKnee`>
//   held=<degrees the left elbow of `holder`'s model turned since frame 1>
// and a second line
//   [HumanRest] frame=<n> rest=<height of `levelHips` above `level`>,<height of `liftedHips`
//               above `lifted`> scale=<level's human scale>,<lifted's human scale>
// (the looper plays a clip with the loop-pose correction, the mirrored one a mirrored state; the
// adder adds an additive layer's clip, less its reference clip's pose, to a held pose, and the
// summed figure plays that sum as a plain clip; the stander's state holds its feet with IK while
// its clip swings the left leg forward and creeps the foot's goal on; `level` and `lifted` play
// the figure's clip, the second with its hips half a unit up under an armature half a unit up,
// where the first has them a unit up on its own transform; `holder` plays it on a stick figure
// placed below its object, under "Model").

#include "KolviEngine/Animator.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"

namespace TestBundle
{
    using xk::Ref;

    class HumanoidProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(HumanoidProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Animator> figure;
        Ref<KolviEngine::Transform> target;
        Ref<KolviEngine::Transform> runner;
        Ref<KolviEngine::Transform> runnerHips;
        Ref<KolviEngine::Animator> looper;
        Ref<KolviEngine::Animator> mirrored;
        Ref<KolviEngine::Animator> adder;
        Ref<KolviEngine::Animator> summed;
        Ref<KolviEngine::Transform> hat;
        Ref<KolviEngine::Transform> slider;
        Ref<KolviEngine::Transform> standerFoot;
        Ref<KolviEngine::Transform> standerKnee;
        Ref<KolviEngine::Animator> level;
        Ref<KolviEngine::Transform> levelHips;
        Ref<KolviEngine::Animator> lifted;
        Ref<KolviEngine::Transform> liftedHips;
        Ref<KolviEngine::Animator> holder;
        int32_t ikFrame = 40;
        void LateUpdate();
        void OnAnimatorIK(int32_t layerIndex);

      private:
        KolviEngine::Quaternion m_FirstElbow;
        bool m_HaveFirst = false;
        // Frame 1's rotations of the looper's left elbow and the mirrored figure's elbows.
        KolviEngine::Quaternion m_FirstLoop;
        KolviEngine::Quaternion m_FirstMirroredRight;
        KolviEngine::Quaternion m_FirstMirroredLeft;
        KolviEngine::Quaternion m_FirstHeld;
        int32_t m_IKCalls = 0;
    };
} // namespace TestBundle
