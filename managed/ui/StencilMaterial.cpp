/*
 * Keeps a static list of material variants and searches it linearly, both to share a variant on
 * Add and to find it again on Remove. Each successful Add must be matched by one Remove with the
 * returned material, since the count in the entry is what keeps the variant alive. When no variant
 * is needed or possible, Add hands back the base material without recording anything.
 */
#include "ui/StencilMaterial.h"

#include "KolviEngine/Debug.h"
#include "ui/ClassTables.h"
#include "ui/Misc.h"

using KolviEngine::UI::StencilMaterial;

// clang-format off
XK_BEGIN_CLASS(StencilMaterial::MatEntry, "KolviEngine.UI.dll", "", "MatEntry", xk::TA_NestedPrivate)
    XK_NESTED_IN(StencilMaterial)
    XK_FIELD(baseMat, xk::FA_Public)
    XK_FIELD(customMat, xk::FA_Public)
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(stencilId, xk::FA_Public)
    XK_FIELD(operation, xk::FA_Public)
    XK_FIELD(compareFunction, xk::FA_Public)
    XK_FIELD(readMask, xk::FA_Public)
    XK_FIELD(writeMask, xk::FA_Public)
    XK_FIELD(useAlphaClip, xk::FA_Public)
    XK_FIELD(colorMask, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(StencilMaterial, "KolviEngine.UI.dll", "KolviEngine.UI", "StencilMaterial", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(m_List, xk::FA_Private)
    XK_STATIC_METHOD_SIG(Add, Ref<KolviEngine::Material>(Ref<KolviEngine::Material>, int32_t, KolviEngine::Rendering::StencilOp, KolviEngine::Rendering::CompareFunction, KolviEngine::Rendering::ColorWriteMask), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Add, Ref<KolviEngine::Material>(Ref<KolviEngine::Material>, int32_t, KolviEngine::Rendering::StencilOp, KolviEngine::Rendering::CompareFunction, KolviEngine::Rendering::ColorWriteMask, int32_t, int32_t), xk::MA_Public)
    XK_METHOD(Remove, xk::MA_Public)
    XK_METHOD(ClearAll, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    // Creates the list on first use, so the static member needs no start-up code. The other
    // methods reach the list through here and never see it null.
    Ref<xk::List<Ref<StencilMaterial::MatEntry>>> StencilMaterial::Entries()
    {
        if (!m_List.raw())
            m_List = xk::New<xk::List<Ref<MatEntry>>>();
        return m_List;
    }

    Ref<Material> StencilMaterial::Add(Ref<Material> baseMat, int32_t stencilID, StencilOp operation,
                                       CompareFunction compareFunction, ColorWriteMask colorWriteMask)
    {
        // 255 sets all eight bits, so this form reads and writes the full stencil value.
        return Add(baseMat, stencilID, operation, compareFunction, colorWriteMask, 255, 255);
    }

    Ref<Material> StencilMaterial::Add(Ref<Material> baseMat, int32_t stencilID, StencilOp operation,
                                       CompareFunction compareFunction, ColorWriteMask colorWriteMask, int32_t readMask,
                                       int32_t writeMask)
    {
        // With no stencil id and all colour channels written, a variant would add nothing. Id 0
        // with a restricted colour mask still gets one, because the colour mask has to be applied.
        if ((stencilID <= 0 && colorWriteMask == ColorWriteMask::All) || !baseMat)
            return baseMat;
        // Checked before the lookup and before any copy is made, so a failing material leaves the
        // list untouched. The first missing property ends the check with a single warning.
        for (const char* property :
             {kStencilId, kStencilOp, kStencilComp, kStencilReadMask, kStencilWriteMask, kColorMask})
            if (!baseMat->HasProperty(xk::NewStringUtf8(property)))
            {
                Debug::LogWarning(xk::Format(u"Material {0} doesn't have {1} property"_s, baseMat->get_name(),
                                             xk::NewStringUtf8(property)),
                                  baseMat);
                return baseMat;
            }

        Ref<xk::List<Ref<MatEntry>>> list = Entries();
        for (int32_t i = 0; i < list->get_Count(); ++i)
        {
            Ref<MatEntry> ent = list->get_Item(i);
            // Every setting that shapes the variant must match. useAlphaClip is left out because
            // it follows from the operation and write mask, which are compared.
            if (KolviEngine::Object::op_Equality(ent->baseMat, baseMat) && ent->stencilId == stencilID &&
                ent->operation == operation && ent->compareFunction == compareFunction && ent->readMask == readMask &&
                ent->writeMask == writeMask && ent->colorMask == colorWriteMask)
            {
                ++ent->count;
                return ent->customMat;
            }
        }

        Ref<MatEntry> newEnt = xk::New<MatEntry>();
        // The entry starts with the caller's own reference, so a single Remove is enough to
        // destroy an unshared variant.
        newEnt->count = 1;
        newEnt->baseMat = baseMat;
        // Works on a copy, so the stencil state set below does not reach other users of the base
        // material. Later changes to the base are not carried over by this class either.
        newEnt->customMat = xk::New<Material>(baseMat);
        newEnt->customMat->set_hideFlags(KolviEngine::HideFlags::HideAndDontSave);
        newEnt->stencilId = stencilID;
        newEnt->operation = operation;
        newEnt->compareFunction = compareFunction;
        newEnt->readMask = readMask;
        newEnt->writeMask = writeMask;
        newEnt->colorMask = colorWriteMask;
        // Clipping matters only when the material really writes to the stencil buffer. Replace
        // with write mask 255 turns it on; Keep, or any operation with write mask 0, leaves it
        // off.
        newEnt->useAlphaClip = operation != StencilOp::Keep && writeMask > 0;
        newEnt->customMat->set_name(xk::Format(
            u"Stencil Id:{0}, Op:{1}, Comp:{2}, WriteMask:{3}, ReadMask:{4}, ColorMask:{5} AlphaClip:{6} ({7})"_s,
            stencilID, int32_t(operation), int32_t(compareFunction), writeMask, readMask, int32_t(colorWriteMask),
            newEnt->useAlphaClip, baseMat->get_name()));
        Ref<Material> m = newEnt->customMat;
        m->SetInt(xk::NewStringUtf8(kStencilId), stencilID);
        m->SetInt(xk::NewStringUtf8(kStencilOp), int32_t(operation));
        m->SetInt(xk::NewStringUtf8(kStencilComp), int32_t(compareFunction));
        m->SetInt(xk::NewStringUtf8(kStencilReadMask), readMask);
        m->SetInt(xk::NewStringUtf8(kStencilWriteMask), writeMask);
        m->SetInt(xk::NewStringUtf8(kColorMask), int32_t(colorWriteMask));
        m->SetInt(xk::NewStringUtf8(kUseAlphaClip), newEnt->useAlphaClip ? 1 : 0);
        // The copy may inherit the keyword from its base, so it is switched off explicitly as well
        // as on.
        if (newEnt->useAlphaClip)
            m->EnableKeyword(xk::NewStringUtf8(kAlphaClipKeyword));
        else
            m->DisableKeyword(xk::NewStringUtf8(kAlphaClipKeyword));
        list->Add(newEnt);
        return newEnt->customMat;
    }

    // Accepts whatever Add returned: null is ignored, and a plain base material that Add passed
    // through matches no entry, so nothing happens.
    void StencilMaterial::Remove(Ref<Material> customMat)
    {
        if (!customMat)
            return;
        Ref<xk::List<Ref<MatEntry>>> list = Entries();
        for (int32_t i = 0; i < list->get_Count(); ++i)
        {
            Ref<MatEntry> ent = list->get_Item(i);
            if (!KolviEngine::Object::op_Equality(ent->customMat, customMat))
                continue;
            if (--ent->count == 0)
            {
                // The last reference is gone. The material is destroyed and the entry dropped
                // together, so a later Add with the same settings builds a new variant instead of
                // finding a dead one.
                Misc::DestroyImmediate(ent->customMat);
                ent->baseMat = nullptr;
                list->RemoveAt(i);
            }
            // A variant belongs to one entry only, so the search stops here. That also makes the
            // RemoveAt inside the loop harmless, as the shifted indices are not used again.
            return;
        }
    }

    // Destroys all variants whatever their counts, including those callers still hold. A Remove
    // for one of them afterwards finds no entry and does nothing.
    void StencilMaterial::ClearAll()
    {
        Ref<xk::List<Ref<MatEntry>>> list = Entries();
        for (int32_t i = 0; i < list->get_Count(); ++i)
        {
            Ref<MatEntry> ent = list->get_Item(i);
            Misc::DestroyImmediate(ent->customMat);
            ent->baseMat = nullptr;
        }
        list->Clear();
    }
} // namespace KolviEngine::UI
