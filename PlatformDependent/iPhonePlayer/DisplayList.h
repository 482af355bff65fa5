#pragma once
// The engine's table of connected displays: up to 8 slots, slot 0 the main display. The
// display manager hands it the ordered screen list whenever screens come or go; a
// screen keeps its slot while it stays connected, so display indexes do not move. A
// slot's rendering size is read (preparing the display) on its first access.
//
// Thread: main thread.

namespace hk
{
    class Screen;
}

namespace iphone
{
    const int kMaxDisplays = 8;

    struct DisplayRecord
    {
        hk::Screen* screen = nullptr;
        int renderingWidth = 0;
        int renderingHeight = 0;
    };

    // Frees slots of screens no longer listed, places new screens in the first free
    // slot (or appends while fewer than 8 are in use; later ones are left out), and
    // marks every slot to be prepared again.
    void UpdateDisplayList(hk::Screen* const* screens, int count);
    // Marks the slot of `screen` to be prepared again on its next access.
    hk::Screen* InvalidateDisplay(hk::Screen* screen);
    // Null for an index outside the table or a free slot; prepares the display on first
    // access (KolviActivateScreenForRendering).
    DisplayRecord* GetDisplayRecord(int index);
    bool IsPrimaryDisplayIndex(int index);
    // The screen of a slot without preparing it (null for a free or unused slot).
    hk::Screen* GetDisplayScreen(int index);
    int GetDisplayCount();
    // Whether the slot was prepared since the table or the display last changed.
    bool IsDisplayActivated(int index);
    // Empties the table (tests, shutdown).
    void ResetDisplayList();
} // namespace iphone
