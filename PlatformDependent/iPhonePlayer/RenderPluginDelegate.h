#pragma once
// Native plug-ins follow the main display's rendering and the application's life cycle
// without subclassing the application controller:
//   - a LifeCycleListener says which of the six life-cycle messages it implements
//     (lifeCycleMessages()); KolviRegisterLifeCycleListener observes the matching
//     application notifications for exactly those, for as long as the listener lives;
//   - a RenderPluginDelegate, set on the application controller (renderDelegate), hears the
//     main display's rendering; its mainDisplayInited keeps the surface and registers the
//     delegate itself for the life cycle;
//   - a RenderPluginArrayDelegate forwards every message, in array order, to the members that
//     implement it (renderMessages() and lifeCycleMessages() of each member).
// The loading activity indicator shows over the splash screen while the engine starts (the
// Info key "Kolvi_LoadingActivityIndicatorStyle", none when absent or negative).
// Thread: all messages arrive on the main thread.

#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/View.h"

#include <cstdint>
#include <memory>
#include <vector>

struct KolviDisplaySurfaceBase;
struct RenderingSurfaceParams;

// Bits of lifeCycleMessages().
enum class LifeCycleMessage : uint32_t
{
    DidFinishLaunching = 1,
    DidBecomeActive = 2,
    WillResignActive = 4,
    DidEnterBackground = 8,
    WillEnterForeground = 16,
    WillTerminate = 32,
};

// Bits of renderMessages() beyond mainDisplayInited, which every delegate implements.
enum class RenderMessage : uint32_t
{
    BeforeMainDisplaySurfaceRecreate = 1,
    AfterMainDisplaySurfaceRecreate = 2,
    FrameResolved = 4,
};

constexpr uint32_t operator|(LifeCycleMessage a, LifeCycleMessage b)
{
    return uint32_t(a) | uint32_t(b);
}
constexpr uint32_t operator|(uint32_t a, LifeCycleMessage b)
{
    return a | uint32_t(b);
}

class LifeCycleListener
{
  public:
    virtual ~LifeCycleListener() = default;
    // The messages this listener implements (none by default).
    virtual uint32_t lifeCycleMessages() const { return 0; }
    virtual void didFinishLaunching(const hk::Notification&) {}
    virtual void didBecomeActive(const hk::Notification&) {}
    virtual void willResignActive(const hk::Notification&) {}
    virtual void didEnterBackground(const hk::Notification&) {}
    virtual void willEnterForeground(const hk::Notification&) {}
    virtual void willTerminate(const hk::Notification&) {}
};

// Observes the notifications of the messages `listener` implements, from any sender. The
// observers stay (they hold the listener weakly: a listener that is gone hears nothing).
void KolviRegisterLifeCycleListener(const std::shared_ptr<LifeCycleListener>& listener);

class RenderPluginDelegate : public LifeCycleListener, public std::enable_shared_from_this<RenderPluginDelegate>
{
  public:
    virtual uint32_t renderMessages() const { return 0; }
    // The graphics device is ready; `surface` is the main display's (kept, not owned). The
    // base keeps it and registers this delegate for the life cycle.
    virtual void mainDisplayInited(KolviDisplaySurfaceBase* surface);
    // Around every recreation of the main display's surface; the delegate may change the
    // parameters about to be used.
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    // After each display's frame has been resolved from its multisampled or off-screen
    // target, before it is copied to the screen and presented.
    virtual void onFrameResolved() {}

    KolviDisplaySurfaceBase* mainDisplaySurface = nullptr;
};

class RenderPluginArrayDelegate : public RenderPluginDelegate
{
  public:
    uint32_t renderMessages() const override;
    uint32_t lifeCycleMessages() const override;
    void mainDisplayInited(KolviDisplaySurfaceBase* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;
    void didBecomeActive(const hk::Notification& n) override;
    void willResignActive(const hk::Notification& n) override;
    void didEnterBackground(const hk::Notification& n) override;
    void willEnterForeground(const hk::Notification& n) override;
    void willTerminate(const hk::Notification& n) override;

    const std::vector<std::shared_ptr<RenderPluginDelegate>>& delegateArray() const { return m_Delegates; }
    void setDelegateArray(std::vector<std::shared_ptr<RenderPluginDelegate>> delegates)
    {
        m_Delegates = std::move(delegates);
    }

  private:
    std::vector<std::shared_ptr<RenderPluginDelegate>> m_Delegates;
};

// The spinning indicator: a host view centred in its parent while shown.
class ActivityIndicator : public hk::View
{
  public:
    explicit ActivityIndicator(int style) : m_Style(style) {}
    void show(hk::View* parent);
    void layoutSubviews() override;
    int style() const { return m_Style; }
    bool animating() const { return m_Animating; }
    void stopAnimating() { m_Animating = false; }

  private:
    hk::View* m_Parent = nullptr;
    int m_Style = 0;
    bool m_Animating = false;
};

// Shows an indicator of `style` in `parent` when style >= 0 and none is shown.
void KolviShowActivityIndicator(hk::View* parent, int style);
void KolviHideActivityIndicator();
// The indicator shown, or null.
ActivityIndicator* KolviActivityIndicator();
