#pragma once
// What the application's managed class asks of the platform beyond the engine: its
// folders, network reachability, opening a URL, and camera/microphone authorisation.
// The shell fills the folder, reachability and URL entries at start-up; the camera
// subsystem fills the authorisation entries. A null entry answers as given beside it.
//
// The path functions below are the engine's view: they create the documents and caches
// folders when missing and answer an empty text when a folder neither exists nor can be
// created (never null).
//
// Thread: main thread.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class AsyncOperation;

struct ApplicationPlatformSeams
{
    // The platform's documents and caches folders (null: none, empty path).
    core::string (*documentsFolder)() = nullptr;
    core::string (*cachesFolder)() = nullptr;
    // 0 not reachable, 1 carrier data network, 2 local network (null: 0).
    int32_t (*internetReachability)() = nullptr;
    // Hands the UTF-8 URL to the system (null: nothing happens).
    void (*openURL)(const core::string& url) = nullptr;
    // Mode bits 1 camera, 2 microphone. Request: null while an earlier request is pending
    // (after logging "A RequestUserAuthorization is already pending."), an operation that
    // is done at once when the state is decided, else a pending one; the caller owns one
    // reference. Null entry: no operation. State: 0 undecided, 1 granted, 2 refused
    // (null entry: 0).
    AsyncOperation* (*requestUserAuthorization)(int32_t mode) = nullptr;
    int32_t (*userAuthorizationState)(int32_t mode) = nullptr;
};

ApplicationPlatformSeams& GetApplicationPlatformSeams();

// The application's content folder joined with "Data".
core::string GetApplicationDataPath();
// The data path joined with "Raw".
core::string GetStreamingAssetsPath();
// The documents folder, created when missing; empty when unusable.
core::string GetPersistentDataPath();
// The caches folder, created when missing; empty when unusable.
core::string GetTemporaryCachePath();
// Always 8 (this build's runtime platform value).
int32_t GetRuntimePlatform();
