// Layered windows and buttons: the layers a button shows in each state, driven by synthetic mouse
// events through the window manager; the messages a click posts; masks; radio groups; actions;
// and the buttons drawn in each visual state on the headless software renderer.

#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/layeredwindow.h"
#include "tests/engine/ui/widget_fixture.h"
#include "tests/fixtures/golden.h"
#include "tests/fixtures/readerfiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace button_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using widget_test::MakeEvent;
using widget_test::PatternPng;
using widget_test::TBytes;
using widget_test::Text;
using widget_test::TWidgetTest;

// One colour per graphic: the fixture makes gfx/b0.png to gfx/b3.png solid 20 by 10 images of
// kColors[0] to kColors[3], so a pixel read in the golden test tells which layer was drawn.
constexpr uint32_t kColors[4] = {0xC00000, 0x00C000, 0x0000C0, 0xC0C0C0};

// The names of the children a layered window shows (enabled), front first.
std::vector<std::string> Shown(const TWindow* window) {
    // Only children with kEnabled set are collected, because SelectLayer clears kEnabled on
    // children outside the current layer (see SelectLayerShowsOneLayerAndIgnoresBadIndices).
    std::vector<std::string> names;
    for (const TWindow* child : window->GetChildren()) {
        if ((child->GetFlags() & TWindow::kEnabled) != 0) {
            names.push_back(Text(child->GetName()));
        }
    }
    return names;
}

// Every test runs inside one full-screen modal dialog, so each widget that Build creates lands in
// mDialog and screen coordinates cover the whole dialog.
class TButtonTest : public TWidgetTest {
protected:
    // Registers the four solid graphics and the mask, pushes the dialog, then drains the script
    // messages so each test's first ScriptMessages() call sees only what that test caused.
    void SetUp() override {
        TWidgetTest::SetUp();
        for (int i = 0; i < 4; ++i) {
            const uint32_t color = kColors[i];
            AddFile("gfx/b" + std::to_string(i) + ".png",
                    PatternPng(20, 10, [color](int, int) { return color; }));
        }
        // Dark (below 20 in every colour) on the left half, except a reddish column at x 2.
        AddFile("gfx/mask.png", PatternPng(20, 10, [](int x, int) -> uint32_t {
                    // This column's red is 0x14, which is 20 and so not below 20, so the column
                    // counts as solid. At scale 2, window x 4 and 5 both map to mask x 2 and hit.
                    if (x == 2) {
                        return 0x140A0A;
                    }
                    // 0x131313 is 19 in each colour, so the left half is dark and ignored; the
                    // right half is white and hit.
                    return x < 10 ? 0x131313 : 0xFFFFFF;
                }));
        mDialog = PushDialog("dialog",
                             TRect{0, 0, widget_test::kScreenWidth, widget_test::kScreenHeight});
        ScriptMessages();
    }

    // Mouse events at a point of the window, in screen coordinates.
    void At(int type, const TWindow* window, int x, int y) {
        // The window manager routes events by screen position, so a point local to the window is
        // converted first; at 10,10 in the dialog, local 5,5 becomes screen 15,15.
        TPoint point{x, y};
        window->LocalToScreen(point);
        Send(MakeEvent(type, point.x, point.y));
    }

    TModalWindow* mDialog = nullptr;
};

// Toggle buttons that are on swap the first two layers: normal shows image1, pressed shows image0
// and hover uses the fourth graphic. A single graphic serves every state, and an empty second
// entry makes pressed fall back to image0.
TEST_F(TButtonTest, EachStateShowsItsLayer) {
    struct TCase {
        const char* description;
        // Shown normally, pressed, hovered.
        const char* normal;
        const char* pressed;
        const char* hover;
    };
    const TCase cases[] = {
        {"graphics = { 'gfx/b0.png', 'gfx/b1.png', 'gfx/b2.png' }", "image0", "image1", "image2"},
        {"type = kToggle, on = true, graphics = { 'gfx/b0.png', 'gfx/b1.png', 'gfx/b2.png', "
         "'gfx/b3.png' }",
         "image1", "image0", "image3"},
        {"type = kToggle, graphics = { 'gfx/b0.png', 'gfx/b1.png', 'gfx/b2.png', 'gfx/b3.png' }",
         "image0", "image1", "image2"},
        {"graphics = { 'gfx/b0.png' }", "image0", "image0", "image0"},
        {"graphics = { 'gfx/b0.png', '', 'gfx/b2.png' }", "image0", "image0", "image2"},
    };
    // Defines the Lua globals so the descriptions can name the button types.
    Run("kToggle = 1 kRadio = 2");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.description);
        // Each case reuses the name 'b', so the previous button is removed and deleted at the end
        // of the loop and Find sees only the new one.
        Build(std::string("Button{ name = 'b', x = 10, y = 10, ") + c.description + " }");
        auto* button = Find<TButton>("b");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetWidth(), 20);
        EXPECT_EQ(button->GetHeight(), 10);
        EXPECT_THAT(Shown(button), ElementsAre(c.normal));
        // Only a move into the button gives hover; the press that follows needs that hover first.
        At(kEventMouseMove, button, 5, 5);
        EXPECT_EQ(button->GetState(), TButton::kHover);
        EXPECT_THAT(Shown(button), ElementsAre(c.hover));
        At(kEventLeftDown, button, 5, 5);
        EXPECT_EQ(button->GetState(), TButton::kPressed);
        EXPECT_THAT(Shown(button), ElementsAre(c.pressed));
        // Back to normal once the mouse leaves.
        At(kEventMouseMove, button, 50, 50);
        EXPECT_EQ(button->GetState(), TButton::kNormal);
        EXPECT_THAT(Shown(button), ElementsAre(c.normal));
        // Leaving while pressed also ends the manager's tracking of the button.
        EXPECT_FALSE(Manager()->IsTracking(button));
        // The release away from the button closes the press, so the next case starts with the
        // mouse up.
        At(kEventLeftUp, button, 50, 50);
        mDialog->RemoveChild(button);
        delete button;
    }
}

// Layer 0 gets no child for the empty first entry, yet it stays the current layer. The number 7
// and the empty table add no child either, since only one child exists.
TEST_F(TButtonTest, AnEmptyFirstGraphicAddsNoChild) {
    Build("Button{ name = 'b', graphics = { '', 'gfx/b1.png', '', 7, {} } }");
    auto* button = Find<TButton>("b");
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->GetChildren().size(), 1u);
    EXPECT_EQ(Text(button->GetChildren().front()->GetName()), "image1");
    EXPECT_THAT(button->GetLayer(0), IsEmpty());
    EXPECT_EQ(button->GetLayer(1).size(), 1u);
    EXPECT_EQ(button->GetLayer(2).size(), 1u) << "the empty entry repeats image1";
    EXPECT_EQ(button->GetCurrentLayer(), 0);
}

// The three graphics give four layers, and the label child is put at the front of each of them, so
// it shows over whichever image is current.
TEST_F(TButtonTest, ALabelGoesIntoEveryLayer) {
    Build("Button{ name = 'b', graphics = { 'gfx/b0.png', 'gfx/b1.png', 'gfx/b2.png' }, "
          "Text{ name = 'label', w = 20, h = 10, label = 'ok' } }");
    auto* button = Find<TButton>("b");
    ASSERT_NE(button, nullptr);
    for (int layer = 0; layer < 4; ++layer) {
        EXPECT_EQ(Text(button->GetLayer(layer).front()->GetName()), "label") << layer;
    }
    EXPECT_THAT(Shown(button), ElementsAre("label", "image0"));
    EXPECT_EQ(Text(button->GetLabelText()), "ok");
    button->SetLabelText("go");
    EXPECT_EQ(Text(button->GetLabelText()), "go");
    // GetLabelText on the dialog finds the button's label two levels down.
    EXPECT_EQ(Text(mDialog->GetLabelText()), "go") << "any descendant named label";
    Build("Window{ name = 'bare' }");
    // A window with no label child answers with an empty text.
    EXPECT_EQ(Text(Find("bare")->GetLabelText()), "");
}

TEST_F(TButtonTest, SelectLayerShowsOneLayerAndIgnoresBadIndices) {
    // Three layers: indices 0 to 2 are valid, and kAllLayers is the only other selection tested.
    auto* layered = new TLayeredWindow(3);
    mDialog->AddChild(layered, true);
    auto* a = new TWindow;
    auto* b = new TWindow;
    auto* all = new TWindow;
    // a goes into layer 0, the layer selected before any SelectLayer call.
    layered->AddChild(a, true);
    layered->SelectLayer(2);
    layered->AddChild(b, true);
    layered->SelectLayer(TLayeredWindow::kAllLayers);
    layered->AddChild(all, true);
    // All layers: new children go everywhere, layer 0 shows.
    EXPECT_TRUE(a->GetFlags() & TWindow::kEnabled);
    EXPECT_FALSE(b->GetFlags() & TWindow::kEnabled);
    layered->SelectLayer(2);
    EXPECT_FALSE(a->GetFlags() & TWindow::kEnabled);
    EXPECT_TRUE(b->GetFlags() & TWindow::kEnabled);
    EXPECT_TRUE(all->GetFlags() & TWindow::kEnabled);
    // Out-of-range indices on both sides, including one far past the end, leave layer 2 selected;
    // the first is logged.
    for (int bad : {3, -2, 1000000}) {
        layered->SelectLayer(bad);
        EXPECT_EQ(layered->GetCurrentLayer(), 2) << bad;
    }
    EXPECT_THAT(LogText(), HasSubstr("TLayeredWindow::SelectLayer: layer 3"));
    // RemoveChild must drop the child from every layer's list, because all was added to all three.
    layered->RemoveChild(all);
    for (int layer = 0; layer < 3; ++layer) {
        for (const TWindow* child : layered->GetLayer(layer)) {
            EXPECT_NE(child, all);
        }
    }
    delete all;
    // A child added twice to a layer leaves it wholly: showing the layer later touches nothing
    // that is gone.
    layered->AddChild(b, true);
    layered->RemoveChild(b);
    delete b;
    EXPECT_TRUE(layered->GetLayer(2).empty());
    layered->SelectLayer(0);
    layered->SelectLayer(2);
}

// The panel is the button's parent, so it is the target of the press message; the button takes its
// 20 by 10 size from gfx/b0.png.
TEST_F(TButtonTest, AClickPostsButtonPressToTheParent) {
    Build("Window{ name = 'panel', x = 20, y = 20, w = 100, h = 60, "
          "Button{ name = 'ok', graphics = { 'gfx/b0.png' } } }");
    auto* button = Find<TButton>("ok");
    ASSERT_NE(button, nullptr);
    At(kEventMouseMove, button, 5, 5);
    At(kEventLeftDown, button, 5, 5);
    At(kEventLeftUp, button, 5, 5);
    // The press is posted only on a release inside a pressed button, which then returns to hover.
    EXPECT_THAT(ScriptMessages(), ElementsAre("3 ok"));
    EXPECT_EQ(button->GetState(), TButton::kHover);

    // Released outside: nothing.
    At(kEventLeftDown, button, 5, 5);
    At(kEventMouseMove, button, 30, 5);
    At(kEventLeftUp, button, 30, 5);
    EXPECT_THAT(ScriptMessages(), ElementsAre("4 mouse:up")) << "the dialog's, not the button's";
    EXPECT_EQ(button->GetState(), TButton::kNormal);

    // The target is the parent, or with sendToParent the parent of the top modal window.
    EXPECT_FALSE(button->RunCommand());
    ASSERT_EQ(Manager()->GetQueuedMessages().size(), 1u);
    EXPECT_EQ(Manager()->GetQueuedMessages().front()->GetTarget(), Find("panel"));
    Manager()->ProcessMessages();
    // With this option the target becomes the top modal's parent, which skips the panel and the
    // dialog.
    button->SetOptions(TButton::kOptionSendToParent);
    button->RunCommand();
    ASSERT_EQ(Manager()->GetQueuedMessages().size(), 1u);
    EXPECT_EQ(Manager()->GetQueuedMessages().front()->GetTarget(), mDialog->GetParent());
}

// For a close button, RunCommand queues the dialog's close message, carrying its id text, ahead of
// the press. It also stores the button name in gReturnValue; once processed, the root window is
// the top modal again.
TEST_F(TButtonTest, ACloseButtonClosesItsDialogFirst) {
    Build("Button{ name = 'done', close = true, w = 20, h = 10 }");
    auto* button = Find<TButton>("done");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->RunCommand());
    EXPECT_THAT(Queued(), ElementsAre("1 " + Text(mDialog->GetIdText()), "3 done"));
    EXPECT_EQ(Global("gReturnValue"), "done");
    Manager()->ProcessMessages();
    EXPECT_EQ(Manager()->GetTopModal(), Manager()->GetRootWindow());

    // Outside any modal window there is no dialog to close.
    TButton loose;
    loose.SetName("loose");
    loose.SetOptions(TButton::kClose);
    Manager()->ProcessMessages();
    EXPECT_FALSE(loose.RunCommand());
    EXPECT_THAT(Queued(), ElementsAre("3 loose"));
}

TEST_F(TButtonTest, AMaskIgnoresDarkPixels) {
    // Twice the mask's size: window x maps to mask x / 2.
    Build("Button{ name = 'm', x = 10, y = 10, mask = 'gfx/mask.png', scale = 2, "
          "graphics = { 'gfx/b0.png' } }");
    auto* button = Find<TButton>("m");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->HasHitMask());
    // The 20-wide graphic at scale 2 gives width 40, while the mask stays 20 wide, so window x is
    // halved. For example, 30 maps to 15 (white, hit), 19 maps to 9 (dark, miss) and 6 maps to 3
    // (dark, miss).
    ASSERT_EQ(button->GetWidth(), 40);
    struct TCase {
        int x;
        bool hit;
    };
    const TCase cases[] = {{30, true}, {21, true}, {19, false}, {0, false},
                           {4, true},  {5, true},  {6, false},  {39, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.x);
        // IsOutside and real clicks must agree: a click on a masked-out pixel posts nothing.
        EXPECT_EQ(button->IsOutside(TPoint{c.x, 5}), !c.hit);
        At(kEventMouseMove, button, c.x, 5);
        At(kEventLeftDown, button, c.x, 5);
        At(kEventLeftUp, button, c.x, 5);
        EXPECT_EQ(ScriptMessages(),
                  c.hit ? std::vector<std::string>{"3 m"} : std::vector<std::string>{});
        // Moving away after each case ends the hover, so the next case starts from normal.
        At(kEventMouseMove, button, 100, 100);
    }
    // A window of no width never maps into the mask.
    button->SetSize(0, 10);
    EXPECT_TRUE(button->IsOutside(TPoint{0, 5}));
}

TEST_F(TButtonTest, RadioButtonsTurnOffTheirGroupOnly) {
    Run("kRadio = 2");
    // beginGroup starts a new group, so the groups are r1 and r2; r3, r4 and r5; and r6 alone.
    // Each group starts with at most one button on.
    Build("Window{ name = 'panel', w = 160, h = 120,"
          " Button{ name = 'r1', type = kRadio, beginGroup = true, on = true },"
          " Button{ name = 'r2', type = kRadio },"
          " Button{ name = 'r3', type = kRadio, beginGroup = true },"
          " Button{ name = 'r4', type = kRadio, on = true },"
          " Button{ name = 'r5', type = kRadio },"
          " Button{ name = 'r6', type = kRadio, beginGroup = true, on = true } }");
    auto on = [this]() {
        std::string states;
        for (const char* name : {"r1", "r2", "r3", "r4", "r5", "r6"}) {
            states += Find<TButton>(name)->IsToggledOn() ? "1" : "0";
        }
        return states;
    };
    EXPECT_EQ(on(), "100101");
    // Turning r2 on turns off r1 in its own group only; r4 and r6 keep their state.
    Find<TButton>("r2")->SetToggleState(true);
    EXPECT_EQ(on(), "010101");
    Find<TButton>("r5")->SetToggleState(true);
    EXPECT_EQ(on(), "010011");
    // A group start turned on turns off the rest of its own group.
    Find<TButton>("r3")->SetToggleState(true);
    EXPECT_EQ(on(), "011001");
    // Pressing a radio button turns it on; pressing it again keeps it on.
    auto* r4 = Find<TButton>("r4");
    // Press on a radio button returns true both times; the second press leaves r4 on rather than
    // toggling it off. The first press turned off r3.
    EXPECT_TRUE(r4->Press());
    EXPECT_TRUE(r4->Press());
    EXPECT_EQ(on(), "010101");
}

TEST_F(TButtonTest, APressToggles) {
    Run("kToggle = 1");
    Build("Button{ name = 't', type = kToggle, w = 10, h = 10 }");
    auto* button = Find<TButton>("t");
    ASSERT_NE(button, nullptr);
    // Press on a toggle button flips its state each time and returns true both times.
    EXPECT_TRUE(button->Press());
    EXPECT_TRUE(button->IsToggledOn());
    EXPECT_TRUE(button->Press());
    EXPECT_FALSE(button->IsToggledOn());
}

// Runs a function when the button's command runs.
class TTestAction : public TButton::Action {
public:
    explicit TTestAction(std::function<void(TButton*)> run) : mRun(std::move(run)) {}
    void Run(TButton* button) override { mRun(button); }

private:
    std::function<void(TButton*)> mRun;
};

TEST_F(TButtonTest, AnActionThatClosesTheDialogKeepsTheButtonPress) {
    // Both settings are tried: the press message targets either the dialog's parent or the dialog
    // itself.
    for (bool toParent : {false, true}) {
        SCOPED_TRACE(toParent);
        TModalWindow* dialog = PushDialog("inner", TRect{0, 0, 50, 50});
        Build(std::string("Button{ name = 'quit', w = 10, h = 10, sendToParent = ") +
              (toParent ? "true" : "false") + " }");
        auto* button = Find<TButton>("quit");
        ASSERT_NE(button, nullptr);
        const str id = dialog->GetIdText();
        // The action pops the dialog that holds the button, so the button leaves the tree while
        // its own press is running.
        button->SetAction(new TTestAction([id](TButton*) { GetWindowManager()->DoPopModal(id); }));
        // Press returns false once the button has left the tree. With sendToParent the press is
        // still queued, because its target, the outer window, survives; without it, nothing is
        // queued.
        EXPECT_FALSE(button->Press()) << "the button left the tree";
        EXPECT_EQ(Queued(),
                  toParent ? std::vector<std::string>{"3 quit"} : std::vector<std::string>{});
        // Processing messages, an idle event and draining the script messages clears what the pop
        // left behind before the next iteration pushes a new dialog.
        Manager()->ProcessMessages();
        Send(MakeEvent(kEventIdle));
        ScriptMessages();
    }
    // An action that leaves the button where it is: the press is posted after it ran.
    Build("Button{ name = 'stay', w = 10, h = 10 }");
    auto* stay = Find<TButton>("stay");
    std::vector<std::string> seen;
    // The action records the queue length it sees; 0 proves the press is posted only after the
    // action has run.
    stay->SetAction(new TTestAction([&seen](TButton* button) {
        seen.push_back(Text(button->GetName()) + " " + std::to_string(Queued().size()));
    }));
    EXPECT_TRUE(stay->Press());
    EXPECT_THAT(seen, ElementsAre("stay 0"));
    EXPECT_THAT(Queued(), ElementsAre("3 stay"));
}

TEST_F(TButtonTest, ALuaCommandRunsWithItsButtonName) {
    // The names hold Lua quotes, backslashes, a newline and long-bracket delimiters. The name is
    // passed to Lua only as a value, so GetButtonName must return each one unchanged and nothing
    // in it runs as code.
    for (const char* name : {"plain", "a]]b", "say \"hi\" \\ ]=] \n end", "]] os.exit() --[["}) {
        SCOPED_TRACE(name);
        auto* button = new TButton;
        button->SetName(name);
        button->SetSize(10, 10);
        mDialog->AddChild(button, true);
        Run("gRan = nil function Command() gRan = GetButtonName() end");
        widget_test::TWidgetTest::Run("gCommandQueue = {}");
        lua_State* state = Script()->GetState();
        // Fetches the global Command function onto the Lua stack, where TLuaFunction takes it as
        // the action to call.
        lua_pushstring(state, "Command");
        lua_gettable(state, LUA_GLOBALSINDEX);
        button->SetAction(new TButton::LuaAction(new TLuaFunction(state)));
        // RunCommand returns false. The Lua call is queued into gCommandQueue, with a message
        // naming the button, and runs only when the queue entry is called; the press message
        // follows once messages are processed.
        EXPECT_FALSE(button->RunCommand());
        EXPECT_THAT(ScriptMessages(), ElementsAre(std::string("8 LuaAction:") + name));
        Run("gCommandQueue[1]()");
        EXPECT_EQ(Global("gRan"), name);
        Manager()->ProcessMessages();
        EXPECT_THAT(ScriptMessages(), ElementsAre(std::string("3 ") + name));
        mDialog->RemoveChild(button);
        delete button;
    }
}

TEST_F(TButtonTest, APressedButtonLetsGoWhenTheMouseLeaves) {
    Build("Button{ name = 'b', x = 10, y = 10, graphics = { 'gfx/b0.png', 'gfx/b1.png' } }");
    // The button spans screen x 20 to 39 and 'beside' spans 50 to 69, so local x 35 (screen 45) is
    // on neither window.
    Build("Window{ name = 'beside', x = 40, y = 10, w = 20, h = 10 }");
    auto* button = Find<TButton>("b");
    At(kEventMouseMove, button, 5, 5);
    At(kEventLeftDown, button, 5, 5);
    ASSERT_TRUE(Manager()->IsTracking(button));
    // Leaving while pressed drops tracking and returns the button to normal at once, rather than
    // waiting for the release.
    At(kEventMouseMove, button, 35, 5);
    EXPECT_FALSE(Manager()->IsTracking(button));
    EXPECT_EQ(button->GetState(), TButton::kNormal);
    At(kEventMouseMove, button, 36, 5);
    // Without tracking, later moves outside leave the button alone.
    EXPECT_EQ(button->GetState(), TButton::kNormal) << "no further moves";
    At(kEventLeftUp, button, 36, 5);
    EXPECT_THAT(ScriptMessages(), ElementsAre("4 mouse:up")) << "the dialog's, not the button's";
}

// How often the log says a sound was asked to play: the test platform has no sound manager.
int Plays(const std::string& log) {
    int count = 0;
    for (size_t at = log.find("No Sound Manager"); at != std::string::npos;
         at = log.find("No Sound Manager", at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(TButtonTest, SoundsOfRolloverAndPress) {
    std::ifstream file(testing_fixtures::SourceDir() / "tests/engine/ui/sounds/click.ogg",
                       std::ios::binary);
    // The press sound is read from a real OGG in the source tree; the rollover sound reuses the
    // same bytes.
    AddFile("sfx/press.ogg", TBytes(std::istreambuf_iterator<char>(file), {}));
    AddFile("sfx/over.ogg", mFiles["sfx/press.ogg"]);
    Build("Button{ name = 'b', x = 10, y = 10, w = 20, h = 10, sound = 'sfx/press.ogg', "
          "rolloversound = 'sfx/over.ogg' }");
    Build("Button{ name = 'missing', x = 40, y = 10, w = 20, h = 10, sound = 'sfx/none.ogg' }");
    auto* button = Find<TButton>("b");
    ASSERT_NE(button, nullptr);
    // Slot 1 holds the press sound, slot 2 the rollover sound, and slot 0, used for the normal
    // state, stays empty.
    ASSERT_TRUE(button->GetSound(1));
    ASSERT_TRUE(button->GetSound(2));
    EXPECT_FALSE(button->GetSound(0));
    // A missing file leaves its slot empty and logs the name instead of failing the build.
    EXPECT_FALSE(Find<TButton>("missing")->GetSound(1));
    EXPECT_THAT(LogText(), HasSubstr("TSound::Get: OGG file not found: sfx/none.ogg"));

    // Entering hover plays the rollover sound; pressing plays nothing until the release, which
    // plays the press sound and, back in hover, the rollover sound.
    At(kEventMouseMove, button, 5, 5);
    EXPECT_EQ(Plays(LogText()), 1);
    At(kEventMouseMove, button, 6, 5);
    At(kEventLeftDown, button, 6, 5);
    EXPECT_EQ(Plays(LogText()), 1);
    At(kEventLeftUp, button, 6, 5);
    // The release adds two plays: the press sound, then the rollover sound as the button goes back
    // to hover.
    EXPECT_EQ(Plays(LogText()), 3);
    At(kEventMouseMove, button, 50, 50);
    EXPECT_EQ(Plays(LogText()), 3) << "slot 0 is empty";
    // States past the three slots play nothing.
    button->SetState(5);
    button->SetState(7);
    EXPECT_EQ(Plays(LogText()), 3);
    button->SetState(TButton::kNormal);
    // A disabled button is silent.
    button->SetFlags(button->GetFlags() & ~TWindow::kEnabled);
    button->SetState(TButton::kHover);
    button->Press();
    EXPECT_EQ(Plays(LogText()), 3);
}

using reader_files::BytesRead;

// Counts every occurrence of line in log, stepping one past each hit as Plays does.
int Count(const std::string& log, const std::string& line) {
    int count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(TButtonTest, ASoundThatFailsIsReadAndToldOnceForAllItsButtons) {
    // Junk on disk, so that each read of it shows in the bytes read; and a name that is missing.
    std::string junk(256 << 10, '\0');
    for (size_t i = 0; i < junk.size(); ++i) {
        junk[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    str user;
    str common;
    str desktop;
    // The common root is pointed at the test's own folder so 'common:sfx/junk.ogg' resolves to the
    // file written below; the old roots are restored at the end.
    GetFolderRoots(&user, &common, &desktop);
    SetFolderRoots(user, str(mCommon.Path().string().c_str()), desktop);
    mCommon.Write("sfx/junk.ogg", junk);
    // Forgets the cached file listing, so the newly written file is found.
    ClearKnownFiles();
    const long long before = BytesRead();
    // Fifteen buttons share one failing sound and one missing sound. Each failure must be read and
    // logged once, not once per button.
    for (int i = 0; i < 15; ++i) {
        Build("Button{ name = 'b" + std::to_string(i) +
              "', x = 10, y = 10, w = 20, h = 10, sound = 'common:sfx/junk.ogg', "
              "rolloversound = 'sfx/none.ogg' }");
        EXPECT_FALSE(Find<TButton>(("b" + std::to_string(i)).c_str())->GetSound(1));
    }
    EXPECT_LT(BytesRead() - before, static_cast<long long>(junk.size()) * 2) << "read once";
    const std::string log = LogText();
    EXPECT_EQ(Count(log, "TSound::Get: Error loading common:sfx/junk.ogg"), 1) << log;
    EXPECT_EQ(Count(log, "OGG file could not be opened"), 1) << log;
    EXPECT_EQ(Count(log, "TSound::Get: OGG file not found: sfx/none.ogg"), 1) << log;

    // The answer holds for the run: the file mended on disk is not read again.
    std::ifstream click(testing_fixtures::SourceDir() / "tests/engine/ui/sounds/click.ogg",
                        std::ios::binary);
    // The junk is replaced with a valid OGG, but the failure cached for the name is kept, so a new
    // button still gets no sound.
    mCommon.Write("sfx/junk.ogg", std::string(std::istreambuf_iterator<char>(click), {}));
    ClearKnownFiles();
    Build("Button{ name = 'late', x = 10, y = 10, w = 20, h = 10, "
          "sound = 'common:sfx/junk.ogg' }");
    EXPECT_FALSE(Find<TButton>("late")->GetSound(1));
    // Streamed from its file, the same name is another load, which reads the mended file.
    EXPECT_TRUE(TSound::Get("common:sfx/junk.ogg", false, 0));
    // Restores the folder roots and clears the listing, so later tests do not see the temporary
    // common folder.
    SetFolderRoots(user, common, desktop);
    ClearKnownFiles();
}

TEST_F(TButtonTest, GoldenEachVisualState) {
    Run("kToggle = 1");
    const char* images = "graphics = { 'gfx/b0.png', 'gfx/b1.png', 'gfx/b2.png', 'gfx/b3.png' }";
    // Four buttons 30 pixels apart, each 20 wide, so each has a gap after it: normal, pressed,
    // hover, and a toggle that is on and in hover.
    Build(std::string("Button{ name = 'normal', x = 10, y = 10, ") + images + " }");
    Build(std::string("Button{ name = 'pressed', x = 40, y = 10, ") + images + " }");
    Build(std::string("Button{ name = 'hover', x = 70, y = 10, ") + images + " }");
    Build(std::string("Button{ name = 'onhover', x = 100, y = 10, type = kToggle, on = true, ") +
          images + " }");
    Find<TButton>("pressed")->SetState(TButton::kPressed);
    Find<TButton>("hover")->SetState(TButton::kHover);
    Find<TButton>("onhover")->SetState(TButton::kHover);
    const standin::TScreenImage image = DrawFrame();
    // The alpha byte is dropped, so only the colour is compared.
    auto at = [&image](int x, int y) { return image.pixels[y * image.width + x] & 0xFFFFFFu; };
    // Each button is sampled 5 pixels inside its left edge; the four states must show the first to
    // fourth graphic in turn.
    EXPECT_EQ(at(15, 15), kColors[0]);
    EXPECT_EQ(at(45, 15), kColors[1]);
    EXPECT_EQ(at(75, 15), kColors[2]);
    EXPECT_EQ(at(105, 15), kColors[3]);
    // x 31 is just past the first button (x 10 to 29) and y 21 is just below it (y 10 to 19); both
    // must stay black.
    EXPECT_EQ(at(31, 15), 0u);
    EXPECT_EQ(at(15, 21), 0u);
    testing_fixtures::ExpectGolden(image, "tests/engine/ui/golden/button_states.png");
}

} // namespace
} // namespace button_test
