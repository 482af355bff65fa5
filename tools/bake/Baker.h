#pragma once
// The bake: turns one content bundle (a folder with "bundle.json" and the scene files it
// names) into the Data folder the player starts from:
//   <Name>.app/Info.json
//   <Name>.app/Data/boot.config, globalgamemanagers, globalgamemanagers.assets,
//   level<N> per scene, sharedassets0.assets (assets and script records)
// Objects are produced through the engine's type registry, their fields are set from the
// JSON through their own transfer functions, and every file is written with the
// serialized-file writer.
//
// bundle.json: {"info": {... copied to Info.json}, "bootConfig": {"key": "value"},
//   "managers": {"ClassName": {fields}}, "scenes": ["file.json"], "assets": [{"name", "class",
//   "fields", "sound"}], "scriptAssembly": "Name.dll", "include": ["file.json"]}
// "include" names shared descriptions ({"assets": [...]}, paths relative to the bundle
// folder) whose assets join the bundle's, as if listed in it; their mistakes name their file.
// An asset's "resource": "Path/Name" makes it load by that path at run time (the resource
// manager's container, in lower case). An asset given by "script": "Namespace.Class" instead
// of "class" is a scriptable object of that class (a behaviour without a game object; the
// class must derive from KolviEngine.ScriptableObject); its "fields" set its serialized
// fields, and "fontFace": {"font": "@Font", "size": N} fills its "m_FaceInfo" with the face
// record of a font declared before it, read through the font engine at N pixels.
// An AudioClip asset's "sound" names a sound file of the folder (WAV, AIFF, FLAC, Ogg/Vorbis,
// MP3): its bytes go into <Name>.app/Data/sharedassets0.resource as a bank of their own, and
// the clip's resource range, rate, channels, bits and length are filled from the file.
// Scene file: {"path": "Assets/Scenes/X.kolvi", "gameObjects": [{"name", "fields",
//   "components": [{"class", "fields"} | {"script": "Namespace.Class", "fields"}],
//   "children": [...]}]}
// A font asset may be given by an installed family instead of its fields: {"name", "class":
// "Font", "family": "DejaVu Sans", "size": 16} holds that family's file as a dynamic font
// at that size (16 when not given), with an atlas texture "<name> Texture" and a material
// "<name> Material" on the built-in font shader; "fields" may still set stored fields.
// An icon sprite: {"name", "class": "Sprite", "icon": "undo"} draws that icon of the
// installed icon font (named as its code-point map names it; a missing name fails the bake)
// into the bundle's one icon atlas, "Icon Atlas", at the size of the controls whose
// components name the sprite (their rect transforms must agree), or at "size": [w, h] in
// canvas units; "colour" is the glyph's [r, g, b(, a)] (dark grey when not given), "plate"
// the rounded plate's behind it (white, so the image's colour tints it; false for none),
// "scale" the glyph's share of the shorter side (0.7). IconBake.h tells how it stays sharp.
// A script component's "fields" may set the script's serialized fields too (when the tool
// links the managed images): numbers, strings, vectors as [x, y, z], arrays, nested
// serializable classes as objects and references as below.
// References: null, "#Root/Child" (a game object of the scene, or its first component of
// the wanted class), "#Root/Child:Class" (its component of that class), "@Name" (an asset).
//
// What the bake fills itself (and refuses in the JSON): game objects' "m_Name" and
// "m_Component", components' "m_GameObject", transforms' "m_Father" and "m_Children",
// behaviours' "m_Script" (one script record per class in sharedassets0.assets). A game
// object without a listed transform gets one as its first component. Every global
// manager class of this build is written at its slot + 1 (not the delayed-call manager,
// the script manager only when scenes use scripts); BuildSettings "scenes" defaults to
// the scene paths, MonoManager "m_Scripts" to the script records. Local IDs follow the
// description order, so the same content gives the same bytes. A persistent call
// ({"m_Target", "m_MethodName"}) aimed at a script component must name a method of its class.
//
// Registers the engine's classes (idempotent) and frees the objects it made. Main thread.

#include <string>
#include <vector>

// Script classes are checked against the managed runtime's class tables when the tool
// links them; without them every script name is accepted.
struct BakeScriptChecks
{
    // True when the class exists in the assembly and derives from the behaviour base.
    bool (*hasBehaviourClass)(const char* assembly, const char* nameSpace, const char* name) = nullptr;
    // True when the class is the named class (full or short name) or derives from it.
    bool (*isScriptSubclass)(const char* assembly, const char* nameSpace, const char* name,
                             const char* baseName) = nullptr;
    // True when the class (or a base) has a method of that name.
    bool (*hasMethod)(const char* assembly, const char* nameSpace, const char* name, const char* method) = nullptr;
    // Opens a managed domain over the engine's core module, the engine modules the bundle's
    // script domain lists (its MonoManager's assembly names other than the script assembly)
    // and the bundle's script assembly for the length of the bake, so that behaviours get
    // their script instances and their serialized fields are set from the JSON, references
    // to engine objects of those modules included; false when it cannot.
    bool (*openScriptDomain)(const char* assembly, const std::vector<std::string>& engineModules) = nullptr;
    void (*closeScriptDomain)() = nullptr;
};

// Video clips name their movie by file name: the bundle's folder first, then this folder
// (the media the build generates).
void SetBakeMediaFolder(const std::string& folder);

// Throws BakeError. The output folder is replaced only when the whole bake succeeded.
// `builtinShaderFolders`: the shader folders packed into the engine's resource file; their
// shaders are what "builtin:Shader/Name" references name, and the script mapper lists them.
void BakeBundle(const std::string& bundleFolder, const std::string& outputApp, const BakeScriptChecks& checks = {},
                const std::vector<std::string>& builtinShaderFolders = {});
