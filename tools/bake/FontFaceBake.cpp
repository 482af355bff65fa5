/*
 * Loads a font's stored file into the engine's font engine at one pixel size and copies the
 * resulting names and metrics into plain strings and name-value pairs. The load has to come first,
 * because GetFaceInfo is given no font and reports on the face loaded before it.
 */
#include "tools/bake/FontFaceBake.h"

#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Modules/TextRendering/Public/Font.h"

bool ReadBakedFaceInfo(const TextRendering::Font& font, int pixelSize, BakedFaceInfo& out, std::string& error)
{
    const std::vector<uint8_t>& data = font.GetFontData();
    if (data.empty())
    {
        error = "the font holds no font file";
        return false;
    }
    TextCore::FontEngineFont source;
    source.instanceID = font.GetInstanceID();
    // The source points at the font's own bytes without copying them, so the font must stay alive
    // and unchanged through the calls below.
    source.fontData = &data;
    TextCore::FaceInfo face;
    const int32_t loaded = TextCore::FontEngine::LoadFontFace(&source, pixelSize);
    if (loaded != TextCore::kFontEngineSuccess ||
        TextCore::FontEngine::GetFaceInfo(face) != TextCore::kFontEngineSuccess)
    {
        error = "the font engine cannot open the font (error " + std::to_string(loaded) + ")";
        return false;
    }
    // out is written only from here on, after both calls succeeded, so a failure leaves the
    // caller's record as it was.
    out.familyName = face.familyName.c_str();
    out.styleName = face.styleName.c_str();
    out.pointSize = face.pointSize;
    out.metrics = {{"scale", face.scale},
                   {"lineHeight", face.lineHeight},
                   {"ascentLine", face.ascentLine},
                   {"capLine", face.capLine},
                   {"meanLine", face.meanLine},
                   {"baseline", face.baseline},
                   {"descentLine", face.descentLine},
                   {"superscriptOffset", face.superscriptOffset},
                   {"superscriptSize", face.superscriptSize},
                   {"subscriptOffset", face.subscriptOffset},
                   {"subscriptSize", face.subscriptSize},
                   {"underlineOffset", face.underlineOffset},
                   {"underlineThickness", face.underlineThickness},
                   {"strikethroughOffset", face.strikethroughOffset},
                   {"strikethroughThickness", face.strikethroughThickness},
                   {"tabWidth", face.tabWidth}};
    return true;
}
