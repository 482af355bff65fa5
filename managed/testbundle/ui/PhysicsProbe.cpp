/*
 * Three components that log how 3D bodies behave. One reports its resting height, a ray from
 * above, collisions and presses; the other two throw a body in Start and report it on a later
 * frame. The frame reports wait in Update for an exact frame number, so a frame that passes before
 * the component updates gives no line. The pointer-down line is written by a free function that
 * the 2D probe calls too.
 */
#include "PhysicsProbe.h"

#include "KolviEngine/Collider.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Physics.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "ui/EventSystems/BaseRaycaster.h"
#include "ui/EventSystems/EventData.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::PhysicsProbe, "Assembly-CSharp.dll", "", "PhysicsProbe", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_FIELD(restFrame, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnCollisionEnter, xk::MA_Private)
    XK_METHOD(OnCollisionExit, xk::MA_Private)
    XK_METHOD(OnMouseDown, xk::MA_Private)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::ShotProbe, "Assembly-CSharp.dll", "", "ShotProbe", xk::TA_Public)
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(reportFrame, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::PauseProbe, "Assembly-CSharp.dll", "", "PauseProbe", xk::TA_Public)
    XK_FIELD(offFrame, xk::FA_Public)
    XK_FIELD(reportFrame, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void PhysicsProbe::Update()
    {
        if (KolviEngine::Time::get_frameCount() != restFrame)
            return;
        const KolviEngine::Vector3 position = get_transform()->get_position();
        LogLine("[Physics] ")
            .Str(get_gameObject()->get_name())
            .Text(" frame=")
            .Int(restFrame)
            .Text(" y=")
            .Fixed(position.y, 3)
            .Post();
        KolviEngine::RaycastHit hit;
        // Nothing excludes the object's own collider, so the ray can report the object itself:
        // over an upright cube of side 1 it starts 3 above the centre, meets the top face at 0.5
        // and logs distance=2.50.
        const bool found = KolviEngine::Physics::Raycast(position + KolviEngine::Vector3(0, 3, 0),
                                                         KolviEngine::Vector3(0, -1, 0), hit);
        xk::Ref<KolviEngine::Collider> collider = hit.get_collider();
        // The name needs both a hit and a collider; otherwise null is passed on instead of
        // following an empty reference.
        LogLine("[Physics] ray down hit=")
            .Str(found && collider.raw() ? collider->get_gameObject()->get_name() : nullptr)
            .Text(" distance=")
            .Fixed(hit.get_distance(), 2)
            .Post();
    }

    void PhysicsProbe::OnCollisionEnter(xk::Ref<KolviEngine::Collision> collision)
    {
        LogLine("[Physics] OnCollisionEnter ")
            .Str(get_gameObject()->get_name())
            .Text(" other=")
            .Str(collision->get_gameObject()->get_name())
            .Text(" contacts=")
            .Int(collision->get_contactCount())
            .Text(" frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Post();
    }

    void PhysicsProbe::OnCollisionExit(xk::Ref<KolviEngine::Collision> collision)
    {
        LogLine("[Physics] OnCollisionExit ")
            .Str(get_gameObject()->get_name())
            .Text(" other=")
            .Str(collision->get_gameObject()->get_name())
            .Text(" frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Post();
    }

    void PhysicsProbe::OnMouseDown()
    {
        LogLine("[Physics] OnMouseDown ")
            .Str(get_gameObject()->get_name())
            .Text(" frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Post();
    }

    // Takes the object's name and a prefix rather than a component, so probes without a common
    // base of their own can log the same line.
    void LogPhysicsPointerDown(const char* prefix, xk::Ref<System::String> own,
                               xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData)
    {
        const auto& raycast = eventData->pointerCurrentRaycast;
        // The raycaster is the module stored in the event's current raycast result; when there is
        // none, null is logged in place of its name.
        LogLine(prefix)
            .Text("pointer down ")
            .Str(own)
            .Text(" by ")
            .Str(raycast.module.raw() ? raycast.module->get_gameObject()->get_name() : nullptr)
            .Text(" frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Post();
    }

    void PhysicsProbe::OnPointerDown(xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData)
    {
        LogPhysicsPointerDown("[Physics] ", get_gameObject()->get_name(), eventData);
    }

    // Needs a Rigidbody on the same object. The detection mode is set before the throw, so it
    // already applies when the body first moves.
    void ShotProbe::Start()
    {
        xk::Ref<KolviEngine::Rigidbody> body = get_gameObject()->GetComponent<KolviEngine::Rigidbody>();
        body->set_useGravity(false);
        body->set_collisionDetectionMode(KolviEngine::CollisionDetectionMode(mode));
        // A velocity change ignores mass, so any body leaves at 300 m/s. With a physics step of
        // 0.02 s that is 6 m per step, enough to jump over a thin wall unless the detection mode
        // looks between the steps.
        body->AddForce(KolviEngine::Vector3(-300, 0, 0), KolviEngine::ForceMode::VelocityChange);
    }

    void ShotProbe::Update()
    {
        if (KolviEngine::Time::get_frameCount() != reportFrame)
            return;
        xk::Ref<KolviEngine::Rigidbody> body = get_gameObject()->GetComponent<KolviEngine::Rigidbody>();
        // The mode is read back from the body instead of from `mode`, so the line shows what the
        // body really uses.
        LogLine("[Physics] ")
            .Str(get_gameObject()->get_name())
            .Text(" mode=")
            .Int(int32_t(body->get_collisionDetectionMode()))
            .Text(" frame=")
            .Int(reportFrame)
            .Text(" x=")
            .Fixed(get_transform()->get_position().x, 2)
            .Post();
    }

    // The component sits on the parent because an inactive object gets no Update: on the child
    // itself it could not switch the child on again. It needs a first child with a Rigidbody.
    void PauseProbe::Start()
    {
        xk::Ref<KolviEngine::Rigidbody> body =
            get_transform()->GetChild(0)->get_gameObject()->GetComponent<KolviEngine::Rigidbody>();
        body->set_useGravity(false);
        body->AddForce(KolviEngine::Vector3(2, 0, 0), KolviEngine::ForceMode::VelocityChange);
    }

    void PauseProbe::Update()
    {
        const int32_t frame = KolviEngine::Time::get_frameCount();
        // A child is found by index even while it is inactive, which the frame after `offFrame`
        // relies on.
        xk::Ref<KolviEngine::GameObject> child = get_transform()->GetChild(0)->get_gameObject();
        // One step per frame: with the defaults the child goes off at 20, on at 21 and is reported
        // at 60. A `reportFrame` equal to `offFrame` or the frame after it is taken by the earlier
        // branches and logs nothing. With no drag or collision, a velocity that survives the
        // switch shows as vx=2.00.
        if (frame == offFrame)
            child->SetActive(false);
        else if (frame == offFrame + 1)
            child->SetActive(true);
        else if (frame == reportFrame)
            LogLine("[Physics] ")
                .Str(child->get_name())
                .Text(" frame=")
                .Int(reportFrame)
                .Text(" vx=")
                .Fixed(child->GetComponent<KolviEngine::Rigidbody>()->get_velocity().x, 2)
                .Text(" x=")
                .Fixed(child->get_transform()->get_position().x, 2)
                .Post();
    }
} // namespace TestBundle
