/*
 * Checks GameCenterPlatform's static methods against an engine made of plain functions registered
 * as its internal calls. The fakes read and write one global record: a test sets the sign-in state
 * there, calls the platform, then reads back what reached the engine. Answers the engine would
 * give later are played by the tests, which call the platform's callback wrappers themselves. The
 * platform keeps its user, pending callback and friend list in statics, so SetUp resets these and
 * the record before each test. It also installs a counting log handler, through which tests see
 * refused calls.
 */
#include "KolviEngine/Debug.h"
#include "KolviEngine/ILogHandler.h"
#include "KolviEngine/Logger.h"
#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "KolviEngine/Texture.h"
#include "xk/embed/xenkap.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameCenterPlatformTest
{
    using xk::Ref;

    // Counts the messages the platform logs.
    class GcCountingLogHandler : public System::Object, public KolviEngine::ILogHandler
    {
        XK_CLASS(GcCountingLogHandler, System::Object)
      public:
        int32_t messages = 0;
        void LogFormatted(KolviEngine::LogType, Ref<KolviEngine::Object>, Ref<System::String>,
                          Ref<xk::Array<Ref<System::Object>>>) override
        {
            ++messages;
        }
        // Not counted: the tests compare messages with exact numbers, and a logged exception would
        // not move them.
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override {}
    };
} // namespace GameCenterPlatformTest

// clang-format off
XK_BEGIN_CLASS(GameCenterPlatformTest::GcCountingLogHandler, "GameCenterPlatformTests.dll", "", "GcCountingLogHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_FIELD(messages, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace game_center_platform_tests
{
    using namespace GameCenterPlatformTest;
    using namespace KolviEngine::SocialPlatforms;
    using GameCenter::GameCenterPlatform;
    using GameCenter::GcScoreData;
    using GameCenter::GcUserProfileData;
    using xk::Ref;

    // The engine side as the tests play it.
    struct FakeEngine
    {
        // Drives three fakes at once (the flag, the user name and the user ID), so they cannot
        // disagree about who is signed in.
        int32_t authenticated = 0;
        int32_t loadsAchievements = 0;
        // Describes the latest score load and is false before the first one, so read it together
        // with scoreLoads.
        bool filterWasNull = false;
        int32_t scoreLoads = 0;
        int32_t signIns = 0;
    };
    FakeEngine g_Engine;

    void FakeAuthenticate()
    {
        ++g_Engine.signIns;
    }
    int32_t FakeGetAuthenticated()
    {
        return g_Engine.authenticated;
    }
    void* FakeUserName()
    {
        return xk::NewStringUtf8(g_Engine.authenticated ? "Kolvi Tester" : "").raw();
    }
    void* FakeUserID()
    {
        return xk::NewStringUtf8(g_Engine.authenticated ? "G:1000" : "").raw();
    }
    int32_t FakeUnderage()
    {
        return 0;
    }
    void* FakeUserImage()
    {
        return nullptr;
    }
    void FakeLoadAchievements(void*)
    {
        // Only counts the request. No answer follows, so a callback handed over while signed in is
        // not run by this fake.
        ++g_Engine.loadsAchievements;
    }
    void* FakeLeaderboardLoadScores(void*, void*, int32_t, int32_t, void* userIDs, int32_t, int32_t, void*)
    {
        ++g_Engine.scoreLoads;
        // Overwritten by each load, which lets one test check a load without a filter and then one
        // with it.
        g_Engine.filterWasNull = userIDs == nullptr;
        // A null handle is enough, since FakeLeaderboardLoading ignores the one it is given.
        return nullptr;
    }
    int32_t FakeLeaderboardLoading(void*)
    {
        return 0;
    }

    std::string Text(const Ref<System::String>& s)
    {
        // Null gets a text of its own, so a comparison can tell it from an empty string and a
        // failure shows which it was.
        return s.raw() != nullptr ? xk::Utf8Of(s) : "<null>";
    }

    // An object without its managed constructor (a texture's needs the engine).
    template <class T> Ref<T> Bare()
    {
        // The last cast goes down from System::Object, so the compiler can account for where that
        // base lies within T. A cast straight from an untyped pointer would not.
        return Ref<T>(static_cast<T*>(static_cast<System::Object*>(xk::AllocObject(xk::ClassOf<T>()))));
    }

    // The local user as the platform makes it, less its placeholder picture.
    Ref<LocalUser> FreshLocalUser()
    {
        // No managed constructor has run on this object, so the name, the ID and the friend list
        // are put in by hand.
        Ref<LocalUser> user = Bare<LocalUser>();
        user->SetUserName(xk::NewStringUtf8(kPlaceholderUserName));
        // The platform's getter refreshes the user while it still has this ID.
        // TheLocalUserIsFilledOnceSignedIn depends on that.
        user->SetUserID(xk::NewStringUtf8(kPlaceholderID));
        user->SetFriends(xk::Array<Ref<IUserProfile>>::New(0));
        return user;
    }

    class GameCenterPlatformApi : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Comes first, because the managed objects made below need the runtime.
            xk::test::EnsureRuntime();
            // The initialiser of a function-level static runs once per process, so the calls are
            // registered a single time however many tests use the fixture.
            static const bool s_Registered = []
            {
                // Calls are registered under their full managed name, Namespace.Class::Method. The
                // casts to const void* drop the signatures, so the compiler cannot tell when a
                // fake's parameters no longer match its call.
                const std::string p = "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::";
                xk::AddInternalCall((p + "Authenticate").c_str(), (const void*)&FakeAuthenticate);
                xk::AddInternalCall((p + "GetAuthenticated").c_str(), (const void*)&FakeGetAuthenticated);
                xk::AddInternalCall((p + "Internal_UserName").c_str(), (const void*)&FakeUserName);
                xk::AddInternalCall((p + "Internal_UserID").c_str(), (const void*)&FakeUserID);
                xk::AddInternalCall((p + "GetIsUnderage").c_str(), (const void*)&FakeUnderage);
                xk::AddInternalCall((p + "GetUserImage").c_str(), (const void*)&FakeUserImage);
                xk::AddInternalCall((p + "InternalLoadAchievements").c_str(), (const void*)&FakeLoadAchievements);
                xk::AddInternalCall("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores",
                                    (const void*)&FakeLeaderboardLoadScores);
                xk::AddInternalCall("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading",
                                    (const void*)&FakeLeaderboardLoading);
                return true;
            }();
            (void)s_Registered;
            // Signs the player out and zeroes the counters, which is why tests can expect exact
            // numbers.
            g_Engine = FakeEngine();
            GameCenterPlatform::m_LocalUser = FreshLocalUser();
            GameCenterPlatform::s_AuthenticateCallback = nullptr;
            GameCenterPlatform::s_friends = nullptr;
            m_Log = xk::New<GcCountingLogHandler>();
            // The logger is cleared and then asked for again, so the counting handler goes onto
            // the logger that get_logger provides after the reset.
            KolviEngine::Debug::s_Logger = nullptr;
            xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())
                ->set_handler(Ref<KolviEngine::ILogHandler>(m_Log.get()));
        }
        // Lets go of the logger that holds this test's handler, so later tests do not log into it.
        void TearDown() override { KolviEngine::Debug::s_Logger = nullptr; }

        void SignIn()
        {
            // Set before the refresh, so the fakes already answer as signed in when the platform
            // asks them for the user.
            g_Engine.authenticated = 1;
            GameCenterPlatform::PopulateLocalUser();
        }

        Ref<GcCountingLogHandler> m_Log;
    };

    // While signed out, a request is answered by the platform itself, with an empty array and one
    // message. The same request after sign-in goes through to the engine.
    TEST_F(GameCenterPlatformApi, RequestsBeforeSignInAnswerEmptyAndLogOnce)
    {
        // Both the starting value and a null list give -1, so a length of 0 can only come from a
        // real, empty array.
        int32_t calls = 0, length = -1;
        GameCenterPlatform::LoadAchievements(xk::MakeDelegate<GameCenterPlatform::AchievementsCallback>(
            [&](Ref<xk::Array<Ref<IAchievement>>> list)
            {
                ++calls;
                length = list.raw() ? list->get_Length() : -1;
            }));
        // Already 1 here: the answer arrives during LoadAchievements, not at some later point.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(m_Log->messages, 1);
        EXPECT_EQ(g_Engine.loadsAchievements, 0);

        SignIn();
        GameCenterPlatform::LoadAchievements(
            xk::MakeDelegate<GameCenterPlatform::AchievementsCallback>([](Ref<xk::Array<Ref<IAchievement>>>) {}));
        EXPECT_EQ(g_Engine.loadsAchievements, 1);
    }

    // Authenticate starts the sign-in and keeps the callback. The test then plays the engine's
    // answer through the wrapper, with 0 for failure.
    TEST_F(GameCenterPlatformApi, AFailedSignInRefreshesTheUserAndAnswersThePendingCallbackOnce)
    {
        int32_t calls = 0;
        bool ok = true;
        std::string error;
        GameCenterPlatform::Authenticate(GameCenterPlatform::get_localUser(),
                                         xk::MakeDelegate<GameCenterPlatform::AuthenticateCallback>(
                                             [&](bool result, Ref<System::String> text)
                                             {
                                                 ++calls;
                                                 ok = result;
                                                 error = Text(text);
                                             }));
        EXPECT_EQ(g_Engine.signIns, 1);
        GameCenterPlatform::AuthenticateCallbackWrapper(0, xk::NewStringUtf8("The player cancelled"));
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "The player cancelled");
        EXPECT_FALSE(GameCenterPlatform::get_localUser()->get_authenticated());
        // A second answer, this time a success without a text, finds no pending callback because
        // the first one used it up. The count stays at 1.
        GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
        EXPECT_EQ(calls, 1);
    }

    TEST_F(GameCenterPlatformApi, TheLocalUserIsFilledOnceSignedIn)
    {
        Ref<ILocalUser> user = GameCenterPlatform::get_localUser();
        EXPECT_EQ(Text(user->get_id()), "0");
        EXPECT_EQ(Text(user->get_userName()), "Uninitialized");
        g_Engine.authenticated = 1;
        // Still the placeholder ID: the getter refreshes it.
        EXPECT_EQ(GameCenterPlatform::get_localUser().raw(), user.raw());
        // Read through the reference taken before sign-in: the getter filled that same object, so
        // callers holding it see the new values.
        EXPECT_EQ(Text(user->get_id()), "G:1000");
        EXPECT_EQ(Text(user->get_userName()), "Kolvi Tester");
        EXPECT_TRUE(user->get_authenticated());
    }

    // Follows the order in which a friend list is built: ClearFriends sizes the array, SetFriends
    // fills a slot, SetFriendImage adds its picture, and the callback wrapper finally gives the
    // array to the local user.
    TEST_F(GameCenterPlatformApi, FriendListsAreSizedFirstThenFilledByIndex)
    {
        SignIn();
        GameCenterPlatform::ClearFriends(2);
        Ref<xk::Array<Ref<IUserProfile>>> first = GameCenterPlatform::s_friends;
        GcUserProfileData ada{xk::NewStringUtf8("Ada"), xk::NewStringUtf8("G:1001"), 1, nullptr};
        GameCenterPlatform::SetFriends(ada, 0);
        // The same length keeps the array and its entries.
        GameCenterPlatform::ClearFriends(2);
        EXPECT_EQ(GameCenterPlatform::s_friends.raw(), first.raw());
        // An ASSERT, because the lines after it go through this entry and must not run if it is
        // null.
        ASSERT_TRUE((*first)[0].raw());
        EXPECT_EQ(Text((*first)[0]->get_userName()), "Ada");
        EXPECT_TRUE((*first)[0]->get_isFriend());
        EXPECT_EQ((*first)[0]->get_state(), UserState::Offline);

        const int32_t before = m_Log->messages;
        Ref<KolviEngine::Texture2D> picture = Bare<KolviEngine::Texture2D>();
        GameCenterPlatform::SetFriendImage(picture, -1);
        GameCenterPlatform::SetFriends(ada, 5);
        // The indices -1 and 5 both lie outside the array of two. The two calls log three messages
        // between them, and neither raises.
        EXPECT_EQ(m_Log->messages, before + 3);
        GameCenterPlatform::SetFriendImage(picture, 0);
        EXPECT_EQ((*first)[0]->get_image().raw(), picture.raw());
        // Sizing the array creates no profiles: a slot stays null until SetFriends fills it.
        EXPECT_FALSE((*first)[1].raw());

        bool answered = false;
        // The 1 stands for success and reaches the callback as true. The wrapper also hands the
        // array in s_friends to the local user, the very same object and not a copy.
        GameCenterPlatform::TriggerFriendsCallbackWrapper(
            xk::MakeDelegate<System::Action1<bool>>([&](bool ok) { answered = ok; }).get(), 1);
        EXPECT_TRUE(answered);
        EXPECT_EQ(GameCenterPlatform::get_localUser()->get_friends().raw(), first.raw());
    }

    // The value is high * 4294967296 + low. For high -1 and low 0xFFFFFFFF that is -4294967296 +
    // 4294967295 = -1.
    TEST_F(GameCenterPlatformApi, ScoreRecordsConvertTheirTwoHalvesAndDate)
    {
        struct
        {
            // Unsigned on purpose of the sum: if 0xFFFFFFFF were sign-extended, the first case
            // would give -1 instead of 4294967295.
            uint32_t low;
            int32_t high;
            int64_t value;
        } cases[] = {
            {0xFFFFFFFFu, 0, 4294967295LL},
            {0, 1, 4294967296LL},
            {0xFFFFFFFFu, -1, -1},
            {1234, 0, 1234},
        };
        for (const auto& c : cases)
        {
            GcScoreData data{};
            data.m_ValueLow = c.low;
            data.m_ValueHigh = c.high;
            // One day after the Unix epoch, in seconds. The check turns the score's date back into
            // seconds and expects the same number.
            data.m_Date = 86400;
            EXPECT_EQ(data.ToScore()->get_value(), c.value) << c.low << " " << c.high;
            EXPECT_EQ(UnixSecondsOf(data.ToScore()->get_date()), 86400);
        }
    }

    TEST_F(GameCenterPlatformApi, ScoreLoaderAnswersOnlyAGivenCallback)
    {
        // There is nothing to compare here: the call passes if a null callback raises nothing,
        // even with a record to convert.
        GameCenterPlatform::ScoreLoaderCallbackWrapper(nullptr, xk::Array<GcScoreData>::New(1));
        int32_t length = -1;
        GameCenterPlatform::ScoreLoaderCallbackWrapper(
            xk::MakeDelegate<GameCenterPlatform::ScoresCallback>([&](Ref<xk::Array<Ref<IScore>>> scores)
                                                                 { length = scores->get_Length(); })
                .get(),
            xk::Array<GcScoreData>::New(0));
        // An empty record array becomes an empty score array, not null. The -1 set above would
        // remain if the callback had not run.
        EXPECT_EQ(length, 0);
    }

    TEST_F(GameCenterPlatformApi, ALeaderboardWithAnEmptyFilterLoadsForEveryPlayer)
    {
        SignIn();
        Ref<ILeaderboard> board = GameCenterPlatform::CreateLeaderboard();
        EXPECT_EQ(Text(xk::As<Leaderboard>(board)->ToString()), "Invalid - Invalid - False - 1,10 - 0 - 0 - 0 - 2 - 0");
        board->LoadScores(xk::MakeDelegate<System::Action1<bool>>([](bool) {}));
        EXPECT_EQ(g_Engine.scoreLoads, 1);
        // No filter has been set on this board, and the engine gets null, not an array of length
        // zero.
        EXPECT_TRUE(g_Engine.filterWasNull);
        auto ids = xk::Array<Ref<System::String>>::New(1);
        (*ids)[0] = xk::NewStringUtf8("G:1001");
        // With one ID in the filter, the next load passes an array to the engine.
        board->SetUserFilter(ids);
        board->LoadScores(xk::MakeDelegate<System::Action1<bool>>([](bool) {}));
        EXPECT_FALSE(g_Engine.filterWasNull);
        EXPECT_FALSE(board->get_loading());
    }

    // Fixes the text forms as they stand: the fields are joined by " - ", so a changed order or
    // number format fails here.
    TEST_F(GameCenterPlatformApi, TextFormsListTheirFieldsInOrder)
    {
        Ref<UserProfile> profile = FreshLocalUser();
        EXPECT_EQ(Text(profile->ToString()), "0 - Uninitialized - False - 3");
        Ref<Achievement> achievement =
            xk::New<Achievement>(xk::NewStringUtf8("first.drawing"), 50.0, false, true, DateFromUnixSeconds(0));
        // The double 50.0 prints without decimals, and Unix second 0 prints as the start of 1970.
        EXPECT_EQ(Text(achievement->ToString()), "first.drawing - 50 - False - True - 1970-01-01 00:00:00");
        // Without arguments the ID is "unknown" and the date prints as DateTime's zero value, the
        // first day of year 1.
        EXPECT_EQ(Text(xk::New<Achievement>()->ToString()), "unknown - 0 - False - False - 0001-01-01 00:00:00");
        Ref<Score> score = xk::New<Score>(xk::NewStringUtf8("board.main"), int64_t(7));
        // A score built from a board and a value alone has no rank yet, shown as -1, and carries
        // the player ID "0".
        EXPECT_EQ(score->get_rank(), -1);
        EXPECT_EQ(Text(score->get_userID()), "0");
    }
} // namespace game_center_platform_tests
