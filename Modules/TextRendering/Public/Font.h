#pragma once
// TextRendering::Font: the font asset every text names. Its data (glyph tables, kerning,
// the embedded font file, the atlas and the loaded faces) lives in its FontImpl; the asset
// itself holds the default material and the glyph texture.
//
// A font is dynamic when m_ConvertCase is -2: glyphs are rasterised on demand from the
// embedded font file, the fonts it names or falls back to, or the installed fonts, into
// its one-channel atlas texture. Any other font is static: its glyphs are authored
// rectangles of a fixed texture, at one size and without styles.
//
// Stored form: class version 5 (see Font.cpp for the older versions the reader converts).
// Thread: main thread (text generation, text meshes, the immediate-mode GUI and the
// internal calls all reach fonts there).

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <cstdint>
#include <vector>

class Material;
class Texture;

namespace TextRendering
{
    class Font : public NamedObject
    {
        DECLARE_OBJECT_CLASS(Font, NamedObject)
        DECLARE_OBJECT_SERIALIZE()

      public:
        Font(MemLabelId label, ObjectCreationMode mode);

        // Destroys the implementation (its faces and tables).
        void MainThreadCleanup() override;
        // Rebuilds the glyph cache; a dynamic font loads its faces and resets its atlas,
        // and the texts drawn with fonts hear of it (see Font.cpp).
        void AwakeFromLoad(AwakeFromLoadMode mode) override;
        // Tracking 1, ASCII offset 0, no case conversion, line spacing 0.1.
        void Reset() override;

        // Null only after MainThreadCleanup.
        FontImpl* GetImpl() const { return m_Impl; }

        // The glyph texture's instance ID: m_Texture when it is alive, else the default
        // material's "_MainTex", else 0.
        int32_t GetFontTexture() const;
        bool IsDynamic() const { return m_Impl != nullptr && m_Impl->IsDynamic(); }
        int32_t GetFontSize() const { return m_Impl != nullptr ? m_Impl->m_FontSize : 0; }
        float GetLineSpacing() const { return m_Impl != nullptr ? m_Impl->m_LineSpacing : 0.f; }
        float GetAscent() const { return m_Impl != nullptr ? m_Impl->m_Ascent : 0.f; }
        PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
        void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
        PPtr<Texture> GetTexture() const { return m_Texture; }
        void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
        // A dynamic font shows every code above 31; a static font the codes it has a
        // glyph for (marking it used this frame).
        bool HasCharacter(int32_t code);
        const std::vector<uint8_t>& GetFontData() const;
        std::vector<uint8_t> CopyFontData() const { return GetFontData(); }

        // Raises the managed "InvokeTextureRebuilt_Internal" with this font's wrapper, when
        // it has one.
        void InvokeTextureRebuilt();
        // Empties the cache of text mesh generators (their buffers go with them); every text
        // mesh lays its text out again.
        static void NotifyTextMeshesOfRebuild();
        // Resets the atlas of every live font, then NotifyTextMeshesOfRebuild once.
        static void RebuildAllFontTextures();
        // The rebuild-notification hook the text rendering module installs (null until it
        // initialises, and in tests of fonts alone).
        static void SetTextMeshRebuildHook(void (*hook)());

        // A new static font without glyphs, named and connected to `wrapper` (which may be
        // null).
        static Font* CreateFromScript(ScriptingObjectPtr wrapper, const char* name);

        // Registers the class (persistent type 128, module "TextRendering") and its field
        // rename. Idempotent.
        static void RegisterClass();
        static void InitializeClass();
        static void CleanupClass();

      protected:
        ~Font() override;

      private:
        PPtr<Material> m_DefaultMaterial;
        PPtr<Texture> m_Texture;
        FontImpl* m_Impl = nullptr;
    };
} // namespace TextRendering
