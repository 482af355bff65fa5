/*
 * Keeps connected screens in a fixed table whose indexes stay put, and reads a slot's rendering
 * size only when the slot is asked for. UpdateDisplayList frees and fills slots; GetDisplayRecord
 * prepares one through KolviActivateScreenForRendering, while GetDisplayScreen only looks. s_Count
 * is a high-water mark that falls only in ResetDisplayList, so freed slots below it still count
 * and hold a null screen.
 */
#include "PlatformDependent/iPhonePlayer/DisplayList.h"

#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/PlatformRequests.h"

namespace
{
    unsigned s_Count = 0;
    iphone::DisplayRecord s_Records[iphone::kMaxDisplays];
    bool s_Activated[iphone::kMaxDisplays] = {};
} // namespace

namespace iphone
{
    void UpdateDisplayList(hk::Screen* const* screens, int count)
    {
        // A null list counts as empty whatever count says, so (nullptr, 3) frees every slot.
        if (count < 0 || screens == nullptr)
            count = 0;
        // Leavers go first, so that a screen arriving in the same update can take a slot just
        // freed in a full table.
        for (unsigned i = 0; i < s_Count; ++i)
        {
            bool listed = false;
            for (int j = 0; j < count && !listed; ++j)
                listed = screens[j] == s_Records[i].screen;
            if (!listed)
                s_Records[i] = DisplayRecord();
        }
        for (int j = 0; j < count; ++j)
        {
            hk::Screen* screen = screens[j];
            if (screen == nullptr)
                continue;
            // This also catches a screen listed twice: the second entry finds the slot the first
            // one took.
            bool present = false;
            for (unsigned i = 0; i < s_Count && !present; ++i)
                present = s_Records[i].screen == screen;
            if (present)
                continue;
            // s_Count here means no free slot was found. With eight slots in use and slot 3 freed,
            // slot becomes 3 and the count stays 8.
            unsigned slot = s_Count;
            for (unsigned i = 0; i < s_Count; ++i)
                if (s_Records[i].screen == nullptr)
                {
                    slot = i;
                    break;
                }
            if (slot == s_Count)
            {
                if (s_Count >= unsigned(kMaxDisplays))
                    continue;
                ++s_Count;
            }
            s_Records[slot] = DisplayRecord();
            s_Records[slot].screen = screen;
        }
        for (unsigned i = 0; i < s_Count; ++i)
            s_Activated[i] = false;
        // Scripts hear of the change at the engine's next platform step, not inside the
        // screen callback that brought it.
        KolviRequestPlatformAction(kKolviRequestDisplayListChanged);
    }

    hk::Screen* InvalidateDisplay(hk::Screen* screen)
    {
        // Free slots hold a null screen, so a null argument must not match them.
        for (unsigned i = 0; i < s_Count; ++i)
            if (s_Records[i].screen == screen && screen != nullptr)
                s_Activated[i] = false;
        return screen;
    }

    DisplayRecord* GetDisplayRecord(int index)
    {
        if (index < 0 || unsigned(index) >= s_Count || s_Records[index].screen == nullptr)
            return nullptr;
        DisplayRecord& r = s_Records[index];
        if (!s_Activated[index])
        {
            s_Activated[index] = true;
            KolviActivateScreenForRendering(r.screen, &r.renderingWidth, &r.renderingHeight);
        }
        return &r;
    }

    hk::Screen* GetDisplayScreen(int index)
    {
        return index >= 0 && unsigned(index) < s_Count ? s_Records[index].screen : nullptr;
    }

    bool IsPrimaryDisplayIndex(int index)
    {
        return index == 0;
    }

    int GetDisplayCount()
    {
        return int(s_Count);
    }

    bool IsDisplayActivated(int index)
    {
        return index >= 0 && unsigned(index) < s_Count && s_Activated[index];
    }

    void ResetDisplayList()
    {
        s_Count = 0;
        for (int i = 0; i < kMaxDisplays; ++i)
        {
            s_Records[i] = DisplayRecord();
            s_Activated[i] = false;
        }
    }
} // namespace iphone
