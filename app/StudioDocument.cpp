/*
 * Edits the list of frames as a vector in which key n sits at index n - 1. Each edit checks its
 * arguments before it touches the vector, so a refusal leaves the frames as they were. Inserting
 * and deleting shift picture pointers between neighbouring records and leave the other records'
 * index values where they are. A new document has no frames, so it needs blank frames, an
 * insertion, an append or a load before a frame can be read or set.
 */
#include "app/StudioDocument.h"

#include <unordered_set>

namespace studio
{
    PngBytes MakePng(std::vector<uint8_t> bytes)
    {
        return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    }

    size_t PngSize(const PngBytes& png)
    {
        return png ? png->size() : 0;
    }

    const char* EditStatusText(EditStatus status)
    {
        switch (status)
        {
        case EditStatus::Done:
            return "done";
        case EditStatus::NoSuchFrame:
            return "no such frame";
        case EditStatus::FrameLimit:
            return "the project holds the most frames it may";
        case EditStatus::LastFrame:
            return "the last frame cannot be deleted";
        case EditStatus::Blocked:
            return "another edit is under way";
        case EditStatus::NothingToDo:
            return "nothing to do";
        case EditStatus::BadArgument:
            return "bad argument";
        }
        // Reached only by a value that is not one of the enumerators, such as a cast integer.
        return "unknown";
    }

    // A limit below 1 is raised to 1, so a document can hold at least one frame.
    StudioDocument::StudioDocument(int32_t maxFrames) : m_MaxFrames(maxFrames < 1 ? 1 : maxFrames) {}

    const FrameEntry* StudioDocument::GetFrame(int32_t n) const
    {
        // The pointer leads into the vector, so it must not be kept across a call that adds,
        // removes or replaces frames.
        return HasFrame(n) ? &m_Frames[static_cast<size_t>(n - 1)] : nullptr;
    }

    EditStatus StudioDocument::SetFrame(int32_t n, FrameEntry entry)
    {
        if (!HasFrame(n))
            return EditStatus::NoSuchFrame;
        m_Frames[static_cast<size_t>(n - 1)] = std::move(entry);
        return EditStatus::Done;
    }

    EditStatus StudioDocument::SetImage(int32_t n, PngBytes image)
    {
        if (!HasFrame(n))
            return EditStatus::NoSuchFrame;
        // Only the picture changes; the record's index stays, even when it is -1.
        m_Frames[static_cast<size_t>(n - 1)].image = std::move(image);
        return EditStatus::Done;
    }

    EditStatus StudioDocument::FlagFrameCleared(int32_t n)
    {
        if (!HasFrame(n))
            return EditStatus::NoSuchFrame;
        m_Frames[static_cast<size_t>(n - 1)].index = -1;
        return EditStatus::Done;
    }

    EditStatus StudioDocument::CreateBlankFrames(int32_t count)
    {
        if (count < 1)
            return EditStatus::BadArgument;
        if (count > m_MaxFrames)
            return EditStatus::FrameLimit;
        // The records share one buffer through the blank pointer, and each starts with index 1
        // whatever its key.
        m_Frames.assign(static_cast<size_t>(count), FrameEntry{1, m_BlankImage});
        return EditStatus::Done;
    }

    EditStatus StudioDocument::InsertFrame(int32_t position, PngBytes image)
    {
        if (position < 1 || position > frameCount() + 1)
            return EditStatus::NoSuchFrame;
        if (!CanAdd())
            return EditStatus::FrameLimit;
        // Records keep their identity and only pictures move: the record that ends up at the
        // end is a new blank one, and every picture from `position` on moves one key up.
        const int32_t n = frameCount();
        m_Frames.push_back(FrameEntry{n + 1, m_BlankImage});
        // Runs from the end down so that each picture is copied before it is overwritten.
        // Inserting x at 1 into a b: the list grows to a b w, then becomes a b b, a a b and
        // finally x a b. At position n + 1 the loop does nothing and the new blank record is
        // replaced below.
        for (int32_t k = n; k >= position; --k)
            m_Frames[static_cast<size_t>(k)].image = m_Frames[static_cast<size_t>(k - 1)].image;
        m_Frames[static_cast<size_t>(position - 1)] = FrameEntry{position, std::move(image)};
        return EditStatus::Done;
    }

    EditStatus StudioDocument::AddBlankFrame()
    {
        if (!CanAdd())
            return EditStatus::FrameLimit;
        // The argument is built before the vector grows, so the index equals the new record's key.
        m_Frames.push_back(FrameEntry{frameCount() + 1, m_BlankImage});
        return EditStatus::Done;
    }

    EditStatus StudioDocument::DeleteFrame(int32_t position)
    {
        // Checked before the last-frame rule: with one frame, position 2 is NoSuchFrame and
        // position 1 is LastFrame.
        if (!HasFrame(position))
            return EditStatus::NoSuchFrame;
        if (frameCount() < 2)
            return EditStatus::LastFrame;
        const int32_t n = frameCount();
        // Runs upwards, the reverse of inserting, so each picture is read before it is replaced.
        // Deleting 1 from a b c gives b b c, then b c c, and dropping the end leaves b c.
        for (int32_t k = position; k < n; ++k)
            m_Frames[static_cast<size_t>(k - 1)].image = m_Frames[static_cast<size_t>(k)].image;
        m_Frames.pop_back();
        return EditStatus::Done;
    }

    EditStatus StudioDocument::Load(std::vector<FrameEntry> frames)
    {
        if (frames.empty())
            return EditStatus::BadArgument;
        // Widened to 64 bits so that a huge list cannot wrap to a small or negative number and
        // pass.
        if (static_cast<int64_t>(frames.size()) > m_MaxFrames)
            return EditStatus::FrameLimit;
        m_Frames = std::move(frames);
        return EditStatus::Done;
    }

    size_t StudioDocument::PictureBytes() const
    {
        // Keyed by buffer address, not content: two separate buffers with equal bytes both count.
        std::unordered_set<const std::vector<uint8_t>*> seen;
        size_t total = 0;
        auto add = [&](const PngBytes& png)
        {
            // insert() reports true only for an address not seen before; null pictures add
            // nothing.
            if (png && seen.insert(png.get()).second)
                total += png->size();
        };
        for (const FrameEntry& e : m_Frames)
            add(e.image);
        add(m_BlankImage);
        add(m_BackgroundImage);
        return total;
    }
} // namespace studio
