/*
 * Carries application notifications and main-display events to native plug-ins, and owns the
 * loading indicator. Registration turns a listener's message mask into notification observers
 * through one routing table. An array delegate passes on what it receives to its members, testing
 * each member's own mask at that moment. The indicator is a separate part: a single object that
 * exists only between show and hide.
 */
#include "PlatformDependent/iPhonePlayer/RenderPluginDelegate.h"

#include "platform/hostkit/Log.h"
#include "platform/hostkit/Screen.h"

namespace
{
    // Ties one mask bit to the notification that carries it and the method that handles it.
    struct Route
    {
        LifeCycleMessage message;
        // Points at the name variable rather than holding the name, so the table does not copy
        // names during static initialisation; the name is read when a listener registers.
        const char* const* name;
        // Calling a virtual method through a member pointer still dispatches to the listener's
        // override.
        void (LifeCycleListener::*method)(const hk::Notification&);
    };

    // A new life-cycle message needs a row here, or registration will not observe it.
    const Route kRoutes[] = {
        {LifeCycleMessage::DidFinishLaunching, &hk::notifications::kApplicationDidFinishLaunching,
         &LifeCycleListener::didFinishLaunching},
        {LifeCycleMessage::DidBecomeActive, &hk::notifications::kApplicationDidBecomeActive,
         &LifeCycleListener::didBecomeActive},
        {LifeCycleMessage::WillResignActive, &hk::notifications::kApplicationWillResignActive,
         &LifeCycleListener::willResignActive},
        {LifeCycleMessage::DidEnterBackground, &hk::notifications::kApplicationDidEnterBackground,
         &LifeCycleListener::didEnterBackground},
        {LifeCycleMessage::WillEnterForeground, &hk::notifications::kApplicationWillEnterForeground,
         &LifeCycleListener::willEnterForeground},
        {LifeCycleMessage::WillTerminate, &hk::notifications::kApplicationWillTerminate,
         &LifeCycleListener::willTerminate},
    };

    bool Implements(uint32_t messages, LifeCycleMessage m)
    {
        // A mask of 6 (DidBecomeActive 2 and WillResignActive 4) passes for 4, since 6 & 4 is 4,
        // and fails for DidEnterBackground, since 6 & 8 is 0.
        return (messages & uint32_t(m)) != 0;
    }

    bool Implements(uint32_t messages, RenderMessage m)
    {
        return (messages & uint32_t(m)) != 0;
    }

    // Null means that no indicator is shown; show and hide both rely on this.
    std::unique_ptr<ActivityIndicator> s_Indicator;
} // namespace

void KolviRegisterLifeCycleListener(const std::shared_ptr<LifeCycleListener>& listener)
{
    if (listener == nullptr)
        return;
    // The mask is read once, here. A listener that changes its answer later does not gain or lose
    // observers.
    const uint32_t messages = listener->lifeCycleMessages();
    // The observers capture this weak pointer; a shared one would keep the listener alive for as
    // long as they exist.
    const std::weak_ptr<LifeCycleListener> weak = listener;
    for (const Route& route : kRoutes)
        if (Implements(messages, route.message))
            hk::NotificationCenter::Default().addObserver(*route.name, nullptr,
                                                          [weak, method = route.method](const hk::Notification& n)
                                                          {
                                                              // The lock holds the listener alive for the length
                                                              // of the call, even if its last owner lets go
                                                              // meanwhile.
                                                              if (std::shared_ptr<LifeCycleListener> l = weak.lock())
                                                                  ((*l).*method)(n);
                                                          });
}

void RenderPluginDelegate::mainDisplayInited(KolviDisplaySurfaceBase* surface)
{
    mainDisplaySurface = surface;
    // shared_from_this needs an existing shared_ptr owner, so the delegate must be created through
    // one; a delegate on the stack would fail here.
    KolviRegisterLifeCycleListener(shared_from_this());
}

uint32_t RenderPluginArrayDelegate::renderMessages() const
{
    // Claims all three render messages whatever the members implement; their masks are checked
    // when forwarding.
    return uint32_t(RenderMessage::BeforeMainDisplaySurfaceRecreate) |
           uint32_t(RenderMessage::AfterMainDisplaySurfaceRecreate) | uint32_t(RenderMessage::FrameResolved);
}

uint32_t RenderPluginArrayDelegate::lifeCycleMessages() const
{
    // Registered for every message but the launch, so its members hear them through it.
    return LifeCycleMessage::DidBecomeActive | LifeCycleMessage::WillResignActive |
           LifeCycleMessage::DidEnterBackground | LifeCycleMessage::WillEnterForeground |
           LifeCycleMessage::WillTerminate;
}

void RenderPluginArrayDelegate::mainDisplayInited(KolviDisplaySurfaceBase* surface)
{
    RenderPluginDelegate::mainDisplayInited(surface);
    // Null entries are allowed and skipped. A member must not call setDelegateArray from inside a
    // forwarded message, since that would replace the vector during the loop.
    for (const auto& d : m_Delegates)
        if (d != nullptr)
            d->mainDisplayInited(surface);
}

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // The members share one params object, so a later member sees the changes of an earlier one
    // and has the last word.
    for (const auto& d : m_Delegates)
        if (d != nullptr && Implements(d->renderMessages(), RenderMessage::BeforeMainDisplaySurfaceRecreate))
            d->onBeforeMainDisplaySurfaceRecreate(params);
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    for (const auto& d : m_Delegates)
        if (d != nullptr && Implements(d->renderMessages(), RenderMessage::AfterMainDisplaySurfaceRecreate))
            d->onAfterMainDisplaySurfaceRecreate();
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    for (const auto& d : m_Delegates)
        if (d != nullptr && Implements(d->renderMessages(), RenderMessage::FrameResolved))
            d->onFrameResolved();
}

// Method names both the override being defined and the call made on each member, while Message
// picks the mask bit that is tested.
#define KOLVI_FORWARD_LIFE_CYCLE(Method, Message)                                                                      \
    void RenderPluginArrayDelegate::Method(const hk::Notification& n)                                                  \
    {                                                                                                                  \
        for (const auto& d : m_Delegates)                                                                              \
            if (d != nullptr && Implements(d->lifeCycleMessages(), LifeCycleMessage::Message))                         \
                d->Method(n);                                                                                          \
    }
// There is no line for didFinishLaunching, matching lifeCycleMessages(), which leaves it out.
KOLVI_FORWARD_LIFE_CYCLE(didBecomeActive, DidBecomeActive)
KOLVI_FORWARD_LIFE_CYCLE(willResignActive, WillResignActive)
KOLVI_FORWARD_LIFE_CYCLE(didEnterBackground, DidEnterBackground)
KOLVI_FORWARD_LIFE_CYCLE(willEnterForeground, WillEnterForeground)
KOLVI_FORWARD_LIFE_CYCLE(willTerminate, WillTerminate)
#undef KOLVI_FORWARD_LIFE_CYCLE

void ActivityIndicator::show(hk::View* parent)
{
    // Stored before the layout below, which reads it to find the centre.
    m_Parent = parent;
    if (parent != nullptr)
        parent->addSubview(this);
    m_Animating = true;
    layoutSubviews();
}

void ActivityIndicator::layoutSubviews()
{
    // The centre is in the parent's coordinates, hence its bounds: a 320 by 480 parent gives (160,
    // 240). Without a parent the position is left alone.
    if (m_Parent != nullptr)
        setCenter(hk::Point{m_Parent->bounds().size.width / 2, m_Parent->bounds().size.height / 2});
}

void KolviShowActivityIndicator(hk::View* parent, int style)
{
    // While one is shown, a further request is dropped even if its style or parent differs; hide
    // first to change either.
    if (style < 0 || s_Indicator != nullptr)
        return;
    s_Indicator = std::make_unique<ActivityIndicator>(style);
    hk::Screen* screen = hk::Screen::Main();
    // Without a main screen the scale falls back to 1.0.
    s_Indicator->setContentScaleFactor(screen != nullptr ? screen->scale() : 1.0);
    s_Indicator->show(parent);
    hk::LogLine("activity indicator shown (style %d)", style);
}

void KolviHideActivityIndicator()
{
    if (s_Indicator == nullptr)
        return;
    // The view leaves its parent before reset() destroys it, so the parent is not left with a
    // pointer to a dead view.
    s_Indicator->stopAnimating();
    s_Indicator->removeFromSuperview();
    s_Indicator.reset();
    hk::LogLine("activity indicator hidden");
}

ActivityIndicator* KolviActivityIndicator()
{
    // The pointer is borrowed and dangles once the indicator is hidden, so fetch it anew rather
    // than keep it.
    return s_Indicator.get();
}
