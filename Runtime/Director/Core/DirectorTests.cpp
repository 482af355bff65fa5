/*
 * Exercises the director and its graphs through real graphs built from small recording playables
 * and outputs. The fixture gives each test a newly created director with a silent audio source and
 * captures log messages, so a test builds a graph, drives it, then compares counters, the trace or
 * the log. Driving takes two forms: Play followed by Frame, which samples the clock and runs
 * stages 2 to 5, or a manual-mode graph stepped with Evaluate. Play, destroy and the freeing of
 * playables are queued, so their effects show only after a stage or an explicit flush. The log,
 * the trace and the prepare counters are process-wide and must be cleared or zeroed before they
 * are compared.
 */
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace director_tests
{
    // A function-local static, so the list is built on first use and can be shared by the log
    // callback and the tests without an initialisation order to keep.
    std::vector<std::string>& DirectorLog()
    {
        static std::vector<std::string> log;
        return log;
    }
    // Only warnings get the "warning: " prefix and every other log type becomes "error: ", so
    // expected texts must start with one of the two. The message is copied into a string, so the
    // test can read it after the log call has returned.
    void CaptureDirectorLog(const LogEntry& entry, LogType type, bool)
    {
        DirectorLog().push_back(std::string(type == kLogTypeWarning ? "warning: " : "error: ") + entry.message);
    }

    // The shared order of preparations and stage callbacks. It is a plain vector without a lock,
    // so two threads must not append at once; that is why tests with many job-safe graphs turn
    // tracing or the director's jobs off.
    std::vector<std::string>& Trace()
    {
        static std::vector<std::string> trace;
        return trace;
    }

    // Records its passes into the trace under its name.
    class TracePlayable : public Playable
    {
      public:
        // The name is kept as a pointer, not copied, so it must outlive the playable; the tests
        // pass string literals.
        TracePlayable(int32_t kind, const char* name) : Playable(kind), m_Name(name) {}
        // Counts and stores the visit's values first and calls the hook last, so a hook that
        // re-enters the director already finds this visit recorded.
        void PrepareFrame(const DirectorVisitorInfo& info) override
        {
            ++prepareCount;
            lastDelta = info.delta;
            lastEffectiveWeight = info.frame->effectiveWeight;
            if (traced)
                Trace().push_back(std::string("prepare ") + m_Name);
            if (onPrepare)
                onPrepare(*this);
        }
        // Keeps reports in the order they arrive, so a test can compare the whole sequence and
        // notice a state that was reported twice.
        void OnPlayStateChanged(int32_t state) override
        {
            states.push_back(state);
            if (stateSink != nullptr)
                stateSink->push_back(state);
        }
        const char* m_Name;
        // Turned off where only the counters matter, which also keeps this playable's preparation
        // away from the shared trace.
        bool traced = true;
        int prepareCount = 0;
        double lastDelta = 0.0;
        float lastEffectiveWeight = 0.0f;
        std::vector<int32_t> states;
        // Outlives the playable (the destroyed pass reports into it).
        std::vector<int32_t>* stateSink = nullptr;
        // A plain function pointer, so a lambda assigned to it cannot capture; a hook reaches its
        // test's objects through a static or a global.
        void (*onPrepare)(TracePlayable&) = nullptr;
    };

    // Prepares as job items and as main-thread items (the frame's flag), and prepares made on
    // a thread other than the one that created the playable.
    std::atomic<int> g_JobPrepares{0};
    std::atomic<int> g_MainPrepares{0};
    std::atomic<int> g_OtherThreadPrepares{0};
    class ThreadPlayable : public Playable
    {
      public:
        explicit ThreadPlayable(int32_t kind) : Playable(kind) {}
        // The frame's flag, not the thread, chooses the counter: a job item counts as a job
        // prepare even if the main thread runs it while waiting. The counters are atomic because
        // graphs of one row may be prepared on several threads together.
        void PrepareFrame(const DirectorVisitorInfo& info) override
        {
            (info.frame->onJobThread != 0 ? g_JobPrepares : g_MainPrepares).fetch_add(1);
            if (std::this_thread::get_id() != m_Creator)
                g_OtherThreadPrepares.fetch_add(1);
        }

      private:
        // The initialiser runs during construction, so it records the thread that creates the
        // playable.
        std::thread::id m_Creator = std::this_thread::get_id();
    };

    // Two graphs in different runs of one job row: the waiter goes on only once the arriver's
    // preparation has begun, which another thread must do while the waiter's holds its own.
    std::atomic<bool> g_Arrived{false};
    // Set when the wait ran out, so a row that one thread prepares alone ends in a failed
    // expectation instead of a hang.
    std::atomic<bool> g_WaiterGaveUp{false};
    class RendezvousPlayable : public Playable
    {
      public:
        explicit RendezvousPlayable(int32_t kind) : Playable(kind) {}
        // Chooses the role. The test sets it for one playable between frames; the playable that
        // leaves it false is the arriver.
        bool waits = false;
        void PrepareFrame(const DirectorVisitorInfo&) override
        {
            if (!waits)
            {
                // The arriver signals in every frame it is prepared, so the flag is already up
                // after a warm-up frame and must be lowered before the frame that counts.
                g_Arrived = true;
                return;
            }
            // Prepared one after the other on one thread, the arriver would never come: give
            // up after far more turns than a second thread needs to start.
            for (long turn = 0; !g_Arrived.load(); ++turn)
            {
                // Bounds the wait at 20 million turns; without the bound a single-threaded
                // preparation would spin here forever.
                if (turn == 20'000'000)
                {
                    g_WaiterGaveUp = true;
                    return;
                }
                // Gives up the time slice so the thread that prepares the arriver can run even on
                // a machine with few cores.
                std::this_thread::yield();
            }
        }
    };

    // Writes the number of outputs into the entry, so "stage3 x3" shows both that one call was
    // made and that it served three outputs. Three separate calls would leave three "x1" entries.
    void TraceStage3(const dynamic_array<PlayableOutput*>& outputs)
    {
        Trace().push_back("stage3 x" + std::to_string(outputs.size()));
    }
    void TraceStage4(const dynamic_array<PlayableOutput*>& outputs)
    {
        Trace().push_back("stage4 x" + std::to_string(outputs.size()));
    }

    // An output that asks for callbacks at stages 3 and 4 whatever stage its graph is prepared at,
    // and counts the source changes it is told of.
    class TraceOutput : public PlayableOutput
    {
      public:
        explicit TraceOutput(PlayableGraph* graph) : PlayableOutput(kAnyOutputKind, graph) {}
        // Both requests use the same two functions for every TraceOutput, which is what lets the
        // director group outputs of different graphs into one call.
        void RegisterStageCallbacks(dynamic_array<StageCallbackRequest>& requests) override
        {
            requests.push_back({&TraceStage3, kDirectorStageAnimationBegin});
            requests.push_back({&TraceStage4, kDirectorStageAnimationEnd});
        }
        void OnSourceChanged() override { ++sourceChanges; }
        int sourceChanges = 0;
    };

    // Owns the director's lifetime around each test. A test may replace the instance, but must
    // then update the pointer and set the silent audio source again if it samples the frame clock.
    class DirectorFixture : public ::testing::Test
    {
      protected:
        // A director left from before is destroyed first so the test starts without graphs. The
        // log callback is registered after the creation, so messages logged while the director is
        // made are not captured.
        void SetUp() override
        {
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            director->SetAudioClockSource(&m_NoAudio);
            DirectorLog().clear();
            Trace().clear();
            RegisterLogCallback(&CaptureDirectorLog);
            // The tests provoke errors on purpose, so console output is off until TearDown turns
            // it back on.
            SetLogConsoleOutputEnabled(false);
        }
        // The director goes here, before the fixture's members do, because it holds a pointer to
        // the silent audio source that is one of them.
        void TearDown() override
        {
            SetLogConsoleOutputEnabled(true);
            UnregisterLogCallback(&CaptureDirectorLog);
            DestroyDirectorManager();
        }

        // The default mode makes the graph follow the sampled frame clock once played. Tests that
        // call Evaluate with their own deltas pass the manual mode, so no stage advances the graph
        // as well.
        PlayableGraph& MakeGraph(int32_t mode = kDirectorUpdateScaledFrameTime)
        {
            PlayableGraph* graph = director->CreateGraph("Test");
            director->SetUpdateMode(*graph, mode);
            return *graph;
        }
        TracePlayable* Make(PlayableGraph& graph, const char* name)
        {
            return CreatePlayable<TracePlayable>(graph, kAnyOutputKind, 0, name);
        }
        // Creates the output before it sets the source, so the new output has a source change
        // pending when the graph is first prepared.
        TraceOutput* Output(PlayableGraph& graph, Playable* source)
        {
            TraceOutput* output = CreateOutput<TraceOutput>(graph);
            output->SetSourcePlayable(source);
            return output;
        }
        // One frame: sample the clock, then every stage in player-loop order.
        void Frame(float delta)
        {
            // The same delta serves as scaled and real time. The stages that follow are 2 to 5
            // only: the fixed stages, the deferred step and the render stage are not run, so a
            // graph moved to one of those would stand still.
            director->SampleFrameTimeFrom(delta, delta);
            for (int stage = kDirectorStageUpdate; stage <= kDirectorStageLateUpdate; ++stage)
                director->RunStage(stage);
        }
        // No audio output: the audio clock stays at 0.
        struct NoAudio : DirectorManager::AudioClockSource
        {
            // Reports no device, so the zero rate and buffer size below stand for nothing.
            bool IsAvailable() const override { return false; }
            uint64_t GetPosition() const override { return 0; }
            uint32_t GetSampleRate() const override { return 0; }
            uint32_t GetBufferSize() const override { return 0; }
        } m_NoAudio;
        DirectorManager* director = nullptr;
    };

    // An audio output at a position the test moves.
    struct MovableAudio : DirectorManager::AudioClockSource
    {
        // In samples. At the fixed 48000 Hz a step of 4800 is 0.1 s, and half of the 1024-sample
        // buffer is 512 samples, the threshold the drift in the audio clock test has to pass.
        uint64_t position = 0;
        bool IsAvailable() const override { return true; }
        uint64_t GetPosition() const override { return position; }
        uint32_t GetSampleRate() const override { return 48000; }
        uint32_t GetBufferSize() const override { return 1024; }
    };

    // The cases share three playables and run in turn, so one that altered a connection would also
    // spoil the cases after it; the topology is checked after each one for that reason.
    TEST_F(DirectorFixture, ConnectionFailuresLogAndLeaveTheGraphUnchanged)
    {
        PlayableGraph& graph = MakeGraph();
        TracePlayable* a = Make(graph, "a");
        TracePlayable* b = Make(graph, "b");
        TracePlayable* c = Make(graph, "c");
        // Input -1 appends a new input to the destination, so b goes from no inputs to one.
        ASSERT_TRUE(Connect(a, 0, b, -1));
        struct Case
        {
            const char* name;
            bool (*op)(TracePlayable* a, TracePlayable* b, TracePlayable* c);
            bool expectedResult;
            // Null means that the operation must log nothing at all.
            const char* expectedMessage;
        };
        const Case cases[] = {
            {"occupied output port",
             [](TracePlayable* a, TracePlayable*, TracePlayable* c) { return Connect(a, 0, c, -1); }, false,
             "error: Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect "
             "it "
             "first"},
            {"output port out of range",
             [](TracePlayable*, TracePlayable* b, TracePlayable* c) { return Connect(b, 3, c, -1); }, false,
             "error: attempting to explicitly set an output connection to a non-existing port"},
            {"input index out of range",
             [](TracePlayable*, TracePlayable*, TracePlayable* c)
             {
                 // Returns nothing, so the case hands back true as a filler and the message is
                 // what it tests.
                 DisconnectInput(c, 2);
                 return true;
             },
             true, "error: Attempt to disconnect invalid input (2)"},
            {"output disconnect out of range",
             [](TracePlayable* a, TracePlayable*, TracePlayable*)
             {
                 a->DisconnectOutput(5);
                 return true;
             },
             true, "error: Attempt to disconnect invalid output (5)"},
            {"null destination",
             [](TracePlayable* a, TracePlayable*, TracePlayable*) { return Connect(a, 0, nullptr, 0); }, true, nullptr},
        };
        for (const Case& c2 : cases)
        {
            // Cleared per case, so the exact count of one message below belongs to this operation
            // alone.
            DirectorLog().clear();
            EXPECT_EQ(c2.op(a, b, c), c2.expectedResult) << c2.name;
            if (c2.expectedMessage != nullptr)
            {
                ASSERT_EQ(DirectorLog().size(), 1u) << c2.name;
                EXPECT_EQ(DirectorLog()[0], c2.expectedMessage) << c2.name;
            }
            else
                EXPECT_TRUE(DirectorLog().empty()) << c2.name;
            // Unchanged: a feeds b's only input, c has nothing.
            EXPECT_EQ(a->GetOutput(0), b) << c2.name;
            ASSERT_EQ(b->GetInputCount(), 1) << c2.name;
            EXPECT_EQ(b->GetInput(0).child, a) << c2.name;
            EXPECT_EQ(c->GetInputCount(), 0) << c2.name;
        }
    }

    // Counts its destructions: the director's teardown must destroy what its graphs hold.
    int g_CountedDestructions = 0;
    // Counts in the destructor, which shows that the object itself was destroyed and not just that
    // its handle turned invalid.
    class CountedPlayable : public Playable
    {
      public:
        explicit CountedPlayable(int32_t kind) : Playable(kind) {}
        ~CountedPlayable() override { ++g_CountedDestructions; }
    };

    // Tears the director down while its graphs are in three different states and checks that each
    // playable's destructor ran exactly once in total, without a new instance appearing on the
    // way.
    TEST_F(DirectorFixture, DestroyingTheDirectorDestroysEveryGraphsPlayablesAndCreatesNoOther)
    {
        // Creates the job system only if the process has none, and shuts down only what it
        // created; another owner's job system must be left running.
        const bool ownJobs = !IsJobSystemCreated();
        if (ownJobs)
            CreateJobSystem(2);
        g_CountedDestructions = 0;
        struct Case
        {
            const char* name;
            bool played;
            int frames;
        };
        // Created only (its creation still queued), stopped after frames, playing with
        // prepare jobs possibly in flight.
        const Case cases[] = {{"never played", false, 0}, {"played", true, 0}, {"playing", true, 3}};
        int made = 0;
        for (const Case& c : cases)
        {
            PlayableGraph& graph = MakeGraph();
            CountedPlayable* root = CreatePlayable<CountedPlayable>(graph, kAnyOutputKind, 0);
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(Connect(CreatePlayable<CountedPlayable>(graph, kAnyOutputKind, 0), 0, root, -1)) << c.name;
            root->GetHandle();
            Output(graph, root);
            // One root and three children per graph, so the three cases make 12 playables.
            made += 4;
            if (c.played)
                director->Play(graph);
            // The cases share one director, so the three frames of the last case also flush the
            // queued play of the case before it. Both graphs are then running when the director is
            // destroyed.
            for (int f = 0; f < c.frames; ++f)
                Frame(0.02f);
        }
        DestroyDirectorManager();
        EXPECT_EQ(g_CountedDestructions, made);
        // Reads the pointer and not GetDirectorManager, since the expected result here is that
        // there is no instance.
        EXPECT_EQ(GetDirectorManagerPtr(), nullptr) << "the teardown made a new director";
        // The old pointer is dead from the teardown on; the fixture gets a live director again,
        // which TearDown destroys.
        director = &CreateDirectorManager();
        if (ownJobs)
            ShutdownJobSystem();
    }

    // The output side alone would be fine here, since port 0 of a is free. A connection that fails
    // on the input side must leave neither half behind, or a would point at a playable that has no
    // matching input.
    TEST_F(DirectorFixture, FailedInputConnectionClearsTheSourceSlot)
    {
        PlayableGraph& graph = MakeGraph();
        TracePlayable* a = Make(graph, "a");
        TracePlayable* b = Make(graph, "b");
        EXPECT_FALSE(Connect(a, 0, b, 4)) << "input 4 does not exist";
        EXPECT_EQ(a->GetOutput(0), nullptr);
        EXPECT_EQ(b->GetInputCount(), 0);
    }

    // Port 0 of b feeds a and port 1 of a feeds b, which closes a loop of two. The walk must end,
    // prepare both playables once a frame and keep the graph's outputs from their stage callbacks.
    TEST_F(DirectorFixture, CycleIsPreparedOnceAndNeverHandedToOutputs)
    {
        PlayableGraph& graph = MakeGraph();
        TracePlayable* a = Make(graph, "a");
        TracePlayable* b = Make(graph, "b");
        a->SetOutputCount(2);
        ASSERT_TRUE(Connect(b, 0, a, -1));
        ASSERT_TRUE(Connect(a, 1, b, -1));
        Output(graph, a);
        director->Play(graph);
        Frame(0.1f);
        Frame(0.1f);
        int cycleWarnings = 0;
        // Other log lines are ignored and only the exact warning is counted. Two frames ran on one
        // topology, so a count of 2 would mean that the check repeats every frame.
        for (const std::string& line : DirectorLog())
            cycleWarnings += line == "warning: A cycle has been detected in an unnamed PlayableGraph; cycles are not "
                                     "supported."
                                 ? 1
                                 : 0;
        EXPECT_EQ(cycleWarnings, 1) << "once per change of topology";
        // Two frames with one preparation each. Following the loop round again within a frame
        // would raise the count above 2.
        EXPECT_EQ(a->prepareCount, 2);
        EXPECT_EQ(b->prepareCount, 2);
        // Both stage callbacks write entries containing "stage", so finding none shows that
        // neither was called for the output.
        for (const std::string& line : Trace())
            EXPECT_EQ(line.find("stage"), std::string::npos) << "outputs of a cyclic graph are not evaluated";
        EXPECT_TRUE(graph.HasCycleAfterCheck());
    }

    // The playable evaluates its own graph while that graph is being prepared. The inner call must
    // log one error and do nothing, and the outer one must finish normally.
    TEST_F(DirectorFixture, RecursiveEvaluationIsRefused)
    {
        PlayableGraph& graph = MakeGraph(kDirectorUpdateManualTime);
        TracePlayable* a = Make(graph, "a");
        Output(graph, a);
        // Static so that the lambda below can use it without a capture, which a plain function
        // pointer does not allow.
        static PlayableGraph* s_Graph;
        s_Graph = &graph;
        a->onPrepare = [](TracePlayable&) { GetDirectorManager().Evaluate(*s_Graph, 0.5); };
        director->Evaluate(graph, 0.5);
        ASSERT_EQ(DirectorLog().size(), 1u);
        EXPECT_EQ(DirectorLog()[0], "error: A PlayableGraph is being directly or indirectly evaluated recursively.");
        // One preparation, from the outer evaluation; the refused call did not reach the playable.
        EXPECT_EQ(a->prepareCount, 1);
        // The evaluating mark must be lowered when the outer call ends, otherwise later
        // evaluations of this graph would be refused too.
        EXPECT_FALSE(graph.IsEvaluating());
    }

    TEST_F(DirectorFixture, StagesRunPreparationThenOutputCallbacksInOrder)
    {
        // Two graphs at the update stage and one at the animation-end stage; both trace outputs
        // ask for stages 3 and 4, grouped into one call each.
        PlayableGraph& first = MakeGraph();
        PlayableGraph& second = MakeGraph();
        PlayableGraph& late = MakeGraph();
        // Must come before Play, as a playing graph ignores a change of stage.
        director->SetStage(late, kDirectorStageAnimationEnd);
        Output(first, Make(first, "first"));
        Output(second, Make(second, "second"));
        TracePlayable* latePlayable = Make(late, "late");
        TraceOutput* lateOutput = CreateOutput<TraceOutput>(late);
        lateOutput->SetSourcePlayable(latePlayable);
        for (PlayableGraph* g : {&first, &second, &late})
            director->Play(*g);
        // With jobs off the graphs are prepared one after the other on this thread, which makes
        // the order of trace entries fixed and comparable.
        director->SetUseJobs(false);

        // The loop's own cells run the director: the step functions are installed.
        auto runStep = [](const char* name)
        {
            // A negative index means that no step has this name. The ASSERT macros return from the
            // lambda only, so a missing step fails the test but the remaining steps still run.
            const int index = PlayerLoop::FindStep(name);
            ASSERT_GE(index, 0) << name;
            PlayerLoopStepFunction step = PlayerLoop::GetStepFunction(index);
            ASSERT_NE(step, nullptr) << name;
            step();
        };
        for (int frame = 0; frame < 2; ++frame)
        {
            // Separates the two frames in the trace, so work that slipped into the wrong frame
            // would show.
            Trace().push_back("frame");
            runStep("EarlyUpdate/DirectorSampleTime");
            runStep("Update/DirectorUpdate");
            runStep("PreLateUpdate/DirectorUpdateAnimationBegin");
            runStep("PreLateUpdate/DirectorUpdateAnimationEnd");
            runStep("PreLateUpdate/DirectorDeferredEvaluate");
            runStep("PostLateUpdate/DirectorLateUpdate");
        }
        // Frame 1 starts the graphs in the first flush (the start pass only reports states) and
        // prepares them at their stages right after; frame 2 the same without the start.
        const std::vector<std::string> expected = {"frame",          "prepare first", "prepare second", "stage3 x3",
                                                   "prepare late",   "stage4 x3",     "frame",          "prepare first",
                                                   "prepare second", "stage3 x3",     "prepare late",   "stage4 x3"};
        // "stage3 x3" counts the late graph's output although that graph is prepared only at stage
        // 4: callbacks are grouped over all playing graphs, not over those prepared so far. Within
        // a stage preparation comes first, so "prepare late" stands before "stage4 x3".
        EXPECT_EQ(Trace(), expected);
    }

    // Job-safe graphs are prepared as job items and the pinned graph as a main-thread item;
    // however short, a job-safe row goes to the job system as one parallel job, whose runs
    // other threads take while this one waits (a run's graph waits for the next run's).
    TEST_F(DirectorFixture, JobSafeGraphsArePreparedOnJobs)
    {
        const bool ownJobs = !IsJobSystemCreated();
        if (ownJobs)
            CreateJobSystem(2);
        std::vector<PlayableGraph*> graphs;
        RendezvousPlayable* waiter = nullptr;
        for (int i = 0; i < 64; ++i)
        {
            PlayableGraph& g = MakeGraph();
            ThreadPlayable* p = CreatePlayable<ThreadPlayable>(g, kAnyOutputKind, 0);
            for (int k = 0; k < 8; ++k)
                Connect(CreatePlayable<ThreadPlayable>(g, kAnyOutputKind, 0), 0, p, -1);
            // With 32 graphs to a run, graph 0 falls in the first run and graph 63 in the second.
            // Were both in the same run, the waiter would block the very thread that has to reach
            // the arriver.
            if (i == 0 || i == 63)
            {
                RendezvousPlayable* meet = CreatePlayable<RendezvousPlayable>(g, kAnyOutputKind, 0);
                Connect(meet, 0, p, -1);
                if (i == 0)
                    waiter = meet;
            }
            Output(g, p);
            director->Play(g);
            graphs.push_back(&g);
        }
        PlayableGraph& mainOnly = MakeGraph();
        ThreadPlayable* pinned = CreatePlayable<ThreadPlayable>(mainOnly, kAnyOutputKind, 0);
        // One playable that is not job-safe moves its whole graph to the main-thread row.
        pinned->SetJobSafe(false);
        Output(mainOnly, pinned);
        director->Play(mainOnly);
        // The counters are global, so they are zeroed after the building and just before the four
        // frames that are counted.
        g_JobPrepares = 0;
        g_MainPrepares = 0;
        // A first frame with nobody waiting applies the queued plays and builds the rows, so the
        // rendezvous takes place in a frame with settled rows.
        Frame(0.02f);
        // The warm-up frame already raised the flag; left up, it would let the waiter pass without
        // a second thread.
        g_Arrived = false;
        g_WaiterGaveUp = false;
        waiter->waits = true;
        Frame(0.02f);
        EXPECT_TRUE(g_Arrived.load());
        EXPECT_FALSE(g_WaiterGaveUp.load()) << "the row was prepared on this thread alone";
        waiter->waits = false;
        // Frames 2 and 3, which with the two before make the four that the totals count.
        for (int frame = 2; frame < 4; ++frame)
            Frame(0.02f);
        EXPECT_EQ(director->GetMainRowSize(kDirectorStageUpdate), 1u);
        EXPECT_EQ(director->GetJobRowSize(kDirectorStageUpdate), 64u);
        // Four prepared frames of 64 graphs of 9 playables, and the pinned graph's four.
        EXPECT_EQ(g_JobPrepares.load(), 4 * 64 * 9);
        // One playable in the pinned graph over four frames. The rendezvous playables are of
        // another class and add to neither counter.
        EXPECT_EQ(g_MainPrepares.load(), 4);
        if (ownJobs)
            ShutdownJobSystem();
    }

    // Job-safe graphs go to jobs in runs: every graph of a row is prepared once a frame
    // whether the row fits one run, fills runs exactly or leaves a short last run.
    TEST_F(DirectorFixture, EveryJobSafeGraphOfARowIsPreparedOnceAFrame)
    {
        const bool ownJobs = !IsJobSystemCreated();
        if (ownJobs)
            CreateJobSystem(2);
        // 1 and 31 fit one run, 32 and 64 fill runs exactly, 33 splits as 32 + 1, 70 as 32 + 32 +
        // 6 and 97 as three full runs and one graph.
        for (const int count : {1, 31, 32, 33, 64, 70, 97})
        {
            // A new director per count keeps graphs of earlier counts out of the row, so its size
            // must equal the count.
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            director->SetAudioClockSource(&m_NoAudio);
            std::vector<TracePlayable*> roots;
            for (int i = 0; i < count; ++i)
            {
                PlayableGraph& g = MakeGraph();
                TracePlayable* p = Make(g, "row");
                // Roots of different runs may be prepared at the same moment, and the trace has no
                // lock.
                p->traced = false;
                Output(g, p);
                director->Play(g);
                roots.push_back(p);
            }
            for (int frame = 0; frame < 3; ++frame)
                Frame(0.02f);
            EXPECT_EQ(director->GetJobRowSize(kDirectorStageUpdate), size_t(count)) << count;
            for (size_t i = 0; i < roots.size(); ++i)
                EXPECT_EQ(roots[i]->prepareCount, 3) << "graph " << i << " of " << count;
        }
        if (ownJobs)
            ShutdownJobSystem();
    }

    TEST_F(DirectorFixture, GraphPlayedThisFramePreparesAfterTheNextFlush)
    {
        PlayableGraph& graph = MakeGraph();
        TracePlayable* a = Make(graph, "a");
        Output(graph, a);
        director->Play(graph);
        EXPECT_EQ(director->GetPlayingGraphs().Count(), 0u) << "play is a queued command";
        // Runs the stage without sampling the clock first. The flush at its start is what moves
        // the graph to the playing list.
        director->RunStage(kDirectorStageUpdate);
        EXPECT_EQ(director->GetPlayingGraphs().Count(), 1u);
        // The flush's start pass reports the state; then the graph joins the rows and is
        // prepared in the same stage with the clock as it is (not sampled yet: delta 0).
        ASSERT_FALSE(a->states.empty());
        EXPECT_EQ(a->states[0], kPlayStatePlaying);
        EXPECT_EQ(a->prepareCount, 1);
        EXPECT_EQ(a->lastDelta, 0.0);
        // A delta of 0.25 is exact in binary, and the earlier pass advanced by 0, so the time ends
        // at 0.25 and not at a sum of two frames.
        Frame(0.25f);
        EXPECT_EQ(a->prepareCount, 2);
        EXPECT_DOUBLE_EQ(a->GetTime(), 0.25);
    }

    // Traces one advance per wrap mode: 0.9 + 0.2 = 1.1 passes the duration of 1.0, so none and
    // hold stop at 1.0 with their own flags, while loop keeps the remainder 0.1. A loop of zero
    // length stays at 0.
    TEST_F(DirectorFixture, TimeAdvanceTable)
    {
        struct Case
        {
            const char* name;
            int32_t wrap;
            double duration;
            double start;
            double delta;
            double expectedTime;
            // Zero means that no flag is checked, not that the flags must be clear.
            uint32_t expectedFlag;
        };
        const Case cases[] = {
            {"none reaches the end", kPlayableWrapNone, 1.0, 0.9, 0.2, 1.0, Playable::kDoneFlag},
            {"hold holds", kPlayableWrapHold, 1.0, 0.9, 0.2, 1.0, Playable::kHeldFlag},
            {"loop wraps", kPlayableWrapLoop, 1.0, 0.9, 0.2, 0.1, Playable::kLoopedFlag},
            {"loop of zero length", kPlayableWrapLoop, 0.0, 0.0, 0.3, 0.0, Playable::kLoopedFlag},
            {"inside the duration", kPlayableWrapNone, 1.0, 0.2, 0.3, 0.5, 0},
        };
        for (const Case& c : cases)
        {
            PlayableGraph& graph = MakeGraph(kDirectorUpdateManualTime);
            TracePlayable* p = Make(graph, c.name);
            p->traced = false;
            Output(graph, p);
            p->SetWrapMode(c.wrap);
            p->SetDuration(c.duration);
            // The first explicit evaluation starts the graph (which clears the done flag).
            director->Evaluate(graph, 0.0);
            p->SetTime(c.start);
            // SetTime makes the next advance keep the set time. This advance of 0 uses that up;
            // without it the evaluation below would leave the time at the start value.
            p->AdvanceTime(0.0); // consume the explicit set
            director->Evaluate(graph, c.delta);
            // A tolerance is needed because 0.9 + 0.2 - 1.0 is not exactly 0.1 in doubles.
            EXPECT_NEAR(p->GetTime(), c.expectedTime, 1e-9) << c.name;
            if (c.expectedFlag != 0)
            {
                EXPECT_TRUE(p->HasFlag(c.expectedFlag)) << c.name;
            }
        }
    }

    // A run of advances in one call leaves a playable as that many advances one by one: its
    // time and previous time bit for bit, and its loop, hold, end, normal-advance and time-set
    // flags, for each wrap mode, across the end, from a set time, and for runs of 0 to 200.
    TEST_F(DirectorFixture, RepeatedAdvancesEqualAdvancesOneByOne)
    {
        struct Case
        {
            const char* name;
            int32_t wrap;
            double duration;
            double start;
            // True leaves the explicit set pending, so the first advance of the run is the one
            // that consumes it.
            bool timeSet;
            double delta;
        };
        // Run lengths reach past the edges: 0.1 + 200 / 30 is about 6.77, nine wraps of 0.7, and
        // going backwards 0.5 - 200 x 0.01 crosses zero more than once. The runs of 0, 1 and 2
        // cover the short cases.
        const Case cases[] = {
            {"loop, many wraps", kPlayableWrapLoop, 0.7, 0.1, false, 1.0 / 30.0},
            {"loop of zero length", kPlayableWrapLoop, 0.0, 0.0, false, 0.05},
            {"loop backwards", kPlayableWrapLoop, 1.0, 0.5, false, -0.01},
            {"none reaches the end", kPlayableWrapNone, 1.0, 0.2, false, 0.1},
            {"hold holds", kPlayableWrapHold, 1.0, 0.3, false, 0.07},
            {"from a set time", kPlayableWrapLoop, 2.0, 1.5, true, 0.1},
        };
        // Only the flags that advancing governs are compared.
        const uint32_t kept = Playable::kLoopedFlag | Playable::kHeldFlag | Playable::kDoneFlag |
                              Playable::kNormalAdvanceFlag | Playable::kTimeSetFlag;
        PlayableGraph& graph = MakeGraph(kDirectorUpdateManualTime);
        for (const Case& c : cases)
            for (uint64_t times : {0ull, 1ull, 2ull, 17ull, 200ull})
            {
                SCOPED_TRACE(testing::Message() << c.name << ", " << times << " advances");
                // Two new playables per length, so no run starts from the state the previous one
                // left. They are never connected or evaluated; only the direct calls move their
                // time.
                TracePlayable* one = Make(graph, "one");
                TracePlayable* run = Make(graph, "run");
                for (TracePlayable* p : {one, run})
                {
                    p->traced = false;
                    p->SetWrapMode(c.wrap);
                    p->SetDuration(c.duration);
                    p->SetTime(c.start);
                    if (!c.timeSet)
                        p->AdvanceTime(0.0);
                }
                // This loop is the reference. Every addition rounds, so start + 200 x delta can
                // differ from it in the last bits, and the exact comparisons below would notice
                // such a shortcut.
                for (uint64_t k = 0; k < times; ++k)
                    one->AdvanceTime(c.delta);
                run->AdvanceTimeRepeatedly(c.delta, times);
                EXPECT_EQ(run->GetTime(), one->GetTime());
                EXPECT_EQ(run->GetPreviousTime(), one->GetPreviousTime());
                EXPECT_EQ(run->GetFlags() & kept, one->GetFlags() & kept);
            }
    }

    // Holds the walk's visits of its inputs while `hold`, and makes them when asked.
    class HoldingPlayable : public TracePlayable
    {
      public:
        HoldingPlayable(int32_t kind, const char* name) : TracePlayable(kind, name)
        {
            traced = false;
            SetFlag(kDefersInputsFlag, true);
        }
        // Returns false while not holding, which leaves the visits to the walk. Otherwise it
        // stores what the walk would have passed on and returns true, and the inputs stay behind
        // until CatchUpInputs.
        bool DeferInputs(const DirectorVisitorInfo& info, int32_t state, float speed, float parentWeight,
                         double delay) override
        {
            if (!hold)
                return false;
            // Only the first visit of a batch marks the children and registers with the graph;
            // later ones just append, as the marks stay until the catch-up empties the list.
            if (held.empty())
            {
                for (int32_t i = 0; i < GetInputCount(); ++i)
                    if (Playable* child = GetInput(i).child)
                        child->SetFlag(kDeferredFlag, true);
                GetGraph()->AddDeferringPlayable(*this);
            }
            DeferredInputsVisit visit;
            // The frame is copied by value because info only points to it, and the stored visit is
            // used frames later, when that frame's data may have changed.
            visit.frame = *info.frame;
            visit.port = info.port;
            visit.delta = info.delta;
            visit.weight = info.weight;
            visit.state = state;
            visit.speed = speed;
            visit.parentWeight = parentWeight;
            visit.delay = delay;
            held.push_back(visit);
            return true;
        }
        // Makes the stored visits oldest first, so the children pass through the same sequence of
        // frames as if they had been walked. The marks come off before that, so the children are
        // ordinary inputs while they are visited.
        void CatchUpInputs() override
        {
            for (int32_t i = 0; i < GetInputCount(); ++i)
                if (Playable* child = GetInput(i).child)
                    child->SetFlag(kDeferredFlag, false);
            for (const DeferredInputsVisit& visit : held)
                VisitInputsAsDeferred(*this, visit);
            // An empty list is also the sign for DeferInputs to mark the children and register
            // again, so it must be emptied with each catch-up.
            held.clear();
            // Counts batches and not visits: four held frames made together add one.
            ++catchUps;
        }
        bool hold = false;
        std::vector<DeferredInputsVisit> held;
        int catchUps = 0;
    };

    // Inputs whose visits a playable holds read and change as if the walk had made them: every
    // read of a time, change of a time, speed, play state or connection, and the destruction of
    // the graph's playables first has the held visits made, frame by frame.
    TEST_F(DirectorFixture, HeldVisitsAreMadeBeforeAnythingReadsOrChangesTheInputs)
    {
        struct Scene
        {
            PlayableGraph* graph;
            HoldingPlayable* owner;
            TracePlayable* children[3];
        };
        const auto build = [&](bool hold)
        {
            Scene scene;
            scene.graph = &MakeGraph();
            scene.owner = CreatePlayable<HoldingPlayable>(*scene.graph, kAnyOutputKind, 0, "owner");
            scene.owner->hold = hold;
            // Three wrap modes with short durations and different speeds, so the children pass
            // their ends within the eight frames and a visit made late, twice or with the wrong
            // delta would show in time or flags.
            const int32_t wraps[] = {kPlayableWrapLoop, kPlayableWrapNone, kPlayableWrapHold};
            const double durations[] = {0.25, 0.3, 0.45};
            const double speeds[] = {1.0, 2.0, 0.5};
            for (int i = 0; i < 3; ++i)
            {
                TracePlayable* c = Make(*scene.graph, "child");
                c->traced = false;
                c->SetWrapMode(wraps[i]);
                c->SetDuration(durations[i]);
                c->SetSpeed(speeds[i]);
                Connect(c, 0, scene.owner, -1);
                scene.children[i] = c;
            }
            Output(*scene.graph, scene.owner);
            director->Play(*scene.graph);
            return scene;
        };
        struct Case
        {
            const char* name;
            void (*change)(Scene&);
        };
        const Case cases[] = {
            {"a time read", [](Scene& s) { (void)s.children[1]->GetTime(); }},
            {"a time set", [](Scene& s) { s.children[0]->SetTime(0.1); }},
            {"a speed change", [](Scene& s) { s.children[2]->SetSpeed(3.0); }},
            {"a pause", [](Scene& s) { s.children[1]->Pause(); }},
            {"a disconnection", [](Scene& s) { DisconnectInput(s.owner, 2); }},
            {"a wrap change", [](Scene& s) { s.children[0]->SetWrapMode(kPlayableWrapNone); }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Scene walked = build(false);
            Scene held = build(true);
            for (int frame = 0; frame < 8; ++frame)
            {
                // Frames 0 to 3 are held by now. The change must first have them made, otherwise
                // it would act on children that are four frames behind.
                if (frame == 4)
                {
                    c.change(walked);
                    c.change(held);
                    EXPECT_EQ(held.owner->held.size(), 0u) << "caught up before the change";
                }
                // Alternating deltas make the order of the held visits matter; with equal ones a
                // swapped pair would go unnoticed.
                Frame(frame % 2 == 0 ? 0.1f : 0.07f);
            }
            // Frames 4 to 7, held anew after the catch-up that the change caused.
            EXPECT_EQ(held.owner->held.size(), 4u);
            for (int i = 0; i < 3; ++i)
            {
                const TracePlayable& w = *walked.children[i];
                const TracePlayable& h = *held.children[i];
                // This comparison has to come first: reading the time makes the held visits, and
                // the plain fields compared below, such as prepareCount, do not do so themselves.
                EXPECT_EQ(h.GetTime(), w.GetTime()) << "child " << i;
                EXPECT_EQ(h.GetPreviousTime(), w.GetPreviousTime()) << "child " << i;
                EXPECT_EQ(h.GetFlags(), w.GetFlags()) << "child " << i;
                EXPECT_EQ(h.m_LastFrameID, w.m_LastFrameID) << "child " << i;
                EXPECT_EQ(h.prepareCount, w.prepareCount) << "child " << i;
                EXPECT_EQ(h.states, w.states) << "child " << i;
                EXPECT_EQ(h.lastDelta, w.lastDelta) << "child " << i;
            }
            EXPECT_EQ(held.owner->held.size(), 0u);
            // One for the change before frame 4 and one for the first time read after the last
            // frame.
            EXPECT_EQ(held.owner->catchUps, 2);
            // The held visits of the last frames are made before the playables go.
            Frame(0.1f);
            EXPECT_EQ(held.owner->held.size(), 1u);
            // Destroys the graph while a visit is still held. Both graphs go at the flush, so the
            // next case's frames do not run them.
            director->DestroyGraph(held.graph->GetHandle());
            director->DestroyGraph(walked.graph->GetHandle());
            director->FlushCommands();
        }
    }

    // The delay uses up delta before the time does: 0.5 - 0.3 leaves 0.2 and the time stays at 0,
    // then the next 0.3 spends 0.2 on the delay and gives the remaining 0.1 to the time.
    TEST_F(DirectorFixture, DelayHoldsTheTimeThenPlaysTheRestOfTheFrame)
    {
        PlayableGraph& graph = MakeGraph(kDirectorUpdateManualTime);
        TracePlayable* p = Make(graph, "delayed");
        Output(graph, p);
        p->SetDelay(0.5);
        director->Evaluate(graph, 0.3);
        EXPECT_NEAR(p->GetDelay(), 0.2, 1e-9);
        EXPECT_EQ(p->GetTime(), 0.0);
        EXPECT_EQ(p->GetPlayState(), kPlayStateDelayed);
        ASSERT_FALSE(p->states.empty());
        // The state reported last must agree with the one that can be read, so a listener knows
        // the playable is waiting and not playing.
        EXPECT_EQ(p->states.back(), kPlayStateDelayed);
        director->Evaluate(graph, 0.3);
        EXPECT_EQ(p->GetPlayState(), kPlayStatePlaying);
        EXPECT_NEAR(p->GetTime(), 0.1, 1e-9);
    }

    // The time set to 3.0 survives an evaluation of 0.5 and is flagged as a seek. The next
    // evaluation is ordinary again: 3.0 + 0.5 = 3.5, with the flag gone.
    TEST_F(DirectorFixture, ExplicitTimeSkipsTheAdvanceAndReportsASeek)
    {
        PlayableGraph& graph = MakeGraph(kDirectorUpdateManualTime);
        TracePlayable* p = Make(graph, "seek");
        Output(graph, p);
        p->SetTime(3.0);
        director->Evaluate(graph, 0.5);
        EXPECT_EQ(p->GetTime(), 3.0);
        // Only the seek flag is examined, so a default frame is enough.
        DirectorFrameData frame;
        EXPECT_NE(MakeScriptFrameData(*p, frame, 0.0).flags & ScriptFrameData::kSeek, 0);
        director->Evaluate(graph, 0.5);
        EXPECT_EQ(p->GetTime(), 3.5);
        EXPECT_EQ(MakeScriptFrameData(*p, frame, 0.0).flags & ScriptFrameData::kSeek, 0);
    }

    TEST_F(DirectorFixture, SharedChildIsPreparedOncePerPassAndWeightsMultiply)
    {
        PlayableGraph& graph = MakeGraph(kDirectorUpdateManualTime);
        TracePlayable* root = Make(graph, "root");
        TracePlayable* left = Make(graph, "left");
        TracePlayable* right = Make(graph, "right");
        TracePlayable* shared = Make(graph, "shared");
        // A playable needs one output port per parent, and an occupied port refuses a second
        // connection.
        shared->SetOutputCount(2);
        Connect(left, 0, root, -1);
        Connect(right, 0, root, -1);
        Connect(shared, 0, left, -1);
        Connect(shared, 1, right, -1);
        root->SetInputWeight(0, 0.5f);
        left->SetInputWeight(0, 0.5f);
        Output(graph, root);
        director->Evaluate(graph, 0.1);
        // Two parents reach the shared child in one pass, but only the first arrival prepares it.
        // Coming through right, whose weights were left at 1, would have stored 1 instead of 0.25.
        EXPECT_EQ(shared->prepareCount, 1);
        EXPECT_FLOAT_EQ(shared->lastEffectiveWeight, 0.25f) << "reached first through left: 0.5 x 0.5";
    }

    TEST_F(DirectorFixture, SingleInputTraversalTakesTheOutputsPort)
    {
        PlayableGraph& graph = MakeGraph(kDirectorUpdateManualTime);
        TracePlayable* root = Make(graph, "root");
        // With this flag the walk follows one input, chosen by the port it comes from, instead of
        // visiting all of them.
        root->SetFlag(Playable::kSingleInputTraversalFlag, true);
        TracePlayable* zero = Make(graph, "zero");
        TracePlayable* one = Make(graph, "one");
        Connect(zero, 0, root, -1);
        Connect(one, 0, root, -1);
        // The root of output i is traversed through input i: here the second output.
        CreateOutput<TraceOutput>(graph);
        // The second output of the graph carries port 1, so input 1 is followed and the playable
        // at input 0 must not be prepared.
        Output(graph, root);
        director->Evaluate(graph, 0.1);
        EXPECT_EQ(zero->prepareCount, 0);
        EXPECT_EQ(one->prepareCount, 1);
    }

    // Destruction has two steps: the playable is marked and disconnected at once, but the object
    // and its handle live until the flush. Playable a may therefore be read before FlushCommands
    // and must not be touched after it.
    TEST_F(DirectorFixture, DestroyingASourceClearsTheOutputAndInvalidatesHandles)
    {
        PlayableGraph& graph = MakeGraph();
        TracePlayable* a = Make(graph, "a");
        TracePlayable* b = Make(graph, "b");
        Connect(b, 0, a, -1);
        TraceOutput* output = Output(graph, a);
        // Copied beforehand, since the playable can no longer be asked for its handle once it is
        // freed.
        const HPlayable handle = a->GetHandle();
        graph.DestroyPlayable(handle);
        EXPECT_TRUE(a->IsDestroyed());
        EXPECT_EQ(b->GetOutput(0), nullptr) << "disconnected at once";
        EXPECT_TRUE(handle.IsValid()) << "freed only when the pending destroys run";
        director->FlushCommands();
        EXPECT_FALSE(handle.IsValid());
        EXPECT_TRUE(output->GetSourceHandle().IsNull());
        // Only b is left: destroying a parent does not take its inputs along.
        EXPECT_EQ(graph.GetPlayableCount(), 1);
    }

    TEST_F(DirectorFixture, DestroyingAGraphRunsTheDestroyedPassFirst)
    {
        PlayableGraph& graph = MakeGraph();
        TracePlayable* a = Make(graph, "a");
        Output(graph, a);
        director->Play(graph);
        Frame(0.1f);
        std::vector<int32_t> states;
        // The playable's own list goes with it, so the last report has to land in one owned by the
        // test. It is attached after the first frame, which keeps the earlier playing report out.
        a->stateSink = &states;
        const HPlayableGraph handle = graph.GetHandle();
        director->DestroyGraph(handle);
        EXPECT_FALSE(handle.IsValid()) << "handles turn invalid at once";
        director->FlushCommands();
        EXPECT_EQ(director->GetPlayingGraphs().Count(), 0u);
        EXPECT_EQ(states, std::vector<int32_t>{kPlayStatePaused}) << "the destroyed pass reported a last state";
    }

    TEST_F(DirectorFixture, ManualGraphsNeverJoinTheRowsAndStageChangesWaitForStop)
    {
        PlayableGraph& graph = MakeGraph(kDirectorUpdateManualTime);
        Output(graph, Make(graph, "manual"));
        director->Play(graph);
        // A manual graph counts as playing although it is in no list of playing graphs, so the two
        // questions must not be used for each other.
        EXPECT_TRUE(graph.IsPlaying());
        Frame(0.1f);
        EXPECT_EQ(director->GetPlayingGraphs().Count(), 0u);

        PlayableGraph& other = MakeGraph();
        Output(other, Make(other, "other"));
        director->Play(other);
        director->SetStage(other, kDirectorStageRender);
        // The play is still queued at this point, yet the change is refused already: the graph
        // counts as playing from the call to Play.
        EXPECT_EQ(other.GetStage(), kDirectorStageUpdate) << "SetStage on a playing graph is ignored";
        director->SetUpdateMode(other, kDirectorUpdateManualTime);
        EXPECT_FALSE(other.IsPlaying()) << "manual mode stops the graph";
    }

    // A freed node may serve a new playable, so a handle is told from its successor by the version
    // and not by the node's address.
    TEST_F(DirectorFixture, HandleNodesAreReusedWithNewVersions)
    {
        PlayableGraph& graph = MakeGraph();
        TracePlayable* a = Make(graph, "a");
        const HPlayable first = a->GetHandle();
        // A live handle has an even version.
        EXPECT_EQ(first.m_Version & 1u, 0u);
        graph.DestroyPlayable(first);
        // Frees the playable directly through the graph, without going through the director's
        // command queue.
        graph.ProcessPendingDestroys();
        TracePlayable* b = Make(graph, "b");
        const HPlayable second = b->GetHandle();
        EXPECT_FALSE(first.IsValid());
        EXPECT_TRUE(second.IsValid());
        // The pool does not promise to hand the same node out next, so the versions are compared
        // only if it did.
        if (second.m_Node == first.m_Node)
        {
            EXPECT_NE(second.m_Version, first.m_Version);
        }
        EXPECT_TRUE(HPlayable::Null().IsNull());
        EXPECT_FALSE(HPlayable::Null().IsValid());
    }

    // Records hold 4 << sizeClass entries, so appending moves through 4, 8, 16, 32 and 64 at the
    // 5th, 9th, 17th, 33rd and 65th input. At 100 inputs the largest class has also been outgrown
    // and doubled in place to 128.
    TEST_F(DirectorFixture, ConnectionRecordsGrowThroughTheSizeClasses)
    {
        PlayableGraph& graph = MakeGraph();
        TracePlayable* root = Make(graph, "root");
        std::vector<TracePlayable*> children;
        for (int i = 0; i < 100; ++i)
        {
            TracePlayable* child = Make(graph, "child");
            ASSERT_TRUE(Connect(child, 0, root, -1)) << i;
            children.push_back(child);
        }
        ASSERT_EQ(root->GetInputCount(), 100);
        // Order and content are compared only after the last append, so a record copied wrongly at
        // any earlier move would still show.
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(root->GetInput(i).child, children[size_t(i)]) << "inputs survive every growth";
        // Class 4 is the largest, with room for 64; a root with 100 inputs must have taken one.
        EXPECT_GT(director->GetConnectionRecordsAllocated(4), 0);
    }

    // The input view a playable keeps (count and storage, read by every pass) against a model,
    // through an edit script that crosses every size class of the connection records, grows
    // past the largest in place and shrinks again; after each edit a pass must reach exactly
    // the connected children.
    TEST_F(DirectorFixture, InputViewFollowsEveryConnectionEdit)
    {
        PlayableGraph& graph = MakeGraph(kDirectorUpdateManualTime);
        TracePlayable* root = Make(graph, "root");
        root->traced = false;
        Output(graph, root);
        std::vector<TracePlayable*> made;
        // Mirrors the inputs in a plain vector with the same rules: the test changes both and
        // compares, so each edit below also states what the graph is expected to store.
        std::vector<PlayableInput> model;
        auto fresh = [&]()
        {
            TracePlayable* child = Make(graph, "child");
            child->traced = false;
            made.push_back(child);
            return child;
        };
        enum EditKind
        {
            kAppend,
            kSetCount,
            kWeight,
            kDisconnect,
            kConnectAt
        };
        struct Edit
        {
            EditKind kind;
            int32_t index;
            int32_t value;
        };
        // The input count runs through 3, 6, 16, 36, 40, 70, 200, 12, 14, 0 and 1, which takes the
        // record up through the size classes, past the largest, and back down to an empty list
        // that must accept a new input.
        const Edit script[] = {
            {kAppend, -1, 3},    {kSetCount, -1, 6},   {kConnectAt, 4, 0},   {kWeight, 4, 25},    {kAppend, -1, 10},
            {kDisconnect, 1, 0}, {kAppend, -1, 20},    {kSetCount, -1, 40},  {kConnectAt, 39, 0}, {kAppend, -1, 30},
            {kWeight, 70, 50},   {kSetCount, -1, 200}, {kConnectAt, 199, 0}, {kWeight, 199, 75},  {kSetCount, -1, 12},
            {kDisconnect, 0, 0}, {kAppend, -1, 2},     {kSetCount, -1, 0},   {kAppend, -1, 1},
        };
        for (size_t step = 0; step < sizeof(script) / sizeof(script[0]); ++step)
        {
            const Edit& edit = script[step];
            switch (edit.kind)
            {
            case kAppend:
                for (int32_t i = 0; i < edit.value; ++i)
                {
                    Playable* child = fresh();
                    ASSERT_TRUE(Connect(child, 0, root, -1)) << step;
                    // An appended input starts with weight 1 and the source's port 0.
                    model.push_back(PlayableInput{child, 1.0f, 0});
                }
                break;
            case kSetCount:
                root->SetInputCount(edit.value);
                // Inputs added by a larger count are empty with weight 0, unlike appended ones.
                // When the count shrinks the fill value is not used and the inputs at the end are
                // dropped.
                model.resize(size_t(edit.value), PlayableInput{nullptr, 0.0f, 0});
                break;
            case kWeight:
                root->SetInputWeight(edit.index, float(edit.value) / 100.0f);
                model[size_t(edit.index)].weight = float(edit.value) / 100.0f;
                break;
            case kDisconnect:
                DisconnectInput(root, edit.index);
                // Disconnecting empties the input but keeps its place: the count is unchanged, the
                // weight returns to 1 and the port becomes -1.
                model[size_t(edit.index)] = PlayableInput{nullptr, 1.0f, -1};
                break;
            case kConnectAt:
            {
                Playable* child = fresh();
                ASSERT_TRUE(Connect(child, 0, root, edit.index)) << step;
                // Connecting to an existing input leaves its weight alone, so one made by
                // SetInputCount stays at 0 until it is set.
                model[size_t(edit.index)].child = child;
                model[size_t(edit.index)].sourceOutputPort = 0;
                break;
            }
            }
            const int32_t count = int32_t(model.size());
            const Playable& view = *root;
            ASSERT_EQ(view.GetInputCount(), count) << "step " << step;
            for (int32_t i = 0; i < count; ++i)
            {
                const PlayableInput& input = view.GetInput(i);
                EXPECT_EQ(input.child, model[size_t(i)].child) << "step " << step << " input " << i;
                EXPECT_EQ(input.weight, model[size_t(i)].weight) << "step " << step << " input " << i;
                EXPECT_EQ(input.sourceOutputPort, model[size_t(i)].sourceOutputPort) << "step " << step;
                EXPECT_EQ(view.GetInputWeight(i), model[size_t(i)].weight) << "step " << step << " input " << i;
            }
            // Reads outside the range are allowed and must not touch the storage. The two
            // accessors differ here: GetInput gives an empty input with weight 1, GetInputWeight
            // gives -1.
            for (const int32_t outside : {-1, count, count + 1})
            {
                EXPECT_EQ(view.GetInput(outside).child, nullptr) << "step " << step;
                EXPECT_EQ(view.GetInput(outside).weight, 1.0f) << "step " << step;
                EXPECT_EQ(view.GetInputWeight(outside), -1.0f) << "step " << step;
            }
            // Zeroed for every child ever made, including those disconnected or dropped, so that a
            // stale pointer in the record would show as a preparation that should not happen.
            for (TracePlayable* child : made)
                child->prepareCount = 0;
            director->Evaluate(graph, 0.1);
            for (TracePlayable* child : made)
            {
                bool connected = false;
                for (const PlayableInput& input : model)
                    connected = connected || input.child == child;
                // A connected child is expected to be prepared even while its weight is 0, as
                // after the first kConnectAt; the weight does not decide whether the walk goes
                // there.
                EXPECT_EQ(child->prepareCount, connected ? 1 : 0) << "step " << step;
            }
        }
    }

    // Frame updates report a playable's play state only when it changed since the last
    // report: pausing, playing again, a paused parent, a delay that holds then runs out.
    TEST_F(DirectorFixture, FrameUpdatesReportEachPlayStateChangeOnce)
    {
        PlayableGraph& graph = MakeGraph();
        TracePlayable* root = Make(graph, "root");
        TracePlayable* child = Make(graph, "child");
        root->traced = child->traced = false;
        Connect(child, 0, root, -1);
        Output(graph, root);
        director->Play(graph);
        Frame(0.02f);
        // Takes the first report out of the way; the steps then see changes only.
        ASSERT_EQ(root->states, std::vector<int32_t>{kPlayStatePlaying});
        ASSERT_EQ(child->states, std::vector<int32_t>{kPlayStatePlaying});
        struct Step
        {
            const char* what;
            void (*edit)(TracePlayable& root, TracePlayable& child);
            std::vector<int32_t> rootReports;
            std::vector<int32_t> childReports;
        };
        // When the root pauses, the child reports a pause too although it was not paused itself.
        // The delay of 0.05 shrinks by 0.02 a frame to 0.03 and 0.01, so it holds for two frames
        // and runs out in the third.
        const Step steps[] = {
            {"nothing changes", [](TracePlayable&, TracePlayable&) {}, {}, {}},
            {"child pauses", [](TracePlayable&, TracePlayable& c) { c.Pause(); }, {}, {kPlayStatePaused}},
            {"still paused", [](TracePlayable&, TracePlayable&) {}, {}, {}},
            {"child plays", [](TracePlayable&, TracePlayable& c) { c.Play(); }, {}, {kPlayStatePlaying}},
            {"root pauses",
             [](TracePlayable& r, TracePlayable&) { r.Pause(); },
             {kPlayStatePaused},
             {kPlayStatePaused}},
            {"root plays, child delayed",
             [](TracePlayable& r, TracePlayable& c)
             {
                 r.Play();
                 c.SetDelay(0.05);
             },
             {kPlayStatePlaying},
             {kPlayStateDelayed}},
            {"delay holds", [](TracePlayable&, TracePlayable&) {}, {}, {}},
            {"delay runs out", [](TracePlayable&, TracePlayable&) {}, {}, {kPlayStatePlaying}},
            {"playing on", [](TracePlayable&, TracePlayable&) {}, {}, {}},
        };
        for (const Step& step : steps)
        {
            // Cleared before the edit, so a report made by the edit itself would count as well.
            root->states.clear();
            child->states.clear();
            step.edit(*root, *child);
            Frame(0.02f);
            EXPECT_EQ(root->states, step.rootReports) << step.what;
            EXPECT_EQ(child->states, step.childReports) << step.what;
        }
    }

    // What a job-safe graph's preparation leaves for the step after it (here an output whose
    // source changed) is done in the same stage, whether it was changed before the stage or,
    // after that graph was prepared, by a main-thread graph's playable.
    TracePlayable* g_SourceToSet = nullptr;
    TraceOutput* g_OutputToChange = nullptr;
    // Runs in each preparation of the pinned playable but acts once: the pointer is cleared
    // afterwards, so later frames leave the other graph alone.
    void ChangeTheOtherGraphsSource(TracePlayable&)
    {
        if (g_OutputToChange != nullptr)
            g_OutputToChange->SetSourcePlayable(g_SourceToSet);
        g_OutputToChange = nullptr;
    }

    TEST_F(DirectorFixture, StepAfterPreparingSeesChangesMadeBeforeOrDuringTheStage)
    {
        for (const bool duringTheStage : {false, true})
        {
            // A new director per round, so each row holds exactly the one graph the assertions
            // below expect.
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            director->SetAudioClockSource(&m_NoAudio);
            g_OutputToChange = nullptr;
            PlayableGraph& jobGraph = MakeGraph();
            TracePlayable* first = Make(jobGraph, "first");
            TracePlayable* second = Make(jobGraph, "second");
            // A playable's first pass marks its output dirty: only the source change counts here.
            second->SetFlag(Playable::kDirtyFlag, false);
            TraceOutput* output = Output(jobGraph, first);
            director->Play(jobGraph);
            PlayableGraph& mainGraph = MakeGraph();
            TracePlayable* pinned = Make(mainGraph, "pinned");
            pinned->SetJobSafe(false);
            pinned->onPrepare = &ChangeTheOtherGraphsSource;
            Output(mainGraph, pinned);
            director->Play(mainGraph);
            // Settles the rows and uses up the first source change, so the counter below starts
            // from a quiet state.
            Frame(0.02f);
            ASSERT_EQ(director->GetJobRowSize(kDirectorStageUpdate), 1u);
            ASSERT_EQ(director->GetMainRowSize(kDirectorStageUpdate), 1u);
            const int before = output->sourceChanges;
            director->SampleFrameTimeFrom(0.02f, 0.02f);
            g_SourceToSet = second;
            // During the stage the change is left to the pinned playable, which is prepared after
            // the job row; before the stage it is made right here. Both ways must lead to one
            // notification.
            if (duringTheStage)
                g_OutputToChange = output;
            else
                output->SetSourcePlayable(second);
            director->RunStage(kDirectorStageUpdate);
            EXPECT_EQ(output->sourceChanges, before + 1) << (duringTheStage ? "during" : "before");
            EXPECT_FALSE(output->IsDirty()) << (duringTheStage ? "during" : "before");
            // A second run with nothing changed must not notify again.
            director->RunStage(kDirectorStageUpdate);
            EXPECT_EQ(output->sourceChanges, before + 1) << (duringTheStage ? "during" : "before") << ", once";
        }
    }

    // The pause reaches playables through the playing list, so those of a graph that was never
    // played hear nothing.
    TEST_F(DirectorFixture, PausingTellsEveryPlayableOfPlayingGraphs)
    {
        struct PauseCounting : Playable
        {
            explicit PauseCounting(int32_t kind) : Playable(kind) {}
            void OnPlayerPause(bool paused) override { pauses.push_back(paused); }
            std::vector<bool> pauses;
        };
        PlayableGraph& graph = MakeGraph();
        PauseCounting* p = CreatePlayable<PauseCounting>(graph, kAnyOutputKind, 0);
        Output(graph, p);
        PlayableGraph& stopped = MakeGraph();
        PauseCounting* q = CreatePlayable<PauseCounting>(stopped, kAnyOutputKind, 0);
        director->Play(graph);
        // Without the flush the play would still be queued, the graph would not be in the playing
        // list and no pause would be recorded.
        director->FlushCommands();
        director->SetPlayerPaused(true);
        director->SetPlayerPaused(false);
        EXPECT_EQ(p->pauses, (std::vector<bool>{true, false}));
        EXPECT_TRUE(q->pauses.empty());
    }

    // The clock moves by the frame's delta plus a share of its drift from the device, so it
    // approaches the output position gradually instead of jumping to it after the first sample.
    TEST_F(DirectorFixture, AudioClockFollowsTheOutputPosition)
    {
        MovableAudio audio;
        audio.position = 48000;
        director->SetAudioClockSource(&audio);
        director->SampleFrameTimeFrom(0.1f, 0.1f);
        EXPECT_EQ(director->GetFrameClock().dspSamplePosition, 48000u)
            << "the first update starts at the audio position";
        EXPECT_EQ(director->GetFrameClock().dspDelta, 0.0f);
        audio.position += 4800;
        director->SampleFrameTimeFrom(0.1f, 0.1f);
        // The clock lagged one frame behind the output: drift 4800 / 2 = 2400 is beyond half a
        // buffer, so 2400 x 0.1 x 0.5 = 120 samples are added to the frame's 4800.
        EXPECT_NEAR(director->GetFrameClock().dspDelta, 4920.0f / 48000.0f, 1e-6f);
        // 48000 + 4920 = 52920, which is 120 samples past the device's 52800: the correction came
        // on top of a full frame.
        EXPECT_EQ(director->GetFrameClock().dspSamplePosition, 52920u);
        director->SetPlayerPaused(false);
        EXPECT_EQ(director->GetFrameClock().dspSamplePosition, 0u) << "a resume restarts from the audio clock";
        // The source above is a local of this test and the director keeps only a pointer to it, so
        // it is replaced before the local goes out of scope.
        director->SetAudioClockSource(&m_NoAudio);
    }
} // namespace director_tests
