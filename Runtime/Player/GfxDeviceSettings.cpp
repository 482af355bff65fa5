/*
 * Builds one options value from several independent sources; where the tier, the player settings,
 * the boot key or the environment variable is absent, its fields stay as GfxDeviceOptions
 * constructs them.
 */
#include "Runtime/Player/GfxDeviceSettings.h"

#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Misc/PlayerSettings.h"

#include <cstdlib>
#include <cstring>

GfxDeviceOptions GfxDeviceOptionsFromSettings()
{
    GfxDeviceOptions options;
    options.forceClampedContext = CommandLineHasOption("force-clamped");
    options.noExtensions = CommandLineHasOption("no-extensions");
    options.forceDesktopContext = CommandLineHasOption("force-desktop-glcontext");
    // Any colour space value other than 1 becomes 0.
    options.activeColorSpace = GetActiveColorSpace() == 1 ? 1 : 0;
    if (const TierGraphicsSettings* tier = GetActiveTierSettings())
        options.hdrMode = tier->hdrMode;
    if (const PlayerSettings* settings = GetPlayerSettingsOrNull())
    {
        options.preserveFramebufferAlpha = settings->preserveFramebufferAlpha;
        options.frameTimingStats = settings->enableFrameTimingStats;
    }
    // The match is exact: "3.1" gives kES31, while a present but different value such as "3.10"
    // gives kShell, overwriting the constructed value.
    if (const char* wanted = GetBootConfig().GetValue("gles-context-level"))
        options.glesContextLevel = std::strcmp(wanted, "3.2") == 0   ? GlesContextRequest::kES32
                                   : std::strcmp(wanted, "3.1") == 0 ? GlesContextRequest::kES31
                                                                     : GlesContextRequest::kShell;
    // Text without a leading number parses as 0: "2" gives 1, "yes" gives 0.
    if (const char* split = std::getenv("KOLVI_METAL_SPLITTING_CB_COMMITS"))
        options.splitCommandBufferCommits = std::atoi(split) != 0 ? 1 : 0;
    return options;
}
