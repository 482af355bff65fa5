/*
 * Draws one extra material of a text component from a child object with its own mesh, filter and
 * renderer. AddSubTextObject builds and wires the child. After that, material changes go through
 * m_sharedMaterial: a setter stores it, derives m_padding from it and the owner's flags, then
 * UpdateMaterial hands it to the renderer. Geometry changes are not handled here but passed to the
 * owner by SetVerticesDirty. The mesh is created on demand and outlives disabling, whereas the
 * reference on a fallback material is given up on disable or destroy, whichever comes first.
 */
#include "GLR_SubMesh.h"

#include "GLR_CanvasSubMesh.h"
#include "GLR_MaterialManager.h"
#include "GLR_SceneText.h"
#include "GLR_SpriteAsset.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Quaternion.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"

// clang-format off
XK_BEGIN_CLASS(Zavazozizu::GLR_SubMesh, "Zavazozizu.dll", "Zavazozizu", "GLR_SubMesh", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviEngine::MeshRenderer>(), xk::TypeOf<KolviEngine::MeshFilter>()))
    XK_FIELD(m_fontAsset, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_spriteAsset, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_material, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_sharedMaterial, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fallbackMaterial, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_fallbackSourceMaterial, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_isDefaultMaterial, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_padding, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_renderer, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_meshFilter, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_mesh, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_TextComponent, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_perFrameRegistered, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_STATIC_METHOD_SIG(AddSubTextObject, Ref<Zavazozizu::GLR_SubMesh>(Ref<Zavazozizu::GLR_SceneText>, Zavazozizu::MaterialReference), xk::MA_Public | xk::MA_Static)
    XK_METHOD(get_fontAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_spriteAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_spriteAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_material, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_material, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sharedMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sharedMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fallbackMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fallbackMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fallbackSourceMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fallbackSourceMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isDefaultMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_isDefaultMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_padding, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_padding, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_renderer, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_meshFilter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mesh, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textComponent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetSharedMaterial, xk::MA_Family)
    XK_METHOD(SetSharedMaterial, xk::MA_Family)
    XK_METHOD(GetPaddingForMaterial, xk::MA_Public)
    XK_METHOD(RecomputeSubMeshPadding, xk::MA_Public)
    XK_METHOD(SetVerticesDirty, xk::MA_Public)
    XK_METHOD(SetMaterialDirty, xk::MA_Public)
    XK_METHOD(UpdateMaterial, xk::MA_Family)
    XK_METHOD(DestroySelf, xk::MA_Public)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(GetMaterial, xk::MA_Private)
    XK_STATIC_METHOD_SIG(CreateMaterialInstance, Ref<KolviEngine::Material>(Ref<KolviEngine::Material>), xk::MA_Private | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    Ref<GLR_SubMesh> GLR_SubMesh::AddSubTextObject(Ref<GLR_SceneText> textComponent, MaterialReference reference)
    {
        // A reference without a material still gets a name, "GLR SubMesh []".
        Ref<System::String> name = System::String::Concat(
            u"GLR SubMesh ["_s, reference.material ? reference.material->get_name() : u""_s, u"]"_s);
        // Filter and renderer are created together with the object, so they already exist when the
        // sub-mesh component is added and looks for them.
        Ref<xk::Array<Ref<System::Type>>> types = xk::Array<Ref<System::Type>>::New(2);
        (*types)[0] = xk::TypeOf<KolviEngine::MeshFilter>();
        (*types)[1] = xk::TypeOf<KolviEngine::MeshRenderer>();
        Ref<KolviEngine::GameObject> go = xk::New<KolviEngine::GameObject>(name, types);
        Ref<GLR_SubMesh> sub = go->AddComponent<GLR_SubMesh>();
        if (!sub)
            return nullptr;
        Ref<KolviEngine::Transform> transform = go->get_transform();
        transform->SetParent(textComponent->get_transform(), false);
        // The local transform is reset after parenting, so the child coincides with the owner and
        // vertices written in the owner's space need no conversion.
        transform->set_localPosition(KolviEngine::Vector3(0, 0, 0));
        transform->set_localRotation(KolviEngine::Quaternion::get_identity());
        transform->set_localScale(KolviEngine::Vector3(1, 1, 1));
        go->set_layer(textComponent->get_gameObject()->get_layer());
        sub->m_meshFilter = go->GetComponent<KolviEngine::MeshFilter>();
        // The fields are filled directly, not through the setters, so the owner is not marked
        // dirty while it is adding the child. No fallback reference is taken here either; that
        // happens only in set_fallbackMaterial.
        sub->m_TextComponent = textComponent;
        sub->m_fontAsset = reference.fontAsset;
        sub->m_spriteAsset = reference.spriteAsset;
        sub->m_isDefaultMaterial = reference.isDefaultMaterial;
        sub->m_sharedMaterial = reference.material;
        // Needs m_TextComponent and m_sharedMaterial to be set already: without either one the
        // padding would come out as 0.
        sub->m_padding = sub->GetPaddingForMaterial();
        sub->UpdateMaterial();
        // Later changes to the owner's sorting do not reach the child from here; whoever changes
        // them has to set them on the child's renderer too.
        if (Ref<KolviEngine::Renderer> owner = textComponent->get_renderer())
        {
            sub->get_renderer()->set_sortingLayerID(owner->get_sortingLayerID());
            sub->get_renderer()->set_sortingOrder(owner->get_sortingOrder());
        }
        return sub;
    }

    Ref<KolviEngine::Renderer> GLR_SubMesh::get_renderer()
    {
        // Only a successful lookup is cached. When no renderer is found the result is null and the
        // next call searches again, so callers in this class that depend on it test it first.
        if (!m_renderer)
            m_renderer = GetComponent<KolviEngine::Renderer>();
        return m_renderer;
    }

    Ref<KolviEngine::MeshFilter> GLR_SubMesh::get_meshFilter()
    {
        if (!m_meshFilter)
            m_meshFilter = GetComponent<KolviEngine::MeshFilter>();
        return m_meshFilter;
    }

    Ref<KolviEngine::Mesh> GLR_SubMesh::get_mesh()
    {
        // m_mesh is not serialized, so a loaded component starts without one and gets it at the
        // first request. The mesh is returned even when there is no filter to attach it to.
        if (!m_mesh)
        {
            m_mesh = xk::New<KolviEngine::Mesh>();
            m_mesh->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
            // The filter is given the mesh only at creation. Later calls do not attach it again,
            // which is why OnEnable does so itself.
            if (Ref<KolviEngine::MeshFilter> filter = get_meshFilter())
                filter->set_mesh(m_mesh);
        }
        return m_mesh;
    }

    void GLR_SubMesh::set_material(Ref<Material> value)
    {
        // Assigning the material already in use costs no geometry rebuild. A null value skips this
        // test and goes on to clear both material fields, which makes the padding 0.
        if (m_sharedMaterial && value && m_sharedMaterial->GetInstanceID() == value->GetInstanceID())
            return;
        // Both fields take the value, so a following get_material finds matching ids and returns
        // this very material instead of making a copy.
        m_material = m_sharedMaterial = value;
        m_padding = GetPaddingForMaterial();
        // Padding affects the size of the glyph quads, so a new material needs new geometry from
        // the owner as well as a new renderer material.
        SetVerticesDirty();
        SetMaterialDirty();
    }

    Ref<Material> GLR_SubMesh::GetMaterial(Ref<Material> material)
    {
        // Called only to fill m_renderer; the result is not needed here.
        get_renderer();
        // Copies only when m_material is not already the material passed in. If the shared
        // material has id 10, the first get_material makes a copy, say id 11, and stores it in
        // both fields; the second call passes 11, finds it equal and reuses it.
        if (!m_material || !material || m_material->GetInstanceID() != material->GetInstanceID())
            m_material = CreateMaterialInstance(material);
        m_sharedMaterial = m_material;
        m_padding = GetPaddingForMaterial();
        SetVerticesDirty();
        SetMaterialDirty();
        return m_sharedMaterial;
    }

    Ref<Material> GLR_SubMesh::CreateMaterialInstance(Ref<Material> source)
    {
        return GLR_CanvasSubMesh::CreateMaterialInstance(source);
    }

    Ref<Material> GLR_SubMesh::GetSharedMaterial()
    {
        // Reads what the renderer holds, whereas get_sharedMaterial returns the m_sharedMaterial
        // field. The two agree once UpdateMaterial has run.
        Ref<KolviEngine::Renderer> renderer = get_renderer();
        return renderer ? renderer->get_sharedMaterial() : nullptr;
    }

    void GLR_SubMesh::SetSharedMaterial(Ref<Material> material)
    {
        // m_material is left alone, so the next get_material sees a different id and makes a fresh
        // copy. Unlike set_material, this does not ask the owner for new geometry, although the
        // padding may change.
        m_sharedMaterial = material;
        m_padding = GetPaddingForMaterial();
        SetMaterialDirty();
    }

    float GLR_SubMesh::GetPaddingForMaterial()
    {
        // Both are needed: the material supplies the shader values, the owner the extra-padding
        // and bold flags.
        if (!m_sharedMaterial || !m_TextComponent)
            return 0;
        return ShaderUtilities::GetPadding(m_sharedMaterial, m_TextComponent->m_enableExtraPadding,
                                           m_TextComponent->m_usesBold);
    }

    void GLR_SubMesh::RecomputeSubMeshPadding(bool extraPadding, bool isBold)
    {
        // Takes the flags from the caller instead of the owner's fields, so it also works without
        // a text component.
        m_padding = m_sharedMaterial ? ShaderUtilities::GetPadding(m_sharedMaterial, extraPadding, isBold) : 0;
    }

    void GLR_SubMesh::SetVerticesDirty()
    {
        // A disabled child does not forward the request, and one without an owner has nobody to
        // forward it to.
        if (!get_enabled() || !m_TextComponent)
            return;
        m_TextComponent->set_havePropertiesChanged(true);
        m_TextComponent->SetVerticesDirty();
    }

    void GLR_SubMesh::UpdateMaterial()
    {
        // Passes on m_sharedMaterial even when it is null, which leaves the renderer without a
        // material.
        if (Ref<KolviEngine::Renderer> renderer = get_renderer())
            renderer->set_sharedMaterial(m_sharedMaterial);
    }

    void GLR_SubMesh::set_fallbackMaterial(Ref<Material> value)
    {
        // Keeps the count at one reference: setting the same material twice adds nothing the
        // second time, and replacing A by B releases A once and adds B once.
        if (KolviEngine::Object::op_Equality(m_fallbackMaterial, value))
            return;
        if (m_fallbackMaterial)
            GLR_MaterialManager::ReleaseFallbackMaterial(m_fallbackMaterial);
        m_fallbackMaterial = value;
        GLR_MaterialManager::AddFallbackMaterialReference(value);
        // The fallback becomes the drawn material, so padding and renderer are updated after this
        // assignment. The owner is not marked dirty here.
        m_sharedMaterial = value;
        m_padding = GetPaddingForMaterial();
        UpdateMaterial();
    }

    void GLR_SubMesh::DestroySelf()
    {
        KolviEngine::Object::Destroy(get_gameObject(), 1.0f);
    }

    void GLR_SubMesh::OnEnable()
    {
        // Stays true while the component is disabled; only OnDestroy resets it.
        m_perFrameRegistered = true;
        // The explicit assignment is needed after a disable: OnDisable emptied the filter, and
        // get_mesh returns an existing mesh without attaching it. The clip rectangle below is
        // written into m_sharedMaterial itself, so other users of that material see it too.
        if (Ref<KolviEngine::MeshFilter> filter = get_meshFilter())
            filter->set_sharedMesh(get_mesh());
        // Scene text is not clipped: the clip rectangle covers everything.
        if (m_sharedMaterial)
            m_sharedMaterial->SetVector(ShaderUtilities::ID(ShaderUtilities::ClipRect),
                                        KolviEngine::Vector4(-32767, -32767, 32767, 32767));
    }

    void GLR_SubMesh::OnDisable()
    {
        // Only the filter lets go of the mesh. m_mesh and its contents are kept, so enabling can
        // show the same geometry again.
        if (Ref<KolviEngine::MeshFilter> filter = get_meshFilter())
            filter->set_sharedMesh(nullptr);
        // m_sharedMaterial keeps pointing at the released fallback, and OnEnable takes no new
        // reference. Because the field is cleared, a later set_fallbackMaterial with the same
        // material does not count as unchanged and adds the reference again.
        if (m_fallbackMaterial)
        {
            GLR_MaterialManager::ReleaseFallbackMaterial(m_fallbackMaterial);
            m_fallbackMaterial = nullptr;
        }
    }

    void GLR_SubMesh::OnDestroy()
    {
        // The child created this mesh itself, so it also has to destroy it; removing the component
        // does not do that.
        if (m_mesh)
            KolviEngine::Object::DestroyImmediate(m_mesh);
        // Does nothing when OnDisable has already released the material, since that cleared the
        // field. This keeps one reference from being released twice.
        if (m_fallbackMaterial)
        {
            GLR_MaterialManager::ReleaseFallbackMaterial(m_fallbackMaterial);
            m_fallbackMaterial = nullptr;
        }
        m_perFrameRegistered = false;
    }
} // namespace Zavazozizu
