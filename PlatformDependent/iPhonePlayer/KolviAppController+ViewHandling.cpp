// The application controller's view and orientation handling: the engine view, the
// orientation slots of view controllers, the transitions between them, and the
// orientation requests scripts make between frames.
#include "PlatformDependent/iPhonePlayer/RenderPluginDelegate.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"

#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/KolviView.h"
#include "PlatformDependent/iPhonePlayer/KolviViewControllerBase.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/OrientationSupport.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/SplashScreen.h"

#include "platform/hostkit/Application.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
    const char* const kViewHandlingFile = "KolviAppController+ViewHandling";

    hk::Application* App()
    {
        return hk::Application::Shared();
    }

    // A property's number as a string's or number's intValue reads it: leading digits of a
    // string, a real truncated; `absent` when there is no such key.
    int InfoIntValue(const hk::Value* v, int absent)
    {
        // A missing key and a null value both give `absent`. A key that is present but unreadable
        // does not: "2abc" gives 2, while "abc" gives 0.
        if (v == nullptr || v->isNull())
            return absent;
        if (v->isInteger())
            return int(v->asInteger());
        // NaN and infinity have no int value, and converting them would be undefined, so they read
        // as 0.
        if (v->isReal())
            return std::isfinite(v->asReal()) ? int(v->asReal()) : 0;
        if (v->isString())
            return int(std::strtol(v->asString().c_str(), nullptr, 10));
        return 0;
    }

    // Does nothing while there is no application object, so callers need no check of their own.
    void AttemptRotation()
    {
        if (hk::Application* app = App())
            app->attemptRotationToDeviceOrientation();
    }
} // namespace

std::unique_ptr<KolviView> KolviAppController::createKolviView()
{
    return KolviView::initFromMainScreen();
}

std::unique_ptr<KolviViewControllerBase> KolviAppController::createKolviViewControllerDefault()
{
    return std::make_unique<KolviDefaultViewController>();
}

std::unique_ptr<KolviViewControllerBase> KolviAppController::createKolviViewControllerForOrientation(int orientation)
{
    switch (orientation)
    {
    case hk::kInterfaceOrientationPortrait:
        return std::make_unique<KolviPortraitOnlyViewController>();
    case hk::kInterfaceOrientationPortraitUpsideDown:
        return std::make_unique<KolviPortraitUpsideDownOnlyViewController>();
    case hk::kInterfaceOrientationLandscapeRight:
        return std::make_unique<KolviLandscapeRightOnlyViewController>();
    case hk::kInterfaceOrientationLandscapeLeft:
        return std::make_unique<KolviLandscapeLeftOnlyViewController>();
    // Anything but the four real orientations is reported and yields no controller, so callers
    // must be ready for null.
    default:
        hk::HandleAssertionFailure("-[KolviAppController createKolviViewControllerForOrientation:]", kViewHandlingFile,
                                   62, "bad UIInterfaceOrientation provided");
        return nullptr;
    }
}

// Builds the controller of a fixed orientation on first use and keeps it in its slot. Later calls
// return the same object, which lets checkOrientationRequest compare slots with the window's root
// by pointer. The slot owns the controller; callers get a plain pointer.
KolviViewControllerBase* KolviAppController::createRootViewControllerForOrientation(int orientation)
{
    if (orientation == hk::kInterfaceOrientationUnknown)
        hk::HandleAssertionFailure("-[KolviAppController createRootViewControllerForOrientation:]", kViewHandlingFile,
                                   318, "Bad UIInterfaceOrientation provided");
    // Keeps the value within the slot array before it is used as an index. Null also comes back
    // here for orientations that were not reported above.
    if (orientation < hk::kInterfaceOrientationPortrait || orientation > hk::kInterfaceOrientationLandscapeLeft)
        return nullptr;
    if (!m_ViewControllerForOrientation[orientation])
        m_ViewControllerForOrientation[orientation] = createKolviViewControllerForOrientation(orientation);
    return m_ViewControllerForOrientation[orientation].get();
}

KolviViewControllerBase* KolviAppController::createRootViewController()
{
    // Slot 0 holds the autorotating controller, and the other slots hold those fixed to the
    // orientation that is their index. Without autorotation the choice follows the orientation the
    // engine reports, converted to the system's numbering first.
    if (KolviAutorotationRequested())
    {
        if (!m_ViewControllerForOrientation[0])
            m_ViewControllerForOrientation[0] = createKolviViewControllerDefault();
        return m_ViewControllerForOrientation[0].get();
    }
    return createRootViewControllerForOrientation(ConvertToIosScreenOrientation(KolviReportedOrientation()));
}

KolviViewControllerBase* KolviAppController::viewControllerForOrientation(int slot) const
{
    // Only looks up: an index outside 0 to 4 and a slot not filled yet both give null, and no
    // controller is created.
    return slot >= 0 && slot <= 4 ? m_ViewControllerForOrientation[slot].get() : nullptr;
}

void KolviAppController::willStartWithViewController(hk::ViewController* controller)
{
    // Returning here leaves m_RootView as it was, which is what createUI tests right after the
    // call.
    if (m_View == nullptr || controller == nullptr)
        return;
    m_View->setContentScaleFactor(KolviMainScreenDisplayScale());
    m_View->autoresizingMask = hk::kAutoresizeFlexibleWidth | hk::kAutoresizeFlexibleHeight;
    // The engine view itself serves as the root view. It must be stored before the next line hands
    // it to the controller, and later transitions move this same view from controller to
    // controller.
    m_RootView = m_View.get();
    controller->setView(m_RootView);
}

void KolviAppController::didTransitionToViewController(hk::ViewController* controller, hk::ViewController*)
{
    // The orientation is read back from the controller now in place and overwrites
    // m_CurOrientation, whatever was stored when the turn began. The view is told to turn from the
    // orientation of its present content, not from m_CurOrientation.
    const int actual = KolviOrientationOfViewController(controller);
    if (m_View != nullptr)
    {
        m_View->willRotateToOrientation(actual, ConvertToIosScreenOrientation(m_View->contentOrientation()));
        m_View->didRotate();
    }
    m_CurOrientation = actual;
}

void KolviAppController::transitionToViewController(hk::ViewController* controller)
{
    // With no controller or no window the whole transition is skipped, and m_RootController keeps
    // its old value.
    if (controller == nullptr || m_Window == nullptr)
        return;
    // Saved before m_RootController is overwritten below, because the old controller must still
    // give up the view and be named to didTransitionToViewController.
    hk::ViewController* previous = m_RootController;
    willTransitionToViewController(controller, previous);
    // Hiding and showing the window again makes the kit ask the new controller for its
    // orientations.
    m_Window->setVisible(false);
    m_Window->setVisible(true);
    // The shared root view is released by the old controller before the new one takes it. If both
    // are the same controller, the setView further down gives the view back.
    if (previous != nullptr)
        previous->setView(nullptr);
    m_Window->setRootViewController(nullptr);
    m_Window->setRootViewController(controller);
    m_RootController = controller;
    // Takes the place of the view the controller showed as root.
    controller->setView(m_RootView);
    // The window is sized to the screen first, since the root view then copies its bounds and
    // centre from the window. In a window of 400 by 800 at the origin, the view is centred at 200,
    // 400.
    if (hk::Screen* main = hk::Screen::Main())
        m_Window->setBounds(main->bounds());
    if (m_RootView != nullptr)
    {
        m_RootView->setBounds(m_Window->bounds());
        m_RootView->setCenter(m_Window->bounds().center());
    }
    m_Window->makeKeyAndVisible();
    // Layout is forced now, so the view gets its rotation calls from didTransitionToViewController
    // after the window has been laid out.
    m_Window->layoutSubviews();
    m_Window->layoutIfNeeded();
    didTransitionToViewController(controller, previous);
}

// Expects the view and the window to exist already. It prepares the root controller and puts up
// the splash screen, but does not itself make m_RootController the window's root; showGameUI does
// that.
void KolviAppController::createUI()
{
    if (m_View == nullptr)
        hk::HandleAssertionFailure("-[KolviAppController createUI]", kViewHandlingFile, 140,
                                   "_kolviView should be inited at this point");
    if (m_Window == nullptr)
        hk::HandleAssertionFailure("-[KolviAppController createUI]", kViewHandlingFile, 141,
                                   "_window should be inited at this point");
    m_RootController = createRootViewController();
    // A null controller makes this call return early, so a failure to create one shows up in the
    // checks that follow.
    willStartWithViewController(m_RootController);
    if (m_RootView == nullptr)
        hk::HandleAssertionFailure("-[KolviAppController createUI]", kViewHandlingFile, 147,
                                   "_rootView  should be inited at this point");
    if (m_RootController == nullptr)
        hk::HandleAssertionFailure("-[KolviAppController createUI]", kViewHandlingFile, 148,
                                   "_rootController should be inited at this point");
    if (m_Window == nullptr)
        return;
    m_Window->makeKeyAndVisible();
    // Animations stay off from here through startup, until the end of showGameUI.
    hk::View::setAnimationsEnabled(false);
    ShowSplashScreen(m_Window.get());
    // Reads the window's own root controller rather than m_RootController, which has not been
    // installed in the window by this function.
    updateAppOrientation(KolviOrientationOfViewController(m_Window->rootViewController()));
    const hk::Value* style = hk::Bundle::Main().objectForInfoDictionaryKey("Kolvi_LoadingActivityIndicatorStyle");
    // A missing key passes -1, which keeps it apart from a style of 0 set in the property list.
    KolviShowActivityIndicator(SplashScreen::Instance(), InfoIntValue(style, -1));
    const hk::Value* appearance =
        hk::Bundle::Main().objectForInfoDictionaryKey("UIViewControllerBasedStatusBarAppearance");
    // Only a key that is present and false brings the warning; leaving it out is accepted
    // silently.
    if (appearance != nullptr && !appearance->isNull() && !appearance->asBool())
    {
        printf("\nSetting UIViewControllerBasedStatusBarAppearance to NO is no longer supported.\nApple actively "
               "discourages that, and all application-wide methods of changing status bar appearance are "
               "deprecated\n");
        fflush(stdout);
    }
}

void KolviAppController::showGameUI()
{
    KolviHideActivityIndicator();
    HideSplashScreen();
    // Orientation requests made during startup are applied before the rendering surface is
    // recreated, so the surface is made after any turn. If m_EngineReady is still unset,
    // orientInterface skips its graphics flush here.
    checkOrientationRequest();
    if (m_View != nullptr)
        m_View->recreateRenderingSurface();
    if (m_Window != nullptr && m_RootView != nullptr)
    {
        m_Window->addSubview(m_RootView);
        if (m_RootController != nullptr)
            m_RootController->setView(m_RootView);
        m_Window->setRootViewController(m_RootController);
        m_Window->bringSubviewToFront(m_RootView);
        m_Window->layoutIfNeeded();
    }
    updateAppOrientation(KolviOrientationOfViewController(m_RootController));
    m_EngineReady = true;
    // The flag covers just the KolviRepaint call and has to be cleared before repaint(false). A
    // paused player skips the first of the two repaints but still gets the second.
    suppressPresent = true;
    if (!iphone::IsPlayerPaused())
        KolviRepaint();
    suppressPresent = false;
    repaint(false);
    hk::View::setAnimationsEnabled(true);
}

void KolviAppController::checkOrientationRequest()
{
    // All three answers are taken once at the start, so both branches below decide on the same
    // state even if a transition changes it.
    const bool pending = KolviOrientationRequestPending();
    const bool autorotate = KolviAutorotationRequested();
    const bool allowedChanged = KolviAllowedOrientationsChanged();
    if (!pending && !allowedChanged)
        return;
    hk::ViewController* root = m_Window != nullptr ? m_Window->rootViewController() : nullptr;
    bool done = false;
    if (allowedChanged && autorotate)
    {
        const int actual = KolviOrientationOfViewController(root);
        // If the default controller is already root and its orientation is still allowed, asking
        // for a rotation is enough. `done` stays false, so a request that is also pending is still
        // handled below.
        if (root != nullptr && root == m_ViewControllerForOrientation[0].get() && KolviIsOrientationAllowed(actual))
        {
            AttemptRotation();
        }
        else
        {
            // The old default controller may be the root: it stays alive until the new one
            // has taken its place.
            std::unique_ptr<KolviViewControllerBase> old = std::move(m_ViewControllerForOrientation[0]);
            m_ViewControllerForOrientation[0] = createKolviViewControllerDefault();
            if (m_View != nullptr)
                m_View->setNeedsLayout();
            // While `old` is alive the new controller cannot have its address, so this comparison
            // cannot mistake one for the other. The transition also still uses the old controller
            // through m_RootController.
            if (root != m_ViewControllerForOrientation[0].get())
                transitionToViewController(m_ViewControllerForOrientation[0].get());
            AttemptRotation();
            done = true;
        }
    }
    if (!done && pending)
    {
        if (m_View != nullptr)
            m_View->setNeedsLayout();
        root = m_Window != nullptr ? m_Window->rootViewController() : nullptr;
        if (autorotate)
        {
            if (!m_ViewControllerForOrientation[0])
                m_ViewControllerForOrientation[0] = createKolviViewControllerDefault();
            if (root != m_ViewControllerForOrientation[0].get())
                transitionToViewController(m_ViewControllerForOrientation[0].get());
            AttemptRotation();
        }
        else
        {
            const int o = ConvertToIosScreenOrientation(KolviReportedOrientation());
            // A controller already in place for this orientation needs no turn. An empty slot
            // gives null, which differs from an existing root, so orientInterface runs and fills
            // it.
            if (root == nullptr || root != m_ViewControllerForOrientation[o].get())
                orientInterface(o);
        }
    }
    // Reached on every path past the early return, even if nothing had to move, as when the
    // allowed orientations changed with autorotation off.
    KolviOrientationRequestApplied();
}

void KolviAppController::orientInterface(int orientation)
{
    if (m_EngineReady)
        KolviFlushGraphics();
    // The system keyboard comes and goes with the turn: the edit view stays meanwhile.
    KeyboardDelegate::StartReorientation();
    // interfaceWillChangeOrientationTo overwrites m_CurOrientation, so the old value is kept for
    // the closing call. A completed transition sends the view its own willRotate and didRotate in
    // between, so the view gets the pair nested, and m_CurOrientation ends as the controller's
    // actual orientation.
    const int old = m_CurOrientation;
    interfaceWillChangeOrientationTo(orientation);
    transitionToViewController(createRootViewControllerForOrientation(orientation));
    interfaceDidChangeOrientationFrom(old);
    if (hk::Application* app = App())
        app->setStatusBarOrientation(orientation);
    // Must be reached whenever StartReorientation was called; an early return added between them
    // would leave the keyboard in its turning state.
    KeyboardDelegate::FinishReorientation();
}

// Records an orientation and tells the view at once, without changing controllers. The previous
// orientation is passed as 0 instead of the stored one.
void KolviAppController::updateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    if (m_View != nullptr)
    {
        m_View->willRotateToOrientation(orientation, 0);
        m_View->didRotate();
    }
}

// First half of a turn: the matching didRotate comes from interfaceDidChangeOrientationFrom, so
// the two must be called as a pair.
void KolviAppController::interfaceWillChangeOrientationTo(int orientation)
{
    const int old = m_CurOrientation;
    m_CurOrientation = orientation;
    if (m_View != nullptr)
        m_View->willRotateToOrientation(orientation, old);
}

void KolviAppController::interfaceDidChangeOrientationFrom(int)
{
    if (m_View != nullptr)
        m_View->didRotate();
}

// Follows the chain of presented controllers to its end: if the root presents B and B presents C,
// the result is C. Null without a window or a root.
hk::ViewController* KolviAppController::topMostController() const
{
    hk::ViewController* top = m_Window != nullptr ? m_Window->rootViewController() : nullptr;
    while (top != nullptr && top->presentedViewController() != nullptr)
        top = top->presentedViewController();
    return top;
}

// Visits the controllers created so far, whether or not they are the current root, and skips empty
// slots.
void KolviAppController::executeForEveryViewController(const std::function<void(hk::ViewController*)>& block) const
{
    for (const auto& slot : m_ViewControllerForOrientation)
        if (slot)
            block(slot.get());
}

// The controllers' update requests exist from system version 11 on.
void KolviAppController::notifyHideHomeButtonChange()
{
    if (iphone::SystemMajorVersion() < 11)
        return;
    executeForEveryViewController([](hk::ViewController* c) { c->setNeedsUpdateOfHomeIndicatorAutoHidden(); });
}

void KolviAppController::notifyDeferSystemGesturesChange()
{
    if (iphone::SystemMajorVersion() < 11)
        return;
    executeForEveryViewController([](hk::ViewController* c)
                                  { c->setNeedsUpdateOfScreenEdgesDeferringSystemGestures(); });
}

void KolviNotifyHideHomeButtonChange()
{
    // Calls that come before the application controller exists are dropped, not remembered.
    if (KolviAppControllerInstance != nullptr)
        KolviAppControllerInstance->notifyHideHomeButtonChange();
}

void KolviNotifyDeferSystemGesturesChange()
{
    if (KolviAppControllerInstance != nullptr)
        KolviAppControllerInstance->notifyDeferSystemGesturesChange();
}
