// Builds the screens that close a level and the part selector from the input: the award window's
// "girl_x_y" (numbers huge, NaN, strings, tables), crown offsets and the number of girls, the
// score window's "anim_delay" and the level's values, the statistics window's layer and text
// present or not, and the selector's child count, start angle, distance and name template of
// arbitrary '%' sequences. Everything is built headless over a small level, animated on the fake
// clock, hovered, chosen and closed; ASan watches every step. Checked: every award girl stands in
// the award layer's list, the winner's index lies among the girls, choices exist only for a
// template with one integer conversion, and the closed screens leave nothing registered.
#include "engine/core/event.h"
#include "engine/core/knownfiles.h"
#include "engine/script/script.h"
#include "engine/system/platform.h"
#include "engine/system/win32platform.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowsystem.h"
#include "game/shell/GAwardWnd.h"
#include "game/shell/GGameCtrl.h"
#include "game/shell/GGameWnd.h"
#include "game/shell/GLevelScoreValues.h"
#include "game/shell/GSelectMenu.h"
#include "game/shell/GSelectMenuChild.h"
#include "game/shell/GSelectPopupper.h"
#include "game/shell/GStatWnd.h"
#include "game/shell/StyleTemplate.h"
#include "game/visual/GVFactory.h"
#include "game/visual/GVLayer.h"
#include "game/visual/TPSimple.h"
#include "game/world/GGameData.h"
#include "game/world/GGameObject.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GObjectFactory.h"
#include "game/world/GPlayerInfo.h"
#include "game/world/GSeparateLayer.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_lua.h"
#include "tests/fuzz/fuzz_platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A girl as the level counts one.
class TFuzzGirl : public GGameObject {
public:
    // Answering true here is what makes the level and the award and statistics windows treat these
    // objects as girls, though they carry no other behaviour.
    bool IsStudent() const override { return true; }
    // Overridden so that an object copied from a prototype is again a TFuzzGirl, and so still
    // answers IsStudent with true.
    GGameObject* Clone() const override {
        auto* copy = new TFuzzGirl;
        copy->CopyFrom(*this);
        return copy;
    }
};

// Served as the game data script: an empty combo answer and an Upgrades table holding a single
// power.
const char kGameData[] = "function IsInComboList(name) return '' end "
                         "Upgrades = { powers = { speed = { level = 1, index = 1 } } }";
// The visual description the "cheer" girls are built from: one image, a single 4 by 4 frame and
// one state using it.
const char kGirlXml[] =
    "<main id=\"cheer\"><images><img name=\"none.png\"/></images><framelist><frame w=\"4\" "
    "h=\"4\"/></framelist><states><state id=\"normal\" framelist=\"0\"/></states></main>";
// Served as scripts/selector.lua. Its size, child count, child name template, start angle and
// distance are the globals gW, gH, gCount, gName, gStart and gDelta, which Selector sets from the
// bytes before it asks for the selector.
const char kSelector[] = R"(
GSelectMenu{ name = 'select_control', x = 0, y = 0, w = gW, h = gH,
  childs_script = 'scripts/selector_child.lua', childs_num = gCount, child_name = gName,
  child_start_angle = gStart, child_distance_delta = gDelta,
  TPSimple{ name = 'happy_glow', x = 0, y = 0, w = 4, h = 4, FX_fly = 'particles/none.lua' } }()
GSelectPopupper{ name = 'select_menu_popupper', x = 0, y = 0, w = 800, h = 600 }()
)";
// Run once per selector child. It reads the name and part id from gSelectorParamsData, and its
// width and click delay from gChildW and gDelay.
const char kChild[] = R"(
GSelectMenuChild{ name = gSelectorParamsData.name, x = 0, y = 0, w = gChildW, h = 20,
  char_part_id = gSelectorParamsData.char_part_id, delay_click = gDelay }()
)";
const char kMain[] =
    "function HidePowerButtons() end function DoModal() end function GetUpgradeIndex() return 0 "
    "end function GetMoney() return gMoney end function GetTotalScore() return gTotal end "
    "function GetSayMaxIndex() return gSay end function OnSelectorInitComplete() "
    "CPP_OnSelectorInitComplete() end function SetSelectorChildGraphicsVars() end function "
    "SetSelectorChildGraphics() end function SetCurrentPartsGraphics() end function "
    "SetImageAlpha() end function OnEndClosingSelector() end";

// The stage text for the current input, rebuilt from the girl count and types, and served as
// GLevel::kStageFile.
std::string gStage;

void ServeFile(const char* name, const char* text, size_t size) {
    RegisterMemoryFile(name, text, static_cast<unsigned>(size));
}

// One idle event through the window manager. Every advance of the fake clock is followed by one,
// so timers and animations get to run.
void Idle() {
    TEvent event;
    event.type = kEventIdle;
    GetWindowManager()->HandleEvent(event);
}

// One draw in seven gives a double literal, which may be NaN or huge. Three give a numeric string,
// a plain string or an empty table. The other three give a signed 16-bit integer made from two
// bytes; for example 0xFF38 reads as -200.
std::string Number(TFuzzBytes& bytes) {
    switch (bytes.Byte() % 7) {
    case 0:
        return LuaNumberLiteral(bytes.Double());
    case 1:
        return "'12'";
    case 2:
        return "'x'";
    case 3:
        return "{}";
    default:
        return std::to_string(static_cast<int16_t>(bytes.Byte() << 8 | bytes.Byte()));
    }
}

// A name template of raw bytes (no 0, where a style text would end), '%' and the conversion
// letters likely.
std::string Template(TFuzzBytes& bytes) {
    // 23 characters. A byte below 0xC0 picks one of them by its remainder, so 46 gives '%'. A byte
    // of 0xC0 or more goes in raw, so a 0 byte never reaches the template.
    static const char kLetters[] = "%dixsnf.-0123456789_ l*";
    // One input in three takes the plain template, so the path with real choices is reached often.
    if (bytes.Byte() % 3 == 0) {
        return "part_%d";
    }
    std::string text;
    // From 0 to 9 characters; a count of 0 leaves the template empty.
    for (int n = bytes.Byte() % 10; n > 0; --n) {
        const uint8_t b = bytes.Byte();
        text += b < 0xC0 ? kLetters[b % (sizeof kLetters - 1)] : static_cast<char>(b);
    }
    return text;
}

// The text as a Lua literal, every byte escaped.
std::string Quoted(const std::string& text) {
    // Each byte is written as a decimal escape, so quotes, backslashes and high bytes cannot break
    // the literal; "%d" becomes '\37\100'.
    std::string quoted = "'";
    for (const char c : text) {
        quoted += "\\" + std::to_string(static_cast<unsigned char>(c));
    }
    return quoted + "'";
}

// The window of that type and name, a plain window in its place, or none.
std::string Child(TFuzzBytes& bytes, const char* type, const char* name, const char* inner = "") {
    // The trailing comma lets the results be joined inside a parent's table. The inner text goes
    // just before the closing brace.
    const std::string place =
        std::string("{ name = '") + name + "', x = 0, y = 0, w = 800, h = 600, " + inner + "},";
    // One draw in four leaves the window out, one makes a plain Window of that name, and two make
    // the requested type.
    switch (bytes.Byte() % 4) {
    case 0:
        return "";
    case 1:
        return "Window" + place;
    default:
        return type + place;
    }
}

// Makes an 800 by 600 modal with that name and pushes it. The creation stack is reset to this
// modal before the layout text runs.
void Push(const char* name, const std::string& layout) {
    TWindowManager* windows = GetWindowManager();
    auto* modal = new TModalWindow;
    modal->SetName(name);
    modal->SetSize(800, 600);
    windows->PushModal(modal);
    windows->GetWindowScript()->ResetCreationStack(modal);
    windows->GetWindowScript()->DoLuaString(layout.c_str());
}

// Each tick moves the fake clock on by 5 to 204 milliseconds, then sends an idle event.
void Animate(TFuzzBytes& bytes, int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
        standin::AdvanceTime(5 + bytes.Byte() % 200);
        Idle();
    }
}

// With no award window or no girls there is nothing to check. Otherwise the winner index must lie
// in 0 to count-1, and every non-null girl must be in the award layer's layer.
void CheckAward(const GAwardWnd* award) {
    if (award == nullptr || award->GetGirls().empty()) {
        return;
    }
    const auto count = static_cast<int>(award->GetGirls().size());
    if (award->GetWinnerIndex() < 0 || award->GetWinnerIndex() >= count) {
        std::abort();
    }
    for (const auto& girl : award->GetGirls()) {
        if (girl != nullptr && !award->GetAwardLayer()->GetLayer()->Contains(girl.get())) {
            std::abort();
        }
    }
}

// Builds the award, statistics and score windows under one modal, named "level_end", animates
// them, closes them, and checks that no separate layer is left registered.
void EndScreens(TFuzzBytes& bytes) {
    TWindowManager* windows = GetWindowManager();
    TScript* script = windows->GetWindowScript();
    const std::string values =
        "gMoney = " + Number(bytes) + " gTotal = " + Number(bytes) + " gSay = " + Number(bytes);
    script->DoLuaString(values.c_str());
    if (GLevel* level = GLogicalManager::Instance().GetLevel()) {
        level->AddScore(static_cast<int16_t>(bytes.Byte() << 8 | bytes.Byte()));
        level->AddComboBonus(static_cast<int8_t>(bytes.Byte()));
    }
    std::string pairs;
    // Up to 23 entries for the girls' positions.
    for (int n = bytes.Byte() % 24; n > 0; --n) {
        pairs += Number(bytes) + ", ";
    }
    // The crowns are passed in as the award layer's inner text, so when the layer itself is left
    // out they are left out too.
    const std::string crowns =
        Child(bytes, "Bitmap", "crown") + Child(bytes, "Bitmap", "award_crown");
    // One award window in five gets a single Number as girl_x_y instead of a table.
    std::string layout = "(GAwardWnd{ name = 'award', x = 0, y = 0, w = 800, h = 600, "
                         "crown_offset_x = " +
                         Number(bytes) + ", crown_offset_y = " + Number(bytes) + ", girl_x_y = " +
                         (bytes.Byte() % 5 == 0 ? Number(bytes) : "{ " + pairs + "}") + ", " +
                         Child(bytes, "GSeparateLayer", "award_layer", crowns.c_str()) +
                         Child(bytes, "Text", "award_text") + "})()";
    layout +=
        "(GStatWnd{ name = 'stat', x = 0, y = 0, w = 800, h = 600, girl_x = " + Number(bytes) +
        ", girl_y = " + Number(bytes) + ", " +
        Child(bytes, "GSeparateLayer", "girls_layer", "no_game_layer = true, ") +
        Child(bytes, "Text", "girl_say_text") + "})()";
    // The score values control sits beside seven texts, and any of those texts may be missing or a
    // plain Window.
    layout += "(Window{ name = 'scores', x = 0, y = 0, w = 800, h = 600, "
              "GLevelScoreValues{ x = 0, y = 0, w = 4, h = 4, anim_delay = " +
              Number(bytes) + " }, ";
    for (const char* name :
         {"beginner_goal_val", "expert_goal_val", "breakdowns_val", "order_bonus_val",
          "total_points_val", "new_score_val", "new_money_val"}) {
        layout += Child(bytes, "Text", name);
    }
    layout += "})()";
    layout += std::string("(Button{ name = 'aw_btn', x = 0, y = 0, w = 10, h = 10 })()");
    Push("level_end", layout);
    // Called only after the push, so the windows it looks for already exist.
    script->DoLuaString("CPP_OnLevelScoreInitComplete()");
    TWindow* top = windows->GetTopModal();
    // Stays null unless a window named "award" exists and really is a GAwardWnd. The check then
    // runs both before and after the animation.
    auto* award = static_cast<GAwardWnd*>(nullptr);
    if (TWindow* found = top->FindChild("award", -1);
        found != nullptr && found->IsKindOf(GAwardWnd::ClassId())) {
        award = static_cast<GAwardWnd*>(found);
    }
    CheckAward(award);
    Animate(bytes, bytes.Byte() % 40);
    CheckAward(award);
    // After the pop and one idle event, the logical manager must no longer hold a separate layer.
    windows->DoPopModal("level_end");
    Idle();
    if (GLogicalManager::Instance().GetSeparateLayer() != nullptr) {
        std::abort();
    }
}

// Opens the part selector from a bytes-made layout, drives it for a few steps, checks its choices
// against the template, and closes every modal above "game".
void Selector(TFuzzBytes& bytes, GGameWnd* game) {
    TWindowManager* windows = GetWindowManager();
    TScript* script = windows->GetWindowScript();
    const std::string name = Template(bytes);
    // Up to 15 parts, negative counts too: the game's selectors hold a handful, and each part is a
    // window script run, the most of an input.
    const std::string globals =
        "gW = " + Number(bytes) + " gH = " + Number(bytes) +
        " gCount = " + std::to_string(static_cast<int8_t>(bytes.Byte()) % 16) +
        " gStart = " + Number(bytes) + " gDelta = " + Number(bytes) +
        " gChildW = " + Number(bytes) + " gDelay = " + std::to_string(bytes.Byte() % 8) +
        " gName = " + Quoted(name);
    // These globals must exist before RequestSelector, because the selector and child scripts read
    // them.
    script->DoLuaString(globals.c_str());
    GLogicalManager& manager = GLogicalManager::Instance();
    manager.SetGameState(2);
    game->RequestSelector("gSetUp = 1");
    // 30 milliseconds and an idle event give the requested selector time to be built before it is
    // looked up.
    standin::AdvanceTime(30);
    Idle();
    auto* menu = static_cast<GSelectMenu*>(nullptr);
    if (TWindow* found = manager.GetSelectorWindow();
        found != nullptr && found->IsKindOf(GSelectMenu::ClassId())) {
        menu = static_cast<GSelectMenu*>(found);
    }
    // Up to 9 steps, ending early when no selector was made or the bytes run out.
    for (int step = bytes.Byte() % 10; step > 0 && menu != nullptr && !bytes.Empty(); --step) {
        switch (bytes.Byte() % 5) {
        case 0:
            script->DoLuaString(("CPP_BeginSelectorDialogFly(" + Number(bytes) + ")").c_str());
            break;
        case 1:
            if (!menu->GetChoices().empty()) {
                GSelectMenuChild* child =
                    menu->GetChoices()[bytes.Byte() % menu->GetChoices().size()];
                // The point falls within 50 by 30, around the child's 20-pixel height.
                const TPoint point{bytes.Byte() % 50, bytes.Byte() % 30};
                child->OnMouseMove(point);
                child->OnMouseDown(point);
                child->OnMouseUp(point);
            }
            break;
        case 2:
            script->DoLuaString(("CPP_EndSelectorChoose(1, 0, " + Number(bytes) + ")").c_str());
            break;
        case 3:
            script->DoLuaString("CPP_OnBeginClosingSelector('girl00', 'hair')");
            windows->DoPopModal("SelectorModalWindow");
            break;
        default:
            Animate(bytes, 3);
            break;
        }
        standin::AdvanceTime(20);
        Idle();
    }
    // A selector whose name template fails IsNameTemplate must have made no choices.
    if (menu != nullptr && !IsNameTemplate(name) && !menu->GetChoices().empty()) {
        std::abort();
    }
    manager.SetSelectorModal(nullptr);
    manager.CloseGame();
    // Pops each modal above "game", sending an idle event after each, so the game modal is left on
    // top.
    while (windows->GetTopModal() != nullptr && windows->GetTopModal()->GetName() != str("game")) {
        windows->PopModal();
        Idle();
    }
    Idle();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    standin::SetFakeTime(1000);
    RegisterWindowSystem();
    TWin32Platform* record = NewFuzzRecord();
    new TPlatform(record);
    TWindowManager* manager = GetWindowManager();
    if (manager == nullptr || manager->GetWindowScript() == nullptr) {
        std::abort();
    }
    manager->CreateRootScreen(800, 600);
    TWindowScript* script = manager->GetWindowScript();
    // Registers each game window type under its class name, so the layout texts can create it.
    for (const auto& [name, create] :
         {std::pair{"GGameWnd", &GGameWnd::Create}, std::pair{"GGameCtrl", &GGameCtrl::Create},
          std::pair{"TPSimple", &TPSimple::Create},
          std::pair{"GSeparateLayer", &GSeparateLayer::Create},
          std::pair{"GAwardWnd", &GAwardWnd::Create}, std::pair{"GStatWnd", &GStatWnd::Create},
          std::pair{"GLevelScoreValues", &GLevelScoreValues::Create},
          std::pair{"GSelectMenu", &GSelectMenu::Create},
          std::pair{"GSelectMenuChild", &GSelectMenuChild::Create},
          std::pair{"GSelectPopupper", &GSelectPopupper::Create}}) {
        script->RegisterWindowType(name, create);
    }
    script->DoLuaString(kMain);
    // A fixed seconds clock, so the selector's timing is the same on every run.
    GSelectMenu::SetSecondsClock([]() -> int64_t { return 77; });
    // The stage's type tables name FuzzGirl as their class, so the level's girls come from this
    // creator.
    GObjectFactory::Instance().RegisterObjectCreator(
        "FuzzGirl", [] { return static_cast<GGameObject*>(new TFuzzGirl); });
    GPlayerInfo::Instance();
    StartUserManager();
    ServeFile(GGameData::kScriptFile, kGameData, sizeof kGameData - 1);
    ServeFile("xml/cheer.xml", kGirlXml, sizeof kGirlXml - 1);
    ServeFile("scripts/selector.lua", kSelector, sizeof kSelector - 1);
    ServeFile("scripts/selector_child.lua", kChild, sizeof kChild - 1);
    ServeFile("particles/none.lua", "", 0);
    // These scripts are read on every input, so each is kept compiled.
    for (const char* name :
         {GGameData::kScriptFile, "scripts/selector.lua", "scripts/selector_child.lua"}) {
        KeepCompiled(name);
    }
    GLogicalManager::Instance().SetGameData(GObjectFactory::Instance().GetGameData());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzBytes bytes(data, size);
    TWindowManager* windows = GetWindowManager();
    TScript* script = windows->GetWindowScript();

    // The level's girls, of one or two types.
    const int girls = bytes.Byte() % 12;
    std::string hall;
    std::string objects;
    for (int i = 0; i < girls; ++i) {
        // Names run girl00 to girl09 and then girl010, since at most 11 girls are made.
        const std::string name = "girl0" + std::to_string(i);
        hall += name + " = { included = true },";
        objects += name + " = { name = '" + name + "', base_type = '" +
                   (bytes.Byte() % 2 == 0 ? "cheer" : "dancer") + "' },";
    }
    // Every girl is both included in the hall and described under data, with the type drawn for
    // her.
    gStage = "LevelData = { level = { goal = 50, expert = 100 }, hall = { BaseType = 'types', "
             "BaseData = 'data', " +
             hall +
             "} } Objects = { types = { cheer = { class_name = 'FuzzGirl', base_type = 'cheer' }, "
             "dancer = { class_name = 'FuzzGirl', base_type = 'dancer' } }, data = { " +
             objects + "} } function LevelTimerFunc() end";
    ServeFile(GLevel::kStageFile, gStage.data(), gStage.size());
    // Set before the game window is pushed.
    script->DoLuaString("gLevelNum = 1 gStageNum = 1");

    Push("game", "(GGameWnd{ name = 'game_wnd', x = 0, y = 0, w = 800, h = 600, GGameCtrl{ "
                 "name = 'game_ctrl', x = 0, y = 0, w = 800, h = 600 } })()");
    // Stays null unless the window found is a GGameWnd. Without it, the selector part is skipped.
    TWindow* found = windows->GetTopModal()->FindChild("game_wnd", -1);
    auto* game = found != nullptr && found->IsKindOf(GGameWnd::ClassId())
                     ? static_cast<GGameWnd*>(found)
                     : nullptr;
    // Each part runs on half of the inputs, by a byte each.
    if (bytes.Byte() % 2 == 0) {
        EndScreens(bytes);
    }
    if (game != nullptr && bytes.Byte() % 2 == 0) {
        Selector(bytes, game);
    }
    windows->DoPopModal("game");
    Idle();

    GLogicalManager& manager = GLogicalManager::Instance();
    // With the game popped, neither a selector window nor a separate layer may still be registered
    // with the manager.
    if (manager.GetSelectorWindow() != nullptr || manager.GetSeparateLayer() != nullptr) {
        std::abort();
    }
    // The level is destroyed so the next input starts with none.
    if (GGameData* gameData = manager.GetGameData()) {
        gameData->DestroyLevel();
    }
    manager.SetGameState(0);
    GVFactory::Instance().SetCurrentLayer(nullptr);
    // The closed windows' messages wait there for a dialog that never comes.
    script->DoLuaString("gMessageQueue = {}");
    // Collects the garbage left by this input's scripts.
    FreeLuaGarbage(script->GetState());
    return 0;
}
