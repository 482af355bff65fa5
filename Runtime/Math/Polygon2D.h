#pragma once
// A list of 2D paths (outlines and holes, any winding), each a dynamic_array
// of points, all under the polygon's memory label. Serialized as "m_Paths".
// Not thread-safe.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class Polygon2D
{
  public:
    typedef dynamic_array<Vector2f> TPath;
    typedef dynamic_array<TPath> TPaths;

    explicit Polygon2D(MemLabelId label = kMemDefault);

    void Clear() { m_Paths.clear(); }
    bool IsEmpty() const { return m_Paths.empty(); }
    size_t GetPathCount() const { return m_Paths.size(); }
    // Grows with empty paths or drops the tail.
    void SetPathCount(size_t count);
    // Replaces path index by a copy of the points. On an empty polygon index 0
    // creates the first path; any other index past the end logs "Failed
    // setting path. Index is out of bounds." and changes nothing.
    void SetPath(size_t index, const Vector2f* points, size_t count);
    const TPath& GetPath(size_t index) const { return m_Paths[index]; }
    TPath& GetPath(size_t index) { return m_Paths[index]; }
    size_t GetTotalPointCount() const;
    // Every point with a non-finite coordinate becomes (0, 0).
    void ReplaceNonFinitePoints();

    MemLabelId GetMemoryLabel() const { return m_Label; }

    TPaths m_Paths;

  private:
    MemLabelId m_Label;
};
