/*
 * Registers the player profile types with the xk runtime and implements their constructors, text
 * form and service calls. UserProfile is a plain holder that starts with placeholders or with
 * given values; LocalUser adds friends and sign-in flags on top of it. Signing in and loading
 * friends go to GameCenterPlatform together with the LocalUser object, and the results are read
 * from that object afterwards. Both Authenticate overloads are registered with explicit
 * signatures, because the name alone would not tell them apart.
 */
#include "KolviEngine/SocialPlatforms/UserProfile.h"

#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "KolviEngine/SocialPlatforms/SocialText.h"
#include "KolviEngine/Texture.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <string>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::UserProfile, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "UserProfile", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::SocialPlatforms::IUserProfile)
    XK_FIELD(m_UserName, xk::FA_Family)
    XK_FIELD(m_ID, xk::FA_Family)
    XK_FIELD(m_IsFriend, xk::FA_Family)
    XK_FIELD(m_State, xk::FA_Family)
    XK_FIELD(m_Image, xk::FA_Family)
    XK_CTOR_SIG(void())
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::String>, bool, KolviEngine::SocialPlatforms::UserState, Ref<KolviEngine::Texture2D>))
    XK_METHOD(get_userName, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_isFriend, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_state, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_image, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(SetUserName, xk::MA_Public)
    XK_METHOD(SetUserID, xk::MA_Public)
    XK_METHOD(SetImage, xk::MA_Public)
    XK_METHOD(SetIsFriend, xk::MA_Public)
    XK_METHOD(SetState, xk::MA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::LocalUser, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "LocalUser", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::SocialPlatforms::ILocalUser)
    XK_FIELD(m_Friends, xk::FA_Private)
    XK_FIELD(m_Authenticated, xk::FA_Private)
    XK_FIELD(m_Underage, xk::FA_Private)
    XK_CTOR()
    XK_METHOD_SIG(Authenticate, void(Ref<System::Action1<bool>>), xk::MA_Public)
    XK_METHOD_SIG(Authenticate, void(Ref<System::Action2<bool, Ref<System::String>>>), xk::MA_Public)
    XK_METHOD(LoadFriends, xk::MA_Public)
    XK_METHOD(get_friends, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_authenticated, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_underage, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetFriends, xk::MA_Public)
    XK_METHOD(SetAuthenticated, xk::MA_Public)
    XK_METHOD(SetUnderage, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::SocialPlatforms::UserState, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "UserState", xk::TA_Public)
    XK_ENUM_VALUE(Online) XK_ENUM_VALUE(OnlineAndAway) XK_ENUM_VALUE(OnlineAndBusy) XK_ENUM_VALUE(Offline) XK_ENUM_VALUE(Playing)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::SocialPlatforms::IUserProfile, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "IUserProfile", xk::TA_Public)
    XK_METHOD(get_userName, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_isFriend, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_state, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_image, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::SocialPlatforms::ILocalUser, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "ILocalUser", xk::TA_Public)
    XK_METHOD(get_userName, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_isFriend, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_state, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_image, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD_SIG(Authenticate, void(Ref<System::Action1<bool>>), xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD_SIG(Authenticate, void(Ref<System::Action2<bool, Ref<System::String>>>), xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(LoadFriends, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(get_friends, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_authenticated, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_underage, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::SocialPlatforms
{
    using GameCenter::GameCenterPlatform;

    // Gives every field a value, so a profile can be read and printed before the platform fills
    // it. LocalUser::ctor relies on this for its inherited part.
    void UserProfile::ctor()
    {
        m_UserName = xk::NewStringUtf8(kPlaceholderUserName);
        m_ID = xk::NewStringUtf8(kPlaceholderID);
        m_IsFriend = false;
        m_State = UserState::Offline;
        // Each profile built this way creates a texture of its own, so get_image has something to
        // return until SetImage replaces it. The five-argument constructor creates none.
        m_Image = xk::New<KolviEngine::Texture2D>(32, 32);
    }

    // Stores the arguments as they come and puts no placeholders in for missing ones, so a null
    // name or image stays null.
    void UserProfile::ctor(Ref<System::String> name, Ref<System::String> id, bool isFriend, UserState state,
                           Ref<KolviEngine::Texture2D> image)
    {
        m_UserName = name;
        m_ID = id;
        m_IsFriend = isFriend;
        m_State = state;
        m_Image = image;
    }

    Ref<System::String> UserProfile::ToString()
    {
        // A default profile gives "0 - Uninitialized - False - 3", with 3 for Offline. The state
        // is cast because a scoped enum does not convert to a number by itself, and the
        // conditional needs its parentheses because + binds tighter than ?:. LocalUser inherits
        // this form, so its friends and sign-in flags do not appear in the text.
        std::string text = xk::Utf8Of(m_ID) + " - " + xk::Utf8Of(m_UserName) + " - " + (m_IsFriend ? "True" : "False") +
                           " - " + std::to_string(int32_t(m_State));
        return SocialString(text);
    }

    void LocalUser::ctor()
    {
        // ctor is an ordinary method, so C++ does not run the base version by itself. The
        // qualifier matters as well: LocalUser's own ctor hides the base ones, and a plain ctor()
        // here would call itself without end.
        UserProfile::ctor();
        // Empty, not null, so scripts can loop over get_friends before LoadFriends has been
        // called.
        m_Friends = xk::Array<Ref<IUserProfile>>::New(0);
        // A new local player counts as signed out; the flag changes through SetAuthenticated, not
        // in the Authenticate methods below.
        m_Authenticated = false;
        m_Underage = false;
    }

    void LocalUser::Authenticate(Ref<System::Action1<bool>> callback)
    {
        // Hands over this object, so that the platform can fill in the profile and flags through
        // the setters. The call returns no result, so wait for the callback before relying on
        // get_authenticated.
        GameCenterPlatform::Authenticate(this, callback);
    }

    void LocalUser::Authenticate(Ref<System::Action2<bool, Ref<System::String>>> callback)
    {
        // The callback's type selects the platform overload; this one reports a string along with
        // the bool.
        GameCenterPlatform::Authenticate(this, callback);
    }

    void LocalUser::LoadFriends(Ref<System::Action1<bool>> callback)
    {
        // The friends arrive through SetFriends, which replaces the whole array, so an array
        // fetched from get_friends earlier is not the one to read after a load.
        GameCenterPlatform::LoadFriends(this, callback);
    }
} // namespace KolviEngine::SocialPlatforms
