#pragma once
// The engine view: one full-screen view whose layer the main display surface draws
// into. It reports its drawable size, safe area and cutouts to the engine, rebuilds the
// rendering surface when its size or the surface settings change, keeps the content
// orientation the engine was told about across rotations, and forwards touches to the
// input back end.
//
// KolviRenderingView is the base of every view that shows a display surface: its layer
// kind follows the rendering API chosen at launch (InitializeForAPI); before that it has
// no layer.
//
// Ownership: the application controller owns the engine view. Thread: main thread.
#include "platform/hostkit/View.h"

#include <cstdint>
#include <memory>
#include <vector>

class KolviRenderingView : public hk::View
{
  public:
    KolviRenderingView();
    explicit KolviRenderingView(hk::Rect frame);

    // 2 and 3: GL layers; 4: Metal layers; anything else: no layer. Views made
    // afterwards take it.
    static void InitializeForAPI(int api);
    static hk::LayerKind LayerClass();
};

// Subviews of the engine view that want to hear of its layout changes.
class KolviViewLayoutListener
{
  public:
    virtual ~KolviViewLayoutListener() = default;
    virtual void onKolviUpdateViewLayout() = 0;
};

class KolviView : public KolviRenderingView
{
  public:
    // Frame = the main screen's bounds, scale = the main screen's display scale.
    static std::unique_ptr<KolviView> initFromMainScreen();
    explicit KolviView(hk::Rect frame, double scale = 1.0);

    // Size in points: reports the drawable size (and takes the orientation the engine
    // settles on), the safe area and the cutouts.
    void onUpdateSurfaceSize(hk::Size size);
    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override;
    // Reports safe area and cutouts (drawable pixels, origin bottom left).
    void reportSafeAreaAndCutouts();

    void recreateRenderingSurfaceIfNeeded();
    void recreateRenderingSurface();
    void recreateGLESSurfaceIfNeeded() { recreateRenderingSurfaceIfNeeded(); }
    void recreateGLESSurface() { recreateRenderingSurface(); }
    // Whether the main display's surface differs from what the engine asks for now.
    bool renderingSurfaceNeedsRecreation() const;

    // `from` 0: `to` becomes the content orientation; otherwise it is turned by the
    // rotation between the two.
    void willRotateToOrientation(int to, int from);
    void didRotate();
    int contentOrientation() const { return m_CurOrientation; }
    bool shouldRecreateView() const { return m_ShouldRecreateView; }
    void setShouldRecreateView(bool v) { m_ShouldRecreateView = v; }
    bool viewIsRotating() const { return m_ViewIsRotating; }
    hk::Size surfaceSize() const { return m_SurfaceSize; }

    void touchesBegan(const hk::TouchSet& touches, const hk::TouchEvent& event) override;
    void touchesMoved(const hk::TouchSet& touches, const hk::TouchEvent& event) override;
    void touchesEnded(const hk::TouchSet& touches, const hk::TouchEvent& event) override;
    void touchesCancelled(const hk::TouchSet& touches, const hk::TouchEvent& event) override;

    // The hardware keyboard (KolviView+Keyboard.cpp). keyCommands: none while the on-screen
    // keyboard edits, else the table createKeyboard builds once for the process. The kit
    // calls handleCommand for every press and auto-repeat of a command's key; a key goes up
    // at the first processKeyboard (once a repaint) more than 0.5 s after its last command.
    const std::vector<hk::KeyCommand>* keyCommands() override;
    void handleKeyCommand(const hk::KeyCommand& command) override { handleCommand(command); }
    static const std::vector<hk::KeyCommand>& createKeyboard();
    static bool isValidCodeForButton(int32_t code) { return code >= 1 && code <= 127; }
    static void handleCommand(const hk::KeyCommand& command);
    static void processKeyboard();

  private:
    void initImpl(hk::Rect frame, double scale);

    int m_CurOrientation = 0;
    bool m_ShouldRecreateView = false;
    bool m_ViewIsRotating = false;
    hk::Size m_SurfaceSize;
};

// Cutouts of a device generation in portrait drawable pixels (origin bottom left):
// fills up to `capacity` rectangles (x, y, width, height) and returns the count.
int KolviCutoutsForDeviceGeneration(int generation, float (*rects)[4], int capacity);
// The content scale of the main screen's engine view.
double KolviMainScreenDisplayScale();
