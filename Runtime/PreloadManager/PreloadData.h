#pragma once
// PreloadData: the list of assets a shared-assets file (or the global managers' assets)
// wants loaded before its own objects. Object 1 of "globalgamemanagers.assets" and of each
// scene's shared-assets file. Fields in stored order: "m_Name", "m_Assets", "m_Dependencies",
// "m_ExplicitDataLayout"; each vector is followed by 4-byte alignment.
//
// Threads: read on the loading thread, otherwise main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"

#include <vector>

class PreloadData : public NamedObject
{
    DECLARE_OBJECT_CLASS(PreloadData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    PreloadData(MemLabelId label, ObjectCreationMode mode);

    std::vector<PPtr<Object>>& GetAssets() { return m_Assets; }
    std::vector<core::string>& GetDependencies() { return m_Dependencies; }
    bool GetExplicitDataLayout() const { return m_ExplicitDataLayout; }
    void SetExplicitDataLayout(bool value) { m_ExplicitDataLayout = value; }
    // Appends the instance IDs of the asset list, in stored order (0 for null entries).
    void GetAssetInstanceIDs(std::vector<int32_t>& out) const;

    // The unused-asset scan never treats the list as a reason to keep its assets.
    bool ShouldIgnoreInGarbageDependencyTracking() const { return true; }

  protected:
    ~PreloadData() override;

  private:
    std::vector<PPtr<Object>> m_Assets;
    std::vector<core::string> m_Dependencies;
    bool m_ExplicitDataLayout = false;
};

// Registers the class (persistent type 150). Idempotent; needs NamedObject registered.
// Start-up then requires a PreloadData at object 1 of "globalgamemanagers.assets".
void RegisterPreloadDataClass();
