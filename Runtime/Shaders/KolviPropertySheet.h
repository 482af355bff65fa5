#pragma once
// KolviPropertySheet: the values a material saves: texture environments (a texture with
// scale and offset), floats and colours, each a map keyed by property name id. Files key
// them by name string; the writer lists entries in name order so files do not depend on
// the ids names got in the writing process. Colours are stored as set (never converted).
//
// Threading: the owning material's (main thread).

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

class SafeBinaryRead;
class ShaderPropertySheet;

struct KolviTexEnv
{
    int32_t texture = 0; // instance ID of a Texture
    Vector2f scale{1.0f, 1.0f};
    Vector2f offset{0.0f, 0.0f};
};

class KolviPropertySheet
{
  public:
    typedef std::map<FastPropertyName, KolviTexEnv> TexEnvMap;
    typedef std::map<FastPropertyName, float> FloatMap;
    typedef std::map<FastPropertyName, ColorRGBAf> ColorMap;

    TexEnvMap texEnvs;
    FloatMap floats;
    ColorMap colors;

    static const char* GetTypeString() { return "KolviPropertySheet"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Clear();
    // Adds every entry of `other` whose key is missing here; existing entries stay.
    void MergeMissingFrom(const KolviPropertySheet& other);
    // Adds the defaults of `sheet` that the maps lack (textures, colours without the
    // companion bit, floats); true when something was added.
    bool AddMissingFromSheet(const ShaderPropertySheet& defaults);
    // Writes the saved values into the properties `sheet` has; others stay saved only.
    void ApplyToSheet(ShaderPropertySheet& sheet) const;
};

namespace kolvi_property_sheet_detail
{
    struct Vector2Proxy
    {
        Vector2f v;
        static const char* GetTypeString() { return "Vector2f"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
        }
    };
    struct TextureRef
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return "PPtr<Texture>"; }
        static bool MightContainPPtr() { return true; }
        template <class T> void Transfer(T& transfer) { transfer.TransferPPtr(instanceID); }
    };
    struct TexEnvProxy
    {
        TextureRef texture;
        Vector2Proxy scale{Vector2f(1.0f, 1.0f)};
        Vector2Proxy offset{Vector2f(0.0f, 0.0f)};
        static const char* GetTypeString() { return "KolviTexEnv"; }
        static bool MightContainPPtr() { return true; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(texture, "m_Texture");
            transfer.Transfer(scale, "m_Scale");
            transfer.Transfer(offset, "m_Offset");
        }
    };
    struct ColorProxy
    {
        ColorRGBAf c;
        static const char* GetTypeString() { return "ColorRGBA"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(c.r, "r");
            transfer.Transfer(c.g, "g");
            transfer.Transfer(c.b, "b");
            transfer.Transfer(c.a, "a");
        }
    };

    // Reading through a stored type tree: one element per stored entry with a note of
    // which of its fields were stored, so that a missing field can keep the value of the
    // entry before it. Layouts of version 2 and older key entries by a "FastPropertyName"
    // node holding the name string.
    inline thread_local bool t_NameNodeKeys = false;

    struct NameNodeKey
    {
        std::string name;
        bool nameRead = false;
        static const char* GetTypeString() { return "FastPropertyName"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(name, "name");
            nameRead = transfer.DidReadLastProperty();
        }
    };

    struct StoredTexEnv
    {
        TextureRef texture;
        Vector2Proxy scale;
        Vector2Proxy offset;
        bool textureRead = false, scaleRead = false, offsetRead = false;
        static const char* GetTypeString() { return "KolviTexEnv"; }
        static bool MightContainPPtr() { return true; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(texture, "m_Texture");
            textureRead = transfer.DidReadLastProperty();
            transfer.Transfer(scale, "m_Scale");
            scaleRead = transfer.DidReadLastProperty();
            transfer.Transfer(offset, "m_Offset");
            offsetRead = transfer.DidReadLastProperty();
        }
    };

    template <class Value> struct StoredEntry
    {
        std::string name;
        bool nameRead = false;
        Value value{};
        bool valueRead = false;
        static const char* GetTypeString() { return "pair"; }
        static bool MightContainPPtr() { return true; }
        template <class T> void Transfer(T& transfer)
        {
            if (t_NameNodeKeys)
            {
                NameNodeKey key;
                transfer.Transfer(key, "first");
                nameRead = transfer.DidReadLastProperty() && key.nameRead;
                name = key.name;
            }
            else
            {
                transfer.Transfer(name, "first");
                nameRead = transfer.DidReadLastProperty();
            }
            transfer.Transfer(value, "second");
            valueRead = transfer.DidReadLastProperty();
        }
    };

    // Restores the key layout flag of an enclosing read.
    struct NameNodeKeysScope
    {
        bool saved;
        explicit NameNodeKeysScope(bool nameNodeKeys) : saved(t_NameNodeKeys) { t_NameNodeKeys = nameNodeKeys; }
        ~NameNodeKeysScope() { t_NameNodeKeys = saved; }
    };

    template <class TransferFunction> void ReadThroughStoredTree(KolviPropertySheet& sheet, TransferFunction& transfer)
    {
        NameNodeKeysScope scope(transfer.StoredVersionAtMost(2));
        std::vector<StoredEntry<StoredTexEnv>> textures;
        transfer.TransferWithTypeString(textures, "m_TexEnvs", "map");
        const bool readTextures = transfer.DidReadLastProperty();
        std::vector<StoredEntry<float>> floats;
        transfer.TransferWithTypeString(floats, "m_Floats", "map");
        const bool readFloats = transfer.DidReadLastProperty();
        std::vector<StoredEntry<ColorProxy>> colors;
        transfer.TransferWithTypeString(colors, "m_Colors", "map");
        const bool readColors = transfer.DidReadLastProperty();

        // One element is carried through the entries: a field an entry lacks keeps the
        // previous entry's value; the first of several equal names wins.
        if (readTextures)
        {
            sheet.texEnvs.clear();
            FastPropertyName name;
            KolviTexEnv env;
            for (const auto& e : textures)
            {
                if (e.nameRead)
                    name.Init(e.name.c_str());
                if (e.value.textureRead)
                    env.texture = e.value.texture.instanceID;
                if (e.value.scaleRead)
                    env.scale = e.value.scale.v;
                if (e.value.offsetRead)
                    env.offset = e.value.offset.v;
                sheet.texEnvs.emplace(name, env);
            }
        }
        if (readFloats)
        {
            sheet.floats.clear();
            FastPropertyName name;
            float value = 0.0f;
            for (const auto& e : floats)
            {
                if (e.nameRead)
                    name.Init(e.name.c_str());
                if (e.valueRead)
                    value = e.value;
                sheet.floats.emplace(name, value);
            }
        }
        if (readColors)
        {
            sheet.colors.clear();
            FastPropertyName name;
            ColorRGBAf value(0.0f, 0.0f, 0.0f, 0.0f);
            for (const auto& e : colors)
            {
                if (e.nameRead)
                    name.Init(e.name.c_str());
                if (e.valueRead)
                    value = e.value.c;
                sheet.colors.emplace(name, value);
            }
        }
    }
} // namespace kolvi_property_sheet_detail

// Files key the maps by name: a map keyed by the name string lists entries in byte-wise
// name order when written and keeps the first of equal names when read.
template <class TransferFunction> void KolviPropertySheet::Transfer(TransferFunction& transfer)
{
    using namespace kolvi_property_sheet_detail;
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        ReadThroughStoredTree(*this, transfer);
        return;
    }
    if (transfer.IsRemapPPtrTransfer())
    {
        for (auto& entry : texEnvs)
        {
            TextureRef ref{entry.second.texture};
            transfer.Transfer(ref, "data");
            entry.second.texture = ref.instanceID;
        }
        return;
    }
    std::map<std::string, TexEnvProxy> textures;
    std::map<std::string, float> storedFloats;
    std::map<std::string, ColorProxy> storedColors;
    if (!transfer.IsReading())
    {
        for (const auto& e : texEnvs)
            textures.emplace(e.first.GetName(),
                             TexEnvProxy{TextureRef{e.second.texture}, {e.second.scale}, {e.second.offset}});
        for (const auto& e : floats)
            storedFloats.emplace(e.first.GetName(), e.second);
        for (const auto& e : colors)
            storedColors.emplace(e.first.GetName(), ColorProxy{e.second});
    }
    transfer.Transfer(textures, "m_TexEnvs");
    bool readTextures = transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty());
    transfer.Transfer(storedFloats, "m_Floats");
    bool readFloats = transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty());
    transfer.Transfer(storedColors, "m_Colors");
    bool readColors = transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty());
    if (readTextures)
    {
        texEnvs.clear();
        for (const auto& e : textures)
            texEnvs.emplace(FastPropertyName(e.first.c_str()),
                            KolviTexEnv{e.second.texture.instanceID, e.second.scale.v, e.second.offset.v});
    }
    if (readFloats)
    {
        floats.clear();
        for (const auto& e : storedFloats)
            floats.emplace(FastPropertyName(e.first.c_str()), e.second);
    }
    if (readColors)
    {
        colors.clear();
        for (const auto& e : storedColors)
            colors.emplace(FastPropertyName(e.first.c_str()), e.second.c);
    }
}
