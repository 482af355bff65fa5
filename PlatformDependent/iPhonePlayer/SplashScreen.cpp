/*
 * Puts a splash view in the window at start-up and takes it down again. ShowSplashScreen drops an
 * earlier splash, then installs a plain controller if the bundle has a launch storyboard, or else
 * a SplashScreenController, whose create reads the supported orientations, decides whether the
 * splash rotates and builds the view. updateOrientation reports the screen size and picks nib or
 * image content, at creation and again when a rotating splash changes size. The splash, its
 * controller and the rotation choices are file-wide state; HideSplashScreen frees the first two
 * and leaves the choices.
 */
#include "PlatformDependent/iPhonePlayer/SplashScreen.h"

#include "PlatformDependent/iPhonePlayer/KolviMain.h"
#include "PlatformDependent/iPhonePlayer/OrientationSupport.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/Window.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
    std::unique_ptr<SplashScreen> s_Splash;
    // Holds a plain controller for a storyboard and a SplashScreenController otherwise. Being
    // declared after s_Splash, it is also destroyed first at exit, while the view it names still
    // exists.
    std::unique_ptr<hk::ViewController> s_Controller;
    // Set by SplashScreenController::create and kept after the splash is hidden, as are the two
    // below; a storyboard splash leaves them as they were.
    bool s_Rotating = false;
    bool s_UsesLaunchNib = false;
    int s_FixedOrientation = 1;

    bool HasLaunchStoryboard()
    {
        return !hk::Bundle::Main().pathForResource("LaunchScreen", "storyboardc").empty();
    }

    int Idiom()
    {
        return int(hk::Device::Current().userInterfaceIdiom());
    }

    hk::Size MainScreenSize()
    {
        hk::Screen* screen = hk::Screen::Main();
        return screen != nullptr ? screen->bounds().size : hk::Size{};
    }

    double MainScreenScale()
    {
        hk::Screen* screen = hk::Screen::Main();
        return screen != nullptr ? screen->scale() : 1.0;
    }

    // Either side may match, so a 320 by 568 screen is recognised in portrait and in landscape.
    bool HasSide(hk::Size size, double side)
    {
        return size.width == side || size.height == side;
    }

    // The nib of the idiom, or null for idioms without one.
    const char* LaunchNibName(int idiom)
    {
        return idiom == 0 ? "LaunchScreen-iPhone" : idiom == 1 ? "LaunchScreen-iPad" : nullptr;
    }

    // A missing key or a value that is not an array counts as an empty list.
    bool ContainsString(const hk::Value* array, const char* text)
    {
        if (array == nullptr || !array->isArray())
            return false;
        for (const hk::Value& v : array->array())
            if (v.isString() && v.asString() == text)
                return true;
        return false;
    }

    std::string Format(const char* format, const char* a, const char* b = "", const char* c = "")
    {
        char buffer[256];
        snprintf(buffer, sizeof(buffer), format, a, b, c);
        return buffer;
    }

    // On this host an image is a PNG file of the bundle: the named lookup and the file
    // lookup find the same files.
    std::string FindImage(const std::string& name)
    {
        return hk::Bundle::Main().pathForResource(name, "png");
    }
} // namespace

// Landscape is chosen when no portrait direction is supported, which includes no direction at all,
// or when the orientation is 3 or 4 and either landscape direction is supported. With portrait
// alone, orientation 3 still gives "-Portrait".
const char* LaunchImageOrientationSuffix(const SplashSupportedOrientations& s, int o)
{
    bool anyPortrait = s.portrait || s.portraitUpsideDown;
    bool anyLandscape = s.landscapeLeft || s.landscapeRight;
    if (!anyPortrait || ((o == 3 || o == 4) && anyLandscape))
        return "-Landscape";
    return "-Portrait";
}

// Lists the candidates from the most specific to the plain "LaunchImage". The caller takes the
// first that exists, so the order of the pushes matters. A 414 by 736 phone at scale 3 in portrait
// gives LaunchImage-800-Portrait-736h@3x, LaunchImage~736h, LaunchImage@2x and LaunchImage.
std::vector<std::string> LaunchImageNames(int idiom, const SplashSupportedOrientations& supported, double w, double h,
                                          int orientation, double scale)
{
    std::vector<std::string> names;
    const char* suffix = LaunchImageOrientationSuffix(supported, orientation);
    hk::Size size{w, h};
    if (idiom == 1)
    {
        names.push_back(Format("LaunchImage%s%s%s~ipad", "-700", suffix, scale <= 1.0 ? "" : "@2x"));
    }
    else
    {
        if (HasSide(size, 568))
        {
            names.push_back("LaunchImage-700-568h@2x");
            names.push_back("LaunchImage~568h");
        }
        if (HasSide(size, 667))
        {
            if (scale < 2.0)
                names.push_back("LaunchImage-800-667h");
            names.push_back("LaunchImage-800-667h@2x");
            names.push_back("LaunchImage~667h");
        }
        if (HasSide(size, 736))
        {
            if (scale < 3.0)
                names.push_back(Format("LaunchImage-800%s-736h", suffix));
            names.push_back(Format("LaunchImage-800%s-736h@3x", suffix));
            names.push_back("LaunchImage~736h");
        }
        if (HasSide(size, 812))
        {
            if (scale < 3.0)
                names.push_back(Format("LaunchImage-1100%s-2436h", suffix));
            names.push_back(Format("LaunchImage-1100%s-2436h@3x", suffix));
        }
        if (scale > 1.0)
            names.push_back("LaunchImage@2x");
    }
    names.push_back("LaunchImage");
    return names;
}

bool SplashIsRotating()
{
    return s_Rotating;
}

bool SplashUsesLaunchNib()
{
    return s_UsesLaunchNib;
}

int SplashFixedOrientation()
{
    return s_FixedOrientation;
}

SplashScreen::SplashScreen(hk::Rect frame) : hk::View(frame) {}

SplashScreen::~SplashScreen()
{
    FreeSubviews();
}

SplashScreen* SplashScreen::Instance()
{
    return s_Splash.get();
}

void SplashScreen::updateOrientation(int orientation, const SplashSupportedOrientations& supported)
{
    // Sized as the engine view will size the screen (truncated as it truncates), so the first
    // scene's scripts see the size that holds after the splash.
    const double contentScale = KolviScreenContentScale(hk::Screen::Main());
    hk::Rect b = bounds();
    // Reported before any of the returns below, so a splash that finds no image still sets the
    // size. The casts round down: 414 points at a content scale of 2.608 are 1079.7 pixels and are
    // reported as 1079.
    KolviReportScreenSize(unsigned(b.size.width * contentScale), unsigned(b.size.height * contentScale), orientation);
    const double scale = MainScreenScale();
    if (HasLaunchStoryboard())
        return;

    int idiom = Idiom();
    const char* nib = LaunchNibName(idiom);
    // A nib that the bundle's settings name but that is absent as a file falls through to the
    // launch images.
    if (s_UsesLaunchNib && nib != nullptr && !hk::Bundle::Main().pathForResource(nib, "nib").empty())
    {
        if (m_XibView == nullptr)
        {
            // The nib's content draws nothing on this host; its top view stands in for it.
            m_XibView = new hk::View(bounds());
            addSubview(m_XibView);
        }
        return;
    }

    hk::Size screen = MainScreenSize();
    std::vector<std::string> names =
        LaunchImageNames(idiom, supported, screen.width, screen.height, orientation, scale);
    std::string found;
    for (int pass = 0; pass < 2 && found.empty(); ++pass)
    {
        for (const std::string& name : names)
        {
            found = FindImage(name);
            if (!found.empty())
                break;
        }
    }
    // Finding nothing leaves the earlier image path and view in place.
    if (found.empty())
        return;
    m_ImagePath = found;
    if (m_ImageView == nullptr)
    {
        m_ImageView = new hk::View(bounds());
        addSubview(m_ImageView);
    }
}

void SplashScreen::layoutSubviews()
{
    hk::View* content = m_XibView != nullptr ? m_XibView : m_ImageView;
    if (content != nullptr)
        content->setFrame(bounds());
}

// Clears the pointers as well, because it runs twice when a splash is hidden: from
// HideSplashScreen and again from the destructor.
void SplashScreen::FreeSubviews()
{
    delete m_ImageView;
    m_ImageView = nullptr;
    delete m_XibView;
    m_XibView = nullptr;
    m_ImagePath.clear();
}

SplashScreenController::SplashScreenController() = default;

hk::ViewController* SplashScreenController::Instance()
{
    return s_Controller.get();
}

// Each bit is 1 shifted by the orientation's number, with landscapeRight as 3 and landscapeLeft as
// 4: portrait with landscapeRight gives 2 + 8 = 10. The flags are those left after create has
// narrowed them.
int SplashScreenController::supportedInterfaceOrientations() const
{
    int mask = 0;
    if (supportedOrientations.portrait)
        mask |= 2;
    if (supportedOrientations.portraitUpsideDown)
        mask |= 4;
    if (supportedOrientations.landscapeRight)
        mask |= 8;
    if (supportedOrientations.landscapeLeft)
        mask |= 16;
    return mask;
}

void SplashScreenController::create(hk::Window* window)
{
    // A reference to the member, so the flags changed below also steer
    // supportedInterfaceOrientations and the choice of image.
    SplashSupportedOrientations& s = supportedOrientations;
    const hk::Value* list = hk::Bundle::Main().objectForInfoDictionaryKey("UISupportedInterfaceOrientations");
    s.portrait = ContainsString(list, "UIInterfaceOrientationPortrait");
    s.portraitUpsideDown = ContainsString(list, "UIInterfaceOrientationPortraitUpsideDown");
    s.landscapeRight = ContainsString(list, "UIInterfaceOrientationLandscapeRight");
    s.landscapeLeft = ContainsString(list, "UIInterfaceOrientationLandscapeLeft");

    int idiom = Idiom();
    bool phone = idiom == 0;
    // Upside down alone, or an empty list, would leave such a device with no orientation, so
    // portrait is switched on.
    if (!KolviDeviceSupportsUpsideDown())
    {
        s.portraitUpsideDown = false;
        if (!s.portrait && !s.landscapeLeft && !s.landscapeRight)
        {
            s.portrait = true;
            printf("This device does not support UpsideDown orientation, so we switched to Portrait.\n");
        }
    }

    hk::Size screen = MainScreenSize();
    // False just for a phone without a 736 side where KolviIOS110OrNewer() is false. A 375 by 667
    // phone is then fixed, while a 414 by 736 one and the other idioms rotate.
    s_Rotating = !(phone && !HasSide(screen, 736) && !KolviIOS110OrNewer());

    const hk::Value* storyboard = hk::Bundle::Main().objectForInfoDictionaryKey("UILaunchStoryboardName");
    s_UsesLaunchNib = storyboard != nullptr && storyboard->isString() &&
                      storyboard->asString() == (phone ? "LaunchScreen-iPhone" : "LaunchScreen-iPad");
    // Starts as 3 for a nib without portrait support; a fixed splash changes it to 4 below if
    // landscapeLeft is the one direction supported.
    s_FixedOrientation = s_UsesLaunchNib && !s.portrait && !s.portraitUpsideDown ? 3 : 1;

    hk::Screen* main = hk::Screen::Main();
    s_Splash = std::make_unique<SplashScreen>(main != nullptr ? main->bounds() : hk::Rect{});
    s_Splash->setContentScaleFactor(MainScreenScale());

    if (s_Rotating)
    {
        s_Splash->autoresizingMask = hk::kAutoresizeFlexibleWidth | hk::kAutoresizeFlexibleHeight;
    }
    else
    {
        // A fixed splash has to settle on a direction: portrait wins over landscape, and with a
        // nib landscapeRight (3) wins over landscapeLeft (4).
        if (s.portrait || s.portraitUpsideDown)
            s.landscapeLeft = s.landscapeRight = false;
        if (s_UsesLaunchNib && s.landscapeLeft)
        {
            if (s.landscapeRight)
                s.landscapeLeft = false;
            else
                s_FixedOrientation = 4;
        }
    }

    if (window != nullptr)
    {
        window->setRootViewController(this);
        setView(s_Splash.get());
        window->addSubview(s_Splash.get());
        window->bringSubviewToFront(s_Splash.get());
    }
    else
    {
        setView(s_Splash.get());
    }

    int current = KolviOrientationOfViewController(this);
    s_Splash->updateOrientation(current, s);

    int apply = s_Rotating ? current : s_FixedOrientation;
    // The image names for the 568 and 667 sides carry no orientation, so the same image serves
    // portrait and landscape and gets the portrait transform.
    if (phone && s_Rotating && (HasSide(screen, 667) || HasSide(screen, 568)) && !s_UsesLaunchNib)
        apply = 1;
    KolviApplyTransformToView(this, s_Splash.get(), apply);
}

void SplashScreenController::viewWillTransitionToSize(hk::Size size, hk::TransitionCoordinator* coordinator)
{
    hk::AffineTransform target = coordinator != nullptr ? coordinator->targetTransform() : hk::AffineTransform{};
    int orientation = OrientationAfterTransform(KolviOrientationOfViewController(this), target);
    // A rotating splash picks its content for the coming orientation. A fixed one keeps its
    // content and has its transform applied again alongside the animation, because the controller
    // turns while the splash must not.
    if (s_Rotating && s_Splash)
        s_Splash->updateOrientation(orientation, supportedOrientations);
    if (coordinator != nullptr)
    {
        coordinator->animateAlongsideTransition({},
                                                [this]
                                                {
                                                    if (!s_Rotating && s_Splash)
                                                        KolviApplyTransformToView(this, s_Splash.get(),
                                                                                  s_FixedOrientation);
                                                });
    }
    hk::ViewController::viewWillTransitionToSize(size, coordinator);
}

void ShowSplashScreen(hk::Window* window)
{
    // One splash at a time: a second show replaces the first.
    HideSplashScreen();
    if (HasLaunchStoryboard())
    {
        // The storyboard's content draws nothing on this host; its initial controller
        // with a plain view of the screen's size stands in for it.
        s_Controller = std::make_unique<hk::ViewController>();
        if (window != nullptr)
            window->setRootViewController(s_Controller.get());
    }
    else
    {
        auto controller = std::make_unique<SplashScreenController>();
        // s_Controller owns the object before create runs, so SplashScreenController::Instance()
        // already answers for code that create calls. The raw pointer is needed because
        // s_Controller has the base type, which lacks create's setup.
        SplashScreenController* raw = controller.get();
        s_Controller = std::move(controller);
        raw->create(window);
    }
    if (window != nullptr)
        window->makeKeyAndVisible();
}

void HideSplashScreen()
{
    // With a storyboard, or before the first show, there is no splash view, and resetting the
    // controller is all that remains. Otherwise the view leaves its superview before it is
    // destroyed.
    if (s_Splash)
    {
        s_Splash->removeFromSuperview();
        s_Splash->FreeSubviews();
    }
    // The controller first: it still names the splash as its view.
    s_Controller.reset();
    s_Splash.reset();
}
