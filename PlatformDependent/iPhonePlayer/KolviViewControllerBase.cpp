/*
 * Answers the kit's questions about a view controller and carries interface turns to the
 * application controller. A turn runs in two halves: viewWillTransitionToSize sets the animation
 * switch, tells the keyboard and announces the new orientation, and a completion later ends the
 * keyboard's part, reports the old orientation and turns animations on. The appearance and layout
 * callbacks call the kit's base first and then post a notification. The fixed controllers set the
 * application's orientation before they appear, while the autorotating one builds its mask from
 * the engine's allowed set. The Info answers are cached for the process, not per controller.
 */
#include "PlatformDependent/iPhonePlayer/KolviViewControllerBase.h"

#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/Notifications.h"
#include "PlatformDependent/iPhonePlayer/OrientationSupport.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/View.h"

namespace
{
    // -1 unknown, else the cached answer.
    int s_StatusBarHidden = -1;
    int s_StatusBarStyle = -1;

    // `absent` is returned for a missing or null entry only; a string of blanks reads as false
    // even when `absent` is true.
    bool InfoBool(const char* key, bool absent)
    {
        const hk::Value* v = hk::Bundle::Main().objectForInfoDictionaryKey(key);
        if (v == nullptr || v->isNull())
            return absent;
        if (v->isString())
        {
            // As a property-list string reads as a boolean: "YES", "true" or a non-zero number.
            const std::string& s = v->asString();
            size_t i = s.find_first_not_of(" \t");
            if (i == std::string::npos)
                return false;
            char c = s[i];
            // Only the first character after the blanks decides: " yes" is true, "NO" is false.
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
        return v->asBool();
    }

    void PostViewNotification(const char* name)
    {
        KolviPostViewNotification(name);
    }

} // namespace

void KolviViewControllerBase::ResetCachedInfoAnswers()
{
    s_StatusBarHidden = -1;
    s_StatusBarStyle = -1;
}

bool KolviViewControllerBase::prefersStatusBarHidden() const
{
    // Looked up for whichever controller is asked first; a later change of the bundle is not seen
    // until ResetCachedInfoAnswers.
    if (s_StatusBarHidden < 0)
        s_StatusBarHidden = InfoBool("UIStatusBarHidden", true) ? 1 : 0;
    return s_StatusBarHidden != 0;
}

int KolviViewControllerBase::preferredStatusBarStyle() const
{
    if (s_StatusBarStyle < 0)
    {
        const hk::Value* v = hk::Bundle::Main().objectForInfoDictionaryKey("UIStatusBarStyle");
        // Anything but that exact string, a missing key included, gives 0.
        s_StatusBarStyle = v != nullptr && v->isString() && v->asString() == "UIStatusBarStyleLightContent" ? 1 : 0;
    }
    return s_StatusBarStyle;
}

unsigned KolviViewControllerBase::preferredScreenEdgesDeferringSystemGestures() const
{
    unsigned edges = 0;
    // Each edge has its own bit, so top and right together give 1 | 8 = 9.
    if (iphone::DeferSystemGesturesTopEdge())
        edges |= 1;
    if (iphone::DeferSystemGesturesLeftEdge())
        edges |= 2;
    if (iphone::DeferSystemGesturesBottomEdge())
        edges |= 4;
    if (iphone::DeferSystemGesturesRightEdge())
        edges |= 8;
    return edges;
}

bool KolviViewControllerBase::prefersHomeIndicatorAutoHidden() const
{
    return iphone::HideHomeIndicator();
}

void KolviViewControllerBase::viewWillTransitionToSize(hk::Size size, hk::TransitionCoordinator* coordinator)
{
    // Taken before anything is announced, because the completion has to report where the turn
    // started.
    const int before = KolviOrientationOfViewController(this);
    const hk::AffineTransform target =
        coordinator != nullptr ? coordinator->targetTransform() : hk::AffineTransform{0, 0, 0, 0, 0, 0};
    const int after = OrientationAfterTransform(before, target);
    KolviAppController* app = KolviAppControllerInstance;
    // Orientation numbers index the mask bits: a turn to 3 tests 1 << 3 = 8. A turn this
    // controller does not support is not announced and only reaches the kit's base class.
    if ((supportedInterfaceOrientations() & (1 << after)) != 0 && app != nullptr)
    {
        hk::View::setAnimationsEnabled(iphone::UseOSAutorotation());
        // The system keyboard comes and goes with the turn: the edit view stays meanwhile.
        KeyboardDelegate::StartReorientation();
        app->interfaceWillChangeOrientationTo(after);
        // This may run after the method has returned, so the view and the application controller
        // are checked again instead of being taken from above, and `before` is captured by value.
        auto completion = [this, before]
        {
            if (isViewLoaded())
                view()->setNeedsLayout();
            if (KolviAppControllerInstance != nullptr)
                KolviAppControllerInstance->interfaceDidChangeOrientationFrom(before);
            KeyboardDelegate::FinishReorientation();
            hk::View::setAnimationsEnabled(true);
        };
        // One of the two branches has to run the completion, or animations and the keyboard would
        // stay as the first half left them.
        if (coordinator != nullptr)
            coordinator->animateAlongsideTransition({}, completion);
        else
            completion();
    }
    hk::ViewController::viewWillTransitionToSize(size, coordinator);
}

void KolviViewControllerBase::viewWillLayoutSubviews()
{
    hk::ViewController::viewWillLayoutSubviews();
    PostViewNotification("kKolviViewWillLayoutSubviews");
}

void KolviViewControllerBase::viewDidLayoutSubviews()
{
    hk::ViewController::viewDidLayoutSubviews();
    PostViewNotification("kKolviViewDidLayoutSubviews");
}

void KolviViewControllerBase::viewWillDisappear(bool animated)
{
    hk::ViewController::viewWillDisappear(animated);
    PostViewNotification("kKolviViewWillDisappear");
}

void KolviViewControllerBase::viewDidDisappear(bool animated)
{
    hk::ViewController::viewDidDisappear(animated);
    PostViewNotification("kKolviViewDidDisappear");
}

void KolviViewControllerBase::viewWillAppear(bool animated)
{
    hk::ViewController::viewWillAppear(animated);
    PostViewNotification("kKolviViewWillAppear");
}

void KolviViewControllerBase::viewDidAppear(bool animated)
{
    hk::ViewController::viewDidAppear(animated);
    PostViewNotification("kKolviViewDidAppear");
}

int KolviDefaultViewController::supportedInterfaceOrientations() const
{
    if (!KolviAutorotationRequested())
        hk::HandleAssertionFailure("-[KolviDefaultViewController supportedInterfaceOrientations]",
                                   "KolviViewControllerBase+iOS", 111,
                                   "KolviDefaultViewController should be used only if kolvi is set to autorotate");
    // KolviIsOrientationAllowed takes the engine's numbers 1 to 4 while the mask uses the kit's,
    // so each is converted before it becomes a bit. With nothing allowed the mask is 0.
    int mask = 0;
    for (int o = 1; o <= 4; ++o)
        if (KolviIsOrientationAllowed(o))
            mask |= 1 << ConvertToIosScreenOrientation(o);
    return mask;
}

namespace
{
    void UpdateAppOrientation(int orientation)
    {
        if (KolviAppControllerInstance != nullptr)
            KolviAppControllerInstance->updateAppOrientation(orientation);
    }
} // namespace

void KolviPortraitOnlyViewController::viewWillAppear(bool animated)
{
    // Set before the base call, which posts kKolviViewWillAppear: observers then find the
    // application's orientation already updated. The three controllers below keep the same order.
    UpdateAppOrientation(1);
    KolviViewControllerBase::viewWillAppear(animated);
}

void KolviPortraitUpsideDownOnlyViewController::viewWillAppear(bool animated)
{
    UpdateAppOrientation(2);
    KolviViewControllerBase::viewWillAppear(animated);
}

void KolviLandscapeLeftOnlyViewController::viewWillAppear(bool animated)
{
    // Landscape left is 4 and landscape right 3, matching the bit each class returns from
    // supportedInterfaceOrientations.
    UpdateAppOrientation(4);
    KolviViewControllerBase::viewWillAppear(animated);
}

void KolviLandscapeRightOnlyViewController::viewWillAppear(bool animated)
{
    UpdateAppOrientation(3);
    KolviViewControllerBase::viewWillAppear(animated);
}
