/*
 * Translates screen orientations between the engine and the kit, and turns views to match them. An
 * orientation stands for a rotation away from portrait, so the way from one to another is two such
 * rotations combined. KolviApplyTransformToView starts from the orientation found through the
 * screen's geometry, while OrientationAfterTransform goes from a rotation back to an orientation
 * number. Nothing is remembered between calls.
 */
#include "PlatformDependent/iPhonePlayer/OrientationSupport.h"

#include "Runtime/Graphics/ScreenOrientation.h"

#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"

#include <cmath>
#include <cstdio>

// The numbers agree: the engine's landscape left (home button on the right) is the kit's
// landscape right.
static_assert(int(kLandscapeLeft) == int(hk::kInterfaceOrientationLandscapeRight) &&
              int(kLandscapeRight) == int(hk::kInterfaceOrientationLandscapeLeft));

// The number passes straight through, which works only while both enums share their values; the
// assertion above pins the two landscapes.
int ConvertToIosScreenOrientation(int orientation)
{
    return orientation >= kPortrait && orientation <= kLandscapeRight ? orientation : hk::kInterfaceOrientationPortrait;
}

int ConvertToKolviScreenOrientation(int interfaceOrientation)
{
    return interfaceOrientation >= hk::kInterfaceOrientationPortrait &&
                   interfaceOrientation <= hk::kInterfaceOrientationLandscapeLeft
               ? interfaceOrientation
               : kPortrait;
}

hk::AffineTransform KolviRotationTransform(int orientation)
{
    switch (orientation)
    {
    case kPortraitUpsideDown:
        return hk::AffineTransform::Rotation(M_PI);
    case kLandscapeLeft:
        return hk::AffineTransform::Rotation(M_PI_2);
    case kLandscapeRight:
        return hk::AffineTransform::Rotation(-M_PI_2);
    default:
        return hk::AffineTransform::Identity();
    }
}

// From 3 to 2, for example, -90 degrees followed by 180 leaves a turn of 90.
hk::AffineTransform KolviTransformBetweenOrientations(int from, int to)
{
    return KolviRotationTransform(from).inverted().concat(KolviRotationTransform(to));
}

int KolviOrientationOfViewController(hk::ViewController* controller)
{
    // A controller whose view is not loaded counts as having none, and view() is not called on it.
    hk::View* view = controller != nullptr && controller->isViewLoaded() ? controller->view() : nullptr;
    hk::Window* window = view != nullptr ? view->window() : nullptr;
    hk::Screen* screen = window != nullptr ? window->screen() : nullptr;
    if (screen == nullptr)
        return kPortrait;
    // The corner where (0, 0) lands tells the orientation. On a 375 by 667 screen, (0, 0) gives 1,
    // (0, 667) gives 4, (375, 0) gives 3 and (375, 667) gives 2.
    const hk::Point p = screen->convertToFixedSpace(hk::Point{0, 0});
    const double eps = 1.1920929e-7;
    const bool xZero = std::fabs(p.x) < eps, yZero = std::fabs(p.y) < eps;
    int interfaceOrientation = xZero && yZero ? hk::kInterfaceOrientationPortrait
                               : xZero        ? hk::kInterfaceOrientationLandscapeLeft
                               : yZero        ? hk::kInterfaceOrientationLandscapeRight
                                              : hk::kInterfaceOrientationPortraitUpsideDown;
    return ConvertToKolviScreenOrientation(interfaceOrientation);
}

int OrientationAfterTransform(int orientation, const hk::AffineTransform& transform)
{
    // Taking the angle from b and a cancels a uniform positive scale, and rounding to whole
    // degrees absorbs float error, so 89.9999 counts as 90.
    const float degrees = std::atan2(float(transform.b), float(transform.a)) * (180.0f / float(M_PI));
    const int rotDeg = int(std::lround(degrees));
    if (rotDeg == 0)
        return orientation;
    // Both signs of 180 must pass: for a half turn atan2 gives one or the other, depending on the
    // sign of a tiny b.
    if (!(rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180))
    {
        hk::HandleAssertionFailure("OrientationAfterTransform", "OrientationSupport", 101,
                                   "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        return orientation;
    }
    // Guards the table lookups, where 0 would read index -1. A zero turn has already returned, so
    // it hands back even an unknown orientation without printing.
    if (orientation < kPortrait || orientation > kLandscapeRight)
    {
        printf("rotation unhandled: %d\n", rotDeg);
        fflush(stdout);
        return orientation;
    }
    // Indexed by orientation - 1.
    static const int kHalfTurn[4] = {kPortraitUpsideDown, kPortrait, kLandscapeRight, kLandscapeLeft};
    // A positive quarter turn walks the cycle 1, 3, 2, 4 and back to 1; kQuarterTurnBack walks the
    // same cycle in reverse.
    static const int kQuarterTurn[4] = {kLandscapeLeft, kLandscapeRight, kPortraitUpsideDown, kPortrait};
    static const int kQuarterTurnBack[4] = {kLandscapeRight, kLandscapeLeft, kPortrait, kPortraitUpsideDown};
    if (rotDeg == 180 || rotDeg == -180)
        return kHalfTurn[orientation - 1];
    return rotDeg == 90 ? kQuarterTurn[orientation - 1] : kQuarterTurnBack[orientation - 1];
}

void KolviApplyTransformToView(hk::ViewController* controller, hk::View* view, int orientation)
{
    if (view == nullptr)
        return;
    // The old transform must be read before setTransform replaces it. The new one is absolute,
    // while the bounds change only by the difference, so repeating a call leaves the size alone.
    const hk::AffineTransform oldTransform = view->transform();
    const hk::AffineTransform newTransform =
        KolviTransformBetweenOrientations(KolviOrientationOfViewController(controller), orientation);
    const hk::AffineTransform change = oldTransform.inverted().concat(newTransform);
    const hk::Size old = view->bounds().size;
    view->setTransform(newTransform);
    // For a change of 90 degrees a and d are nearly 0, b is 1 and c is -1, so 375 by 667 becomes
    // 667 by 375. fabs drops the minus signs that rotation brings in.
    view->setBounds(hk::MakeRect(0, 0, std::fabs(change.a * old.width + change.c * old.height),
                                 std::fabs(change.b * old.width + change.d * old.height)));
}
