#include "LineRenderProbe.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/LineRenderer.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <algorithm>
#include <cmath>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::LineRenderProbe, "Assembly-CSharp.dll", "", "LineRenderProbe", xk::TA_Public)
    XK_FIELD(probeCamera, xk::FA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_FIELD(size, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        using KolviEngine::Color32;

        // The chevron's points in view units of a camera of half-height 1: the arms' tops
        // and the apex.
        constexpr float kArmX = 0.6f;
        constexpr float kArmY = 0.5f;
        // How far from the stroke's edges a pixel centre must be to be checked (pixels).
        constexpr float kEdgeMargin = 1.5f;
        // Pixels this close to the apex (in stroke widths) are not checked: how the arms
        // are joined there is the line builder's choice.
        constexpr float kApexWidths = 1.5f;

        struct Point
        {
            float x, y;
        };

        uint8_t Channel(float value)
        {
            const float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
            return uint8_t(std::lround(clamped * 255.0f));
        }

        Color32 Bytes(const KolviEngine::Color& c)
        {
            return Color32(Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a));
        }

        bool Same(const Color32& a, const Color32& b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }

        LogLine& Put(LogLine& line, const char* name, const Color32& c)
        {
            return line.Text(name).Int(c.r).Text(",").Int(c.g).Text(",").Int(c.b).Text(",").Int(c.a);
        }

        // Where p lies against the segment a-b: `along` its distance from a along the
        // segment, `across` its distance from the segment's line, `length` the segment's.
        struct SegmentPlace
        {
            float along, across, length;
        };

        SegmentPlace Place(Point p, Point a, Point b)
        {
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            const float ux = dx / length, uy = dy / length;
            const float px = p.x - a.x, py = p.y - a.y;
            return {px * ux + py * uy, std::fabs(px * uy - py * ux), length};
        }

        // The distance from p to the segment a-b (its ends included).
        float Distance(Point p, Point a, Point b)
        {
            const SegmentPlace place = Place(p, a, b);
            if (place.along < 0.0f)
                return std::hypot(p.x - a.x, p.y - a.y);
            if (place.along > place.length)
                return std::hypot(p.x - b.x, p.y - b.y);
            return place.across;
        }

        bool SameLinePixels(const Ref<KolviEngine::Texture2D>& a, const Ref<KolviEngine::Texture2D>& b)
        {
            if (a->get_width() != b->get_width() || a->get_height() != b->get_height())
                return false;
            Ref<xk::Array<Color32>> pa = a->GetPixels32();
            Ref<xk::Array<Color32>> pb = b->GetPixels32();
            if (pa->get_Length() != pb->get_Length())
                return false;
            for (int32_t i = 0; i < pa->get_Length(); ++i)
                if (!Same(pa->at_unchecked(i), pb->at_unchecked(i)))
                    return false;
            return true;
        }
    } // namespace

    using KolviEngine::RenderTexture;
    using KolviEngine::Texture2D;
    using KolviEngine::Vector3;

    void LineRenderProbe::Start()
    {
        if (!probeCamera || !material || size < 8)
        {
            LogLine("[LineProbe] none").Post();
            return;
        }
        const Vector3 eye = probeCamera->get_transform()->get_position();
        const float half = probeCamera->get_orthographicSize();
        // The chevron in view units (origin on the view axis), then in the world, in front
        // of the camera.
        const Point top1{-kArmX * half, kArmY * half};
        const Point apex{0.0f, -kArmY * half};
        const Point top2{kArmX * half, kArmY * half};
        Ref<KolviEngine::GameObject> chevron = xk::New<KolviEngine::GameObject>(u"Chevron"_s);
        Ref<KolviEngine::LineRenderer> line = chevron->AddComponent<KolviEngine::LineRenderer>();
        line->set_sharedMaterial(material);
        line->set_startWidth(width);
        line->set_endWidth(width);
        line->set_startColor(color);
        line->set_endColor(color);
        Ref<xk::Array<Vector3>> points = xk::Array<Vector3>::New(3);
        const Point view[3] = {top1, apex, top2};
        for (int32_t i = 0; i < 3; ++i)
            points->at_unchecked(i) = Vector3(eye.x + view[i].x, eye.y + view[i].y, eye.z + 5.0f);
        line->set_positionCount(3);
        line->SetPositions(points);

        Ref<RenderTexture> target = xk::New<RenderTexture>(size, size, 24);
        probeCamera->set_targetTexture(target);
        probeCamera->Render();
        Ref<RenderTexture> previous = RenderTexture::get_active();
        RenderTexture::set_active(target);
        Ref<Texture2D> copy = xk::New<Texture2D>(size, size);
        copy->ReadPixels(KolviEngine::Rect(0.0f, 0.0f, float(size), float(size)), 0, 0);
        copy->Apply();
        RenderTexture::set_active(previous);
        probeCamera->set_targetTexture(nullptr);

        // Pixel (i, j), row 0 at the bottom, has its centre at view point
        // ((i + 0.5) * unit - half, (j + 0.5) * unit - half).
        const float unit = 2.0f * half / float(size);
        const float halfWidth = 0.5f * width;
        const float margin = kEdgeMargin * unit;
        const Color32 stroke = Bytes(color);
        const Color32 clear = Bytes(probeCamera->get_backgroundColor());
        Ref<xk::Array<Color32>> pixels = copy->GetPixels32();
        int32_t checked = 0, wrong = 0;
        for (int32_t j = 0; j < size; ++j)
            for (int32_t i = 0; i < size; ++i)
            {
                const Point p{(float(i) + 0.5f) * unit - half, (float(j) + 0.5f) * unit - half};
                if (std::hypot(p.x - apex.x, p.y - apex.y) < kApexWidths * width)
                    continue;
                bool inside = false;
                for (const Point& end : {top1, top2})
                {
                    const SegmentPlace place = Place(p, end, apex);
                    inside = inside || (place.along >= margin && place.along <= place.length - margin &&
                                        place.across <= halfWidth - margin);
                }
                const bool outside =
                    Distance(p, top1, apex) >= halfWidth + margin && Distance(p, top2, apex) >= halfWidth + margin;
                if (!inside && !outside)
                    continue;
                ++checked;
                if (!Same(pixels->at_unchecked(j * size + i), inside ? stroke : clear))
                    ++wrong;
            }

        // A pixel on the middle of the first arm, one between the arms' tops, the corner.
        const auto pixelAt = [&](float x, float y)
        {
            const auto index = [&](float v) { return std::clamp(int32_t(std::floor((v + half) / unit)), 0, size - 1); };
            return pixels->at_unchecked(index(y) * size + index(x));
        };
        const Color32 under = pixelAt(0.5f * (top1.x + apex.x), 0.5f * (top1.y + apex.y));
        const Color32 away = pixelAt(0.0f, top1.y + 0.5f * width);
        const Color32 corner = pixels->at_unchecked(0);

        Ref<xk::Array<uint8_t>> png = KolviEngine::ImageConversion::EncodeToPNG(copy);
        Ref<Texture2D> loaded = xk::New<Texture2D>(2, 2);
        const bool same = png && KolviEngine::ImageConversion::LoadImage(loaded, png) && SameLinePixels(copy, loaded);

        LogLine out("[LineProbe]");
        Put(out, " under=", under);
        Put(out, " away=", away);
        Put(out, " corner=", corner);
        out.Text(" checked=").Int(checked).Text(" wrong=").Int(wrong);
        out.Text(" png=").Text(same ? "same" : "differs").Text(" ");
        out.Int(loaded->get_width()).Text("x").Int(loaded->get_height());
        out.Post();

        // What the probe made goes with it: the engine keeps what scripts make until they
        // destroy it.
        KolviEngine::Object::DestroyImmediate(target);
        KolviEngine::Object::DestroyImmediate(copy);
        KolviEngine::Object::DestroyImmediate(loaded);
    }
} // namespace TestBundle
