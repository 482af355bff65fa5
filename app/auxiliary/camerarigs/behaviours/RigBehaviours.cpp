/*
 * Connects engine behaviours to camera logic that works on plain values. A rig behaviour gets its
 * logic object in Awake; a table keyed by the behaviour's address holds it, with the value copies
 * it works on, until OnDestroy. Calls that move a rig open a StepScope, which copies pose, lens
 * and target in and writes the results back when it closes; the behaviour's own fields are
 * refreshed after that. One shared host answers the logic's questions for whichever rig is being
 * stepped. The wall guard uses a similar table filled in Start, and two small behaviours move an
 * object round a circle and log poses.
 */
#include "app/auxiliary/camerarigs/behaviours/RigBehaviours.h"

#include "KolviEngine/Bounds.h"
#include "KolviEngine/Cursor.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/RaycastHit.h"
#include "KolviEngine/Ray.h"
#include "KolviEngine/Physics.h"
#include "KolviEngine/Collider.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/ParticleSystemRenderer.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/SkinnedMeshRenderer.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/TrailRenderer.h"
#include "app/auxiliary/camerarigs/CameraRigs.h"
#include "app/auxiliary/logviewer/behaviours/ViewerText.h"
#include "app/auxiliary/virtualinput/InputRouter.h"
#include "xk/register.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(RigBehaviours::FollowRigBase, "Assembly-CSharp.dll", "", "FollowRigBase", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(trackedObject, xk::FA_Public)
    XK_FIELD(seekPlayer, xk::FA_Public)
    XK_FIELD(updatePhase, xk::FA_Public)
    XK_FIELD(trackedBody, xk::FA_Family | xk::FA_NotSerialized)
    XK_METHOD(Awake, xk::MA_Family)
    XK_METHOD(Start, xk::MA_Family)
    XK_METHOD(FixedUpdate, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(ManualStep, xk::MA_Public)
    XK_METHOD(FindPlayer, xk::MA_Public)
    XK_METHOD(Retarget, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Tracked, xk::MA_Public)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(RigBehaviours::PivotRigBase, "Assembly-CSharp.dll", "", "PivotRigBase", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(swivel, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(RigBehaviours::ChaseCam, "Assembly-CSharp.dll", "", "ChaseCam", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(positionRate, xk::FA_Public)
    XK_FIELD(rotationRate, xk::FA_Public)
    XK_FIELD(bankRate, xk::FA_Public)
    XK_FIELD(steerByVelocity, xk::FA_Public)
    XK_FIELD(keepPitch, xk::FA_Public)
    XK_FIELD(spinCutoff, xk::FA_Public)
    XK_FIELD(minSteerSpeed, xk::FA_Public)
    XK_FIELD(steerSmoothTime, xk::FA_Public)
    XK_FIELD(prevHeading, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(turnWeight, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(turnWeightVelocity, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(bankUp, xk::FA_Private | xk::FA_NotSerialized)
XK_END_CLASS()

XK_BEGIN_CLASS(RigBehaviours::OrbitLookCam, "Assembly-CSharp.dll", "", "OrbitLookCam", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(positionRate, xk::FA_Public)
    XK_FIELD(rotationRate, xk::FA_Public)
    XK_FIELD(rotationSmoothing, xk::FA_Public)
    XK_FIELD(pitchCeiling, xk::FA_Public)
    XK_FIELD(pitchFloor, xk::FA_Public)
    XK_FIELD(hideCursor, xk::FA_Public)
    XK_FIELD(pitchSpringBack, xk::FA_Public)
    XK_FIELD(yawAngle, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pitchAngle, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(swivelStartEulers, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(swivelGoal, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(rigGoal, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Update, xk::MA_Family)
    XK_METHOD(OnDisable, xk::MA_Family)
XK_END_CLASS()

XK_BEGIN_CLASS(RigBehaviours::AimAtTarget, "Assembly-CSharp.dll", "", "AimAtTarget", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(aimLimits, xk::FA_Public)
    XK_FIELD(aimSmoothTime, xk::FA_Public)
    XK_FIELD(aimAngles, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(restRotation, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(aimVelocity, xk::FA_Family | xk::FA_NotSerialized)
XK_END_CLASS()

XK_BEGIN_CLASS(RigBehaviours::SwayCam, "Assembly-CSharp.dll", "", "SwayCam", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(wobbleRate, xk::FA_Public)
    XK_FIELD(idleWobble, xk::FA_Public)
    XK_FIELD(motionWobble, xk::FA_Public)
    XK_FIELD(motionWobbleBias, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(RigBehaviours::FramingZoom, "Assembly-CSharp.dll", "", "FramingZoom", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(zoomSmoothTime, xk::FA_Public)
    XK_FIELD(framingFactor, xk::FA_Public)
    XK_FIELD(subjectRadius, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(zoomVelocity, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(lens, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Retarget, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(LargestHalfExtent, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()

XK_BEGIN_CLASS(RigBehaviours::ClipGuard, "Assembly-CSharp.dll", "", "ClipGuard", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(pullInTime, xk::FA_Public)
    XK_FIELD(easeOutTime, xk::FA_Public)
    XK_FIELD(probeRadius, xk::FA_Public)
    XK_FIELD(minDistance, xk::FA_Public)
    XK_FIELD(obstructed, xk::FA_Public)
    XK_FIELD(ignoreTag, xk::FA_Public)
    XK_FIELD(guardedCamera, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(guardPivot, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(RigBehaviours::RigPathMover, "Assembly-CSharp.dll", "", "RigPathMover", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(radius, xk::FA_Public)
    XK_FIELD(degreesPerSecond, xk::FA_Public)
    XK_FIELD(travelled, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(RigBehaviours::RigPoseLog, "Assembly-CSharp.dll", "", "RigPoseLog", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(watched, xk::FA_Public)
    XK_FIELD(frames, xk::FA_Public)
    XK_FIELD(framesSeen, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace RigBehaviours
{
    using namespace KolviEngine;
    using Auxiliary::ViewerText;

    namespace
    {
        // The logic has its own vector and quaternion types, so values cross over component by
        // component. Nothing is normalised and no axis is swapped on the way.
        Vector3f ToLogic(const Vector3& v)
        {
            return Vector3f(v.x, v.y, v.z);
        }
        Quaternionf ToLogic(const Quaternion& q)
        {
            return Quaternionf(q.x, q.y, q.z, q.w);
        }
        Vector3 ToEngine(const Vector3f& v)
        {
            return Vector3(v.x, v.y, v.z);
        }
        Quaternion ToEngine(const Quaternionf& q)
        {
            return Quaternion(q.x, q.y, q.z, q.w);
        }

        // One rig's logic and the engine objects it sees, as plain values.
        struct RigState
        {
            // The logic is built on these nodes and reads them during a step, so a RigState must
            // stay at one address for as long as its logic lives.
            auxiliary::RigNode rig;
            auxiliary::RigNode swivel;
            auxiliary::RigTarget target;
            auxiliary::RigLens lens;
            // Declared last so that it is destroyed first, while the nodes and the lens it works
            // on still exist.
            std::unique_ptr<auxiliary::FollowRigBase> logic;
        };

        // Keyed by the behaviour's address. Each state sits on the heap, so it does not move when
        // the table grows. OnDestroy has to erase the entry, or a later behaviour placed at the
        // same address would pick up the old state.
        std::unordered_map<const void*, std::unique_ptr<RigState>>& Rigs()
        {
            static std::unordered_map<const void*, std::unique_ptr<RigState>> table;
            return table;
        }

        // Uses find rather than the index operator, so asking about a behaviour that has no entry
        // returns null and adds nothing to the table.
        RigState* StateOf(const void* self)
        {
            auto found = Rigs().find(self);
            return found == Rigs().end() ? nullptr : found->second.get();
        }

        // The special kinds are tested first, and whatever matches none of them counts as Mesh, so
        // a renderer type unknown here is still framed as a mesh would be.
        auxiliary::RendererKind KindOf(const Ref<Renderer>& r)
        {
            if (xk::As<TrailRenderer>(r))
                return auxiliary::RendererKind::Trail;
            if (xk::As<ParticleSystemRenderer>(r))
                return auxiliary::RendererKind::ParticleSystem;
            if (xk::As<SkinnedMeshRenderer>(r))
                return auxiliary::RendererKind::SkinnedMesh;
            return auxiliary::RendererKind::Mesh;
        }

        // The target as the rigs see it; its renderers only where a framer asks.
        void ReadTarget(auxiliary::RigTarget& out, const Ref<Transform>& t, bool withRenderers)
        {
            // The transform must not be null: it is used at once, and the callers test it
            // beforehand. Position and rotation are taken in world space.
            out.node.position = ToLogic(t->get_position());
            out.node.rotation = ToLogic(t->get_rotation());
            out.active = t->get_gameObject()->get_activeInHierarchy();
            Ref<Rigidbody> body = t->GetComponent<Rigidbody>();
            out.hasRigidBody = bool(body);
            // The RigTarget is reused from step to step, so a target without a body needs its
            // velocity set to zero, or the speed of the previous target would remain.
            out.velocity = body ? ToLogic(body->get_velocity()) : Vector3f::zero;
            // Emptied before the early return, so bounds from an earlier read never outlive it.
            out.renderers.clear();
            if (!withRenderers)
                return;
            // This searches the target and its whole child hierarchy, which is why rigs that do no
            // framing skip it.
            Ref<xk::Array<Ref<Renderer>>> all = t->GetComponentsInChildren<Renderer>();
            for (int32_t i = 0; all && i < all->get_Length(); ++i)
            {
                const Bounds b = (*all)[i]->get_bounds();
                out.renderers.push_back({KindOf((*all)[i]), ToLogic(b.m_Center), ToLogic(b.m_Extents)});
            }
        }

        // The engine for the rigs; the behaviour being stepped answers the player search.
        class PlayerRigHost final : public auxiliary::CameraRigHost
        {
          public:
            // These three fields describe the step in progress. StepScope sets them and puts the
            // former values back; with no step running the pointers are null and the player search
            // finds nothing.
            FollowRigBase* stepping = nullptr;
            RigState* state = nullptr;
            bool framing = false;

            float DeltaTime() override { return KolviEngine::Time::get_deltaTime(); }
            float TimeScale() override { return KolviEngine::Time::get_timeScale(); }
            float Time() override { return KolviEngine::Time::get_time(); }
            bool IsPlaying() override { return true; }
            auxiliary::RigTarget* FindPlayerTagged() override
            {
                if (!stepping || !state)
                    return nullptr;
                Ref<GameObject> player =
                    GameObject::FindGameObjectWithTag(ViewerText(auxiliary::FollowRigBase::kPlayerTag));
                if (!player)
                    return nullptr;
                // The behaviour's own field has to be set here, because StepScope can clear it on
                // the way out but never assigns a new target.
                stepping->trackedObject = player->get_transform();
                // StepScope read its target before the logic started searching. The player found
                // now is read at once, so that the logic can use its pose within the same step.
                ReadTarget(state->target, stepping->trackedObject, framing);
                return &state->target;
            }
            float AxisValue(const std::string& name) override { return auxiliary::InputRouter::AxisValue(name); }
            bool MouseButtonReleased(int32_t button) override { return Input::GetMouseButtonUp(button); }
            void SetCursor(bool locked, bool visible) override
            {
                Cursor::set_lockState(locked ? CursorLockMode::Locked : CursorLockMode::None);
                Cursor::set_visible(visible);
            }
            float PerlinNoise(float x, float y) override { return Mathf::PerlinNoise(x, y); }
        };

        // One host serves all the rigs, and each logic object is built with it. Whatever differs
        // between rigs must therefore go through the fields that StepScope sets, not through the
        // host's own lasting state.
        PlayerRigHost& Host()
        {
            static PlayerRigHost host;
            return host;
        }

        // Reads the engine's side into the logic before a call and writes the rig back after.
        class StepScope
        {
          public:
            // The state must already have its logic, as the target is assigned through it. The
            // swivel and the lens may be null; that part is then neither read nor written back,
            // and the values in the state stay as they were.
            StepScope(FollowRigBase* self, RigState& state, const Ref<Transform>& swivel, const Ref<Camera>& lens)
                : m_Self(self), m_State(state), m_Swivel(swivel), m_Lens(lens)
            {
                PlayerRigHost& host = Host();
                // Kept so that scopes can nest: if stepping one rig leads to a step of a second,
                // closing the second scope makes the host answer for the first again.
                m_Previous = {host.stepping, host.state, host.framing};
                host.stepping = self;
                host.state = &state;
                // Only a framing rig needs the target's renderers, so this flag decides whether
                // ReadTarget collects them, here and in the player search.
                host.framing = xk::As<FramingZoom>(Ref<FollowRigBase>(self)) != nullptr;
                Ref<Transform> own = self->get_transform();
                // The rig's pose is in world space, while the swivel below is local to its parent.
                // The destructor writes each back in the same space.
                state.rig.position = ToLogic(own->get_position());
                state.rig.rotation = ToLogic(own->get_rotation());
                // Only the swivel's local rotation crosses over; its position is neither read nor
                // written.
                if (swivel)
                    state.swivel.rotation = ToLogic(swivel->get_localRotation());
                if (lens)
                    state.lens.fieldOfView = lens->get_fieldOfView();
                if (self->trackedObject)
                {
                    // The target is read afresh for each scope. The logic is given a pointer to
                    // this copy and never touches the engine's transform.
                    ReadTarget(state.target, self->trackedObject, host.framing);
                    state.logic->trackedObject = &state.target;
                }
                else
                {
                    // On entry the behaviour's field decides: clearing trackedObject from outside
                    // also drops the logic's target at the next step.
                    state.logic->trackedObject = nullptr;
                }
            }
            // The write-back happens here, so it runs however the block is left. The behaviour
            // must still be alive at that point, and code that needs the new pose has to come
            // after the scope's closing brace.
            ~StepScope()
            {
                Ref<Transform> own = m_Self->get_transform();
                // The pose is written even if the logic left it alone; it then equals what the
                // constructor read, unless something else moved the transform during the step.
                own->set_position(ToEngine(m_State.rig.position));
                own->set_rotation(ToEngine(m_State.rig.rotation));
                if (m_Swivel)
                    m_Swivel->set_localRotation(ToEngine(m_State.swivel.rotation));
                if (m_Lens)
                    m_Lens->set_fieldOfView(m_State.lens.fieldOfView);
                // If the logic ended the step without a target, the behaviour must forget its own
                // too, or the next scope would read it in again.
                if (!m_State.logic->trackedObject)
                    m_Self->trackedObject = nullptr;
                PlayerRigHost& host = Host();
                host.stepping = m_Previous.stepping;
                host.state = m_Previous.state;
                host.framing = m_Previous.framing;
            }
            // A copy would write the pose back twice and restore the host's fields twice, so
            // copying is ruled out.
            StepScope(const StepScope&) = delete;
            StepScope& operator=(const StepScope&) = delete;

          private:
            struct Saved
            {
                FollowRigBase* stepping;
                RigState* state;
                bool framing;
            };
            FollowRigBase* m_Self;
            RigState& m_State;
            // Held for the length of the scope, so the swivel written at the end is the one read
            // at the start, even if the behaviour's field is reassigned in between.
            Ref<Transform> m_Swivel;
            Ref<Camera> m_Lens;
            Saved m_Previous{};
        };

        // Returns null both for a rig that has no pivot and for one whose swivel is not assigned.
        // StepScope treats the two alike.
        Ref<Transform> SwivelOf(FollowRigBase* self)
        {
            Ref<PivotRigBase> pivot = xk::As<PivotRigBase>(Ref<FollowRigBase>(self));
            return pivot ? pivot->swivel : nullptr;
        }

        // Null for every rig but FramingZoom, and null for that one too until Awake has looked for
        // a camera.
        Ref<Camera> LensOf(FollowRigBase* self)
        {
            Ref<FramingZoom> zoom = xk::As<FramingZoom>(Ref<FollowRigBase>(self));
            return zoom ? zoom->lens : nullptr;
        }

        // Picks the logic by the behaviour's type. The LogicOf casts rely on this pairing, so a
        // new rig type needs a branch here as well as its own copying methods.
        std::unique_ptr<auxiliary::FollowRigBase> MakeLogic(FollowRigBase* self, RigState& s)
        {
            PlayerRigHost& host = Host();
            const Ref<FollowRigBase> me(self);
            if (xk::As<ChaseCam>(me))
                return std::make_unique<auxiliary::ChaseCam>(host, s.rig, s.swivel);
            if (xk::As<OrbitLookCam>(me))
                return std::make_unique<auxiliary::OrbitLookCam>(host, s.rig, s.swivel);
            // SwayCam derives from AimAtTarget, so it has to be tested first: the cast to
            // AimAtTarget would also succeed for it, and the rig would aim without swaying.
            if (xk::As<SwayCam>(me))
                return std::make_unique<auxiliary::SwayCam>(host, s.rig);
            if (xk::As<AimAtTarget>(me))
                return std::make_unique<auxiliary::AimAtTarget>(host, s.rig);
            if (xk::As<FramingZoom>(me))
                return std::make_unique<auxiliary::FramingZoom>(host, s.rig, &s.lens);
            // A behaviour of no known type gets no logic. Awake then stops early, and the later
            // calls return without doing anything.
            return nullptr;
        }

        // The cast is not checked at run time. It holds because MakeLogic chose the logic from the
        // behaviour's own type, so Logic must be that class or a base of it. Returns null when
        // there is no entry, or an entry without logic.
        template <class Logic> Logic* LogicOf(const void* self)
        {
            RigState* s = StateOf(self);
            return s ? static_cast<Logic*>(s->logic.get()) : nullptr;
        }
    } // namespace

    // ---- base

    void FollowRigBase::Awake()
    {
        // Creates the entry if there is none. The reference stays valid while the table grows, and
        // a repeated call keeps the existing state and logic and only passes the settings on
        // again.
        std::unique_ptr<RigState>& state = Rigs()[this];
        if (!state)
            state = std::make_unique<RigState>();
        if (!state->logic)
            state->logic = MakeLogic(this, *state);
        if (!state->logic)
            return;
        state->logic->seekPlayer = seekPlayer;
        // 1 and 2 select their own phase; any other number, such as 0 or 7, falls back to the
        // fixed step.
        state->logic->updatePhase = updatePhase == 1   ? auxiliary::FollowPhase::AfterUpdate
                                    : updatePhase == 2 ? auxiliary::FollowPhase::ByCaller
                                                       : auxiliary::FollowPhase::FixedStep;
        // The camera must be found before SettingsToLogic runs, because FramingZoom's version
        // tests it to decide whether the logic gets a lens at all.
        if (Ref<FramingZoom> zoom = xk::As<FramingZoom>(Ref<FollowRigBase>(this)))
            zoom->lens = get_transform()->GetComponentInChildren<Camera>();
        SettingsToLogic();
        if (Ref<OrbitLookCam> orbit = xk::As<OrbitLookCam>(Ref<FollowRigBase>(this)))
        {
            // The orbit logic has an Awake of its own that needs the rig's and the swivel's
            // current rotation, hence a scope here. It comes after SettingsToLogic, so the
            // settings are already in place.
            StepScope scope(this, *state, SwivelOf(this), nullptr);
            static_cast<auxiliary::OrbitLookCam*>(state->logic.get())->Awake();
        }
        StateFromLogic();
    }

    // The inner braces close the scope before the fields are read. Everything after them sees the
    // pose already written back and a trackedObject that is final for this call.
    void FollowRigBase::Start()
    {
        RigState* state = StateOf(this);
        if (!state || !state->logic)
            return;
        {
            StepScope scope(this, *state, SwivelOf(this), LensOf(this));
            state->logic->Start();
        }
        // Looked up after the scope, since the logic may have found or dropped a target inside it.
        // A target without a Rigidbody leaves this null.
        trackedBody = trackedObject ? Ref<Component>(trackedObject->GetComponent<Rigidbody>()) : nullptr;
        StateFromLogic();
    }

    // Common path of the three stepping entry points: 0 is the fixed step, 1 the late update, and
    // any other value the manual step. The phase is not compared with updatePhase here; the logic
    // received that setting in Awake.
    void FollowRigBase::Step(int32_t phase)
    {
        RigState* state = StateOf(this);
        if (!state || !state->logic)
            return;
        {
            StepScope scope(this, *state, SwivelOf(this), LensOf(this));
            if (phase == 0)
                state->logic->FixedStepCallback();
            else if (phase == 1)
                state->logic->AfterUpdateCallback();
            else
                state->logic->ManualStep();
        }
        StateFromLogic();
    }

    void FollowRigBase::FixedUpdate()
    {
        Step(0);
    }
    void FollowRigBase::LateUpdate()
    {
        Step(1);
    }
    void FollowRigBase::ManualStep()
    {
        Step(2);
    }

    // Runs the logic's search inside a scope because the host answers it only while a rig is being
    // stepped. Outside one, FindPlayerTagged returns null.
    void FollowRigBase::FindPlayer()
    {
        RigState* state = StateOf(this);
        if (!state || !state->logic)
            return;
        {
            StepScope scope(this, *state, SwivelOf(this), LensOf(this));
            state->logic->FindPlayer();
        }
        StateFromLogic();
    }

    void FollowRigBase::Retarget(Ref<Transform> target)
    {
        // Set before the scope opens, so the constructor reads the new target into the state. It
        // is also kept when there is no logic yet, and a later scope then picks it up.
        trackedObject = target;
        RigState* state = StateOf(this);
        if (!state || !state->logic)
            return;
        {
            StepScope scope(this, *state, SwivelOf(this), LensOf(this));
            // The logic gets the address of the state's copy, which the scope has just filled. A
            // null target is passed on as null, and the scope's end leaves the field empty.
            state->logic->Retarget(target ? &state->target : nullptr);
        }
        StateFromLogic();
    }

    // Frees the logic together with its value copies. Calls that arrive afterwards find no entry
    // and return early.
    void FollowRigBase::OnDestroy()
    {
        Rigs().erase(this);
    }

    // ---- chase

    void ChaseCam::SettingsToLogic()
    {
        // Settings travel one way, from the behaviour to the logic. Awake calls this once the
        // logic exists; without logic it does nothing.
        if (auto* l = LogicOf<auxiliary::ChaseCam>(this))
        {
            l->positionRate = positionRate;
            l->rotationRate = rotationRate;
            l->bankRate = bankRate;
            l->steerByVelocity = steerByVelocity;
            l->keepPitch = keepPitch;
            l->spinCutoff = spinCutoff;
            l->minSteerSpeed = minSteerSpeed;
            l->steerSmoothTime = steerSmoothTime;
        }
    }

    void ChaseCam::StateFromLogic()
    {
        if (auto* l = LogicOf<auxiliary::ChaseCam>(this))
        {
            // These fields only mirror the logic. They are overwritten after each step and not
            // read back, so changing them on the behaviour does not influence the rig.
            prevHeading = l->prevHeading;
            turnWeight = l->turnWeight;
            turnWeightVelocity = l->turnWeightVelocity;
            bankUp = ToEngine(l->bankUp);
        }
    }

    // ---- orbit

    void OrbitLookCam::SettingsToLogic()
    {
        if (auto* l = LogicOf<auxiliary::OrbitLookCam>(this))
        {
            // Copied as they are, without clamping or checking that pitchFloor lies below
            // pitchCeiling.
            l->positionRate = positionRate;
            l->rotationRate = rotationRate;
            l->rotationSmoothing = rotationSmoothing;
            l->pitchCeiling = pitchCeiling;
            l->pitchFloor = pitchFloor;
            l->hideCursor = hideCursor;
            l->pitchSpringBack = pitchSpringBack;
        }
    }

    void OrbitLookCam::StateFromLogic()
    {
        if (auto* l = LogicOf<auxiliary::OrbitLookCam>(this))
        {
            // The angles and both goals are worked out in the logic; the behaviour just shows
            // their latest values.
            yawAngle = l->yawAngle;
            pitchAngle = l->pitchAngle;
            swivelStartEulers = ToEngine(l->swivelStartEulers);
            swivelGoal = ToEngine(l->swivelGoal);
            rigGoal = ToEngine(l->rigGoal);
        }
    }

    // Runs in addition to the stepping callbacks, with a scope of its own. Rotations the logic
    // changes here are on the transforms before a later callback reads them again.
    void OrbitLookCam::Update()
    {
        RigState* state = StateOf(this);
        if (!state || !state->logic)
            return;
        {
            StepScope scope(this, *state, swivel, nullptr);
            static_cast<auxiliary::OrbitLookCam*>(state->logic.get())->Update();
        }
        StateFromLogic();
    }

    // Called without a scope, so no pose is read or written, and the host finds no player during
    // this call unless another rig is being stepped.
    void OrbitLookCam::OnDisable()
    {
        if (auto* l = LogicOf<auxiliary::OrbitLookCam>(this))
            l->OnDisable();
    }

    // ---- aim and sway

    void AimAtTarget::SettingsToLogic()
    {
        if (auto* l = LogicOf<auxiliary::AimAtTarget>(this))
        {
            // The limits cross over as a pair, in the same x and y order.
            l->aimLimits = Vector2f(aimLimits.x, aimLimits.y);
            l->aimSmoothTime = aimSmoothTime;
        }
    }

    void AimAtTarget::StateFromLogic()
    {
        if (auto* l = LogicOf<auxiliary::AimAtTarget>(this))
        {
            aimAngles = ToEngine(l->aimAngles);
            restRotation = ToEngine(l->restRotation);
            aimVelocity = ToEngine(l->aimVelocity);
        }
    }

    void SwayCam::SettingsToLogic()
    {
        // The sway logic also aims, so the inherited limits and smoothing time have to be passed
        // on first. Without this call it would keep its own defaults for them.
        AimAtTarget::SettingsToLogic();
        if (auto* l = LogicOf<auxiliary::SwayCam>(this))
        {
            l->wobbleRate = wobbleRate;
            l->idleWobble = idleWobble;
            l->motionWobble = motionWobble;
            l->motionWobbleBias = motionWobbleBias;
        }
    }

    // ---- framing

    void FramingZoom::SettingsToLogic()
    {
        if (auto* l = LogicOf<auxiliary::FramingZoom>(this))
        {
            // Having logic implies that the table has an entry, so StateOf cannot return null
            // further down.
            l->zoomSmoothTime = zoomSmoothTime;
            l->framingFactor = framingFactor;
            // No camera among the rig's children: the zoom does nothing.
            l->lens = lens ? &StateOf(this)->lens : nullptr;
        }
    }

    void FramingZoom::StateFromLogic()
    {
        if (auto* l = LogicOf<auxiliary::FramingZoom>(this))
        {
            // Mirrors for display; the zoom itself reaches the camera through StepScope, which
            // writes the field of view.
            subjectRadius = l->subjectRadius;
            zoomVelocity = l->zoomVelocity;
        }
    }

    // Adds nothing to the base version. The renderers are read because StepScope recognises a
    // FramingZoom and turns framing on.
    void FramingZoom::Retarget(Ref<Transform> target)
    {
        FollowRigBase::Retarget(target);
    }

    // Works without a rig or a table entry: it fills a temporary target, renderers included, and
    // lets the logic measure that. A null target gives 0.
    float FramingZoom::LargestHalfExtent(Ref<Transform> target)
    {
        if (!target)
            return 0.0f;
        auxiliary::RigTarget plain;
        ReadTarget(plain, target, true);
        return auxiliary::FramingZoom::LargestHalfExtent(&plain);
    }

    // ---- end-to-end helpers

    void RigPathMover::Update()
    {
        // Kept in degrees and never wrapped, so it goes on growing with each turn; scaling by
        // delta time makes the speed independent of the frame rate.
        travelled += degreesPerSecond * KolviEngine::Time::get_deltaTime();
        // Degrees to radians, as sin and cos expect: 180 becomes about 3.1416.
        const float a = travelled * 0.017453292f;
        Ref<Transform> t = get_transform();
        // The circle lies round the world origin at height 0, wherever the object was placed
        // before. With radius 5 and travelled 90 the position is (5, 0, 0) and the yaw set below
        // is 180 degrees; at travelled 0 they are (0, 0, 5) and 90.
        t->set_position(Vector3(radius * std::sin(a), 0.0f, radius * std::cos(a)));
        // Along the circle: the tangent of the angle's growth.
        t->set_rotation(Quaternion::Euler(0.0f, travelled + 90.0f, 0.0f));
    }

    // ---- wall guard

    namespace
    {
        // A collider as the guard sees it. The engine answers whether a body carries a tag, not
        // its tag: a body tagged `ignoreTag` reports it, any other body a text no tag is.
        auxiliary::RigCollider ColliderOf(const Ref<Collider>& c, const std::string& ignoreTag)
        {
            // A missing collider comes back as a default RigCollider, so the result lists keep one
            // entry for each engine result.
            auxiliary::RigCollider out;
            if (!c)
                return out;
            out.isTrigger = c->get_isTrigger();
            Ref<Rigidbody> body = c->get_attachedRigidbody();
            out.hasRigidBody = bool(body);
            // The empty text is ruled out before the engine is asked, so an empty ignoreTag
            // matches no body.
            const bool tagged = body && !ignoreTag.empty() && body->get_gameObject()->CompareTag(ViewerText(ignoreTag));
            out.bodyTag = tagged ? ignoreTag : std::string(1, '\0');
            return out;
        }

        // Keeps the engine's order and does not sort by distance. A null array gives an empty
        // list.
        std::vector<auxiliary::RigHit> HitsOf(const Ref<xk::Array<RaycastHit>>& hits, const std::string& tag)
        {
            std::vector<auxiliary::RigHit> out;
            for (int32_t i = 0; hits && i < hits->get_Length(); ++i)
            {
                const RaycastHit& h = (*hits)[i];
                out.push_back({h.get_distance(), ToLogic(h.get_point()), ColliderOf(h.get_collider(), tag)});
            }
            return out;
        }

        // The physics queries of the guard: the overlap on all layers, the casts on the
        // default ray-cast layers.
        class PlayerClipPhysics final : public auxiliary::ClipGuardPhysics
        {
          public:
            // Kept as text: this object lives outside the collector's sight.
            std::string ignoreTag;

            // The guard's logic takes its time from here and not from the rigs' host, so it works
            // without any rig being stepped.
            float DeltaTime() override { return KolviEngine::Time::get_deltaTime(); }
            std::vector<auxiliary::RigCollider> OverlapSphere(const Vector3f& centre, float radius) override
            {
                std::vector<auxiliary::RigCollider> out;
                Ref<xk::Array<Ref<Collider>>> found = Physics::OverlapSphere(ToEngine(centre), radius);
                for (int32_t i = 0; found && i < found->get_Length(); ++i)
                    out.push_back(ColliderOf((*found)[i], ignoreTag));
                return out;
            }
            std::vector<auxiliary::RigHit> RaycastAll(const auxiliary::RigRay& ray, float maxDistance) override
            {
                // Origin, direction and distance go to the engine unchanged; the direction is not
                // normalised here.
                return HitsOf(Physics::RaycastAll(ToEngine(ray.origin), ToEngine(ray.direction), maxDistance),
                              ignoreTag);
            }
            std::vector<auxiliary::RigHit> SphereCastAll(const auxiliary::RigRay& ray, float radius,
                                                         float maxDistance) override
            {
                return HitsOf(
                    Physics::SphereCastAll(Ray(ToEngine(ray.origin), ToEngine(ray.direction)), radius, maxDistance),
                    ignoreTag);
            }
            void DrawRedRay(const Vector3f& origin, const Vector3f& direction) override
            {
                // The line ends at origin plus direction, so the length of the direction is the
                // length drawn: origin (0, 1, 0) with direction (0, 0, 2) ends at (0, 1, 2).
                Debug::DrawLine(ToEngine(origin), ToEngine(origin + direction), Color(1.0f, 0.0f, 0.0f, 1.0f), 0.0f,
                                true);
            }
        };

        // One guard's logic and the poses it works on: the pivot's in the world, the camera's
        // local to the pivot.
        struct GuardState
        {
            // The order of these members matters. The logic is built from the three before it, and
            // members are constructed in the order they are declared and destroyed in reverse.
            PlayerClipPhysics physics;
            auxiliary::RigNode pivot;
            auxiliary::RigNode camera;
            auxiliary::ClipGuard logic{physics, pivot, camera};
        };

        // Separate from the rigs' table, so an object can carry a rig and a guard without their
        // entries meeting. The states are heap-held because their logic refers to members beside
        // it.
        std::unordered_map<const void*, std::unique_ptr<GuardState>>& Guards()
        {
            static std::unordered_map<const void*, std::unique_ptr<GuardState>> table;
            return table;
        }
    } // namespace

    void ClipGuard::ctor()
    {
        MonoBehaviour::ctor();
        // The default is the tag the rigs search for, so a guard left as it is ignores bodies
        // tagged as the player. The base constructor runs first.
        ignoreTag = ViewerText(auxiliary::FollowRigBase::kPlayerTag);
    }

    // Without a camera the guard reports an error and makes no entry, and LateUpdate then does
    // nothing. The pivot is the camera's direct parent, which need not be the object carrying the
    // guard.
    void ClipGuard::Start()
    {
        Ref<Camera> lens = GetComponentInChildren<Camera>();
        if (!lens)
        {
            Debug::LogError(ViewerText("[CameraRigs] a wall guard needs a camera among its children"));
            return;
        }
        guardedCamera = lens->get_transform();
        guardPivot = guardedCamera->get_parent();
        std::unique_ptr<GuardState>& state = Guards()[this];
        // A fresh state replaces any earlier one, so nothing of a former run carries over.
        state = std::make_unique<GuardState>();
        // Must come before the logic's Start, which would otherwise begin with the node's default
        // position. This is the one place where the camera's local position is read from the
        // engine.
        state->camera.position = ToLogic(guardedCamera->get_localPosition());
        state->logic.Start();
    }

    void ClipGuard::LateUpdate()
    {
        auto found = Guards().find(this);
        // Covers a guard whose Start found no camera, as well as a camera without a parent, which
        // leaves guardPivot null.
        if (found == Guards().end() || !guardedCamera || !guardPivot)
            return;
        GuardState& state = *found->second;
        auxiliary::ClipGuard& logic = state.logic;
        // Unlike the rigs, which take their settings in Awake, the guard passes its settings on in
        // each LateUpdate, so a changed value counts from the next one.
        logic.pullInTime = pullInTime;
        logic.easeOutTime = easeOutTime;
        logic.probeRadius = probeRadius;
        logic.minDistance = minDistance;
        logic.obstructed = obstructed;
        logic.ignoreTag = Auxiliary::ViewerUtf8(ignoreTag);
        // The queries build bodyTag from this copy and the logic has its own, so both must hold
        // the same text before the logic runs. If they differed, a tagged body would no longer be
        // recognised.
        state.physics.ignoreTag = logic.ignoreTag;
        // The pivot is read anew each time and never written: the guard follows it and moves
        // nothing but the camera.
        state.pivot.position = ToLogic(guardPivot->get_position());
        state.pivot.rotation = ToLogic(guardPivot->get_rotation());
        logic.LateUpdate();
        // This flag travels both ways: handed in with the settings above and taken back here with
        // the outcome.
        obstructed = logic.obstructed;
        // The camera's place comes from the logic alone, so a local position set by other code is
        // overwritten here.
        guardedCamera->set_localPosition(ToEngine(state.camera.position));
    }

    // Also valid for a guard that never got an entry, as erasing a key that is not there does
    // nothing.
    void ClipGuard::OnDestroy()
    {
        Guards().erase(this);
    }

    void RigPoseLog::LateUpdate()
    {
        // Counted before the comparison, so the first LateUpdate is frame 1 and a 0 in the list
        // never matches. The count is this behaviour's own, not the engine's frame number.
        ++framesSeen;
        bool listed = false;
        // A frame listed twice is still logged once, as the matches merge into one flag. Without a
        // list nothing is logged.
        for (int32_t i = 0; frames && i < frames->get_Length(); ++i)
            listed |= (*frames)[i] == framesSeen;
        if (!listed)
            return;
        for (int32_t i = 0; watched && i < watched->get_Length(); ++i)
        {
            // Empty slots are passed over, so one missing object does not stop the rest from being
            // logged.
            Ref<Transform> t = (*watched)[i];
            if (!t)
                continue;
            const Vector3 p = t->get_position();
            const Quaternion q = t->get_rotation();
            char text[256];
            // snprintf never writes past the buffer: a line over 255 characters, for instance from
            // a very long object name, is cut at the end and loses the last numbers. The temporary
            // name text lives until the call is finished.
            std::snprintf(text, sizeof text,
                          "[CameraRigs] %s frame %d position=(%.3f, %.3f, %.3f) rotation=(%.4f, %.4f, %.4f, %.4f)",
                          Auxiliary::ViewerUtf8(t->get_gameObject()->get_name()).c_str(), framesSeen, double(p.x),
                          double(p.y), double(p.z), double(q.x), double(q.y), double(q.z), double(q.w));
            Debug::Log(ViewerText(text));
        }
    }
} // namespace RigBehaviours
