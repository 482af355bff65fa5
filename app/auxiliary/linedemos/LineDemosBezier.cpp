// The Bezier path editor: a chain of cubic curves whose anchors and controls are handle
// objects the user drags, with a panel that adds curves, resamples them, switches the path's
// style and lists the points. The handle line's own point list is the model of the path.
#include "KolviEngine/Debug.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GUILayout.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Transform.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "xk/register.h"

#include <string>

// clang-format off
XK_BEGIN_CLASS(LineDemos::BezierPathEditor, "Assembly-CSharp.dll", "", "BezierPathEditor", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(pathTexture, xk::FA_Public)
    XK_FIELD(pathColor, xk::FA_Public)
    XK_FIELD(patternTexture, xk::FA_Public)
    XK_FIELD(patternColor, xk::FA_Public)
    XK_FIELD(samplesPerCurve, xk::FA_Public)
    XK_FIELD(anchorHandlePrefab, xk::FA_Public)
    XK_FIELD(controlHandlePrefab, xk::FA_Public)
    XK_FIELD(pathLine, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(handleLine, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(curveCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(handleCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(lastAnchorHandle, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(knownScreenWidth, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(patternOn, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(previousPatternOn, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(shownSamples, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(listShown, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(lastLoggedMove, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(AppendCurve, xk::MA_Public)
    XK_METHOD(ResampleCurves, xk::MA_Public)
    XK_METHOD(PlaceHandles, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::BezierHandle, "Assembly-CSharp.dll", "", "BezierHandle", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(pointIndex, xk::FA_Public)
    XK_FIELD(pairedControl, xk::FA_Public)
    XK_FIELD(secondControl, xk::FA_Public)
    XK_METHOD(OnMouseDrag, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace LineDemos
{
    using namespace KolviEngine;
    using LineKit::Line;

    namespace
    {
        // The tag both handle prefabs carry (the bundle's tag list names it).
        constexpr const char* kHandleTag = "BezierHandle";

        // Copies one curve's four consecutive entries into a fresh array: start anchor, its
        // control, end anchor, its control. Curve 1, for example, takes points 4 to 7. There is no
        // range check here, so the caller must pass a curve whose four points are all in the list.
        Ref<xk::Array<Vector2>> CurvePoints(xk::List<Vector2>& points, int32_t curve)
        {
            Ref<xk::Array<Vector2>> four = xk::Array<Vector2>::New(4);
            for (int32_t i = 0; i < 4; ++i)
                (*four)[i] = points.get_Item(curve * 4 + i);
            return four;
        }

        // The borders themselves count as on screen: x equal to the width passes, while x just
        // below 0 does not.
        bool OffScreen(Vector2 p, float width, float height)
        {
            return p.x > width || p.y > height || p.x < 0 || p.y < 0;
        }
    } // namespace

    namespace BezierChain
    {
        // Moves one point and whatever hangs on it, then reports which curves need recomputing.
        // Even indices are anchors and odd ones the control that follows. Neighbouring curves
        // share an anchor by storing it twice, as point 4c+2 of curve c and point 4c+4 of the
        // next, and this method keeps the two copies equal.
        Moved MoveHandlePoint(xk::List<Vector2>& points, int32_t index, Vector2 p)
        {
            Moved moved;
            const int32_t count = points.get_Count();
            // An index outside the list changes no point and returns a Moved with neither curve
            // set, which the editor's tests for values of 0 or more then pass over.
            if (index < 0 || index >= count)
                return moved;
            // The old position has to be read before it is overwritten, because the shift applied
            // to the controls is the difference between the two.
            const Vector2 old = points.get_Item(index);
            points.set_Item(index, p);
            const int32_t curve = index / 4;
            const bool anchor = index % 2 == 0;
            const Vector2 d = p - old;
            // A control travels with its anchor by the same shift, so the tangent keeps its length
            // and direction. A dragged control moves alone.
            if (anchor && index + 1 < count)
                points.set_Item(index + 1, points.get_Item(index + 1) + d);
            // A curve is reported only when its four points are all present, since the caller
            // reads all of them.
            if (curve * 4 + 3 < count)
                moved.curve = curve;
            // An end anchor that has a following curve also drives that curve's start. With 8
            // points, dragging index 2 writes points 2 and 4 and shifts controls 3 and 5, then
            // reports curves 0 and 1. Index 0 and the last anchor, 6, have no such partner. The
            // offsets fit an end anchor (4c+2); no handle is created for the duplicate start at
            // 4c+4.
            if (anchor && index > 0 && index < count - 2)
            {
                points.set_Item(index + 2, p);
                points.set_Item(index + 3, points.get_Item(index + 3) + d);
                if ((curve + 1) * 4 + 3 < count)
                    moved.nextCurve = curve + 1;
            }
            return moved;
        }

        // Adds four points to the list: a copy of the last anchor, its mirrored control, a new end
        // anchor and its control. n must be the number of points before the call and at least 4,
        // because the code reads back to n-4 and later writes n+1 as the second point added.
        void AppendCurve(xk::List<Vector2>& points, int32_t n, float width, float height)
        {
            const Vector2 lastAnchor = points.get_Item(n - 2);
            const Vector2 lastControl = points.get_Item(n - 1);
            // The new curve continues in the direction of the last one at a quarter of its span.
            // Anchors (200,150) and (600,450) give an offset of (100,75), so the new end anchor
            // lands at (700,525).
            const Vector2 offset = (lastAnchor - points.get_Item(n - 4)) * 0.25f;
            points.Add(lastAnchor);
            // This entry only holds the place of point n+1, which the last statement overwrites
            // with the mirrored control. With anchor (600,450) and last control (700,300) the
            // result is (500,600).
            points.Add(lastControl);
            Vector2 newAnchor = lastAnchor + offset;
            Vector2 newControl = lastControl + offset;
            // Only the anchor is tested. If it would leave the screen, both new points step
            // backwards from the last pair instead.
            if (OffScreen(newAnchor, width, height))
            {
                newAnchor = lastAnchor - offset;
                newControl = lastControl - offset;
            }
            points.Add(newAnchor);
            points.Add(newControl);
            // The last incoming control mirrored through the shared anchor keeps the path smooth.
            points.set_Item(n + 1, lastControl + (points.get_Item(n) - lastControl) * 2.0f);
        }
    } // namespace BezierChain

    // Builds the first curve from four points placed as fractions of the screen. The handle line
    // comes first because WriteCurve and the handle clones read their positions from its point
    // list.
    void BezierPathEditor::Start()
    {
        current = this;
        viewCamera = Camera::get_main();
        knownScreenWidth = Screen::get_width();
        // Starting equal to the slider's value keeps the first OnGUI pass from resampling a path
        // that has not changed.
        shownSamples = samplesPerCurve;
        const float w = float(Screen::get_width()), h = float(Screen::get_height());
        Ref<xk::List<Vector2>> handles = xk::New<xk::List<Vector2>>();
        handles->Add(Vector2(w * 0.25f, h * 0.25f));
        handles->Add(Vector2(w * 0.125f, h * 0.5f));
        handles->Add(Vector2(w - w * 0.25f, h - h * 0.25f));
        handles->Add(Vector2(w - w * 0.125f, h * 0.5f));
        handleLine = xk::New<Line>();
        handleLine->ctor_Screen(DemoText("BezierHandles"), handles, 2);
        handleLine->set_color(Color32(Color(0, 0.75f, 0.1f, 0.6f)));
        handleLine->Draw();
        pathLine = xk::New<Line>();
        pathLine->ctor_ScreenTexModeCorners(DemoText("BezierPath"), xk::New<xk::List<Vector2>>(samplesPerCurve + 1),
                                            pathTexture, 5, LineKit::SegmentMode::Strip, LineKit::CornerMode::Merged);
        WriteCurve(0);
        pathLine->Draw();
        // Two calls make the four handles of the first curve, points 0 and 1 and then 2 and 3. The
        // second call leaves lastAnchorHandle on the end anchor, where AppendCurve will attach
        // another control.
        CreateHandles();
        CreateHandles();
        Debug::Log(DemoText("[LineDemo] BezierPathEditor ready"));
    }

    // Gives up the shared pointer only if it still names this editor, so destroying an older
    // editor does not disconnect one that has taken its place.
    void BezierPathEditor::OnDestroy()
    {
        if (current.raw() == this)
            current = nullptr;
    }

    // Turns a stored pixel position into the viewport position at which the handle objects stand.
    // Without a camera the pixel values are returned unchanged.
    Vector3 BezierPathEditor::ViewportOf(int32_t pointIndex)
    {
        const Vector2 p = handleLine->get_screenPoints()->get_Item(pointIndex);
        return viewCamera ? viewCamera->ScreenToViewportPoint(Vector3(p.x, p.y, 0)) : Vector3(p.x, p.y, 0);
    }

    // Makes a handle at the position of its point and writes the index into it, which is how a
    // later drag finds the right entry. The point must already be in the list. A missing prefab
    // yields null, and callers go on counting so that later indices still match the list.
    Ref<GameObject> BezierPathEditor::CloneHandle(Ref<GameObject> prefab, int32_t pointIndex)
    {
        if (!prefab)
            return nullptr;
        Ref<GameObject> clone = xk::As<GameObject>(
            Object::Instantiate(Ref<Object>(prefab), ViewportOf(pointIndex), Quaternion::get_identity()));
        if (!clone)
            return nullptr;
        // The scene keeps its templates inactive, so that only the clones are found by tag.
        clone->SetActive(true);
        if (Ref<BezierHandle> handle = clone->GetComponent<BezierHandle>())
            handle->pointIndex = pointIndex;
        return clone;
    }

    // Creates the handles for the next anchor and control, taking handleCount as the index of each
    // in turn. The anchor gets a reference to its control so that dragging the one can carry the
    // other.
    void BezierPathEditor::CreateHandles()
    {
        lastAnchorHandle = CloneHandle(anchorHandlePrefab, handleCount);
        ++handleCount;
        Ref<GameObject> control = CloneHandle(controlHandlePrefab, handleCount);
        ++handleCount;
        if (lastAnchorHandle)
            if (Ref<BezierHandle> anchor = lastAnchorHandle->GetComponent<BezierHandle>())
                anchor->pairedControl = control;
    }

    // Recomputes one curve's stretch of the path from the current handle points. The path line
    // must already be long enough to hold that curve, which is why resizing comes before this call
    // elsewhere.
    void BezierPathEditor::WriteCurve(int32_t curve)
    {
        pathLine->SetShapeBezier(CurvePoints(*handleLine->get_screenPoints(), curve), samplesPerCurve,
                                 BezierChain::PathIndexOf(curve, samplesPerCurve));
    }

    // Sets texture, colour, width and repeat together, so switching back restores each of them.
    // The plain width of 5 equals the one the path line is built with. Drawing is left to the
    // caller.
    void BezierPathEditor::ApplyPathStyle()
    {
        pathLine->set_texture(patternOn ? patternTexture : pathTexture);
        pathLine->set_color(Color32(patternOn ? patternColor : pathColor));
        pathLine->set_uniformWidth(patternOn ? 8.0f : 5.0f);
        pathLine->set_textureRepeat(patternOn ? 1.0f : 0.0f);
    }

    // Applies a drag in three steps: change the points, bring the attached handles along, then
    // recompute the curves and redraw. The points go first because the handle positions and curves
    // are read from them. With no dragged object the points and curves are still updated.
    void BezierPathEditor::MoveHandlePoint(int32_t index, Vector2 p, Ref<GameObject> dragged)
    {
        xk::List<Vector2>& points = *handleLine->get_screenPoints();
        const BezierChain::Moved moved = BezierChain::MoveHandlePoint(points, index, p);
        Ref<BezierHandle> handle = dragged ? dragged->GetComponent<BezierHandle>() : nullptr;
        const bool anchor = index % 2 == 0;
        if (anchor && handle && handle->pairedControl && index + 1 < points.get_Count())
            handle->pairedControl->get_transform()->set_position(ViewportOf(index + 1));
        if (moved.curve >= 0)
            WriteCurve(moved.curve);
        // For a shared anchor, the second control belongs to the next curve and sits three entries
        // further on: anchor 2 carries control 5.
        if (moved.nextCurve >= 0)
        {
            if (handle && handle->secondControl)
                handle->secondControl->get_transform()->set_position(ViewportOf(index + 3));
            WriteCurve(moved.nextCurve);
        }
        pathLine->Draw();
        handleLine->Draw();
        // A drag calls this repeatedly, so a line is logged only when a different point is moved.
        if (index != lastLoggedMove)
        {
            lastLoggedMove = index;
            Debug::Log(DemoText("[LineDemo] BezierPathEditor moved " + std::to_string(index)));
        }
    }

    void BezierPathEditor::AppendCurve()
    {
        xk::List<Vector2>& points = *handleLine->get_screenPoints();
        // The limit is tested before anything changes, so a refused curve leaves points, handles
        // and path as they were. A curve adds samplesPerCurve + 1 path points and 4 handle points,
        // and the total may just reach the limit. With 30 samples and two curves, 62 + 8 + 34 =
        // 104 is tested and 105 is the total afterwards.
        if (pathLine->PointCount() + points.get_Count() + samplesPerCurve + 4 >= BezierChain::kPointLimit)
            return;
        const int32_t n = handleCount;
        BezierChain::AppendCurve(points, n, float(Screen::get_width()), float(Screen::get_height()));
        handleCount = n + 1;
        // Point n repeats an anchor that already has a handle, so it gets none of its own. The
        // next handle made is for the mirrored control at n+1.
        Ref<GameObject> mirrored = CloneHandle(controlHandlePrefab, n + 1);
        handleCount = n + 2;
        // This must come before CreateHandles, which replaces lastAnchorHandle with the new
        // curve's end anchor. The mirrored control belongs to the anchor where the two curves
        // meet.
        if (lastAnchorHandle)
            if (Ref<BezierHandle> anchor = lastAnchorHandle->GetComponent<BezierHandle>())
                anchor->secondControl = mirrored;
        CreateHandles();
        handleLine->Draw();
        ++curveCount;
        // Each curve owns samplesPerCurve + 1 path points, so two curves of 30 samples need 62.
        // The line grows before the new curve is written into its end.
        pathLine->Resize(samplesPerCurve * curveCount + curveCount);
        WriteCurve(curveCount - 1);
        pathLine->Draw();
        Debug::Log(DemoText("[LineDemo] BezierPathEditor curves=" + std::to_string(curveCount)));
    }

    void BezierPathEditor::ResampleCurves()
    {
        if (samplesPerCurve * curveCount * 4 > BezierChain::kResampleLimit)
            return;
        // A new sample count moves the first path index of each curve after the first, so the line
        // is resized and then all curves are written again from the unchanged handle points.
        pathLine->Resize((samplesPerCurve + 1) * curveCount);
        for (int32_t i = 0; i < curveCount; ++i)
            WriteCurve(i);
        pathLine->Draw();
    }

    // Puts handles back over their points. The points are kept in pixels but handles stand in
    // viewport fractions, so a resize shifts them apart: pixel 200 is 0.25 of a width of 800 but
    // 0.2 of 1000.
    void BezierPathEditor::PlaceHandles()
    {
        Ref<xk::Array<Ref<GameObject>>> tagged = GameObject::FindGameObjectsWithTag(DemoText(kHandleTag));
        const int32_t count = handleLine->get_screenPoints()->get_Count();
        for (int32_t i = 0; tagged && i < tagged->get_Length(); ++i)
        {
            Ref<GameObject> object = (*tagged)[i];
            Ref<BezierHandle> handle = object ? object->GetComponent<BezierHandle>() : nullptr;
            // Tagged objects without a BezierHandle, or with an index outside the list, are left
            // where they are.
            if (handle && handle->pointIndex >= 0 && handle->pointIndex < count)
                object->get_transform()->set_position(ViewportOf(handle->pointIndex));
        }
    }

    void BezierPathEditor::Update()
    {
        if (Screen::get_width() != knownScreenWidth)
        {
            knownScreenWidth = Screen::get_width();
            PlaceHandles();
        }
    }

    void BezierPathEditor::OnGUI()
    {
        if (GUI::Button(Rect(20, 20, 100, 30), DemoText("Add curve")))
            AppendCurve();
        GUI::Label(Rect(20, 59, 200, 30), DemoText("Samples per curve: " + std::to_string(samplesPerCurve)));
        // The cast drops the fraction, so a slider at 12.9 means 12 samples. Comparing whole
        // numbers below then skips resampling while the knob moves within one value.
        samplesPerCurve = int32_t(GUI::HorizontalSlider(Rect(20, 80, 150, 30), float(samplesPerCurve), 3, 60));
        if (samplesPerCurve != shownSamples)
        {
            shownSamples = samplesPerCurve;
            ResampleCurves();
        }
        patternOn = GUI::Toggle(Rect(20, 105, 80, 20), patternOn, DemoText("Pattern"));
        // The style is applied and the path redrawn only when the toggle flips, not on each GUI
        // pass.
        if (patternOn != previousPatternOn)
        {
            previousPatternOn = patternOn;
            ApplyPathStyle();
            pathLine->Draw();
        }
        GUILayout::BeginArea(Rect(20, 150, 150, 800));
        Ref<xk::Array<Ref<GUILayoutOption>>> narrow = xk::Array<Ref<GUILayoutOption>>::New(1);
        (*narrow)[0] = GUILayout::Width(100);
        if (GUILayout::Button(DemoText(listShown ? "Hide points" : "Show points"), narrow))
            listShown = !listShown;
        if (listShown)
        {
            xk::List<Vector2>& points = *handleLine->get_screenPoints();
            const auto label = [](const char* kind, int32_t pair, Vector2 p)
            {
                GUILayout::Label(DemoText(std::string(kind) + " " + std::to_string(pair) + ": " +
                                          std::to_string(int32_t(p.x)) + ", " + std::to_string(int32_t(p.y))),
                                 nullptr);
            };
            // Goes through the list by pairs, so a shared anchor appears twice: with two curves,
            // pairs 1 and 2 show the same anchor with different controls. Coordinates are cut to
            // whole pixels.
            for (int32_t i = 0; i + 1 < points.get_Count(); i += 2)
            {
                label("Anchor", i / 2, points.get_Item(i));
                label("Control", i / 2, points.get_Item(i + 1));
            }
        }
        GUILayout::EndArea();
    }

    // Places the dragged handle itself under the mouse, then passes the pixel position to the
    // editor, which moves the point, the attached controls and the curves. Without a current
    // editor the drag does nothing.
    void BezierHandle::OnMouseDrag()
    {
        const Vector3 mouse = Input::get_mousePosition();
        Ref<BezierPathEditor> editor = BezierPathEditor::current;
        if (!editor)
            return;
        if (BezierPathEditor::viewCamera)
            get_transform()->set_position(BezierPathEditor::viewCamera->ScreenToViewportPoint(mouse));
        editor->MoveHandlePoint(pointIndex, Vector2(mouse.x, mouse.y), get_gameObject());
    }
} // namespace LineDemos
