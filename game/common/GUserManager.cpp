/*
 * Keeps the player profiles in a preference store in which record -1 holds global settings and the
 * "curuser" index, and each player has a record of its own. The constructor publishes the Lua
 * functions, loads the store and the hiscore client, drops records left without a name, mends a
 * stale "curuser", and then selects the stored player. Every per-player setting is read from the
 * record CurrentPlayerOf names. SetCurrentUser is the single path that changes the selection: it
 * stores "curuser", gives the hiscore client the player's name, applies that player's volumes and
 * calls the hook. One manager exists at a time, held in a global by CreateUserManager and
 * DestroyUserManager.
 */
#include "game/common/GUserManager.h"

#include "engine/core/filesave.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/qzhiscores.h"
#include "engine/core/random.h"
#include "engine/script/lua/luanumber.h"
#include "engine/system/medialink.h"
#include "engine/system/platform.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "game/common/GUserManagerScript.h"
#include "game/common/WindowScriptState.h"

#include <utility>
#include <vector>

namespace {

// Indexed by the game mode; the hiscore client files scores under the mode's name.
const char* const kGameModeNames[] = {"vorlanemarivell_storymode", ""};

// The sound categories the game sets: effects, sounds without a category, music.
constexpr int kEffectsCategory = 1000;
// Uncategorised sounds receive the same level as effects.
constexpr int kUncategorised = 0;
constexpr int kMusicCategory = 1001;
// Set only to 0 or 1, as the mute switch over every category.
constexpr int kMasterVolume = -1;

constexpr int kGlobalRecord = -1;
constexpr int kNoPlayer = -1;
// Levels are stored in thousandths, so 500 plays at 0.5.
constexpr int kDefaultLevel = 500;
constexpr bool kSave = true;

// The single manager. CreateUserManager replaces it, and DestroyUserManager deletes it.
GUserManager* gUserManager = nullptr;

TSoundManagerLink* SoundManager() {
    TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr ? platform->GetSoundManager() : nullptr;
}

// The blanks of the scripts' "%s": the C locale's white space.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

// With 3 players, a stored 2 gives 2, while a stored 3 or a missing "curuser" gives -1.
int CurrentPlayerOf(const TPrefs& prefs) {
    const int stored = prefs.GetInt("curuser", kNoPlayer, kGlobalRecord);
    return stored >= 0 && stored < prefs.GetUserCount() ? stored : kNoPlayer;
}

// "  Ann\t" becomes "Ann". For all blanks, begin reaches the end, giving an empty Substr. Text
// that needs no trimming is returned unchanged.
str WithoutOuterBlanks(const str& text) {
    int begin = 0;
    int end = text.Length();
    while (begin < end && IsBlank(text[static_cast<unsigned>(begin)])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[static_cast<unsigned>(end - 1)])) {
        --end;
    }
    return begin == 0 && end == text.Length() ? text : text.Substr(begin, end - begin);
}

// The dropping must come before the mending, because it changes both the player count and
// "curuser". The final SetCurrentUser pushes the name into the hiscore client and applies the
// volumes. With no players it receives -1, which does neither, and no hook is set yet.
GUserManager::GUserManager(std::function<TRandom&()> random) : mRandom(std::move(random)) {
    mScriptState = PublishUserManager(this);
    mPrefs = std::make_unique<TPrefs>(true);
    mHiscores = std::make_unique<TQzHiscores>(true);
    mHiscores->SetUserField(2, kGameModeNames[0]);
    DropNamelessUsers();
    MendStaleCurrentUser();
    SetCurrentUser(GetCurrentUser());
}

void GUserManager::DropNamelessUsers() {
    // A record cut short by damage may have lost its name, which every player is made with.
    std::vector<int> nameless;
    // Collected from the highest index down, so deleting in this order leaves the lower indices
    // still pointing at the same records.
    for (int user = mPrefs->GetUserCount() - 1; user >= 0; --user) {
        if (GetUserName(user).Length() == 0) {
            nameless.push_back(user);
        }
    }
    if (nameless.empty()) {
        return;
    }
    // What is left out is otherwise sound (money, progress): the file as it was is kept first.
    const str copy = mPrefs->KeepFileAside();
    if (copy.Length() == 0) {
        Log("GUserManager: %d player record(s) without a name kept: the file could not be set "
            "aside first",
            static_cast<int>(nameless.size()));
        return;
    }
    // Each deleted index below the current one shifts it down. With current 3 and nameless {4, 1},
    // deleting 4 changes nothing and deleting 1 makes it 2. A dropped current player gives way to
    // the first remaining one, or to -1.
    int current = mPrefs->GetInt("curuser", kNoPlayer, kGlobalRecord);
    bool currentDropped = false;
    for (const int user : nameless) {
        mPrefs->DeleteUser(user);
        if (user == current) {
            currentDropped = true;
        } else if (user < current) {
            --current;
        }
    }
    Log("GUserManager: %d player record(s) without a name left out; the file as it was is kept as "
        "%s",
        static_cast<int>(nameless.size()), DiskPathOf(copy).c_str());
    if (currentDropped) {
        current = mPrefs->GetUserCount() > 0 ? 0 : kNoPlayer;
    }
    mPrefs->SetInt("curuser", current, kGlobalRecord, kSave);
}

void GUserManager::MendStaleCurrentUser() {
    const int count = mPrefs->GetUserCount();
    if (CurrentPlayerOf(*mPrefs) != kNoPlayer) {
        return;
    }
    // Left as it is, the run's progress and marks would go to a record that is no player's: a
    // new one without a name past the last, the global one, or none at all below -1.
    const str stored = mPrefs->GetString("curuser", str(), kGlobalRecord);
    // With no players, an unset or already -1 "curuser" is left alone; anything else is reset to
    // -1. With players, any stale value selects player 0; for example, 5 with 2 players becomes 0.
    if (count == 0) {
        if (stored.Length() == 0 || mPrefs->GetInt("curuser", 0, kGlobalRecord) == kNoPlayer) {
            return;
        }
        Log("GUserManager: the stored current player (%s) names no player; none is current",
            stored.CStr());
        mPrefs->SetInt("curuser", kNoPlayer, kGlobalRecord, kSave);
        return;
    }
    Log("GUserManager: the stored current player (%s) names none of the %d players; the first "
        "one, %s, is current",
        stored.Length() > 0 ? stored.CStr() : "none", count, GetUserName(0).CStr());
    mPrefs->SetInt("curuser", 0, kGlobalRecord, kSave);
}

GUserManager::~GUserManager() {
    // The store is saved before it is freed, and the Lua functions are withdrawn last.
    mPrefs->Save();
    mPrefs.reset();
    mHiscores.reset();
    WithdrawFromWindowScript(this, mScriptState);
}

bool GUserManager::IsFullScreen() const {
    TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr && platform->IsFullScreen();
}

void GUserManager::StoreFullScreen() {
    mPrefs->SetInt("fullscreen", IsFullScreen() ? 1 : 0, kGlobalRecord, kSave);
}

void GUserManager::ApplyVideoMode() {
    // Only a stored 1 or a missing value gives full screen. Any other value gives a window, always
    // 800 by 600.
    const bool fullScreen = mPrefs->GetInt("fullscreen", 1, kGlobalRecord) == 1;
    if (TPlatform* platform = TPlatform::GetInstance()) {
        platform->SetDisplay(800, 600, fullScreen);
    }
    ApplyVolumes();
}

void GUserManager::ApplyVolumes() {
    const int user = GetCurrentUser();
    // Read from the selected player's record, or from the global one when none is selected. A
    // level of 250 becomes a volume of 0.25.
    const int soundLevel = mPrefs->GetInt("soundlevel", kDefaultLevel, user);
    const int musicLevel = mPrefs->GetInt("musiclevel", kDefaultLevel, user);
    const int soundOff = mPrefs->GetInt("soundoff", 0, user);
    TSoundManagerLink* sound = SoundManager();
    if (sound == nullptr) {
        return;
    }
    sound->SetVolume(kEffectsCategory, static_cast<float>(soundLevel) / 1000.0f);
    sound->SetVolume(kUncategorised, static_cast<float>(soundLevel) / 1000.0f);
    sound->SetVolume(kMusicCategory, static_cast<float>(musicLevel) / 1000.0f);
    sound->SetVolume(kMasterVolume, soundOff != 0 ? 0.0f : 1.0f);
}

int GUserManager::GetCurrentUser() const {
    return CurrentPlayerOf(*mPrefs);
}

str GUserManager::GetCurrentUserName() const {
    return mPrefs->GetString("name", "", GetCurrentUser());
}

str GUserManager::GetUserName(int index) const {
    return mPrefs->GetString("name", "", index);
}

bool GUserManager::ToggleFullScreen() {
    TPlatform* platform = TPlatform::GetInstance();
    if (platform == nullptr) {
        return false;
    }
    const bool fullScreen = !platform->IsFullScreen();
    // The preference is stored only when the platform accepts the switch. A refusal answers false
    // and leaves the stored value unchanged.
    if (!platform->SetFullScreen(fullScreen)) {
        return false;
    }
    mPrefs->SetInt("fullscreen", fullScreen ? 1 : 0, kGlobalRecord, kSave);
    return true;
}

void GUserManager::ToggleSoundMute() {
    const int user = GetCurrentUser();
    // Wider than int, so that a stored INT_MAX wraps to 0 like every odd value.
    const auto soundOff =
        static_cast<int>((static_cast<int64_t>(mPrefs->GetInt("soundoff", 0, user)) + 1) % 2);
    // A stored 0 becomes 1 (muted) and a stored 1 becomes 0. Only the master volume follows at
    // once.
    mPrefs->SetInt("soundoff", soundOff, user, kSave);
    if (TSoundManagerLink* sound = SoundManager()) {
        sound->SetVolume(kMasterVolume, soundOff == 0 ? 1.0f : 0.0f);
    }
}

void GUserManager::SetCurrentGameMode(int mode) {
    // Only 0 and 1 index kGameModeNames, so other values are rejected before any indexing.
    if (mode != 0 && mode != 1) {
        return;
    }
    mGameMode = mode;
    mHiscores->SetUserField(2, kGameModeNames[mode]);
}

int GUserManager::GetNumUsers() {
    return mPrefs->GetUserCount();
}

void GUserManager::CreateNewUser(str name) {
    const int added = mPrefs->GetUserCount();
    // Writing the name at the current count appends the record. "curuser" still names the previous
    // player, so the copied volumes come from that player, or from the global record when none is
    // selected. SetCurrentUser runs last, so the hook and the hiscore name see a complete record.
    mPrefs->SetString("name", name, added, kSave);
    const int selected = GetCurrentUser();
    const int soundLevel = mPrefs->GetInt("soundlevel", kDefaultLevel, selected);
    const int musicLevel = mPrefs->GetInt("musiclevel", kDefaultLevel, selected);
    const int soundOff = mPrefs->GetInt("soundoff", 0, selected);
    mPrefs->SetInt("soundlevel", soundLevel, added, kSave);
    mPrefs->SetInt("musiclevel", musicLevel, added, kSave);
    mPrefs->SetInt("soundoff", soundOff, added, kSave);
    // 1 to 2147483646: never 0, which reads as "no id".
    const double draw = RandomUnitReal(mRandom());
    mPrefs->SetInt("uniq_id", 1 + LuaNumberToInt(draw * 2147483646.0), added, kSave);
    SetCurrentUser(added);
}

void GUserManager::SetCurrentUser(int index) {
    // -1 is accepted: it stores "none" and skips the hiscore name and the volumes, but the hook is
    // still called.
    if (index < kNoPlayer || index >= mPrefs->GetUserCount()) {
        return;
    }
    mPrefs->SetInt("curuser", index, kGlobalRecord, kSave);
    if (index != kNoPlayer) {
        mHiscores->SetUserField(1, GetUserName(index));
        ApplyVolumes();
    }
    if (mCurrentUserHook) {
        mCurrentUserHook();
    }
}

void GUserManager::ChangeCurrentUserName(str name) {
    const int user = GetCurrentUser();
    if (user != kNoPlayer) {
        mPrefs->SetString("name", name, user, kSave);
    }
}

void GUserManager::DeleteUser(int index) {
    if (index < 0 || index >= mPrefs->GetUserCount()) {
        return;
    }
    mPrefs->DeleteUser(index);
    // The selection moves even when the deleted player was not the current one. With 3 players,
    // deleting 1 selects 0, and deleting 0 selects 1, the last of the 2 left. Deleting the only
    // player selects -1.
    int next = index - 1;
    if (next < 0) {
        next = mPrefs->GetUserCount() - 1;
    }
    SetCurrentUser(next);
}

bool GUserManager::IsNameInUse(str name) {
    const str wanted = WithoutOuterBlanks(name);
    for (int user = 0; user < mPrefs->GetUserCount(); ++user) {
        if (WithoutOuterBlanks(GetUserName(user)) == wanted) {
            return true;
        }
    }
    return false;
}

void GUserManager::QuitToMainMenu() {
    TWindowManager* manager = GetWindowManager();
    if (manager == nullptr) {
        return;
    }
    // Stops at a modal without a parent, the bottom of the stack. It also stops when a pop leaves
    // the same window on top, so a refused pop cannot loop for ever.
    while (TWindow* top = manager->GetTopModal()) {
        if (top->GetParent() == nullptr) {
            return;
        }
        manager->DoPopModal(top->GetIdText());
        if (manager->GetTopModal() == top) {
            return;
        }
    }
}

void CreateUserManager(std::function<TRandom&()> random) {
    // The old manager is saved and its Lua functions withdrawn before the new one publishes its
    // own.
    DestroyUserManager();
    gUserManager = new GUserManager(std::move(random));
}

void CreateUserManager(TRandom& random) {
    CreateUserManager([&random]() -> TRandom& { return random; });
}

GUserManager* GetUserManager() {
    return gUserManager;
}

void DestroyUserManager() {
    GUserManager* manager = gUserManager;
    // Cleared before the delete, so GetUserManager already answers null while the destructor runs.
    gUserManager = nullptr;
    delete manager;
}
