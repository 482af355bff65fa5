#include "ParticleCounter.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::ParticleCounter, "Assembly-CSharp.dll", "", "ParticleCounter", xk::TA_Public)
    XK_FIELD(emitFrame, xk::FA_Public)
    XK_FIELD(emitCount, xk::FA_Public)
    XK_FIELD(emitOneFrame, xk::FA_Public)
    XK_FIELD(awayFrame, xk::FA_Public)
    XK_FIELD(backFrame, xk::FA_Public)
    XK_FIELD(m_System, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void ParticleCounter::Start()
    {
        m_System = GetComponent<KolviEngine::ParticleSystem>();
    }

    void ParticleCounter::LateUpdate()
    {
        if (!m_System.raw())
            return;
        const int32_t frame = KolviEngine::Time::get_frameCount();
        if (emitFrame > 0 && frame == emitFrame)
            m_System->Emit(emitCount);
        if (emitOneFrame > 0 && frame == emitOneFrame)
            m_System->Emit(KolviEngine::Vector3(0, 0, 0), KolviEngine::Vector3(0, 1, 0), 0.5f, 3.0f,
                           KolviEngine::Color32(255, 0, 0, 255));
        if ((awayFrame > 0 && frame == awayFrame) || (backFrame > 0 && frame == backFrame))
        {
            KolviEngine::Vector3 position = get_transform()->get_position();
            position.x += frame == awayFrame ? 1000.0f : -1000.0f;
            get_transform()->set_position(position);
        }
        if (frame != 1 && frame != 10 && frame != 30)
            return;
        LogLine("[Particles] ")
            .Str(get_gameObject()->get_name())
            .Text(" frame=")
            .Int(frame)
            .Text(" count=")
            .Int(m_System->get_particleCount())
            .Text(" time=")
            .Fixed(KolviEngine::Time::get_time(), 4)
            .Text(" dt=")
            .Fixed(KolviEngine::Time::get_deltaTime(), 4)
            .Post();
    }
} // namespace TestBundle
