// kolvi-bake: bakes one content bundle into an application bundle's Data folder.
//   kolvi-bake CONTENT_BUNDLE_FOLDER OUTPUT.app
// Exit 0 on success; 1 with one line naming the file and the JSON path of the fault.
#include "tools/bake/BakeError.h"
#include "tools/bake/Baker.h"
#include "tools/bake/ScriptChecks.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: kolvi-bake CONTENT_BUNDLE_FOLDER OUTPUT.app\n");
        return 2;
    }
    try
    {
        BakeBundle(argv[1], argv[2], GetManagedScriptChecks());
    }
    catch (const BakeError& e)
    {
        fprintf(stderr, "kolvi-bake: %s\n", e.what());
        return 1;
    }
    return 0;
}
