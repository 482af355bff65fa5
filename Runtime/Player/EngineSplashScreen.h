#pragma once
// The splash screen drawn at start-up before the first scene shows: a background (the
// player settings' colour, or a texture cropped to the screen) and the settings' logos one
// after another, each faded in and out over 0.8 s, optionally with the engine's own logo
// under each, then a 0.5 s fade of the background over the first scene.
//
// The sequence starts on the first frame the player renders with the splash on, runs on
// the time since start-up (the headless host advances it 1/30 s a frame) and stops counting
// while paused (the shell pauses it while the first scene finishes loading). Every state
// change reaches the splash-state callbacks.
//
// Threading: main thread only.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <vector>

class Sprite;
class Texture2D;

enum class SplashState : int32_t
{
    kNotStarted = 0,
    kShowingLogos = 1,
    kFadingOut = 2,
    kFinished = 3,
};

// Logo styles of the settings: light logos on a dark background, or dark ones on light.
enum class SplashLogoStyle : int32_t
{
    kDarkOnLight = 0,
    kLightOnDark = 1,
};

struct SplashLogoEntry
{
    Sprite* logo = nullptr; // null: the entry does not resolve and its time stays empty
    float duration = 2.0f;
};

// What the splash reads of the player settings.
struct SplashSettings
{
    bool show = false;
    bool showEngineLogo = false;
    SplashLogoStyle logoStyle = SplashLogoStyle::kLightOnDark;
    int32_t animation = 1;
    float backgroundAnimationZoom = 1.0f;
    float logoAnimationZoom = 1.0f;
    ColorRGBAf backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    float overlayOpacity = 1.0f;
    Texture2D* landscapeBackground = nullptr;
    Texture2D* portraitBackground = nullptr;
    float landscapeAspect = 1.0f;
    float portraitAspect = 1.0f;
    Rectf landscapeUvs{0.0f, 0.0f, 1.0f, 1.0f};
    Rectf portraitUvs{0.0f, 0.0f, 1.0f, 1.0f};
    std::vector<SplashLogoEntry> logos;
};

// The player settings' splash fields (defaults without player settings).
SplashSettings ReadSplashSettings();

// The sequence's states and timing, without drawing. Times are seconds since start-up.
class SplashSequence
{
  public:
    // Starts showing logos. Without the engine logo no logo is set up: the background shows
    // alone until the sequence ends.
    void Begin(const SplashSettings& settings, Sprite* engineLogo, double now);
    // Moves to the next logo, the fade or the end when the current phase is over.
    void Advance(double now);
    // Time spent paused does not count: resuming moves the phase start later.
    void SetPaused(bool paused, double now);
    // Ends the sequence at once (the splash switched off, or nothing can show it).
    void Finish() { SetState(SplashState::kFinished); }
    void Reset() { *this = SplashSequence(); }

    SplashState GetState() const { return m_State; }
    bool IsPaused() const { return m_Paused; }
    double GetPhaseStart() const { return m_PhaseStart; }
    float GetPhaseDuration() const { return m_PhaseDuration; }
    double GetSplashStart() const { return m_SplashStart; }
    float GetTotalDuration() const { return m_TotalDuration; }
    float GetBackgroundZoom() const { return m_BackgroundZoom; }
    float GetLogoZoom() const { return m_LogoZoom; }
    bool HasExtraEngineLogo() const { return m_ExtraEngineLogo; }
    int GetLogoIndex() const { return m_LogoIndex; }
    Sprite* GetCurrentLogo() const { return m_CurrentLogo; }
    const ColorRGBAf& GetCurrentLogoColor() const { return m_CurrentLogoColor; }
    Sprite* GetEngineLogo() const { return m_EngineLogo; }
    void ForgetEngineLogo() { m_EngineLogo = nullptr; }

    // Stores a changed state and tells the splash-state callbacks (unless told not to).
    void SetState(SplashState state);
    void SetNotifies(bool notifies) { m_Notifies = notifies; }

  private:
    bool SelectLogo(int index);

    SplashSettings m_Settings;
    SplashState m_State = SplashState::kNotStarted;
    bool m_Paused = false;
    bool m_Notifies = true;
    double m_PauseStart = 0.0;
    double m_PhaseStart = 0.0;
    double m_SplashStart = 0.0;
    float m_PhaseDuration = 0.0f;
    float m_TotalDuration = 0.0f;
    float m_BackgroundZoom = 0.0f;
    float m_LogoZoom = 0.0f;
    bool m_ExtraEngineLogo = false;
    int m_LogoIndex = 0;
    Sprite* m_CurrentLogo = nullptr;
    ColorRGBAf m_CurrentLogoColor{1.0f, 1.0f, 1.0f, 1.0f};
    Sprite* m_EngineLogo = nullptr;
};

// The drawing's arithmetic, kept apart so it can be checked without a device.
namespace splash
{
    // The background's colour: white over a texture, else the setting darkened (light logos)
    // or lightened (dark logos) by the overlay opacity; alpha 1; linear when `linear`.
    ColorRGBAf BackgroundColor(const ColorRGBAf& setting, float overlayOpacity, SplashLogoStyle style, bool hasTexture,
                               bool linear);
    // The background alpha factor `elapsed` seconds into the 0.5 s fade: 1 - smoothstep.
    float FadeOutFactor(double elapsed);
    // A logo's alpha at `now` when it shows from `start` to `end`: 0.8 s in and out.
    float LogoAlpha(double now, double start, double end);
    // The background texture's UV rectangle on a `width` x `height` screen for a picture of
    // aspect `aspect`, zoomed out over the splash: `zoom` is the background zoom, `total`
    // the splash's length and `elapsed` the time since it began.
    Rectf BackgroundUvs(const Rectf& uvs, float aspect, float width, float height, float zoom, double total,
                        double elapsed);
    // The box the logos are laid out in on a `width` x `height` screen.
    Rectf LogoArea(float width, float height);
    // A box of `width` x `height` fitted uniformly into `box` at `scale`, centred, or
    // centred horizontally and on the box's bottom.
    Rectf FitInto(const Rectf& box, float width, float height, float scale, bool bottomAligned);
} // namespace splash

// The process's splash sequence.
void SetSplashState(SplashState state);
SplashState GetSplashState();
// The settings' show flag.
bool IsSplashScreenShown();
// Advances a started sequence; an unstarted one ends at once when the splash is off.
bool IsSplashScreenFinished();
bool IsSplashScreenPastLogos();
void SetSplashScreenPaused(bool paused);
// The per-frame entry: draws the splash while it runs, frees its resources once over.
void DrawSplashScreen();
// Unloads the engine logo's sprite and texture and forgets them.
void ReleaseSplashScreenResources();
// Back to "not started", resources released (tests, and a player started again).
void ResetSplashScreen();

// Fills the frame services' splash entries (called once by the engine's start-up).
void RegisterSplashScreen();
