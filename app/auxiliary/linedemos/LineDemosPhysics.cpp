// Physics demonstrations: a fired projectile's flight recorded as a trail of world points, and a
// box dragged out on screen before every rigid body of the scene is blasted away.
#include "KolviEngine/Debug.h"
#include "KolviEngine/Event.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "app/auxiliary/linedemos/LineDemos.h"
#include "xk/register.h"

#include <string>

// clang-format off
XK_BEGIN_CLASS(LineDemos::ProjectileTrailDemo, "Assembly-CSharp.dll", "", "ProjectileTrailDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(trailTexture, xk::FA_Public)
    XK_FIELD(trailPointLimit, xk::FA_Public)
    XK_FIELD(redrawWhileSampling, xk::FA_Public)
    XK_FIELD(projectilePrefab, xk::FA_Public)
    XK_FIELD(fireImpulse, xk::FA_Public)
    XK_FIELD(trail, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(sampleCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(projectile, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(Launch, xk::MA_Public)
    XK_METHOD(Relaunch, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(LineDemos::BoxDragBlastDemo, "Assembly-CSharp.dll", "", "BoxDragBlastDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(panSpeed, xk::FA_Public)
    XK_FIELD(blastForce, xk::FA_Public)
    XK_FIELD(overlayCamera, xk::FA_Public)
    XK_FIELD(bodies, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(clicksAllowed, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(showBlastButton, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(dragging, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace LineDemos
{
    using namespace KolviEngine;
    using LineKit::Line;

    namespace
    {
        // Where the blast button shows, in GUI space (from the top left).
        const Rect kBlastButton(20, 62, 60, 30);
    } // namespace

    // The trail starts without points and SampleTrail adds them. Launch comes before the sampling
    // because it sets projectile, and projectile stays null when there is no prefab, in which case
    // nothing is sampled.
    void ProjectileTrailDemo::Start()
    {
        trail = xk::New<Line>();
        trail->ctor_WorldTexMode(DemoText("Projectile Trail"), xk::New<xk::List<Vector3>>(), trailTexture, 12,
                                 LineKit::SegmentMode::Strip);
        trail->set_color(Color32{0, 255, 0, 255});
        trail->set_textureRepeat(1);
        Launch();
        if (projectile)
            StartCoroutine(SampleTrail(projectile->get_transform()));
    }

    // Replaces the projectile in flight with a new one. It leaves the trail and the sampling
    // alone, which are up to the caller.
    void ProjectileTrailDemo::Launch()
    {
        if (projectile)
            Object::Destroy(projectile);
        // Cleared before the prefab is checked, so that the early return below leaves null behind
        // and not a destroyed object. Start and Relaunch test the field to decide whether to
        // sample.
        projectile = nullptr;
        if (!projectilePrefab)
        {
            Debug::LogError(DemoText("ProjectileTrailDemo: no projectile to fire"));
            return;
        }
        projectile =
            Object::Instantiate(projectilePrefab, Vector3(-2.25f, -4.4f, -1.9f), Quaternion::Euler(300, 70, 310));
        // A prefab without a rigid body is still placed in the scene; it just gets no push.
        if (Ref<Rigidbody> body = projectile->GetComponent<Rigidbody>())
        {
            body->set_useGravity(true);
            // The push goes along the projectile's own forward direction, so the angles given to
            // Instantiate decide where it flies.
            body->AddForce(projectile->get_transform()->get_forward() * fireImpulse, ForceMode::Impulse);
        }
        Debug::Log(DemoText("[LineDemo] ProjectileTrail launched"));
    }

    // The order matters. The running sampler holds the transform of the projectile that Launch
    // destroys, so it is stopped first, and sampleCount is back at 0 before a new sampler starts
    // counting from it.
    void ProjectileTrailDemo::Relaunch()
    {
        StopAllCoroutines();
        Launch();
        trail->get_worldPoints()->Clear();
        // Drawing the emptied trail takes the last flight off the screen, also when
        // redrawWhileSampling is off and the sampler would not draw.
        trail->Draw();
        sampleCount = 0;
        if (projectile)
            StartCoroutine(SampleTrail(projectile->get_transform()));
    }

    // Records the target's position about every 0.05 seconds, or 20 times a second, until
    // trailPointLimit points are taken. A limit of 100 covers about 5 seconds of flight.
    xk::Iterator ProjectileTrailDemo::SampleTrail(Ref<Transform> target)
    {
        bool running = true;
        do
        {
            trail->get_worldPoints()->Add(target->get_position());
            // This only marks the end. The loop still waits once more and draws, so the last point
            // shows up in the trail as well.
            if (++sampleCount == trailPointLimit)
                running = false;
            co_yield xk::New<WaitForSeconds>(0.05f);
            // Read on every pass, so switching the flag takes effect during a flight.
            if (redrawWhileSampling)
                trail->Draw();
        } while (running);
    }

    void ProjectileTrailDemo::OnGUI()
    {
        if (GUI::Button(Rect(10, 10, 100, 30), DemoText("Fire again")))
            Relaunch();
        // The button appears only while the sampler does not draw by itself. With the flag set,
        // the first test fails and GUI::Button is not called at all.
        if (!redrawWhileSampling && GUI::Button(Rect(10, 45, 100, 30), DemoText("Draw trail")))
            trail->Draw();
    }

    // Runs as a coroutine: the first part prepares the scene, and the overlay gets its camera one
    // frame later.
    xk::Iterator BoxDragBlastDemo::Start()
    {
        // The box stays hidden until the first accepted press in Update.
        if (Ref<Renderer> own = GetComponent<Renderer>())
            own->set_enabled(false);
        // The bodies are collected once. Those added to the scene later are not blasted, and those
        // destroyed later are skipped in OnGUI.
        bodies = Object::FindObjectsOfType<Rigidbody>();
        // Half a unit in front of the camera the scene's lines lie nearer than its bodies.
        PlaceOverlay(0.5f);
        Debug::Log(DemoText("[LineDemo] BoxDragBlast ready"));
        co_yield nullptr;
        Line::RenderOverlayWithCamera(overlayCamera);
        Debug::Log(DemoText("[LineDemo] BoxDragBlast overlay 0.5 in front of its camera"));
    }

    // Both calls undo what Start set up. The camera is set through a static method of Line and not
    // on this object, so it has to be reset by hand.
    void BoxDragBlastDemo::OnDestroy()
    {
        // The next scene's lines lie over their scene again.
        Line::RenderOverlayWithCamera(nullptr);
        UnplaceOverlay();
    }

    void BoxDragBlastDemo::Update()
    {
        // Without a main camera the whole update is skipped, the movement by the axes included.
        Ref<Camera> eye = Camera::get_main();
        if (!eye)
            return;
        // The mouse counts y from the bottom and the GUI from the top. On a screen 600 high, a
        // mouse at (50, 520) is at (50, 80) for the GUI, which lies on the blast button: x from 20
        // to 80, y from 62 to 92.
        const Vector3 mouse = Input::get_mousePosition();
        // The 1 is the distance in front of the camera at which the box is dragged out.
        const Vector3 p = eye->ScreenToWorldPoint(Vector3(mouse.x, mouse.y, 1));
        Ref<Transform> box = get_transform();
        // A touch lands on the button without hovering over it first, so the press itself is
        // tested against the button as well as the last GUI pass's pointer.
        const bool onButton = kBlastButton.Contains(Vector2(mouse.x, float(Screen::get_height()) - mouse.y));
        if (Input::GetMouseButtonDown(0) && clicksAllowed && !onButton)
        {
            if (Ref<Renderer> own = GetComponent<Renderer>())
                own->set_enabled(true);
            // The press point becomes the box's position, and the drag below measures from it.
            box->set_position(p);
            dragging = true;
        }
        if (dragging)
        {
            const Vector3 at = box->get_position();
            // The scale is the signed distance from the box's position to the pointer. With the
            // box at (1, 2) and the pointer at (-0.5, 3) it is (-1.5, 1, 1), so dragging left or
            // down gives negative values.
            box->set_localScale(Vector3(p.x - at.x, p.y - at.y, 1));
        }
        if (Input::GetMouseButtonUp(0))
        {
            // Any release ends the drag and shows the button, which then stays for good.
            dragging = false;
            showBlastButton = true;
        }
        // The two axes move the box itself, at panSpeed units a second whatever the frame rate.
        // During a drag the moved position feeds into the next frame's scale.
        const float step = Time::get_deltaTime() * panSpeed;
        box->Translate(Vector3(0, -1, 0) * step * Input::GetAxis(DemoText("Vertical")));
        box->Translate(Vector3(1, 0, 0) * step * Input::GetAxis(DemoText("Horizontal")));
    }

    void BoxDragBlastDemo::OnGUI()
    {
        GUI::Box(Rect(20, 20, 320, 38), DemoText("Drag a box, then blast"));
        // Worked out on each GUI pass and read by Update, so that pressing the button does not
        // start a new box.
        clicksAllowed = !kBlastButton.Contains(Event::get_current()->get_mousePosition());
        // Until the first release the first test returns early, and the button is neither drawn
        // nor able to take a click.
        if (!showBlastButton || !GUI::Button(kBlastButton, DemoText("Blast")))
            return;
        // Counts the bodies that were pushed, which can be fewer than the array holds.
        int32_t blasted = 0;
        for (int32_t i = 0, n = bodies ? bodies->get_Length() : 0; i < n; ++i)
            if (Ref<Rigidbody> body = (*bodies)[i]; Object::op_Implicit(body))
            {
                // The blast is centred a little below the origin and reaches 20 units. The
                // velocity mode pushes heavy and light bodies alike, as it leaves out their mass.
                body->AddExplosionForce(blastForce, Vector3(0, -6.5f, -1.5f), 20, 0, ForceMode::VelocityChange);
                ++blasted;
            }
        Debug::Log(DemoText("[LineDemo] BoxDragBlast blasted " + std::to_string(blasted)));
    }
} // namespace LineDemos
