#pragma once
// AnimatorProbe: drives the animator bundle's animators by their parameters at fixed frames
// and logs, after each frame's animation, what they wrote. In Update of frame `triggerFrame`
// it fires the panel's "Go" trigger, of frame `boolFrame` sets its "Fast" bool, and of frames
// `missingFrame` and the one after fires a trigger "Goo" the controller does not have (the
// animator warns once). Every LateUpdate logs:
//   [Anim] frame=<n> dt=<s> x=<x> y=<y> state=<Idle|Shown|Away|?> t=<normalized time>
//          width=<line width multiplier> sprite=<name of the icon's sprite>
//          intensity=<the lamp's intensity> fov=<the lens's field of view>
//          walk=<x of the walker> stay=<x of the stayer> move=<x of the mover>
//          stride=<x of the strider> hop=<x>,<y> of the hopper brake=<x of the braker>
//          dial=<the dialer's state: Early|Late|?> keep=<x of the shedder's Keep>
// In Update of frame `dropFrame` it destroys the shedder's other animated child, `drop`, and of
// frame `jumpFrame` it plays the jumper's state "Leap" at normalized time 0.8.
// and once, when `doomed` has gone: "[Anim] doomed gone frame=<n>".
//
// StateLogger (a state-machine behaviour) logs "[AnimState] enter <state>" and
// "[AnimState] exit <state>" with the frame of the probe, and "[AnimState] awake" and
// "[AnimState] enable" when its animator's copy of it wakes. SelfDestroyer destroys its
// animator's game object in OnStateEnter, deactivating it first so that its bindings go at
// once (and logs "[AnimState] destroying").
//
// For the reset bundle: AwakeBreaker's copy, waking while its animator is still being set up,
// tries to destroy at once every animator it finds ("[AnimReset] awake animators=<n>", then
// "[AnimReset] after animators=<n>"); ResetProbe logs "[AnimReset] frame=<n> animator=<1 while
// `target` still has its animator> state=<Leap|?>" in every LateUpdate. AwakeCopyBreaker's copy
// tries to destroy itself at once in its Awake and logs "[AnimReset] copy alive=<0|1>" after.
// AwakeSelfBreaker tries to destroy its own game object at once in its Awake and logs
// "[CloneBreak] awake <name> alive=<0|1>" after; CloneBreakProbe instantiates `original` in its
// Start and logs "[CloneBreak] copy=<name of the copy handed back, or null>".
// AwakeResetter's copy, waking while its animator is still being set up, deactivates the game
// object of every animator it finds and logs "[AwakeReset] awake animators=<n>".

#include "KolviEngine/Animator.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Light.h"
#include "KolviEngine/LineRenderer.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/SpriteRenderer.h"
#include "KolviEngine/Transform.h"

namespace TestBundle
{
    using xk::Ref;

    class AnimatorProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AnimatorProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Animator> panel;
        Ref<KolviEngine::RectTransform> panelRect;
        Ref<KolviEngine::LineRenderer> line;
        Ref<KolviEngine::SpriteRenderer> icon;
        Ref<KolviEngine::Light> lamp;
        Ref<KolviEngine::Camera> lens;
        Ref<KolviEngine::GameObject> doomed;
        Ref<KolviEngine::Transform> walker;
        Ref<KolviEngine::Transform> stayer;
        Ref<KolviEngine::Transform> mover;
        Ref<KolviEngine::Transform> strider;
        Ref<KolviEngine::Transform> hopper;
        Ref<KolviEngine::Transform> braker;
        // Culled (no renderer, culling mode 1): a curve on it drives its "Dial" parameter.
        Ref<KolviEngine::Animator> dialer;
        // Two children one clip moves; `drop` goes while the animator stays bound.
        Ref<KolviEngine::Transform> keep;
        Ref<KolviEngine::GameObject> drop;
        int32_t dropFrame = 30;
        Ref<KolviEngine::Animator> jumper;
        int32_t jumpFrame = 5;
        int32_t triggerFrame = 20;
        int32_t boolFrame = 70;
        int32_t missingFrame = 30;
        void Update();
        void LateUpdate();

        static int32_t s_Frame;

      private:
        bool m_DoomedGone = false;
    };

    class StateLogger : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(StateLogger, KolviEngine::StateMachineBehaviour)
      public:
        void Awake();
        void OnEnable();
        void OnStateEnter(Ref<KolviEngine::Animator> animator, KolviEngine::AnimatorStateInfo info,
                          int32_t layer) override;
        void OnStateExit(Ref<KolviEngine::Animator> animator, KolviEngine::AnimatorStateInfo info,
                         int32_t layer) override;
    };

    // On a sub-state machine: logs "[AnimMachine] enter hash=<h> named=<1 when h is the hash of
    // "Base.Menu"> frame=<n>" and the same with "exit".
    class MachineLogger : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(MachineLogger, KolviEngine::StateMachineBehaviour)
      public:
        void OnStateMachineEnter(Ref<KolviEngine::Animator> animator, int32_t pathHash) override;
        void OnStateMachineExit(Ref<KolviEngine::Animator> animator, int32_t pathHash) override;
    };

    // Overrides the state callback that also takes the controller playable: logs
    // "[AnimPlayable] enter valid=<its handle is valid> null=<the null value's handle is valid>
    // same=<a value made from the handle equals it> cast=<wrapping it as a clip playable was
    // refused> frame=<n>".
    class PlayableLogger : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(PlayableLogger, KolviEngine::StateMachineBehaviour)
      public:
        void OnStateEnter(Ref<KolviEngine::Animator> animator, KolviEngine::AnimatorStateInfo info, int32_t layer,
                          KolviEngine::Animations::AnimatorControllerPlayable playable) override;
    };

    // On the wand: the wave clip's event calls Waved, which logs "[AnimEvent] <function>
    // time=<t> string=<s> float=<f> int=<i> animator=<fired by an animator> frame=<n>
    // state=<Leap, Wave or other> clip=<the firing clip's name> weight=<its weight>".
    class EventLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(EventLogger, KolviEngine::MonoBehaviour)
      public:
        void Waved(Ref<KolviEngine::AnimationEvent> event);
    };

    // On an animator's object: takes the root's move over and only logs it, "[AnimMove]
    // frame=<n> dx=<x> dy=<y> dz=<z> apply=<the animator's applyRootMotion>".
    class MoveLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(MoveLogger, KolviEngine::MonoBehaviour)
      public:
        void OnAnimatorMove();
    };

    // On an animator's object: turns the object itself as a script does, rotation *=
    // deltaRotation, and logs "[AnimTurn] frame=<n> dq=<the delta's x,y,z,w>
    // rot=<the object's rotation after, x,y,z,w>".
    class TurnLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TurnLogger, KolviEngine::MonoBehaviour)
      public:
        void OnAnimatorMove();
    };

    // On a state: takes the root's move over in OnStateMove and logs "[AnimStateMove]
    // frame=<n> dx=<the animator's delta x>".
    class StateMover : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(StateMover, KolviEngine::StateMachineBehaviour)
      public:
        void OnStateMove(Ref<KolviEngine::Animator> animator, KolviEngine::AnimatorStateInfo info,
                         int32_t layer) override;
    };

    // Its OnStateEnter takes the parameters of the message in another order: the animator never
    // calls it (it would log "[AnimState] swapped").
    class SwappedLogger : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(SwappedLogger, KolviEngine::StateMachineBehaviour)
      public:
        void OnStateEnter(Ref<KolviEngine::Animator> animator, int32_t layer, KolviEngine::AnimatorStateInfo info);
    };
    class AwakeBreaker : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(AwakeBreaker, KolviEngine::StateMachineBehaviour)
      public:
        void Awake();
    };
    class ResetProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ResetProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::GameObject> target;
        void LateUpdate();

      private:
        int32_t m_Frame = 0;
    };
    class AwakeCopyBreaker : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(AwakeCopyBreaker, KolviEngine::StateMachineBehaviour)
      public:
        void Awake();
    };
    class AwakeResetter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(AwakeResetter, KolviEngine::StateMachineBehaviour)
      public:
        void Awake();
    };
    class AwakeSelfBreaker : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AwakeSelfBreaker, KolviEngine::MonoBehaviour)
      public:
        void Awake();
    };
    class CloneBreakProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CloneBreakProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::GameObject> original;
        void Start();
    };
    class SelfDestroyer : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(SelfDestroyer, KolviEngine::StateMachineBehaviour)
      public:
        void OnStateEnter(Ref<KolviEngine::Animator> animator, KolviEngine::AnimatorStateInfo info,
                          int32_t layer) override;
    };
} // namespace TestBundle
