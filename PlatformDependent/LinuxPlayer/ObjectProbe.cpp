/*
 * Finds out where loaded UI objects lie on the screen and what they show, by walking the live
 * scene afresh on each call. Both entry points take the nearest canvas up the hierarchy and
 * project points of the rectangle with the same helper, so a tap and a listing agree on a
 * control's place. The listing goes from native behaviours to their managed instances, tries the
 * things a control can show in a fixed order, and collects all its findings before it sorts and
 * reports them.
 */
#include "PlatformDependent/LinuxPlayer/ObjectProbe.h"

#include "Modules/UI/Canvas.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Scripting.h"
#include "app/studio/StudioLog.h"
#include "managed/engine/KolviEngine/Graphics.h"
#include "managed/engine/KolviEngine/RenderTexture.h"
#include "managed/engine/KolviEngine/Sprite.h"
#include "managed/engine/KolviEngine/Texture.h"
#include "managed/ui/Image.h"
#include "managed/ui/InputField.h"
#include "managed/ui/Selectable.h"
#include "managed/ui/Slider.h"
#include "managed/ui/Text.h"
#include "managed/textmesh/GLR_Text.h"
#include "managed/ui/RawImage.h"

#include <algorithm>
#include <cstdio>

namespace
{
    // The search starts at the object itself, so one that carries a canvas is its own answer, and
    // of nested canvases the nearest wins. Null when the root is passed without finding any.
    UI::Canvas* CanvasOf(Transform* transform)
    {
        UI::Canvas* canvas = nullptr;
        for (Transform* t = transform; t != nullptr && canvas == nullptr; t = t->GetParent())
            canvas = t->GetGameObject().QueryComponent<UI::Canvas>();
        return canvas;
    }

    // A point of the rectangle in screen pixels (counting up from the bottom); false when its
    // canvas draws through a camera it does not have.
    bool ScreenPointOf(UI::RectTransform& rect, UI::Canvas& canvas, const Vector2f& local, Vector3f& screen)
    {
        // On an overlay canvas the transformed point already is in screen pixels; on the others it
        // is a world position that the camera still has to project.
        screen = rect.TransformPoint(Vector3f(local.x, local.y, 0.0f));
        if (canvas.GetRenderMode() == UI::kRenderModeOverlay)
            return true;
        Camera* camera = canvas.GetCamera();
        if (camera == nullptr)
            return false;
        screen = camera->WorldToScreenPoint(screen);
        return true;
    }
} // namespace

// x and y are written only on success; each failure leaves them alone and sets `error`.
bool ProbeUIElementCentre(const std::string& path, double viewWidth, double viewHeight, double& x, double& y,
                          std::string& error)
{
    Transform* transform = GameObject::FindByPath(path.c_str());
    if (transform == nullptr)
    {
        error = "no active object at that path";
        return false;
    }
    UI::RectTransform* rect = dynamic_kolvi_object_cast<UI::RectTransform>(transform);
    if (rect == nullptr)
    {
        error = "not a UI element (it has no RectTransform)";
        return false;
    }
    UI::Canvas* canvas = CanvasOf(transform);
    if (canvas == nullptr)
    {
        error = "not on a canvas";
        return false;
    }
    const Vector2f centre = rect->GetRect().GetCenter();
    Vector3f screen;
    if (!ScreenPointOf(*rect, *canvas, centre, screen))
    {
        error = "its canvas has no camera";
        return false;
    }
    ScreenManager* screens = GetScreenManagerPtr();
    // Without a screen manager both sizes are 0, which the test below turns away before anything
    // is divided by them.
    const double width = screens != nullptr ? screens->GetWidth() : 0;
    const double height = screens != nullptr ? screens->GetHeight() : 0;
    // Screen pixels count up from the bottom; view points down from the top.
    if (width <= 0 || height <= 0 || !(screen.x >= 0 && screen.x < width && screen.y > 0 && screen.y <= height))
    {
        // The bounds are mirrored because y is flipped: screen y equal to the height becomes view
        // y 0, while screen y 0 would land on viewHeight, just past the last point. Being a
        // negated "inside" test, it also catches a NaN coordinate.
        error = "its centre is off the screen";
        return false;
    }
    // On a 1000 x 800 screen under a 500 x 400 view, the pixel (250, 600) becomes x = 250 * 500 /
    // 1000 = 125 and y = (800 - 600) * 400 / 800 = 100.
    x = screen.x * viewWidth / width;
    y = (height - screen.y) * viewHeight / height;
    return true;
}

namespace
{
    using xk::Ref;

    // Puts each ancestor's name in front, giving "Root/Panel/Button" without a leading slash.
    // Siblings of the same name share one path, so a path need not be unique.
    std::string PathOf(Transform* t)
    {
        std::string path = t->GetGameObject().GetName();
        for (Transform* p = t->GetParent(); p != nullptr; p = p->GetParent())
            path = std::string(p->GetGameObject().GetName()) + "/" + path;
        return path;
    }

    // Answers the first component, in component order, whose managed instance converts to T.
    // Behaviours without a managed instance are passed over; null when nothing matches.
    template <class T> Ref<T> ManagedComponent(GameObject& go)
    {
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(&go.GetComponentAtIndex(i)))
                if (behaviour->GetInstance() != nullptr)
                    if (Ref<T> found = xk::As<T>(Ref<System::Object>::FromRaw(behaviour->GetInstance())))
                        return found;
        return nullptr;
    }

    // Whether pixels picture something: one is not clear and not all are one colour. A block
    // of one colour is what a plain image shows (its sprite the atlas's plain white), no icon.
    template <class Pixel> bool ShowsPicture(const Pixel* pixels, size_t count)
    {
        // Four opaque white pixels are visible but uniform, so the answer is false; make one of
        // them clear and it is true. With a count of 0 the loop never reads pixels[0] and
        // `visible` stays false.
        bool visible = false, uniform = true;
        for (size_t i = 0; i < count; ++i)
        {
            const Pixel& p = pixels[i];
            visible = visible || p.a != 0;
            uniform = uniform && p.r == pixels[0].r && p.g == pixels[0].g && p.b == pixels[0].b && p.a == pixels[0].a;
        }
        return visible && !uniform;
    }

    // Whether `rect` of a texture only the device holds (an unreadable one, as the icon atlas
    // is) pictures something: the texture drawn into a target of its size and the rectangle
    // read back.
    bool PictureOnDevice(const Ref<KolviEngine::Texture2D>& texture, const Rectf& rect)
    {
        if (!texture)
            return false;
        const int32_t width = texture->get_width(), height = texture->get_height();
        // The target has the texture's full size, so `rect` can be used for the read without
        // scaling.
        Ref<KolviEngine::RenderTexture> target = KolviEngine::RenderTexture::GetTemporary(width, height);
        if (!target)
            return false;
        KolviEngine::Graphics::Blit(texture, target);
        const Ref<KolviEngine::RenderTexture> previous = KolviEngine::RenderTexture::get_active();
        // ReadPixels takes its pixels from the active target, so this has to come before the read,
        // and the target is released only after it.
        KolviEngine::RenderTexture::set_active(target);
        Ref<KolviEngine::Texture2D> copy = xk::New<KolviEngine::Texture2D>(int32_t(rect.width), int32_t(rect.height),
                                                                           KolviEngine::TextureFormat::RGBA32, false);
        copy->ReadPixels(KolviEngine::Rect(rect.x, rect.y, rect.width, rect.height), 0, 0);
        KolviEngine::RenderTexture::set_active(previous);
        KolviEngine::RenderTexture::ReleaseTemporary(target);
        const Ref<xk::Array<KolviEngine::Color32>> pixels = copy->GetPixels32();
        // A null array counts as no pixels: the vector stays empty and ShowsPicture answers false.
        std::vector<KolviEngine::Color32> read;
        for (int32_t i = 0, n = pixels ? pixels->get_Length() : 0; i < n; ++i)
            read.push_back(pixels->at_unchecked(i));
        KolviEngine::Object::DestroyImmediate(copy);
        return ShowsPicture(read.data(), read.size());
    }

    // The sprite's name when its rectangle pictures something (ShowsPicture).
    bool VisibleSprite(const Ref<KolviEngine::UI::Image>& image, std::string& name)
    {
        // A null image is an ordinary case, so callers can pass the result of ManagedComponent
        // straight in. `name` is set only when the answer is true.
        if (!image)
            return false;
        Ref<KolviEngine::Sprite> managed = image->get_overrideSprite();
        Sprite* sprite =
            managed ? dynamic_kolvi_object_cast<Sprite>(Scripting::GetEngineObjectFromWrapper(managed.raw())) : nullptr;
        Texture2D* texture =
            sprite != nullptr ? dynamic_kolvi_object_cast<Texture2D>(sprite->GetRenderData().texture) : nullptr;
        if (texture == nullptr)
            return false;
        const Rectf& r = sprite->GetRect();
        // Sizes are cut to whole pixels: a sprite 0.8 wide becomes 0 and counts as showing
        // nothing. The test also keeps a negative size from turning into a huge size_t below.
        const int w = int(r.width), h = int(r.height);
        if (w <= 0 || h <= 0)
            return false;
        bool visible = false;
        // A readable texture gives up just the sprite's block, without drawing; any other costs a
        // blit of the whole texture for each sprite asked about.
        if (texture->IsReadable())
        {
            std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
            if (!texture->GetPixels32(int(r.x), int(r.y), w, h, 0, pixels.data(), 0))
                return false;
            visible = ShowsPicture(pixels.data(), pixels.size());
        }
        else
            visible = PictureOnDevice(managed->get_texture(), r);
        if (!visible)
            return false;
        name = sprite->GetName();
        return true;
    }

    // The text of a UI text or a text-mesh text on the object, when it is not blank.
    bool TextOf(GameObject& go, std::string& text)
    {
        // A UI text settles the matter even when it is blank; the text mesh is tried only when
        // there is none. `text` is overwritten whatever the answer, so use it only after true.
        if (Ref<KolviEngine::UI::Text> label = ManagedComponent<KolviEngine::UI::Text>(go))
            text = studio::Utf8(label->get_text());
        else if (Ref<Zavazozizu::GLR_Text> mesh = ManagedComponent<Zavazozizu::GLR_Text>(go))
            text = studio::Utf8(mesh->get_text());
        else
            text.clear();
        return text.find_first_not_of(" \t\n") != std::string::npos;
    }

    // The screen rectangle of a control that is shown, and whether it lies inside the screen
    // (half a pixel of rounding allowed).
    bool OnScreen(Transform* t, std::string& where)
    {
        // Whatever cannot be measured (no rectangle, canvas, screen or camera) answers true with
        // `where` untouched, so that it is not reported as outside.
        UI::RectTransform* rect = dynamic_kolvi_object_cast<UI::RectTransform>(t);
        UI::Canvas* canvas = CanvasOf(t);
        ScreenManager* screens = GetScreenManagerPtr();
        if (rect == nullptr || canvas == nullptr || screens == nullptr)
            return true;
        const Rectf r = rect->GetRect();
        Vector3f lo, hi;
        if (!ScreenPointOf(*rect, *canvas, Vector2f(r.x, r.y), lo) ||
            !ScreenPointOf(*rect, *canvas, Vector2f(r.x + r.width, r.y + r.height), hi))
            return true;
        // A mirrored or turned rectangle can project its low corner above or to the right of its
        // high one, so the edges are sorted before they are printed and compared.
        const float left = std::min(lo.x, hi.x), right = std::max(lo.x, hi.x);
        const float bottom = std::min(lo.y, hi.y), top = std::max(lo.y, hi.y);
        char text[96];
        // Corners (9.6, 20) and (110.2, 60) print as " at 10,20-110,60". Only the text is rounded;
        // the test below uses the exact values.
        std::snprintf(text, sizeof text, " at %.0f,%.0f-%.0f,%.0f", left, bottom, right, top);
        where = text;
        const float w = float(screens->GetWidth()), h = float(screens->GetHeight());
        return left >= -0.5f && bottom >= -0.5f && right <= w + 0.5f && top <= h + 0.5f;
    }

    // A text below the object.
    bool ShownText(Transform* t, std::string& text)
    {
        // Depth first in child order: a child's own text comes before those beneath it, and the
        // first that is not blank wins. The starting object's own text is not looked at.
        for (int i = 0; i < t->GetChildrenCount(); ++i)
            if (TextOf(t->GetChild(i).GetGameObject(), text) || ShownText(&t->GetChild(i), text))
                return true;
        return false;
    }
} // namespace

// Lines are appended to what `lines` already holds, and the full listing is there even when the
// answer is false.
bool ProbeControlsShown(std::vector<std::string>& lines, std::string& error)
{
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(TypeOf<MonoBehaviour>(), behaviours);
    struct Found
    {
        std::string path, shows, where;
        bool inside;
    };
    std::vector<Found> found;
    for (Object* o : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(o);
        // The game object is tested through the pointer here because GetGameObject below hands out
        // a reference.
        if (behaviour->GetInstance() == nullptr || !behaviour->GetGameObjectPtr())
            continue;
        Ref<KolviEngine::UI::Selectable> control =
            xk::As<KolviEngine::UI::Selectable>(Ref<System::Object>::FromRaw(behaviour->GetInstance()));
        if (!control)
            continue;
        GameObject& go = behaviour->GetGameObject();
        Transform* t = go.QueryComponent<Transform>();
        if (t == nullptr)
            continue;
        std::string shows, name;
        if (VisibleSprite(ManagedComponent<KolviEngine::UI::Image>(go), name))
            shows = "sprite " + name;
        // Only direct children are searched for an icon, and only when the control's own image
        // pictured nothing.
        for (int i = 0; shows.empty() && i < t->GetChildrenCount(); ++i)
            if (VisibleSprite(ManagedComponent<KolviEngine::UI::Image>(t->GetChild(i).GetGameObject()), name))
                shows = "icon " + std::string(t->GetChild(i).GetGameObject().GetName()) + " sprite " + name;
        // A word beside an icon is listed too: the list is what a reader checks the screen by.
        std::string text;
        // With an icon found first, the line reads like: icon Glyph sprite gear and text
        // "Settings".
        if (ShownText(t, text))
            shows += (shows.empty() ? "" : " and ") + std::string("text \"") + text + "\"";
        // A clear button over a tile shows the tile: its picture and its label beside it.
        Ref<KolviEngine::UI::Image> own = ManagedComponent<KolviEngine::UI::Image>(go);
        const bool clear = own && own->get_color().a == 0.0f;
        // This loop runs at most once, since its step sets `parent` to null: only the control's
        // own siblings are searched, not those further up.
        for (Transform* parent = t->GetParent(); shows.empty() && clear && parent != nullptr; parent = nullptr)
            for (int i = 0; shows.empty() && i < parent->GetChildrenCount(); ++i)
            {
                GameObject& sibling = parent->GetChild(i).GetGameObject();
                // The first sibling with a picture or a text ends the search. The control is among
                // its parent's children too, so the text branch leaves it out. Reusing `text`
                // loses nothing: with `shows` empty, no text was found earlier.
                if (Ref<KolviEngine::UI::RawImage> picture = ManagedComponent<KolviEngine::UI::RawImage>(sibling);
                    picture && picture->get_texture())
                    shows = "picture " + std::string(sibling.GetName());
                else if (&sibling != &go && (TextOf(sibling, text) || ShownText(&parent->GetChild(i), text)))
                    shows = "text \"" + text + "\" beside it";
            }
        // These last resorts come after the text search, so an entry field with a text in it is
        // listed by that text.
        if (shows.empty() && xk::As<KolviEngine::UI::InputField>(control))
            shows = "text entry";
        if (Ref<KolviEngine::UI::Slider> slider = xk::As<KolviEngine::UI::Slider>(control);
            shows.empty() && slider && slider->get_handleRect())
            shows = "slider handle";
        // Only a shown control has a place on the screen; a hidden panel's are not checked.
        std::string where;
        const bool inside = !go.IsActive() || OnScreen(t, where);
        // "nothing" is also the marker the report below compares with, so both places must change
        // together. `where` is kept in its own field so that the comparison stays exact.
        found.push_back({PathOf(t), shows.empty() ? "nothing" : shows, where, inside});
    }
    // Sorting by path makes the listing independent of the order in which the engine hands out its
    // objects.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    std::string blank, outside;
    for (const Found& f : found)
    {
        lines.push_back(f.path + ": " + f.shows + f.where);
        if (f.shows == "nothing")
            blank += (blank.empty() ? "" : ", ") + f.path;
        if (!f.inside)
            outside += (outside.empty() ? "" : ", ") + f.path + f.where;
    }
    // The count closes the list even when there are no controls: "0 controls" is added and the
    // probe succeeds.
    lines.push_back(std::to_string(found.size()) + " controls");
    std::string why;
    if (!blank.empty())
        why = "these controls show neither an icon nor a text: " + blank;
    // A control can be named in both lists; "; " separates the two sentences when both are
    // present.
    if (!outside.empty())
        why += (why.empty() ? "" : "; ") + std::string("these controls lie outside the screen: ") + outside;
    if (!why.empty())
        error = why;
    return why.empty();
}
