/*
 * Connects the brush size controls to the width that is drawn with. A button or bracket key ends
 * in BrushSizePicker::Select, which stores the choice, passes it to the width target and the tool
 * selector, recolours the buttons and sets a target that Update then moves the indicator to.
 * BrushSizePreview instead polls its slider each frame. Both reach the drawing screen through one
 * shared link, set by BrushSizePicker::Attach.
 */
#include "BrushSizePicker.h"

#include "BrushWidth.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "StudioContext.h"
#include "StudioLog.h"
#include "StudioScreen.h"
#include "ToolSelector.h"
#include "app/BrushSizes.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "ui/Slider.h"
#include "xk/register.h"

#include <algorithm>
#include <cstdio>

// clang-format off
XK_BEGIN_CLASS(studio::BrushSizePicker, "Assembly-CSharp.dll", "", "BrushSizePicker", xk::TA_Public)
    XK_FIELD(sizeButtons, xk::FA_Public)
    XK_FIELD(widths, xk::FA_Public)
    XK_FIELD(widthTarget, xk::FA_Public)
    XK_FIELD(normalColor, xk::FA_Public)
    XK_FIELD(selectedColor, xk::FA_Public)
    XK_FIELD(indicatorPositions, xk::FA_Public)
    XK_FIELD(indicatorPositionThird, xk::FA_Public)
    XK_FIELD(indicatorMoving, xk::FA_Public)
    XK_FIELD(indicatorTarget, xk::FA_Private)
    XK_FIELD(sizeIndex, xk::FA_Public)
    XK_FIELD(brushSize, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Select, xk::MA_Public)
    XK_METHOD(ReapplySize, xk::MA_Public)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(AimIndicator, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::BrushSizePreview, "Assembly-CSharp.dll", "", "BrushSizePreview", xk::TA_Public)
    XK_FIELD(highlight, xk::FA_Public)
    XK_FIELD(sizeSlider, xk::FA_Public)
    XK_FIELD(widthTarget, xk::FA_Public)
    XK_FIELD(previewRect, xk::FA_Public)
    XK_FIELD(baseSize, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(SetColor, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every BrushSizePicker of the scene.
        StudioLink s_PickerLink;

        std::string Width(float w)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", w);
            return text;
        }
    } // namespace

    // Applies one size everywhere it is used. A refused index returns before anything is changed,
    // so the previous choice stays in force. The width target, the tool selector and the buttons
    // are each optional and are skipped when absent.
    void BrushSizePicker::Select(int32_t index)
    {
        // Buttons and keys pass indices of the seven sizes; the scene's tables must cover them.
        if (index < 0 || index >= studio::kBrushSizeCount || !widths || index >= widths->get_Length())
        {
            Log("[Studio] brush size " + std::to_string(index) + " refused");
            return;
        }
        sizeIndex = index;
        // The unchecked read relies on the range test at the top of the method.
        const float width = widths->at_unchecked(index);
        if (widthTarget)
            widthTarget->width = width;
        // The relative size falls as the index rises: index 0 gives 6/7, index 3 gives 3/7 and
        // index 6 gives 0.
        brushSize = studio::RelativeBrushSize(index);
        if (s_PickerLink.tools())
            s_PickerLink.tools()->SetBrushSize(brushSize);
        if (sizeButtons)
        {
            // All buttons go back to the normal colour first, so the previously chosen one need
            // not be remembered.
            for (const Ref<KolviEngine::GameObject>& button : *sizeButtons)
                if (button)
                    if (Ref<KolviEngine::UI::Graphic> g = button->GetComponent<KolviEngine::UI::Graphic>())
                        g->set_color(normalColor);
            // The button array may be shorter than the width table, so it gets its own length
            // check.
            if (index < sizeButtons->get_Length() && sizeButtons->at_unchecked(index))
                if (Ref<KolviEngine::UI::Graphic> g =
                        sizeButtons->at_unchecked(index)->GetComponent<KolviEngine::UI::Graphic>())
                    g->set_color(selectedColor);
        }
        StartCoroutine(AimIndicator(index));
        Log("[Studio] brush size " + std::to_string(index) + " width=" + Width(width));
    }

    // Picks the glide's target and switches the glide on; the movement itself happens in Update.
    // All the work comes before the single yield, which is there to make this a coroutine.
    xk::Iterator BrushSizePicker::AimIndicator(int32_t index)
    {
        // The third size has its position in a field of its own, so entry 2 of the array is not
        // used. For another index without an entry, the earlier target is kept.
        if (index == 2)
            indicatorTarget = indicatorPositionThird;
        else if (indicatorPositions && index < indicatorPositions->get_Length())
            indicatorTarget = indicatorPositions->at_unchecked(index);
        // A new choice glides the indicator there.
        indicatorMoving = true;
        co_yield nullptr;
    }

    // Sends the stored relative size to the tool selector again, leaving the width target, button
    // colours and indicator as they are. Before the first selection that size is 0.
    void BrushSizePicker::ReapplySize()
    {
        if (s_PickerLink.tools())
            s_PickerLink.tools()->SetBrushSize(brushSize);
    }

    void BrushSizePicker::Update()
    {
        if (indicatorMoving)
        {
            Ref<KolviEngine::Transform> t = get_transform();
            // The step is per frame, not per second. From 4 units away the indicator needs three
            // frames: 1.5, 1.5 and the remaining 1.
            const Vector3 at = Vector3::MoveTowards(t->get_localPosition(), indicatorTarget, 1.5f);
            t->set_localPosition(at);
            const Vector3 d = at - indicatorTarget;
            // Compares the squared distance, which avoids a square root; 1e-10 squared means
            // within 0.00001 units.
            if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-10f)
            {
                indicatorMoving = false;
                Log("[Studio] size indicator at " + std::to_string(sizeIndex));
            }
        }
        // Indices run from large to small, so the key for a larger brush subtracts. At either end
        // the clamp selects the same size again.
        if (KolviEngine::Input::GetKeyDown(KolviEngine::KeyCode::RightBracket))
            Select(std::clamp(sizeIndex - 1, 0, studio::kBrushSizeCount - 1));
        if (KolviEngine::Input::GetKeyDown(KolviEngine::KeyCode::LeftBracket))
            Select(std::clamp(sizeIndex + 1, 0, studio::kBrushSizeCount - 1));
    }

    // The base size must be taken before the first Update, which overwrites the rectangle's size.
    // Read later, it would already include the slider's scaling.
    void BrushSizePreview::Start()
    {
        if (previewRect)
            baseSize = previewRect->get_sizeDelta();
        Update();
    }

    void BrushSizePreview::Update()
    {
        // A tool that sizes its brush with the picker's buttons has no slider. The demonstration
        // sets the sizes it draws with itself.
        if (!sizeSlider)
            return;
        // The demonstration check applies only while a screen is linked; without one the slider
        // keeps control of the width.
        if (Ref<StudioScreen> studio = s_PickerLink.screen(); studio && studio->DemonstrationRunning())
            return;
        const float value = sizeSlider->get_value();
        // The offset gives the brush some width even when the slider is at 0.
        if (widthTarget)
            widthTarget->width = value + 0.03f;
        if (!previewRect)
            return;
        // Scales the size saved by Start, not the current one, so repeated frames do not compound.
        // A base of 100 at value 0.5 gives 65.
        const Vector2 size(baseSize.x * value + 15.0f, baseSize.y * value + 15.0f);
        previewRect->set_sizeDelta(size);
        if (previewRect->get_childCount() > 0)
            if (Ref<KolviEngine::RectTransform> dot = xk::Cast<KolviEngine::RectTransform>(previewRect->GetChild(0)))
                dot->set_sizeDelta(size);
    }

    // Tints two parts of the slider, found by their position among its children: the fourth child,
    // and the first child of the second. Reordering the slider's hierarchy would colour other
    // parts. A part that is absent or has no Graphic is skipped.
    void BrushSizePreview::SetColor(KolviEngine::Color color)
    {
        if (!sizeSlider)
            return;
        Ref<KolviEngine::Transform> t = sizeSlider->get_transform();
        if (t->get_childCount() > 3)
            if (Ref<KolviEngine::UI::Graphic> g = t->GetChild(3)->GetComponent<KolviEngine::UI::Graphic>())
                g->set_color(color);
        if (t->get_childCount() > 1 && t->GetChild(1)->get_childCount() > 0)
            if (Ref<KolviEngine::UI::Graphic> g = t->GetChild(1)->GetChild(0)->GetComponent<KolviEngine::UI::Graphic>())
                g->set_color(color);
    }

    // The link belongs to the file and not to an instance, so one call serves every picker and
    // also the preview's demonstration check.
    void BrushSizePicker::Attach(StudioContext* studio)
    {
        s_PickerLink.Attach(studio);
    }
} // namespace studio
