/*
 * Registers the text-layout types with the xk runtime by name and implements the storage behind
 * one layout: mesh buffers, link strings and growing record arrays. A mesh buffer keeps parallel
 * lists in which a character owns a fixed run of 4 or 8 vertices and 6 or 36 indices. The usual
 * path is that EnsureMeshInfo makes the lists, Resize gives them slots, sorting and clearing
 * rearrange or blank the positions, and an upload hands them to the engine mesh. Several methods
 * change the lists without uploading, so the mesh shows the change only after a later upload.
 * Structs are copied with their list references, so an edit to the lists through one copy is seen
 * through the others.
 */
#include "GLR_TextInfo.h"

#include "GLR_Text.h"
#include <algorithm>
#include <string>
#include <type_traits>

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
    XK_FIELD(usesAlternateTypeface, xk::FA_Public)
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
    XK_FIELD(aspectRatio, xk::FA_Public)
    XK_FIELD(scale, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(underlineColor, xk::FA_Public)
    XK_FIELD(strikethroughColor, xk::FA_Public)
    XK_FIELD(highlightColor, xk::FA_Public)
    XK_FIELD(style, xk::FA_Public)
    XK_FIELD(isVisible, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_LineInfo, "Zavazozizu.dll", "Zavazozizu", "GLR_LineInfo", xk::TA_Public)
    XK_FIELD(controlCharacterCount, xk::FA_Public)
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
    XK_FIELD(marginLeft, xk::FA_Public)
    XK_FIELD(marginRight, xk::FA_Public)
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
XK_BEGIN_ENUM(GLR_VertexSortingOrder, "Zavazozizu.dll", "Zavazozizu", "GLR_VertexSortingOrder", xk::TA_Public)
    XK_ENUM_VALUE(Normal) XK_ENUM_VALUE(Reverse)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_MeshInfo, "Zavazozizu.dll", "Zavazozizu", "GLR_MeshInfo", xk::TA_Public)
    XK_STATIC_FIELD(defaultColor, xk::FA_Private)
    XK_STATIC_FIELD(defaultNormal, xk::FA_Private)
    XK_STATIC_FIELD(defaultTangent, xk::FA_Private)
    XK_STATIC_FIELD(defaultBounds, xk::FA_Private)
    XK_FIELD(mesh, xk::FA_Public)
    XK_FIELD(vertexCount, xk::FA_Public)
    XK_FIELD(vertices, xk::FA_Public)
    XK_FIELD(normals, xk::FA_Public)
    XK_FIELD(tangents, xk::FA_Public)
    XK_FIELD(uvs0, xk::FA_Public)
    XK_FIELD(uvs2, xk::FA_Public)
    XK_FIELD(colors32, xk::FA_Public)
    XK_FIELD(triangles, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<KolviEngine::Mesh>, int32_t))
    XK_CTOR_SIG(void(Ref<KolviEngine::Mesh>, int32_t, bool))
    XK_METHOD_SIG(Resize, void(int32_t), xk::MA_Public)
    XK_METHOD_SIG(Resize, void(int32_t, bool), xk::MA_Public)
    XK_METHOD_SIG(Clear, void(), xk::MA_Public)
    XK_METHOD_SIG(Clear, void(bool), xk::MA_Public)
    XK_METHOD_SIG(ClearUnusedVertices, void(), xk::MA_Public)
    XK_METHOD_SIG(ClearUnusedVertices, void(int32_t), xk::MA_Public)
    XK_METHOD_SIG(ClearUnusedVertices, void(int32_t, bool), xk::MA_Public)
    XK_METHOD_SIG(SortGeometry, void(GLR_VertexSortingOrder), xk::MA_Public)
    XK_METHOD_SIG(SortGeometry, void(Ref<xk::List<int32_t>>), xk::MA_Public)
    XK_METHOD(SwapVertexData, xk::MA_Public)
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
    XK_FIELD(meshInfoCopy, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Clear, xk::MA_Public)
    XK_METHOD_SIG(ClearMeshInfo, void(bool), xk::MA_Assembly)
    XK_METHOD(ClearAllMeshInfo, xk::MA_Public)
    XK_METHOD(ResetVertexLayout, xk::MA_Assembly)
    XK_METHOD(ClearUnusedVertices, xk::MA_Public)
    XK_METHOD(CopyMeshInfoVertexData, xk::MA_Assembly)
    XK_METHOD(ClearLineInfo, xk::MA_Public)
    XK_METHOD(GrowLineArray, xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    // Sets the starting capacities, not counts; the counts keep their initial values.
    // EnsureMeshInfo(1) leaves one buffer with empty lists and no mesh, which the constructor
    // taking a component relies on when it writes entry 0.
    void GLR_TextInfo::ctor()
    {
        characterInfo = xk::Array<GLR_CharacterInfo>::New(8);
        wordInfo = xk::Array<GLR_WordInfo>::New(16);
        lineInfo = xk::Array<GLR_LineInfo>::New(2);
        pageInfo = xk::Array<GLR_PageInfo>::New(4);
        linkInfo = xk::Array<GLR_LinkInfo>::New(0);
        EnsureMeshInfo(1);
    }

    // Works in place on the lists and uploads nothing. The factor compounds over calls: a stored y
    // of 0.8 becomes 0.4 after a factor of 0.5 and 0.2 after a second one. Buffers past
    // materialCount are left alone.
    void GLR_TextInfo::ScaleDistanceField(float factor)
    {
        const int32_t count = std::min(materialCount, meshInfo->get_Length());
        for (int32_t i = 0; i < count; ++i)
        {
            GLR_MeshInfo& buffers = (*meshInfo)[i];
            if (!buffers.uvs2.raw())
                continue;
            // The list may hold more slots than are in use, or fewer entries than vertexCount
            // after a shrink, so the smaller number bounds the loop.
            const int32_t n = std::min(buffers.vertexCount, buffers.uvs2->get_Count());
            for (int32_t v = 0; v < n; ++v)
            {
                Vector2 uv = buffers.uvs2->get_Item(v);
                uv.y *= factor;
                buffers.uvs2->set_Item(v, uv);
            }
        }
    }

    namespace
    {
        // Two triangles that share the diagonal from vertex 0 to vertex 2. With the corners stored
        // bottom-left, top-left, top-right, bottom-right, both run clockwise when x points right
        // and y up.
        constexpr int32_t kMeshInfoFlatPattern[6] = {0, 1, 2, 2, 3, 0};
        // Front face, the four sides, then the back face over vertices 4 to 7.
        constexpr int32_t kMeshInfoVolumetricPattern[36] = {0, 1, 2, 2, 3, 0, 4, 5, 1, 1, 0, 4, 3, 2, 6, 6, 7, 3,
                                                            1, 5, 6, 6, 2, 1, 4, 0, 3, 3, 7, 4, 7, 6, 5, 5, 4, 7};

        // A box has 6 faces of 2 triangles, so 36 indices. Any vertex count other than 8 is
        // treated as a flat quad.
        int32_t MeshInfoIndicesPerCharacter(int32_t verticesPerCharacter)
        {
            return verticesPerCharacter == 8 ? 36 : 6;
        }

        // `list` exactly `length` long: cut from the end, or padded with zero values.
        template <class T> void SetMeshListLength(const Ref<xk::List<T>>& list, int32_t length)
        {
            // Removing from the end means no remaining entry has to move.
            while (list->get_Count() > length)
                list->RemoveAt(list->get_Count() - 1);
            while (list->get_Count() < length)
                list->Add(T{});
        }

        // Writes over entries that must already exist, so the index list has to reach its full
        // length first. Flat character 2 starts at vertex 8 and fills entries 12 to 17 with 8, 9,
        // 10, 10, 11, 8.
        void SetMeshIndexPattern(xk::List<int32_t>& triangles, int32_t character, int32_t verticesPerCharacter)
        {
            const int32_t first = character * verticesPerCharacter;
            const int32_t perCharacter = MeshInfoIndicesPerCharacter(verticesPerCharacter);
            const int32_t* pattern = verticesPerCharacter == 8 ? kMeshInfoVolumetricPattern : kMeshInfoFlatPattern;
            for (int32_t i = 0; i < perCharacter; ++i)
                triangles.set_Item(character * perCharacter + i, first + pattern[i]);
        }
    } // namespace

    void GLR_MeshInfo::ctor(Ref<KolviEngine::Mesh> target, int32_t size)
    {
        Allocate(target, size, 4);
    }

    void GLR_MeshInfo::ctor(Ref<KolviEngine::Mesh> target, int32_t size, bool isVolumetric)
    {
        Allocate(target, size, isVolumetric ? 8 : 4);
    }

    // Shared by both constructors. Afterwards the lists are at full length while vertexCount is 0:
    // the list length is the room available, and vertexCount is how much of it is in use.
    void GLR_MeshInfo::Allocate(Ref<KolviEngine::Mesh> target, int32_t size, int32_t verticesPerCharacter)
    {
        // A live mesh is emptied and reused, so its other holders keep seeing this text. A null or
        // destroyed one is replaced, and the replacement can be reached through the mesh field.
        if (KolviEngine::Object::op_Implicit(target))
            target->Clear();
        else
            target = xk::New<KolviEngine::Mesh>();
        mesh = target;
        // Whole characters only: at most 16383 flat ones (65532 vertices) or 8191 volumetric ones
        // (65528 vertices). A negative size becomes 0.
        size = std::clamp(size, 0, kMaxVertices / verticesPerCharacter);
        vertexCount = 0;
        const int32_t count = size * verticesPerCharacter;
        // The number passed here reserves room; the loop below adds the entries, one to each
        // vertex channel per pass, so the channels stay equally long.
        vertices = xk::New<xk::List<Vector3>>(count);
        normals = xk::New<xk::List<Vector3>>(count);
        tangents = xk::New<xk::List<KolviEngine::Vector4>>(count);
        uvs0 = xk::New<xk::List<Vector2>>(count);
        uvs2 = xk::New<xk::List<Vector2>>(count);
        colors32 = xk::New<xk::List<Color32>>(count);
        triangles = xk::New<xk::List<int32_t>>(size * MeshInfoIndicesPerCharacter(verticesPerCharacter));
        for (int32_t v = 0; v < count; ++v)
        {
            vertices->Add(Vector3(0, 0, 0));
            normals->Add(defaultNormal);
            tangents->Add(defaultTangent);
            uvs0->Add(Vector2(0, 0));
            uvs2->Add(Vector2(0, 0));
            colors32->Add(defaultColor);
        }
        // Padded with zeros first because SetMeshIndexPattern sets existing entries. Two flat
        // characters need 12.
        SetMeshListLength(triangles, size * MeshInfoIndicesPerCharacter(verticesPerCharacter));
        for (int32_t c = 0; c < size; ++c)
            SetMeshIndexPattern(*triangles, c, verticesPerCharacter);
        // Texture coordinates and colours reach the mesh with the first layout.
        UploadShape();
        // At this point all positions are at the origin, so the zero-sized box matches the
        // geometry.
        mesh->set_bounds(defaultBounds);
    }

    // Uses the engine's conversion instead of raw(), because a reference can stay non-null after
    // the object behind it was destroyed.
    bool GLR_MeshInfo::HasMesh()
    {
        return KolviEngine::Object::op_Implicit(mesh);
    }

    // Needs a live mesh, which its callers make sure of. Vertices go before triangles so that,
    // when the buffer has grown, the new indices find their vertices already there.
    void GLR_MeshInfo::UploadShape()
    {
        mesh->SetVertices(vertices);
        mesh->SetNormals(normals);
        mesh->SetTangents(tangents);
        mesh->SetTriangles(triangles, 0);
    }

    void GLR_MeshInfo::Resize(int32_t size)
    {
        ResizeSlots(size, 4);
    }

    void GLR_MeshInfo::Resize(int32_t size, bool isVolumetric)
    {
        ResizeSlots(size, isVolumetric ? 8 : 4);
    }

    // Brings the seven lists to the new size together, keeping the leading slots, and uploads if
    // there is a live mesh. The lists must exist, and vertexCount stays as it was.
    void GLR_MeshInfo::ResizeSlots(int32_t size, int32_t verticesPerCharacter)
    {
        size = std::clamp(size, 0, kMaxVertices / verticesPerCharacter);
        // Existing slots are counted in the layout passed in: 32 vertices are 8 flat characters or
        // 4 volumetric ones. Slots below this count keep their indices as they are, so a buffer
        // that changes layout has to pass through size 0 first, as ResetVertexLayout does.
        const int32_t old = vertices->get_Count() / verticesPerCharacter;
        const int32_t count = size * verticesPerCharacter;
        SetMeshListLength(vertices, count);
        SetMeshListLength(normals, count);
        SetMeshListLength(tangents, count);
        SetMeshListLength(uvs0, count);
        SetMeshListLength(uvs2, count);
        SetMeshListLength(colors32, count);
        SetMeshListLength(triangles, size * MeshInfoIndicesPerCharacter(verticesPerCharacter));
        // An unchanged size does not enter this branch; it takes the shrinking path below and is
        // still uploaded.
        if (old < size)
        {
            for (int32_t c = old; c < size; ++c)
            {
                for (int32_t v = c * verticesPerCharacter; v < (c + 1) * verticesPerCharacter; ++v)
                {
                    // The padding above left zero vectors here, so new slots get the real
                    // defaults. Their positions and coordinates stay zero until a layout writes
                    // them.
                    normals->set_Item(v, defaultNormal);
                    tangents->set_Item(v, defaultTangent);
                }
                SetMeshIndexPattern(*triangles, c, verticesPerCharacter);
            }
            if (HasMesh())
                UploadShape();
            return;
        }
        // Shorter indices first, so no index points past the shorter vertex list.
        if (!HasMesh())
            return;
        mesh->SetTriangles(triangles, 0);
        mesh->SetVertices(vertices);
        mesh->SetNormals(normals);
        mesh->SetTangents(tangents);
    }

    // Collapses the quads to a point at the origin instead of removing slots, so the indices stay
    // valid and positions are the one channel to upload.
    void GLR_MeshInfo::Clear()
    {
        // An array entry that was never given lists has nothing to clear.
        if (!vertices.raw())
            return;
        ClearUnusedVertices(0);
        vertexCount = 0;
        if (HasMesh())
            mesh->SetVertices(vertices);
    }

    // Unlike the overload without arguments, this also resets the bounds of a live mesh, and does
    // so even when uploadChanges is false and the positions are not sent.
    void GLR_MeshInfo::Clear(bool uploadChanges)
    {
        if (!vertices.raw())
            return;
        ClearUnusedVertices(0);
        vertexCount = 0;
        if (uploadChanges && HasMesh())
            mesh->SetVertices(vertices);
        if (HasMesh())
            mesh->set_bounds(defaultBounds);
    }

    void GLR_MeshInfo::ClearUnusedVertices()
    {
        ClearUnusedVertices(vertexCount);
    }

    // Touches the list alone, not the mesh. A negative start counts as 0, and a start at or past
    // the end changes nothing.
    void GLR_MeshInfo::ClearUnusedVertices(int32_t startIndex)
    {
        for (int32_t v = std::max(startIndex, 0); v < vertices->get_Count(); ++v)
            vertices->set_Item(v, Vector3(0, 0, 0));
    }

    void GLR_MeshInfo::ClearUnusedVertices(int32_t startIndex, bool updateMesh)
    {
        ClearUnusedVertices(startIndex);
        if (updateMesh && HasMesh())
            mesh->SetVertices(vertices);
    }

    // Normal changes nothing, so it does not undo an earlier Reverse; a second Reverse does. Quads
    // are taken as 4 vertices each, and the result is not uploaded.
    void GLR_MeshInfo::SortGeometry(GLR_VertexSortingOrder order)
    {
        if (order != GLR_VertexSortingOrder::Reverse || vertexCount < 4)
            return;
        const int32_t quads = vertexCount / 4;
        // Swaps from both ends until the indices meet. With 12 vertices, quads 0 and 2 change
        // places and the middle one stays; vertices beyond the last whole quad are not moved.
        for (int32_t i = 0; 4 * i < 4 * (quads - 1 - i); ++i)
            SwapVertexData(4 * i, 4 * (quads - 1 - i));
    }

    // Reorders in place by swapping, without a second buffer. The list must hold each index from 0
    // to n - 1 once, because the chain followed below relies on that to end.
    void GLR_MeshInfo::SortGeometry(Ref<xk::List<int32_t>> sortingOrder)
    {
        const int32_t n = sortingOrder->get_Count();
        // An empty order, or one naming more quads than the buffer has room for, leaves the
        // geometry as it is.
        if (n < 1 || vertices->get_Count() < 4 * n)
            return;
        for (int32_t i = 0; i < n; ++i)
        {
            // Earlier positions were already filled: the quad once at src now sits where
            // src's own entry sent it.
            int32_t src = sortingOrder->get_Item(i);
            // Quads A, B, C with the order 2, 0, 1: step 0 swaps 2 and 0, giving C, B, A. Step 1
            // wants quad 0, already filled, so it follows entry 0 to 2 and swaps, giving C, A, B.
            // Step 2 goes from 1 to 0 to 2 and finds its quad in place.
            while (src < i)
                src = sortingOrder->get_Item(src);
            if (src != i)
                SwapVertexData(4 * src, 4 * i);
        }
    }

    // Takes vertex indices, not character indices, so callers multiply by 4. Both runs of 4 must
    // lie inside the lists.
    void GLR_MeshInfo::SwapVertexData(int32_t src, int32_t dst)
    {
        // A generic lambda, since the channels hold different element types. A per-vertex channel
        // that differs between characters has to be swapped here too, or it would stay behind when
        // its quad moves.
        auto swap = [src, dst](auto& list)
        {
            for (int32_t j = 0; j < 4; ++j)
            {
                auto held = list->get_Item(src + j);
                list->set_Item(src + j, list->get_Item(dst + j));
                list->set_Item(dst + j, held);
            }
        };
        swap(vertices);
        swap(uvs0);
        swap(uvs2);
        swap(colors32);
    }

    // Copies the characters but does not set idLength, which the caller has to keep in step. A
    // length below 1 leaves the earlier characters in place.
    void GLR_LinkInfo::SetIdCharacters(const char16_t* characters, int32_t startIndex, int32_t length)
    {
        if (length < 1)
            return;
        // A long enough array is reused, so it can be longer than the identifier. After "chapter",
        // storing "top" leaves "toppter", and an idLength of 3 is what marks the end.
        if (!idCharacters.raw() || idCharacters->get_Length() < length)
            idCharacters = xk::Array<char16_t>::New(length);
        for (int32_t i = 0; i < length; ++i)
            (*idCharacters)[i] = characters[startIndex + i];
    }

    // Reads the component's present character records, not a stored copy. After another layout, an
    // old link record yields whatever characters now stand at its positions.
    Ref<System::String> GLR_LinkInfo::GetLinkText()
    {
        Ref<GLR_Text> text = xk::As<GLR_Text>(textComponent);
        // A component that is null or not a GLR_Text also ends here, with an empty string.
        if (!text || !text->get_textInfo().raw())
            return u""_s;
        Ref<GLR_TextInfo> info = text->get_textInfo();
        std::u16string out;
        // A negative start gives an empty string, and a range running past the array is cut at its
        // end. The limit is the array's length, not characterCount.
        for (int32_t i = textFirstCharacterIndex;
             i < textFirstCharacterIndex + textLength && i >= 0 && i < info->characterInfo->get_Length(); ++i)
            out.push_back((*info->characterInfo)[i].character);
        return xk::NewString(out.data(), int32_t(out.size()));
    }

    // Any live engine object will do as the component here; it need not be a GLR_Text, as
    // GetLinkText requires.
    Ref<System::String> GLR_LinkInfo::GetLinkId()
    {
        if (!KolviEngine::Object::op_Implicit(xk::As<KolviEngine::Object>(textComponent)) || !idCharacters.raw())
            return u""_s;
        // The smaller length drops leftovers of a longer earlier identifier and stops idLength
        // from reading past the array. SetIdCharacters never makes an empty array, so element 0
        // exists in the ones it makes.
        return xk::NewString(&(*idCharacters)[0], std::min(idLength, idCharacters->get_Length()));
    }

    // Grows to exactly count and never shrinks. Growing replaces the array, so a GLR_MeshInfo
    // reference taken earlier still points into the old one and must be fetched again.
    void GLR_TextInfo::EnsureMeshInfo(int32_t count)
    {
        if (!meshInfo.raw() || meshInfo->get_Length() < count)
        {
            Ref<xk::Array<GLR_MeshInfo>> grown = xk::Array<GLR_MeshInfo>::New(count);
            // Copying an entry carries over its mesh and list references, so the buffers
            // themselves are not duplicated.
            for (int32_t i = 0; meshInfo.raw() && i < meshInfo->get_Length(); ++i)
                (*grown)[i] = (*meshInfo)[i];
            meshInfo = grown;
        }
        // Runs even when nothing grew, so entries still without lists get them. No mesh is created
        // here.
        for (int32_t i = 0; i < meshInfo->get_Length(); ++i)
        {
            GLR_MeshInfo& m = (*meshInfo)[i];
            // vertices stands for all seven lists, which are created together; a list added to the
            // struct has to be created in this block as well.
            if (m.vertices.raw())
                continue;
            m.vertices = xk::New<xk::List<Vector3>>();
            m.normals = xk::New<xk::List<Vector3>>();
            m.tangents = xk::New<xk::List<KolviEngine::Vector4>>();
            m.uvs0 = xk::New<xk::List<Vector2>>();
            m.uvs2 = xk::New<xk::List<Vector2>>();
            m.colors32 = xk::New<xk::List<Color32>>();
            m.triangles = xk::New<xk::List<int32_t>>();
        }
    }

    void GLR_TextInfo::ctor(Ref<System::Object> component)
    {
        // Must come first: it creates the mesh buffer written below and the larger word array
        // replaced next.
        ctor();
        // A component's records: few words at first, and its own mesh in the first buffer.
        wordInfo = xk::Array<GLR_WordInfo>::New(4);
        textComponent = component;
        // For any other kind of component the first buffer stays without a mesh.
        if (Ref<GLR_Text> text = xk::As<GLR_Text>(component))
            (*meshInfo)[0].mesh = text->get_mesh();
    }

    // materialCount is left out, so the mesh buffers in use stay counted.
    void GLR_TextInfo::Clear()
    {
        characterCount = spriteCount = spaceCount = wordCount = linkCount = lineCount = pageCount = 0;
    }

    // Empties the index, normal and tangent lists too, so whoever refills a buffer must supply
    // these as well. The engine meshes are not touched. There is no null check: each entry needs
    // its lists, as EnsureMeshInfo provides.
    void GLR_TextInfo::ClearMeshInfo()
    {
        for (int32_t i = 0; i < meshInfo->get_Length(); ++i)
        {
            GLR_MeshInfo& m = (*meshInfo)[i];
            m.vertexCount = 0;
            m.vertices->Clear();
            m.normals->Clear();
            m.tangents->Clear();
            m.uvs0->Clear();
            m.uvs2->Clear();
            m.colors32->Clear();
            m.triangles->Clear();
        }
    }

    void GLR_TextInfo::ClearMeshInfo(bool updateMesh)
    {
        for (int32_t i = 0; i < meshInfo->get_Length(); ++i)
            (*meshInfo)[i].Clear(updateMesh);
    }

    void GLR_TextInfo::ClearAllMeshInfo()
    {
        ClearMeshInfo(true);
    }

    // Size 0 empties the lists in either layout, so the next Resize writes the index pattern from
    // slot 0. The flag is not remembered; that next call has to pass the layout again. Live meshes
    // are emptied as well.
    void GLR_TextInfo::ResetVertexLayout(bool isVolumetric)
    {
        for (int32_t i = 0; i < meshInfo->get_Length(); ++i)
            if ((*meshInfo)[i].vertices.raw())
                (*meshInfo)[i].Resize(0, isVolumetric);
    }

    void GLR_TextInfo::ClearUnusedVertices()
    {
        // The explicit 0 blanks the quads in use too, whereas the overload without arguments would
        // start at vertexCount. The vertex counts themselves stay.
        for (int32_t i = 0; i < meshInfo->get_Length(); ++i)
            if ((*meshInfo)[i].vertices.raw())
                (*meshInfo)[i].ClearUnusedVertices(0);
    }

    void GLR_TextInfo::ClearSubMeshesUnusedVertices()
    {
        // Starts at 1 to leave the first buffer alone. A buffer with 20 positions and a
        // vertexCount of 8 has positions 8 to 19 zeroed.
        for (int32_t i = 1; i < materialCount && i < meshInfo->get_Length(); ++i)
            if ((*meshInfo)[i].vertices.raw())
                (*meshInfo)[i].ClearUnusedVertices();
    }

    // Copies element by element, because assigning the structs would share the lists and later
    // edits would show up in the copy. The copies' mesh, vertexCount, normals, tangents and
    // indices are not filled in.
    void GLR_TextInfo::CopyMeshInfoVertexData()
    {
        const int32_t meshes = meshInfo->get_Length();
        if (!meshInfoCopy.raw() || meshInfoCopy->get_Length() != meshes)
            meshInfoCopy = xk::Array<GLR_MeshInfo>::New(meshes);
        auto copyInto = [](auto& target, const auto& source)
        {
            using List = typename std::remove_reference_t<decltype(*source)>;
            // A list of the right length is written over, so repeated copies of an unchanged size
            // allocate nothing. A new list starts empty and is filled up below, since set_Item
            // needs existing entries.
            if (!target.raw() || target->get_Count() != source->get_Count())
                target = xk::New<List>(source->get_Count());
            while (target->get_Count() < source->get_Count())
                target->Add({});
            for (int32_t v = 0; v < source->get_Count(); ++v)
                target->set_Item(v, source->get_Item(v));
        };
        for (int32_t i = 0; i < meshes; ++i)
        {
            GLR_MeshInfo& from = (*meshInfo)[i];
            GLR_MeshInfo& to = (*meshInfoCopy)[i];
            // A source without lists is skipped, and its entry in the copy stays as it was.
            if (!from.vertices.raw())
                continue;
            copyInto(to.vertices, from.vertices);
            copyInto(to.uvs0, from.uvs0);
            copyInto(to.uvs2, from.uvs2);
            copyInto(to.colors32, from.colors32);
        }
    }

    namespace
    {
        // The remaining fields, such as the character indices and margins, keep their last values.
        void EmptyLine(GLR_LineInfo& line)
        {
            line.controlCharacterCount = line.characterCount = line.spaceCount = line.wordCount = 0;
            line.width = line.maxAdvance = 0;
            // Reversed on purpose, highest below lowest, so that the first real value wins a
            // running maximum or minimum: the larger of -32767 and 12 is 12.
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
        // Covers the whole array, including records past lineCount.
        for (int32_t i = 0; i < lineInfo->get_Length(); ++i)
            EmptyLine((*lineInfo)[i]);
    }

    // Never shrinks, and returns before touching anything when the present array is long enough.
    void GLR_TextInfo::GrowLineArray(int32_t size)
    {
        // Size 4 asks for 5 records and gets 8. Size 1024 gets 1280; passing 1025 to GrownLength
        // would give 1281.
        const int32_t length = size + 1 <= 1024 ? GrownLength(size + 1) : size + 256;
        const int32_t kept = lineInfo.raw() ? lineInfo->get_Length() : 0;
        if (length <= kept)
            return;
        // The growth rule has been applied already; Resize would apply it again and turn 1280 into
        // 1536.
        ResizeExactly(lineInfo, length);
        // Kept records may hold measured extents, so the sentinels go into the added ones alone.
        for (int32_t i = kept; i < length; ++i)
        {
            (*lineInfo)[i].extentsMin = Vector2(kLargePositive, kLargePositive);
            (*lineInfo)[i].extentsMax = Vector2(kLargeNegative, kLargeNegative);
        }
    }

    // A size of 0 or less counts as 1, so the result is at least one record. Size 5 gives 8, and
    // 1025 gives 1281.
    int32_t GLR_TextInfo::GrownLength(int32_t size)
    {
        return size <= 1024 ? KolviEngine::Mathf::NextPowerOfTwo(std::max(size, 1)) : size + 256;
    }
} // namespace Zavazozizu
