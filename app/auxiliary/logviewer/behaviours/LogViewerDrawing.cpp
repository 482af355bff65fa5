// The log viewer's drawing: its styles, the log page (toolbar, entry list, stack panel or
// statistics strip, status bar) and the information page, all sized by the unit size.
#include "app/auxiliary/logviewer/behaviours/LogViewer.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GUILayout.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/RectOffset.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/Time.h"
#include "app/auxiliary/logviewer/LogEntryStore.h"
#include "app/auxiliary/logviewer/ViewerLayout.h"
#include "app/auxiliary/logviewer/behaviours/ViewerText.h"

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <string>

namespace Auxiliary
{
    using namespace KolviEngine;
    using auxiliary::LogEntryStore;

    namespace
    {
        // Copies the list, in order, into the managed array type that the GUILayout calls take. An
        // empty list gives an array of length zero.
        GUILayoutOptions LayoutOptions(std::initializer_list<Ref<GUILayoutOption>> options)
        {
            GUILayoutOptions out = xk::Array<Ref<GUILayoutOption>>::New(int32_t(options.size()));
            int32_t i = 0;
            for (const Ref<GUILayoutOption>& option : options)
                (*out)[i++] = option;
            return out;
        }

        // Fixes both dimensions, so the layout can neither stretch nor shrink the control. The
        // toolbar relies on this for its square buttons of two units.
        GUILayoutOptions Sized(float width, float height)
        {
            return LayoutOptions({GUILayout::Width(width), GUILayout::Height(height)});
        }

        // The area calculations use a plain rectangle type of their own; this is the step to the
        // engine's type, with the same origin and units.
        Rect ToRect(const auxiliary::ViewerRect& r)
        {
            return Rect(r.x, r.y, r.width, r.height);
        }

        // Returns a new style on each call, so a caller can go on changing it without touching
        // another style. A null background or a font size of 0 leaves that property at the style's
        // default, which the sliders and scrollbars use since they show no text.
        Ref<GUIStyle> ViewerStyle(Ref<Texture2D> background, int32_t fontSize, TextAnchor alignment)
        {
            Ref<GUIStyle> style = xk::New<GUIStyle>();
            if (background)
                style->get_normal()->set_background(background);
            if (fontSize > 0)
                style->set_fontSize(fontSize);
            style->set_alignment(alignment);
            return style;
        }

        // Light text over the viewer's dark panels.
        const Color kViewerText(0.86f, 0.86f, 0.86f, 1.0f);

        // The order is message, warning, error, as DrawToolbar indexes it. The trailing space
        // separates the prefix from the count, as in "Warn 12".
        const char* const kCountPrefixes[3] = {"Log ", "Warn ", "Err "};
        constexpr const char* kSpacerText = " ";
        constexpr const char* kMegabytes = " MB";

        // Formats the current local time. localtime_r writes into the caller's struct instead of a
        // shared one, and the format yields 19 characters, well within the buffer.
        std::string LocalNow()
        {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            char buffer[64];
            std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S", &local);
            return buffer;
        }
    } // namespace

    // The index goes straight to the icon array, so callers pass one of the icon constants. The
    // information page uses -1 for a row without an icon and filters it out before coming here.
    Ref<GUIContent> LogViewer::IconContent(int32_t icon)
    {
        return (*icons)[icon];
    }

    // Picks the look of a toggle button from its state. Both styles come from BuildStyles, which
    // therefore has to run before the first drawing.
    Ref<GUIStyle> LogViewer::OnOff(bool on)
    {
        return on ? barButtonOnStyle : barButtonStyle;
    }

    // Builds every style and the three scroller skins from the current unit size and art. Nothing
    // here adapts by itself afterwards, so a change of unit size needs another call, as the
    // information page makes after its slider moves. Each run replaces the earlier style objects,
    // so a style should be read from its field when drawing and not kept elsewhere.
    void LogViewer::BuildStyles()
    {
        const float ux = GetUnitSize();
        const float u = ux;
        const auxiliary::ViewerStyleMetrics m = auxiliary::StyleMetricsFor(u);
        const int32_t f = m.fontSize;
        // Without assigned art a new art object stands in, so the texture reads below have
        // something to read from. ViewerStyle accepts textures that are null.
        Ref<LogViewerArt> a = art ? art : xk::New<LogViewerArt>();
        // Both helpers create a new offset per call, so no two styles share one and a later change
        // to one style's padding or border stays with that style.
        auto padding = [&] { return xk::New<RectOffset>(m.paddingX, m.paddingX, m.paddingY, m.paddingY); };
        auto uniform = [](int32_t n) { return xk::New<RectOffset>(n, n, n, n); };

        plainStyle = ViewerStyle(nullptr, f, TextAnchor::MiddleCenter);
        plainStyle->set_border(uniform(0));
        plainStyle->set_clipping(TextClipping::Clip);
        plainStyle->get_normal()->set_textColor(kViewerText);

        overlayLabelStyle = ViewerStyle(nullptr, f, TextAnchor::LowerLeft);
        overlayLabelStyle->set_border(uniform(0));
        overlayLabelStyle->set_clipping(TextClipping::Clip);
        overlayLabelStyle->set_fontStyle(FontStyle::Bold);
        overlayLabelStyle->get_normal()->set_textColor(Color(1, 1, 1, 1));

        barButtonStyle = ViewerStyle(a->barTexture, f, TextAnchor::MiddleCenter);
        // While the button is held down it shows the same background as a toggle that is on.
        barButtonStyle->get_active()->set_background(a->barOnTexture);
        // The border keeps a one-pixel edge of the texture unscaled while the middle stretches to
        // the button's size.
        barButtonStyle->set_border(uniform(1));
        barButtonStyle->set_margin(uniform(1));
        barButtonStyle->set_clipping(TextClipping::Clip);
        barButtonStyle->get_normal()->set_textColor(kViewerText);

        barButtonOnStyle = ViewerStyle(a->barOnTexture, f, TextAnchor::MiddleCenter);
        barButtonOnStyle->set_border(uniform(1));
        barButtonOnStyle->set_margin(uniform(1));
        barButtonOnStyle->get_normal()->set_textColor(Color(1, 1, 1, 1));

        panelStyle = ViewerStyle(a->panelTexture, f, TextAnchor::UpperLeft);
        panelStyle->set_clipping(TextClipping::Clip);

        // Common base of the list's row styles. The fixed height of one unit is essential:
        // DrawEntryList works out its spacers and column rectangles as unit size times row index,
        // so a row of another height would drift away from them.
        auto rowStyle = [&](Ref<Texture2D> background, bool withPadding, bool white)
        {
            Ref<GUIStyle> style = ViewerStyle(background, f, TextAnchor::UpperLeft);
            style->set_fixedHeight(u);
            style->set_clipping(TextClipping::Clip);
            style->set_imagePosition(ImagePosition::ImageLeft);
            if (withPadding)
                style->set_padding(padding());
            style->get_normal()->set_textColor(white ? Color(1, 1, 1, 1) : kViewerText);
            return style;
        };
        // The row styles paint the whole line and have no padding; the matching text styles add it
        // for the message. rowTextStyle has no background, so the alternating shade of the row
        // shows through it.
        evenRowStyle = rowStyle(a->panelTexture, false, false);
        oddRowStyle = rowStyle(a->rowAltTexture, false, false);
        rowTextStyle = rowStyle(nullptr, true, false);
        selectedRowStyle = rowStyle(a->selectedTexture, false, true);
        selectedRowTextStyle = rowStyle(a->selectedTexture, true, true);

        stackTextStyle = ViewerStyle(nullptr, f, TextAnchor::UpperLeft);
        // Unlike the rows, this text wraps and has no fixed height, so a long message or stack
        // trace grows downwards inside its scroll view.
        stackTextStyle->set_wordWrap(true);
        stackTextStyle->set_padding(padding());
        stackTextStyle->get_normal()->set_textColor(kViewerText);

        searchFieldStyle = ViewerStyle(nullptr, f, TextAnchor::LowerCenter);
        searchFieldStyle->set_clipping(TextClipping::Clip);
        searchFieldStyle->set_wordWrap(true);
        searchFieldStyle->get_normal()->set_textColor(Color(1, 1, 1, 1));

        sliderTrackStyle = ViewerStyle(a->barTexture, 0, TextAnchor::UpperLeft);
        sliderTrackStyle->set_fixedHeight(u);
        sliderTrackStyle->set_border(uniform(1));
        sliderThumbStyle = ViewerStyle(a->selectedTexture, 0, TextAnchor::UpperLeft);
        sliderThumbStyle->set_fixedWidth(ux);

        // The scroller skins, toolbar, list and graph: the list's vertical bar and the strip's
        // horizontal one 2 units across; the toolbar and the information page show none.
        toolbarSkin = ScrollerSkinCopy(0, 0);
        listSkin = ScrollerSkinCopy(ux * 2, 0);
        graphSkin = ScrollerSkinCopy(0, ux * 2);
    }

    // Makes a private skin with scrollbars of the given thickness, where 0 hides a bar. It changes
    // an instantiated copy, so neither the art's skin nor the engine's default one is altered. The
    // result is null when there is no skin to copy, a case that Bar handles.
    Ref<GUISkin> LogViewer::ScrollerSkinCopy(float barWidth, float barHeight)
    {
        Ref<LogViewerArt> a = art ? art : xk::New<LogViewerArt>();
        // The second test rejects an engine object that has been destroyed while a reference to it
        // is still held. The default skin is then used instead.
        Ref<GUISkin> base =
            a->scrollerSkin && Object::op_Implicit(a->scrollerSkin) ? a->scrollerSkin : GUIUtility::GetDefaultSkin();
        if (!base)
            return nullptr;
        Ref<GUISkin> skin = xk::Cast<GUISkin>(Object::Instantiate(xk::Cast<Object>(base)));
        // Styles of its own for the bars and thumbs (whatever the copy shares with its original),
        // in the viewer's art; a bar of no size has no look, so it shows nothing.
        auto part = [&](const char* name, Ref<Texture2D> look, float width, float height)
        {
            Ref<GUIStyle> style = ViewerStyle(width > 0 || height > 0 ? look : nullptr, 0, TextAnchor::UpperLeft);
            // IMGUI finds a bar's thumb in the current skin by the bar style's name followed by
            // "thumb". The names passed below have to keep that pairing, and the skin has to be
            // current when the scroll view begins.
            style->set_name(ViewerText(name));
            style->set_fixedWidth(width);
            style->set_fixedHeight(height);
            return style;
        };
        // A vertical bar fixes only its width and a horizontal one only its height. The 0 in the
        // other direction leaves the length to the layout.
        skin->m_verticalScrollbar = part("verticalscrollbar", a->barTexture, barWidth, 0);
        skin->m_verticalScrollbarThumb = part("verticalscrollbarthumb", a->selectedTexture, barWidth, 0);
        skin->m_horizontalScrollbar = part("horizontalscrollbar", a->barTexture, 0, barHeight);
        skin->m_horizontalScrollbarThumb = part("horizontalscrollbarthumb", a->selectedTexture, 0, barHeight);
        // The styles were written straight into the skin's fields, so Apply is needed for the skin
        // to take them up.
        skin->Apply();
        return skin;
    }

    namespace
    {
        // A skin's scrollbar, or none without the skin.
        Ref<GUIStyle> Bar(Ref<GUISkin> skin, bool vertical)
        {
            // ScrollerSkinCopy can return null. The empty style then stands in for the bar, so
            // scroll views still get a valid style.
            if (!skin)
                return GUIStyle::get_none();
            return vertical ? skin->get_verticalScrollbar() : skin->get_horizontalScrollbar();
        }
    } // namespace

    // Entry point for all drawing, called from the overlay's OnGUI. IMGUI calls it several times a
    // frame, for layout, repaint and input events, so everything below runs once per event, not
    // once per frame.
    void LogViewer::DrawGui()
    {
        if (!isOpen || Store() == nullptr)
            return;
        // This has to come before the pages, as they read the press position and the drag to
        // scroll and to select.
        TrackPress();
        // The page is chosen once per pass. A toolbar click that switches to the information page
        // or closes the viewer still lets the entry list finish this pass.
        if (activePage == kLogPage)
        {
            DrawToolbar();
            DrawEntryList();
        }
        else if (activePage == kInfoPage)
            DrawInfoPage();
        // What is drawn after the viewer takes the default skin again.
        GUI::set_skin(nullptr);
    }

    // Draws the top bar as one scrollable row: actions and column toggles on the left, severity
    // filters and the close button on the right. Changes that affect which rows are listed go to
    // the store and are followed by RebuildVisible, before DrawEntryList reads the rows in the
    // same pass.
    void LogViewer::DrawToolbar()
    {
        LogEntryStore& store = *Store();
        const float u = GetUnitSize();
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        const auxiliary::ViewerAreas areas = auxiliary::ComputeViewerAreas(W, H, u);
        const Vector2 d = PointerDrag();
        // The press position is measured from the bottom of the screen, so the toolbar is the top
        // two units: with a height of 1080 and a unit of 48, y must exceed 984. A position of (0,
        // 0) counts as no press. Only the movement since the last call is applied, since the drag
        // is a running total.
        if (d.x != 0 && (pressPosition.x != 0 || pressPosition.y != 0) && pressPosition.y > float(H) - 2 * u)
            toolbarScroll.x -= d.x - lastToolbarDrag;
        // Stored on every call, even for a drag that began elsewhere, so the next difference never
        // includes movement that has already been seen.
        lastToolbarDrag = d.x;

        const float bw = u * 2, bh = u * 2;
        // The skin must be current before the scroll view begins, because the thumbs are looked up
        // in it.
        GUI::set_skin(toolbarSkin);
        GUILayout::BeginArea(ToRect(areas.toolbar));
        toolbarScroll = GUILayout::BeginScrollView(toolbarScroll, false, false, Bar(toolbarSkin, false),
                                                   Bar(toolbarSkin, true), GUIStyle::get_none(), nullptr);
        GUILayout::BeginHorizontal(barButtonStyle, nullptr);
        if (GUILayout::Button(IconContent(kIconClear), barButtonStyle, Sized(bw, bh)))
            store.ClearAll();
        if (GUILayout::Button(IconContent(kIconGroup), OnOff(store.groupDuplicates), Sized(bw, bh)))
        {
            store.groupDuplicates = !store.groupDuplicates;
            // Grouping changes which entries form the list, so the visible rows have to be rebuilt
            // at once.
            store.RebuildVisible();
        }
        // Draws one optional toggle. A button switched off on the information page returns before
        // any control is created and takes no space. The value is a reference to the viewer's own
        // field, and no rebuild follows, since DrawEntryList reads these fields anew for each row.
        auto flagButton = [&](int32_t flag, int32_t icon, bool& value, Ref<System::String> overlay)
        {
            if (!(*toolbarFlags)[flag])
                return;
            if (GUILayout::Button(IconContent(icon), OnOff(value), Sized(bw, bh)))
                value = !value;
            // GetLastRect refers to the control laid out just before, so the overlay must directly
            // follow its button.
            if (overlay)
                GUI::Label(GUILayoutUtility::GetLastRect(), overlay, overlayLabelStyle);
        };
        flagButton(kShowClearOnSceneLoad, kIconClearOnSceneLoad, clearOnSceneLoad, nullptr);
        flagButton(kShowTime, kIconTime, showTimeColumn,
                   ViewerNumber(LogEntryStore::kShortNumberFormat, Time::get_realtimeSinceStartup()));
        flagButton(kShowScene, kIconScene, showSceneColumn, currentSceneName);
        flagButton(kShowMemory, kIconMemory, showMemoryColumn,
                   ViewerNumber(LogEntryStore::kShortNumberFormat, store.managedHeapMB));
        flagButton(kShowFps, kIconFrameRate, showFpsColumn, ViewerText(store.framesPerSecondText));
        if ((*toolbarFlags)[kShowSearch])
        {
            // The box reserves the space and shows the icon; the text field is then placed over
            // the same rectangle.
            GUILayout::Box(IconContent(kIconSearch), barButtonStyle, Sized(bw, bh));
            Ref<System::String> edited =
                GUI::TextField(GUILayoutUtility::GetLastRect(), ViewerText(store.searchText), searchFieldStyle);
            const std::string text = ViewerUtf8(edited);
            // This runs on every GUI event, so the comparison limits the rebuild to real edits.
            if (text != store.searchText)
            {
                store.searchText = text;
                store.RebuildVisible();
            }
        }
        // The flag is tested first, so a hidden button is not even created and cannot be clicked.
        if ((*toolbarFlags)[kShowCopy] && GUILayout::Button(IconContent(kIconCopy), barButtonStyle, Sized(bw, bh)))
            GUIUtility::set_systemCopyBuffer(ViewerText(store.SelectionText()));
        if ((*toolbarFlags)[kShowSave] && GUILayout::Button(IconContent(kIconSave), barButtonStyle, Sized(bw, bh)))
            store.SaveEntriesToFile();
        if (GUILayout::Button(IconContent(kIconInfo), barButtonStyle, Sized(bw, bh)))
            activePage = kInfoPage;
        // Takes up the spare width and so pushes the filters and the close button to the right
        // edge.
        GUILayout::FlexibleSpace();
        // Read after the group button, so a click there already changes the counts shown in this
        // pass.
        const bool grouped = store.groupDuplicates;
        DrawFilterGroup(kIconMessage, store.includeMessages, kCountPrefixes[0],
                        grouped ? store.uniqueMessageCount : store.messageCount, false);
        DrawFilterGroup(kIconWarning, store.includeWarnings, kCountPrefixes[1],
                        grouped ? store.uniqueWarningCount : store.warningCount, false);
        DrawFilterGroup(kIconError, store.includeErrors, kCountPrefixes[2],
                        grouped ? store.uniqueErrorCount : store.errorCount, true);
        if (GUILayout::Button(IconContent(kIconClose), barButtonStyle, Sized(bw, bh)))
            Close();
        GUILayout::EndHorizontal();
        GUILayout::EndScrollView();
        GUILayout::EndArea();
    }

    // Draws one severity filter as an icon and a count inside a shared frame, where a press on
    // either part flips the filter. The include argument refers to the store's own field, so the
    // flip is in place when RebuildVisible reads it. When off, the error group falls back to a
    // style without a background.
    void LogViewer::DrawFilterGroup(int32_t icon, bool& include, const char* prefix, int32_t count, bool errorGroup)
    {
        const float u = GetUnitSize();
        Ref<GUIStyle> group = include ? barButtonOnStyle : (errorGroup ? plainStyle : barButtonStyle);
        GUILayout::BeginHorizontal(group, nullptr);
        const bool pressedIcon = GUILayout::Button(IconContent(icon), plainStyle, Sized(u * 2, u * 2));
        // At least a button wide, and wide enough that the count reads whole.
        Ref<System::String> text = ViewerText(prefix + std::to_string(count));
        // measureContent is a scratch object shared by several methods, so its text has to be set
        // right before each measurement.
        measureContent->set_text(text);
        // With a unit of 48 the minimum is 96. Text 60 wide needs 84 and gets 96, while text 80
        // wide gets 104.
        const float width = std::max(u * 2, plainStyle->CalcSize(measureContent).x + u * 0.5f);
        const bool pressedText = GUILayout::Button(text, plainStyle, Sized(width, u * 2));
        GUILayout::EndHorizontal();
        if (pressedIcon || pressedText)
        {
            include = !include;
            Store()->RebuildVisible();
        }
    }

    // Draws only the rows that fit in the view and fills the rest of the list with two spacers, so
    // the scrollbar behaves as if all rows were there. With a unit of 48, 100 entries, the first
    // row at 10 and 12 shown, the heights are 480, 576 and 3744, which add up to 4800, or 100
    // rows. The lower part of the page is drawn from here as well.
    void LogViewer::DrawEntryList()
    {
        LogEntryStore& store = *Store();
        const float u = GetUnitSize();
        const float ux = u;
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        const auxiliary::ViewerAreas areas = auxiliary::ComputeViewerAreas(W, H, u);
        GUILayout::BeginArea(ToRect(areas.list), panelStyle);
        GUI::set_skin(listSkin);
        const Vector2 d = PointerDrag();
        // Subtracting from the screen height turns the press position into the top-based
        // coordinates of the areas. Only a drag that began inside the list scrolls it.
        if (d.y != 0 && areas.list.Contains(pressPosition.x, float(H) - pressPosition.y))
            listScroll.y += d.y - lastListDrag;
        store.listScrollY = listScroll.y;
        listScroll = GUILayout::BeginScrollView(listScroll, false, false, Bar(listSkin, false), Bar(listSkin, true),
                                                GUIStyle::get_none(), nullptr);
        // The scroll view may change the position through the wheel, the bar or its limits, so the
        // store receives the final value after it.
        store.listScrollY = listScroll.y;
        lastListDrag = d.y;

        const std::vector<auxiliary::CapturedLog*>& visible = store.VisibleEntries();
        const int32_t n = int32_t(visible.size());
        // The index comes from the store and may exceed a list that has just become shorter.
        // Clamping it to n keeps the count of rows below from going negative, and an empty list
        // yields neither rows nor spacers.
        const int32_t first = std::clamp(store.firstVisibleIndex, 0, n);
        const int32_t rows = auxiliary::ListRowsInView(H, u);
        const int32_t shown = std::min(rows, n - first);
        const int32_t before = int32_t(u * float(first));
        if (before >= 1)
        {
            GUILayout::BeginHorizontal(LayoutOptions({GUILayout::Height(float(before))}));
            GUILayout::Label(ViewerText(kSpacerText), nullptr);
            GUILayout::EndHorizontal();
        }
        const int32_t end = std::clamp(first + shown, 0, n);
        // i walks the entries and j counts the rows drawn. A skipped entry advances only i, so it
        // does not use up one of the row slots.
        for (int32_t i = first, j = 0; first + j < end && i < n && j < shown; ++i)
        {
            auxiliary::CapturedLog* e = visible[size_t(i)];
            // Errors, asserts and exceptions share this icon as well as one filter, so their case
            // sets only the skip flag.
            int32_t icon = kIconError;
            bool skip = false;
            switch (e->type)
            {
            case auxiliary::LogType::Warning:
                icon = kIconWarning;
                skip = !store.includeWarnings;
                break;
            case auxiliary::LogType::Log:
                icon = kIconMessage;
                skip = !store.includeMessages;
                break;
            case auxiliary::LogType::Error:
            case auxiliary::LogType::Assert:
            case auxiliary::LogType::Exception:
                skip = !store.includeErrors;
                break;
            }
            if (skip)
                continue;
            const bool selected = e == store.selectedEntry;
            // The shade follows the position in the list, not on the screen. Row 10 is even
            // whether it is drawn first or second, so the stripes do not flicker while scrolling.
            Ref<GUIStyle> row = selected ? selectedRowStyle : ((first + j) % 2 == 0 ? evenRowStyle : oddRowStyle);

            const std::string countText = std::to_string(e->count);
            // Without grouping the width stays 0, and the columns then begin directly at the right
            // edge.
            float cw = 0;
            if (store.groupDuplicates)
            {
                measureContent->set_text(ViewerText(countText));
                cw = barButtonStyle->CalcSize(measureContent).x + 3;
            }
            // The rectangle lies in the scroll content's coordinates, where entry i starts i units
            // down. It anchors the columns even when no count is shown.
            Rect countRect(float(W) - cw, u * float(i), cw, u);
            if (before >= 1)
                countRect.set_y(countRect.get_y() + 8);
            // When not all rows fit, room is left for the vertical bar, which listSkin makes two
            // units wide. On a width of 1920 with a unit of 48 and a count 40 wide, x goes from
            // 1880 to 1784.
            if (shown < n)
                countRect.set_x(countRect.get_x() - ux * 2);

            const std::vector<auxiliary::StatsSnapshot>& snapshots = store.Snapshots();
            // The sign is tested before the cast, since a negative index would turn into a huge
            // unsigned one. An entry without a valid snapshot shows the values of a default one.
            const bool hasSnapshot = e->snapshotIndex >= 0 && size_t(e->snapshotIndex) < snapshots.size();
            const auxiliary::StatsSnapshot none;
            const auxiliary::StatsSnapshot& s = hasSnapshot ? snapshots[size_t(e->snapshotIndex)] : none;
            struct Column
            {
                bool shown;
                int32_t icon;
                std::string text;
                Rect iconRect, textRect;
            };
            // The array runs from left to right as on the screen, while the placement below goes
            // backwards through it.
            Column columns[4] = {{showTimeColumn,
                                  kIconTime,
                                  ViewerUtf8(ViewerNumber(LogEntryStore::kDetailNumberFormat, s.time)),
                                  {},
                                  {}},
                                 {showSceneColumn, kIconScene, store.SceneName(s.sceneIndex), {}, {}},
                                 {showMemoryColumn,
                                  kIconMemory,
                                  ViewerUtf8(ViewerNumber(LogEntryStore::kDetailNumberFormat, s.heapMB)) + kMegabytes,
                                  {},
                                  {}},
                                 {showFpsColumn, kIconFrameRate, s.framesPerSecondText, {}, {}}};
            // Right to left: frame rate, memory, scene, time.
            Rect previous = countRect;
            // Each column is placed to the left of the previous one, text after icon. With a right
            // edge at 1784, text 60 wide and a unit of 48, the icon starts at 1676 and the text at
            // 1724; the next column then ends at 1676. A hidden column leaves no gap.
            for (int32_t c = 3; c >= 0; --c)
            {
                Column& column = columns[c];
                if (!column.shown)
                    continue;
                measureContent->set_text(ViewerText(column.text));
                const float tw = row->CalcSize(measureContent).x;
                column.iconRect = Rect(previous.get_x() - (tw + ux), previous.get_y(), ux, u);
                column.textRect = Rect(column.iconRect.get_x() + ux, previous.get_y(), tw, u);
                previous = column.iconRect;
            }

            GUILayout::BeginHorizontal(row, nullptr);
            // The selected row uses a box and a label, which do not react to clicks, so picking it
            // again does nothing. The other rows use two buttons that act as one.
            if (selected)
            {
                GUILayout::Box(IconContent(icon), plainStyle, Sized(ux, u));
                GUILayout::Label(ViewerText(*e->message), selectedRowTextStyle, nullptr);
            }
            else
            {
                const bool pressedIcon = GUILayout::Button(IconContent(icon), plainStyle, Sized(ux, u));
                const bool pressedText = GUILayout::Button(ViewerText(*e->message), rowTextStyle, nullptr);
                if (pressedIcon || pressedText)
                    store.selectedEntry = e;
            }
            for (const Column& column : columns)
            {
                if (!column.shown)
                    continue;
                // The columns use fixed rectangles from GUI instead of GUILayout, so they lie over
                // the row and do not push its message aside.
                GUI::Box(column.iconRect, IconContent(column.icon), row);
                GUI::Label(column.textRect, GUIContent::Temp(ViewerText(column.text)), row);
            }
            if (store.groupDuplicates)
                GUI::Label(countRect, GUIContent::Temp(ViewerText(countText)), barButtonStyle);
            GUILayout::EndHorizontal();
            ++j;
        }
        // Height of the rows below the view. Together with the upper spacer it keeps the content's
        // height constant while scrolling.
        const int32_t after = int32_t(u * float(n - shown - first));
        if (after >= 1)
        {
            GUILayout::BeginHorizontal(LayoutOptions({GUILayout::Height(float(after))}));
            GUILayout::Label(ViewerText(kSpacerText), nullptr);
            GUILayout::EndHorizontal();
        }
        GUILayout::EndScrollView();
        GUILayout::EndArea();
        // Statistics strip and stack panel occupy the same lower part of the page, so just one of
        // them is drawn.
        if (showStatsGraph)
            DrawStatsGraph();
        else
            DrawStackPanel();
    }

    // Draws time, scene, memory and frame rate of one snapshot, for both the stack panel and the
    // statistics strip. They differ in the time format, which is therefore an argument. An index
    // outside the snapshots, such as -1, leaves the icons in place with empty texts.
    void LogViewer::DrawStatusRow(int32_t snapshotIndex, const char* timeFormat)
    {
        LogEntryStore& store = *Store();
        const float u = GetUnitSize();
        const std::vector<auxiliary::StatsSnapshot>& snapshots = store.Snapshots();
        const bool known = snapshotIndex >= 0 && size_t(snapshotIndex) < snapshots.size();
        const auxiliary::StatsSnapshot none;
        const auxiliary::StatsSnapshot& s = known ? snapshots[size_t(snapshotIndex)] : none;
        // Each value is guarded separately, so the scene lookup is not made with the index of a
        // default snapshot.
        const std::string values[4] = {known ? ViewerUtf8(ViewerNumber(timeFormat, s.time)) : std::string(),
                                       known ? store.SceneName(s.sceneIndex) : std::string(),
                                       known ? ViewerUtf8(ViewerNumber(LogEntryStore::kDetailNumberFormat, s.heapMB))
                                             : std::string(),
                                       known ? s.framesPerSecondText : std::string()};
        const int32_t columnIcons[4] = {kIconTime, kIconScene, kIconMemory, kIconFrameRate};
        GUILayout::BeginHorizontal(nullptr);
        for (int32_t c = 0; c < 4; ++c)
        {
            GUILayout::Box(IconContent(columnIcons[c]), plainStyle, Sized(u, u));
            GUILayout::Label(ViewerText(values[c]), plainStyle, nullptr);
            GUILayout::Space(u);
        }
        GUILayout::FlexibleSpace();
        GUILayout::EndHorizontal();
    }

    // Shows the full message and stack trace of the selected entry, with its snapshot in the
    // status bar below. It is called at the end of DrawEntryList, so a row clicked in this pass is
    // already the selection here.
    void LogViewer::DrawStackPanel()
    {
        LogEntryStore& store = *Store();
        const float u = GetUnitSize();
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        const auxiliary::ViewerAreas areas = auxiliary::ComputeViewerAreas(W, H, u);
        // Without a selection both areas are still drawn, because their style paints the panel
        // background.
        if (store.selectedEntry == nullptr)
        {
            GUILayout::BeginArea(ToRect(areas.stackPanel), panelStyle);
            GUILayout::EndArea();
            GUILayout::BeginArea(ToRect(areas.statusBar), panelStyle);
            GUILayout::EndArea();
            return;
        }
        const Vector2 d = PointerDrag();
        if (d.y != 0 && areas.stackPanel.Contains(pressPosition.x, float(H) - pressPosition.y))
            stackScroll.y += d.y - lastStackDrag;
        lastStackDrag = d.y;
        const auxiliary::CapturedLog& e = *store.selectedEntry;
        GUILayout::BeginArea(ToRect(areas.stackPanel), panelStyle);
        // The bars come from listSkin, which DrawEntryList has left as the current skin, so the
        // matching thumbs are found.
        stackScroll = GUILayout::BeginScrollView(stackScroll, false, false, Bar(listSkin, false), Bar(listSkin, true),
                                                 GUIStyle::get_none(), nullptr);
        GUILayout::BeginHorizontal(nullptr);
        GUILayout::Label(ViewerText(*e.message), stackTextStyle, nullptr);
        GUILayout::EndHorizontal();
        GUILayout::Space(u * 0.25f);
        GUILayout::BeginHorizontal(nullptr);
        GUILayout::Label(ViewerText(*e.stackTrace), stackTextStyle, nullptr);
        GUILayout::EndHorizontal();
        GUILayout::Space(u);
        GUILayout::EndScrollView();
        GUILayout::EndArea();
        GUILayout::BeginArea(ToRect(areas.statusBar), panelStyle);
        DrawStatusRow(e.snapshotIndex, LogEntryStore::kDetailNumberFormat);
        GUILayout::EndArea();
    }

    // Handles the statistics strip: scrolls it, turns a press into a snapshot index, and shows the
    // highest and lowest memory and frame rate of the range in view. Each snapshot takes
    // graphStepWidth pixels, which is a divisor here and so must not be 0.
    void LogViewer::DrawStatsGraph()
    {
        LogEntryStore& store = *Store();
        const float u = GetUnitSize();
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        const auxiliary::ViewerAreas areas = auxiliary::ComputeViewerAreas(W, H, u);
        const std::vector<auxiliary::StatsSnapshot>& snapshots = store.Snapshots();
        const int32_t n = int32_t(snapshots.size());
        const Vector2 d = PointerDrag();
        if (areas.graphStrip.Contains(pressPosition.x, float(H) - pressPosition.y))
        {
            // The lower limit of 0 keeps the first index derived from this position from going
            // negative.
            if (d.x != 0)
                graphScroll.x = std::max(0.0f, graphScroll.x - (d.x - lastGraphDrag));
            // The press position is relative to the screen, so the first index in view is added.
            // With a first index of 30, a step of 4 and a press at 100, snapshot 55 is chosen. The
            // index may lie past the last snapshot, which is checked before it is shown.
            if (pressPosition.x != 0 || pressPosition.y != 0)
                selectedSnapshotIndex = graphFirstIndex + int32_t(pressPosition.x / graphStepWidth);
        }
        lastGraphDrag = d.x;

        GUI::set_skin(graphSkin);
        GUILayout::BeginArea(ToRect(areas.graphStrip), panelStyle);
        graphScroll = GUILayout::BeginScrollView(graphScroll, false, false, Bar(graphSkin, false), Bar(graphSkin, true),
                                                 GUIStyle::get_none(), nullptr);
        graphFirstIndex = int32_t(graphScroll.x / graphStepWidth);
        // At the right end the view moves one step further, so it keeps following new snapshots.
        // With 500 snapshots, a step of 4 and a width of 1920 this applies from position 80 on;
        // scrolling back to the left stops it.
        if (graphScroll.x >= graphStepWidth * float(n) - float(W))
            graphScroll.x += graphStepWidth;
        // The label shows nothing; its width gives the scroll view the full length of all
        // snapshots.
        GUILayout::Label(ViewerText(kSpacerText), LayoutOptions({GUILayout::Width(graphStepWidth * float(n))}));
        GUILayout::EndScrollView();
        GUILayout::EndArea();

        // The highs start low and the lows start high, so that the first snapshot in view replaces
        // them.
        float highFps = 0, highHeap = 0, lowFps = 100000, lowHeap = 100000;
        // Covers just the steps that fit across the screen: a width of 1920 and a step of 4 give
        // 480 of them, fewer when the snapshots end earlier.
        for (int32_t i = 0; float(i) < float(W) / graphStepWidth; ++i)
        {
            const int32_t k = graphFirstIndex + i;
            if (k >= n)
                break;
            highFps = std::max(highFps, snapshots[size_t(k)].framesPerSecond);
            lowFps = std::min(lowFps, snapshots[size_t(k)].framesPerSecond);
            highHeap = std::max(highHeap, snapshots[size_t(k)].heapMB);
            lowHeap = std::min(lowHeap, snapshots[size_t(k)].heapMB);
        }
        // -1 means that nothing has been picked. Then, or with an index past the end, the status
        // bar is left out.
        if (selectedSnapshotIndex != -1 && selectedSnapshotIndex < n)
        {
            GUILayout::BeginArea(ToRect(areas.statusBar), panelStyle);
            DrawStatusRow(selectedSnapshotIndex, LogEntryStore::kShortNumberFormat);
            GUILayout::EndArea();
        }
        // Both range rows have the same layout, memory first and then frame rate, so they differ
        // only in their area and the two values.
        auto rangeRow = [&](const auxiliary::ViewerRect& area, float heap, float fps)
        {
            GUILayout::BeginArea(ToRect(area));
            GUILayout::BeginHorizontal(nullptr);
            GUILayout::Box(IconContent(kIconMemory), plainStyle, Sized(u, u));
            GUILayout::Label(ViewerNumber(LogEntryStore::kDetailNumberFormat, heap), plainStyle, nullptr);
            GUILayout::Box(IconContent(kIconFrameRate), plainStyle, Sized(u, u));
            GUILayout::Label(ViewerNumber(LogEntryStore::kDetailNumberFormat, fps), plainStyle, nullptr);
            GUILayout::FlexibleSpace();
            GUILayout::EndHorizontal();
            GUILayout::EndArea();
        };
        rangeRow(areas.graphTopRow, highHeap, highFps);
        rangeRow(areas.graphBottomRow, lowHeap, lowFps);
    }

    // Fills the screen with details of the device, the session and the engine, followed by the
    // toolbar choices, the size slider and the back button. Device texts and the start time come
    // from fields filled elsewhere, while the screen size, clock, heap and frame rate are read
    // again in every pass.
    void LogViewer::DrawInfoPage()
    {
        LogEntryStore& store = *Store();
        const float u = GetUnitSize();
        const float ux = u;
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        GUILayout::BeginArea(Rect(0, 0, float(W), float(H)), panelStyle);
        const Vector2 d = PointerDrag();
        // The page covers the whole screen, so any press may scroll it and no area has to be
        // tested. Both axes work by difference, as on the toolbar and in the list.
        const bool pressed = pressPosition.x != 0 || pressPosition.y != 0;
        if (d.x != 0 && pressed)
            infoScroll.x -= d.x - infoLastDrag.x;
        if (d.y != 0 && pressed)
            infoScroll.y += d.y - infoLastDrag.y;
        infoLastDrag = d;
        GUI::set_skin(toolbarSkin);
        infoScroll = GUILayout::BeginScrollView(infoScroll, false, false, Bar(toolbarSkin, false),
                                                Bar(toolbarSkin, true), GUIStyle::get_none(), nullptr);
        GUILayout::Space(ux);
        // A null string is replaced by an empty one, so a missing detail leaves a blank line of
        // normal height.
        auto text = [&](Ref<System::String> value)
        { GUILayout::Label(value ? value : ViewerText(""), plainStyle, LayoutOptions({GUILayout::Height(u)})); };
        // Draws one line of the page: an optional icon, then the texts with a gap of one unit
        // between them. Without an icon two spaces stand for the icon and the gap after it, so
        // with a unit of 48 the text starts 144 in from the left either way.
        auto row = [&](int32_t icon, std::initializer_list<Ref<System::String>> texts)
        {
            GUILayout::BeginHorizontal(nullptr);
            GUILayout::Space(ux);
            if (icon >= 0)
            {
                GUILayout::Box(IconContent(icon), plainStyle, Sized(ux, u));
                GUILayout::Space(ux);
            }
            else
            {
                GUILayout::Space(ux);
                GUILayout::Space(ux);
            }
            bool firstText = true;
            for (const Ref<System::String>& t : texts)
            {
                if (!firstText)
                    GUILayout::Space(ux);
                firstText = false;
                text(t);
            }
            GUILayout::FlexibleSpace();
            GUILayout::EndHorizontal();
        };
        const char* detail = LogEntryStore::kDetailNumberFormat;
        row(kIconBuildInfo, {buildInfoText});
        row(kIconDevice, {deviceModel, deviceType, deviceName});
        row(kIconGraphics, {SystemInfo::get_graphicsDeviceName(), graphicsMemoryText, maxTextureSizeText});
        row(-1, {ViewerText("Width " + std::to_string(W)), ViewerText("Height " + std::to_string(H))});
        row(kIconMemory, {ViewerText(ViewerUtf8(physicalMemoryText) + kMegabytes)});
        row(-1, {ViewerText("Logs " + ViewerUtf8(ViewerNumber(detail, store.entriesMemoryMB)) + kMegabytes),
                 ViewerText("Heap " + ViewerUtf8(ViewerNumber(detail, store.managedHeapMB)) + kMegabytes)});
        row(kIconOperatingSystem, {SystemInfo::get_operatingSystem()});
        row(kIconDate, {ViewerText(LocalNow() + " Started " + ViewerUtf8(sessionStartText))});
        row(kIconTime, {ViewerNumber(LogEntryStore::kClockNumberFormat, Time::get_realtimeSinceStartup())});
        row(kIconFrameRate, {ViewerText(store.framesPerSecondText)});
        row(kIconUser, {userNote});
        row(kIconScene, {currentSceneName});
        row(kIconScene, {ViewerText("Engine " + ViewerUtf8(Application::get_kolviVersion()))});
        DrawToolbarChoices();
        GUILayout::FlexibleSpace();

        GUILayout::BeginHorizontal(nullptr);
        GUILayout::Label(ViewerText("Size " + ViewerUtf8(ViewerNumber(LogEntryStore::kShortNumberFormat, ux))),
                         plainStyle, LayoutOptions({GUILayout::Height(u)}));
        GUILayout::Space(ux);
        // An untouched slider returns the value it was given, so the exact comparison below is
        // enough to detect a move.
        const float value = GUILayout::HorizontalSlider(ux, 16, 64, sliderTrackStyle, sliderThumbStyle,
                                                        LayoutOptions({GUILayout::Width(float(W) * 0.5f)}));
        GUILayout::EndHorizontal();
        // The size has to be set before the styles are built, since BuildStyles reads it. The
        // local copies keep the old size, so the rest of this pass is still laid out with it.
        if (value != ux)
        {
            SetUnitSize(value);
            BuildStyles();
        }
        GUILayout::BeginHorizontal(nullptr);
        if (GUILayout::Button(IconContent(kIconBack), barButtonStyle, Sized(ux * 2, u * 2)))
            activePage = kLogPage;
        GUILayout::EndHorizontal();
        GUILayout::EndScrollView();
        GUILayout::EndArea();
    }

    // Lets the user choose which optional buttons the toolbar shows. All of them appear here
    // whatever their state, so one that is switched off can be switched on again; DrawToolbar
    // reads the same flags.
    void LogViewer::DrawToolbarChoices()
    {
        LogEntryStore& store = *Store();
        const float u = GetUnitSize();
        GUILayout::BeginHorizontal(nullptr);
        GUILayout::Label(ViewerText("Toolbar buttons"), plainStyle, LayoutOptions({GUILayout::Height(u)}));
        GUILayout::Space(u);
        GUILayout::EndHorizontal();
        // The loop uses one index for the flags and for these icons, so the order must match that
        // of the toolbar flag constants. A new flag needs its icon at the same place.
        const int32_t flagIcons[kToolbarFlagCount] = {kIconClearOnSceneLoad, kIconTime,   kIconScene, kIconMemory,
                                                      kIconFrameRate,        kIconSearch, kIconCopy,  kIconSave};
        GUILayout::BeginHorizontal(nullptr);
        for (int32_t i = 0; i < kToolbarFlagCount; ++i)
        {
            // A reference into the flag array, so the click below changes the stored flag itself.
            bool& flag = (*toolbarFlags)[i];
            if (GUILayout::Button(IconContent(flagIcons[i]), OnOff(flag), Sized(u * 2, u * 2)))
                flag = !flag;
            // Taken before the overlay is drawn, while the button is still the last control in the
            // layout.
            const Rect r = GUILayoutUtility::GetLastRect();
            // Repeats the overlays of the toolbar, so each button looks here as it does there.
            // Those without live text, such as copy and save, fall to the default.
            switch (i)
            {
            case kShowTime:
                GUI::Label(r, ViewerNumber(LogEntryStore::kShortNumberFormat, Time::get_realtimeSinceStartup()),
                           overlayLabelStyle);
                break;
            case kShowScene:
                GUI::Label(r, currentSceneName, overlayLabelStyle);
                break;
            case kShowMemory:
                GUI::Label(r, ViewerNumber(LogEntryStore::kShortNumberFormat, store.managedHeapMB), overlayLabelStyle);
                break;
            case kShowFps:
                GUI::Label(r, ViewerText(store.framesPerSecondText), overlayLabelStyle);
                break;
            case kShowSearch:
                // Shown, not kept: the search is edited on the toolbar.
                GUI::TextField(r, ViewerText(store.searchText), searchFieldStyle);
                break;
            default:
                break;
            }
        }
        GUILayout::EndHorizontal();
    }
} // namespace Auxiliary
