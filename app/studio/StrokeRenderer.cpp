/*
 * Collects a stroke's points, shows them through a line renderer, and animates the drips that run
 * down from it. AddPoint filters and stores a point, may start a drip, and then rewrites the whole
 * line, either from the raw points or through RebuildSmoothed. The setters write to the line and
 * to fields, and SetUpLine, called from Start, applies material, widths and colour again from
 * those fields. DripAt finds the drip template through a link shared by all strokes, which Attach
 * must have filled, and sets up a StrokeDrip that moves on each Update once Begin has run.
 */
#include "StrokeRenderer.h"

#include "KolviEngine/AnimationCurve.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "StrokeLayer.h"
#include "StudioContext.h"
#include "StudioLog.h"
#include "StudioScreen.h"
#include "app/BezierPath.h"
#include "platform/kits/LineDrawing.h"
#include "xk/register.h"
#include "xk/string.h"

#include <cstdio>
#include <vector>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(studio::StrokeRenderer, "Assembly-CSharp.dll", "", "StrokeRenderer", xk::TA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(colour, xk::FA_Public)
    XK_FIELD(line, xk::FA_Public)
    XK_FIELD(prefabLink, xk::FA_Public)
    XK_FIELD(startWidth, xk::FA_Public)
    XK_FIELD(endWidth, xk::FA_Public)
    XK_FIELD(minDistance, xk::FA_Public)
    XK_FIELD(sortingOrder, xk::FA_Public)
    XK_FIELD(smooth, xk::FA_Public)
    XK_FIELD(drip, xk::FA_Public)
    XK_FIELD(points, xk::FA_Private)
    XK_FIELD(lastDripTime, xk::FA_Private)
    XK_FIELD(smoothedPoints, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(SetUpLine, xk::MA_Public)
    XK_METHOD(AddPoint, xk::MA_Public)
    XK_METHOD(SetMaterial, xk::MA_Public)
    XK_METHOD(SetWidth, xk::MA_Public)
    XK_METHOD(SetColor, xk::MA_Public)
    XK_METHOD(SetSortingOrder, xk::MA_Public)
    XK_METHOD(RebuildSmoothed, xk::MA_Public)
    XK_METHOD(ApplyPositions, xk::MA_Public)
    XK_METHOD(DripAt, xk::MA_Public)
    XK_METHOD(SpaceKeysEvenly, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::StrokeDrip, "Assembly-CSharp.dll", "", "StrokeDrip", xk::TA_Public)
    XK_FIELD(line, xk::FA_Public)
    XK_FIELD(running, xk::FA_Private)
    XK_FIELD(startWidth, xk::FA_Private)
    XK_FIELD(endWidth, xk::FA_Private)
    XK_FIELD(targetEndWidth, xk::FA_Private)
    XK_FIELD(widthRate, xk::FA_Private)
    XK_FIELD(moveRate, xk::FA_Private)
    XK_FIELD(start, xk::FA_Private)
    XK_FIELD(end, xk::FA_Private)
    XK_FIELD(target, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(SetWidths, xk::MA_Public)
    XK_METHOD(SetPath, xk::MA_Public)
    XK_METHOD(GetPath, xk::MA_Public)
    XK_METHOD(SetMoveRate, xk::MA_Public)
    XK_METHOD(SetWidthRate, xk::MA_Public)
    XK_METHOD(SetMaterial, xk::MA_Public)
    XK_METHOD(get_line, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Begin, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector3;

    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every StrokeRenderer of the scene.
        StudioLink s_RendererLink;

        // Compared with engine time when a point is accepted, so a stroke starts at most four
        // drips a second and a resting finger starts none.
        constexpr float kDripInterval = 0.25f;
        constexpr float kSmoothScale = 0.2f;

        // Asks the engine and does not just test the reference: a destroyed engine object can
        // still be referenced, and this conversion is false for it as it is for null.
        bool StrokeExists(const Ref<KolviEngine::Object>& o)
        {
            return KolviEngine::Object::op_Implicit(o);
        }

        studio::Point3 P(Vector3 v)
        {
            return {v.x, v.y, v.z};
        }

        // Copies the list into plain points for the path code, which does not work on engine
        // types. The list must not be null.
        std::vector<studio::Point3> Points(const Ref<xk::List<Vector3>>& list)
        {
            std::vector<studio::Point3> out;
            out.reserve(size_t(list->get_Count()));
            for (int32_t i = 0; i < list->get_Count(); ++i)
                out.push_back(P(list->At(i)));
            return out;
        }
    } // namespace

    // Made at construction, so that AddPoint has a list to work on even before Start has run.
    void StrokeRenderer::ctor()
    {
        points = xk::New<xk::List<Vector3>>();
    }

    // A line assigned beforehand is kept; otherwise the one on the same object is used. The
    // setters need it to reach the line before Start.
    void StrokeRenderer::Awake()
    {
        if (!StrokeExists(line))
            line = GetComponent<KolviEngine::LineRenderer>();
    }

    void StrokeRenderer::Start()
    {
        // Counts as a drip just made, so the first real one comes no sooner than a quarter of a
        // second after Start.
        lastDripTime = KolviEngine::Time::get_time();
        SetUpLine();
        // The line-drawing kit draws for the main camera; a change of camera is worth a line.
        if (Ref<KolviEngine::Camera> main = KolviEngine::Camera::get_main())
        {
            const int32_t id = main->GetInstanceID();
            // The kit remembers the camera, so further strokes under the same one skip both the
            // call and the log line.
            if (kits::lines::LineCamera() != id)
            {
                kits::lines::SetLineCamera(id);
                Log("[Studio] line camera " + NameOf(main->get_gameObject()));
            }
        }
    }

    // Keys 1.. get the times i / (n + 1) in their order, key 0 keeps its own. The times are
    // given all at once: moving keys one by one (remove, add at the new time) re-sorts the keys
    // under the loop, so a key that had not moved yet could be skipped, and an add at a time
    // another key holds is refused, losing that key.
    void StrokeRenderer::SpaceKeysEvenly(Ref<KolviEngine::AnimationCurve> curve)
    {
        if (!curve)
            xk::ThrowNullReference();
        Ref<xk::Array<KolviEngine::Keyframe>> keys = curve->get_keys();
        const int32_t n = keys ? keys->get_Length() : 0;
        // With fewer than two keys there is nothing to space, and the curve stays untouched.
        if (n < 2)
            return;
        // Four keys give a step of 0.2, so keys 1 to 3 land at 0.2, 0.4 and 0.6. The last key
        // therefore stays short of 1.
        const float step = 1.0f / float(n + 1);
        for (int32_t i = 1; i < n; ++i)
            keys->at_unchecked(i).m_Time = float(i) * step;
        curve->set_keys(keys);
    }

    void StrokeRenderer::SetUpLine()
    {
        // Only a stroke that was given no material gets this default; one set through SetMaterial
        // before Start is kept.
        if (!StrokeExists(material))
            material = xk::New<KolviEngine::Material>(KolviEngine::Shader::Find(u"UI/Default"_s));
        // A stroke opened this frame already holds its first point: it is kept, so that the
        // press point stays part of the line whenever the engine runs Start.
        if (!points)
            points = xk::New<xk::List<Vector3>>();
        // Looked up anew, so the component on this object replaces a line assigned earlier.
        line = GetComponent<KolviEngine::LineRenderer>();
        if (StrokeExists(line))
        {
            line->set_sharedMaterial(material);
            line->set_startWidth(startWidth);
            line->set_endWidth(endWidth);
        }
        // Goes through the setter to bring the stored colour to the line just found. The sorting
        // order is not applied again here; it reaches the line through SetSortingOrder.
        SetColor(colour);
    }

    void StrokeRenderer::AddPoint(float x, float y, float z)
    {
        // A stroke whose prefabLink is empty takes no points at all, so the template needs it set.
        if (!prefabLink)
            return;
        const Vector3 p(x, y, z);
        const int32_t count = points->get_Count();
        // For the first point this is only a placeholder; the count of 0 passed along tells that
        // there is no earlier point.
        const studio::Point3 last = count > 0 ? P(points->At(count - 1)) : studio::Point3{};
        // The comparison is with the last point kept, not the last one offered, so small steps add
        // up until one is accepted.
        if (!studio::StrokeAcceptsPoint(size_t(count), last, P(p), minDistance))
            return;
        points->Add(p);
        const float now = KolviEngine::Time::get_time();
        // With the last drip at 10.0, a point accepted at 10.2 starts none and one at 10.3 does;
        // the next can then come from 10.55 on.
        if (drip && now - lastDripTime >= kDripInterval)
        {
            lastDripTime = now;
            DripAt(p);
        }
        // Either way the full line is sent again for each accepted point, so the cost of a point
        // grows with the length of the stroke.
        if (smooth)
            RebuildSmoothed();
        else
            ApplyPositions(points);
    }

    // The field is kept as well as the line's material, since SetUpLine and DripAt read it later.
    void StrokeRenderer::SetMaterial(Ref<KolviEngine::Material> value)
    {
        material = value;
        if (StrokeExists(line))
            line->set_sharedMaterial(value);
    }

    // Stored even when there is no line yet, for SetUpLine to apply. The start width also sets the
    // scale of the stroke's drips.
    void StrokeRenderer::SetWidth(float start, float end)
    {
        if (StrokeExists(line))
        {
            line->set_startWidth(start);
            line->set_endWidth(end);
        }
        startWidth = start;
        endWidth = end;
    }

    void StrokeRenderer::SetColor(KolviEngine::Color value)
    {
        if (StrokeExists(line))
        {
            line->set_startColor(value);
            line->set_endColor(value);
        }
        colour = value;
    }

    // Remembered so that drips started later sort with their stroke.
    void StrokeRenderer::SetSortingOrder(int32_t value)
    {
        if (StrokeExists(line))
            line->set_sortingOrder(value);
        sortingOrder = value;
    }

    void StrokeRenderer::RebuildSmoothed()
    {
        // Starts from the raw points each time, never from the previous smoothed list, so
        // smoothing does not build up as the stroke grows.
        const std::vector<studio::Point3> samples = studio::StrokeLine(Points(points), kSmoothScale);
        smoothedPoints = xk::New<xk::List<Vector3>>(int32_t(samples.size()));
        for (const studio::Point3& s : samples)
            smoothedPoints->Add(Vector3(s.x, s.y, s.z));
        ApplyPositions(smoothedPoints);
    }

    // Requires a line and a list and throws without either. An empty list is allowed and clears
    // the line.
    void StrokeRenderer::ApplyPositions(Ref<xk::List<Vector3>> positions)
    {
        if (!StrokeExists(line) || !positions)
            xk::ThrowNullReference();
        const int32_t n = positions->get_Count();
        // Set before the positions are sent, because the line renderer takes only as many as its
        // count allows.
        line->set_positionCount(n);
        if (n == 0)
            return;
        Ref<xk::Array<Vector3>> array = xk::Array<Vector3>::New(n);
        for (int32_t i = 0; i < n; ++i)
            array->at_unchecked(i) = positions->At(i);
        line->SetPositions(array);
    }

    void StrokeRenderer::DripAt(Vector3 p)
    {
        // The screen comes from the shared link, so Attach must have run before a dripping stroke
        // takes its points.
        StudioScreen* tools = s_RendererLink.screen().get();
        if (!tools)
            xk::ThrowNullReference();
        // Having no layer or no drip template is accepted: the stroke simply goes on without
        // drips.
        Ref<KolviEngine::GameObject> prefab = tools->strokeLayer ? tools->strokeLayer->dripPrefab : nullptr;
        if (!prefab)
            return;
        Ref<KolviEngine::GameObject> copy =
            KolviEngine::Object::Instantiate(prefab, Vector3(0, 0, 0), KolviEngine::Quaternion::get_identity());
        copy->set_name(u"Drip"_s);
        // A child of the stroke, so it is hidden and destroyed together with it.
        copy->get_transform()->SetParent(get_transform(), false);
        copy->SetActive(true);
        Ref<StrokeDrip> d = copy->GetComponent<StrokeDrip>();
        if (!d)
            return;
        if (StrokeExists(d->line))
        {
            d->line->set_sharedMaterial(material);
            d->line->set_startColor(colour);
            d->line->set_endColor(colour);
            d->line->set_sortingOrder(sortingOrder);
        }
        const float fall = KolviEngine::Random::Range(0.2f, 1.3f);
        const float w1 = KolviEngine::Random::Range(0.2f * startWidth, 0.7f * startWidth);
        const float w2 = KolviEngine::Random::Range(0.1f * startWidth, 0.4f * startWidth);
        const float rate = KolviEngine::Random::Range(0.1f, 6.0f);
        d->SetWidths(w1, w2);
        // One random rate drives both the fall and the change of width, so a fast drip also
        // changes width fast.
        d->moveRate = d->widthRate = rate;
        // Only y changes: a drip from y = 2 with a fall of 0.5 heads straight down to y = 1.5.
        d->SetPath(p, Vector3(p.x, p.y - fall, p.z));
        d->Begin();
        char text[96];
        std::snprintf(text, sizeof text, "[Studio] drip at %.2f,%.2f fall %.2f", p.x, p.y, fall);
        Log(text);
    }

    void StrokeDrip::Awake()
    {
        if (!StrokeExists(line))
            line = GetComponent<KolviEngine::LineRenderer>();
    }

    // Both ends start at the same width. Only the lower end then moves towards the target, while
    // the start width stays fixed.
    void StrokeDrip::SetWidths(float first, float targetEnd)
    {
        startWidth = endWidth = first;
        targetEndWidth = targetEnd;
    }

    // The moving end begins at the start point, so the drip has no length until Update pulls it
    // towards the target.
    void StrokeDrip::SetPath(Vector3 from, Vector3 to)
    {
        start = end = from;
        target = to;
    }

    // Gives the start and the target, not the point reached so far, so the answer is the same at
    // any stage of the drip.
    Ref<xk::List<Vector3>> StrokeDrip::GetPath()
    {
        Ref<xk::List<Vector3>> path = xk::New<xk::List<Vector3>>(2);
        path->Add(start);
        path->Add(target);
        return path;
    }

    void StrokeDrip::SetMaterial(Ref<KolviEngine::Material> value)
    {
        if (StrokeExists(line))
            line->set_sharedMaterial(value);
    }

    // Expects SetWidths and SetPath to have been called, since it copies their values to the line.
    void StrokeDrip::Begin()
    {
        if (StrokeExists(line))
        {
            // The line needs its two points before they can be set by index.
            line->set_positionCount(2);
            line->SetPosition(0, start);
            line->SetPosition(1, end);
            line->set_startWidth(startWidth);
            line->set_endWidth(endWidth);
        }
        running = true;
    }

    void StrokeDrip::Update()
    {
        if (!running || !StrokeExists(line))
            return;
        // StepDrip works on this copy, so the new end and width have to be written back to the
        // fields below, or the drip would not advance.
        studio::DripState s{P(end), P(target), endWidth, targetEndWidth, moveRate, widthRate};
        studio::StepDrip(s, KolviEngine::Time::get_smoothDeltaTime());
        // Only x and y are taken from the step; the drip keeps its own z.
        end = Vector3(s.end.x, s.end.y, end.z);
        endWidth = s.endWidth;
        line->SetPosition(1, end);
        line->set_startWidth(startWidth);
        line->set_endWidth(endWidth);
    }

    // One link serves all strokes, so attaching another context switches every one of them to its
    // screen.
    void StrokeRenderer::Attach(StudioContext* studio)
    {
        s_RendererLink.Attach(studio);
    }
} // namespace studio
