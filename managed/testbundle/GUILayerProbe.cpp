/*
 * Hit-tests two GUI layers, the one beside this component and one on a temporary object, and joins
 * the three answers into a single log line; with no layer beside it, it logs that and stops.
 */
#include "GUILayerProbe.h"

#include "KolviEngine/GUILayer.h"
#include "KolviEngine/GameObject.h"
#include "TestLogText.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::GUILayerProbe, "Assembly-CSharp.dll", "", "GUILayerProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::GUIElement;
    using KolviEngine::GUILayer;
    using KolviEngine::Vector3;
    using xk::Ref;

    namespace
    {
        // Appends to the caller's line without posting it, so several hits share one log entry; a
        // null element is a miss.
        void AddHit(LogLine& line, const char* label, Ref<GUIElement> hit)
        {
            line.Text(label);
            if (hit)
                line.Str(hit->get_name());
            else
                line.Text("none");
        }
    } // namespace

    void GUILayerProbe::Start()
    {
        Ref<GUILayer> layer = GetComponent<GUILayer>();
        if (!layer)
        {
            LogLine("[GUILayer] no layer").Post();
            return;
        }
        LogLine line("[GUILayer]");
        AddHit(line, " inside=", layer->HitTest(Vector3(10, 10, 0)));
        AddHit(line, " outside=", layer->HitTest(Vector3(-10, -10, 0)));
        Ref<KolviEngine::GameObject> bare = xk::New<KolviEngine::GameObject>(u"Bare GUI Layer"_s);
        Ref<GUILayer> lonely = bare->AddComponent<GUILayer>();
        AddHit(line, " noCamera=", lonely->HitTest(Vector3(10, 10, 0)));
        line.Post();
        // The temporary object goes once its layer has been tested, so it does not linger in the
        // scene.
        KolviEngine::Object::Destroy(bare);
    }
} // namespace TestBundle
