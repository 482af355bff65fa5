#pragma once
// Platform information the engine asks the shell for: folders, device facts, language,
// identifiers and the system copy buffer, with the device tables (model string to
// generation, DPI, upside-down support, orientation mask) that are the engine's only
// source of such facts. Most answers are computed on first use and kept; returned C
// strings are heap copies the shell keeps for the life of the process.
// Thread: main thread.

#include "Runtime/Core/Containers/String.h"

// The application bundle folder (the host's --bundle).
const char* KolviBundleDir();
// The folder that holds "Data" (the bundle folder).
const char* KolviDataBundleDir();
const char* KolviDocumentsDir();
const char* KolviLibraryDir();
const char* KolviCachesDir();
const char* GetApplicationIdentifier();
// Sets (flag true) or removes the path's backup-exclusion attribute; true on success.
bool KolviSetExcludeFromBackup(const char* path, bool flag);
// Null-terminated list of 18 font names, built once from the first preferred language.
const char** KolviFontFallbackList();
// Null until the advertising-identifier manager answers; the pointer changes only when
// the identifier does.
const char* KolviAdvertisingIdentifier();
bool KolviAdvertisingTrackingEnabled();
const char* KolviVendorIdentifier();
const char* KolviDeviceName();
const char* KolviSystemName();
const char* KolviSystemVersion();
const char* KolviDeviceModel();
int KolviGetCPUCount();
// Mebibytes.
int KolviGetPhysicalMemory();
// The first preferred language: the application's "AppleLanguages" when it has that key,
// else the system's preferred languages (hk::SystemServices); null while there is none.
const char* KolviSystemLanguage();
int KolviDeviceGeneration();
bool KolviDeviceSupportsUpsideDown();
// Bit n for orientation n (30: all four).
int KolviDeviceSupportedOrientationMask();
// Stylus support of the touch input.
bool KolviDeviceGenerationFlag();
bool KolviDeviceSupportsWideColorGamut();
float KolviDeviceDPI();
bool KolviRethrowManagedExceptionsFlag();
core::string KolviGetSystemCopyBuffer();
void KolviSetSystemCopyBuffer(const core::string& text);

// Old name of KolviGetCPUCount, kept for existing callers.
int KolviProcessorCount();

namespace iphone
{
    // The device tables, for any model or generation (the Kolvi* functions above apply
    // them to this device).
    int DeviceGenerationFromModel(const char* model);
    // The major number of the system version the device runs now ("13.3" -> 13; 0 unknown).
    int SystemMajorVersion();
    float DeviceDPIForGeneration(int generation);
    bool DeviceSupportsUpsideDownForGeneration(int generation);
    int DeviceOrientationMaskForGeneration(int generation);
    // The fallback families for a language code (null or empty: any language), as the
    // machine's font catalogue sorts its sans-serif faces for the code's primary subtag:
    // each family once, "DejaVu Sans" always among them, ended by a null entry.
    const char* const* FontFallbackListForLanguage(const char* language);
    // Forgets every kept answer (tests change the device between cases).
    void ResetPlatformInfoCaches();
} // namespace iphone

// Screen set-up from the player settings (allowed orientations, default orientation),
// used before a screen manager exists.
void KolviApplyScreenSettings();
int KolviRequestedOrientation();
int KolviAllowedOrientationMask();
