#include "PlatformDependent/iPhonePlayer/OrientationSupport.h"

#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"

#include <cmath>
#include <cstdio>

int ConvertToIosScreenOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 4 ? orientation : 1;
}

int ConvertToKolviScreenOrientation(int interfaceOrientation)
{
    return interfaceOrientation >= 1 && interfaceOrientation <= 4 ? interfaceOrientation : 1;
}

hk::AffineTransform KolviRotationTransform(int orientation)
{
    switch (orientation)
    {
    case 2:
        return hk::AffineTransform::Rotation(M_PI);
    case 3:
        return hk::AffineTransform::Rotation(M_PI_2);
    case 4:
        return hk::AffineTransform::Rotation(-M_PI_2);
    default:
        return hk::AffineTransform::Identity();
    }
}

hk::AffineTransform KolviTransformBetweenOrientations(int from, int to)
{
    return KolviRotationTransform(from).inverted().concat(KolviRotationTransform(to));
}

int KolviOrientationOfViewController(hk::ViewController* controller)
{
    hk::View* view = controller != nullptr && controller->isViewLoaded() ? controller->view() : nullptr;
    hk::Window* window = view != nullptr ? view->window() : nullptr;
    hk::Screen* screen = window != nullptr ? window->screen() : nullptr;
    if (screen == nullptr)
        return 1;
    const hk::Point p = screen->convertToFixedSpace(hk::Point{0, 0});
    const double eps = 1.1920929e-7;
    const bool xZero = std::fabs(p.x) < eps, yZero = std::fabs(p.y) < eps;
    int interfaceOrientation = xZero && yZero ? 1 : xZero ? 4 : yZero ? 3 : 2;
    return ConvertToKolviScreenOrientation(interfaceOrientation);
}

int OrientationAfterTransform(int orientation, const hk::AffineTransform& transform)
{
    const float degrees = std::atan2(float(transform.b), float(transform.a)) * (180.0f / float(M_PI));
    const int rotDeg = int(std::lround(degrees));
    if (rotDeg == 0)
        return orientation;
    if (!(rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180))
    {
        hk::HandleAssertionFailure("OrientationAfterTransform", "OrientationSupport", 101,
                                   "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        return orientation;
    }
    if (orientation < 1 || orientation > 4)
    {
        printf("rotation unhandled: %d\n", rotDeg);
        fflush(stdout);
        return orientation;
    }
    static const int kHalfTurn[4] = {2, 1, 4, 3};
    static const int kQuarterTurn[4] = {3, 4, 2, 1};
    static const int kQuarterTurnBack[4] = {4, 3, 1, 2};
    if (rotDeg == 180 || rotDeg == -180)
        return kHalfTurn[orientation - 1];
    return rotDeg == 90 ? kQuarterTurn[orientation - 1] : kQuarterTurnBack[orientation - 1];
}

void KolviApplyTransformToView(hk::ViewController* controller, hk::View* view, int orientation)
{
    if (view == nullptr)
        return;
    const hk::AffineTransform oldTransform = view->transform();
    const hk::AffineTransform newTransform =
        KolviTransformBetweenOrientations(KolviOrientationOfViewController(controller), orientation);
    const hk::AffineTransform change = oldTransform.inverted().concat(newTransform);
    const hk::Size old = view->bounds().size;
    view->setTransform(newTransform);
    view->setBounds(hk::MakeRect(0, 0, std::fabs(change.a * old.width + change.c * old.height),
                                 std::fabs(change.b * old.width + change.d * old.height)));
}
