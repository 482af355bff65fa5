/*
 * Bakes small JSON descriptions into a bundle inside a temporary folder, then loads the stored
 * objects back through the persistent manager and compares them with the JSON. The BakeTest
 * fixture holds the shared state: the content and bundle paths, the objects to free, and the
 * working directory to restore. A test writes its content, bakes, and then loads by file name and
 * local ID; the first load moves into the bundle's Data folder, so the bake comes first. Mistakes
 * are tested with tables of one-place text edits, each with the error message it must give. Some
 * tests can also save what they baked as fuzzing seeds, when an environment variable asks for it.
 */
#include "tools/bake/BakeError.h"
#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/Constraints/Constraint.h"
#include "Modules/Animation/Constraints/ConstraintFuzzHarness.h"
#include "Modules/Animation/ravelon/ControllerConstant.h"
#include "Modules/KolviConnect/KolviConnectSettings.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemFuzzHarness.h"
#include "Modules/ParticleSystem/ParticleForceSourceFuzzHarness.h"
#include "Modules/ParticleSystem/ParticleSystemRendererFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/File/Tests/TestFileServices.h"
#include "tools/bake/Baker.h"
#include "tools/bake/IconBake.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "tools/shaderpack/ShaderPacker.h"
#include "tools/bake/ScriptChecks.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// The stored form of a persistent call: a target and a method name.
struct BakeCall
{
    // In the script scene this is "#Player:MonoBehaviour" and the method name is "Jump". The bake
    // checks the pair: with the name changed to "Jmup" it reports that script class 'Game.Mover'
    // has no such method, so a target and its name have to be stored together in one call.
    PPtr<Object> m_Target;
    core::string m_MethodName;

    static const char* GetTypeString() { return "BakeCall"; }
    static bool MightContainPPtr() { return true; }
    // The names given here are the keys the scene JSON uses inside "m_Call", and they end up in
    // error paths: the missing-method case expects a path that ends in m_Call/m_MethodName.
    // Renaming one means changing the scene text and that message as well.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_MethodName, "m_MethodName");
    }
};

// A component with the kinds of fields scenes set: references to a game object, to a
// transform and to any object, a list of references, text, numbers and a call.
class BakeProbe : public Kolvi::Component
{
    DECLARE_OBJECT_CLASS(BakeProbe, Kolvi::Component)
    DECLARE_OBJECT_SERIALIZE()

  public:
    BakeProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

    // The scene writes "#Root" for both this field and m_Follow. The type of the field decides
    // what the text resolves to: the game object here, and that object's Transform for m_Follow.
    PPtr<GameObject> m_Target;
    PPtr<Transform> m_Follow;
    // Elements of the base type Object accept any kind of target, so one list can hold a
    // component, a null, a game object and an asset of another file. A bare "#Root" in such a list
    // means the game object, since no component class is asked for.
    std::vector<PPtr<Object>> m_Things;
    core::string m_Label;
    // The three defaults below differ from what the scene sets (2.25, -4 and true), so a value
    // that was lost on the way into the file or out of it would show up as the default.
    float m_Speed = 1.5f;
    int32_t m_Count = 7;
    bool m_Flag = false;
    BakeCall m_Call;

  protected:
    // Being protected, the destructor cannot be reached by a plain delete from a test; objects are
    // given back through Object::DestroyAndFree, as the fixture does in TearDown.
    ~BakeProbe() override = default;
};

// One function serves for writing and for reading, so the order of the calls is the stored order
// of the fields and both directions agree by construction. The string arguments are the keys that
// "fields" uses in the scene JSON.
template <class TransferFunction> void BakeProbe::Transfer(TransferFunction& transfer)
{
    // The base class goes first, because its fields come before the probe's own in the stored
    // form; the link to the game object belongs to that part.
    Super::Transfer(transfer);
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Follow, "m_Follow");
    transfer.Transfer(m_Things, "m_Things");
    transfer.Transfer(m_Label, "m_Label");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Flag, "m_Flag");
    // A bool takes a single byte. Padding the stream here puts m_Call back on an aligned position,
    // and a reader that left the step out would take the padding for the start of the call's
    // target.
    transfer.Align();
    transfer.Transfer(m_Call, "m_Call");
}

IMPLEMENT_REGISTER_CLASS(BakeProbe, "BakeProbe", 95400)
IMPLEMENT_OBJECT_SERIALIZE(BakeProbe)

namespace baketests
{
    namespace fs = std::filesystem;

    // The description most tests start from. Several of them replace parts of it by exact text,
    // among them the whole "assets" list, so a change of spacing or wording here makes their Edit
    // calls fail to find what they look for.
    const char* const kBundle = R"({
        "info": {"CFBundleIdentifier": "com.kolvi.baketest", "CFBundleShortVersionString": "2.0"},
        "bootConfig": {"gfx-enable-gfx-jobs": "1"},
        "managers": {"PlayerSettings": {"productName": "Bake Test"}},
        "assets": [{"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}}],
        "scenes": ["main.json"]
    })";

    const char* const kScene = R"({
        "path": "Assets/Scenes/Main.kolvi",
        "gameObjects": [
            {"name": "Root",
             "components": [{"class": "Transform", "fields": {"m_LocalPosition": {"x": 1, "y": 2, "z": 3}}}],
             "children": [
                {"name": "Eye",
                 "fields": {"m_Layer": 5},
                 "components": [
                    {"class": "Camera", "fields": {"m_BackGroundColor": [0.2, 0.4, 0.6, 1], "far clip plane": 50}},
                    {"class": "BakeProbe", "fields": {"m_Target": "#Root", "m_Follow": "#Root",
                        "m_Things": ["#Root/Eye:Camera", null, "#Root", "@Notes"], "m_Label": "probe",
                        "m_Speed": 2.25, "m_Count": -4, "m_Flag": true}}
                 ]}
             ]},
            {"name": "Second"}
        ]
    })";

    // Binary mode keeps the bytes as they are, which the comparison of two bakes needs. A file
    // that cannot be opened gives an empty string and no error.
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void WriteFile(const std::string& path, const std::string& text)
    {
        // Makes the parent folders first, since opening a stream for writing does not create them;
        // "shared/res.json" needs its own folder below the content.
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // bake that follows therefore reads the complete file, and an older file of that name is
        // replaced as a whole.
        std::ofstream(path, std::ios::binary) << text;
    }

    // Replaces the first `from` in `text` with `to`.
    std::string Edit(std::string text, const std::string& from, const std::string& to)
    {
        // A text that is not found marks the test as failed and comes back unchanged. The check is
        // an EXPECT because the ASSERT forms return without a value and so cannot be used in a
        // function that returns a string.
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    }

    // Fixture of the bake tests. A derived fixture calls this SetUp before it writes its own
    // content, because the paths are set here and the default files would otherwise overwrite what
    // it wrote.
    class BakeTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Registration comes before InitializeClasses, so that the probe is among the classes
            // being initialized. The class registry outlives a single test while SetUp runs again
            // for the next one, hence the check that keeps the probe from being registered twice.
            RegisterObjectModelClasses();
            if (!TypeOf<BakeProbe>()->IsRegistered())
                RegisterClass_BakeProbe();
            GetManagerContext().InitializeClasses();
            fileServices.Acquire();
            // Everything a test touches lies below the temporary folder: the JSON in "content" and
            // the baked bundle in "Out.app". The bundle does not exist until a bake succeeds.
            root = folder.Path();
            content = root + "/content";
            app = root + "/Out.app";
            WriteFile(content + "/bundle.json", kBundle);
            WriteFile(content + "/main.json", kScene);
        }

        // The order matters: objects go first, while the manager that loaded them still exists,
        // then the manager, then the working directory. The file services are released last
        // because restoring the directory still goes through the file system.
        void TearDown() override
        {
            // Load puts new objects at the front, so this walks backwards through the order of
            // loading: a test that loads a game object before its components frees the components
            // first. Objects that a test appends by hand, such as a sprite's texture, are freed
            // after the ones that refer to them.
            for (Object* o : loaded)
                Object::DestroyAndFree(o);
            if (GetPersistentManagerPtr() != nullptr)
                DestroyPersistentManager();
            // Tests that read nothing back leave the flag false, and the saved directory is then
            // still empty. Leaving the Data folder here also comes before the members are
            // destroyed, the temporary folder among them.
            if (changedDirectory)
                GetFileSystem()->SetCurrentDirectory(savedDirectory.c_str());
            fileServices.Release();
        }

        // The message of a failed bake, empty when it succeeded.
        std::string BakeMessage(const BakeScriptChecks& checks = {}, const std::vector<std::string>& shaders = {})
        {
            // A BakeError becomes its text, so a test can compare with an empty string and see the
            // message when the bake fails. Exceptions of other types are not caught here and reach
            // the test framework.
            try
            {
                BakeBundle(content, app, checks, shaders);
            }
            catch (const BakeError& e)
            {
                return e.what();
            }
            return std::string();
        }

        // Each case edits one content file, expects the bake to fail naming the file and JSON
        // path, and puts the file back.
        template <class Cases> void ExpectFailures(const Cases& cases)
        {
            // Every case starts from the unedited file, because the original is written back at
            // the end of the turn. A case's edits therefore do not add up, and the order of the
            // table does not matter.
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                std::string file = content + "/" + c.file;
                std::string original = ReadFile(file);
                WriteFile(file, Edit(original, c.from, c.to));
                std::string message = BakeMessage();
                // Searches for the full path of the content file followed by the expected text, so
                // further words may come after it. A bake that wrongly succeeds gives an empty
                // message, in which nothing is found, and the check fails.
                EXPECT_NE(message.find(content + c.message), std::string::npos) << message;
                WriteFile(file, original);
            }
        }

        // Reads an object as the player does: files by name, relative to the Data folder,
        // so references across files meet the same file.
        template <class T> T* Load(const std::string& file, int64_t localID)
        {
            // The manager is made on the first load, which is after the bake, when the Data folder
            // exists. From then on names such as "level0" are relative to that folder, and an
            // external reference stored in one file leads to the same file that a test opens by
            // name.
            if (GetPersistentManagerPtr() == nullptr)
            {
                PathNamePersistentManager::Create();
                savedDirectory = GetFileSystem()->SetCurrentDirectory((app + "/Data").c_str()).c_str();
                changedDirectory = true;
            }
            // The path and local ID are turned into an instance ID first. Tests compare references
            // by that ID, which is how a reference in level0 can be matched with an object of
            // sharedassets0.assets.
            int32_t id = GetPersistentManager().PathAndLocalIDToInstanceID(file.c_str(), localID);
            Object* object = ReadObjectFromPersistentManager(id);
            // Loading the same object again gives the pointer already held, so it is added once
            // and freed once; the particle test loads the Transform with local ID 5 twice. Adding
            // at the front gives the reverse order that TearDown relies on.
            if (object != nullptr && std::find(loaded.begin(), loaded.end(), object) == loaded.end())
                loaded.insert(loaded.begin(), object);
            // Gives null when the stored object is of another class. The object is already in the
            // list by then, so it is freed all the same.
            return dynamic_kolvi_object_cast<T>(object);
        }

        // Declared first and so destroyed last: the paths, the object list and the file services
        // below are gone before the folder is.
        testsupport::TemporaryFolder folder{"bake"};
        std::string root, content, app;
        std::vector<Object*> loaded;
        // What SetCurrentDirectory returned when the test moved into the Data folder. It has a
        // meaning only while changedDirectory is true, and tests that go back by hand clear that
        // flag so that TearDown does not do it again.
        std::string savedDirectory;
        bool changedDirectory = false;
        TestFileServices fileServices;
    };

    // Bakes the default scene and loads all eight of its objects, so that the references inside
    // the probe can be compared with the very objects they should lead to.
    TEST_F(BakeTest, SceneObjectsHierarchyAndReferencesReadBackThroughTheLoader)
    {
        ASSERT_EQ(BakeMessage(), "");
        // Local IDs follow the scene: each game object, then its components in order.
        GameObject* rootObject = Load<GameObject>("level0", 1);
        Transform* rootTransform = Load<Transform>("level0", 2);
        GameObject* eye = Load<GameObject>("level0", 3);
        Transform* eyeTransform = Load<Transform>("level0", 4);
        Camera* camera = Load<Camera>("level0", 5);
        BakeProbe* probe = Load<BakeProbe>("level0", 6);
        GameObject* second = Load<GameObject>("level0", 7);
        Transform* secondTransform = Load<Transform>("level0", 8);
        ASSERT_TRUE(rootObject && rootTransform && eye && eyeTransform && camera && probe && second && secondTransform);

        EXPECT_STREQ(rootObject->GetName(), "Root");
        EXPECT_STREQ(eye->GetName(), "Eye");
        EXPECT_STREQ(second->GetName(), "Second");
        EXPECT_EQ(eye->GetLayer(), 5u);
        EXPECT_EQ(rootTransform->GetGameObjectPtr(), rootObject);
        EXPECT_EQ(camera->GetGameObjectPtr(), eye);
        // Eye lists a Camera and a probe but counts three components, and Second lists none but
        // counts one: the bake adds a Transform where the scene gives none, and puts it ahead of
        // the listed components.
        EXPECT_EQ(eye->GetComponentCount(), 3);
        EXPECT_EQ(second->GetComponentCount(), 1);

        // The scene gives this colour as an array, [0.2, 0.4, 0.6, 1], while Root's position is an
        // object with x, y and z. Both forms are accepted, and the array fills the fields in their
        // stored order, so the third value is blue.
        EXPECT_FLOAT_EQ(camera->GetBackgroundColor().b, 0.6f);
        EXPECT_FLOAT_EQ(camera->GetFar(), 50.0f);
        EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f); // a new camera's default, untouched by the scene

        // Both fields were written as "#Root", yet the two IDs differ: the first is the game
        // object with local ID 1, the second its Transform with local ID 2.
        EXPECT_EQ(probe->m_Target.GetInstanceID(), rootObject->GetInstanceID());
        EXPECT_EQ(probe->m_Follow.GetInstanceID(), rootTransform->GetInstanceID());
        ASSERT_EQ(probe->m_Things.size(), 4u);
        // "#Root/Eye:Camera" is a path of game object names followed by a component class after
        // the colon. The null of the next element is stored as instance ID 0, which is a valid
        // empty reference and no mistake.
        EXPECT_EQ(probe->m_Things[0].GetInstanceID(), camera->GetInstanceID());
        EXPECT_EQ(probe->m_Things[1].GetInstanceID(), 0);
        EXPECT_EQ(probe->m_Things[2].GetInstanceID(), rootObject->GetInstanceID());
        // An asset of another file, reached through the scene file's externals.
        TextAsset* notes = Load<TextAsset>("sharedassets0.assets", 1);
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(probe->m_Things[3].GetInstanceID(), notes->GetInstanceID());
        EXPECT_STREQ(notes->GetName(), "Notes");
        EXPECT_STREQ(notes->GetScript().c_str(), "hello");
        EXPECT_STREQ(probe->m_Label.c_str(), "probe");
        EXPECT_FLOAT_EQ(probe->m_Speed, 2.25f);
        EXPECT_EQ(probe->m_Count, -4);
        EXPECT_TRUE(probe->m_Flag);

        // Managers are found by slot: a manager's local ID in globalgamemanagers is its slot
        // number plus one.
        BuildSettings* build = Load<BuildSettings>("globalgamemanagers", kBuildSettings + 1);
        ASSERT_NE(build, nullptr);
        ASSERT_EQ(build->GetSceneCount(), 1);
        EXPECT_STREQ(build->GetScenePathAt(0).c_str(), "Assets/Scenes/Main.kolvi");

        // An entry of "bootConfig" becomes one "key=value" line that ends in a line break. The
        // whole file is compared, so an extra line would fail here.
        EXPECT_EQ(ReadFile(app + "/Data/boot.config"), "gfx-enable-gfx-jobs=1\n");
        EXPECT_NE(ReadFile(app + "/Info.json").find("\"com.kolvi.baketest\""), std::string::npos);
    }

    TEST_F(BakeTest, LightsAndSceneAndProjectLightingSettingsAreBaked)
    {
        // The GraphicsSettings belong to the project and are set under "managers" of the bundle,
        // while the RenderSettings belong to one scene and are set under "settings" of the scene
        // file. The two end up in different files.
        WriteFile(content + "/bundle.json", R"({
            "info": {"CFBundleIdentifier": "com.kolvi.lights"},
            "managers": {"GraphicsSettings": {"m_LightsUseLinearIntensity": true}},
            "scenes": ["lit.json"]
        })");
        WriteFile(content + "/lit.json", R"({
            "path": "Assets/Scenes/Lit.kolvi",
            "settings": {"RenderSettings": {"m_Fog": true, "m_FogMode": 1, "m_AmbientSkyColor": [0.5, 0.25, 0.125, 1]}},
            "gameObjects": [
                {"name": "Sun", "components": [
                    {"class": "Transform"},
                    {"class": "Light", "fields": {"m_Type": 1, "m_Intensity": 2, "m_Color": [1, 0.5, 0.25, 1]}}
                ]}
            ]
        })");
        ASSERT_EQ(BakeMessage(), "");
        // Every object of the level is loaded (and so destroyed at tear-down).
        ASSERT_NE(Load<GameObject>("level0", 1), nullptr);
        ASSERT_NE(Load<Transform>("level0", 2), nullptr);
        Light* light = Load<Light>("level0", 3);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->GetType(), kLightDirectional);
        EXPECT_EQ(light->GetIntensity(), 2.0f);
        // The colours and the intensity are sums of powers of two, such as 0.5, 0.25 and 0.125, so
        // a float holds them exactly and they can be compared without a tolerance.
        EXPECT_EQ(light->GetColor(), ColorRGBAf(1, 0.5f, 0.25f, 1));
        // The per-scene settings are stored after the scene's game objects: Sun is 1, its
        // Transform 2, the Light 3, which leaves 4 for this one.
        RenderSettings* settings = Load<RenderSettings>("level0", 4);
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(settings->GetUseFog());
        EXPECT_EQ(settings->m_FogMode, kFogLinear);
        EXPECT_EQ(settings->GetAmbientSkyColor(), ColorRGBAf(0.5f, 0.25f, 0.125f, 1));
        GraphicsSettings* graphics = Load<GraphicsSettings>("globalgamemanagers", kGraphicsSettings + 1);
        ASSERT_NE(graphics, nullptr);
        EXPECT_TRUE(graphics->LightsUseLinearIntensity());
    }

    // Every bundle carries the cloud services' settings: without a "managers" entry their
    // URLs are empty (nothing starts); a bundle names its own, blocks included.
    TEST_F(BakeTest, ConnectSettingsAreBakedWithEmptyUrlsUnlessTheBundleGivesThem)
    {
        // This bundle has no "managers" entry at all, and its scene is empty, so what is read back
        // below comes from the defaults alone.
        WriteFile(content + "/bundle.json",
                  R"({"info": {"CFBundleIdentifier": "com.kolvi.connect"}, "scenes": ["empty.json"]})");
        WriteFile(content + "/empty.json", R"({"path": "Assets/Scenes/Empty.kolvi", "gameObjects": []})");
        ASSERT_EQ(BakeMessage(), "");
        KolviConnectSettings* plain = Load<KolviConnectSettings>("globalgamemanagers", kKolviConnectSettings + 1);
        ASSERT_NE(plain, nullptr);
        EXPECT_FALSE(plain->m_Enabled);
        EXPECT_EQ(plain->m_ConfigUrl, "");
        EXPECT_EQ(plain->m_EventUrl, "");
        EXPECT_FALSE(plain->m_KolviAnalyticsSettings.m_Enabled);
    }

    TEST_F(BakeTest, ConnectSettingsTakeTheBundlesUrlsAndBlocks)
    {
        // The inner block is set by its stored name, "KolviAnalyticsSettings", which differs from
        // the name of the C++ member that it fills. A block may name some of its fields and leave
        // the others alone.
        WriteFile(content + "/bundle.json", R"({
            "info": {"CFBundleIdentifier": "com.kolvi.connect"},
            "managers": {"KolviConnectSettings": {"m_Enabled": true, "m_TestMode": true,
                "m_EventUrl": "https://localhost:4443/events", "m_ConfigUrl": "https://localhost:4443/config",
                "KolviAnalyticsSettings": {"m_Enabled": true, "m_InitializeOnStartup": false}}},
            "scenes": ["empty.json"]
        })");
        WriteFile(content + "/empty.json", R"({"path": "Assets/Scenes/Empty.kolvi", "gameObjects": []})");
        ASSERT_EQ(BakeMessage(), "");
        KolviConnectSettings* settings = Load<KolviConnectSettings>("globalgamemanagers", kKolviConnectSettings + 1);
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(settings->m_Enabled);
        EXPECT_TRUE(settings->m_TestMode);
        EXPECT_EQ(settings->m_EventUrl, "https://localhost:4443/events");
        EXPECT_EQ(settings->m_ConfigUrl, "https://localhost:4443/config");
        EXPECT_TRUE(settings->m_KolviAnalyticsSettings.m_Enabled);
        // True is the default of this flag, as the untouched block of the next check shows, so
        // reading false proves that the bundle's value arrived.
        EXPECT_FALSE(settings->m_KolviAnalyticsSettings.m_InitializeOnStartup);
        EXPECT_TRUE(settings->m_KolviAdsSettings.m_InitializeOnStartup); // not named: its default
    }

    TEST_F(BakeTest, ScenesHoldLineAndTrailRenderers)
    {
        WriteFile(content + "/main.json", R"({
            "path": "Assets/Scenes/Lines.kolvi",
            "gameObjects": [
                {"name": "Line", "components": [
                    {"class": "LineRenderer", "fields": {"m_Positions": [[-2, 3, 0], [2, 3, 0], [2, 5, 1]],
                        "m_Parameters": {"widthMultiplier": 0.25}, "m_Loop": true}}
                ]},
                {"name": "Trail", "components": [
                    {"class": "TrailRenderer", "fields": {"m_Time": 2.5, "m_Parameters": {"widthMultiplier": 0.5}}}
                ]}
            ]
        })");
        ASSERT_EQ(BakeMessage(), "");
        // The game objects and Transforms are loaded although nothing is checked on them but their
        // presence. Loading them through the fixture records them, so they are freed with the
        // rest.
        ASSERT_NE(Load<GameObject>("level0", 1), nullptr);
        ASSERT_NE(Load<Transform>("level0", 2), nullptr);
        LineRenderer* line = Load<LineRenderer>("level0", 3);
        ASSERT_NE(Load<GameObject>("level0", 4), nullptr);
        ASSERT_NE(Load<Transform>("level0", 5), nullptr);
        TrailRenderer* trail = Load<TrailRenderer>("level0", 6);
        ASSERT_NE(line, nullptr);
        ASSERT_NE(trail, nullptr);
        ASSERT_EQ(line->GetPositionsCount(), 3);
        // Positions are arrays inside an array. The last one is checked because it is the only
        // point with a depth, so a mix-up of points or of axes would show.
        EXPECT_EQ(line->GetPositions()[2], Vector3f(2, 5, 1));
        EXPECT_FLOAT_EQ(line->GetParameters().widthMultiplier, 0.25f);
        EXPECT_TRUE(line->GetLoop());
        EXPECT_FLOAT_EQ(trail->GetTime(), 2.5f);
        EXPECT_FLOAT_EQ(trail->GetParameters().widthMultiplier, 0.5f);
    }

    // The bake writes components through their stored forms, so a scene may hold any
    // component class of the player, not only those a scene of the content sets up: one
    // game object per class, with nothing but its defaults, reads back as that class on
    // its game object.
    TEST_F(BakeTest, ScenesHoldEveryComponentClassOfThePlayerWithItsDefaults)
    {
        // Stored class names, used three times for each entry: as the name of the game object, as
        // the "class" in the scene, and as the type name expected after loading. A class added
        // here needs no other change in the test.
        const char* const classes[] = {"Camera",       "Light",          "GUILayer",      "MeshFilter",
                                       "MeshRenderer", "LineRenderer",   "TrailRenderer", "SpriteRenderer",
                                       "Canvas",       "CanvasRenderer", "CanvasGroup"};
        std::string objects;
        // Puts a comma before each entry but the first. For "Light" the added text is a game
        // object named "Light" with two components, a Transform and then a Light without fields.
        for (const char* name : classes)
            objects += std::string(objects.empty() ? "" : ",") + R"({"name": ")" + name +
                       R"(", "components": [{"class": "Transform"}, {"class": ")" + name + R"("}]})";
        WriteFile(content + "/main.json", R"({"path": "Assets/Scenes/Every.kolvi", "gameObjects": [)" + objects + "]}");
        ASSERT_EQ(BakeMessage(), "");
        // Local IDs follow the scene: each game object, its Transform, then the component.
        int64_t id = 1;
        for (const char* name : classes)
        {
            SCOPED_TRACE(name);
            GameObject* gameObject = Load<GameObject>("level0", id);
            Load<Transform>("level0", id + 1);
            // Loaded as the common base class, so that one loop serves for all the entries. The
            // exact class is then checked by the name of its type, which the cast to the base
            // would not tell apart.
            Kolvi::Component* component = Load<Kolvi::Component>("level0", id + 2);
            // Three objects are stored for each class, so the entry at index k begins at local ID
            // 3k + 1: Camera uses 1 to 3, Light 4 to 6.
            id += 3;
            ASSERT_NE(gameObject, nullptr);
            ASSERT_NE(component, nullptr);
            EXPECT_STREQ(component->GetType()->GetName(), name);
            EXPECT_STREQ(gameObject->GetName(), name);
            EXPECT_EQ(component->GetGameObjectPtr(), gameObject);
        }
    }

    TEST_F(BakeTest, MeshesStoreTheBoundsOfWhatTheirSubMeshesIndex)
    {
        // Two triangles of a quad from -0.5 to 0.5 in x and y, and from 0 to 1 in z for the
        // second: its sub-mesh covers that alone; the third sub-mesh gives its own bounds.
        WriteFile(content + "/main.json", R"({"path": "Assets/Scenes/Empty.kolvi", "gameObjects": []})");
        // The mesh is the only asset, so it has local ID 1. The first two sub-meshes leave out
        // "localAABB" and have it worked out from the vertices they use; the third gives bounds
        // that fit none of the vertices, which shows that given bounds are kept as they are.
        WriteFile(content + "/bundle.json", R"({
            "info": {"CFBundleIdentifier": "com.kolvi.mesh"},
            "scenes": ["main.json"],
            "assets": [{"name": "Quad", "class": "Mesh", "fields": {
                "m_SubMeshes": [
                    {"firstByte": 0, "indexCount": 6, "topology": 0, "vertexCount": 4},
                    {"firstByte": 6, "indexCount": 3, "topology": 0, "firstVertex": 1, "vertexCount": 3},
                    {"firstByte": 0, "indexCount": 3, "topology": 0, "vertexCount": 3,
                     "localAABB": {"m_Center": [1, 2, 3], "m_Extent": [4, 5, 6]}}],
                "m_IndexFormat": 0,
                "m_IndexBuffer": [0, 0, 1, 0, 2, 0, 2, 0, 3, 0, 1, 0],
                "m_VertexData": {"m_VertexCount": 4,
                    "m_Channels": [{"stream": 0, "offset": 0, "format": 0, "dimension": 3}],
                    "m_DataSize": [0, 0, 0, 191, 0, 0, 0, 191, 0, 0, 0, 0,
                                   0, 0, 0, 63, 0, 0, 0, 191, 0, 0, 0, 0,
                                   0, 0, 0, 191, 0, 0, 0, 63, 0, 0, 0, 0,
                                   0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 128, 63]}}}]
        })");
        ASSERT_EQ(BakeMessage(), "");
        Mesh* mesh = Load<Mesh>("sharedassets0.assets", 1);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
        // Centre and half size. A range from -0.5 to 0.5 has centre 0 and extent 0.5, and the
        // range from 0 to 1 in z has centre 0.5 and extent 0.5.
        struct Case
        {
            Vector3f center, extent;
        } const expected[] = {
            {Vector3f(0, 0, 0.5f), Vector3f(0.5f, 0.5f, 0.5f)},
            {Vector3f(0, 0, 0.5f), Vector3f(0.5f, 0.5f, 0.5f)},
            {Vector3f(1, 2, 3), Vector3f(4, 5, 6)},
        };
        for (uint32_t i = 0; i < 3; ++i)
        {
            const AABB& bounds = mesh->GetSubMesh(i).localAABB;
            EXPECT_EQ(bounds.GetCenter(), expected[i].center) << "sub-mesh " << i;
            EXPECT_EQ(bounds.GetExtent(), expected[i].extent) << "sub-mesh " << i;
        }
        // The usage flags are stored as the signed 32-bit field the stored form names.
        TypeTree tree;
        BuildObjectTypeTree(mesh, kReadWriteFromSerializedFile, tree);
        // Guards against an empty result: if the field had another name, the loop would check
        // nothing and the test would pass without this flag. The walk covers the direct children
        // of the root and does not go deeper.
        bool found = false;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            if (std::string(it.Name()) == "m_MeshUsageFlags")
            {
                found = true;
                EXPECT_STREQ(it.Type(), "int");
            }
        EXPECT_TRUE(found);
    }

    TEST_F(BakeTest, TheSameContentGivesTheSameBytes)
    {
        ASSERT_EQ(BakeMessage(), "");
        // The bytes of the first bake are kept in memory, because the second bake writes to the
        // same bundle path and replaces these files.
        std::vector<std::string> first;
        for (const char* f : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"})
            first.push_back(ReadFile(app + "/Data/" + f));
        ASSERT_EQ(BakeMessage(), "");
        // Counts along with the loop so that each file is compared with its own earlier copy; both
        // loops have to list the files in the same order.
        int i = 0;
        for (const char* f : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"})
            EXPECT_EQ(ReadFile(app + "/Data/" + f), first[size_t(i++)]) << f;
    }

    // One row of a failure table: the edit that breaks a content file and the error it must cause.
    // The edit changes the first place where `from` occurs, so when a text occurs more than once
    // the expected path has to name the first of them.
    struct FailureCase
    {
        const char* name;
        const char* file; // "bundle.json" or "main.json"
        const char* from;
        const char* to;
        const char* message; // expected after the content folder
    };

    // The clip is the second asset, so it is /assets/1 in messages and local ID 2 in
    // sharedassets0.assets. It has one curve of each kind tested: a position, a rotation with four
    // values per key, and a single value on a class's attribute. The key at 0.0123 seconds falls
    // between two frames of the sample rate of 30.
    const char* const kClipAssets = R"([
        {"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}},
        {"name": "Bounce", "class": "AnimationClip", "fields": {"m_SampleRate": 30}, "loop": true, "loopPose": true,
         "loopPoseY": true, "mirror": true,
         "curves": [
            {"path": "Ball", "property": "position", "keys": [[0, 0, 0, 0], [0.0123, 0, 0.1, 0], [0.5, 0, 2, 0], [1, 0, 0, 0]]},
            {"path": "Ball", "property": "rotation", "keys": [[0, 0, 0, 0, 1], [1, 0, 0.7071068, 0, 0.7071068]]},
            {"path": "Ball", "class": "GameObject", "attribute": "m_IsActive", "keys": [[0, 1], [0.5, 0], [1, 1]]}
         ],
         "events": [{"time": 0.5, "function": "Landed", "int": 1}, {"time": 1, "function": "Looped", "string": "again"}]}
    ])";

    // Bakes the bundle with a clip asset after the text asset.
    class BakeClipTest : public BakeTest
    {
      protected:
        // The base goes first: it sets the content path and writes the default bundle.json, which
        // this call then replaces with the version that has the clip.
        void SetUp() override
        {
            BakeTest::SetUp();
            WriteFile(content + "/bundle.json",
                      Edit(kBundle, R"([{"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}}])",
                           kClipAssets));
        }
    };

    // Follows one clip through both of its stored forms: the editable curves and events, and the
    // compiled muscle clip. Both must describe the same motion.
    TEST_F(BakeClipTest, ClipsCarryTheirCurvesEventsAndAMuscleClipThatSamplesAsTheCurves)
    {
        ASSERT_EQ(BakeMessage(), "");
        AnimationClip* clip = Load<AnimationClip>("sharedassets0.assets", 2);
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetName(), "Bounce");
        EXPECT_EQ(clip->GetSampleRate(), 30.0f);
        // The three curves of the JSON are sorted by kind into separate lists, so each list has
        // one entry, whatever the curve's place in the JSON was.
        ASSERT_EQ(clip->GetPositionCurves().size(), 1u);
        ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
        ASSERT_EQ(clip->GetFloatCurves().size(), 1u);
        EXPECT_STREQ(clip->GetPositionCurves()[0].path.c_str(), "Ball");
        EXPECT_STREQ(clip->GetFloatCurves()[0].attribute.c_str(), "m_IsActive");
        ASSERT_EQ(clip->GetEvents().size(), 2u);
        EXPECT_STREQ(clip->GetEvents()[0].functionName.c_str(), "Landed");
        EXPECT_EQ(clip->GetEvents()[0].intParameter, 1);
        EXPECT_STREQ(clip->GetEvents()[1].data.c_str(), "again");
        EXPECT_TRUE(clip->LoopsInTime());

        // The muscle clip is stored with the asset, so it is present straight after loading. The
        // "loopPose", "loopPoseY" and "mirror" keys show up here under the names of the constant's
        // own fields.
        const ravelon::animation::ClipMuscleConstant* constant = clip->GetBuiltMuscleClip();
        ASSERT_NE(constant, nullptr) << "the muscle clip was built at bake time";
        EXPECT_TRUE(constant->m_LoopBlend);
        EXPECT_TRUE(constant->m_LoopBlendPositionY);
        EXPECT_TRUE(constant->m_Mirror);
        const ravelon::animation::Clip& compiled = *constant->m_Clip.Get();
        // The chain supplies the memory for both the sampling state and the output below, so the
        // two pointers are valid for as long as the chain is in scope and are not freed one by
        // one.
        ravelon::memory::ChainedAllocator chain{4096, kMemAnimation};
        ravelon::animation::ClipMemory* memory = ravelon::animation::CreateClipMemory(compiled, chain);
        ravelon::animation::ClipOutput* output = ravelon::animation::CreateClipOutput(compiled, chain);
        ASSERT_TRUE(memory != nullptr && output != nullptr);
        // Curves are sampled in binding order: the position's three values come first; the
        // keys are joined by straight lines.
        struct Case
        {
            float time, height;
        };
        // Slope of the line between the keys (0.0123, 0.1) and (0.5, 2): 1.9 / 0.4877, about
        // 3.896. At 0.25 seconds the height is 0.1 + 3.896 * 0.2377, about 1.026. At 0.75 it is
        // halfway from 2 down to 0, which is 1.
        const float rising = 1.9f / (0.5f - 0.0123f);
        for (const Case& c :
             {Case{0.0f, 0.0f}, Case{0.25f, 0.1f + rising * (0.25f - 0.0123f)}, Case{0.5f, 2.0f}, Case{0.75f, 1.0f}})
        {
            ravelon::animation::SampleClip(compiled, c.time, *memory, *output);
            // Two steps of proof: the stored curve is first compared with the height worked out by
            // hand, and then the compiled clip is compared with the stored curve.
            const float expected = clip->GetPositionCurves()[0].curve.Evaluate(c.time).y;
            EXPECT_NEAR(expected, c.height, 1e-4f) << c.time;
            // Looks for the height among all the sampled values, so the check does not depend on
            // which output index the y value of the position has.
            bool found = false;
            for (uint32_t i = 0; i < ravelon::animation::ClipCurveCount(compiled); ++i)
                found = found || std::fabs(output->m_Values[i] - expected) < 1e-4f;
            EXPECT_TRUE(found) << "no sampled value matches the curve at " << c.time;
        }
    }

    // A clip lasts from its first key to its last, whatever its length: the player plays a
    // four-second clip for four seconds (it stopped, or looped, after one).
    TEST_F(BakeTest, AClipLastsFromItsFirstKeyToItsLast)
    {
        WriteFile(content + "/bundle.json",
                  Edit(kBundle, R"([{"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}}])", R"([
            {"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}},
            {"name": "Long", "class": "AnimationClip", "loop": true,
             "curves": [{"path": "", "property": "position", "keys": [[0, 0, 0, 0], [4, 8, 0, 0]]}]},
            {"name": "Short", "class": "AnimationClip",
             "curves": [{"path": "", "class": "GameObject", "attribute": "m_IsActive", "keys": [[0.1, 1], [0.35, 0]]}]},
            {"name": "Held", "class": "AnimationClip",
             "curves": [{"path": "", "property": "position", "keys": [[0, 1, 2, 3]]}]}
        ])"));
        ASSERT_EQ(BakeMessage(), "");
        // Local ID, expected name and expected time range of a clip. Notes is the first asset, so
        // the clips have the IDs 2 to 4.
        struct Case
        {
            int64_t fileID;
            const char* name;
            float start, stop;
        };
        // A single key spans no time: such a clip keeps the one-second default.
        const Case cases[] = {{2, "Long", 0.0f, 4.0f}, {3, "Short", 0.1f, 0.35f}, {4, "Held", 0.0f, 1.0f}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* clip = Load<AnimationClip>("sharedassets0.assets", c.fileID);
            ASSERT_NE(clip, nullptr);
            EXPECT_STREQ(clip->GetName(), c.name);
            const ravelon::animation::ClipMuscleConstant* constant = clip->GetBuiltMuscleClip();
            ASSERT_NE(constant, nullptr);
            // The start is the time of the first key and need not be zero: Short has keys at 0.1
            // and 0.35, so it begins at 0.1 and lasts 0.25 seconds. Long runs from 0 to 4 and
            // lasts 4.
            EXPECT_FLOAT_EQ(constant->m_StartTime, c.start);
            EXPECT_FLOAT_EQ(constant->m_StopTime, c.stop);
            EXPECT_FLOAT_EQ(clip->MotionDuration(), c.stop - c.start);
        }
    }

    TEST_F(BakeClipTest, ClipMistakesFailWithTheFileAndJsonPath)
    {
        // The paths count from zero, so "keys/2" is the third key. In the out of order case that
        // key moves from 0.5 to 0.001, which is before the 0.0123 of the key ahead of it. In the
        // last case 'Notes' does exist, but it is a TextAsset, and a name must lead to an
        // animation clip to count.
        const FailureCase cases[] = {
            {"unknown key", "bundle.json", "\"loop\": true", "\"looping\": true",
             "/bundle.json: /assets/1/looping: unknown key"},
            {"unknown property", "bundle.json", "\"property\": \"position\"", "\"property\": \"size\"",
             "/bundle.json: /assets/1/curves/0/property: expected \"position\", \"rotation\", \"euler\" or \"scale\""},
            {"short key", "bundle.json", "[0.5, 0, 2, 0]", "[0.5, 0, 2]",
             "/bundle.json: /assets/1/curves/0/keys/2: expected [time, 3 values]"},
            {"times out of order", "bundle.json", "[0.5, 0, 2, 0]", "[0.001, 0, 2, 0]",
             "/bundle.json: /assets/1/curves/0/keys/2: key times must increase"},
            {"no keys", "bundle.json", "\"keys\": [[0, 1], [0.5, 0], [1, 1]]", "\"keys\": []",
             "/bundle.json: /assets/1/curves/2/keys: expected an array of keys"},
            {"unknown class", "bundle.json", "\"class\": \"GameObject\"", "\"class\": \"GameObjet\"",
             "/bundle.json: /assets/1/curves/2/class: unknown class 'GameObjet'"},
            {"transform curve with an attribute", "bundle.json", "\"property\": \"rotation\",",
             "\"property\": \"rotation\", \"attribute\": \"x\",",
             "/bundle.json: /assets/1/curves/1: a transform curve names a property, not a class and attribute"},
            {"event without a function", "bundle.json", "\"function\": \"Landed\", ", "",
             "/bundle.json: /assets/1/events/0/function: expected a non-empty string"},
            {"loop not a flag", "bundle.json", "\"loop\": true,", "\"loop\": 1,",
             "/bundle.json: /assets/1/loop: expected true or false"},
            {"mirror not a flag", "bundle.json", "\"mirror\": true", "\"mirror\": \"yes\"",
             "/bundle.json: /assets/1/mirror: expected true or false"},
            {"additive reference to no clip", "bundle.json", "\"mirror\": true",
             "\"mirror\": true, \"additiveReference\": {\"clip\": \"Notes\"}",
             "/bundle.json: /assets/1/additiveReference/clip: no animation clip 'Notes'"},
        };
        ExpectFailures(cases);
    }

    // The controller is the fourth asset, so it is /assets/3 in messages and local ID 4 in the
    // file. Its first layer has two plain states that lead to each other; its second has a state
    // and a sub-state machine, Menu, with two states of its own. One parameter of each type is
    // present, two of them with a default.
    const char* const kControllerAssets = R"([
        {"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}},
        {"name": "Slide", "class": "AnimationClip", "loop": true,
         "curves": [{"path": "Panel", "property": "position", "keys": [[0, 0, 0, 0], [1, 2, 0, 0]]}]},
        {"name": "Up", "class": "AnimationClip",
         "curves": [{"path": "Panel", "property": "position", "keys": [[0, 0, 4, 0], [1, 0, 4, 0]]}]},
        {"name": "Panel", "class": "AnimatorController",
         "parameters": [{"name": "Show", "type": "trigger"}, {"name": "Open", "type": "bool", "default": true},
                        {"name": "Speed", "type": "float", "default": 1.5}, {"name": "Count", "type": "int"}],
         "layers": [
            {"name": "Base", "defaultState": "Idle",
             "states": [
                {"name": "Idle", "clip": "Slide", "speedParameter": "Speed",
                 "transitions": [{"to": "Shown", "conditions": [{"parameter": "Show", "mode": "if"}],
                                  "exitTime": 0.5, "duration": 0.25, "interruption": "source"}]},
                {"name": "Shown", "clip": "Up", "tag": "Visible", "mirror": true, "iKOnFeet": true,
                 "transitions": [{"to": "Idle", "conditions": [{"parameter": "Open", "mode": "ifNot"},
                                                               {"parameter": "Count", "mode": "greater", "threshold": 2}],
                                  "duration": 0.5, "fixedDuration": false}]}
             ],
             "anyState": [{"to": "Idle", "conditions": [{"parameter": "Speed", "mode": "less", "threshold": 0}]}]},
            {"name": "Overlay", "weight": 0.5, "blending": "additive",
             "states": [{"name": "Rest", "transitions": [{"to": "Menu", "exitTime": 1}]}],
             "stateMachines": [{"name": "Menu", "defaultState": "Close",
                                "states": [{"name": "Open", "transitions": [{"to": "Exit", "exitTime": 1}]},
                                           {"name": "Close"}],
                                "exits": [{"to": "Rest", "conditions": [{"parameter": "Open", "mode": "if"}]}]}]}
         ]}
    ])";

    // Bakes the bundle with two clips and a controller that plays them.
    class BakeControllerTest : public BakeTest
    {
      protected:
        // As in the clip fixture, the base has to run first, since it writes the bundle file that
        // is replaced here.
        void SetUp() override
        {
            BakeTest::SetUp();
            WriteFile(content + "/bundle.json",
                      Edit(kBundle, R"([{"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}}])",
                           kControllerAssets));
        }
        // The checksum is taken over the characters without the terminating zero. States, tags and
        // parameters are known in the baked controller by this number, and the tests compute it
        // from the readable name to compare.
        static uint32_t Hash(const char* name) { return CRC32::Compute(name, std::strlen(name)); }
    };

    // Walks through the baked constant from the layers to the states, the transitions and the
    // default values, and compares each part with the JSON of the controller. Indices matter here:
    // states, clips and selectors refer to each other by position.
    TEST_F(BakeControllerTest, ControllersCarryTheirLayersStatesTransitionsAndParameters)
    {
        ASSERT_EQ(BakeMessage(), "");
        AnimatorController* controller = Load<AnimatorController>("sharedassets0.assets", 4);
        ASSERT_NE(controller, nullptr);
        // Its clips were loaded with it: they go with the test's other objects.
        for (const PPtr<AnimationClip>& clip : controller->GetClipList())
            if (Object* object = clip.Dereference();
                object && std::find(loaded.begin(), loaded.end(), object) == loaded.end())
                loaded.push_back(object);
        const ravelon::ControllerConstant* c = controller->GetConstant();
        ASSERT_NE(c, nullptr) << "the stored constant passes the load checks";
        // The clips are listed in the order in which the states use them: Idle plays Slide and so
        // gives index 0, Shown plays Up and gives index 1. The blend tree check further down
        // relies on that second index.
        ASSERT_EQ(controller->GetClipList().size(), 2u);
        EXPECT_STREQ(controller->GetClipList()[0]->GetName(), "Slide");
        EXPECT_STREQ(controller->GetClipList()[1]->GetName(), "Up");
        // The controller can turn a checksum back into its text. That covers a state by its full
        // path, layer name first, and a parameter by its plain name.
        EXPECT_STREQ(controller->GetStringFromID(Hash("Base.Shown")), "Base.Shown");
        EXPECT_STREQ(controller->GetStringFromID(Hash("Show")), "Show");

        ASSERT_EQ(c->m_LayerCount, 2u);
        EXPECT_EQ(c->m_LayerArray[0]->m_DefaultWeight, 1.0f);
        EXPECT_EQ(c->m_LayerArray[1]->m_DefaultWeight, 0.5f);
        EXPECT_EQ(c->m_LayerArray[1]->m_LayerBlendingMode, ravelon::kLayerBlendingAdditive);
        // Each layer has a state machine of its own here, found by its index: the second layer
        // uses the second entry of the state machine array.
        EXPECT_EQ(c->m_LayerArray[1]->m_StateMachineIndex, 1u);
        // No avatar mask: every human part, so a humanoid's upper layers blend over the base.
        for (uint32_t i = 0; i < c->m_LayerCount; ++i)
        {
            const ravelon::HumanPoseMask& mask = c->m_LayerArray[i]->m_BodyMask;
            EXPECT_EQ(mask.word0, 0xFFFFFFFFu) << i;
            EXPECT_EQ(mask.word1, 0xFFFFFFFFu) << i;
            // The third word has its 19 lowest bits set, so together with the two full words the
            // mask holds 32 + 32 + 19 = 83 set bits.
            EXPECT_EQ(mask.word2, 0x7FFFFu) << i;
        }
        const ravelon::StateMachineConstant& base = *c->m_StateMachineArray[0];
        ASSERT_EQ(base.m_StateConstantCount, 2u);
        const ravelon::StateConstant& idle = *base.m_StateConstantArray[0];
        const ravelon::StateConstant& shown = *base.m_StateConstantArray[1];
        // A state has two IDs, one from its own name and one from its path with the layer's name
        // in front. "Idle" may occur in several layers, while "Base.Idle" tells which one is
        // meant.
        EXPECT_EQ(idle.m_NameID, Hash("Idle"));
        EXPECT_EQ(idle.m_FullPathID, Hash("Base.Idle"));
        EXPECT_EQ(idle.m_SpeedParamID, Hash("Speed"));
        // Whether a state loops comes from its clip and not from the state's own JSON: Slide has
        // "loop": true and Up does not.
        EXPECT_TRUE(idle.m_Loop) << "the clip loops";
        EXPECT_FALSE(shown.m_Loop);
        EXPECT_EQ(shown.m_TagID, Hash("Visible"));
        EXPECT_TRUE(shown.m_Mirror);
        EXPECT_FALSE(idle.m_Mirror);
        EXPECT_TRUE(shown.m_IKOnFeet);
        EXPECT_FALSE(idle.m_IKOnFeet) << "feet are held only where a state asks";
        // A state with a single clip is stored as a blend tree too. Its one node names the clip by
        // its index in the controller's clip list, which is 1 for Up.
        ASSERT_NE(ravelon::animation::GetStateBlendTree(shown, 0), nullptr);
        EXPECT_EQ(ravelon::animation::GetStateBlendTree(shown, 0)->m_NodeArray[0]->m_ClipID, 1u);

        ASSERT_EQ(idle.m_TransitionConstantCount, 1u);
        // Durations are fixed, meaning in seconds, unless the JSON says otherwise: this transition
        // does not mention it and gets true, while the way back sets "fixedDuration" to false.
        const ravelon::TransitionConstant& toShown = *idle.m_TransitionConstantArray[0];
        EXPECT_EQ(toShown.m_DestinationState, 1u);
        EXPECT_TRUE(toShown.m_HasExitTime);
        EXPECT_EQ(toShown.m_ExitTime, 0.5f);
        EXPECT_EQ(toShown.m_TransitionDuration, 0.25f);
        EXPECT_TRUE(toShown.m_HasFixedDuration);
        EXPECT_EQ(toShown.m_InterruptionSource, 1);
        EXPECT_EQ(toShown.m_ConditionConstantArray[0]->m_ConditionMode, 1u);
        // The way back gives no "exitTime", so it has no exit time and depends on its two
        // conditions alone. The modes are stored as numbers: "if" is 1, "greater" is 3 and, in the
        // transition from any state, "less" is 4.
        const ravelon::TransitionConstant& back = *shown.m_TransitionConstantArray[0];
        EXPECT_FALSE(back.m_HasExitTime);
        EXPECT_FALSE(back.m_HasFixedDuration);
        ASSERT_EQ(back.m_ConditionConstantCount, 2u);
        EXPECT_EQ(back.m_ConditionConstantArray[1]->m_ConditionMode, 3u);
        EXPECT_EQ(back.m_ConditionConstantArray[1]->m_EventThreshold, 2.0f);
        ASSERT_EQ(base.m_AnyStateTransitionConstantCount, 1u);
        EXPECT_EQ(base.m_AnyStateTransitionConstantArray[0]->m_ConditionConstantArray[0]->m_ConditionMode, 4u);

        // A sub-state machine's states follow the layer's own; a transition into it goes to its
        // entry selector, one to "Exit" to its exit selector, both named by the machine's path.
        const ravelon::StateMachineConstant& overlay = *c->m_StateMachineArray[1];
        // Rest, Menu's Open and Menu's Close, in that order. The sub-state machine's states are
        // part of the layer's one flat array, so its indices are 0, 1 and 2, and the nesting
        // remains visible in the path, as in "Overlay.Menu.Open".
        ASSERT_EQ(overlay.m_StateConstantCount, 3u);
        EXPECT_EQ(overlay.m_StateConstantArray[1]->m_FullPathID, Hash("Overlay.Menu.Open"));
        // Destinations from 30000 up mean a selector and not a state: subtracting 30000 gives the
        // index in the selector array. The transition to Menu holds 30000, its entry selector at
        // 0, and the one to "Exit" holds 30001, its exit selector at 1.
        EXPECT_EQ(overlay.m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState, 30000u);
        EXPECT_EQ(overlay.m_StateConstantArray[1]->m_TransitionConstantArray[0]->m_DestinationState, 30001u);
        ASSERT_EQ(overlay.m_SelectorStateConstantCount, 2u);
        const ravelon::SelectorStateConstant& entry = *overlay.m_SelectorStateConstantArray[0];
        const ravelon::SelectorStateConstant& exit = *overlay.m_SelectorStateConstantArray[1];
        EXPECT_TRUE(entry.m_IsEntry);
        EXPECT_FALSE(exit.m_IsEntry);
        // The entry and the exit of one machine have the same path ID, so the path cannot tell
        // them apart; the m_IsEntry flag does.
        EXPECT_EQ(entry.m_FullPathID, Hash("Overlay.Menu"));
        EXPECT_EQ(exit.m_FullPathID, Hash("Overlay.Menu"));
        ASSERT_EQ(entry.m_TransitionConstantCount, 1u);
        // Without conditions the entry selector goes straight to the machine's default state. Menu
        // names Close as its default, which is state 2 of the layer, although Open comes first in
        // the list.
        EXPECT_EQ(entry.m_TransitionConstantArray[0]->m_Destination, 2u) << "its default state, Close";
        ASSERT_EQ(exit.m_TransitionConstantCount, 1u);
        // The exit leads to Rest, state 0, and keeps the condition that the "exits" entry gives.
        EXPECT_EQ(exit.m_TransitionConstantArray[0]->m_Destination, 0u);
        EXPECT_EQ(exit.m_TransitionConstantArray[0]->m_ConditionConstantCount, 1u);
        EXPECT_TRUE(controller->CanRunMultiThreaded()) << "no behaviour is attached to the sub-state machine";

        const ravelon::ValueArray& defaults = *c->m_DefaultValues.Get();
        // Default values are kept in one array for each type, in the order in which the parameters
        // are declared. A trigger is stored among the bools, so Show has index 0 and Open index 1.
        // Speed is the first float, and Count, which has no default in the JSON, is a zero among
        // the ints.
        ASSERT_EQ(defaults.m_BoolCount, 2u);
        EXPECT_FALSE(defaults.m_BoolValues[0]) << "Show";
        EXPECT_TRUE(defaults.m_BoolValues[1]) << "Open";
        EXPECT_EQ(defaults.m_FloatValues[0], 1.5f);
        EXPECT_EQ(defaults.m_IntValues[0], 0);

        // The baked controller seeds the stored-controller fuzzer (KOLVI_WRITE_FUZZ_SEEDS=1):
        // written again it is the bytes the bundle stores.
        if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        {
            // Writes the loaded controller into memory with the same transfer that the stored file
            // uses. Without the environment variable the test ends before this and leaves no files
            // behind in the source tree.
            std::vector<uint8_t> bytes;
            MemoryCacheWriter sink(bytes);
            BinaryStreamWrite writer;
            writer.Init(0).InitWrite(sink);
            controller->VirtualRedirectTransfer(writer);
            // Finishes the cached writer, so that what it still holds reaches `bytes`; the vector
            // is complete only after this call.
            writer.GetCachedWriter().CompleteWriting();
            const std::string folder = FuzzCorpusFiles::CorpusFolder(__FILE__, "animation") + "/AnimatorController/";
            for (uint8_t mode : {uint8_t(0), uint8_t(1)})
            {
                // A seed is one byte that tells the fuzzer how to read the rest, followed by the
                // stored bytes. The two files differ in that first byte alone: 0 for the plain
                // stream and 1 for reading by type tree.
                std::vector<uint8_t> seed(1, mode);
                seed.insert(seed.end(), bytes.begin(), bytes.end());
                const std::string path = folder + (mode == 0 ? "baked-controller-stream" : "baked-controller-typetree");
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.data(), seed.size())) << path;
            }
        }
    }

    TEST_F(BakeControllerTest, ControllerMistakesFailWithTheFileAndJsonPath)
    {
        // Names are looked up within a layer: 'Idle' exists in the first layer, and still the exit
        // of the second layer's Menu cannot lead there. "Exit" has a special meaning only inside a
        // sub-state machine; used by Rest, it is searched as the name of a state. The script case
        // fails at /scriptAssembly, because this bundle names no assembly and one behaviour is
        // enough to need it.
        const FailureCase cases[] = {
            {"missing state", "bundle.json", "{\"to\": \"Shown\"", "{\"to\": \"Hidden\"",
             "/bundle.json: /assets/3/layers/0/states/0/transitions/0/to: no state 'Hidden' in this layer"},
            {"missing default state", "bundle.json", "\"defaultState\": \"Idle\"", "\"defaultState\": \"Idel\"",
             "/bundle.json: /assets/3/layers/0/defaultState: no state 'Idel' in this layer"},
            {"missing parameter", "bundle.json", "{\"parameter\": \"Show\"", "{\"parameter\": \"Shwo\"",
             "/bundle.json: /assets/3/layers/0/states/0/transitions/0/conditions/0/parameter: no parameter 'Shwo'"},
            {"missing clip", "bundle.json", "\"clip\": \"Up\"", "\"clip\": \"Down\"",
             "/bundle.json: /assets/3/layers/0/states/1/clip: no animation clip asset 'Down'"},
            {"a mode the kind has no meaning for", "bundle.json", "\"mode\": \"less\"", "\"mode\": \"if\"",
             "/bundle.json: /assets/3/layers/0/anyState/0/conditions/0/mode: mode 'if' does not apply to parameter "
             "'Speed'"},
            {"unknown parameter type", "bundle.json", "\"type\": \"int\"", "\"type\": \"integer\"",
             "/bundle.json: /assets/3/parameters/3/type: expected \"float\", \"int\", \"bool\" or \"trigger\""},
            {"a transition that never fires", "bundle.json",
             "\"conditions\": [{\"parameter\": \"Speed\", \"mode\": "
             "\"less\", \"threshold\": 0}]",
             "\"duration\": 0",
             "/bundle.json: /assets/3/layers/0/anyState/0: a transition without an exit time needs a condition"},
            {"a missing script", "bundle.json", "{\"name\": \"Close\"}",
             "{\"name\": \"Close\", \"behaviours\": [\"Nobody\"]}",
             "/bundle.json: /scriptAssembly: scenes use scripts: expected the assembly file name"},
            {"unknown key", "bundle.json", "\"tag\": \"Visible\"", "\"label\": \"Visible\"",
             "/bundle.json: /assets/3/layers/0/states/1/label: unknown key"},
            {"an exit outside a sub-state machine", "bundle.json", "{\"to\": \"Menu\"", "{\"to\": \"Exit\"",
             "/bundle.json: /assets/3/layers/1/states/0/transitions/0/to: no state 'Exit' in this layer"},
            {"a default state of another machine", "bundle.json", "\"defaultState\": \"Close\"",
             "\"defaultState\": \"Rest\"",
             "/bundle.json: /assets/3/layers/1/stateMachines/0/defaultState: no state 'Rest' in this state machine"},
            {"a machine named as a state", "bundle.json", "{\"name\": \"Menu\"", "{\"name\": \"Rest\"",
             "/bundle.json: /assets/3/layers/1/stateMachines/0/name: 'Rest' already names a state or state machine"},
            {"an exit to nowhere", "bundle.json", "\"exits\": [{\"to\": \"Rest\"", "\"exits\": [{\"to\": \"Idle\"",
             "/bundle.json: /assets/3/layers/1/stateMachines/0/exits/0/to: no state or state machine 'Idle' in this "
             "layer"},
        };
        ExpectFailures(cases);
    }

    TEST_F(BakeTest, ContentMistakesFailWithTheFileAndJsonPath)
    {
        // The table covers references, names, value kinds and ranges. The value 1e300 is a valid
        // JSON number that a float cannot hold, and -1 does not fit an unsigned field. In the
        // reference cases '#Root:Camera' names an existing object that lacks the component, while
        // the Camera given to m_Follow exists but is of a class the field does not take. A missing
        // scene file has no JSON path, so its message names just the file.
        const FailureCase cases[] = {
            {"unresolved game object", "main.json", "\"m_Target\": \"#Root\"", "\"m_Target\": \"#Roots\"",
             "/main.json: /gameObjects/0/children/0/components/1/fields/m_Target: unresolved reference '#Roots': "
             "no game object at 'Roots'"},
            {"missing component", "main.json", "\"#Root/Eye:Camera\"", "\"#Root:Camera\"",
             "/main.json: /gameObjects/0/children/0/components/1/fields/m_Things/0: unresolved reference "
             "'#Root:Camera': 'Root' has no Camera"},
            {"reference of the wrong class", "main.json", "\"m_Follow\": \"#Root\"",
             "\"m_Follow\": \"#Root/Eye:Camera\"",
             "/main.json: /gameObjects/0/children/0/components/1/fields/m_Follow: reference '#Root/Eye:Camera' is a "
             "Camera, the field wants a Transform"},
            {"unknown asset", "main.json", "\"m_Target\": \"#Root\"", "\"m_Target\": \"@Nothing\"",
             "/main.json: /gameObjects/0/children/0/components/1/fields/m_Target: unresolved reference '@Nothing': no "
             "asset of that name"},
            {"unknown class", "main.json", "\"class\": \"Camera\"", "\"class\": \"Cmaera\"",
             "/main.json: /gameObjects/0/children/0/components/0/class: unknown class 'Cmaera'"},
            {"unknown field", "main.json", "\"far clip plane\"", "\"far clip\"",
             "/main.json: /gameObjects/0/children/0/components/0/fields/far clip: unknown field of 'Camera'"},
            {"unknown nested field", "main.json", "{\"x\": 1,", "{\"w\": 1,",
             "/main.json: /gameObjects/0/components/0/fields/m_LocalPosition/w: unknown field of 'Vector3f'"},
            {"wrong kind", "main.json", "\"m_Count\": -4", "\"m_Count\": \"four\"",
             "/main.json: /gameObjects/0/children/0/components/1/fields/m_Count: expected a whole number, found a "
             "string"},
            {"out of range", "main.json", "\"m_Layer\": 5", "\"m_Layer\": -1",
             "/main.json: /gameObjects/0/children/0/fields/m_Layer: number out of range for unsigned int"},
            {"structure set by hand", "main.json", "\"m_Layer\": 5", "\"m_Component\": []",
             "/main.json: /gameObjects/0/children/0/fields/m_Component: set by the bake"},
            {"wrong number of values", "main.json", "{\"x\": 1, \"y\": 2, \"z\": 3}", "[1, 2]",
             "/main.json: /gameObjects/0/components/0/fields/m_LocalPosition: expected 3 values for 'Vector3f', found "
             "2"},
            {"float out of range", "main.json", "\"m_Speed\": 2.25", "\"m_Speed\": 1e300",
             "/main.json: /gameObjects/0/children/0/components/1/fields/m_Speed: number out of range for float"},
            {"null number", "main.json", "\"m_Count\": -4", "\"m_Count\": null",
             "/main.json: /gameObjects/0/children/0/components/1/fields/m_Count: expected a whole number, found null"},
            {"reference not a string", "main.json", "\"m_Target\": \"#Root\"", "\"m_Target\": 5",
             "/main.json: /gameObjects/0/children/0/components/1/fields/m_Target: expected a reference"},
            {"unknown manager", "bundle.json", "\"PlayerSettings\"", "\"PlayerSetings\"",
             "/bundle.json: /managers/PlayerSetings: unknown manager class"},
            {"unknown scene manager", "main.json", "\"path\":", "\"settings\": {\"RenderSetings\": {}}, \"path\":",
             "/main.json: /settings/RenderSetings: unknown per-scene manager class"},
            {"missing scene file", "bundle.json", "\"main.json\"", "\"none.json\"", "/none.json: cannot read"},
            {"bad JSON", "main.json", "\"name\": \"Second\"", "\"name\": \"Second\",,",
             "/main.json: offset 800 (line 16, column 31): Missing a name for object member."},
        };
        ExpectFailures(cases);
    }

    // A shared description of assets that bundles include, one of them under a resource path.
    const char* const kSharedAssets = R"({
        "assets": [{"name": "Greeting", "class": "TextAsset", "resource": "Texts/Greeting",
                    "fields": {"m_Script": "hi"}}]
    })";

    TEST_F(BakeTest, IncludedAssetsAndResourcePathsLoadAsThePlayerLoadsThem)
    {
        // Include paths are relative to the content folder, so "shared/res.json" is found below
        // it.
        WriteFile(content + "/shared/res.json", kSharedAssets);
        // Two edits in a row: the first adds the include, the second gives the bundle's own Notes
        // a resource path. One asset with a resource path then comes from each file.
        std::string bundle = Edit(kBundle, "\"scenes\"", "\"include\": [\"shared/res.json\"], \"scenes\"");
        WriteFile(content + "/bundle.json",
                  Edit(bundle, "\"class\": \"TextAsset\",", "\"class\": \"TextAsset\", \"resource\": \"Notes\","));
        ASSERT_EQ(BakeMessage(), "");
        // The resource manager sits at its slot + 1 of the managers' file.
        ResourceManager* resources = Load<ResourceManager>("globalgamemanagers", kResourceManager + 1);
        ASSERT_NE(resources, nullptr);
        // A lookup ignores upper and lower case, so "texts/greeting" and "Texts/Greeting" find the
        // same asset. It needs the complete path: "greeting", the last part alone, finds nothing,
        // which the null text stands for.
        struct Case
        {
            const char* path;
            const char* text;
        } const cases[] = {
            {"texts/greeting", "hi"}, {"Texts/Greeting", "hi"}, {"notes", "hello"}, {"greeting", nullptr}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            auto range = resources->FindResourcesByPath(c.path);
            // An empty range means that the path is unknown. The case ends here, because the lines
            // below would dereference the end of the range.
            if (c.text == nullptr)
            {
                EXPECT_TRUE(range.first == range.second);
                continue;
            }
            ASSERT_TRUE(range.first != range.second);
            // The resource manager gives a reference and not a file and local ID, so this reads by
            // instance ID and does Load's bookkeeping by hand. The first two cases reach the same
            // object, and the search keeps it from being listed and freed twice.
            Object* object = ReadObjectFromPersistentManager(range.first->second.GetInstanceID());
            if (object != nullptr && std::find(loaded.begin(), loaded.end(), object) == loaded.end())
                loaded.insert(loaded.begin(), object);
            TextAsset* text = dynamic_kolvi_object_cast<TextAsset>(object);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text->GetScript().c_str()), c.text);
        }
    }

    TEST_F(BakeTest, IncludeAndResourceMistakesNameTheirFile)
    {
        // The replacement ends with "scenes" again, since the edit takes out that key and the rest
        // of the bundle's text continues after it.
        const char* const kInclude = "\"include\": [\"shared/res.json\"], \"scenes\"";
        // A case changes two files at once, the bundle and the included one, which the one-file
        // rows of FailureCase cannot express.
        struct Case
        {
            const char* name;
            const char* bundleTo; // replaces "scenes" in the bundle
            const char* shared;   // the included file's text
            const char* message;  // expected after the content folder
        } const cases[] = {
            {"include not a list", "\"include\": \"shared/res.json\", \"scenes\"", kSharedAssets,
             "/bundle.json: /include: expected an array of description files"},
            {"missing file", "\"include\": [\"shared/none.json\"], \"scenes\"", kSharedAssets,
             "/shared/none.json: cannot read"},
            {"unknown key", kInclude, R"({"assets": [], "scenes": []})",
             "/shared/res.json: /scenes: unknown key (keys: assets)"},
            {"one name in two files", kInclude, R"({"assets": [{"name": "Notes", "class": "TextAsset"}]})",
             "/shared/res.json: /assets/0/name: a second asset named 'Notes'"},
            {"one path twice", kInclude,
             R"({"assets": [{"name": "A", "class": "TextAsset", "resource": "Same"},
                            {"name": "B", "class": "TextAsset", "resource": "same"}]})",
             "/shared/res.json: /assets/1/resource: a second asset under the resource path 'same'"},
            {"absolute path", kInclude, R"({"assets": [{"name": "A", "class": "TextAsset", "resource": "/A"}]})",
             "/shared/res.json: /assets/0/resource: expected a relative resource path"},
            {"face of no font", "\"scriptAssembly\": \"Game.dll\", \"include\": [\"shared/res.json\"], \"scenes\"",
             R"({"assets": [{"name": "A", "script": "Game.FontAsset", "fontFace": {"font": "@Notes", "size": 90}}]})",
             "/shared/res.json: /assets/0/fontFace/font: expected \"@Name\" of a font declared before"},
            {"face without size", "\"scriptAssembly\": \"Game.dll\", \"include\": [\"shared/res.json\"], \"scenes\"",
             R"({"assets": [{"name": "A", "script": "Game.FontAsset", "fontFace": {"font": "@Notes"}}]})",
             "/shared/res.json: /assets/0/fontFace/size: expected a size of 1 to 500 pixels"},
            {"scriptable object with a class", kInclude,
             R"({"assets": [{"name": "A", "script": "Game.Settings", "class": "TextAsset"}]})",
             "/shared/res.json: /assets/0/class: unknown key"},
        };
        // Both files are written anew from the constants on each turn, so nothing has to be put
        // back between cases. The second path case shows that 'Same' and 'same' count as one
        // resource path, and the font cases show that an existing asset which is no font is
        // refused.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            WriteFile(content + "/bundle.json", Edit(kBundle, "\"scenes\"", c.bundleTo));
            WriteFile(content + "/shared/res.json", c.shared);
            const std::string message = BakeMessage();
            EXPECT_NE(message.find(content + c.message), std::string::npos) << message;
        }
    }

    // Names an assembly and no assets, so in this bundle sharedassets0.assets holds just what the
    // bake adds for the scripts.
    const char* const kScriptBundle = R"({
        "info": {"CFBundleIdentifier": "com.kolvi.scripts"},
        "scriptAssembly": "Game.dll",
        "scenes": ["main.json"]
    })";

    // Three script components of two classes: Game.Mover twice and Hud, which has no namespace.
    // The call's target, "#Player:MonoBehaviour", names the engine's base class for scripts, and
    // the method is checked against the script class of the component it finds, Game.Mover.
    const char* const kScriptScene = R"({
        "path": "Assets/Scenes/Main.kolvi",
        "gameObjects": [
            {"name": "Player", "components": [
                {"script": "Game.Mover"},
                {"script": "Game.Mover"},
                {"script": "Hud"},
                {"class": "BakeProbe", "fields": {"m_Call": {"m_Target": "#Player:MonoBehaviour", "m_MethodName": "Jump"}}}
            ]}
        ]
    })";

    // The managed classes the fake checks know: Game.Mover with Jump, and Hud.
    bool FakeHasBehaviourClass(const char* assembly, const char* ns, const char* name)
    {
        // Builds one key from the three parts. A class without a namespace leaves the dot with
        // nothing before it, so Hud in Game.dll becomes "Game.dll:.Hud".
        std::string full = std::string(assembly) + ":" + ns + "." + name;
        return full == "Game.dll:Game.Mover" || full == "Game.dll:.Hud";
    }
    bool FakeHasMethod(const char* assembly, const char* ns, const char* name, const char* method)
    {
        // Asks for the class first, so an unknown class has no methods. Jump is the one method
        // name that is accepted.
        return FakeHasBehaviourClass(assembly, ns, name) && std::string(method) == "Jump";
    }

    TEST_F(BakeTest, ScriptComponentsShareOneCheckedScriptRecordPerClass)
    {
        WriteFile(content + "/bundle.json", kScriptBundle);
        WriteFile(content + "/main.json", kScriptScene);
        // The checks are passed in as functions, so the test needs no real script assembly. The
        // openScriptDomain function stays unset here, and the bake succeeds without it.
        BakeScriptChecks checks;
        checks.hasBehaviourClass = &FakeHasBehaviourClass;
        checks.hasMethod = &FakeHasMethod;
        ASSERT_EQ(BakeMessage(checks), "");
        // One record per class, in first-use order.
        MonoScript* mover = Load<MonoScript>("sharedassets0.assets", 1);
        MonoScript* hud = Load<MonoScript>("sharedassets0.assets", 2);
        ASSERT_TRUE(mover && hud);
        EXPECT_STREQ(mover->GetClassName().c_str(), "Mover");
        EXPECT_STREQ(mover->GetNameSpace().c_str(), "Game");
        EXPECT_STREQ(mover->GetAssemblyName().c_str(), "Game.dll");
        // The object name of a script record is the class name without its namespace.
        EXPECT_STREQ(mover->GetName(), "Mover");
        EXPECT_STREQ(hud->GetClassName().c_str(), "Hud");
        EXPECT_STREQ(hud->GetNameSpace().c_str(), "");

        // The first edit changes one of the two Game.Mover entries, the one at component 0, and
        // the path says so. Taking the assembly name out of the bundle is reported for the bundle
        // file, although it is the scene that uses scripts.
        const FailureCase cases[] = {
            {"missing script class", "main.json", "\"Game.Mover\"", "\"Game.Mvoer\"",
             "/main.json: /gameObjects/0/components/0/script: no script class 'Game.Mvoer' deriving from "
             "MonoBehaviour in Game.dll"},
            {"missing method", "main.json", "\"Jump\"", "\"Jmup\"",
             "/main.json: /gameObjects/0/components/3/fields/m_Call/m_MethodName: no method 'Jmup' on script class "
             "'Game.Mover'"},
            {"no assembly", "bundle.json", "\"scriptAssembly\": \"Game.dll\",", "",
             "/bundle.json: /scriptAssembly: scenes use scripts: expected the assembly file name"},
        };
        // Repeats the steps of ExpectFailures, which bakes without script checks; these cases have
        // to hand the fake ones to every bake.
        for (const FailureCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::string file = content + "/" + c.file;
            std::string original = ReadFile(file);
            WriteFile(file, Edit(original, c.from, c.to));
            std::string message = BakeMessage(checks);
            EXPECT_NE(message.find(content + c.message), std::string::npos) << message;
            WriteFile(file, original);
        }
    }

    // The fake below is a free function without a place of its own to store things, so it records
    // its arguments in these two globals for the test to read afterwards.
    std::vector<std::string> g_DomainModules;
    std::string g_DomainAssembly;
    bool FakeOpenScriptDomain(const char* assembly, const std::vector<std::string>& modules)
    {
        g_DomainAssembly = assembly;
        g_DomainModules = modules;
        // Reports that no domain was opened. The test expects an empty message all the same, so a
        // bake goes on after this answer.
        return false;
    }

    // The bake's domain loads the engine modules the bundle's own domain lists (a script field
    // may refer to a font, whose managed class is the text rendering module's), without the
    // core module and the script assembly, which it always has.
    TEST_F(BakeTest, TheScriptDomainLoadsTheEngineModulesTheBundleLists)
    {
        // The modules listed here are those expected to reach the function. Game.dll and the core
        // module are in the JSON lists but not in the expected ones.
        struct Case
        {
            const char* what;
            const char* managers;
            std::vector<std::string> modules;
        } const cases[] = {
            {"no domain settings", "", {}},
            {"the core module and the scripts",
             R"("managers": {"MonoManager": {"m_AssemblyNames":
                 ["KolviEngine.CoreModule.dll", "Game.dll"], "m_AssemblyTypes": [1, 2]}},)",
             {}},
            {"two engine modules",
             R"("managers": {"MonoManager": {"m_AssemblyNames":
                 ["KolviEngine.CoreModule.dll", "KolviEngine.UIModule.dll", "KolviEngine.TextRenderingModule.dll",
                  "Game.dll"], "m_AssemblyTypes": [1, 1, 1, 2]}},)",
             {"KolviEngine.UIModule.dll", "KolviEngine.TextRenderingModule.dll"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // The inserted text ends with a comma, or is empty in the first case, so the bundle
            // stays valid JSON when "scenes" follows it.
            WriteFile(content + "/bundle.json",
                      Edit(kScriptBundle, "\"scenes\"", std::string(c.managers) + "\"scenes\""));
            WriteFile(content + "/main.json", kScriptScene);
            BakeScriptChecks checks;
            checks.hasBehaviourClass = &FakeHasBehaviourClass;
            checks.hasMethod = &FakeHasMethod;
            checks.openScriptDomain = &FakeOpenScriptDomain;
            g_DomainAssembly.clear();
            // A value that no bake would produce. Two cases expect an empty list, and without this
            // marker a function that was not called at all would look the same as one called with
            // no modules.
            g_DomainModules = {"unset"};
            EXPECT_EQ(BakeMessage(checks), "");
            EXPECT_EQ("Game.dll", g_DomainAssembly);
            EXPECT_EQ(c.modules, g_DomainModules);
        }
    }

    // The engine asks for its own classes in "KolviEngine.dll", and only the first assembly's
    // lookups fall back to the script assemblies: the baked script manager lists that name
    // first whatever the bundle lists, each other assembly keeping its type word.
    TEST_F(BakeTest, TheScriptManagerListsTheEngineAssemblyFirst)
    {
        // The assembly names and their types are two lists matched by position, both in the JSON
        // and in the result. In the third case the engine's name moves to the front and takes its
        // type 4 along, so [2, 4] becomes {4, 2}. In the last case Game.dll has no type of its own
        // and gets 0.
        struct Case
        {
            const char* what;
            const char* managers;
            std::vector<std::string> names;
            std::vector<int32_t> types;
        } const cases[] = {
            {"no domain settings", "", {"KolviEngine.dll"}, {1}},
            {"the core module and the scripts",
             R"("managers": {"MonoManager": {"m_AssemblyNames": ["KolviEngine.CoreModule.dll", "Game.dll"],
                 "m_AssemblyTypes": [1, 2]}},)",
             {"KolviEngine.dll", "KolviEngine.CoreModule.dll", "Game.dll"},
             {1, 1, 2}},
            {"the engine's name listed later, with its own type",
             R"("managers": {"MonoManager": {"m_AssemblyNames": ["Game.dll", "KolviEngine.dll"],
                 "m_AssemblyTypes": [2, 4]}},)",
             {"KolviEngine.dll", "Game.dll"},
             {4, 2}},
            {"fewer types than names",
             R"("managers": {"MonoManager": {"m_AssemblyNames": ["KolviEngine.CoreModule.dll", "Game.dll"],
                 "m_AssemblyTypes": [1]}},)",
             {"KolviEngine.dll", "KolviEngine.CoreModule.dll", "Game.dll"},
             {1, 1, 0}},
        };
        // Read into a manager of our own, never woken (waking loads a domain), the manager
        // slot given back at once. It stays alive: destroying a script manager clears the
        // process-wide class tables.
        Object* previous = GetManagerFromContext(kMonoManager);
        // One manager object serves for all the cases, and each read replaces the lists of the one
        // before. It is not added to `loaded`, so TearDown leaves it alone.
        MonoManager* read = Object::Produce<MonoManager>();
        SetManagerInContext(kMonoManager, previous);
        // Does by hand what Load does on its first call, since this test reads through the
        // SerializedFile directly. With the flag set, TearDown restores the directory and destroys
        // the manager as usual.
        PathNamePersistentManager::Create();
        savedDirectory = GetFileSystem()->SetCurrentDirectory((app + "/Data").c_str()).c_str();
        changedDirectory = true;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            WriteFile(content + "/bundle.json",
                      Edit(kScriptBundle, "\"scenes\"", std::string(c.managers) + "\"scenes\""));
            WriteFile(content + "/main.json", kScriptScene);
            BakeScriptChecks checks;
            checks.hasBehaviourClass = &FakeHasBehaviourClass;
            checks.hasMethod = &FakeHasMethod;
            ASSERT_EQ(BakeMessage(checks), "");
            // The file from the previous case may still be open in the manager. Unloading it makes
            // the next line open the one that was just baked, which has the same path but other
            // contents.
            GetPersistentManager().UnloadStream("globalgamemanagers");
            SerializedFile* file = GetPersistentManager().GetSerializedFileByPath("globalgamemanagers");
            ASSERT_NE(file, nullptr);
            // Reads into the existing object instead of producing a new one. The local ID is again
            // the manager's slot plus one.
            file->ReadObject(kMonoManager + 1, kLoadOnMainThread, true, *read, nullptr, nullptr);
            // Copies the names into standard strings, so that the whole list can be compared with
            // the expected one and printed when they differ.
            std::vector<std::string> names;
            for (const core::string& name : read->GetAssemblyNames())
                names.push_back(name.c_str());
            EXPECT_EQ(c.names, names);
            EXPECT_EQ(c.types, read->GetAssemblyTypes());
        }
    }

    // Needs no fixture and bakes nothing: it asks the real check functions directly, which the
    // other tests replace with fakes.
    TEST(BakeScriptChecksTest, TheLinkedClassTablesAnswerForClassesAndMethods)
    {
        BakeScriptChecks checks = GetManagedScriptChecks();
        ASSERT_NE(checks.hasBehaviourClass, nullptr);
        ASSERT_NE(checks.hasMethod, nullptr);
        EXPECT_TRUE(checks.hasBehaviourClass("Assembly-CSharp.dll", "", "LifecycleLogger"));
        EXPECT_TRUE(checks.hasBehaviourClass("Assembly-CSharp.dll", "", "TouchLogger"));
        // One letter is missing, and in the next line the assembly is wrong. A name has to match
        // in both, and a class is not found by its name alone.
        EXPECT_FALSE(checks.hasBehaviourClass("Assembly-CSharp.dll", "", "LifecycleLoger"));
        EXPECT_FALSE(checks.hasBehaviourClass("Other.dll", "", "LifecycleLogger"));
        // A class that exists but is no behaviour.
        EXPECT_FALSE(checks.hasBehaviourClass("KolviEngine.CoreModule.dll", "KolviEngine", "Object"));
        EXPECT_TRUE(checks.hasMethod("Assembly-CSharp.dll", "", "LifecycleLogger", "OnApplicationQuit"));
        EXPECT_FALSE(checks.hasMethod("Assembly-CSharp.dll", "", "LifecycleLogger", "OnApplicationQuitt"));
        // A method name on a class that does not exist gives false and no failure, just as an
        // unknown method on a known class does.
        EXPECT_FALSE(checks.hasMethod("Assembly-CSharp.dll", "", "Missing", "Update"));
    }

    // A bake that fails must not damage the result of an earlier one. The first bake succeeds, and
    // the second has an unresolved reference and is aimed at the same bundle path.
    TEST_F(BakeTest, AFailedBakeLeavesThePreviousBundle)
    {
        ASSERT_EQ(BakeMessage(), "");
        std::string before = ReadFile(app + "/Data/level0");
        // The first "#Root" in the scene is the probe's m_Target, so the second bake fails while
        // it resolves references.
        WriteFile(content + "/main.json", Edit(kScene, "\"#Root\"", "\"#Nowhere\""));
        EXPECT_NE(BakeMessage(), "");
        // Compares the bytes with those from before the failure. The line after it looks beside
        // the bundle for a ".partial" folder and expects no level0 to remain in it.
        EXPECT_EQ(ReadFile(app + "/Data/level0"), before);
        EXPECT_FALSE(fs::exists(app + ".partial/Data/level0"));
    }
    // content/shaders of this source tree, as the build hands them to the bake.
    std::vector<std::string> ContentShaderFolders()
    {
        // Finds the source tree from the path of this file: for "/src/tools/bake/BakeTests.cpp"
        // the part before "/tools/bake/" is "/src", and the shaders are in "/src/content/shaders".
        // The last match is used, so an earlier folder of the same name in the path does no harm.
        std::string file = __FILE__; // .../tools/bake/BakeTests.cpp
        fs::path shaders = fs::path(file.substr(0, file.rfind("/tools/bake/"))) / "content" / "shaders";
        std::vector<std::string> folders;
        // The order in which a directory is listed is not specified, so the callers must not
        // expect the folders in any order. Plain files beside the folders are passed over.
        for (const auto& entry : fs::directory_iterator(shaders))
            if (entry.is_directory())
                folders.push_back(entry.path().string());
        return folders;
    }

    TEST_F(BakeTest, BuiltinShaderReferencesPointIntoTheEngineResourceFile)
    {
        // Puts the material in front of Notes, so Red has local ID 1 and Notes moves to 2.
        WriteFile(content + "/bundle.json",
                  Edit(kBundle, R"("assets": [)",
                       R"("assets": [{"name": "Red", "class": "Material", "fields": {"m_Shader": "builtin:Unlit/Color",
                           "m_SavedProperties": {"m_Colors": [["_Color", [1, 0, 0, 1]]]}}},)"));
        ASSERT_EQ(BakeMessage({}, ContentShaderFolders()), "");
        // The resource file belongs to the engine: the bundle refers to it but never holds it.
        EXPECT_FALSE(fs::exists(app + "/Data/library"));
        Material* red = Load<Material>("sharedassets0.assets", 1);
        ASSERT_NE(red, nullptr);
        // The stored reference points into another file, the engine's resource file, by a fixed
        // local ID. Both sides are compared as instance IDs, which works without the shader itself
        // being loaded.
        EXPECT_EQ(red->GetShaderInstanceID(),
                  GetPersistentManager().PathAndLocalIDToInstanceID("library/kolvi default resources", 20003));
        // The colour list of the JSON is a list of pairs, each a name and a value, which is why it
        // is written with nested arrays. A single entry arrives here, keyed by the property name.
        ASSERT_EQ(red->GetSavedProperties().colors.size(), 1u);
        const auto& color = *red->GetSavedProperties().colors.begin();
        EXPECT_STREQ(color.first.GetName(), "_Color");
        EXPECT_EQ(color.second.r, 1.0f);
        EXPECT_EQ(color.second.b, 0.0f);
        // Every built-in shader is listed by name, so the player finds it by name.
        ScriptMapper* mapper = Load<ScriptMapper>("globalgamemanagers", kScriptMapper + 1);
        ASSERT_NE(mapper, nullptr);
        // Turns the mapper's table around, from object to name into from name to object, so that
        // shaders can be looked up by name below.
        std::map<std::string, int32_t> listed;
        for (const auto& [id, name] : mapper->GetShaders().objectToName)
            listed[name] = id;
        // (Compute shaders are found among the resources by file name, not listed.)
        size_t shaderFolders = 0;
        for (const std::string& folder : ContentShaderFolders())
            shaderFolders += IsComputeShaderFolder(folder) ? 0 : 1;
        // This size check has to come before the lookups: the index operator of a map adds a
        // missing name with the value 0, which would change the count.
        EXPECT_EQ(listed.size(), shaderFolders);
        EXPECT_EQ(listed["Hidden/BlitCopy"],
                  GetPersistentManager().PathAndLocalIDToInstanceID("library/kolvi default resources", 20000));
        EXPECT_EQ(listed["Hidden/InternalErrorShader"],
                  GetPersistentManager().PathAndLocalIDToInstanceID("library/kolvi default resources", 17));
    }

    TEST_F(BakeTest, BuiltinShaderReferenceMistakesNameTheReference)
    {
        // A case gives the reference, whether the bake receives the shader folders, and a part of
        // the message. The path in the message is the same for all the cases and is checked apart
        // from it.
        struct Case
        {
            std::string reference;
            bool withShaders;
            std::string message;
        };
        // A name that is slightly wrong, a correct name without any shaders to search, and an
        // empty name after the prefix. The second gets an added hint, because otherwise the
        // message would blame a reference that is right.
        const Case cases[] = {
            {"builtin:Unlit/Colour", true,
             "unresolved reference 'builtin:Unlit/Colour': no built-in shader of that name"},
            {"builtin:Unlit/Color", false, "(the bake was given no built-in shaders)"},
            {"builtin:", true, "no built-in shader of that name"},
        };
        for (const Case& c : cases)
        {
            WriteFile(content + "/bundle.json",
                      Edit(kBundle, R"("assets": [)",
                           R"("assets": [{"name": "M", "class": "Material", "fields": {"m_Shader": ")" + c.reference +
                               R"("}},)"));
            std::string message = BakeMessage({}, c.withShaders ? ContentShaderFolders() : std::vector<std::string>{});
            EXPECT_NE(message.find("/assets/0/fields/m_Shader: "), std::string::npos) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.reference << ": " << message;
        }
        // Two shader folders claiming one local ID are refused before anything is written.
        std::vector<std::string> twice = ContentShaderFolders();
        // Listing the first folder twice makes the same shader claim its local ID a second time.
        // The bundle is set back to the default before that, so a wrong material reference cannot
        // be the cause of the failure.
        twice.push_back(twice.front());
        WriteFile(content + "/bundle.json", kBundle);
        EXPECT_NE(BakeMessage({}, twice).find("a second built-in shader"), std::string::npos);
    }
} // namespace baketests

namespace baketests
{
    // A button that names an icon sprite (through a reference field, as a script naming the
    // sprites it swaps in does), and a second control that a case resizes.
    const char* const kIconAssets = R"([
        {"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}},
        {"name": "Undo Icon", "class": "Sprite", "icon": "undo"}
    ])";

    // The icon sprite gets its size from the control that shows it: Undo refers to it and is 100
    // by 60. Other has the same size but shows nothing until a case changes its probe. Some cases
    // find their place by a text that includes a line break and the indent after it, so this
    // layout must stay as it is.
    const char* const kIconScene = R"({
        "path": "Assets/Scenes/Main.kolvi",
        "gameObjects": [
            {"name": "Panel",
             "components": [{"class": "RectTransform", "fields": {"m_SizeDelta": [400, 300]}}],
             "children": [
                {"name": "Undo",
                 "components": [{"class": "RectTransform", "fields": {"m_SizeDelta": [100, 60]}},
                                {"class": "BakeProbe", "fields": {"m_Things": ["@Undo Icon"]}}]},
                {"name": "Other",
                 "components": [{"class": "RectTransform", "fields": {"m_SizeDelta": [100, 60]}},
                                {"class": "BakeProbe", "fields": {"m_Label": "none"}}]}
             ]}
        ]
    })";

    class BakeIconTest : public BakeTest
    {
      protected:
        // Runs after the base for the same reason as in the clip fixture, and replaces the scene
        // as well as the bundle.
        void SetUp() override
        {
            BakeTest::SetUp();
            WriteFile(content + "/bundle.json",
                      Edit(kBundle, R"([{"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}}])",
                           kIconAssets));
            WriteFile(content + "/main.json", kIconScene);
        }

        // The icon sprite, second asset of the shared file.
        Sprite* Icon() { return Load<Sprite>("sharedassets0.assets", 2); }

        // Alpha of level `mip` at (x, y) of the level, from its bottom left.
        static int AlphaAt(Texture2D& texture, int mip, int x, int y)
        {
            // Each level halves the sides, rounding down, and stops at one pixel: a side of 256 is
            // 64 at level 2. The whole level is copied out and one pixel is picked by row and
            // column, so x and y must lie inside that level.
            const int w = std::max(1, texture.GetDataWidth() >> mip), h = std::max(1, texture.GetDataHeight() >> mip);
            std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
            EXPECT_TRUE(texture.GetPixels32(mip, pixels.data(), pixels.size()));
            return pixels[size_t(y) * size_t(w) + size_t(x)].a;
        }
    };

    TEST_F(BakeIconTest, IconSpritesAreDrawnAtTwiceTheSizeOfTheControlThatShowsThemAndAgainAtItsSize)
    {
        struct Case
        {
            const char* name;
            const char* file; // the content file the case edits
            const char* from;
            const char* to;
            int width, height; // canvas units the sprite covers
        };
        // The first three cases take the size from the scene. In the third a second control shows
        // the same icon, which is accepted because both measure 100 by 60. In the last the bundle
        // gives [30, 20], and that wins over the control's size.
        const Case cases[] = {
            {"the control's size", "main.json", "", "", 100, 60},
            {"a control resized", "main.json",
             "\"m_SizeDelta\": [100, 60]}},\n                                {\"class\": \"BakeProbe\", \"fields\": "
             "{\"m_Things\"",
             "\"m_SizeDelta\": [48, 48]}},\n                                {\"class\": \"BakeProbe\", \"fields\": "
             "{\"m_Things\"",
             48, 48},
            {"a second control of the same size", "main.json", "{\"m_Label\": \"none\"}",
             "{\"m_Things\": [\"@Undo Icon\"]}", 100, 60},
            {"a size given", "bundle.json", "\"icon\": \"undo\"", "\"icon\": \"undo\", \"size\": [30, 20]", 30, 20},
        };
        const std::string bundle =
            Edit(kBundle, R"([{"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}}])", kIconAssets);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const bool scene = std::string(c.file) == "main.json";
            // Both files are written in every turn, one edited and the other in its base form, so
            // an edit does not carry over to the next case. An empty `from` means that the scene
            // stays as it is.
            WriteFile(content + "/main.json", scene && *c.from ? Edit(kIconScene, c.from, c.to) : kIconScene);
            WriteFile(content + "/bundle.json", scene ? bundle : Edit(bundle, c.from, c.to));
            ASSERT_EQ(BakeMessage(), "");
            Sprite* sprite = Icon();
            ASSERT_NE(sprite, nullptr);
            // The sprite is drawn at two pixels per canvas unit: a control of 100 by 60 gives a
            // rectangle of 200 by 120, and the given size of 30 by 20 gives 60 by 40.
            EXPECT_EQ(sprite->GetRect().width, float(c.width * 2));
            EXPECT_EQ(sprite->GetRect().height, float(c.height * 2));
            // Twice the pixels, twice the canvas's hundred a unit: the sprite's natural size
            // is the control's.
            EXPECT_EQ(sprite->GetPixelsToUnits(), 200.0f);
            // The texture comes in through the sprite's reference and not through Load, so it has
            // to be added to the list by hand. Appending it puts it after the sprite, which refers
            // to it.
            Texture2D* texture = dynamic_kolvi_object_cast<Texture2D>(sprite->GetRenderData().texture);
            ASSERT_NE(texture, nullptr);
            loaded.push_back(texture);
            EXPECT_EQ(std::string(texture->GetName()), "Icon Atlas");
            // Level 0 holds the drawing at scale 2 and level 1 the one at scale 1. The alpha
            // checks below read both, so a second level must exist.
            ASSERT_GE(texture->GetMipmapCount(), 2);
            EXPECT_EQ(texture->GetFilterMode(), int(kTexFilterTrilinear));
            // Drawn only, never read back: the player keeps no copy of it beside the device's.
            EXPECT_FALSE(texture->IsReadable());
            // The rectangle is in pixels of the atlas, since the icon is a part of a larger
            // texture; the points below are taken relative to its corner and its size.
            const Rectf& r = sprite->GetRect();
            const int cx = int(r.x + r.width / 2), cy = int(r.y + r.height / 2);
            // The plate is opaque inside and its rounded corner clear, at both levels; the
            // second level is a drawing of its own at scale 1, not left empty.
            for (int mip = 0; mip < 2; ++mip)
            {
                SCOPED_TRACE(mip);
                // A point in the middle of the width and three pixels above the lower edge: inside
                // the plate, but away from the drawn symbol in the centre. Shifting a coordinate
                // right by `mip` gives the matching pixel of the smaller level.
                EXPECT_EQ(AlphaAt(*texture, mip, (cx >> mip), (int(r.y) + 3) >> mip), 255);
                EXPECT_EQ(AlphaAt(*texture, mip, int(r.x) >> mip, int(r.y) >> mip), 0);
            }
            // Nothing of the icon leaks past its rectangle.
            EXPECT_EQ(AlphaAt(*texture, 0, int(r.x + r.width) + 1, cy), 0);
            // The next turn bakes to the same paths again. Objects and manager are therefore
            // dropped now, or the next Load would meet the files and objects of this turn.
            for (Object* o : loaded)
                Object::DestroyAndFree(o);
            loaded.clear();
            DestroyPersistentManager();
            GetFileSystem()->SetCurrentDirectory(savedDirectory.c_str());
            // Cleared after going back by hand, so the next Load saves the directory and enters
            // the Data folder anew, and TearDown does not go back twice.
            changedDirectory = false;
        }
    }

    TEST_F(BakeIconTest, IconMistakesFailNamingTheIconOrTheControls)
    {
        // The rows for a missing control and for two sizes break the scene but are reported for
        // the sprite in the bundle, since that is where a "size" would settle the matter. A side
        // must be from 1 to 2048 units, so 0 by 10 is refused for its width alone.
        const FailureCase cases[] = {
            {"an icon the font does not have", "bundle.json", "\"icon\": \"undo\"", "\"icon\": \"undoo\"",
             "/bundle.json: /assets/1/icon: no icon named 'undoo' in /usr/share/"},
            {"no control shows it", "main.json", "[\"@Undo Icon\"]", "[]",
             "/bundle.json: /assets/1: no control of fixed size shows icon sprite 'Undo Icon': give its \"size\""},
            {"controls of two sizes", "main.json", "{\"m_Label\": \"none\"}", "{\"m_Things\": [\"@Undo Icon\"]}",
             "/bundle.json: /assets/1: icon sprite 'Undo Icon' is shown on 'Panel/Undo' (100 x 60) and on "
             "'Panel/Other' (90 x 60): give its \"size\" or make one sprite for each"},
            {"a size out of range", "bundle.json", "\"icon\": \"undo\"", "\"icon\": \"undo\", \"size\": [0, 10]",
             "/bundle.json: /assets: icon 'undo': a size of 0 x 10 units (expected 1 to 2048 a side)"},
            {"a colour out of range", "bundle.json", "\"icon\": \"undo\"", "\"icon\": \"undo\", \"colour\": [2, 0, 0]",
             "/bundle.json: /assets/1/colour: expected [r, g, b] or [r, g, b, a] from 0 to 1"},
            {"an unknown key", "bundle.json", "\"icon\": \"undo\"", "\"icon\": \"undo\", \"fields\": {}",
             "/bundle.json: /assets/1/fields:"},
        };
        // The two-sizes case needs the second control at another size.
        WriteFile(content + "/main.json", Edit(kIconScene,
                                               "\"m_SizeDelta\": [100, 60]}},\n                                "
                                               "{\"class\": \"BakeProbe\", \"fields\": {\"m_Label\"",
                                               "\"m_SizeDelta\": [90, 60]}},\n                                "
                                               "{\"class\": \"BakeProbe\", \"fields\": {\"m_Label\""));
        // The scene written above stays in place for all the rows, because ExpectFailures puts
        // back the text it finds. The changed size of Other matters in one row only; in the rest
        // that control shows no icon.
        ExpectFailures(cases);
    }

    // A plain image shows the solid sprite: the icons' atlas holds a block of its colour, the
    // sprite is the block's middle, and every level the sampler may pick stays that colour
    // around it, so the image draws as over a plain white texture and batches with the icons.
    TEST_F(BakeIconTest, ASolidSpriteIsTheMiddleOfABlockOfItsColourInTheIconsAtlas)
    {
        // The inner edit adds a third asset to the icon list and the outer one puts that list into
        // the bundle. Plain therefore has local ID 3 and is /assets/2 in messages.
        const std::string bundle = Edit(
            kBundle, R"([{"name": "Notes", "class": "TextAsset", "fields": {"m_Script": "hello"}}])",
            Edit(kIconAssets, "\"icon\": \"undo\"}",
                 "\"icon\": \"undo\"},\n        {\"name\": \"Plain\", \"class\": \"Sprite\", \"solid\": [1, 1, 1], "
                 "\"size\": [32, 32]}"));
        WriteFile(content + "/bundle.json", bundle);
        ASSERT_EQ(BakeMessage(), "");
        Sprite* icon = Icon();
        Sprite* plain = Load<Sprite>("sharedassets0.assets", 3);
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(plain, nullptr);
        Texture2D* texture = dynamic_kolvi_object_cast<Texture2D>(plain->GetRenderData().texture);
        ASSERT_NE(texture, nullptr);
        loaded.push_back(texture);
        // Both sprites lead to the same texture object, which is what allows an icon and a plain
        // image to be drawn in one batch. As it is one object, it is added to the list once.
        EXPECT_EQ(texture, dynamic_kolvi_object_cast<Texture2D>(icon->GetRenderData().texture));
        const Rectf& r = plain->GetRect();
        // The sprite covers just two by two pixels, although its block is much larger: the rest of
        // the block is a margin, so that filtering at the sprite's edge meets the same colour.
        EXPECT_EQ(r.width, 2.0f);
        EXPECT_EQ(r.height, 2.0f);
        // The block is 64 pixels a side in the first level and 32 in the second.
        const int cx = int(r.x) + 1, cy = int(r.y) + 1;
        for (int mip = 0; mip < 4; ++mip)
        {
            SCOPED_TRACE(mip);
            const int w = std::max(1, texture->GetDataWidth() >> mip), h = std::max(1, texture->GetDataHeight() >> mip);
            std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
            ASSERT_TRUE(texture->GetPixels32(mip, pixels.data(), pixels.size()));
            // Half the side of the square that is checked, a little smaller than half the block:
            // 30, 14, 6 and 2 pixels for the levels 0 to 3. The squares of 60, 28, 12 and 4 pixels
            // a side lie within blocks of 64, 32, 16 and 8.
            const int reach = (31 >> mip) - 1;
            for (int y = (cy >> mip) - reach; y < (cy >> mip) + reach; ++y)
                for (int x = (cx >> mip) - reach; x < (cx >> mip) + reach; ++x)
                {
                    const ColorRGBA32& p = pixels[size_t(y) * size_t(w) + size_t(x)];
                    // An ASSERT, so the first wrong pixel ends the test; an EXPECT could print
                    // thousands of lines for one fault.
                    ASSERT_TRUE(p.r == 255 && p.g == 255 && p.b == 255 && p.a == 255) << x << "," << y;
                }
        }
        for (Object* o : loaded)
            Object::DestroyAndFree(o);
        loaded.clear();

        // A solid sprite must give its size, because no control is asked for it, and each colour
        // part has to lie between 0 and 1. It cannot be an icon at the same time, so an "icon" key
        // is refused.
        const FailureCase cases[] = {
            {"no size", "bundle.json", ", \"size\": [32, 32]}", "}",
             "/bundle.json: /assets/2/size: expected [width, height] in canvas units"},
            {"a colour out of range", "bundle.json", "\"solid\": [1, 1, 1]", "\"solid\": [1, 2, 1]",
             "/bundle.json: /assets/2/solid: expected [r, g, b] or [r, g, b, a] from 0 to 1"},
            {"an icon's key", "bundle.json", "\"solid\": [1, 1, 1]", "\"solid\": [1, 1, 1], \"icon\": \"undo\"",
             "/bundle.json: /assets/2/icon:"},
        };
        // The failure table bakes again, so the manager that has the bundle's files open goes
        // first. The objects were freed before it, in the same order as in TearDown.
        DestroyPersistentManager();
        GetFileSystem()->SetCurrentDirectory(savedDirectory.c_str());
        changedDirectory = false;
        ExpectFailures(cases);
    }

    TEST(IconCodePointsTest, TheMapReadsEntriesAndRejectsMalformedOnes)
    {
        // `icon` and `codePoint` are used when the text should be accepted, `error` when it should
        // not; the unused ones are left empty or zero.
        struct Case
        {
            const char* name;
            const char* text;
            bool ok;
            const char* icon; // looked up when ok
            uint32_t codePoint;
            const char* error; // expected in the error otherwise
        };
        // Code points are hexadecimal without a prefix, in either case of letters. Lines without a
        // quoted name are passed over, as "ok" shows, but they count for the line number. The
        // value 110000 is one more than the last Unicode code point, 10FFFF. "0000e166" has a
        // valid value and is refused for its eight digits.
        const Case cases[] = {
            {"the shipped layout",
             "$map: () !default;\n$map: map-merge((\n\t\"undo\": e166,\n\t\"10k\": e951,\n), $map);\n", true, "undo",
             0xe166, ""},
            {"a name starting with a digit", "\t\"10k\": e951,\n", true, "10k", 0xe951, ""},
            {"upper-case digits, no trailing comma", "\"redo\": E15A\n", true, "redo", 0xe15a, ""},
            {"no code point", "\t\"undo\": ,\n", false, "", 0, "line 1: 'undo' has no code point"},
            {"no colon", "ok\n\t\"undo\" e166,\n", false, "", 0, "line 2: expected \"name\": code point"},
            {"an empty name", "\t\"\": e166,\n", false, "", 0, "line 1: expected \"name\": code point"},
            {"beyond the code space", "\t\"undo\": 110000,\n", false, "", 0, "line 1: 'undo' has no code point"},
            {"too many digits", "\t\"undo\": 0000e166,\n", false, "", 0, "line 1: 'undo' has no code point"},
            {"an unterminated name", "\t\"undo", false, "", 0, "line 1: expected \"name\": code point"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::unordered_map<std::string, uint32_t> map;
            std::string error;
            // The function answers with a bool and fills either the map or the error text. The
            // error is printed if the answer is not the expected one.
            EXPECT_EQ(ParseIconCodePoints(c.text, strlen(c.text), map, error), c.ok) << error;
            // Looking up a name that is missing adds it with the value 0. No accepted case expects
            // 0, so a lost entry still fails the comparison.
            if (c.ok)
                EXPECT_EQ(map[c.icon], c.codePoint);
            else
                EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // The six constraint components bake from their stored fields, sources referring to
    // transforms of the scene; read back as the player reads them they hold what the scene set.
    // Written again they seed the stored-constraint fuzzer (KOLVI_WRITE_FUZZ_SEEDS=1).
    TEST_F(BakeTest, ConstraintComponentsKeepTheirSourcesOffsetsAndAxes)
    {
        // Target has local ID 1 and Up 3, each followed by its Transform, and Followers is 5 with
        // its Transform at 6. The six constraints follow in the order written here, as 7 to 12.
        // The sources name game objects, and the field's type turns them into their Transforms.
        WriteFile(content + "/main.json", R"({"path": "Assets/Scenes/Constraints.kolvi", "gameObjects": [
            {"name": "Target", "components": [{"class": "Transform", "fields": {"m_LocalPosition": [1, 2, 3]}}]},
            {"name": "Up", "components": [{"class": "Transform"}]},
            {"name": "Followers", "components": [{"class": "Transform"},
                {"class": "PositionConstraint", "fields": {"m_Weight": 0.5, "m_Sources": [{"transform": "#Target", "weight": 2}],
                    "m_TranslationOffset": [1, 0, -1], "m_TranslationAxes": 5}},
                {"class": "RotationConstraint", "fields": {"m_RotationOffset": [0, 30, 0], "m_RotationAxes": 2,
                    "m_Sources": [{"transform": "#Target", "weight": 1}, {"transform": "#Up", "weight": 0.25}]}},
                {"class": "ScaleConstraint", "fields": {"m_SettingsApplied": false, "m_ScaleOffset": [2, 2, 2],
                    "m_Sources": [{"transform": "#Target", "weight": 1}]}},
                {"class": "ParentConstraint", "fields": {"m_EvaluationMode": 3, "m_Axes": 7,
                    "m_Sources": [{"transform": "#Target", "weight": 1}],
                    "m_SourceOffsets": [{"m_Translation": [0, -2, 0], "m_Rotation": [0, 0, 45]}]}},
                {"class": "AimConstraint", "fields": {"m_AimAxis": [1, 0, 0], "m_UpAxis": [0, 0, 1],
                    "m_WorldUpRule": 1, "m_WorldUpObject": "#Up", "m_Sources": [{"transform": "#Target", "weight": 1}]}},
                {"class": "LookAtConstraint", "fields": {"m_Active": false, "m_UseUpObject": true,
                    "m_WorldUpObject": "#Up", "m_Sources": [{"transform": "#Target", "weight": 1}]}}
            ]}
        ]})");
        ASSERT_EQ(BakeMessage(), "");
        // Every object of the scene is loaded, game objects before their components, so that
        // the tear-down frees them all in the reverse order.
        ASSERT_NE(Load<GameObject>("level0", 1), nullptr);
        // Kept for the comparisons below: dereferencing a constraint's source must give this same
        // object, and not a second copy of it.
        Transform* target = Load<Transform>("level0", 2);
        ASSERT_NE(Load<GameObject>("level0", 3), nullptr);
        Transform* up = Load<Transform>("level0", 4);
        ASSERT_NE(Load<GameObject>("level0", 5), nullptr);
        ASSERT_NE(Load<Transform>("level0", 6), nullptr);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(up, nullptr);
        PositionConstraint* position = Load<PositionConstraint>("level0", 7);
        RotationConstraint* rotation = Load<RotationConstraint>("level0", 8);
        ScaleConstraint* scale = Load<ScaleConstraint>("level0", 9);
        ParentConstraint* parent = Load<ParentConstraint>("level0", 10);
        AimConstraint* aim = Load<AimConstraint>("level0", 11);
        LookAtConstraint* lookAt = Load<LookAtConstraint>("level0", 12);
        ASSERT_TRUE(position && rotation && scale && parent && aim && lookAt);
        // The weight of the constraint and the weight of a source are separate values, 0.5 and 2
        // here; the second shows that a source's weight may be above 1.
        EXPECT_FLOAT_EQ(position->GetWeight(), 0.5f);
        ASSERT_EQ(position->GetSources().size(), 1u);
        EXPECT_EQ(position->GetSources()[0].m_Transform.Dereference(), target);
        EXPECT_FLOAT_EQ(position->GetSources()[0].m_Weight, 2.0f);
        EXPECT_EQ(position->m_TranslationOffset, Vector3f(1, 0, -1));
        EXPECT_EQ(position->m_TranslationAxes, 5);
        ASSERT_EQ(rotation->GetSources().size(), 2u);
        EXPECT_EQ(rotation->GetSources()[1].m_Transform.Dereference(), up);
        EXPECT_EQ(rotation->m_RotationOffset, Vector3f(0, 30, 0));
        EXPECT_EQ(rotation->m_RotationAxes, 2);
        // The stored names and the accessors differ: "m_SettingsApplied" is read through
        // AreSettingsApplied here, and the LookAtConstraint's "m_Active" through
        // IsEvaluationEnabled below. Both are set to false in the scene.
        EXPECT_FALSE(scale->AreSettingsApplied());
        EXPECT_EQ(scale->m_ScaleOffset, Vector3f(2, 2, 2));
        EXPECT_EQ(parent->GetEvaluationMode(), 3);
        EXPECT_EQ(parent->m_Axes, 7);
        ASSERT_EQ(parent->m_SourceOffsets.size(), 1u);
        EXPECT_EQ(parent->m_SourceOffsets[0].m_Translation, Vector3f(0, -2, 0));
        EXPECT_EQ(parent->m_SourceOffsets[0].m_Rotation, Vector3f(0, 0, 45));
        EXPECT_EQ(aim->m_AimAxis, Vector3f(1, 0, 0));
        EXPECT_EQ(aim->m_UpAxis, Vector3f(0, 0, 1));
        EXPECT_EQ(aim->m_WorldUpRule, 1);
        EXPECT_EQ(aim->m_WorldUpObject.Dereference(), up);
        EXPECT_FALSE(lookAt->IsEvaluationEnabled());
        EXPECT_TRUE(lookAt->m_UseUpObject);
        EXPECT_EQ(lookAt->m_WorldUpObject.Dereference(), up);

        // Files are written only when the variable begins with '1', so a normal run leaves the
        // source tree as it was. The seeds go to the corpus folder found from the path of this
        // file.
        if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        {
            const std::string folder = FuzzCorpusFiles::CorpusFolder(__FILE__, "animation") + "/Constraint/";
            for (Object* c : std::initializer_list<Object*>{position, rotation, scale, parent, aim, lookAt})
            {
                // Gives one seed for each way of reading, the plain stream first and the type tree
                // second. The position in the list decides the ending of the file name, as in
                // "baked-AimConstraint-stream".
                const std::vector<std::vector<uint8_t>> seeds = ConstraintFuzz::SeedsOf(*c);
                for (size_t mode = 0; mode < seeds.size(); ++mode)
                {
                    const std::string path =
                        folder + "baked-" + c->GetType()->GetName() + (mode == 0 ? "-stream" : "-typetree");
                    ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seeds[mode].data(), seeds[mode].size())) << path;
                }
            }
        }
    }
    // A particle system's settings, modules, curves and bursts come from the content JSON
    // through the engine's own transfer; the clamps of the stored fields apply to them. The
    // baked systems seed the stored-particle-system fuzz target.
    TEST_F(BakeTest, ParticleSystemsKeepTheirModulesCurvesAndBursts)
    {
        // Many values here lie outside their range on purpose of the checks below, such as a
        // simulation speed of 250 or a dampen of 2. Fountain sets a wide choice of modules and
        // Plain none, so the second shows the defaults. The collision plane refers to Plain, which
        // comes later in the text: a reference may point forward.
        WriteFile(content + "/main.json", R"({"path": "Assets/Scenes/Particles.kolvi", "gameObjects": [
            {"name": "Fountain", "components": [{"class": "Transform"},
                {"class": "ParticleSystem", "fields": {"lengthInSec": 2, "looping": false, "simulationSpeed": 250,
                    "stopAction": 1, "moveWithTransform": 1, "ringBufferMode": 2, "ringBufferLoopRange": [0.25, 0.75],
                    "autoRandomSeed": false, "randomSeed": 99,
                    "startDelay": {"minMaxState": 3, "scalar": 0.5, "minScalar": 0.25},
                    "InitialModule": {"maxNumParticles": 64, "startLifetime": {"minMaxState": 1, "scalar": 2,
                        "maxCurve": {"m_Curve": [{"time": 0, "value": 1}, {"time": 1, "value": 0.5}]}},
                        "gravityModifier": {"scalar": 0.5}},
                    "EmissionModule": {"rateOverTime": {"scalar": 12}, "m_BurstCount": 2,
                        "m_Bursts": [{"time": 0.5, "countCurve": {"scalar": 9}, "cycleCount": 2, "repeatInterval": 0.25, "probability": 1},
                                     {"time": 1, "countCurve": {"minMaxState": 3, "scalar": 4, "minScalar": 2}, "cycleCount": 1, "repeatInterval": 0.01, "probability": 0.5}]},
                    "SizeModule": {"enabled": true, "separateAxes": true, "y": {"minMaxState": 0, "scalar": 3}},
                    "RotationModule": {"enabled": true, "curve": {"minMaxState": 3, "scalar": 2, "minScalar": -1}},
                    "ColorModule": {"enabled": true, "gradient": {"minMaxState": 1, "maxGradient": {
                        "key0": [1, 0, 0, 1], "key1": [0, 0, 1, 1], "ctime0": 0, "ctime1": 65535,
                        "atime0": 0, "atime1": 65535, "m_Mode": 1, "m_NumColorKeys": 2, "m_NumAlphaKeys": 2}}},
                    "VelocityModule": {"enabled": true, "y": {"scalar": 1}, "orbitalZ": {"scalar": 2},
                        "speedModifier": {"scalar": 2}},
                    "ForceModule": {"enabled": true, "randomizePerFrame": true,
                        "x": {"minMaxState": 3, "scalar": 1, "minScalar": -1}, "y": {"minMaxState": 3}, "z": {"minMaxState": 3}},
                    "InheritVelocityModule": {"enabled": true, "m_Mode": 3, "m_Curve": {"minMaxState": 1, "scalar": 0.5}},
                    "ClampVelocityModule": {"enabled": true, "dampen": 2, "drag": {"scalar": 0.5}},
                    "ExternalForcesModule": {"enabled": true, "influenceFilter": 9, "influenceMask": {"m_Bits": 6},
                        "multiplierCurve": {"scalar": 2}},
                    "NoiseModule": {"enabled": true, "quality": 7, "octaves": 3, "separateAxes": true,
                        "strengthY": {"minMaxState": 3, "scalar": 2, "minScalar": -2}, "scrollSpeed": {"scalar": 0.5},
                        "remapEnabled": true, "sizeAmount": {"scalar": 0.25}},
                    "SizeBySpeedModule": {"enabled": true, "range": [-1, 3]},
                    "RotationBySpeedModule": {"enabled": true, "separateAxes": true, "range": [0, 4]},
                    "CollisionModule": {"enabled": true, "plane1": "#Plain", "m_Bounce": {"scalar": 3}, "quality": 5},
                    "CustomDataModule": {"enabled": true, "mode0": 1, "vectorComponentCount0": 2,
                        "vector0_1": {"scalar": 4}, "mode1": 2, "color1": {"minMaxState": 0, "maxColor": [0.5, 2, 0, 1]}},
                    "ColorBySpeedModule": {"enabled": true, "range": [1, 2],
                        "gradient": {"minMaxState": 2, "minColor": [0, 0, 0, 1], "maxColor": [1, 1, 1, 1]}},
                    "TrailModule": {"enabled": true, "mode": 1, "ribbonCount": 3, "lifetime": {"scalar": 0.5},
                        "dieWithParticles": false},
                    "LightsModule": {"enabled": true, "ratio": 0.25, "maxLights": 4, "intensity": false}}}]},
            {"name": "Plain", "components": [{"class": "Transform"}, {"class": "ParticleSystem"}]}
        ]})");
        ASSERT_EQ(BakeMessage(), "");
        ASSERT_NE(Load<GameObject>("level0", 1), nullptr);
        ASSERT_NE(Load<Transform>("level0", 2), nullptr);
        ParticleSystem* fountain = Load<ParticleSystem>("level0", 3);
        ASSERT_NE(Load<GameObject>("level0", 4), nullptr);
        ASSERT_NE(Load<Transform>("level0", 5), nullptr);
        ParticleSystem* plain = Load<ParticleSystem>("level0", 6);
        ASSERT_TRUE(fountain && plain);
        // A speed of 250 is read back as 100, the upper limit. The clamp belongs to the transfer
        // of the field, so the JSON is accepted without an error and the value is corrected.
        const ParticleSystemReadOnlyState& ro = fountain->GetReadOnlyState();
        EXPECT_EQ(ro.lengthInSec, 2.0f);
        EXPECT_FALSE(ro.looping);
        EXPECT_EQ(ro.simulationSpeed, 100.0f);
        EXPECT_EQ(ro.stopAction, 1);
        EXPECT_EQ(ro.moveWithTransform, 1);
        EXPECT_EQ(ro.ringBufferMode, 2);
        EXPECT_EQ(ro.ringBufferLoopRange.y, 0.75f);
        EXPECT_EQ(ro.randomSeed, 99u);
        EXPECT_EQ(ro.startDelay.GetMode(), MinMaxCurveMode::TwoConstants);
        EXPECT_EQ(ro.startDelay.GetMinScalar(), 0.25f);
        const InitialModule& initial = fountain->GetModules().initial;
        EXPECT_EQ(initial.maxNumParticles, 64);
        EXPECT_EQ(initial.startLifetime.GetMode(), MinMaxCurveMode::Curve);
        // A curve is multiplied by its scalar. Halfway between the keys 1 and 0.5 the curve gives
        // 0.75, and with the scalar 2 the lifetime is 1.5.
        EXPECT_NEAR(initial.startLifetime.Evaluate(0.5f, 0.0f), 1.5f, 1e-4f);
        EXPECT_EQ(initial.gravityModifier.GetScalar(), 0.5f);
        const ParticleSystemEmissionData& emission = fountain->GetModules().emission.GetData();
        EXPECT_EQ(emission.rateOverTime.GetScalar(), 12.0f);
        // Compared with ASSERT, because the lines below index the bursts and must not go past the
        // count. The second burst draws its count from between two constants, 2 and 4.
        ASSERT_EQ(emission.m_BurstCount, 2);
        EXPECT_EQ(emission.m_Bursts[0].cycleCount, 2);
        EXPECT_EQ(emission.m_Bursts[0].countCurve.GetScalar(), 9.0f);
        EXPECT_EQ(emission.m_Bursts[1].probability, 0.5f);
        EXPECT_EQ(emission.m_Bursts[1].countCurve.GetMinScalar(), 2.0f);
        const ParticleModuleSet& modules = fountain->GetModules();
        EXPECT_TRUE(modules.size.enabled && modules.size.separateAxes);
        EXPECT_EQ(modules.size.y.GetScalar(), 3.0f);
        // The scene names only the y curve of this module and the flags, so the main curve keeps
        // the mode it has by default.
        EXPECT_EQ(modules.size.curve.GetMode(), MinMaxCurveMode::Curve);
        EXPECT_EQ(modules.rotation.curve.GetMinScalar(), -1.0f);
        ASSERT_EQ(modules.color.gradient.GetMode(), MinMaxGradientMode::OneGradient);
        EXPECT_EQ(modules.color.gradient.GetMaxGradient()->m_Mode, 1);
        // At time 1 the gradient has reached its second key, which is blue. The packed number has
        // alpha in its highest byte and red in its lowest, so opaque blue reads 0xFFFF0000.
        EXPECT_EQ(modules.color.gradient.Evaluate(1.0f, 0.0f).AsUInt32(), 0xFFFF0000u);
        // The lower end of the range was -1 and is raised to 0, while the upper end of 3 stays.
        // The dampen of 2 further down is lowered to 1 in the same way.
        EXPECT_EQ(modules.sizeBySpeed.range, Vector2f(0.0f, 3.0f));
        EXPECT_EQ(modules.velocity.orbitalZ.GetScalar(), 2.0f);
        EXPECT_TRUE(modules.velocity.UsesSpeedModifier());
        EXPECT_TRUE(modules.force.randomizePerFrame);
        EXPECT_EQ(modules.force.x.GetMinScalar(), -1.0f);
        EXPECT_EQ(modules.clampVelocity.dampen, 1.0f);
        EXPECT_EQ(modules.inheritVelocity.mode, InheritVelocityMode::CurrentVelocity);
        EXPECT_EQ(modules.customData.mode[1], CustomDataMode::Color);
        // Loads the Transform with local ID 5 a second time. The object is already in the list, so
        // it is not added again.
        EXPECT_EQ(modules.collision.planes[1].GetInstanceID(), Load<Transform>("level0", 5)->GetInstanceID());
        // Asked for 3 and limited to 2. The collision quality of 5, the noise quality of 7 and the
        // influence filter of 9 are all brought down to 2 as well.
        EXPECT_EQ(modules.collision.bounce.GetScalar(), 2.0f);
        EXPECT_EQ(modules.collision.quality, 2);
        EXPECT_EQ(modules.customData.vectorComponentCount[0], 2);
        EXPECT_EQ(modules.customData.vectors[0][1].GetScalar(), 4.0f);
        // A colour in the custom data may go above 1: the green of 2 is kept, unlike the limited
        // values around it.
        EXPECT_EQ(modules.customData.colors[1].maxColor.g, 2.0f);
        EXPECT_EQ(modules.inheritVelocity.curve.GetMode(), MinMaxCurveMode::Curve);
        EXPECT_EQ(modules.clampVelocity.drag.GetScalar(), 0.5f);
        EXPECT_TRUE(modules.rotationBySpeed.separateAxes);
        EXPECT_EQ(modules.colorBySpeed.gradient.GetMode(), MinMaxGradientMode::TwoColors);
        EXPECT_EQ(modules.colorBySpeed.range, Vector2f(1.0f, 2.0f));
        EXPECT_TRUE(modules.noise.enabled && modules.noise.separateAxes && modules.noise.remapEnabled);
        EXPECT_EQ(modules.noise.quality, 2);
        EXPECT_TRUE(modules.externalForces.enabled);
        EXPECT_EQ(modules.externalForces.influenceFilter, 2);
        EXPECT_EQ(modules.externalForces.influenceMask, 6u);
        EXPECT_EQ(modules.externalForces.multiplierCurve.GetScalar(), 2.0f);
        EXPECT_EQ(modules.noise.octaves, 3);
        EXPECT_EQ(modules.noise.strengthY.GetMinScalar(), -2.0f);
        EXPECT_EQ(modules.noise.sizeAmount.GetScalar(), 0.25f);
        EXPECT_EQ(modules.noise.remap.GetMode(), MinMaxCurveMode::Curve);
        const TrailModule& trail = fountain->GetModules().trail;
        EXPECT_TRUE(trail.enabled);
        EXPECT_EQ(trail.mode, TrailMode::Ribbon);
        EXPECT_EQ(trail.ribbonCount, 3);
        EXPECT_EQ(trail.lifetime.GetScalar(), 0.5f);
        EXPECT_FALSE(trail.dieWithParticles);
        // One flag of this module is set to false and its neighbour is left out: intensity reads
        // false and color keeps its default of true, so fields that are not named are untouched.
        const LightsModule& lights = fountain->GetModules().lights;
        EXPECT_TRUE(lights.enabled);
        EXPECT_EQ(lights.ratio, 0.25f);
        EXPECT_EQ(lights.maxLights, 4);
        EXPECT_FALSE(lights.intensity);
        EXPECT_TRUE(lights.color);
        // A system without fields keeps every default.
        EXPECT_FALSE(plain->GetModules().trail.enabled);
        // The values from here on are those of a new system, not of the scene. A changed default
        // in the engine shows up in these lines.
        EXPECT_EQ(plain->GetModules().lights.maxLights, 20);
        EXPECT_EQ(plain->GetReadOnlyState().lengthInSec, 5.0f);
        EXPECT_TRUE(plain->GetReadOnlyState().looping);
        EXPECT_EQ(plain->GetModules().emission.GetData().rateOverTime.GetScalar(), 10.0f);
        EXPECT_EQ(plain->GetModules().initial.maxNumParticles, 1000);
        EXPECT_FALSE(plain->GetModules().color.enabled);
        EXPECT_EQ(plain->GetModules().rotation.curve.GetScalar(), 0.7853982f);

        // Same rule as in the constraint test: without the variable set, no file is written.
        if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        {
            const std::string folder = FuzzCorpusFiles::CorpusFolder(__FILE__, "particles") + "/StoredParticleSystem/";
            // Pairs each system with the name used in its file, which gives
            // "baked-fountain-stream", "baked-plain-typetree" and so on.
            for (auto [system, name] : {std::pair{fountain, "fountain"}, std::pair{plain, "plain"}})
            {
                const std::vector<std::vector<uint8_t>> seeds = ParticleSystemFuzz::SeedsOf(*system);
                for (size_t mode = 0; mode < seeds.size(); ++mode)
                {
                    const std::string path = folder + "baked-" + name + (mode == 0 ? "-stream" : "-typetree");
                    ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seeds[mode].data(), seeds[mode].size())) << path;
                }
            }
        }
        // Runs in every test run, whether or not the files are written: each seed goes once
        // through the fuzz target, so the target is known to read what the bake produces.
        for (ParticleSystem* system : {fountain, plain})
            for (const std::vector<uint8_t>& seed : ParticleSystemFuzz::SeedsOf(*system))
                ParticleSystemFuzz::ReadStoredParticleSystem(seed.data(), seed.size());
    }

    // A force field's and a wind zone's settings come from the content JSON with their clamps;
    // the baked sources seed the stored-force-source fuzz target.
    TEST_F(BakeTest, ForceFieldsAndWindZonesKeepTheirSettings)
    {
        // Some values are out of bounds: the inner distance of 5 is beyond the outer one of 3, the
        // pull pivot is 2 and the pulse frequency is negative. They come back as 3, 1 and 0.
        WriteFile(content + "/main.json", R"({"path": "Assets/Scenes/Forces.kolvi", "gameObjects": [
            {"name": "Well", "components": [{"class": "Transform"}, {"class": "ParticleSystemForceField",
                "fields": {"shape": 2, "innerDistance": 5, "outerDistance": 3, "cylinderLength": 4, "pullPivot": 2,
                    "axisJitterX": 0.25, "pushY": {"scalar": 4}, "pullStrength": {"minMaxState": 3, "scalar": 2},
                    "swirlSpeed": {"scalar": 1}, "swirlBlend": {"scalar": 0.5}, "dragStrength": {"scalar": 0.1},
                    "dragScalesWithSize": false}}]},
            {"name": "Breeze", "components": [{"class": "Transform"}, {"class": "WindZone",
                "fields": {"mode": 1, "radius": 12, "windMain": 3, "windPulseMagnitude": 0.25,
                    "windPulseFrequency": -1}}]}
        ]})");
        ASSERT_EQ(BakeMessage(), "");
        // The two game objects have the local IDs 1 and 4, because each is followed by its
        // Transform and one component. Those components, 3 and 6, are loaded below.
        for (int localID : {1, 4})
        {
            ASSERT_NE(Load<GameObject>("level0", localID), nullptr);
            ASSERT_NE(Load<Transform>("level0", localID + 1), nullptr);
        }
        ParticleSystemForceField* well = Load<ParticleSystemForceField>("level0", 3);
        WindZone* breeze = Load<WindZone>("level0", 6);
        ASSERT_TRUE(well && breeze);
        const ForceFieldParameters& f = well->GetParameters();
        EXPECT_EQ(f.shape, ForceFieldShape::Cylinder);
        EXPECT_EQ(f.outerDistance, 3.0f);
        EXPECT_EQ(f.innerDistance, 3.0f) << "never beyond the outer distance";
        EXPECT_EQ(f.pullPivot, 1.0f);
        EXPECT_EQ(f.axisJitterX, 0.25f);
        EXPECT_EQ(f.pushY.GetScalar(), 4.0f);
        EXPECT_EQ(f.pullStrength.GetMode(), MinMaxCurveMode::TwoConstants);
        EXPECT_FALSE(f.dragScalesWithSize);
        EXPECT_EQ(breeze->GetData().mode, WindZoneData::kSpherical);
        EXPECT_EQ(breeze->GetData().radius, 12.0f);
        EXPECT_EQ(breeze->GetData().windMain, 3.0f);
        EXPECT_EQ(breeze->GetData().windPulseFrequency, 0.0f);

        // The seeds of the field come first and those of the wind zone are added after them, each
        // as stream and then type tree. The list of file names below is in this same order and is
        // indexed alongside it.
        std::vector<std::vector<uint8_t>> seeds = ParticleForceSourceFuzz::SeedsOf(*well, 0);
        for (const std::vector<uint8_t>& seed : ParticleForceSourceFuzz::SeedsOf(*breeze, 2))
            seeds.push_back(seed);
        if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        {
            const std::string folder = FuzzCorpusFiles::CorpusFolder(__FILE__, "particles") + "/StoredForceSource/";
            // One name for each seed, so a change in how many seeds a source gives needs a change
            // here too.
            const char* names[] = {"baked-field-stream", "baked-field-typetree", "baked-wind-stream",
                                   "baked-wind-typetree"};
            for (size_t i = 0; i < seeds.size(); ++i)
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(folder + names[i], seeds[i].data(), seeds[i].size()));
        }
        // Passes the seeds through the fuzz target in memory, without needing the files above.
        for (const std::vector<uint8_t>& seed : seeds)
            ParticleForceSourceFuzz::ReadStoredForceSource(seed.data(), seed.size());
    }

    // A particle renderer's settings and stream list come from the content JSON; the baked
    // renderers seed the stored-particle-renderer fuzz target.
    TEST_F(BakeTest, ParticleSystemRenderersKeepTheirSettings)
    {
        // Each of the two game objects has four entries, itself, a Transform, a particle system
        // and the renderer, so Sparks has the IDs 1 to 4 and Plain 5 to 8. The renderer is a
        // component of its own beside the system it draws.
        WriteFile(content + "/main.json", R"({"path": "Assets/Scenes/Particles.kolvi", "gameObjects": [
            {"name": "Sparks", "components": [{"class": "Transform"}, {"class": "ParticleSystem"},
                {"class": "ParticleSystemRenderer", "fields": {"m_RenderMode": 1, "m_SortMode": 2,
                    "m_LengthScale": 3, "m_VelocityScale": 0.5, "m_RenderAlignment": 4, "m_Pivot": [0, 0.5, 0],
                    "m_Flip": [0.5, 0, 0], "m_UseCustomVertexStreams": true, "m_AllowRoll": false,
                    "m_VertexStreams": [0, 2, 3, 4, 10, 13, 21, 23, 45]}}]},
            {"name": "Plain", "components": [{"class": "Transform"}, {"class": "ParticleSystem"},
                {"class": "ParticleSystemRenderer"}]}
        ]})");
        ASSERT_EQ(BakeMessage(), "");
        // Every object of the scene, so that the fixture unloads them all (a renderer's load
        // reaches its game object and transform).
        for (int localID : {1, 5})
        {
            ASSERT_NE(Load<GameObject>("level0", localID), nullptr);
            ASSERT_NE(Load<Transform>("level0", localID + 1), nullptr);
            ASSERT_NE(Load<ParticleSystem>("level0", localID + 2), nullptr);
        }
        ParticleSystemRenderer* sparks = Load<ParticleSystemRenderer>("level0", 4);
        ParticleSystemRenderer* plain = Load<ParticleSystemRenderer>("level0", 8);
        ASSERT_TRUE(sparks && plain);
        // The stored numbers come back as named values: render mode 1 is Stretch, sort mode 2 puts
        // the oldest in front, and alignment 4 follows the velocity.
        const ParticleSystemRendererSettings& s = sparks->GetSettings();
        EXPECT_EQ(s.renderMode, ParticleRenderMode::Stretch);
        EXPECT_EQ(s.sortMode, ParticleSortMode::OldestInFront);
        EXPECT_EQ(s.lengthScale, 3.0f);
        EXPECT_EQ(s.velocityScale, 0.5f);
        EXPECT_EQ(s.renderAlignment, ParticleRenderAlignment::Velocity);
        EXPECT_EQ(s.pivot, Vector3f(0, 0.5f, 0));
        EXPECT_EQ(s.flip, Vector3f(0.5f, 0, 0));
        EXPECT_TRUE(s.useCustomVertexStreams);
        EXPECT_FALSE(s.allowRoll);
        // Position, tangent, colour, then UV0, centre, size xy, age, one random and the mesh
        // slot in the record.
        EXPECT_EQ(sparks->UpdateVertexLayout().vertexStride, 12 + 16 + 4 + 8 + 12 + 8 + 4 + 4 + 4);
        // The stride checked above adds up to 72 bytes. A renderer without fields is a billboard
        // and uses no custom streams, so it gets the default stride.
        EXPECT_EQ(plain->GetSettings().renderMode, ParticleRenderMode::Billboard);
        EXPECT_EQ(plain->UpdateVertexLayout().vertexStride, kDefaultParticleVertexStride);

        // Seeds are saved under the same condition as in the tests before, here in a folder of the
        // renderers' own.
        if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        {
            const std::string folder =
                FuzzCorpusFiles::CorpusFolder(__FILE__, "particles") + "/StoredParticleSystemRenderer/";
            for (auto [renderer, name] : {std::pair{sparks, "sparks"}, std::pair{plain, "plain"}})
            {
                const std::vector<std::vector<uint8_t>> seeds = ParticleRendererFuzz::SeedsOf(*renderer);
                for (size_t mode = 0; mode < seeds.size(); ++mode)
                {
                    const std::string path = folder + "baked-" + name + (mode == 0 ? "-stream" : "-typetree");
                    ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seeds[mode].data(), seeds[mode].size())) << path;
                }
            }
        }
        // The last check needs no EXPECT: every seed of both renderers has to pass through the
        // fuzz target and return.
        for (ParticleSystemRenderer* renderer : {sparks, plain})
            for (const std::vector<uint8_t>& seed : ParticleRendererFuzz::SeedsOf(*renderer))
                ParticleRendererFuzz::ReadStoredParticleRenderer(seed.data(), seed.size());
    }
} // namespace baketests
