// The select-and-launch demonstration: scattered physics objects picked with the mouse, boxed on
// screen with leader lines to a power slider, and pushed forward by the power.
#include "KolviEngine/Debug.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/LayerMask.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Collider.h"
#include "KolviEngine/Physics.h"
#include "KolviEngine/RaycastHit.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "xk/register.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

// clang-format off
XK_BEGIN_CLASS(LineDemos::SelectAndLaunchDemo, "Assembly-CSharp.dll", "", "SelectAndLaunchDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(boxLineWidth, xk::FA_Public)
    XK_FIELD(waveLineWidth, xk::FA_Public)
    XK_FIELD(boxScale, xk::FA_Public)
    XK_FIELD(launchForce, xk::FA_Public)
    XK_FIELD(wavePointCount, xk::FA_Public)
    XK_FIELD(boxLine, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(waveLine, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(selected, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(selectedCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(power, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(selectedLayer, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(normalLayer, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(fading, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(wavePhase, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(ClearSelection, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace LineDemos
{
    using namespace KolviEngine;
    using LineKit::Line;

    namespace
    {
        // The layers a selection moves between, the keyword it switches on and the colour it tints.
        constexpr const char* kSelectedLayerName = "Selected";
        // Layer given back to the objects when the selection is cleared.
        constexpr const char* kNormalLayerName = "Default";
        constexpr const char* kTintKeyword = "SELECTED_TINT";
        constexpr const char* kTintProperty = "_Color";
        // Presses at an x of 50 or less do not select, which keeps them for the power slider at x
        // 30 to 40.
        constexpr float kSliderColumn = 50;

        // Sets the tint property on the object's material. A missing object, renderer or material
        // is passed over, so callers can hand in array entries without testing them.
        void Tint(Ref<GameObject> object, Color colour)
        {
            if (!object)
                return;
            if (Ref<Renderer> renderer = object->GetComponent<Renderer>())
                if (Ref<Material> material = renderer->get_material())
                    material->SetColor(DemoText(kTintProperty), colour);
        }
    } // namespace

    void SelectAndLaunchDemo::Start()
    {
        // This is a global time setting rather than one of this object's own: it asks for 100
        // physics steps per second.
        Time::set_fixedDeltaTime(0.01f);
        Ref<PrefabScatter> scatter = GetComponent<PrefabScatter>();
        // The array's length is the limit on the selection. Without a PrefabScatter beside this
        // component it is 0, and no click can select anything.
        selected = xk::Array<Ref<GameObject>>::New(scatter ? scatter->count : 0);
        selectedLayer = LayerMask::NameToLayer(DemoText(kSelectedLayerName));
        normalLayer = LayerMask::NameToLayer(DemoText(kNormalLayerName));
        boxLine = xk::New<Line>();
        boxLine->ctor_Screen(DemoText("SelectionBoxes"), xk::New<xk::List<Vector2>>(), float(boxLineWidth));
        boxLine->set_color(Color32(0, 255, 0, 255));
        boxLine->set_segmentOverhang(float(boxLineWidth) * 0.5f);
        waveLine = xk::New<Line>();
        waveLine->ctor_ScreenTexMode(DemoText("PowerWave"), xk::New<xk::List<Vector2>>(wavePointCount), nullptr,
                                     float(waveLineWidth), LineKit::SegmentMode::Strip);
        const float W = float(Screen::get_width()), H = float(Screen::get_height());
        Ref<xk::List<Vector2>> wave = waveLine->get_screenPoints();
        // Lays out the wave's fixed x positions on a flat line at a tenth of the screen height,
        // the same height WaveStep gives at zero power. Dividing by the point count stops the last
        // point a little short of the right end: with a width of 820 and 100 points it sits at
        // 792.7.
        for (int32_t i = 0; wave && i < wave->get_Count(); ++i)
            wave->set_Item(i, Vector2(Mathf::Lerp(70, W - 20, float(i) / float(wavePointCount)), H * 0.1f));
        Debug::Log(DemoText("[LineDemo] SelectAndLaunch ready"));
    }

    // Handles a click first, then rebuilds the boxes and leader lines from current object
    // positions, steps the wave and draws both lines. Boxes follow moving objects because their
    // points are rewritten each frame.
    void SelectAndLaunchDemo::Update()
    {
        const Vector3 mouse = Input::get_mousePosition();
        Ref<Camera> camera = Camera::get_main();
        // No new pick is taken during a fade, because the fade still reads the array entries that
        // a pick would overwrite.
        if (Input::GetMouseButtonDown(0) && mouse.x > kSliderColumn && !fading && camera)
        {
            const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
            // A plain click starts a new selection even when it hits nothing. It clears instantly,
            // since a fade over several frames would still be reading the slots about to be
            // refilled.
            if (!shift && selectedCount > 0)
                ClearSelection(true);
            RaycastHit hit;
            // A hit counts only while the array has a free slot, so clicks beyond its length are
            // ignored.
            if (Physics::Raycast(camera->ScreenPointToRay(mouse), hit, std::numeric_limits<float>::infinity(),
                                 Physics::kDefaultRaycastLayers) &&
                selectedCount < selected->get_Length())
            {
                Ref<Collider> collider = hit.get_collider();
                if (Ref<GameObject> object = collider ? collider->get_gameObject() : nullptr)
                {
                    (*selected)[selectedCount] = object;
                    object->set_layer(selectedLayer);
                    if (Ref<Renderer> renderer = object->GetComponent<Renderer>())
                        if (Ref<Material> material = renderer->get_material())
                            material->EnableKeyword(DemoText(kTintKeyword));
                    ++selectedCount;
                    // Each object owns ten line points: eight for the four sides of its box and
                    // two for its leader line. Three objects need 30, and object 2 starts at point
                    // 20.
                    boxLine->Resize(selectedCount * 10);
                    Debug::Log(DemoText("[LineDemo] SelectAndLaunch selected=" + std::to_string(selectedCount)));
                }
            }
        }
        const float H = float(Screen::get_height());
        Ref<xk::List<Vector2>> boxes = boxLine->get_screenPoints();
        for (int32_t b = 0; camera && b < selectedCount; ++b)
        {
            // An entry whose object is gone is skipped, but keeps its slot so that the other
            // objects' point offsets stay the same.
            Ref<GameObject> object = (*selected)[b];
            if (!object)
                continue;
            const Vector3 position = object->get_transform()->get_position();
            // Depth is measured along the camera's viewing axis, not as straight distance. The
            // half size d is inversely proportional to it: a box with d = 60 at depth 10 has d =
            // 30 at depth 20.
            const float depth = camera->get_transform()->InverseTransformPoint(position).z;
            const Vector3 s = camera->WorldToScreenPoint(position);
            // Nearer objects get bigger boxes; one behind the camera gets none.
            const float d = depth > 0 ? boxScale * H / depth : 0;
            const Rect rect(s.x - d, s.y - d, 2 * d, 2 * d);
            boxLine->SetShapeRectangle(rect, b * 10);
            // The leader line starts at the middle of the box's left side, moved out by a quarter
            // of the line width.
            boxes->set_Item(b * 10 + 8, Vector2(rect.get_x() - float(boxLineWidth) * 0.25f, rect.get_y() + d));
            // It ends at x 35, the middle of the slider, at a height that follows the power. With
            // H = 600 and power 0.5 that is 320, halfway between 65 and 575.
            boxes->set_Item(b * 10 + 9, Vector2(35, Mathf::Lerp(65, H - 25, power)));
            Tint(object, Color(power, power, power, 1));
        }
        WaveStep(Time::get_deltaTime());
        boxLine->Draw();
        waveLine->Draw();
    }

    // Moves the wave one point to the left per call and feeds a new height in at the right. The x
    // positions stay fixed; only heights travel.
    void SelectAndLaunchDemo::WaveStep(float frameTime)
    {
        Ref<xk::List<Vector2>> wave = waveLine->get_screenPoints();
        const int32_t n = wave ? wave->get_Count() : 0;
        if (n == 0)
            return;
        // Going upwards matters: each height is read from the right-hand neighbour before that
        // neighbour is overwritten. Going downwards would spread the last height over the whole
        // line.
        for (int32_t i = 0; i + 1 < n; ++i)
            wave->set_Item(i, Vector2(wave->get_Item(i).x, wave->get_Item(i + 1).y));
        // Phase is accumulated rather than computed from total time, so changing the power alters
        // the speed without a jump. At power 0.5 the rate is 12.5, and a frame of 0.02 s adds
        // 0.25.
        wavePhase += double(frameTime) * double(Mathf::Lerp(5, 20, power));
        const float H = float(Screen::get_height());
        // The height swings around a tenth of the screen by up to 0.08 of it, scaled by power.
        // With H = 1000, full power ranges from 20 to 180 and zero power stays at 100.
        wave->set_Item(n - 1,
                       Vector2(wave->get_Item(n - 1).x, (power * float(std::sin(wavePhase)) * 0.08f + 0.1f) * H));
    }

    // Ends the selection, dropping the tint at once or by a fade. The fade must start before the
    // two resets below, since it copies selectedCount and power when it begins. At zero power the
    // tint is already black and no fade is needed.
    void SelectAndLaunchDemo::ClearSelection(bool instant)
    {
        if (power > 0)
            StartCoroutine(FadeSelected(instant));
        selectedCount = 0;
        power = 0;
        boxLine->Resize(0);
        boxLine->Draw();
        // Covers the whole array because selectedCount is already 0 here. The entries themselves
        // are kept, as a running fade still needs them.
        for (int32_t i = 0; selected && i < selected->get_Length(); ++i)
            if (Ref<GameObject> object = (*selected)[i])
                object->set_layer(normalLayer);
    }

    xk::Iterator SelectAndLaunchDemo::FadeSelected(bool instant)
    {
        // Taken as a local because ClearSelection zeroes the field while the fade goes on over
        // later frames. The starting colour below is copied for the same reason.
        const int32_t n = selectedCount;
        if (instant)
        {
            // The instant form finishes without yielding and never sets the fading flag, so the
            // click that caused it can select straight away.
            for (int32_t i = 0; i < n; ++i)
                Tint((*selected)[i], Color(0, 0, 0, 1));
            co_return;
        }
        fading = true;
        const Color start(power, power, power, 0);
        // Sums frame times, so the fade takes about one second whatever the frame rate. Frames of
        // 0.25 s give tints at t = 0, 0.25, 0.5 and 0.75.
        for (float t = 0; t < 1; t += Time::get_deltaTime())
        {
            for (int32_t i = 0; i < n; ++i)
                Tint((*selected)[i], Color::Lerp(start, Color(0, 0, 0, 1), t));
            co_yield nullptr;
        }
        fading = false;
    }

    void SelectAndLaunchDemo::OnGUI()
    {
        const float H = float(Screen::get_height());
        GUI::Label(Rect(60, 20, 600, 40),
                   DemoText("Click objects to select them (shift adds), set the power, then launch"));
        // The top of the slider is 1 and the bottom 0. With nothing selected the value is put back
        // to 0 right after, so the knob cannot stay raised.
        power = GUI::VerticalSlider(Rect(30, 20, 10, H - 80), power, 1, 0);
        if (selectedCount == 0)
            power = 0;
        if (GUI::Button(Rect(20, H - 40, 32, 20), DemoText("Go")))
        {
            const int32_t launched = selectedCount;
            // Pushes each selected object along its own forward axis. As a velocity change the
            // push does not depend on mass: a launchForce of 20 at power 0.5 adds a speed of 10.
            // Objects without a Rigidbody are skipped.
            for (int32_t i = 0; i < selectedCount; ++i)
                if (Ref<GameObject> object = (*selected)[i])
                    if (Ref<Rigidbody> body = object->GetComponent<Rigidbody>())
                        body->AddRelativeForce(Vector3(0, 0, 1) * launchForce * power, ForceMode::VelocityChange);
            char text[96];
            // The text is built before ClearSelection, which resets the power it reports.
            std::snprintf(text, sizeof text, "[LineDemo] SelectAndLaunch launched %d power=%.2f", launched, power);
            ClearSelection(false);
            Debug::Log(DemoText(text));
        }
    }
} // namespace LineDemos
