/*
 * Moves the object with the touches and carries its x and y from one run to the next through
 * preferences. Start restores the position and launches the coroutine, Update applies the movement
 * frame by frame, and the coroutine saves once. The preference keys in Start and in the coroutine
 * must match, or the saved position is not found again.
 */
#include "DragMover.h"

#include "KolviEngine/Input.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "TestLogText.h"
#include "xk/register.h"

using namespace xk::literals;

namespace TestBundle
{
    namespace
    {
        // Returns the line it was given, so callers can go on chaining Text or Post.
        LogLine& AppendPosition(LogLine& line, KolviEngine::Vector3 p)
        {
            return line.Text("position=(").Fixed(p.x, 2).Text(", ").Fixed(p.y, 2).Text(", ").Fixed(p.z, 2).Text(")");
        }
    } // namespace

    void DragMover::Start()
    {
        // Without a stored value both axes fall back to 0. Only x and y are stored, so z restarts
        // at 0.
        const float x = KolviEngine::PlayerPrefs::GetFloat(u"DragMoverX"_s, 0.0f);
        const float y = KolviEngine::PlayerPrefs::GetFloat(u"DragMoverY"_s, 0.0f);
        Ref<KolviEngine::Transform> transform = get_transform();
        transform->set_position(KolviEngine::Vector3(x, y, 0.0f));
        LogLine line("[DragMover] start ");
        AppendPosition(line, transform->get_position()).Post();
        StartCoroutine(SaveAfterAWhile());
    }

    void DragMover::Update()
    {
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        if (touches->get_Length() == 0)
            return;
        Ref<KolviEngine::Transform> transform = get_transform();
        bool moved = false;
        // Movements of several touches add up: deltas of (50, 0) and (50, -20) in one frame move
        // the object by (1.00, -0.20).
        for (KolviEngine::Touch& touch : *touches)
        {
            const KolviEngine::Vector2 delta = touch.get_deltaPosition();
            if (delta.x == 0.0f && delta.y == 0.0f)
                continue;
            transform->Translate(KolviEngine::Vector3(delta.x * 0.01f, delta.y * 0.01f, 0.0f),
                                 KolviEngine::Space::World);
            moved = true;
        }
        if (!moved)
            return;
        LogLine line("[DragMover] frame=");
        line.Int(KolviEngine::Time::get_frameCount()).Text(" ");
        AppendPosition(line, transform->get_position()).Post();
    }

    xk::Iterator DragMover::SaveAfterAWhile()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
        // Read after the wait, so dragging during the first second is included; later movement is
        // not saved, as the coroutine ends after this one pass.
        const KolviEngine::Vector3 position = get_transform()->get_position();
        KolviEngine::PlayerPrefs::SetFloat(u"DragMoverX"_s, position.x);
        KolviEngine::PlayerPrefs::SetFloat(u"DragMoverY"_s, position.y);
        KolviEngine::PlayerPrefs::Save();
        LogLine line("[DragMover] saved ");
        AppendPosition(line, position).Text(" time=").Fixed(KolviEngine::Time::get_time(), 4).Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::DragMover, "Assembly-CSharp.dll", "", "DragMover", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(SaveAfterAWhile, xk::MA_Private)
XK_END_CLASS()
// clang-format on
