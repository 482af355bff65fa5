// The native side of the managed UI module's internal calls: Canvas, CanvasRenderer,
// CanvasGroup, RectTransformUtility and UISystemProfilerApi. Instance calls on a missing or
// destroyed component raise NullReferenceException with an empty message.
#include "Modules/UI/CanvasBindings.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/RectTransformUtil.h"
#include "Modules/UI/UIVertexStreams.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>
#include <string>
#include <vector>

namespace UI
{
    namespace
    {
        // Turns the managed `this` of an instance call into a reference to its native object. The
        // returned reference is for use within the call; callers here do not keep it.
        template <class T> T& Self(ScriptingObjectPtr self)
        {
            // A wrapper that yields no native object and one whose object is not a T both end as
            // null here, so the two cases raise the same exception.
            T* object = dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(self));
            if (object == nullptr)
                Scripting::RaiseNullReferenceExceptionEmpty();
            // The dereference relies on the raise above not returning to this function; a raise
            // that came back would lead straight to a null dereference.
            return *object;
        }

        // Counterpart of Self for arguments that may be absent: a null wrapper, or an object of
        // another type, becomes nullptr and nothing is raised here. The receiving setter or helper
        // then decides what null means.
        template <class T> T* Optional(ScriptingObjectPtr wrapper)
        {
            // The wrapper is tested before the lookup, so GetEngineObjectFromWrapper is not asked
            // about a null reference.
            return wrapper != nullptr ? dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(wrapper))
                                      : nullptr;
        }

        // Used for every object the bindings return, so a native null reaches managed code as a
        // plain null reference and not as a wrapper around nothing.
        ScriptingObjectPtr Wrap(Object* object)
        {
            return object != nullptr ? Scripting::GetManagedWrapperForObject(object) : nullptr;
        }

        // A managed List<T> seen through its fields: backing array, count and version.
        class ManagedList
        {
          public:
            // Raises NullReferenceException for a null list and ArgumentException for a
            // list whose elements are not `elementSize` bytes.
            ManagedList(ScriptingObjectPtr list, int elementSize, const char* what) : m_List(list)
            {
                // Must come first: the class lookup below needs a real object.
                if (list == nullptr)
                    Scripting::RaiseNullReferenceExceptionEmpty();
                // The layout is read from the list's own class on each construction, so the same
                // code serves every element type without fixed offsets.
                ScriptingClassPtr klass = ScriptingObjectGetClass(list);
                ScriptingFieldPtr items = ScriptingClassGetListItemsField(klass);
                ScriptingFieldPtr size = ScriptingClassGetField(klass, "_size");
                ScriptingFieldPtr version = ScriptingClassGetField(klass, "_version");
                // All three fields are needed by the accessors, so a class lacking one of them is
                // refused before its offset is asked for.
                if (items == nullptr || size == nullptr || version == nullptr)
                    Scripting::RaiseArgumentException("The %s argument is not a list.", what);
                // Field adds these offsets, in bytes, to the address of the list object itself.
                m_ItemsOffset = ScriptingFieldGetOffset(items);
                m_SizeOffset = ScriptingFieldGetOffset(size);
                m_VersionOffset = ScriptingFieldGetOffset(version);
                // Taken from the declared type of the items field and not from the array it holds,
                // so the class is known even when the list has no backing array yet. Resize needs
                // it then to allocate one.
                m_ElementClass = ScriptingTypeGetElementOrOwnClass(ScriptingFieldGetType(items));
                // An unresolved element class gives size 0, which cannot equal the positive sizes
                // callers pass, so it fails in the check below.
                m_ElementSize = m_ElementClass != nullptr ? ScriptingClassArrayElementSize(m_ElementClass) : 0;
                // Only the byte size is compared, not the element type: 4 is what both the colour
                // list and the index list are checked against. The T given to Span and Resize must
                // therefore be chosen by the caller to fit the list.
                if (m_ElementSize != elementSize)
                    Scripting::RaiseArgumentException("The %s list has elements of %d bytes; %d were expected.", what,
                                                      m_ElementSize, elementSize);
            }

            // A negative stored count reads as 0. The count is not compared with the backing array
            // here; Span does that.
            int32_t Count() const { return std::max(Field<int32_t>(m_SizeOffset), 0); }
            // Read afresh on each call, because Resize may have replaced the array. The result can
            // be null.
            ScriptingArrayPtr Items() const { return Field<ScriptingArrayPtr>(m_ItemsOffset); }
            // The first `Count` elements (clamped to the backing array).
            template <class T> UISpan<T> Span() const
            {
                // The smaller of count and capacity wins: a count of 5 over an array of 4 gives a
                // span of 4, and a null array counts as capacity 0.
                ScriptingArrayPtr items = Items();
                const int32_t capacity = items != nullptr ? ScriptingArrayLength(items) : 0;
                const int32_t count = std::min(Count(), capacity);
                UISpan<T> span;
                span.count = size_t(count);
                // Points straight into the managed array, without a copy. After a Resize that
                // installs a new array, a span taken earlier still points at the old one and has
                // to be taken again.
                span.data = count > 0 ? static_cast<T*>(ScriptingArrayElementPtr(items, 0, m_ElementSize)) : nullptr;
                return span;
            }
            // Makes room for n elements (a new array of exactly n when the backing one is
            // shorter), sets the count to n and bumps the version; returns the elements.
            template <class T> T* Resize(int32_t n)
            {
                // For example, with a backing array of 4, Resize(6) installs a new array of 6,
                // while Resize(3) keeps the array, sets the count to 3 and leaves the fourth
                // element as it was.
                ScriptingArrayPtr items = Items();
                // A missing array is replaced even for n = 0, so after this call the list has a
                // backing array in every case.
                if (items == nullptr || ScriptingArrayLength(items) < n)
                {
                    // Old elements are not carried over into the new array, so this is not a
                    // growing append: the caller has to write all n elements itself.
                    items = ScriptingArrayNew(m_ElementClass, m_ElementSize, n);
                    // The array is swapped in before the count is raised, so the count does not
                    // run ahead of the storage behind it.
                    ScriptingStoreRef(&Field<ScriptingArrayPtr>(m_ItemsOffset), items);
                }
                Field<int32_t>(m_SizeOffset) = n;
                // Managed List enumerators compare this number with the one they started with, so
                // a loop running over the list notices that its contents were replaced.
                ++Field<int32_t>(m_VersionOffset);
                // For n = 0 the result is null, as with Span, so callers must not write through it
                // without checking n.
                return n > 0 ? static_cast<T*>(ScriptingArrayElementPtr(items, 0, m_ElementSize)) : nullptr;
            }

          private:
            // Returns a writable reference into the managed object even though the method is
            // const: const here covers the offsets, not the list. T must be the field's real type,
            // as nothing checks it.
            template <class T> T& Field(int offset) const
            {
                return *reinterpret_cast<T*>(static_cast<char*>(m_List) + offset);
            }

            // A plain pointer, not a handle that keeps the list alive. Each ManagedList in these
            // bindings is a local of a single internal call.
            ScriptingObjectPtr m_List;
            // Set once by the constructor. They belong to the class of this one list and must not
            // be reused for a list of another element type.
            int m_ItemsOffset = 0, m_SizeOffset = 0, m_VersionOffset = 0;
            // Kept so that Resize can allocate a new backing array of the same element class.
            ScriptingClassPtr m_ElementClass = nullptr;
            // Equals the size the constructor was asked for once construction has succeeded, and
            // serves as the stride for element addresses and new arrays.
            int m_ElementSize = 0;
        };

        // Creates a built-in material on first request and keeps it in `cache`. The pointer is
        // taken by reference so that each built-in material has its own slot and repeated requests
        // share one instance, which lets canvas elements using it share a material.
        Material* DefaultMaterial(const char* shaderName, const char* materialName, Material*& cache)
        {
            if (cache != nullptr && Object::IDToPointer(cache->GetInstanceID()) == cache)
                return cache;
            // Without a script mapper, or when it does not find the shader, the default shader
            // stands in, so a missing UI shader changes the look but still gives a material.
            Shader* shader = GetScriptMapper() != nullptr ? GetScriptMapper()->FindShader(shaderName) : nullptr;
            if (shader == nullptr)
                shader = Shader::GetDefault();
            // A failed creation leaves null in the slot, so the next request tries again. The name
            // is only set on a material that exists.
            cache = Material::CreateMaterialFromShader(shader, 61);
            if (cache != nullptr)
                cache->SetName(materialName);
            return cache;
        }
        // The slots DefaultMaterial fills, null until the first request. They are separate because
        // the two materials use different shaders.
        Material* g_DefaultUIMaterial = nullptr;
        Material* g_ETC1UIMaterial = nullptr;

        // ---- Canvas ----
        int32_t Canvas_get_renderMode(ScriptingObjectPtr self)
        {
            return Self<Canvas>(self).GetRenderMode();
        }
        void Canvas_set_renderMode(ScriptingObjectPtr self, int32_t mode)
        {
            Self<Canvas>(self).SetRenderMode(CanvasRenderMode(mode));
        }
        int32_t Canvas_get_isRootCanvas(ScriptingObjectPtr self)
        {
            // Booleans cross the managed boundary as 32-bit integers throughout these bindings:
            // getters return exactly 0 or 1, and setters take any nonzero value as true.
            return Self<Canvas>(self).IsRootCanvas() ? 1 : 0;
        }
        float Canvas_get_scaleFactor(ScriptingObjectPtr self)
        {
            return Self<Canvas>(self).GetScaleFactor();
        }
        void Canvas_set_scaleFactor(ScriptingObjectPtr self, float value)
        {
            Self<Canvas>(self).SetScaleFactor(value);
        }
        float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self)
        {
            return Self<Canvas>(self).GetReferencePixelsPerUnit();
        }
        void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value)
        {
            Self<Canvas>(self).SetReferencePixelsPerUnit(value);
        }
        int32_t Canvas_get_pixelPerfect(ScriptingObjectPtr self)
        {
            return Self<Canvas>(self).GetPixelPerfect() ? 1 : 0;
        }
        void Canvas_set_planeDistance(ScriptingObjectPtr self, float value)
        {
            Self<Canvas>(self).SetPlaneDistance(value);
        }
        int32_t Canvas_get_renderOrder(ScriptingObjectPtr self)
        {
            // The canvas is resolved before the manager is looked at, so a destroyed canvas raises
            // even when there is no manager.
            Canvas& canvas = Self<Canvas>(self);
            CanvasManager* manager = GetCanvasManager();
            // The order is kept by the manager and not by the canvas. With no manager the answer
            // is 0, which managed code cannot tell from a real order of 0.
            return manager != nullptr ? manager->GetRenderOrder(&canvas) : 0;
        }
        int32_t Canvas_get_overrideSorting(ScriptingObjectPtr self)
        {
            return Self<Canvas>(self).GetOverrideSorting() ? 1 : 0;
        }
        void Canvas_set_overrideSorting(ScriptingObjectPtr self, int32_t value)
        {
            Self<Canvas>(self).SetOverrideSorting(value != 0);
        }
        int32_t Canvas_get_sortingOrder(ScriptingObjectPtr self)
        {
            return Self<Canvas>(self).GetSortingOrder();
        }
        void Canvas_set_sortingOrder(ScriptingObjectPtr self, int32_t value)
        {
            // Keeps the low 16 bits and reads them as signed: 5 stays 5, 40000 becomes -25536 and
            // 65536 becomes 0. Going through the unsigned types makes the narrowing an explicit
            // wrap, not a clamp, so the getter can return another number than the one set.
            Self<Canvas>(self).SetSortingOrder(int16_t(uint16_t(uint32_t(value))));
        }
        int32_t Canvas_get_targetDisplay(ScriptingObjectPtr self)
        {
            return Self<Canvas>(self).GetTargetDisplay();
        }
        int32_t Canvas_get_sortingLayerID(ScriptingObjectPtr self)
        {
            return Self<Canvas>(self).GetSortingLayerID();
        }
        void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int32_t value)
        {
            Self<Canvas>(self).SetSortingLayerID(value);
        }
        int32_t Canvas_get_additionalShaderChannels(ScriptingObjectPtr self)
        {
            // The channels are a bit mask, unsigned on the native side. The cast keeps all 32
            // bits, so a mask with the top bit set shows up as a negative number in managed code
            // and comes back unchanged through the setter.
            return int32_t(Self<Canvas>(self).GetAdditionalShaderChannels());
        }
        void Canvas_set_additionalShaderChannels(ScriptingObjectPtr self, int32_t value)
        {
            Self<Canvas>(self).SetAdditionalShaderChannels(uint32_t(value));
        }
        ScriptingObjectPtr Canvas_get_rootCanvas(ScriptingObjectPtr self)
        {
            // The root is returned by reference, so unlike the camera below it cannot be null
            // here.
            return Wrap(&Self<Canvas>(self).GetRootCanvas());
        }
        ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self)
        {
            return Wrap(Self<Canvas>(self).GetCamera());
        }
        void Canvas_set_worldCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
        {
            // Assigning null is a valid way to clear the camera: Optional turns it into nullptr
            // and passes it on, where Self would raise.
            Self<Canvas>(self).SetCamera(Optional<Camera>(camera));
        }
        // The kinds of default material a render pipeline asset is asked for
        // (Material::GetRenderPipelineDefaultMaterial).
        enum PipelineMaterialKind : int
        {
            // These values are passed as they are to Material::GetRenderPipelineDefaultMaterial,
            // so they have to agree with the numbering used there and must not be renumbered on
            // their own.
            kPipelineUIMaterial = 4,
            kPipelineUIETC1SupportedMaterial = 6,
        };
        // A render pipeline of the project's own draws its UI with its own material.
        ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial()
        {
            // A null answer means that the pipeline supplies no UI material, and the built-in one
            // is used. The pipeline is asked on every call and its answer is not cached here, so a
            // change of pipeline takes effect at the next request.
            if (Material* material = Material::GetRenderPipelineDefaultMaterial(kPipelineUIMaterial))
                return Wrap(material);
            // Goes through the public accessor, so managed code and native callers of
            // GetDefaultUIMaterial share the same instance.
            return Wrap(GetDefaultUIMaterial());
        }
        ScriptingObjectPtr Canvas_GetETC1SupportedCanvasMaterial()
        {
            if (Material* material = Material::GetRenderPipelineDefaultMaterial(kPipelineUIETC1SupportedMaterial))
                return Wrap(material);
            // Follows the same order as the default material, pipeline first, but falls back to
            // its own shader and cache slot.
            return Wrap(DefaultMaterial("UI/DefaultETC1", "ETC1 Supported UI Material", g_ETC1UIMaterial));
        }

        // ---- CanvasRenderer ----
        void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, int32_t value)
        {
            Self<CanvasRenderer>(self).SetHasPopInstruction(value != 0);
        }
        int32_t CanvasRenderer_get_materialCount(ScriptingObjectPtr self)
        {
            return Self<CanvasRenderer>(self).GetMaterialCount();
        }
        void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int32_t value)
        {
            Self<CanvasRenderer>(self).SetMaterialCount(value);
        }
        void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int32_t value)
        {
            Self<CanvasRenderer>(self).SetPopMaterialCount(value);
        }
        void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
        {
            // Resolved with Optional because clearing a slot with a null material is allowed; only
            // a missing renderer raises.
            Material* m = Optional<Material>(material);
            // The renderer is given an instance ID and not a pointer, with 0 standing for no
            // material. Range checks on the index are left to SetMaterial.
            Self<CanvasRenderer>(self).SetMaterial(m != nullptr ? m->GetInstanceID() : 0, index);
        }
        void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
        {
            Material* m = Optional<Material>(material);
            // Same ID convention as SetMaterial, but for the separate set of pop materials, whose
            // number is set through set_popMaterialCount.
            Self<CanvasRenderer>(self).SetPopMaterial(m != nullptr ? m->GetInstanceID() : 0, index);
        }
        ScriptingObjectPtr CanvasRenderer_GetMaterial(ScriptingObjectPtr self, int32_t index)
        {
            // The reverse of SetMaterial: the stored ID is looked up again on each call. When the
            // lookup gives no object, managed code receives null and no exception.
            return Wrap(Object::IDToPointer(Self<CanvasRenderer>(self).GetMaterialID(index)));
        }
        void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
        {
            // The cast is to the Texture base class, so any texture type derived from it is
            // accepted. Null is passed on as no texture.
            Self<CanvasRenderer>(self).SetTexture(Optional<Texture>(texture));
        }
        void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
        {
            Self<CanvasRenderer>(self).SetAlphaTexture(Optional<Texture>(texture));
        }
        void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
        {
            // A null mesh reaches SetMesh as nullptr and does not raise.
            Self<CanvasRenderer>(self).SetMesh(Optional<Mesh>(mesh));
        }
        void CanvasRenderer_Clear(ScriptingObjectPtr self)
        {
            Self<CanvasRenderer>(self).Clear();
        }
        // The _Injected calls take structs by address, as the managed side passes them by
        // reference. The pointer is dereferenced unchecked, so it must not be null.
        void CanvasRenderer_SetColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
        {
            Self<CanvasRenderer>(self).SetColor(*color);
        }
        // The result is written through the out pointer and not returned. If Self raises, the
        // write does not happen.
        void CanvasRenderer_GetColor_Injected(ScriptingObjectPtr self, ColorRGBAf* color)
        {
            *color = Self<CanvasRenderer>(self).GetColor();
        }
        int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self)
        {
            return Self<CanvasRenderer>(self).GetAbsoluteDepth();
        }
        int32_t CanvasRenderer_get_hasMoved(ScriptingObjectPtr self)
        {
            return Self<CanvasRenderer>(self).HasMoved() ? 1 : 0;
        }
        int32_t CanvasRenderer_get_cull(ScriptingObjectPtr self)
        {
            return Self<CanvasRenderer>(self).GetCull() ? 1 : 0;
        }
        void CanvasRenderer_set_cull(ScriptingObjectPtr self, int32_t value)
        {
            Self<CanvasRenderer>(self).SetCull(value != 0);
        }
        void CanvasRenderer_EnableRectClipping_Injected(ScriptingObjectPtr self, const Rectf* rect)
        {
            // The rectangle is read during the call through its address; the pointer itself is not
            // passed on.
            Self<CanvasRenderer>(self).EnableRectClipping(*rect);
        }
        void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self)
        {
            Self<CanvasRenderer>(self).DisableRectClipping();
        }

        // Writes the identity sequence, because a flat vertex stream holds one entry per index: 6
        // vertices give the indices 0, 1, 2, 3, 4, 5, which is two triangles with no shared
        // vertices. Only the length of the vertex list matters here.
        void CanvasRenderer_SplitIndicesStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
        {
            ManagedList source(vertices, int(sizeof(UIVertex)), "vertices");
            // Both lists are checked before anything is resized, so a bad argument raises with
            // neither list changed.
            ManagedList out(indices, 4, "indices");
            const int32_t n = source.Count();
            // For an empty source this is null, but the loop then does not run. The index list
            // still ends up with count 0.
            int32_t* data = out.Resize<int32_t>(n);
            for (int32_t i = 0; i < n; ++i)
                data[i] = i;
        }

        // Spreads a list of whole UIVertex values over eight parallel lists, each resized to the
        // same length. The order is check, copy, resize, take the pointers again, split; the
        // pointers handed to the split must come after the last resize.
        void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions,
                                                         ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                                         ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
                                                         ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                                                         ScriptingObjectPtr tangents)
        {
            // Every argument is checked here and on the next lines, before the first resize, so a
            // null or mismatched list raises while all the output lists are still as they were.
            ManagedList source(vertices, int(sizeof(UIVertex)), "vertices");
            // The numbers are element sizes in bytes and must match the types used with Resize and
            // Span below: 12 for Vector3f, 4 for ColorRGBA32, 8 for Vector2f and 16 for Vector4f.
            ManagedList lp(positions, 12, "positions"), lc(colors, 4, "colors"), l0(uv0S, 8, "uv0S"),
                l1(uv1S, 8, "uv1S"), l2(uv2S, 8, "uv2S"), l3(uv3S, 8, "uv3S"), ln(normals, 12, "normals"),
                lt(tangents, 16, "tangents");
            const UISpan<UIVertex> in = source.Span<UIVertex>();
            // Comes from the clamped span and not from Count, so the outputs are never longer than
            // the vertices that can really be read.
            const int32_t n = int32_t(in.count);
            // Split into temporary storage first: growing a list may move a collected array.
            std::vector<UIVertex> copy(in.data, in.data + in.count);
            UIVertexChannels out;
            // Each channel is a pointer and length pair, both for n elements. Old list contents
            // may be dropped by the resize, which is fine because the split fills the lists anew.
            out.positions = {lp.Resize<Vector3f>(n), size_t(n)};
            out.normals = {ln.Resize<Vector3f>(n), size_t(n)};
            out.colors = {lc.Resize<ColorRGBA32>(n), size_t(n)};
            out.uv0 = {l0.Resize<Vector2f>(n), size_t(n)};
            out.uv1 = {l1.Resize<Vector2f>(n), size_t(n)};
            out.uv2 = {l2.Resize<Vector2f>(n), size_t(n)};
            out.uv3 = {l3.Resize<Vector2f>(n), size_t(n)};
            out.tangents = {lt.Resize<Vector4f>(n), size_t(n)};
            // A list passed twice was grown once per pass; re-read each span after all resizes.
            out.positions.data = lp.Span<Vector3f>().data;
            // Only the pointers are refreshed. The lengths stay n, the count that every list was
            // just given.
            out.normals.data = ln.Span<Vector3f>().data;
            out.colors.data = lc.Span<ColorRGBA32>().data;
            out.uv0.data = l0.Span<Vector2f>().data;
            out.uv1.data = l1.Span<Vector2f>().data;
            out.uv2.data = l2.Span<Vector2f>().data;
            out.uv3.data = l3.Span<Vector2f>().data;
            out.tangents.data = lt.Span<Vector4f>().data;
            // With no vertices all the pointers are null, so the split is skipped. The lists have
            // already been set to count 0 by then.
            if (n > 0)
                SplitUIVertexStreams(copy.data(), copy.size(), out);
        }

        // The opposite of the split: gathers the parallel lists into one list of whole vertices,
        // chosen by the index list. The result is built outside the managed heap first, so the
        // target list is only touched once the assembly has succeeded.
        void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions,
                                                         ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                                         ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
                                                         ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                                                         ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
        {
            ManagedList target(vertices, int(sizeof(UIVertex)), "vertices");
            // Same element sizes as in the split, plus 4 bytes for the 32-bit indices. A null
            // channel list raises here, so a channel without data has to be passed as an empty
            // list.
            ManagedList lp(positions, 12, "positions"), lc(colors, 4, "colors"), l0(uv0S, 8, "uv0S"),
                l1(uv1S, 8, "uv1S"), l2(uv2S, 8, "uv2S"), l3(uv3S, 8, "uv3S"), ln(normals, 12, "normals"),
                lt(tangents, 16, "tangents"), li(indices, 4, "indices");
            UIVertexChannels in;
            // Each span carries its own length, since the channel lists need not be equally long.
            // No list is resized while these spans are being read.
            in.positions = lp.Span<Vector3f>();
            in.colors = lc.Span<ColorRGBA32>();
            in.uv0 = l0.Span<Vector2f>();
            in.uv1 = l1.Span<Vector2f>();
            in.uv2 = l2.Span<Vector2f>();
            in.uv3 = l3.Span<Vector2f>();
            in.normals = ln.Span<Vector3f>();
            in.tangents = lt.Span<Vector4f>();
            // The number of indices, not of positions, sets the output length: a quad with 4
            // positions and 6 indices gives 6 vertices.
            const UISpan<int32_t> idx = li.Span<int32_t>();
            // Assembled in temporary memory, then copied into the managed list.
            dynamic_array<UIVertex> built(size_t(idx.count), kMemTempAlloc);
            // Receives the reason when the assembly fails and becomes the text of the managed
            // exception.
            std::string error;
            // Raised before the target is resized, so a failed call leaves the vertex list as it
            // was. The message goes through "%s" so that a percent sign in it is not taken for a
            // format specifier.
            if (!CreateUIVertexStream(in, idx.data, idx.count, built.data(), error))
                Scripting::RaiseArgumentException("%s", error.c_str());
            // The target's old contents are replaced, not appended to. From here on only `built`
            // is read, so it no longer matters whether the resize swaps the array.
            UIVertex* out = target.Resize<UIVertex>(int32_t(built.size()));
            // An empty result makes `out` null, so the copy is skipped. Otherwise the vertices are
            // copied as raw bytes, which requires UIVertex to stay trivially copyable and laid out
            // like the managed struct.
            if (!built.empty())
                std::memcpy(static_cast<void*>(out), built.data(), built.size() * sizeof(UIVertex));
        }

        // ---- CanvasGroup ----
        float CanvasGroup_get_alpha(ScriptingObjectPtr self)
        {
            return Self<CanvasGroup>(self).GetAlpha();
        }
        void CanvasGroup_set_alpha(ScriptingObjectPtr self, float value)
        {
            // Passed on as given: no clamping to the range 0 to 1 takes place in the binding.
            Self<CanvasGroup>(self).SetAlpha(value);
        }
        int32_t CanvasGroup_get_interactable(ScriptingObjectPtr self)
        {
            return Self<CanvasGroup>(self).GetInteractable() ? 1 : 0;
        }
        void CanvasGroup_set_interactable(ScriptingObjectPtr self, int32_t value)
        {
            Self<CanvasGroup>(self).SetInteractable(value != 0);
        }
        void CanvasGroup_set_blocksRaycasts(ScriptingObjectPtr self, int32_t value)
        {
            Self<CanvasGroup>(self).SetBlocksRaycasts(value != 0);
        }
        void CanvasGroup_set_ignoreParentGroups(ScriptingObjectPtr self, int32_t value)
        {
            Self<CanvasGroup>(self).SetIgnoreParentGroups(value != 0);
        }
        int32_t CanvasGroup_get_blocksRaycasts(ScriptingObjectPtr self)
        {
            return Self<CanvasGroup>(self).GetBlocksRaycasts() ? 1 : 0;
        }
        int32_t CanvasGroup_get_ignoreParentGroups(ScriptingObjectPtr self)
        {
            return Self<CanvasGroup>(self).GetIgnoreParentGroups() ? 1 : 0;
        }

        // ---- RectTransformUtility ----
        void RectTransformUtility_PixelAdjustPoint_Injected(const Vector2f* point, ScriptingObjectPtr element,
                                                            ScriptingObjectPtr canvas, Vector2f* result)
        {
            *result = PixelAdjustPoint(*point, Optional<Transform>(element), Optional<Canvas>(canvas));
        }
        // The utility calls are static on the managed side and have no component to raise for, so
        // missing arguments become nullptr and are left to the shared helper. The result goes out
        // through the pointer.
        void RectTransformUtility_PixelAdjustRect_Injected(ScriptingObjectPtr rect, ScriptingObjectPtr canvas,
                                                           Rectf* result)
        {
            *result = PixelAdjustRect(Optional<RectTransform>(rect), Optional<Canvas>(canvas));
        }
        int32_t RectTransformUtility_PointInRectangle_Injected(const Vector2f* point, ScriptingObjectPtr rect,
                                                               ScriptingObjectPtr camera)
        {
            // A null camera is passed through as nullptr, so PointInRectangle has to handle being
            // called without one.
            return PointInRectangle(*point, Optional<RectTransform>(rect), Optional<Camera>(camera)) ? 1 : 0;
        }

        // ---- UISystemProfilerApi: the UI profiler stream is not recorded in this player ----
        void UISystemProfilerApi_BeginSample(int32_t) {}
        // The empty functions are still registered below, so that managed code calling the
        // profiler API finds an implementation and the call simply has no effect.
        void UISystemProfilerApi_EndSample(int32_t) {}
        void UISystemProfilerApi_AddMarker(ScriptingStringPtr, ScriptingObjectPtr) {}

        // Binds every function above to its managed method by name. The string has to match the
        // managed namespace, class and method exactly, including the _Injected suffix, and the
        // parameters must match the managed declaration. A new binding needs both its function and
        // an entry here.
        void RegisterUIInternalCalls()
        {
            using Scripting::RegisterInternalCall;
            RegisterInternalCall("KolviEngine.Canvas::get_renderMode", &Canvas_get_renderMode);
            RegisterInternalCall("KolviEngine.Canvas::set_renderMode", &Canvas_set_renderMode);
            RegisterInternalCall("KolviEngine.Canvas::get_isRootCanvas", &Canvas_get_isRootCanvas);
            RegisterInternalCall("KolviEngine.Canvas::get_scaleFactor", &Canvas_get_scaleFactor);
            RegisterInternalCall("KolviEngine.Canvas::set_scaleFactor", &Canvas_set_scaleFactor);
            RegisterInternalCall("KolviEngine.Canvas::get_referencePixelsPerUnit", &Canvas_get_referencePixelsPerUnit);
            RegisterInternalCall("KolviEngine.Canvas::set_referencePixelsPerUnit", &Canvas_set_referencePixelsPerUnit);
            RegisterInternalCall("KolviEngine.Canvas::get_pixelPerfect", &Canvas_get_pixelPerfect);
            RegisterInternalCall("KolviEngine.Canvas::set_planeDistance", &Canvas_set_planeDistance);
            RegisterInternalCall("KolviEngine.Canvas::get_renderOrder", &Canvas_get_renderOrder);
            RegisterInternalCall("KolviEngine.Canvas::get_overrideSorting", &Canvas_get_overrideSorting);
            RegisterInternalCall("KolviEngine.Canvas::set_overrideSorting", &Canvas_set_overrideSorting);
            RegisterInternalCall("KolviEngine.Canvas::get_sortingOrder", &Canvas_get_sortingOrder);
            RegisterInternalCall("KolviEngine.Canvas::set_sortingOrder", &Canvas_set_sortingOrder);
            RegisterInternalCall("KolviEngine.Canvas::get_targetDisplay", &Canvas_get_targetDisplay);
            RegisterInternalCall("KolviEngine.Canvas::get_sortingLayerID", &Canvas_get_sortingLayerID);
            RegisterInternalCall("KolviEngine.Canvas::set_sortingLayerID", &Canvas_set_sortingLayerID);
            RegisterInternalCall("KolviEngine.Canvas::get_additionalShaderChannels",
                                 &Canvas_get_additionalShaderChannels);
            RegisterInternalCall("KolviEngine.Canvas::set_additionalShaderChannels",
                                 &Canvas_set_additionalShaderChannels);
            RegisterInternalCall("KolviEngine.Canvas::get_rootCanvas", &Canvas_get_rootCanvas);
            RegisterInternalCall("KolviEngine.Canvas::get_worldCamera", &Canvas_get_worldCamera);
            RegisterInternalCall("KolviEngine.Canvas::set_worldCamera", &Canvas_set_worldCamera);
            RegisterInternalCall("KolviEngine.Canvas::GetDefaultCanvasMaterial", &Canvas_GetDefaultCanvasMaterial);
            RegisterInternalCall("KolviEngine.Canvas::GetETC1SupportedCanvasMaterial",
                                 &Canvas_GetETC1SupportedCanvasMaterial);

            RegisterInternalCall("KolviEngine.CanvasRenderer::set_hasPopInstruction",
                                 &CanvasRenderer_set_hasPopInstruction);
            RegisterInternalCall("KolviEngine.CanvasRenderer::get_materialCount", &CanvasRenderer_get_materialCount);
            RegisterInternalCall("KolviEngine.CanvasRenderer::set_materialCount", &CanvasRenderer_set_materialCount);
            RegisterInternalCall("KolviEngine.CanvasRenderer::set_popMaterialCount",
                                 &CanvasRenderer_set_popMaterialCount);
            RegisterInternalCall("KolviEngine.CanvasRenderer::SetMaterial", &CanvasRenderer_SetMaterial);
            RegisterInternalCall("KolviEngine.CanvasRenderer::SetPopMaterial", &CanvasRenderer_SetPopMaterial);
            RegisterInternalCall("KolviEngine.CanvasRenderer::GetMaterial", &CanvasRenderer_GetMaterial);
            RegisterInternalCall("KolviEngine.CanvasRenderer::SetTexture", &CanvasRenderer_SetTexture);
            RegisterInternalCall("KolviEngine.CanvasRenderer::SetAlphaTexture", &CanvasRenderer_SetAlphaTexture);
            RegisterInternalCall("KolviEngine.CanvasRenderer::SetMesh", &CanvasRenderer_SetMesh);
            RegisterInternalCall("KolviEngine.CanvasRenderer::Clear", &CanvasRenderer_Clear);
            RegisterInternalCall("KolviEngine.CanvasRenderer::SetColor_Injected", &CanvasRenderer_SetColor_Injected);
            RegisterInternalCall("KolviEngine.CanvasRenderer::GetColor_Injected", &CanvasRenderer_GetColor_Injected);
            RegisterInternalCall("KolviEngine.CanvasRenderer::get_absoluteDepth", &CanvasRenderer_get_absoluteDepth);
            RegisterInternalCall("KolviEngine.CanvasRenderer::get_hasMoved", &CanvasRenderer_get_hasMoved);
            RegisterInternalCall("KolviEngine.CanvasRenderer::get_cull", &CanvasRenderer_get_cull);
            RegisterInternalCall("KolviEngine.CanvasRenderer::set_cull", &CanvasRenderer_set_cull);
            RegisterInternalCall("KolviEngine.CanvasRenderer::EnableRectClipping_Injected",
                                 &CanvasRenderer_EnableRectClipping_Injected);
            RegisterInternalCall("KolviEngine.CanvasRenderer::DisableRectClipping",
                                 &CanvasRenderer_DisableRectClipping);
            RegisterInternalCall("KolviEngine.CanvasRenderer::SplitIndicesStreamsInternal",
                                 &CanvasRenderer_SplitIndicesStreamsInternal);
            RegisterInternalCall("KolviEngine.CanvasRenderer::SplitUIVertexStreamsInternal",
                                 &CanvasRenderer_SplitUIVertexStreamsInternal);
            RegisterInternalCall("KolviEngine.CanvasRenderer::CreateUIVertexStreamInternal",
                                 &CanvasRenderer_CreateUIVertexStreamInternal);

            RegisterInternalCall("KolviEngine.CanvasGroup::get_alpha", &CanvasGroup_get_alpha);
            RegisterInternalCall("KolviEngine.CanvasGroup::set_alpha", &CanvasGroup_set_alpha);
            RegisterInternalCall("KolviEngine.CanvasGroup::get_interactable", &CanvasGroup_get_interactable);
            RegisterInternalCall("KolviEngine.CanvasGroup::set_interactable", &CanvasGroup_set_interactable);
            RegisterInternalCall("KolviEngine.CanvasGroup::get_blocksRaycasts", &CanvasGroup_get_blocksRaycasts);
            RegisterInternalCall("KolviEngine.CanvasGroup::set_blocksRaycasts", &CanvasGroup_set_blocksRaycasts);
            RegisterInternalCall("KolviEngine.CanvasGroup::set_ignoreParentGroups",
                                 &CanvasGroup_set_ignoreParentGroups);
            RegisterInternalCall("KolviEngine.CanvasGroup::get_ignoreParentGroups",
                                 &CanvasGroup_get_ignoreParentGroups);

            RegisterInternalCall("KolviEngine.RectTransformUtility::PixelAdjustPoint_Injected",
                                 &RectTransformUtility_PixelAdjustPoint_Injected);
            RegisterInternalCall("KolviEngine.RectTransformUtility::PixelAdjustRect_Injected",
                                 &RectTransformUtility_PixelAdjustRect_Injected);
            RegisterInternalCall("KolviEngine.RectTransformUtility::PointInRectangle_Injected",
                                 &RectTransformUtility_PointInRectangle_Injected);

            RegisterInternalCall("KolviEngine.UISystemProfilerApi::BeginSample", &UISystemProfilerApi_BeginSample);
            RegisterInternalCall("KolviEngine.UISystemProfilerApi::EndSample", &UISystemProfilerApi_EndSample);
            RegisterInternalCall("KolviEngine.UISystemProfilerApi::AddMarker", &UISystemProfilerApi_AddMarker);
        }
    } // namespace

    // Returns the built-in material without asking the render pipeline, unlike
    // Canvas_GetDefaultCanvasMaterial. It can be null if the material could not be created, so
    // callers should check.
    Material* GetDefaultUIMaterial()
    {
        return DefaultMaterial("UI/Default", "Default UI Material", g_DefaultUIMaterial);
    }

    // Hands the registration function over to the scripting side and does not register the calls
    // itself.
    void RegisterCanvasBindings()
    {
        // Lives as long as the process, so repeated calls add the registrar once. The plain flag
        // takes no lock of its own.
        static bool s_Added = false;
        if (s_Added)
            return;
        s_Added = true;
        AddInternalCallRegistrar(&RegisterUIInternalCalls);
    }
} // namespace UI
