/*
 * Stores a polygon as a list of point paths, passing its memory label on to paths it adds.
 */
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Logging/LogAssert.h"

Polygon2D::Polygon2D(MemLabelId label) : m_Paths(label), m_Label(label) {}

void Polygon2D::SetPathCount(size_t count)
{
    size_t old = m_Paths.size();
    m_Paths.resize(count);
    // Runs for newly added paths only; when shrinking, the loop body never executes.
    for (size_t i = old; i < count; ++i)
        m_Paths[i].set_memory_label(m_Label);
}

void Polygon2D::SetPath(size_t index, const Vector2f* points, size_t count)
{
    // Index 0 on an empty polygon is the one case that grows the list.
    if (index == 0 && m_Paths.empty())
        SetPathCount(1);
    if (index >= m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    // Replaces the old points; a count of 0 empties the path.
    m_Paths[index].assign(points, points + count);
}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (const TPath& path : m_Paths)
        total += path.size();
    return total;
}

void Polygon2D::ReplaceNonFinitePoints()
{
    for (TPath& path : m_Paths)
        for (Vector2f& p : path)
            if (!IsFinite(p))
                p = Vector2f(0.0f, 0.0f);
}
