// The demo levels played on the game harness as the player plays them: girls dragged to the
// seats and the judging places, clicked for the heroine, a part chosen in the selector; the turns
// between the player's acts run without drawing.
#pragma once

#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/media/particlefunction.h"
#include "game/shell/GStatWnd.h"
#include "game/shell/GTutorialProcessor.h"
#include "game/shell/GTutorialRun.h"
#include "game/visual/GVObject.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GGameObject.h"
#include "game/world/GMusicPlayer.h"
#include "game/world/GPacifierObject.h"
#include "game/world/GSeparateLayer.h"
#include "game/world/GStudent.h"
#include "tests/assets/demo_play_fixture.h"
#include "tests/fixtures/golden.h"
#include "tests/fixtures/testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace assets_test {

class TDemoPlaythroughTest : public TDemoPlayTest {
protected:
    // Whether ServeNext has marked a selector open.
    static inline bool sSelectorMarked = false;

    static GGameObject* Object(const std::string& name) {
        if (Level() == nullptr) {
            return nullptr;
        }
        for (GGameObject* object : Level()->GetObjects()) {
            if (game_harness::Text(object->GetName()) == name) {
                return object;
            }
        }
        return nullptr;
    }

    static std::string Wish(const std::string& girl) {
        GGameObject* object = Object(girl);
        return object != nullptr ? game_harness::Text(object->GetSceneName(0)) : "gone";
    }

    // Turns until the condition holds, looked at every `step` ms, at most `ms`.
    static bool WaitFor(const std::function<bool()>& condition, DWORD ms, DWORD step = 100) {
        for (DWORD passed = 0; passed < ms; passed += step) {
            if (condition()) {
                return true;
            }
            if (!RunFor(step)) {
                return false;
            }
        }
        return condition();
    }

    // Input at a point `dy` above or below the object's foot.
    static std::string At(const std::string& name, int dy) {
        GGameObject* object = Object(name);
        EXPECT_NE(object, nullptr) << name;
        if (object == nullptr) {
            return "0 0";
        }
        return std::to_string(static_cast<int>(object->GetPosition().x)) + " " +
               std::to_string(static_cast<int>(object->GetPosition().y) + dy);
    }

    static void Act(const std::string& script) {
        ASSERT_TRUE(RunFor(100));
        ASSERT_TRUE(Play(script));
    }

    // The girl taken by her legs and dropped on the object: a girl waiting on the place above her
    // may come first among the objects, and the marks under her feet cover the lower girl's head.
    static void Drag(const std::string& girl, const std::string& onto, int dy, int fromDy = -30) {
        const std::string from = At(girl, fromDy);
        const std::string to = At(onto, dy);
        Act("at 0: move " + from + "\nat 10: move " + from + "\nat 20: down " + from +
            "\nat 60: move " + to + "\nat 100: move " + to + "\nat 140: up " + to + "\n");
    }

    static void ClickAt(const std::string& name, int dy) {
        const std::string at = At(name, dy);
        Act("at 0: move " + at + "\nat 10: move " + at + "\nat 20: down " + at + "\nat 40: up " +
            at + "\n");
    }

    // The girl asking for the station ("hairstyle" or "makeup"): seated, clicked for the heroine,
    // who comes and opens the selector (marked "selector" once open, if asked), the second part
    // chosen; done when she asks for her next station or the judges.
    static void Serve(const std::string& girl, const std::string& station,
                      bool markSelector = false) {
        ASSERT_TRUE(WaitFor([&] { return Wish(girl) == station; }, 40000)) << girl;
        Drag(girl, station == "makeup" ? "makeup_seat" : "hair_seat", -10);
        ASSERT_EQ(Wish(girl), "") << girl << " seated";
        ClickAt(girl, -50);
        ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 20000)) << girl;
        ASSERT_TRUE(DrawFor(600));
        if (markSelector) {
            Mark("selector");
        }
        Click("select_part_1");
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string next = Wish(girl);
                return !next.empty() && next != station;
            },
            6000))
            << girl << " done";
    }

    static void Style(const std::string& girl, bool markSelector = false) {
        Serve(girl, "hairstyle", markSelector);
    }

    // The girl asking for the station's task (`wish`) on the seat: seated, clicked for the
    // heroine, the selector's first part chosen (marked "selector" once open, if asked); done when
    // the selector closed.
    static void ServeOn(const std::string& girl, const std::string& seat, const std::string& wish,
                        bool markSelector = false) {
        ASSERT_TRUE(WaitFor([&] { return Wish(girl) == wish; }, 40000)) << girl << " " << wish;
        Drag(girl, seat, -10);
        ASSERT_EQ(Object(girl)->GetHolder(), Object(seat)) << girl << " on " << seat;
        ClickAt(girl, -50);
        ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 15000)) << girl;
        ASSERT_TRUE(DrawFor(600));
        if (markSelector) {
            Mark("selector");
        }
        Click("select_part_1");
        ASSERT_EQ(Top(), "game");
    }

    // The girl, once she asks for the judges, dropped on the first free judging place.
    static void ToJudges(const std::string& girl) {
        ASSERT_TRUE(WaitFor([&] { return Wish(girl).rfind("judging_", 0) == 0; }, 10000)) << girl;
        ASSERT_TRUE(WaitFor([] { return FreeJudgingPlace() != nullptr; }, 10000));
        const std::string place = FreeJudgingPlace();
        Drag(girl, place, 0);
        ASSERT_EQ(Object(girl)->GetHolder(), Object(place)) << girl << " on " << place;
    }

    // The girl sent to the judges, then the door clicked to call her in.
    static void ToJudgesThroughTheDoor(const std::string& girl) {
        ToJudges(girl);
        ClickAt("judging_door", -50);
    }

    // A new player's walkthrough of level 1 skipped at its first step, as Amber comes in.
    static void SkipWalkthrough() {
        ASSERT_TRUE(WaitFor([] { return Top() == "TutorialModalWindow"; }, 5000));
        ASSERT_TRUE(DrawFor(100));
        Click("btnSkip");
        ASSERT_EQ(Top(), "game");
    }

    // A new player's level 1 from the level choice through the walkthrough's steps, one mark at
    // each ("first_girl", "seat_her", "serve_her", "selector", "selector_closed", "to_judges",
    // "door", "carry_on"), until its last word, "Well done", shows.
    static void WalkThroughLevelOneToWellDone() {
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
        // Amber comes in.
        ASSERT_TRUE(WaitFor([] { return !Current().empty(); }, 5000));
        ASSERT_TRUE(DrawFor(600));
        Mark("first_girl");
        Click("btnOK");
        ASSERT_TRUE(DrawFor(100));
        Mark("seat_her");
        Drag("amber", "hair_seat", -10);
        ASSERT_TRUE(DrawFor(100));
        Mark("serve_her");
        // Clicked on her seat, she calls the heroine, who opens the selector for her hair.
        ClickAt("amber", -50);
        ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 20000));
        ASSERT_TRUE(DrawFor(600));
        Mark("selector");
        Click("select_part_1");
        Mark("selector_closed");
        ASSERT_TRUE(WaitFor([] { return Current() == "to_judges"; }, 20000));
        ASSERT_TRUE(DrawFor(100));
        Mark("to_judges");
        Drag("amber", "judging_place_1", 0);
        ASSERT_TRUE(DrawFor(100));
        Mark("door");
        ClickAt("judging_door", -50);
        ASSERT_TRUE(DrawFor(100));
        Mark("carry_on");
    }

    static bool SeatFree(const char* seat) {
        GGameObject* object = Object(seat);
        return object != nullptr && object->GetOccupant() == nullptr;
    }

    static const char* FreeJudgingPlace() {
        for (const char* name : {"judging_place_1", "judging_place_2", "judging_place_3"}) {
            if (SeatFree(name)) {
                return name;
            }
        }
        return nullptr;
    }

    static bool Queued(const std::string& girl) {
        GGameObject* object = Object(girl);
        GGameObject* holder = object != nullptr ? object->GetHolder() : nullptr;
        return holder != nullptr &&
               game_harness::Text(holder->GetName()).rfind("judging_place", 0) == 0;
    }

    // The player's turn: the first girl, in order of arrival, whose station is free is served;
    // else the first who asks for the judges goes to a free judging place; else, with girls
    // waiting there, the door is clicked to send them in. False when there was nothing to do.
    static bool ServeNext(const std::vector<std::string>& girls) {
        for (const std::string& girl : girls) {
            const std::string wish = Wish(girl);
            if ((wish == "hairstyle" && SeatFree("hair_seat")) ||
                (wish == "makeup" && SeatFree("makeup_seat"))) {
                Serve(girl, wish, !sSelectorMarked);
                sSelectorMarked = true;
                return true;
            }
        }
        for (const std::string& girl : girls) {
            if (Wish(girl).rfind("judging_", 0) == 0 && !Queued(girl) &&
                FreeJudgingPlace() != nullptr) {
                ToJudges(girl);
                Mark("judges_" + girl);
                ClickAt("judging_door", -50);
                return true;
            }
        }
        return false;
    }

    // The program started on the demo folder for a player whose saved progress has level 1 won
    // with `score` (the money to spend): the loading screen, the first menu, "Play": the level
    // choice on top.
    static void StartWithLevelOneWon(int score) {
        AddPlayer("Tester");
        Script()->DoLuaString(
            ("LevelCompleted(1, " + std::to_string(score) + ", 1) CPP_WriteGO()").c_str());
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("start_player.txt", [] {
            ASSERT_TRUE(RunFor(800));
            ASSERT_EQ(Top(), "mainmenu");
            Click("play");
        }));
        ASSERT_EQ(Top(), "levels");
    }

    // A player whose saved progress reaches `level` (the levels before won, the make-up seat and
    // the assistant bought for level 2, as the whole game's level 2 buys them) and who, unless
    // `tutorialSeen` is false, has seen its tutorial; the level choice on top.
    static void StartAsPlayerReaching(int level, bool tutorialSeen = true) {
        AddPlayer("Tester");
        ASSERT_TRUE(RunFor(800));
        ASSERT_EQ(Top(), "mainmenu");
        std::string progress;
        for (int won = 1; won < level; ++won) {
            progress += "LevelCompleted(" + std::to_string(won) + ", 300, 1) ";
        }
        Script()->DoLuaString(
            (progress +
             "UpgradeBuyed('makeup_seat', 100, 2, 1) UpgradeBuyed('assistant', 150, 2, 1) "
             "CPP_WriteGO()")
                .c_str());
        if (tutorialSeen) {
            GPlayerInfo::Instance()->SetUserValue(str::FromFormat("tutorial_%02d", level), 1);
        }
        Click("play");
        ASSERT_EQ(Top(), "levels");
    }

    // Level 2 chosen: the upgrades' introduction closed, the upgrade phase on.
    static void OpenLevelTwo() {
        Click("level_2");
        ASSERT_TRUE(RunFor(60));
        ASSERT_EQ(Top(), "rule_upgrade");
        Key(13);
        ASSERT_EQ(Top(), "game");
        ASSERT_EQ(GameState(), 1) << "the upgrade phase";
    }

    // The upgrade phase's item bought: its dialog opened and answered Buy.
    static void Buy(const std::string& item) {
        ClickAt(item, -30);
        ASSERT_TRUE(RunFor(60));
        ASSERT_EQ(Top(), "buy") << item;
        Click("buy_ok");
    }

    // The show started from the upgrade phase: the level-goal dialog closed.
    static void StartShow() {
        Click("start_show");
        ASSERT_TRUE(RunFor(60));
        ASSERT_EQ(Top(), "levelgoal");
        Key(13);
        ASSERT_EQ(GameState(), 2);
    }

    // The program started on the demo folder without a player: the loading screen, the new player
    // named, the first menu, "Play": the level choice on top.
    static void StartAsNewPlayer() {
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("start_new_player.txt", [] {
            ASSERT_NO_FATAL_FAILURE(NameFirstPlayer());
            Click("play");
        }));
        ASSERT_EQ(Top(), "levels");
    }

    // From the program's start without a player to the first menu: the new player "Ann" named.
    static void NameFirstPlayer() {
        ASSERT_TRUE(RunFor(900));
        ASSERT_EQ(Top(), "newplayer");
        for (const char c : std::string("Ann")) {
            Key(c);
        }
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");
    }

    // From the level choice into the show of the level: its button, then the level-goal dialog,
    // the rules and, where the level has offers, the upgrade phase closed without buying.
    static void ChooseLevel(int level) {
        Click(("level_" + std::to_string(level)).c_str());
        ASSERT_TRUE(RunFor(60));
        for (int step = 0; step < 5 && (Top() != "game" || GameState() != 2); ++step) {
            if (Top() != "game") {
                Key(13);
            } else {
                Click("start_show");
                ASSERT_TRUE(RunFor(60));
            }
        }
        ASSERT_EQ(Top(), "game");
        ASSERT_EQ(Level()->GetLevelNumber(), level);
        ASSERT_EQ(GameState(), 2);
    }

    // The Lua expression over the current player's progress as stored in "prefs.dat", read by a
    // store of its own: the stored table stands in for "gGlobalPlayerInfo" while it is evaluated.
    // -1 when it cannot be evaluated.
    static double Stored(const std::string& expression) {
        const TPrefs prefs(false);
        const int user = prefs.GetInt("curuser", -1, -1);
        const std::string text = game_harness::Text(prefs.GetString("gGlobalPlayerInfo", "", user));
        EXPECT_FALSE(text.empty()) << "no progress stored for player " << user;
        Script()->DoLuaString(("local live = gGlobalPlayerInfo gGlobalPlayerInfo = " + text +
                               " local ok, value = pcall(function() return " + expression +
                               " end) gGlobalPlayerInfo = live gProbe = ok and value or -1")
                                  .c_str());
        return Script()->GetGlobalNumber("gProbe");
    }

    static double Poise(const std::string& girl) {
        GGameObject* object = Object(girl);
        return object != nullptr ? object->GetScript().GetGlobalNumber("current_poise") : -1.0;
    }

    static GStudent* Student(const std::string& girl) {
        return dynamic_cast<GStudent*>(Object(girl));
    }

    static bool PacifierShown(const std::string& name) {
        auto* pacifier = dynamic_cast<GPacifierObject*>(Object(name));
        return pacifier != nullptr && pacifier->IsVisible();
    }

    static std::string TaskOf(const std::string& name) {
        GGameObject* object = Object(name);
        GBaseSimpleTask* task = object != nullptr ? object->GetCurrentTask() : nullptr;
        return task != nullptr ? game_harness::Text(task->GetName()) : "";
    }

    static GTutorialProcessor* Processor() {
        return static_cast<GTutorialProcessor*>(LogicalManager().GetTutorialProcessor());
    }

    // The tutorial step or tip up now, by name; empty when none is.
    static std::string Current() {
        GTutorialProcessor* processor = Processor();
        const GTutorialRun* run = processor != nullptr ? processor->GetCurrent() : nullptr;
        return run != nullptr ? game_harness::Text(run->GetName()) : std::string();
    }

    static bool SceneLive(const char* name) {
        const auto& scenes = LogicalManager().GetLiveScenes();
        return std::any_of(scenes.begin(), scenes.end(), [name](GBaseLogicalScene* scene) {
            return game_harness::Text(scene->GetName()) == name;
        });
    }

    // A new player's level 1, its first girl carried to the hair seat as she runs out of heart,
    // taken once her leaving has begun or shortly before, and clicked there; the level then ends
    // lost, the three girls gone (the heroine may have begun her hair style meanwhile). Leaving,
    // she is out of the player's reach: one pressed shortly before is not carried off, and the
    // seat takes neither.
    static void CarryAmberToTheSeatAsSheLeaves(bool leavingWhileCarried) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
        ASSERT_NO_FATAL_FAILURE(SkipWalkthrough());
        const auto leaving = [] { return TaskOf("amber") == "death"; };
        if (leavingWhileCarried) {
            ASSERT_TRUE(
                WaitFor([] { return Poise("amber") > 0 && Poise("amber") <= 3; }, 90000, 20));
            const std::string from = At("amber", -30);
            const std::string to = At("hair_seat", -10);
            // Pressed as her last hearts go, and moved once her leaving has begun: a girl in the
            // hand keeps her hearts, so the press is where her leaving can overtake the player.
            ASSERT_TRUE(
                Play("at 0: move " + from + "\nat 10: move " + from + "\nat 20: down " + from));
            ASSERT_TRUE(WaitFor(leaving, 20000, 20));
            ASSERT_TRUE(Play("at 0: move " + to + "\nat 40: move " + to));
            EXPECT_NE(GameState(), 3) << "slipped out of the hand";
            ASSERT_TRUE(Play("at 0: move " + to + "\nat 40: up " + to));
            EXPECT_EQ(Object("hair_seat")->GetOccupant(), nullptr) << "not put down there";
        } else {
            ASSERT_TRUE(WaitFor(leaving, 90000, 20));
            Drag("amber", "hair_seat", -10);
            EXPECT_EQ(Object("hair_seat")->GetOccupant(), nullptr) << "not taken";
        }
        ClickAt("hair_seat", -50);
        ASSERT_TRUE(WaitFor(&Ended, 90000));
        EXPECT_EQ(Level()->GetResult(), 1);
        EXPECT_EQ(Level()->GetGirlsServed(), 0);
        EXPECT_EQ(Level()->GetGirlsLost(), 3);
    }

    // A new player's level 1: Amber styled and sent to the judges, Bianca seated for her style;
    // the door clicked as Amber's heart runs out, so that she leaves as the heroine goes to the
    // door; Bianca clicked while the heroine is on her way there or once Amber has gone, then
    // styled, sent in through the door and judged.
    static void CallTheHeroineForAGirlLeavingThenServeBianca(bool clickWhileOnHerWay) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
        ASSERT_NO_FATAL_FAILURE(SkipWalkthrough());
        ASSERT_NO_FATAL_FAILURE(Style("amber"));
        ASSERT_NO_FATAL_FAILURE(ToJudges("amber"));
        ASSERT_EQ(Wish("bianca"), "hairstyle");
        Drag("bianca", "hair_seat", -10);
        ASSERT_EQ(Object("bianca")->GetHolder(), Object("hair_seat"));
        ASSERT_TRUE(WaitFor([] { return TaskOf("amber") == "death"; }, 90000, 20));
        ClickAt("judging_door", -50);
        ASSERT_EQ(TaskOf("heroine"), "walk") << "called to the door";
        if (clickWhileOnHerWay) {
            ClickAt("bianca", -50);
        }
        std::string heroine;
        ASSERT_TRUE(WaitFor(
            [&heroine] {
                heroine = TaskOf("heroine");
                return Object("amber") == nullptr;
            },
            5000, 10));
        // Seen walking out, she may be gone only once the heroine waits at the door.
        EXPECT_TRUE(heroine == "walk" || heroine == "wait") << heroine;
        if (!clickWhileOnHerWay) {
            ClickAt("bianca", -50);
        }
        ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 15000))
            << "the heroine came to style Bianca";
        EXPECT_FALSE(SceneLive("judging_scene_door"));
        ASSERT_TRUE(DrawFor(600));
        Click("select_part_1");
        ASSERT_TRUE(WaitFor([] { return Wish("bianca") == "judging_b"; }, 6000));
        ASSERT_NO_FATAL_FAILURE(ToJudgesThroughTheDoor("bianca"));
        EXPECT_TRUE(WaitFor([] { return TaskOf("bianca") == "podium"; }, 15000));
        ASSERT_TRUE(WaitFor(&Ended, 90000));
        EXPECT_EQ(Level()->GetGirlsServed(), 1);
        EXPECT_EQ(Level()->GetGirlsLost(), 2);
    }

    // The level ended with the result, the girls served and lost and the score.
    static void ExpectLevelEnd(int result, int served, int lost, int score) {
        GLevel* level = Level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetResult(), result);
        EXPECT_EQ(level->GetGirlsServed(), served);
        EXPECT_EQ(level->GetGirlsLost(), lost);
        EXPECT_EQ(level->GetScore(), score);
    }

    static bool Ended() { return Level() != nullptr && Level()->GetResult() != 0; }

    // From now on the particle effects draw from a fixed seed instead of a random one, so that a
    // frame with sparks compares with its golden whatever ran before; it holds while an effect
    // lives (the game screen's do, all through a level and its end screens).
    static void FixParticleRandom() {
        auto random = std::make_unique<TRandom>();
        random->Seed(5489);
        SetParticleRandom(std::move(random));
    }

    // The pixels of the frame's rectangle [left, right) x [top, bottom) for which `differs` holds
    // against the same pixel of the image.
    static int CountPixels(const standin::TScreenImage& frame, const standin::TScreenImage& image,
                           int left, int top, int right, int bottom,
                           const std::function<bool(uint32_t, uint32_t)>& differs) {
        int count = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, frame.height); ++y) {
            for (int x = std::max(left, 0); x < std::min(right, frame.width); ++x) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(frame.width) +
                                  static_cast<size_t>(x);
                if (differs(frame.pixels[at] & 0xFFFFFFu, image.pixels[at] & 0xFFFFFFu)) {
                    ++count;
                }
            }
        }
        return count;
    }

    // The pixels of the rectangle where something is drawn over the end screens' veil.
    static int OverVeil(const standin::TScreenImage& frame, int left, int top, int right,
                        int bottom) {
        standin::TScreenImage veil;
        EXPECT_TRUE(standin::ReadPng(
            (testing_fixtures::SourceDir() / "assets/selector/gray.png").string(), &veil));
        if (veil.width != frame.width || veil.height != frame.height) {
            return -1;
        }
        return CountPixels(frame, veil, left, top, right, bottom,
                           [](uint32_t a, uint32_t b) { return a != b; });
    }

    // The statistics screen shows the girl whose line it quotes: she stands whole in the window's
    // girls layer, her feet just above the line, her face's close-up hidden, and is drawn there.
    static void ExpectStatisticsGirl(const standin::TScreenImage& frame) {
        TWindow* window = Find("stat");
        ASSERT_TRUE(window != nullptr && window->IsKindOf(GStatWnd::ClassId()));
        auto* stat = static_cast<GStatWnd*>(window);
        ASSERT_NE(stat->GetGirl(), nullptr);
        ASSERT_NE(stat->GetGirlsLayer(), nullptr);
        GVObject* figure = stat->GetGirl()->GetChild("girl");
        GVObject* portrait = stat->GetGirl()->GetChild("zoom");
        ASSERT_NE(figure, nullptr);
        ASSERT_NE(portrait, nullptr);
        EXPECT_EQ(portrait->GetWorldData().mVisible, 0) << "the face alone";
        const GVData& at = figure->GetWorldData();
        EXPECT_NE(at.mVisible, 0);
        for (const char* look : {"dress", "hair"}) {
            GVObject* part = figure->GetChild(look);
            ASSERT_NE(part, nullptr) << look;
            EXPECT_NE(part->GetWorldData().mVisible, 0) << look;
        }
        const TRect layer = stat->GetGirlsLayer()->GetScreenRect();
        const TRect line = Find("girl_say_text")->GetScreenRect();
        const int width = layer.right - layer.left;
        // An 88-pixel figure 48 wide, her feet at her point: all of her in the layer, her feet
        // at most 20 pixels above the line.
        EXPECT_GE(at.mDeltaX, 24.0f);
        EXPECT_LE(at.mDeltaX, static_cast<float>(width - 24));
        EXPECT_GE(at.mDeltaY, 88.0f);
        const float feet = static_cast<float>(layer.top) + at.mDeltaY;
        EXPECT_LE(feet, static_cast<float>(line.top));
        EXPECT_GE(feet, static_cast<float>(line.top - 20));
        EXPECT_GT(OverVeil(frame, layer.left, layer.top, layer.right, layer.bottom), 1500)
            << "the girl drawn";
    }

    // The level's music plays and the game is heard.
    static void ExpectMusicAndSound(int track) {
        EXPECT_EQ(GMusicPlayer::Instance()->GetCurrentTrack(), track);
        const std::vector<std::int16_t> sound = TakeSound(4410);
        EXPECT_TRUE(std::any_of(sound.begin(), sound.end(), [](std::int16_t s) { return s != 0; }));
    }
};

} // namespace assets_test
