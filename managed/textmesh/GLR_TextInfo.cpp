#include "GLR_TextInfo.h"

#include "GLR_Text.h"
#include <algorithm>
#include <string>

#include "KolviEngine/Mathf.h"
#include "TextMeshTables.h"

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_STRUCT(GLR_CharacterInfo, "Zavazozizu.dll", "Zavazozizu", "GLR_CharacterInfo", xk::TA_Public)
    XK_FIELD(character, xk::FA_Public)
    XK_FIELD(index, xk::FA_Public)
    XK_FIELD(stringLength, xk::FA_Public)
    XK_FIELD(elementType, xk::FA_Public)
    XK_FIELD(textElement, xk::FA_Public)
    XK_FIELD(fontAsset, xk::FA_Public)
    XK_FIELD(spriteAsset, xk::FA_Public)
    XK_FIELD(spriteIndex, xk::FA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(materialReferenceIndex, xk::FA_Public)
    XK_FIELD(pointSize, xk::FA_Public)
    XK_FIELD(lineNumber, xk::FA_Public)
    XK_FIELD(pageNumber, xk::FA_Public)
    XK_FIELD(vertexIndex, xk::FA_Public)
    XK_FIELD(topLeft, xk::FA_Public)
    XK_FIELD(bottomLeft, xk::FA_Public)
    XK_FIELD(topRight, xk::FA_Public)
    XK_FIELD(bottomRight, xk::FA_Public)
    XK_FIELD(origin, xk::FA_Public)
    XK_FIELD(xAdvance, xk::FA_Public)
    XK_FIELD(ascender, xk::FA_Public)
    XK_FIELD(baseLine, xk::FA_Public)
    XK_FIELD(descender, xk::FA_Public)
    XK_FIELD(scale, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(style, xk::FA_Public)
    XK_FIELD(isVisible, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_LineInfo, "Zavazozizu.dll", "Zavazozizu", "GLR_LineInfo", xk::TA_Public)
    XK_FIELD(characterCount, xk::FA_Public)
    XK_FIELD(visibleCharacterCount, xk::FA_Public)
    XK_FIELD(spaceCount, xk::FA_Public)
    XK_FIELD(wordCount, xk::FA_Public)
    XK_FIELD(firstCharacterIndex, xk::FA_Public)
    XK_FIELD(firstVisibleCharacterIndex, xk::FA_Public)
    XK_FIELD(lastCharacterIndex, xk::FA_Public)
    XK_FIELD(lastVisibleCharacterIndex, xk::FA_Public)
    XK_FIELD(length, xk::FA_Public)
    XK_FIELD(lineHeight, xk::FA_Public)
    XK_FIELD(ascender, xk::FA_Public)
    XK_FIELD(baseline, xk::FA_Public)
    XK_FIELD(descender, xk::FA_Public)
    XK_FIELD(maxAdvance, xk::FA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_FIELD(alignment, xk::FA_Public)
    XK_FIELD(extentsMin, xk::FA_Public)
    XK_FIELD(extentsMax, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_WordInfo, "Zavazozizu.dll", "Zavazozizu", "GLR_WordInfo", xk::TA_Public)
    XK_FIELD(firstCharacterIndex, xk::FA_Public)
    XK_FIELD(lastCharacterIndex, xk::FA_Public)
    XK_FIELD(characterCount, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_PageInfo, "Zavazozizu.dll", "Zavazozizu", "GLR_PageInfo", xk::TA_Public)
    XK_FIELD(firstCharacterIndex, xk::FA_Public)
    XK_FIELD(lastCharacterIndex, xk::FA_Public)
    XK_FIELD(ascender, xk::FA_Public)
    XK_FIELD(baseLine, xk::FA_Public)
    XK_FIELD(descender, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_LinkInfo, "Zavazozizu.dll", "Zavazozizu", "GLR_LinkInfo", xk::TA_Public)
    XK_FIELD(textComponent, xk::FA_Public)
    XK_FIELD(idHash, xk::FA_Public)
    XK_FIELD(idFirstCharacterIndex, xk::FA_Public)
    XK_FIELD(idLength, xk::FA_Public)
    XK_FIELD(textFirstCharacterIndex, xk::FA_Public)
    XK_FIELD(textLength, xk::FA_Public)
    XK_FIELD(idCharacters, xk::FA_Private)
    XK_METHOD(GetLinkText, xk::MA_Public)
    XK_METHOD(GetLinkId, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_MeshInfo, "Zavazozizu.dll", "Zavazozizu", "GLR_MeshInfo", xk::TA_Public)
    XK_FIELD(mesh, xk::FA_Public)
    XK_FIELD(vertexCount, xk::FA_Public)
    XK_FIELD(vertices, xk::FA_Public)
    XK_FIELD(uvs0, xk::FA_Public)
    XK_FIELD(uvs2, xk::FA_Public)
    XK_FIELD(colors32, xk::FA_Public)
    XK_FIELD(triangles, xk::FA_Public)
    XK_FIELD(material, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_TextInfo, "Zavazozizu.dll", "Zavazozizu", "GLR_TextInfo", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(textComponent, xk::FA_Public)
    XK_FIELD(characterCount, xk::FA_Public)
    XK_FIELD(spriteCount, xk::FA_Public)
    XK_FIELD(spaceCount, xk::FA_Public)
    XK_FIELD(wordCount, xk::FA_Public)
    XK_FIELD(linkCount, xk::FA_Public)
    XK_FIELD(lineCount, xk::FA_Public)
    XK_FIELD(pageCount, xk::FA_Public)
    XK_FIELD(materialCount, xk::FA_Public)
    XK_FIELD(characterInfo, xk::FA_Public)
    XK_FIELD(wordInfo, xk::FA_Public)
    XK_FIELD(lineInfo, xk::FA_Public)
    XK_FIELD(pageInfo, xk::FA_Public)
    XK_FIELD(linkInfo, xk::FA_Public)
    XK_FIELD(meshInfo, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Clear, xk::MA_Public)
    XK_METHOD(ClearAllMeshInfo, xk::MA_Public)
    XK_METHOD(ClearLineInfo, xk::MA_Public)
    XK_METHOD(GrowLineArray, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    void GLR_TextInfo::ctor()
    {
        characterInfo = xk::Array<GLR_CharacterInfo>::New(8);
        wordInfo = xk::Array<GLR_WordInfo>::New(16);
        lineInfo = xk::Array<GLR_LineInfo>::New(2);
        pageInfo = xk::Array<GLR_PageInfo>::New(4);
        linkInfo = xk::Array<GLR_LinkInfo>::New(0);
        EnsureMeshInfo(1);
    }

    void GLR_TextInfo::ScaleDistanceField(float factor)
    {
        const int32_t count = std::min(materialCount, meshInfo->get_Length());
        for (int32_t i = 0; i < count; ++i)
        {
            GLR_MeshInfo& buffers = (*meshInfo)[i];
            if (!buffers.uvs2.raw())
                continue;
            const int32_t n = std::min(buffers.vertexCount, buffers.uvs2->get_Count());
            for (int32_t v = 0; v < n; ++v)
            {
                Vector2 uv = buffers.uvs2->get_Item(v);
                uv.y *= factor;
                buffers.uvs2->set_Item(v, uv);
            }
        }
    }

    void GLR_LinkInfo::SetIdCharacters(const char16_t* characters, int32_t startIndex, int32_t length)
    {
        if (length < 1)
            return;
        if (!idCharacters.raw() || idCharacters->get_Length() < length)
            idCharacters = xk::Array<char16_t>::New(length);
        for (int32_t i = 0; i < length; ++i)
            (*idCharacters)[i] = characters[startIndex + i];
    }

    Ref<System::String> GLR_LinkInfo::GetLinkText()
    {
        Ref<GLR_Text> text = xk::As<GLR_Text>(textComponent);
        if (!text || !text->get_textInfo().raw())
            return u""_s;
        Ref<GLR_TextInfo> info = text->get_textInfo();
        std::u16string out;
        for (int32_t i = textFirstCharacterIndex;
             i < textFirstCharacterIndex + textLength && i >= 0 && i < info->characterInfo->get_Length(); ++i)
            out.push_back((*info->characterInfo)[i].character);
        return xk::NewString(out.data(), int32_t(out.size()));
    }

    Ref<System::String> GLR_LinkInfo::GetLinkId()
    {
        if (!KolviEngine::Object::op_Implicit(xk::As<KolviEngine::Object>(textComponent)) || !idCharacters.raw())
            return u""_s;
        return xk::NewString(&(*idCharacters)[0], std::min(idLength, idCharacters->get_Length()));
    }

    void GLR_TextInfo::EnsureMeshInfo(int32_t count)
    {
        if (!meshInfo.raw() || meshInfo->get_Length() < count)
        {
            Ref<xk::Array<GLR_MeshInfo>> grown = xk::Array<GLR_MeshInfo>::New(count);
            for (int32_t i = 0; meshInfo.raw() && i < meshInfo->get_Length(); ++i)
                (*grown)[i] = (*meshInfo)[i];
            meshInfo = grown;
        }
        for (int32_t i = 0; i < meshInfo->get_Length(); ++i)
        {
            GLR_MeshInfo& m = (*meshInfo)[i];
            if (m.vertices.raw())
                continue;
            m.vertices = xk::New<xk::List<Vector3>>();
            m.uvs0 = xk::New<xk::List<Vector2>>();
            m.uvs2 = xk::New<xk::List<Vector2>>();
            m.colors32 = xk::New<xk::List<Color32>>();
            m.triangles = xk::New<xk::List<int32_t>>();
        }
    }

    void GLR_TextInfo::ctor(Ref<System::Object> component)
    {
        ctor();
        // A component's records: few words at first, and its own mesh in the first buffer.
        wordInfo = xk::Array<GLR_WordInfo>::New(4);
        textComponent = component;
        if (Ref<GLR_Text> text = xk::As<GLR_Text>(component))
            (*meshInfo)[0].mesh = text->get_mesh();
    }

    void GLR_TextInfo::Clear()
    {
        characterCount = spriteCount = spaceCount = wordCount = linkCount = lineCount = pageCount = 0;
    }

    void GLR_TextInfo::ClearMeshInfo()
    {
        for (int32_t i = 0; i < meshInfo->get_Length(); ++i)
        {
            GLR_MeshInfo& m = (*meshInfo)[i];
            m.vertexCount = 0;
            m.vertices->Clear();
            m.uvs0->Clear();
            m.uvs2->Clear();
            m.colors32->Clear();
            m.triangles->Clear();
        }
    }

    void GLR_TextInfo::ClearAllMeshInfo()
    {
        ClearMeshInfo();
        for (int32_t i = 0; i < meshInfo->get_Length(); ++i)
            if (Ref<KolviEngine::Mesh> mesh = (*meshInfo)[i].mesh)
                mesh->Clear();
    }

    namespace
    {
        void EmptyLine(GLR_LineInfo& line)
        {
            line.characterCount = line.spaceCount = line.wordCount = 0;
            line.width = line.maxAdvance = 0;
            line.ascender = GLR_TextInfo::kLargeNegative;
            line.descender = GLR_TextInfo::kLargePositive;
            line.extentsMin = Vector2(GLR_TextInfo::kLargePositive, GLR_TextInfo::kLargePositive);
            line.extentsMax = Vector2(GLR_TextInfo::kLargeNegative, GLR_TextInfo::kLargeNegative);
        }
    } // namespace

    void GLR_TextInfo::ClearLineInfo()
    {
        if (!lineInfo.raw())
            lineInfo = xk::Array<GLR_LineInfo>::New(2);
        for (int32_t i = 0; i < lineInfo->get_Length(); ++i)
            EmptyLine((*lineInfo)[i]);
    }

    void GLR_TextInfo::GrowLineArray(int32_t size)
    {
        const int32_t length = size + 1 <= 1024 ? GrownLength(size + 1) : size + 256;
        const int32_t kept = lineInfo.raw() ? lineInfo->get_Length() : 0;
        if (length <= kept)
            return;
        ResizeExactly(lineInfo, length);
        for (int32_t i = kept; i < length; ++i)
        {
            (*lineInfo)[i].extentsMin = Vector2(kLargePositive, kLargePositive);
            (*lineInfo)[i].extentsMax = Vector2(kLargeNegative, kLargeNegative);
        }
    }

    int32_t GLR_TextInfo::GrownLength(int32_t size)
    {
        return size <= 1024 ? KolviEngine::Mathf::NextPowerOfTwo(std::max(size, 1)) : size + 256;
    }
} // namespace Zavazozizu
