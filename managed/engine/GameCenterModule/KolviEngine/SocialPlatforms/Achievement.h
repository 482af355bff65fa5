#pragma once
// KolviEngine.SocialPlatforms.Achievement and AchievementDescription: the local player's
// progress on one achievement, and the service's description of one (title, texts, picture,
// points). Main thread.

#include "KolviEngine/SocialPlatforms/SocialInterfaces.h"
#include "xk/actions.h"
#include "xk/corlib.h"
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

    inline constexpr const char* kPlaceholderAchievementID = "unknown";

    // Dates as the services give them: whole seconds since 1970-01-01 00:00:00.
    System::DateTime DateFromUnixSeconds(int64_t seconds);
    int64_t UnixSecondsOf(System::DateTime date);
    // The current time, as the platform stamps a new score.
    System::DateTime CurrentDate();
    // "yyyy-MM-dd HH:mm:ss" (the text forms' date).
    Ref<System::String> DateText(System::DateTime date);

    class Achievement : public System::Object, public IAchievement
    {
        XK_CLASS(Achievement, System::Object)
      public:
        bool m_Completed = false;
        bool m_Hidden = false;
        System::DateTime m_LastReportedDate;
        Ref<System::String> m_ID;
        double m_PercentCompleted = 0;

        void ctor(Ref<System::String> id, double percent, bool completed, bool hidden, System::DateTime date);
        // Not completed, not hidden, the minimum date.
        void ctor(Ref<System::String> id, double percent);
        // The placeholder ID and 0 percent.
        void ctor();

        // Through the game-services platform.
        void ReportProgress(Ref<System::Action1<bool>> callback) override;

        Ref<System::String> get_id() override { return m_ID; }
        void set_id(Ref<System::String> id) override { m_ID = id; }
        double get_percentCompleted() override { return m_PercentCompleted; }
        void set_percentCompleted(double value) override { m_PercentCompleted = value; }
        bool get_completed() override { return m_Completed; }
        bool get_hidden() override { return m_Hidden; }
        System::DateTime get_lastReportedDate() override { return m_LastReportedDate; }
        // "ID - percent - completed - hidden - date".
        Ref<System::String> ToString() override;
    };

    class AchievementDescription : public System::Object, public IAchievementDescription
    {
        XK_CLASS(AchievementDescription, System::Object)
      public:
        Ref<System::String> m_Title;
        Ref<KolviEngine::Texture2D> m_Image;
        Ref<System::String> m_AchievedDescription;
        Ref<System::String> m_UnachievedDescription;
        bool m_Hidden = false;
        int32_t m_Points = 0;
        Ref<System::String> m_ID;

        void ctor(Ref<System::String> id, Ref<System::String> title, Ref<KolviEngine::Texture2D> image,
                  Ref<System::String> achievedDescription, Ref<System::String> unachievedDescription, bool hidden,
                  int32_t points);

        void SetImage(Ref<KolviEngine::Texture2D> image) { m_Image = image; }
        Ref<System::String> get_id() override { return m_ID; }
        Ref<System::String> get_title() override { return m_Title; }
        Ref<KolviEngine::Texture2D> get_image() override { return m_Image; }
        Ref<System::String> get_achievedDescription() override { return m_AchievedDescription; }
        Ref<System::String> get_unachievedDescription() override { return m_UnachievedDescription; }
        bool get_hidden() override { return m_Hidden; }
        int32_t get_points() override { return m_Points; }
        // "ID - title - achieved text - unachieved text - points - hidden".
        Ref<System::String> ToString() override;
    };
} // namespace KolviEngine::SocialPlatforms
