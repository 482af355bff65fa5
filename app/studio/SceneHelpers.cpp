/*
 * Registers the helper components with the script runtime and implements them as thin adapters:
 * each reads engine state, converts it to plain float vectors, lets the functions of
 * app/SceneHelpers.h compute, and writes the result back. Spline handles drive their parent line,
 * which gathers handle positions before it compares and redraws. Dragging keeps state between two
 * calls, so a grab has to come before the drags that use it. The probe at the end calls the zoom
 * and smoothing helpers itself, but only reads where the others have left their objects.
 */
#include "SceneHelpers.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Graphics.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "StudioLog.h"
#include "app/SceneHelpers.h"
#include "ui/EventSystems/EventData.h"
#include "xk/register.h"
#include "xk/string.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(studio::CameraZoom, "Assembly-CSharp.dll", "", "CameraZoom", xk::TA_Public)
    XK_FIELD(homePosition, xk::FA_Private)
    XK_FIELD(minSize, xk::FA_Public)
    XK_FIELD(maxSize, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(ZoomTowards, xk::MA_Public)
    XK_METHOD(ZoomStep, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::CurveSmoother, "Assembly-CSharp.dll", "", "CurveSmoother", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(SmoothInto, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::SplineHandle, "Assembly-CSharp.dll", "", "SplineHandle", xk::TA_Public)
    XK_FIELD(showGizmo, xk::FA_Public)
    XK_FIELD(radius, xk::FA_Public)
    XK_FIELD(gizmoColour, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(OnDrawGizmos, xk::MA_Private)
    XK_METHOD(RefreshParent, xk::MA_Public)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::SplineLine, "Assembly-CSharp.dll", "", "SplineLine", xk::TA_Public)
    XK_FIELD(spacing, xk::FA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_FIELD(showHandles, xk::FA_Public)
    XK_FIELD(handleRadius, xk::FA_Public)
    XK_FIELD(handleColour, xk::FA_Public)
    XK_FIELD(handles, xk::FA_Public)
    XK_FIELD(positions, xk::FA_Public)
    XK_FIELD(previousPositions, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnValidate, xk::MA_Private)
    XK_METHOD(CollectHandles, xk::MA_Public)
    XK_METHOD(RebuildIfMoved, xk::MA_Public)
    XK_METHOD(PushHandleSettings, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::CurvePath, "Assembly-CSharp.dll", "", "CurvePath", xk::TA_Public)
    XK_METHOD(Build3D, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Build2D, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::TouchDragMover, "Assembly-CSharp.dll", "", "TouchDragMover", xk::TA_Public)
    XK_FIELD(speed, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(ReadTouchDelta, xk::MA_Public | xk::MA_Static)
    XK_METHOD(ReadAxes, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::DragObject, "Assembly-CSharp.dll", "", "DragObject", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDragHandler)
    XK_FIELD(screenPoint, xk::FA_Private)
    XK_FIELD(grabOffset, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnMouseDown, xk::MA_Private)
    XK_METHOD(OnMouseDrag, xk::MA_Private)
    XK_METHOD(Grab, xk::MA_Public)
    XK_METHOD(DragTo, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::FaceCamera, "Assembly-CSharp.dll", "", "FaceCamera", xk::TA_Public)
    XK_FIELD(target, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::SceneHelpersProbe, "Assembly-CSharp.dll", "", "SceneHelpersProbe", xk::TA_Public)
    XK_FIELD(zoom, xk::FA_Public)
    XK_FIELD(spline, xk::FA_Public)
    XK_FIELD(smoothed, xk::FA_Public)
    XK_FIELD(mover, xk::FA_Public)
    XK_FIELD(dragged, xk::FA_Public)
    XK_FIELD(facer, xk::FA_Public)
    XK_FIELD(frame, xk::FA_Private)
    XK_FIELD(touching, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    namespace
    {
        // Asks the engine's own conversion to bool instead of testing the reference, because a
        // reference to a destroyed engine object can still be non-null. Plain managed objects such
        // as lists and arrays are tested directly elsewhere.
        bool Exists(const Ref<KolviEngine::Object>& o)
        {
            return KolviEngine::Object::op_Implicit(o);
        }

        // The script-side and arithmetic-side vectors are separate types, so values cross here and
        // in FromEngine, component by component with no change of axes or scale.
        Vector3f ToEngine(Vector3 v)
        {
            return Vector3f(v.x, v.y, v.z);
        }

        Vector3 FromEngine(const Vector3f& v)
        {
            return Vector3(v.x, v.y, v.z);
        }

        // For callers that cannot work without a main camera: they get a live one or a
        // null-reference error. FaceCamera and the probe ask the engine directly instead, since
        // they tolerate having none.
        Ref<KolviEngine::Camera> MainCamera()
        {
            Ref<KolviEngine::Camera> camera = KolviEngine::Camera::get_main();
            if (!Exists(camera))
                xk::ThrowNullReference();
            return camera;
        }

        // An empty vector gives an array of length 0, not null. The unchecked writes stay in range
        // because the array is created with exactly the vector's size.
        Ref<xk::Array<Vector3>> ToArray(const std::vector<Vector3f>& points)
        {
            Ref<xk::Array<Vector3>> array = xk::Array<Vector3>::New(int32_t(points.size()));
            for (size_t i = 0; i < points.size(); ++i)
                array->at_unchecked(int32_t(i)) = FromEngine(points[i]);
            return array;
        }
    } // namespace

    void CameraZoom::Start()
    {
        homePosition = get_transform()->get_position();
    }

    // Position and size are both read before either is written, so the step is computed from one
    // consistent state. The object moved is the one carrying this component, while the size
    // belongs to the main camera, which may sit on another object.
    void CameraZoom::ZoomTowards(Vector3 point, float amount)
    {
        Ref<KolviEngine::Camera> camera = MainCamera();
        Ref<KolviEngine::Transform> transform = get_transform();
        const studio::ZoomStep step = studio::ZoomTowards(ToEngine(transform->get_position()), ToEngine(point),
                                                          camera->get_orthographicSize(), amount, minSize, maxSize);
        // A step that is not applied leaves both the position and the size untouched, so the two
        // never change separately.
        if (!step.applied)
            return;
        transform->set_position(FromEngine(step.position));
        camera->set_orthographicSize(step.size);
        // The studio reads its canvas rectangle and capture rectangle from the camera whenever
        // it needs them: nothing is cached to refresh here.
    }

    // The last smoother to wake becomes the shared instance, replacing an earlier one without a
    // message.
    void CurveSmoother::Awake()
    {
        instance = this;
    }

    void CurveSmoother::OnDestroy()
    {
        // Only the current instance clears the reference. If A wakes, then B, and A is destroyed,
        // the instance is still B and must stay set.
        if (instance.raw() == this)
            instance = nullptr;
    }

    // Works on a copy of the list, then writes the smoothed values back by index, so the caller's
    // own list changes. A null list or a missing line raises a null-reference error before
    // anything is modified.
    void CurveSmoother::SmoothInto(Ref<xk::List<Vector3>> points, Ref<KolviEngine::LineRenderer> line)
    {
        if (!points || !Exists(line))
            xk::ThrowNullReference();
        std::vector<Vector3f> values;
        for (int32_t i = 0; i < points->get_Count(); ++i)
            values.push_back(ToEngine(points->At(i)));
        studio::SmoothQuadratic(values);
        for (size_t i = 0; i < values.size(); ++i)
            points->set_Item(int32_t(i), FromEngine(values[i]));
        // The count is set first because SetPositions fills only positions the line already has.
        // With no points the line is emptied by the count of 0 and there is nothing to copy.
        line->set_positionCount(int32_t(values.size()));
        if (!values.empty())
            line->SetPositions(ToArray(values));
    }

    void SplineHandle::OnDrawGizmos()
    {
        if (!showGizmo)
            return;
        KolviEngine::Gizmos::set_color(gizmoColour);
        KolviEngine::Gizmos::DrawSphere(get_transform()->get_position(), radius);
    }

    // Looks only at the direct parent. A handle nested deeper is still found by the line's own
    // search, but its Update refreshes nothing unless its immediate parent carries a SplineLine.
    void SplineHandle::RefreshParent()
    {
        Ref<KolviEngine::Transform> parent = get_transform()->get_parent();
        if (!Exists(parent))
            return;
        if (Ref<SplineLine> line = parent->GetComponent<SplineLine>(); Exists(line))
        {
            // Collecting has to come first: RebuildIfMoved works from the stored positions and
            // gathers them itself only when there are none. Each active handle runs this in its
            // own Update, so a line with 5 direct handles is refreshed 5 times a frame.
            line->CollectHandles();
            line->RebuildIfMoved();
        }
    }

    void SplineLine::Start()
    {
        CollectHandles();
        RebuildIfMoved();
    }

    void SplineLine::OnValidate()
    {
        CollectHandles();
        RebuildIfMoved();
    }

    // Takes a fresh snapshot of the handles and their world positions, index for index, in the
    // order the search returns them; that order is the order of the curve. The false argument
    // leaves out handles on inactive objects, so deactivating one removes it from the curve at the
    // next collection.
    void SplineLine::CollectHandles()
    {
        handles = GetComponentsInChildren<SplineHandle>(false);
        const int32_t count = handles ? handles->get_Length() : 0;
        positions = xk::Array<Vector3>::New(count);
        for (int32_t i = 0; i < count; ++i)
            positions->at_unchecked(i) = handles->at_unchecked(i)->get_transform()->get_position();
    }

    void SplineLine::RebuildIfMoved()
    {
        if (!positions)
            CollectHandles();
        const int32_t count = positions->get_Length();
        // Both arrays are read with the same unchecked index below, so their lengths must agree.
        // Going from 3 handles to 4, for example, replaces the array of 3 with one of 4 before the
        // loop reads index 3.
        if (!previousPositions || previousPositions->get_Length() != count)
            previousPositions = xk::Array<Vector3>::New(count);
        std::vector<Vector3f> now, before;
        for (int32_t i = 0; i < count; ++i)
        {
            now.push_back(ToEngine(positions->at_unchecked(i)));
            before.push_back(ToEngine(previousPositions->at_unchecked(i)));
        }
        // Returning here leaves the renderer's points and widths as they are. The renderer is
        // looked up only after this test, so a missing one raises its error only when there is
        // something to draw.
        if (!studio::AnyMoved(now, before))
            return;
        Ref<KolviEngine::LineRenderer> line = GetComponent<KolviEngine::LineRenderer>();
        if (!Exists(line))
            xk::ThrowNullReference();
        // The path's length depends on the spacing as well as the handles, so the position count
        // is set again at each rebuild, before the points are copied.
        const std::vector<Vector3f> path = studio::CurvePath3D(now, spacing);
        line->set_positionCount(int32_t(path.size()));
        if (!path.empty())
            line->SetPositions(ToArray(path));
        line->set_startWidth(width);
        line->set_endWidth(width);
    }

    // Copies the line's display settings over each handle's own, so values set on a single handle
    // are lost. The gizmos read them when next drawn; the curve itself is not touched.
    void SplineLine::PushHandleSettings()
    {
        if (!handles || handles->get_Length() == 0)
            CollectHandles();
        for (int32_t i = 0; i < handles->get_Length(); ++i)
            if (Ref<SplineHandle> handle = handles->at_unchecked(i); Exists(handle))
            {
                handle->showGizmo = showHandles;
                handle->radius = handleRadius;
                handle->gizmoColour = handleColour;
            }
    }

    // The input array is only read, and the sampled path comes back in a new array. Null raises an
    // argument error naming the parameter; an empty array is passed on like any other.
    Ref<xk::Array<Vector3>> CurvePath::Build3D(Ref<xk::Array<Vector3>> points, float spacing)
    {
        if (!points)
            xk::ThrowArgumentNull("points");
        std::vector<Vector3f> values;
        for (int32_t i = 0; i < points->get_Length(); ++i)
            values.push_back(ToEngine(points->at_unchecked(i)));
        return ToArray(studio::CurvePath3D(values, spacing));
    }

    // The two-dimensional counterpart of Build3D, taking and returning lists. The result is a new
    // list, so the caller's points stay as they were.
    Ref<xk::List<Vector2>> CurvePath::Build2D(Ref<xk::List<Vector2>> points, float spacing)
    {
        if (!points)
            xk::ThrowArgumentNull("points");
        std::vector<Vector2f> values;
        for (int32_t i = 0; i < points->get_Count(); ++i)
            values.push_back(Vector2f(points->At(i).x, points->At(i).y));
        Ref<xk::List<Vector2>> out = xk::New<xk::List<Vector2>>();
        for (const Vector2f& p : studio::CurvePath2D(values, spacing))
            out->Add(Vector2(p.x, p.y));
        return out;
    }

    // Moves the object in world space. Only touch input drives it: ReadAxes is a separate reader
    // that this update does not call.
    void TouchDragMover::Update()
    {
        const Vector2 delta = ReadTouchDelta();
        const Vector3f offset =
            studio::TouchDragOffset(Vector2f(delta.x, delta.y), speed, KolviEngine::Time::get_deltaTime());
        Ref<KolviEngine::Transform> transform = get_transform();
        transform->set_position(FromEngine(ToEngine(transform->get_position()) + offset));
    }

    Vector2 TouchDragMover::ReadTouchDelta()
    {
        // The count is checked before GetTouch, since index 0 is valid only while at least one
        // touch exists. Further fingers are ignored.
        if (KolviEngine::Input::get_touchCount() <= 0)
            return Vector2(0, 0);
        KolviEngine::Touch touch = KolviEngine::Input::GetTouch(0);
        if (touch.get_phase() != KolviEngine::TouchPhase::Moved)
            return Vector2(0, 0);
        return touch.get_deltaPosition();
    }

    Vector2 TouchDragMover::ReadAxes()
    {
        return Vector2(KolviEngine::Input::GetAxis(u"Horizontal"_s), KolviEngine::Input::GetAxis(u"Vertical"_s));
    }

    void DragObject::OnPointerDown(Ref<KolviEngine::EventSystems::PointerEventData> eventData)
    {
        Grab(eventData->position);
    }

    void DragObject::OnDrag(Ref<KolviEngine::EventSystems::PointerEventData> eventData)
    {
        DragTo(eventData->position);
    }

    // The legacy mouse messages and the event system's handlers both end in Grab and DragTo, so a
    // change to the dragging itself belongs in those two. The mouse's z is dropped because the
    // depth comes from the object.
    void DragObject::OnMouseDown()
    {
        const Vector3 mouse = KolviEngine::Input::get_mousePosition();
        Grab(Vector2(mouse.x, mouse.y));
    }

    void DragObject::OnMouseDrag()
    {
        const Vector3 mouse = KolviEngine::Input::get_mousePosition();
        DragTo(Vector2(mouse.x, mouse.y));
    }

    // Stores the object's depth from the camera and its offset from the pointer's world point at
    // that depth, so the object does not jump to centre itself on the pointer. An object at (2, 1,
    // 0) grabbed at world point (1.5, 1, 0) gets the offset (0.5, 0, 0).
    void DragObject::Grab(Vector2 pointer)
    {
        Ref<KolviEngine::Camera> camera = MainCamera();
        const Vector3 position = get_transform()->get_position();
        screenPoint = camera->WorldToScreenPoint(position);
        const Vector3 grabbed = camera->ScreenToWorldPoint(Vector3(pointer.x, pointer.y, screenPoint.z));
        grabOffset = FromEngine(ToEngine(position) - ToEngine(grabbed));
    }

    // Needs a preceding Grab for both the depth and the offset. With an offset of (0.5, 0, 0), a
    // pointer now over world point (4, 3, 0) puts the object at (4.5, 3, 0). The depth is the one
    // measured at the grab, not measured again while dragging.
    void DragObject::DragTo(Vector2 pointer)
    {
        Ref<KolviEngine::Camera> camera = MainCamera();
        const Vector3 world = camera->ScreenToWorldPoint(Vector3(pointer.x, pointer.y, screenPoint.z));
        get_transform()->set_position(FromEngine(ToEngine(world) + ToEngine(grabOffset)));
    }

    // The camera is looked up once, so a different main camera chosen later is not followed.
    // Without one the target is null and Update leaves the object's rotation alone.
    void FaceCamera::Start()
    {
        Ref<KolviEngine::Camera> camera = KolviEngine::Camera::get_main();
        target = Exists(camera) ? camera->get_transform() : nullptr;
    }

    void FaceCamera::Update()
    {
        // Tested every frame because the camera can be destroyed after Start. The y axis serves as
        // up, which keeps the object from rolling as it turns.
        if (Exists(target))
            get_transform()->LookAt(target, Vector3(0, 1, 0));
    }

    namespace
    {
        void Report(const std::string& line)
        {
            KolviEngine::Debug::Log(Managed("[Helpers] " + line));
        }

        // One helper serves formats with two or three placeholders: printf-style calls ignore
        // surplus arguments, so the default third value does no harm. Text beyond 127 characters
        // is cut off, not written past the buffer.
        std::string Format(const char* format, float a, float b, float c = 0.0f)
        {
            char text[128];
            std::snprintf(text, sizeof text, format, double(a), double(b), double(c));
            return text;
        }
    } // namespace

    void SceneHelpersProbe::Update()
    {
        ++frame;
        // The counter is raised before this test, so the block runs once, in the probe's third
        // Update, when helpers active from the scene's start have had their Start calls.
        if (frame == 3)
        {
            // A count of -1 means there is no spline object, which keeps that case apart from a
            // line with 0 positions.
            Report("spline positions=" + std::to_string(Exists(spline) ? spline->get_positionCount() : -1));
            Ref<KolviEngine::Camera> camera = KolviEngine::Camera::get_main();
            if (Exists(zoom) && Exists(camera))
            {
                Ref<KolviEngine::Transform> framed = zoom->get_transform();
                // The zero step is reported first as a baseline, so the line for the step of 1 can
                // be compared with it. The step of -1 that follows is not reported.
                zoom->ZoomTowards(Vector3(6, 1, 0), 0.0f);
                Report(Format("zoom by 0: size %.3f at (%.3f, %.3f)", camera->get_orthographicSize(),
                              framed->get_position().x, framed->get_position().y));
                zoom->ZoomTowards(Vector3(6, 1, 0), 1.0f);
                Report(Format("zoom by 1: size %.3f at (%.3f, %.3f)", camera->get_orthographicSize(),
                              framed->get_position().x, framed->get_position().y));
                zoom->ZoomTowards(Vector3(6, 1, 0), -1.0f);
            }
            if (CurveSmoother::instance && Exists(smoothed))
            {
                // Three points are the fewest that give a middle with a neighbour on each side,
                // and index 1 read below is that middle.
                Ref<xk::List<Vector3>> points = xk::New<xk::List<Vector3>>();
                points->Add(Vector3(0, 0, 0));
                points->Add(Vector3(1, 1, 0));
                points->Add(Vector3(2, 0, 0));
                CurveSmoother::instance->SmoothInto(points, smoothed);
                const Vector3 middle = smoothed->GetPosition(1);
                Report(Format("smoothed middle (%.4f, %.4f, %.4f)", middle.x, middle.y, middle.z) + " of " +
                       std::to_string(smoothed->get_positionCount()));
            }
        }
        // Runs one update after the block above. The "ready" line depends on the facer too:
        // without one, neither line is logged.
        if (frame == 4 && Exists(facer))
        {
            const Vector3 forward = facer->get_forward();
            Report(Format("facing (%.3f, %.3f, %.3f)", forward.x, forward.y, forward.z));
            Report("ready");
        }
        const bool now = KolviEngine::Input::get_touchCount() > 0;
        // Fires on the change from some touches to none. Touch counts of 2, 1, 0 over three frames
        // report once, on the third; lifting one of two fingers reports nothing.
        if (touching && !now)
        {
            Ref<KolviEngine::Camera> camera = KolviEngine::Camera::get_main();
            if (Exists(mover))
                Report(Format("mover at (%.3f, %.3f)", mover->get_position().x, mover->get_position().y));
            if (Exists(dragged) && Exists(camera))
            {
                const Vector3 screen = camera->WorldToScreenPoint(dragged->get_position());
                Report(Format("dragged on screen (%.1f, %.1f) depth %.3f", screen.x, screen.y, screen.z));
            }
        }
        // Stored last, because the test above needs the previous frame's value.
        touching = now;
    }
} // namespace studio
