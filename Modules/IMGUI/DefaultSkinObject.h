#pragma once
// The default GUI skin as an object: a managed KolviEngine.GUISkin filled with the default
// skin's twenty styles (DefaultSkin.h). The resource packer stores one as "GameSkin/
// GameSkin.guiskin" (local ID 11000, its script record "GUISkin" at 12001); the module loads
// that on the first request, and assembles one the same way where the resource file has none
// or the bundle's script domain does not reach the skin's class.
//
// Main thread; the managed runtime must be running.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Local IDs of the skin and of its script record in the resource file.
enum DefaultSkinLocalIDs : int64_t
{
    kDefaultSkinObjectID = 11000,
    kDefaultSkinScriptID = 12001,
};
constexpr const char* kDefaultSkinResourceName = "GameSkin/GameSkin.guiskin";
constexpr const char* kDefaultSkinScriptName = "GUISkin";

// Gives the skin's styles their look: every state's background is `textureID` of the texture's
// resource name ("GameSkin/button.png"; 0 when none), the edges, alignment and text colours those
// of the table. Styles the skin lacks (or without their native record) are left alone; the
// result is the number of styles filled.
size_t FillDefaultSkin(ScriptingObjectPtr skin, const std::function<int32_t(const char*)>& textureID);
// The number of styles of the default skin.
size_t DefaultSkinStyleCount();

// The skin's font field (null for none). The stored skin keeps none: a script domain without the
// text module's image could not read the reference; the module sets the built-in font on load.
void SetDefaultSkinFont(ScriptingObjectPtr skin, ScriptingObjectPtr font);
