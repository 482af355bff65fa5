/*
 * Update polls the touches and carries each through three steps: a beginning touch opens a stroke,
 * its position is converted by ToWorld and appended if it moved, and an ending touch closes the
 * stroke through Finish. The open stroke lives in m_Line, with m_Count, m_First and m_Last
 * describing its points; a null m_Line means that no stroke is open.
 */
#include "StrokeDrawer.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Screen.h"
#include "TestLogText.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::StrokeDrawer, "Assembly-CSharp.dll", "", "StrokeDrawer", xk::TA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_FIELD(orthographicSize, xk::FA_Public)
    XK_FIELD(m_Line, xk::FA_Private)
    XK_FIELD(m_Count, xk::FA_Private)
    XK_FIELD(m_First, xk::FA_Private)
    XK_FIELD(m_Last, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // "(x, y)" in hundredths.
        LogLine& AppendPoint(LogLine& line, KolviEngine::Vector3 p)
        {
            return line.Text("(").Fixed(p.x, 2).Text(", ").Fixed(p.y, 2).Text(")");
        }
    } // namespace

    KolviEngine::Vector3 StrokeDrawer::ToWorld(KolviEngine::Vector2 pixel)
    {
        const float w = float(KolviEngine::Screen::get_width());
        const float h = float(KolviEngine::Screen::get_height());
        // The view is 2 * orthographicSize units high: with size 5 and a height of 1000 pixels,
        // one pixel is 0.01 units, and y = 0 and y = 1000 become -5 and 5. The same factor serves
        // x, so shapes keep their proportions.
        const float unitsPerPixel = 2.0f * orthographicSize / h;
        return KolviEngine::Vector3((pixel.x - 0.5f * w) * unitsPerPixel, (pixel.y - 0.5f * h) * unitsPerPixel, 0.0f);
    }

    void StrokeDrawer::Update()
    {
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        for (KolviEngine::Touch& touch : *touches)
        {
            const KolviEngine::TouchPhase phase = touch.get_phase();
            if (phase == KolviEngine::TouchPhase::Began)
            {
                Ref<KolviEngine::GameObject> stroke = xk::New<KolviEngine::GameObject>(u"Stroke"_s);
                m_Line = stroke->AddComponent<KolviEngine::LineRenderer>();
                // The shared material is assigned, so strokes use the baked one without copies of
                // their own.
                m_Line->set_sharedMaterial(material);
                m_Line->set_startWidth(width);
                m_Line->set_endWidth(width);
                m_Line->set_startColor(color);
                m_Line->set_endColor(color);
                // Control runs on below, so the position of the beginning touch becomes point 1.
                m_Count = 0;
            }
            // Passes over a touch that has no open stroke, such as one whose beginning was not
            // seen here.
            if (!m_Line.raw())
                continue;
            const KolviEngine::Vector3 point = ToWorld(touch.get_position());
            // A resting finger adds nothing. The count is tested too because m_Last still holds
            // the end of the previous stroke, and a new one may begin at that very place.
            if (m_Count == 0 || m_Last.x != point.x || m_Last.y != point.y)
            {
                if (m_Count == 0)
                    m_First = point;
                m_Last = point;
                ++m_Count;
                // The count must grow first, so that index m_Count - 1 exists when the position is
                // set.
                m_Line->set_positionCount(m_Count);
                m_Line->SetPosition(m_Count - 1, point);
                // Each point acknowledged: a real drag waits for it before the next move.
                LogLine line("[Stroke] point ");
                AppendPoint(line.Int(m_Count).Text(" at "), point).Post();
            }
            // Checked after the append, so the final position belongs to the stroke that Finish
            // logs.
            if (phase == KolviEngine::TouchPhase::Ended || phase == KolviEngine::TouchPhase::Canceled)
                Finish();
        }
    }

    void StrokeDrawer::Finish()
    {
        const KolviEngine::Vector3 centre = m_Line->get_bounds().get_center();
        LogLine line("[Stroke] points=");
        AppendPoint(line.Int(m_Count).Text(" first="), m_First).Text(" last=");
        AppendPoint(line, m_Last).Text(" bounds=");
        AppendPoint(line, centre).Post();
        // Closes the stroke by dropping the reference only; its game object stays in the scene.
        m_Line = nullptr;
    }
} // namespace TestBundle
