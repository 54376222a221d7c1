// Objects read from their files: the elements in their order, the hit tester's inheritance,
// textures and frames with left-out items, children from "objects" or "export", states, and
// the writer.

#include "game/visual/GVChilds.h"
#include "game/visual/GVHitTester.h"
#include "game/visual/GVTextures.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/memorylimit.h"
#include "tests/fixtures/tempdir.h"
#include "tests/game/visual/visual_xml_fixture.h"

namespace gvobjectxml_test {
namespace {

using visual_test::Key;
using GVObjectXmlTest = visual_test::TVisualXmlTest;

// One image and `frames` 2 x 2 frames side by side on it.
std::string SpriteXml(const char* attributes, int frames, const char* inner = "") {
    // The attributes text goes straight into the root element's opening tag. Frame i sits at x = 2
    // * i, so three frames start at x 0, 2 and 4, all on the single image "a.png". Any inner text
    // follows the frame list, inside the root.
    std::string text =
        std::string("<main ") + attributes + "><images><img name=\"a.png\"/></images><framelist>";
    for (int i = 0; i < frames; ++i) {
        text += "<frame x=\"" + std::to_string(2 * i) + "\" w=\"2\" h=\"2\"/>";
    }
    return text + "</framelist>" + inner + "</main>";
}

// Each root attribute is read into the object's local data, apart from id and link, which are read
// into the object itself. Creating the object also puts it on the fixture layer's draw list.
TEST_F(GVObjectXmlTest, AttributesGoToTheLocalDataAndLinkAndId) {
    ServeImage("a.png", 16);
    ServeXml("obj", SpriteXml("id=\"door\" deltaX=\"3.5\" deltaY=\"-2\" deltaZ=\"7\" visible=\"0\" "
                              "alpha=\"0.5\" flip=\"hv\" blend=\"Additive\" rotate=\"0.25\" "
                              "scaling=\"2\" link=\"0\"",
                              1, "<params a=\"1\" b=\"2\"/>"));
    GVObject* object = Create("obj");
    ASSERT_NE(object, nullptr);
    const GVData& local = object->GetLocalData();
    EXPECT_FLOAT_EQ(local.mDeltaX, 3.5f);
    EXPECT_FLOAT_EQ(local.mDeltaY, -2.0f);
    EXPECT_FLOAT_EQ(local.mDeltaZ, 7.0f);
    EXPECT_EQ(local.mVisible, 0);
    EXPECT_FLOAT_EQ(local.mAlpha, 0.5f);
    // "hv" sets both flip bits, h giving 1 and v giving 2, as the ParseFlip cases also show.
    EXPECT_EQ(local.mFlip, 3u);
    // "Additive" reads as blend 2, the same value ParseBlend gives it.
    EXPECT_EQ(local.mBlend, 2);
    EXPECT_FLOAT_EQ(local.mRotate, 0.25f);
    EXPECT_FLOAT_EQ(local.mScaling, 2.0f);
    EXPECT_EQ(object->GetLink(), 0);
    EXPECT_STREQ(object->GetId().CStr(), "door");
    EXPECT_EQ(mLayer.GetDrawOrder().size(), 1u) << "attached to the current draw list";
}

// Child "c" and grandchild "g" declare no hit_test of their own, so the name each one gets comes
// from the root. An absent attribute gives "default". Both "none" and an unknown word leave all
// three levels with no tester at all.
TEST_F(GVObjectXmlTest, HitTestNamesAreInheritedFromTheParent) {
    ServeImage("a.png", 16);
    const std::string child = "<obj id=\"c\"><framelist><frame w=\"2\" h=\"2\"/></framelist>"
                              "<objects><obj id=\"g\"><framelist><frame w=\"1\" h=\"1\"/>"
                              "</framelist></obj></objects></obj>";
    struct Case {
        const char* top;
        const char* expectedTop;
        const char* expectedChild;
    };
    const Case cases[] = {
        {"", "default", "default"},
        {"hit_test=\"alpha\"", "alpha", "alpha"},
        {"hit_test=\"none\"", nullptr, nullptr},
        {"hit_test=\"bogus\"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The same file name "tester" is served with new text in each case, so the factory cache
        // is cleared first and each case is read from its own text.
        GVFactory::Instance().ClearCache();
        ServeXml("tester", SpriteXml(c.top, 1, ("<objects>" + child + "</objects>").c_str()));
        GVObject* object = Create("tester");
        ASSERT_NE(object, nullptr) << c.top;
        // The lambda gives null when there is no tester, so the "none" and "bogus" cases compare
        // null with null, which EXPECT_STREQ treats as equal.
        const auto name = [](const GVObject* o) {
            return o->GetHitTester() != nullptr ? o->GetHitTester()->GetTypeName() : nullptr;
        };
        EXPECT_STREQ(name(object), c.expectedTop) << c.top;
        const GVObject* inner = object->GetChild("c");
        ASSERT_NE(inner, nullptr);
        EXPECT_STREQ(name(inner), c.expectedChild) << c.top;
        ASSERT_NE(inner->GetChild("g"), nullptr);
        EXPECT_STREQ(name(inner->GetChild("g")), c.expectedChild) << c.top;
    }
}

// Child "own" has an image that fails to load and an img with no name, and "none" has no images.
// Both end up with the parent's texture list.
TEST_F(GVObjectXmlTest, ImagesThatKeepNothingGiveTheParentsTextures) {
    ServeImage("a.png", 16);
    ServeXml("parent", SpriteXml("", 1,
                                 "<objects><obj id=\"own\"><images><img name=\"missing.png\"/>"
                                 "<img/></images><framelist><frame w=\"2\" h=\"2\"/></framelist>"
                                 "</obj><obj id=\"none\"><framelist><frame w=\"2\" h=\"2\"/>"
                                 "</framelist></obj></objects>"));
    GVObject* object = Create("parent");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->GetTextures(), nullptr);
    for (const char* id : {"own", "none"}) {
        const GVObject* child = object->GetChild(id);
        ASSERT_NE(child, nullptr) << id;
        // This compares the texture-list pointers, not their contents, so each child shares the
        // parent's list.
        EXPECT_EQ(child->GetTextures(), object->GetTextures()) << id;
    }
    // Without a texture list a file's frames are not read: nothing to show, no object.
    ServeXml("bare", "<main><framelist><frame w=\"2\" h=\"2\"/></framelist></main>");
    EXPECT_EQ(Create("bare"), nullptr);
}

// The image "gone.png" is never served, so slot 1 of the texture list stays empty. The other
// images keep their indices, so "blue.png" is still slot 2. State "blue" shows frame 0, which uses
// img 2, and state "gone" shows frame 1, which uses img 1.
TEST_F(GVObjectXmlTest, AnImageThatFailsKeepsItsIndexForTheFramesAfterIt) {
    ServeImage("red.png", 4, 0xFFFF0000u);
    ServeImage("blue.png", 4, 0xFF0000FFu);
    ServeXml("slots", "<main><images><img name=\"red.png\"/><img name=\"gone.png\"/>"
                      "<img name=\"blue.png\"/></images><framelist>"
                      "<frame w=\"4\" h=\"4\" img=\"2\"/><frame w=\"4\" h=\"4\" img=\"1\"/>"
                      "</framelist><states><state id=\"blue\" framelist=\"0\"/>"
                      "<state id=\"gone\" framelist=\"1\"/></states></main>");
    GVObject* object = Create("slots");
    ASSERT_NE(object, nullptr);
    const GVTextures* textures = object->GetTextures().get();
    ASSERT_EQ(textures->Count(), 3);
    EXPECT_EQ(textures->TextureAt(1), nullptr);
    // The object is moved to (10, 10) and marked changed, so the next draw places the 4 x 4 frame
    // over pixels 10 to 13, and pixel (11, 11) is inside it.
    object->mDeltaX = 10.0f;
    object->mDeltaY = 10.0f;
    object->MarkChanged();
    object->SetState(Key("blue"), true);
    // The background is 0xFF000000, and the pixel is compared without its alpha byte. So blue
    // reads 0x0000FF and untouched background reads 0x000000.
    EXPECT_EQ(At(DrawFrame(0xFF000000u), 11, 11), 0x0000FFu) << "img 2 is still blue.png";
    object->SetState(Key("gone"), true);
    EXPECT_EQ(At(DrawFrame(0xFF000000u), 11, 11), 0x000000u) << "the empty slot draws nothing";
}

// The 0 x 0 frame is dropped and takes no number. The frame after it therefore becomes number 1,
// the frame that state "one" shows.
TEST_F(GVObjectXmlTest, ADroppedFrameTakesNoNumberAndANegativeOneKeepsAnEmptySlot) {
    ServeImage("a.png", 16);
    ServeXml("frames", "<main><images><img name=\"a.png\"/></images><framelist>"
                       "<frame w=\"4\" h=\"4\"/><frame w=\"0\" h=\"0\"/>"
                       "<frame x=\"4\" w=\"6\" h=\"6\"/></framelist>"
                       "<states><state id=\"one\" framelist=\"1\"/></states></main>");
    GVObject* object = Create("frames");
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetFrames()->Count(), 2);
    object->SetState(Key("one"), true);
    const GVFrame* shown = object->GetCurrentFrame();
    ASSERT_NE(shown, nullptr);
    // The right edge is x + w = 4 + 6 = 10, and the bottom is 0 + 6 = 6.
    EXPECT_EQ((std::vector<int>{shown->mRect.left, shown->mRect.right, shown->mRect.bottom}),
              (std::vector<int>{4, 10, 6}));
    // The added "normal" cycles the two kept frames; none of its steps is blank.
    EXPECT_EQ(FrameList(object, "normal"), (std::vector<int>{0, 1}));
    object->SetState(Key("normal"), true);
    // There are only two kept frames, so the third step goes back to the 4-wide frame. Moving the
    // position one past the last frame wraps it to the first.
    for (const int width : {4, 6, 4}) {
        const GVFrame* frame = object->GetCurrentFrame();
        ASSERT_NE(frame, nullptr) << width;
        EXPECT_EQ(frame->mRect.right - frame->mRect.left, width);
        object->SetFrame(object->GetFramePosition() + 1);
    }

    // A reversed size has a number of its own that shows nothing and is never hit.
    ServeXml("reversed", "<main><images><img name=\"a.png\"/></images><framelist>"
                         "<frame w=\"2\" h=\"2\"/><frame w=\"-2\" h=\"2\"/>"
                         "<frame x=\"4\" w=\"3\" h=\"3\"/></framelist>"
                         "<states><state id=\"last\" framelist=\"2\"/>"
                         "<state id=\"hole\" framelist=\"1\"/></states></main>");
    GVObject* reversed = Create("reversed");
    ASSERT_NE(reversed, nullptr);
    // The -2 wide frame is kept and holds number 1, so the list has three frames, and "last"
    // (number 2) is the frame at x = 4.
    ASSERT_EQ(reversed->GetFrames()->Count(), 3);
    reversed->SetState(Key("last"), true);
    ASSERT_NE(reversed->GetCurrentFrame(), nullptr);
    EXPECT_EQ(reversed->GetCurrentFrame()->mRect.left, 4);
    reversed->SetState(Key("hole"), true);
    // State "hole" points at the reversed frame, so there is no current frame to draw. No point
    // hits the object either.
    EXPECT_EQ(reversed->GetCurrentFrame(), nullptr);
    EXPECT_FALSE(reversed->HitTestPoint(TVec2(0.0f, 0.0f)));
}

// The first state has no id and is left out, and the element named "other" is not read as a state.
// "stand" has no frame list, so it gets all eight frames. A "normal" state with every frame is
// added and becomes the starting state, which makes three states.
TEST_F(GVObjectXmlTest, StatesWithoutIdAreLeftOutAndNormalIsAdded) {
    ServeImage("a.png", 16);
    ServeXml("states", SpriteXml("", 8,
                                 "<states><state framelist=\"1\"/><state id=\"walk\" "
                                 "framelist=\"2..5\" defdelay=\"40\" nextstate=\"stand\" "
                                 "alpha=\"0.5\"/><other id=\"x\"/><state id=\"stand\"/>"
                                 "</states>"));
    GVObject* object = Create("states");
    ASSERT_NE(object, nullptr);
    const GVStates* states = object->GetStates();
    ASSERT_EQ(states->Count(), 3);
    // A range includes both ends: "2..5" gives frames 2, 3, 4 and 5.
    EXPECT_EQ(FrameList(object, "walk"), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(FrameList(object, "stand"), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(FrameList(object, "normal"), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    const GVState* walk = states->Find(Key("walk"));
    EXPECT_EQ(walk->mDelay, 40);
    EXPECT_EQ(walk->mNextKey, Key("stand"));
    EXPECT_FLOAT_EQ(walk->mAlpha, 0.5f);
    EXPECT_EQ(object->GetStateKey(), Key("normal"));

    // A file's own "normal" stays the only one.
    ServeXml("own", SpriteXml("", 3, "<states><state id=\"normal\" framelist=\"2,1\"/></states>"));
    GVObject* own = Create("own");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetStates()->Count(), 1);
    EXPECT_EQ(FrameList(own, "normal"), (std::vector<int>{2, 1}));
}

// File "both" has both an export and an objects list. Only its own child "own" is loaded, and the
// export is not added next to it.
TEST_F(GVObjectXmlTest, ObjectsWinOverExportAndAnExportedChildIsNotWritten) {
    ServeImage("a.png", 16);
    ServeXml("other", SpriteXml("id=\"imported\"", 1));
    ServeXml("both", SpriteXml("export=\"other\"", 1,
                               "<objects><obj id=\"own\"><framelist><frame w=\"1\" h=\"1\"/>"
                               "</framelist></obj></objects>"));
    ServeXml("exporting",
             SpriteXml("export=\"other\"", 1, "<objects><obj id=\"empty\"/></objects>"));
    GVObject* both = Create("both");
    ASSERT_NE(both, nullptr);
    ASSERT_EQ(both->GetChilds()->Count(), 1);
    EXPECT_NE(both->GetChild("own"), nullptr);

    GVObject* exporting = Create("exporting");
    ASSERT_NE(exporting, nullptr);
    GVChilds* childs = exporting->GetChilds();
    ASSERT_EQ(childs->Count(), 1);
    GVObject* imported = exporting->GetChild("imported");
    ASSERT_NE(imported, nullptr);
    EXPECT_TRUE(childs->IsImported(imported));
    // Preload gives the factory's prototype for "other", while the child is a separate object.
    EXPECT_NE(imported, GVFactory::Instance().Preload("other")) << "the clone's own copy";
    TXmlNode element("obj");
    // An imported child is not written: SaveChild answers false for it.
    EXPECT_FALSE(childs->SaveChild(&element, imported));
    TXmlNode ownElement("obj");
    EXPECT_TRUE(both->GetChilds()->SaveChild(&ownElement, both->GetChild("own")));
    // A child from the objects list is written, and its id goes into the element.
    EXPECT_STREQ(ownElement.GetAttribute("id").CStr(), "own");
}

// An export that leads back to a file still being loaded gives no child. Export "ping?default"
// still counts as ping. The outer file is kept if its own frames are enough to show.
TEST_F(GVObjectXmlTest, ExportsThatComeBackToAFileBeingLoadedGiveNoChild) {
    ServeImage("a.png", 16);
    ServeXml("self", SpriteXml("export=\"self\"", 1));
    ServeXml("ping", SpriteXml("export=\"pong\"", 1));
    ServeXml("pong", SpriteXml("export=\"ping?default\"", 1));
    GVObject* self = Create("self");
    ASSERT_NE(self, nullptr) << "its frames are enough";
    EXPECT_EQ(self->GetChilds(), nullptr);
    GVObject* ping = Create("ping");
    ASSERT_NE(ping, nullptr);
    ASSERT_NE(ping->GetChilds(), nullptr);
    // ping's only child is the object loaded from pong, whose own export was cut.
    const GVObject* pong = ping->GetChilds()->At(0);
    EXPECT_EQ(pong->GetChilds(), nullptr) << "pong's export back to ping is cut";

    // Without frames, the cut export leaves nothing to show.
    ServeXml("loop", "<main export=\"loop\"/>");
    EXPECT_EQ(Create("loop"), nullptr);
}

// The save target starts with a stale state, a Particles effect and a params element. Saving
// removes params, replaces the states, and leaves effects as they were. Before the reload, an
// images list is added so the frames are read again.
TEST_F(GVObjectXmlTest, ASavedAndReloadedObjectHasTheSameDataFramesAndStates) {
    ServeImage("a.png", 16);
    ServeXml("saved",
             "<main id=\"s\" deltaX=\"1.5\" alpha=\"0.25\" flip=\"V\" blend=\"mul\" link=\"3\">"
             "<params x=\"1\"/><images><img name=\"a.png\" centering=\"center\"/></images>"
             "<framelist centering=\"left\"><frame x=\"1\" y=\"2\" w=\"3\" h=\"4\" regx=\"1.5\" "
             "regy=\"2\"/><frame/><frame w=\"-2\"/><frame x=\"5\" w=\"2\" h=\"2\" "
             "centering=\"old\"/>"
             "<frame w=\"1\" h=\"1\"/></framelist><effects><Unknown/></effects>"
             "<states><state id=\"a_b\" framelist=\"0..3,1\" defdelay=\"30\" nextstate=\"c\" "
             "deltaY=\"4\"/><state id=\"c\" framelist=\"9\"/><state id=\"far\" "
             "framelist=\"2..6\"/></states></main>");
    GVObject* original = Create("saved");
    ASSERT_NE(original, nullptr);

    // The root element itself holds no text. ToString later gives the "main" element inside it as
    // the file text.
    TXmlNode root;
    TXmlNode* element = root.AddChild("main");
    element->AddChild("states")->AddChild("state")->SetAttribute("id", "stale");
    element->AddChild("effects")->AddChild("Particles");
    element->AddChild("params");
    // The frames read here are: the 3 x 4 frame, number 0; the 0 x 0 <frame/>, dropped; the -2
    // wide frame, kept empty as number 1; the x = 5 frame, number 2; and the 1 x 1 frame, number
    // 3. That makes four in all.
    ASSERT_TRUE(original->Save(element));
    EXPECT_EQ(element->FindChild("params"), nullptr);
    ASSERT_NE(element->FindChild("effects"), nullptr) << "left as it was";
    EXPECT_NE(element->FindChild("effects")->FindChild("Particles"), nullptr);
    // Without a texture list a file's frames are not read and no object is made, as the "bare"
    // file above shows.
    element->AddChild("images")->AddChild("img")->SetAttribute("name", "a.png");

    ServeXml("reloaded", root.ToString().CStr());
    GVObject* copy = Create("reloaded");
    ASSERT_NE(copy, nullptr) << root.ToString().CStr();

    const GVData& a = original->GetLocalData();
    const GVData& b = copy->GetLocalData();
    EXPECT_EQ(a.mDeltaX, b.mDeltaX);
    EXPECT_EQ(a.mAlpha, b.mAlpha);
    EXPECT_EQ(a.mFlip, b.mFlip);
    EXPECT_EQ(a.mBlend, b.mBlend);
    EXPECT_EQ(original->GetLink(), copy->GetLink());
    EXPECT_STREQ(copy->GetId().CStr(), "s");

    const GVFrames& fa = *original->GetFrames();
    const GVFrames& fb = *copy->GetFrames();
    ASSERT_EQ(fa.Count(), fb.Count());
    EXPECT_EQ(fa.mMode, fb.mMode);
    for (int i = 0; i < fa.Count(); ++i) {
        const GVFrame& x = *fa.At(i);
        const GVFrame& y = *fb.At(i);
        EXPECT_EQ(x.mEmpty, y.mEmpty) << i;
        EXPECT_EQ(x.mRect.left, y.mRect.left) << i;
        EXPECT_EQ(x.mRect.top, y.mRect.top) << i;
        EXPECT_EQ(x.mRect.right, y.mRect.right) << i;
        EXPECT_EQ(x.mRect.bottom, y.mRect.bottom) << i;
        EXPECT_EQ(x.mTexture, y.mTexture) << i;
        EXPECT_EQ(x.mMode, y.mMode) << i;
        EXPECT_EQ(x.mRegistration.x, y.mRegistration.x) << i;
        EXPECT_EQ(x.mRegistration.y, y.mRegistration.y) << i;
        EXPECT_EQ(x.mMirroredRegistration.x, y.mMirroredRegistration.x) << i;
    }

    const GVStates& sa = *original->GetStates();
    const GVStates& sb = *copy->GetStates();
    ASSERT_EQ(sa.Count(), sb.Count());
    // Save replaced the states element, so the hand-added "stale" state does not survive the
    // reload.
    EXPECT_EQ(sb.Find(Key("stale")), nullptr);
    for (int i = 0; i < sa.Count(); ++i) {
        const GVState& x = *sa.At(i);
        const GVState& y = *sb.At(i);
        EXPECT_EQ(x.mKey, y.mKey) << i;
        EXPECT_EQ(x.mNextKey, y.mNextKey) << i;
        EXPECT_EQ(x.mDelay, y.mDelay) << i;
        EXPECT_EQ(x.GetFrames(), y.GetFrames()) << i;
        EXPECT_EQ(x.mDeltaY, y.mDeltaY) << i;
    }
    // Frame 9 lies past the four frames, so state "c" lists nothing, both before and after the
    // round trip.
    EXPECT_EQ(FrameList(copy, "c"), std::vector<int>{});
    // "far" asks for 2..6 but is cut to the frames that exist, 2 and 3.
    EXPECT_EQ(FrameList(copy, "far"), (std::vector<int>{2, 3}));
}

// The file has three frames. The cut states are s1, s3 and s4: s1 is named in the log and the
// other two are counted as "2 more". "2..0" gives only its start. 4294967296 is still read as past
// the end, so s3 gives every frame.
TEST_F(GVObjectXmlTest, FrameRangesPastTheObjectsFramesAreCutToThemAndToldOnce) {
    ServeImage("a.png", 16);
    struct TCase {
        const char* framelist;
        std::vector<int> list;
    };
    const TCase cases[] = {
        {"0..2", {0, 1, 2}},          {"1..9", {1, 2}},        {"2..0", {2}},
        {"0..4294967296", {0, 1, 2}}, {"..7,0", {0, 1, 2, 0}}, {"1..", {1, 2}},
    };
    std::string states = "<states>";
    for (const TCase& c : cases) {
        // &c - cases is the case's index, which gives the ids s0 to s5.
        states +=
            "<state id=\"s" + std::to_string(&c - cases) + "\" framelist=\"" + c.framelist + "\"/>";
    }
    ServeXml("ranges", SpriteXml("", 3, (states + "</states>").c_str()));
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    GVObject* object = Create("ranges");
    // The second Create of the same file must not log again.
    Create("ranges");
    SetLogFolder("");
    ASSERT_NE(object, nullptr);
    for (const TCase& c : cases) {
        const std::string name = "s" + std::to_string(&c - cases);
        EXPECT_EQ(FrameList(object, name.c_str()), c.list) << c.framelist;
        // SetState answers 100 per listed frame here, so s0's three frames give 300 and s2's
        // single frame gives 100.
        EXPECT_EQ(object->SetState(Key(name.c_str()), true), 100 * static_cast<int>(c.list.size()))
            << c.framelist;
    }
    const std::string log = logs.Read("logfile.txt");
    const std::string told = "GVFactory: xml/ranges.xml state 's1' has a frame range past the "
                             "object's 3 frames: cut to them (and 2 more states)";
    EXPECT_NE(log.find(told), std::string::npos) << log;
    // No further "GVFactory" text appears after the start of the told line, so the message was
    // written only once.
    EXPECT_EQ(log.find("GVFactory", log.find(told) + 1), std::string::npos)
        << "told once, when the file is read: " << log;
}

// A damaged file of many states: what the prototype and each object made from it hold grows with
// the frames and states the file has, never with the ranges it claims.
TEST_F(GVObjectXmlTest, ManyStatesOfLongRangesHoldLittleInEveryObject) {
    // The first case is one frame with 2000 states, each claiming two billion frames. The second
    // is 64 frames with 500 states, each list made of 64 open ranges.
    ServeImage("a.png", 4);
    struct TCase {
        const char* what;
        int frames;
        std::string framelist;
        int states;
    };
    std::string repeated;
    for (int i = 0; i < 64; ++i) {
        // Each "..," is an open range covering all 64 frames, so 64 of them ask for 64 * 64 = 4096
        // entries.
        repeated += "..,";
    }
    const TCase cases[] = {
        {"huge ranges on one frame", 1, "0..2000000000", 2000},
        {"ranges repeated to the list's bound", 64, repeated, 500},
    };
    // Less than one list of 4096 frames in each of 2000 states.
    constexpr size_t kBudget = size_t{16} << 20;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string states = "<states>";
        for (int i = 0; i < c.states; ++i) {
            states += "<state id=\"s\" framelist=\"" + c.framelist + "\"/>";
        }
        ServeXml("many", SpriteXml("", c.frames, (states + "</states>").c_str()));
        // The lambda runs in a child process under a time limit of 120. It answers 2 when an
        // object cannot be made and 0 when all sixteen are made.
        const int result = testing_fixtures::RunForked(
            [this] {
                // Binds while each object is made: a runaway one is stopped at the budget.
                testing_fixtures::BoundHeap(kBudget);
                // Sixteen objects are made from one file, so the heap the child uses must stay
                // bounded by what each object holds.
                for (int i = 0; i < 16; ++i) {
                    if (Create("many") == nullptr) {
                        return 2;
                    }
                }
                return 0;
            },
            120);
        EXPECT_EQ(result, 0) << testing_fixtures::kPastHeapBound << ": past the budget";
    }
}

} // namespace
} // namespace gvobjectxml_test
