#include "TrailProbe.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::TrailProbe, "Assembly-CSharp.dll", "", "TrailProbe", xk::TA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(start, xk::FA_Public)
    XK_FIELD(speed, xk::FA_Public)
    XK_FIELD(lifetime, xk::FA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_FIELD(logFrame, xk::FA_Public)
    XK_FIELD(m_Trail, xk::FA_Private)
    XK_FIELD(m_StartTime, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void TrailProbe::Start()
    {
        get_transform()->set_position(start);
        // A trail stored with the scene keeps its stored settings.
        m_Trail = GetComponent<KolviEngine::TrailRenderer>();
        if (!m_Trail.raw())
        {
            m_Trail = get_gameObject()->AddComponent<KolviEngine::TrailRenderer>();
            m_Trail->set_sharedMaterial(material);
            m_Trail->set_time(lifetime);
            m_Trail->set_startWidth(width);
            m_Trail->set_endWidth(width);
        }
        m_StartTime = KolviEngine::Time::get_time();
    }

    void TrailProbe::Update()
    {
        if (!m_Trail.raw())
            return;
        const float elapsed = KolviEngine::Time::get_time() - m_StartTime;
        KolviEngine::Vector3 head = start;
        head.y += speed * elapsed;
        get_transform()->set_position(head);
        if (KolviEngine::Time::get_frameCount() != logFrame)
            return;
        const KolviEngine::Bounds bounds = m_Trail->get_bounds();
        const KolviEngine::Vector3 centre = bounds.get_center();
        const KolviEngine::Vector3 extents = bounds.get_extents();
        LogLine("[Trail] time=")
            .Fixed(m_Trail->get_time(), 2)
            .Text(" start=")
            .Fixed(m_Trail->get_startWidth(), 2)
            .Text(" end=")
            .Fixed(m_Trail->get_endWidth(), 2)
            .Text(" visible=")
            .Bool(m_Trail->get_isVisible())
            .Text(" head=")
            .Fixed(head.y, 2)
            .Text(" bounds=")
            .Fixed(centre.y - extents.y, 2)
            .Text("..")
            .Fixed(centre.y + extents.y, 2)
            .Post();
    }
} // namespace TestBundle
