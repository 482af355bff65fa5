#pragma once
// The default GUI skin's textures, "GameSkin/*.png" (local IDs 11001-11026) in the resource
// file, drawn by the project (Modules/IMGUI/DefaultSkin.h).

#include <string>

class SerializedFileWriter;
// False with `error` set when the texture class is not registered or a texture cannot be
// made.
bool AddBuiltinSkinTextures(SerializedFileWriter& writer, std::string& error);
