/*
 * Registers the plane type and implements its construction, ray test and text form, all resting on
 * the equation Dot(normal, p) + distance = 0.
 */
#include "KolviEngine/Plane.h"

#include "KolviEngine/KolviString.h"
#include "KolviEngine/Mathf.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Plane, "KolviEngine.CoreModule.dll", "KolviEngine", "Plane", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Normal, xk::FA_Private)
    XK_FIELD(m_Distance, xk::FA_Private)
    XK_METHOD(get_normal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_distance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Raycast, xk::MA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    // m_Distance is computed from the already normalised m_Normal, which relies on m_Normal being
    // declared first. Normal (0, 2, 0) through (1, 3, 5) gives normal (0, 1, 0) and distance -3.
    Plane::Plane(Vector3 inNormal, Vector3 inPoint)
        : m_Normal(Vector3::Normalize(inNormal)), m_Distance(-Vector3::Dot(m_Normal, inPoint))
    {
    }

    Plane::Plane(Vector3 a, Vector3 b, Vector3 c)
        : m_Normal(Vector3::Normalize(Vector3::Cross(b - a, c - a))), m_Distance(-Vector3::Dot(m_Normal, a))
    {
    }

    bool Plane::Raycast(Ray ray, float& enter) const
    {
        const float along = Vector3::Dot(ray.get_direction(), m_Normal);
        // Solves the plane equation for origin + t * direction. Origin (0, 5, 0), direction (0,
        // -1, 0), normal (0, 1, 0) and distance -3 give -2 / -1, so enter is 2.
        const float toPlane = -Vector3::Dot(ray.get_origin(), m_Normal) - m_Distance;
        if (Mathf::Approximately(along, 0.0f))
        {
            enter = 0.0f;
            return false;
        }
        // A plane behind the origin still stores its negative distance in enter, but returns
        // false.
        enter = toPlane / along;
        return enter > 0.0f;
    }

    Ref<System::String> Plane::ToString() const
    {
        return KolviString::Format(u"normal ({0}, {1}, {2}), distance {3}"_s, m_Normal.x, m_Normal.y, m_Normal.z,
                                   m_Distance);
    }
} // namespace KolviEngine
