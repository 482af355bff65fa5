/*
 * Rebuilds a box from its corners and supplies its boxed equality, hash and text. Growing the box
 * and moving one corner both end in SetMinMax, which turns corners back into centre and extents.
 */
#include "KolviEngine/Bounds.h"

#include "KolviEngine/KolviString.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Bounds, "KolviEngine.CoreModule.dll", "KolviEngine", "Bounds", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_Center, xk::FA_Private)
    XK_FIELD(m_Extents, xk::FA_Private)
    XK_METHOD(get_center, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_center, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_extents, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_size, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_size, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_min, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_min, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_max, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_max, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetMinMax, xk::MA_Public)
    XK_METHOD_SIG(Encapsulate, void(KolviEngine::Vector3), xk::MA_Public)
    XK_METHOD_SIG(Encapsulate, void(KolviEngine::Bounds), xk::MA_Public)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Bounds), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    void Bounds::SetMinMax(Vector3 min, Vector3 max)
    {
        // Extents come first because the centre is derived from them: min (0,0,0) and max (4,2,2)
        // give extents (2,1,1) and centre (2,1,1). The corners are not sorted, so min must not
        // exceed max on an axis if the extents are to stay non-negative.
        m_Extents = (max - min) * 0.5f;
        m_Center = min + m_Extents;
    }

    void Bounds::Encapsulate(Vector3 point)
    {
        SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point));
    }

    void Bounds::Encapsulate(Bounds bounds)
    {
        // Two opposite corners are enough, since each axis is widened independently.
        Encapsulate(bounds.m_Center - bounds.m_Extents);
        Encapsulate(bounds.m_Center + bounds.m_Extents);
    }

    bool Bounds::Equals(Ref<System::Object> other) const
    {
        // The type test guards the unbox, which is reached only for a boxed Bounds.
        return xk::Is<Bounds>(other) && Equals(xk::Unbox<Bounds>(other));
    }

    int32_t Bounds::GetHashCode() const
    {
        // The shift keeps equal centre and extents hashes from cancelling to zero; it is done
        // unsigned so that high bits simply drop off.
        return m_Center.GetHashCode() ^ int32_t(uint32_t(m_Extents.GetHashCode()) << 2);
    }

    Ref<System::String> Bounds::ToString() const
    {
        return KolviString::Format(u"center {0}, extents {1}"_s, m_Center, m_Extents);
    }
} // namespace KolviEngine
