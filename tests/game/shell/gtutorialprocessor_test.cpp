// The tutorial engine on a fixture set and the fixture level's objects: start conditions (counter,
// map order, dependence, wait), closing conditions (events in reverse, clicks in order, OK),
// events while a step shows and the tutorials they start meanwhile, skip all, blocking of the level
// objects, OrderBlock, the set functions, the seen mark, the broken initor's box, and tutorials
// destroyed or objects gone while tutorials still name them.

#include "engine/core/random.h"
#include "game/common/GUserManager.h"
#include "game/world/GPlayerInfo.h"
#include "platform/win32/standin.h"
#include "tests/game/shell/tutorial_fixture.h"

#include <gtest/gtest.h>

namespace tutorial_test {
namespace {

using TutorialProcessorTest = TTutorialTest;

// A step closed by its OK button.
const std::string kOk = "window = 'tw', msg = 'hello', close = { button = 'ok' }";

// The close list { 'A', 'B' } is matched from its end, so B must come first and then A: the first
// A is ignored, B advances the condition, and the second A closes the step and finishes act.
TEST_F(TutorialProcessorTest, ACloseActionArrayIsExpectedFromItsLastElement) {
    Open(Tut("act", "action = 'go'",
             "window = 'tw', msg = 'hello', close = { action = { 'A', 'B' } }"));
    Event("booth", "go");
    ASSERT_EQ(Current(), "act");
    Event("booth", "A");
    EXPECT_EQ(Current(), "act") << "A is expected last";
    Event("booth", "B");
    EXPECT_EQ(Current(), "act");
    Event("booth", "A");
    EXPECT_EQ(Current(), "");
    EXPECT_TRUE(Tutorial("act")->IsFinished());
}

// The click list has two steps, first booth and then x or lamp. Any level object's click counts
// during the step, since OnClick returns true, but only the click that matches the current step
// advances it: lamp first does nothing, and booth then lamp closes the step.
TEST_F(TutorialProcessorTest, ACloseClickArrayIsExpectedInOrderAndEachStepListsNames) {
    Open(Tut("clk", "action = 'go'",
             "window = 'tw', msg = 'hello', close = { click = { 'booth', { 'x', 'lamp' } } }"));
    ASSERT_NE(Tutorial("clk")->GetAction()->GetCloseTrigger(), nullptr);
    EXPECT_EQ(Tutorial("clk")->GetAction()->GetCloseTrigger()->GetClickSteps().size(), 2u);
    Event("booth", "go");
    ASSERT_EQ(Current(), "clk");
    EXPECT_TRUE(Processor().OnClick(Object("lamp")));
    EXPECT_EQ(Current(), "clk") << "the lamp is the second step";
    EXPECT_TRUE(Processor().OnClick(Object("booth")));
    EXPECT_EQ(Current(), "clk");
    EXPECT_TRUE(Processor().OnClick(Object("lamp")));
    EXPECT_EQ(Current(), "");
}

// With counter = 2 and id = 'lamp', the booth's event leaves GetRemaining at 2. The lamp's first
// two events use up the counter without a start, and its third event starts c.
TEST_F(TutorialProcessorTest, ACounterLetsThatManyMatchingEventsPass) {
    Open(Tut("c", "action = 'go', id = 'lamp', counter = 2", kOk));
    Event("booth", "go");
    EXPECT_EQ(Tutorial("c")->GetInitor()->GetRemaining(), 2) << "another object does not count";
    Event("lamp", "go");
    Event("lamp", "go");
    EXPECT_EQ(Current(), "");
    Event("lamp", "go");
    EXPECT_EQ(Current(), "c");
}

// Both a and b listen for 'go', but a also needs the event's object at (600, 450). The booth fails
// that test, so it starts b and is recorded as b's start object. The lamp's event later starts a,
// and b, already finished, does not restart.
TEST_F(TutorialProcessorTest, OfTwoInitorsUnderOneEventTheFirstWhoseConditionsHoldStarts) {
    // Steps without a closing condition finish as soon as they open.
    Open(Tut("a", "action = 'go', pos = { x = 600, y = 450 }", "window = 'tw', msg = 'hello'") +
         Tut("b", "action = 'go'", "window = 'tw', msg = 'hello'"));
    Event("booth", "go");
    EXPECT_FALSE(Tutorial("a")->IsFinished()) << "the booth does not stand at a's place";
    EXPECT_TRUE(Tutorial("b")->IsFinished());
    EXPECT_EQ(Tutorial("b")->GetStartObject(), Object("booth"));
    Event("lamp", "go");
    EXPECT_TRUE(Tutorial("a")->IsFinished());
    EXPECT_EQ(Current(), "");
}

// While shown is on screen, 'A' only advances shown's close condition. shown finishes, other
// neither starts nor waits in GetPending, and a second 'A' with nothing shown starts other.
TEST_F(TutorialProcessorTest, AnEventWhileAStepShowsOnlyAdvancesItsClosingCondition) {
    Open(Tut("shown", "action = 'go'", "window = 'tw', msg = 'hello', close = { action = 'A' }") +
         Tut("other", "action = 'A'", "window = 'tw', msg = 'hello'"));
    Event("booth", "go");
    Event("booth", "A");
    EXPECT_EQ(Current(), "");
    EXPECT_TRUE(Tutorial("shown")->IsFinished());
    EXPECT_FALSE(Tutorial("other")->IsFinished());
    EXPECT_TRUE(Processor().GetPending().empty());
    Event("booth", "A");
    EXPECT_TRUE(Tutorial("other")->IsFinished());
}

// An event for another tutorial while a step shows is not lost: that tutorial waits, once however
// often its event comes, and starts when the step closes, after the step's own next one; its
// object gone meanwhile, it starts without one. An act on an object the step points at or leaves
// usable is the step's own and starts nothing. (Such an event was dropped for good.)
TEST_F(TutorialProcessorTest, AnEventForAnotherTutorialWhileAStepShowsStartsItWhenTheStepCloses) {
    // shown points at the booth and chains to after, whose not_block leaves the object at (600,
    // 450) usable. late starts on x and other starts on y.
    Open(Tut("shown", "action = 'go'", kOk + ", target = { id = 'booth' }",
             "next_tutorial = 'after'") +
         "after = { message = { " + kOk +
         ", not_block = { { pos = { x = 600, y = 450 } } } } },\n" +
         Tut("late", "action = 'x'", kOk) + Tut("other", "action = 'y'", kOk));
    Event("booth", "go");
    ASSERT_EQ(Current(), "shown");
    // The booth is shown's target, so its x belongs to the step and queues nothing; the lamp's x
    // queues late.
    Event("booth", "x");
    EXPECT_TRUE(Processor().GetPending().empty()) << "the step points at the booth";
    Event("lamp", "x");
    ASSERT_EQ(Processor().GetPending().size(), 1u);
    // Closing shown brings up its next_tutorial, after, before late, which is still waiting.
    Processor().StopTutorial(false);
    ASSERT_EQ(Current(), "after") << "the step's next one first";
    // after leaves the lamp usable, so the lamp's y queues nothing. The booth's y and x, three
    // times over, queue other once, and late stays queued once, which makes two entries.
    Event("lamp", "y");
    EXPECT_EQ(Processor().GetPending().size(), 1u) << "the step leaves the lamp usable";
    for (int i = 0; i < 3; ++i) {
        Event("booth", "y");
        Event("booth", "x");
    }
    EXPECT_EQ(Processor().GetPending().size(), 2u) << "each waits once";
    // Once the booth is removed, late still starts with the lamp from its first queuing, while
    // other, queued by the booth, starts with a null start object.
    EXPECT_EQ(GLogicalManager::Instance().RemoveObject(Object("booth"), true), 1);
    Processor().StopTutorial(false);
    EXPECT_EQ(Current(), "late");
    EXPECT_EQ(Tutorial("late")->GetStartObject(), Object("lamp")) << "its first start's object";
    Processor().StopTutorial(false);
    EXPECT_EQ(Current(), "other");
    EXPECT_EQ(Tutorial("other")->GetStartObject(), nullptr) << "the booth left";
    Processor().StopTutorial(false);
    EXPECT_EQ(Current(), "");
    EXPECT_TRUE(Processor().GetPending().empty());
}

// A waiting tutorial whose closing events all come while it waits has had its moment: it is
// finished unseen, its next one waits in its place, and one depending on it can start. (It showed
// later and waited for an event that had already come; one depending on it never started.)
TEST_F(TutorialProcessorTest, AWaitingTutorialThatHearsItsCloseIsDoneAndLetsItsDependentsStart) {
    // late waits while shown is on screen. Its close list { 'b', 'a' } is expected from the end,
    // so a must come before b.
    Open(Tut("shown", "action = 'go'", kOk) +
         Tut("late", "action = 'x'",
             "window = 'tw', msg = 'hello', close = { action = { 'b', 'a' } }",
             "next_tutorial = 'after'") +
         "after = { message = { " + kOk + " } },\n" +
         Tut("dependent", "action = 'd', dependence = 'late'", kOk));
    Event("booth", "go");
    Event("lamp", "x");
    ASSERT_EQ(Processor().GetPending().size(), 1u);
    // b before a, or an a with no object, leaves late waiting and unfinished. The lamp's a and
    // then b finish late unseen and put its next_tutorial, after, at the front of the queue.
    Event("lamp", "b");
    Processor().OnGameEvent(nullptr, "a");
    EXPECT_EQ(Processor().GetPending().size(), 1u) << "out of order, or without an object";
    Event("lamp", "a");
    EXPECT_FALSE(Tutorial("late")->IsFinished()) << "half its closing condition";
    Event("lamp", "b");
    EXPECT_TRUE(Tutorial("late")->IsFinished());
    ASSERT_EQ(Processor().GetPending().size(), 1u);
    EXPECT_EQ(Processor().GetPending().front().first, Tutorial("after"));
    // Now that late is finished, dependent's dependence holds, and the lamp's d queues dependent
    // behind after. Closing shown brings up after, and closing after brings up dependent.
    Event("lamp", "d");
    EXPECT_EQ(Processor().GetPending().size(), 2u) << "its dependence is met";
    Processor().StopTutorial(false);
    EXPECT_EQ(Current(), "after");
    Processor().StopTutorial(false);
    EXPECT_EQ(Current(), "dependent");

    // Queued afresh, it counts its closing events afresh.
    Processor().Reset();
    Event("booth", "go");
    Event("lamp", "a");
    Event("lamp", "x");
    // The lamp's a that came before x was heard before late was queued and does not count. Only
    // the a after x counts, which is half of the condition, so late stays unfinished and shows
    // once shown closes.
    Event("lamp", "a");
    EXPECT_FALSE(Tutorial("late")->IsFinished());
    Processor().StopTutorial(false);
    EXPECT_EQ(Current(), "late");
}

// later's dependence resolves at load to the tutorial named first. The 'go' event starts later
// only after first has finished.
TEST_F(TutorialProcessorTest, ADependenceHoldsTheStartUntilTheNamedTutorialFinished) {
    Open(Tut("later", "action = 'go', dependence = 'first'", "window = 'tw', msg = 'hello'") +
         Tut("first", "action = 'f'", "window = 'tw', msg = 'hello'"));
    EXPECT_EQ(Tutorial("later")->GetInitor()->GetDependence(), Tutorial("first"));
    Event("booth", "go");
    EXPECT_FALSE(Tutorial("later")->IsFinished());
    Event("booth", "f");
    Event("booth", "go");
    EXPECT_TRUE(Tutorial("later")->IsFinished());
}

// wait_tutorial = 'first' queues waiter even though no step shows. When first is stopped with keep
// = true, waiter stays queued.
TEST_F(TutorialProcessorTest, AWaitingTutorialWaitsEvenWithNothingShownAndStartsWhenTheWaitIsOver) {
    Open(Tut("first", "action = 'f'", kOk) +
         Tut("waiter", "action = 'w', wait_tutorial = 'first'", kOk));
    Event("lamp", "w");
    EXPECT_EQ(Current(), "");
    ASSERT_EQ(Processor().GetPending().size(), 1u);
    Event("booth", "f");
    EXPECT_EQ(Current(), "first");
    Processor().StopTutorial(true);
    EXPECT_EQ(Current(), "") << "keep leaves the waiting ones waiting";
    EXPECT_EQ(Processor().GetPending().size(), 1u);
    // Stopping through the script with nothing current leaves the queue as it was, and Reset then
    // empties it.
    Run("StopTutorial(false)");
    EXPECT_EQ(Processor().GetPending().size(), 1u) << "nothing was current";
    Processor().Reset();
    EXPECT_TRUE(Processor().GetPending().empty());

    // Queued again, waiter starts once first is stopped through the script, and its start object
    // is the lamp that raised w.
    Event("lamp", "w");
    Event("booth", "f");
    Run("StopTutorial(false)");
    EXPECT_EQ(Current(), "waiter");
    EXPECT_EQ(Tutorial("waiter")->GetStartObject(), Object("lamp"));
}

// After the script's SkipTutorial, IsSkipAll is set. s1 and its next tutorial s2 finish at once
// with no window shown, while keep (not_disabled = 1) and fixed (skipeable = 0) still show.
TEST_F(TutorialProcessorTest, SkipAllFinishesSkippableTutorialsAtOnceAndTheirNextOnes) {
    Open(Tut("s1", "action = 'go'", kOk, "next_tutorial = 's2'") + "s2 = { message = { " + kOk +
         " } },\n" + Tut("keep", "action = 'k', not_disabled = 1", kOk) +
         Tut("fixed", "action = 'x'", kOk + ", skipeable = 0"));
    Run("SkipTutorial()");
    EXPECT_TRUE(Processor().IsSkipAll());
    Event("booth", "go");
    EXPECT_TRUE(Tutorial("s1")->IsFinished());
    EXPECT_TRUE(Tutorial("s2")->IsFinished());
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(GTutorialWindowManager::Instance().GetCurrentWindow(), nullptr) << "nothing shown";
    Event("booth", "k");
    EXPECT_EQ(Current(), "keep");
    Processor().StopTutorial(false);
    Event("booth", "x");
    EXPECT_EQ(Current(), "fixed");
}

// SkipTutorial on the shown step finishes s1 and finishes s2, which follows it, without showing
// s2. The booth is left unlocked.
TEST_F(TutorialProcessorTest, SkippingTheShownStepFinishesItAndStartsItsNextSkipped) {
    Open(Tut("s1", "action = 'go'", kOk, "next_tutorial = 's2'") + "s2 = { message = { " + kOk +
         " } },\n");
    Event("booth", "go");
    ASSERT_EQ(Current(), "s1");
    Processor().SkipTutorial();
    EXPECT_EQ(Current(), "");
    EXPECT_TRUE(Tutorial("s2")->IsFinished());
    EXPECT_FALSE(Locked("booth"));
}

// plain locks both level objects while it shows and frees them when it closes.
TEST_F(TutorialProcessorTest, AStepBlocksTheLevelObjectsAndPostBlockKeepsThemBlocked) {
    Open(Tut("plain", "action = 'p'", kOk) + Tut("post", "action = 'q'", kOk, "post_block = 1") +
         Tut("free", "action = 'f'", kOk + ", transferring = 1") +
         Tut("some", "action = 's'", kOk + ", not_block = { { id = 'lamp' }, { pos = {} } }"));
    Event("booth", "p");
    EXPECT_TRUE(Locked("booth"));
    EXPECT_TRUE(Locked("lamp"));
    EXPECT_TRUE(Processor().OnClick(Object("lamp"))) << "without not_block every object counts";
    Processor().StopTutorial(false);
    EXPECT_FALSE(Locked("booth")) << "no post_block frees every object";
    EXPECT_FALSE(Locked("lamp"));

    // post_block = 1 keeps the booth locked after the step closes and sets IsLevelBlocked, so
    // OnClick refuses the booth.
    Event("booth", "q");
    Processor().StopTutorial(false);
    EXPECT_TRUE(Locked("booth"));
    EXPECT_TRUE(Processor().IsLevelBlocked());
    EXPECT_FALSE(Processor().OnClick(Object("booth")));

    // Starting free clears the level block, but with transferring = 1 the booth keeps the lock
    // post left on it. After free closes, a click on the booth counts again.
    Event("booth", "f");
    EXPECT_FALSE(Processor().IsLevelBlocked()) << "a start clears it";
    EXPECT_TRUE(Locked("booth")) << "transferring leaves the objects as they were";
    Processor().StopTutorial(false);
    EXPECT_TRUE(Processor().OnClick(Object("booth")));

    // The lamp matches the first not_block filter and stays unlocked. The empty pos table still
    // makes a second working filter, which gives a count of two.
    Event("booth", "s");
    EXPECT_TRUE(Locked("booth"));
    EXPECT_FALSE(Locked("lamp")) << "matched by a not_block filter";
    EXPECT_EQ(Tutorial("some")->GetAction()->GetWorkingNotBlockCount(), 2u)
        << "a pos table without x and y stands for (0, 0)";
}

// OrderBlock 1 accepts the not_block objects only in their listed order, each once; OrderBlock 2
// accepts each one once in any order; OrderBlock 0 accepts any of them any number of times, as the
// three click tables trace.
TEST_F(TutorialProcessorTest, OrderBlockAcceptsTheNotBlockObjectsInOrderOrEachOnce) {
    const std::string list =
        kOk + ", not_block = { { id = 'booth' }, { id = 'lamp' } }, OrderBlock = ";
    Open(Tut("ordered", "action = 'o'", list + "1") + Tut("once", "action = 'e'", list + "2") +
         Tut("any", "action = 'a'", list + "0"));
    struct TCase {
        const char* event;
        std::vector<std::pair<const char*, bool>> clicks;
    };
    for (const TCase& c :
         {TCase{"o",
                {{"lamp", false},
                 {"booth", true},
                 {"booth", false},
                 {"lamp", true},
                 {"lamp", false},
                 {"booth", false}}},
          TCase{"e", {{"lamp", true}, {"lamp", false}, {"booth", true}, {"booth", false}}},
          TCase{"a", {{"lamp", true}, {"lamp", true}, {"booth", true}}}}) {
        // Each case starts its own tutorial with the booth's event and stops it before the next
        // case, so the next event can start a tutorial.
        Event("booth", c.event);
        ASSERT_NE(Current(), "") << c.event;
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            EXPECT_EQ(Processor().OnClick(Object(c.clicks[i].first)), c.clicks[i].second)
                << c.event << " click " << i;
        }
        Processor().StopTutorial(false);
    }
}

// The set's extra script sets gAllow to false, so isWork refuses the first start; after gAllow = 1
// the same event starts w.
TEST_F(TutorialProcessorTest, IsWorkDecidesTheStartAndSetFunctionsAnswer) {
    Open(Tut("w", "action = 'go', isWork = function() return gAllow end", kOk) +
             "tests = { message = { close = { } } },\n",
         "gAllow = false\n");
    TScript* script = Processor().FindSetScript(kSetFile);
    ASSERT_NE(script, nullptr);
    Event("booth", "go");
    EXPECT_EQ(Current(), "");
    script->DoLuaString("gAllow = 1");
    Event("booth", "go");
    EXPECT_EQ(Current(), "w");
    // Over 600 draws, Random(1, 6) must stay within 1 to 6, reach both ends and give only whole
    // numbers. GetCurrentLevel gives 0 on the fixture, and GetParamI('x') is read before SetParamI
    // runs, so it gives 1.
    script->DoLuaString("gLow, gHigh, gWhole = 99, -99, 1\n"
                        "for i = 1, 600 do local r = Random(1, 6)\n"
                        "  if r < gLow then gLow = r end if r > gHigh then gHigh = r end\n"
                        "  if r ~= tonumber(string.format('%d', r)) then gWhole = 0 end end\n"
                        "gLevel, gParam = GetCurrentLevel(), GetParamI('x')\n"
                        "SetParamI('x', 3) ScriptDump('t')\n");
    EXPECT_EQ(script->GetGlobalNumber("gLow"), 1);
    EXPECT_EQ(script->GetGlobalNumber("gHigh"), 6);
    EXPECT_EQ(script->GetGlobalNumber("gWhole"), 1);
    EXPECT_EQ(script->GetGlobalNumber("gLevel"), 0);
    EXPECT_EQ(script->GetGlobalNumber("gParam"), 1);
    EXPECT_EQ(Tutorial("tests")->GetAction()->GetCloseTrigger(), nullptr) << "an empty close";
}

// IDOK is queued as the answer to the expected box. broken has a dependence but no start
// condition, so its initor is not made, and exactly one box with the caption Error is recorded.
// quiet, with only an id, also gets no initor but remains a tutorial.
TEST_F(TutorialProcessorTest, AnInitorWithoutStartButWithALinkShowsTheErrorBox) {
    standin::SetMessageBoxAnswers({IDOK});
    // Under ASan: the link to "quiet" resolved after the initor went writes nowhere.
    Open(Tut("broken", "dependence = 'quiet'", kOk) + Tut("quiet", "id = 'booth'", kOk));
    const std::vector<standin::TMessageBoxRecord> boxes = standin::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Initor для туториала 'broken' не создан(не указаны необходимые "
                             "параметры)");
    EXPECT_EQ(Tutorial("broken")->GetInitor(), nullptr);
    EXPECT_EQ(Tutorial("quiet")->GetInitor(), nullptr);
    ASSERT_NE(Tutorial("quiet"), nullptr) << "the step is still a tutorial";
}

// The first start after the set loads writes tutorial_01 = 1. After the mark is cleared and Reset
// runs, a second start leaves the mark at 0, but Clear followed by LoadFile makes the next start
// write it again.
TEST_F(TutorialProcessorTest, TheFirstStartAfterClearMarksTheLevelSeenAgain) {
    TRandom random;
    CreateUserManager(random);
    GetUserManager()->CreateNewUser("Ann");
    Open(Tut("t", "action = 'go'", "window = 'tw', msg = 'hello'"));
    GPlayerInfo& info = *GPlayerInfo::Instance();
    EXPECT_EQ(info.GetUserValue("tutorial_01", 0), 0);
    Event("booth", "go");
    EXPECT_EQ(info.GetUserValue("tutorial_01", 0), 1);
    info.SetUserValue("tutorial_01", 0);
    Processor().Reset();
    Event("booth", "go");
    EXPECT_EQ(info.GetUserValue("tutorial_01", 0), 0) << "the second start marks nothing";
    Processor().Clear();
    EXPECT_TRUE(Processor().GetTutorials().empty());
    ASSERT_TRUE(Processor().LoadFile(kSetFile));
    Processor().Reset();
    Event("booth", "go");
    EXPECT_EQ(info.GetUserValue("tutorial_01", 0), 1);
    DestroyUserManager();
}

// Under ASan: nothing keeps naming a tutorial that went or an object that left the level.
TEST_F(TutorialProcessorTest, UnloadingOrReplacingTutorialsDropsWhatWaitsForThem) {
    // isWork lives in the set's script: the old tutorials go before it does.
    Open(Tut("shown", "action = 'go', isWork = function() return 1 end", kOk) +
         Tut("waiting", "wish = 'w'", kOk) +
         Tut("linked", "action = 'l', dependence = 'waiting'", kOk));
    // shown is on screen, and waiting is queued by the named event w. Reloading the file must
    // empty the queue and relink linked's dependence to the new waiting.
    Event("booth", "go");
    Processor().QueueNamedEvent(Object("booth"), "w");
    ASSERT_EQ(Processor().GetPending().size(), 1u);
    // The same set again: every tutorial is replaced, the shown one stopped.
    ASSERT_TRUE(Processor().LoadFile(kSetFile));
    EXPECT_EQ(Current(), "");
    EXPECT_TRUE(Processor().GetPending().empty());
    EXPECT_EQ(Tutorial("linked")->GetInitor()->GetDependence(), Tutorial("waiting"));
    Processor().StopTutorial(false);

    Event("booth", "go");
    Processor().QueueNamedEvent(Object("booth"), "w");
    ASSERT_EQ(Processor().GetPending().size(), 1u);
    // UnloadSet removes the tutorials, the queue, the current step and the set script. The calls
    // after it stop, queue and raise an event with no set loaded.
    Processor().UnloadSet(kSetFile);
    EXPECT_TRUE(Processor().GetTutorials().empty());
    EXPECT_TRUE(Processor().GetPending().empty());
    EXPECT_EQ(Current(), "");
    Processor().StopTutorial(false);
    Processor().QueueNamedEvent(Object("booth"), "w");
    Event("booth", "go");
    EXPECT_EQ(Processor().FindSetScript(kSetFile), nullptr);
}

// shown's -1 target matches the lamp that started it. waiting gets two target entries, and 5
// leaves the second one null.
TEST_F(TutorialProcessorTest, AnObjectThatLeavesIsNoLongerAStartObject) {
    Open(Tut("shown", "action = 'go'", kOk + std::string(", target = -1")) +
         Tut("waiting", "wish = 'w'", kOk + std::string(", target = { -1, 5 }")));
    Event("lamp", "go");
    Processor().QueueNamedEvent(Object("lamp"), "w");
    ASSERT_EQ(Processor().GetPending().size(), 1u);
    GGameObject* lamp = Object("lamp");
    const GTutorialFilter* shownTarget = Tutorial("shown")->GetAction()->GetTargets()[0].get();
    EXPECT_TRUE(shownTarget->Matches(lamp));
    EXPECT_EQ(Tutorial("waiting")->GetAction()->GetTargets().size(), 2u);
    EXPECT_EQ(Tutorial("waiting")->GetAction()->GetTargets()[1], nullptr) << "5 leaves a hole";
    // Removing the lamp clears shown's start object, and the filter then finds nothing on the
    // level. waiting starts with no start object, and its -1 filter does not match the booth.
    EXPECT_EQ(GLogicalManager::Instance().RemoveObject(lamp, true), 1);
    EXPECT_EQ(Tutorial("shown")->GetStartObject(), nullptr);
    EXPECT_EQ(GLogicalManager::Instance().FindObjectByFilter(shownTarget), nullptr);
    Run("StopTutorial(false)");
    EXPECT_EQ(Current(), "waiting");
    EXPECT_EQ(Tutorial("waiting")->GetStartObject(), nullptr);
    EXPECT_FALSE(Tutorial("waiting")->GetAction()->GetTargets()[0]->Matches(Object("booth")));
}

// timer = 100 counts across ticks: after 50 the step still shows, after 60 more (110 in all) it
// closes, and a further tick drops the timer.
TEST_F(TutorialProcessorTest, TheTimerClosesATimedStepAndGoesWithItsTaskList) {
    Open(Tut("timed", "action = 'go'", "window = 'tw', msg = 'hello', close = { timer = 100 }") +
         Tut("stop", "action = 's'",
             "window = 'tw', msg = 'hello', stop = 1, close = { timer = 100 }"));
    Event("booth", "go");
    ASSERT_NE(Processor().GetTimer(), nullptr);
    Tick(50);
    EXPECT_EQ(Current(), "timed");
    Tick(60);
    EXPECT_EQ(Current(), "");
    Tick(20);
    EXPECT_EQ(Processor().GetTimer(), nullptr);

    // stop = 1 puts up the modal window named TutorialModalWindow as the top modal.
    Event("booth", "s");
    ASSERT_NE(Processor().GetTimer(), nullptr);
    EXPECT_EQ(Manager()->GetTopModal()->GetName(), str("TutorialModalWindow"));
    // The game screen goes with the step shown: the timer and the windows go with it.
    CloseScreen();
    // After the screen closes, StopTutorial still runs and ends with no current step.
    EXPECT_EQ(Processor().GetTimer(), nullptr);
    EXPECT_EQ(GTutorialWindowManager::Instance().GetCurrentWindow(), nullptr);
    EXPECT_EQ(GTutorialWindowManager::Instance().GetTutorialModal(), nullptr);
    Processor().StopTutorial(false);
    EXPECT_EQ(Current(), "");
}

} // namespace
} // namespace tutorial_test
