// The modal stack, the message queue and the manager's lifetime, driven by synthetic events on
// the stand-in's fake clock.

#include "engine/core/filescan.h"
#include "engine/ui/windowscript.h"
#include "tests/engine/ui/manager_fixture.h"
#include "tests/fixtures/childprocess.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace manager_test {
namespace {

// Counts its deletions.
class TCountedMessage : public TMessage {
public:
    // The counter is held by reference, so it must outlive the message. The target defaults to
    // none, which leaves delivery to the manager's fallback rules.
    TCountedMessage(int32_t kind, const char* name, int& deletions, TWindow* target = nullptr)
        : TMessage(kind, name, target), mDeletions(deletions) {}
    // The counter is bumped on destruction. This lets a test see that the manager deleted a
    // message it took ownership of, such as exactly one deletion after a kQuitNow is handled.
    ~TCountedMessage() override { ++mDeletions; }

private:
    int& mDeletions;
};

// Counts the runs of a modal window's task list.
struct TCountingTask : TAnimTask {
    explicit TCountingTask(int& runs) : mRuns(runs) {}
    // It returns true on every run; the tests read only how many runs happened.
    bool Animate() override {
        ++mRuns;
        return true;
    }
    int& mRuns;
};

using TWindowManagerTest = TManagerTest;

// At start the root screen is the only layer. It covers the whole 800 by 600 screen, holds the
// focus, and reports an all-zero background.
TEST_F(TWindowManagerTest, RootScreenIsTheBottomLayer) {
    EXPECT_EQ(Manager()->GetRootWindow(), mScreen);
    EXPECT_STREQ(mScreen->GetClassName(), "TScreen");
    EXPECT_EQ(RectText(mScreen->GetRect()), "0,0,800,600");
    EXPECT_EQ(Manager()->GetFocus(), mScreen);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"_screen_"}));
    // The colour is pre-filled with ones, so a call that reports success without writing it fails
    // the zero-sum check below.
    TColor background{1, 1, 1, 1};
    ASSERT_TRUE(Manager()->GetRootBackground(&background));
    EXPECT_EQ(background.r + background.g + background.b + background.a, 0.0f);
    // Only modal windows go on the stack, each once.
    TProbe loose("loose", mJournal);
    // Three pushes are rejected here: a window that is not modal, the screen already on the stack,
    // and null. Only the first two are expected to log.
    Manager()->PushModal(&loose);
    Manager()->PushModal(mScreen);
    Manager()->PushModal(nullptr);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"_screen_"}));
    EXPECT_NE(LogText().find("PushModal: window 'loose' is no modal window"), std::string::npos);
    EXPECT_NE(LogText().find("PushModal: window '_screen_' is on the modal stack already"),
              std::string::npos);
}

TEST_F(TWindowManagerTest, PushModalStacksAndPausesTheLayerBelow) {
    TProbeDialog* first = Push("first", {100, 100, 300, 200});
    // The journal is cleared so that only the focus change caused by the second push is compared.
    mJournal.clear();
    // After 40 units the first dialog's clock reads 40, so it started at zero when the dialog was
    // pushed.
    standin::AdvanceTime(40);
    const int64_t firstAt = first->GetClock().GetTime();
    EXPECT_EQ(firstAt, 40) << "a pushed dialog's clock runs from its push";
    const int64_t screenAt = mScreen->GetClock().GetTime();

    TProbeDialog* second = Push("second");
    EXPECT_EQ(Stack(), (std::vector<std::string>{"second", "first", "_screen_"}));
    // With no rectangle given, the second dialog takes the first one's size at the origin: 300-100
    // by 200-100 gives 0,0,200,100.
    EXPECT_EQ(RectText(second->GetRect()), "0,0,200,100") << "sized to its parent";
    EXPECT_EQ(Manager()->GetFocus(), second);
    EXPECT_EQ(mJournal, (TJournal{"second focus from first"}));

    // With the second dialog on top, 100 units pass. Only its clock moves, from 0 to 100; the
    // first dialog and the screen keep their readings.
    standin::AdvanceTime(100);
    EXPECT_EQ(first->GetClock().GetTime(), firstAt) << "the layer below stands still";
    EXPECT_EQ(mScreen->GetClock().GetTime(), screenAt);
    EXPECT_EQ(second->GetClock().GetTime(), 100);
}

TEST_F(TWindowManagerTest, OnlyTheTopLayersTasksRun) {
    int screenRuns = 0;
    int dialogRuns = 0;
    mScreen->AddTask(new TCountingTask(screenRuns));
    // Each idle event runs the top layer's task list once.
    Send(MakeEvent(kEventIdle));
    EXPECT_EQ(screenRuns, 1);

    TProbeDialog* dialog = Push("dialog");
    dialog->AddTask(new TCountingTask(dialogRuns));
    Send(MakeEvent(kEventIdle));
    Send(MakeEvent(kEventIdle));
    EXPECT_EQ(screenRuns, 1) << "a covered layer's tasks do not run";
    EXPECT_EQ(dialogRuns, 2);
    // A repaint runs no tasks.
    Send(MakeEvent(kEventRepaint));
    EXPECT_EQ(dialogRuns, 2);

    // Popping by name makes the screen the top again, so the next idle event runs its task and the
    // count reaches two.
    Manager()->DoPopModal("dialog");
    Send(MakeEvent(kEventIdle));
    EXPECT_EQ(screenRuns, 2);
}

TEST_F(TWindowManagerTest, PopModalQueuesTheLayerAndHandsTheFocusDown) {
    // A panel with a child gives the popped dialog descendants two levels deep, so the
    // notification order can be checked.
    TProbeDialog* dialog = Push("dialog", {0, 0, 400, 300});
    TProbe* panel = Add(dialog, "panel", {10, 10, 100, 100});
    Add(panel, "inner", {0, 0, 10, 10});
    int runs = 0;
    dialog->AddTask(new TCountingTask(runs));
    // The id text is captured now because the dialog is deleted by the next event.
    const str idText = dialog->GetIdText();
    mJournal.clear();

    // The pop detaches the dialog from the screen, moves the focus down, clears the dialog's tasks
    // and notifies its descendants. Deletion is deferred, so the pointers stay usable until the
    // next event.
    Manager()->PopModal();
    EXPECT_EQ(Stack(), (std::vector<std::string>{"_screen_"}));
    EXPECT_EQ(dialog->GetParent(), nullptr);
    EXPECT_TRUE(mScreen->GetChildren().empty());
    EXPECT_EQ(Manager()->GetFocus(), mScreen);
    EXPECT_EQ(mJournal, (TJournal{"inner popped", "panel popped"}))
        << "descendants hear of it, children first; nothing is deleted yet";
    dialog->RunTasks(0);
    EXPECT_EQ(runs, 0) << "its tasks were cleared";
    EXPECT_TRUE(Manager()->GetQueuedMessages().empty());

    // The next event deletes it; its kModalClosed, named by its id text, is queued then.
    mJournal.clear();
    // Any event first deletes the popped layer, parent before children. After that the queue holds
    // one kModalClosed with no target, named by the id text captured above.
    Send(MakeEvent(kEventActivation));
    EXPECT_EQ(mJournal, (TJournal{"dialog deleted", "panel deleted", "inner deleted"}));
    ASSERT_EQ(Manager()->GetQueuedMessages().size(), 1u);
    const TMessage* closed = Manager()->GetQueuedMessages().front();
    EXPECT_EQ(closed->GetKind(), TMessage::kModalClosed);
    EXPECT_EQ(closed->GetName(), idText);
    EXPECT_EQ(closed->GetTarget(), nullptr);
}

TEST_F(TWindowManagerTest, DoPopModalByNameOrIdText) {
    struct TCase {
        const char* text;
        std::vector<std::string> left;
    };
    // The stack is rebuilt for each case: _screen_, a, b, c (top).
    const TCase cases[] = {
        {"nothing", {"c", "b", "a", "_screen_"}},
        {"c", {"b", "a", "_screen_"}},
        {"a", {"_screen_"}},
        {"_screen_", {"_screen_"}},
        {"", {"c", "b", "a", "_screen_"}},
    };
    // Each case pushes a fresh a, b and c. Afterwards it pops down to the screen and sends an
    // activation event, which deletes the popped layers so the next case starts from the root
    // alone.
    for (const TCase& c : cases) {
        Push("a");
        Push("b");
        Push("c");
        Manager()->DoPopModal(c.text);
        EXPECT_EQ(Stack(), c.left) << "'" << c.text << "'";
        Manager()->DoPopModal("_screen_");
        Send(MakeEvent(kEventActivation));
    }

    // The id text names a layer as well as its name does, the root's included.
    TProbeDialog* a = Push("a");
    Push("b");
    // Popping by a's id text removes a together with b above it.
    Manager()->DoPopModal(a->GetIdText());
    EXPECT_EQ(Stack(), (std::vector<std::string>{"_screen_"}));
    Push("a");
    // The root's id text, like its name, clears every layer above the root.
    Manager()->DoPopModal(mScreen->GetIdText());
    EXPECT_EQ(Stack(), (std::vector<std::string>{"_screen_"}));

    // Events still reach the root after every layer above it went.
    Add(mScreen, "window", {0, 0, 100, 100});
    // This activation event also deletes the layers popped above, so the journal is cleared only
    // after it.
    Send(MakeEvent(kEventActivation));
    mJournal.clear();
    // The press at 5,5 lands inside the window added to the root, which proves the root still
    // dispatches input.
    Send(MakeEvent(kEventLeftDown, 5, 5));
    EXPECT_EQ(mJournal, (TJournal{"window down 5,5"}));
}

TEST_F(TWindowManagerTest, DoPopModalResumesTheClockOfTheNewTop) {
    TProbeDialog* lower = Push("lower");
    // While upper is on top, lower's clock is paused, so the 50 units advanced next do not reach
    // it.
    Push("upper");
    standin::AdvanceTime(50);
    const int64_t lowerAt = lower->GetClock().GetTime();
    // Popping by name resumes the new top's clock. After 30 more units lower reads lowerAt + 30.
    Manager()->DoPopModal("upper");
    standin::AdvanceTime(30);
    EXPECT_EQ(lower->GetClock().GetTime(), lowerAt + 30);

    // A name that matches nothing pops nothing but resumes the top's clock.
    lower->GetClock().Pause();
    Manager()->DoPopModal("no such layer");
    EXPECT_EQ(Manager()->GetTopModal(), lower);
    standin::AdvanceTime(20);
    EXPECT_EQ(lower->GetClock().GetTime(), lowerAt + 50);

    // A plain PopModal leaves the new top's clock paused.
    Push("again");
    // PopModal does not resume lower's clock, so its reading stays fixed across the next 20 units.
    Manager()->PopModal();
    const int64_t pausedAt = lower->GetClock().GetTime();
    standin::AdvanceTime(20);
    EXPECT_EQ(lower->GetClock().GetTime(), pausedAt);
}

TEST_F(TWindowManagerTest, CloseWindowMessagePopsTheNamedLayer) {
    TProbeDialog* lower = Push("lower");
    TProbeDialog* upper = Push("upper");
    TProbe* focus = Add(upper, "edit", {0, 0, 10, 10});
    upper->SetDefaultFocus(focus);
    mJournal.clear();

    // An empty name is taken and changes nothing: the default focus child does not see it.
    TWindow::SendMessage(upper, new TMessage(TMessage::kCloseWindow, "", nullptr));
    EXPECT_EQ(Stack(), (std::vector<std::string>{"upper", "lower", "_screen_"}));
    EXPECT_EQ(mJournal, (TJournal{"upper message 1 ''"}));

    // Any other kind is declined.
    EXPECT_FALSE(
        lower->OnMessage(std::make_unique<TMessage>(TMessage::kGeneric, "lower", nullptr).get()));

    // Posted, it reaches the focus window and climbs to the dialog, which pops down to the name.
    Manager()->PostMessage(new TMessage(TMessage::kCloseWindow, lower->GetIdText(), nullptr));
    Manager()->ProcessMessages();
    EXPECT_EQ(Stack(), (std::vector<std::string>{"_screen_"}));
}

TEST_F(TWindowManagerTest, ModalClosedCarriesTheIdText) {
    // Ids are counted process-wide: a fresh process makes the window with id 5.
    const pid_t child = testing_fixtures::SpawnChild("ModalClosedOfWindow5", {});
    ASSERT_GT(child, 0);
    // The child must exit with status 0, waited for with a limit of 60.
    EXPECT_EQ(testing_fixtures::WaitForProcess(child, 60), 0);
}

TEST_F(TWindowManagerTest, MessagesGoToTheTargetElseTheFocusElseTheTop) {
    TProbeDialog* dialog = Push("dialog");
    TProbe* target = Add(dialog, "target", {0, 0, 10, 10});
    TProbe* doomed = Add(dialog, "doomed", {20, 0, 30, 10});
    TProbe* inside = Add(doomed, "inside", {0, 0, 5, 5});
    TProbe* focus = Add(dialog, "focus", {40, 0, 50, 10});
    Manager()->SetFocus(focus);
    // Only focus and target accept messages, so each journal line shows which window finally took
    // a message.
    focus->mOnMessage = [] { return true; };
    target->mOnMessage = [] { return true; };
    mJournal.clear();

    Manager()->PostMessage(new TMessage(TMessage::kGeneric, "to target", target));
    Manager()->PostMessage(new TMessage(TMessage::kGeneric, "to inside", inside));
    Manager()->PostMessage(new TMessage(TMessage::kGeneric, "untargeted", nullptr));
    // Its target is deleted before the queue is processed: the focus window gets it.
    dialog->RemoveChild(doomed);
    Manager()->DeleteWindowLater(doomed);
    Send(MakeEvent(kEventIdle));
    EXPECT_EQ(mJournal,
              (TJournal{"doomed deleted", "inside deleted", "target message 0 'to target'",
                        "focus message 0 'to inside'", "focus message 0 'untargeted'"}));

    // Without a focus window the top modal window gets it.
    mJournal.clear();
    // With no focus, an untargeted message goes to the top modal layer, here the dialog.
    Manager()->SetFocus(nullptr);
    Manager()->PostMessage(new TMessage(TMessage::kGeneric, "no focus", nullptr));
    Manager()->ProcessMessages();
    EXPECT_EQ(mJournal, (TJournal{"dialog message 0 'no focus'"}));
}

TEST_F(TWindowManagerTest, MessagesPostedWhileDispatchingAreDeliveredInTheSamePass) {
    TProbe* window = Add(mScreen, "window", {0, 0, 10, 10});
    Manager()->SetFocus(window);
    mJournal.clear();
    int posted = 0;
    window->mOnMessage = [&posted] {
        // The two-post limit keeps the handler from posting forever. Both follow-ups arrive in the
        // same ProcessMessages call, which ends with an empty queue.
        if (posted < 2) {
            ++posted;
            GetWindowManager()->PostMessage(new TMessage(TMessage::kGeneric, "follow-up", nullptr));
        }
        return true;
    };
    Manager()->PostMessage(new TMessage(TMessage::kGeneric, "first", nullptr));
    Manager()->ProcessMessages();
    EXPECT_EQ(mJournal, (TJournal{"window message 0 'first'", "window message 0 'follow-up'",
                                  "window message 0 'follow-up'"}));
    EXPECT_TRUE(Manager()->GetQueuedMessages().empty());
}

TEST_F(TWindowManagerTest, QuitNowEndsTheProgramEvenWhenAWindowWouldTakeIt) {
    TProbe* window = Add(mScreen, "window", {0, 0, 10, 10});
    window->mOnMessage = [] { return true; };
    int deletions = 0;
    // A kQuitNow is aimed at a window that accepts everything. No window is offered it, the
    // message is deleted exactly once, and a quit event is queued.
    Manager()->PostMessage(new TCountedMessage(TMessage::kQuitNow, "", deletions, window));
    Send(MakeEvent(kEventIdle));
    EXPECT_TRUE(mJournal.empty()) << "no window sees it";
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(Next().type, kEventQuit);
}

TEST_F(TWindowManagerTest, EventsAfterTheStackWentAreDropped) {
    // Popping the root empties the stack. A second pop then only logs.
    Manager()->PopModal();
    EXPECT_EQ(Manager()->GetTopModal(), nullptr);
    EXPECT_EQ(Manager()->GetRootWindow(), nullptr);
    Manager()->PopModal();
    EXPECT_NE(LogText().find("PopModal: the modal stack is empty"), std::string::npos);
    int deletions = 0;
    Manager()->PostMessage(new TCountedMessage(TMessage::kGeneric, "", deletions));
    // The first event deletes the popped root; the message stays queued.
    Send(MakeEvent(kEventIdle));
    Send(MakeEvent(kEventLeftDown, 1, 1));
    EXPECT_EQ(deletions, 0);
    // An explicit pass with no window to receive the message deletes it.
    Manager()->ProcessMessages();
    EXPECT_EQ(deletions, 1) << "with nowhere to go a message is deleted";
    TRect rect{};
    EXPECT_FALSE(Manager()->GetRootRect(&rect));
    TColor background{};
    EXPECT_FALSE(Manager()->GetRootBackground(&background));
    // A new root screen can be made.
    Manager()->CreateRootScreen(640, 480);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"_screen_"}));
}

TEST_F(TWindowManagerTest, DestroyingTheManagerWithDialogsOpenDeletesEverything) {
    TProbeDialog* lower = Push("lower", {0, 0, 400, 300});
    Add(lower, "a", {0, 0, 10, 10});
    TProbeDialog* upper = Push("upper", {0, 0, 200, 100});
    TProbe* b = Add(upper, "b", {0, 0, 10, 10});
    // Before teardown, b is tracked and focused, another window waits for deferred deletion, and
    // two messages are queued, one aimed at b.
    Manager()->StartTracking(b);
    Manager()->SetFocus(b);
    TProbe* queued = Add(mScreen, "queued", {0, 0, 10, 10});
    mScreen->RemoveChild(queued);
    Manager()->DeleteWindowLater(queued);
    int deletions = 0;
    Manager()->PostMessage(new TCountedMessage(TMessage::kGeneric, "", deletions, b));
    Manager()->PostMessage(new TCountedMessage(TMessage::kGeneric, "", deletions));
    mJournal.clear();

    // Deleting the platform tears down the manager with both dialogs still open.
    delete mPlatform;
    // The pointer is cleared so no later code reaches the freed platform.
    mPlatform = nullptr;
    TJournal deleted;
    // Only deletion lines are kept, and they are sorted, so the check ignores teardown order.
    std::copy_if(mJournal.begin(), mJournal.end(), std::back_inserter(deleted),
                 [](const std::string& line) { return line.ends_with(" deleted"); });
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (TJournal{"a deleted", "b deleted", "lower deleted", "queued deleted",
                                 "upper deleted"}));
    // Both queued messages are deleted, the one aimed at b included.
    EXPECT_EQ(deletions, 2);
}

TEST_F(TWindowManagerTest, ALayerDeletedWithoutPopLeavesTheStack) {
    TProbeDialog* lower = Push("lower");
    Push("upper");
    mScreen->RemoveChild(lower);
    // Deleting lower directly removes it from the stack, and upper above it goes too.
    delete lower;
    EXPECT_EQ(Stack(), (std::vector<std::string>{"_screen_"}));
    // No expectation follows; the test passes if handling the event completes.
    Send(MakeEvent(kEventLeftDown, 1, 1));
}

TEST_F(TWindowManagerTest, RegisterWindowTypeDefinesTheLuaConstructor) {
    TWindowScript* script = Manager()->GetWindowScript();
    ASSERT_NE(script, nullptr);
    // Registering a type also gives the script a Lua constructor of the same name.
    Manager()->RegisterWindowType("Probe", &TWindow::Create);
    EXPECT_EQ(script->FindWindowType("Probe"), &TWindow::Create);
    EXPECT_EQ(script->FindWindowType("Other"), nullptr);
    // The constructor announces the table, names its type and builds it later with DoWindow.
    script->DoLuaString("function Creating(name, t) gAnnounced = name end\n"
                        "function DoWindow(t) gBuilt = t.typename .. t.label end\n"
                        "local build = Probe{ label = '!' }\n"
                        "gBefore = gBuilt == nil\n"
                        "build()\n");
    EXPECT_EQ(script->GetGlobalString("gAnnounced"), str("Probe"));
    EXPECT_EQ(script->GetGlobalNumber("gBefore"), 0.0);
    EXPECT_EQ(script->GetGlobalString("gBuilt"), str("Probe!"));
}

TEST_F(TWindowManagerTest, RunWindowScriptAndString) {
    // A script file the file layer finds under its bare name, as it finds the assets.
    testing_fixtures::TempDir folder;
    folder.Write("assets/dialog.lua", "gFromFile = 7");
    // The working folder moves into the temporary folder so that "assets" resolves there.
    SetCurrentDirectoryA(folder.Path().string().c_str());
    // The folder is scanned again after each new file so the file can be found by its bare name.
    ScanFolder("assets", str());
    EXPECT_TRUE(Manager()->RunWindowScript(mScreen, "dialog.lua"));
    EXPECT_FALSE(Manager()->RunWindowScript(mScreen, "no_such_dialog.lua"));
    // An empty one makes nothing either, and says so as a missing one does.
    folder.Write("assets/empty.lua", "\n \n");
    ScanFolder("assets", str());
    // A script holding only blanks reports failure, as a missing file does.
    EXPECT_FALSE(Manager()->RunWindowScript(mScreen, "empty.lua"));
    // Strings run in the same script state as files, so gFromFile 7 yields gFromString 8.
    Manager()->RunWindowString(mScreen, "gFromString = gFromFile + 1");
    EXPECT_EQ(Manager()->GetWindowScript()->GetGlobalNumber("gFromString"), 8.0);
}

} // namespace
} // namespace manager_test

// A fresh process, whose window ids start at 0: the root screen has id 0, four windows 1 to 4,
// and the dialog id 5.
CHILD_ENTRY(ModalClosedOfWindow5) {
    testing_fixtures::TempDir runtime;
    standin::SetRuntimeFolder(runtime.Path().string());
    RegisterWindowSystem();
    char commandLine[1] = "";
    auto* platform = new TPlatform(
        new TWin32Platform(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL, true));
    TWindowManager* manager = GetWindowManager();
    manager->CreateRootScreen(800, 600);
    // These four plain windows take ids 1 to 4, so the dialog made next gets id 5.
    for (int i = 0; i < 4; ++i) {
        manager->GetRootWindow()->AddChild(new TWindow, false);
    }
    auto* dialog = new TModalWindow;
    manager->PushModal(dialog);
    manager->PopModal();
    TEvent event;
    event.type = kEventActivation;
    // The activation event deletes the popped dialog and queues its kModalClosed message.
    manager->HandleEvent(event);
    const bool ok = dialog != nullptr && manager->GetQueuedMessages().size() == 1 &&
                    manager->GetQueuedMessages().front()->GetName() == str("       5") &&
                    manager->GetQueuedMessages().front()->GetKind() == TMessage::kModalClosed;
    delete platform;
    // The exit status carries the result back to the parent test, with 0 meaning every check held.
    return ok ? 0 : 1;
}
