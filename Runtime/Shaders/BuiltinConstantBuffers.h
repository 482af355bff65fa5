#pragma once
// Constant buffers the engine fills itself rather than materials.
//
// "KolviPerDraw" holds built-in per-renderer values in ten fixed groups (object matrices,
// rendering layer, lightmap transforms, SH probes, probe volumes, occlusion, previous
// matrices, two reflection-probe HDR values, light indices). Each group occupies one
// contiguous range of the buffer; its members lie in table order, each member taking
// rows x 16 bytes, or rows x 8 bytes for a half-capable member when the buffer is of half
// precision. BuiltinPerRendererLayoutBuilder collects the per-draw buffer parameters of
// every program variant of one sub-shader and finds where each group lies, or the status
// code saying why the buffer cannot be used (BuiltinPerRendererStatus).
//
// The eight stereo and draw-call buffers are resolved to property name ids once at
// start-up (InitBuiltinConstantBufferNames, a runtime-initialise callback).
//
// Storage: the group table is constant; the builder owns its ownership map (two bytes per
// buffer byte, temporary job memory). Threading: a builder is used by one thread; the
// resolved buffer names are written at start-up and read-only afterwards.

#include <cstdint>
#include <string>

const int kBuiltinPerRendererGroupCount = 10;
const int kBuiltinConstantBufferCount = 8;

// Why a sub-shader's per-draw buffer cannot be used (0: it can). The batching analysis
// of a shader writes its own codes into the same field.
enum BuiltinPerRendererStatus : int32_t
{
    kPerDrawOK = 0,
    kPerDrawNotComputed = 1,
    kPerDrawNarrowParameter = 3,
    kPerDrawFloatMisaligned = 4,
    kPerDrawHalfMisaligned = 5,
    kPerDrawBeyondBuffer = 6,
    kPerDrawOverlap = 7,
    kPerDrawSizeMismatch = 8,
    kPerDrawBuiltinOutsidePerDraw = 9,
    kPerDrawPropertyOutsidePerMaterial = 10,
    kPerDrawPropertyAsBuffer = 11,
    kPerDrawPerRendererTexturesInStages = 12,
    kPerDrawUnsupportedType = 13,
    kPerDrawPerMaterialSizeMismatch = 15,
    kPerDrawPerMaterialKindMismatch = 16,
    kPerDrawHalfNotAllowed = 17,
    kPerDrawMixedPrecision = 18,
    kPerDrawPerMaterialUnknownMember = 19,
};

// One constant-buffer parameter as the layout check sees it.
struct BuiltinPerRendererParameter
{
    int32_t nameID = -1;
    int32_t offset = 0;
    int32_t type = 0; // 0 float, 3 half; others are refused
    uint8_t columns = 0;
};

struct BuiltinPerRendererLayout
{
    uint32_t validGroups = 0;
    int32_t bufferSize = -1;
    int32_t groupOffset[kBuiltinPerRendererGroupCount];
    int32_t groupSize[kBuiltinPerRendererGroupCount];
    bool usesHalf = false;

    BuiltinPerRendererLayout() { Reset(); }
    void Reset();
};

class BuiltinPerRendererLayoutBuilder
{
  public:
    BuiltinPerRendererLayoutBuilder();
    ~BuiltinPerRendererLayoutBuilder();
    BuiltinPerRendererLayoutBuilder(const BuiltinPerRendererLayoutBuilder&) = delete;
    BuiltinPerRendererLayoutBuilder& operator=(const BuiltinPerRendererLayoutBuilder&) = delete;

    // The first size allocates the ownership map; a different later size is status 8.
    void SetConstantBufferSize(int32_t size);
    // Claims the bytes of a group member; does nothing once a status is set.
    void AddParameter(const BuiltinPerRendererParameter& parameter);
    // Places every group that has a claimed byte.
    void Finish();
    void CopyTo(BuiltinPerRendererLayout& layout) const;

    int32_t GetStatus() const { return m_Status; }
    const std::string& GetOffendingName() const { return m_OffendingName; }
    uint32_t GetValidGroups() const { return m_ValidGroups; }
    int32_t GetGroupOffset(int group) const { return m_GroupOffset[group]; }
    int32_t GetGroupSize(int group) const { return m_GroupSize[group]; }

  private:
    void SetStatus(int32_t status, const char* name);

    uint32_t m_ValidGroups = 0;
    int32_t m_Status = 0;
    std::string m_OffendingName;
    int32_t m_BufferSize = 0;
    int32_t m_HalfCount = 0;
    int32_t m_FloatCount = 0;
    uint8_t* m_Owners = nullptr; // {group, member} per buffer byte, 0xFF unclaimed
    int32_t m_GroupOffset[kBuiltinPerRendererGroupCount];
    int32_t m_GroupSize[kBuiltinPerRendererGroupCount];
};

// The name equals a member of any group (ASCII case ignored).
bool IsBuiltinPerRendererName(const char* name);
// The group holding `name` and the member's index in it; false when none.
bool FindBuiltinPerRendererGroup(const char* name, int& group, int& member);

struct BuiltinConstantBufferName
{
    int32_t nameID = -1;
    int32_t size = 0;
};

// Resolves the stereo and draw-call buffer names (start-up, after the property names).
void InitBuiltinConstantBufferNames();
// Index 0..7 in the fixed order; {-1, 0} before start-up or outside the range.
BuiltinConstantBufferName GetBuiltinConstantBufferName(int index);
