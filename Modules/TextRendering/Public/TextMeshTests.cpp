// The text mesh component without a game object: its defaults, rebuilding only on a new
// text, where the anchor puts the text block, the world scale, one sub-mesh per material,
// and the cut of over-long texts at a character boundary (a table with the bytes around
// the limit).
#include "Modules/TextRendering/Public/TextMesh.h"

#include "Modules/TextRendering/Public/FontAssetTestFixture.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Input/TimeManager.h"

#include <string>

using font_tests::FontAssetTest;
using TextRenderingPrivate::CutAtCharacterBoundary;
using TextRenderingPrivate::TextMesh;

namespace
{
    class TextMeshTest : public FontAssetTest
    {
      protected:
        void SetUp() override
        {
            FontAssetTest::SetUp();
            RegisterMeshClass();
            RegisterClass_TimeManager();
            m_Time = Object::Produce<TimeManager>();
            m_Time->Reset();
            SetManagerInContext(kTimeManager, m_Time);
            m_Font = NewDynamicFont(16);
            m_Mesh = Object::Produce<TextMesh>();
            m_Mesh->Reset();
            m_Mesh->SetFont(PPtr<TextRendering::Font>(m_Font->GetInstanceID()));
        }
        void TearDown() override
        {
            Object::DestroyAndFree(m_Mesh);
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyAndFree(m_Time);
            FontAssetTest::TearDown();
        }

        TimeManager* m_Time = nullptr;
        TextRendering::Font* m_Font = nullptr;
        TextMesh* m_Mesh = nullptr;
    };

    TEST_F(TextMeshTest, ANewComponentShowsWhiteRichTextAtTheUpperLeft)
    {
        EXPECT_EQ(m_Mesh->GetColor(), ColorRGBA32(255, 255, 255, 255));
        EXPECT_TRUE(m_Mesh->GetRichText());
        EXPECT_FLOAT_EQ(m_Mesh->GetCharacterSize(), 1.f);
        EXPECT_FLOAT_EQ(m_Mesh->GetLineSpacing(), 1.f);
        EXPECT_FLOAT_EQ(m_Mesh->GetTabSize(), 4.f);
        EXPECT_EQ(m_Mesh->GetAnchor(), 0);
        EXPECT_EQ(m_Mesh->GetAlignment(), 0);
        EXPECT_FLOAT_EQ(m_Mesh->GetOffsetZ(), 0.f);
        EXPECT_EQ(m_Mesh->GetFontSize(), 0);
    }

    TEST_F(TextMeshTest, AnEqualTextRebuildsNothing)
    {
        m_Mesh->SetText("Hello");
        m_Mesh->SetText("Hello");
        EXPECT_EQ(m_Mesh->GetApplyCount(), 1);
        // Four vertices per visible character, one sub-mesh for the font's one material.
        Mesh* mesh = m_Mesh->GetMesh();
        EXPECT_EQ(mesh->GetVertexCount(), 20u);
        ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 30u);
        m_Mesh->SetText("Hi");
        EXPECT_EQ(m_Mesh->GetApplyCount(), 2);
        EXPECT_EQ(mesh->GetVertexCount(), 8u);
    }

    TEST_F(TextMeshTest, TheAnchorPlacesTheBlockAroundTheOrigin)
    {
        m_Mesh->SetText("Wide text");
        const AABB upperLeft = m_Mesh->GetMesh()->GetBounds();
        // The block hangs right of and below the origin.
        EXPECT_NEAR((upperLeft.GetCenter().x - upperLeft.GetExtent().x), 0.f, 1e-4f);
        EXPECT_NEAR((upperLeft.GetCenter().y + upperLeft.GetExtent().y), 0.f, 1e-4f);
        EXPECT_GT((upperLeft.GetCenter().x + upperLeft.GetExtent().x), 0.f);
        EXPECT_LT((upperLeft.GetCenter().y - upperLeft.GetExtent().y), 0.f);

        m_Mesh->SetAnchor(4);
        m_Mesh->ApplyToMesh();
        const AABB centred = m_Mesh->GetMesh()->GetBounds();
        EXPECT_NEAR(centred.GetCenter().x, 0.f, 1e-4f);
        EXPECT_NEAR(centred.GetCenter().y, 0.f, 1e-4f);
        EXPECT_NEAR(centred.GetExtent().x, upperLeft.GetExtent().x, 1e-4f);

        // The character size scales the world size.
        m_Mesh->SetCharacterSize(2.f);
        m_Mesh->ApplyToMesh();
        EXPECT_NEAR(m_Mesh->GetMesh()->GetBounds().GetExtent().x, 2.f * upperLeft.GetExtent().x, 1e-3f);
    }

    TEST(TextMeshCut, LongTextsEndAtACharacterBoundary)
    {
        struct Case
        {
            const char* name;
            std::string text;
            size_t expected;
        };
        const std::string a16383(16383, 'a');
        const Case cases[] = {
            {"short", "abc", 3},
            {"exactly the limit", a16383, 16383},
            {"one ASCII byte over", a16383 + "b", 16383},
            // A two-byte character whose second byte would be cut goes whole.
            {"two-byte character across", std::string(16382, 'a') + "\xC3\xA9", 16382},
            {"two-byte character before", std::string(16381, 'a') + "\xC3\xA9" + "b", 16383},
            {"three-byte character across", std::string(16381, 'a') + "\xE2\x82\xAC", 16381},
            {"four-byte character across", std::string(16380, 'a') + "\xF0\x9F\x98\x80", 16380},
        };
        for (const Case& c : cases)
        {
            const std::string_view cut = CutAtCharacterBoundary(c.text, 16383);
            EXPECT_EQ(cut.size(), c.expected) << c.name;
            EXPECT_EQ(cut, std::string_view(c.text).substr(0, c.expected)) << c.name;
        }
    }
} // namespace
