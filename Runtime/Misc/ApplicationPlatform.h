#pragma once
// The application's folders as the engine sees them; the shell's folders, network
// reachability, URLs and capture authorisation come from ShellServices.
//
// The path functions below are the engine's view: they create the documents and caches
// folders when missing and answer an empty text when a folder neither exists nor can be
// created (never null).
//
// Thread: main thread.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// The application folder joined with "Data" (a copy), found on the first call and kept
// until ReleaseDataFolderPath (the runtime's stop).
core::string GetDataFolderPath();
void ReleaseDataFolderPath();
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
