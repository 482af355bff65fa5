/*
 * Shifts its object once, on a chosen frame and in a chosen phase. Both engine callbacks go to
 * `MoveOn` and say which phase they are, and `MoveOn` lets through only the one that matches
 * `late`.
 */
#include "ParticleMover.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::ParticleMover, "Assembly-CSharp.dll", "", "ParticleMover", xk::TA_Public)
    XK_FIELD(moveFrame, xk::FA_Public)
    XK_FIELD(dx, xk::FA_Public)
    XK_FIELD(dy, xk::FA_Public)
    XK_FIELD(late, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void ParticleMover::Update()
    {
        MoveOn(false);
    }

    void ParticleMover::LateUpdate()
    {
        MoveOn(true);
    }

    void ParticleMover::MoveOn(bool inLateUpdate)
    {
        const int32_t frame = KolviEngine::Time::get_frameCount();
        // With `late` false the call from `Update` passes and the one from `LateUpdate` returns
        // here, so the offset is not applied twice in the frame.
        if (inLateUpdate != late || frame != moveFrame)
            return;
        KolviEngine::Vector3 position = get_transform()->get_position();
        position.x += dx;
        position.y += dy;
        get_transform()->set_position(position);
        // Logs the position that was computed and set; it is not read back from the transform.
        LogLine("[ParticleFollow] ")
            .Str(get_gameObject()->get_name())
            .Text(" frame=")
            .Int(frame)
            .Text(" x=")
            .Fixed(position.x, 2)
            .Text(" y=")
            .Fixed(position.y, 2)
            .Post();
    }
} // namespace TestBundle
