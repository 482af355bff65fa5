/*
 * Moves a marker over the studio screen and shows the colour under it. Pointer events only set the
 * marker's position; while the eyedropper is active, Update samples the eyedropper's held
 * screenshot at that position every frame, and AcceptColour hands the last sample to the studio
 * screen. The screen reaches all markers through one static link, and each method that needs it
 * does without when it is absent.
 */
#include "EyedropperMarker.h"

#include "HomeShared.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Screen.h"
#include "CanvasTextures.h"
#include "Eyedropper.h"
#include "StudioContext.h"
#include "StudioScreen.h"
#include "ui/Graphic.h"
#include "xk/register.h"

#include <cmath>
#include <cstdio>
#include <string>

// clang-format off
XK_BEGIN_CLASS(studio::EyedropperMarker, "Assembly-CSharp.dll", "", "EyedropperMarker", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDragHandler)
    XK_FIELD(eventSystem, xk::FA_Public)
    XK_FIELD(sampledColour, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(markerPosition, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(AcceptColour, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Color;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every EyedropperMarker of the scene.
        StudioLink s_MarkerLink;

        // Child 0 shows the sampled colour and child 1 the colour in use, so the prefab's child
        // order matters. Too few children give null, which the callers skip.
        Ref<KolviEngine::UI::Graphic> ChildGraphic(KolviEngine::Component* self, int32_t index)
        {
            Ref<KolviEngine::Transform> t = self->get_transform();
            if (t->get_childCount() <= index)
                return nullptr;
            return t->GetChild(index)->GetComponent<KolviEngine::UI::Graphic>();
        }
    } // namespace

    void EyedropperMarker::OnEnable()
    {
        UIBehaviour::OnEnable();
        ResetMarker();
    }

    // Puts the marker back at its anchor, paints the current colour for comparison and samples at
    // once, so that the marker does not open with the colour of its last use.
    void EyedropperMarker::ResetMarker()
    {
        if (Ref<KolviEngine::RectTransform> rect = GetComponent<KolviEngine::RectTransform>())
            rect->set_anchoredPosition(Vector2(0, 0));
        Ref<StudioScreen> studio = s_MarkerLink.screen();
        if (Ref<KolviEngine::UI::Graphic> current = ChildGraphic(this, 1); current && studio)
            current->set_color(studio->currentColour);
        // The overlay canvas's world positions are screen points.
        SampleAt(get_transform()->get_position());
    }

    void EyedropperMarker::Update()
    {
        Ref<StudioScreen> studio = s_MarkerLink.screen();
        if (!studio || !studio->eyedropper || !studio->eyedropper->eyedropperActive)
            return;
        // Where the marker sampled, each frame: a colour that looks wrong is traced to its point.
        const Vector3 q = get_transform()->get_position();
        char at[96];
        std::snprintf(at, sizeof at, "%g %g %g", double(q.x), double(q.y), double(q.z));
        HomeLog(std::string("[Studio] marker samples at ") + at);
        SampleAt(q);
    }

    // Turns a screen point into a pixel of the screenshot through viewport fractions, so the two
    // may differ in resolution: x 540 on a 1080-wide screen is 0.5, which in a 720-wide screenshot
    // is pixel 360. Without a screenshot or camera, the last sampled colour stays.
    void EyedropperMarker::SampleAt(Vector3 q)
    {
        Ref<StudioScreen> studio = s_MarkerLink.screen();
        if (!studio || !studio->eyedropper || !studio->eyedropper->screenshot)
            return;
        // The drawing camera is preferred and the main camera is only a fallback; the one chosen
        // sets which screen area the fractions refer to.
        Ref<KolviEngine::Camera> camera = studio->textures && studio->textures->drawingCamera
                                              ? studio->textures->drawingCamera
                                              : KolviEngine::Camera::get_main();
        if (!camera)
            return;
        const Vector3 v = camera->ScreenToViewportPoint(q);
        Ref<KolviEngine::Texture2D> shot = studio->eyedropper->screenshot;
        const int32_t x = int32_t(std::nearbyint(v.x * float(shot->get_width())));
        const int32_t y = int32_t(std::nearbyint(v.y * float(shot->get_height())));
        const Color sampled = shot->GetPixel(x, y);
        // Logs only when the colour changes, since this runs every frame. Alpha is compared on its
        // own, beside the colour's text.
        if (ColourText(sampled) != ColourText(sampledColour) || sampled.a != sampledColour.a)
            HomeLog("[Studio] marker colour " + ColourText(sampled));
        sampledColour = sampled;
        if (Ref<KolviEngine::UI::Graphic> shown = ChildGraphic(this, 0))
            shown->set_color(sampledColour);
    }

    void EyedropperMarker::OnPointerDown(Ref<KolviEngine::EventSystems::PointerEventData> eventData)
    {
        // Lowered while the marker is held, so that a drag begins after a short move; OnPointerUp
        // raises it to 200. The threshold belongs to the event system, so other controls using it
        // are affected too. Without an event system the marker still follows the pointer.
        if (eventSystem)
            eventSystem->set_pixelDragThreshold(5);
        FollowPointer(eventData->position);
    }

    void EyedropperMarker::OnDrag(Ref<KolviEngine::EventSystems::PointerEventData> eventData)
    {
        FollowPointer(eventData->position);
    }

    void EyedropperMarker::OnPointerUp(Ref<KolviEngine::EventSystems::PointerEventData> eventData)
    {
        // The finger's last move can come with its release: the marker ends where it lifted.
        FollowPointer(eventData->position);
        if (eventSystem)
            eventSystem->set_pixelDragThreshold(200);
    }

    // Converts a screen point into canvas units measured from the screen centre, so the marker
    // must be anchored there. On a 1080-wide screen with scale factor 2, a pointer at x 700 gives
    // (700 - 540) / 2 = 80. The colour is not sampled here; the next Update does that from the new
    // position.
    void EyedropperMarker::FollowPointer(Vector2 p)
    {
        const float cx = float(KolviEngine::Screen::get_width() / 2), cy = float(KolviEngine::Screen::get_height() / 2);
        float s = 1.0f;
        // A missing canvas or a scale factor that is not positive counts as 1, which avoids
        // dividing by zero.
        if (Ref<KolviEngine::Canvas> canvas = GetComponentInParent<KolviEngine::Canvas>())
            s = canvas->get_scaleFactor() > 0 ? canvas->get_scaleFactor() : 1.0f;
        // Halves round to the even neighbour.
        markerPosition = Vector3(std::nearbyint((p.x - cx) / s), std::nearbyint((p.y - cy) / s), markerPosition.z);
        if (Ref<KolviEngine::RectTransform> rect = GetComponent<KolviEngine::RectTransform>())
            rect->set_anchoredPosition(Vector2(markerPosition.x, markerPosition.y));
    }

    void EyedropperMarker::AcceptColour()
    {
        Ref<StudioScreen> studio = s_MarkerLink.screen();
        // A tap that comes after the eyedropper has closed is ignored, so it cannot change the
        // current colour.
        if (!studio || !studio->eyedropper || !studio->eyedropper->eyedropperActive)
            return;
        HomeLog("[Studio] marker accepted " + ColourText(sampledColour));
        // Uses the colour from the last SampleAt, the same one the marker shows, and sets it
        // before the screen is told that picking is over.
        studio->SetColour(sampledColour);
        studio->EyedropperPicked();
    }

    void EyedropperMarker::Attach(StudioContext* studio)
    {
        // One call serves every marker in the scene, because the link is shared and not held per
        // object.
        s_MarkerLink.Attach(studio);
    }
} // namespace studio
