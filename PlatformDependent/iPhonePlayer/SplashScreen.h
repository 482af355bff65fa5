#pragma once
// The launch screen shown again between launch and the first engine frame, so the
// picture the system showed while launching stays while the engine starts: either the
// launch storyboard (through its own initial view controller) or a splash view with the
// launch nib or the best-matching launch image, rotated as the system did at launch.
//
// Missing storyboards, nibs or images are not errors: each step falls back to the next,
// and at worst the splash view stays empty. Orientations are engine values (1 portrait,
// 2 upside down, 3 landscape left, 4 landscape right).
// Ownership: the shell keeps one splash view and one controller between
// ShowSplashScreen and HideSplashScreen. Thread: main thread.

#include "platform/hostkit/View.h"
#include "platform/hostkit/ViewController.h"

#include <string>
#include <vector>

namespace hk
{
    class Window;
}

// Supported interface orientations from the Info entry, in the naming of the property
// list: portrait, portrait upside down, landscape right, landscape left.
struct SplashSupportedOrientations
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
};

class SplashScreen : public hk::View
{
  public:
    explicit SplashScreen(hk::Rect frame);
    ~SplashScreen() override;

    // Reports the size and orientation to the screen manager, then picks the content.
    void updateOrientation(int orientation, const SplashSupportedOrientations& supported);
    void layoutSubviews() override;
    void FreeSubviews();

    hk::View* xibView() const { return m_XibView; }
    hk::View* imageView() const { return m_ImageView; }
    // The bundle file shown by the image view (empty without an image).
    const std::string& imagePath() const { return m_ImagePath; }

    static SplashScreen* Instance();

  private:
    hk::View* m_XibView = nullptr;
    hk::View* m_ImageView = nullptr;
    std::string m_ImagePath;
};

class SplashScreenController : public hk::ViewController
{
  public:
    SplashScreenController();
    void create(hk::Window* window);

    bool shouldAutorotate() const override { return true; }
    // Mask: portrait 2, upside down 4, landscape right 8, landscape left 16.
    int supportedInterfaceOrientations() const override;
    void viewWillTransitionToSize(hk::Size size, hk::TransitionCoordinator* coordinator) override;

    SplashSupportedOrientations supportedOrientations;

    // The shell's splash controller: this class, or the storyboard's initial controller.
    static hk::ViewController* Instance();
};

void ShowSplashScreen(hk::Window* window);
void HideSplashScreen();

// The process flags that create: sets.
bool SplashIsRotating();
bool SplashUsesLaunchNib();
int SplashFixedOrientation();

// "-Landscape" or "-Portrait".
const char* LaunchImageOrientationSuffix(const SplashSupportedOrientations& supported, int orientation);
// Idiom 1 is a pad; `side` is a side of the screen bounds in points.
std::vector<std::string> LaunchImageNames(int idiom, const SplashSupportedOrientations& supported, double boundsWidth,
                                          double boundsHeight, int orientation, double scale);
