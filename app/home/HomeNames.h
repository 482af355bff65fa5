#pragma once
// The fixed texts the home screen, the boot scene and the studio share: scene names, preference
// keys, open modes and file names. The studio's project store reads the same keys.

namespace home
{
    // Scenes of the studio bundle's build list, in order.
    inline constexpr const char* kBootScene = "Boot";
    inline constexpr const char* kHomeScene = "Home";
    inline constexpr const char* kStudioScene = "Studio";

    // Preferences.
    inline constexpr const char* kNextProjectNumberKey = "NextProjectNumber";
    inline constexpr const char* kProjectCountKey = "ProjectCount";
    inline constexpr const char* kOpenModeKey = "OpenMode";
    inline constexpr const char* kProjectToOpenKey = "ProjectToOpen";
    inline constexpr const char* kLastSavedKey = "LastSavedTime";
    inline constexpr const char* kDataVersionKey = "DataVersion";
    inline constexpr const char* kVisitCountKey = "VisitCount";
    inline constexpr const char* kRatedKey = "Rated";
    inline constexpr const char* kAskedKeys[3] = {"RatingAsked1", "RatingAsked2", "RatingAsked3"};
    inline constexpr const char* kNewItemPositionKey = "NewItemPosition";
    inline constexpr const char* kSettingKey = "SoundSetting";
    inline constexpr const char* kNewProjectCounterKey = "NewProjectsOpened";
    inline constexpr const char* kReviewLinkKey = "ReviewLinkOpened";
    // Edited samples: prefix + sample name + suffix.
    inline constexpr const char* kEditedSamplePrefix = "Edited";
    inline constexpr const char* kEditedFlagSuffix = "Flag";
    inline constexpr const char* kEditedCopySuffix = ".share";

    // Open modes (the studio's project store opens by them, testing by containment): a fixed
    // sample opens fresh, an editable one from the user's edited copy when there is one.
    inline constexpr const char* kModeNewProject = "Mode:New";
    inline constexpr const char* kModeSavedProject = "Mode:Open";
    inline constexpr const char* kModeSample = "Mode:FreshSample";
    inline constexpr const char* kModeEditedSample = "Mode:Sample";
    inline constexpr const char* kModeLegacy = "Mode:Legacy";

    // Gallery items and files: a project tile is named "Project<N>", its file is
    // "Project<N>.kolvi" in the persistent data folder.
    inline constexpr const char* kProjectPrefix = "Project";
    inline constexpr const char* kProjectSuffix = ".kolvi";
    inline constexpr const char* kLegacyProjectFile = "project.json";
    inline constexpr const char* kLegacyProjectName = "legacy";
    inline constexpr const char* kPreviewChildName = "Preview";
} // namespace home
