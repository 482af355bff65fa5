#pragma once
// The text package tests' fixture: the widget fixture with a dynamic font asset of the installed
// DejaVu Sans, canvas labels made and laid out in one call, and a 3-D text component on a game
// object of its own; every layout is held to one checker of its text info.

#include "KolviEngine/Font.h"
#include "Modules/TextCore/Native/FontEngine/FontEngineBindings.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RendererScriptBindings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "textmesh/GLR_CanvasText.h"
#include "textmesh/GLR_SceneText.h"
#include "textmesh/tests/TextMeshFuzzHarness.h"
#include "ui/tests/WidgetTestFixture.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace textmesh_tests
{
    using namespace Zavazozizu;
    using namespace xk::literals;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;

    inline Ref<System::String> Str(const char* text)
    {
        return text ? xk::NewStringUtf8(text) : Ref<System::String>();
    }

    using TextMeshFuzz::CheckTextInfo;

    class TextMeshTest : public widget_tests::WidgetTest
    {
      protected:
        TextMeshTest() : m_Installed(font_tests::InstalledFontsScope::Installed::kDejaVu) {}
        void SetUp() override
        {
            WidgetTest::SetUp();
            ScriptingRuntime::OpenAssembly("Zavazozizu.dll");
            TextCore::RegisterFontEngineInternalCalls();
            m_Installed.SetUp();
            m_MaxTextureSize = GetGraphicsCaps().maxTextureSize;
            GetGraphicsCaps().maxTextureSize = 4096;
            m_Canvas = MakeCanvas();
            m_Font = MakeFont(m_Installed.RegularPath(), "Test Font");
            Run([&] { m_Asset = MakeAsset("Test SDF"); });
        }
        void TearDown() override
        {
            m_Asset = nullptr;
            m_Font = nullptr;
            WidgetTest::TearDown();
            for (::Object* object : m_Natives)
                ::Object::DestroyAndFree(object);
            m_Natives.clear();
            m_Installed.TearDown();
            GetGraphicsCaps().maxTextureSize = m_MaxTextureSize;
        }

        Ref<KolviEngine::Font> MakeFont(const std::string& path, const char* name)
        {
            TextRendering::Font* font = ::Object::Produce<TextRendering::Font>();
            font->Reset();
            font->SetName(name);
            FontImpl& f = *font->GetImpl();
            f.m_FontSize = 16;
            f.m_ConvertCase = kDynamicFont;
            f.m_FontData = font_tests::ReadFileBytes(path);
            m_Natives.insert(m_Natives.begin(), font);
            font->AwakeFromLoad(kDidLoadFromDisk);
            return Ref<KolviEngine::Font>::FromRaw(Scripting::GetManagedWrapperForObject(font));
        }

        // A dynamic asset over the test font; its atlas is made natively (the recording
        // device answers no format questions).
        Ref<GLR_FontAsset> MakeAsset(const char* name)
        {
            Ref<GLR_FontAsset> asset = GLR_FontAsset::CreateFontAsset(m_Font);
            asset->set_name(xk::NewStringUtf8(name));
            ::Texture2D* native = ::Object::Produce<::Texture2D>();
            native->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, 1);
            m_Natives.push_back(native);
            (*asset->m_AtlasTextures)[0] =
                Ref<KolviEngine::Texture2D>::FromRaw(Scripting::GetManagedWrapperForObject(native));
            asset->m_AtlasTexture = nullptr;
            return asset;
        }

        static ScriptingClassPtr TextMeshClass(const char* name)
        {
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Zavazozizu.dll");
            return ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "Zavazozizu", name);
        }

        Ref<GLR_CanvasText> MakeText(const char* text, float width = 200, float height = 60)
        {
            Ref<GameObject> go = MakeUI("Label", m_Canvas);
            Place(go, 0, 0, width, height);
            AddNative(go, "CanvasRenderer");
            Ref<GLR_CanvasText> t = Ref<GLR_CanvasText>::FromRaw(AddScriptOfClass(go, TextMeshClass("GLR_CanvasText")));
            t->set_font(m_Asset);
            t->set_fontSize(20);
            t->set_text(Str(text));
            return t;
        }

        // Lays the text out now and checks its text info.
        void Layout(Ref<GLR_CanvasText> t, const std::string& label)
        {
            Run([&] { t->ForceMeshUpdate(); });
            ASSERT_TRUE(t->get_textInfo().raw()) << label;
            EXPECT_EQ(CheckTextInfo(*t->get_textInfo().get()), "") << label;
        }

        font_tests::InstalledFontsScope m_Installed;
        int m_MaxTextureSize = 0;
        std::vector<::Object*> m_Natives;
        Ref<GameObject> m_Canvas;
        Ref<KolviEngine::Font> m_Font;
        Ref<GLR_FontAsset> m_Asset;
    };

    using Material = KolviEngine::Material;
    using KolviEngine::Color32;
    using KolviEngine::Vector4;
    // 3-D text on a game object of its own (a rect transform, a mesh filter and renderer),
    // over the text package's fixture.
    class SceneTextTest : public TextMeshTest
    {
      protected:
        void SetUp() override
        {
            // Before the base maps native types to managed classes.
            RegisterMeshClass();
            RegisterMeshFilterClass();
            RegisterMeshRendererClass();
            TypeManager::InitializeAllTypes();
            RegisterRendererInternalCalls();
            TextMeshTest::SetUp();
        }
        Ref<GLR_SceneText> MakeSceneText(const char* text, Ref<GameObject> parent = nullptr)
        {
            Ref<GameObject> go = MakeUI("Scene Text", parent);
            Place(go, 0, 0, 20, 5);
            AddNative(go, "MeshFilter");
            AddNative(go, "MeshRenderer");
            // The font asset is there before the component wakes (one that wakes without any
            // stays inert).
            go->SetActive(false);
            Ref<GLR_SceneText> t = go->AddComponent<GLR_SceneText>();
            t->m_fontAsset = m_Asset;
            t->set_fontSize(36);
            t->set_text(Str(text));
            go->SetActive(true);
            return t;
        }

        // The same over a font asset with a material (the fixture's asset has none), a copy
        // of the UI's default one standing in for the text shader's.
        Ref<GLR_SceneText> MakeSceneTextWithMaterial(const char* text)
        {
            if (!m_Asset->material)
                m_Asset->material = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
            return MakeSceneText(text);
        }

        // The height of the first character's quad in the main mesh.
        static float QuadHeight(Ref<GLR_SceneText> t)
        {
            const GLR_MeshInfo& info = (*t->get_textInfo()->meshInfo)[0];
            return info.vertices->get_Item(1).y - info.vertices->get_Item(0).y;
        }
    };

    inline std::string Utf8(Ref<System::String> s)
    {
        return s.raw() != nullptr ? xk::Utf8Of(s) : "<null>";
    }

    using KolviEngine::Bounds;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
} // namespace textmesh_tests
