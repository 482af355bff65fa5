/*
 * Resizes a float-colour picture by cutting the target rows into slices and filling them in
 * parallel. ScalePixels checks the sizes, works out the source step per target pixel and hands one
 * ScaleJob to RunSlice, which picks the filter for its slice. The jobs only read the source and
 * the job record, and they write separate rows of the output, so they need no lock. The fence must
 * complete before the output is moved to the caller.
 */
#include "app/TextureScaler.h"

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"

#include <algorithm>
#include <cmath>

namespace studio
{
    namespace
    {
        // One record shared by the slices of a call. Its pointers are borrowed from ScalePixels:
        // the source, the output and the slice list must stay alive and unmoved until the last
        // slice is done.
        struct ScaleJob
        {
            const ScaleColor* source;
            int32_t width, height;
            ScaleColor* target;
            int32_t newWidth;
            float ratioX, ratioY;
            ScaleFilter filter;
            const RowSlice* slices;
        };

        // With finite colours a t of 0 returns a exactly, which is what keeps target pixel 0 equal
        // to source pixel 0.
        ScaleColor LerpUnclamped(const ScaleColor& a, const ScaleColor& b, float t)
        {
            return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
        }

        void ScaleRowsPoint(const ScaleJob& j, RowSlice rows)
        {
            for (int32_t y = rows.start; y < rows.end; ++y)
            {
                // The cast truncates to the source row at or below the position. The minimum
                // catches a product that rounds up to height on the last rows.
                const int32_t sy = std::min(static_cast<int32_t>(j.ratioY * static_cast<float>(y)), j.height - 1);
                const ScaleColor* row = j.source + static_cast<size_t>(sy) * static_cast<size_t>(j.width);
                ScaleColor* out = j.target + static_cast<size_t>(y) * static_cast<size_t>(j.newWidth);
                for (int32_t x = 0; x < j.newWidth; ++x)
                    out[x] = row[std::min(static_cast<int32_t>(j.ratioX * static_cast<float>(x)), j.width - 1)];
            }
        }

        // Blends along x in two neighbouring source rows, then blends the two results along y.
        // Positions are computed from y and x rather than summed up, so the result doesn't depend
        // on where a slice begins.
        void ScaleRowsBilinear(const ScaleJob& j, RowSlice rows)
        {
            for (int32_t y = rows.start; y < rows.end; ++y)
            {
                const float fy = static_cast<float>(y) * j.ratioY;
                const int32_t y0 = std::min(static_cast<int32_t>(std::floor(fy)), j.height - 1);
                const int32_t y1 = std::min(y0 + 1, j.height - 1);
                const float ty = fy - static_cast<float>(y0);
                const ScaleColor* row1 = j.source + static_cast<size_t>(y0) * static_cast<size_t>(j.width);
                const ScaleColor* row2 = j.source + static_cast<size_t>(y1) * static_cast<size_t>(j.width);
                ScaleColor* out = j.target + static_cast<size_t>(y) * static_cast<size_t>(j.newWidth);
                for (int32_t x = 0; x < j.newWidth; ++x)
                {
                    const float fx = static_cast<float>(x) * j.ratioX;
                    const int32_t x0 = std::min(static_cast<int32_t>(std::floor(fx)), j.width - 1);
                    // On the last source column the right neighbour is the column itself, so the
                    // blend returns its colour and reads nothing beyond the row.
                    const int32_t x1 = std::min(x0 + 1, j.width - 1);
                    const float tx = fx - static_cast<float>(x0);
                    const ScaleColor top = LerpUnclamped(row1[x0], row1[x1], tx);
                    const ScaleColor bottom = LerpUnclamped(row2[x0], row2[x1], tx);
                    out[x] = LerpUnclamped(top, bottom, ty);
                }
            }
        }

        void RunSlice(void* data, unsigned index)
        {
            const ScaleJob& j = *static_cast<const ScaleJob*>(data);
            if (j.filter == ScaleFilter::Bilinear)
                ScaleRowsBilinear(j, j.slices[index]);
            else
                ScaleRowsPoint(j, j.slices[index]);
        }
    } // namespace

    std::vector<RowSlice> SliceRows(int32_t processors, int32_t newHeight)
    {
        std::vector<RowSlice> slices;
        // Must come before the clamp, which requires its upper bound not to be below the lower
        // bound of 1.
        if (newHeight <= 0)
            return slices;
        // Never more slices than rows, so the step below is at least 1 and no slice is empty.
        const int32_t cores = std::clamp(processors, 1, newHeight);
        const int32_t slice = newHeight / cores;
        slices.reserve(static_cast<size_t>(cores));
        for (int32_t k = 0; k < cores - 1; ++k)
            slices.push_back({k * slice, (k + 1) * slice});
        // 225 rows on 6 processors give a step of 37, so the last slice runs from 185 to 225 and
        // has 40 rows.
        slices.push_back({(cores - 1) * slice, newHeight});
        return slices;
    }

    bool ScalePixels(const std::vector<ScaleColor>& source, int32_t width, int32_t height,
                     std::vector<ScaleColor>& target, int32_t newWidth, int32_t newHeight, ScaleFilter filter,
                     int32_t processors)
    {
        if (width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0)
            return false;
        // An exact match, so surplus pixels are refused as well. It follows the sign checks
        // because a negative size would turn into a huge size_t.
        if (source.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
            return false;
        // Writing to a separate buffer lets source and target be the same vector, since the source
        // is still being read while the slices run.
        std::vector<ScaleColor> out(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight));
        const std::vector<RowSlice> slices = SliceRows(processors, newHeight);
        ScaleJob job{source.data(), width, height, out.data(), newWidth, 0.0f, 0.0f, filter, slices.data()};
        if (filter == ScaleFilter::Bilinear)
        {
            // The inverse of target pixels per source step, in float: (width - 1) / newWidth
            // rounds differently in the last bit, and so does every blend weight along a row.
            job.ratioX = 1.0f / (static_cast<float>(newWidth) / static_cast<float>(width - 1));
            // With a height of 1 the division by zero gives infinity and its inverse 0, so all
            // target rows sample source row 0. The same goes for a width of 1.
            job.ratioY = 1.0f / (static_cast<float>(newHeight) / static_cast<float>(height - 1));
        }
        else
        {
            job.ratioX = static_cast<float>(width) / static_cast<float>(newWidth);
            job.ratioY = static_cast<float>(height) / static_cast<float>(newHeight);
        }
        // newHeight is above 0 here, so slice 0 exists. A lone slice runs on the calling thread
        // without the job system.
        if (slices.size() < 2)
            RunSlice(&job, 0);
        else
        {
            JobFence fence;
            ScheduleJobForEach(fence, RunSlice, &job, static_cast<unsigned>(slices.size()));
            fence.Complete();
        }
        target = std::move(out);
        return true;
    }
} // namespace studio
