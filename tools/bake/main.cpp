// kolvi-bake: bakes one content bundle into an application bundle's Data folder.
//   kolvi-bake CONTENT_BUNDLE_FOLDER OUTPUT.app [--media MEDIA_FOLDER] [--shaders SHADER_FOLDER...]
// Exit 0 on success; 1 with one line naming the file and the JSON path of the fault.
#include "tools/bake/BakeError.h"
#include "tools/bake/Baker.h"
#include "tools/bake/ScriptChecks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> shaderFolders;
    int next = 3;
    if (argc > 4 && std::strcmp(argv[3], "--media") == 0)
    {
        SetBakeMediaFolder(argv[4]);
        next = 5;
    }
    const bool shaders = argc > next && std::strcmp(argv[next], "--shaders") == 0;
    if (argc < 3 || (argc > next && !shaders))
    {
        fprintf(
            stderr,
            "usage: kolvi-bake CONTENT_BUNDLE_FOLDER OUTPUT.app [--media MEDIA_FOLDER] [--shaders SHADER_FOLDER...]\n");
        return 2;
    }
    for (int i = next + 1; i < argc; ++i)
        shaderFolders.emplace_back(argv[i]);
    try
    {
        BakeBundle(argv[1], argv[2], GetManagedScriptChecks(), shaderFolders);
    }
    catch (const BakeError& e)
    {
        fprintf(stderr, "kolvi-bake: %s\n", e.what());
        return 1;
    }
    return 0;
}
