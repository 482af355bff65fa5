#pragma once
// The asset-bundle module's manager (kept ready; this program loads no bundles) and the
// serialized layout of Hash128: sixteen "UInt8" fields "bytes[0]" .. "bytes[15]" in memory
// order, no alignment. A type-tree-checked read leaves a byte that is not stored unchanged.
// Threads: the manager is created and destroyed with the engine runtime on the main thread.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Utilities/Hash128.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class AssetBundleManager
{
  public:
    explicit AssetBundleManager(MemLabelId label) : m_Label(label) {}

    MemLabelId GetMemoryLabel() const { return m_Label; }

  private:
    MemLabelId m_Label;
    std::vector<std::string> m_LoadedNames;
    std::set<int> m_LoadedIDs;
    std::map<std::string, int> m_ByName;
    std::map<std::string, int> m_ByPath;
    int m_Counter = 0;
    PlatformSemaphore m_LoadSemaphore;
    PlatformSemaphore m_UnloadSemaphore;
};

// Registers the manager's holder with the runtime's initialise/cleanup list (order 0).
void RegisterAssetBundleManager();
// The manager while the runtime runs, else null.
AssetBundleManager* GetAssetBundleManagerPtr();

const char* Hash128ByteFieldName(int index);

template <> struct SerializeTraits<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(data.u64);
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], Hash128ByteFieldName(i));
    }
};
