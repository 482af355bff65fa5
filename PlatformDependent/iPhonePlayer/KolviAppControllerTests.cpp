// Delegate paths of the application controller that need no engine: the URL-open and
// local-notification posts, the snapshot view and the display link's timing.
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"

#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/Notifications.h"
#include "PlatformDependent/iPhonePlayer/PlayerShellServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"

#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include "Runtime/Input/TimeManager.h"

#include "platform/hostkit/Application.h"
#include "platform/hostkit/DisplayLink.h"
#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/RunLoop.h"
#include "platform/hostkit/TextInput.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"
#include "platform/hostkit/Screen.h"

#include <gtest/gtest.h>

#include <memory>

namespace app_controller_tests
{
    // Fixture that gives each test its own controller with an application around it. No run loop
    // is started here, so tests call the delegate methods directly or through m_App. The target
    // frame rate and the screens outlive a test, so TearDown puts the rate back and removes the
    // screens.
    class AppControllerTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The controller comes first because the application is handed its raw pointer as
            // delegate and doesn't own it.
            m_Controller = std::make_unique<KolviAppController>();
            m_App = std::make_unique<hk::Application>(hk::ApplicationConfig(), m_Controller.get());
            m_SavedRate = GetTargetFrameRate();
        }
        void TearDown() override
        {
            // The link goes before the rate is restored: while it exists, a rate change can reach
            // the controller, and once it is gone SetTargetFrameRate only changes the stored
            // value.
            m_Controller->destroyDisplayLink();
            SetTargetFrameRate(m_SavedRate);
            // The application holds a raw pointer to the controller, so it is destroyed while its
            // delegate is still alive.
            m_App.reset();
            m_Controller.reset();
            hk::Screen::RemoveAll();
        }
        std::unique_ptr<KolviAppController> m_Controller;
        std::unique_ptr<hk::Application> m_App;
        int m_SavedRate = -1;
    };

    // Plug-ins observe by the constants or by the plain names; the posts above are observed by
    // name, so each constant must hold exactly its own name.
    TEST(AppControllerNotificationNames, EachConstantHoldsItsOwnName)
    {
        // Each pair sets the constant beside its spelled-out name. EXPECT_STREQ compares the
        // characters, not the pointers, so a constant holding another one's text fails here.
        const struct
        {
            const char* constant;
            const char* name;
        } cases[] = {
            {kKolviWillFinishLaunchingWithOptions, "kKolviWillFinishLaunchingWithOptions"},
            {kKolviDidReceiveLocalNotification, "kKolviDidReceiveLocalNotification"},
            {kKolviOnOpenURL, "kKolviOnOpenURL"},
            {kKolviHandleEventsForBackgroundURLSession, "kKolviHandleEventsForBackgroundURLSession"},
        };
        for (const auto& c : cases)
            EXPECT_STREQ(c.name, c.constant);
    }

    // Posts twice through one observer. The first call has a URL and a source application but no
    // annotation, so two entries arrive and the third is absent rather than null. The second has
    // an empty URL and null options, and must still post and return true, with no entries at all.
    TEST_F(AppControllerTest, OpenURLPostsOnlyTheEntriesThatArePresent)
    {
        hk::Value info;
        int posts = 0;
        // The observer is declared after info and posts, which its lambda captures by reference,
        // so it is removed before they go out of scope.
        hk::ScopedObserver observer("kKolviOnOpenURL", m_Controller.get(),
                                    [&](const hk::Notification& n)
                                    {
                                        info = n.userInfo;
                                        ++posts;
                                    });
        hk::Value::DictionaryType options;
        options["sourceApplication"] = hk::Value::String("com.example.mail");
        EXPECT_TRUE(m_Controller->openURL(*m_App, "kolvi://open?x=1", hk::Value::Dictionary(options)));
        ASSERT_EQ(posts, 1);
        ASSERT_NE(info.find("url"), nullptr);
        EXPECT_EQ(info.find("url")->asString(), "kolvi://open?x=1");
        ASSERT_NE(info.find("sourceApplication"), nullptr);
        EXPECT_EQ(info.find("sourceApplication")->asString(), "com.example.mail");
        EXPECT_EQ(info.find("annotation"), nullptr);

        // The callback replaces info on each post, so the empty dictionary checked below belongs
        // to this call and not to the first one.
        EXPECT_TRUE(m_Controller->openURL(*m_App, "", hk::Value()));
        EXPECT_EQ(posts, 2);
        EXPECT_TRUE(info.dictionary().empty());
    }

    // Observers of the post see the engine's list as it was before this notification.
    TEST_F(AppControllerTest, LocalNotificationIsPostedBeforeTheEngineRecordsIt)
    {
        hk::Value::DictionaryType fields;
        fields["alertBody"] = hk::Value::String("tea is ready");
        const hk::Value notification = hk::Value::Dictionary(fields);
        // The engine's list is reached through a free function and may already hold entries from
        // other tests, so the checks compare with this starting count instead of with 0 and 1.
        const size_t before = iphone::GetReceivedLocalNotificationCount();
        size_t seenAtPost = 0;
        hk::Value posted;
        {
            hk::ScopedObserver observer("kKolviDidReceiveLocalNotification", m_Controller.get(),
                                        [&](const hk::Notification& n)
                                        {
                                            // Sampled inside the callback, the only moment that
                                            // shows the order: reading before here and before + 1
                                            // after the call proves that the post came first.
                                            seenAtPost = iphone::GetReceivedLocalNotificationCount();
                                            posted = n.userInfo;
                                        });
            m_Controller->didReceiveLocalNotification(*m_App, notification);
        }
        EXPECT_EQ(posted, notification);
        EXPECT_EQ(seenAtPost, before);
        EXPECT_EQ(iphone::GetReceivedLocalNotificationCount(), before + 1);
    }

    // Replaces the snapshot factory with one that returns a plain view and counts its calls, so a
    // test can tell a reused snapshot from a second one.
    class SnapshotController : public KolviAppController
    {
      public:
        std::unique_ptr<hk::View> createSnapshotView() override
        {
            ++made;
            return std::make_unique<hk::View>();
        }
        int made = 0;
    };

    // The snapshot hides the game while inactive; taking it away on the next turn gives the
    // keyboard's input view back its place, so typing goes on where it stopped.
    TEST(AppControllerSnapshot, RemovingTheSnapshotMakesTheKeyboardFirstResponderAgain)
    {
        // The keyboard delegate is a shared instance. Destroying it first drops whatever an
        // earlier test left, and the call at the end keeps this one from leaking into later tests.
        KeyboardDelegate::DestroyInstance();
        KeyboardDelegate::Initialize();
        SnapshotController controller;
        hk::Application app(hk::ApplicationConfig(), &controller);
        controller.showSnapshotView();
        // A second request while a snapshot is showing must keep the existing view, hence made
        // stays at 1.
        controller.showSnapshotView();
        EXPECT_EQ(controller.made, 1);
        ASSERT_NE(controller.snapshotView(), nullptr);

        hk::TextInputView& input = KeyboardDelegate::Instance()->inputView();
        // Gives up first responder by hand, so that the true expected at the end can only come
        // from the snapshot's removal.
        input.resignFirstResponder();
        ASSERT_FALSE(input.isFirstResponder());
        // Removal is deferred: the view is still there right after the call and goes away during
        // the next run loop turn, which the test drives itself.
        controller.removeSnapshotView(app);
        EXPECT_NE(controller.snapshotView(), nullptr);
        app.runLoop().runTurn();
        EXPECT_EQ(controller.snapshotView(), nullptr);
        EXPECT_TRUE(input.isFirstResponder());
        input.resignFirstResponder();
        KeyboardDelegate::DestroyInstance();
    }

    // Goes through the application instead of calling the controller, so the forwarding to the
    // delegate is covered too. The post's only entry maps the session identifier to the completion
    // handler. The counter must stay 0 until the test calls that handler, since deciding when the
    // events are finished is left to the observer.
    TEST_F(AppControllerTest, BackgroundSessionEventsPostTheHandlerWithoutCallingIt)
    {
        hk::Value info;
        int posts = 0;
        int calls = 0;
        {
            hk::ScopedObserver observer("kKolviHandleEventsForBackgroundURLSession", m_Controller.get(),
                                        [&](const hk::Notification& n)
                                        {
                                            info = n.userInfo;
                                            ++posts;
                                        });
            m_App->handleEventsForBackgroundURLSession("com.example.transfers", [&] { ++calls; });
        }
        ASSERT_EQ(posts, 1);
        EXPECT_EQ(calls, 0);
        ASSERT_EQ(info.dictionary().size(), 1u);
        const hk::Value* handler = info.find("com.example.transfers");
        ASSERT_NE(handler, nullptr);
        ASSERT_TRUE(handler->isCallable());
        // The observer's copy still reaches the system's handler after the post is over.
        EXPECT_TRUE(handler->call());
        EXPECT_EQ(calls, 1);
    }

    // Follows one link through three targets: -1 gives 30 frames per second, a target above the
    // screen's maximum is cut to that maximum, and a target set after the link is destroyed must
    // not bring it back.
    TEST_F(AppControllerTest, DisplayLinkFollowsScriptTargetFrameRate)
    {
        // Scripts reach the controller through the shell's services.
        ScopedService<ShellServices> shell(&iphone::GetPlayerShellServices());
        SetTargetFrameRate(-1);
        m_Controller->createDisplayLink();
        hk::DisplayLink* link = m_Controller->kolviDisplayLink();
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->preferredFramesPerSecond(), 30);
        EXPECT_FALSE(m_Controller->processesTouchEvents());

        // Taken from the screen so that the test holds on any display: with a maximum of 60 it
        // asks for 120 and expects 60.
        int maxFps = hk::Screen::Main()->maximumFramesPerSecond();
        SetTargetFrameRate(maxFps * 2);
        EXPECT_EQ(link->preferredFramesPerSecond(), maxFps);
        // Touch processing was off at 30. At the higher rate it depends on the machine, on with
        // two or more processors and off with one, so the expectation is computed.
        EXPECT_EQ(m_Controller->processesTouchEvents(), KolviGetCPUCount() > 1);

        // Once the link is gone scripts no longer reach the controller.
        m_Controller->destroyDisplayLink();
        SetTargetFrameRate(20);
        EXPECT_EQ(m_Controller->kolviDisplayLink(), nullptr);
    }

    // The nested notification makes the comparison cover a dictionary inside a dictionary: the
    // post must carry the launch options whole, not a selection of them.
    TEST_F(AppControllerTest, WillFinishLaunchingPostsTheLaunchOptions)
    {
        hk::Value::DictionaryType notification;
        notification["alertBody"] = hk::Value::String("ready");
        hk::Value::DictionaryType entries;
        entries["UIApplicationLaunchOptionsLocalNotificationKey"] = hk::Value::Dictionary(notification);
        const hk::Value options = hk::Value::Dictionary(entries);
        hk::Value posted;
        {
            hk::ScopedObserver observer("kKolviWillFinishLaunchingWithOptions", m_Controller.get(),
                                        [&](const hk::Notification& n) { posted = n.userInfo; });
            EXPECT_TRUE(m_Controller->willFinishLaunching(*m_App, options));
        }
        EXPECT_EQ(posted, options);
    }

    // The controller keeps its own window whatever the setter is given. Here the argument is a
    // local that dies with the test body, before TearDown destroys the controller, so a stored
    // pointer would be left dangling.
    TEST_F(AppControllerTest, AWindowHandedInIsIgnored)
    {
        hk::Window other(hk::Rect{{0, 0}, {10, 10}});
        hk::Window* before = m_Controller->window();
        m_Controller->setWindow(&other);
        EXPECT_EQ(m_Controller->window(), before);
    }
} // namespace app_controller_tests
