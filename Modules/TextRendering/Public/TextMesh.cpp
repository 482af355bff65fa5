#include "Modules/TextRendering/Public/TextMesh.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Shaders/Material.h"

#include <bit>
#include <cstring>
#include <vector>

namespace TextRenderingPrivate
{
    IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(TextMesh, "TextMesh", "TextRendering", 102, &TextMesh::InitializeClass,
                                            nullptr, nullptr)
    IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

    namespace
    {
        const char* const kDefaultFontResource = "Arial.ttf";

        // "ColorRGBA" {rgba}: the red, green, blue and alpha bytes in this order.
        struct StoredColor32
        {
            ColorRGBA32& c;
            static const char* GetTypeString() { return "ColorRGBA"; }
            static bool MightContainPPtr() { return false; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer)
            {
                uint32_t rgba = std::bit_cast<uint32_t>(c);
                transfer.Transfer(rgba, "rgba");
                if (transfer.IsReading())
                    c = std::bit_cast<ColorRGBA32>(rgba);
            }
        };

        void TextMeshDidAddComponent(void* receiver, int32_t, MessageData&)
        {
            static_cast<TextMesh*>(receiver)->AttachToMeshRenderer();
        }
    } // namespace

    std::string_view CutAtCharacterBoundary(std::string_view text, size_t maxBytes)
    {
        if (text.size() <= maxBytes)
            return text;
        size_t end = maxBytes;
        // Step back over continuation bytes to the lead byte of the character at the cut;
        // that character starts past the limit's end only when it would not fit whole.
        size_t lead = end;
        while (lead > 0 && (uint8_t(text[lead]) & 0xC0) == 0x80)
            --lead;
        return text.substr(0, lead);
    }

    TextMesh::TextMesh(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    TextMesh::~TextMesh() = default;

    template <class TransferFunction> void TextMesh::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(3);
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_OffsetZ, "m_OffsetZ");
        transfer.Transfer(m_CharacterSize, "m_CharacterSize");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle", TransferMetaFlags(0x800000));
        transfer.Transfer(m_RichText, "m_RichText");
        transfer.Align();
        transfer.Transfer(m_Font, "m_Font");
        StoredColor32 color{m_Color};
        transfer.Transfer(color, "m_Color");
    }

    void TextMesh::RegisterClass()
    {
        if (!TypeOf<TextMesh>()->IsRegistered())
            RegisterClass_TextMesh();
    }

    void TextMesh::InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(TypeOf<TextMesh>(), kDidAddComponent, &TextMeshDidAddComponent);
    }

    void TextMesh::Reset()
    {
        Super::Reset();
        m_OffsetZ = 0.f;
        m_Alignment = 0;
        m_Anchor = 0;
        m_CharacterSize = 1.f;
        m_LineSpacing = 1.f;
        m_TabSize = 4.f;
    }

    void TextMesh::MainThreadCleanup()
    {
        if (m_Mesh != nullptr)
        {
            GameObjectUtility::DestroyObjectHighLevel(m_Mesh);
            m_Mesh = nullptr;
        }
        Super::MainThreadCleanup();
    }

    Mesh* TextMesh::GetMesh()
    {
        if (m_Mesh == nullptr)
        {
            m_Mesh = Object::Produce<Mesh>();
            m_Mesh->Reset();
            m_Mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            m_Mesh->SetHideFlags(61);
        }
        return m_Mesh;
    }

    TextRendering::Font* TextMesh::GetFont() const
    {
        if (TextRendering::Font* font = m_Font.Dereference())
            return font;
        static int32_t s_DefaultFont = 0;
        if (s_DefaultFont == 0)
            s_DefaultFont =
                GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<TextRendering::Font>(), kDefaultFontResource);
        return PPtr<TextRendering::Font>(s_DefaultFont).Dereference();
    }

    void TextMesh::SetText(const core::string& text)
    {
        if (text == m_Text)
            return;
        m_Text = text;
        ApplyToMesh();
    }

    void TextMesh::AttachToMeshRenderer()
    {
        GameObject* gameObject = GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive())
            return;
        MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
        if (renderer == nullptr)
            return;
        renderer->SetSharedMesh(GetMesh()->GetInstanceID());
        if (renderer->GetMaterialCount() > 0 && renderer->GetMaterial(0) == nullptr)
            if (TextRendering::Font* font = GetFont())
                renderer->SetMaterialID(font->GetMaterial().GetInstanceID(), 0);
    }

    void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
    {
        Super::AwakeFromLoad(mode);
        GameObject* gameObject = GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActive())
        {
            AttachToMeshRenderer();
            ApplyToMesh();
        }
    }

    void TextMesh::ApplyToMesh()
    {
        Mesh* mesh = GetMesh();
        TextRendering::Font* font = GetFont();
        ++m_ApplyCount;

        std::string_view text(m_Text.c_str(), m_Text.size());
        if (text.size() >= kMaxTextBytes)
        {
            ErrorStringObject(
                Format("String too long for TextMesh (length %zu). Cutting off characters.", text.size()).c_str(),
                GetInstanceID());
            text = CutAtCharacterBoundary(text, kMaxTextBytes - 1);
        }
        const core::u16string utf16 = ConvertUTF8ToUTF16(text.data(), text.size());
        TextMeshGenerator* generator = TextMeshGenerator::Get(
            std::u16string_view(utf16.data(), utf16.size()), font != nullptr ? font->GetImpl() : nullptr, m_Anchor,
            m_Alignment, m_RichText, false, m_Color, m_FontSize, m_FontStyle, 5, 0.f, m_TabSize, m_LineSpacing, 1.f);
        if (generator == nullptr)
            return;

        const Rectf rect = generator->GetTextRect();
        const float W = rect.width, H = rect.height;
        Vector2f offset = generator->GetTextOffset(Rectf(0.f, 0.f, -W, 2.f * H));
        if (m_Alignment == 1)
            offset.x += W * 0.5f;
        else if (m_Alignment == 2)
            offset.x += W;

        const float pixelScale = font != nullptr && font->GetImpl() != nullptr ? font->GetImpl()->m_PixelScale : 1.f;
        const float s = m_CharacterSize * pixelScale;
        Matrix4x4f translate, scale;
        translate.SetTranslate(Vector3f(s * offset.x, s * offset.y, m_OffsetZ));
        scale.SetScale(Vector3f(s, -s, s));
        Matrix4x4f m;
        MultiplyMatrices4x4(translate, scale, m);

        const std::vector<TextVertex>& vertices = generator->GetVertices();
        const size_t n = vertices.size();
        std::vector<Vector3f> positions(n);
        std::vector<ColorRGBA32> colors(n);
        std::vector<float> uvs(n * 2);
        for (size_t i = 0; i < n; ++i)
        {
            positions[i] = m.MultiplyPoint3(vertices[i].position);
            colors[i] = vertices[i].color;
            uvs[2 * i] = vertices[i].uv.x;
            uvs[2 * i + 1] = vertices[i].uv.y;
        }

        const uint32_t channels = kShaderChannelVertexMask | kShaderChannelColorMask | kShaderChannelTexCoord0Mask;
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(nullptr, 0, 0, kPrimitiveTriangles, kSetIndicesSource16Bit);
        std::vector<uint16_t> indices;
        const bool indexed = generator->AppendQuadIndices(indices, 0);
        mesh->ResizeVertices(indexed ? uint32_t(n) : 0u, channels);
        if (indexed)
        {
            mesh->SetVertices(positions.data(), n);
            mesh->SetColors32(colors.data(), n);
            mesh->SetUVs(0, uvs.data(), 2, n);
            const std::vector<int32_t>& counts = generator->GetMaterialCounts();
            mesh->SetSubMeshCount(uint32_t(std::max<size_t>(counts.size(), 1)), false);
            uint32_t before = 0;
            for (size_t k = 0; k < counts.size(); ++k)
            {
                const uint32_t c = uint32_t(std::max(counts[k], 0));
                mesh->SetIndices(indices.data() + 6 * before, 6 * c, uint32_t(k), kPrimitiveTriangles,
                                 kSetIndicesSource16Bit | kSetIndicesSkipRangeCheck);
                before += c;
            }
            for (uint32_t k = 0; k < mesh->GetSubMeshCount(); ++k)
                mesh->RecalculateSubMeshBounds(k);
        }
        mesh->SetChannelsDirty(channels, true);
        AABB bounds;
        TransformAABB(AABB(Vector3f(rect.x + W * 0.5f, rect.y + H * 0.5f, 0.f), Vector3f(W * 0.5f, H * 0.5f, 0.f)), m,
                      bounds);
        mesh->SetBounds(bounds);

        if (GameObject* gameObject = GetGameObjectPtr())
            if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>())
                renderer->SetSharedMesh(mesh->GetInstanceID());
    }

    void TextMesh::ApplyAllTextMeshes()
    {
        std::vector<Object*> meshes;
        Object::FindAllDerivedObjects(TypeOf<TextMesh>(), meshes);
        for (Object* object : meshes)
            static_cast<TextMesh*>(object)->ApplyToMesh();
    }
} // namespace TextRenderingPrivate
