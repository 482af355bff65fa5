#include "FrameStrip.h"

#include "KolviEngine/Animator.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "StudioContext.h"
#include "StudioLog.h"
#include "StudioScreen.h"
#include "UIManager.h"
#include "app/project/TimeSlice.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/RawImage.h"
#include "ui/ScrollRect.h"
#include "ui/Selectable.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(studio::FrameStrip, "Assembly-CSharp.dll", "", "FrameStrip", xk::TA_Public)
    XK_FIELD(scrollView, xk::FA_Public)
    XK_FIELD(addTileTemplate, xk::FA_Public)
    XK_FIELD(spacerPrefab, xk::FA_Public)
    XK_FIELD(pasteButton, xk::FA_Public)
    XK_FIELD(selectedColor, xk::FA_Public)
    XK_FIELD(normalColor, xk::FA_Public)
    XK_FIELD(itemPitch, xk::FA_Public)
    XK_FIELD(items, xk::FA_Private)
    XK_FIELD(textures, xk::FA_Private)
    XK_FIELD(addTile, xk::FA_Private)
    XK_FIELD(spacer, xk::FA_Private)
    XK_FIELD(spare, xk::FA_Private)
    XK_FIELD(sliding, xk::FA_Private)
    XK_FIELD(slideTarget, xk::FA_Private)
    XK_FIELD(texturesMade, xk::FA_Private)
    XK_FIELD(texturesShown, xk::FA_Private)
    XK_FIELD(seenFirst, xk::FA_Private)
    XK_FIELD(seenLast, xk::FA_Private)
    XK_FIELD(rescanAll, xk::FA_Private)
    XK_FIELD(feedbackRoutine, xk::FA_Private)
    XK_FIELD(feedbackLabel, xk::FA_Private)
    XK_FIELD(buildTo, xk::FA_Private)
    XK_FIELD(buildCurrent, xk::FA_Private)
    XK_FIELD(texturesPutAway, xk::FA_Private)
    XK_FIELD(unloadingUnused, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(SnapScrollToEnd, xk::MA_Private)
    XK_METHOD(HideFeedbackAfter, xk::MA_Private)
    XK_METHOD(DoubleTapDuplicate, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::StripItem, "Assembly-CSharp.dll", "", "StripItem", xk::TA_Public)
    XK_FIELD(frame, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Click, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector2;

    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every FrameStrip of the scene.
        StudioLink s_StripLink;

        constexpr float kSlideStep = 30;
        constexpr float kSnapOffset = 700;
        // An edit this close to the end scrolls the strip to its end.
        constexpr int32_t kNearEnd = 4;
        // Items whose centre lies this far outside the view still count as in sight.
        constexpr float kSightMargin = 100;
        // The wall time a frame goes on making a long strip's items.
        constexpr std::chrono::milliseconds kBuildSlice{100};

        Ref<KolviEngine::RectTransform> RectOf(const Ref<KolviEngine::GameObject>& go)
        {
            return go ? xk::Cast<KolviEngine::RectTransform>(go->get_transform()) : nullptr;
        }

        void SetX(const Ref<KolviEngine::GameObject>& go, float x)
        {
            if (Ref<KolviEngine::RectTransform> r = RectOf(go))
                r->set_anchoredPosition(Vector2(x, r->get_anchoredPosition().y));
        }
    } // namespace

    void FrameStrip::Awake()
    {
        items = xk::New<xk::List<Ref<KolviEngine::GameObject>>>();
        textures = xk::New<xk::List<Ref<KolviEngine::Texture2D>>>();
        Ref<KolviEngine::RectTransform> content = Content();
        if (content && content->get_childCount() > 0)
        {
            Ref<KolviEngine::GameObject> item = content->GetChild(0)->get_gameObject();
            items->Add(item);
            textures->Add(nullptr);
            item->SetActive(false);
        }
    }

    void FrameStrip::OnDestroy()
    {
        for (int32_t k = 0; textures && k < textures->get_Count(); ++k)
            DropTexture(k);
    }

    Ref<KolviEngine::RectTransform> FrameStrip::Content()
    {
        return scrollView ? scrollView->get_content() : nullptr;
    }

    Ref<KolviEngine::GameObject> FrameStrip::MakeItem(int32_t frame, bool active)
    {
        Ref<KolviEngine::GameObject> item = spare;
        spare = nullptr;
        if (!item)
        {
            item = KolviEngine::Object::Instantiate(items->get_Item(0));
            item->get_transform()->SetParent(Content(), false);
        }
        item->SetActive(active);
        return item;
    }

    void FrameStrip::MakeSpare()
    {
        if (spare || !items || items->get_Count() == 0 || !Content())
            return;
        spare = KolviEngine::Object::Instantiate(items->get_Item(0));
        spare->SetActive(false);
        spare->set_name(u"SpareFrameItem"_s);
        Ref<KolviEngine::Transform> t = spare->get_transform();
        t->SetParent(Content(), false);
        // Nothing of the template's frame comes along: its picture (the frame's texture may go
        // before the spare is taken) and a copy or paste word it may show.
        if (t->get_childCount() > 0)
            if (Ref<KolviEngine::UI::RawImage> image = t->GetChild(0)->GetComponent<KolviEngine::UI::RawImage>())
                image->set_texture(nullptr);
        if (t->get_childCount() > 3)
            t->GetChild(3)->get_gameObject()->SetActive(false);
    }

    // Item k's name, button name, frame, label and tint.
    void FrameStrip::Number(int32_t k)
    {
        Ref<KolviEngine::GameObject> item = items->get_Item(k);
        const std::string n = std::to_string(k + 1);
        item->set_name(xk::NewStringUtf8(("Frame" + n).c_str()));
        Ref<KolviEngine::Transform> t = item->get_transform();
        if (t->get_childCount() > 1)
        {
            Ref<KolviEngine::GameObject> button = t->GetChild(1)->get_gameObject();
            button->set_name(xk::NewStringUtf8(("SelectFrame" + n).c_str()));
            if (Ref<StripItem> s = button->GetComponent<StripItem>())
                s->frame = k + 1;
        }
        if (t->get_childCount() > 2)
            SetLabelText(t->GetChild(2)->get_gameObject(), n);
    }

    void FrameStrip::Place(int32_t from)
    {
        const int32_t count = items->get_Count();
        for (int32_t k = std::max(from, 0); k < count; ++k)
            SetX(items->get_Item(k), itemPitch * (float(k) + 0.5f));
        if (addTile && !sliding)
            SetX(addTile, itemPitch * (float(count) + 0.5f));
        if (Ref<KolviEngine::RectTransform> content = Content())
        {
            const float extra = spacer ? kSnapOffset : 0;
            content->set_sizeDelta(Vector2(itemPitch * float(count + 1) + extra, content->get_sizeDelta().y));
        }
        if (spacer)
            SetX(spacer, itemPitch * float(count + 1) + kSnapOffset * 0.5f);
    }

    void FrameStrip::Build(int32_t frameCount, int32_t current)
    {
        if (!items || items->get_Count() == 0)
            return;
        // Everything but the template goes, textures first.
        for (int32_t k = 0; k < textures->get_Count(); ++k)
            DropTexture(k);
        for (int32_t k = items->get_Count() - 1; k >= 1; --k)
        {
            items->get_Item(k)->get_transform()->SetParent(nullptr);
            KolviEngine::Object::Destroy(items->get_Item(k));
        }
        Ref<KolviEngine::GameObject> first = items->get_Item(0);
        items->Clear();
        textures->Clear();
        items->Add(first);
        textures->Add(nullptr);
        if (addTile)
            KolviEngine::Object::Destroy(addTile);
        addTile = nullptr;
        // The copies are made from the template while it is inactive, and stay inactive: an item
        // out of sight is inactive anyway (the next Update shows the ones in sight), and a copy
        // made active woke every part of it on the spot (its button, its pictures, its label's
        // text): a 1,000-frame project's strip took 260 ms of one frame, under load a second.
        first->SetActive(false);
        buildTo = std::max(frameCount, 1);
        buildCurrent = current;
        ContinueBuild(true);
        // A new strip is a project shown from its first frame, not played: the playback bar
        // goes with the old one.
        StudioScreen* screen = s_StripLink.screen().get();
        Ref<UIManager> ui = s_StripLink.ui();
        if (ui && ui->playbackPanel && (!screen || !screen->IsPlaying()))
            ui->playbackPanel->SetActive(false);
    }

    int32_t FrameStrip::ItemsMade() const
    {
        return items ? items->get_Count() : 0;
    }

    void FrameStrip::ContinueBuild(bool sliced)
    {
        if (buildTo <= 0)
            return;
        studio::TimeSlice slice(kBuildSlice);
        slice.Begin(std::chrono::steady_clock::now());
        while (items->get_Count() < buildTo && (!sliced || slice.More(std::chrono::steady_clock::now())))
        {
            items->Add(MakeItem(items->get_Count() + 1, false));
            textures->Add(nullptr);
        }
        if (items->get_Count() < buildTo)
            return;
        buildTo = 0;
        items->get_Item(0)->SetActive(true);
        for (int32_t k = 0; k < items->get_Count(); ++k)
            Number(k);
        if (addTileTemplate)
        {
            addTile = KolviEngine::Object::Instantiate(addTileTemplate);
            addTile->set_name(u"AddFrameTile"_s);
            addTile->get_transform()->SetParent(Content(), false);
            addTile->SetActive(true);
        }
        sliding = false;
        rescanAll = true;
        Place();
        HighlightItem(buildCurrent);
        // The items in sight show at once, in the frame the strip is whole.
        ShowInSight();
        Log("[Studio] strip built items=" + std::to_string(items->get_Count()));
        // What the old strip and project alone used goes with them. The scan keeps whatever the
        // program made itself (every thumbnail and canvas texture), so nothing shown is lost.
        unloadingUnused = KolviEngine::Resources::UnloadUnusedAssets();
    }

    void FrameStrip::StartSlide(float by, int32_t frame)
    {
        if (!addTile)
        {
            if (s_StripLink.screen())
                s_StripLink.screen()->StripSlideFinished();
            return;
        }
        // The tile slides from where it stood; the content grows at once.
        const float from = RectOf(addTile)->get_anchoredPosition().x;
        slideTarget = from + by;
        sliding = true;
        const int32_t count = items->get_Count();
        if (count - frame <= kNearEnd && spacerPrefab && !spacer)
        {
            spacer = KolviEngine::Object::Instantiate(spacerPrefab);
            spacer->get_transform()->SetParent(Content(), false);
            spacer->SetActive(true);
            StartCoroutine(SnapScrollToEnd());
        }
        Place(std::clamp(frame - 1, 0, count));
    }

    void FrameStrip::Inserted(int32_t frame)
    {
        ContinueBuild(false);
        const int32_t at = std::clamp(frame - 1, 0, items->get_Count());
        items->Insert(at, MakeItem(frame));
        textures->Insert(at, nullptr);
        items->get_Item(at)->get_transform()->SetSiblingIndex(at);
        rescanAll = true;
        for (int32_t k = at; k < items->get_Count(); ++k)
            Number(k);
        StartSlide(itemPitch, frame);
    }

    void FrameStrip::AppendItem(int32_t frame)
    {
        Inserted(items->get_Count() + 1);
    }

    void FrameStrip::Deleted(int32_t frame)
    {
        ContinueBuild(false);
        const int32_t k = frame - 1;
        if (k < 0 || k >= items->get_Count() || items->get_Count() < 2)
            return;
        DropTexture(k);
        Ref<KolviEngine::GameObject> item = items->get_Item(k);
        items->RemoveAt(k);
        textures->RemoveAt(k);
        item->get_transform()->SetParent(nullptr);
        KolviEngine::Object::Destroy(item);
        rescanAll = true;
        for (int32_t i = k; i < items->get_Count(); ++i)
            Number(i);
        StartSlide(-itemPitch, frame);
    }

    void FrameStrip::ThumbnailChanged(int32_t frame)
    {
        ContinueBuild(false);
        const int32_t k = frame - 1;
        if (k < 0 || k >= items->get_Count())
            return;
        // Decoded again when next in view.
        DropTexture(k);
    }

    void FrameStrip::HighlightItem(int32_t frame)
    {
        // The build highlights it once its items are made.
        if (buildTo > 0)
        {
            buildCurrent = frame;
            return;
        }
        for (int32_t k = 0; k < items->get_Count(); ++k)
            if (Ref<KolviEngine::UI::Graphic> g = items->get_Item(k)->GetComponent<KolviEngine::UI::Graphic>())
                g->set_color(k + 1 == frame ? selectedColor : normalColor);
    }

    void FrameStrip::DropTexture(int32_t k)
    {
        Ref<KolviEngine::Texture2D> t = textures->get_Item(k);
        if (!t)
            return;
        // At the scene's end the item may have gone before the strip.
        Ref<KolviEngine::GameObject> go = k < items->get_Count() ? items->get_Item(k) : nullptr;
        if (KolviEngine::Object::op_Implicit(go))
        {
            Ref<KolviEngine::Transform> item = go->get_transform();
            if (item->get_childCount() > 0)
                if (Ref<KolviEngine::UI::RawImage> image = item->GetChild(0)->GetComponent<KolviEngine::UI::RawImage>())
                    image->set_texture(nullptr);
        }
        KolviEngine::Object::Destroy(t);
        textures->set_Item(k, nullptr);
    }

    FrameStrip::Sight FrameStrip::SightNow()
    {
        Ref<KolviEngine::RectTransform> content = Content();
        Ref<KolviEngine::RectTransform> view = scrollView ? scrollView->get_viewport() : nullptr;
        if (!view && scrollView)
            view = xk::Cast<KolviEngine::RectTransform>(scrollView->get_transform());
        if (!content || !view)
            return Sight{};
        // The content is anchored at the view's left edge.
        return Sight{false, content->get_anchoredPosition().x, view->get_rect().get_width()};
    }

    bool FrameStrip::InSight(const Sight& sight, int32_t k) const
    {
        if (sight.everything)
            return true;
        const float x = sight.contentX + itemPitch * (float(k) + 0.5f);
        return x >= -kSightMargin && x <= sight.width + kSightMargin;
    }

    void FrameStrip::SightRange(const Sight& sight, int32_t& first, int32_t& last) const
    {
        const int32_t count = items->get_Count();
        first = 0;
        last = count - 1;
        if (sight.everything || itemPitch <= 0 || count == 0)
            return;
        // Estimated from the item's centre, then settled by the test itself.
        const float lo = (-kSightMargin - sight.contentX) / itemPitch - 0.5f;
        const float hi = (sight.width + kSightMargin - sight.contentX) / itemPitch - 0.5f;
        first = int32_t(std::clamp(std::ceil(lo), 0.0f, float(count)));
        last = int32_t(std::clamp(std::floor(hi), -1.0f, float(count - 1)));
        while (first > 0 && InSight(sight, first - 1))
            --first;
        while (first < count && !InSight(sight, first))
            ++first;
        while (last < count - 1 && InSight(sight, last + 1))
            ++last;
        while (last >= first && !InSight(sight, last))
            --last;
    }

    int32_t FrameStrip::TexturesInView()
    {
        int32_t n = 0;
        for (int32_t k = 0; textures && k < textures->get_Count(); ++k)
            n += textures->get_Item(k) ? 1 : 0;
        return n;
    }

    int32_t FrameStrip::PutAwayTextures()
    {
        texturesPutAway = true;
        // The count said again once they are back.
        texturesShown = 0;
        int32_t destroyed = 0;
        for (int32_t k = 0; textures && k < textures->get_Count(); ++k)
        {
            Ref<KolviEngine::Texture2D> t = textures->get_Item(k);
            if (!t)
                continue;
            if (k < items->get_Count())
            {
                Ref<KolviEngine::Transform> item = items->get_Item(k)->get_transform();
                if (item->get_childCount() > 0)
                    if (Ref<KolviEngine::UI::RawImage> image =
                            item->GetChild(0)->GetComponent<KolviEngine::UI::RawImage>())
                        image->set_texture(nullptr);
            }
            KolviEngine::Object::DestroyImmediate(t);
            textures->set_Item(k, nullptr);
            ++destroyed;
        }
        return destroyed;
    }

    void FrameStrip::BringBackTextures()
    {
        if (!texturesPutAway)
            return;
        texturesPutAway = false;
        rescanAll = true;
    }

    void FrameStrip::ShowInSight()
    {
        StudioScreen* screen = s_StripLink.screen().get();
        if (!items || !screen || texturesPutAway)
            return;
        // Where the view stands, asked once a frame, and only the items in sight or in the last
        // frame's sight looked at (every item after an edit): each item asked for the view and
        // looked at cost a 1,000-frame project 25 ms of every frame. Items out of sight are
        // inactive: the canvas walked every item of the strip each frame (12 ms more).
        const Sight sight = SightNow();
        const int32_t count = items->get_Count();
        int32_t first = 0, last = count - 1;
        SightRange(sight, first, last);
        const int32_t scanFrom = rescanAll ? 0 : std::max(0, seenFirst);
        const int32_t scanTo = rescanAll ? count - 1 : std::min(count - 1, seenLast);
        for (int32_t k = scanFrom; k <= scanTo; ++k)
            if (k < first || k > last)
            {
                DropTexture(k);
                items->get_Item(k)->SetActive(false);
            }
        rescanAll = false;
        seenFirst = first;
        seenLast = last;
        int32_t inView = 0;
        for (int32_t k = first; k <= last; ++k)
        {
            items->get_Item(k)->SetActive(true);
            if (textures->get_Item(k))
            {
                ++inView;
                continue;
            }
            Ref<KolviEngine::Texture2D> t = screen->ThumbnailTexture(k + 1);
            if (!t)
                continue;
            textures->set_Item(k, t);
            ++texturesMade;
            ++inView;
            Ref<KolviEngine::Transform> item = items->get_Item(k)->get_transform();
            if (item->get_childCount() > 0)
                if (Ref<KolviEngine::UI::RawImage> image = item->GetChild(0)->GetComponent<KolviEngine::UI::RawImage>())
                    image->set_texture(t);
        }
        if (inView != texturesShown)
        {
            texturesShown = inView;
            Log("[Studio] strip textures " + std::to_string(inView) + " of " + std::to_string(items->get_Count()));
        }
    }

    void FrameStrip::Update()
    {
        if (!items || !s_StripLink.screen())
            return;
        ContinueBuild(true);
        if (buildTo > 0)
            return;
        StudioScreen* screen = s_StripLink.screen().get();
        if (unloadingUnused && unloadingUnused->get_isDone())
        {
            unloadingUnused = nullptr;
            Log("[Studio] strip unused assets unloaded");
        }
        ShowInSight();
        if (sliding && addTile)
        {
            Ref<KolviEngine::RectTransform> tile = RectOf(addTile);
            const Vector2 at = tile->get_anchoredPosition();
            const Vector2 to(slideTarget, at.y);
            const Vector2 next = Vector2::MoveTowards(at, to, kSlideStep);
            tile->set_anchoredPosition(next);
            // Settled means the strip shows what the frames hold: the frame just left has its
            // thumbnail encoding for a frame or two (longer on a busy machine), and a strip
            // settled before it came showed that frame blank for a while.
            if (next == to && !screen->ThumbnailsPending())
            {
                sliding = false;
                if (spacer)
                    KolviEngine::Object::Destroy(spacer);
                spacer = nullptr;
                Place(items->get_Count());
                screen->StripSlideFinished();
            }
        }
        if (!sliding)
            MakeSpare();
        if (pasteButton)
            pasteButton->set_interactable(screen->ClipboardHoldsImage());
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        if (touches->get_Length() > 0 && touches->at_unchecked(0).get_phase() == KolviEngine::TouchPhase::Began &&
            scrollView)
        {
            // Only the strip's own background: an item or the add tile takes its taps itself.
            Ref<KolviEngine::GameObject> hit = screen->InterfaceObjectAt(touches->at_unchecked(0).get_position());
            Ref<KolviEngine::Transform> strip = scrollView->get_transform();
            bool free = hit && hit->get_transform()->IsChildOf(strip);
            for (Ref<KolviEngine::Transform> t = hit ? hit->get_transform() : nullptr; free && t && t != strip;
                 t = t->get_parent())
                free = !items->Contains(t->get_gameObject()) && t->get_gameObject() != addTile;
            if (free)
                DoubleTapDuplicate();
        }
    }

    void FrameStrip::DoubleTapDuplicate()
    {
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        if (touches->get_Length() > 0 && touches->at_unchecked(0).get_tapCount() == 2 && s_StripLink.screen())
            s_StripLink.screen()->Duplicate();
    }

    xk::Iterator FrameStrip::SnapScrollToEnd()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.1f);
        Ref<KolviEngine::RectTransform> content = Content();
        if (!content || !addTile)
            co_return;
        if (scrollView)
            scrollView->StopMovement();
        // The last frame's tile comes to stand kSnapOffset units into the view.
        const float tileX = itemPitch * (float(items->get_Count()) + 0.5f);
        const float x = std::min(0.0f, kSnapOffset - tileX);
        content->set_anchoredPosition(Vector2(x, content->get_anchoredPosition().y));
        Log("[Studio] strip scrolled to " + std::to_string(int32_t(std::lround(x))));
    }

    void StripItem::Click()
    {
        if (!s_StripLink.screen())
            return;
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        const int32_t taps = touches->get_Length() > 0 ? std::max(1, touches->at_unchecked(0).get_tapCount()) : 1;
        s_StripLink.screen()->SelectStripFrame(frame, taps);
    }

    void FrameStrip::ShowFeedback(int32_t frame, const std::string& text, float seconds)
    {
        ContinueBuild(false);
        if (frame < 1 || frame > items->get_Count())
        {
            Log("[Studio] feedback for frame " + std::to_string(frame) + ": no such item");
            return;
        }
        Ref<KolviEngine::Transform> t = items->get_Item(frame - 1)->get_transform();
        if (t->get_childCount() < 4)
            return;
        Ref<KolviEngine::GameObject> label = t->GetChild(3)->get_gameObject();
        if (feedbackRoutine)
            StopCoroutine(feedbackRoutine);
        if (feedbackLabel && feedbackLabel != label)
            feedbackLabel->SetActive(false);
        Ref<KolviEngine::Transform> lt = label->get_transform();
        SetLabelText(lt->get_childCount() > 0 ? lt->GetChild(0)->get_gameObject() : label, text);
        label->SetActive(true);
        feedbackLabel = label;
        feedbackRoutine = StartCoroutine(HideFeedbackAfter(label, seconds));
        Log("[Studio] feedback " + text + " on frame " + std::to_string(frame));
    }

    xk::Iterator FrameStrip::HideFeedbackAfter(Ref<KolviEngine::GameObject> label, float seconds)
    {
        // Shown for the first half; the label's animator plays it going for the second.
        co_yield xk::New<KolviEngine::WaitForSeconds>(seconds / 2);
        if (label)
            if (Ref<KolviEngine::Animator> animator = label->GetComponent<KolviEngine::Animator>())
            {
                animator->SetTrigger(xk::NewStringUtf8(kFeedbackFadeTrigger));
                Log("[Studio] feedback fading");
            }
        co_yield xk::New<KolviEngine::WaitForSeconds>(seconds / 2);
        if (label)
            label->SetActive(false);
        feedbackRoutine = nullptr;
        feedbackLabel = nullptr;
        Log("[Studio] feedback hidden");
    }

    void FrameStrip::Attach(StudioContext* studio)
    {
        s_StripLink.Attach(studio);
    }
} // namespace studio
