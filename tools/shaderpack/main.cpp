// kolvi-shaderpack <shader folders...> [--font FAMILY] --out <file>: packs each folder's
// shader.json (or compute.json) and sources into one serialized file of Shader and
// ComputeShader objects (the built-in resource file), with the built-in font holding the
// installed FAMILY when given.
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "tools/shaderpack/BuiltinSkinObject.h"
#include "tools/shaderpack/ShaderPacker.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> folders;
    std::string out;
    std::string fontFamily;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (std::strcmp(argv[i], "--font") == 0 && i + 1 < argc)
            fontFamily = argv[++i];
        else
            folders.emplace_back(argv[i]);
    }
    if (out.empty() || folders.empty())
    {
        std::fprintf(stderr, "usage: kolvi-shaderpack <shader folder>... [--font FAMILY] --out <file>\n");
        return 3;
    }
    SetBuiltinSkinObjectWriter(&WriteBuiltinSkinObject);
    InitializeShaderRegistries();
    RegisterObjectModelClasses();
    RegisterShaderClasses();
    RegisterTextureClasses();
    RegisterSpriteClass();
    RegisterMeshClass();
    TextRenderingModule::RegisterClasses();
    // The default skin object is a script-backed object.
    RegisterMonoScriptClass();
    RegisterScriptingClasses();
    std::vector<PackedShader> shaders;
    for (const std::string& folder : folders)
    {
        PackedShader packed;
        std::string error;
        if (!PackAnyShaderFolder(folder, packed, error))
        {
            std::fprintf(stderr, "kolvi-shaderpack: %s\n", error.c_str());
            return 1;
        }
        shaders.push_back(std::move(packed));
    }
    std::string error;
    if (!WriteShaderFile(shaders, out, error, fontFamily))
    {
        std::fprintf(stderr, "kolvi-shaderpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
