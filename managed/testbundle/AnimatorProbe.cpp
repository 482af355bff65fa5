/*
 * Drives animators at chosen frame counts and logs what the animation wrote, together with the
 * callbacks it raised. AnimatorProbe::Update advances the shared counter s_Frame and sets
 * parameters; its LateUpdate then samples the results under the same number. The state, event and
 * root motion loggers stamp their lines with that counter, so their output can be lined up with
 * the probe's. Another group of classes destroys or deactivates objects from inside Awake or a
 * state callback and logs what is left; of these, ResetProbe keeps a frame count of its own.
 */
#include "AnimatorProbe.h"

#include "KolviEngine/GameObject.h"
#include "xk/exception.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <initializer_list>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::AnimatorProbe, "Assembly-CSharp.dll", "", "AnimatorProbe", xk::TA_Public)
    XK_FIELD(panel, xk::FA_Public)
    XK_FIELD(panelRect, xk::FA_Public)
    XK_FIELD(line, xk::FA_Public)
    XK_FIELD(icon, xk::FA_Public)
    XK_FIELD(lamp, xk::FA_Public)
    XK_FIELD(lens, xk::FA_Public)
    XK_FIELD(doomed, xk::FA_Public)
    XK_FIELD(walker, xk::FA_Public)
    XK_FIELD(stayer, xk::FA_Public)
    XK_FIELD(mover, xk::FA_Public)
    XK_FIELD(strider, xk::FA_Public)
    XK_FIELD(hopper, xk::FA_Public)
    XK_FIELD(braker, xk::FA_Public)
    XK_FIELD(dialer, xk::FA_Public)
    XK_FIELD(keep, xk::FA_Public)
    XK_FIELD(drop, xk::FA_Public)
    XK_FIELD(dropFrame, xk::FA_Public)
    XK_FIELD(jumper, xk::FA_Public)
    XK_FIELD(jumpFrame, xk::FA_Public)
    XK_FIELD(triggerFrame, xk::FA_Public)
    XK_FIELD(boolFrame, xk::FA_Public)
    XK_FIELD(missingFrame, xk::FA_Public)
    XK_FIELD(m_DoomedGone, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::StateLogger, "Assembly-CSharp.dll", "", "StateLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnStateEnter, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnStateExit, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::MachineLogger, "Assembly-CSharp.dll", "", "MachineLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnStateMachineEnter, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnStateMachineExit, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::PlayableLogger, "Assembly-CSharp.dll", "", "PlayableLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t, KolviEngine::Animations::AnimatorControllerPlayable), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::EventLogger, "Assembly-CSharp.dll", "", "EventLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Waved, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::MoveLogger, "Assembly-CSharp.dll", "", "MoveLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnAnimatorMove, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::TurnLogger, "Assembly-CSharp.dll", "", "TurnLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnAnimatorMove, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::StateMover, "Assembly-CSharp.dll", "", "StateMover", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateMove, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::SwappedLogger, "Assembly-CSharp.dll", "", "SwappedLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, int32_t, KolviEngine::AnimatorStateInfo), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::AwakeBreaker, "Assembly-CSharp.dll", "", "AwakeBreaker", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::ResetProbe, "Assembly-CSharp.dll", "", "ResetProbe", xk::TA_Public)
    XK_FIELD(target, xk::FA_Public)
    XK_FIELD(m_Frame, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::AwakeCopyBreaker, "Assembly-CSharp.dll", "", "AwakeCopyBreaker", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::AwakeResetter, "Assembly-CSharp.dll", "", "AwakeResetter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::AwakeSelfBreaker, "Assembly-CSharp.dll", "", "AwakeSelfBreaker", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::CloneBreakProbe, "Assembly-CSharp.dll", "", "CloneBreakProbe", xk::TA_Public)
    XK_FIELD(original, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::SelfDestroyer, "Assembly-CSharp.dll", "", "SelfDestroyer", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnStateEnter, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    // Raised at the start of Update, so the first Update runs as frame 1. Being static, it is
    // shared by every AnimatorProbe: two enabled probes would advance it twice per engine frame
    // and upset the scheduled frames.
    int32_t AnimatorProbe::s_Frame = 0;

    namespace
    {
        // Tries the names in order and gives "?" for any other state, which includes "Leap" and
        // "Wave". The parameter is a non-const reference, so callers pass a named local or a
        // by-value parameter, not a temporary. The result is a string literal and needs no
        // freeing.
        const char* StateName(KolviEngine::AnimatorStateInfo& info)
        {
            if (info.IsName(u"Idle"_s))
                return "Idle";
            if (info.IsName(u"Shown"_s))
                return "Shown";
            if (info.IsName(u"Away"_s))
                return "Away";
            if (info.IsName(u"Early"_s))
                return "Early";
            if (info.IsName(u"Late"_s))
                return "Late";
            return "?";
        }
    } // namespace

    void AnimatorProbe::Update()
    {
        // Counted before the panel test, so the other loggers still get a moving frame number when
        // no panel is assigned.
        ++s_Frame;
        // Without a panel none of the steps below run, not even the drop and the jump, which do
        // not use the panel themselves.
        if (!panel)
            return;
        // The steps compare for equality, so each is tied to one count and not to every later
        // frame. With the header's defaults the jump comes at 5, this trigger at 20, the missing
        // trigger and the drop at 30, and the bool at 70.
        if (s_Frame == triggerFrame)
            panel->SetTrigger(u"Go"_s);
        if (s_Frame == boolFrame)
            panel->SetBool(u"Fast"_s, true);
        // With missingFrame at 30 this runs at 30 and 31 and posts a line each time.
        if (s_Frame == missingFrame || s_Frame == missingFrame + 1)
        {
            // A name the controller lacks: the call returns and nothing is logged.
            panel->SetTrigger(u"Goo"_s);
            LogLine("[Anim] missing trigger set frame=").Int(s_Frame).Post();
        }
        // At the default of 30 this shares its frame with the first missing trigger and comes
        // after it.
        if (s_Frame == dropFrame && drop)
            KolviEngine::Object::Destroy(drop);
        if (s_Frame == jumpFrame && jumper)
            jumper->Play(u"Leap"_s, 0, 0.8f);
    }

    void AnimatorProbe::LateUpdate()
    {
        // Both references are required for the frame's line. If either is missing, the doomed
        // check at the end is skipped too.
        if (!panel || !panelRect)
            return;
        KolviEngine::AnimatorStateInfo info = panel->GetCurrentAnimatorStateInfo(0);
        const KolviEngine::Vector2 p = panelRect->get_anchoredPosition();
        // The fields up to "t=" are in every line; those after it appear only if their reference
        // is set. A reader of the log should therefore find values by label and not by position.
        LogLine log("[Anim] frame=");
        log.Int(s_Frame)
            .Text(" count=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" dt=")
            .Fixed(KolviEngine::Time::get_deltaTime(), 6)
            .Text(" x=")
            .Fixed(p.x, 4)
            .Text(" y=")
            .Fixed(p.y, 4)
            .Text(" state=")
            .Text(StateName(info))
            .Text(" t=")
            .Fixed(info.get_normalizedTime(), 4);
        if (line)
            log.Text(" width=").Fixed(line->get_widthMultiplier(), 4);
        if (icon)
        {
            // With no sprite the label is still written, followed by a null string, so an icon
            // without a sprite differs from a probe without an icon.
            Ref<KolviEngine::Sprite> sprite = icon->get_sprite();
            log.Text(" sprite=").Str(sprite ? sprite->get_name() : Ref<System::String>());
        }
        if (lamp)
            log.Text(" intensity=").Fixed(lamp->get_intensity(), 4);
        if (lens)
            log.Text(" fov=").Fixed(lens->get_fieldOfView(), 4);
        if (walker)
            log.Text(" walk=").Fixed(walker->get_localPosition().x, 4);
        if (stayer)
            log.Text(" stay=").Fixed(stayer->get_localPosition().x, 4);
        if (mover)
            log.Text(" move=").Fixed(mover->get_localPosition().x, 4);
        if (strider)
            log.Text(" stride=").Fixed(strider->get_localPosition().x, 4);
        if (hopper)
            log.Text(" hop=").Fixed(hopper->get_localPosition().x, 4).Text(",").Fixed(hopper->get_localPosition().y, 4);
        // Five decimals here against four for the other positions, so smaller steps show: a move
        // of 0.00002 is visible here and would be lost there.
        if (braker)
            log.Text(" brake=").Fixed(braker->get_localPosition().x, 5);
        if (dialer)
        {
            KolviEngine::AnimatorStateInfo dial = dialer->GetCurrentAnimatorStateInfo(0);
            log.Text(" dial=").Text(StateName(dial));
        }
        if (keep)
            log.Text(" keep=").Fixed(keep->get_localPosition().x, 4);
        // Posted before the doomed check, so the "gone" line follows the line of the frame in
        // which it was noticed.
        log.Post();
        // The flag limits this to one line. A doomed field that was never assigned also tests as
        // gone, and the line then comes out in the first LateUpdate that gets this far.
        if (!m_DoomedGone && !doomed)
        {
            m_DoomedGone = true;
            LogLine gone("[Anim] doomed gone frame=");
            gone.Int(s_Frame).Post();
        }
    }

    void StateLogger::Awake()
    {
        LogLine("[AnimState] awake").Post();
    }

    void StateLogger::OnEnable()
    {
        LogLine("[AnimState] enable").Post();
    }

    // The info arrives by value, which gives StateName the modifiable object it asks for.
    void StateLogger::OnStateEnter(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo info, int32_t layer)
    {
        LogLine log("[AnimState] enter ");
        log.Text(StateName(info)).Text(" layer=").Int(layer).Text(" frame=").Int(AnimatorProbe::s_Frame).Post();
    }

    // With the last two parameters swapped this is a separate overload, not an override. It is
    // registered with this exact signature and without the virtual flag; putting the parameters
    // back in the usual order would defeat its purpose.
    void SwappedLogger::OnStateEnter(Ref<KolviEngine::Animator>, int32_t, KolviEngine::AnimatorStateInfo)
    {
        LogLine("[AnimState] swapped").Post();
    }

    void StateLogger::OnStateExit(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo info, int32_t layer)
    {
        LogLine log("[AnimState] exit ");
        log.Text(StateName(info)).Text(" layer=").Int(layer).Text(" frame=").Int(AnimatorProbe::s_Frame).Post();
    }

    namespace
    {
        // Shared by enter and exit so that both lines have the same layout. The comparison uses
        // the hash of the full path "Base.Menu", so a hash made from the short name "Menu" would
        // be reported as named=0.
        void LogMachine(const char* what, int32_t pathHash)
        {
            LogLine log("[AnimMachine] ");
            log.Text(what)
                .Text(" hash=")
                .Int(pathHash)
                .Text(" named=")
                .Int(pathHash == KolviEngine::Animator::StringToHash(u"Base.Menu"_s) ? 1 : 0)
                .Text(" frame=")
                .Int(AnimatorProbe::s_Frame)
                .Post();
        }
    } // namespace

    void MachineLogger::OnStateMachineEnter(Ref<KolviEngine::Animator>, int32_t pathHash)
    {
        LogMachine("enter", pathHash);
    }

    void MachineLogger::OnStateMachineExit(Ref<KolviEngine::Animator>, int32_t pathHash)
    {
        LogMachine("exit", pathHash);
    }

    void PlayableLogger::OnStateEnter(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t,
                                      KolviEngine::Animations::AnimatorControllerPlayable playable)
    {
        using namespace KolviEngine::Animations;
        // One handle feeds each check below: it is tested for validity, wrapped again as a
        // controller playable, and offered to a clip playable.
        KolviEngine::Playables::PlayableHandle handle = playable.GetHandle();
        AnimatorControllerPlayable again;
        again.ctor(handle);
        bool refused = false;
        try
        {
            // The handle belongs to a controller playable, so wrapping it as a clip playable is
            // the mismatch under test. Only InvalidCastException counts as a refusal; another
            // exception would leave the callback before its line is posted.
            AnimationClipPlayable clip;
            clip.ctor(handle);
        }
        catch (const xk::Thrown<System::InvalidCastException>&)
        {
            refused = true;
        }
        LogLine log("[AnimPlayable] enter valid=");
        // The booleans are logged as 1 or 0. "same=" compares two separate values built around one
        // handle, so 1 means that equality does not depend on which wrapper is used.
        log.Int(handle.IsValid() ? 1 : 0)
            .Text(" null=")
            .Int(AnimatorControllerPlayable::get_Null().GetHandle().IsValid() ? 1 : 0)
            .Text(" same=")
            .Int(again.Equals(playable) ? 1 : 0)
            .Text(" cast=")
            .Int(refused ? 1 : 0)
            .Text(" frame=")
            .Int(AnimatorProbe::s_Frame)
            .Post();
    }

    // Expects a non-null event, since its fields are read without a test. The line is built in two
    // parts, first the event's own data, then the state and clip that fired it, and is posted once
    // at the end.
    void EventLogger::Waved(Ref<KolviEngine::AnimationEvent> event)
    {
        LogLine log("[AnimEvent] ");
        log.Str(event->get_functionName())
            .Text(" time=")
            .Fixed(event->get_time(), 3)
            .Text(" string=")
            .Str(event->get_stringParameter())
            .Text(" float=")
            .Fixed(event->get_floatParameter(), 3)
            .Text(" int=")
            .Int(event->get_intParameter())
            .Text(" animator=")
            .Int(event->get_isFiredByAnimator() ? 1 : 0)
            .Text(" frame=")
            .Int(AnimatorProbe::s_Frame);
        // The state and the clip that fired it, with the clip's weight.
        KolviEngine::AnimatorStateInfo state = event->get_animatorStateInfo();
        KolviEngine::AnimatorClipInfo clip = event->get_animatorClipInfo();
        // The clip is held as a plain Object because only its name is needed; a null clip is
        // logged as "none".
        Ref<KolviEngine::Object> clipObject = clip.get_clip();
        // "Leap" is tested before "Wave", and any other state becomes "other". StateName would not
        // do here, as it knows neither name.
        log.Text(" state=")
            .Text(state.IsName(u"Leap"_s) ? "Leap" : (state.IsName(u"Wave"_s) ? "Wave" : "other"))
            .Text(" clip=")
            .Str(clipObject ? clipObject->get_name() : u"none"_s)
            .Text(" weight=")
            .Fixed(clip.get_weight(), 3)
            .Post();
    }

    // Reads the delta and leaves the transform alone, so whatever the animation asks for is
    // reported but not applied by this method.
    void MoveLogger::OnAnimatorMove()
    {
        Ref<KolviEngine::Animator> animator = GetComponent<KolviEngine::Animator>();
        if (!animator)
            return;
        // The delta is the step of the current evaluation, not a running total. It is logged to
        // five decimals, so a step of 0.000004 shows as 0.00000.
        const KolviEngine::Vector3 d = animator->get_deltaPosition();
        LogLine log("[AnimMove] frame=");
        log.Int(AnimatorProbe::s_Frame)
            .Text(" dx=")
            .Fixed(d.x, 5)
            .Text(" dy=")
            .Fixed(d.y, 5)
            .Text(" dz=")
            .Fixed(d.z, 5)
            .Text(" apply=")
            .Int(animator->get_applyRootMotion() ? 1 : 0)
            .Post();
    }

    void TurnLogger::OnAnimatorMove()
    {
        Ref<KolviEngine::Animator> animator = GetComponent<KolviEngine::Animator>();
        Ref<KolviEngine::Transform> transform = get_transform();
        if (!animator || !transform)
            return;
        const KolviEngine::Quaternion d = animator->get_deltaRotation();
        // The order of the product matters: with the delta on the right, the turn is made about
        // the object's own axes. Swapping the operands would turn it about the outer axes once the
        // object is already rotated.
        transform->set_rotation(transform->get_rotation() * d);
        // Read back from the transform instead of reusing the product, so the log shows what the
        // transform holds after the write.
        const KolviEngine::Quaternion r = transform->get_rotation();
        LogLine log("[AnimTurn] frame=");
        log.Int(AnimatorProbe::s_Frame).Text(" dq=");
        // Components go out as x, y, z, w, each followed by a comma, the last one included. An
        // identity delta reads "0.000000,0.000000,0.000000,1.000000,".
        for (float v : {d.x, d.y, d.z, d.w})
            log.Fixed(v, 6).Text(",");
        log.Text(" rot=");
        for (float v : {r.x, r.y, r.z, r.w})
            log.Fixed(v, 6).Text(",");
        log.Post();
    }

    // Only the x step is logged and nothing is moved. The state info and the layer are ignored, so
    // the line does not tell which state or layer made the call.
    void StateMover::OnStateMove(Ref<KolviEngine::Animator> animator, KolviEngine::AnimatorStateInfo, int32_t)
    {
        LogLine log("[AnimStateMove] frame=");
        log.Int(AnimatorProbe::s_Frame).Text(" dx=").Fixed(animator->get_deltaPosition().x, 5).Post();
    }

    void SelfDestroyer::OnStateEnter(Ref<KolviEngine::Animator> animator, KolviEngine::AnimatorStateInfo, int32_t)
    {
        LogLine log("[AnimState] destroying frame=");
        // Posted before the object is touched, so this line comes ahead of anything logged as a
        // result of the deactivation.
        log.Int(AnimatorProbe::s_Frame).Post();
        // Deactivating drops the animator's bindings at once, in the middle of the pass.
        Ref<KolviEngine::GameObject> go = animator->get_gameObject();
        go->SetActive(false);
        // Uses the reference taken before the deactivation, so the animator need not be asked for
        // its object again.
        KolviEngine::Object::Destroy(go);
    }

    void AwakeBreaker::Awake()
    {
        // A null array counts as no animators, so the length is read only when there is an array.
        auto animators = KolviEngine::Object::FindObjectsOfType<KolviEngine::Animator>();
        const int32_t before = animators.raw() ? animators->get_Length() : 0;
        LogLine("[AnimReset] awake animators=").Int(before).Post();
        // The bound and the array are both fixed before the first destroy call, so indices do not
        // shift as animators go. at_unchecked leaves the range check to this loop.
        for (int32_t i = 0; i < before; ++i)
            KolviEngine::Object::DestroyImmediate(animators->at_unchecked(i));
        // Searches again instead of trusting the first array, whose length stays the same whatever
        // was destroyed. A log of 2 before and 2 after means that no animator went away; 2 and
        // then 0 means that both did.
        auto left = KolviEngine::Object::FindObjectsOfType<KolviEngine::Animator>();
        LogLine("[AnimReset] after animators=").Int(left.raw() ? left->get_Length() : 0).Post();
    }

    void AwakeCopyBreaker::Awake()
    {
        // The method goes on using this object after asking for its destruction, because the
        // outcome is what it reports. op_Implicit is the engine's test for a live object;
        // comparing the pointer with null would give the same answer in either case.
        KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(this));
        LogLine("[AnimReset] copy alive=")
            .Int(KolviEngine::Object::op_Implicit(Ref<KolviEngine::Object>(this)) ? 1 : 0)
            .Post();
    }

    void AwakeResetter::Awake()
    {
        // The search is finished and its count logged before anything is deactivated, so the loop
        // works on a fixed set even as objects turn inactive.
        auto animators = KolviEngine::Object::FindObjectsOfType<KolviEngine::Animator>();
        const int32_t count = animators.raw() ? animators->get_Length() : 0;
        LogLine("[AwakeReset] awake animators=").Int(count).Post();
        for (int32_t i = 0; i < count; ++i)
            animators->at_unchecked(i)->get_gameObject()->SetActive(false);
    }

    void AwakeSelfBreaker::Awake()
    {
        // Taken before the destroy call, so there is still a reference to test for life in the log
        // line.
        Ref<KolviEngine::GameObject> go = get_gameObject();
        KolviEngine::Object::DestroyImmediate(go);
        LogLine log("[CloneBreak] awake ");
        log.Str(get_name()).Text(" alive=").Int(KolviEngine::Object::op_Implicit(go) ? 1 : 0).Post();
    }

    void CloneBreakProbe::Start()
    {
        // An Awake that runs inside this call, such as AwakeSelfBreaker's on the clone, logs
        // before the "copy=" line is built.
        Ref<KolviEngine::Object> copy = KolviEngine::Object::Instantiate(Ref<KolviEngine::Object>(original));
        LogLine log("[CloneBreak] copy=");
        // Covers two cases: no reference came back, or one came back to an object that is no
        // longer alive. Both are logged as "null".
        if (copy.raw() != nullptr && KolviEngine::Object::op_Implicit(copy))
            log.Str(copy->get_name());
        else
            log.Text("null");
        log.Post();
    }

    void ResetProbe::LateUpdate()
    {
        // Looked up again in each frame instead of being cached, so the log follows the animator's
        // removal. An unassigned target counts as having no animator.
        Ref<KolviEngine::Animator> animator =
            target.raw() ? target->GetComponent<KolviEngine::Animator>() : Ref<KolviEngine::Animator>();
        const bool present = animator.raw() != nullptr && KolviEngine::Object::op_Implicit(animator);
        // "?" stands both for a missing animator and for a state other than "Leap"; the
        // "animator=" field tells the two apart.
        const char* state = "?";
        if (present)
        {
            KolviEngine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
            if (info.IsName(u"Leap"_s))
                state = "Leap";
        }
        LogLine log("[AnimReset] frame=");
        // Raised before it is logged, so the first line reads frame=1. The count belongs to this
        // component and moves even in a scene without an AnimatorProbe, where s_Frame would stand
        // still.
        log.Int(++m_Frame).Text(" animator=").Int(present ? 1 : 0).Text(" state=").Text(state).Post();
    }
} // namespace TestBundle
