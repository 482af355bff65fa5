#pragma once
// FrameStrip: the strip of frame thumbnails under the canvas, one item per frame followed by the
// add-frame tile, inside a horizontal scroll view. It mirrors the editor's strip model (the
// StudioScreen forwards each edit): items are made from the template (the content's first
// child), named "Frame" + n with their button "SelectFrame" + n, tinted as current or not, and
// renumbered after an insert or a delete, while the add tile slides 200 units at most 30 a
// frame (the edit stays blocked until it arrives). An edit within the last five frames adds a
// spacer and scrolls the strip so the tile sits 700 units in.
//
// A new item is the spare one the strip keeps, made from the template in a frame without an
// edit: an add costs its frame no copy of the item's hierarchy, and only the items after the
// edit move.
//
// Thumbnails stay PNG bytes in the editor; only items in the scroll view's sight hold a texture,
// decoded when they come into view or their picture changes and destroyed when they leave.
// Items out of sight are inactive.
//
// StripItem: an item's button behaviour; its click selects its frame (a double tap on the
// current frame duplicates it).
//
// Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/collections.h"
#include "xk/iterator.h"

#include <string>

namespace KolviEngine
{
    class Coroutine;
}
namespace KolviEngine::UI
{
    class ScrollRect;
    class Selectable;
} // namespace KolviEngine::UI

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class FrameStrip : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FrameStrip, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every FrameStrip works with (null: it went).
        static void Attach(StudioContext* studio);

        Ref<KolviEngine::UI::ScrollRect> scrollView;
        Ref<KolviEngine::GameObject> addTileTemplate, spacerPrefab;
        Ref<KolviEngine::UI::Selectable> pasteButton;
        KolviEngine::Color selectedColor = KolviEngine::Color(1, 0.8f, 0.2f, 1);
        KolviEngine::Color normalColor = KolviEngine::Color(0.5f, 0.5f, 0.5f, 1);
        // Width of an item with its gap, in the content's units.
        float itemPitch = 200;

        // Entry k shows frame k + 1; entry 0 is the template.
        Ref<xk::List<Ref<KolviEngine::GameObject>>> items;
        // Entry k: the texture on item k (null while out of view) and the bytes it shows.
        Ref<xk::List<Ref<KolviEngine::Texture2D>>> textures;
        Ref<KolviEngine::GameObject> addTile, spacer;
        // The next item, made ahead and inactive (null while an edit slides or once taken).
        Ref<KolviEngine::GameObject> spare;
        bool sliding = false;
        float slideTarget = 0;
        int32_t texturesMade = 0, texturesShown = 0;
        // The items in sight last frame; every item is looked at again after an edit.
        int32_t seenFirst = 0, seenLast = -1;
        bool rescanAll = true;
        Ref<KolviEngine::Coroutine> feedbackRoutine;
        Ref<KolviEngine::GameObject> feedbackLabel;
        // A build under way: the items it makes up to (0: none) and the frame it highlights.
        int32_t buildTo = 0, buildCurrent = 1;
        bool texturesPutAway = false;
        // The unused-asset unload the last build asked for, until it has run.
        Ref<KolviEngine::AsyncOperation> unloadingUnused;

        void Awake();
        void OnDestroy();
        void Update();
        xk::Iterator SnapScrollToEnd();

        // ---- what the drawing screen forwards
        // The strip made anew for `frameCount` frames. A long one is made over several frames,
        // a slice of wall time each (studio::TimeSlice), the items hidden until the last; any
        // other edit that comes meanwhile finishes the build first.
        void Build(int32_t frameCount, int32_t current);
        bool Building() const { return buildTo > 0; }
        // The items made of the build's (or the strip's) frames so far.
        int32_t ItemsMade() const;
        void Inserted(int32_t frame);
        void Deleted(int32_t frame);
        void AppendItem(int32_t frame);
        void ThumbnailChanged(int32_t frame);
        void HighlightItem(int32_t frame);
        // Items that hold a texture now.
        int32_t TexturesInView();
        // The items' textures destroyed at once and none made until BringBackTextures, which
        // makes those in sight again by the next frame: the export, which covers the strip,
        // allocates in their place. Returns how many went.
        int32_t PutAwayTextures();
        void BringBackTextures();
        // The strip's double tap, on its free space past the items: the current frame is
        // duplicated (a double tap on an item is the item's: it selects, then duplicates).
        void DoubleTapDuplicate();
        // Copy and paste feedback: the item's feedback label (its fourth child) shows `text`
        // for `seconds`, its animator's kFeedbackFadeTrigger fired halfway, then hides; a later
        // feedback on the same item restarts the wait.
        static constexpr const char* kFeedbackFadeTrigger = "Fade";
        void ShowFeedback(int32_t frame, const std::string& text, float seconds);
        xk::Iterator HideFeedbackAfter(Ref<KolviEngine::GameObject> label, float seconds);

      private:
        // Items made for the build under way until the slice's time is up (all of them with no
        // slice), then the build finished; nothing without a build.
        void ContinueBuild(bool sliced);
        // The items in sight active with their textures, the others inactive without (every
        // item looked at after an edit, else those in sight now or last time).
        void ShowInSight();
        // The spare or a new copy of the template, active or not.
        Ref<KolviEngine::GameObject> MakeItem(int32_t frame, bool active = true);
        void Number(int32_t k);
        // Items from k = `from` on, the add tile, the spacer and the content's width.
        void Place(int32_t from = 0);
        void MakeSpare();
        void StartSlide(float by, int32_t frame);
        void DropTexture(int32_t k);
        // The content's offset in the scroll view and the view's width (everything in sight
        // when the strip has no view).
        struct Sight
        {
            bool everything = true;
            float contentX = 0, width = 0;
        };
        Sight SightNow();
        bool InSight(const Sight& sight, int32_t k) const;
        // The items in sight, first to last (none when first > last).
        void SightRange(const Sight& sight, int32_t& first, int32_t& last) const;
        Ref<KolviEngine::RectTransform> Content();
    };

    class StripItem : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StripItem, KolviEngine::MonoBehaviour)
      public:
        int32_t frame = 1;
        void Click();
    };
} // namespace studio
