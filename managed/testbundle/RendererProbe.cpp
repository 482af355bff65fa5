/*
 * Checks that a renderer's bounds follow its transform and that its enabled switch reads back.
 * Everything happens within one Start call, so the values logged after the move and the switches
 * are those the engine gives at once, with no frame in between.
 */
#include "RendererProbe.h"

#include "KolviEngine/Renderer.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::RendererProbe, "Assembly-CSharp.dll", "", "RendererProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        void AppendVector(LogLine& line, KolviEngine::Vector3 v)
        {
            line.Fixed(v.x, 2).Text(",").Fixed(v.y, 2).Text(",").Fixed(v.z, 2);
        }
    } // namespace

    void RendererProbe::Start()
    {
        xk::Ref<KolviEngine::Renderer> renderer = GetComponent<KolviEngine::Renderer>();
        if (!renderer)
        {
            LogLine("[Renderer] none").Post();
            return;
        }
        KolviEngine::Bounds bounds = renderer->get_bounds();
        LogLine line("[Renderer] center=");
        AppendVector(line, bounds.get_center());
        line.Text(" extents=");
        AppendVector(line, bounds.get_extents());
        line.Text(" enabled=").Bool(renderer->get_enabled());
        line.Post();

        get_transform()->set_position(KolviEngine::Vector3(-1.0f, 2.0f, 0.5f));
        LogLine moved("[Renderer] moved center=");
        // The bounds are fetched again because the local copy above was taken before the move.
        AppendVector(moved, renderer->get_bounds().get_center());
        moved.Post();

        renderer->set_enabled(false);
        // Kept in a local because the renderer is on again by the time the line is written; a
        // working switch logs False, then True.
        const bool off = renderer->get_enabled();
        renderer->set_enabled(true);
        LogLine("[Renderer] switched enabled=").Bool(off).Text(" ").Bool(renderer->get_enabled()).Post();
    }
} // namespace TestBundle
