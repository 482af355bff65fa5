#include "app/auxiliary/linedemos/LineKit.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Screen.h"
#include "platform/kits/LineMesh.h"
#include "platform/kits/LinePoints.h"
#include "xk/register.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// clang-format off
XK_BEGIN_ENUM(LineKit::SegmentMode, "Assembly-CSharp.dll", "LineKit", "SegmentMode", xk::TA_Public)
    XK_ENUM_VALUE(Strip)
    XK_ENUM_VALUE(Pairs)
    XK_ENUM_VALUE(Dots)
XK_END_CLASS()

XK_BEGIN_ENUM(LineKit::CornerMode, "Assembly-CSharp.dll", "LineKit", "CornerMode", xk::TA_Public)
    XK_ENUM_VALUE(Filled)
    XK_ENUM_VALUE(Merged)
    XK_ENUM_VALUE(Open)
XK_END_CLASS()

XK_BEGIN_ENUM(LineKit::RedrawPolicy, "Assembly-CSharp.dll", "LineKit", "RedrawPolicy", xk::TA_Public)
    XK_ENUM_VALUE(WhileSeen)
    XK_ENUM_VALUE(EveryFrame)
XK_END_CLASS()

XK_BEGIN_ENUM(LineKit::DistanceShading, "Assembly-CSharp.dll", "LineKit", "DistanceShading", xk::TA_Public)
    XK_ENUM_VALUE(Off)
    XK_ENUM_VALUE(On)
XK_END_CLASS()

XK_BEGIN_CLASS(LineKit::Line, "Assembly-CSharp.dll", "LineKit", "Line", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(name, xk::FA_Private)
    XK_FIELD(screenPoints, xk::FA_Private)
    XK_FIELD(worldPoints, xk::FA_Private)
    XK_FIELD(segmentWidths, xk::FA_Private)
    XK_FIELD(segmentColours, xk::FA_Private)
    XK_FIELD(uniformWidth, xk::FA_Private)
    XK_FIELD(texture, xk::FA_Private)
    XK_FIELD(material, xk::FA_Private)
    XK_FIELD(textureRepeat, xk::FA_Private)
    XK_FIELD(segmentMode, xk::FA_Private)
    XK_FIELD(cornerMode, xk::FA_Private)
    XK_FIELD(placementTransform, xk::FA_Private)
    XK_FIELD(holder, xk::FA_Private)
    XK_FIELD(mesh, xk::FA_Private)
    XK_FIELD(serial, xk::FA_Private)
    XK_FIELD(drawn, xk::FA_Private)
    XK_FIELD(warnedNoCamera, xk::FA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(LineKit::ObjectLink, "Assembly-CSharp.dll", "LineKit", "ObjectLink", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(redrawInScene, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineKit::LineKitRedraw, "Assembly-CSharp.dll", "LineKit", "LineKitRedraw", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(objects, xk::FA_Private)
    XK_FIELD(lines, xk::FA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace LineKit
{
    using namespace KolviEngine;
    namespace kl = kits::lines;

    namespace
    {
        int32_t g_Serial = 0;
        constinit Ref<LineKitRedraw> g_Redraw;

        Ref<System::String> KitText(const std::string& text)
        {
            return xk::NewStringUtf8(text.c_str(), text.size());
        }

        void KitError(const char* operation, const char* why)
        {
            Debug::LogError(KitText(std::string("LineKit.Line.") + operation + ": " + why));
        }

        template <class T> void PadToCapacity(Ref<xk::List<T>> points)
        {
            if (points && points->get_Count() == 0)
                for (int32_t i = 0, n = points->get_Capacity(); i < n; ++i)
                    points->Add(T());
        }

        kl::LineColour ToKit(Color32 c)
        {
            return {c.r, c.g, c.b, c.a};
        }
    } // namespace

    void Line::Init(Ref<System::String> lineName, float width, SegmentMode mode, CornerMode corners,
                    Ref<Texture> lineTexture)
    {
        name = lineName;
        uniformWidth = width;
        segmentMode = int32_t(mode);
        cornerMode = int32_t(corners);
        texture = lineTexture;
        segmentWidths = xk::New<xk::List<float>>();
        segmentColours = xk::New<xk::List<Color32>>();
        serial = ++g_Serial;
    }

    void Line::ctor_Screen(Ref<System::String> lineName, Ref<xk::List<Vector2>> points, float width)
    {
        ctor_ScreenTexModeCorners(lineName, points, nullptr, width, SegmentMode::Pairs, CornerMode::Open);
    }

    void Line::ctor_ScreenTex(Ref<System::String> lineName, Ref<xk::List<Vector2>> points, Ref<Texture> lineTexture,
                              float width)
    {
        ctor_ScreenTexModeCorners(lineName, points, lineTexture, width, SegmentMode::Pairs, CornerMode::Open);
    }

    void Line::ctor_ScreenModeCorners(Ref<System::String> lineName, Ref<xk::List<Vector2>> points, float width,
                                      SegmentMode mode, CornerMode corners)
    {
        ctor_ScreenTexModeCorners(lineName, points, nullptr, width, mode, corners);
    }

    void Line::ctor_ScreenTexModeCorners(Ref<System::String> lineName, Ref<xk::List<Vector2>> points,
                                         Ref<Texture> lineTexture, float width, SegmentMode mode, CornerMode corners)
    {
        Init(lineName, width, mode, corners, lineTexture);
        if (!points)
        {
            KitError("ctor", "no point list");
            return;
        }
        PadToCapacity(points);
        screenPoints = points;
    }

    void Line::ctor_World(Ref<System::String> lineName, Ref<xk::List<Vector3>> points, float width)
    {
        ctor_WorldTexMode(lineName, points, nullptr, width, SegmentMode::Pairs);
    }

    void Line::ctor_WorldTex(Ref<System::String> lineName, Ref<xk::List<Vector3>> points, Ref<Texture> lineTexture,
                             float width)
    {
        ctor_WorldTexMode(lineName, points, lineTexture, width, SegmentMode::Pairs);
    }

    void Line::ctor_WorldTexMode(Ref<System::String> lineName, Ref<xk::List<Vector3>> points, Ref<Texture> lineTexture,
                                 float width, SegmentMode mode)
    {
        Init(lineName, width, mode, CornerMode::Open, lineTexture);
        if (!points)
        {
            KitError("ctor", "no point list");
            return;
        }
        PadToCapacity(points);
        worldPoints = points;
    }

    int32_t Line::PointCount()
    {
        if (screenPoints)
            return screenPoints->get_Count();
        return worldPoints ? worldPoints->get_Count() : 0;
    }

    int32_t Line::CountSegments()
    {
        return kl::CountSegments(kl::SegmentMode(segmentMode), PointCount());
    }

    bool Line::CheckPoints(const char* operation)
    {
        if (!screenPoints && !worldPoints)
        {
            KitError(operation, "the line has no point list");
            return false;
        }
        if (size_t(PointCount()) > kl::kMaxLinePoints)
        {
            KitError(operation, "more points than a line holds (16383)");
            return false;
        }
        return true;
    }

    void Line::Draw()
    {
        if (!CheckPoints("Draw"))
            return;
        Ref<Camera> camera = Camera::get_main();
        if (!camera)
        {
            // Once a line: an attached line asks again every frame.
            if (!warnedNoCamera)
                KitError("Draw", "no main camera to draw for");
            warnedNoCamera = true;
            return;
        }
        warnedNoCamera = false;
        // The points in pixels.
        std::vector<kl::LinePoint2> pixels(static_cast<size_t>(PointCount()));
        for (int32_t i = 0; i < PointCount(); ++i)
        {
            if (screenPoints)
            {
                const Vector2 p = screenPoints->get_Item(i);
                const Vector3 placed = placementTransform ? placementTransform->TransformPoint(Vector3(p.x, p.y, 0))
                                                          : Vector3(p.x, p.y, 0);
                pixels[size_t(i)] = {placed.x, placed.y};
            }
            else
            {
                const Vector3 p = worldPoints->get_Item(i);
                const Vector3 world = placementTransform ? placementTransform->TransformPoint(p) : p;
                const Vector3 screen = camera->WorldToScreenPoint(world);
                pixels[size_t(i)] = {screen.x, screen.y};
            }
        }
        std::vector<float> widths;
        for (int32_t i = 0, n = CountSegments(); i < n; ++i)
            widths.push_back(i < segmentWidths->get_Count() ? segmentWidths->get_Item(i) : uniformWidth);
        std::vector<kl::LineColour> colours;
        for (int32_t i = 0, n = segmentColours->get_Count(); i < n; ++i)
            colours.push_back(ToKit(segmentColours->get_Item(i)));
        const kl::LineMesh built =
            kl::BuildLineMesh(pixels, kl::SegmentMode(segmentMode), kl::CornerMode(cornerMode), widths, colours);

        // The overlay lies just past the near plane, later lines nearer (drawn over earlier ones).
        Ref<Transform> eye = camera->get_transform();
        const float depth = camera->get_nearClipPlane() * 1.01f + 0.01f + 0.5f / float(1 + serial);
        const Vector3 o = eye->InverseTransformPoint(camera->ScreenToWorldPoint(Vector3(0, 0, depth)));
        const Vector3 px = eye->InverseTransformPoint(camera->ScreenToWorldPoint(Vector3(1, 0, depth)));
        const Vector3 py = eye->InverseTransformPoint(camera->ScreenToWorldPoint(Vector3(0, 1, depth)));
        const Vector3 ax(px.x - o.x, px.y - o.y, px.z - o.z), ay(py.x - o.x, py.y - o.y, py.z - o.z);

        if (!holder)
        {
            holder = xk::New<GameObject>(name ? name : KitText("Line"));
            holder->AddComponent<MeshFilter>();
            Ref<MeshRenderer> renderer = holder->AddComponent<MeshRenderer>();
            Ref<Material> look =
                material ? xk::New<Material>(material) : xk::New<Material>(Shader::Find(KitText("Sprites/Default")));
            if (texture)
                look->set_mainTexture(texture);
            renderer->set_sharedMaterial(look);
            mesh = xk::New<Mesh>();
            holder->GetComponent<MeshFilter>()->set_sharedMesh(mesh);
        }
        Ref<Transform> t = holder->get_transform();
        if (t->get_parent().raw() != eye.raw())
            t->SetParent(eye, false);
        t->set_localPosition(Vector3(0, 0, 0));
        t->set_localRotation(Quaternion(0, 0, 0, 1));
        t->set_localScale(Vector3(1, 1, 1));

        const int32_t n = int32_t(built.vertices.size());
        Ref<xk::Array<Vector3>> vertices = xk::Array<Vector3>::New(n);
        Ref<xk::Array<Color32>> vertexColours = xk::Array<Color32>::New(n);
        Ref<xk::Array<Vector2>> uvs = xk::Array<Vector2>::New(n);
        for (int32_t i = 0; i < n; ++i)
        {
            const kl::LinePoint2 v = built.vertices[size_t(i)];
            (*vertices)[i] =
                Vector3(o.x + ax.x * v.x + ay.x * v.y, o.y + ax.y * v.x + ay.y * v.y, o.z + ax.z * v.x + ay.z * v.y);
            const kl::LineColour c = built.colours[size_t(i)];
            (*vertexColours)[i] = Color32{c.r, c.g, c.b, c.a};
            (*uvs)[i] = Vector2(built.uvs[size_t(i)].x * textureRepeat, built.uvs[size_t(i)].y);
        }
        Ref<xk::Array<int32_t>> triangles = xk::Array<int32_t>::New(int32_t(built.triangles.size()));
        for (size_t i = 0; i < built.triangles.size(); ++i)
            (*triangles)[int32_t(i)] = built.triangles[i];
        mesh->Clear();
        mesh->set_vertices(vertices);
        mesh->set_colors32(vertexColours);
        mesh->set_uv(uvs);
        mesh->set_triangles(triangles);
        mesh->RecalculateBounds();
        drawn = true;
    }

    void Line::Destroy(Ref<Line>& line)
    {
        if (line && line->holder)
            KolviEngine::Object::Destroy(line->holder);
        line = nullptr;
    }

    void Line::ApplyColours()
    {
        // A drawn line takes its new colours at once.
        if (drawn)
            Draw();
    }

    void Line::set_color(Color32 colour)
    {
        segmentColours->Clear();
        for (int32_t i = 0, n = std::max(CountSegments(), 1); i < n; ++i)
            segmentColours->Add(colour);
        ApplyColours();
    }

    void Line::SetSegmentColor(Color32 colour, int32_t index)
    {
        SetSegmentColor(colour, index, index);
    }

    void Line::SetSegmentColor(Color32 colour, int32_t from, int32_t to)
    {
        const int32_t segments = CountSegments();
        if (from < 0 || to < from || from >= segments)
        {
            KitError("SetSegmentColor", "segment index outside the line");
            return;
        }
        to = std::min(to, segments - 1);
        const Color32 white{255, 255, 255, 255};
        const Color32 last =
            segmentColours->get_Count() > 0 ? segmentColours->get_Item(segmentColours->get_Count() - 1) : white;
        while (segmentColours->get_Count() < segments)
            segmentColours->Add(last);
        for (int32_t i = from; i <= to; ++i)
            segmentColours->set_Item(i, colour);
        ApplyColours();
    }

    void Line::SetSegmentColors(Ref<xk::List<Color32>> colours)
    {
        if (!colours || colours->get_Count() < CountSegments())
        {
            KitError("SetSegmentColors", "fewer colours than segments");
            return;
        }
        segmentColours->Clear();
        for (int32_t i = 0, n = colours->get_Count(); i < n; ++i)
            segmentColours->Add(colours->get_Item(i));
        ApplyColours();
    }

    void Line::set_uniformWidth(float width)
    {
        uniformWidth = width;
        segmentWidths->Clear();
    }

    void Line::set_textureRepeat(float repeat)
    {
        textureRepeat = repeat;
    }

    void Line::set_segmentMode(SegmentMode mode)
    {
        segmentMode = int32_t(mode);
    }

    void Line::set_cornerMode(CornerMode corners)
    {
        if (corners == CornerMode::Filled && SegmentMode(segmentMode) != SegmentMode::Strip)
        {
            KitError("set_cornerMode", "filled corners need a strip");
            return;
        }
        cornerMode = int32_t(corners);
    }

    void Line::set_placementTransform(Ref<Transform> transform)
    {
        placementTransform = transform;
    }

    void Line::SetShapeCircle(Vector2 centre, float radius, int32_t segments, int32_t first)
    {
        SetShapeArc(centre, radius, radius, 0, 360, segments, first);
    }

    void Line::SetShapeArc(Vector2 centre, float xRadius, float yRadius, float startDegrees, float endDegrees,
                           int32_t segments, int32_t first)
    {
        if (!screenPoints)
        {
            KitError("SetShapeArc", "the line has no screen points");
            return;
        }
        if (segments < 1 || first < 0 || first + segments + 1 > screenPoints->get_Count())
        {
            KitError("SetShapeArc", "too few points for the segments");
            return;
        }
        constexpr float kRadians = 3.14159265f / 180.0f;
        for (int32_t i = 0; i <= segments; ++i)
        {
            const float a = (startDegrees + (endDegrees - startDegrees) * float(i) / float(segments)) * kRadians;
            screenPoints->set_Item(first + i,
                                   Vector2(centre.x + std::sin(a) * xRadius, centre.y + std::cos(a) * yRadius));
        }
    }

    void Line::SetShapeBezier(Ref<xk::Array<Vector2>> curve, int32_t segments, int32_t first)
    {
        if (!screenPoints || !curve || curve->get_Length() != 4)
        {
            KitError("SetShapeBezier", "needs screen points and four curve points");
            return;
        }
        if (segments < 1 || first < 0 || first + segments + 1 > screenPoints->get_Count())
        {
            KitError("SetShapeBezier", "too few points for the segments");
            return;
        }
        const Vector2 p0 = (*curve)[0], c0 = (*curve)[1], p1 = (*curve)[2], c1 = (*curve)[3];
        for (int32_t i = 0; i <= segments; ++i)
        {
            const float t = float(i) / float(segments), s = 1 - t;
            const float a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
            screenPoints->set_Item(first + i, Vector2(a * p0.x + b * c0.x + c * c1.x + d * p1.x,
                                                      a * p0.y + b * c0.y + c * c1.y + d * p1.y));
        }
    }

    Ref<Line> Line::QuickLine(Ref<xk::Array<Vector2>> points, Color32 colour)
    {
        if (!points || points->get_Length() < 2)
        {
            KitError("QuickLine", "needs two points or more");
            return nullptr;
        }
        Ref<xk::List<Vector2>> list = xk::New<xk::List<Vector2>>();
        for (int32_t i = 0; i < points->get_Length(); ++i)
            list->Add((*points)[i]);
        Ref<Line> line = xk::New<Line>();
        line->ctor_ScreenModeCorners(KitText("QuickLine"), list, 1, SegmentMode::Strip, CornerMode::Open);
        line->set_color(colour);
        line->Draw();
        return line;
    }

    void ObjectLink::Attach(Ref<GameObject> object, Ref<Line> line, RedrawPolicy policy, DistanceShading shading)
    {
        Attach(object, line, policy, shading, true);
    }

    void ObjectLink::Attach(Ref<GameObject> object, Ref<Line> line, RedrawPolicy, DistanceShading, bool)
    {
        if (!object || !line)
        {
            Debug::LogError(KitText("LineKit.ObjectLink.Attach: needs an object and a line"));
            return;
        }
        if (!g_Redraw)
        {
            Ref<GameObject> redraw = xk::New<GameObject>(KitText("LineKit Redraw"));
            KolviEngine::Object::DontDestroyOnLoad(redraw);
            g_Redraw = redraw->AddComponent<LineKitRedraw>();
            g_Redraw->objects = xk::New<xk::List<Ref<GameObject>>>();
            g_Redraw->lines = xk::New<xk::List<Ref<Line>>>();
        }
        line->set_placementTransform(object->get_transform());
        g_Redraw->objects->Add(object);
        g_Redraw->lines->Add(line);
        line->Draw();
    }

    void LineKitRedraw::LateUpdate()
    {
        for (int32_t i = objects->get_Count() - 1; i >= 0; --i)
        {
            Ref<GameObject> object = objects->get_Item(i);
            if (!KolviEngine::Object::op_Implicit(object))
            {
                Ref<Line> gone = lines->get_Item(i);
                Line::Destroy(gone);
                objects->RemoveAt(i);
                lines->RemoveAt(i);
                continue;
            }
            lines->get_Item(i)->Draw();
        }
    }
} // namespace LineKit
