/*
 * Answers questions about masks by walking the transform hierarchy, and keeps no state of its own.
 * The two notify methods share NotifyChildren, which searches downwards; the other searches run
 * upwards towards the root. FindRootSortOverrideCanvas supplies the transform where
 * GetStencilDepth stops counting, and both rectangular mask searches ask OverridesSortingBelow
 * whether a canvas separates a mask from the object it would clip. Working lists are rented from
 * ListPool and given back before returning, so a list must not be used after its Release.
 */
#include "ui/MaskUtilities.h"

#include "KolviEngine/Canvas.h"
#include "ui/ClassTables.h"
#include "ui/ListPool.h"
#include "ui/Mask.h"
#include "ui/RectMask2D.h"

using KolviEngine::UI::MaskUtilities;

// clang-format off
XK_BEGIN_CLASS(MaskUtilities, "KolviEngine.UI.dll", "KolviEngine.UI", "MaskUtilities", xk::TA_Public)
    XK_METHOD(Notify2DMaskStateChanged, xk::MA_Public)
    XK_METHOD(NotifyStencilStateChanged, xk::MA_Public)
    XK_METHOD(FindRootSortOverrideCanvas, xk::MA_Public)
    XK_METHOD(GetStencilDepth, xk::MA_Public)
    XK_METHOD(IsDescendantOrSelf, xk::MA_Public)
    XK_METHOD(GetRectMaskForClippable, xk::MA_Public)
    XK_METHOD(GetRectMasksForClip, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    namespace
    {
        using ComponentList = xk::List<Ref<Component>>;

        template <class I, class Call> void NotifyChildren(const Ref<Component>& mask, Call call)
        {
            Ref<ComponentList> components = ListPool<Ref<Component>>::Get();
            mask->GetComponentsInChildren<Component>(false, components);
            for (int32_t i = 0; i < components->get_Count(); ++i)
            {
                Ref<Component> c = components->get_Item(i);
                // The search also returns the components on the mask's own object. They are
                // skipped because a mask affects what lies below it, just as GetStencilDepth
                // starts counting at the parent.
                if (!c || KolviEngine::Object::op_Equality(c->get_gameObject(), mask->get_gameObject()))
                    continue;
                if (I* target = dynamic_cast<I*>(c.get()))
                    call(target);
            }
            ListPool<Ref<Component>>::Release(components);
        }

        bool OverridesSortingBelow(const Ref<xk::List<Ref<Canvas>>>& canvases, const Ref<Transform>& mask)
        {
            // Walked from the outermost: a canvas neither on the mask's transform nor above it
            // lies below it; one that overrides sorting there cuts the mask off.
            for (int32_t j = canvases->get_Count() - 1; j >= 0; --j)
            {
                Ref<Canvas> canvas = canvases->get_Item(j);
                // The first argument is the supposed ancestor, so the call is true for a canvas at
                // or above the mask. With mask > canvas A > graphic, A fails that test and cuts
                // the mask off if it overrides sorting; with A > mask > graphic it does not.
                if (!MaskUtilities::IsDescendantOrSelf(canvas->get_transform(), mask) && canvas->get_overrideSorting())
                    return true;
            }
            return false;
        }
    } // namespace

    void MaskUtilities::Notify2DMaskStateChanged(Ref<Component> mask)
    {
        NotifyChildren<IClippable>(mask, [](IClippable* c) { c->RecalculateClipping(); });
    }

    void MaskUtilities::NotifyStencilStateChanged(Ref<Component> mask)
    {
        NotifyChildren<IMaskable>(mask, [](IMaskable* m) { m->RecalculateMasking(); });
    }

    Ref<Transform> MaskUtilities::FindRootSortOverrideCanvas(Ref<Transform> start)
    {
        Ref<xk::List<Ref<Canvas>>> canvasList = ListPool<Ref<Canvas>>::Get();
        start->GetComponentsInParent<Canvas>(false, canvasList);
        // Declared outside the loop because its last value is the result: the overriding canvas
        // after a break, else the outermost one, as the list runs upwards from start. With no
        // canvas it stays null, and so does the returned transform, which lets GetStencilDepth
        // count up to the root.
        Ref<Canvas> canvas;
        for (int32_t i = 0; i < canvasList->get_Count(); ++i)
        {
            canvas = canvasList->get_Item(i);
            if (canvas->get_overrideSorting())
                break;
        }
        ListPool<Ref<Canvas>>::Release(canvasList);
        return canvas ? canvas->get_transform() : nullptr;
    }

    // Example: with stopAfter > B > A > transform and masks in effect on stopAfter and A, the walk
    // counts A, passes B, counts stopAfter and returns 2. A mask on transform itself is not
    // counted.
    int32_t MaskUtilities::GetStencilDepth(Ref<Transform> transform, Ref<Transform> stopAfter)
    {
        int32_t depth = 0;
        // Without this test the walk would start above stopAfter, never meet it, and count masks
        // beyond the canvas.
        if (KolviEngine::Object::op_Equality(transform, stopAfter))
            return depth;
        Ref<Transform> t = transform->get_parent();
        Ref<xk::List<Ref<Mask>>> components = ListPool<Ref<Mask>>::Get();
        while (t)
        {
            t->GetComponents<Mask>(components);
            for (int32_t i = 0; i < components->get_Count(); ++i)
            {
                Ref<Mask> mask = components->get_Item(i);
                if (mask && mask->MaskEnabled() && mask->get_graphic()->IsActive())
                {
                    ++depth;
                    // A level adds at most one, however many masks its object carries.
                    break;
                }
            }
            // Tested after counting, so that a mask on stopAfter itself is included.
            if (KolviEngine::Object::op_Equality(t, stopAfter))
                break;
            t = t->get_parent();
        }
        ListPool<Ref<Mask>>::Release(components);
        return depth;
    }

    // True when child is father or lies anywhere below it; a null on either side gives false.
    bool MaskUtilities::IsDescendantOrSelf(Ref<Transform> father, Ref<Transform> child)
    {
        if (!father || !child)
            return false;
        if (KolviEngine::Object::op_Equality(father, child))
            return true;
        for (Ref<Transform> t = child->get_parent(); t; t = t->get_parent())
            if (KolviEngine::Object::op_Equality(t, father))
                return true;
        return false;
    }

    Ref<RectMask2D> MaskUtilities::GetRectMaskForClippable(Ref<IClippable> clippable)
    {
        Ref<xk::List<Ref<RectMask2D>>> rectMaskComponents = ListPool<Ref<RectMask2D>>::Get();
        Ref<xk::List<Ref<Canvas>>> canvasComponents = ListPool<Ref<Canvas>>::Get();
        Ref<RectMask2D> componentToReturn;
        Ref<GameObject> own = clippable->get_gameObject();
        own->GetComponentsInParent<RectMask2D>(false, rectMaskComponents);
        if (rectMaskComponents->get_Count() > 0)
        {
            for (int32_t rmi = 0; rmi < rectMaskComponents->get_Count(); ++rmi)
            {
                Ref<RectMask2D> candidate = rectMaskComponents->get_Item(rmi);
                // The search includes the clippable's own object, and a mask there does not clip
                // its own graphic.
                if (KolviEngine::Object::op_Equality(candidate->get_gameObject(), own))
                    continue;
                if (!candidate->IsActive())
                    continue;
                componentToReturn = candidate;
                own->GetComponentsInParent<Canvas>(false, canvasComponents);
                if (OverridesSortingBelow(canvasComponents, componentToReturn->get_transform()))
                    componentToReturn = nullptr;
                // Only the nearest active mask is tried. The ancestors form one chain, so a canvas
                // that lies below this mask also lies below those further out, and they would be
                // cut off as well.
                break;
            }
        }
        ListPool<Ref<RectMask2D>>::Release(rectMaskComponents);
        ListPool<Ref<Canvas>>::Release(canvasComponents);
        return componentToReturn;
    }

    // The canvases are gathered from the clipper upwards, so none lies below the clipper and its
    // own mask is never cut off. With outer mask > sort-overriding canvas > clipper, the outer
    // mask is dropped and the result holds just the clipper, if active.
    void MaskUtilities::GetRectMasksForClip(Ref<RectMask2D> clipper, Ref<xk::List<Ref<RectMask2D>>> masks)
    {
        // The caller's list is refilled, not appended to.
        masks->Clear();
        Ref<xk::List<Ref<Canvas>>> canvasComponents = ListPool<Ref<Canvas>>::Get();
        Ref<xk::List<Ref<RectMask2D>>> rectMaskComponents = ListPool<Ref<RectMask2D>>::Get();
        clipper->get_transform()->GetComponentsInParent<RectMask2D>(false, rectMaskComponents);
        if (rectMaskComponents->get_Count() > 0)
        {
            clipper->get_transform()->GetComponentsInParent<Canvas>(false, canvasComponents);
            for (int32_t i = rectMaskComponents->get_Count() - 1; i >= 0; --i)
            {
                Ref<RectMask2D> mask = rectMaskComponents->get_Item(i);
                if (!mask->IsActive())
                    continue;
                if (OverridesSortingBelow(canvasComponents, mask->get_transform()))
                    continue;
                masks->Add(mask);
            }
        }
        ListPool<Ref<RectMask2D>>::Release(rectMaskComponents);
        ListPool<Ref<Canvas>>::Release(canvasComponents);
    }
} // namespace KolviEngine::UI
