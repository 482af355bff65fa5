/*
 * Runs the kit's system object: its settings, its graph of units, groups and voices, its sounds,
 * and the threads that feed and mix them. Settings that shape the mix are taken before init, which
 * opens the output and builds the graph; close joins the threads before it frees anything. A
 * device output is mixed on its own thread, a paced one inside update. A voice ends in two steps:
 * EndVoice takes it out of the graph and queues it, then update delivers the callback and gives
 * the slot back. Most state is guarded by the system's recursive lock, stream lists by streamLock,
 * and each stream's ring by its own lock.
 */
#include "platform/audiokit/KitState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace ak
{
    namespace
    {
        constexpr unsigned int kVersion = 0x00010000;
        uint32_t g_DebugLevel = 0;

        // Removes the elements equal to the value and keeps the order of the rest; a value that is
        // not there changes nothing. The reference must not point into the vector itself, because
        // remove shifts elements while it is still comparing.
        template <class T> void EraseValue(std::vector<T>& v, const T& value)
        {
            v.erase(std::remove(v.begin(), v.end(), value), v.end());
        }

        // A null pointer counts as finite: the listener setter takes null as "leave this vector
        // alone", so it has to pass the check.
        bool IsFinite(const Vector* v)
        {
            return v == nullptr || (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
        }
    } // namespace

    namespace
    {
        // Maps handle addresses to the system that made them, for calls that get nothing but a
        // handle. It is shared by the systems of the process, so it has a lock of its own. That
        // lock is taken while a system's lock is held and let go before LiveOwner returns, so
        // nobody waits for a system's lock while holding it.
        struct KitLiveTable
        {
            std::mutex lock;
            std::unordered_map<const void*, SystemState*> owners;
            // Each system's block of objects, if it has one.
            std::vector<std::pair<LiveObjects::Block, SystemState*>> blocks;
        };
        KitLiveTable& KitLiveTableInstance()
        {
            static KitLiveTable* table = new KitLiveTable(); // lives past every system
            return *table;
        }
    } // namespace

    // The instance's own set is changed outside the table's lock, so calls on one instance must
    // already be serialized, which the system's lock does. An address the table already knows gets
    // the new owner: memory that one system freed may come back as another system's object.
    void LiveObjects::insert(const void* object)
    {
        m_Mine.insert(object);
        KitLiveTable& table = KitLiveTableInstance();
        std::lock_guard<std::mutex> guard(table.lock);
        table.owners[object] = m_Owner;
    }

    // An address this instance never inserted, or has already erased, is ignored.
    void LiveObjects::erase(const void* object)
    {
        if (m_Mine.erase(object) == 0)
            return;
        KitLiveTable& table = KitLiveTableInstance();
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.owners.find(object);
        // The table entry goes only while it still names this owner. If the address has been
        // reused and registered by another system meanwhile, that system's entry has to stay.
        if (found != table.owners.end() && found->second == m_Owner)
            table.owners.erase(found);
    }

    // Registers a whole array of equally spaced objects as one range, so a system with 4095 voices
    // costs one entry instead of 4095. An instance has at most one block: a second call drops the
    // first, and a zero count or stride leaves it with none.
    void LiveObjects::insertBlock(const void* first, size_t count, size_t stride)
    {
        eraseBlock();
        if (count == 0 || stride == 0)
            return;
        m_Block = Block{static_cast<const char*>(first), count, stride};
        KitLiveTable& table = KitLiveTableInstance();
        std::lock_guard<std::mutex> guard(table.lock);
        table.blocks.emplace_back(m_Block, m_Owner);
    }

    // A count of zero marks "no block", which makes a repeated call harmless. The entry is matched
    // by owner and first address, so blocks of other systems are kept.
    void LiveObjects::eraseBlock()
    {
        if (m_Block.count == 0)
            return;
        {
            KitLiveTable& table = KitLiveTableInstance();
            std::lock_guard<std::mutex> guard(table.lock);
            auto& blocks = table.blocks;
            blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                        [&](const auto& entry)
                                        { return entry.second == m_Owner && entry.first.first == m_Block.first; }),
                         blocks.end());
        }
        m_Block = Block{};
    }

    // Forgets everything this instance registered under a single hold of the table's lock.
    void LiveObjects::clear()
    {
        eraseBlock();
        if (m_Mine.empty())
            return;
        KitLiveTable& table = KitLiveTableInstance();
        std::lock_guard<std::mutex> guard(table.lock);
        for (const void* object : m_Mine)
        {
            auto found = table.owners.find(object);
            // close calls this after the objects are freed, so another system may already have
            // registered a new object at one of these addresses. The owner check leaves that entry
            // alone.
            if (found != table.owners.end() && found->second == m_Owner)
                table.owners.erase(found);
        }
        m_Mine.clear();
    }

    // Looks up single objects first, then walks the blocks, of which each system has at most one.
    // The object itself is never read, so a stale pointer can be asked about. The answer is true
    // only at the moment of the lookup, so OutputInstance::release asks again under the system's
    // lock.
    SystemState* LiveOwner(const void* object)
    {
        if (object == nullptr)
            return nullptr;
        KitLiveTable& table = KitLiveTableInstance();
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.owners.find(object);
        if (found != table.owners.end())
            return found->second;
        for (const auto& [block, owner] : table.blocks)
            if (block.Holds(object))
                return owner;
        return nullptr;
    }

    // An unchecked downcast: it relies on the object having been made as a SystemState, as
    // System_Create does.
    SystemState* StateOf(System* system)
    {
        return static_cast<SystemState*>(system);
    }

    // The new system is not initialized: settings can be made until init is called. The caller
    // owns it and gives it back through System::release, which deletes it.
    Result System_Create(System** system)
    {
        if (system == nullptr)
            return kErrInvalidParam;
        *system = new SystemState();
        return kOK;
    }

    // Accepts the memory pool and callbacks for the caller's sake and ignores them.
    Result Memory_Initialize(void*, int, MemoryAllocCallback, MemoryReallocCallback, MemoryFreeCallback, uint32_t)
    {
        return kOK;
    }

    // The level belongs to the process, not to a system, and is kept just to be read back by
    // Debug_GetLevel.
    Result Debug_SetLevel(uint32_t level)
    {
        g_DebugLevel = level;
        return kOK;
    }

    Result Debug_GetLevel(uint32_t* level)
    {
        if (level == nullptr)
            return kErrInvalidParam;
        *level = g_DebugLevel;
        return kOK;
    }

    // --- Graph helpers ---

    UnitState* SystemState::NewUnit(UnitKind kind, const char* unitName)
    {
        // The units list owns the unit. The raw pointer stays valid while the list grows or is
        // reordered, because the list moves the unique_ptrs and not the units. The unit starts
        // without connections, and a name longer than the buffer is cut and still terminated.
        auto unit = std::make_unique<UnitState>();
        unit->system = this;
        unit->kind = kind;
        std::snprintf(unit->name, sizeof(unit->name), "%s", unitName != nullptr ? unitName : "");
        unit->state.instance = unit.get();
        UnitState* made = unit.get();
        // The cast matters: the table compares raw addresses, and the address of a base class can
        // differ from that of the whole object. What is registered must be the DSP pointer the
        // caller will hand back.
        liveObjects.insert(static_cast<const DSP*>(made));
        units.push_back(std::move(unit));
        return made;
    }

    // Cuts the unit's connections before destroying it, so no neighbour keeps a pointer to it.
    // Each Disconnect shortens the list being looped over, which is why the loops take the last
    // element until none is left. The pointer is dead on return.
    void SystemState::FreeUnit(UnitState* unit)
    {
        while (!unit->inputs.empty())
            Disconnect(unit->inputs.back());
        while (!unit->outputs.empty())
            Disconnect(unit->outputs.back());
        liveObjects.erase(static_cast<const DSP*>(unit));
        for (size_t i = 0; i < units.size(); ++i)
            if (units[i].get() == unit)
            {
                // The last unit takes the freed place, so removal shifts nothing but does not keep
                // the order. If the unit is itself the last one, the self-move of a unique_ptr
                // leaves it in place and pop_back destroys it.
                units[i] = std::move(units.back());
                units.pop_back();
                break;
            }
    }

    // Sound flows from `input` to `output`: the connection is listed in the outputs of the first
    // and the inputs of the second. The connections list owns it. A second call for the same pair
    // makes a second connection.
    ConnectionState* SystemState::Connect(UnitState* input, UnitState* output)
    {
        auto connection = std::make_unique<ConnectionState>();
        connection->input = input;
        connection->output = output;
        ConnectionState* made = connection.get();
        input->outputs.push_back(made);
        output->inputs.push_back(made);
        liveObjects.insert(static_cast<const DSPConnection*>(made));
        connections.push_back(std::move(connection));
        return made;
    }

    // Undoes Connect in both units and frees the connection. It changes the units' lists, so a
    // caller must not be iterating over one of them: loop over a copy, as DetachGroup does, or
    // keep taking the last element.
    void SystemState::Disconnect(ConnectionState* connection)
    {
        EraseValue(connection->input->outputs, connection);
        EraseValue(connection->output->inputs, connection);
        liveObjects.erase(static_cast<const DSPConnection*>(connection));
        for (size_t i = 0; i < connections.size(); ++i)
            if (connections[i].get() == connection)
            {
                connections[i] = std::move(connections.back());
                connections.pop_back();
                break;
            }
    }

    // Puts a unit at the output end of a chain. With A feeding a mixer and A as head, the result
    // is A to unit to mixer, with unit as the new head. The head is taken by reference, so the
    // voice's or group's own field moves along.
    void SystemState::InsertAfterHead(UnitState*& head, UnitState* unit)
    {
        // The old connections are re-pointed rather than remade, so pointers to them stay valid
        // and the receiving units' input lists need no change. They are taken off the head before
        // Connect, so the new link from head to unit is not moved with them.
        std::vector<ConnectionState*> moved = head->outputs;
        head->outputs.clear();
        for (ConnectionState* c : moved)
        {
            c->input = unit;
            unit->outputs.push_back(c);
        }
        Connect(head, unit);
        head = unit;
    }

    // A group has two ends: voices and child groups enter at `mixer`, and its sound leaves at
    // `head`. They are the same unit until something is inserted behind the mixer. The group is
    // not connected yet; createChannelGroup attaches it to the master, and init connects the
    // master to the root.
    GroupState* SystemState::NewGroup(const char* groupName)
    {
        auto group = std::make_unique<GroupState>();
        group->system = this;
        group->name = groupName != nullptr ? groupName : "";
        group->mixer = NewUnit(UnitKind::Mixer, "ChannelGroup");
        group->mixer->type = DSPType::Mixer;
        group->mixer->internal = true;
        group->mixer->group = group.get();
        group->head = group->mixer;
        GroupState* made = group.get();
        liveObjects.insert(static_cast<const ChannelGroup*>(made));
        groups.push_back(std::move(group));
        return made;
    }

    // The group must have no parent at this point: the old one would still list it as a child and
    // still receive its sound. DetachGroup comes first when a group moves.
    void SystemState::AttachGroup(GroupState* group, GroupState* parent)
    {
        Connect(group->head, parent->mixer);
        parent->children.push_back(group);
        group->parent = parent;
    }

    void SystemState::DetachGroup(GroupState* group)
    {
        GroupState* parent = group->parent;
        if (parent == nullptr)
            return;
        // A copy, since Disconnect edits the head's own list. Just the links into the parent's
        // mixer are cut, so other connections made from the head survive. A group without a
        // parent, such as the master, has already returned.
        std::vector<ConnectionState*> outs = group->head->outputs;
        for (ConnectionState* c : outs)
            if (c->output == parent->mixer)
                Disconnect(c);
        EraseValue(parent->children, group);
        group->parent = nullptr;
    }

    // The voice's counterpart of AttachGroup: the voice must not be in a group yet. The link
    // starts at the voice's head, so units already inserted behind its own unit are heard.
    void SystemState::AttachVoice(ChannelState* voice, GroupState* group)
    {
        Connect(voice->head, group->mixer);
        group->channels.push_back(voice);
        voice->group = group;
    }

    void SystemState::DetachVoice(ChannelState* voice)
    {
        GroupState* group = voice->group;
        if (group == nullptr)
            return;
        // Looped over as a copy for the same reason as in DetachGroup, and again just the links
        // into this group's mixer go.
        std::vector<ConnectionState*> outs = voice->head->outputs;
        for (ConnectionState* c : outs)
            if (c->output == group->mixer)
                Disconnect(c);
        EraseValue(group->channels, voice);
        voice->group = nullptr;
    }

    // Destroys the built voices, last one first, and frees their memory, so pointers into the old
    // block are dead afterwards. Callers take the block out of the live table first or clear the
    // voice lists that point into it. A capacity of zero leaves the slots empty.
    void VoiceSlots::Reset(size_t capacity)
    {
        for (size_t i = m_Built; i > 0; --i)
            Slot(i - 1)->~ChannelState();
        m_Built = 0;
        m_Storage.reset();
        m_Capacity = 0;
        if (capacity == 0)
            return;
        // The storage is an array of unsigned char, which new aligns for ordinary types only. A
        // more strictly aligned ChannelState has to fail here at compile time, not be built at a
        // wrong address.
        static_assert(alignof(ChannelState) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        // Left unwritten: a page of it is only touched when a voice in it is built.
        m_Storage.reset(new unsigned char[capacity * sizeof(ChannelState)]);
        m_Capacity = capacity;
    }

    // Gives the address of a slot without checking the index or whether a voice has been built
    // there; BuildNext needs the address before the voice exists.
    ChannelState* VoiceSlots::Slot(size_t index) const
    {
        return m_Storage ? reinterpret_cast<ChannelState*>(m_Storage.get() + index * sizeof(ChannelState)) : nullptr;
    }

    // The built voices are the slots from 0 up to m_Built, without gaps. Slots are never un-built
    // one by one, so once the block is full this answers null until Reset, and voices come from
    // the free list instead.
    ChannelState* VoiceSlots::BuildNext()
    {
        if (m_Built == m_Capacity)
            return nullptr;
        ChannelState* voice = new (Slot(m_Built)) ChannelState();
        ++m_Built;
        return voice;
    }

    // Turns a caller's handle into a voice without reading through it. The address must be the
    // exact start of a built slot: if a voice took 400 bytes, offset 800 would be slot 2 and
    // offset 804 would be refused. The test against the start comes first, because a lower address
    // would wrap to a huge offset.
    ChannelState* VoiceSlots::BuiltVoice(const Channel* channel) const
    {
        const unsigned char* at = reinterpret_cast<const unsigned char*>(static_cast<const ChannelState*>(channel));
        if (channel == nullptr || !m_Storage || at < m_Storage.get())
            return nullptr;
        const size_t offset = size_t(at - m_Storage.get());
        if (offset % sizeof(ChannelState) != 0 || offset / sizeof(ChannelState) >= m_Built)
            return nullptr;
        return Slot(offset / sizeof(ChannelState));
    }

    // Gives a voice in its default state with a fresh unit, or null when each slot is in use or
    // waiting for its end callback. The callers turn null into kErrChannelAlloc. The voice is not
    // in a group yet.
    ChannelState* SystemState::AllocateVoice()
    {
        ChannelState* voice = channelBlock.BuildNext();
        if (voice != nullptr)
        {
            // Every slot never used comes before any voice given back, as in one queue of all
            // the slots that freed voices join at the end.
            voice->system = this;
            // Voices enter the pool in the order they are built and stay until close, so the pool
            // index equals the slot index. LiveVoice relies on this to check a handle.
            voice->slot = channelPool.size();
            channelPool.push_back(voice);
        }
        else
        {
            if (freeChannels.empty())
                return nullptr;
            // The voice freed longest ago is reused first, so a slot rests as long as possible
            // before it plays again.
            voice = freeChannels.front();
            freeChannels.pop_front();
            // Destroying and rebuilding in place resets each field to its default but keeps the
            // address, so the pool's pointer still fits. The slot number would be lost with the
            // old object and is carried over.
            const size_t slot = voice->slot;
            voice->~ChannelState();
            new (voice) ChannelState();
            voice->system = this;
            voice->slot = slot;
        }
        voice->inUse = true;
        ++voicesInUse;
        // The output rate is the starting value; playSound replaces it with the sound's own rate,
        // playDSP leaves it.
        voice->frequency = float(sampleRate);
        voice->unit = NewUnit(UnitKind::Voice, "Channel");
        voice->unit->internal = true;
        voice->unit->voice = voice;
        // Without inserted units the voice's own unit is also the end of its chain.
        voice->head = voice->unit;
        return voice;
    }

    // The first half of ending a voice: it leaves the graph now, but its slot stays in use until
    // DeliverEnd. A voice that is unused or already ended returns at once, so it is never queued
    // twice. The system's lock must be held, since the mixer walks the same graph.
    void SystemState::EndVoice(ChannelState* voice)
    {
        if (!voice->inUse || voice->ended)
            return;
        voice->ended = true;
        voice->finishAfterPass = false;
        if (voice->sound != nullptr && voice->sound->stream != nullptr)
        {
            std::lock_guard<std::mutex> guard(voice->sound->stream->lock);
            voice->sound->stream->playing = false;
        }
        DetachVoice(voice);
        // Units added to the voice and a played unit stay alive (their owner releases them),
        // out of the graph.
        for (UnitState* unit = voice->head; unit != nullptr && unit != voice->unit;)
        {
            UnitState* next = unit->inputs.empty() ? nullptr : unit->inputs[0]->input;
            while (!unit->inputs.empty())
                Disconnect(unit->inputs.back());
            while (!unit->outputs.empty())
                Disconnect(unit->outputs.back());
            unit = next;
        }
        // A unit played through playDSP loses its outputs but keeps its own inputs, so whatever
        // the caller built in front of it stays together.
        if (voice->sourceUnit != nullptr)
            while (!voice->sourceUnit->outputs.empty())
                Disconnect(voice->sourceUnit->outputs.back());
        // The voice's own unit belongs to the voice and is destroyed. Both pointers are cleared
        // with it, because the voice object lives on in its slot.
        FreeUnit(voice->unit);
        voice->unit = nullptr;
        voice->head = nullptr;
        voice->encodedCursor = EncodedCursor();
        endedChannels.push_back(voice);
    }

    // The second half of ending a voice: tells the caller, then returns the slot. update has
    // already emptied the queue into its own list, so the erase matters just for a call from
    // elsewhere.
    void SystemState::DeliverEnd(ChannelState* voice)
    {
        EraseValue(endedChannels, voice);
        if (!voice->inUse)
            return;
        // Taken out of the voice before the call, so the end is reported at most once even if the
        // callback calls back into the kit.
        ChannelCallback callback = voice->callback;
        voice->callback = nullptr;
        if (callback != nullptr)
            callback(voice, ChannelCallbackType::End, nullptr, nullptr);
        // The slot is given back after the callback. During it the handle still passes LiveVoice,
        // and the sound and user data can still be read.
        voice->inUse = false;
        --voicesInUse;
        voice->sound = nullptr;
        voice->userData = nullptr;
        freeChannels.push_back(voice);
    }

    // Checks a caller's handle and answers the voice, or null. The live table covers the whole
    // block, including slots not built yet, so the built range, owner, pool entry and use are
    // checked as well. A voice that has ended but whose callback is still due passes.
    ChannelState* SystemState::LiveVoice(const Channel* channel) const
    {
        if (channel == nullptr || !Owns(channel))
            return nullptr;
        const ChannelState* voice = channelBlock.BuiltVoice(channel);
        if (voice == nullptr || voice->system != this || voice->slot >= channelPool.size() ||
            channelPool[voice->slot] != voice || !voice->inUse)
            return nullptr;
        // The const comes from this method's own signature; the voices themselves are not const.
        return const_cast<ChannelState*>(voice);
    }

    // Takes ownership and makes the handle known. As with units, the returned pointer stays valid
    // until FreeSound or close.
    SoundState* SystemState::AdoptSound(std::unique_ptr<SoundState> sound)
    {
        SoundState* made = sound.get();
        liveObjects.insert(static_cast<const Sound*>(made));
        sounds.push_back(std::move(sound));
        return made;
    }

    void SystemState::FreeSound(SoundState* sound)
    {
        // A sound being recorded into ends its recording: nothing writes into freed samples.
        recordings.erase(std::remove_if(recordings.begin(), recordings.end(),
                                        [&](const RecordingState& r) { return r.sound == sound; }),
                         recordings.end());
        // Sub-sounds go first, each with its own voices and stream. Freeing one removes it from
        // the system's list, not from this one, so the loop can run over it; the dead pointers are
        // cleared afterwards.
        for (SoundState* sub : sound->subSounds)
            FreeSound(sub);
        sound->subSounds.clear();
        // Playing voices end now, and their callbacks follow at the next update. Their pointer to
        // the sound is cleared here because the sound will be gone by then.
        for (ChannelState* voice : channelPool)
            if (voice->inUse && !voice->ended && voice->sound == sound)
            {
                EndVoice(voice);
                voice->sound = nullptr;
            }
        // Voices that had ended earlier may still wait for their callback, so they must forget the
        // sound too.
        for (ChannelState* voice : endedChannels)
            if (voice->sound == sound)
                voice->sound = nullptr;
        // The stream thread may hold its own reference from the round in progress, so the stream's
        // state can outlive the sound. It is unlisted first, so later rounds skip it, and then
        // marked released with its owner cleared.
        if (sound->stream != nullptr)
        {
            UnregisterStream(sound->stream);
            std::lock_guard<std::mutex> guard(sound->stream->lock);
            sound->stream->released = true;
            sound->stream->owner = nullptr;
        }
        liveObjects.erase(static_cast<const Sound*>(sound));
        for (size_t i = 0; i < sounds.size(); ++i)
            if (sounds[i].get() == sound)
            {
                sounds[i] = std::move(sounds.back());
                sounds.pop_back();
                break;
            }
    }

    // Starts the thread on first need and answers true at once when it runs. The system's lock
    // must be held, since it guards streamThread; streamLock covers just the quit flag. Before
    // init and once close has begun the answer is false.
    bool SystemState::StartStreamThread()
    {
        if (streamThread != nullptr)
            return true;
        {
            std::lock_guard<std::mutex> guard(streamLock);
            if (!initialized || streamQuit)
                return false;
        }
        streamThread = StartKitThread("FMOD stream thread", &StreamThreadMain, this, 0);
        return streamThread != nullptr;
    }

    void SystemState::RegisterStream(const std::shared_ptr<StreamState>& stream)
    {
        {
            std::lock_guard<std::mutex> guard(streamLock);
            streams.push_back(stream);
        }
        // The thread's wait looks at the round counter and the pending creations, not at this
        // list. A new stream is therefore taken up in the next round, started by a kick or by the
        // 20 ms limit.
        streamChanged.notify_all();
    }

    // Stops later rounds from seeing the stream. A round that has already copied the list may
    // still be filling it, which is why streams are held by shared_ptr.
    void SystemState::UnregisterStream(const std::shared_ptr<StreamState>& stream)
    {
        std::lock_guard<std::mutex> guard(streamLock);
        EraseValue(streams, stream);
    }

    void SystemState::KickStreamThread()
    {
        {
            std::lock_guard<std::mutex> guard(streamLock);
            // A counter instead of a flag, so a kick that comes while the thread is working is not
            // lost. If the thread last saw 4 and two kicks make it 6, its next wait passes at once
            // and one round serves both.
            ++streamRounds;
        }
        streamChanged.notify_all();
    }

    // Pitches multiply up the parents: 2.0 in a group of 0.5 gives 1.0. A null group gives 1.
    float SystemState::GroupPitch(const GroupState* group) const
    {
        float pitch = 1.0f;
        for (const GroupState* g = group; g != nullptr; g = g->parent)
            pitch *= g->pitch;
        return pitch;
    }

    // Volumes multiply up the parents: 0.5 inside a group of 0.8 gives 0.4. A muted group anywhere
    // on the way makes the result 0 while its stored volume stays for the unmute.
    float SystemState::GroupGain(const GroupState* group) const
    {
        float gain = 1.0f;
        for (const GroupState* g = group; g != nullptr; g = g->parent)
            gain *= g->mute ? 0.0f : g->volume;
        return gain;
    }

    // Waits until the streams have enough decoded for the next block, so a paced output does not
    // run ahead of the stream thread. It must be called without the system's lock: the stream
    // thread takes that lock to publish a finished sound and could otherwise never get here.
    void SystemState::PrefillStreams(uint64_t frames)
    {
        // The list holds the registered streams, playing or not; those that are not playing pass
        // the wait below at once. The copies let streamLock go before each stream's own lock is
        // taken.
        std::vector<std::shared_ptr<StreamState>> playing;
        {
            std::lock_guard<std::mutex> guard(streamLock);
            for (const std::shared_ptr<StreamState>& s : streams)
                playing.push_back(s);
        }
        if (playing.empty())
            return;
        KickStreamThread();
        for (const std::shared_ptr<StreamState>& s : playing)
        {
            std::unique_lock<std::mutex> guard(s->lock);
            // What the voice reads in `frames` at up to eight times its rate, within the ring.
            const uint64_t need = std::min<uint64_t>(frames * 8 + 2, s->capacityFrames);
            // For 1024 frames the need is 8194, or the whole ring if that is smaller, since more
            // could never be buffered. A stream at its end passes with less. While a seek is
            // pending the buffered frames belong to the old position and do not count.
            s->changed.wait(guard,
                            [&] {
                                return !s->playing || s->released || s->endOfData ||
                                       (!s->seekPending && s->writeIndex - s->readIndex >= need);
                            });
        }
    }

    // --- Threads ---

    void StreamThreadMain(void* argument)
    {
        // Works in rounds: the jobs and streams are copied under streamLock and handled without
        // it, so registering or kicking never waits for a decode. The argument must outlive the
        // thread, which holds because close joins it before the system is deleted.
        SystemState& system = *static_cast<SystemState*>(argument);
        uint64_t seenRounds = 0;
        for (;;)
        {
            std::vector<SoundState*> creations;
            std::vector<std::shared_ptr<StreamState>> streams;
            {
                std::unique_lock<std::mutex> guard(system.streamLock);
                // The limit of 20 ms makes a round happen even without a kick, so rings are topped
                // up while voices read from them.
                system.streamChanged.wait_for(guard, std::chrono::milliseconds(20),
                                              [&] {
                                                  return system.streamQuit || !system.pendingCreations.empty() ||
                                                         system.streamRounds != seenRounds;
                                              });
                if (system.streamQuit)
                    return;
                // Noted before the work starts: a kick that arrives during it differs from this
                // value and brings another round.
                seenRounds = system.streamRounds;
                creations.assign(system.pendingCreations.begin(), system.pendingCreations.end());
                system.pendingCreations.clear();
                streams = system.streams;
            }
            for (SoundState* sound : creations)
            {
                // Built without the system's lock, so opening and decoding a file does not hold up
                // the mixer or the caller's other calls. Just the publishing below takes it.
                const Result r = BuildSound(system, *sound, *sound->pending);
                std::lock_guard<std::recursive_mutex> guard(system.lock);
                sound->pending.reset();
                sound->openResult = r;
                if (r == kOK)
                    FinishBuiltSound(system, *sound);
                // This comes last: the release store pairs with the acquire load in playSound, so
                // whoever reads Ready also sees the finished sound and its result.
                sound->openState.store(r == kOK ? OpenState::Ready : OpenState::Error, std::memory_order_release);
            }
            for (const std::shared_ptr<StreamState>& stream : streams)
                FillStream(*stream);
        }
    }

    void MixerThreadMain(void* argument)
    {
        // A device output only: paced outputs are mixed by System::update's caller.
        SystemState& system = *static_cast<SystemState*>(argument);
        // Each pass mixes one block, and the quit flag is looked at between blocks, so close waits
        // for at most the block in hand.
        for (;;)
        {
            {
                std::lock_guard<std::mutex> guard(system.workLock);
                if (system.quit)
                    return;
            }
            {
                std::lock_guard<std::recursive_mutex> guard(system.lock);
                system.MixBlock(system.blockFrames);
            }
            // Written without the system's lock, so a write that waits for the device does not
            // block other calls. The buffer is not refilled meanwhile, because update mixes just
            // for paced outputs.
            system.output->Write(system.mixBuffer.data(), system.blockFrames);
        }
    }

    // --- System ---

#define AK_SYSTEM_GUARD()                                                                                              \
    SystemState& self = *StateOf(this);                                                                                \
    std::lock_guard<std::recursive_mutex> guard(self.lock);
// These macros expand to plain statements, not to a block, so `self` and the lock last to the end
// of the method. They fit only in methods of System that return a Result, once per scope.
#define AK_BEFORE_INIT()                                                                                               \
    AK_SYSTEM_GUARD()                                                                                                  \
    if (self.initialized)                                                                                              \
        return kErrInitialized;
// For calls that need the graph, the voices or the sounds, which exist between init and close.
#define AK_RUNNING()                                                                                                   \
    AK_SYSTEM_GUARD()                                                                                                  \
    if (!self.initialized)                                                                                             \
        return kErrUninitialized;

    Result System::setOutput(OutputType output)
    {
        AK_BEFORE_INIT();
        if (output != OutputType::Automatic && output != OutputType::NoSound && output != OutputType::WavWriter &&
            output != OutputType::Alsa)
            return kErrInvalidParam;
        // Only noted here; init opens the output. getOutput therefore answers what was asked for,
        // Automatic included.
        self.outputType = output;
        return kOK;
    }

    Result System::getOutput(OutputType* output)
    {
        AK_SYSTEM_GUARD();
        if (output == nullptr)
            return kErrInvalidParam;
        *output = self.outputType;
        return kOK;
    }

    Result System::getNumDrivers(int* count)
    {
        AK_SYSTEM_GUARD();
        if (count == nullptr)
            return kErrInvalidParam;
        *count = 1;
        return kOK;
    }

    Result System::getDriver(int* driver)
    {
        AK_SYSTEM_GUARD();
        if (driver == nullptr)
            return kErrInvalidParam;
        *driver = self.driver;
        return kOK;
    }

    // There is one driver, number 0. The value -1 is accepted as well and stored as 0.
    Result System::setDriver(int driver)
    {
        AK_SYSTEM_GUARD();
        if (driver != 0 && driver != -1)
            return kErrInvalidParam;
        self.driver = 0;
        return kOK;
    }

    Result System::getDriverInfo(int id, char* name, int nameLength, Guid* guid)
    {
        AK_SYSTEM_GUARD();
        if (id != 0)
            return kErrInvalidParam;
        // snprintf cuts the name to nameLength - 1 characters and terminates it. The name and the
        // guid are optional, and a null one is skipped.
        if (name != nullptr && nameLength > 0)
            std::snprintf(name, size_t(nameLength), "%s", "Kolvi audio output");
        if (guid != nullptr)
        {
            *guid = Guid();
            guid->data1 = 0x4b4f4c56;
        }
        return kOK;
    }

    Result System::getDriverCaps(int id, uint32_t* caps, int* systemRate, SpeakerMode* speakerMode)
    {
        AK_SYSTEM_GUARD();
        if (id != 0)
            return kErrInvalidParam;
        // Fixed answers, independent of the settings: the rate stays 48000 whatever
        // setSoftwareFormat was given.
        if (caps != nullptr)
            *caps = kCapsOutputMultichannel | kCapsOutputFormatPCM16 | kCapsOutputFormatPCMFloat;
        if (systemRate != nullptr)
            *systemRate = 48000;
        if (speakerMode != nullptr)
            *speakerMode = SpeakerMode::Stereo;
        return kOK;
    }

    // Takes mono and stereo, although SpeakerModeChannels knows wider modes. The mode decides the
    // channel count just when setSoftwareFormat left it at 0.
    Result System::setSpeakerMode(SpeakerMode mode)
    {
        AK_BEFORE_INIT();
        if (mode != SpeakerMode::Mono && mode != SpeakerMode::Stereo)
            return kErrUnsupported;
        self.speakerMode = mode;
        return kOK;
    }

    Result System::getSpeakerMode(SpeakerMode* mode)
    {
        AK_SYSTEM_GUARD();
        if (mode == nullptr)
            return kErrInvalidParam;
        *mode = self.speakerMode;
        return kOK;
    }

    // The length is the number of frames mixed at a time: 1024 frames at 48000 Hz are about 21.3
    // ms. init sizes the mix buffer from it, so it cannot change afterwards.
    Result System::setDSPBufferSize(unsigned int length, int numBuffers)
    {
        AK_BEFORE_INIT();
        if (length < 16 || length > 8192 || numBuffers < 2 || numBuffers > 16)
            return kErrInvalidParam;
        self.blockFrames = length;
        self.blockCount = numBuffers;
        return kOK;
    }

    Result System::getDSPBufferSize(unsigned int* length, int* numBuffers)
    {
        AK_SYSTEM_GUARD();
        if (length != nullptr)
            *length = self.blockFrames;
        if (numBuffers != nullptr)
            *numBuffers = self.blockCount;
        return kOK;
    }

    // An outputChannels of 0 means "take it from the speaker mode", and a maxInputChannels of 0
    // keeps the present value. The format is checked but not stored, as the mix is float.
    Result System::setSoftwareFormat(int sampleRate, SoundFormat format, int outputChannels, int maxInputChannels, int)
    {
        AK_BEFORE_INIT();
        if (sampleRate < 8000 || sampleRate > kMaxSoundRate || outputChannels < 0 || outputChannels > kMaxMixChannels ||
            maxInputChannels < 0 || maxInputChannels > kMaxMixChannels)
            return kErrInvalidParam;
        if (format != SoundFormat::PCMFloat && format != SoundFormat::PCM16 && format != SoundFormat::None)
            return kErrUnsupported;
        self.sampleRate = sampleRate;
        self.outputChannels = outputChannels;
        if (maxInputChannels > 0)
            self.maxInputChannels = maxInputChannels;
        return kOK;
    }

    Result System::getSoftwareFormat(int* sampleRate, SoundFormat* format, int* outputChannels, int* maxInputChannels,
                                     int* resampleMethod, int* bits)
    {
        AK_SYSTEM_GUARD();
        if (sampleRate != nullptr)
            *sampleRate = self.sampleRate;
        if (format != nullptr)
            *format = SoundFormat::PCMFloat;
        // Before init an unset channel count is answered as init would resolve it: 2 for stereo.
        // init then stores the resolved number.
        if (outputChannels != nullptr)
            *outputChannels = self.outputChannels > 0 ? self.outputChannels : SpeakerModeChannels(self.speakerMode);
        if (maxInputChannels != nullptr)
            *maxInputChannels = self.maxInputChannels;
        if (resampleMethod != nullptr)
            *resampleMethod = 1;
        if (bits != nullptr)
            *bits = 32;
        return kOK;
    }

    // The count is stored and read back; the number of voices comes from the maxChannels given to
    // init.
    Result System::setSoftwareChannels(int count)
    {
        AK_BEFORE_INIT();
        if (count < 0 || count > 4095)
            return kErrInvalidParam;
        self.softwareChannels = count;
        return kOK;
    }

    Result System::getSoftwareChannels(int* count)
    {
        AK_SYSTEM_GUARD();
        if (count == nullptr)
            return kErrInvalidParam;
        *count = self.softwareChannels;
        return kOK;
    }

    Result System::setAdvancedSettings(AdvancedSettings* settings)
    {
        AK_SYSTEM_GUARD();
        // The size field shows that the caller was built with the same structure. The settings
        // themselves are not applied.
        if (settings == nullptr || settings->cbSize != int(sizeof(AdvancedSettings)))
            return kErrInvalidParam;
        return kOK;
    }

    Result System::setStreamBufferSize(unsigned int size, TimeUnit)
    {
        AK_SYSTEM_GUARD();
        return size == 0 ? kErrInvalidParam : kOK;
    }

    Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                                 FileSeekCallback seek, void*, void*, int)
    {
        AK_BEFORE_INIT();
        // open and read come together or not at all, and with them close and seek are required.
        // Passing null for the four is accepted and clears earlier callbacks.
        if ((open != nullptr) != (read != nullptr) || (open != nullptr && (close == nullptr || seek == nullptr)))
            return kErrInvalidParam;
        self.files = HostFileCallbacks{open, close, read, seek};
        return kOK;
    }

    Result System::setCallback(SystemCallback callback)
    {
        AK_SYSTEM_GUARD();
        self.systemCallback = callback;
        return kOK;
    }

    Result System::set3DRolloffCallback(RolloffCallback callback)
    {
        AK_SYSTEM_GUARD();
        self.rolloff = callback;
        return kOK;
    }

    Result System::registerOutput(const OutputDescription* description, unsigned int* handle)
    {
        AK_SYSTEM_GUARD();
        if (description == nullptr || handle == nullptr || description->name == nullptr)
            return kErrInvalidParam;
        // Handles are positions counted from 1, so the first output gets 1 and 0 is never valid.
        // close keeps the list, so a handle still works after another init.
        self.registeredOutputs.push_back(*description);
        *handle = unsigned(self.registeredOutputs.size());
        return kOK;
    }

    Result System::createOutputInstance(unsigned int handle, OutputInstance** instance)
    {
        AK_SYSTEM_GUARD();
        if (instance == nullptr || handle == 0 || handle > self.registeredOutputs.size())
            return kErrInvalidParam;
        auto made = std::make_unique<OutputInstanceState>();
        made->system = &self;
        *instance = made.get();
        self.liveObjects.insert(static_cast<const OutputInstance*>(made.get()));
        self.outputInstances.push_back(std::move(made));
        return kOK;
    }

    // This call gets no system, so the owner comes from the live table, without reading the
    // object. A handle that was already released answers kErrInvalidHandle.
    Result OutputInstance::release()
    {
        SystemState* owner = LiveOwner(static_cast<const OutputInstance*>(this));
        if (owner == nullptr)
            return kErrInvalidHandle;
        SystemState& system = *owner;
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        // Asked again under the lock, since another thread may have released the instance between
        // the lookup and this point.
        if (!system.Owns(static_cast<const OutputInstance*>(this)))
            return kErrInvalidHandle;
        OutputInstanceState& self = *static_cast<OutputInstanceState*>(this);
        // Taken out of the live table before the memory goes, so no lookup finds a freed address.
        // The erase below destroys the object this method runs on, and no member may be touched
        // after it.
        system.liveObjects.erase(static_cast<const OutputInstance*>(this));
        for (size_t i = 0; i < system.outputInstances.size(); ++i)
            if (system.outputInstances[i].get() == &self)
            {
                system.outputInstances.erase(system.outputInstances.begin() + long(i));
                break;
            }
        return kOK;
    }

    Result System::getVersion(unsigned int* version)
    {
        if (version == nullptr)
            return kErrInvalidParam;
        *version = kVersion;
        return kOK;
    }

    Result System::init(int maxChannels, uint32_t, void*)
    {
        AK_BEFORE_INIT();
        if (maxChannels < 1 || maxChannels > 4095)
            return kErrInvalidParam;
        const int channels = self.outputChannels > 0 ? self.outputChannels : SpeakerModeChannels(self.speakerMode);
        // Opened before anything else is changed, so a failure leaves the system uninitialized
        // with its settings intact, and init can be tried again.
        self.output = OpenOutput(self.outputType, self.sampleRate, channels);
        if (self.output == nullptr)
            return kErrOutputInit;
        self.outputChannels = channels;
        self.maxVoices = maxChannels;
        // The old block leaves the live table before Reset frees its memory, so no handle is
        // looked up in freed storage.
        self.liveObjects.eraseBlock();
        self.channelPool.clear();
        self.freeChannels.clear();
        self.voicesInUse = 0;
        self.channelBlock.Reset(size_t(maxChannels));
        // Room for every voice, so that taking one never allocates the list.
        self.channelPool.reserve(size_t(maxChannels));
        // The voices' handles are the block's Channel addresses.
        self.liveObjects.insertBlock(static_cast<const Channel*>(self.channelBlock.First()), size_t(maxChannels),
                                     sizeof(ChannelState));
        // The fixed part of the graph: the master group and the reverb unit both feed the root.
        // Voices and new groups attach to the master later. These units are marked internal, so
        // playDSP refuses them.
        self.root = self.NewUnit(UnitKind::Output, "Output");
        self.root->internal = true;
        self.masterGroup = self.NewGroup("master");
        self.masterGroup->master = true;
        self.Connect(self.masterGroup->head, self.root);
        self.sfxReverb = self.NewUnit(UnitKind::SfxReverb, "SFX Reverb");
        self.sfxReverb->type = DSPType::SfxReverb;
        self.sfxReverb->internal = true;
        self.Connect(self.sfxReverb, self.root);
        // One block of interleaved samples: 1024 frames in stereo are 2048 floats.
        self.mixBuffer.assign(size_t(self.blockFrames) * size_t(channels), 0.0f);
        self.mixBufferZeros = self.mixBuffer.size();
        self.dspClock = 0;
        // The pacing clock and the frame count start together; update compares the time passed
        // since here with framesRequested.
        self.pacingStart = PacingClockSeconds();
        self.quit = false;
        self.streamQuit = false;
        self.framesRequested = self.framesDone = 0;
        self.initialized = true;
        // The stream thread waits for the first stream or background creation: a system
        // that plays only samples never starts it.
        self.streamThread = nullptr;
        const bool paced = self.output->Paced();
        // The lock is still held, so the new thread's first mix waits until init has returned. A
        // paced output gets no thread, as update does its mixing.
        if (!paced)
            self.mixerThread = StartKitThread("FMOD mixer thread", &MixerThreadMain, &self, 0);
        if (!paced && self.mixerThread == nullptr)
        {
            self.initialized = false;
            return kErrInternal;
        }
        return kOK;
    }

    // Stops the threads, then frees the contents; closing a system that is not running answers kOK
    // and does nothing. The settings stay, so init can follow.
    Result System::close()
    {
        SystemState& self = *StateOf(this);
        void* mixer = nullptr;
        void* streams = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(self.lock);
            if (!self.initialized)
                return kOK;
            // The thread handles are taken and cleared under the lock, so one call joins them.
            mixer = self.mixerThread;
            streams = self.streamThread;
            self.mixerThread = self.streamThread = nullptr;
            // Set before the lock is let go: no sound made during the close starts a stream
            // thread that nobody would join.
            std::lock_guard<std::mutex> streamGuard(self.streamLock);
            self.streamQuit = true;
        }
        {
            std::lock_guard<std::mutex> guard(self.workLock);
            self.quit = true;
        }
        self.streamChanged.notify_all();
        // Joined without the system's lock: both threads take it, and a join that held it could
        // wait forever. The flags are set and the stream thread is woken before this.
        JoinKitThread(mixer);
        JoinKitThread(streams);
        std::lock_guard<std::recursive_mutex> guard(self.lock);
        self.initialized = false;
        // The mark reaches whoever still holds the stream's state through a shared_ptr after the
        // sound is gone.
        for (std::unique_ptr<SoundState>& sound : self.sounds)
            if (sound->stream != nullptr)
            {
                std::lock_guard<std::mutex> streamGuard(sound->stream->lock);
                sound->stream->released = true;
            }
        self.streams.clear();
        self.pendingCreations.clear();
        // Callbacks still due are dropped: close delivers no end for voices, whether they had
        // ended or were still playing.
        self.endedChannels.clear();
        self.freeChannels.clear();
        self.channelPool.clear();
        self.voicesInUse = 0;
        self.channelBlock.Reset(0);
        self.connections.clear();
        self.units.clear();
        self.groups.clear();
        self.sounds.clear();
        self.reverbs.clear();
        self.outputInstances.clear();
        // Comes after the objects are freed; clear compares addresses and owners and never reads
        // the objects.
        self.liveObjects.clear();
        self.root = self.sfxReverb = nullptr;
        self.masterGroup = nullptr;
        self.output.reset();
        return kOK;
    }

    // Frees the system itself, so the pointer is dead on return, whether or not the system was
    // initialized.
    Result System::release()
    {
        close();
        delete StateOf(this);
        return kOK;
    }

    Result System::update()
    {
        SystemState& self = *StateOf(this);
        uint64_t request = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(self.lock);
            if (!self.initialized)
                return kErrUninitialized;
            // Called from a unit callback of the block being mixed: the mix in progress
            // finishes the frame, and a block mixed inside it would overwrite the buffers
            // it is reading.
            if (self.mixing)
                return kOK;
            if (self.output->Paced())
            {
                // Held at zero or above, because converting a negative double to an unsigned
                // integer is undefined.
                const double elapsed = std::max(0.0, PacingClockSeconds() - self.pacingStart);
                // Nearest frame: clock readings in whole nanoseconds fall just short of a
                // frame boundary (60 × 33333333 ns is 2 s less 20 ns).
                const uint64_t target = uint64_t(std::floor(elapsed * double(self.sampleRate) + 0.5));
                // At 48000 Hz those 2 s less 20 ns are 95999.999 frames, and the added half makes
                // the target 96000 instead of 95999. What is mixed is the difference: a target of
                // 4800 after 4096 requested frames asks for 704.
                if (target > self.framesRequested)
                    request = target - self.framesRequested;
            }
        }
        // Paced outputs mix here, on the caller's thread, block by block, with the streams
        // buffered first (without the system's lock: the stream thread takes it).
        while (request > 0)
        {
            // A request of 2500 frames with blocks of 1024 is mixed as 1024, 1024 and 452, so the
            // mix buffer is never exceeded.
            const unsigned chunk = unsigned(std::min<uint64_t>(request, self.blockFrames));
            self.PrefillStreams(chunk);
            std::lock_guard<std::recursive_mutex> guard(self.lock);
            // The lock was free during the prefill, so another thread may have closed the system
            // meanwhile.
            if (!self.initialized)
                return kErrUninitialized;
            self.framesRequested += chunk;
            self.MixBlock(chunk);
            self.output->Write(self.mixBuffer.data(), chunk);
            self.framesDone = self.framesRequested;
            request -= chunk;
        }
        std::lock_guard<std::recursive_mutex> guard(self.lock);
        AdvanceRecordings(self);
        std::vector<ChannelState*> ended;
        // Callbacks may end further voices, which adds to endedChannels. Swapping the list out
        // keeps this loop's vector unchanged, and those voices are delivered by the next update.
        ended.swap(self.endedChannels);
        for (ChannelState* voice : ended)
            self.DeliverEnd(voice);
        return kOK;
    }

    Result System::getMasterChannelGroup(ChannelGroup** group)
    {
        AK_RUNNING();
        if (group == nullptr)
            return kErrInvalidParam;
        *group = self.masterGroup;
        return kOK;
    }

    Result System::createChannelGroup(const char* name, ChannelGroup** group)
    {
        AK_RUNNING();
        if (group == nullptr)
            return kErrInvalidParam;
        GroupState* made = self.NewGroup(name);
        // A new group is heard through the master from the start.
        self.AttachGroup(made, self.masterGroup);
        *group = made;
        return kOK;
    }

    // Makes a unit from the caller's callbacks. It belongs to the system and is not connected to
    // anything yet.
    Result System::createDSP(const DSPDescription* description, DSP** dsp)
    {
        AK_RUNNING();
        if (description == nullptr || dsp == nullptr)
            return kErrInvalidParam;
        if (description->channels < 0 || description->channels > kMaxMixChannels)
            return kErrInvalidParam;
        UnitState* unit = self.NewUnit(UnitKind::Custom, description->name);
        unit->description = *description;
        unit->channels = description->channels;
        unit->userData = description->userData;
        unit->name[sizeof(unit->name) - 1] = 0;
        if (description->create != nullptr)
        {
            // The callback runs with the system's lock held and finds the description, channels
            // and user data already set. If it fails, the unit is destroyed again, and the caller
            // gets a null unit and the callback's own result.
            const Result created = description->create(&unit->state);
            if (created != kOK)
            {
                self.FreeUnit(unit);
                *dsp = nullptr;
                return created;
            }
        }
        *dsp = unit;
        return kOK;
    }

    Result System::createDSPByType(DSPType type, DSP** dsp)
    {
        AK_RUNNING();
        if (dsp == nullptr)
            return kErrInvalidParam;
        *dsp = nullptr;
        UnitState* unit = nullptr;
        switch (type)
        {
        case DSPType::Mixer:
            unit = self.NewUnit(UnitKind::Mixer, "Mixer");
            break;
        case DSPType::Lowpass:
            unit = self.NewUnit(UnitKind::Lowpass, "Lowpass");
            break;
        case DSPType::SfxReverb:
            unit = self.NewUnit(UnitKind::SfxReverb, "SFX Reverb");
            // A reverb made here gets its own engine, tuned to the system's sample rate, so the
            // rate must be settled, which it is after init.
            unit->room = std::make_unique<ReverbEngine>();
            unit->room->Configure(ReverbPresetProperties(ReverbPreset::Generic), self.sampleRate);
            break;
        default:
            // Refused before a unit is made, so there is nothing to undo and the caller's pointer
            // stays null.
            return kErrUnsupported;
        }
        unit->type = type;
        *dsp = unit;
        return kOK;
    }

    Result System::createReverb(Reverb** reverb)
    {
        AK_RUNNING();
        if (reverb == nullptr)
            return kErrInvalidParam;
        auto made = std::make_unique<ReverbState>();
        made->system = &self;
        *reverb = made.get();
        self.liveObjects.insert(static_cast<const Reverb*>(made.get()));
        self.reverbs.push_back(std::move(made));
        return kOK;
    }

    Result System::createSound(const char* nameOrData, Mode mode, CreateSoundExInfo* info, Sound** sound)
    {
        AK_RUNNING();
        if (sound == nullptr)
            return kErrInvalidParam;
        *sound = nullptr;
        SoundState* made = nullptr;
        const Result r = CreateSoundState(self, nameOrData, mode, info, &made);
        *sound = made;
        return r;
    }

    Result System::createStream(const char* nameOrData, Mode mode, CreateSoundExInfo* info, Sound** sound)
    {
        // Takes no lock of its own; createSound does, along with the checks.
        return createSound(nameOrData, mode | kModeCreateStream, info, sound);
    }

    Result System::playSound(int channelIndex, Sound* sound, bool paused, Channel** channel)
    {
        AK_RUNNING();
        if (channel == nullptr)
            return kErrInvalidParam;
        *channel = nullptr;
        // The caller cannot choose a voice: -1, meaning any free one, is the accepted index.
        if (channelIndex != -1 || !self.OwnsSound(sound))
            return kErrInvalidParam;
        SoundState* asked = static_cast<SoundState*>(sound);
        if (asked->openState.load(std::memory_order_acquire) != OpenState::Ready)
            return kErrNotReady;
        // The sound asked for may stand for another one that holds the data. The voice plays that
        // one and takes its frequency, volume, pan and priority, but the mode comes from the sound
        // asked for.
        SoundState* playable = asked->Playable();
        if (playable->kind == SoundKind::Bank || playable->channels <= 0)
            return kErrFormat;
        // An ended voice returns to the free list when update delivers its end, so the new play
        // needs another slot than the one it takes over from.
        if (playable->stream != nullptr)
        {
            // A stream plays on one voice at a time: the newest play takes it.
            for (ChannelState* other : self.channelPool)
                if (other->inUse && !other->ended && other->sound == playable)
                    self.EndVoice(other);
        }
        ChannelState* voice = self.AllocateVoice();
        if (voice == nullptr)
            return kErrChannelAlloc;
        voice->sound = playable;
        voice->mode = asked->mode;
        voice->frequency = playable->frequency;
        voice->volume = playable->volume;
        voice->pan = playable->pan;
        voice->priority = playable->priority;
        voice->paused = paused;
        if (playable->stream != nullptr)
        {
            // The stream thread works on the same fields, so they change under the stream's lock.
            std::lock_guard<std::mutex> guard(playable->stream->lock);
            StreamState& s = *playable->stream;
            s.playing = true;
            s.loop = (voice->mode & kModeLoopNormal) != 0;
            // A stream that has decoded nothing and never moved stands at frame 0 anyway.
            // Otherwise a seek to the start is requested, and PrefillStreams waits until it has
            // been carried out.
            if (s.writeIndex != 0 || s.sourcePosition != 0)
            {
                s.seekPending = true;
                s.seekFrame = 0;
            }
        }
        self.AttachVoice(voice, self.masterGroup);
        // Wakes the stream thread so the ring fills now and not at the next 20 ms limit.
        if (playable->stream != nullptr)
            self.KickStreamThread();
        *channel = voice;
        return kOK;
    }

    Result System::playDSP(int channelIndex, DSP* dsp, bool paused, Channel** channel)
    {
        AK_RUNNING();
        if (channel == nullptr)
            return kErrInvalidParam;
        *channel = nullptr;
        if (channelIndex != -1 || !self.OwnsUnit(dsp) || static_cast<UnitState*>(dsp)->internal)
            return kErrInvalidParam;
        UnitState* unit = static_cast<UnitState*>(dsp);
        // Taken before the unit is touched, so a play that finds no voice leaves the unit's
        // connections as they were.
        ChannelState* voice = self.AllocateVoice();
        if (voice == nullptr)
            return kErrChannelAlloc;
        // Playing a unit takes it from wherever it was feeding, an earlier voice included. The
        // path is then unit to voice unit to master mixer.
        while (!unit->outputs.empty())
            self.Disconnect(unit->outputs.back());
        voice->sourceUnit = unit;
        voice->paused = paused;
        voice->mode = kMode2D | kModeLoopNormal;
        self.Connect(unit, voice->unit);
        self.AttachVoice(voice, self.masterGroup);
        *channel = voice;
        return kOK;
    }

    // The clock has 64 bits and is handed out in halves: 4294967301 gives hi 1 and lo 5. Both are
    // read under one lock, so they belong to the same moment.
    Result System::getDSPClock(unsigned int* hi, unsigned int* lo)
    {
        AK_SYSTEM_GUARD();
        if (hi == nullptr || lo == nullptr)
            return kErrInvalidParam;
        *hi = unsigned(self.dspClock >> 32);
        *lo = unsigned(self.dspClock);
        return kOK;
    }

    Result System::getChannelsPlaying(int* count)
    {
        AK_SYSTEM_GUARD();
        if (count == nullptr)
            return kErrInvalidParam;
        int n = 0;
        // Paused voices count. Voices that have ended and wait for their callback do not, though
        // their slots are still taken.
        for (ChannelState* voice : self.channelPool)
            if (voice->inUse && !voice->ended)
                ++n;
        *count = n;
        return kOK;
    }

    Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
    {
        AK_SYSTEM_GUARD();
        // The distance test is written as a negated comparison so that NaN is refused too: any
        // comparison with NaN is false.
        if (!std::isfinite(dopplerScale) || !(distanceFactor > 0.0f) || !std::isfinite(rolloffScale))
            return kErrInvalidParam;
        self.dopplerScale = dopplerScale;
        self.distanceFactor = distanceFactor;
        self.rolloffScale = rolloffScale;
        return kOK;
    }

    Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                           const Vector* forward, const Vector* up)
    {
        AK_SYSTEM_GUARD();
        if (listener != 0)
            return kErrInvalidParam;
        // The four vectors are checked before the first is stored, so a bad one leaves the
        // listener unchanged. Null vectors keep their present values.
        if (!IsFinite(position) || !IsFinite(velocity) || !IsFinite(forward) || !IsFinite(up))
            return kErrInvalidFloat;
        if (position != nullptr)
            self.listenerPosition = *position;
        if (velocity != nullptr)
            self.listenerVelocity = *velocity;
        if (forward != nullptr)
            self.listenerForward = *forward;
        if (up != nullptr)
            self.listenerUp = *up;
        return kOK;
    }

    Result System::get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward,
                                           Vector* up)
    {
        AK_SYSTEM_GUARD();
        if (listener != 0)
            return kErrInvalidParam;
        if (position != nullptr)
            *position = self.listenerPosition;
        if (velocity != nullptr)
            *velocity = self.listenerVelocity;
        if (forward != nullptr)
            *forward = self.listenerForward;
        if (up != nullptr)
            *up = self.listenerUp;
        return kOK;
    }

    Result System::setUserData(void* userData)
    {
        AK_SYSTEM_GUARD();
        self.userData = userData;
        return kOK;
    }

    Result System::getUserData(void** userData)
    {
        AK_SYSTEM_GUARD();
        if (userData == nullptr)
            return kErrInvalidParam;
        *userData = self.userData;
        return kOK;
    }

    int SpeakerModeChannels(SpeakerMode mode)
    {
        switch (mode)
        {
        case SpeakerMode::Mono:
            return 1;
        case SpeakerMode::Quad:
            return 4;
        case SpeakerMode::Surround:
            return 5;
        case SpeakerMode::FivePointOne:
            return 6;
        case SpeakerMode::SevenPointOne:
            return 8;
        // Stereo, and whatever mode has no case of its own, counts as two channels.
        default:
            return 2;
        }
    }
} // namespace ak
