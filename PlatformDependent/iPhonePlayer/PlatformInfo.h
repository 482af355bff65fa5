#pragma once
// Platform information the engine asks the shell for, and the requests engine code
// raises between frames that the shell carries out before the next frame. Returned
// strings are kept by the shell for the life of the process. Main thread.

// The application bundle folder (the host's --bundle).
const char* KolviBundleDir();
// The folder that holds "Data" (the bundle folder).
const char* KolviDataBundleDir();
const char* KolviDocumentsDir();
const char* KolviLibraryDir();
const char* KolviCachesDir();
const char* KolviApplicationIdentifier();
const char* KolviDeviceModel();
const char* KolviSystemVersion();
int KolviProcessorCount();

// Deferred requests (raised by engine code, run by the frame loop before the frame).
enum KolviPlatformRequest
{
    kKolviRequestShowKeyboard = 1 << 0,
    kKolviRequestHomeIndicator = 1 << 1,
    kKolviRequestDeferredGestures = 1 << 2,
};
void KolviRequestPlatformAction(int request);
int KolviPendingPlatformRequests();
void KolviRunPendingPlatformRequests();

// Screen set-up from the player settings (allowed orientations, default orientation).
void KolviApplyScreenSettings();
int KolviRequestedOrientation();
int KolviAllowedOrientationMask();
