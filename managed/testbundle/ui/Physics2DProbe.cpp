/*
 * Casts rays down at its game object on one chosen frame and logs what they hit, and logs pointer
 * presses that the event system delivers. The casts share one filter and one result array, so each
 * must be logged before the next overwrites it. Presses go through the line writer shared with the
 * 3D probe.
 */
#include "Physics2DProbe.h"

#include "PhysicsProbe.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Physics2D.h"
#include "KolviEngine/Physics2DComponents.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "ui/EventSystems/BaseRaycaster.h"
#include "ui/EventSystems/EventData.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::Physics2DProbe, "Assembly-CSharp.dll", "", "Physics2DProbe", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_FIELD(restFrame, xk::FA_Public)
    XK_FIELD(addEdge, xk::FA_Public)
    XK_FIELD(sideRays, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // Gives null for a hit without a collider, so the caller can log it without a check of its
        // own.
        xk::Ref<System::String> Physics2DProbeName(const KolviEngine::RaycastHit2D& hit)
        {
            xk::Ref<KolviEngine::Collider2D> collider = hit.get_collider();
            return collider.raw() ? collider->get_gameObject()->get_name() : nullptr;
        }
    } // namespace

    void Physics2DProbe::Start()
    {
        if (addEdge)
            get_gameObject()->AddComponent<KolviEngine::EdgeCollider2D>();
    }

    // The frame number is compared for equality, so the report comes at most once per frame number
    // and not at all if the object first updates after `restFrame`.
    void Physics2DProbe::Update()
    {
        if (KolviEngine::Time::get_frameCount() != restFrame)
            return;
        const KolviEngine::Vector3 position = get_transform()->get_position();
        KolviEngine::ContactFilter2D filter;
        // A mask of -1 has every bit set and so lets all layers through, the object's own
        // included: its own collider can be the first hit.
        filter.SetLayerMask(-1);
        xk::Ref<xk::Array<KolviEngine::RaycastHit2D>> hits = xk::Array<KolviEngine::RaycastHit2D>::New(4);
        // With `sideRays` at 0.5 the rays go down at 0.5 left and then 0.5 right of the object.
        // The line logs the offset, not the world position.
        if (sideRays != 0.0f)
            for (const float offset : {-sideRays, sideRays})
            {
                const int32_t found =
                    KolviEngine::Physics2D::Raycast(KolviEngine::Vector2(position.x + offset, position.y + 3),
                                                    KolviEngine::Vector2(0, -1), filter, hits);
                LogLine("[Physics2D] ")
                    .Str(get_gameObject()->get_name())
                    .Text(" side ray x=")
                    .Fixed(offset, 2)
                    .Text(" first=")
                    .Str(found > 0 ? Physics2DProbeName(hits->at_unchecked(0)) : nullptr)
                    .Text(" distance=")
                    .Fixed(found > 0 ? hits->at_unchecked(0).get_distance() : 0.0f, 2)
                    .Post();
            }
        // The array still holds the side rays' hits beyond the new count, and at_unchecked does
        // not test the index, so each entry is read only when the count covers it.
        const int32_t count = KolviEngine::Physics2D::Raycast(KolviEngine::Vector2(position.x, position.y + 3),
                                                              KolviEngine::Vector2(0, -1), filter, hits);
        LogLine("[Physics2D] ")
            .Str(get_gameObject()->get_name())
            .Text(" frame=")
            .Int(restFrame)
            .Text(" ray down hits=")
            .Int(count)
            .Text(" first=")
            .Str(count > 0 ? Physics2DProbeName(hits->at_unchecked(0)) : nullptr)
            .Text(" distance=")
            .Fixed(count > 0 ? hits->at_unchecked(0).get_distance() : 0.0f, 2)
            .Text(" second=")
            .Str(count > 1 ? Physics2DProbeName(hits->at_unchecked(1)) : nullptr)
            .Post();
    }

    void Physics2DProbe::OnPointerDown(xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData)
    {
        LogPhysicsPointerDown("[Physics2D] ", get_gameObject()->get_name(), eventData);
    }
} // namespace TestBundle
