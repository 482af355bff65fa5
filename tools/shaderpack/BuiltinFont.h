#pragma once
// Dynamic fonts made at build time: an installed family (found through the machine's font
// catalogue, the family mandatory) read whole into a font asset, with its metrics at the
// font's size worked out as the engine reads them. No font file enters the repository:
// the bundles carry the bytes of whatever the build machine has installed.
//
// The engine's built-in font, "Arial.ttf" in the resource file, is such a font: font
// 10102 with its atlas texture 10103 and material 10100 on "Font.shader" (10101).
//
// Threading: one thread; FreeType is opened and closed by each call.

#include "Runtime/BaseClasses/BaseObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TextRendering
{
    class Font;
}

struct InstalledFontFile
{
    std::string path;
    std::string family; // as the face names it
    std::vector<uint8_t> bytes;
};

// The regular face of an installed family. False with `error` set when no face of that
// family is installed or its file cannot be read.
bool FindInstalledFontFamily(const std::string& family, InstalledFontFile& out, std::string& error);

// Makes `font` a dynamic font holding the file at `fontSize` pixels: its font names (the
// face's family), ascent, descent and line spacing at that size, and the face's pair
// kerning of printable ASCII and Latin-1 in pixels at that size. False with `error` set
// when FreeType cannot read the file.
bool MakeDynamicFont(TextRendering::Font& font, const InstalledFontFile& file, int32_t fontSize, std::string& error);

// Local IDs of the built-in font's objects in the resource file.
enum BuiltinFontLocalIDs : int64_t
{
    kBuiltinFontMaterialID = 10100,
    kBuiltinFontShaderID = 10101,
    kBuiltinFontID = 10102,
    kBuiltinFontTextureID = 10103,
};
constexpr int32_t kBuiltinFontSize = 16;

class SerializedFileWriter;
// Adds the built-in font holding the installed `family` to a resource file being written
// (the file must also get "Font.shader" at its local ID). False with `error` set when the
// family cannot be had.
bool AddBuiltinFont(SerializedFileWriter& writer, const std::string& family, std::string& error);

// Objects made for one resource-file write and destroyed however it ends.
class BuiltinObjects
{
  public:
    BuiltinObjects() = default;
    ~BuiltinObjects();
    BuiltinObjects(const BuiltinObjects&) = delete;
    BuiltinObjects& operator=(const BuiltinObjects&) = delete;

    // A new reset object of the class; null when the class is not registered.
    template <class T> T* Make() { return static_cast<T*>(Keep(Object::Produce<T>())); }

  private:
    Object* Keep(Object* object);
    std::vector<Object*> m_Objects;
};

// Writes `objects` at their local IDs; their references must name one of them or an entry
// of `references` (instance ID to local ID of an object written elsewhere in the file).
// False with `error` ("<what> refers to ...") for a reference outside them.
bool WriteBuiltinObjects(SerializedFileWriter& writer, const std::vector<std::pair<Object*, int64_t>>& objects,
                         const std::map<int32_t, int64_t>& references, const char* what, std::string& error);
