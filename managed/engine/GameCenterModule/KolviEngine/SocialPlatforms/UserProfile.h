#pragma once
// KolviEngine.SocialPlatforms.UserProfile and LocalUser: a player of the game services as the
// platform hands it to scripts (name, identifier, friend flag, state, picture), and the local
// player with its friends and sign-in flags. The platform fills them through the setters.
// Main thread.

#include "KolviEngine/SocialPlatforms/SocialInterfaces.h"
#include "xk/actions.h"
#include "xk/array.h"
#include "xk/object.h"
#include "xk/string.h"

#include <cstdint>

namespace KolviEngine
{
    class Texture2D;
}

namespace KolviEngine::SocialPlatforms
{
    using xk::Ref;

    // The texts a profile has before the platform fills it.
    inline constexpr const char* kPlaceholderUserName = "Uninitialized";
    inline constexpr const char* kPlaceholderID = "0";

    class UserProfile : public System::Object, public IUserProfile
    {
        XK_CLASS(UserProfile, System::Object)
      public:
        Ref<System::String> m_UserName;
        Ref<System::String> m_ID;
        bool m_IsFriend = false;
        UserState m_State = UserState::Offline;
        Ref<KolviEngine::Texture2D> m_Image;

        // The placeholder name and ID, not a friend, offline, a new 32 x 32 picture.
        void ctor();
        void ctor(Ref<System::String> name, Ref<System::String> id, bool isFriend, UserState state,
                  Ref<KolviEngine::Texture2D> image);

        Ref<System::String> get_userName() override { return m_UserName; }
        Ref<System::String> get_id() override { return m_ID; }
        bool get_isFriend() override { return m_IsFriend; }
        UserState get_state() override { return m_State; }
        Ref<KolviEngine::Texture2D> get_image() override { return m_Image; }
        void SetUserName(Ref<System::String> name) { m_UserName = name; }
        void SetUserID(Ref<System::String> id) { m_ID = id; }
        void SetImage(Ref<KolviEngine::Texture2D> image) { m_Image = image; }
        void SetIsFriend(bool value) { m_IsFriend = value; }
        void SetState(UserState state) { m_State = state; }
        // "ID - name - friend - state".
        Ref<System::String> ToString() override;
    };

    class LocalUser : public UserProfile, public ILocalUser
    {
        XK_CLASS(LocalUser, UserProfile)
      public:
        Ref<xk::Array<Ref<IUserProfile>>> m_Friends;
        bool m_Authenticated = false;
        bool m_Underage = false;

        void ctor();

        Ref<System::String> get_userName() override { return UserProfile::get_userName(); }
        Ref<System::String> get_id() override { return UserProfile::get_id(); }
        bool get_isFriend() override { return UserProfile::get_isFriend(); }
        UserState get_state() override { return UserProfile::get_state(); }
        Ref<KolviEngine::Texture2D> get_image() override { return UserProfile::get_image(); }

        // Through the game-services platform (GameCenterPlatform).
        void Authenticate(Ref<System::Action1<bool>> callback) override;
        void Authenticate(Ref<System::Action2<bool, Ref<System::String>>> callback) override;
        void LoadFriends(Ref<System::Action1<bool>> callback) override;

        Ref<xk::Array<Ref<IUserProfile>>> get_friends() override { return m_Friends; }
        bool get_authenticated() override { return m_Authenticated; }
        bool get_underage() override { return m_Underage; }
        void SetFriends(Ref<xk::Array<Ref<IUserProfile>>> friends) { m_Friends = friends; }
        void SetAuthenticated(bool value) { m_Authenticated = value; }
        void SetUnderage(bool value) { m_Underage = value; }
    };
} // namespace KolviEngine::SocialPlatforms
