// The girl in play with the heroine and a pacifier: the girl rows of the logical manager's click
// table (a touch-up, the cry lock, a refusal and the undone click), the "CPP_" functions that reach
// girls, the touch-up scene when she is carried away, the touch-up chance a personage takes, and
// the pacifier scene.
#include "engine/core/knownfiles.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GEventDispatcher.h"
#include "game/world/GMainHeroine.h"
#include "game/world/GPacifierObject.h"
#include "game/world/GPersonage.h"
#include "tests/game/world/girl_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using world_test::TGirlTest;

// The scene script every test here shares. note appends an entry and a ';' to sceneLog, which
// SceneLog reads back. Touch logs what CPP_TouchUp returns for participant 0. GetMinChoiceIndex
// logs its arguments and returns choice[1], and GetMaxChoiceIndex returns choice[2]. The test of
// the CPP_ functions rewrites choice to move her dress. Each scene lists its participant slots in
// order: make_touchup has the student then the heroine, take_pacifier the pacifier then the
// student, and hair the student then a personage.
const char kPlayScenes[] = R"(
function Go() return 1 end
sceneLog = ''
function note(s) sceneLog = sceneLog .. s .. ';' end
function Touch() note('touch ' .. CPP_TouchUp(0)) return 1 end
function TouchEnd() note('touch end') end
function PacifierEnd() note('pacifier end') end
choice = { 3, 3 }
function GetMinChoiceIndex(girl, scene) note('choice ' .. girl .. ' ' .. scene) return choice[1] end
function GetMaxChoiceIndex(girl, scene) return choice[2] end
scenes = {
  make_touchup = { class_name = 'GTouchUpScene', OnEnd = 'TouchEnd',
                   objects = { { class_type = 'GStudent' }, { class_type = 'GMainHeroine' } },
                   stages = { { OnBegin = 'Touch', tasks = { '', 'touchup' } } } },
  take_pacifier = { class_name = 'GPacifierScene', OnCreate = 'Go', OnEnd = 'PacifierEnd',
                    objects = { { class_type = 'GPacifierObject' }, { class_type = 'GStudent' } },
                    stages = { {} } },
  hair = { class_name = 'GLogicalScene', OnCreate = 'Go',
           objects = { { class_type = 'GStudent' }, { class_type = 'GPersonage' } },
           stages = { {} } },
}
)";

// The heroine, a stylist offering "makeup" and a pacifier join the fixture's girls; touch-ups are
// on sale from level 1.
const char kPlayObjects[] = R"(
LevelData.staff = { BaseType = 'staff_types', BaseData = 'staff_data',
  heroine = { included = true, base_type = 'heroine', touchup_time = 400, touchup_poise = 7,
              pos_x = 10, pos_y = 10 },
  hair = { included = true, base_type = 'stylist', pos_x = 600, pos_y = 300 },
  soother = { included = true, base_type = 'pacifier', pos_x = 50, pos_y = 500 } }
local touchup = { touchup = { tick_count = 4, delay = 100 } }
Objects.staff_types = {
  heroine = { class_name = 'GMainHeroine', base_type = 'heroine', tasks = touchup,
              scenes = { 'make_touchup' } },
  stylist = { class_name = 'GPersonage', base_type = 'stylist', tasks = touchup,
              scenes = { 'hair' } },
  pacifier = { class_name = 'GPacifierObject', base_type = 'soother', poise_boost = 6 } }
Objects.staff_data = { heroine = { name = 'heroine', base_type = 'heroine' },
                       hair = { name = 'hair', base_type = 'stylist' },
                       soother = { name = 'soother', base_type = 'pacifier' } }
)";

// Puts the 'touchup' upgrade on sale from level 1, which is what lets the first test expect
// CanTouchUp to be true.
const char kTouchupOnSale[] = "Upgrades = { objects = { { name = 'touchup', { level = 1 } } } }";

// The girl fixture with the heroine, a stylist and a pacifier added, a live scene file, and hooks
// cleared once setup is done.
class GirlPlayTest : public TGirlTest {
protected:
    void SetUp() override {
        TGirlTest::SetUp();
        // The game data is written before the girls are started.
        WriteGameData(kTouchupOnSale);
        // The fixture's girl stage with the staff appended, so the heroine, the stylist and the
        // pacifier are level objects next to the girls.
        ASSERT_TRUE(StartGirls(std::string(world_test::kGirlStage) + kPlayObjects));
        LoadPlayScenes(kPlayScenes);
        // State 2 is also what the drag-and-drop test restores after each of its cases.
        Manager().SetGameState(2);
        mAnna = Girl("anna");
        ASSERT_NE(mAnna, nullptr);
        mAnna->StartGame();
        mHeroine = dynamic_cast<GMainHeroine*>(Object("heroine"));
        ASSERT_NE(mHeroine, nullptr);
        // Stub hooks for the heroine's 'touchup' task, run in her own script. The touch-up test
        // relies on her having a current task after the click.
        mHeroine->GetScript().DoLuaString("function touchupBeginTask(r) return 1 end\n"
                                          "function touchupTaskTimer(n) return 1 end\n"
                                          "function touchupEndTask(r) return 0 end\n");
        // Whatever setup told the hooks is dropped, so each test's expectations start from an
        // empty list.
        mGirlHooks.calls.clear();
    }

    void TearDown() override {
        // Live scenes go before the object factory is cleared and before the base fixture tears
        // down. Registering a null text of size 0 then takes the scene file away.
        Manager().DeleteLiveScenes();
        GObjectFactory::Instance().Clear(false, true);
        TGirlTest::TearDown();
        RegisterMemoryFile("scripts/stages/play_scenes.lua", nullptr, 0);
    }

    // Loads the scene file; a text needs a name of its own, as compiled scripts are cached by name.
    void LoadPlayScenes(const char* text, const char* file = "scripts/stages/play_scenes.lua") {
        // The text is registered with its strlen length, so no terminator is counted; LoadScenes
        // then reads it back by the same name.
        RegisterMemoryFile(file, text, static_cast<unsigned>(std::strlen(text)));
        Manager().LoadScenes(file);
    }

    static GLogicalManager& Manager() { return GLogicalManager::Instance(); }
    static std::string SceneLog() {
        // sceneLog lives in the manager's scene script, the same state kPlayScenes was loaded
        // into.
        return Manager().GetSceneScript()->GetGlobalString("sceneLog").CStr();
    }
    GGameObject* Object(const char* name) const {
        // A linear search by name over the level's objects: the first match wins, and nullptr
        // means there is no such object.
        for (GGameObject* object : Level()->GetObjects()) {
            if (object->GetName() == str(name)) {
                return object;
            }
        }
        return nullptr;
    }

    GStudent* mAnna = nullptr;
    GMainHeroine* mHeroine = nullptr;
};

TEST_F(GirlPlayTest, AClickOnAGirlWhoMayBeTouchedUpStartsTheTouchUpWithTheHeroine) {
    EXPECT_TRUE(Manager().CanTouchUp());
    // Before her first scene this allowance reaches no hook, so the click below is the first thing
    // the hooks hear.
    mAnna->CPP_SetCanTouchUp(1);
    EXPECT_TRUE(mGirlHooks.calls.empty()) << "before her first scene nobody is asked";

    // A return of 1 means a scene was made; the heroine fills slot 1 because make_touchup lists
    // GMainHeroine as its second object.
    EXPECT_EQ(Manager().OnObjectClick(mAnna, false), 1);
    ASSERT_EQ(Manager().GetLiveScenes().size(), 1U);
    GBaseLogicalScene* scene = Manager().GetLiveScenes().front();
    EXPECT_STREQ(scene->GetName().CStr(), "make_touchup");
    EXPECT_EQ(scene->GetObject(1), mHeroine);
    // The click leaves its check mark (counter 1) and uses up the allowance granted above (back to
    // 0).
    EXPECT_EQ(mAnna->GetCheckCounter(), 1);
    EXPECT_EQ(mAnna->GetTouchUpAllowed(), 0);
    // "CPP_TouchUp" gave her the heroine's touch-up poise through her script.
    EXPECT_EQ(SceneLog(), "touch 1;");
    // 7 is the heroine's touchup_poise in kPlayObjects.
    EXPECT_NE(Log(mAnna).find("poise 7;"), std::string::npos) << Log(mAnna);
    EXPECT_EQ(mGirlHooks.calls, std::vector<std::string>{"click anna"});

    // Carried away, the touch-up stops her heroine's task and closes; her check mark goes.
    ASSERT_NE(mHeroine->GetCurrentTask(), nullptr);
    Manager().GetEventDispatcher().Dispatch(mAnna);
    EXPECT_TRUE(Manager().GetLiveScenes().empty());
    EXPECT_EQ(mAnna->GetCheckCounter(), 0);
    EXPECT_EQ(mHeroine->GetCurrentTask(), nullptr);
    EXPECT_EQ(SceneLog(), "touch 1;touch end;");
    // The number shown next to her is hidden along with the check mark.
    EXPECT_EQ(Shown(Part(mAnna, "number2")), "hide_number");
}

TEST_F(GirlPlayTest, AClickThatMakesNoTouchUpIsUndone) {
    // A file with no scenes at all, so the click cannot make a scene.
    LoadPlayScenes("scenes = {}", "scripts/stages/no_scenes.lua");
    mAnna->CPP_SetCanTouchUp(1);
    mGirlHooks.calls.clear();
    // 0 means nothing was made: the counter, her activity, the allowance of 1 and the hidden check
    // mark are all as they were before the click.
    EXPECT_EQ(Manager().OnObjectClick(mAnna, false), 0);
    EXPECT_EQ(mAnna->GetCheckCounter(), 0);
    EXPECT_TRUE(mAnna->IsActive());
    EXPECT_EQ(mAnna->GetTouchUpAllowed(), 1);
    EXPECT_EQ(Shown(Part(mAnna, "check_obj")), "check_hide");
    EXPECT_TRUE(mGirlHooks.calls.empty()) << "the tutorial hears nothing";
    // The click can come again, and is undone again.
    EXPECT_EQ(Manager().OnObjectClick(mAnna, false), 0);
    EXPECT_EQ(mAnna->GetCheckCounter(), 0);
    RegisterMemoryFile("scripts/stages/no_scenes.lua", nullptr, 0);
}

TEST_F(GirlPlayTest, ACryingGirlsClickLetsTheHeroineJoinAndLiftsTheLock) {
    // A touch-up scene made for her alone, with nullptr in the heroine's slot, so the click has an
    // empty slot to fill.
    GBaseLogicalScene* scene = Manager().CreateScene("make_touchup", mAnna, nullptr, true, false);
    ASSERT_NE(scene, nullptr);
    mAnna->SetCryLock(1);
    EXPECT_EQ(Manager().OnObjectClick(mAnna, false), 1);
    EXPECT_EQ(mAnna->GetCryLock(), 0);
    EXPECT_EQ(scene->GetObject(1), mHeroine) << "the heroine joined her scene";
    EXPECT_EQ(mGirlHooks.calls, std::vector<std::string>{"click anna"});

    // Marked, she refuses the next click.
    mGirlHooks.calls.clear();
    // The first click left a check mark, so this second click is refused and the hooks hear
    // nothing.
    EXPECT_EQ(Manager().OnObjectClick(mAnna, false), 0);
    EXPECT_TRUE(mGirlHooks.calls.empty());
}

TEST_F(GirlPlayTest, TheEndOfATouchUpOfACryingGirlJoinsTheHeroineToHerNextScene) {
    GBaseLogicalScene* touchup = Manager().CreateScene("make_touchup", mAnna, nullptr, true, false);
    ASSERT_NE(touchup, nullptr);
    mAnna->SetCryLock(1);
    // With the cry lock set, ending the touch-up clears the lock and leaves no live scene behind.
    Manager().OnTouchUpSceneEnd(touchup, mAnna);
    EXPECT_EQ(mAnna->GetCryLock(), 0);
    EXPECT_TRUE(Manager().GetLiveScenes().empty());
}

TEST_F(GirlPlayTest, TheCppFunctionsReachTheGirlOfTheCurrentScene) {
    GBaseLogicalScene* scene = Manager().CreateScene("make_touchup", mAnna, nullptr, true, false);
    ASSERT_NE(scene, nullptr);
    // With the scene current, index 0 in the CPP_ calls resolves to her as the scene's first
    // participant.
    Manager().SetCurrentScene(scene);
    EXPECT_EQ(Manager().CPP_SendMessageToObject(0, 2, "x"), 0);
    EXPECT_EQ(mAnna->GetCryLock(), 0) << "only kind 1";
    EXPECT_EQ(Manager().CPP_SendMessageToObject(0, 1, "x"), 0);
    EXPECT_EQ(mAnna->GetCryLock(), 1);
    EXPECT_EQ(Number(mAnna, "cry_lock"), 1.0);
    // ModifyCheck adds to her counter: 0 + 2 = 2, then 2 - 1 = 1.
    EXPECT_EQ(Manager().CPP_ModifyCheck(0, 2), 2);
    EXPECT_EQ(Manager().CPP_ModifyCheck(0, -1), 1);
    EXPECT_EQ(Manager().CPP_ModifyCheck(3, 1), -1) << "no such participant";
    Run(mAnna, "calls = ''");
    EXPECT_EQ(Manager().CPP_TouchUp(0), 1);
    // Her dress by the scene script's choice for her type and the scene of her front task (none
    // here); at least 1.
    mAnna->CPP_ApplyDress(0);
    // 3 comes from choice = { 3, 3 }.
    EXPECT_EQ(mAnna->GetLookNumbers().mDress, 3);
    EXPECT_EQ(SceneLog(), "choice girl ;");
    Manager().GetSceneScript()->DoLuaString("choice = { 0, 0 }");
    mAnna->CPP_ApplyDress(0);
    EXPECT_EQ(mAnna->GetLookNumbers().mDress, 1);
    // Reset to '' at the start, her log holds one poise entry, from CPP_TouchUp(0); 7 is the
    // heroine's touch-up poise.
    EXPECT_EQ(Log(mAnna), "poise 7;");
    EXPECT_EQ(Manager().CPP_TouchUp(1), -1) << "the heroine is no girl";
    // Cleared here, so the manager does not keep pointing at a scene that TearDown deletes.
    Manager().SetCurrentScene(nullptr);
}

// A seat someone sits on.
class TTakenSeat final : public GGameObject {
public:
    const char* GetClassName() const override { return "GSeat"; }
    // Its occupant is itself, so the seat is always taken; a drop onto it is refused with
    // refused_seat_taken.
    GGameObject* GetOccupant() override { return this; }
};

// The tutorial hears that her drag ended before the drop is handled; what came of the drop (a
// scene made, or why she was refused) follows as an event of its own.
TEST_F(GirlPlayTest, TheTutorialHearsTheDragEndBeforeWhatCameOfTheDrop) {
    TTakenSeat seat;
    // The stylist's one scene names the scene of a drop on her.
    const std::vector<str> wishes = mAnna->GetScenes();
    for (const str& wish : wishes) {
        mAnna->RemoveScene(wish, false);
    }
    ASSERT_EQ(Object("hair")->AddScene("hair", false), 1);
    struct TCase {
        const char* what;
        GGameObject* onto;
        int result;
        std::vector<std::string> heard;
    };
    const TCase cases[] = {
        {"a scene made", Object("hair"), 1, {"drag end anna", "event anna drop_hair"}},
        {"refused", &seat, 0, {"drag end anna", "event anna refused_seat_taken"}},
        {"let go over nothing", nullptr, 0, {"drag end anna"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case grabs her first and clears the hooks, so only what the drop says is compared.
        // It then deletes any scene made and restores state 2, so the next case starts alike.
        Manager().OnGrab(mAnna);
        mGirlHooks.calls.clear();
        EXPECT_EQ(Manager().OnDrop(mAnna, c.onto), c.result);
        EXPECT_EQ(mGirlHooks.calls, c.heard);
        Manager().DeleteLiveScenes();
        Manager().SetGameState(2);
    }
}

TEST_F(GirlPlayTest, ATouchUpChanceGoesToAPersonageOfferingHerLastSceneElseToTheHeroine) {
    // With her life index past "makeup" and no personage offering it, the hooks name the heroine,
    // her allowance stays at 1 and no scene starts.
    mAnna->Unblock("makeup");
    mAnna->CPP_SetCanTouchUp(1);
    EXPECT_EQ(mAnna->GetTouchUpAllowed(), 1);
    EXPECT_EQ(mGirlHooks.calls, std::vector<std::string>{"touchup heroine"});
    EXPECT_TRUE(Manager().GetLiveScenes().empty());
}

TEST_F(GirlPlayTest, APersonageOfferingHerLastSceneTakesTheTouchUpChance) {
    auto* stylist = dynamic_cast<GPersonage*>(Object("hair"));
    ASSERT_NE(stylist, nullptr);
    // Once the stylist offers "makeup", her allowance goes straight to a scene: the stylist's only
    // scene, "hair".
    stylist->CPP_AddTouchupAction("makeup");
    mAnna->Unblock("makeup");
    ASSERT_EQ(mAnna->GetLifeIndex(), 1);
    mGirlHooks.calls.clear();
    mAnna->CPP_SetCanTouchUp(1);
    EXPECT_EQ(mAnna->GetTouchUpAllowed(), 0) << "the stylist takes her";
    ASSERT_EQ(Manager().GetLiveScenes().size(), 1U);
    EXPECT_STREQ(Manager().GetLiveScenes().front()->GetName().CStr(), "hair");
    EXPECT_EQ(mGirlHooks.calls, std::vector<std::string>{"touchup hair"});
}

// A station scene asks the game data for its combo group when it begins: the same group again
// and again gives her a combo one longer each time, and its bonus at the scene's end.
TEST_F(GirlPlayTest, StationScenesOfOneComboGroupInARowGiveHerAGrowingCombo) {
    WriteGameData(std::string(kTouchupOnSale) +
                  "\nfunction IsInComboList(name) return name == 'hair' and 'style' or '' end\n");
    mGameData.Reload();
    Run(mAnna, "scores = { hair = 10 }");
    GGameObject* stylist = Object("hair");
    ASSERT_NE(stylist, nullptr);
    // The level's combo bonus accumulates: the first scene's combo count is 0 (bonus 0), the
    // second's is 1 (10 x 1 = 10), and the third's is 2 (10 + 10 x 2 = 30).
    for (int bonus : {0, 10, 30}) {
        GBaseLogicalScene* scene = Manager().CreateScene("hair", mAnna, stylist, true, false);
        ASSERT_NE(scene, nullptr);
        // The stage is finished only while the scene is still live, and the bonus is checked after
        // each scene's end.
        if (!Manager().GetLiveScenes().empty()) {
            scene->FinishStage();
        }
        EXPECT_EQ(Level()->GetComboBonus(), bonus);
    }
    EXPECT_EQ(Level()->GetScore(), 60) << "10, 10 + 10 x 1 and 10 + 10 x 2";
}

TEST_F(GirlPlayTest, APacifierSceneBlocksHerAndGivesHerSavedStateBack) {
    auto* pacifier = dynamic_cast<GPacifierObject*>(Object("soother"));
    ASSERT_NE(pacifier, nullptr);
    mAnna->RequestScene("makeup", false);
    // Her requested scene and state are saved before the pacifier scene starts.
    mAnna->SaveState();
    GBaseLogicalScene* scene = Manager().CreateScene("take_pacifier", pacifier, mAnna, true, false);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(mAnna->IsBlocked());
    EXPECT_FALSE(mAnna->IsActive());
    EXPECT_EQ(mAnna->GetScenes(), std::vector<str>{"makeup"}) << "her wish stays";
    // 6 is the pacifier's poise_boost in kPlayObjects.
    EXPECT_EQ(Number(mAnna, "pacifier_poise"), 6.0);

    // Finishing the scene's one stage ends it: PacifierEnd runs, and she is unblocked and active
    // again.
    scene->FinishStage();
    EXPECT_TRUE(Manager().GetLiveScenes().empty());
    EXPECT_EQ(SceneLog(), "pacifier end;");
    EXPECT_FALSE(mAnna->IsBlocked());
    EXPECT_TRUE(mAnna->IsActive());
}

} // namespace
