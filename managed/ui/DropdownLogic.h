/*
 * Drives a dropdown through free function templates that take the dropdown itself, which holds the
 * state they share: m_Value, m_Options, m_Items, m_Dropdown, m_Blocker and validTemplate. Show
 * prepares the template if needed, clones it into m_Dropdown, fills it with items, fits it into
 * the root canvas and puts the blocker behind it. A click on an item goes through OnSelectItem to
 * Set and then Hide, which fades the list and destroys it after the delay. A non-null m_Dropdown
 * means a list is open or still fading out, and Show refuses to open another. Awake has to run
 * before any fade, because it creates the tween runner. The macros at the end turn these functions
 * into members and table entries of a concrete class.
 */
#pragma once
// The behaviour both dropdowns share (the UI library's and the text package's): value and
// caption, options, template check, showing, hiding and choosing. `D` is the dropdown class;
// it has the fields of KolviEngine.UI.Dropdown, its item class as D::ItemT, and answers
// FadeDuration(), AddRaycasters(target) and SetItemText(text, value), the points where the
// two differ. Included by the two dropdowns' .cpp files only. Main thread.

#include "KolviEngine/Application.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasGroup.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/YieldInstruction.h"
#include "ui/Button.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/GraphicRaycaster.h"
#include "ui/Image.h"
#include "ui/ListPool.h"
#include "ui/Toggle.h"
#include "xk/delegate.h"
#include "xk/format.h"
#include "xk/string.h"

namespace KolviEngine::UI::DropdownLogic
{
    using xk::Ref;
    using namespace xk::literals;

    // Copies the chosen option into the caption. It only reads m_Value, so calling it repeatedly
    // or while a list is open changes nothing but the caption.
    template <class D> void RefreshShownValue(D& d)
    {
        auto options = d.m_Options->get_options();
        // The shared empty option stands in when the list is empty, so the lines below need no
        // separate case: its null text becomes an empty string and its null image turns the
        // caption image off.
        auto data = d.s_NoOptionData;
        // Only the index used for the lookup is clamped; m_Value keeps what it holds. With three
        // options and a stored value of 7, option 2 is shown and m_Value is still 7.
        if (options->get_Count() > 0)
            data = options->get_Item(Mathf::Clamp(d.m_Value, 0, options->get_Count() - 1));
        if (d.m_CaptionText)
            d.SetItemText(d.m_CaptionText, data->get_text().raw() ? data->get_text() : u""_s);
        if (d.m_CaptionImage)
        {
            // The sprite has to be assigned before the enabled state is worked out, since that
            // state is read back from the image. An option without a sprite hides the image
            // instead of leaving a blank rectangle.
            d.m_CaptionImage->set_sprite(data->get_image());
            d.m_CaptionImage->set_enabled(Object::op_Implicit(Ref<Object>(d.m_CaptionImage->get_sprite())));
        }
    }

    // The one path by which a new value is stored and announced. set_value asks for the event and
    // SetValueWithoutNotify does not; the caption is refreshed in both cases.
    template <class D> void Set(D& d, int32_t value, bool sendCallback)
    {
        const int32_t count = d.m_Options->get_options()->get_Count();
        // While playing, an unchanged value or an empty option list ends the call early, so
        // neither the caption nor the listeners are touched. Outside play mode the call goes on
        // even for an equal value, which redraws the caption.
        if (Application::get_isPlaying() && (value == d.m_Value || count == 0))
            return;
        // Out-of-range requests are pulled to the nearest option: with three options, 9 is stored
        // as 2 and -4 as 0.
        d.m_Value = Mathf::Clamp(value, 0, count - 1);
        // The value and caption are updated before the event is raised, so a listener that reads
        // the dropdown sees the new state, and it receives the clamped number and not the
        // requested one.
        RefreshShownValue(d);
        if (sendCallback)
        {
            UISystemProfilerApi::AddMarker(u"Dropdown.value"_s, &d);
            d.m_OnValueChanged->Invoke(d.m_Value);
        }
    }

    // Resets the value directly and not through Set, so the value event is not raised.
    template <class D> void ClearOptions(D& d)
    {
        // The list is emptied in place. set_options stores the caller's list itself, so a list
        // handed over that way is emptied for the caller as well.
        d.m_Options->get_options()->Clear();
        d.m_Value = 0;
        RefreshShownValue(d);
    }

    // The raycaster kinds of `parentCanvas` (the canvas above the template), or a graphic
    // raycaster when there is none: the UI library's rule for the list and the blocker.
    inline void CopyRaycasters(Ref<GameObject> target, Ref<Canvas> parentCanvas)
    {
        // The fallback at the end depends on there being no canvas, not on there being no
        // raycaster: a canvas that carries none passes none on.
        if (Object::op_Implicit(Ref<Object>(parentCanvas)))
        {
            Ref<xk::Array<Ref<EventSystems::BaseRaycaster>>> components =
                parentCanvas->template GetComponents<EventSystems::BaseRaycaster>();
            for (int32_t i = 0; i < components->get_Length(); ++i)
            {
                Ref<System::Type> raycasterType = (*components)[i]->GetType();
                // The target may already carry this kind, either from the template's own setup or
                // because the canvas has two of the same type. Checking first keeps it to one of
                // each.
                if (!Object::op_Implicit(Ref<Object>(target->GetComponent(raycasterType))))
                    target->AddComponent(raycasterType);
            }
        }
        else if (!Object::op_Implicit(Ref<Object>(target->GetComponent<GraphicRaycaster>())))
            target->AddComponent<GraphicRaycaster>();
    }

    // Finds the nearest canvas strictly above the given transform, or null when the chain of
    // parents ends without one.
    inline Ref<Canvas> CanvasAbove(Ref<Transform> t)
    {
        // The search starts at the parent because SetupTemplate puts a canvas on the template
        // itself. Starting at the template would find that one when the blocker is built, and not
        // the canvas the dropdown is placed in.
        for (Ref<Transform> p = t->get_parent(); Object::op_Implicit(Ref<Object>(p)); p = p->get_parent())
            if (Ref<Canvas> c = p->template GetComponent<Canvas>(); Object::op_Implicit(Ref<Object>(c)))
                return c;
        return nullptr;
    }

    // Checks the template and turns it into something Show can clone. The outcome is reported
    // through validTemplate, not a return value, and on failure the reason is logged with the
    // object concerned.
    template <class D> void SetupTemplate(D& d)
    {
        // Cleared first so that each early return below leaves the template marked as unusable.
        // Show then comes back here on its next call, and logs the problem again if it is still
        // there.
        d.validTemplate = false;
        if (!d.m_Template)
        {
            Debug::LogError(u"The dropdown template is not assigned. The template needs to be assigned and must have "
                            u"a child GameObject with a Toggle component serving as the item."_s,
                            &d);
            return;
        }
        Ref<GameObject> templateGo = d.m_Template->get_gameObject();
        // The template is kept inactive between shows, and a component search in children passes
        // over inactive objects. It is therefore switched on for the checks and switched off again
        // on both the failing and the succeeding path.
        templateGo->SetActive(true);
        Ref<Toggle> itemToggle = d.m_Template->template GetComponentInChildren<Toggle>();
        Ref<System::String> error;
        // The search also looks at the template object itself, so a toggle sitting there is
        // refused explicitly: the item must be a separate child, since it is cloned once per
        // option within the list. The tests form one chain, so the first failing rule is the one
        // reported, and later tests can rely on itemToggle being present.
        if (!itemToggle || xk::ReferenceEquals(itemToggle->get_transform(), d.m_Template->get_transform()))
            error = u"The dropdown template is not valid. The template must have a child GameObject with a Toggle "
                    u"component serving as the item."_s;
        else if (!xk::As<RectTransform>(itemToggle->get_transform()->get_parent()))
            error = u"The dropdown template is not valid. The child GameObject with a Toggle component (the item) "
                    u"must have a RectTransform on its parent."_s;
        else if (d.m_ItemText && !d.m_ItemText->get_transform()->IsChildOf(itemToggle->get_transform()))
            error = u"The dropdown template is not valid. The Item Text must be on the item GameObject or children "
                    u"of it."_s;
        else if (d.m_ItemImage && !d.m_ItemImage->get_transform()->IsChildOf(itemToggle->get_transform()))
            error = u"The dropdown template is not valid. The Item Image must be on the item GameObject or "
                    u"children of it."_s;
        if (error.raw())
        {
            Debug::LogError(error, d.m_Template);
            templateGo->SetActive(false);
            return;
        }
        // The item component records which text, image, toggle and rectangle belong to the item.
        // Show clones it for each option and relies on every clone's references leading to its own
        // parts. The item text and image are optional and may be null; AddItem checks for that.
        auto item = itemToggle->get_gameObject()->template AddComponent<typename D::ItemT>();
        item->set_text(d.m_ItemText);
        item->set_image(d.m_ItemImage);
        item->set_toggle(itemToggle);
        item->set_rectTransform(xk::As<RectTransform>(itemToggle->get_transform()));

        // A canvas already on the template is kept and reconfigured. Overriding the sorting lets
        // the list be ordered by its own number and not by its place in the hierarchy, so it is
        // drawn over widgets that come later in the same canvas.
        Ref<Canvas> popupCanvas = D::template GetOrAddComponent<Canvas>(templateGo);
        popupCanvas->set_overrideSorting(true);
        // CreateBlocker reads this number from the clone and takes one less, so with 30000 here
        // the blocker sits at 29999: above the ordinary interface and below the list.
        popupCanvas->set_sortingOrder(30000);
        // A canvas of its own needs raycasters of its own; without them the items in the list
        // would not receive pointer events.
        d.AddRaycasters(templateGo);
        // SetAlpha and the fades act through this group. Without it the list would still open and
        // close, but its opacity would not change.
        D::template GetOrAddComponent<CanvasGroup>(templateGo);
        templateGo->SetActive(false);
        // Set last, when every part that Show dereferences is in place. set_template clears it
        // again.
        d.validTemplate = true;
    }

    // Target of the fade's callback, which can arrive when the list is already gone, for example
    // after OnDisable. A missing list or canvas group is therefore ignored quietly.
    template <class D> void SetAlpha(D& d, float alpha)
    {
        if (!d.m_Dropdown)
            return;
        if (Ref<CanvasGroup> group = d.m_Dropdown->template GetComponent<CanvasGroup>(); group)
            group->set_alpha(alpha);
    }

    // Starts a fade between two given opacities, running on the tween runner that Awake created.
    template <class D> void AlphaFadeList(D& d, float duration, float start, float end)
    {
        // With nothing to change, no tween is started and the list keeps its present opacity. This
        // is the case when a list that has already reached 0 is faded to 0 once more.
        if (end == start)
            return;
        CoroutineTween::FloatTween tween;
        tween.set_duration(duration);
        tween.set_startValue(start);
        tween.set_targetValue(end);
        // The callback holds a counted reference to the dropdown and not to the list. It looks the
        // list up through m_Dropdown at each step, so it never writes to a list that has since
        // been replaced by null.
        tween.AddOnChangedCallback(
            xk::MakeDelegate<Events::KolviAction1<float>>([self = Ref<D>(&d)](float a) { SetAlpha(*self, a); }));
        // The fade runs on real time, like the wait in DelayedDestroyDropdownList. With the time
        // scale at 0, as in a paused game, a scaled fade would stand still while the list was
        // destroyed on schedule.
        tween.set_ignoreTimeScale(true);
        d.m_AlphaTweenRunner->StartTween(tween);
    }

    // Fades from whatever opacity the list has now. Closing a list that is only 0.4 visible
    // therefore goes from 0.4 to 0 without first jumping to 1.
    template <class D> void AlphaFadeList(D& d, float duration, float alpha)
    {
        if (!d.m_Dropdown)
            return;
        Ref<CanvasGroup> group = d.m_Dropdown->template GetComponent<CanvasGroup>();
        // A list without a canvas group is taken to be fully visible.
        AlphaFadeList(d, duration, group ? group->get_alpha() : 1.0f, alpha);
    }

    // Removes the list without a fade and forgets it. A second call finds no items and a null
    // m_Dropdown and does nothing, so the delayed destroy and OnDisable may both reach it.
    template <class D> void ImmediateDestroyDropdownList(D& d)
    {
        // DestroyItem is a hook for derived classes that manage their items themselves. The one in
        // the UI library's Dropdown is empty, because the items are children of the list and go
        // with it.
        for (int32_t i = 0; i < d.m_Items->get_Count(); ++i)
            if (d.m_Items->get_Item(i))
                d.DestroyItem(d.m_Items->get_Item(i));
        d.m_Items->Clear();
        if (d.m_Dropdown)
            d.DestroyDropdownList(d.m_Dropdown);
        // Clearing this is what allows Show to open a list again.
        d.m_Dropdown = nullptr;
    }

    // Coroutine that waits out the fade and then destroys the list. The dropdown is passed as a
    // counted reference by value, so the coroutine's own frame keeps it alive across the wait; a
    // plain reference could outlive the object.
    template <class D> xk::Iterator DelayedDestroyDropdownList(Ref<D> d, float delay)
    {
        // The delay is the same FadeDuration that Hide gives the tween, 0.15 seconds by default,
        // so the list goes when it has become transparent.
        co_yield xk::New<WaitForSecondsRealtime>(delay);
        ImmediateDestroyDropdownList(*d);
    }

    // Closes the list in two steps: the blocker goes now, the list itself after the fade. It is
    // also valid with no list open, in which case it just selects the dropdown.
    template <class D> void Hide(D& d)
    {
        if (d.m_Dropdown)
        {
            // m_Dropdown stays set during the fade, so a click on the dropdown in that time does
            // not open a second list over the first.
            AlphaFadeList(d, d.FadeDuration(), 0.0f);
            // A coroutine can only be started on an active object. For an inactive one, the list
            // is taken away by OnDisable instead.
            if (d.IsActive())
                d.StartCoroutine(d.DelayedDestroyDropdownList(d.FadeDuration()).enumerator());
        }
        // The blocker is not kept for the fade, so the interface below reacts to clicks again
        // while the list is still disappearing.
        if (d.m_Blocker)
            d.DestroyBlocker(d.m_Blocker);
        d.m_Blocker = nullptr;
        // Hands the selection back to the dropdown. It was on one of the items, which are about to
        // be destroyed, and keyboard or gamepad navigation would otherwise have no starting point.
        d.Select();
    }

    // Runs on every change of an item's toggle and finds the option from the item's place among
    // its siblings, not from a stored index.
    template <class D> void OnSelectItem(D& d, Ref<Toggle> toggle)
    {
        // Clicking the item that is already chosen switches its toggle off. It is switched back on
        // so the choice still shows while the list closes.
        if (!toggle->get_isOn())
            toggle->set_isOn(true);
        int32_t selectedIndex = -1;
        Ref<Transform> tr = toggle->get_transform();
        Ref<Transform> parent = tr->get_parent();
        // Transforms are compared by identity. With the template at child 0, the item at child 3
        // stands for option 2, so this counts on the items being the children that directly follow
        // the template, in option order.
        for (int32_t i = 0; i < parent->get_childCount(); ++i)
            if (xk::ReferenceEquals(parent->GetChild(i), tr))
            {
                // The first child is the (inactive) item template.
                selectedIndex = i - 1;
                break;
            }
        // Covers both a toggle that was not found and the template's own toggle, whose child index
        // 0 gives -1. Neither stands for an option, so the list stays open and the value is kept.
        if (selectedIndex < 0)
            return;
        // The value is set before the list is hidden, so value listeners run while m_Dropdown
        // still refers to the open list.
        d.set_value(selectedIndex);
        Hide(d);
    }

    // Makes one list entry from the item template and an option, appends it to the given list and
    // returns it. The toggle is left off and without a listener; Show takes care of both.
    template <class D>
    Ref<typename D::ItemT> AddItem(D& d, Ref<typename D::OptionData> data, Ref<typename D::ItemT> itemTemplate,
                                   Ref<xk::List<Ref<typename D::ItemT>>> items)
    {
        Ref<typename D::ItemT> item = d.CreateItem(itemTemplate);
        // The clone goes beside the template under the same content object. Passing false keeps
        // its local placement and scale as they were in the template, whatever the scale of the
        // canvas. Each new item becomes the last child, which gives the order OnSelectItem relies
        // on.
        item->get_rectTransform()->SetParent(itemTemplate->get_rectTransform()->get_parent(), false);
        item->get_gameObject()->SetActive(true);
        // The count is read before the item is added, so it is the item's own index: the first
        // option, with text Apple, is named "Item 0: Apple". An option without text gets just
        // "Item 0".
        Ref<System::String> name =
            System::String::Concat(u"Item "_s, xk::FormatInteger(items->get_Count(), 4, nullptr));
        if (data->get_text().raw())
            name = System::String::Concat(name, u": "_s, data->get_text());
        item->get_gameObject()->set_name(name);
        // The template's toggle may have been saved in the on state, which every clone would
        // inherit. Starting from off lets Show mark the one chosen option.
        if (item->get_toggle())
            item->get_toggle()->set_isOn(false);
        if (item->get_text())
            d.SetItemText(item->get_text(), data->get_text());
        if (item->get_image())
        {
            // Same order as for the caption: first the sprite, then the enabled state read from
            // it, so that options without a picture show no empty image.
            item->get_image()->set_sprite(data->get_image());
            item->get_image()->set_enabled(Object::op_Implicit(Ref<Object>(item->get_image()->get_sprite())));
        }
        items->Add(item);
        return item;
    }

    // Opens the list. The steps depend on each other: the canvas is found first, the template is
    // prepared and cloned, its sizes are measured before items are added, the list is sized before
    // it is tested against the canvas edges, and the blocker comes last.
    template <class D> void Show(D& d)
    {
        // The last condition also holds while a closed list is fading out, so a quick second click
        // is ignored until that list is destroyed.
        if (!d.IsActive() || !d.IsInteractable() || d.m_Dropdown)
            return;
        // The list comes from a shared pool and has to go back on both ways out of this part, the
        // early return included.
        Ref<xk::List<Ref<Canvas>>> list = ListPool<Ref<Canvas>>::Get();
        d.get_gameObject()->template GetComponentsInParent<Canvas>(false, list);
        if (list->get_Count() == 0)
        {
            ListPool<Ref<Canvas>>::Release(list);
            return;
        }
        // The last canvas found is the default for the case that none reports itself as the root.
        // Otherwise the loop below replaces it with the first one that does.
        Ref<Canvas> rootCanvas = list->get_Item(list->get_Count() - 1);
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (list->get_Item(i)->get_isRootCanvas())
            {
                rootCanvas = list->get_Item(i);
                break;
            }
        // The chosen canvas has been copied out by now; the pooled list must not be read after
        // this, since another user may be given it.
        ListPool<Ref<Canvas>>::Release(list);

        // The template is prepared on the first show, not at start-up, and again after
        // set_template has cleared the flag. If preparation fails, nothing has been created yet
        // and the call just ends.
        if (!d.validTemplate)
        {
            d.SetupTemplate();
            if (!d.validTemplate)
                return;
        }
        // The template was left inactive by SetupTemplate or by the previous show. It is switched
        // on so the clone is active as well and the item search below can find its component.
        d.m_Template->get_gameObject()->SetActive(true);
        // Set on the template, so the clone carries it, and CreateBlocker copies it from the clone
        // in turn. The list and blocker therefore lie in the root canvas's layer, where their
        // sorting orders are compared. This is done at every show because the dropdown may have
        // moved to another canvas.
        d.m_Template->template GetComponent<Canvas>()->set_sortingLayerID(rootCanvas->get_sortingLayerID());

        d.m_Dropdown = d.CreateDropdownList(d.m_Template->get_gameObject());
        d.m_Dropdown->set_name(u"Dropdown List"_s);
        d.m_Dropdown->SetActive(true);
        Ref<RectTransform> dropdownRect = xk::As<RectTransform>(d.m_Dropdown->get_transform());
        // The list becomes a sibling of the template with its local placement kept, so it opens
        // exactly where the template was laid out.
        dropdownRect->SetParent(d.m_Template->get_transform()->get_parent(), false);

        // This is the item inside the clone, not the one in the original template, so everything
        // done to it from here on disappears with the list.
        auto itemTemplate = d.m_Dropdown->template GetComponentInChildren<typename D::ItemT>();

        Ref<RectTransform> contentRect = xk::As<RectTransform>(itemTemplate->get_rectTransform()->get_parent());
        itemTemplate->get_rectTransform()->get_gameObject()->SetActive(true);

        // All measurements are taken before any item is added or resized. They describe the layout
        // as designed, with one item in the content area, and the later arithmetic extends it to
        // the real number of options.
        const Rect contentArea = contentRect->get_rect();
        const Rect itemArea = itemTemplate->get_rectTransform()->get_rect();
        const Vector3 itemLocal = itemTemplate->get_rectTransform()->get_localPosition();
        const Vector2 local(itemLocal.x, itemLocal.y);
        // The two offsets are the margins between the content area and its one item. Both
        // rectangles are relative to their own pivots, and adding the item's local position brings
        // them together. Say the content spans y from -28 to 0 and the item, 20 high, spans -10 to
        // 10 at local y -14: offsetMin.y is -10 + 28 - 14 = 4 and offsetMax.y is 10 - 0 - 14 = -4,
        // a margin of 4 at the bottom and at the top.
        const Vector2 offsetMin = itemArea.get_min() - contentArea.get_min() + local;
        const Vector2 offsetMax = itemArea.get_max() - contentArea.get_max() + local;
        const Vector2 itemSize = itemArea.get_size();

        // m_Items has to start empty: its count gives the item names, the content height and the
        // positions further down.
        d.m_Items->Clear();
        Ref<Toggle> prev;
        auto options = d.m_Options->get_options();
        for (int32_t i = 0; i < options->get_Count(); ++i)
        {
            auto item = d.AddItem(options->get_Item(i), d.m_Value == i, itemTemplate, d.m_Items);
            if (!item)
                continue;
            Ref<Toggle> toggle = item->get_toggle();
            // The state is set before the listener is added. In the other order, marking the
            // current option would itself call OnSelectItem and close the list while it is still
            // being built.
            toggle->set_isOn(d.m_Value == i);
            // Every change is passed on, whether to on or to off, and OnSelectItem sorts out which
            // it was. The captured references keep the dropdown and the toggle alive as long as
            // the listener exists.
            toggle->onValueChanged->AddListener(xk::MakeDelegate<Events::KolviAction1<bool>>(
                [self = Ref<D>(&d), toggle](bool) { self->OnSelectItem(toggle); }));
            // Selecting the current option makes navigation start from it and not from the top of
            // the list.
            if (toggle->get_isOn())
                toggle->Select();
            // Links each item with the one before it: down and right lead to the next, up and left
            // to the previous. For items A, B and C, B gets its links back to A in one round and
            // those on to C in the next. The first and last item get no wrap-around link, and a
            // single item is left as cloned.
            if (prev)
            {
                // These are copies, so the changes take effect only when they are written back.
                // Each is read afresh, which keeps the links that an earlier round has already
                // stored.
                Navigation prevNav = prev->get_navigation();
                Navigation toggleNav = toggle->get_navigation();
                prevNav.set_mode(Navigation::Mode::Explicit);
                toggleNav.set_mode(Navigation::Mode::Explicit);
                prevNav.set_selectOnDown(toggle);
                prevNav.set_selectOnRight(toggle);
                toggleNav.set_selectOnLeft(prev);
                toggleNav.set_selectOnUp(prev);
                prev->set_navigation(prevNav);
                toggle->set_navigation(toggleNav);
            }
            prev = toggle;
        }

        Vector2 sizeDelta = contentRect->get_sizeDelta();
        // The height for all items plus both margins. With items 20 high, three options and
        // margins of 4, it is 20 * 3 + 4 - (-4) = 68. Storing it as the size delta gives that
        // height when the content's upper and lower anchors coincide.
        sizeDelta.y = itemSize.y * float(d.m_Items->get_Count()) + offsetMin.y - offsetMax.y;
        contentRect->set_sizeDelta(sizeDelta);
        // The list is only ever made shorter. A list 150 high with content of 68 loses 82 and fits
        // exactly; content of 400 makes the difference negative, the list stays at 150 and the
        // rest is reached by scrolling.
        const float extraSpace = dropdownRect->get_rect().get_height() - contentRect->get_rect().get_height();
        if (extraSpace > 0)
            dropdownRect->set_sizeDelta(
                Vector2(dropdownRect->get_sizeDelta().x, dropdownRect->get_sizeDelta().y - extraSpace));

        // Keep the list inside the root canvas: flip it once on an axis where it leaves it
        // (normally it then opens above the dropdown instead of below).
        Ref<xk::Array<Vector3>> corners = xk::Array<Vector3>::New(4);
        // Must follow the resizing above, since a list that was just shortened may fit where the
        // full-size one would not. The corners are read once for both axes.
        dropdownRect->GetWorldCorners(corners);
        Ref<RectTransform> rootRect = xk::As<RectTransform>(rootCanvas->get_transform());
        const Rect rootArea = rootRect->get_rect();
        // Axis 0 is horizontal and axis 1 vertical. They are tested separately, so a list that
        // leaves the canvas only at the bottom is not mirrored sideways as well.
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            bool outside = false;
            for (int32_t i = 0; i < 4 && !outside; ++i)
            {
                // The corners are in world space and the canvas area is in the canvas's own space.
                // Converting the corners makes the comparison hold for scaled or rotated canvases
                // too.
                const Vector3 corner = rootRect->InverseTransformPoint((*corners)[i]);
                const float c = axis == 0 ? corner.x : corner.y;
                const float lo = axis == 0 ? rootArea.get_xMin() : rootArea.get_yMin();
                const float hi = axis == 0 ? rootArea.get_xMax() : rootArea.get_yMax();
                // A corner lying on the edge can come out slightly beyond it through rounding in
                // the conversion. The approximate comparison keeps that from flipping a list that
                // fits.
                outside = (c < lo && !Mathf::Approximately(c, lo)) || (c > hi && !Mathf::Approximately(c, hi));
            }
            if (outside)
                RectTransformUtility::FlipLayoutOnAxis(dropdownRect, axis, false, false);
        }

        // Places the items by hand, without a layout component, counting up from the bottom edge
        // of the content.
        const int32_t n = d.m_Items->get_Count();
        for (int32_t i = 0; i < n; ++i)
        {
            Ref<RectTransform> itemRect = d.m_Items->get_Item(i)->get_rectTransform();
            // With both vertical anchors at the bottom, the position below is a distance from the
            // content's lower edge and the size delta is the item's real height. The horizontal
            // anchors are kept, so an item stretched across the list remains so.
            itemRect->set_anchorMin(Vector2(itemRect->get_anchorMin().x, 0));
            itemRect->set_anchorMax(Vector2(itemRect->get_anchorMax().x, 0));
            // The first option is put highest. With three items 20 high, a lower margin of 4 and a
            // pivot at half height, item 0 lies at 4 + 20 * 2 + 10 = 54 and item 2 at 4 + 0 + 10 =
            // 14. Item 0 thus reaches up to 64, which leaves the upper margin of 4 in a content
            // height of 68.
            itemRect->set_anchoredPosition(
                Vector2(itemRect->get_anchoredPosition().x,
                        offsetMin.y + itemSize.y * float(n - 1 - i) + itemSize.y * itemRect->get_pivot().y));
            itemRect->set_sizeDelta(Vector2(itemRect->get_sizeDelta().x, itemSize.y));
        }

        // Both ends are given, because the clone carries the template's opacity; fading from the
        // current value could start at 1 and show nothing.
        AlphaFadeList(d, d.FadeDuration(), 0.0f, 1.0f);
        d.m_Template->get_gameObject()->SetActive(false);
        // The item template is hidden but not destroyed. It stays the first child of the content,
        // and OnSelectItem subtracts one from the child index on account of it.
        itemTemplate->get_gameObject()->SetActive(false);
        // Comes last because CreateBlocker reads the sorting layer and order from the canvas of
        // m_Dropdown.
        d.m_Blocker = d.CreateBlocker(rootCanvas);
    }

    // Builds an invisible button over the whole root canvas that closes the list on a click
    // outside it. m_Dropdown must already hold the open list. The caller stores the result in
    // m_Blocker and is in charge of its removal.
    template <class D> Ref<GameObject> CreateBlocker(D& d, Ref<Canvas> rootCanvas)
    {
        // The image needs its canvas renderer (a script's required components are not added
        // for it).
        Ref<xk::Array<Ref<System::Type>>> types = xk::Array<Ref<System::Type>>::New(2);
        (*types)[0] = xk::TypeOf<RectTransform>();
        (*types)[1] = xk::TypeOf<CanvasRenderer>();
        Ref<GameObject> blocker = xk::New<GameObject>(u"Blocker"_s, types);
        Ref<RectTransform> blockerRect = blocker->template GetComponent<RectTransform>();
        blockerRect->SetParent(rootCanvas->get_transform(), false);
        // Anchors at opposite corners with no extra size make the blocker cover the root canvas
        // exactly, and keep doing so when the canvas is resized while the list is open.
        blockerRect->set_anchorMin(Vector2(0, 0));
        blockerRect->set_anchorMax(Vector2(1, 1));
        blockerRect->set_sizeDelta(Vector2(0, 0));

        Ref<Canvas> blockerCanvas = blocker->template AddComponent<Canvas>();
        blockerCanvas->set_overrideSorting(true);
        Ref<Canvas> dropdownCanvas = d.m_Dropdown->template GetComponent<Canvas>();
        blockerCanvas->set_sortingLayerID(dropdownCanvas->get_sortingLayerID());
        // One below the list, so clicks on an item reach the item and clicks elsewhere reach the
        // blocker. An equal order would leave it open which of the two is in front.
        blockerCanvas->set_sortingOrder(dropdownCanvas->get_sortingOrder() - 1);
        // The blocker has its own canvas, so it needs raycasters just as the list does, and it
        // gets the same kinds so that both react to the same pointers.
        d.AddRaycasters(blocker);

        Ref<Image> blockerImage = blocker->template AddComponent<Image>();
        // Fully transparent, but still a graphic that a raycast can hit. The button needs such a
        // target to receive the click.
        blockerImage->set_color(Color::get_clear());
        Ref<Button> blockerButton = blocker->template AddComponent<Button>();
        blockerButton->get_onClick()->AddListener(
            xk::MakeDelegate<Events::KolviAction>([self = Ref<D>(&d)] { self->Hide(); }));
        return blocker;
    }

    // Prepares what has to exist before the first show. The template itself is not checked here,
    // only hidden.
    template <class D> void Awake(D& d)
    {
        d.m_AlphaTweenRunner = xk::New<typename D::TweenRunnerT>();
        // The runner is bound to the dropdown, not to the list, because lists come and go while
        // the runner serves them all.
        d.m_AlphaTweenRunner->Init(Ref<MonoBehaviour>(&d));
        if (d.m_CaptionImage)
            d.m_CaptionImage->set_enabled(Object::op_Implicit(Ref<Object>(d.m_CaptionImage->get_sprite())));
        // A template is usually left visible while it is edited; hiding it here keeps it off the
        // screen until Show clones it. A missing template is no error at this point and is
        // reported only when the list is to be opened.
        if (d.m_Template)
            d.m_Template->get_gameObject()->SetActive(false);
    }

    // Takes the list and the blocker away at once. Neither is a child of the dropdown, the blocker
    // being under the root canvas, so they would otherwise stay on screen, and the blocker would
    // go on catching clicks for a dropdown that is disabled.
    template <class D> void OnDisable(D& d)
    {
        ImmediateDestroyDropdownList(d);
        if (d.m_Blocker)
            d.DestroyBlocker(d.m_Blocker);
        d.m_Blocker = nullptr;
    }
} // namespace KolviEngine::UI::DropdownLogic

// The operations both dropdown classes define the same way: their fields' setters and the
// forwarders into the logic above. Used once in each dropdown's .cpp, inside the namespace
// where `Class`, its nested DropdownItem and the text type `TextT` are named.
// The class-table entries the two dropdowns' tables share, in their order: the item class's
// whole table, and the dropdown's own in three parts (the UI library's dropdown adds its
// fade speed field after the first and its accessors after the second).
#define KOLVI_DROPDOWN_ITEM_ENTRIES                                                                                    \
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerEnterHandler)                                                     \
    XK_IMPLEMENTS(KolviEngine::EventSystems::ICancelHandler)                                                           \
    XK_FIELD(m_Text, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                              \
    XK_FIELD(m_Image, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                             \
    XK_FIELD(m_RectTransform, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                     \
    XK_FIELD(m_Toggle, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                            \
    XK_CTOR()                                                                                                          \
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)                                                            \
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)                                                            \
    XK_METHOD(get_image, xk::MA_Public | xk::MA_SpecialName)                                                           \
    XK_METHOD(set_image, xk::MA_Public | xk::MA_SpecialName)                                                           \
    XK_METHOD(get_rectTransform, xk::MA_Public | xk::MA_SpecialName)                                                   \
    XK_METHOD(set_rectTransform, xk::MA_Public | xk::MA_SpecialName)                                                   \
    XK_METHOD(get_toggle, xk::MA_Public | xk::MA_SpecialName)                                                          \
    XK_METHOD(set_toggle, xk::MA_Public | xk::MA_SpecialName)                                                          \
    XK_METHOD(OnPointerEnter, xk::MA_Public | xk::MA_Virtual)                                                          \
    XK_METHOD(OnCancel, xk::MA_Public | xk::MA_Virtual)
// First part of the dropdown's own table: the events it handles and the settings saved with a
// scene. These are the references, the value, the options and the event, as opposed to the running
// state in the next part.
#define KOLVI_DROPDOWN_HANDLERS_AND_SERIALIZED_FIELDS                                                                  \
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerClickHandler)                                                     \
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISubmitHandler)                                                           \
    XK_IMPLEMENTS(KolviEngine::EventSystems::ICancelHandler)                                                           \
    XK_FIELD(m_Template, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                          \
    XK_FIELD(m_CaptionText, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                       \
    XK_FIELD(m_CaptionImage, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                      \
    XK_FIELD(m_ItemText, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                          \
    XK_FIELD(m_ItemImage, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                         \
    XK_FIELD(m_Value, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                             \
    XK_FIELD(m_Options, xk::FA_Private, KOLVI_UI_SERIALIZED)                                                           \
    XK_FIELD(m_OnValueChanged, xk::FA_Private, KOLVI_UI_SERIALIZED)
// The fields here are marked as not serialized, since they describe an open list or a check
// already made. Because validTemplate is among them, its result is not saved, and the template is
// checked when a list is first shown.
#define KOLVI_DROPDOWN_STATE_FIELDS_AND_ACCESSORS                                                                      \
    XK_FIELD(m_Dropdown, xk::FA_Private | xk::FA_NotSerialized)                                                        \
    XK_FIELD(m_Blocker, xk::FA_Private | xk::FA_NotSerialized)                                                         \
    XK_FIELD(m_Items, xk::FA_Private | xk::FA_NotSerialized)                                                           \
    XK_FIELD(m_AlphaTweenRunner, xk::FA_Private | xk::FA_NotSerialized)                                                \
    XK_FIELD(validTemplate, xk::FA_Private | xk::FA_NotSerialized)                                                     \
    XK_STATIC_FIELD(s_NoOptionData, xk::FA_Private)                                                                    \
    XK_CTOR()                                                                                                          \
    XK_METHOD(get_template, xk::MA_Public | xk::MA_SpecialName)                                                        \
    XK_METHOD(set_template, xk::MA_Public | xk::MA_SpecialName)                                                        \
    XK_METHOD(get_captionText, xk::MA_Public | xk::MA_SpecialName)                                                     \
    XK_METHOD(set_captionText, xk::MA_Public | xk::MA_SpecialName)                                                     \
    XK_METHOD(get_captionImage, xk::MA_Public | xk::MA_SpecialName)                                                    \
    XK_METHOD(set_captionImage, xk::MA_Public | xk::MA_SpecialName)                                                    \
    XK_METHOD(get_itemText, xk::MA_Public | xk::MA_SpecialName)                                                        \
    XK_METHOD(set_itemText, xk::MA_Public | xk::MA_SpecialName)                                                        \
    XK_METHOD(get_itemImage, xk::MA_Public | xk::MA_SpecialName)                                                       \
    XK_METHOD(set_itemImage, xk::MA_Public | xk::MA_SpecialName)                                                       \
    XK_METHOD(get_options, xk::MA_Public | xk::MA_SpecialName)                                                         \
    XK_METHOD(set_options, xk::MA_Public | xk::MA_SpecialName)                                                         \
    XK_METHOD(get_onValueChanged, xk::MA_Public | xk::MA_SpecialName)                                                  \
    XK_METHOD(set_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
// AddOptions and AlphaFadeList are overloaded, so their entries spell out the signature to pick
// one; a plain entry would be ambiguous. AddRaycasters, SetItemText and FadeDuration have no
// entries, as they are called only from the C++ side.
#define KOLVI_DROPDOWN_OPERATION_METHODS                                                                               \
    XK_METHOD(get_value, xk::MA_Public | xk::MA_SpecialName)                                                           \
    XK_METHOD(set_value, xk::MA_Public | xk::MA_SpecialName)                                                           \
    XK_METHOD(SetValueWithoutNotify, xk::MA_Public)                                                                    \
    XK_METHOD(Set, xk::MA_Private)                                                                                     \
    XK_METHOD(RefreshShownValue, xk::MA_Public)                                                                        \
    XK_METHOD_SIG(AddOptions, void(Ref<xk::List<Ref<KolviEngine::UI::Dropdown::OptionData>>>), xk::MA_Public)          \
    XK_METHOD_SIG(AddOptions, void(Ref<xk::List<Ref<System::String>>>), xk::MA_Public)                                 \
    XK_METHOD_SIG(AddOptions, void(Ref<xk::List<Ref<KolviEngine::Sprite>>>), xk::MA_Public)                            \
    XK_METHOD(ClearOptions, xk::MA_Public)                                                                             \
    XK_METHOD(Show, xk::MA_Public)                                                                                     \
    XK_METHOD(Hide, xk::MA_Public)                                                                                     \
    XK_METHOD(OnPointerClick, xk::MA_Public | xk::MA_Virtual)                                                          \
    XK_METHOD(OnSubmit, xk::MA_Public | xk::MA_Virtual)                                                                \
    XK_METHOD(OnCancel, xk::MA_Public | xk::MA_Virtual)                                                                \
    XK_METHOD(CreateBlocker, xk::MA_Family | xk::MA_Virtual)                                                           \
    XK_METHOD(DestroyBlocker, xk::MA_Family | xk::MA_Virtual)                                                          \
    XK_METHOD(CreateDropdownList, xk::MA_Family | xk::MA_Virtual)                                                      \
    XK_METHOD(DestroyDropdownList, xk::MA_Family | xk::MA_Virtual)                                                     \
    XK_METHOD(CreateItem, xk::MA_Family | xk::MA_Virtual)                                                              \
    XK_METHOD(DestroyItem, xk::MA_Family | xk::MA_Virtual)                                                             \
    XK_METHOD(Awake, xk::MA_Family | xk::MA_Virtual)                                                                   \
    XK_METHOD(Start, xk::MA_Family | xk::MA_Virtual)                                                                   \
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)                                                               \
    XK_METHOD(SetupTemplate, xk::MA_Private)                                                                           \
    XK_METHOD(AddItem, xk::MA_Private)                                                                                 \
    XK_METHOD_SIG(AlphaFadeList, void(float, float), xk::MA_Private)                                                   \
    XK_METHOD_SIG(AlphaFadeList, void(float, float, float), xk::MA_Private)                                            \
    XK_METHOD(SetAlpha, xk::MA_Private)                                                                                \
    XK_METHOD(DelayedDestroyDropdownList, xk::MA_Private)                                                              \
    XK_METHOD(ImmediateDestroyDropdownList, xk::MA_Private)                                                            \
    XK_METHOD(OnSelectItem, xk::MA_Private)

// Defines the members both classes have in common; the constructor and AddRaycasters remain for
// each class to write. The setters defined here redraw the caption, and set_template also clears
// validTemplate. AddOptions appends to the current list. AddItem ignores its flag because Show
// sets the toggle itself. Pointing at an item selects it, so pointer and keyboard share one
// highlight, and cancelling on an item closes the dropdown above it. OnDisable clears the list
// before the base class runs. Hide and the others go through the class, so overridden creation and
// destruction hooks are respected.
#define KOLVI_DROPDOWN_OPERATIONS(Class, TextT)                                                                        \
    void Class::DropdownItem::OnPointerEnter(Ref<KolviEngine::EventSystems::PointerEventData>)                         \
    {                                                                                                                  \
        KolviEngine::EventSystems::EventSystem::get_current()->SetSelectedGameObject(get_gameObject());                \
    }                                                                                                                  \
    void Class::DropdownItem::OnCancel(Ref<KolviEngine::EventSystems::BaseEventData>)                                  \
    {                                                                                                                  \
        if (Ref<Class> dropdown = GetComponentInParent<Class>(); dropdown)                                             \
            dropdown->Hide();                                                                                          \
    }                                                                                                                  \
    void Class::set_template(Ref<KolviEngine::RectTransform> value)                                                    \
    {                                                                                                                  \
        m_Template = value;                                                                                            \
        validTemplate = false;                                                                                         \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::set_captionText(Ref<TextT> value)                                                                      \
    {                                                                                                                  \
        m_CaptionText = value;                                                                                         \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::set_captionImage(Ref<KolviEngine::UI::Image> value)                                                    \
    {                                                                                                                  \
        m_CaptionImage = value;                                                                                        \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::set_itemText(Ref<TextT> value)                                                                         \
    {                                                                                                                  \
        m_ItemText = value;                                                                                            \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::set_itemImage(Ref<KolviEngine::UI::Image> value)                                                       \
    {                                                                                                                  \
        m_ItemImage = value;                                                                                           \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::set_options(Ref<xk::List<Ref<OptionData>>> value)                                                      \
    {                                                                                                                  \
        m_Options->set_options(value);                                                                                 \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::Set(int32_t value, bool sendCallback)                                                                  \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::Set(*this, value, sendCallback);                                               \
    }                                                                                                                  \
    void Class::RefreshShownValue()                                                                                    \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::RefreshShownValue(*this);                                                      \
    }                                                                                                                  \
    void Class::AddOptions(Ref<xk::List<Ref<OptionData>>> options)                                                     \
    {                                                                                                                  \
        for (int32_t i = 0; i < options->get_Count(); ++i)                                                             \
            m_Options->get_options()->Add(options->get_Item(i));                                                       \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::AddOptions(Ref<xk::List<Ref<System::String>>> options)                                                 \
    {                                                                                                                  \
        for (int32_t i = 0; i < options->get_Count(); ++i)                                                             \
            m_Options->get_options()->Add(xk::New<OptionData>(options->get_Item(i)));                                  \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::AddOptions(Ref<xk::List<Ref<KolviEngine::Sprite>>> options)                                            \
    {                                                                                                                  \
        for (int32_t i = 0; i < options->get_Count(); ++i)                                                             \
            m_Options->get_options()->Add(xk::New<OptionData>(options->get_Item(i)));                                  \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::ClearOptions()                                                                                         \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::ClearOptions(*this);                                                           \
    }                                                                                                                  \
    void Class::Show()                                                                                                 \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::Show(*this);                                                                   \
    }                                                                                                                  \
    void Class::Hide()                                                                                                 \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::Hide(*this);                                                                   \
    }                                                                                                                  \
    void Class::SetupTemplate()                                                                                        \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::SetupTemplate(*this);                                                          \
    }                                                                                                                  \
    Ref<KolviEngine::GameObject> Class::CreateBlocker(Ref<KolviEngine::Canvas> rootCanvas)                             \
    {                                                                                                                  \
        return KolviEngine::UI::DropdownLogic::CreateBlocker(*this, rootCanvas);                                       \
    }                                                                                                                  \
    void Class::DestroyBlocker(Ref<KolviEngine::GameObject> blocker)                                                   \
    {                                                                                                                  \
        KolviEngine::Object::Destroy(blocker);                                                                         \
    }                                                                                                                  \
    Ref<KolviEngine::GameObject> Class::CreateDropdownList(Ref<KolviEngine::GameObject> templateObject)                \
    {                                                                                                                  \
        return KolviEngine::Object::Instantiate(templateObject);                                                       \
    }                                                                                                                  \
    void Class::DestroyDropdownList(Ref<KolviEngine::GameObject> dropdownList)                                         \
    {                                                                                                                  \
        KolviEngine::Object::Destroy(dropdownList);                                                                    \
    }                                                                                                                  \
    Ref<Class::DropdownItem> Class::CreateItem(Ref<DropdownItem> itemTemplate)                                         \
    {                                                                                                                  \
        return KolviEngine::Object::Instantiate(itemTemplate);                                                         \
    }                                                                                                                  \
    void Class::Awake()                                                                                                \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::Awake(*this);                                                                  \
    }                                                                                                                  \
    void Class::Start()                                                                                                \
    {                                                                                                                  \
        Selectable::Start();                                                                                           \
        RefreshShownValue();                                                                                           \
    }                                                                                                                  \
    void Class::OnDisable()                                                                                            \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::OnDisable(*this);                                                              \
        Selectable::OnDisable();                                                                                       \
    }                                                                                                                  \
    void Class::SetItemText(Ref<TextT> text, Ref<System::String> value)                                                \
    {                                                                                                                  \
        text->set_text(value);                                                                                         \
    }                                                                                                                  \
    Ref<Class::DropdownItem> Class::AddItem(Ref<OptionData> data, bool, Ref<DropdownItem> itemTemplate,                \
                                            Ref<xk::List<Ref<DropdownItem>>> items)                                    \
    {                                                                                                                  \
        return KolviEngine::UI::DropdownLogic::AddItem(*this, data, itemTemplate, items);                              \
    }                                                                                                                  \
    void Class::AlphaFadeList(float duration, float alpha)                                                             \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::AlphaFadeList(*this, duration, alpha);                                         \
    }                                                                                                                  \
    void Class::AlphaFadeList(float duration, float start, float end)                                                  \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::AlphaFadeList(*this, duration, start, end);                                    \
    }                                                                                                                  \
    void Class::SetAlpha(float alpha)                                                                                  \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::SetAlpha(*this, alpha);                                                        \
    }                                                                                                                  \
    xk::Iterator Class::DelayedDestroyDropdownList(float delay)                                                        \
    {                                                                                                                  \
        return KolviEngine::UI::DropdownLogic::DelayedDestroyDropdownList(Ref<Class>(this), delay);                    \
    }                                                                                                                  \
    void Class::ImmediateDestroyDropdownList()                                                                         \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::ImmediateDestroyDropdownList(*this);                                           \
    }                                                                                                                  \
    void Class::OnSelectItem(Ref<KolviEngine::UI::Toggle> toggle)                                                      \
    {                                                                                                                  \
        KolviEngine::UI::DropdownLogic::OnSelectItem(*this, toggle);                                                   \
    }
