#include "SceneTextProbe.h"

#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::SceneTextProbe, "Assembly-CSharp.dll", "", "SceneTextProbe", xk::TA_Public)
    XK_FIELD(textMesh, xk::FA_Public)
    XK_FIELD(m_Frames, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void SceneTextProbe::LateUpdate()
    {
        ++m_Frames;
        if (m_Frames == 3)
        {
            LogLine line("[SceneText] ready text mesh=\"");
            line.Str(textMesh ? textMesh->get_text() : nullptr).Text("\"");
            line.Post();
        }
        else if (m_Frames == 6 && textMesh)
        {
            textMesh->set_text(u"Changed"_s);
            LogLine line("[SceneText] changed text mesh=\"");
            line.Str(textMesh->get_text()).Text("\"");
            line.Post();
        }
    }
} // namespace TestBundle
