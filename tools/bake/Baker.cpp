/*
 * Turns a folder of JSON descriptions into the serialized data files of a player app. BakeBundle
 * builds one Bake and calls Run, which creates the asset, scene and manager objects in memory,
 * fills their fields and then writes the files. Producing an object gives it a file and a local ID
 * at once, while its JSON waits in a queue until assets, scenes and managers exist, so a reference
 * may point forwards. Animation clips and controllers are built after that field pass because they
 * read values it sets. A mistake in the content throws BakeError with the file and JSON path, and
 * the output grows in a ".partial" folder that replaces the old app at the very end.
 */
#include "tools/bake/Baker.h"

#include "AnimatorControllerBake.h"
#include "AudioMixerBake.h"
#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/VideoModule.h"
#include "platform/media/MovieReader.h"
#include "platform/media/WebmModule.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/KolviConnect/KolviConnectSettings.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/UI/UIModule.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/HashFile.h"
#include "tools/bake/BakeError.h"
#include "tools/bake/BakeJson.h"
#include "tools/bake/FieldEncoder.h"
#include "tools/bake/FontFaceBake.h"
#include "tools/bake/IconBake.h"
#include "tools/shaderpack/BuiltinFont.h"
#include "tools/shaderpack/ShaderPacker.h"

#include "platform/audiokit/ClipContainer.h"
#include "platform/gi/EnlightenKit.h"
#include "platform/audiokit/Decoder.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

void RegisterTransformModule();

namespace
{
    namespace fs = std::filesystem;
    // The file that holds every baked clip's sound and the streamed assets' data, beside the
    // shared assets.
    constexpr const char kResourceName[] = "sharedassets0.resource";
    // Where the movies the build generates lie (SetBakeMediaFolder); empty: nowhere.
    std::string g_MediaFolder;
    using Value = rapidjson::Value;

    // Internal references written by the bake itself: this prefix, then an instance ID.
    const char kInstancePrefix = '\x01';

    // A file being assembled. Its index in m_Files is the file number that Placement, Produce and
    // the external lookup use, so entries are appended and must not be reordered or removed. The
    // object pointers are borrowed: Bake::m_Produced decides when the objects are freed.
    struct OutputFile
    {
        std::string name;
        std::vector<Object*> objects; // in local ID order, from 1
    };

    // Where an object will be stored: an index into m_Files and the local ID inside that file. It
    // is known as soon as the object is placed, so a file can refer to an object whose own file
    // has not been written yet. For example {2, 5} is local ID 5 in "sharedassets0.assets".
    struct Placement
    {
        int file;
        int64_t localID;
    };

    // The game objects of one scene by their full path, such as "Canvas/Panel/Button", which is
    // what a "#Canvas/Panel/Button" reference looks up. Queued fields keep a pointer to their
    // scene, so a scene lives behind a unique_ptr and keeps its address when m_Scenes grows.
    struct Scene
    {
        std::string file;
        std::map<std::string, GameObject*> byPath;
    };

    // One object's fields to set: the merged JSON and where it came from.
    struct PendingFields
    {
        // The object whose fields are set. The file and path beside the JSON serve error messages.
        // The scene is null for assets and managers, which is how Resolve knows to reject "#"
        // references there.
        Object* object;
        Value fields;
        std::string file;
        std::string path;
        const Scene* scene;
    };

    // While fields are being set, a reference is serialized as file 0 with the instance ID in
    // place of the local ID. Instance 1234 becomes {0, 1234}, and IdentityToInstance reads 1234
    // back, so an object can be written to bytes and read again in memory with its references
    // unchanged. These IDs mean nothing in a stored file, where PlacedToPersistent is used
    // instead.
    SerializedPPtrID IdentityToPersistent(int32_t instanceID)
    {
        return SerializedPPtrID{0, instanceID};
    }
    int32_t IdentityToInstance(const SerializedPPtrID& id)
    {
        return int32_t(id.pathID);
    }

    // Persistent-ID converters for one scope, cleared however the scope is left (a bad field
    // or reference throws BakeError through it).
    class ScopedIDConverters
    {
      public:
        ScopedIDConverters(PersistentToInstanceIDFunc toInstance, InstanceToPersistentIDFunc toPersistent)
        {
            SetPersistentIDConverters(toInstance, toPersistent);
        }
        // The destructor installs null converters and does not bring back an earlier pair, so two
        // of these scopes must not be nested: the end of the inner one would leave the outer one
        // without converters.
        ~ScopedIDConverters() { SetPersistentIDConverters(nullptr, nullptr); }
        ScopedIDConverters(const ScopedIDConverters&) = delete;
        ScopedIDConverters& operator=(const ScopedIDConverters&) = delete;
    };

    // What the converter needs while one file is written: where every object went, the
    // file being written and the externals it has gained. The converter is a plain
    // function, so the file being written is published here for the duration of the write.
    struct FileWrite
    {
        const std::unordered_map<int32_t, Placement>& placements;
        const std::vector<OutputFile>& files;
        SerializedFileWriter& writer;
        int writingFile;
        std::map<int, int> externalIndex; // output file -> external index (from 1)
        std::string error;                // the first reference to an object in no file
    };
    // Set by ScopedFileWrite while WriteFile runs and null otherwise. PlacedToPersistent
    // dereferences it without a test, so that converter may be installed only together with this
    // pointer.
    FileWrite* g_FileWrite = nullptr;

    // Instance ID -> (external file, local ID) of the object in the file being written.
    SerializedPPtrID PlacedToPersistent(int32_t instanceID)
    {
        FileWrite& w = *g_FileWrite;
        auto it = w.placements.find(instanceID);
        if (it == w.placements.end())
        {
            Object* object = FindObjectByInstanceID(instanceID);
            // The converter records the problem and returns an empty ID instead of throwing from
            // inside the writer. WriteFile looks at the text once the objects are written and
            // throws then. The first problem is kept and later ones are dropped, so the message
            // names the earliest reference met.
            if (w.error.empty())
                w.error = std::string("a reference to an object that is in no file (") +
                          (object != nullptr ? object->GetType()->GetName() : "missing object") + ")";
            return SerializedPPtrID{};
        }
        const Placement& p = it->second;
        // File index 0 in a stored reference stands for the file that holds the reference, so
        // objects of the same file need no external record.
        if (p.file == w.writingFile)
            return SerializedPPtrID{0, p.localID};
        auto ext = w.externalIndex.find(p.file);
        if (ext == w.externalIndex.end())
        {
            // A file is added to the externals the first time something refers to it, and the map
            // remembers its number for later references.
            ExternalFileRecord record;
            record.pathName = w.files[size_t(p.file)].name.c_str();
            w.writer.AddExternal(record);
            // The number must match the order of the AddExternal calls, counted from 1. If a level
            // refers first to file 2 and then to file 0, these get the external indexes 1 and 2,
            // and a later reference to file 2 finds 1 again.
            ext = w.externalIndex.emplace(p.file, int(w.externalIndex.size()) + 1).first;
        }
        return SerializedPPtrID{ext->second, p.localID};
    }

    // Publishes one file write to the converter and installs it, for one scope.
    class ScopedFileWrite
    {
      public:
        // The read direction is null because nothing is read back while a file is written. The
        // converters go in before the body publishes the write and come out after the destructor
        // has cleared it, but no object is serialized in those gaps, so the converter does not
        // meet a null g_FileWrite.
        explicit ScopedFileWrite(FileWrite& write) : m_Converters(nullptr, &PlacedToPersistent)
        {
            g_FileWrite = &write;
        }
        ~ScopedFileWrite() { g_FileWrite = nullptr; }
        ScopedFileWrite(const ScopedFileWrite&) = delete;
        ScopedFileWrite& operator=(const ScopedFileWrite&) = delete;

      private:
        ScopedIDConverters m_Converters;
    };

    // Gives the tool the class set a player would have. The order matters at both ends: the shader
    // name registries come first, since materials depend on them, and the type initialisation
    // comes last, since it has to see the classes registered above it. A module whose objects a
    // bundle may hold must be registered here, or ConcreteClass reports its classes as unknown.
    void RegisterBakeClasses()
    {
        // Materials key their saved properties by property name: without the name registry
        // every name would be written as the uninitialised one.
        InitializeShaderRegistries();
        RegisterPlayerDataClasses();
        // Scenes hold canvases, canvas renderers and canvas groups of the UI module, and audio
        // sources, listeners and clips of the audio module (whose manager every bundle gets);
        // bundles hold fonts of the text rendering module.
        UIModule::RegisterClasses();
        AudioModule::RegisterClasses();
        AnimationModule::RegisterClasses();
        VideoModule::RegisterClasses();
        ParticleSystemModuleRegistration::RegisterClasses();
        // Rigid bodies and box and mesh colliders; every bundle gets the physics settings.
        PhysicsModule::RegisterClasses();
        // 2D rigid bodies, polygon and edge colliders and their materials; every bundle gets
        // the 2D physics settings.
        Physics2DModule::RegisterClasses();
        // Every bundle carries the cloud services' settings (empty URLs: nothing starts).
        KolviConnectModule::RegisterClasses();
        // Clips build their curves' bindings at bake time: the owners' custom bindings (rect
        // transforms, renderers, scripts) must be registered, as the player registers them.
        AnimationModule::Initialize();
        TextRenderingModule::RegisterClasses();
        RegisterMonoScriptClass();
        RegisterScriptingClasses();
        GetManagerContext().InitializeClasses();
        // The classes registered since the runtime's own start get their class set-up as the
        // player gives it: renamed stored fields, and the custom bindings some classes bring
        // (particle systems') for the clips built here.
        TypeManager::InitializeAllTypes();
    }

    // Cuts the class name out of a field's reference type. For "PPtr<Texture2D>", 15 characters
    // long, it takes 9 characters from position 5 and gives "Texture2D". For "PPtr<$Foo>" it gives
    // "Foo" when the engine has a type of that name and "MonoBehaviour" when it does not. The
    // argument must have the "PPtr<...>" form, because the lengths are computed from it without a
    // check.
    std::string ClassOfPPtr(const std::string& pptrType)
    {
        // "PPtr<Name>" or "PPtr<$Name>" (script-typed references keep the base class).
        std::string name = pptrType.substr(5, pptrType.size() - 6);
        // A script-typed reference names the field's class: an engine class stands for
        // itself, a script class for the behaviour that hosts it.
        if (!name.empty() && name[0] == '$')
            name = Kolvi::Type::FindTypeByName(name.c_str() + 1) ? name.substr(1) : std::string("MonoBehaviour");
        return name;
    }

    // Holds everything one bake needs, for a single Run. JSON values built here live in the
    // allocator of m_Scratch, and produced objects are freed by the destructor, so nothing handed
    // out by this class may outlive it. It cannot be copied, since it owns those objects.
    class Bake
    {
      public:
        Bake(const std::string& folder, const BakeScriptChecks& checks, const std::vector<std::string>& shaderFolders)
            : m_Folder(folder), m_Checks(checks), m_ShaderFolders(shaderFolders)
        {
        }
        Bake(const Bake&) = delete;
        Bake& operator=(const Bake&) = delete;
        // Frees what the bake produced, newest first (components before their game object).
        ~Bake()
        {
            // The converters are cleared before any object is destroyed. The script domain is
            // closed after the objects, because behaviours made in it are among them, and the file
            // system goes last, and only if Run created it.
            SetPersistentIDConverters(nullptr, nullptr);
            for (auto it = m_Produced.rbegin(); it != m_Produced.rend(); ++it)
                Object::DestroyAndFree(*it);
            if (m_ScriptDomain != nullptr && m_Checks.closeScriptDomain != nullptr)
                m_Checks.closeScriptDomain();
            if (m_OwnsFileSystem)
                DestroyFileSystem();
        }

        // The phases depend on each other. Assets come before scenes, whose light probe lookup
        // needs them. Icons come after scenes, whose controls give the icons their sizes. Built-in
        // shaders come before font materials and managers, which refer to them. Managers come last
        // because they list the scene paths, scripts, shaders and resource paths gathered by then.
        // No output is touched until this in-memory work has succeeded.
        void Run(const std::string& outputApp)
        {
            RegisterBakeClasses();
            // An existing file system is borrowed. One created here is marked as owned, so the
            // destructor removes just that one.
            if (GetFileSystem() == nullptr)
            {
                CreateFileSystem();
                m_OwnsFileSystem = true;
            }
            m_BundleFile = (fs::path(m_Folder) / "bundle.json").string();
            LoadJsonFile(m_BundleFile, m_Bundle);
            if (!m_Bundle.IsObject())
                throw BakeError(m_BundleFile + ": /: expected an object");
            // The complete set of top-level keys. A misspelt one stops the bake instead of being
            // ignored.
            CheckKeys(m_Bundle, m_BundleFile, "",
                      {"info", "bootConfig", "managers", "scenes", "assets", "scriptAssembly", "include", "raw",
                       "plugins", "subsystems"});

            // These three pushes give the files the indexes 0, 1 and 2, which kGlobalManagers,
            // kGlobalManagerAssets and kSharedAssets stand for. The levels and the built-in
            // resource file are appended behind them, so a new fixed file must be added here and
            // in that enum together.
            m_Files.push_back({"globalgamemanagers", {}});
            m_Files.push_back({"globalgamemanagers.assets", {}});
            m_Files.push_back({"sharedassets0.assets", {}});
            // The domain has to be open before the first script record or behaviour is made, since
            // those are bound to their managed class at creation when a domain is there.
            OpenScriptDomain();
            MakeAssets();
            MakeScenes();
            MakeIconSprites();
            MakeBuiltinShaders();
            MakeFontMaterials();
            MakeManagers();
            // The manager written to the file took the script manager's slot; the domain's
            // manager keeps serving class look-ups while the fields are set.
            if (m_ScriptDomain != nullptr)
                SetManagerInContext(kMonoManager, m_ScriptDomain);
            // The loop holds references into m_Pending, so SetFields and what it calls must not
            // append to that list. The entries also stay in place after use, because FindComponent
            // searches the whole list to find a game object's components.
            for (PendingFields& pending : m_Pending)
                SetFields(pending);
            // After the fields: the build reads the sample rate and anything else they set.
            for (const ClipWanting& wanting : m_ClipsWanting)
                MakeAnimationClip(*wanting.clip, *wanting.asset, wanting.path);
            // After the clips: a state's loop flag is its clip's.
            for (const ControllerWanting& wanting : m_ControllersWanting)
                MakeAnimatorController(*wanting.controller, *wanting.asset, wanting.path);

            // The app is put together beside its final place. If something fails before the swap
            // below, the previous app is still there, and the leftover folder is removed by the
            // next bake.
            std::string partial = outputApp + ".partial";
            std::error_code ec;
            fs::remove_all(partial, ec);
            fs::create_directories(fs::path(partial) / "Data", ec);
            if (ec)
                throw BakeError(partial + ": cannot create: " + ec.message());
            WriteInfo(partial);
            WriteBootConfig(partial);
            for (size_t i = 0; i < m_Files.size(); ++i)
                if (int(i) != m_BuiltinFile)
                    WriteFile(int(i), (fs::path(partial) / "Data" / m_Files[i].name).string());
            // The keys of the GI files are paths with folders in them, relative to Data, so the
            // parent folders are made for each file before it is written.
            for (const auto& gi : m_GIFiles)
            {
                const fs::path target = fs::path(partial) / "Data" / gi.first;
                fs::create_directories(target.parent_path(), ec);
                WriteText(target.string(), std::string(gi.second.begin(), gi.second.end()));
            }
            // With no sound, movie or streamed asset there are no bytes and the resource file is
            // not created.
            if (!m_Resource.empty())
                WriteText((fs::path(partial) / "Data" / kResourceName).string(),
                          std::string(m_Resource.begin(), m_Resource.end()));
            CopyRawFiles(partial, "raw", "Raw");
            CopyRawFiles(partial, "plugins", "Plugins");
            CopySubsystemFolders(partial);
            // The old app is removed only now, when the new one is complete. The result of the
            // removal is not looked at by itself: what is left of the old folder would make the
            // rename fail, and the rename's error is the one reported.
            fs::remove_all(outputApp, ec);
            fs::rename(partial, outputApp, ec);
            if (ec)
                throw BakeError(outputApp + ": cannot replace: " + ec.message());
        }

      private:
        // Throws the bake's one message form, "file: /json/path: reason". An empty path means the
        // document's root and is shown as "/". As it never returns, the code after a failed check
        // can rely on what was checked.
        [[noreturn]] static void Fail(const std::string& file, const std::string& path, const std::string& reason)
        {
            throw BakeError(file + ": " + (path.empty() ? std::string("/") : path) + ": " + reason);
        }

        // Rejects a member whose name is not in the list and names the accepted keys in the
        // message. The value must already be known to be an object, since its members are walked
        // without a test.
        static void CheckKeys(const Value& object, const std::string& file, const std::string& path,
                              std::initializer_list<const char*> keys)
        {
            for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m)
            {
                bool known = false;
                std::string list;
                for (const char* k : keys)
                {
                    known = known || strcmp(k, m->name.GetString()) == 0;
                    list += list.empty() ? "" : ", ";
                    list += k;
                }
                if (!known)
                    Fail(file, JsonPathMember(path, m->name.GetString()), "unknown key (keys: " + list + ")");
            }
        }

        // Finds a member by name. A key that is absent gives nullptr, while a key holding JSON
        // null gives a pointer to a null value, so callers still test the type of what they get.
        static const Value* Member(const Value& object, const char* name)
        {
            auto m = object.FindMember(name);
            return m == object.MemberEnd() ? nullptr : &m->value;
        }

        static std::string RequireString(const Value& object, const char* name, const std::string& file,
                                         const std::string& path)
        {
            const Value* v = Member(object, name);
            if (v == nullptr || !v->IsString() || v->GetStringLength() == 0)
                Fail(file, JsonPathMember(path, name), "expected a non-empty string");
            return v->GetString();
        }

        // Accepts only classes the bake can create: registered, with a factory and not abstract.
        // The three cases share one message because the content's author has the same remedy for
        // them, another class name.
        const Kolvi::Type* ConcreteClass(const std::string& name, const std::string& file, const std::string& path)
        {
            const Kolvi::Type* type = Kolvi::Type::FindTypeByName(name.c_str());
            if (type == nullptr || type->GetFactory() == nullptr || type->IsAbstract())
                Fail(file, path, "unknown class '" + name + "'");
            return type;
        }

        // Creates an object, puts it into its default state and gives it the next local ID of the
        // file. The defaults matter later: SetFields starts from the object's state and changes
        // only the fields the content names.
        Object* Produce(const Kolvi::Type* type, int file)
        {
            Object* object = Object::Produce(type);
            object->Reset();
            Place(object, file);
            return object;
        }

        // Registers an object with the bake, which frees it at the end, and records where it will
        // be stored. With local ID 0 the next number is taken, so the third object placed in a
        // file gets 3. That rule supposes that the file's other objects were numbered the same
        // way. Managers and built-in shaders pass their own IDs, and their files take no automatic
        // ones.
        void Place(Object* object, int file, int64_t localID = 0)
        {
            m_Produced.push_back(object);
            OutputFile& out = m_Files[size_t(file)];
            if (localID == 0)
                localID = int64_t(out.objects.size()) + 1;
            out.objects.push_back(object);
            m_Placements[object->GetInstanceID()] = Placement{file, localID};
        }

        // Copies the content's fields into the bake's own allocator, so that more members can be
        // added without changing the source document or mixing allocators. Absent fields give an
        // empty object. A name in the reserved list fails with the given reason, because the bake
        // adds that member itself and two members of one name would result.
        Value CopyFields(const Value* fields, const std::string& file, const std::string& path,
                         std::initializer_list<const char*> reserved, const char* reservedReason)
        {
            Value merged(rapidjson::kObjectType);
            if (fields == nullptr)
                return merged;
            if (!fields->IsObject())
                Fail(file, path, "expected an object");
            for (auto m = fields->MemberBegin(); m != fields->MemberEnd(); ++m)
            {
                for (const char* r : reserved)
                    if (strcmp(r, m->name.GetString()) == 0)
                        Fail(file, JsonPathMember(path, r), reservedReason);
                merged.AddMember(Value(m->name, m_Alloc), Value(m->value, m_Alloc), m_Alloc);
            }
            return merged;
        }

        // Makes a reference to an object that may have no name in the content: the prefix
        // character followed by the instance ID in decimal. Resolve recognises the prefix and
        // looks the object up directly, so these references need neither a scene nor an asset
        // name.
        Value Ref(Object* object) const
        {
            std::string text(1, kInstancePrefix);
            text += std::to_string(object->GetInstanceID());
            return Value(text.c_str(), rapidjson::SizeType(text.size()), m_Alloc);
        }

        // Appends without looking for an existing member of that name, as rapidjson's AddMember
        // does. Callers therefore test HasMember first, or reserve the name in CopyFields,
        // wherever the content could have given the field too.
        void AddField(Value& fields, const char* name, Value value)
        {
            fields.AddMember(Value(name, m_Alloc), value, m_Alloc);
        }

        // --- Script domain ---

        void OpenScriptDomain()
        {
            const Value* assembly = Member(m_Bundle, "scriptAssembly");
            // Without a script assembly or without the callback the bake goes on with no domain.
            // Script components are then still stored, but they are not bound to a managed class
            // while their fields are set.
            if (assembly == nullptr || !assembly->IsString() || m_Checks.openScriptDomain == nullptr)
                return;
            // The engine modules and packages the bundle's domain loads (its script manager's
            // other assemblies): a field may refer to one of their classes (a font), and
            // scenes may use their behaviours (the UI library's widgets).
            std::vector<std::string> modules;
            // The script assembly itself is passed separately, and the core module and the engine
            // assembly are left out of the list of further modules.
            for (const std::string& name : ScriptAssemblies())
                if (name != assembly->GetString() && name != "KolviEngine.CoreModule.dll" && name != kEngineAssembly)
                    modules.push_back(name);
            // The domain's script manager is remembered now because MakeManagers creates another
            // manager of the same class, which takes its place in the manager context. Run puts
            // this one back before fields are set.
            if (m_Checks.openScriptDomain(assembly->GetString(), modules))
                m_ScriptDomain = GetManagerFromContext(kMonoManager);
        }

        // Where script classes are looked up: the script assembly, then the other
        // assemblies the bundle's script manager lists (the engine's packages, such as the
        // UI library), in their order.
        std::vector<std::string> ScriptAssemblies() const
        {
            std::vector<std::string> names;
            const Value* assembly = Member(m_Bundle, "scriptAssembly");
            if (assembly != nullptr && assembly->IsString() && assembly->GetStringLength() != 0)
                names.push_back(assembly->GetString());
            const Value* managers = Member(m_Bundle, "managers");
            const Value* mono = managers != nullptr ? Member(*managers, "MonoManager") : nullptr;
            const Value* listed = mono != nullptr ? Member(*mono, "m_AssemblyNames") : nullptr;
            if (listed != nullptr && listed->IsArray())
                for (rapidjson::SizeType i = 0; i < listed->Size(); ++i)
                    if ((*listed)[i].IsString() &&
                        std::find(names.begin(), names.end(), (*listed)[i].GetString()) == names.end())
                        names.push_back((*listed)[i].GetString());
            return names;
        }

        // --- Assets ---

        void MakeAssets()
        {
            if (const Value* assets = Member(m_Bundle, "assets"))
                MakeAssets(*assets, "/assets");
            const Value* include = Member(m_Bundle, "include");
            if (include == nullptr)
                return;
            // An included file may hold nothing but assets, so includes do not nest.
            if (!include->IsArray())
                Fail(m_BundleFile, "/include", "expected an array of description files");
            // An included description's mistakes name its own file; its assets join the
            // bundle's as if listed there (one name space, the bundle folder for files).
            const std::string bundleFile = m_BundleFile;
            for (rapidjson::SizeType i = 0; i < include->Size(); ++i)
            {
                const Value& entry = (*include)[i];
                if (!entry.IsString() || entry.GetStringLength() == 0)
                    Fail(bundleFile, JsonPathIndex("/include", i), "expected a file name");
                auto doc = std::make_unique<rapidjson::Document>();
                // m_BundleFile is swapped for the included file while its assets are made, so the
                // messages and the queued fields name the right description. It is put back after
                // the loop.
                m_BundleFile = (fs::path(m_Folder) / entry.GetString()).lexically_normal().string();
                LoadJsonFile(m_BundleFile, *doc);
                if (!doc->IsObject())
                    Fail(m_BundleFile, "", "expected an object");
                CheckKeys(*doc, m_BundleFile, "", {"assets"});
                if (const Value* assets = Member(*doc, "assets"))
                    MakeAssets(*assets, "/assets");
                // The document must be kept. Icons, clips and controllers store pointers to their
                // JSON inside it and read them in later phases. It lives on the heap, so moving
                // the unique_ptr does not change those addresses.
                m_IncludeDocs.push_back(std::move(doc));
            }
            m_BundleFile = bundleFile;
        }

        // Creates one object for each entry and queues its fields. The entry's class and a few
        // marker keys choose its form, and the form decides which keys are allowed and which later
        // phase finishes the object.
        void MakeAssets(const Value& assets, const char* where)
        {
            if (!assets.IsArray())
                Fail(m_BundleFile, where, "expected an array");
            for (rapidjson::SizeType i = 0; i < assets.Size(); ++i)
            {
                const Value& a = assets[i];
                std::string path = JsonPathIndex(where, i);
                if (!a.IsObject())
                    Fail(m_BundleFile, path, "expected an object");
                std::string name = RequireString(a, "name", m_BundleFile, path);
                // Names are unique across the bundle and its includes because "@Name" carries no
                // file or class to tell two apart.
                if (m_Assets.count(name))
                    Fail(m_BundleFile, JsonPathMember(path, "name"), "a second asset named '" + name + "'");
                if (Member(a, "script") != nullptr)
                {
                    MakeScriptAsset(a, name, path);
                    continue;
                }
                const Kolvi::Type* type = ConcreteClass(RequireString(a, "class", m_BundleFile, path), m_BundleFile,
                                                        JsonPathMember(path, "class"));
                // A font or sprite counts as a special form only with its marker key: "family" for
                // a font made from an installed one, "icon" or "solid" for a sprite drawn into the
                // icon atlas. Without the marker it is an ordinary asset set from "fields". Clips,
                // controllers and mixers take their special keys by class alone.
                const bool fontForm = type == TypeOf<TextRendering::Font>() && Member(a, "family") != nullptr;
                const bool clipForm = type == TypeOf<AnimationClip>();
                const bool controllerForm = type == TypeOf<AnimatorController>();
                const bool mixerForm = type == TypeOf<AudioMixer>();
                const bool solidForm = type == TypeOf<Sprite>() && Member(a, "solid") != nullptr;
                const bool iconForm = type == TypeOf<Sprite>() && (Member(a, "icon") != nullptr || solidForm);
                // The solid form has to be tested before the icon form, because iconForm is true
                // for it as well. A solid sprite accepts neither a glyph colour nor a plate or
                // scale.
                if (solidForm)
                    CheckKeys(a, m_BundleFile, path, {"name", "class", "solid", "size", "resource"});
                else if (iconForm)
                    CheckKeys(a, m_BundleFile, path,
                              {"name", "class", "icon", "size", "colour", "plate", "scale", "resource"});
                else if (fontForm)
                    CheckKeys(a, m_BundleFile, path, {"name", "class", "family", "size", "fields", "resource"});
                else if (clipForm)
                    CheckKeys(a, m_BundleFile, path,
                              {"name", "class", "fields", "curves", "events", "loop", "loopPose", "loopPoseY", "mirror",
                               "additiveReference", "resource"});
                else if (controllerForm)
                    CheckKeys(a, m_BundleFile, path, {"name", "class", "fields", "parameters", "layers", "resource"});
                else if (mixerForm)
                    CheckKeys(a, m_BundleFile, path, {"name", "class", "fields", "mixer", "resource"});
                else
                    CheckKeys(
                        a, m_BundleFile, path,
                        {"name", "class", "fields", "sound", "video", "streamed", "resource", "text", "image blocks"});
                // Placed and named before its content is read, so the helpers below can refer to
                // the object and a later entry can find it.
                Object* object = Produce(type, kSharedAssets);
                m_Assets[name] = object;
                AddResourcePath(a, object, path);
                if (iconForm)
                {
                    object->SetName(name.c_str());
                    // An icon sprite skips the field queue. Its rectangle is known only when the
                    // whole atlas has been laid out, and MakeIconSprites then initialises the
                    // sprite directly. The description file is kept with it, as m_BundleFile may
                    // name another file by that time.
                    m_IconsWanting.push_back({static_cast<Sprite*>(object), &a, path, m_BundleFile, name});
                    continue;
                }
                // Fills the font object itself rather than its JSON. This does not get lost in the
                // field pass, which begins with the object's current state, so "fields" can still
                // override single values of the generated font.
                if (fontForm)
                    MakeDynamicFontAsset(static_cast<TextRendering::Font&>(*object), name, a, path);
                Value fields = CopyFields(Member(a, "fields"), m_BundleFile, JsonPathMember(path, "fields"), {}, "");
                // The asset's name becomes its m_Name unless the content gives one. The class is
                // asked first, since a field it does not have would be an error when the fields
                // are encoded.
                if (!fields.HasMember("m_Name") && HasField(object, "m_Name"))
                    AddField(fields, "m_Name", Value(name.c_str(), m_Alloc));
                if (const Value* sound = Member(a, "sound"))
                    AddSound(*sound, type, fields, JsonPathMember(path, "sound"));
                if (mixerForm)
                    AddMixer(static_cast<AudioMixer*>(object), name, a, fields, path);
                if (const Value* text = Member(a, "text"))
                    AddText(*text, type, fields, JsonPathMember(path, "text"));
                if (const Value* video = Member(a, "video"))
                    AddVideo(*video, type, fields, JsonPathMember(path, "video"));
                if (const Value* blocks = Member(a, "image blocks"))
                    AddImageBlocks(*blocks, type, fields, JsonPathMember(path, "image blocks"));
                if (const Value* streamed = Member(a, "streamed"))
                {
                    if (!streamed->IsBool())
                        Fail(m_BundleFile, JsonPathMember(path, "streamed"), "expected true or false");
                    // Streaming has to follow the helpers that produce bulk data: the bytes made
                    // from "image blocks" are in the fields by now and can be moved to the
                    // resource file.
                    if (streamed->GetBool())
                        MoveToResource(type, fields, JsonPathMember(path, "fields"));
                }
                // Clips and controllers are queued twice, here for their special content and below
                // for their plain fields. Run handles the plain fields first.
                if (clipForm)
                    m_ClipsWanting.push_back({static_cast<AnimationClip*>(object), &a, path});
                if (controllerForm)
                    m_ControllersWanting.push_back({static_cast<AnimatorController*>(object), &a, path});
                m_Pending.push_back({object, std::move(fields), m_BundleFile, JsonPathMember(path, "fields"), nullptr});
            }
        }

        // A scriptable object of a script class: a behaviour without a game object, its
        // script's serialized fields set from "fields". "fontFace" fills a font asset's face
        // record from a font declared before it, as the font engine reads it at that size.
        void MakeScriptAsset(const Value& a, const std::string& name, const std::string& path)
        {
            CheckKeys(a, m_BundleFile, path, {"name", "script", "fields", "resource", "fontFace"});
            const Value* script = Member(a, "script");
            if (!script->IsString())
                Fail(m_BundleFile, JsonPathMember(path, "script"), "expected a class name");
            Object* record = ScriptRecord(script->GetString(), m_BundleFile, JsonPathMember(path, "script"),
                                          "KolviEngine.ScriptableObject");
            Object* object = Produce(Kolvi::Type::FindTypeByName("MonoBehaviour"), kSharedAssets);
            // The script is attached now, not with the fields, so that the object already has the
            // class's own serialized fields when SetFields builds its type tree.
            if (m_ScriptDomain != nullptr)
                static_cast<MonoBehaviour*>(object)->SetScript(static_cast<MonoScript*>(record));
            m_BehaviourScripts[object] = record;
            m_Assets[name] = object;
            AddResourcePath(a, object, path);
            Value fields = CopyFields(Member(a, "fields"), m_BundleFile, JsonPathMember(path, "fields"),
                                      {"m_Script", "m_GameObject"}, "the bake fills this field");
            AddField(fields, "m_Script", Ref(record));
            // A default Value is JSON null, which marks the behaviour as belonging to no game
            // object. FindComponent passes over entries whose owner is not a string, so it is not
            // taken for a component.
            AddField(fields, "m_GameObject", Value());
            if (!fields.HasMember("m_Name"))
                AddField(fields, "m_Name", Value(name.c_str(), m_Alloc));
            if (const Value* face = Member(a, "fontFace"))
                AddFontFace(*face, fields, JsonPathMember(path, "fontFace"));
            m_Pending.push_back({object, std::move(fields), m_BundleFile, JsonPathMember(path, "fields"), nullptr});
        }

        // {"font": "@Name", "size": N}: the face record of that font at N pixels, stored as
        // "m_FaceInfo".
        void AddFontFace(const Value& face, Value& fields, const std::string& path)
        {
            if (!face.IsObject())
                Fail(m_BundleFile, path, "expected {\"font\": \"@Font\", \"size\": pixels}");
            CheckKeys(face, m_BundleFile, path, {"font", "size"});
            const Value* size = Member(face, "size");
            if (size == nullptr || !size->IsInt() || size->GetInt() < 1 || size->GetInt() > 500)
                Fail(m_BundleFile, JsonPathMember(path, "size"), "expected a size of 1 to 500 pixels");
            const std::string font = RequireString(face, "font", m_BundleFile, path);
            // The first character can be read because RequireString has ruled out an empty name.
            // The lookup sees only assets made so far, hence the demand that the font stands
            // before this entry.
            auto found = font[0] == '@' ? m_Assets.find(font.substr(1)) : m_Assets.end();
            if (found == m_Assets.end() || !found->second->Is<TextRendering::Font>())
                Fail(m_BundleFile, JsonPathMember(path, "font"), "expected \"@Name\" of a font declared before");
            // Checked because AddField would append a second "m_FaceInfo" beside one given in the
            // content.
            if (fields.HasMember("m_FaceInfo"))
                Fail(m_BundleFile, path, "\"m_FaceInfo\" comes from the font");
            BakedFaceInfo info;
            std::string error;
            if (!ReadBakedFaceInfo(static_cast<TextRendering::Font&>(*found->second), size->GetInt(), info, error))
                Fail(m_BundleFile, JsonPathMember(path, "font"), error);
            Value record(rapidjson::kObjectType);
            record.AddMember("familyName", Value(info.familyName.c_str(), m_Alloc), m_Alloc);
            record.AddMember("styleName", Value(info.styleName.c_str(), m_Alloc), m_Alloc);
            record.AddMember("pointSize", Value(info.pointSize), m_Alloc);
            // The metric names come from the font reader and are taken as the record's keys
            // unchanged, so a metric it adds turns up here without a change to this loop.
            for (const auto& [key, value] : info.metrics)
                record.AddMember(Value(key, m_Alloc), Value(double(value)), m_Alloc);
            AddField(fields, "m_FaceInfo", std::move(record));
        }

        // "resource": "Path/Name": the asset loads by that path at run time (the resource
        // manager keeps paths in lower case).
        void AddResourcePath(const Value& a, Object* object, const std::string& path)
        {
            const Value* resource = Member(a, "resource");
            if (resource == nullptr)
                return;
            if (!resource->IsString() || resource->GetStringLength() == 0 || resource->GetString()[0] == '/')
                Fail(m_BundleFile, JsonPathMember(path, "resource"), "expected a relative resource path");
            std::string key = resource->GetString();
            // Only the letters A to Z are changed, so "UI/Hud" becomes "ui/hud" and other
            // characters stay as they are. The duplicate test below compares the lowered keys:
            // "UI/Hud" and "ui/hud" count as the same path.
            std::transform(key.begin(), key.end(), key.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
            for (const auto& [known, other] : m_ResourcePaths)
                if (known == key)
                    Fail(m_BundleFile, JsonPathMember(path, "resource"),
                         "a second asset under the resource path '" + key + "'");
            // Kept in a list, not a map, so the container in the resource manager has the order of
            // the descriptions.
            m_ResourcePaths.emplace_back(key, object);
        }

        // "image blocks": [{"bytes": [...], "count": N}, ...]: a texture's pixels as runs of
        // one repeated block each (a solid mip of a block-compressed format is one block
        // repeated), written out in order as its "image data".
        void AddImageBlocks(const Value& blocks, const Kolvi::Type* type, Value& fields, const std::string& path)
        {
            if (!type->IsDerivedFrom(TypeOf<Texture2D>()))
                Fail(m_BundleFile, path, "only textures take image blocks");
            if (fields.HasMember("image data"))
                Fail(m_BundleFile, path, "a texture has either image blocks or \"image data\"");
            if (!blocks.IsArray() || blocks.Empty())
                Fail(m_BundleFile, path, "expected a list of {\"bytes\": [...], \"count\": N}");
            Value data(rapidjson::kArrayType);
            constexpr uint64_t kMaxBytes = 64u << 20;
            uint64_t total = 0;
            for (rapidjson::SizeType i = 0; i < blocks.Size(); ++i)
            {
                const Value& block = blocks[i];
                const std::string blockPath = JsonPathIndex(path, i);
                if (!block.IsObject())
                    Fail(m_BundleFile, blockPath, "expected {\"bytes\": [...], \"count\": N}");
                CheckKeys(block, m_BundleFile, blockPath, {"bytes", "count"});
                const Value* bytes = Member(block, "bytes");
                const Value* count = Member(block, "count");
                if (bytes == nullptr || !bytes->IsArray() || bytes->Empty())
                    Fail(m_BundleFile, JsonPathMember(blockPath, "bytes"), "expected the block's bytes");
                if (count == nullptr || !count->IsUint() || count->GetUint() == 0)
                    Fail(m_BundleFile, JsonPathMember(blockPath, "count"), "expected a count of 1 or more");
                for (rapidjson::SizeType b = 0; b < bytes->Size(); ++b)
                    if (!(*bytes)[b].IsUint() || (*bytes)[b].GetUint() > 255)
                        Fail(m_BundleFile, JsonPathIndex(JsonPathMember(blockPath, "bytes"), b), "expected a byte");
                // The size is widened to 64 bits before it is multiplied, and the limit is tested
                // before the run is expanded, so a huge count fails without filling memory first.
                // A block of 8 bytes with a count of 128 adds 1024; the sum over the runs may
                // reach 67108864.
                total += uint64_t(bytes->Size()) * count->GetUint();
                if (total > kMaxBytes)
                    Fail(m_BundleFile, blockPath, "more than 64 MB of image data");
                // Every byte becomes one JSON number. This is the same form a hand-written "image
                // data" field has, so MoveToResource and the field encoder need no special case
                // for it.
                for (unsigned n = 0; n < count->GetUint(); ++n)
                    for (rapidjson::SizeType b = 0; b < bytes->Size(); ++b)
                        data.PushBack(Value((*bytes)[b].GetUint()), m_Alloc);
            }
            AddField(fields, "image data", std::move(data));
        }

        // A streamed asset keeps its bulk data in the resource file: a texture's "image data"
        // and a mesh's vertex bytes move there and the object stores where (m_StreamData), so
        // the player uploads them from the file without reading them into the object.
        void MoveToResource(const Kolvi::Type* type, Value& fields, const std::string& path)
        {
            const bool texture = type->IsDerivedFrom(TypeOf<Texture>());
            const bool mesh = type == TypeOf<Mesh>();
            if (!texture && !mesh)
                Fail(m_BundleFile, path, "only textures and meshes are streamed");
            if (fields.HasMember("m_StreamData"))
                Fail(m_BundleFile, JsonPathMember(path, "m_StreamData"), "the bake writes it for a streamed asset");
            Value* bytes = nullptr;
            std::string bytesPath;
            if (texture)
            {
                if (const Value* readable = Member(fields, "m_IsReadable"); readable != nullptr && readable->IsTrue())
                    Fail(m_BundleFile, JsonPathMember(path, "m_IsReadable"),
                         "a streamed texture has no pixels on the CPU: it cannot be readable");
                // Must come before the pointer to the bytes is taken: adding a member may move the
                // object's member storage, and a pointer obtained earlier would then dangle.
                if (!fields.HasMember("m_IsReadable"))
                    AddField(fields, "m_IsReadable", Value(false));
                bytes = fields.HasMember("image data") ? &fields["image data"] : nullptr;
                bytesPath = JsonPathMember(path, "image data");
            }
            else
            {
                Value* vertexData = fields.HasMember("m_VertexData") ? &fields["m_VertexData"] : nullptr;
                // Taken step by step, because a mesh may give no vertex data, or give it in
                // another form. In those cases the pointer stays null and the test below reports
                // the path where the bytes were expected.
                bytes = vertexData != nullptr && vertexData->IsObject() && vertexData->HasMember("m_DataSize")
                            ? &(*vertexData)["m_DataSize"]
                            : nullptr;
                bytesPath = JsonPathMember(JsonPathMember(path, "m_VertexData"), "m_DataSize");
            }
            if (bytes == nullptr || !bytes->IsArray() || bytes->Empty())
                Fail(m_BundleFile, bytesPath, "expected the bytes to stream");
            // Read before the bytes are appended, so it is the position of the first one. With
            // 1000 bytes already stored and 256 to add, the record says offset 1000 and size 256.
            const uint64_t offset = m_Resource.size();
            for (rapidjson::SizeType i = 0; i < bytes->Size(); ++i)
            {
                const Value& b = (*bytes)[i];
                if (!b.IsUint() || b.GetUint() > 255)
                    Fail(m_BundleFile, JsonPathIndex(bytesPath, i), "expected a byte");
                m_Resource.push_back(uint8_t(b.GetUint()));
            }
            Value stream(rapidjson::kObjectType);
            stream.AddMember("offset", Value(offset), m_Alloc);
            // The size is read from the array, so the record has to be complete before the array
            // is emptied below.
            stream.AddMember("size", Value(uint64_t(bytes->Size())), m_Alloc);
            stream.AddMember("path", Value(kResourceName, m_Alloc), m_Alloc);
            // The emptied array stays as a member, so the field is explicitly written with no
            // bytes. The pointer is not used after this, which matters because the AddField that
            // follows may move the members.
            bytes->SetArray();
            AddField(fields, "m_StreamData", std::move(stream));
        }

        // An audio clip's sound: the encoded file goes into the bundle's sound resource as a
        // bank of its own, and the clip's stored shape (rate, channels, bits, length) comes
        // from the file, so the clip names exactly the bytes it plays.
        // A text asset's payload from a file of the bundle's folder (a sample project, say).
        void AddText(const Value& text, const Kolvi::Type* type, Value& fields, const std::string& path)
        {
            if (type != TypeOf<TextAsset>())
                Fail(m_BundleFile, path, "only text assets take a text file");
            if (!text.IsString() || text.GetStringLength() == 0)
                Fail(m_BundleFile, path, "expected a text file name");
            if (fields.HasMember("m_Script"))
                Fail(m_BundleFile, path, "a text asset has either a text file or an m_Script field");
            const std::string file = (fs::path(m_Folder) / text.GetString()).string();
            std::string bytes;
            FILE* f = fopen(file.c_str(), "rb");
            if (f == nullptr)
                Fail(m_BundleFile, path, std::string("cannot read ") + file + ": " + strerror(errno));
            char buffer[65536];
            size_t n;
            while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
                bytes.append(buffer, n);
            fclose(f);
            // The length is passed along, so the JSON string holds the file's bytes in full, even
            // when a zero byte is among them.
            AddField(fields, "m_Script", Value(bytes.data(), rapidjson::SizeType(bytes.size()), m_Alloc));
        }

        // "mixer": the mixer's constant, and one AudioMixerGroup asset per group and one
        // AudioMixerSnapshot asset per snapshot, named "MIXER/GROUP" and "MIXER/SNAPSHOT".
        void AddMixer(AudioMixer* mixer, const std::string& name, const Value& a, Value& fields,
                      const std::string& path)
        {
            const Value* description = Member(a, "mixer");
            if (description == nullptr)
                Fail(m_BundleFile, JsonPathMember(path, "mixer"), "an audio mixer needs its \"mixer\"");
            const BakedMixer baked = BakeAudioMixer(*description, name, m_BundleFile, JsonPathMember(path, "mixer"));
            // These fields are produced from the mixer description. Content that gives one of them
            // as well is refused, as the two values could disagree.
            for (const char* field :
                 {"m_MixerConstant", "m_MasterGroup", "m_Snapshots", "m_StartSnapshot", "m_ExposedParameterNames"})
                if (fields.HasMember(field))
                    Fail(m_BundleFile, JsonPathMember(path, "fields"),
                         std::string("\"") + field + "\" comes from the mixer");
            const auto subAsset = [&](const Kolvi::Type* type, const std::string& part) -> Object*
            {
                // Groups and snapshots share the bundle's one name space. A mixer "Main" with a
                // group "Music" gives the asset "Main/Music", which a field can name as
                // "@Main/Music". A snapshot of that mixer may not be called "Music" too.
                const std::string assetName = name + "/" + part;
                if (m_Assets.count(assetName))
                    Fail(m_BundleFile, JsonPathMember(path, "mixer"), "a second asset named '" + assetName + "'");
                Object* object = Produce(type, kSharedAssets);
                m_Assets[assetName] = object;
                return object;
            };
            Value groupRefs(rapidjson::kArrayType);
            for (const MixerConstant::Group& group : baked.constant.groups)
            {
                Object* object = subAsset(TypeOf<AudioMixerGroup>(), group.name);
                Value groupFields(rapidjson::kObjectType);
                AddField(groupFields, "m_Name", Value(group.name.c_str(), m_Alloc));
                AddField(groupFields, "m_AudioMixer", Ref(mixer));
                Value id(rapidjson::kObjectType);
                for (int w = 0; w < 4; ++w)
                {
                    // The GUID's four words are stored under the member names "data[0]" to
                    // "data[3]", the names these fields have in the type tree the encoder matches
                    // against.
                    const std::string key = "data[" + std::to_string(w) + "]";
                    id.AddMember(Value(key.c_str(), m_Alloc), Value(group.guid.words[w]), m_Alloc);
                }
                AddField(groupFields, "m_GroupID", std::move(id));
                groupRefs.PushBack(Ref(object), m_Alloc);
                m_Pending.push_back(
                    {object, std::move(groupFields), m_BundleFile, JsonPathMember(path, "mixer"), nullptr});
            }
            Value snapshotRefs(rapidjson::kArrayType);
            for (size_t s = 0; s < baked.snapshotNames.size(); ++s)
            {
                Object* object = subAsset(TypeOf<AudioMixerSnapshot>(), baked.snapshotNames[s]);
                Value snapshotFields(rapidjson::kObjectType);
                AddField(snapshotFields, "m_Name", Value(baked.snapshotNames[s].c_str(), m_Alloc));
                AddField(snapshotFields, "m_AudioMixer", Ref(mixer));
                AddField(snapshotFields, "m_SnapshotIndex", Value(int32_t(s)));
                // The start snapshot is noted on the mixer while the list is walked, because the
                // reference needs the snapshot's object and that exists only from this point.
                if (int32_t(s) == baked.startSnapshot)
                    AddField(fields, "m_StartSnapshot", Ref(object));
                snapshotRefs.PushBack(Ref(object), m_Alloc);
                m_Pending.push_back(
                    {object, std::move(snapshotFields), m_BundleFile, JsonPathMember(path, "mixer"), nullptr});
            }
            // The first group is the master, so the order in which BakeAudioMixer gives the groups
            // matters. The reference is copied, since the list itself need not stay untouched and
            // a moved element would leave null behind.
            AddField(fields, "m_MasterGroup", Value(groupRefs[0], m_Alloc));
            AddField(fields, "m_Snapshots", std::move(snapshotRefs));
            Value exposed(rapidjson::kArrayType);
            for (const std::string& e : baked.exposedNames)
                exposed.PushBack(Value(e.c_str(), m_Alloc), m_Alloc);
            AddField(fields, "m_ExposedParameterNames", std::move(exposed));
            Value bytes(rapidjson::kArrayType);
            // The constant is serialized to bytes here and stored as numbers, the way the byte
            // array field is encoded.
            for (uint8_t b : WriteMixerConstant(baked.constant))
                bytes.PushBack(Value(unsigned(b)), m_Alloc);
            AddField(fields, "m_MixerConstant", std::move(bytes));
        }

        // The file is decoded only to learn its shape; its encoded bytes are what gets stored,
        // wrapped as a bank with one sound. Since rate, channels, bits and length are read from
        // the same bytes, the clip cannot describe a sound other than the one it plays.
        void AddSound(const Value& sound, const Kolvi::Type* type, Value& fields, const std::string& path)
        {
            if (!type->IsDerivedFrom(TypeOf<AudioClip>()))
                Fail(m_BundleFile, path, "only audio clips take a sound file");
            if (!sound.IsString() || sound.GetStringLength() == 0)
                Fail(m_BundleFile, path, "expected a sound file name");
            const std::string file = (fs::path(m_Folder) / sound.GetString()).string();
            std::vector<uint8_t> bytes;
            {
                FILE* f = fopen(file.c_str(), "rb");
                if (f == nullptr)
                    Fail(m_BundleFile, path, std::string("cannot read ") + file + ": " + strerror(errno));
                uint8_t buffer[65536];
                size_t n;
                while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
                    bytes.insert(bytes.end(), buffer, buffer + n);
                fclose(f);
            }
            // Opening the sound checks it at bake time, so a file the engine cannot decode stops
            // the bake instead of giving a silent clip in the player.
            std::unique_ptr<ak::Decoder> decoder;
            if (ak::Decoder::Open(ak::MakeMemorySource(bytes.data(), bytes.size()), decoder) != ak::kOK)
                Fail(m_BundleFile, path,
                     file + " is not a sound the engine decodes (WAV, AIFF, FLAC, Ogg/Vorbis or MP3 of 1000-192000 Hz "
                            "and 1-8 channels)");
            const bool pcm = decoder->Type() == ak::SoundType::WAV || decoder->Type() == ak::SoundType::AIFF;
            const std::vector<uint8_t> bank = ak::WriteClipContainer({bytes}, {decoder->Type()});
            Value resource(rapidjson::kObjectType);
            resource.AddMember("m_Source", Value(kResourceName, m_Alloc), m_Alloc);
            // The offset is taken before the bank is appended on the next lines. The stored size
            // is that of the bank, which holds the container as well as the sound file.
            resource.AddMember("m_Offset", Value(uint64_t(m_Resource.size())), m_Alloc);
            resource.AddMember("m_Size", Value(uint64_t(bank.size())), m_Alloc);
            m_Resource.insert(m_Resource.end(), bank.begin(), bank.end());
            // Adds a derived field and refuses the content's own value for it. Every field below
            // goes through this, so a clip's description cannot contradict its file.
            const auto set = [&](const char* field, Value value)
            {
                if (fields.HasMember(field))
                    Fail(m_BundleFile, path, std::string("\"") + field + "\" comes from the sound file");
                AddField(fields, field, std::move(value));
            };
            set("m_Resource", std::move(resource));
            set("m_Frequency", Value(decoder->Rate()));
            set("m_Channels", Value(decoder->Channels()));
            set("m_BitsPerSample", Value(ak::BitsOfFormat(decoder->NativeFormat())));
            set("m_Length", Value(double(decoder->Frames()) / double(decoder->Rate())));
            set("m_SubsoundIndex", Value(0));
            set("m_CompressionFormat", Value(pcm ? 0 : 1));
        }

        // "raw": files copied as they are into Data/Raw (the streaming assets), found as video
        // files are: the bundle's folder first, then the generated media. "plugins": native
        // plug-ins the same way into Data/Plugins, where the player loads them.
        void CopyRawFiles(const std::string& partial, const char* key, const char* folder)
        {
            const Value* raw = Member(m_Bundle, key);
            if (raw == nullptr)
                return;
            CopyNamedFiles(partial, *raw, std::string("/") + key, folder, m_Folder);
        }

        // "subsystems": XR plug-in folders, {"<folder>": [file names]}, each copied into
        // Data/KolviSubsystems/<folder>, where the player looks for their manifests. A file
        // is found in the bundle's folder of that name first (each plug-in's manifest has
        // the same name), then as "raw" files are.
        void CopySubsystemFolders(const std::string& partial)
        {
            const Value* folders = Member(m_Bundle, "subsystems");
            if (folders == nullptr)
                return;
            if (!folders->IsObject())
                Fail(m_BundleFile, "/subsystems", "expected an object of folders");
            for (auto m = folders->MemberBegin(); m != folders->MemberEnd(); ++m)
            {
                const std::string name = m->name.GetString();
                const std::string where = "/subsystems/" + name;
                // The name becomes part of an output path and of a source path, so it must be a
                // single folder name: "a/b" has the file name "b", which differs from the whole,
                // and ".." is refused by itself.
                if (name.empty() || fs::path(name).filename().string() != name || name == "..")
                    Fail(m_BundleFile, where, "expected a folder name");
                CopyNamedFiles(partial, m->value, where, "KolviSubsystems/" + name, m_Folder + "/" + name);
            }
        }

        // Copies the files of one list to Data/<folder>. A source is looked for in sourceFolder,
        // then in the bundle's folder and last in the generated media. When none has it, the copy
        // fails and its message shows the last path tried.
        void CopyNamedFiles(const std::string& partial, const Value& raw, const std::string& where,
                            const std::string& folder, const std::string& sourceFolder)
        {
            if (!raw.IsArray())
                Fail(m_BundleFile, where, "expected an array of file names");
            for (rapidjson::SizeType i = 0; i < raw.Size(); ++i)
            {
                const Value& name = raw[i];
                const std::string path = JsonPathIndex(where, i);
                // Only plain file names pass. "sub/a.txt" has the file name "a.txt", which is not
                // the same text, so it is refused.
                if (!name.IsString() || name.GetStringLength() == 0 ||
                    fs::path(name.GetString()).filename().string() != name.GetString())
                    Fail(m_BundleFile, path, "expected a file name");
                std::string file = (fs::path(sourceFolder) / name.GetString()).string();
                if (!fs::exists(file))
                    file = (fs::path(m_Folder) / name.GetString()).string();
                if (!fs::exists(file) && !g_MediaFolder.empty())
                    file = (fs::path(g_MediaFolder) / name.GetString()).string();
                const fs::path target = fs::path(partial) / "Data" / folder / name.GetString();
                std::error_code ec;
                fs::create_directories(target.parent_path(), ec);
                // An existing target is replaced, so a name listed twice does not fail.
                if (!fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec))
                    Fail(m_BundleFile, path, "cannot copy " + file + ": " + ec.message());
            }
        }

        // A video clip's movie: the file goes into the bundle's resource as it is, and the
        // clip's stored shape (size, rate, frame count, format, audio tracks) comes from the
        // file. A name not found in the bundle's folder is looked up among the media the
        // build generates (--media).
        void AddVideo(const Value& video, const Kolvi::Type* type, Value& fields, const std::string& path)
        {
            if (type != TypeOf<VideoClip>())
                Fail(m_BundleFile, path, "only video clips take a video file");
            if (!video.IsString() || video.GetStringLength() == 0)
                Fail(m_BundleFile, path, "expected a video file name");
            // The bundle's folder wins over the generated media, so a bundle can bring its own
            // version of a movie the build also makes.
            std::string file = (fs::path(m_Folder) / video.GetString()).string();
            if (!fs::exists(file) && !g_MediaFolder.empty())
                file = (fs::path(g_MediaFolder) / video.GetString()).string();
            std::vector<uint8_t> bytes;
            {
                FILE* f = fopen(file.c_str(), "rb");
                if (f == nullptr)
                    Fail(m_BundleFile, path, std::string("cannot read ") + file + ": " + strerror(errno));
                uint8_t buffer[65536];
                size_t n;
                while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
                    bytes.insert(bytes.end(), buffer, buffer + n);
                fclose(f);
            }
            // The format is taken from the file name given in the content, and it picks the
            // reader. Fail does not return, so after the chain a reader has been tried.
            const VideoMediaFormat format = Video::DetectMediaFormat(video.GetString());
            std::string error;
            std::unique_ptr<media::MovieSource> reader;
            if (format == VideoMediaFormat::kPlatform)
                reader = media::MovieReader::Open(media::MemoryBytes(bytes), error);
            else if (format == VideoMediaFormat::kWebM)
                reader = media::OpenWebmMovie(media::MemoryBytes(bytes), error);
            else
                Fail(m_BundleFile, path, file + ": only MP4/MOV and WebM movies are baked");
            if (reader == nullptr)
                Fail(m_BundleFile, path, file + " is not a movie the engine plays: " + error);
            const media::MovieInfo& info = reader->Info();
            // The resource keeps every movie on an 8-byte boundary, as the serialized files do.
            while (m_Resource.size() % 8 != 0)
                m_Resource.push_back(0);
            Value resource(rapidjson::kObjectType);
            resource.AddMember("m_Source", Value(kResourceName, m_Alloc), m_Alloc);
            // Read after the padding above. With 13 bytes in the resource, three zero bytes are
            // added and the movie starts at 16. The padding belongs to no asset and is not part of
            // the stored size.
            resource.AddMember("m_Offset", Value(uint64_t(m_Resource.size())), m_Alloc);
            resource.AddMember("m_Size", Value(uint64_t(bytes.size())), m_Alloc);
            m_Resource.insert(m_Resource.end(), bytes.begin(), bytes.end());
            const auto set = [&](const char* field, Value value)
            {
                if (fields.HasMember(field))
                    Fail(m_BundleFile, path, std::string("\"") + field + "\" comes from the video file");
                AddField(fields, field, std::move(value));
            };
            // Three parallel lists with one entry for each audio track, so index i describes the
            // same track in all of them.
            Value channels(rapidjson::kArrayType), rates(rapidjson::kArrayType), languages(rapidjson::kArrayType);
            for (const media::AudioTrackInfo& track : info.audioTracks)
            {
                channels.PushBack(Value(uint32_t(track.channels)), m_Alloc);
                rates.PushBack(Value(uint32_t(track.sampleRate)), m_Alloc);
                languages.PushBack(Value(track.language.c_str(), m_Alloc), m_Alloc);
            }
            set("m_ExternalResources", std::move(resource));
            set("m_OriginalPath", Value(video.GetString(), m_Alloc));
            // A split-alpha movie carries its alpha beside the colour: the clip is half as wide.
            const auto split = fields.FindMember("m_HasSplitAlpha");
            // Evaluated before the next field is added, because adding a member may move the
            // storage the iterator points into.
            const bool splitAlpha = split != fields.MemberEnd() && split->value.IsBool() && split->value.GetBool();
            set("Width", Value(uint32_t(splitAlpha ? info.width / 2 : info.width)));
            set("Height", Value(uint32_t(info.height)));
            set("m_PixelAspecRatioNum", Value(uint32_t(info.pixelAspectNum)));
            set("m_PixelAspecRatioDen", Value(uint32_t(info.pixelAspectDen)));
            set("m_FrameRate", Value(info.frameRate));
            set("m_FrameCount", Value(uint64_t(info.frameCount)));
            set("m_Format", Value(int32_t(format)));
            set("m_AudioChannelCount", std::move(channels));
            set("m_AudioSampleRate", std::move(rates));
            set("m_AudioLanguage", std::move(languages));
        }

        // --- Animation clips ---

        // Keys as JSON arrays of `width` numbers, the time first, in increasing time.
        std::vector<std::vector<float>> ReadKeys(const Value& curve, size_t width, const std::string& path)
        {
            const Value* keys = Member(curve, "keys");
            const std::string keysPath = JsonPathMember(path, "keys");
            if (keys == nullptr || !keys->IsArray() || keys->Empty())
                Fail(m_BundleFile, keysPath, "expected an array of keys");
            std::vector<std::vector<float>> out;
            for (rapidjson::SizeType k = 0; k < keys->Size(); ++k)
            {
                const Value& key = (*keys)[k];
                const std::string keyPath = JsonPathIndex(keysPath, k);
                if (!key.IsArray() || key.Size() != width)
                    Fail(m_BundleFile, keyPath,
                         "expected [time, " + std::to_string(width - 1) + " value" + (width > 2 ? "s" : "") + "]");
                std::vector<float> numbers;
                for (const Value& n : key.GetArray())
                {
                    // The bound of 1e30 keeps a number well inside the range of float, to which it
                    // is narrowed on the way into the list.
                    if (!n.IsNumber() || !std::isfinite(n.GetDouble()) || std::fabs(n.GetDouble()) > 1e30)
                        Fail(m_BundleFile, keyPath, "expected finite numbers");
                    numbers.push_back(float(n.GetDouble()));
                }
                // The times are compared after they became floats. Two times that differ only as
                // doubles, such as 1.0 and 1.00000001, are both 1.0f by then and are refused.
                if (!out.empty() && !(numbers[0] > out.back()[0]))
                    Fail(m_BundleFile, keyPath, "key times must increase");
                out.push_back(std::move(numbers));
            }
            return out;
        }

        // Component c's slope into and out of key k of a curve that runs straight from key
        // to key.
        static std::pair<float, float> LinearSlopes(const std::vector<std::vector<float>>& keys, size_t k, size_t c)
        {
            float in = 0.0f, out = 0.0f;
            if (k > 0)
                in = (keys[k][c] - keys[k - 1][c]) / (keys[k][0] - keys[k - 1][0]);
            if (k + 1 < keys.size())
                out = (keys[k + 1][c] - keys[k][c]) / (keys[k + 1][0] - keys[k][0]);
            return {in, out};
        }

        // A clip's curves and events from its content (keys joined by straight segments), and
        // its muscle clip built by the clip itself, so the bundle stores what the player samples.
        void MakeAnimationClip(AnimationClip& clip, const Value& asset, const std::string& path)
        {
            if (const Value* curves = Member(asset, "curves"))
            {
                const std::string curvesPath = JsonPathMember(path, "curves");
                if (!curves->IsArray())
                    Fail(m_BundleFile, curvesPath, "expected an array");
                for (rapidjson::SizeType i = 0; i < curves->Size(); ++i)
                {
                    const Value& c = (*curves)[i];
                    const std::string cpath = JsonPathIndex(curvesPath, i);
                    if (!c.IsObject())
                        Fail(m_BundleFile, cpath, "expected an object");
                    CheckKeys(c, m_BundleFile, cpath, {"path", "property", "class", "attribute", "keys", "references"});
                    core::string target;
                    if (const Value* p = Member(c, "path"))
                    {
                        if (!p->IsString())
                            Fail(m_BundleFile, JsonPathMember(cpath, "path"), "expected a transform path");
                        target = p->GetString();
                    }
                    // The kind of curve follows from which key is there: "property" means a
                    // transform curve, "references" an object-reference curve, and without either
                    // it is a float curve.
                    if (const Value* property = Member(c, "property"))
                        AddTransformCurve(clip, c, *property, target, cpath);
                    else if (Member(c, "references") != nullptr)
                        AddPPtrCurve(clip, c, target, cpath);
                    else
                        AddFloatCurve(clip, c, target, cpath);
                }
            }
            if (const Value* events = Member(asset, "events"))
                clip.SetEvents(ReadEvents(*events, JsonPathMember(path, "events")));
            // The clip's play settings that its muscle clip keeps: looping, the loop-pose
            // correction (a human clip's end pose meets its start), the body's height kept in
            // the pose (which leaves a body's fall to gravity) and mirroring.
            const std::pair<const char*, bool AnimationClipSettings::*> settings[] = {
                {"loop", &AnimationClipSettings::m_LoopTime},
                {"loopPose", &AnimationClipSettings::m_LoopBlend},
                {"loopPoseY", &AnimationClipSettings::m_LoopBlendPositionY},
                {"mirror", &AnimationClipSettings::m_Mirror}};
            for (const auto& [key, field] : settings)
                if (const Value* flag = Member(asset, key))
                {
                    // The table pairs a key of the description with a member of the settings, so a
                    // further flag of this kind needs its own row and its name in the clip's key
                    // list in MakeAssets. A flag that is not given keeps the value the fields or
                    // the defaults left.
                    if (!flag->IsBool())
                        Fail(m_BundleFile, JsonPathMember(path, key), "expected true or false");
                    clip.GetSettings().*field = flag->GetBool();
                }
            // An additive clip's reference pose: another clip ("clip", by asset name) at a time
            // ("time", seconds, 0 by default).
            if (const Value* reference = Member(asset, "additiveReference"))
            {
                const std::string rpath = JsonPathMember(path, "additiveReference");
                if (!reference->IsObject())
                    Fail(m_BundleFile, rpath, "expected an object");
                CheckKeys(*reference, m_BundleFile, rpath, {"clip", "time"});
                const std::string name = RequireString(*reference, "clip", m_BundleFile, rpath);
                // The name is given without "@", unlike references in fields. Every asset of the
                // bundle exists by now, so the reference clip may stand before or after this one.
                auto found = m_Assets.find(name);
                if (found == m_Assets.end() || !found->second->Is<AnimationClip>())
                    Fail(m_BundleFile, JsonPathMember(rpath, "clip"), "no animation clip '" + name + "'");
                AnimationClipSettings& settings = clip.GetSettings();
                settings.m_HasAdditiveReferencePose = true;
                settings.m_AdditiveReferencePoseClip = static_cast<AnimationClip*>(found->second);
                if (const Value* time = Member(*reference, "time"))
                {
                    if (!time->IsNumber())
                        Fail(m_BundleFile, JsonPathMember(rpath, "time"), "expected a number");
                    settings.m_AdditiveReferencePoseTime = time->GetFloat();
                }
            }
            // The clip plays from its first key to its last (its events and object-reference
            // keys included, the last of those ending it): its play settings otherwise keep
            // their one-second default, and a longer clip would stop, or loop, after a second.
            const std::pair<float, float> range = clip.KeyTimeRange();
            if (range.second > range.first)
            {
                clip.GetSettings().m_StartTime = range.first;
                clip.GetSettings().m_StopTime = range.second;
            }
            // Has to follow the changes to curves, events and settings above, because the muscle
            // clip is built from them and is not updated by later ones.
            clip.BuildMuscleClip();
            // A non-legacy clip with "curves" that yields no muscle clip would not move anything
            // in the player, so it is an error here. A clip without that key is let through, and
            // so is a legacy clip.
            if (!clip.IsLegacyClip() && !clip.HasBuiltMuscleClip() && Member(asset, "curves") != nullptr)
                Fail(m_BundleFile, path, "the clip's curves built no muscle clip");
        }

        // A controller's constant from its layers, states, transitions and parameters; its state
        // behaviours are script behaviours stored beside it (their fields set at once: the
        // other objects' fields are already set).
        void MakeAnimatorController(AnimatorController& controller, const Value& asset, const std::string& path)
        {
            AnimatorControllerBakeContext context;
            context.file = m_BundleFile;
            // Gives null for an unknown name and also for an asset of another class, so the code
            // that asks can report both as a clip that does not exist.
            context.findClip = [this](const std::string& name) -> AnimationClip*
            {
                auto found = m_Assets.find(name);
                return found != m_Assets.end() && found->second->Is<AnimationClip>()
                           ? static_cast<AnimationClip*>(found->second)
                           : nullptr;
            };
            context.makeBehaviour = [this](const std::string& script, const std::string& where) -> Object*
            {
                // Both ScriptRecord and this function append to the queue, but Run's pass over it
                // is finished. The entries from this index on are therefore handled right here and
                // then dropped. The script's record is among them only when its class was not used
                // before.
                const size_t before = m_Pending.size();
                Object* record = ScriptRecord(script, m_BundleFile, where);
                Object* behaviour = Produce(Kolvi::Type::FindTypeByName("MonoBehaviour"), kSharedAssets);
                if (m_ScriptDomain != nullptr)
                    static_cast<MonoBehaviour*>(behaviour)->SetScript(static_cast<MonoScript*>(record));
                Value fields(rapidjson::kObjectType);
                AddField(fields, "m_Script", Ref(record));
                AddField(fields, "m_Name", Value(script.c_str(), m_Alloc));
                m_BehaviourScripts[behaviour] = record;
                m_Pending.push_back({behaviour, std::move(fields), m_BundleFile, where, nullptr});
                // The record was queued before the behaviour, so its fields are set first. Indexes
                // are used because the entries were appended to a vector that may have moved its
                // storage.
                for (size_t i = before; i < m_Pending.size(); ++i)
                    SetFields(m_Pending[i]);
                // Brings the queue back to its length before the call, so the next behaviour does
                // not set the same fields again. Setting them twice would append duplicates to the
                // JSON of a transform and costs time for the others.
                m_Pending.resize(before);
                return behaviour;
            };
            BakeAnimatorController(controller, asset, path, context);
        }

        void AddTransformCurve(AnimationClip& clip, const Value& c, const Value& property, const core::string& target,
                               const std::string& cpath)
        {
            const std::string propertyPath = JsonPathMember(cpath, "property");
            if (Member(c, "class") != nullptr || Member(c, "attribute") != nullptr)
                Fail(m_BundleFile, cpath, "a transform curve names a property, not a class and attribute");
            const std::string name = property.IsString() ? property.GetString() : "";
            if (name == "rotation")
            {
                // A rotation key has five numbers, the time and the quaternion's x, y, z and w.
                // The slopes are computed for each of the four components alone, hence e + 1 to
                // step over the time.
                const std::vector<std::vector<float>> keys = ReadKeys(c, 5, cpath);
                AnimationCurveQuaternion curve;
                for (size_t k = 0; k < keys.size(); ++k)
                {
                    KeyframeTpl<Quaternionf> key(keys[k][0],
                                                 Quaternionf(keys[k][1], keys[k][2], keys[k][3], keys[k][4]));
                    float in[4], out[4];
                    for (size_t e = 0; e < 4; ++e)
                        std::tie(in[e], out[e]) = LinearSlopes(keys, k, e + 1);
                    key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
                    key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
                    curve.AddKey(key);
                }
                clip.AppendRotationCurve(curve, target);
                return;
            }
            if (name != "position" && name != "euler" && name != "scale")
                Fail(m_BundleFile, propertyPath, "expected \"position\", \"rotation\", \"euler\" or \"scale\"");
            // Position, euler and scale share one form, the time and three numbers, and differ
            // only in the list of the clip the curve is appended to.
            const std::vector<std::vector<float>> keys = ReadKeys(c, 4, cpath);
            AnimationCurveVec3 curve;
            for (size_t k = 0; k < keys.size(); ++k)
            {
                KeyframeTpl<Vector3f> key(keys[k][0], Vector3f(keys[k][1], keys[k][2], keys[k][3]));
                float in[3], out[3];
                for (size_t e = 0; e < 3; ++e)
                    std::tie(in[e], out[e]) = LinearSlopes(keys, k, e + 1);
                key.inSlope = Vector3f(in[0], in[1], in[2]);
                key.outSlope = Vector3f(out[0], out[1], out[2]);
                curve.AddKey(key);
            }
            if (name == "position")
                clip.AppendPositionCurve(curve, target);
            else if (name == "euler")
                clip.AppendEulerCurve(curve, target);
            else
                clip.AppendScaleCurve(curve, target);
        }

        void AddFloatCurve(AnimationClip& clip, const Value& c, const core::string& target, const std::string& cpath)
        {
            const std::string className = RequireString(c, "class", m_BundleFile, cpath);
            // The class only has to be registered. It need not be one the bake can create, because
            // the curve is bound to the type and no object of it is made.
            const Kolvi::Type* type = Kolvi::Type::FindTypeByName(className.c_str());
            if (type == nullptr)
                Fail(m_BundleFile, JsonPathMember(cpath, "class"), "unknown class '" + className + "'");
            const std::string attribute = RequireString(c, "attribute", m_BundleFile, cpath);
            const std::vector<std::vector<float>> keys = ReadKeys(c, 2, cpath);
            AnimationCurve curve;
            for (size_t k = 0; k < keys.size(); ++k)
            {
                AnimationCurve::Keyframe key(keys[k][0], keys[k][1]);
                // std::tie unpacks the pair straight into the key. A float curve has its one value
                // in column 1.
                std::tie(key.inSlope, key.outSlope) = LinearSlopes(keys, k, 1);
                curve.AddKey(key);
            }
            clip.AppendFloatCurve(curve, target, type, core::string(attribute.c_str()), nullptr);
        }

        // An object-reference curve: "references" are [time, "@Asset"] keys in increasing time.
        void AddPPtrCurve(AnimationClip& clip, const Value& c, const core::string& target, const std::string& cpath)
        {
            const std::string className = RequireString(c, "class", m_BundleFile, cpath);
            const Kolvi::Type* type = Kolvi::Type::FindTypeByName(className.c_str());
            if (type == nullptr)
                Fail(m_BundleFile, JsonPathMember(cpath, "class"), "unknown class '" + className + "'");
            const std::string attribute = RequireString(c, "attribute", m_BundleFile, cpath);
            if (Member(c, "keys") != nullptr)
                Fail(m_BundleFile, cpath, "an object-reference curve has \"references\", not \"keys\"");
            const Value& references = *Member(c, "references");
            const std::string refsPath = JsonPathMember(cpath, "references");
            if (!references.IsArray() || references.Empty())
                Fail(m_BundleFile, refsPath, "expected an array of [time, \"@Asset\"] keys");
            dynamic_array<PPtrKeyframe> keys(kMemTempAlloc);
            for (rapidjson::SizeType k = 0; k < references.Size(); ++k)
            {
                const Value& key = references[k];
                const std::string keyPath = JsonPathIndex(refsPath, k);
                if (!key.IsArray() || key.Size() != 2 || !key[0].IsNumber() || !key[1].IsString() ||
                    !std::isfinite(key[0].GetDouble()))
                    Fail(m_BundleFile, keyPath, "expected [time, \"@Asset\"]");
                const std::string name = key[1].GetString();
                // The name must start with "@" and have at least one more character. Anything else
                // takes the same path as an unknown asset and gets the same message.
                auto found = name.size() > 1 && name[0] == '@' ? m_Assets.find(name.substr(1)) : m_Assets.end();
                if (found == m_Assets.end())
                    Fail(m_BundleFile, keyPath, "no asset '" + name + "'");
                PPtrKeyframe frame;
                frame.time = float(key[0].GetDouble());
                // Like ReadKeys, this compares the times as floats, so the stored keys rise
                // strictly.
                if (!keys.empty() && !(frame.time > keys.back().time))
                    Fail(m_BundleFile, keyPath, "key times must increase");
                frame.value = PPtr<Object>(found->second);
                keys.push_back(frame);
            }
            clip.AppendPPtrCurve(keys, target, type, core::string(attribute.c_str()), nullptr);
        }

        // Turns the description's events into the clip's list in the order given; unlike curve
        // keys their times need not rise here. Parameters that are left out keep the defaults of
        // AnimationEvent.
        AnimationClip::Events ReadEvents(const Value& events, const std::string& path)
        {
            if (!events.IsArray())
                Fail(m_BundleFile, path, "expected an array");
            AnimationClip::Events out;
            for (rapidjson::SizeType i = 0; i < events.Size(); ++i)
            {
                const Value& e = events[i];
                const std::string epath = JsonPathIndex(path, i);
                if (!e.IsObject())
                    Fail(m_BundleFile, epath, "expected an object");
                CheckKeys(e, m_BundleFile, epath, {"time", "function", "string", "float", "int"});
                AnimationEvent event;
                const Value* time = Member(e, "time");
                if (time == nullptr || !time->IsNumber() || !std::isfinite(time->GetDouble()))
                    Fail(m_BundleFile, JsonPathMember(epath, "time"), "expected a time in seconds");
                event.time = float(time->GetDouble());
                event.functionName = RequireString(e, "function", m_BundleFile, epath).c_str();
                if (const Value* v = Member(e, "string"))
                {
                    if (!v->IsString())
                        Fail(m_BundleFile, JsonPathMember(epath, "string"), "expected a string");
                    event.data = v->GetString();
                }
                if (const Value* v = Member(e, "float"))
                {
                    // The limit lies just below the largest float, about 3.4028e38, so the
                    // narrowing that follows cannot overflow.
                    if (!v->IsNumber() || !std::isfinite(v->GetDouble()) || std::fabs(v->GetDouble()) > 3.4e38)
                        Fail(m_BundleFile, JsonPathMember(epath, "float"), "expected a number");
                    event.floatParameter = float(v->GetDouble());
                }
                if (const Value* v = Member(e, "int"))
                {
                    if (!v->IsInt())
                        Fail(m_BundleFile, JsonPathMember(epath, "int"), "expected a whole number");
                    event.intParameter = v->GetInt();
                }
                out.push_back(event);
            }
            return out;
        }

        // --- Fonts ---

        // A font asset of an installed family: the family's file in m_FontData (found as the
        // player finds installed fonts, the family mandatory), its metrics and kerning at
        // "size" pixels (16 when not given), and an atlas texture of its own; its material
        // on the built-in font shader follows once the built-in shaders are known.
        void MakeDynamicFontAsset(TextRendering::Font& font, const std::string& name, const Value& asset,
                                  const std::string& path)
        {
            const std::string family = RequireString(asset, "family", m_BundleFile, path);
            int32_t size = 16;
            if (const Value* v = Member(asset, "size"))
            {
                if (!v->IsInt() || v->GetInt() < 1 || v->GetInt() > 500)
                    Fail(m_BundleFile, JsonPathMember(path, "size"), "expected a size of 1 to 500 pixels");
                size = v->GetInt();
            }
            InstalledFontFile file;
            std::string error;
            // Finding the font file and building the font share one error text and one place in
            // the message, the family name. The second step runs only if the first succeeded.
            if (!FindInstalledFontFamily(family, file, error) || !MakeDynamicFont(font, file, size, error))
                Fail(m_BundleFile, JsonPathMember(path, "family"), error);
            font.SetName(name.c_str());
            Texture2D* texture = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>(), kSharedAssets));
            // The texture begins as a single alpha-only pixel. It gives the font a texture object
            // to refer to, with a place in the shared assets, which the font's material is later
            // pointed at.
            texture->InitTexture(1, 1, kTexFormatAlpha8, kTextureCreationNone, 1, 1);
            texture->SetName((name + " Texture").c_str());
            font.SetTexture(PPtr<Texture>(texture));
            // The material has to wait, because the built-in shaders are placed after the scenes
            // and the scenes after the assets. MakeFontMaterials works through this list.
            m_FontsWanting.push_back(&font);
        }

        // --- Icons ---

        struct IconWanting
        {
            // The sprite to initialise and what is needed to describe its icon. The asset pointer
            // refers to JSON in the bundle or in an included document, both kept until the bake
            // ends.
            Sprite* sprite;
            const Value* asset;
            std::string path;
            std::string file;
            std::string name;
        };

        // The icon sprites' atlas: every icon drawn at the size of the control that shows it
        // (IconBake.h). A sprite gives "size" when no control names it, or when controls
        // of different sizes do.
        void MakeIconSprites()
        {
            if (m_IconsWanting.empty())
                return;
            std::vector<IconRequest> requests;
            // The requests, the wanting sprites and the rectangles of the atlas are parallel
            // lists: index i is the same icon in all three. Sorting or skipping entries in one of
            // them would give sprites another icon's rectangle.
            for (const IconWanting& wanting : m_IconsWanting)
                requests.push_back(IconRequestOf(wanting));
            IconFont font;
            std::string error;
            if (!font.Open(DefaultIconFontFile(), DefaultIconMapFile(), error))
                Fail(m_IconsWanting.front().file, JsonPathMember(m_IconsWanting.front().path, "icon"), error);
            for (size_t i = 0; i < requests.size(); ++i)
                if (!requests[i].solid && font.CodePoint(requests[i].icon) == 0)
                    Fail(m_IconsWanting[i].file, JsonPathMember(m_IconsWanting[i].path, "icon"),
                         "no icon named '" + requests[i].icon + "' in " + font.MapFile());
            IconAtlas atlas;
            // From here on a failure concerns the atlas as a whole and has no single asset to
            // name, so the message points to the asset list.
            if (!BuildIconAtlas(font, requests, atlas, error))
                Fail(m_IconsWanting.front().file, "/assets", error);
            Texture2D* texture = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>(), kSharedAssets));
            texture->InitTexture(atlas.width, atlas.height, kTexFormatRGBA32, kTextureCreationMipChain, 1,
                                 int(atlas.levels.size()));
            texture->SetName("Icon Atlas");
            // Nothing reads the icons' pixels back: the player lets go of the atlas's 21 MB
            // copy in memory once the device holds it.
            texture->SetIsReadable(false);
            // A pixel has four bytes, so a level of 4096 bytes holds 1024 pixels, and that is the
            // count passed on.
            for (size_t level = 0; level < atlas.levels.size(); ++level)
                texture->SetAllPixels32(int(level), reinterpret_cast<const ColorRGBA32*>(atlas.levels[level].data()),
                                        atlas.levels[level].size() / 4);
            // Settings only: the tool has no device to apply them to.
            GLTextureSettings& settings = texture->GetSettings();
            settings.m_FilterMode = kTexFilterTrilinear;
            settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
            for (size_t i = 0; i < m_IconsWanting.size(); ++i)
            {
                const IconAtlasRect& r = atlas.rects[i];
                // The pivot is the middle of the icon. The atlas is drawn kIconAtlasScale times
                // larger than canvas units, so the pixels per unit grow by the same factor and the
                // sprite keeps its intended size.
                m_IconsWanting[i].sprite->Initialize(
                    texture, Rectf(float(r.x), float(r.y), float(r.width), float(r.height)), Vector2f(0.5f, 0.5f),
                    100.0f * kIconAtlasScale, 0, kSpriteMeshFullRect, Vector4f(0, 0, 0, 0));
            }
        }

        // Collects what the atlas builder needs for one sprite. Values the description leaves out
        // keep the defaults of IconRequest, except the size, which is then taken from the controls
        // in the scenes.
        IconRequest IconRequestOf(const IconWanting& wanting)
        {
            const Value& a = *wanting.asset;
            const std::string& file = wanting.file;
            IconRequest r;
            if (const Value* solid = Member(a, "solid"))
            {
                // A block of one colour for plain images; the controls showing it have every size.
                r.solid = true;
                r.icon = wanting.name;
                r.plateColour = IconColourOf(*solid, file, JsonPathMember(wanting.path, "solid"));
                const Value* size = Member(a, "size");
                // A solid block always states its size. It has no control to take one from, since
                // it is meant for images of different sizes.
                if (size == nullptr || !size->IsArray() || size->Size() != 2 || !(*size)[0].IsInt() ||
                    !(*size)[1].IsInt())
                    Fail(file, JsonPathMember(wanting.path, "size"), "expected [width, height] in canvas units");
                r.width = (*size)[0].GetInt();
                r.height = (*size)[1].GetInt();
                return r;
            }
            r.icon = RequireString(a, "icon", file, wanting.path);
            if (r.icon.empty())
                Fail(file, JsonPathMember(wanting.path, "icon"), "expected the name of an icon");
            if (const Value* size = Member(a, "size"))
            {
                if (!size->IsArray() || size->Size() != 2 || !(*size)[0].IsInt() || !(*size)[1].IsInt())
                    Fail(file, JsonPathMember(wanting.path, "size"), "expected [width, height] in canvas units");
                r.width = (*size)[0].GetInt();
                r.height = (*size)[1].GetInt();
            }
            else
                ControlSizeOf(wanting, r.width, r.height);
            if (const Value* scale = Member(a, "scale"))
            {
                if (!scale->IsNumber())
                    Fail(file, JsonPathMember(wanting.path, "scale"), "expected the glyph's share of the shorter side");
                r.glyphScale = scale->GetFloat();
            }
            if (const Value* colour = Member(a, "colour"))
                r.glyph = IconColourOf(*colour, file, JsonPathMember(wanting.path, "colour"));
            if (const Value* plate = Member(a, "plate"))
            {
                // The value false removes the plate. Everything else must be a colour, so true is
                // refused by IconColourOf.
                if (plate->IsBool() && !plate->GetBool())
                    r.plate = false;
                else
                    r.plateColour = IconColourOf(*plate, file, JsonPathMember(wanting.path, "plate"));
            }
            return r;
        }

        static IconColour IconColourOf(const Value& v, const std::string& file, const std::string& path)
        {
            if (!v.IsArray() || (v.Size() != 3 && v.Size() != 4))
                Fail(file, path, "expected [r, g, b] or [r, g, b, a] from 0 to 1");
            uint8_t c[4] = {0, 0, 0, 255};
            for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
            {
                if (!v[i].IsNumber() || v[i].GetDouble() < 0.0 || v[i].GetDouble() > 1.0)
                    Fail(file, path, "expected [r, g, b] or [r, g, b, a] from 0 to 1");
                // Rounds to the nearest step: 0.5 times 255 is 127.5 and becomes 128. The fourth
                // value starts at 255, so a colour of three numbers is opaque.
                c[i] = uint8_t(std::lround(v[i].GetDouble() * 255.0));
            }
            return IconColour{c[0], c[1], c[2], c[3]};
        }

        // The size of the controls whose components name the sprite: their rect transforms'
        // size, which must agree.
        void ControlSizeOf(const IconWanting& wanting, int& width, int& height)
        {
            const std::string reference = "@" + wanting.name;
            // Holds the path of the first control found, and being empty means none was found. The
            // width and height are valid only once it is set.
            std::string first;
            for (size_t s = 0; s < m_SceneDocs.size(); ++s)
            {
                const Value* roots = Member(*m_SceneDocs[s], "gameObjects");
                for (rapidjson::SizeType i = 0; roots != nullptr && i < roots->Size(); ++i)
                    FindControlSizes((*roots)[i], "", reference, wanting, first, width, height);
            }
            if (first.empty())
                Fail(wanting.file, wanting.path,
                     "no control of fixed size shows icon sprite '" + wanting.name + "': give its \"size\"");
        }

        // Walks a game object and its children. A control counts when one of its components names
        // the sprite and it has a rect transform of fixed size; one that names the sprite but
        // stretches with its parent is ignored. The components may come in any order, as both
        // facts are gathered before they are used.
        void FindControlSizes(const Value& go, const std::string& parent, const std::string& reference,
                              const IconWanting& wanting, std::string& first, int& width, int& height)
        {
            const Value* name = Member(go, "name");
            const std::string path =
                parent + (parent.empty() ? "" : "/") + (name != nullptr && name->IsString() ? name->GetString() : "");
            const Value* components = Member(go, "components");
            bool names = false;
            const Value* rect = nullptr;
            for (rapidjson::SizeType c = 0; components != nullptr && components->IsArray() && c < components->Size();
                 ++c)
            {
                const Value& component = (*components)[c];
                const Value* cls = Member(component, "class");
                const Value* fields = Member(component, "fields");
                if (cls != nullptr && cls->IsString() && strcmp(cls->GetString(), "RectTransform") == 0)
                    rect = fields;
                if (fields != nullptr && HoldsString(*fields, reference))
                    names = true;
            }
            if (names && rect != nullptr && FixedSize(*rect))
            {
                const Value& size = *Member(*rect, "m_SizeDelta");
                // The sizes are rounded to whole units before they are compared, so 32 and 32.2
                // agree. A control of 32 x 32 and another of 48 x 48 are an error, because one
                // drawing cannot match both.
                const int w = int(std::lround(size[0].GetDouble())), h = int(std::lround(size[1].GetDouble()));
                if (first.empty())
                {
                    first = path;
                    width = w;
                    height = h;
                }
                else if (w != width || h != height)
                    Fail(wanting.file, wanting.path,
                         "icon sprite '" + wanting.name + "' is shown on '" + first + "' (" + std::to_string(width) +
                             " x " + std::to_string(height) + ") and on '" + path + "' (" + std::to_string(w) + " x " +
                             std::to_string(h) + "): give its \"size\" or make one sprite for each");
            }
            const Value* children = Member(go, "children");
            for (rapidjson::SizeType i = 0; children != nullptr && children->IsArray() && i < children->Size(); ++i)
                FindControlSizes((*children)[i], path, reference, wanting, first, width, height);
        }

        // A rect transform with a size of its own: "m_SizeDelta" given and its anchors
        // meeting in one point (stretched anchors make the size the parent's).
        static bool FixedSize(const Value& rect)
        {
            const Value* size = Member(rect, "m_SizeDelta");
            if (size == nullptr || !size->IsArray() || size->Size() != 2 || !(*size)[0].IsNumber() ||
                !(*size)[1].IsNumber())
                return false;
            const Value* lo = Member(rect, "m_AnchorMin");
            const Value* hi = Member(rect, "m_AnchorMax");
            if (lo == nullptr && hi == nullptr)
                return true;
            return lo != nullptr && hi != nullptr && *lo == *hi;
        }

        // Searches the values of a component's fields to any depth, but not the member names. The
        // whole string has to match, so "@Play" is not found in a field that says "@PlayAgain".
        static bool HoldsString(const Value& v, const std::string& text)
        {
            if (v.IsString())
                return text == v.GetString();
            if (v.IsArray())
            {
                for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
                    if (HoldsString(v[i], text))
                        return true;
            }
            else if (v.IsObject())
            {
                for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m)
                    if (HoldsString(m->value, text))
                        return true;
            }
            return false;
        }

        // Each baked font's material: the built-in font shader drawing its atlas.
        void MakeFontMaterials()
        {
            auto shader = m_BuiltinShaders.find(kBuiltinFontShaderName);
            for (TextRendering::Font* font : m_FontsWanting)
            {
                // Without the shader, for instance when no shader folders were given, the font is
                // stored without a material and the bake continues.
                if (shader == m_BuiltinShaders.end())
                    continue;
                Material* material = static_cast<Material*>(Produce(TypeOf<Material>(), kSharedAssets));
                material->SetName((std::string(font->GetName()) + " Material").c_str());
                material->SetShader(static_cast<Shader*>(shader->second));
                // The saved texture is kept by instance ID. When the file is written the converter
                // turns it into the stored reference to the font's atlas.
                material->SetSavedTexture(FastPropertyName("_MainTex"), font->GetTexture().GetInstanceID());
                font->SetMaterial(PPtr<Material>(material));
            }
        }

        // Looks at the top level of the object's type tree, so a nested field of that name does
        // not count. A class whose tree cannot be built counts as not having the field.
        static bool HasField(Object* object, const char* name)
        {
            TypeTree tree;
            if (!BuildObjectTypeTree(object, kReadWriteFromSerializedFile, tree))
                return false;
            for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
                if (strcmp(it.Name(), name) == 0)
                    return true;
            return false;
        }

        // The script record of a class, made once per class.
        // `base`: the managed base class the script must derive from (behaviours when null).
        Object* ScriptRecord(const std::string& fullName, const std::string& file, const std::string& path,
                             const char* base = nullptr)
        {
            // Objects that use the same class share one record. The key is the full name as the
            // content writes it, namespace included.
            auto found = m_Scripts.find(fullName);
            if (found != m_Scripts.end())
                return found->second;
            const Kolvi::Type* scriptType = Kolvi::Type::FindTypeByName("MonoScript");
            if (scriptType == nullptr || Kolvi::Type::FindTypeByName("MonoBehaviour") == nullptr)
                Fail(file, path, "this build has no script components");
            const Value* assembly = Member(m_Bundle, "scriptAssembly");
            if (assembly == nullptr || !assembly->IsString() || assembly->GetStringLength() == 0)
                Fail(m_BundleFile, "/scriptAssembly", "scenes use scripts: expected the assembly file name");
            // The last dot separates the namespace from the class: "Game.UI.Hud" gives "Game.UI"
            // and "Hud", and "Hud" alone has an empty namespace.
            size_t dot = fullName.rfind('.');
            std::string ns = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
            std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
            if (name.empty())
                Fail(file, path, "expected a script class name");
            std::string owner = assembly->GetString();
            if (m_Checks.hasBehaviourClass != nullptr)
            {
                // With the checks at hand the owner is the first assembly that has a fitting
                // class. Without them nothing can be looked up, and the class is taken to be in
                // the script assembly.
                owner.clear();
                for (const std::string& candidate : ScriptAssemblies())
                    if (base == nullptr
                            ? m_Checks.hasBehaviourClass(candidate.c_str(), ns.c_str(), name.c_str())
                            : m_Checks.isScriptSubclass != nullptr &&
                                  m_Checks.isScriptSubclass(candidate.c_str(), ns.c_str(), name.c_str(), base))
                    {
                        owner = candidate;
                        break;
                    }
                if (owner.empty())
                    Fail(file, path,
                         "no script class '" + fullName + "' deriving from " + (base ? base : "MonoBehaviour") +
                             " in " + assembly->GetString() + " or the bundle's other assemblies");
            }
            Object* script = Produce(scriptType, kSharedAssets);
            if (m_ScriptDomain != nullptr)
            {
                // Bound now, so behaviours of the class get instances with serialized fields.
                MonoScript* record = static_cast<MonoScript*>(script);
                record->SetClassName(name.c_str());
                record->SetNameSpace(ns.c_str());
                record->SetAssemblyName(owner.c_str());
                // Binds the record to its managed class from the three names set just above, so
                // they have to be in place first.
                record->RebuildFromAwake();
            }
            Value fields(rapidjson::kObjectType);
            // The same names are queued as fields too. This covers the case without a domain,
            // where the record's own members were not set.
            AddField(fields, "m_Name", Value(name.c_str(), m_Alloc));
            AddField(fields, "m_ClassName", Value(name.c_str(), m_Alloc));
            AddField(fields, "m_Namespace", Value(ns.c_str(), m_Alloc));
            AddField(fields, "m_AssemblyName", Value(owner.c_str(), m_Alloc));
            m_Pending.push_back({script, std::move(fields), file, path, nullptr});
            // The three maps describe the record for later: the full name finds it again, and its
            // names and assembly let IsScriptOf and CheckMethods ask the script checks about it.
            m_Scripts[fullName] = script;
            m_ScriptNames[script] = {ns, name};
            m_ScriptAssemblies[script] = owner;
            return script;
        }

        // --- Scenes ---

        void MakeScenes()
        {
            const Value* scenes = Member(m_Bundle, "scenes");
            if (scenes == nullptr || !scenes->IsArray() || scenes->Empty())
                Fail(m_BundleFile, "/scenes", "expected an array of at least one scene file");
            // Scene i becomes the file "level<i>", and its path is entry i of m_ScenePaths, which
            // becomes the build settings' scene list. Both come from this one loop, so level
            // numbers and list positions agree.
            for (rapidjson::SizeType i = 0; i < scenes->Size(); ++i)
            {
                const Value& entry = (*scenes)[i];
                if (!entry.IsString())
                    Fail(m_BundleFile, JsonPathIndex("/scenes", i), "expected a file name");
                std::string file = (fs::path(m_Folder) / entry.GetString()).string();
                auto doc = std::make_unique<rapidjson::Document>();
                LoadJsonFile(file, *doc);
                if (!doc->IsObject())
                    Fail(file, "", "expected an object");
                CheckKeys(*doc, file, "", {"path", "gameObjects", "settings", "realtimeGI"});
                m_ScenePaths.push_back(RequireString(*doc, "path", file, ""));
                // Taken before the push, so it is the index the new file is about to get.
                int level = int(m_Files.size());
                char name[32];
                snprintf(name, sizeof(name), "level%u", unsigned(i));
                m_Files.push_back({name, {}});
                auto scene = std::make_unique<Scene>();
                scene->file = file;
                const Value* roots = Member(*doc, "gameObjects");
                if (roots == nullptr || !roots->IsArray())
                    Fail(file, "/gameObjects", "expected an array");
                for (rapidjson::SizeType r = 0; r < roots->Size(); ++r)
                    MakeGameObject((*roots)[r], nullptr, "", *scene, level, JsonPathIndex("/gameObjects", r));
                // The GI step looks for the queued LightmapSettings of this scene, so the settings
                // must be made first.
                MakeSceneSettings(*doc, *scene, level);
                MakeRealtimeGI(*doc, *scene, m_ScenePaths.back());
                m_Scenes.push_back(std::move(scene));
                m_SceneDocs.push_back(std::move(doc));
            }
        }

        // A scene's realtime GI ("realtimeGI": {"systems": [...], "probeSets": [...]}): the GI data
        // files of each system and probe set under the scene's GI folder, and the scene
        // mapping in its lightmap settings. A system: "name", "resolution" (texels a side) and
        // its "renderers", each a reference to a renderer, its "rect" in the system's lightmap
        // (scale x, y, offset x, y) and the world rectangle it covers there ("origin", "u",
        // "v", "normal"): a texel whose centre lies in the rect gets the sample
        // origin + s u + t v with that normal. A probe set: "name", its "positions" and the
        // "firstProbe" of them in the light probes the lightmap settings name (0 when not given).
        void MakeRealtimeGI(const Value& doc, Scene& scene, const std::string& scenePath)
        {
            const Value* gi = Member(doc, "realtimeGI");
            if (gi == nullptr)
                return;
            const std::string& file = scene.file;
            if (!gi->IsObject())
                Fail(file, "/realtimeGI", "expected an object");
            CheckKeys(*gi, file, "/realtimeGI", {"systems", "probeSets"});
            // A pointer into m_Pending, used until the end of this function. Nothing in between
            // may add to that list, since growth could move its entries.
            PendingFields* settings = nullptr;
            for (PendingFields& pending : m_Pending)
                if (pending.scene == &scene && pending.object->GetType()->GetName() == std::string("LightmapSettings"))
                    settings = &pending;
            if (settings == nullptr)
                Fail(file, "/realtimeGI", "needs the scene's \"settings\" to name LightmapSettings");
            const std::string folder = EnlightenRuntimeManager::GetSceneGIDataPath(scenePath.c_str()).c_str();
            auto hashOf = [&](const std::string& kind, const std::string& name)
            {
                // The names of the data files come from the text "<scene path>/<kind>/<name>", so
                // the same content gives the same file names in every bake. The kind keeps the
                // input, radiosity and atlas hashes of one system apart.
                const std::string text = scenePath + "/" + kind + "/" + name;
                return ComputeHash128(text.data(), text.size());
            };
            auto hashValue = [&](const Hash128& hash)
            {
                Value bytes(rapidjson::kArrayType);
                // The hash is stored as its 16 bytes in memory order, one number each.
                const uint8_t* b = reinterpret_cast<const uint8_t*>(hash.u64);
                for (int i = 0; i < 16; ++i)
                    bytes.PushBack(int(b[i]), m_Alloc);
                return bytes;
            };
            auto addFile = [&](const Hash128& hash, const char* extension, std::vector<uint8_t> bytes) {
                m_GIFiles.push_back(
                    {folder + "/" + GetRelativeHashFilePath(hash, extension).c_str(), std::move(bytes)});
            };
            auto vec3 = [&](const Value& owner, const char* key, const std::string& at)
            {
                const Value* v = Member(owner, key);
                if (v == nullptr || !v->IsArray() || v->Size() != 3 || !(*v)[0].IsNumber() || !(*v)[1].IsNumber() ||
                    !(*v)[2].IsNumber())
                    Fail(file, JsonPathMember(at, key), "expected three numbers");
                return Vector3f((*v)[0].GetFloat(), (*v)[1].GetFloat(), (*v)[2].GetFloat());
            };
            Value renderers(rapidjson::kArrayType), systems(rapidjson::kArrayType), atlases(rapidjson::kArrayType),
                probeSets(rapidjson::kArrayType);
            const Value* list = Member(*gi, "systems");
            for (rapidjson::SizeType i = 0; list != nullptr && list->IsArray() && i < list->Size(); ++i)
            {
                const Value& system = (*list)[i];
                const std::string at = JsonPathIndex("/realtimeGI/systems", i);
                CheckKeys(system, file, at, {"name", "resolution", "renderers"});
                const std::string name = RequireString(system, "name", file, at);
                const Value* resolution = Member(system, "resolution");
                // Also guarantees that the size fits the loops and buffers below, which use it as
                // a divisor and as the length of a row.
                if (resolution == nullptr || !resolution->IsInt() || resolution->GetInt() < 2 ||
                    resolution->GetInt() > 1024 || resolution->GetInt() % 2 != 0)
                    Fail(file, JsonPathMember(at, "resolution"), "expected an even size of 2 to 1024 texels");
                const int size = resolution->GetInt();
                // Six floats for each texel: a position followed by a normal. Texels that no
                // renderer covers stay at zero.
                std::vector<float> samples(size_t(size) * size * 6, 0.0f);
                // Each renderer is one material of the system, named by its instance hash and
                // the system ID; every texel knows the material it shows.
                std::vector<Enlighten::MaterialKey> materialKeys;
                // A texel starts with 0xFFFF, which no renderer writes for an index below that
                // number, and so remains marked as showing no material.
                std::vector<uint16_t> texelMaterials(size_t(size) * size, 0xFFFF);
                const Hash128 inputHash = hashOf("input", name);
                const Value* members = Member(system, "renderers");
                if (members == nullptr || !members->IsArray() || members->Empty())
                    Fail(file, JsonPathMember(at, "renderers"), "expected a non-empty array");
                // The renderers of the scene's systems stand in one list, and a system owns a run
                // of it. If the first system has three renderers and the second two, the second
                // run starts at 3 and has the length 2.
                const uint32_t firstRenderer = renderers.Size();
                for (rapidjson::SizeType r = 0; r < members->Size(); ++r)
                {
                    const Value& member = (*members)[r];
                    const std::string rat = JsonPathIndex(JsonPathMember(at, "renderers"), r);
                    CheckKeys(member, file, rat, {"renderer", "rect", "origin", "u", "v", "normal"});
                    const Value* rect = Member(member, "rect");
                    if (rect == nullptr || !rect->IsArray() || rect->Size() != 4)
                        Fail(file, JsonPathMember(rat, "rect"), "expected scale x, y and offset x, y");
                    const float sx = (*rect)[0].GetFloat(), sy = (*rect)[1].GetFloat(), ox = (*rect)[2].GetFloat(),
                                oy = (*rect)[3].GetFloat();
                    const Vector3f origin = vec3(member, "origin", rat), u = vec3(member, "u", rat),
                                   v = vec3(member, "v", rat), n = vec3(member, "normal", rat);
                    for (int y = 0; y < size; ++y)
                        for (int x = 0; x < size; ++x)
                        {
                            // Turns the texel's centre into a position within the renderer's rect.
                            // With 4 texels a side, scale 0.5 and offset 0.5, texel 2 has its
                            // centre at 0.625 and gives s = 0.25, while texel 1 at 0.375 gives
                            // -0.25 and is skipped.
                            const float s = ((float(x) + 0.5f) / float(size) - ox) / sx;
                            const float t = ((float(y) + 0.5f) / float(size) - oy) / sy;
                            if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f)
                                continue;
                            const Vector3f p = origin + u * s + v * t;
                            // Where two rects overlap, the later renderer wins, for the material
                            // as well as for the sample.
                            texelMaterials[size_t(y) * size + x] = uint16_t(r);
                            float* out = &samples[(size_t(y) * size + x) * 6];
                            out[0] = p.x;
                            out[1] = p.y;
                            out[2] = p.z;
                            out[3] = n.x;
                            out[4] = n.y;
                            out[5] = n.z;
                        }
                    Value record(rapidjson::kObjectType);
                    record.AddMember("renderer", Value(*Member(member, "renderer"), m_Alloc), m_Alloc);
                    Value st(rapidjson::kArrayType);
                    for (float f : {sx, sy, ox, oy})
                        st.PushBack(f, m_Alloc);
                    record.AddMember("dynamicLightmapSTInSystem", st, m_Alloc);
                    record.AddMember("systemId", int(i), m_Alloc);
                    const Hash128 instance = hashOf("instance", name + "/" + std::to_string(r));
                    record.AddMember("instanceHash", hashValue(instance), m_Alloc);
                    Enlighten::MaterialKey key;
                    // The key is 32 bytes: the renderer's instance hash and then the hash of the
                    // system's input. The instance hash has to be the one stored in the renderer's
                    // record above, or the two could not be matched.
                    std::memcpy(key.bytes, &instance, 16);
                    std::memcpy(key.bytes + 16, &inputHash, 16);
                    materialKeys.push_back(key);
                    renderers.PushBack(record, m_Alloc);
                }
                const Hash128 input = hashOf("input", name), radiosity = hashOf("radiosity", name),
                              atlas = hashOf("atlas", name);
                Value record(rapidjson::kObjectType);
                // rapidjson moves a value when it is added, so the records are used up here. The
                // renderer list stays whole, because only its size was read.
                record.AddMember("rendererIndex", firstRenderer, m_Alloc);
                record.AddMember("rendererSize", members->Size(), m_Alloc);
                // Every system has an atlas of its own, with its own number and with offset 0, and
                // the atlas has the size of the system.
                record.AddMember("atlasIndex", int(i), m_Alloc);
                record.AddMember("atlasOffsetX", 0, m_Alloc);
                record.AddMember("atlasOffsetY", 0, m_Alloc);
                record.AddMember("inputSystemHash", hashValue(input), m_Alloc);
                record.AddMember("radiositySystemHash", hashValue(radiosity), m_Alloc);
                systems.PushBack(record, m_Alloc);
                Value atlasRecord(rapidjson::kObjectType);
                atlasRecord.AddMember("atlasSize", size, m_Alloc);
                atlasRecord.AddMember("atlasHash", hashValue(atlas), m_Alloc);
                atlasRecord.AddMember("firstSystemId", int(i), m_Alloc);
                atlases.PushBack(atlasRecord, m_Alloc);
                // The data files of a system share the radiosity hash and differ in their
                // extension.
                addFile(radiosity, "iws.neo", Enlighten::EncodeInputWorkspace(size, size, samples.data()));
                addFile(radiosity, "vis", Enlighten::EncodeVisibilityData({}));
                addFile(radiosity, "rsc.neo", Enlighten::EncodeRadSystemCore(size, size));
                addFile(radiosity, "rgb", Enlighten::EncodeRGBXTexture(size, size));
                addFile(radiosity, "caw",
                        Enlighten::EncodeClusterAlbedoWorkspaceMaterialData(size, size, materialKeys, texelMaterials));
                // One chart per renderer rectangle; texels outside every rect are chart 0.
                // The mask is the size of the render it keeps dilation inside of: twice the system's.
                const int32_t width = size * 2, height = size * 2;
                // Two 32-bit sizes and then one 32-bit chart number for each pixel. A system of 64
                // texels has a mask of 128 x 128, which makes 8 + 65536 = 65544 bytes.
                std::vector<uint8_t> mask(8 + size_t(width) * height * 4, 0);
                std::memcpy(mask.data(), &width, 4);
                std::memcpy(mask.data() + 4, &height, 4);
                for (rapidjson::SizeType r = 0; r < members->Size(); ++r)
                {
                    const Value& rect = *Member((*members)[r], "rect");
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                        {
                            const float s =
                                ((float(x) + 0.5f) / float(width) - rect[2].GetFloat()) / rect[0].GetFloat();
                            const float t =
                                ((float(y) + 0.5f) / float(height) - rect[3].GetFloat()) / rect[1].GetFloat();
                            if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f)
                                continue;
                            // Charts count from 1, because 0 already means that no renderer covers
                            // the pixel.
                            const uint32_t chart = r + 1;
                            std::memcpy(mask.data() + 8 + (size_t(y) * width + x) * 4, &chart, 4);
                        }
                }
                addFile(radiosity, "ecm", std::move(mask));
            }
            // Each probe set lights a range of the light probes the lightmap settings name (from
            // its "firstProbe", 0 when not given): their list of probe sets says which.
            PendingFields* lightProbes = nullptr;
            // The settings' fields are still plain JSON, so the light probes are found by their
            // "@Name" text and then by their entry in the queue. If the name is not a LightProbes
            // asset the pointer stays null and the probe sets are written without being listed
            // there.
            if (settings->fields.IsObject() && settings->fields.HasMember("m_LightProbes") &&
                settings->fields["m_LightProbes"].IsString())
            {
                const std::string name = settings->fields["m_LightProbes"].GetString();
                auto asset = name.size() > 1 && name[0] == '@' ? m_Assets.find(name.substr(1)) : m_Assets.end();
                for (PendingFields& pending : m_Pending)
                    if (asset != m_Assets.end() && pending.object == asset->second &&
                        pending.object->GetType()->GetName() == std::string("LightProbes"))
                        lightProbes = &pending;
            }
            // Added only when it is not there, so sets the content lists, or sets from another
            // scene with the same light probes, stay and new ones are appended.
            if (lightProbes != nullptr && !lightProbes->fields.HasMember("m_ProbeSets"))
                AddField(lightProbes->fields, "m_ProbeSets", Value(rapidjson::kArrayType));
            const Value* sets = Member(*gi, "probeSets");
            for (rapidjson::SizeType i = 0; sets != nullptr && sets->IsArray() && i < sets->Size(); ++i)
            {
                const Value& set = (*sets)[i];
                const std::string at = JsonPathIndex("/realtimeGI/probeSets", i);
                CheckKeys(set, file, at, {"name", "positions", "firstProbe"});
                const Hash128 hash = hashOf("probes", RequireString(set, "name", file, at));
                const Value* positions = Member(set, "positions");
                if (positions == nullptr || !positions->IsArray())
                    Fail(file, JsonPathMember(at, "positions"), "expected an array of positions");
                // A 32-bit count and then four floats for each probe, the last of them 1. Two
                // probes make 4 + 32 = 36 bytes.
                std::vector<uint8_t> pos(4 + size_t(positions->Size()) * 16, 0);
                const uint32_t count = positions->Size();
                std::memcpy(pos.data(), &count, 4);
                for (rapidjson::SizeType k = 0; k < positions->Size(); ++k)
                {
                    const Value& p = (*positions)[k];
                    if (!p.IsArray() || p.Size() != 3)
                        Fail(file, JsonPathIndex(JsonPathMember(at, "positions"), k), "expected three numbers");
                    const float xyz[4] = {p[0].GetFloat(), p[1].GetFloat(), p[2].GetFloat(), 1.0f};
                    std::memcpy(pos.data() + 4 + size_t(k) * 16, xyz, 16);
                }
                addFile(hash, "rpc.neo", Enlighten::EncodeRadProbeSetCore(int32_t(count)));
                addFile(hash, "pos", std::move(pos));
                probeSets.PushBack(hashValue(hash), m_Alloc);
                if (lightProbes != nullptr)
                {
                    const Value* first = Member(set, "firstProbe");
                    if (first != nullptr && !first->IsInt())
                        Fail(file, JsonPathMember(at, "firstProbe"), "expected a probe index");
                    Value entry(rapidjson::kObjectType);
                    entry.AddMember("hash", hashValue(hash), m_Alloc);
                    // The probes of this set are the probeCount entries from firstProbe on in the
                    // light probes asset. If two sets share one asset, the second needs a
                    // firstProbe that steps past the first set's probes.
                    entry.AddMember("firstProbe", first != nullptr ? first->GetInt() : 0, m_Alloc);
                    entry.AddMember("probeCount", int(count), m_Alloc);
                    lightProbes->fields["m_ProbeSets"].PushBack(entry, m_Alloc);
                }
            }
            Value mapping(rapidjson::kObjectType);
            mapping.AddMember("m_Renderers", renderers, m_Alloc);
            mapping.AddMember("m_Systems", systems, m_Alloc);
            mapping.AddMember("m_Probesets", probeSets, m_Alloc);
            mapping.AddMember("m_SystemAtlases", atlases, m_Alloc);
            // The lists were filled by the loops above and are moved into the mapping, so this has
            // to be the last step.
            AddField(settings->fields, "m_EnlightenSceneMapping", std::move(mapping));
        }

        // A scene's own managers ("settings": {"RenderSettings": {fields}}): one object of each
        // named per-scene manager class, stored in the scene's level file.
        void MakeSceneSettings(const Value& doc, Scene& scene, int file)
        {
            const Value* given = Member(doc, "settings");
            if (given == nullptr)
                return;
            if (!given->IsObject())
                Fail(scene.file, "/settings", "expected an object keyed by per-scene manager class");
            ManagerContext& context = GetManagerContext();
            for (auto m = given->MemberBegin(); m != given->MemberEnd(); ++m)
            {
                const std::string name(m->name.GetString(), m->name.GetStringLength());
                const std::string path = JsonPathMember("/settings", name.c_str());
                const Kolvi::Type* type = nullptr;
                // The manager slots from kGlobalManagerCount on belong to scenes, and the global
                // ones lie below. A global manager named here is therefore reported as unknown, as
                // it has its place under "managers".
                for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
                    if (context.m_ManagerTypes[slot] != nullptr && name == context.m_ManagerTypes[slot]->GetName())
                        type = context.m_ManagerTypes[slot];
                if (type == nullptr || type->GetFactory() == nullptr || type->IsAbstract())
                    Fail(scene.file, path, "unknown per-scene manager class (not a scene manager of this build)");
                Object* manager = Produce(type, file);
                Value fields = CopyFields(&m->value, scene.file, path, {}, "");
                // The scene goes along with the fields, so settings may refer to game objects with
                // "#Path".
                m_Pending.push_back({manager, std::move(fields), scene.file, path, &scene});
            }
        }

        // Makes a game object, its components and, by calling itself, its children, and queues
        // their fields. Nothing is linked yet: components and owner refer to each other through
        // Ref, and the parent and child links wait in m_Hierarchy. The game object is placed
        // first, then its transform, the other components and the children. The transform is
        // returned for the parent's child list.
        Transform* MakeGameObject(const Value& desc, Transform* parent, const std::string& parentPath, Scene& scene,
                                  int file, const std::string& path)
        {
            const std::string& sceneFile = scene.file;
            if (!desc.IsObject())
                Fail(sceneFile, path, "expected an object");
            CheckKeys(desc, sceneFile, path, {"name", "fields", "components", "children"});
            std::string name = RequireString(desc, "name", sceneFile, path);
            // References are split at '/' into levels and at ':' before a class, so a name with
            // one of these could not be referred to without doubt.
            if (name.find('/') != std::string::npos || name.find(':') != std::string::npos)
                Fail(sceneFile, JsonPathMember(path, "name"), "names may not hold '/' or ':'");
            std::string goPath = parentPath.empty() ? name : parentPath + "/" + name;
            // Two siblings of the same name would have the same path, and "#Path" could mean
            // either.
            if (scene.byPath.count(goPath))
                Fail(sceneFile, JsonPathMember(path, "name"), "a second game object at '" + goPath + "'");

            GameObject* go = static_cast<GameObject*>(Produce(TypeOf<GameObject>(), file));
            scene.byPath[goPath] = go;
            Value goFields = CopyFields(Member(desc, "fields"), sceneFile, JsonPathMember(path, "fields"),
                                        {"m_Component", "m_Name"}, "set by the bake from the game object's entry");
            AddField(goFields, "m_Name", Value(name.c_str(), m_Alloc));

            // The transform comes first; a listed one must be the first component.
            const Value* list = Member(desc, "components");
            if (list != nullptr && !list->IsArray())
                Fail(sceneFile, JsonPathMember(path, "components"), "expected an array");
            // The components with the JSON path of each, in the order in which they will stand in
            // m_Component.
            std::vector<std::pair<Object*, std::string>> components;
            Transform* transform = nullptr;
            rapidjson::SizeType count = list != nullptr ? list->Size() : 0;
            for (rapidjson::SizeType c = 0; c < count; ++c)
            {
                const Value& comp = (*list)[c];
                std::string cpath = JsonPathIndex(JsonPathMember(path, "components"), c);
                if (!comp.IsObject())
                    Fail(sceneFile, cpath, "expected an object");
                CheckKeys(comp, sceneFile, cpath, {"class", "script", "fields"});
                const Value* cls = Member(comp, "class");
                const Value* script = Member(comp, "script");
                // The comparison is true when both are given and also when neither is, so exactly
                // one key passes.
                if ((cls == nullptr) == (script == nullptr))
                    Fail(sceneFile, cpath, "expected one of \"class\" or \"script\"");
                Object* object;
                Value fields = CopyFields(Member(comp, "fields"), sceneFile, JsonPathMember(cpath, "fields"),
                                          {"m_GameObject", "m_Father", "m_Children", "m_Script"},
                                          "set by the bake from the scene's structure");
                if (cls != nullptr)
                {
                    if (!cls->IsString())
                        Fail(sceneFile, JsonPathMember(cpath, "class"), "expected a class name");
                    const Kolvi::Type* type =
                        ConcreteClass(cls->GetString(), sceneFile, JsonPathMember(cpath, "class"));
                    if (!type->IsDerivedFrom(TypeOf<Kolvi::Component>()))
                        Fail(sceneFile, JsonPathMember(cpath, "class"),
                             std::string("class '") + cls->GetString() + "' is not a component");
                    // A game object has one transform, and it leads the component list. A
                    // transform given further down would be a second one, or would come after a
                    // default one was already made.
                    if (type->IsDerivedFrom(TypeOf<Transform>()) && c != 0)
                        Fail(sceneFile, JsonPathMember(cpath, "class"), "only the first component may be a transform");
                    if (std::string(cls->GetString()) == "MonoBehaviour")
                        Fail(sceneFile, JsonPathMember(cpath, "class"), "script components are given by \"script\"");
                    if (c == 0 && type->IsDerivedFrom(TypeOf<Transform>()))
                    {
                        object = Produce(type, file);
                        transform = static_cast<Transform*>(object);
                    }
                    else
                    {
                        if (transform == nullptr)
                            transform = static_cast<Transform*>(Produce(TypeOf<Transform>(), file));
                        object = Produce(type, file);
                    }
                }
                else
                {
                    if (!script->IsString())
                        Fail(sceneFile, JsonPathMember(cpath, "script"), "expected a class name");
                    Object* record = ScriptRecord(script->GetString(), sceneFile, JsonPathMember(cpath, "script"));
                    if (transform == nullptr)
                        transform = static_cast<Transform*>(Produce(TypeOf<Transform>(), file));
                    object = Produce(Kolvi::Type::FindTypeByName("MonoBehaviour"), file);
                    if (m_ScriptDomain != nullptr)
                        static_cast<MonoBehaviour*>(object)->SetScript(static_cast<MonoScript*>(record));
                    AddField(fields, "m_Script", Ref(record));
                    // Lets IsScriptOf and CheckMethods get from the behaviour to the script it
                    // runs.
                    m_BehaviourScripts[object] = record;
                }
                AddField(fields, "m_GameObject", Ref(go));
                m_Pending.push_back({object, std::move(fields), sceneFile, JsonPathMember(cpath, "fields"), &scene});
                components.push_back({object, cpath});
            }
            // No component was listed, so the transform made here is the only one. It has no
            // fields in the content and is queued with nothing but its owner.
            if (transform == nullptr)
            {
                transform = static_cast<Transform*>(Produce(TypeOf<Transform>(), file));
                Value fields(rapidjson::kObjectType);
                AddField(fields, "m_GameObject", Ref(go));
                m_Pending.push_back({transform, std::move(fields), sceneFile, path, &scene});
                components.insert(components.begin(), {transform, path});
            }
            else if (components.empty() || components[0].first != transform)
            {
                // The transform was made on the way because the first component was another one.
                // The loop queued only listed components, so its entry and its place at the front
                // of the list are added now.
                Value fields(rapidjson::kObjectType);
                AddField(fields, "m_GameObject", Ref(go));
                m_Pending.push_back({transform, std::move(fields), sceneFile, path, &scene});
                components.insert(components.begin(), {transform, path});
            }

            Value componentList(rapidjson::kArrayType);
            for (auto& [object, cpath] : components)
            {
                // Each element is an object with the single member "component", the shape that the
                // m_Component array has in a serialized game object.
                Value pair(rapidjson::kObjectType);
                AddField(pair, "component", Ref(object));
                componentList.PushBack(pair, m_Alloc);
            }
            AddField(goFields, "m_Component", std::move(componentList));
            m_Pending.push_back({go, std::move(goFields), sceneFile, JsonPathMember(path, "fields"), &scene});

            Value children(rapidjson::kArrayType);
            const Value* kids = Member(desc, "children");
            if (kids != nullptr && !kids->IsArray())
                Fail(sceneFile, JsonPathMember(path, "children"), "expected an array");
            for (rapidjson::SizeType k = 0; kids != nullptr && k < kids->Size(); ++k)
            {
                Transform* child = MakeGameObject((*kids)[k], transform, goPath, scene, file,
                                                  JsonPathIndex(JsonPathMember(path, "children"), k));
                children.PushBack(Ref(child), m_Alloc);
            }
            // Children come before their parent in this list because of the recursion. SetFields
            // searches it by transform, so the order does not matter. A null parent marks a root.
            m_Hierarchy.push_back({transform, parent, std::move(children)});
            return transform;
        }

        // --- Built-in shaders ---

        // The engine's resource file is packed apart from the bundle: its shaders stand here
        // as placeholders at their local IDs in a file that is referred to but never written.
        void MakeBuiltinShaders()
        {
            if (m_ShaderFolders.empty())
                return;
            const Kolvi::Type* shaderType = Kolvi::Type::FindTypeByName("Shader");
            if (shaderType == nullptr || shaderType->GetFactory() == nullptr)
                throw BakeError("this build has no Shader class for the built-in shaders");
            // The index exists only from here on, behind the levels. It is also what Run compares
            // with to leave the file out.
            m_BuiltinFile = int(m_Files.size());
            // The name is what ends up in the external records of files that use a built-in
            // shader, and the player finds the resource file by it.
            m_Files.push_back({kBuiltinResourceFile, {}});
            std::set<int64_t> used;
            for (const std::string& folder : m_ShaderFolders)
            {
                // Compute shaders are found by name at run time; no bundle refers to them.
                if (IsComputeShaderFolder(folder))
                    continue;
                BuiltinShaderID id;
                std::string error;
                if (!ReadBuiltinShaderID(folder, id, error))
                    throw BakeError(error);
                // Both must be unique: the local ID because stored references point to it, the
                // name because "builtin:Name" and the script mapper look shaders up by it.
                if (!used.insert(id.localID).second || m_BuiltinShaders.count(id.name))
                    throw BakeError(folder + "/shader.json: a second built-in shader with the name '" + id.name +
                                    "' or local ID " + std::to_string(id.localID));
                Object* shader = Object::Produce(shaderType);
                shader->Reset();
                // The shader keeps the ID its folder states, the same one the resource file is
                // packed with, so a reference written by the bake finds the real shader at run
                // time.
                Place(shader, m_BuiltinFile, id.localID);
                m_BuiltinShaders[id.name] = shader;
            }
        }

        // --- Managers ---

        void MakeManagers()
        {
            const Value* given = Member(m_Bundle, "managers");
            if (given != nullptr && !given->IsObject())
                Fail(m_BundleFile, "/managers", "expected an object keyed by manager class");
            ManagerContext& context = GetManagerContext();
            std::set<std::string> used;
            for (int slot = 0; slot < kGlobalManagerCount; ++slot)
            {
                const Kolvi::Type* type = context.m_ManagerTypes[slot];
                if (type == nullptr || type->GetFactory() == nullptr || type->IsAbstract())
                    continue;
                const Value* fields = given != nullptr ? Member(*given, type->GetName()) : nullptr;
                // The script manager is stored only for bundles that use scripts; the
                // delayed-call manager only lives at run time.
                if (slot == kMonoManager && fields == nullptr && m_Scripts.empty())
                    continue;
                if (slot == kDelayedCallManager)
                    continue;
                Object* manager = Object::Produce(type);
                manager->Reset();
                // A manager's local ID is fixed by its slot: slot 4 is always 5, even when an
                // earlier slot was skipped. A running number would shift the managers behind a
                // skipped one.
                Place(manager, kGlobalManagers, slot + 1);
                std::string path = JsonPathMember("/managers", type->GetName());
                Value merged = CopyFields(fields, m_BundleFile, path, {}, "");
                if (slot == kBuildSettings && !merged.HasMember("scenes"))
                {
                    Value list(rapidjson::kArrayType);
                    for (const std::string& p : m_ScenePaths)
                        list.PushBack(Value(p.c_str(), m_Alloc), m_Alloc);
                    AddField(merged, "scenes", std::move(list));
                }
                // Every built-in shader is findable by name at run time.
                if (slot == kScriptMapper && !merged.HasMember("m_Shaders") && !m_BuiltinShaders.empty())
                {
                    // One pair of shader and name for each built-in shader, in the form the
                    // serialized map has. The map is ordered by name, so the result does not
                    // depend on the order of the shader folders.
                    Value pairs(rapidjson::kArrayType);
                    for (auto& [name, shader] : m_BuiltinShaders)
                    {
                        Value pair(rapidjson::kArrayType);
                        pair.PushBack(Ref(shader), m_Alloc);
                        pair.PushBack(Value(name.c_str(), m_Alloc), m_Alloc);
                        pairs.PushBack(pair, m_Alloc);
                    }
                    Value map(rapidjson::kObjectType);
                    map.AddMember("m_ObjectToName", pairs, m_Alloc);
                    AddField(merged, "m_Shaders", std::move(map));
                }
                // Tiers render forward unless the content picks another path (a reset tier
                // would say vertex-lit, which no content means).
                if (slot == kGraphicsSettings)
                    for (const char* tier : {"m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3"})
                    {
                        // A tier that the content leaves out is added as an empty object, and the
                        // path is then set only where it is not given. A tier with a renderingPath
                        // of its own is not changed.
                        if (!merged.HasMember(tier))
                            AddField(merged, tier, Value(rapidjson::kObjectType));
                        if (merged[tier].IsObject() && !merged[tier].HasMember("renderingPath"))
                            AddField(merged[tier], "renderingPath", Value(1));
                    }
                if (slot == kResourceManager && !merged.HasMember("m_Container") && !m_ResourcePaths.empty())
                {
                    // Pairs of lowered path and object, from the "resource" keys of the assets. A
                    // container given in the content replaces this list as a whole.
                    Value list(rapidjson::kArrayType);
                    for (const auto& [key, object] : m_ResourcePaths)
                    {
                        Value pair(rapidjson::kArrayType);
                        pair.PushBack(Value(key.c_str(), m_Alloc), m_Alloc);
                        pair.PushBack(Ref(object), m_Alloc);
                        list.PushBack(pair, m_Alloc);
                    }
                    AddField(merged, "m_Container", std::move(list));
                }
                if (slot == kMonoManager)
                    ListEngineAssemblyFirst(merged);
                if (slot == kMonoManager && !merged.HasMember("m_Scripts"))
                {
                    Value list(rapidjson::kArrayType);
                    for (auto& [name, script] : m_Scripts)
                        list.PushBack(Ref(script), m_Alloc);
                    AddField(merged, "m_Scripts", std::move(list));
                }
                used.insert(type->GetName());
                m_Pending.push_back({manager, std::move(merged), m_BundleFile, path, nullptr});
            }
            // Catches misspelt names and names of per-scene managers. It runs after the loop
            // because only then is it known which classes were used. A manager that was skipped
            // counts as unknown as well.
            if (given != nullptr)
                for (auto m = given->MemberBegin(); m != given->MemberEnd(); ++m)
                    if (!used.count(m->name.GetString()))
                        Fail(m_BundleFile, JsonPathMember("/managers", m->name.GetString()),
                             "unknown manager class (not a global manager of this build)");
            // Objects in "globalgamemanagers" sit at slot + 1: keep the file's list in that order.
            std::sort(m_Files[kGlobalManagers].objects.begin(), m_Files[kGlobalManagers].objects.end(),
                      [&](Object* a, Object* b)
                      { return m_Placements[a->GetInstanceID()].localID < m_Placements[b->GetInstanceID()].localID; });
            // Fills "globalgamemanagers.assets" with a single object that keeps its defaults, as
            // no fields are queued for it. A build without the class leaves the file empty.
            if (const Kolvi::Type* preload = Kolvi::Type::FindTypeByName("PreloadData"))
                Produce(preload, kGlobalManagerAssets);
        }

        // The engine asks for its own classes in "KolviEngine.dll" (the runtime opens it as the
        // core module), and the first assembly's lookups also search the script assemblies: the
        // script manager lists it first, whatever else the bundle lists (its type word kept).
        void ListEngineAssemblyFirst(Value& fields)
        {
            if (!fields.HasMember("m_AssemblyNames"))
                AddField(fields, "m_AssemblyNames", Value(rapidjson::kArrayType));
            if (!fields.HasMember("m_AssemblyTypes"))
                AddField(fields, "m_AssemblyTypes", Value(rapidjson::kArrayType));
            Value& names = fields["m_AssemblyNames"];
            Value& types = fields["m_AssemblyTypes"];
            // A malformed list is left for the field check to name.
            if (!names.IsArray() || !types.IsArray())
                return;
            auto isEngine = [](const Value& name)
            { return name.IsString() && std::strcmp(name.GetString(), kEngineAssembly) == 0; };
            Value listedNames(rapidjson::kArrayType);
            Value listedTypes(rapidjson::kArrayType);
            listedNames.PushBack(Value(kEngineAssembly, m_Alloc), m_Alloc);
            listedTypes.PushBack(Value(kEngineAssemblyType), m_Alloc);
            bool typeTaken = false;
            for (rapidjson::SizeType i = 0; i < names.Size(); ++i)
            {
                // The list of types may be shorter than that of names, and a name without a type
                // gets 0. This keeps the two lists equally long, which they must be because
                // position i describes the same assembly in both.
                Value type = i < types.Size() ? Value(types[i], m_Alloc) : Value(0);
                if (isEngine(names[i]))
                {
                    // The first mention of the engine assembly gives its type word, and further
                    // mentions are dropped. If it is not listed, the default set above remains.
                    if (!typeTaken)
                        listedTypes[0] = type;
                    typeTaken = true;
                    continue;
                }
                listedNames.PushBack(Value(names[i], m_Alloc), m_Alloc);
                listedTypes.PushBack(type, m_Alloc);
            }
            names = listedNames;
            types = listedTypes;
        }

        // --- Fields ---
        // --- Fields ---

        int32_t Resolve(const Value& value, const std::string& pptrType, const std::string& path,
                        const PendingFields& pending)
        {
            if (!value.IsString() || value.GetStringLength() == 0)
                Fail(pending.file, path, kReferenceForms);
            std::string text(value.GetString(), value.GetStringLength());
            std::string wanted = ClassOfPPtr(pptrType);
            // A field of a script class: the referred behaviour must run that class (or one
            // derived from it).
            std::string wantedScript;
            // For "PPtr<$Foo>", 10 characters long, this takes 3 characters from position 6 and
            // gives "Foo". It is left empty when the class is one of the engine's, as the type
            // check at the end is enough then.
            if (pptrType.compare(0, 6, "PPtr<$") == 0 && wanted == "MonoBehaviour")
                wantedScript = pptrType.substr(6, pptrType.size() - 7);
            const Kolvi::Type* wantedType = Kolvi::Type::FindTypeByName(wanted.c_str());
            if (wantedType == nullptr)
                Fail(pending.file, path, "the field refers to class '" + wanted + "', which this build does not have");
            Object* target = nullptr;
            if (text[0] == kInstancePrefix)
                target = FindObjectByInstanceID(int32_t(std::stol(text.substr(1))));
            else if (text.compare(0, kBuiltinPrefix.size(), kBuiltinPrefix) == 0)
            {
                auto it = m_BuiltinShaders.find(text.substr(kBuiltinPrefix.size()));
                if (it == m_BuiltinShaders.end())
                    Fail(pending.file, path,
                         "unresolved reference '" + text + "': no built-in shader of that name" +
                             (m_ShaderFolders.empty() ? " (the bake was given no built-in shaders)" : ""));
                target = it->second;
            }
            else if (text[0] == '@')
            {
                auto it = m_Assets.find(text.substr(1));
                if (it == m_Assets.end())
                    Fail(pending.file, path, "unresolved reference '" + text + "': no asset of that name");
                target = it->second;
            }
            else if (text[0] == '#')
            {
                if (pending.scene == nullptr)
                    Fail(pending.file, path, "unresolved reference '" + text + "': scene paths only work in scenes");
                std::string goPath = text.substr(1);
                std::string cls;
                // "#Canvas/Button:Image" gives the path "Canvas/Button" and the class "Image".
                // Without a colon the class is empty and the type of the field decides.
                size_t colon = goPath.find(':');
                if (colon != std::string::npos)
                {
                    cls = goPath.substr(colon + 1);
                    goPath = goPath.substr(0, colon);
                }
                auto it = pending.scene->byPath.find(goPath);
                if (it == pending.scene->byPath.end())
                    Fail(pending.file, path, "unresolved reference '" + text + "': no game object at '" + goPath + "'");
                GameObject* go = it->second;
                // Without a class, a field that can hold a game object gets the game object
                // itself. A field of type Object does too, since GameObject derives from it.
                if (cls.empty() && TypeOf<GameObject>()->IsDerivedFrom(wantedType))
                    target = go;
                else
                {
                    const Kolvi::Type* find = wantedType;
                    std::string script = wantedScript;
                    if (!cls.empty())
                    {
                        find = Kolvi::Type::FindTypeByName(cls.c_str());
                        // Not an engine class: a script class, by its full or its short name.
                        if (find == nullptr && m_Checks.isScriptSubclass != nullptr)
                        {
                            // The script name is searched among the behaviours, which are all
                            // MonoBehaviour to the engine. FindComponent compares the script class
                            // afterwards.
                            find = TypeOf<MonoBehaviour>();
                            script = cls;
                        }
                        if (find == nullptr)
                            Fail(pending.file, path,
                                 "unresolved reference '" + text + "': unknown class '" + cls + "'");
                    }
                    target = FindComponent(go, find, script);
                    if (target == nullptr)
                        Fail(pending.file, path,
                             "unresolved reference '" + text + "': '" + goPath + "' has no " +
                                 (script.empty() ? std::string(find->GetName())
                                                 : "script component of class " + script));
                    // The reference named a script and the field wants another one. That is
                    // accepted if the component found runs a class derived from the wanted one.
                    if (!wantedScript.empty() && !script.empty() && script != wantedScript &&
                        !IsScriptOf(target, wantedScript))
                        Fail(pending.file, path,
                             "reference '" + text + "' is a " + script + ", the field wants a " + wantedScript);
                }
            }
            else
                Fail(pending.file, path, std::string(kReferenceForms) + ", found '" + text + "'");
            if (target == nullptr)
                Fail(pending.file, path, "unresolved reference '" + text + "'");
            // The last test covers every form of reference, including those the bake wrote itself.
            if (!target->IsDerivedFrom(wantedType))
                Fail(pending.file, path,
                     "reference '" + text + "' is a " + target->GetType()->GetName() + ", the field wants a " + wanted);
            return target->GetInstanceID();
        }

        // The first component of the game object of that engine class and, when `script` is
        // given, a behaviour running that script class or one derived from it.
        Object* FindComponent(GameObject* go, const Kolvi::Type* type, const std::string& script = std::string())
        {
            // Searches the queued fields instead of the game object, whose own component list may
            // not be set yet. This is why entries stay queued after use. The first match in queue
            // order wins when a game object has several fitting components.
            for (const PendingFields& p : m_Pending)
            {
                if (p.object == go || !p.object->IsDerivedFrom(TypeOf<Kolvi::Component>()))
                    continue;
                auto owner = p.fields.FindMember("m_GameObject");
                if (owner == p.fields.MemberEnd() || !owner->value.IsString())
                    continue;
                // The owner is written by Ref, so the first character is the prefix and the rest
                // is the game object's instance ID.
                if (std::stol(std::string(owner->value.GetString() + 1)) == go->GetInstanceID() &&
                    p.object->IsDerivedFrom(type) && (script.empty() || IsScriptOf(p.object, script)))
                    return p.object;
            }
            return nullptr;
        }

        // Whether the behaviour runs the script class `script` (a full or short name) or a
        // class derived from it; true when the bake cannot tell.
        bool IsScriptOf(Object* behaviour, const std::string& script)
        {
            // A behaviour gets its entry when it is made. An object without one is no script
            // component, and the answer is no.
            auto record = m_BehaviourScripts.find(behaviour);
            if (record == m_BehaviourScripts.end())
                return false;
            if (m_Checks.isScriptSubclass == nullptr)
                return true;
            const auto& [ns, name] = m_ScriptNames[record->second];
            return m_Checks.isScriptSubclass(m_ScriptAssemblies[record->second].c_str(), ns.c_str(), name.c_str(),
                                             script.c_str());
        }

        // Applies one queued entry. The object is written to bytes, the content's fields are laid
        // over them along the type tree, and the result is read back into the object. Fields the
        // content does not name keep their current value. It must run once for a queued entry,
        // since the hierarchy fields are appended to its JSON.
        void SetFields(PendingFields& pending)
        {
            // The hierarchy joins the transform's fields here, once every object exists.
            for (HierarchyEntry& h : m_Hierarchy)
            {
                // Only a transform has an entry here. Its children were collected as references
                // while the scene was made.
                if (h.transform != pending.object)
                    continue;
                AddField(pending.fields, "m_Father", h.parent != nullptr ? Ref(h.parent) : Value());
                // A copy, because adding a value to another moves it and would empty the entry.
                AddField(pending.fields, "m_Children", Value(h.children, m_Alloc));
            }
            CheckMethods(pending.fields, pending.path, pending);
            Object& object = *pending.object;
            // Stays installed for both directions, the writing of the current state and the
            // reading of the merged bytes, so references survive as instance IDs.
            ScopedIDConverters identity(&IdentityToInstance, &IdentityToPersistent);
            std::vector<uint8_t> defaults, bytes;
            WriteObjectToVector(object, defaults, kReadWriteFromSerializedFile);
            TypeTree tree;
            BuildObjectTypeTree(&object, kReadWriteFromSerializedFile, tree);
            // The encoder knows the tree and the JSON but not the bake. It hands each reference
            // back to Resolve, with the scene and the file of this entry.
            FieldEncoder encoder(pending.file, [&](const Value& v, const std::string& type, const std::string& path)
                                 { return Resolve(v, type, path, pending); });
            encoder.Encode(tree, defaults, pending.fields, pending.path, bytes);
            ReadObjectFromVector(object, bytes, kReadWriteFromSerializedFile);
            // Follows the reading, since the bounds are computed from the vertices and indexes the
            // mesh has now.
            if (Mesh* mesh = dynamic_kolvi_object_cast<Mesh>(&object))
                DeriveSubMeshBounds(*mesh, pending.fields);
        }

        // Sub-mesh bounds are derived data: an importer computes them from the vertices the
        // sub-mesh indexes, so content gives them only to override that.
        static void DeriveSubMeshBounds(Mesh& mesh, const Value& fields)
        {
            const Value* subMeshes = Member(fields, "m_SubMeshes");
            for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
            {
                // Decided for each sub-mesh alone, so a list may give the bounds of the first and
                // leave those of the second to be computed.
                const bool given = subMeshes != nullptr && subMeshes->IsArray() && i < subMeshes->Size() &&
                                   (*subMeshes)[i].IsObject() && Member((*subMeshes)[i], "localAABB") != nullptr;
                if (!given)
                    mesh.RecalculateSubMeshBounds(i);
            }
        }

        // A persistent call ({"m_Target": reference, "m_MethodName": name, ...}) whose target is
        // a script component must name a method its class has.
        void CheckMethods(const Value& value, const std::string& path, const PendingFields& pending)
        {
            if (value.IsArray())
            {
                for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
                    CheckMethods(value[i], JsonPathIndex(path, i), pending);
                return;
            }
            if (!value.IsObject())
                return;
            for (auto m = value.MemberBegin(); m != value.MemberEnd(); ++m)
                CheckMethods(m->value, JsonPathMember(path, m->name.GetString()), pending);
            const Value* target = Member(value, "m_Target");
            const Value* method = Member(value, "m_MethodName");
            if (target == nullptr || method == nullptr || !target->IsString() || !method->IsString())
                return;
            // Resolved as a plain Object, because only the identity of the target matters here. A
            // null target is not a string and has already returned above.
            int32_t id = Resolve(*target, "PPtr<Object>", JsonPathMember(path, "m_Target"), pending);
            auto script = m_BehaviourScripts.find(FindObjectByInstanceID(id));
            // Targets that are not script components are not checked, and without the callback
            // there is nothing to ask.
            if (script == m_BehaviourScripts.end() || m_Checks.hasMethod == nullptr)
                return;
            const auto& [ns, name] = m_ScriptNames[script->second];
            const std::string& assembly = m_ScriptAssemblies[script->second];
            if (!m_Checks.hasMethod(assembly.c_str(), ns.c_str(), name.c_str(), method->GetString()))
                Fail(pending.file, JsonPathMember(path, "m_MethodName"),
                     std::string("no method '") + method->GetString() + "' on script class '" +
                         (ns.empty() ? name : ns + "." + name) + "'");
        }

        // --- Output ---

        void WriteFile(int index, const std::string& path)
        {
            SerializedFileWriter writer;
            FileWrite write{m_Placements, m_Files, writer, index, {}, {}};
            {
                ScopedFileWrite scope(write);
                for (Object* object : m_Files[size_t(index)].objects)
                    writer.WriteObject(*object, m_Placements[object->GetInstanceID()].localID);
            }
            if (!write.error.empty())
                throw BakeError(m_Folder + ": " + m_Files[size_t(index)].name + ": " + write.error);
            if (!writer.WriteToFile(path.c_str()))
                throw BakeError(path + ": cannot write");
        }

        void WriteText(const std::string& path, const std::string& text)
        {
            // Binary mode, because this also writes the resource and GI data, which must not be
            // altered.
            FILE* f = fopen(path.c_str(), "wb");
            if (f == nullptr)
                throw BakeError(path + ": cannot write: " + strerror(errno));
            bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
            // fclose comes first in the condition, so the file is closed even after a short write.
            // Its result counts too, as buffered data may reach the disk only then.
            if (fclose(f) != 0 || !ok)
                throw BakeError(path + ": cannot write");
        }

        void WriteInfo(const std::string& app)
        {
            const Value* info = Member(m_Bundle, "info");
            // The identifier is the one key demanded here. The rest of the object is written to
            // Info.json as the content gives it.
            if (info == nullptr || !info->IsObject() || !info->HasMember("CFBundleIdentifier"))
                Fail(m_BundleFile, "/info", "expected an object with \"CFBundleIdentifier\"");
            rapidjson::StringBuffer buffer;
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
            info->Accept(writer);
            WriteText((fs::path(app) / "Info.json").string(), std::string(buffer.GetString()) + "\n");
        }

        void WriteBootConfig(const std::string& app)
        {
            const Value* boot = Member(m_Bundle, "bootConfig");
            if (boot == nullptr)
                return;
            if (!boot->IsObject())
                Fail(m_BundleFile, "/bootConfig", "expected an object of strings");
            std::string text;
            for (auto m = boot->MemberBegin(); m != boot->MemberEnd(); ++m)
            {
                if (!m->value.IsString())
                    Fail(m_BundleFile, JsonPathMember("/bootConfig", m->name.GetString()), "expected a string");
                std::string key = m->name.GetString(), value = m->value.GetString();
                // A line is read as "key=value". A line break in either part would start another
                // entry, and '=' in a key would move the split, while '=' in a value is allowed.
                if (key.empty() || key.find_first_of("=\n") != std::string::npos ||
                    value.find('\n') != std::string::npos)
                    Fail(m_BundleFile, JsonPathMember("/bootConfig", key.c_str()),
                         "keys and values are single lines; keys hold no '='");
                text += key + "=" + value + "\n";
            }
            WriteText((fs::path(app) / "Data" / "boot.config").string(), text);
        }

        // Indexes into m_Files for the files that Run adds first, in the same order.
        enum
        {
            kGlobalManagers = 0,
            kGlobalManagerAssets = 1,
            kSharedAssets = 2,
        };

        // The parent and children of one transform, kept apart from its fields until SetFields
        // joins them. The children are references made by Ref, in the order of the description.
        struct HierarchyEntry
        {
            Transform* transform;
            Transform* parent;
            Value children;
        };

        static constexpr const char* kReferenceForms =
            "expected a reference (\"#Path\", \"#Path:Class\", \"@Asset\", \"builtin:Shader/Name\" or null)";
        static constexpr std::string_view kBuiltinPrefix = "builtin:";
        // The path the player maps to its built-in resource file.
        // The engine's own assembly name and the type word of an engine assembly.
        static constexpr const char* kEngineAssembly = "KolviEngine.dll";
        static constexpr int kEngineAssemblyType = 1;
        static constexpr const char* kBuiltinResourceFile = "library/kolvi default resources";

        // The bundle's folder. The names of scenes, includes, sounds, texts and movies in the
        // descriptions are relative to it.
        std::string m_Folder;
        // The bytes of the bundle's sound resource (a bank per clip, end to end).
        std::vector<uint8_t> m_Resource;
        // Callbacks into the managed side. Several of them are tested for null before use, and
        // without them the matching check is left out.
        BakeScriptChecks m_Checks;
        std::vector<std::string> m_ShaderFolders;
        int m_BuiltinFile = -1;
        std::map<std::string, Object*> m_BuiltinShaders;
        std::string m_BundleFile;
        rapidjson::Document m_Bundle;
        // Never parsed into; it only supplies the allocator for the JSON the bake builds. That
        // allocator releases its memory as a whole when the bake ends, so replaced values are not
        // given back earlier.
        rapidjson::Document m_Scratch;
        // Bound to m_Scratch at construction, so it must be declared after it. The queues that
        // hold values from it are declared later still and are destroyed before it.
        rapidjson::Document::AllocatorType& m_Alloc = m_Scratch.GetAllocator();
        // Kept after the scenes are made, because ControlSizeOf reads the controls' sizes from
        // them.
        std::vector<std::unique_ptr<rapidjson::Document>> m_SceneDocs;
        std::vector<std::unique_ptr<Scene>> m_Scenes;
        std::vector<std::string> m_ScenePaths;
        // The realtime-GI data files, by path under Data/.
        std::vector<std::pair<std::string, std::vector<uint8_t>>> m_GIFiles;
        std::vector<OutputFile> m_Files;
        // The objects in the order they were placed. The destructor walks it backwards and is what
        // frees them, so an object in this list must not be destroyed elsewhere.
        std::vector<Object*> m_Produced;
        bool m_OwnsFileSystem = false;
        // The script manager of the bake's managed domain (null without one).
        Object* m_ScriptDomain = nullptr;
        std::unordered_map<int32_t, Placement> m_Placements;
        // The fields still to set and, afterwards, the record of which component belongs to which
        // game object. Its entries are also changed while waiting, as MakeRealtimeGI does.
        std::vector<PendingFields> m_Pending;
        struct ClipWanting
        {
            AnimationClip* clip;
            // Points into the bundle or an included document, so those documents have to live
            // until the clips are built.
            const Value* asset;
            std::string path;
        };
        std::vector<ClipWanting> m_ClipsWanting;
        struct ControllerWanting
        {
            AnimatorController* controller;
            const Value* asset;
            std::string path;
        };
        std::vector<ControllerWanting> m_ControllersWanting;
        std::vector<HierarchyEntry> m_Hierarchy;
        // Assets by the name that "@Name" uses, including the groups and snapshots of mixers.
        std::map<std::string, Object*> m_Assets;
        // Resource paths (lower case) of assets, in description order.
        std::vector<std::pair<std::string, Object*>> m_ResourcePaths;
        std::vector<std::unique_ptr<rapidjson::Document>> m_IncludeDocs;
        std::vector<TextRendering::Font*> m_FontsWanting;
        std::vector<IconWanting> m_IconsWanting;
        static constexpr const char* kBuiltinFontShaderName = "Text/Font";
        std::map<std::string, Object*> m_Scripts;
        // Keyed by script record: namespace and class name. m_ScriptAssemblies has the assembly
        // for the same key.
        std::map<Object*, std::pair<std::string, std::string>> m_ScriptNames;
        std::map<Object*, std::string> m_ScriptAssemblies;
        // Leads from a behaviour to the script record it runs. Together with the two maps above it
        // answers which class a component has.
        std::map<Object*, Object*> m_BehaviourScripts;
    };
} // namespace

// Has to be called before BakeBundle to have an effect on that bake. The folder stays set for
// later bakes, and an empty name turns the lookup off.
void SetBakeMediaFolder(const std::string& folder)
{
    g_MediaFolder = folder;
}

void BakeBundle(const std::string& bundleFolder, const std::string& outputApp, const BakeScriptChecks& checks,
                const std::vector<std::string>& builtinShaderFolders)
{
    // The bake lives for this call only. Its destructor frees the produced objects and closes the
    // domain, also when Run leaves with a BakeError that the caller catches.
    Bake bake(bundleFolder, checks, builtinShaderFolders);
    bake.Run(outputApp);
}
