/*
 * Exercises delegate arrays, their notification registration and the activity indicator. Recording
 * delegates append to a log owned by the test, and each test compares that log with the exact
 * order it expects. Lifecycle messages arrive through the process-wide default notification
 * center, render messages by direct calls on the array. The indicator is also shared by the whole
 * process, so its test hides it again before ending.
 */
#include "PlatformDependent/iPhonePlayer/RenderPluginDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    namespace n = hk::notifications;

    // Records the messages it implements, as "<name>:<message>".
    class Recorder : public RenderPluginDelegate
    {
      public:
        // The log is kept by reference, so it must outlive the recorder. The tests declare it
        // before any delegate for that reason.
        Recorder(std::string name, uint32_t render, uint32_t life, std::vector<std::string>& log)
            : m_Name(std::move(name)), m_Render(render), m_Life(life), m_Log(log)
        {
        }
        // The masks are set per instance while every override exists in the class. A message
        // outside the mask would therefore still be logged if the array sent it, which is how
        // wrong forwarding shows up.
        uint32_t renderMessages() const override { return m_Render; }
        uint32_t lifeCycleMessages() const override { return m_Life; }
        void mainDisplayInited(KolviDisplaySurfaceBase* surface) override
        {
            // Noted before the base call, so the entry stands ahead of anything the base class
            // sets off.
            m_Log.push_back(m_Name + ":inited");
            RenderPluginDelegate::mainDisplayInited(surface);
        }
        void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) override { Note("before"); }
        void onAfterMainDisplaySurfaceRecreate() override { Note("after"); }
        void onFrameResolved() override { Note("resolved"); }
        void didBecomeActive(const hk::Notification&) override { Note("active"); }
        void willTerminate(const hk::Notification&) override { Note("terminate"); }

      private:
        void Note(const char* what) { m_Log.push_back(m_Name + ":" + what); }
        std::string m_Name;
        uint32_t m_Render, m_Life;
        std::vector<std::string>& m_Log;
    };
} // namespace

TEST(RenderPluginDelegates, ArrayForwardsOnlyWhatEachMemberImplements)
{
    std::vector<std::string> log;
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    auto full = std::make_shared<Recorder>("full",
                                           uint32_t(RenderMessage::BeforeMainDisplaySurfaceRecreate) |
                                               uint32_t(RenderMessage::AfterMainDisplaySurfaceRecreate) |
                                               uint32_t(RenderMessage::FrameResolved),
                                           LifeCycleMessage::DidBecomeActive | LifeCycleMessage::WillTerminate, log);
    // Both masks are zero, yet an "inited" entry is expected from this member: mainDisplayInited
    // goes to members whatever their masks say.
    auto initedOnly = std::make_shared<Recorder>("inited-only", 0, 0, log);
    auto resolvedOnly = std::make_shared<Recorder>("resolved-only", uint32_t(RenderMessage::FrameResolved), 0, log);
    array->setDelegateArray({full, initedOnly, resolvedOnly});

    // The test only needs a distinct non-null address to compare, so an int stands in for the
    // surface.
    int surface = 0;
    array->mainDisplayInited(reinterpret_cast<KolviDisplaySurfaceBase*>(&surface));
    EXPECT_EQ(array->mainDisplaySurface, reinterpret_cast<KolviDisplaySurfaceBase*>(&surface));
    array->onBeforeMainDisplaySurfaceRecreate(nullptr);
    array->onAfterMainDisplaySurfaceRecreate();
    array->onFrameResolved();
    // Entries are grouped by message and, within one message, follow the order given to
    // setDelegateArray. "resolved-only" has no "before" or "after" entry because its mask holds
    // FrameResolved alone.
    EXPECT_EQ(log, (std::vector<std::string>{"full:inited", "inited-only:inited", "resolved-only:inited", "full:before",
                                             "full:after", "full:resolved", "resolved-only:resolved"}));

    // The members registered themselves for what they implement, and the array for every
    // message it forwards: "full" hears each notification twice (itself and through the array).
    log.clear();
    hk::NotificationCenter::Default().post(n::kApplicationDidBecomeActive);
    // No recorder has this message in its mask or notes it, so the expected log stays at the two
    // "active" entries.
    hk::NotificationCenter::Default().post(n::kApplicationDidEnterBackground);
    EXPECT_EQ(log, (std::vector<std::string>{"full:active", "full:active"}));
}

TEST(RenderPluginDelegates, AnEmptyArrayStillRegistersItself)
{
    std::vector<std::string> log;
    // An array that records what reaches it.
    class Noting : public RenderPluginArrayDelegate
    {
      public:
        explicit Noting(std::vector<std::string>& log) : m_Log(log) {}
        // Notes the arrival, then runs the array's own forwarding. With no members set, that adds
        // nothing to the log, so one post must give exactly one entry.
        void willTerminate(const hk::Notification& n) override
        {
            m_Log.push_back("array:terminate");
            RenderPluginArrayDelegate::willTerminate(n);
        }

      private:
        std::vector<std::string>& m_Log;
    };
    auto array = std::make_shared<Noting>(log);
    // No delegate array was set and the surface is null, and the array must still hear the
    // notification posted next.
    array->mainDisplayInited(nullptr);
    hk::NotificationCenter::Default().post(n::kApplicationWillTerminate);
    EXPECT_EQ(log, (std::vector<std::string>{"array:terminate"}));

    // A listener that is gone hears nothing and breaks nothing.
    array.reset();
    // The reset dropped the test's only reference to the array. The size stays 1, the entry from
    // the first post, which the log still holds because the test owns it.
    hk::NotificationCenter::Default().post(n::kApplicationWillTerminate);
    EXPECT_EQ(1u, log.size());
}

TEST(RenderPluginDelegates, ActivityIndicatorShowsOnceCentred)
{
    hk::View parent(hk::Rect{{0, 0}, {320, 480}});
    // A negative style must leave no indicator at all, not one with a default look.
    KolviShowActivityIndicator(&parent, -1);
    EXPECT_EQ(nullptr, KolviActivityIndicator());
    KolviShowActivityIndicator(&parent, 2);
    ActivityIndicator* shown = KolviActivityIndicator();
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(2, shown->style());
    EXPECT_TRUE(shown->animating());
    EXPECT_EQ(&parent, shown->superview());
    // Half of the 320 by 480 parent in each dimension gives 160, 240.
    EXPECT_EQ((hk::Point{160, 240}), shown->center());
    // Showing again while one is up must keep the same object and add no second subview.
    KolviShowActivityIndicator(&parent, 1);
    EXPECT_EQ(shown, KolviActivityIndicator());
    EXPECT_EQ(1u, parent.subviews().size());
    KolviHideActivityIndicator();
    EXPECT_EQ(nullptr, KolviActivityIndicator());
    EXPECT_TRUE(parent.subviews().empty());
    // A second hide, with nothing showing, must simply return.
    KolviHideActivityIndicator();
}
