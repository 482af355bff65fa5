/*
 * Logs the frame number of the first OnRenderObject call and ignores the later ones.
 */
#include "RenderObjectLogger.h"

#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::RenderObjectLogger, "Assembly-CSharp.dll", "", "RenderObjectLogger", xk::TA_Public)
    XK_FIELD(logged, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(OnRenderObject, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void RenderObjectLogger::OnRenderObject()
    {
        if (logged)
            return;
        // The flag belongs to the instance, so two loggers in a scene each write one line.
        logged = true;
        LogLine("[RenderObject] first call frame=").Int(KolviEngine::Time::get_frameCount()).Post();
    }
} // namespace TestBundle
