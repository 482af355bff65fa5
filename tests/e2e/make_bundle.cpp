// Writes a minimal application bundle for the end-to-end tests of kolvi-player, with
// the engine's own serialized-file writer, so that start-up reads real files:
//   OUT.app/Info.json
//   OUT.app/Data/boot.config                   (unless --no-boot-config)
//   OUT.app/Data/globalgamemanagers            (unless --no-managers)
//   OUT.app/Data/globalgamemanagers.assets
// --wrong-build-settings stores a QualitySettings where the BuildSettings belongs.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
    bool WriteText(const std::string& path, const char* text)
    {
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        bool ok = fputs(text, f) >= 0;
        return fclose(f) == 0 && ok;
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: make_bundle OUT.app [--no-boot-config] [--no-managers] [--wrong-build-settings]\n");
        return 3;
    }
    std::string out = argv[1];
    bool bootConfig = true, managers = true, wrongBuild = false;
    for (int i = 2; i < argc; ++i)
    {
        if (strcmp(argv[i], "--no-boot-config") == 0)
            bootConfig = false;
        else if (strcmp(argv[i], "--no-managers") == 0)
            managers = false;
        else if (strcmp(argv[i], "--wrong-build-settings") == 0)
            wrongBuild = true;
        else
        {
            fprintf(stderr, "make_bundle: unknown option %s\n", argv[i]);
            return 3;
        }
    }
    mkdir(out.c_str(), 0755);
    std::string data = out + "/Data";
    mkdir(data.c_str(), 0755);

    RegisterObjectModelClasses();
    // The player registers these manager classes; its bundles must hold them.
    RegisterInputAndTimeManagers();
    GetManagerContext().InitializeClasses();
    CreateFileSystem();

    bool ok = WriteText(out + "/Info.json", "{\"CFBundleIdentifier\": \"com.kolvi.e2e\", "
                                            "\"CFBundleShortVersionString\": \"1.0\"}\n");
    if (bootConfig)
        ok = ok && WriteText(data + "/boot.config", "gfx-enable-gfx-jobs=1\nwait-for-native-debugger=0\n");

    if (managers)
    {
        SerializedFileWriter writer;
        const int slots[] = {kPlayerSettings, kInputManager,    kGraphicsSettings,
                             kBuildSettings,  kQualitySettings, kRuntimeInitializeOnLoadManager};
        for (int slot : slots)
        {
            const Kolvi::Type* type = GetManagerContext().m_ManagerTypes[slot];
            if (slot == kBuildSettings && wrongBuild)
                type = GetManagerContext().m_ManagerTypes[kQualitySettings];
            if (type == nullptr)
                continue;
            Object* object = Object::Produce(type);
            if (BuildSettings* build = dynamic_cast<BuildSettings*>(object))
                build->scenes.push_back(core::string("Assets/Scenes/Smoke.kolvi"));
            writer.WriteObject(*object, slot + 1);
            Object::DestroyAndFree(object);
        }
        ok = ok && writer.WriteToFile((data + "/globalgamemanagers").c_str());
    }
    SerializedFileWriter assets;
    if (const Kolvi::Type* preload = FindTypeByName("PreloadData"))
    {
        Object* object = Object::Produce(preload);
        assets.WriteObject(*object, 1);
        Object::DestroyAndFree(object);
    }
    ok = ok && assets.WriteToFile((data + "/globalgamemanagers.assets").c_str());
    DestroyFileSystem();
    if (!ok)
    {
        fprintf(stderr, "make_bundle: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
