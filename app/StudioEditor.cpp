#include "app/StudioEditor.h"

#include <algorithm>
#include <optional>

namespace studio
{
    // Sets a flag for the length of a step and clears it on every way out.
    struct StudioEditor::Flag
    {
        // Held by reference, so the flag must outlive this object. The end of scope writes false,
        // not the earlier value: nesting two of these on one flag would clear it while the outer
        // step still runs.
        bool& flag;
        explicit Flag(bool& f) : flag(f) { flag = true; }
        ~Flag() { flag = false; }
        // A copy would clear the flag at its own end, while the first holder still counts on it.
        Flag(const Flag&) = delete;
        Flag& operator=(const Flag&) = delete;
    };

    bool KeyInput::Held(Key k) const
    {
        return std::find(held.begin(), held.end(), k) != held.end();
    }
    bool KeyInput::Pressed(Key k) const
    {
        return std::find(pressed.begin(), pressed.end(), k) != pressed.end();
    }

    // With no key down it returns empty lists without asking for single keys. A key missing from
    // the table is never reported, so a new shortcut in MatchShortcuts needs its key listed here
    // as well.
    KeyInput ReadShortcutKeys(KeyboardSource& keyboard)
    {
        KeyInput keys;
        if (!keyboard.AnyKeyDown())
            return keys;
        static const Key kKeys[] = {
            Key::Backspace,  Key::Return,     Key::Space,     Key::LeftBracket, Key::RightBracket,
            Key::A,          Key::C,          Key::D,         Key::E,           Key::S,
            Key::V,          Key::W,          Key::Z,         Key::Delete,      Key::UpArrow,
            Key::DownArrow,  Key::RightArrow, Key::LeftArrow, Key::LeftShift,   Key::LeftControl,
            Key::LeftCommand};
        for (Key k : kKeys)
        {
            if (keyboard.Held(k))
                keys.held.push_back(k);
            if (keyboard.Pressed(k))
                keys.pressed.push_back(k);
        }
        return keys;
    }

    // One key state can yield several commands, in the order of the tests. Letters that mean
    // different things with and without the modifier are told apart by mod: D alone gives
    // NextFrame, Control+D gives Duplicate and not NextFrame. The arrow keys ignore mod.
    std::vector<StudioCommand> MatchShortcuts(const KeyInput& keys)
    {
        const bool mod = keys.Held(Key::LeftControl) || keys.Held(Key::LeftCommand);
        const bool shift = keys.Held(Key::LeftShift);
        auto pressed = [&](Key k) { return keys.Pressed(k); };
        std::vector<StudioCommand> out;
        // The UI manager's set.
        if ((pressed(Key::A) && !mod) || pressed(Key::LeftArrow))
            out.push_back(StudioCommand::PreviousFrame);
        if ((pressed(Key::D) && !mod) || pressed(Key::RightArrow))
            out.push_back(StudioCommand::NextFrame);
        if (pressed(Key::Space))
            out.push_back(StudioCommand::TogglePlay);
        if (mod && pressed(Key::E))
            out.push_back(StudioCommand::EraseFrame);
        if (mod && pressed(Key::S))
            out.push_back(StudioCommand::QuickSave);
        // Shift decides between the two uses of C: with it this command is given, without it
        // CopyFrame further down, so one press cannot give both.
        if (mod && shift && pressed(Key::C))
            out.push_back(StudioCommand::RequestClearAll);
        // The undo and redo buttons'.
        if (mod && pressed(Key::Z))
            out.push_back(shift ? StudioCommand::RedoSnapshot : StudioCommand::UndoSnapshot);
        // The frame strip's.
        if (mod && !shift && pressed(Key::C))
            out.push_back(StudioCommand::CopyFrame);
        if (mod && pressed(Key::V))
            out.push_back(StudioCommand::PasteFrame);
        if (pressed(Key::Return))
            out.push_back(StudioCommand::AddFrame);
        if (mod && pressed(Key::D))
            out.push_back(StudioCommand::Duplicate);
        if (mod && pressed(Key::A))
            out.push_back(StudioCommand::InsertCanvasCopy);
        if (pressed(Key::Backspace) || pressed(Key::Delete))
            out.push_back(StudioCommand::DeleteCurrent);
        if (pressed(Key::UpArrow) || pressed(Key::W))
            out.push_back(StudioCommand::FirstFrame);
        if (pressed(Key::DownArrow) || (pressed(Key::S) && !mod))
            out.push_back(StudioCommand::LastFrame);
        // The brush size picker's.
        if (pressed(Key::RightBracket))
            out.push_back(StudioCommand::LargerBrush);
        if (pressed(Key::LeftBracket))
            out.push_back(StudioCommand::SmallerBrush);
        return out;
    }

    StudioEditor::StudioEditor(StudioDocument& document, StudioCanvas& canvas, size_t snapshotByteCap)
        : m_Doc(document), m_Canvas(canvas), m_Frames(document), m_History(snapshotByteCap)
    {
    }

    // True while any step is unfinished. Some flags last for a single call through Flag, while
    // those for copy, paste, insert, delete and add outlive the call that set them and hold back
    // later commands until the strip reports its end.
    bool StudioEditor::blockedPast(Cover past) const
    {
        return m_Copying || m_Pasting || m_Inserting || m_Deleting || m_UndoBusy || m_RedoBusy || m_Refreshing ||
               m_StoreBusy || m_Resetting || heldPast(past) || m_Adding;
    }

    // The cache is keyed by the address of the blank picture, not its content, so a new blank
    // picture leads to a new thumbnail. A null result is not kept as an answer: the next call
    // tries again.
    PngBytes StudioEditor::BlankThumbnail()
    {
        // One thumbnail serves every blank frame made from the same blank picture.
        if (!m_BlankThumbnail || m_BlankThumbnailOf != m_Doc.blankImage().get())
        {
            m_BlankThumbnail = m_Canvas.Thumbnail(m_Doc.blankImage());
            m_BlankThumbnailOf = m_Doc.blankImage().get();
        }
        return m_BlankThumbnail;
    }

    // Whoever records a deleted or restored frame does so after this call, so that the record is
    // made on a history already cleared.
    void StudioEditor::ClearHistories()
    {
        m_History.ClearStrokes();
        m_History.ClearSnapshots();
    }

    // The stroke history holds ids of strokes on the canvas, so both go together. Clearing the
    // canvas alone would leave undo steps for strokes that no longer exist.
    void StudioEditor::DestroyStrokes()
    {
        m_Canvas.DestroyStrokes();
        m_History.ClearStrokes();
    }

    // The canvas gets the label the navigator settled on, not n itself, because in background mode
    // the label shown is 0.
    void StudioEditor::SetLabel(int32_t n)
    {
        m_Navigator.SetLabel(n, m_Frames.backgroundMode());
        m_Canvas.SetFrameLabel(m_Navigator.labelShown());
    }

    void StudioEditor::Highlight(int32_t n)
    {
        m_Highlighted = n;
        m_Canvas.StripChanged(StripEdit::Highlighted, n);
    }

    // In background mode the current frame and the label stay as they are; the picture is then
    // shown if PictureFor has one for n.
    void StudioEditor::ShowFrame(int32_t n)
    {
        if (!m_Frames.backgroundMode())
        {
            m_Navigator.SetCurrent(n);
            SetLabel(n);
        }
        if (std::optional<PngBytes> picture = m_Frames.PictureFor(n))
            m_Canvas.ShowPicture(*picture);
    }

    void StudioEditor::ShowOnionSkins(int32_t n)
    {
        if (std::optional<OnionPictures> onions = m_Frames.OnionsFor(n))
            m_Canvas.ShowOnions(onions->previous, onions->next);
    }

    // The common end of NewProject and LoadFrames. Both have replaced the frames and the
    // thumbnails and left background mode by now, which the label and picture shown by GoTo depend
    // on.
    EditStatus StudioEditor::ShowFromFirstFrame()
    {
        // A clear made on the old project must not be stored into the new first frame by the next
        // capture.
        m_CanvasChanged = false;
        ClearHistories();
        // Thumbnails still being made belong to the frames that went.
        m_PendingThumbs.clear();
        m_Canvas.StripChanged(StripEdit::Rebuilt, 1);
        // A rebuilt strip ends a slide in flight, whose finish then never comes: without
        // this every later add, insert or delete would wait for it.
        SlideFinished();
        // Set before GoTo, which therefore sees no change of frame and does not report one to the
        // history.
        m_Navigator.SetCurrent(1);
        m_ShownFrame = 1;
        GoTo(1);
        return EditStatus::Done;
    }

    // If the blank frame cannot be created, the error is returned with the old thumbnails in
    // place, but the strokes are already gone and playback and background mode are off.
    EditStatus StudioEditor::NewProject()
    {
        Flag resetting(m_Resetting);
        DestroyStrokes();
        m_Frames.SetPlaying(false);
        m_Frames.SetBackgroundMode(false);
        // Clearing all starts the frames again over the same background picture.
        if (!m_Doc.blankImage())
            m_Doc.SetBlankImage(m_Canvas.EncodeWorkingTexture());
        const EditStatus s = m_Doc.CreateBlankFrames(1);
        if (s != EditStatus::Done)
            return s;
        m_Thumbnails.assign(1, BlankThumbnail());
        return ShowFromFirstFrame();
    }

    // Frames without a picture are refused before anything is touched. The thumbnails may be fewer
    // or more than the frames, and single ones may be null or empty: the gaps are filled here.
    EditStatus StudioEditor::LoadFrames(std::vector<FrameEntry> frames, std::vector<PngBytes> thumbnails)
    {
        for (const FrameEntry& e : frames)
            if (!e.image)
                return EditStatus::BadArgument;
        Flag resetting(m_Resetting);
        DestroyStrokes();
        const EditStatus s = m_Doc.Load(std::move(frames));
        if (s != EditStatus::Done)
            return s;
        m_Frames.SetPlaying(false);
        m_Frames.SetBackgroundMode(false);
        // Decoding every picture to make its thumbnail would cost the whole project's pixels.
        thumbnails.resize(static_cast<size_t>(m_Doc.frameCount()));
        // The resize has padded with null or cut off the surplus. With 5 frames and 3 thumbnails,
        // entries 4 and 5 are null and get made in the loop below.
        m_Thumbnails = std::move(thumbnails);
        for (int32_t n = 1; n <= m_Doc.frameCount(); ++n)
        {
            PngBytes& thumbnail = m_Thumbnails[static_cast<size_t>(n - 1)];
            const PngBytes& image = m_Doc.GetFrame(n)->image;
            if (!thumbnail || thumbnail->empty())
                thumbnail = image == m_Doc.blankImage() ? BlankThumbnail() : m_Canvas.Thumbnail(image);
            // A picture that does not decode still has an item in the strip.
            if (!thumbnail)
                thumbnail = BlankThumbnail();
        }
        return ShowFromFirstFrame();
    }

    void StudioEditor::SetThumbnail(int32_t n, PngBytes thumbnail, const PngBytes& picture, ThumbnailOf of)
    {
        if (IsStandIn(thumbnail))
        {
            m_PendingThumbs.push_back({std::move(thumbnail), n, picture, of});
            return;
        }
        m_Thumbnails[static_cast<size_t>(n - 1)] = std::move(thumbnail);
        m_Canvas.StripChanged(StripEdit::ThumbnailChanged, n);
    }

    PngBytes StudioEditor::Settled(PngBytes picture)
    {
        if (!IsStandIn(picture))
            return picture;
        SettleEncodes(true);
        for (const EncodedPicture& e : m_LastSettled)
            if (e.standIn == picture)
                return e.bytes;
        return nullptr;
    }

    void StudioEditor::SettleEncodes(bool wait)
    {
        std::vector<EncodedPicture> done = m_Canvas.TakeEncoded(wait);
        if (done.empty())
            return;
        // A picture that failed to encode leaves what its frame held before.
        for (EncodedPicture& e : done)
            if (!e.bytes)
                for (const auto& [standIn, previous] : m_PendingPictures)
                    if (standIn == e.standIn)
                        e.bytes = previous;
        auto resolve = [&](PngBytes& p)
        {
            for (const EncodedPicture& e : done)
                if (p && p == e.standIn)
                {
                    p = e.bytes;
                    return true;
                }
            return false;
        };
        for (int32_t n = 1; n <= m_Doc.frameCount(); ++n)
        {
            PngBytes image = m_Doc.GetFrame(n)->image;
            if (resolve(image))
                m_Doc.SetImage(n, image ? image : m_Doc.blankImage());
        }
        PngBytes background = m_Doc.backgroundImage();
        if (resolve(background))
            m_Doc.SetBackgroundImage(background);
        // This may become null, in which case PasteFrame finds nothing to paste although
        // m_ClipboardFull is still set.
        resolve(m_ClipboardImage);
        m_History.ResolvePictures(resolve);
        // Entries whose encode is done are dropped. This has to follow the search for failed
        // encodes above, which reads the earlier picture from them.
        std::erase_if(m_PendingPictures, [&](auto& p) { return resolve(p.first); });
        // The list is swapped out because the loop puts unfinished thumbnails back into
        // m_PendingThumbs, which must not grow while it is being walked.
        std::vector<PendingThumbnail> pending;
        pending.swap(m_PendingThumbs);
        for (PendingThumbnail& t : pending)
        {
            // The frames were settled above, so the picture must be too, or it would match none of
            // them. An entry that goes back to waiting keeps the settled picture for the next
            // pass.
            resolve(t.picture);
            if (!resolve(t.thumbnail))
            {
                m_PendingThumbs.push_back(std::move(t));
                continue;
            }
            // The thumbnail failed to encode: the strip keeps the one it has.
            if (!t.thumbnail)
                continue;
            // The frame it was made for, or where that picture went since. A thumbnail of the
            // canvas shows strokes only its own frame had: another frame holding the picture
            // (every blank frame holds the same one) is not where it went, and a frame whose
            // picture changed since has a newer thumbnail on its way.
            const bool ofPicture = t.of == ThumbnailOf::Picture;
            // Example: a thumbnail waits for frame 4 of 5, and frame 2 is deleted. Frame 4 now
            // holds what was frame 5, so the first test fails; the scan from 1 finds the picture
            // at frame 3. A Canvas thumbnail skips the scan and is dropped.
            int32_t frame = 0;
            if (m_Doc.HasFrame(t.frame) && m_Doc.GetFrame(t.frame)->image == t.picture)
                frame = t.frame;
            for (int32_t n = 1; ofPicture && frame == 0 && n <= m_Doc.frameCount(); ++n)
                if (m_Doc.GetFrame(n)->image == t.picture)
                    frame = n;
            if (frame == 0)
                continue;
            // Duplicates made meanwhile share the frame's thumbnail, and take the new one too.
            const PngBytes old = m_Thumbnails[static_cast<size_t>(frame - 1)];
            // The old thumbnail was copied before this loop because the loop overwrites it. A
            // frame with the same picture but a different thumbnail keeps its own.
            for (int32_t n = 1; n <= m_Doc.frameCount(); ++n)
                if (n == frame ||
                    (ofPicture && m_Doc.GetFrame(n)->image == t.picture && m_Thumbnails[size_t(n - 1)] == old))
                {
                    m_Thumbnails[static_cast<size_t>(n - 1)] = t.thumbnail;
                    m_Canvas.StripChanged(StripEdit::ThumbnailChanged, n);
                }
        }
        // Moved last, since resolve reads this batch until here. Settled looks its answers up in
        // it.
        m_LastSettled = std::move(done);
    }

    // Stores what the canvas shows: into the background picture in background mode, otherwise into
    // the current frame. It must run before the current frame or the mode changes, because both
    // decide where the picture goes.
    void StudioEditor::CaptureCurrent()
    {
        if (m_Frames.backgroundMode())
        {
            CanvasCapture c = m_Canvas.Capture(true, false);
            if (c.picture)
            {
                if (IsStandIn(c.picture))
                    m_PendingPictures.emplace_back(c.picture, m_Doc.backgroundImage());
                m_Doc.SetBackgroundImage(c.picture);
                // A clear made in background mode went into the background: the frame shown
                // once the mode ends must not take it too.
                m_CanvasChanged = false;
            }
            if (!m_StoreBusy)
                DestroyStrokes();
            return;
        }
        if (!m_Doc.HasFrame(m_Navigator.currentFrame()))
            return;
        // Without strokes or a clear the stored picture is still right, so it is not encoded
        // again; a thumbnail is asked for either way.
        const bool store = m_Canvas.LiveStrokeCount() > 0 || m_CanvasChanged;
        CanvasCapture c = m_Canvas.Capture(store, true);
        if (store && c.picture)
        {
            m_CanvasChanged = false;
            // The picture being replaced is noted before SetImage overwrites it. SettleEncodes
            // puts it back if this encode fails.
            if (IsStandIn(c.picture))
                m_PendingPictures.emplace_back(c.picture, m_Doc.GetFrame(m_Navigator.currentFrame())->image);
            m_Doc.SetImage(m_Navigator.currentFrame(), c.picture);
        }
        // Unless the store failed, the canvas shows the frame's picture now.
        if (c.thumbnail)
            SetThumbnail(m_Navigator.currentFrame(), std::move(c.thumbnail),
                         m_Doc.GetFrame(m_Navigator.currentFrame())->image,
                         store && !c.picture ? ThumbnailOf::Canvas : ThumbnailOf::Picture);
        // While the store saves, the strokes stay so editing goes on after the save.
        if (!m_StoreBusy)
        {
            // The strokes are part of the stored picture now. Once they are removed, the canvas
            // must show that picture, or the drawing would vanish from view.
            DestroyStrokes();
            if (store && c.picture)
                m_Canvas.ShowPicture(c.picture);
        }
    }

    // The move that the other navigation methods end in. It stores live strokes by itself, but not
    // a canvas that was merely cleared: callers that must keep a clear run CaptureCurrent first.
    // An unknown frame is refused before anything changes.
    EditStatus StudioEditor::GoTo(int32_t n)
    {
        if (!m_Doc.HasFrame(n))
            return EditStatus::NoSuchFrame;
        // Comes before SetCurrent, or the strokes would be stored in the frame being entered.
        if (m_Canvas.LiveStrokeCount() > 0)
            CaptureCurrent();
        // Undo snapshots belong to the current frame, so the history is told only of a real
        // change; going to the frame already current leaves it alone.
        if (n != m_Navigator.currentFrame())
            m_History.FrameChanged();
        // ShowFrame sets the current frame too, but not in background mode, so it is set here for
        // both.
        m_Navigator.SetCurrent(n);
        SetLabel(n);
        ShowFrame(n);
        ShowOnionSkins(n);
        Highlight(n);
        return EditStatus::Done;
    }

    // Captures without looking at the stroke count, so a cleared canvas is kept as well. The
    // target is worked out after the capture, from the frame still current.
    EditStatus StudioEditor::Previous()
    {
        if (m_Navigator.busy() || blocked())
            return EditStatus::Blocked;
        FrameNavigator::Step busy(m_Navigator);
        CaptureCurrent();
        DestroyStrokes();
        return GoTo(m_Navigator.PreviousTarget());
    }

    EditStatus StudioEditor::Next()
    {
        if (m_Navigator.busy() || blocked())
            return EditStatus::Blocked;
        FrameNavigator::Step busy(m_Navigator);
        CaptureCurrent();
        DestroyStrokes();
        return GoTo(m_Navigator.NextTarget(m_Doc.frameCount()));
    }

    // The first limit test looks at the position, not the count: at the last allowed frame it
    // refuses at once. From frame 3 of 8 it passes, and the new frame is number 9 at the end, not
    // number 4.
    EditStatus StudioEditor::AppendAndAdvance()
    {
        if (m_Demo || blocked())
            return EditStatus::Blocked;
        if (m_Navigator.currentFrame() + 1 > m_Doc.maxFrames())
        {
            m_Canvas.ShowFrameLimitNotice();
            return EditStatus::FrameLimit;
        }
        return AddFrameRoutine();
    }

    // The text is checked first, so bad text gives BadArgument even during playback. Nothing is
    // captured or moved in either refusal.
    EditStatus StudioEditor::JumpTo(std::string_view text)
    {
        int32_t n = 0;
        if (FrameNavigator::JumpTarget(text, m_Doc.frameCount(), n) != EditStatus::Done)
            return EditStatus::BadArgument;
        if (m_Frames.isPlaying() || blocked())
            return EditStatus::Blocked;
        // A cleared canvas is an edit too: without its capture the jump would bring the old
        // picture back (the steps and the strip capture whatever the canvas holds).
        if (m_CanvasChanged && m_Canvas.LiveStrokeCount() == 0)
            CaptureCurrent();
        return GoTo(n);
    }

    // A single tap goes to another frame, a double tap duplicates the current one, and other
    // combinations do nothing. With frame 2 current, a call for frame 4 with count 1 selects it; a
    // following call with count 2 finds it current and duplicates it.
    EditStatus StudioEditor::SelectFrame(int32_t n, int32_t tapCount)
    {
        if (Refused())
            return EditStatus::Blocked;
        if (!m_Doc.HasFrame(n))
            return EditStatus::NoSuchFrame;
        if (tapCount == 1 && n != m_Navigator.currentFrame())
            return GoToFrame(n);
        if (tapCount == 2 && n == m_Navigator.currentFrame())
            return Duplicate();
        return EditStatus::NothingToDo;
    }

    EditStatus StudioEditor::GoToFrame(int32_t n)
    {
        if (!m_Doc.HasFrame(n))
            return EditStatus::NoSuchFrame;
        CaptureCurrent();
        DestroyStrokes();
        GoTo(n);
        m_History.ClearStrokes();
        return EditStatus::Done;
    }

    EditStatus StudioEditor::CopyCurrent()
    {
        if (Refused())
            return EditStatus::Blocked;
        return CopyFrame(m_Navigator.currentFrame());
    }

    EditStatus StudioEditor::PasteCurrent()
    {
        if (Refused())
            return EditStatus::Blocked;
        return PasteFrame(m_Navigator.currentFrame());
    }

    EditStatus StudioEditor::CopyFrame(int32_t n)
    {
        if (!m_Doc.HasFrame(n))
            return EditStatus::NoSuchFrame;
        m_Copying = true;
        CaptureCurrent();
        m_ClipboardImage = m_Doc.GetFrame(n)->image;
        m_ClipboardFull = true;
        if (n == m_Navigator.currentFrame())
            ShowFrame(n);
        m_Canvas.ShowItemFeedback(n, ItemFeedback::Copied);
        return EditStatus::Done;
    }

    // Replaces the picture of frame n. The live strokes are dropped without being stored, unlike
    // in the steps that change frames. m_Pasting stays set until FeedbackFinished.
    EditStatus StudioEditor::PasteFrame(int32_t n)
    {
        if (!m_Doc.HasFrame(n))
            return EditStatus::NoSuchFrame;
        if (!m_ClipboardImage || !m_ClipboardFull)
            return EditStatus::NothingToDo;
        m_Pasting = true;
        DestroyStrokes();
        // Its thumbnail is made from the bytes.
        m_ClipboardImage = Settled(m_ClipboardImage);
        m_Doc.SetImage(n, m_ClipboardImage);
        if (n == m_Navigator.currentFrame())
            ShowFrame(n);
        m_Thumbnails[static_cast<size_t>(n - 1)] = m_Canvas.Thumbnail(m_ClipboardImage);
        m_Canvas.StripChanged(StripEdit::ThumbnailChanged, n);
        m_Canvas.ShowItemFeedback(n, ItemFeedback::Pasted);
        return EditStatus::Done;
    }

    EditStatus StudioEditor::Duplicate()
    {
        if (Refused())
            return EditStatus::Blocked;
        return DuplicateForDemo();
    }

    // Leaves out the Refused test that Duplicate makes, but still refuses during playback and
    // while another step is unfinished.
    EditStatus StudioEditor::DuplicateForDemo()
    {
        if (m_Frames.isPlaying() || blocked())
            return EditStatus::Blocked;
        if (!m_Doc.CanAdd())
        {
            m_Canvas.ShowFrameLimitNotice();
            return EditStatus::FrameLimit;
        }
        return InsertCopy(m_Navigator.currentFrame(), InsertMode::DuplicateFrame);
    }

    EditStatus StudioEditor::InsertCanvasCopy()
    {
        if (Refused())
            return EditStatus::Blocked;
        if (!m_Doc.CanAdd())
        {
            m_Canvas.ShowFrameLimitNotice();
            return EditStatus::FrameLimit;
        }
        return InsertCopy(m_Navigator.currentFrame(), InsertMode::CanvasCopy);
    }

    // A duplicate takes the stored picture of frame a, a canvas copy encodes the working texture.
    // The copy goes right after its source: from frame 3 it becomes frame 4.
    EditStatus StudioEditor::InsertCopy(int32_t a, InsertMode mode)
    {
        if (!m_Doc.HasFrame(a))
            return EditStatus::NoSuchFrame;
        if (!m_Doc.CanAdd())
        {
            m_Canvas.ShowFrameLimitNotice();
            return EditStatus::FrameLimit;
        }
        // On success this stays set until SlideFinished; the failing exits of InsertAt clear it,
        // since no slide follows them.
        m_Inserting = true;
        CaptureCurrent();
        PngBytes insertImage =
            mode == InsertMode::DuplicateFrame ? m_Doc.GetFrame(a)->image : m_Canvas.EncodeWorkingTexture();
        return InsertAt(a + 1, std::move(insertImage), mode);
    }

    EditStatus StudioEditor::InsertAt(int32_t position, PngBytes picture, InsertMode mode)
    {
        if (!picture)
        {
            m_Inserting = false;
            return EditStatus::BadArgument;
        }
        // A duplicate shares its source's thumbnail; only a canvas copy needs a new one.
        PngBytes thumbnail;
        // The source is frame position - 1, whose thumbnail is at index position - 2: for position
        // 4 that is frame 3 at index 2. Its thumbnail is shared only if it really holds the
        // picture being inserted.
        if (mode == InsertMode::DuplicateFrame && m_Doc.HasFrame(position - 1) &&
            m_Doc.GetFrame(position - 1)->image == picture)
            thumbnail = m_Thumbnails[static_cast<size_t>(position - 2)];
        else
            thumbnail = m_Canvas.Thumbnail(picture);
        // The document comes first, so a refused insert leaves the thumbnails as long as the frame
        // list.
        const EditStatus s = m_Doc.InsertFrame(position, picture);
        if (s != EditStatus::Done)
        {
            m_Inserting = false;
            return s;
        }
        m_Thumbnails.insert(m_Thumbnails.begin() + (position - 1), std::move(thumbnail));
        m_Canvas.StripChanged(StripEdit::Inserted, position);
        ClearHistories();
        // The current frame is still the source, and an insert after it does not change its
        // number, so the capture made in here goes into the right frame.
        GoToFrame(position);
        m_Canvas.ShowToast(mode == InsertMode::DuplicateFrame ? Toast::FrameDuplicated : Toast::CanvasCopied, position);
        return EditStatus::Done;
    }

    EditStatus StudioEditor::AddFrame()
    {
        if (Refused())
            return EditStatus::Blocked;
        return AddFrameRoutine();
    }

    EditStatus StudioEditor::AddFrameForDemo()
    {
        if (m_Frames.isPlaying() || blocked())
            return EditStatus::Blocked;
        return AddFrameRoutine();
    }

    // Adds a blank frame at the end, whichever frame is current, and makes it current. It does not
    // need GoTo, because the canvas has been stored and the histories cleared by then. Any failure
    // to add is reported as the frame limit.
    EditStatus StudioEditor::AddFrameRoutine()
    {
        // After a successful add this stays set until SlideFinished.
        m_Adding = true;
        CaptureCurrent();
        DestroyStrokes();
        if (m_Doc.AddBlankFrame() != EditStatus::Done)
        {
            m_Canvas.ShowFrameLimitNotice();
            m_Adding = false;
            return EditStatus::FrameLimit;
        }
        m_Thumbnails.push_back(BlankThumbnail());
        const int32_t n = m_Doc.frameCount();
        ClearHistories();
        m_Navigator.SetCurrent(n);
        SetLabel(n);
        ShowOnionSkins(n);
        ShowFrame(n);
        m_Canvas.StripChanged(StripEdit::Appended, n);
        Highlight(n);
        m_Canvas.ShowToast(Toast::FrameAdded, n);
        return EditStatus::Done;
    }

    EditStatus StudioEditor::DeleteCurrent()
    {
        if (Refused())
            return EditStatus::Blocked;
        if (m_Doc.frameCount() < 2)
            return EditStatus::LastFrame;
        return DeleteFrame(m_Navigator.currentFrame());
    }

    // Keeps a record for undo, then removes the frame. A project always keeps one frame, so
    // deleting the last one left is refused.
    EditStatus StudioEditor::DeleteFrame(int32_t n)
    {
        if (!m_Doc.HasFrame(n))
            return EditStatus::NoSuchFrame;
        if (m_Doc.frameCount() < 2)
            return EditStatus::LastFrame;
        // What the undo brings back is the frame as the user saw it, strokes and all.
        // Stand-ins in the record get their bytes with the history's (SettleEncodes).
        DeletedFrame gone{n, 0, m_Doc.GetFrame(n)->image, m_Thumbnails[static_cast<size_t>(n - 1)]};
        // A waiting thumbnail is newer than the one in the strip. If several match, the one queued
        // last wins.
        for (const PendingThumbnail& t : m_PendingThumbs)
            if (t.frame == n && t.picture == gone.image)
                gone.thumbnail = t.thumbnail;
        if (n == m_Navigator.currentFrame() && !m_Frames.backgroundMode() &&
            (m_Canvas.LiveStrokeCount() > 0 || m_CanvasChanged))
        {
            // This capture serves the record alone and is not written to the document, as the
            // frame is about to go. Picture and thumbnail are taken as a pair, so that they match;
            // otherwise the stored pair stays.
            CanvasCapture c = m_Canvas.Capture(true, true);
            if (c.picture && c.thumbnail)
            {
                gone.image = std::move(c.picture);
                gone.thumbnail = std::move(c.thumbnail);
            }
        }
        RemoveFrame(n);
        // Read after the removal: it names the frame the delete landed on, from which the undo
        // will ask for the record. FrameDeleted follows RemoveFrame because that clears the
        // histories.
        gone.leftFor = m_Navigator.currentFrame();
        m_History.FrameDeleted(std::move(gone));
        return EditStatus::Done;
    }

    // The caller must have checked that n exists and that another frame remains.
    void StudioEditor::RemoveFrame(int32_t n)
    {
        m_Deleting = true;
        DestroyStrokes();
        m_Doc.DeleteFrame(n);
        m_Thumbnails.erase(m_Thumbnails.begin() + (n - 1));
        m_Canvas.StripChanged(StripEdit::Deleted, n);
        ClearHistories();
        // A clear made on the deleted frame must not be stored into the one that takes its place.
        m_CanvasChanged = false;
        // The frame that moves up is shown, or the new last one. Deleting 2 of 5 shows 2, which
        // was 3; deleting 5 of 5 gives min(5, 4) = 4.
        const int32_t target = std::min(n, m_Doc.frameCount());
        m_Navigator.SetCurrent(std::min(m_Navigator.currentFrame(), m_Doc.frameCount()));
        GoTo(target);
        m_Canvas.ShowToast(Toast::FrameDeleted, n);
    }

    // What UndoSnapshot falls back on when the current frame has no snapshot to return to. Both
    // pictures are settled first, and a record whose picture is gone is given up.
    EditStatus StudioEditor::RestoreDeletedFrame()
    {
        std::optional<DeletedFrame> d = m_History.TakeDeleted(m_Navigator.currentFrame());
        if (!d)
            return EditStatus::NothingToDo;
        d->image = Settled(std::move(d->image));
        d->thumbnail = Settled(std::move(d->thumbnail));
        if (!d->image)
            return EditStatus::NothingToDo;
        // The frame count may have changed since the delete. With 3 frames left, a recorded
        // position 5 becomes 4, which appends.
        const int32_t position = std::clamp(d->position, 1, m_Doc.frameCount() + 1);
        // The canvas of the frame left current goes into it first, as any frame change does.
        CaptureCurrent();
        DestroyStrokes();
        // The capture must be over by now: inserting at or before the current frame shifts its
        // number. Restoring at 2 while 2 is current makes 2 the restored frame, which would have
        // received the strokes.
        if (m_Doc.InsertFrame(position, d->image) != EditStatus::Done)
        {
            m_Canvas.ShowFrameLimitNotice();
            return EditStatus::FrameLimit;
        }
        m_Inserting = true;
        m_Thumbnails.insert(m_Thumbnails.begin() + (position - 1),
                            d->thumbnail ? d->thumbnail : m_Canvas.Thumbnail(d->image));
        m_Canvas.StripChanged(StripEdit::Inserted, position);
        ClearHistories();
        GoTo(position);
        // The record takes the position really used, since DeleteRestoredFrame removes the frame
        // at that position. It is handed over after the histories were cleared and the frame
        // changed.
        d->position = position;
        m_History.FrameRestored(std::move(*d));
        return EditStatus::Done;
    }

    // The redo of a delete: RedoSnapshot comes here when it has no snapshot. It refreshes the
    // record from the frame and hands it to the history again, so the same delete can be undone
    // once more.
    EditStatus StudioEditor::DeleteRestoredFrame()
    {
        std::optional<DeletedFrame> d = m_History.TakeRestored(m_Navigator.currentFrame());
        if (!d || m_Doc.frameCount() < 2 || !m_Doc.HasFrame(d->position))
            return EditStatus::NothingToDo;
        // The frame is as the undo brought it back: no edit since (an edit drops the record).
        d->image = m_Doc.GetFrame(d->position)->image;
        d->thumbnail = m_Thumbnails[static_cast<size_t>(d->position - 1)];
        RemoveFrame(d->position);
        d->leftFor = m_Navigator.currentFrame();
        m_History.FrameDeleted(std::move(*d));
        return EditStatus::Done;
    }

    // To be called when the strip's slide ends. Until then, blockedPast keeps further commands
    // out.
    void StudioEditor::SlideFinished()
    {
        m_Inserting = m_Deleting = m_Adding = false;
    }

    void StudioEditor::RebuildStrip()
    {
        m_Canvas.StripChanged(StripEdit::Rebuilt, m_Navigator.currentFrame());
        SlideFinished();
    }

    // Ends the wait that CopyFrame and PasteFrame start when they ask for feedback on an item.
    void StudioEditor::FeedbackFinished()
    {
        m_Copying = m_Pasting = false;
    }

    // Makes sure that undo has a picture of the frame from before the stroke. If a snapshot of
    // this frame already exists, nothing is added.
    void StudioEditor::StrokeBeginning()
    {
        if (m_Frames.backgroundMode() || m_Demo || !m_Doc.HasFrame(m_Navigator.currentFrame()))
            return;
        for (const Snapshot& s : m_History.undoSnapshots())
            if (s.frame == m_Navigator.currentFrame())
                return;
        // The stored picture is what the canvas shows unless strokes or a clear changed it.
        if (m_Canvas.LiveStrokeCount() == 0 && !m_CanvasChanged)
            PushCurrentFrameSnapshot();
        else
            TakeUndoSnapshot();
    }

    void StudioEditor::BeginStroke(StrokeId stroke)
    {
        m_History.PushStroke(stroke);
    }

    EditStatus StudioEditor::Undo()
    {
        return ButtonStep(true);
    }

    EditStatus StudioEditor::Redo()
    {
        return ButtonStep(false);
    }

    // Single strokes are undone or redone before whole pictures. If the stroke list holds nothing
    // usable, NothingToDo lets the step go on to the snapshots; other results end it. The stroke
    // part does not test blocked().
    EditStatus StudioEditor::ButtonStep(bool undo)
    {
        if (!(undo ? m_History.undoStrokes() : m_History.redoStrokes()).empty())
        {
            const EditStatus s = undo ? UndoStroke() : RedoStroke();
            if (s != EditStatus::NothingToDo)
                return s;
        }
        if (m_Demo || blocked())
            return EditStatus::Blocked;
        return undo ? UndoSnapshot() : RedoSnapshot();
    }

    // Acts only as the first touch begins, so polling again while the finger stays down does not
    // undo again. Going through Run adds its tests for an undo being available and no step being
    // unfinished.
    EditStatus StudioEditor::PollDoubleTap(int32_t touchCount, int32_t firstTapCount, bool firstTouchBegan)
    {
        if (touchCount < 1 || firstTapCount != 2 || !firstTouchBegan)
            return EditStatus::NothingToDo;
        return Run(StudioCommand::UndoSnapshot);
    }

    // The history checks each candidate against the canvas, as a stroke may be gone; id 0 means
    // none was found. The stroke is hidden, not destroyed, so RedoStroke can show it again.
    EditStatus StudioEditor::UndoStroke()
    {
        if (m_Demo)
            return EditStatus::Blocked;
        Flag busy(m_UndoBusy);
        const StrokeId s = m_History.UndoStroke([this](StrokeId id) { return m_Canvas.IsStrokeAlive(id); });
        if (s == 0)
            return EditStatus::NothingToDo;
        m_Canvas.SetStrokeVisible(s, false);
        return EditStatus::Done;
    }

    EditStatus StudioEditor::RedoStroke()
    {
        if (m_Demo)
            return EditStatus::Blocked;
        Flag busy(m_RedoBusy);
        const StrokeId s = m_History.RedoStroke([this](StrokeId id) { return m_Canvas.IsStrokeAlive(id); });
        if (s == 0)
            return EditStatus::NothingToDo;
        m_Canvas.SetStrokeVisible(s, true);
        return EditStatus::Done;
    }

    // Does nothing while an undo runs, so the undo cannot record its own work as a new step.
    EditStatus StudioEditor::TakeUndoSnapshot(StrokeId after)
    {
        if (m_UndoBusy || !m_Doc.HasFrame(m_Navigator.currentFrame()) || m_Frames.backgroundMode() || m_Demo)
            return EditStatus::NothingToDo;
        Flag refreshing(m_Refreshing);
        CanvasCapture c = m_Canvas.Capture(true, false);
        return PushUndoSnapshot(std::move(c.picture), after);
    }

    EditStatus StudioEditor::PushUndoSnapshot(PngBytes image, StrokeId after)
    {
        // A stand-in waits in the history for its bytes (SettleEncodes): the stroke's end does
        // not wait for the encode.
        if (m_UndoBusy || !image)
            return EditStatus::NothingToDo;
        m_History.PushSnapshot(m_Navigator.currentFrame(), std::move(image), m_RedoBusy, after);
        return EditStatus::Done;
    }

    // Uses the stored picture instead of a capture, which is right only while the canvas shows
    // just that picture. Unlike PushUndoSnapshot it waits for a running encode.
    EditStatus StudioEditor::PushCurrentFrameSnapshot()
    {
        if (!m_Doc.HasFrame(m_Navigator.currentFrame()) || m_Frames.backgroundMode())
            return EditStatus::NothingToDo;
        PngBytes picture = Settled(m_Doc.GetFrame(m_Navigator.currentFrame())->image);
        if (!picture)
            return EditStatus::NothingToDo;
        m_History.PushSnapshot(m_Navigator.currentFrame(), std::move(picture));
        return EditStatus::Done;
    }

    // Takes the thumbnail from the canvas, so n has to be the frame on show; the calls here pass
    // the current frame. The stored picture is left as it is, which is why the thumbnail is marked
    // as one of the canvas.
    EditStatus StudioEditor::RefreshThumbnail(int32_t n)
    {
        if (!m_Doc.HasFrame(n))
            return EditStatus::NoSuchFrame;
        Flag refreshing(m_Refreshing);
        CanvasCapture c = m_Canvas.Capture(false, true);
        if (!c.thumbnail)
            return EditStatus::NothingToDo;
        SetThumbnail(n, std::move(c.thumbnail), m_Doc.GetFrame(n)->image, ThumbnailOf::Canvas);
        return EditStatus::Done;
    }

    // Goes back one picture in the current frame or, if there is none, brings back a deleted
    // frame. m_UndoBusy is set throughout and stops new undo snapshots from being pushed.
    EditStatus StudioEditor::UndoSnapshot()
    {
        if (m_Demo)
            return EditStatus::Blocked;
        Flag busy(m_UndoBusy);
        PngBytes image = m_History.UndoSnapshot(m_Navigator.currentFrame());
        if (!image)
            return RestoreDeletedFrame();
        image = Settled(std::move(image));
        if (!image)
            return EditStatus::NothingToDo;
        // Strokes go first, as they belong to the picture being replaced. The frame is shown
        // before its thumbnail is refreshed, because that is captured from the canvas.
        DestroyStrokes();
        m_Doc.SetFrame(m_Navigator.currentFrame(), FrameEntry{m_Navigator.currentFrame(), std::move(image)});
        ShowFrame(m_Navigator.currentFrame());
        RefreshThumbnail(m_Navigator.currentFrame());
        return EditStatus::Done;
    }

    // The counterpart of UndoSnapshot: with no picture to redo, it removes again the frame that an
    // undo restored.
    EditStatus StudioEditor::RedoSnapshot()
    {
        if (m_Demo)
            return EditStatus::Blocked;
        Flag busy(m_RedoBusy);
        PngBytes image = m_History.RedoSnapshot(m_Navigator.currentFrame());
        if (!image)
            return DeleteRestoredFrame();
        image = Settled(std::move(image));
        if (!image)
            return EditStatus::NothingToDo;
        DestroyStrokes();
        m_Doc.SetFrame(m_Navigator.currentFrame(), FrameEntry{m_Navigator.currentFrame(), std::move(image)});
        ShowFrame(m_Navigator.currentFrame());
        RefreshThumbnail(m_Navigator.currentFrame());
        return EditStatus::Done;
    }

    // Changes the canvas but not the document. m_CanvasChanged makes the next CaptureCurrent store
    // the cleared canvas, even with no stroke on it.
    EditStatus StudioEditor::DiscardStrokes()
    {
        if (blocked())
        {
            m_CanvasChanged = true;
            return EditStatus::Done;
        }
        if (m_Canvas.LiveStrokeCount() > 0)
            DestroyStrokes();
        m_Canvas.ShowPicture(nullptr);
        if (!m_Frames.backgroundMode() && !m_Demo)
            RefreshThumbnail(m_Navigator.currentFrame());
        m_CanvasChanged = true;
        return EditStatus::Done;
    }

    EditStatus StudioEditor::EraseFrame()
    {
        if (m_Demo || blocked())
            return EditStatus::Blocked;
        if (m_Frames.backgroundMode() || !m_Doc.HasFrame(m_Navigator.currentFrame()))
            return EditStatus::NothingToDo;
        // Encoded before anything is changed, so a failure leaves the frame and its strokes as
        // they were. Unlike DiscardStrokes, this writes the document at once.
        PngBytes working = m_Canvas.EncodeWorkingTexture();
        if (!working)
            return EditStatus::NothingToDo;
        m_Doc.FlagFrameCleared(m_Navigator.currentFrame());
        m_Doc.SetImage(m_Navigator.currentFrame(), std::move(working));
        DestroyStrokes();
        m_Canvas.ShowPicture(nullptr);
        RefreshThumbnail(m_Navigator.currentFrame());
        return EditStatus::Done;
    }

    EditStatus StudioEditor::Play()
    {
        if (m_Demo || m_Frames.isPlaying() || m_Frames.backgroundMode() || blocked())
            return EditStatus::Blocked;
        if (m_Doc.frameCount() < 2)
            return EditStatus::NothingToDo;
        CaptureCurrent();
        // Playback decodes the frames ahead from their bytes.
        SettleEncodes(true);
        m_History.ClearStrokes();
        m_Frames.SetPlaying(true);
        // If Stop comes before the first playback frame, it returns to the frame that was being
        // edited.
        m_ShownFrame = m_Navigator.currentFrame();
        return EditStatus::Done;
    }

    // Moves only m_ShownFrame; the current frame, label and highlight stay behind until Stop.
    EditStatus StudioEditor::ShowPlaybackFrame(int32_t n)
    {
        if (!m_Frames.isPlaying())
            return EditStatus::NothingToDo;
        const FrameEntry* e = m_Doc.GetFrame(n);
        if (!e)
            return EditStatus::NoSuchFrame;
        m_ShownFrame = n;
        m_Canvas.SetOnionsVisible(false);
        m_Canvas.ShowPicture(e->image);
        return EditStatus::Done;
    }

    EditStatus StudioEditor::Stop()
    {
        if (!m_Frames.isPlaying())
            return EditStatus::NothingToDo;
        m_Frames.SetPlaying(false);
        // Editing goes on at the frame last shown: started at 2 and stopped while 5 is on show,
        // frame 5 becomes current. If that frame does not exist, frame 1 is used.
        GoTo(m_Doc.HasFrame(m_ShownFrame) ? m_ShownFrame : 1);
        m_Canvas.SetOnionsVisible(true);
        return EditStatus::Done;
    }

    EditStatus StudioEditor::ToggleBackgroundMode()
    {
        if (m_Demo || m_Frames.isPlaying() || blocked())
            return EditStatus::Blocked;
        // Must come before the mode is switched, because CaptureCurrent chooses between background
        // and frame by it. Switched first, a frame's strokes would land in the background, or the
        // reverse.
        CaptureCurrent();
        DestroyStrokes();
        ClearHistories();
        m_Frames.SetBackgroundMode(!m_Frames.backgroundMode());
        if (m_Frames.backgroundMode())
        {
            SetLabel(m_Navigator.currentFrame());
            m_Canvas.SetOnionsVisible(false);
            m_Canvas.ShowPicture(m_Doc.backgroundImage());
        }
        else
        {
            m_Canvas.SetOnionsVisible(true);
            GoTo(m_Navigator.currentFrame());
        }
        return EditStatus::Done;
    }

    // Adds the conditions that belong to a shortcut to those of the edit methods, such as staying
    // put at the first or last frame and ignoring edits during playback.
    EditStatus StudioEditor::Run(StudioCommand command)
    {
        const int32_t count = m_Doc.frameCount();
        switch (command)
        {
        case StudioCommand::PreviousFrame:
            if (m_Demo || m_Navigator.currentFrame() == 1 || m_Frames.isPlaying())
                return EditStatus::NothingToDo;
            return Previous();
        case StudioCommand::NextFrame:
            if (m_Demo || m_Navigator.currentFrame() == count || m_Frames.isPlaying())
                return EditStatus::NothingToDo;
            return Next();
        case StudioCommand::TogglePlay:
            if (m_Demo || count < 2)
                return EditStatus::NothingToDo;
            return m_Frames.isPlaying() ? Stop() : Play();
        case StudioCommand::EraseFrame:
            return EraseFrame();
        // Steps through snapshots and deleted frames, whereas Undo tries single strokes first.
        case StudioCommand::UndoSnapshot:
            if (!undoInteractable() || blocked())
                return EditStatus::NothingToDo;
            return UndoSnapshot();
        case StudioCommand::RedoSnapshot:
            if (!redoInteractable() || blocked())
                return EditStatus::NothingToDo;
            return RedoSnapshot();
        case StudioCommand::CopyFrame:
            if (blocked() || m_Frames.isPlaying())
                return EditStatus::Blocked;
            return CopyFrame(m_Navigator.currentFrame());
        case StudioCommand::PasteFrame:
            if (blocked() || m_Frames.isPlaying())
                return EditStatus::Blocked;
            return PasteFrame(m_Navigator.currentFrame());
        case StudioCommand::AddFrame:
            return m_Frames.isPlaying() ? EditStatus::Blocked : AddFrame();
        case StudioCommand::Duplicate:
            return m_Frames.isPlaying() ? EditStatus::Blocked : Duplicate();
        case StudioCommand::InsertCanvasCopy:
            return m_Frames.isPlaying() ? EditStatus::Blocked : InsertCanvasCopy();
        case StudioCommand::DeleteCurrent:
            return m_Frames.isPlaying() ? EditStatus::Blocked : DeleteCurrent();
        case StudioCommand::FirstFrame:
            if (Refused() || m_Frames.isPlaying())
                return EditStatus::Blocked;
            return m_Navigator.currentFrame() == 1 ? EditStatus::NothingToDo : GoToFrame(1);
        case StudioCommand::LastFrame:
            if (Refused() || m_Frames.isPlaying())
                return EditStatus::Blocked;
            return m_Navigator.currentFrame() == count ? EditStatus::NothingToDo : GoToFrame(count);
        // Nothing is done for these here; a caller that gets them from MatchShortcuts has to act
        // on them itself.
        case StudioCommand::QuickSave:
        case StudioCommand::RequestClearAll:
        case StudioCommand::LargerBrush:
        case StudioCommand::SmallerBrush:
            return EditStatus::NothingToDo;
        }
        return EditStatus::NothingToDo;
    }

    // Returns one text for each rule that is broken, and an empty list if all hold. The loops stop
    // at their first find, so a rule is reported once however many frames break it.
    std::vector<std::string_view> CheckStudioInvariants(const StudioEditor& editor)
    {
        std::vector<std::string_view> breaches;
        const StudioDocument& doc = editor.document();
        const int32_t count = doc.frameCount();
        if (count < 1)
            breaches.push_back("the project holds no frame");
        if (count > doc.maxFrames())
            breaches.push_back("more frames than the limit");
        for (int32_t n = 1; n <= count; ++n)
            if (!doc.GetFrame(n) || !doc.GetFrame(n)->image)
            {
                breaches.push_back("a frame without a picture");
                break;
            }
        if (!doc.HasFrame(editor.currentFrame()))
            breaches.push_back("the current frame is not a frame");
        if (static_cast<int64_t>(editor.thumbnails().size()) != count)
            breaches.push_back("the strip's thumbnails do not match the frames");
        for (const PngBytes& t : editor.thumbnails())
            if (!t)
            {
                breaches.push_back("a strip item without a thumbnail");
                break;
            }
        // Left out during playback, when the frame shown runs ahead of the current one.
        if (!editor.isPlaying() && editor.highlightedFrame() != editor.currentFrame())
            breaches.push_back("the highlighted item is not the current frame");
        if (editor.labelShown() != (editor.backgroundMode() ? 0 : editor.currentFrame()))
            breaches.push_back("the label does not show the current frame");
        // Undo and redo apply a snapshot to the current frame, so one from another frame would
        // overwrite the wrong picture.
        for (const Snapshot& s : editor.history().undoSnapshots())
            if (s.frame != editor.currentFrame())
            {
                breaches.push_back("an undo snapshot of another frame");
                break;
            }
        for (const Snapshot& s : editor.history().redoSnapshots())
            if (s.frame != editor.currentFrame())
            {
                breaches.push_back("a redo snapshot of another frame");
                break;
            }
        if (!editor.stepFlagsClear())
            breaches.push_back("a finished step left its busy flag set");
        return breaches;
    }
} // namespace studio
