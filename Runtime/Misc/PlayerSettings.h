/*
 * Declares the serialized player options and the small value types nested in them. Each type has a
 * Transfer template that visits its fields in stored order, and PlayerSettings::Transfer calls
 * into the nested ones through the same transfer object. Defaults come from the member
 * initializers. Code that must cope with missing settings uses the free functions at the end.
 */
#pragma once
// PlayerSettings: the project's player options (global manager, slot 0).
// Fields keep their stored names; see Transfer for the layout.
//
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"

#include <vector>

// A 128-bit identifier kept as four 32-bit words, each stored under its own indexed name.
struct PlayerSettingsGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    // The type name reported here differs from the C++ name, as in the other value types below, so
    // renaming the struct leaves it unchanged.
    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

// Defaults to opaque black: the colour channels are 0 and alpha is 1.
struct PlayerSettingsColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

// Stored as a corner and a size, not as two corners. The default starts at 0,0 with size 1,1 and
// so covers the whole unit square.
struct PlayerSettingsRect
{
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;

    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version is declared before the first field, so it is set by the time any field is
        // visited.
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// One logo of the splash screen.
struct SplashScreenLogo
{
    // Goes through the serializer as an object reference, separately from the duration stored
    // beside it.
    PPtr<Object> logo;
    float duration = 2.0f;

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo");
        transfer.Transfer(duration, "duration");
    }
};

// Has the same shape as VRDaydreamSettings, but its flag is stored under another name, so the two
// are not interchangeable.
struct VRCardboardSettings
{
    int32_t depthFormat = 0;
    bool enableTransitionView = false;

    static const char* GetTypeString() { return "Cardboard"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(depthFormat, "depthFormat");
        transfer.Transfer(enableTransitionView, "enableTransitionView");
        // The single bool leaves the stream off a word boundary; aligning here lets whatever
        // follows this block start on one.
        transfer.Align();
    }
};

struct VRDaydreamSettings
{
    int32_t depthFormat = 0;
    bool enableVideoLayer = false;

    static const char* GetTypeString() { return "Daydream"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(depthFormat, "depthFormat");
        transfer.Transfer(enableVideoLayer, "enableVideoLayer");
        // Same padding after a lone bool as in the Cardboard block.
        transfer.Align();
    }
};

// Needs no Align of its own, because both nested blocks finish aligned. A bool added directly here
// would change that.
struct VRSettings
{
    VRCardboardSettings cardboard;
    VRDaydreamSettings daydream;

    static const char* GetTypeString() { return "VRSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(cardboard, "cardboard");
        transfer.Transfer(daydream, "daydream");
    }
};

// The stored fields are public and can be written directly, without any notification. The getters
// return the live values, and those returning references are valid only as long as this object.
class PlayerSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    PlayerSettings(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;

    // 0 gamma, 1 linear.
    int32_t GetActiveColorSpace() const { return m_ActiveColorSpace; }
    // The configured gamuts in the order of preference (GetActiveColorGamut picks the first
    // the display supports).
    const std::vector<int32_t>& GetColorGamuts() const { return m_ColorGamuts; }
    bool GetRunInBackground() const { return runInBackground; }
    const core::string& GetProductName() const { return productName; }
    const core::string& GetBundleVersion() const { return bundleVersion; }

    // Stores the URL and, while the managed runtime runs, tells the managed side
    // ("InvokeDeepLinkActivated").
    void SetDeepLinkURL(const char* url);
    const core::string& GetDeepLinkURL() const { return m_DeepLinkURL; }

    // --- Stored fields ---
    core::string companyName;
    core::string productName;
    core::string bundleVersion;
    core::string cloudProjectId;
    PlayerSettingsGUID productGUID;
    // Read by PlayerRenderFrame through the free GetActiveColorSpace to choose sRGB writes for
    // each frame.
    int32_t m_ActiveColorSpace = 0;
    std::vector<int32_t> m_ColorGamuts;
    // Reset assigns this same default again, so the two places must be changed together.
    int32_t defaultScreenOrientation = 4;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    // Reset also sets this to false, the answer GetRunInBackground gives when no settings exist.
    bool runInBackground = false;
    bool iosUseCustomAppBackgroundBehavior = false;
    bool disableDepthAndStencilBuffers = false;
    bool metalFramebufferOnly = false;
    bool enableNativePlatformBackendsForNewInputSystem = false;
    bool disableOldInputManagerSupport = false;
    bool preserveFramebufferAlpha = false;
    bool enableFrameTimingStats = false;
    bool use32BitDisplayBuffer = true;
    bool muteOtherAudioSources = false;
    bool prepareIOSForRecording = false;
    bool forceIOSSpeakersWhenRecording = false;
    bool hideHomeButton = false;
    int32_t deferSystemGesturesMode = 0;
    int32_t accelerometerFrequency = 60;
    int32_t targetPixelDensity = 30;
    int32_t resolutionScalingMode = 0;
    int32_t framebufferDepthMemorylessMode = 0;
    int32_t m_StereoRenderingPath = 0;
    PPtr<Object> m_VirtualRealitySplashScreen;
    VRSettings vrSettings;
    bool m_ShowKolviSplashScreen = false;
    bool m_ShowKolviSplashLogo = false;
    int32_t m_SplashScreenLogoStyle = 1;
    int32_t m_SplashScreenAnimation = 1;
    float m_SplashScreenBackgroundAnimationZoom = 1.0f;
    float m_SplashScreenLogoAnimationZoom = 1.0f;
    PlayerSettingsColor m_SplashScreenBackgroundColor;
    float m_SplashScreenOverlayOpacity = 1.0f;
    PPtr<Object> m_SplashScreenBackgroundLandscape;
    PPtr<Object> m_SplashScreenBackgroundPortrait;
    float m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    float m_SplashScreenBackgroundPortraitAspect = 1.0f;
    // The default rectangle shows the whole background image; the portrait one below starts the
    // same way.
    PlayerSettingsRect m_SplashScreenBackgroundLandscapeUvs;
    PlayerSettingsRect m_SplashScreenBackgroundPortraitUvs;
    // Empty by default. The order of the entries is the order in which they are stored.
    std::vector<SplashScreenLogo> m_SplashScreenLogos;

  protected:
    // Being protected, it keeps outside code from deleting settings directly or placing them on
    // the stack; GetPlayerSettings obtains them through Object::Produce.
    ~PlayerSettings() override;

  private:
    // Run-time state only: Transfer does not visit it, so the URL is neither saved nor loaded.
    core::string m_DeepLinkURL;
};

// Defined in the header because it is a template whose body must be visible wherever it is
// instantiated. The calls below set the stored order. A field added to the class is not stored
// until it gets a line here, and moving a line changes the layout.
template <class TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Stored first although the class declares it after the text fields: the declaration order has
    // no influence on the layout.
    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_ColorGamuts, "m_ColorGamuts");
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    // Start of a run of 18 bools, up to hideHomeButton, with a single Align after the last. A bool
    // inserted into the run shifts every one behind it.
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(iosUseCustomAppBackgroundBehavior, "iosUseCustomAppBackgroundBehavior");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Transfer(metalFramebufferOnly, "metalFramebufferOnly");
    transfer.Transfer(enableNativePlatformBackendsForNewInputSystem, "enableNativePlatformBackendsForNewInputSystem");
    transfer.Transfer(disableOldInputManagerSupport, "disableOldInputManagerSupport");
    transfer.Transfer(preserveFramebufferAlpha, "preserveFramebufferAlpha");
    transfer.Transfer(enableFrameTimingStats, "enableFrameTimingStats");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    // This key and the next contain spaces and differ from their member names. They must stay
    // exactly as written to match stored data; the other keys in this function equal the member
    // names.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Transfer(hideHomeButton, "hideHomeButton");
    // Pads after the bools so that the integers that follow start aligned.
    transfer.Align();
    transfer.Transfer(deferSystemGesturesMode, "deferSystemGesturesMode");
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Transfer(targetPixelDensity, "targetPixelDensity");
    transfer.Transfer(resolutionScalingMode, "resolutionScalingMode");
    transfer.Transfer(framebufferDepthMemorylessMode, "framebufferDepthMemorylessMode");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
    // Visits the Cardboard block, then the Daydream block, each with its own padding.
    transfer.Transfer(vrSettings, "vrSettings");
    transfer.Transfer(m_ShowKolviSplashScreen, "m_ShowKolviSplashScreen");
    transfer.Transfer(m_ShowKolviSplashLogo, "m_ShowKolviSplashLogo");
    // The two splash flags are padded as a pair before the integer style field.
    transfer.Align();
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    // Expands to four floats, r, g, b and a, through PlayerSettingsColor::Transfer.
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    // A variable-length list, each element written as logo, then duration.
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
}

// The player settings of the manager context; GetPlayerSettings makes a
// default one there when none was loaded.
PlayerSettings& GetPlayerSettings();
// Has no side effects, unlike GetPlayerSettings, so callers must handle null.
PlayerSettings* GetPlayerSettingsOrNull();
// 0 gamma, 1 linear, -1 while no player settings exist.
int32_t GetActiveColorSpace();
// "runInBackground"; false without player settings.
bool GetRunInBackground();
