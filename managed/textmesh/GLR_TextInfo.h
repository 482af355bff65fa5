#pragma once
// The results of one layout (Zavazozizu.GLR_TextInfo): a record per laid-out character, word,
// line and page, and the vertex buffers of each material's mesh. The arrays are reused from
// one layout to the next and only grow (to the next power of two up to 1,024 records, then
// by 256); the counts say how many records are valid. Main thread only.

#include "GLR_FontAsset.h"
#include "GLR_SpriteAsset.h"
#include "KolviEngine/Bounds.h"
#include "KolviEngine/Color32.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/Vector4.h"

namespace Zavazozizu
{
    using KolviEngine::Color32;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    struct GLR_CharacterInfo
    {
        XK_STRUCT(GLR_CharacterInfo)
        char16_t character = 0;
        int32_t index = 0;
        int32_t stringLength = 0;
        GLR_TextElementType elementType = GLR_TextElementType::Character;
        Ref<GLR_TextElement> textElement;
        Ref<GLR_FontAsset> fontAsset;
        // An inline sprite's sheet and its index there (-1 for a character).
        Ref<GLR_SpriteAsset> spriteAsset;
        int32_t spriteIndex = -1;
        Ref<Material> material;
        int32_t materialReferenceIndex = 0;
        // Drawn from a weight's or an italic's own typeface.
        bool usesAlternateTypeface = false;
        float pointSize = 0;
        int32_t lineNumber = 0;
        int32_t pageNumber = 0;
        int32_t vertexIndex = 0;
        Vector3 topLeft;
        Vector3 bottomLeft;
        Vector3 topRight;
        Vector3 bottomRight;
        float origin = 0;
        float xAdvance = 0;
        float ascender = 0;
        float baseLine = 0;
        float descender = 0;
        // The quad's width over its height.
        float aspectRatio = 0;
        float scale = 0;
        Color32 color;
        Color32 underlineColor;
        Color32 strikethroughColor;
        Color32 highlightColor;
        int32_t style = 0;
        bool isVisible = false;
    };

    struct GLR_LineInfo
    {
        XK_STRUCT(GLR_LineInfo)
        int32_t controlCharacterCount = 0;
        int32_t characterCount = 0;
        int32_t visibleCharacterCount = 0;
        int32_t spaceCount = 0;
        int32_t wordCount = 0;
        int32_t firstCharacterIndex = 0;
        int32_t firstVisibleCharacterIndex = 0;
        int32_t lastCharacterIndex = 0;
        int32_t lastVisibleCharacterIndex = 0;
        float length = 0;
        float lineHeight = 0;
        float ascender = 0;
        float baseline = 0;
        float descender = 0;
        float maxAdvance = 0;
        float width = 0;
        float marginLeft = 0;
        float marginRight = 0;
        int32_t alignment = 0;
        Vector2 extentsMin;
        Vector2 extentsMax;
    };

    struct GLR_WordInfo
    {
        XK_STRUCT(GLR_WordInfo)
        int32_t firstCharacterIndex = 0;
        int32_t lastCharacterIndex = 0;
        int32_t characterCount = 0;
    };

    struct GLR_PageInfo
    {
        XK_STRUCT(GLR_PageInfo)
        int32_t firstCharacterIndex = 0;
        int32_t lastCharacterIndex = 0;
        float ascender = 0;
        float baseLine = 0;
        float descender = 0;
    };

    // A <link> of the laid-out text: its identifier (hash, place in the parsed buffer,
    // characters) and the laid-out characters it covers.
    struct GLR_LinkInfo
    {
        XK_STRUCT(GLR_LinkInfo)
        Ref<System::Object> textComponent;
        int32_t idHash = 0;
        int32_t idFirstCharacterIndex = 0;
        int32_t idLength = 0;
        int32_t textFirstCharacterIndex = 0;
        int32_t textLength = 0;
        Ref<xk::Array<char16_t>> idCharacters;

        // `length` units of `characters` from `startIndex` on (nothing when length < 1).
        void SetIdCharacters(const char16_t* characters, int32_t startIndex, int32_t length);
        // The laid-out characters of the link.
        Ref<System::String> GetLinkText();
        // The identifier; empty without a live text component.
        Ref<System::String> GetLinkId();
    };

    // The order in which a mesh buffer's quads draw: as laid out, or last first.
    enum class GLR_VertexSortingOrder : int32_t
    {
        Normal = 0,
        Reverse = 1,
    };

    // One material's vertices: four a flat quad, bottom-left, top-left, top-right,
    // bottom-right (eight a volumetric one). A value type whose copies share the lists and
    // the mesh. Every slot's normals, tangents and indices are written when the slot is made
    // and never change, so the sorts and the clears leave them alone.
    struct GLR_MeshInfo
    {
        XK_STRUCT(GLR_MeshInfo)
        static inline Color32 defaultColor{255, 255, 255, 255};
        static inline Vector3 defaultNormal{0, 0, -1};
        static inline KolviEngine::Vector4 defaultTangent{-1, 0, 0, 1};
        static inline KolviEngine::Bounds defaultBounds{Vector3(0, 0, 0), Vector3(0, 0, 0)};
        // 16-bit indices: at most 65532 vertices a mesh.
        static constexpr int32_t kMaxVertices = 65532;

        Ref<KolviEngine::Mesh> mesh;
        int32_t vertexCount = 0;
        Ref<xk::List<Vector3>> vertices;
        Ref<xk::List<Vector3>> normals;
        Ref<xk::List<KolviEngine::Vector4>> tangents;
        Ref<xk::List<Vector2>> uvs0;
        Ref<xk::List<Vector2>> uvs2;
        Ref<xk::List<Color32>> colors32;
        Ref<xk::List<int32_t>> triangles;

        // Buffers for `size` flat (or volumetric) characters, every slot at its defaults,
        // uploaded to `mesh` (or to a new mesh when it is gone).
        void ctor(Ref<KolviEngine::Mesh> mesh, int32_t size);
        void ctor(Ref<KolviEngine::Mesh> mesh, int32_t size, bool isVolumetric);
        // Room for `size` characters, the leading ones kept; uploaded.
        void Resize(int32_t size);
        void Resize(int32_t size, bool isVolumetric);
        // Every position zeroed (the quads draw nothing); the other channels stay.
        void Clear();
        void Clear(bool uploadChanges);
        // Positions from `startIndex` (by default the vertex count) to the end zeroed.
        void ClearUnusedVertices();
        void ClearUnusedVertices(int32_t startIndex);
        void ClearUnusedVertices(int32_t startIndex, bool updateMesh);
        // The first vertexCount / 4 quads in reverse order, so later characters draw first.
        void SortGeometry(GLR_VertexSortingOrder order);
        // Quad i takes the quad of character sortingOrder[i].
        void SortGeometry(Ref<xk::List<int32_t>> sortingOrder);
        // The quads whose first vertices are `src` and `dst` exchange places.
        void SwapVertexData(int32_t src, int32_t dst);

      private:
        void Allocate(Ref<KolviEngine::Mesh> target, int32_t size, int32_t verticesPerCharacter);
        void ResizeSlots(int32_t size, int32_t verticesPerCharacter);
        void UploadShape();
        // A destroyed mesh counts as none.
        bool HasMesh();
    };

    class GLR_TextInfo : public System::Object
    {
        XK_CLASS(GLR_TextInfo, System::Object)
      public:
        Ref<System::Object> textComponent;
        int32_t characterCount = 0;
        int32_t spriteCount = 0;
        int32_t spaceCount = 0;
        int32_t wordCount = 0;
        int32_t linkCount = 0;
        int32_t lineCount = 0;
        int32_t pageCount = 0;
        // One mesh (the component's own) until a layout finds more materials.
        int32_t materialCount = 1;
        Ref<xk::Array<GLR_CharacterInfo>> characterInfo;
        Ref<xk::Array<GLR_WordInfo>> wordInfo;
        Ref<xk::Array<GLR_LineInfo>> lineInfo;
        Ref<xk::Array<GLR_PageInfo>> pageInfo;
        Ref<xk::Array<GLR_LinkInfo>> linkInfo;
        Ref<xk::Array<GLR_MeshInfo>> meshInfo;
        // The vertex data of the last CopyMeshInfoVertexData, one entry a mesh.
        Ref<xk::Array<GLR_MeshInfo>> meshInfoCopy;

        void ctor();
        void ctor(Ref<System::Object> component);
        // Zero counts; the records stay for reuse.
        void Clear();
        // Every buffer emptied for the layout pass to append to (its slots dropped).
        void ClearMeshInfo();
        // Every buffer's positions zeroed (its slots kept), uploaded when `updateMesh`.
        void ClearMeshInfo(bool updateMesh);
        void ClearAllMeshInfo();
        // Every buffer down to no characters of 4 (or 8) vertices.
        void ResetVertexLayout(bool isVolumetric);
        // Every buffer's positions zeroed from the first vertex on; nothing uploaded.
        void ClearUnusedVertices();
        // The buffers of the materials after the first emptied past their characters: a text
        // shorter than the one before leaves its quads there, which an upload of every channel
        // would draw again.
        void ClearSubMeshesUnusedVertices();
        // A copy of every mesh's positions, coordinates and colours, kept in meshInfoCopy.
        void CopyMeshInfoVertexData();
        // Every line record emptied: counts, width and advance 0, the extents and the metrics
        // at their empty sentinels (a first line array of 2 records when there is none).
        void ClearLineInfo();
        // A line array for `size` lines by the growth rule (of size + 1), the records kept and
        // each new one with empty extents.
        void GrowLineArray(int32_t size);
        // The empty-extents sentinels.
        static constexpr float kLargePositive = 32767, kLargeNegative = -32767;
        // Every stored distance-field scale (second UV list, y) of the materials' buffers
        // multiplied by `factor`; the packed texture mapping (x) is untouched.
        void ScaleDistanceField(float factor);
        // At least `count` mesh buffers, each with its lists.
        void EnsureMeshInfo(int32_t count);
        // The text package's growth rule: the next power of two up to 1,024, then size + 256.
        static int32_t GrownLength(int32_t size);
        template <class T> static void Resize(Ref<xk::Array<T>>& array, int32_t size);
        // A new array of exactly `length` items holding the old ones (zero beyond them).
        template <class T> static void ResizeExactly(Ref<xk::Array<T>>& array, int32_t length);
    };

    template <class T> void GLR_TextInfo::ResizeExactly(Ref<xk::Array<T>>& array, int32_t length)
    {
        Ref<xk::Array<T>> grown = xk::Array<T>::New(length);
        for (int32_t i = 0; array.raw() && i < array->get_Length() && i < length; ++i)
            (*grown)[i] = (*array)[i];
        array = grown;
    }

    template <class T> void GLR_TextInfo::Resize(Ref<xk::Array<T>>& array, int32_t size)
    {
        const int32_t length = GrownLength(size);
        Ref<xk::Array<T>> grown = xk::Array<T>::New(length);
        for (int32_t i = 0; array.raw() && i < array->get_Length() && i < length; ++i)
            (*grown)[i] = (*array)[i];
        array = grown;
    }
} // namespace Zavazozizu
