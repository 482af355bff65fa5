/*
 * Writes the default GUI skin's textures into a resource file, then lets an optional registered
 * hook write the skin object that goes with them. The hook receives two maps, texture name to
 * instance ID and instance ID to local ID, and must be set before AddBuiltinSkinTextures runs to
 * take part.
 */
#include "tools/shaderpack/BuiltinSkin.h"

#include "Modules/IMGUI/DefaultSkin.h"
#include "Runtime/Graphics/Texture2D.h"
#include "tools/shaderpack/BuiltinFont.h"
#include "tools/shaderpack/BuiltinSkinObject.h"

#include <map>

bool AddBuiltinSkinTextures(SerializedFileWriter& writer, std::string& error)
{
    BuiltinObjects made;
    std::vector<std::pair<Object*, int64_t>> objects;
    std::map<std::string, int32_t> byName;
    std::map<int32_t, int64_t> localIDs;
    for (const DefaultSkinTexture& t : DefaultSkinTextures())
    {
        Texture2D* texture = made.Make<Texture2D>();
        if (texture == nullptr)
        {
            error = "the texture class is not registered";
            return false;
        }
        const std::vector<uint8_t> texels = DefaultSkinTexels(t);
        if (!texture->InitTexture(t.width, t.height, kTexFormatRGBA32, kTextureCreationNone, 1, 1) ||
            !texture->LoadRawTextureData(texels.data(), texels.size()))
        {
            error = std::string(t.name) + ": the texture cannot be made";
            return false;
        }
        // Point sampling keeps the frames exact when a background stretches.
        texture->GetSettings().m_FilterMode = 0;
        GLTextureSettings& s = texture->GetSettings();
        s.m_WrapU = s.m_WrapV = s.m_WrapW = kTexWrapClamp;
        std::string name = t.name;
        // Drops the first folder and the extension: "skin/box.png" becomes "box". A name without a
        // slash stays whole, because npos + 1 wraps to 0.
        name = name.substr(name.find('/') + 1);
        texture->SetName(name.substr(0, name.rfind('.')).c_str());
        objects.push_back({texture, t.localID});
        byName[t.name] = texture->GetInstanceID();
        localIDs[texture->GetInstanceID()] = t.localID;
    }
    if (!WriteBuiltinObjects(writer, objects, {}, "the default skin", error))
        return false;
    BuiltinSkinObjectWriter skin = GetBuiltinSkinObjectWriter();
    // With no hook the textures alone count as success. The textures are still alive during the
    // call, so their instance IDs remain valid.
    return skin == nullptr || skin(writer, byName, localIDs, error);
}

namespace
{
    BuiltinSkinObjectWriter g_SkinObjectWriter = nullptr;
}

void SetBuiltinSkinObjectWriter(BuiltinSkinObjectWriter writer)
{
    g_SkinObjectWriter = writer;
}

BuiltinSkinObjectWriter GetBuiltinSkinObjectWriter()
{
    return g_SkinObjectWriter;
}
