#pragma once
// The default GUI skin itself, "GameSkin/GameSkin.guiskin" (local ID 11000), with its script
// record "GUISkin" (12001), written beside its textures: a managed KolviEngine.GUISkin
// filled with the default skin's styles (Modules/IMGUI/DefaultSkinObject.h), so the packer's
// program runs the managed runtime with the GUI module's image. The library's other users
// (the tests) write the textures alone.

#include <cstdint>
#include <map>
#include <string>

class SerializedFileWriter;

// `textures`: the skin textures' resource names ("GameSkin/button.png") and instance IDs, written
// at `textureLocalIDs`. The skin stores no font (the module gives it the built-in one). False
// with `error` set when the skin cannot be made or refers to an object outside the file.
using BuiltinSkinObjectWriter = bool (*)(SerializedFileWriter& writer, const std::map<std::string, int32_t>& textures,
                                         const std::map<int32_t, int64_t>& textureLocalIDs, std::string& error);
void SetBuiltinSkinObjectWriter(BuiltinSkinObjectWriter writer);
BuiltinSkinObjectWriter GetBuiltinSkinObjectWriter();

// The writer of the packer's program.
bool WriteBuiltinSkinObject(SerializedFileWriter& writer, const std::map<std::string, int32_t>& textures,
                            const std::map<int32_t, int64_t>& textureLocalIDs, std::string& error);
