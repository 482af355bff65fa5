/*
 * Fits cameras and UI panels to the screen's safe area, and sizes a camera to match the UI's
 * scale. SafeAreaController drives the fitting: its engine callbacks each test their own trigger
 * bit and then meet in Refresh, where the mode sends the work either to the SafeAreaPanel children
 * or to the CameraSafeArea components found in the scene. CameraFollowsUiScale runs apart from the
 * controller, on its own Start and Update. The geometry comes from studio helpers that return
 * false when there is nothing to apply, and callers then keep a fallback or leave the object as it
 * was.
 */
#include "SafeAreaFitting.h"

#include "KolviEngine/Canvas.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Screen.h"
#include "StudioLog.h"
#include "app/SafeArea.h"
#include "ui/CanvasScaler.h"
#include "xk/register.h"

#include <cstdio>

// clang-format off
XK_BEGIN_CLASS(studio::CameraSafeArea, "Assembly-CSharp.dll", "", "CameraSafeArea", xk::TA_Public)
    XK_FIELD(useSafeArea, xk::FA_Public)
    XK_FIELD(fullBase, xk::FA_Public)
    XK_FIELD(targetCamera, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(CurrentRect, xk::MA_Public)
    XK_METHOD(SafeRect, xk::MA_Public)
    XK_METHOD(Apply, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::CameraFollowsUiScale, "Assembly-CSharp.dll", "", "CameraFollowsUiScale", xk::TA_Public)
    XK_FIELD(referenceSize, xk::FA_Public)
    XK_FIELD(scaler, xk::FA_Public)
    XK_FIELD(targetCamera, xk::FA_Private)
    XK_FIELD(fittedWidth, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(fittedHeight, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(Apply, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::SafeAreaPanel, "Assembly-CSharp.dll", "", "SafeAreaPanel", xk::TA_Public)
    XK_FIELD(fitToSafeArea, xk::FA_Public)
    XK_FIELD(sortingOffset, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Apply, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_ENUM(studio::SafeAreaMode, "Assembly-CSharp.dll", "", "SafeAreaMode", xk::TA_Public)
    XK_ENUM_VALUE(Panels) XK_ENUM_VALUE(Cameras)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::SafeAreaController, "Assembly-CSharp.dll", "", "SafeAreaController", xk::TA_Public)
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(triggers, xk::FA_Public)
    XK_FIELD(canvas, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(FitChildren, xk::MA_Public)
    XK_METHOD(FitCameras, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Refresh, xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace studio
{
    using KolviEngine::Rect;

    namespace
    {
        // Read from the engine at every call and never cached, so the next fit sees a changed
        // area.
        studio::PixelRect SafeArea()
        {
            const Rect s = KolviEngine::Screen::get_safeArea();
            return studio::PixelRect{s.get_x(), s.get_y(), s.get_width(), s.get_height()};
        }

        float ScreenWidth()
        {
            return float(KolviEngine::Screen::get_width());
        }

        float ScreenHeight()
        {
            return float(KolviEngine::Screen::get_height());
        }

        // Only a changed fit is logged, so a refit every frame stays quiet.
        void LogFit(const char* what, const std::string& name, float a, float b, float c, float d, float& last)
        {
            // The unequal weights tell apart the same numbers in another order: 0,0,1,1 gives 20
            // while 1,1,0,0 gives 4. One float per caller is then enough to remember the last fit.
            const float mark = a + 3 * b + 7 * c + 13 * d;
            if (mark == last)
                return;
            last = mark;
            char text[160];
            // snprintf stops at the buffer's size and still ends the text, so a very long object
            // name shortens the log line instead of overrunning it.
            std::snprintf(text, sizeof text, "[Studio] safe area %s %s %.4f,%.4f %.4f,%.4f", what, name.c_str(), a, b,
                          c, d);
            Log(text);
        }
    } // namespace

    void CameraSafeArea::Awake()
    {
        targetCamera = GetComponent<KolviEngine::Camera>();
    }

    Rect CameraSafeArea::CurrentRect()
    {
        // Apply and SafeRect are public and may be called before Awake has filled the reference,
        // so it is looked up again when empty.
        if (!targetCamera)
            targetCamera = GetComponent<KolviEngine::Camera>();
        if (!targetCamera)
            xk::ThrowNullReference();
        return targetCamera->get_rect();
    }

    Rect CameraSafeArea::SafeRect()
    {
        // With fullBase set, the base keeps NormalRect's default values; otherwise the camera's
        // present rect replaces them.
        studio::NormalRect base;
        if (!fullBase)
        {
            const Rect r = CurrentRect();
            base = studio::NormalRect{r.get_x(), r.get_y(), r.get_width(), r.get_height()};
        }
        studio::NormalRect out;
        // A screen or base of no size has no safe area: the whole base stays.
        if (!studio::CameraSafeRect(SafeArea(), ScreenWidth(), ScreenHeight(), base, out))
            return Rect(base.x, base.y, base.width, base.height);
        return Rect(out.x, out.y, out.width, out.height);
    }

    void CameraSafeArea::Apply()
    {
        if (!targetCamera)
            targetCamera = GetComponent<KolviEngine::Camera>();
        if (!targetCamera)
            xk::ThrowNullReference();
        // Three outcomes: the safe rect; with useSafeArea off and fullBase on, the full 0,0,1,1;
        // with both off, the camera's own rect written back, which changes nothing.
        const Rect r = useSafeArea ? SafeRect() : (fullBase ? Rect(0, 0, 1, 1) : CurrentRect());
        targetCamera->set_rect(r);
        static float last = -1;
        LogFit("camera", NameOf(get_gameObject()), r.get_x(), r.get_y(), r.get_width(), r.get_height(), last);
    }

    void CameraFollowsUiScale::Start()
    {
        targetCamera = GetComponent<KolviEngine::Camera>();
        Apply();
    }

    // Only a change of the screen's size refits, so an export or a zoom that sets the size
    // for a while keeps it.
    void CameraFollowsUiScale::Update()
    {
        // Either dimension is enough: turning a 1920x1080 screen to 1080x1920 changes both,
        // resizing a window may change just one.
        if (KolviEngine::Screen::get_width() != fittedWidth || KolviEngine::Screen::get_height() != fittedHeight)
            Apply();
    }

    void CameraFollowsUiScale::Apply()
    {
        // Recorded before the early returns below, so an Apply that cannot finish is not repeated
        // by Update every frame. The next attempt comes with a new screen size or a direct call.
        fittedWidth = KolviEngine::Screen::get_width();
        fittedHeight = KolviEngine::Screen::get_height();
        if (!targetCamera || !scaler)
            return;
        Ref<KolviEngine::Canvas> ui = scaler->GetComponent<KolviEngine::Canvas>();
        if (!ui)
            return;
        // The scaler sets its canvas's factor in its own update, which may come after this one.
        scaler->Handle();
        // Used only when the helper returns true; on false the camera keeps the size it had.
        float size = 0;
        if (!studio::CameraSizeForUiScale(referenceSize, float(fittedHeight), scaler->get_referenceResolution().y,
                                          ui->get_scaleFactor(), size))
            return;
        targetCamera->set_orthographicSize(size);
        char text[96];
        std::snprintf(text, sizeof text, "[Studio] camera size %.3f for the UI's scale %.3f", size,
                      ui->get_scaleFactor());
        Log(text);
    }

    // The two halves are independent: a panel that does not fit the safe area still gets its
    // sorting order, and one without a Canvas of its own still gets its anchors.
    void SafeAreaPanel::Apply(int32_t baseSortingOrder)
    {
        if (fitToSafeArea)
        {
            float minX = 0, minY = 0, maxX = 1, maxY = 1;
            if (studio::PanelSafeAnchors(SafeArea(), ScreenWidth(), ScreenHeight(), minX, minY, maxX, maxY))
                if (Ref<KolviEngine::RectTransform> rect = GetComponent<KolviEngine::RectTransform>())
                {
                    rect->set_anchorMin(KolviEngine::Vector2(minX, minY));
                    rect->set_anchorMax(KolviEngine::Vector2(maxX, maxY));
                }
        }
        // Computed from the base each time, not from the present order, so repeated fits do not
        // add up: base 10 and offset 2 give 12 however often this runs.
        if (Ref<KolviEngine::Canvas> own = GetComponent<KolviEngine::Canvas>())
            own->set_sortingOrder(baseSortingOrder + sortingOffset);
    }

    void SafeAreaController::Awake()
    {
        // Must come before Refresh, because FitChildren reads the sorting order from this canvas
        // and falls back to 0 without it.
        canvas = GetComponent<KolviEngine::Canvas>();
        if (HasTrigger(SafeAreaTrigger::Wake))
            Refresh();
    }

    void SafeAreaController::Start()
    {
        if (HasTrigger(SafeAreaTrigger::Start))
            Refresh();
    }

    void SafeAreaController::OnEnable()
    {
        if (HasTrigger(SafeAreaTrigger::Enable))
            Refresh();
    }

    void SafeAreaController::OnRectTransformDimensionsChange()
    {
        if (HasTrigger(SafeAreaTrigger::Resize))
            Refresh();
    }

    void SafeAreaController::Update()
    {
        if (HasTrigger(SafeAreaTrigger::EveryFrame))
            Refresh();
    }

    // The qualified name matters: a plain HasTrigger call in here would find this member rather
    // than the namespace's function.
    bool SafeAreaController::HasTrigger(SafeAreaTrigger bit)
    {
        return studio::HasTrigger(uint32_t(triggers), uint32_t(bit));
    }

    void SafeAreaController::FitChildren()
    {
        const int32_t order = canvas ? canvas->get_sortingOrder() : 0;
        Ref<xk::Array<Ref<SafeAreaPanel>>> panels = GetComponentsInChildren<SafeAreaPanel>(false);
        const int32_t count = panels ? panels->get_Length() : 0;
        for (int32_t i = 0; i < count; ++i)
            if (Ref<SafeAreaPanel> panel = panels->at_unchecked(i))
                panel->Apply(order);
        // One line stands for the whole pass: the panel count takes the name's place, and the
        // numbers are the safe area in pixels, not anchors.
        const studio::PixelRect s = SafeArea();
        static float last = -1;
        LogFit("panels", std::to_string(count), s.x, s.y, s.width, s.height, last);
    }

    // Static, because it searches the scene rather than the controller's children; a controller in
    // this mode needs no canvas.
    void SafeAreaController::FitCameras()
    {
        // A null result ends the loop before its first pass, and a disabled fitter is skipped so
        // its camera keeps its rect.
        Ref<xk::Array<Ref<CameraSafeArea>>> fitters = KolviEngine::Object::FindObjectsOfType<CameraSafeArea>();
        // The engine's search finds the fitters of active objects only.
        for (int32_t i = 0; fitters && i < fitters->get_Length(); ++i)
            if (Ref<CameraSafeArea> fitter = fitters->at_unchecked(i); fitter && fitter->get_enabled())
                fitter->Apply();
    }

    void SafeAreaController::Refresh()
    {
        // A stored mode that matches neither case fits nothing.
        switch (SafeAreaMode(mode))
        {
        case SafeAreaMode::Cameras:
            FitCameras();
            break;
        case SafeAreaMode::Panels:
            FitChildren();
            break;
        }
    }
} // namespace studio
