/*
 * Stores and reads back the list of assets to load ahead of a file's own objects, and hands that
 * list out as instance IDs.
 */
#include "Runtime/PreloadManager/PreloadData.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_REGISTER_CLASS(PreloadData, "PreloadData", 150)
IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

PreloadData::~PreloadData() = default;

void PreloadData::GetAssetInstanceIDs(std::vector<int32_t>& out) const
{
    // Appends, so IDs already in the vector stay in front.
    out.reserve(out.size() + m_Assets.size());
    for (const PPtr<Object>& asset : m_Assets)
        out.push_back(asset.GetInstanceID());
}

template <class TransferFunction> void PreloadData::Transfer(TransferFunction& transfer)
{
    // Remapping visits the asset list only: the dependency names hold no references.
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Assets, "m_Assets", kAlignBytesFlag);
        return;
    }
    Super::Transfer(transfer);
    // These calls define the stored field order; swapping them would misread existing files.
    transfer.Transfer(m_Assets, "m_Assets", kAlignBytesFlag);
    transfer.Transfer(m_Dependencies, "m_Dependencies", kAlignBytesFlag);
    transfer.Transfer(m_ExplicitDataLayout, "m_ExplicitDataLayout");
}

void RegisterPreloadDataClass()
{
    // Later calls return early, so the class is registered once per process.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterClass_PreloadData();
}
