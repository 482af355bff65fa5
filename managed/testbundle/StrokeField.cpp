/*
 * Start divides the height of the view into equal horizontal bands and fills each with one line
 * renderer that zigzags between the band's lower and upper edge. Everything is built in that
 * single call and no reference to the strokes is kept.
 */
#include "StrokeField.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/LineRenderer.h"
#include "KolviEngine/Vector3.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <algorithm>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::StrokeField, "Assembly-CSharp.dll", "", "StrokeField", xk::TA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_FIELD(orthographicSize, xk::FA_Public)
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(points, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void StrokeField::Start()
    {
        // The lower limits keep both divisors below above zero: `strokes` for the band height and
        // n - 1 for the spacing of points.
        const int32_t strokes = std::max(count, 1);
        const int32_t n = std::max(points, 2);
        const float h = orthographicSize;
        // With size 5 and 100 strokes a band is 0.1 high: stroke 0 runs from -5 to -4.9, stroke 99
        // from 4.9 to 5.
        const float band = 2.0f * h / float(strokes);
        for (int32_t s = 0; s < strokes; ++s)
        {
            Ref<KolviEngine::GameObject> stroke = xk::New<KolviEngine::GameObject>(u"Stroke"_s);
            Ref<KolviEngine::LineRenderer> line = stroke->AddComponent<KolviEngine::LineRenderer>();
            line->set_sharedMaterial(material);
            line->set_startWidth(width);
            line->set_endWidth(width);
            line->set_startColor(color);
            line->set_endColor(color);
            line->set_positionCount(n);
            const float bottom = -h + band * float(s);
            for (int32_t i = 0; i < n; ++i)
            {
                // Spreads the points evenly from x = -8 to x = 8 whatever their number; this width
                // does not follow orthographicSize.
                const float x = -8.0f + 16.0f * float(i) / float(n - 1);
                const float y = bottom + ((i % 2) != 0 ? band : 0.0f);
                line->SetPosition(i, KolviEngine::Vector3(x, y, 0.0f));
            }
        }
        // Logs the numbers used after the limits, so a count of 0 shows as 1.
        LogLine("[StrokeField] strokes=").Int(strokes).Text(" points=").Int(n).Post();
    }
} // namespace TestBundle
