// What the girl shows and scores: scene points with combos, the judges' points, the score pop-ups,
// the poise hearts, the numbers, her look, and the times of her tasks.
#include "engine/script/lua/luanumber.h"
#include "engine/script/luawrapper.h"
#include "game/common/StringTableText.h"
#include "game/visual/GStateNameTable.h"
#include "game/visual/GVObject.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GLogicalManagerHooks.h"
#include "game/world/GSoundEffects.h"
#include "game/world/GStudent.h"
#include "game/world/GUpgradeData.h"
#include "game/world/ScriptCall.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// The words of the poise states, numbered once at start-up.
GStateKey Word(const char* word) {
    return GStateNameTable::Instance().Encode(word, false);
}
// These keys are computed during this file's dynamic initialization, so the name table's Instance
// is reached before any function here runs.
const GStateKey kPoise = Word("poise");
const GStateKey kDigits[] = {Word("0"), Word("1"), Word("2"), Word("3"), Word("4")};
const GStateKey kLast = Word("l");
const GStateKey kLow = Word("b");
const GStateKey kExplode = Word("expl");
const GStateKey kPoisePlus = Word("poise_plus");

// The words' numbers packed one byte each, as a name of those words encodes.
GStateKey Join(std::initializer_list<GStateKey> words) {
    // Each word is ORed in at the lowest byte offset above every bit already set: with key 0x0201,
    // shift passes 0 and 8 and stops at 16, so the next word fills bits 16 to 23. Once shift
    // reaches 64, the remaining words are left out instead of being shifted past the key's width.
    uint64_t key = 0;
    for (const GStateKey word : words) {
        int shift = 0;
        while (shift < 64 && (key >> shift) != 0) {
            shift += 8;
        }
        if (shift < 64) {
            key |= word.GetValue() << shift;
        }
    }
    return GStateKey(key);
}

void PlaySound(const char* name) {
    GSoundEffects::Instance()->Play(str(name));
}

// A null visual is skipped; otherwise the name becomes a key that is set with apply true.
void SetObjectState(GVObject* visual, const str& name) {
    if (visual != nullptr) {
        visual->SetState(GStateKey::FromString(name), true);
    }
}

} // namespace

void GStudent::OnSceneEnd(const str& scene) {
    // The script's OnSceneEnd returns the points for this scene; a failing call ends the process
    // inside ScriptCallInt.
    const int score = ScriptCallInt(&GetScript(), "OnSceneEnd", scene);
    // When the ended scene is the one waited for, a stored target sends the girl there at once;
    // without a target only mTriggerEnded is raised.
    if (mNextSceneTrigger.Length() > 0 && scene == mNextSceneTrigger) {
        if (mNextSceneTarget.Length() > 0) {
            // Taken by value before ClearNextScene, so GoToScene gets the target as it stood,
            // whatever clearing does to the field.
            const str target = mNextSceneTarget;
            ClearNextScene();
            GLogicalManager::Instance().GoToScene(target, this, GetHolder(), true);
        } else {
            mTriggerEnded = 1;
        }
    }
    // A zero score shows nothing and returns before the reset below, so the combo count and name
    // carry over to the next scene that scores.
    if (score == 0) {
        return;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    GLevel* level = manager.GetLevel();
    int bonus = 0;
    str text = mComboName;
    // Each combo repeats the score once more: score 50 with mComboCount 3 gives bonus 150 and
    // total 200, computed in 64 bits before Clamped. The text then becomes the string table's
    // entry for combo_ plus the combo name.
    if (mComboCount >= 1) {
        bonus = Clamped(int64_t{score} * mComboCount);
        if (level != nullptr) {
            level->AddComboBonus(bonus);
        }
        text = StringTableText(str("combo_") + mComboName);
    }
    const int total = Clamped(int64_t{score} + bonus);
    // The bonus is already inside total, so 0 goes as bonus, while the count still reaches the
    // popup.
    ShowScorePopup(total, 0, mComboCount, text, false);
    mComboCount = 0;
    mComboName = str();
    manager.AddScore(total);
    mScoreTotal = Clamped(int64_t{mScoreTotal} + total);
    if (level != nullptr) {
        level->UpdateGirlScore(mScoreTotal, *this);
    }
    // Negative totals are still added to both scores, only without the sound.
    if (total > 0) {
        PlaySound("done");
    }
}

void GStudent::CPP_AddFlyScore(int points, int judges) {
    if (points == 0) {
        return;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    GLevel* level = manager.GetLevel();
    int bonus = 0;
    int count = 0;
    str label;
    // Only gains collect the judging combo bonus, the judges' display, the tutorial event and the
    // sound; a loss is subtracted with no bonus and count 0.
    if (points > 0) {
        str key;
        bonus = manager.GetJudgingComboBonus(count, label, key);
        if (level != nullptr) {
            level->AddComboBonus(bonus);
        }
        if (judges > 0) {
            // The judges show the points with the bonus, and only when judges is positive, while
            // the popup below takes any nonzero judges as its white-text form.
            manager.ShowJudgesScore(this, Clamped(int64_t{points} + bonus));
        }
        if (bonus != 0) {
            manager.GetHooks().TutorialGameEvent(this, str("combo_") + label);
        }
        PlaySound("done");
    }
    const int total = Clamped(int64_t{points} + bonus);
    // Points and bonus travel apart so the popup can print their sum; mScoreTotal and the manager
    // get the same clamped sum.
    ShowScorePopup(points, bonus, count, label, judges != 0);
    mScoreTotal = Clamped(int64_t{mScoreTotal} + total);
    if (level != nullptr) {
        level->UpdateGirlScore(mScoreTotal, *this);
    }
    manager.AddScore(total);
}

void GStudent::ShowScorePopup(int points, int bonus, int count, const str& text, bool judges) {
    if (points == 0) {
        return;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    GGameObject* holder = GetHolder();
    // Inside the judging scene the popup is anchored at the scene offsets, elsewhere at the plain
    // offsets; x is the position truncated to int plus mDeltaScoreX plus that anchor.
    const bool atJudges = holder != nullptr && holder == manager.GetJudgingScene();
    const int anchorX = atJudges ? mOffsetSceneX : mOffsetX;
    int anchorY = atJudges ? mOffsetSceneY : mOffsetY;
    const int x = Clamped(int64_t{LuaNumberToInt(GetPosition().x)} + mDeltaScoreX + anchorX);
    const int total = Clamped(int64_t{points} + bonus);
    if (judges) {
        const int y = Clamped(int64_t{LuaNumberToInt(GetPosition().y)} + mDeltaScoreY + anchorY);
        // Judges' lines read "label x 3 = 200" with a count, else "label: 200", drawn at x minus
        // 25 and y minus 107, with the last flag 1 only for lost points.
        const str line = count > 0 ? str::FromFormat("%s x %d = %d", text.CStr(), count, total)
                                   : str::FromFormat("%s: %d", text.CStr(), total);
        manager.GetHooks().FlyWhiteScoreText(line, Clamped(int64_t{x} - 25),
                                             Clamped(int64_t{y} - 107), points < 0 ? 1 : 0);
        return;
    }
    str description;
    int background = 1;
    // With a combo the label shows count plus one above the total on background 2, so count 3
    // prints "x 4", and anchorY drops by 20; a plain number uses background 1 and drops by 40. The
    // anchor changes before y is worked out, so the shift reaches the label.
    if (count > 0) {
        description = str::FromFormat("<font size= \"20\"><b>%s x %d</b></font><br>%d", text.CStr(),
                                      Clamped(int64_t{count} + 1), total);
        background = 2;
        anchorY = Clamped(int64_t{anchorY} - 20);
    } else {
        description = str::FromFormat("%d", total);
        anchorY = Clamped(int64_t{anchorY} - 40);
    }
    const int y = Clamped(int64_t{LuaNumberToInt(GetPosition().y)} + mDeltaScoreY + anchorY);
    manager.GetHooks().FlyScoreLabel(description, background, x, y, points);
}

void GStudent::SetPoiseState(GStateKey key, bool apply) {
    if (GVObject* visual = GetVisual()) {
        visual->SetState(key, apply);
    }
}

// Poise maps to levels 1 to 11: value is clamped to 0..mPoiseMaximum and level is poise*10/max +
// 1, formed in 64 bits, so with a maximum of 100 a value of 45 gives 5 and 100 gives 11.
void GStudent::CPP_PoiseChange(int value) {
    // Without a maximum there is nothing to divide by: the lowest level shows.
    int level = 1;
    if (mPoiseMaximum > 0) {
        const int64_t poise = std::clamp(value, 0, mPoiseMaximum);
        level = static_cast<int>(poise * 10 / mPoiseMaximum) + 1;
    }
    // An unchanged level sets no state at all.
    if (level == mPoiseLevel) {
        return;
    }
    // Level/2 hearts are full, at most five, and an odd level gives the next heart its odd key:
    // level 5 fills hearts 0 and 1 and sets heart 2 odd, while level 11 fills all five.
    const int full = std::min(level / 2, 5);
    const bool odd = level % 2 != 0;
    // Hearts shown for the first time are set at once: queued behind the empty hearts, they wait
    // for frame timers that stop while a tutorial step or the selector holds the screen.
    const bool first = mPoiseLevel == -1;
    // Only even levels after the first animate the change: a drop plays the explode key on heart
    // full, a rise plays poise_plus. Level 10 has no heart past the fifth, hence full < 5.
    if (!first && !odd) {
        if (level < mPoiseLevel && full < 5) {
            SetPoiseState(Join({kPoise, kDigits[full], kDigits[0], kExplode}));
        } else if (level > mPoiseLevel) {
            SetPoiseState(kPoisePlus);
        }
    }
    mPoiseLevel = level;
    // Levels 1 to 4 add kLow to the key of the last shown heart.
    const bool low = level <= 4;
    for (int i = 0; i < full; ++i) {
        // On an even level the last full heart takes the kLast form; on an odd level every full
        // heart is plain, since the odd heart after them is the last.
        if (i == full - 1 && !odd) {
            SetPoiseState(low ? Join({kPoise, kDigits[i], kDigits[2], kLast, kLow})
                              : Join({kPoise, kDigits[i], kDigits[2], kLast}),
                          first);
        } else {
            SetPoiseState(Join({kPoise, kDigits[i], kDigits[2]}), first);
        }
    }
    if (full < 5) {
        if (odd) {
            SetPoiseState(low ? Join({kPoise, kDigits[full], kDigits[1], kLast, kLow})
                              : Join({kPoise, kDigits[full], kDigits[1], kLast}),
                          first);
        } else {
            SetPoiseState(Join({kPoise, kDigits[full], kDigits[0]}), first);
        }
        // Hearts past the partly shown one get their empty key, so each of the five gets a state
        // on every change.
        for (int j = full + 1; j < 5; ++j) {
            SetPoiseState(Join({kPoise, kDigits[j], kDigits[0]}), first);
        }
    }
}

int GStudent::ShowNumber(int number) {
    float x = 0.0f;
    float y = 0.0f;
    // Without a check visual the digits are placed from 0,0.
    if (mCheckVisual != nullptr) {
        // Where the check mark shows now, in the draw list's coordinates.
        mCheckVisual->Update();
        x = mCheckVisual->GetWorldData().mDeltaX;
        y = mCheckVisual->GetWorldData().mDeltaY;
    }
    str first = "hide_number";
    str second = "hide_number";
    // The digits sit beside the check mark, the second 10 further on x and both at y minus 15: 47
    // shows value_4 and value_7, 5 hides the first and shows value_5, 99 and up show 99, and 0 or
    // less hides both. Both stay visible objects even when hidden by state.
    if (number >= 99) {
        first = "value_9";
        second = "value_9";
    } else if (number >= 10) {
        first = str::FromFormat("value_%d", number / 10);
        second = str::FromFormat("value_%d", number % 10);
    } else if (number >= 1) {
        second = str::FromFormat("value_%d", number);
    }
    const struct {
        GVObject* mVisual;
        float mX;
        const str& mState;
    } digits[] = {{mNumber1Visual, x, first}, {mNumber2Visual, x + 10.0f, second}};
    for (const auto& digit : digits) {
        if (digit.mVisual == nullptr) {
            continue;
        }
        digit.mVisual->mDeltaX = digit.mX;
        digit.mVisual->mDeltaY = y - 15.0f;
        digit.mVisual->mVisible = 1;
        digit.mVisual->MarkChanged();
        SetObjectState(digit.mVisual, digit.mState);
    }
    return 1;
}

void GStudent::ShowCountNumber(int number) {
    const str first = GetSceneName(0);
    // Zero or less hides the count and shows the first scene's icon; from 100 up the count shows
    // 99, otherwise value1 carries the units and value2 the tens or value2_hide, so 37 gives
    // value1_7 and value2_3.
    if (number <= 0) {
        SetVisualState("hide_number");
        if (first.Length() > 0) {
            SetVisualState(first + "_icon");
        }
        return;
    }
    if (number >= 100) {
        SetVisualState("value1_9");
        SetVisualState("value2_9");
    } else {
        SetVisualState(str::FromFormat("value1_%d", number % 10));
        SetVisualState(number > 9 ? str::FromFormat("value2_%d", number / 10) : str("value2_hide"));
    }
    if (first.Length() > 0) {
        SetVisualState(str::FromFormat("highlight_%s_icon", first.CStr()));
    }
}

int GStudent::SetLookState(const str& name) {
    // The base class's result is the duration returned; hair and dress follow the look name with
    // mLook's indices, so walk with hair 2 sets hair_walk_2, while accessories ignore the name.
    const int duration = GGameObject::SetLookState(name);
    SetVisualState(str::FromFormat("hair_%s_%d", name.CStr(), mLook.mHair));
    SetVisualState(str::FromFormat("dress_%s_%d", name.CStr(), mLook.mDress));
    SetVisualState(str::FromFormat("accesories_%d", mLook.mAccessories));
    // The two invisible names set only the layers above, never their own state.
    if (!(name == str("girl_invisible")) && !(name == str("zoom_invisible"))) {
        SetVisualState(name);
    }
    return duration;
}

int GStudent::ScaleTaskTime(const str& task, float factor, int mode) {
    // Only mode 1 reads a base time, so any other mode gives time 0 and changes nothing. Base 120
    // with factor 0.75 gives 90; a result of 0 or less returns 0 untouched.
    const str actual = ScriptCallStr(&GetScript(), "GetRealTaskName", task);
    const int base = mode == 1 ? ScriptCallInt(&GetScript(), "GetTaskBaseTime", actual) : 0;
    const int time = LuaNumberToInt(static_cast<double>(base) * factor);
    return time > 0 ? SetTaskTime(actual, time) : 0;
}

void GStudent::ApplyBaseType(const str& task) {
    std::unique_ptr<TLuaTable> baseType(GetScript().GetGlobalTable("BaseType"));
    if (baseType == nullptr) {
        return;
    }
    // Task makeup reads base_makeup_time; a value that truncates to 0 or less leaves the time as
    // it is.
    const str key = str("base_") + task + "_time";
    const int time = LuaNumberToInt(baseType->GetNumber(key.CStr()));
    if (time > 0) {
        SetTaskTime(task, time);
    }
}

void GStudent::ApplyUpgrades(const GUpgradeData* hair, const GUpgradeData* makeup,
                             const GUpgradeData* poise) {
    if (hair == nullptr && makeup == nullptr && poise == nullptr) {
        return;
    }
    std::unique_ptr<TLuaTable> baseType(GetScript().GetGlobalTable("BaseType"));
    // Each value is BaseType's base times the upgrade's mValue, truncated; without the table the
    // base is 0, so only the floors below decide.
    auto scaled = [&baseType](const char* key, double factor) {
        const double base = baseType != nullptr ? baseType->GetNumber(key) : 0.0;
        return LuaNumberToInt(base * factor);
    };
    str text;
    if (poise != nullptr) {
        // Poise is kept at 1 or more and goes to the script only, not to a task time.
        const int statPoise = std::max(1, scaled("base_stat_poise", poise->mValue));
        text += str::FromFormat("BaseType.base_stat_poise=%d;", statPoise);
    }
    const struct {
        const GUpgradeData* mRecord;
        const char* mKey;
        const char* mTask;
    } timed[] = {{hair, "base_hairstyle_time", "hairstyle"},
                 {makeup, "base_makeup_time", "makeup"}};
    for (const auto& upgrade : timed) {
        if (upgrade.mRecord == nullptr) {
            continue;
        }
        // Times never drop below 30: base 60 with mValue 0.4 gives 24, raised to 30. Each time is
        // set on the girl and also written into the text.
        const int time = std::max(30, scaled(upgrade.mKey, upgrade.mRecord->mValue));
        SetTaskTime(upgrade.mTask, time);
        text += str::FromFormat("BaseType.%s=%d;", upgrade.mKey, time);
    }
    // All assignments run as one chunk, so the script's BaseType holds the same numbers the girl
    // was given.
    GetScript().DoLuaString(text);
}
