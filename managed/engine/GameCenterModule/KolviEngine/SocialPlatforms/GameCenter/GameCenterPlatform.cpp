/*
 * Connects the social API to the platform's native game services. A request that loads or reports
 * data first checks that the local player is signed in, then hands its callback to a native call
 * as a plain object. The engine answers later through the entry points at the end, which cast the
 * callback back to its type and invoke it. Friends, users and achievement descriptions arrive
 * piecewise into static lists: a Clear call sizes the list, Set calls fill its slots, and a
 * Trigger call delivers it. Sign-in and achievement reset keep their callbacks in statics instead,
 * because their native calls take no argument.
 */
#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/SocialPlatforms/SocialText.h"
#include "KolviEngine/Texture.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/utf8.h"

using Self = KolviEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::SocialPlatforms::GameCenter::GcUserProfileData, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcUserProfileData", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(userName, xk::FA_Public)
    XK_FIELD(userID, xk::FA_Public)
    XK_FIELD(isFriend, xk::FA_Public)
    XK_FIELD(image, xk::FA_Public)
    XK_METHOD(ToUserProfile, xk::MA_Public)
    XK_METHOD(AddToArray, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SocialPlatforms::GameCenter::GcScoreData, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcScoreData", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Category, xk::FA_Public)
    XK_FIELD(m_ValueLow, xk::FA_Public)
    XK_FIELD(m_ValueHigh, xk::FA_Public)
    XK_FIELD(m_Date, xk::FA_Public)
    XK_FIELD(m_FormattedValue, xk::FA_Public)
    XK_FIELD(m_PlayerID, xk::FA_Public)
    XK_FIELD(m_Rank, xk::FA_Public)
    XK_METHOD(ToScore, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Identifier, xk::FA_Public)
    XK_FIELD(m_Title, xk::FA_Public)
    XK_FIELD(m_Image, xk::FA_Public)
    XK_FIELD(m_AchievedDescription, xk::FA_Public)
    XK_FIELD(m_UnachievedDescription, xk::FA_Public)
    XK_FIELD(m_Hidden, xk::FA_Public)
    XK_FIELD(m_Points, xk::FA_Public)
    XK_METHOD(ToAchievementDescription, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SocialPlatforms::GameCenter::GcAchievementData, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcAchievementData", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Identifier, xk::FA_Public)
    XK_FIELD(m_PercentCompleted, xk::FA_Public)
    XK_FIELD(m_Completed, xk::FA_Public)
    XK_FIELD(m_Hidden, xk::FA_Public)
    XK_FIELD(m_LastReportedDate, xk::FA_Public)
    XK_METHOD(ToAchievement, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::GameCenter::GcLeaderboard, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcLeaderboard", xk::TA_NotPublic)
    XK_FIELD(m_InternalLeaderboard, xk::FA_Private)
    XK_FIELD(m_GenericLeaderboard, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<KolviEngine::SocialPlatforms::Leaderboard>))
    XK_FINALIZER()
    XK_METHOD(Contains, xk::MA_Assembly)
    XK_METHOD(Internal_LoadScores, xk::MA_Assembly)
    XK_METHOD(Loading, xk::MA_Assembly)
    XK_METHOD(Dispose, xk::MA_Public)
    XK_METHOD(SetScores, xk::MA_Assembly)
    XK_METHOD(SetLocalScore, xk::MA_Assembly)
    XK_METHOD(SetMaxRange, xk::MA_Assembly)
    XK_METHOD(SetTitle, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GcLeaderboard_LoadScores, "KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores(System.Object,System.String,System.Int32,System.Int32,System.String[],System.Int32,System.Int32,System.Object)", void*(Ref<System::Object>, Ref<System::String>, int32_t, int32_t, Ref<xk::Array<Ref<System::String>>>, int32_t, int32_t, Ref<System::Object>))
    XK_INTERNAL_CALL(GcLeaderboard_Loading, "KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading(System.IntPtr)", int32_t(void*))
    XK_INTERNAL_CALL(GcLeaderboard_Dispose, "KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose(System.IntPtr)", void(void*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::GameCenter::GameCenterPlatform, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", xk::TA_Public)
    XK_STATIC_FIELD(s_AuthenticateCallback, xk::FA_Private)
    XK_STATIC_FIELD(s_adCache, xk::FA_Private)
    XK_STATIC_FIELD(s_friends, xk::FA_Private)
    XK_STATIC_FIELD(s_users, xk::FA_Private)
    XK_STATIC_FIELD(s_ResetAchievements, xk::FA_Private)
    XK_STATIC_FIELD(m_LocalUser, xk::FA_Private)
    XK_STATIC_FIELD(m_GcBoards, xk::FA_Private)
    XK_CTOR()
    XK_STATIC_METHOD_SIG(Authenticate, void(Ref<KolviEngine::SocialPlatforms::ILocalUser>, Ref<System::Action2<bool, Ref<System::String>>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Authenticate, void(Ref<KolviEngine::SocialPlatforms::ILocalUser>, Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(get_localUser, Ref<KolviEngine::SocialPlatforms::ILocalUser>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(LoadFriends, void(Ref<KolviEngine::SocialPlatforms::ILocalUser>, Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadAchievementDescriptions, void(Ref<Self::DescriptionsCallback>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ReportProgress, void(Ref<System::String>, double, Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadAchievements, void(Ref<Self::AchievementsCallback>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ReportScore, void(int64_t, Ref<System::String>, Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadScores, void(Ref<System::String>, Ref<Self::ScoresCallback>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadScores, void(Ref<KolviEngine::SocialPlatforms::ILeaderboard>, Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetLoading, bool(Ref<KolviEngine::SocialPlatforms::ILeaderboard>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ShowAchievementsUI, void(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ShowLeaderboardUI, void(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ShowLeaderboardUI, void(Ref<System::String>, KolviEngine::SocialPlatforms::TimeScope), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadUsers, void(Ref<xk::Array<Ref<System::String>>>, Ref<Self::UsersCallback>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CreateLeaderboard, Ref<KolviEngine::SocialPlatforms::ILeaderboard>(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CreateAchievement, Ref<KolviEngine::SocialPlatforms::IAchievement>(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResetAllAchievements, void(Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ShowDefaultAchievementCompletionBanner, void(bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(AchievementCallbackWrapper, void(Ref<System::Object>, Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcAchievementData>>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(AuthenticateCallbackWrapper, void(int32_t, Ref<System::String>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ClearAchievementDescriptions, void(int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ClearFriends, void(int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ClearUsers, void(int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(LeaderboardCallbackWrapper, void(Ref<System::Object>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(PopulateLocalUser, void(), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ProgressCallbackWrapper, void(Ref<System::Object>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SafeSetUserImage, void(Ref<xk::Array<Ref<KolviEngine::SocialPlatforms::IUserProfile>>>, Ref<KolviEngine::Texture2D>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ScoreCallbackWrapper, void(Ref<System::Object>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ScoreLoaderCallbackWrapper, void(Ref<System::Object>, Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcScoreData>>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SetAchievementDescription, void(KolviEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SetAchievementDescriptionImage, void(Ref<KolviEngine::Texture2D>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SetFriendImage, void(Ref<KolviEngine::Texture2D>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SetFriends, void(KolviEngine::SocialPlatforms::GameCenter::GcUserProfileData, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SetUser, void(KolviEngine::SocialPlatforms::GameCenter::GcUserProfileData, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SetUserImage, void(Ref<KolviEngine::Texture2D>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(TriggerAchievementDescriptionCallback, void(Ref<System::Object>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(TriggerFriendsCallbackWrapper, void(Ref<System::Object>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(TriggerResetAchievementCallback, void(int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(TriggerUsersCallbackWrapper, void(Ref<System::Object>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(VerifyAuthentication, bool(), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Authenticate, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate()", void())
    XK_INTERNAL_CALL(GetAuthenticated, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetAuthenticated()", int32_t())
    XK_INTERNAL_CALL(Internal_UserName, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName()", Ref<System::String>())
    XK_INTERNAL_CALL(Internal_UserID, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID()", Ref<System::String>())
    XK_INTERNAL_CALL(InternalReportScore, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportScore(System.Int64,System.String,System.Object)", void(int64_t, Ref<System::String>, Ref<System::Object>))
    XK_INTERNAL_CALL(InternalReportProgress, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportProgress(System.String,System.Double,System.Object)", void(Ref<System::String>, double, Ref<System::Object>))
    XK_INTERNAL_CALL(InternalLoadScores, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadScores(System.String,System.Object)", void(Ref<System::String>, Ref<System::Object>))
    XK_INTERNAL_CALL(Internal_LoadFriends, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends(System.Object)", void(Ref<System::Object>))
    XK_INTERNAL_CALL(InternalLoadAchievements, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievements(System.Object)", void(Ref<System::Object>))
    XK_INTERNAL_CALL(Internal_ResetAllAchievements, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ResetAllAchievements()", void())
    XK_INTERNAL_CALL(Internal_ShowDefaultAchievementBanner, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowDefaultAchievementBanner(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(GetUserImage, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetUserImage()", Ref<KolviEngine::Texture2D>())
    XK_INTERNAL_CALL(Internal_ShowAchievementsUI, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI()", void())
    XK_INTERNAL_CALL(Internal_ShowLeaderboardUI, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI()", void())
    XK_INTERNAL_CALL(ShowSpecificLeaderboardUI, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowSpecificLeaderboardUI(System.String,System.Int32)", void(Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(GetIsUnderage, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetIsUnderage()", int32_t())
    XK_INTERNAL_CALL(Internal_LoadUsers, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers(System.String[],System.Object)", void(Ref<xk::Array<Ref<System::String>>>, Ref<System::Object>))
    XK_INTERNAL_CALL(InternalLoadAchievementDescriptions, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievementDescriptions(System.Object)", void(Ref<System::Object>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::SocialPlatforms::GameCenter
{
    namespace
    {
        // Debug::Log takes a managed string, so the literal is converted here once for all the
        // messages below.
        void GameCenterLog(const char* text)
        {
            KolviEngine::Debug::Log(SocialString(text));
        }

        // Gives refused loads a list of length zero, so their callbacks can loop over the result
        // without a null test.
        template <class T> Ref<xk::Array<Ref<T>>> EmptyOf()
        {
            return xk::Array<Ref<T>>::New(0);
        }

    } // namespace

    // --- records ---------------------------------------------------------------------------

    Ref<UserProfile> GcUserProfileData::ToUserProfile()
    {
        // Only the value 1 counts as a friend, unlike the flags of the other records, where any
        // nonzero value is true. The record carries no presence, so the profile starts as Offline.
        return xk::New<UserProfile>(userName, userID, isFriend == 1, UserState::Offline, image);
    }

    // Converts the record and stores it in one slot. An index outside the list is logged and
    // dropped: with three slots, 0 to 2 are stored and 3 is not.
    void GcUserProfileData::AddToArray(Ref<xk::Array<Ref<IUserProfile>>> array, int32_t index)
    {
        // The null test must stay first, since the length is read from the array itself.
        if (!array.raw() || index < 0 || index >= array->get_Length())
        {
            GameCenterLog("Game services: a user profile's index lies outside its list");
            return;
        }
        (*array)[index] = ToUserProfile();
    }

    Ref<Score> GcScoreData::ToScore()
    {
        // m_Date holds Unix seconds, so 86400 becomes 1970-01-02 00:00:00. The formatted text is
        // the service's own and is passed on, not rebuilt from the value.
        return xk::New<Score>(m_Category, value(), m_PlayerID, DateFromUnixSeconds(m_Date), m_FormattedValue, m_Rank);
    }

    Ref<AchievementDescription> GcAchievementDescriptionData::ToAchievementDescription()
    {
        // The hidden flag arrives as an integer and becomes a bool here. The image may still be
        // absent and can be set later by SetAchievementDescriptionImage.
        return xk::New<AchievementDescription>(m_Identifier, m_Title, m_Image, m_AchievedDescription,
                                               m_UnachievedDescription, m_Hidden != 0, m_Points);
    }

    Ref<Achievement> GcAchievementData::ToAchievement()
    {
        // Completion is taken from the service's own flag and is not worked out from the
        // percentage, so the two are independent.
        return xk::New<Achievement>(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
                                    DateFromUnixSeconds(m_LastReportedDate));
    }

    // --- one leaderboard's load ------------------------------------------------------------

    void GcLeaderboard::Internal_LoadScores(Ref<System::String> category, int32_t from, int32_t count,
                                            Ref<xk::Array<Ref<System::String>>> userIDs, int32_t playerScope,
                                            int32_t timeScope, Ref<System::Object> callback)
    {
        // The returned handle identifies this load for Loading and Dispose. The object passes
        // itself along with the callback, which ties the native load to this wrapper. LoadScores
        // makes a new wrapper for each request, so one object holds one load's handle.
        m_InternalLeaderboard = XK_CALL(GcLeaderboard_LoadScores)(Ref<System::Object>(this), category, from, count,
                                                                  userIDs, playerScope, timeScope, callback);
    }

    bool GcLeaderboard::Loading()
    {
        // Asks the native side each time; no loading flag is cached here that could go stale.
        return XK_CALL(GcLeaderboard_Loading)(m_InternalLeaderboard) != 0;
    }

    // Releases the native load. The handle is cleared afterwards, so a second call finds null and
    // does not release it twice.
    void GcLeaderboard::Dispose()
    {
        if (m_InternalLeaderboard != nullptr)
            XK_CALL(GcLeaderboard_Dispose)(m_InternalLeaderboard);
        m_InternalLeaderboard = nullptr;
    }

    void GcLeaderboard::SetScores(Ref<xk::Array<GcScoreData>> scores)
    {
        // Without a leaderboard to receive them, the scores are dropped before any conversion work
        // is done.
        if (!m_GenericLeaderboard.raw())
            return;
        // A null result counts as no scores, so the leaderboard gets an empty array and never a
        // null one.
        const int32_t n = scores.raw() ? scores->get_Length() : 0;
        Ref<xk::Array<Ref<IScore>>> converted = xk::Array<Ref<IScore>>::New(n);
        for (int32_t i = 0; i < n; ++i)
            (*converted)[i] = (*scores)[i].ToScore();
        // The converted array is handed over in one step once it is complete, so the leaderboard
        // never shows a half-filled list.
        m_GenericLeaderboard->SetScores(converted);
    }

    void GcLeaderboard::SetLocalScore(GcScoreData score)
    {
        // The player's own score travels apart from the list, because it can lie outside the range
        // that was requested.
        if (m_GenericLeaderboard.raw())
            m_GenericLeaderboard->SetLocalUserScore(score.ToScore());
    }

    void GcLeaderboard::SetMaxRange(uint32_t range)
    {
        // The guard matches the other setters: a wrapper with no leaderboard ignores the value.
        if (m_GenericLeaderboard.raw())
            m_GenericLeaderboard->SetMaxRange(range);
    }

    void GcLeaderboard::SetTitle(Ref<System::String> title)
    {
        if (m_GenericLeaderboard.raw())
            m_GenericLeaderboard->SetTitle(title);
    }

    // --- requests ----------------------------------------------------------------------------

    void GameCenterPlatform::EnsureState()
    {
        // Creates each static at its first use and keeps one that is already there, so this can be
        // called any number of times. Methods that use these lists call it first, because the
        // engine's entry points can run before any script request. m_LocalUser is not made here;
        // get_localUser and PopulateLocalUser do that.
        if (!s_adCache.raw())
            s_adCache = EmptyOf<IAchievementDescription>();
        if (!s_friends.raw())
            s_friends = EmptyOf<IUserProfile>();
        if (!s_users.raw())
            s_users = EmptyOf<IUserProfile>();
        if (!m_GcBoards.raw())
            m_GcBoards = xk::New<xk::List<Ref<GcLeaderboard>>>();
    }

    // The user argument is ignored, since the platform has one local player. There is one slot for
    // the callback, so a new request replaces the callback of one still waiting.
    void GameCenterPlatform::Authenticate(Ref<ILocalUser>, Ref<AuthenticateCallback> callback)
    {
        // Stored before the native call, so that the callback is in place whenever the answer
        // comes, even during the call itself.
        s_AuthenticateCallback = callback;
        XK_CALL(Internal_Authenticate)();
    }

    // Adapts a callback that wants only the outcome to the form that also takes an error text; the
    // text is dropped.
    void GameCenterPlatform::Authenticate(Ref<ILocalUser> user, Ref<BoolCallback> callback)
    {
        // The lambda captures the reference by value, so the caller's delegate stays referenced
        // until the answer arrives. The null test has to be inside, because the wrapper itself is
        // never null.
        Ref<AuthenticateCallback> wrapped = xk::MakeDelegate<AuthenticateCallback>(
            [callback](bool ok, Ref<System::String>)
            {
                if (callback.raw())
                    callback->Invoke(ok);
            });
        // The wrapper's type selects the overload above, which does the actual sign-in.
        Authenticate(user, wrapped);
    }

    // Returns the one LocalUser object, made on first use. The same object is refreshed in place,
    // so a reference that a script keeps sees later changes.
    Ref<ILocalUser> GameCenterPlatform::get_localUser()
    {
        EnsureState();
        if (!m_LocalUser.raw())
            m_LocalUser = xk::New<LocalUser>();
        // Fills the user in when the platform is signed in but the object still has its
        // placeholder ID. Once a real ID is stored, later calls skip the native queries for name,
        // ID, age and picture.
        if (XK_CALL(GetAuthenticated)() != 0 && xk::Utf8Of(m_LocalUser->get_id()) == kPlaceholderID)
            PopulateLocalUser();
        return Ref<ILocalUser>(m_LocalUser);
    }

    void GameCenterPlatform::PopulateLocalUser()
    {
        // AuthenticateCallbackWrapper can come here before anything has asked for the local user,
        // so the object may still have to be made.
        if (!m_LocalUser.raw())
            m_LocalUser = xk::New<LocalUser>();
        // The flag is read again rather than assumed true, because this also runs after a failed
        // sign-in.
        m_LocalUser->SetAuthenticated(XK_CALL(GetAuthenticated)() != 0);
        m_LocalUser->SetUserName(XK_CALL(Internal_UserName)());
        m_LocalUser->SetUserID(XK_CALL(Internal_UserID)());
        m_LocalUser->SetUnderage(XK_CALL(GetIsUnderage)() != 0);
        m_LocalUser->SetImage(XK_CALL(GetUserImage)());
    }

    // The gate for requests that need a player. It goes through get_localUser, so a sign-in that
    // the platform completed by itself is noticed, and it logs a message on each refusal. Callers
    // still have to answer their own callback.
    bool GameCenterPlatform::VerifyAuthentication()
    {
        if (!get_localUser()->get_authenticated())
        {
            GameCenterLog("Game services: the local player must sign in first");
            return false;
        }
        return true;
    }

    // The user argument is unused; the friends are those of the signed-in player.
    void GameCenterPlatform::LoadFriends(Ref<ILocalUser>, Ref<BoolCallback> callback)
    {
        if (!VerifyAuthentication())
        {
            // A refusal is answered at once, before this method returns, while a real answer comes
            // later from the engine. Callers must cope with both orders.
            if (callback.raw())
                callback->Invoke(false);
            return;
        }
        // The callback crosses as a plain object and comes back to TriggerFriendsCallbackWrapper,
        // which restores its type.
        XK_CALL(Internal_LoadFriends)(Ref<System::Object>(callback));
    }

    void GameCenterPlatform::LoadAchievementDescriptions(Ref<DescriptionsCallback> callback)
    {
        if (!VerifyAuthentication())
        {
            // This callback has no success flag, so a refusal looks the same as a service that has
            // no descriptions; the log message is the only difference.
            if (callback.raw())
                callback->Invoke(EmptyOf<IAchievementDescription>());
            return;
        }
        // The answer fills s_adCache slot by slot before TriggerAchievementDescriptionCallback
        // delivers it.
        XK_CALL(InternalLoadAchievementDescriptions)(Ref<System::Object>(callback));
    }

    void GameCenterPlatform::ReportProgress(Ref<System::String> id, double progress, Ref<BoolCallback> callback)
    {
        if (!VerifyAuthentication())
        {
            if (callback.raw())
                callback->Invoke(false);
            return;
        }
        // The percentage is passed on as given, without clamping. ProgressCallbackWrapper turns
        // the outcome into the callback's bool.
        XK_CALL(InternalReportProgress)(id, progress, Ref<System::Object>(callback));
    }

    void GameCenterPlatform::LoadAchievements(Ref<AchievementsCallback> callback)
    {
        if (!VerifyAuthentication())
        {
            if (callback.raw())
                callback->Invoke(EmptyOf<IAchievement>());
            return;
        }
        // The results come back in a single array through AchievementCallbackWrapper, so no static
        // list is involved.
        XK_CALL(InternalLoadAchievements)(Ref<System::Object>(callback));
    }

    void GameCenterPlatform::ReportScore(int64_t score, Ref<System::String> board, Ref<BoolCallback> callback)
    {
        if (!VerifyAuthentication())
        {
            if (callback.raw())
                callback->Invoke(false);
            return;
        }
        // The score stays a full 64-bit integer on the way; any scaling for display belongs to the
        // leaderboard's own format.
        XK_CALL(InternalReportScore)(score, board, Ref<System::Object>(callback));
    }

    // Loads scores by category name alone and returns them as an array. The overload below takes
    // range, filter and scopes from a leaderboard object and puts the results into it.
    void GameCenterPlatform::LoadScores(Ref<System::String> category, Ref<ScoresCallback> callback)
    {
        if (!VerifyAuthentication())
        {
            if (callback.raw())
                callback->Invoke(EmptyOf<IScore>());
            return;
        }
        XK_CALL(InternalLoadScores)(category, Ref<System::Object>(callback));
    }

    void GameCenterPlatform::LoadScores(Ref<ILeaderboard> generic, Ref<BoolCallback> callback)
    {
        // The sign-in test precedes the type test, so a signed-out caller gets false even when the
        // leaderboard is of a foreign type.
        if (!VerifyAuthentication())
        {
            if (callback.raw())
                callback->Invoke(false);
            return;
        }
        // The load needs members that ILeaderboard does not offer, so only this library's own
        // Leaderboard is accepted; anything else ends in an InvalidCastException.
        Ref<Leaderboard> board = xk::As<Leaderboard>(generic);
        if (!board.raw())
            xk::Throw(xk::New<System::InvalidCastException>());
        EnsureState();
        // The live list keeps every board's load; nothing removes it.
        Ref<GcLeaderboard> load = xk::New<GcLeaderboard>(board);
        // Added before the load starts, so GetLoading can find it from the first moment. The
        // list's reference also keeps the wrapper from being collected while the native side works
        // on it.
        m_GcBoards->Add(load);
        Ref<xk::Array<Ref<System::String>>> filter = board->GetUserFilter();
        // An empty filter means no filter. It is turned into null so that the native side sees one
        // form for "all users" instead of a request for zero users.
        if (filter.raw() && filter->get_Length() == 0)
            filter = nullptr;
        Range range = board->get_range();
        // Both scopes cross as the integer values of their enums. The callback returns through
        // LeaderboardCallbackWrapper.
        load->Internal_LoadScores(board->get_id(), range.from, range.count, filter, int32_t(board->get_userScope()),
                                  int32_t(board->get_timeScope()), Ref<System::Object>(callback));
    }

    // Tells whether a leaderboard's scores are still on their way. False also stands for a
    // signed-out player and for a board that was never loaded.
    bool GameCenterPlatform::GetLoading(Ref<ILeaderboard> board)
    {
        if (!VerifyAuthentication())
            return false;
        EnsureState();
        for (int32_t i = 0; i < m_GcBoards->get_Count(); ++i)
        {
            Ref<GcLeaderboard> load = m_GcBoards->get_Item(i);
            // Contains matches the wrapper to the caller's leaderboard, and the native side then
            // answers for that wrapper's handle.
            if (load->Contains(board))
                return load->Loading();
        }
        return false;
    }

    void GameCenterPlatform::ShowAchievementsUI()
    {
        // There is no callback to answer, so a refusal shows only in the log.
        if (!VerifyAuthentication())
            return;
        XK_CALL(Internal_ShowAchievementsUI)();
    }

    void GameCenterPlatform::ShowLeaderboardUI()
    {
        if (!VerifyAuthentication())
            return;
        XK_CALL(Internal_ShowLeaderboardUI)();
    }

    void GameCenterPlatform::ShowLeaderboardUI(Ref<System::String> leaderboardID, TimeScope timeScope)
    {
        // The enum's integer value crosses the call, so the order of TimeScope's values matters to
        // the native side.
        XK_CALL(ShowSpecificLeaderboardUI)(leaderboardID, int32_t(timeScope));
    }

    void GameCenterPlatform::LoadUsers(Ref<xk::Array<Ref<System::String>>> userIDs, Ref<UsersCallback> callback)
    {
        if (!VerifyAuthentication())
        {
            if (callback.raw())
                callback->Invoke(EmptyOf<IUserProfile>());
            return;
        }
        // The profiles arrive through ClearUsers, SetUser and SetUserImage, and
        // TriggerUsersCallbackWrapper then delivers the list.
        XK_CALL(Internal_LoadUsers)(userIDs, Ref<System::Object>(callback));
    }

    Ref<ILeaderboard> GameCenterPlatform::CreateLeaderboard()
    {
        // Makes a local object only, so no sign-in is needed; LoadScores is what contacts the
        // service.
        return Ref<ILeaderboard>(xk::New<Leaderboard>());
    }

    Ref<IAchievement> GameCenterPlatform::CreateAchievement()
    {
        // Starts with the placeholder ID "unknown" and 0 percent. The caller sets both before
        // calling ReportProgress on it.
        return Ref<IAchievement>(xk::New<Achievement>());
    }

    void GameCenterPlatform::ResetAllAchievements(Ref<BoolCallback> callback)
    {
        // The native call takes no callback, so it waits in this static for
        // TriggerResetAchievementCallback. It is stored first, in case the answer comes during the
        // call.
        s_ResetAchievements = callback;
        XK_CALL(Internal_ResetAllAchievements)();
    }

    void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
    {
        // The internal call takes an int32_t, so the bool is passed as exactly 1 or 0.
        XK_CALL(Internal_ShowDefaultAchievementBanner)(value ? 1 : 0);
    }

    // --- entry points the engine calls -------------------------------------------------------

    void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, Ref<System::String> error)
    {
        // The local user is refreshed before the callback runs, so the callback already sees the
        // new name, ID and signed-in state.
        PopulateLocalUser();
        if (Ref<AuthenticateCallback> callback = s_AuthenticateCallback; callback.raw())
        {
            // The slot is emptied before the call, and the local reference keeps the delegate
            // alive. In the other order, a callback that calls Authenticate again would have its
            // new callback wiped out.
            s_AuthenticateCallback = nullptr;
            // Only the result 1 counts as success; the error text is passed on either way.
            callback->Invoke(result == 1, error);
        }
    }

    // Starts a new friends list by giving it the announced length. From three entries to five, a
    // new array replaces the old one. When the length stays the same, the array is kept, and its
    // entries stay until SetFriends overwrites them.
    void GameCenterPlatform::ClearFriends(int32_t size)
    {
        EnsureState();
        // A negative size never equals a length, so it always reaches the allocation, where it
        // becomes zero.
        if (s_friends->get_Length() != size)
            s_friends = xk::Array<Ref<IUserProfile>>::New(size < 0 ? 0 : size);
    }

    void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
    {
        EnsureState();
        // AddToArray checks the index against the length that ClearFriends set, so a stray record
        // is logged instead of written.
        data.AddToArray(s_friends, index);
    }

    // Shared by the friends' and the users' pictures, which can arrive after the profiles
    // themselves.
    void GameCenterPlatform::SafeSetUserImage(Ref<xk::Array<Ref<IUserProfile>>> array,
                                              Ref<KolviEngine::Texture2D> texture, int32_t index)
    {
        if (!array.raw() || index < 0 || index >= array->get_Length())
        {
            GameCenterLog("Game services: a player's picture arrived for an index outside the list");
            GameCenterLog("Game services: the picture is not stored");
            return;
        }
        // The list holds interfaces, but SetImage belongs to UserProfile. A slot that holds no
        // UserProfile is passed over without a message.
        if (Ref<UserProfile> profile = xk::As<UserProfile>((*array)[index]); profile.raw())
            profile->SetImage(texture);
    }

    void GameCenterPlatform::SetFriendImage(Ref<KolviEngine::Texture2D> texture, int32_t index)
    {
        EnsureState();
        // Changes the profile object in place, so anyone who already holds that friend's profile
        // sees the picture too.
        SafeSetUserImage(s_friends, texture, index);
    }

    void GameCenterPlatform::TriggerFriendsCallbackWrapper(Ref<System::Object> callback, int32_t result)
    {
        // Called for its side effect: it makes m_LocalUser when there is none, and the next step
        // uses that pointer directly.
        get_localUser();
        // The friends are attached before the callback runs, so a handler can read them from the
        // local user. This happens whatever the result is.
        if (s_friends.raw())
            m_LocalUser->SetFriends(s_friends);
        // A null callback or one of another type ends here quietly, with the friends already
        // stored.
        if (Ref<BoolCallback> action = xk::As<BoolCallback>(callback); action.raw())
            action->Invoke(result == 1);
    }

    void GameCenterPlatform::ClearUsers(int32_t size)
    {
        EnsureState();
        // Follows the same length rule as ClearFriends, but on a separate array, so loading users
        // leaves the friends list alone.
        if (s_users->get_Length() != size)
            s_users = xk::Array<Ref<IUserProfile>>::New(size < 0 ? 0 : size);
    }

    void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
    {
        EnsureState();
        // Needs ClearUsers to have sized the list first; otherwise the record falls outside it and
        // is logged.
        data.AddToArray(s_users, index);
    }

    void GameCenterPlatform::SetUserImage(Ref<KolviEngine::Texture2D> texture, int32_t index)
    {
        EnsureState();
        // Must follow SetUser for the same index, because a picture for a slot without a profile
        // is not kept.
        SafeSetUserImage(s_users, texture, index);
    }

    void GameCenterPlatform::TriggerUsersCallbackWrapper(Ref<System::Object> callback)
    {
        EnsureState();
        // The callback has no success flag and receives the cached array itself, not a copy, so a
        // later load of the same length writes into that same array.
        if (Ref<UsersCallback> action = xk::As<UsersCallback>(callback); action.raw())
            action->Invoke(s_users);
    }

    void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
    {
        EnsureState();
        // The descriptions follow the same rule: a new array only when the length changes, and a
        // negative size gives an empty list.
        if (s_adCache->get_Length() != size)
            s_adCache = xk::Array<Ref<IAchievementDescription>>::New(size < 0 ? 0 : size);
    }

    void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
    {
        // The index must lie within the length set by ClearAchievementDescriptions, which
        // therefore comes first.
        EnsureState();
        (*s_adCache)[index] = data.ToAchievementDescription();
    }

    void GameCenterPlatform::SetAchievementDescriptionImage(Ref<KolviEngine::Texture2D> texture, int32_t index)
    {
        EnsureState();
        // Pictures come separately from the descriptions, so their index is checked again against
        // the current list.
        if (index < 0 || index >= s_adCache->get_Length())
        {
            GameCenterLog("Game services: an achievement's image arrived for an index outside the list");
            return;
        }
        // Stores the picture in the existing description; a slot that does not hold one yet is
        // skipped, and the picture is dropped.
        if (Ref<AchievementDescription> description = xk::As<AchievementDescription>((*s_adCache)[index]);
            description.raw())
            description->SetImage(texture);
    }

    void GameCenterPlatform::TriggerAchievementDescriptionCallback(Ref<System::Object> callback)
    {
        Ref<DescriptionsCallback> action = xk::As<DescriptionsCallback>(callback);
        // Without a callback there is nobody to tell, so even the log message about an empty list
        // is left out.
        if (!action.raw() || !s_adCache.raw())
            return;
        // An empty list is only worth a message; the callback still runs, so the caller is not
        // left waiting.
        if (s_adCache->get_Length() == 0)
            GameCenterLog("Game services: no achievement descriptions");
        action->Invoke(s_adCache);
    }

    void GameCenterPlatform::AchievementCallbackWrapper(Ref<System::Object> callback,
                                                        Ref<xk::Array<GcAchievementData>> result)
    {
        Ref<AchievementsCallback> action = xk::As<AchievementsCallback>(callback);
        // Tested before the conversion, so no objects are made when nobody will receive them.
        if (!action.raw())
            return;
        // A null result is treated like an empty one; the callback then gets an array of length
        // zero.
        const int32_t n = result.raw() ? result->get_Length() : 0;
        if (n == 0)
            GameCenterLog("Game services: no achievements");
        // A new array is made for each answer, so the caller owns its list and later loads do not
        // change it.
        Ref<xk::Array<Ref<IAchievement>>> list = xk::Array<Ref<IAchievement>>::New(n);
        for (int32_t i = 0; i < n; ++i)
            (*list)[i] = (*result)[i].ToAchievement();
        action->Invoke(list);
    }

    void GameCenterPlatform::ProgressCallbackWrapper(Ref<System::Object> callback, int32_t result)
    {
        // Any nonzero result is success here, unlike sign-in and friends, which require exactly 1.
        // A result of 2 would be true here and false there.
        if (Ref<BoolCallback> action = xk::As<BoolCallback>(callback); action.raw())
            action->Invoke(result != 0);
    }

    void GameCenterPlatform::ScoreCallbackWrapper(Ref<System::Object> callback, int32_t result)
    {
        // Answers ReportScore; a request made without a callback simply ends here.
        if (Ref<BoolCallback> action = xk::As<BoolCallback>(callback); action.raw())
            action->Invoke(result != 0);
    }

    void GameCenterPlatform::ScoreLoaderCallbackWrapper(Ref<System::Object> callback,
                                                        Ref<xk::Array<GcScoreData>> result)
    {
        Ref<ScoresCallback> action = xk::As<ScoresCallback>(callback);
        if (!action.raw())
            return;
        // No message is logged for an empty answer, unlike the achievements above. A null result
        // again becomes an empty array.
        const int32_t n = result.raw() ? result->get_Length() : 0;
        Ref<xk::Array<Ref<IScore>>> list = xk::Array<Ref<IScore>>::New(n);
        for (int32_t i = 0; i < n; ++i)
            (*list)[i] = (*result)[i].ToScore();
        // Each record has been through ToScore by now, so the caller sees Score objects with real
        // dates instead of raw seconds.
        action->Invoke(list);
    }

    void GameCenterPlatform::LeaderboardCallbackWrapper(Ref<System::Object> callback, int32_t result)
    {
        // Reports only the outcome of a leaderboard load; the scores themselves are in the
        // leaderboard object that the caller passed to LoadScores.
        if (Ref<BoolCallback> action = xk::As<BoolCallback>(callback); action.raw())
            action->Invoke(result != 0);
    }

    void GameCenterPlatform::TriggerResetAchievementCallback(int32_t result)
    {
        // Takes the callback that ResetAllAchievements stored, since the engine has none to hand
        // back. The local reference keeps the delegate alive even if the handler starts another
        // reset and replaces the static.
        if (Ref<BoolCallback> callback = s_ResetAchievements; callback.raw())
            callback->Invoke(result != 0);
    }
} // namespace KolviEngine::SocialPlatforms::GameCenter
