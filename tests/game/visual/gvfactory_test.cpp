// The factory: prototypes cached by path key and cloned, creators by name, children as cached
// prototypes and owned clones, the cache emptied, and the current draw list.

#include "engine/core/log.h"
#include "game/visual/GVChilds.h"
#include "game/visual/GVDefaultObjectCreator.h"
#include "game/visual/GVHitTester.h"
#include "tests/fixtures/tempdir.h"
#include "tests/game/visual/visual_xml_fixture.h"

#include <string>

namespace gvfactory_test {
namespace {

using GVFactoryTest = visual_test::TVisualXmlTest;

// Three objects in a tree: the top with one image and one frame, the child "arm", and an unnamed
// grandchild under it. Every clone of this file is therefore three objects, which the draw-list
// counts below depend on.
const char* const kTree = "<main id=\"top\"><images><img name=\"a.png\"/></images>"
                          "<framelist><frame w=\"2\" h=\"2\"/></framelist><objects>"
                          "<obj id=\"arm\"><framelist><frame w=\"1\" h=\"1\"/></framelist>"
                          "<objects><obj><framelist><frame w=\"1\" h=\"1\"/></framelist></obj>"
                          "</objects></obj></objects></main>";

// Two creations of one path are distinct objects cloned from one cached prototype. They share its
// textures, frames and hit tester, but each gets states of its own.
TEST_F(GVFactoryTest, ClonesOfOnePathShareTexturesFramesAndHitTester) {
    ServeImage("a.png", 8);
    ServeXml("tree", kTree);
    GVObject* first = Create("tree");
    GVObject* second = Create("tree");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetTextures(), nullptr);
    EXPECT_EQ(first->GetTextures(), second->GetTextures());
    EXPECT_EQ(first->GetFrames(), second->GetFrames());
    EXPECT_NE(first->GetHitTester(), nullptr);
    EXPECT_EQ(first->GetHitTester(), second->GetHitTester());
    EXPECT_NE(first->GetStates(), second->GetStates());
    // Each clone and its children are in the current draw list: 2 x 3 objects.
    EXPECT_EQ(mLayer.GetDrawOrder().size(), 6u);
}

// A file cut short that shows nothing is named in the log with what it lacks, once however many
// instances of it are asked for.
TEST_F(GVFactoryTest, AFileCutShortThatShowsNothingIsLoggedWithWhatItLacks) {
    // Each case serves a prefix of kTree and creates it twice. A file that shows nothing must
    // yield null both times and log exactly one line, while the whole file loads and logs nothing.
    ServeImage("a.png", 8);
    const std::string tree = kTree;
    struct TCase {
        const char* what;
        std::string text;
        const char* logged; // after "GVFactory: xml/cut<n>.xml "; empty when it loads
    };
    const TCase cases[] = {
        {"whole", tree, ""},
        {"before the frames", tree.substr(0, tree.find("<framelist>")),
         "has no <framelist> (nor <objects>): nothing of it is shown"},
        {"inside the images", tree.substr(0, tree.find("<img")),
         "has no <framelist> (nor <objects>): nothing of it is shown"},
        {"before the images", tree.substr(0, tree.find("<images>")),
         "has no <images> (nor <objects>): nothing of it is shown"},
        {"inside the first tag", tree.substr(0, 4),
         "has no <main> element: nothing of it is shown"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The file name comes from the case's index in the array, so the third case is "cut2" and
        // its line starts "GVFactory: xml/cut2.xml ". A file name shared between cases would reuse
        // a cached or failed entry.
        const std::string name = "cut" + std::to_string(&c - cases);
        ServeXml(name, c.text);
        testing_fixtures::TempDir logs;
        SetLogFolder(logs.Path().c_str());
        GVObject* object = Create(name.c_str());
        GVObject* again = Create(name.c_str());
        // The log is detached before reading, so the file holds only what these two creations
        // wrote.
        SetLogFolder("");
        const std::string log = logs.Read("logfile.txt");
        EXPECT_EQ(object != nullptr, c.logged[0] == '\0');
        EXPECT_EQ(again != nullptr, c.logged[0] == '\0');
        if (c.logged[0] == '\0') {
            EXPECT_EQ(log.find("GVFactory"), std::string::npos) << log;
        } else {
            const std::string line = "GVFactory: xml/" + name + ".xml " + c.logged;
            const size_t first = log.find(line);
            EXPECT_NE(first, std::string::npos) << log;
            // Searching again from just past the first match finds any second GVFactory line, so
            // it proves the second Create logged nothing.
            EXPECT_EQ(log.find("GVFactory", first + 1), std::string::npos) << log;
        }
    }
}

// The part after '?' names a creator, but the cache key is only "xml/<name>.xml". As a result "a"
// and "a?default" share one prototype. An unknown creator fails without caching the file, and so
// do an empty path, a missing file and an "@" child path.
TEST_F(GVFactoryTest, TheCreatorPartOfAPathPicksTheCreatorButNotTheCacheEntry) {
    ServeImage("a.png", 8);
    ServeXml("a", kTree);
    GVFactory& factory = GVFactory::Instance();
    GVObject* plain = factory.Preload("a");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(factory.Preload("a?default"), plain);
    EXPECT_TRUE(factory.IsCached("xml/a.xml"));
    EXPECT_STREQ(factory.MakePathKey("a?default", nullptr).CStr(), "xml/a.xml");
    EXPECT_NE(Create("a?default"), nullptr);
    EXPECT_EQ(Create("a?other"), nullptr);
    EXPECT_EQ(factory.GetPrototype("b?other", nullptr, nullptr), nullptr);
    EXPECT_FALSE(factory.IsCached("xml/b.xml"));
    EXPECT_EQ(factory.Preload(""), nullptr);
    EXPECT_EQ(Create(""), nullptr);
    EXPECT_EQ(Create("missing"), nullptr);
    EXPECT_FALSE(factory.IsCached("xml/missing.xml")) << "a failed load is not cached";
    // An object inside a file cannot be named by a path.
    EXPECT_EQ(Create("a@arm"), nullptr);

    // A path without '?' takes the default creator, and that creator is made once and returned for
    // both spellings.
    ASSERT_NE(factory.GetCreator("x"), nullptr);
    EXPECT_STREQ(factory.GetCreator("x")->GetName(), "default");
    EXPECT_EQ(factory.GetCreator("x"), factory.GetCreator("y?default")) << "made once";
}

// The cache is emptied here, so the next Create rereads the file and picks up id "two". The
// earlier clone still holds the old frames.
TEST_F(GVFactoryTest, AfterClearCacheTheFileIsReadAgain) {
    ServeImage("a.png", 8);
    ServeXml("changing", "<main id=\"one\"><images><img name=\"a.png\"/></images><framelist>"
                         "<frame w=\"2\" h=\"2\"/></framelist></main>");
    GVObject* before = Create("changing");
    ASSERT_NE(before, nullptr);
    ServeXml("changing", "<main id=\"two\"><images><img name=\"a.png\"/></images><framelist>"
                         "<frame w=\"2\" h=\"2\"/></framelist></main>");
    EXPECT_STREQ(Create("changing")->GetId().CStr(), "one") << "still the cached prototype";
    GVFactory::Instance().ClearCache();
    GVObject* after = Create("changing");
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->GetId().CStr(), "two");
    EXPECT_NE(before->GetFrames(), after->GetFrames());
}

// A prototype's child list does not own its children, which are cached under the parent key plus
// "@id". An unnamed child gets "@#<index>", so the grandchild is "@#0". GetPrototype resolves
// "arm" relative to the given parent.
TEST_F(GVFactoryTest, PrototypeChildrenAreCachedAndCloneChildrenAreOwnedCopies) {
    ServeImage("a.png", 8);
    ServeXml("tree", kTree);
    GVFactory& factory = GVFactory::Instance();
    GVObject* prototype = factory.Preload("tree");
    ASSERT_NE(prototype, nullptr);
    GVChilds* prototypeChilds = prototype->GetChilds();
    ASSERT_NE(prototypeChilds, nullptr);
    EXPECT_FALSE(prototypeChilds->IsOwning());
    GVObject* arm = prototype->GetChild("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(factory.IsCached("xml/tree.xml@arm"));
    EXPECT_TRUE(factory.IsCached("xml/tree.xml@arm@#0")) << "an empty id counts the children";
    EXPECT_EQ(factory.GetPrototype("arm", nullptr, prototype), arm);

    // A clone's child lists own fresh copies whose parents are the clone. Only these copies join
    // the draw list, never the prototype's children.
    GVObject* clone = Create("tree");
    ASSERT_NE(clone, nullptr);
    GVChilds* childs = clone->GetChilds();
    ASSERT_NE(childs, nullptr);
    EXPECT_TRUE(childs->IsOwning());
    GVObject* cloneArm = clone->GetChild("arm");
    ASSERT_NE(cloneArm, nullptr);
    EXPECT_NE(cloneArm, arm);
    EXPECT_EQ(cloneArm->GetParent(), clone);
    EXPECT_TRUE(mLayer.Contains(cloneArm));
    EXPECT_FALSE(mLayer.Contains(arm));
    ASSERT_NE(cloneArm->GetChilds(), nullptr);
    EXPECT_TRUE(cloneArm->GetChilds()->IsOwning());
    GVObject* grandchild = cloneArm->GetChilds()->At(0);
    EXPECT_EQ(grandchild->GetParent(), cloneArm);

    // Moving the clone moves its own children, not the prototype's.
    visual_test::Move(clone, 5.0f);
    // Updating pushes the clone's move of 5 into its child's world data, while the prototype's arm
    // keeps 0.
    mLayer.UpdateObjects();
    EXPECT_FLOAT_EQ(cloneArm->GetWorldData().mDeltaX, 5.0f);
    EXPECT_FLOAT_EQ(arm->GetWorldData().mDeltaX, 0.0f);

    // Deleting the clone deletes its children and takes them out of the list (ASan watches).
    mClones.clear();
    EXPECT_TRUE(mLayer.GetDrawOrder().empty());
    EXPECT_EQ(prototype->GetChild("arm"), arm);
}

// Both files use the id "same" with a child "part", yet their deltaX of 1 and 2 stay apart. That
// holds because child cache keys begin with the file path, not the top-level id.
TEST_F(GVFactoryTest, FilesWithEqualTopLevelIdsKeepTheirOwnChildren) {
    ServeImage("a.png", 8);
    for (const char* name : {"first", "second"}) {
        ServeXml(name, std::string("<main id=\"same\"><images><img name=\"a.png\"/></images>"
                                   "<objects><obj id=\"part\" deltaX=\"") +
                           (name[0] == 'f' ? "1" : "2") +
                           "\"><framelist><frame w=\"1\" h=\"1\"/></framelist></obj>"
                           "<obj deltaY=\"3\"><framelist><frame w=\"1\" h=\"1\"/></framelist>"
                           "</obj></objects></main>");
    }
    GVObject* first = Create("first");
    GVObject* second = Create("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(first->GetChild("part")->GetLocalData().mDeltaX, 1.0f);
    EXPECT_FLOAT_EQ(second->GetChild("part")->GetLocalData().mDeltaX, 2.0f);
    EXPECT_EQ(first->GetChilds()->Count(), 2);
    EXPECT_EQ(second->GetChilds()->Count(), 2);
    // Clones of one file still share their child prototypes.
    GVObject* again = Create("first");
    // A second clone of "first" reuses that file's child prototype, so it shares frames with the
    // first clone and not with "second".
    EXPECT_EQ(again->GetChild("part")->GetFrames(), first->GetChild("part")->GetFrames());
    EXPECT_NE(again->GetChild("part")->GetFrames(), second->GetChild("part")->GetFrames());
}

// New objects join whatever draw list is current. Destroying that list resets the current one to
// null, and later creations then belong to no list at all.
TEST_F(GVFactoryTest, CreationAttachesToTheCurrentDrawListUntilThatListIsGone) {
    ServeImage("a.png", 8);
    ServeXml("one", "<main><images><img name=\"a.png\"/></images><framelist>"
                    "<frame w=\"2\" h=\"2\"/></framelist></main>");
    GVFactory& factory = GVFactory::Instance();
    auto other = std::make_unique<GVLayer>();
    factory.SetCurrentLayer(other.get());
    GVObject* inOther = Create("one");
    ASSERT_NE(inOther, nullptr);
    EXPECT_TRUE(other->Contains(inOther));
    EXPECT_FALSE(mLayer.Contains(inOther));
    other.reset();
    EXPECT_EQ(factory.GetCurrentLayer(), nullptr);
    GVObject* inNone = Create("one");
    ASSERT_NE(inNone, nullptr);
    EXPECT_TRUE(inNone->GetLayers().empty());
}

// A clone starts in the "normal" state. Its two frames give it a frame timer, and after an update
// the prototype's deltaX of 4 reaches its world data. The "walk" state uses framelist 1, so
// switching shows frame number 1.
TEST_F(GVFactoryTest, ACloneTakesThePrototypesDataAndStartsInNormal) {
    ServeImage("a.png", 8);
    ServeXml("anim", "<main deltaX=\"4\"><images><img name=\"a.png\"/></images><framelist>"
                     "<frame w=\"2\" h=\"2\"/><frame x=\"2\" w=\"2\" h=\"2\"/></framelist>"
                     "<states><state id=\"walk\" framelist=\"1\"/></states></main>");
    GVObject* object = Create("anim");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetStateKey(), visual_test::Key("normal"));
    EXPECT_NE(object->GetFrameTimer(), nullptr) << "two frames animate";
    mLayer.UpdateObjects();
    EXPECT_FLOAT_EQ(object->GetWorldData().mDeltaX, 4.0f);
    EXPECT_EQ(object->SetState(visual_test::Key("walk"), true), 100);
    EXPECT_EQ(object->GetCurrentFrame()->mNumber, 1);
}

} // namespace
} // namespace gvfactory_test
