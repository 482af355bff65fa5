/*
 * Takes a culling group through set-up, movement, refused calls and disposal, and logs what it
 * reports. Start fills the group and hooks up OnStateChanged, which logs changes of visibility and
 * distance band. Update counts its calls and acts at chosen ones: it moves things, queries the
 * group one update later and finally disposes it. A null m_Group marks the group as gone, so
 * Update and OnDestroy test it before use.
 */
#include "CullingGroupProbe.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::CullingGroupProbe, "Assembly-CSharp.dll", "", "CullingGroupProbe", xk::TA_Public)
    XK_FIELD(movedPosition, xk::FA_Public)
    XK_FIELD(moveAtUpdate, xk::FA_Public)
    XK_FIELD(disposeAtUpdate, xk::FA_Public)
    XK_FIELD(m_Group, xk::FA_Private)
    XK_FIELD(m_Spheres, xk::FA_Private)
    XK_FIELD(m_Updates, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OnStateChanged, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::BoundingSphere;
    using KolviEngine::CullingGroup;
    using KolviEngine::Vector3;
    using xk::Ref;

    namespace
    {
        // The exception's class name, or "none" when the call returned.
        template <class Call> const char* Raised(Call call)
        {
            // The handler for System::Exception has to stay last: both argument exceptions derive
            // from it, so placed earlier it would take them and report "other".
            try
            {
                call();
            }
            catch (const xk::Thrown<System::ArgumentOutOfRangeException>&)
            {
                return "ArgumentOutOfRangeException";
            }
            catch (const xk::Thrown<System::ArgumentNullException>&)
            {
                return "ArgumentNullException";
            }
            catch (const xk::Thrown<System::Exception>&)
            {
                return "other";
            }
            return "none";
        }
    } // namespace

    void CullingGroupProbe::Start()
    {
        m_Group = xk::New<CullingGroup>();
        m_Group->set_targetCamera(GetComponent<KolviEngine::Camera>());
        // One sphere ahead in the near band, one off to the side, one far ahead beyond
        // the last band.
        m_Spheres = xk::Array<BoundingSphere>::New(3);
        (*m_Spheres)[0] = BoundingSphere(Vector3(0, 0, 0), 0.5f);
        (*m_Spheres)[1] = BoundingSphere(Vector3(30, 0, 0), 0.5f);
        (*m_Spheres)[2] = BoundingSphere(Vector3(0, 0, 30), 0.5f);
        m_Group->SetBoundingSpheres(m_Spheres);
        // Two distances make three bands: nearer than 5, from 5 to 20, and beyond 20.
        Ref<xk::Array<float>> distances = xk::Array<float>::New(2);
        (*distances)[0] = 5.0f;
        (*distances)[1] = 20.0f;
        m_Group->SetBoundingDistances(distances);
        // Passing the transform and not a fixed point lets the distances follow the camera when
        // Update moves it.
        m_Group->SetDistanceReferencePoint(get_transform());
        m_Group->set_onStateChanged(
            xk::MakeDelegate<KolviEngine::CullingGroupStateChanged>(this, &CullingGroupProbe::OnStateChanged));
    }

    void CullingGroupProbe::OnStateChanged(KolviEngine::CullingGroupEvent event)
    {
        LogLine("[CullingGroup] sphere=")
            .Int(event.get_index())
            .Text(" visible=")
            .Bool(event.get_isVisible())
            .Text(" band=")
            .Int(event.get_currentDistance())
            .Text(" was=")
            .Bool(event.get_wasVisible())
            .Text(",")
            .Int(event.get_previousDistance())
            .Post();
    }

    void CullingGroupProbe::Update()
    {
        ++m_Updates;
        if (!m_Group)
            return;
        // One branch runs per update, so disposeAtUpdate has to differ from moveAtUpdate and from
        // the update after it; otherwise the dispose step is passed over and OnDestroy does that
        // work. The defaults move at 4, query at 5 and dispose at 8.
        if (m_Updates == moveAtUpdate)
        {
            // The camera moves, and a sphere moves in the array the group reads in place.
            get_transform()->set_position(movedPosition);
            (*m_Spheres)[1].position = movedPosition + Vector3(0, 0, 5);
            LogLine("[CullingGroup] moved").Post();
        }
        else if (m_Updates == moveAtUpdate + 1)
        {
            // Queried one update after the move, so that a cull with the new positions can come in
            // between.
            LogLine line("[CullingGroup] states=");
            for (int32_t i = 0; i < 3; ++i)
                line.Text(i == 0 ? "" : " ").Bool(m_Group->IsVisible(i)).Text(",").Int(m_Group->GetDistance(i));
            // The distances rise from 1 to 128, so their number is on trial and not their order.
            // The sphere count of 4 is likewise one more than the array holds.
            Ref<xk::Array<float>> tooMany = xk::Array<float>::New(128);
            for (int32_t i = 0; i < 128; ++i)
                (*tooMany)[i] = float(i + 1);
            line.Text(" count=")
                .Text(Raised([&] { m_Group->SetBoundingSphereCount(4); }))
                .Text(" bands=")
                .Text(Raised([&] { m_Group->SetBoundingDistances(tooMany); }))
                .Post();
        }
        else if (m_Updates == disposeAtUpdate)
        {
            m_Group->Dispose();
            // The reference is kept for this one call on the disposed group, then dropped so that
            // OnDestroy does not dispose it again.
            LogLine("[CullingGroup] disposed call=").Text(Raised([&] { m_Group->IsVisible(0); })).Post();
            m_Group = nullptr;
        }
    }

    void CullingGroupProbe::OnDestroy()
    {
        // Covers a component destroyed before disposeAtUpdate was reached.
        if (m_Group)
            m_Group->Dispose();
        m_Group = nullptr;
    }
} // namespace TestBundle
