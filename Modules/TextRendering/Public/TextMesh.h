#pragma once
// TextMesh: the component that shows a text in the 3-D scene. It owns no glyph logic: it
// asks the text mesh generator cache for a layout of its text and settings, copies the
// quads into a hidden mesh of its own (scaled into world units, y up), one sub-mesh per
// material, and gives that mesh to the game object's mesh renderer (whose empty first
// material slot gets the font's material). The mesh is rebuilt on every awake of an active
// component, every change of the text and every rebuild of the font textures.
//
// Threading: main thread. Ownership: the object model owns the component; the component
// owns its runtime mesh (destroyed with it).

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"

#include <cstdint>
#include <string_view>

class Mesh;
namespace TextRendering
{
    class Font;
}

namespace TextRenderingPrivate
{
    class TextMesh : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(TextMesh, Kolvi::Component)
        DECLARE_OBJECT_SERIALIZE()

      public:
        // Texts of this many bytes or more are cut (at a character boundary) with an error.
        static constexpr size_t kMaxTextBytes = 16384;

        TextMesh(MemLabelId label, ObjectCreationMode mode);

        void MainThreadCleanup() override;
        void AwakeFromLoad(AwakeFromLoadMode mode) override;
        // Offset 0, left alignment, upper-left anchor, character size 1, line spacing 1,
        // tab size 4.
        void Reset() override;

        // The runtime mesh, made on first use (hidden and never saved).
        Mesh* GetMesh();
        // m_Font, or the built-in default font when it does not resolve.
        TextRendering::Font* GetFont() const;
        const core::string& GetText() const { return m_Text; }
        // An equal text changes nothing; another is stored and shown.
        void SetText(const core::string& text);
        void SetFont(PPtr<TextRendering::Font> font) { m_Font = font; }
        // The renderer draws the mesh; an empty first material slot gets the font's material.
        void AttachToMeshRenderer();
        void ApplyToMesh();

        float GetOffsetZ() const { return m_OffsetZ; }
        float GetCharacterSize() const { return m_CharacterSize; }
        float GetLineSpacing() const { return m_LineSpacing; }
        int16_t GetAnchor() const { return m_Anchor; }
        int16_t GetAlignment() const { return m_Alignment; }
        float GetTabSize() const { return m_TabSize; }
        int32_t GetFontSize() const { return m_FontSize; }
        int32_t GetFontStyle() const { return m_FontStyle; }
        bool GetRichText() const { return m_RichText; }
        ColorRGBA32 GetColor() const { return m_Color; }
        void SetAnchor(int16_t anchor) { m_Anchor = anchor; }
        void SetAlignment(int16_t alignment) { m_Alignment = alignment; }
        void SetCharacterSize(float size) { m_CharacterSize = size; }
        void SetColor(ColorRGBA32 color) { m_Color = color; }
        // How often the mesh was built (tests).
        int32_t GetApplyCount() const { return m_ApplyCount; }

        // Re-applies the text of every text mesh (after the font textures were rebuilt).
        static void ApplyAllTextMeshes();
        // Registers the class (persistent type 102, module "TextRendering"). Idempotent.
        static void RegisterClass();
        static void InitializeClass();

      protected:
        ~TextMesh() override;

      private:
        core::string m_Text;
        float m_OffsetZ = 0.f;
        float m_CharacterSize = 1.f;
        float m_LineSpacing = 1.f;
        int16_t m_Anchor = 0;
        int16_t m_Alignment = 0;
        float m_TabSize = 4.f;
        int32_t m_FontSize = 0;
        int32_t m_FontStyle = 0;
        bool m_RichText = true;
        PPtr<TextRendering::Font> m_Font;
        ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
        Mesh* m_Mesh = nullptr;
        int32_t m_ApplyCount = 0;
    };

    // The first `maxBytes` bytes of `text` or fewer, never ending inside a UTF-8 sequence.
    std::string_view CutAtCharacterBoundary(std::string_view text, size_t maxBytes);
} // namespace TextRenderingPrivate
