#include "ParticleEventLogger.h"

#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::ParticleEventLogger, "Assembly-CSharp.dll", "", "ParticleEventLogger", xk::TA_Public)
    XK_FIELD(m_Collided, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(OnParticleCollision, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void ParticleEventLogger::OnParticleCollision(xk::Ref<KolviEngine::GameObject> other)
    {
        if (m_Collided)
            return;
        m_Collided = true;
        LogLine("[ParticleEvents] ")
            .Str(get_gameObject()->get_name())
            .Text(" OnParticleCollision other=")
            .Str(other.raw() ? other->get_name() : nullptr)
            .Post();
    }
} // namespace TestBundle
