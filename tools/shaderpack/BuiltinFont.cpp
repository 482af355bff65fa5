/*
 * Builds a dynamic font from an installed family and writes it, with its texture and material,
 * into a resource file. AddBuiltinFont drives it: the family's file is found and read whole,
 * FreeType supplies metrics and kerning, the objects are linked to each other, and
 * WriteBuiltinObjects stores them at fixed local IDs. BuiltinObjects owns the temporary objects,
 * so they must stay alive until that write returns. During the write, file-level globals let the
 * ID converter turn instance IDs into local IDs, so one write must finish before the next begins.
 */
#include "tools/shaderpack/BuiltinFont.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "platform/fontkit/FontCatalog.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <map>

bool FindInstalledFontFamily(const std::string& family, InstalledFontFile& out, std::string& error)
{
    std::optional<fontkit::FontDescriptor> d = fontkit::FontCatalog::System().MatchingDescriptor(family, 0);
    if (!d || d->filePath.empty())
    {
        error = "the font family '" + family + "' is not installed";
        return false;
    }
    std::ifstream in(d->filePath, std::ios::binary);
    out.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A failed open leaves failbit set, and that is what this catches. The buffer iterators bypass
    // the stream's state, so reaching the end of a good file sets no flag. By this point out.bytes
    // has been replaced, even when the result is false.
    if (!in.good() && !in.eof())
    {
        error = d->filePath + ": cannot be read";
        return false;
    }
    out.path = d->filePath;
    out.family = d->familyName;
    return true;
}

namespace
{
    // The characters whose pairs are kerned: printable ASCII and Latin-1.
    bool KernedCharacter(uint32_t code)
    {
        return (code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF);
    }

    // The face's pair kerning of those characters in pixels at `fontSize`, in (first,
    // second) order.
    std::vector<KerningValue> KerningAtSize(FT_Face face, int32_t fontSize)
    {
        std::vector<KerningValue> out;
        if (!FT_HAS_KERNING(face))
            return out;
        // Characters the face has no glyph for (index 0) are dropped here, which leaves at most 95
        // + 96 = 191 characters, or 36481 pairs to query.
        std::vector<std::pair<uint32_t, FT_UInt>> glyphs;
        for (uint32_t code = 0x20; code <= 0xFF; ++code)
            if (KernedCharacter(code))
                if (FT_UInt index = FT_Get_Char_Index(face, code))
                    glyphs.emplace_back(code, index);
        // Unscaled kerning comes in font units, so fractions of a pixel survive: at size 16 with
        // 2048 units per em, -152 units become -1.1875 pixels. The division relies on the caller
        // having ruled out a zero units_per_EM.
        const float perUnit = float(fontSize) / float(face->units_per_EM);
        for (const auto& [first, left] : glyphs)
            for (const auto& [second, right] : glyphs)
            {
                FT_Vector v{0, 0};
                if (FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &v) == 0 && v.x != 0)
                    out.push_back(KerningValue{uint16_t(first), uint16_t(second), float(v.x) * perUnit});
            }
        return out;
    }
} // namespace

bool MakeDynamicFont(TextRendering::Font& font, const InstalledFontFile& file, int32_t fontSize, std::string& error)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        error = "FreeType cannot be started";
        return false;
    }
    FT_Face face = nullptr;
    // The memory face reads from file.bytes without copying, so the bytes must outlive it. The
    // checks short-circuit in order: the face is looked at only once it has opened. Height 0 means
    // the same as the width.
    bool ok = FT_New_Memory_Face(library, file.bytes.data(), FT_Long(file.bytes.size()), 0, &face) == 0 &&
              face->units_per_EM != 0 && FT_Set_Pixel_Sizes(face, FT_UInt(fontSize), 0) == 0;
    FontImpl& f = *font.GetImpl();
    if (ok)
    {
        // As the engine derives them from a face at the font's size.
        const float perUnit = float(face->size->metrics.y_ppem) / float(face->units_per_EM);
        // With 16 pixels per em and 2048 units per em, an ascender of 1536 gives 12 pixels.
        // FreeType's descender is normally negative, and the sign is kept.
        f.m_Ascent = float(face->ascender) * perUnit;
        f.m_Descent = float(face->descender) * perUnit;
        f.m_LineSpacing = float(face->height) * perUnit;
        f.m_FontNames = {core::string(face->family_name != nullptr ? face->family_name : file.family.c_str())};
        f.m_KerningValues = KerningAtSize(face, fontSize);
    }
    else
        error = file.path + ": FreeType cannot read the font";
    if (face != nullptr)
        FT_Done_Face(face);
    // The face is released before its library, on success and failure alike. The font's fields are
    // changed only when FreeType accepted the file.
    FT_Done_FreeType(library);
    if (!ok)
        return false;
    f.m_ConvertCase = kDynamicFont;
    f.m_FontSize = fontSize;
    f.m_FontData = file.bytes;
    f.m_CharacterPadding = 1;
    f.m_CharacterSpacing = 0;
    return true;
}

namespace
{
    // Where each built-in object goes; references elsewhere are refused.
    std::map<int32_t, int64_t>* g_BuiltinPlacements = nullptr;
    // The converter cannot return an error, so it raises this flag and WriteBuiltinObjects checks
    // it after the last object.
    bool g_BuiltinStrayReference = false;

    // Called back during WriteObject with nothing but an instance ID, hence the map in a global. A
    // null reference (0) stays null and is no error, while an unknown ID is written as null and
    // flagged.
    SerializedPPtrID BuiltinToPersistent(int32_t instanceID)
    {
        if (instanceID == 0)
            return SerializedPPtrID{};
        auto it = g_BuiltinPlacements->find(instanceID);
        if (it == g_BuiltinPlacements->end())
        {
            g_BuiltinStrayReference = true;
            return SerializedPPtrID{};
        }
        return SerializedPPtrID{0, it->second};
    }
} // namespace

BuiltinObjects::~BuiltinObjects()
{
    for (Object* object : m_Objects)
        Object::DestroyAndFree(object);
}

// Null passes through without being recorded, so Make's callers can test for it and the destructor
// meets only real objects.
Object* BuiltinObjects::Keep(Object* object)
{
    if (object != nullptr)
    {
        object->Reset();
        m_Objects.push_back(object);
    }
    return object;
}

bool WriteBuiltinObjects(SerializedFileWriter& writer, const std::vector<std::pair<Object*, int64_t>>& objects,
                         const std::map<int32_t, int64_t>& references, const char* what, std::string& error)
{
    // Every object is placed before the first one is written, so references may point forwards or
    // in a circle. An object that also appears in `references` takes its ID from `objects`.
    std::map<int32_t, int64_t> placements = references;
    for (const auto& [object, localID] : objects)
        placements[object->GetInstanceID()] = localID;
    g_BuiltinPlacements = &placements;
    g_BuiltinStrayReference = false;
    SetPersistentIDConverters(nullptr, &BuiltinToPersistent);
    for (const auto& [object, localID] : objects)
        writer.WriteObject(*object, localID);
    // The converter and the map pointer are withdrawn before `placements`, a local, goes out of
    // scope.
    SetPersistentIDConverters(nullptr, nullptr);
    g_BuiltinPlacements = nullptr;
    // The objects have already gone to the writer by now, so a false result means its contents
    // must not be used.
    if (g_BuiltinStrayReference)
    {
        error = std::string(what) + " refers to an object outside the resource file";
        return false;
    }
    return true;
}

bool AddBuiltinFont(SerializedFileWriter& writer, const std::string& family, std::string& error)
{
    InstalledFontFile file;
    if (!FindInstalledFontFamily(family, file, error))
        return false;
    BuiltinObjects made;
    TextRendering::Font* font = made.Make<TextRendering::Font>();
    Texture2D* texture = made.Make<Texture2D>();
    Material* material = made.Make<Material>();
    // The shader is written by the packer; this stands for it in references.
    Shader* shader = made.Make<Shader>();
    if (font == nullptr || texture == nullptr || material == nullptr || shader == nullptr)
    {
        error = "the font, texture, material and shader classes are not registered";
        return false;
    }
    if (!MakeDynamicFont(*font, file, kBuiltinFontSize, error))
        return false;
    font->SetName("Arial");
    // A placeholder: the atlas is made at its own size when the font wakes.
    texture->InitTexture(1, 1, kTexFormatAlpha8, kTextureCreationNone, 1, 1);
    texture->SetName("Font Texture");
    material->SetName("Font Material");
    // The shader is absent from the object list below and appears only among the references, so
    // the material's link becomes local ID 10101 while no shader is written here.
    material->SetShader(shader);
    material->SetSavedTexture(FastPropertyName("_MainTex"), texture->GetInstanceID());
    font->SetMaterial(PPtr<Material>(material));
    font->SetTexture(PPtr<Texture>(texture));

    return WriteBuiltinObjects(
        writer, {{font, kBuiltinFontID}, {texture, kBuiltinFontTextureID}, {material, kBuiltinFontMaterialID}},
        {{shader->GetInstanceID(), kBuiltinFontShaderID}}, "the built-in font", error);
}
