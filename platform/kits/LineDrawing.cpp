/*
 * Keeps a process-wide list of named end-cap styles and one camera ID, both reached through free
 * functions. Registration checks its input, drops the style already under that name and appends
 * the new one, so a name occurs at most once and lookup can stop at the first match.
 */
#include "platform/kits/LineDrawing.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kits::lines
{
    namespace
    {
        // Main thread only: no lock.
        std::vector<std::unique_ptr<EndCapStyle>>& Styles()
        {
            // Each style has its own allocation, so a pointer from FindEndCap survives other
            // styles being added or removed.
            static std::vector<std::unique_ptr<EndCapStyle>> styles;
            return styles;
        }

        int32_t s_Camera = 0;
    } // namespace

    bool RegisterEndCap(const std::string& name, EndCapKind kind, int32_t firstTexture, int32_t secondTexture)
    {
        if (name.empty() || firstTexture == 0 || secondTexture == 0)
            return false;
        if (kind != EndCapKind::Front && kind != EndCapKind::Back && kind != EndCapKind::Both)
            return false;
        // Comes after the checks, so a refused registration leaves the style already under that
        // name in place.
        RemoveEndCap(name);
        Styles().push_back(std::make_unique<EndCapStyle>(EndCapStyle{name, kind, firstTexture, secondTexture}));
        return true;
    }

    const EndCapStyle* FindEndCap(const std::string& name)
    {
        for (const auto& s : Styles())
            if (s->name == name)
                return s.get();
        return nullptr;
    }

    bool RemoveEndCap(const std::string& name)
    {
        auto& styles = Styles();
        const auto it = std::find_if(styles.begin(), styles.end(), [&](const auto& s) { return s->name == name; });
        if (it == styles.end())
            return false;
        styles.erase(it);
        return true;
    }

    int32_t EndCapCount()
    {
        return int32_t(Styles().size());
    }

    void SetLineCamera(int32_t cameraInstanceId)
    {
        s_Camera = cameraInstanceId;
    }

    int32_t LineCamera()
    {
        return s_Camera;
    }
} // namespace kits::lines
