// kolvi-shaderpack <shader folders...> --out <file>: packs each folder's shader.json and
// sources into one serialized file of Shader objects (the built-in resource file).
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "tools/shaderpack/ShaderPacker.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> folders;
    std::string out;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else
            folders.emplace_back(argv[i]);
    }
    if (out.empty() || folders.empty())
    {
        std::fprintf(stderr, "usage: kolvi-shaderpack <shader folder>... --out <file>\n");
        return 3;
    }
    InitializeShaderRegistries();
    RegisterObjectModelClasses();
    RegisterShaderClasses();
    std::vector<PackedShader> shaders;
    for (const std::string& folder : folders)
    {
        PackedShader packed;
        std::string error;
        if (!PackShaderFolder(folder, packed, error))
        {
            std::fprintf(stderr, "kolvi-shaderpack: %s\n", error.c_str());
            return 1;
        }
        shaders.push_back(std::move(packed));
    }
    std::string error;
    if (!WriteShaderFile(shaders, out, error))
    {
        std::fprintf(stderr, "kolvi-shaderpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
