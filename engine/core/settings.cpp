/*
 * Keeps the process-wide settings in one map that is created on first use and never freed, and
 * applies each write. SetSetting stores copies of the pair, recomputes cheat mode when the key or
 * the cheat code changes, turns on legacy line wrapping, and then passes the pair to the installed
 * hook. LoadSettingsFile feeds each child of a document's settings element through SetSetting, so
 * values from a file run the same hooks as any other write.
 */
#include "engine/core/settings.h"

#include <map>

#include "engine/core/cipher.h"
#include "engine/core/legacylinewrap.h"
#include "engine/core/xml.h"
#include "engine/core/xmlcheck.h"

namespace {

// Never deleted: code running during static destruction may still read settings.
std::map<str, str>& Settings() {
    static auto* settings = new std::map<str, str>;
    return *settings;
}

TSettingChangedHook gSettingChangedHook = nullptr;

// Cheat mode is on when the cheat code deciphers to this computer's id.
void UpdateCheatMode() {
    // GetSettingRef inserts absent keys with an empty value, so this check leaves "cheatcode" and
    // "encryptionkey" in the map even when they were never set.
    str cheatCode = GetSettingRef("cheatcode");
    str key = GetSettingRef("encryptionkey");
    // When either value is empty, "cheatmode" keeps whatever value it already had.
    if (cheatCode.Length() == 0 || key.Length() == 0)
        return;
    TCipher cipher(key);
    str plain = cipher.DecryptString(cheatCode);
    // Written through the reference rather than SetSetting, so neither this function nor the
    // platform hook runs again for "cheatmode".
    GetSettingRef("cheatmode") = plain == GetSettingRef("computerid") ? "1" : "0";
}

} // namespace

void SetSetting(const str& key, const str& value) {
    // Copied first: the caller may pass references into the map itself.
    str ownKey(key);
    str ownValue(value);
    Settings()[ownKey] = ownValue;
    if (ownKey == "encryptionkey" || ownKey == "cheatcode")
        UpdateCheatMode();
    // Any value written under this key, "0" included, sets the flag; nothing here clears it.
    if (ownKey == "legacylinewrap")
        gLegacyLineWrap = true;
    if (gSettingChangedHook)
        gSettingChangedHook(ownKey, ownValue);
}

str GetSetting(const str& key, const str& defaultValue) {
    const auto& settings = Settings();
    auto it = settings.find(key);
    return it == settings.end() ? defaultValue : it->second;
}

bool IsEnabled(const str& key) {
    // An absent key reads as "", which counts as off.
    return GetSetting(key, "").ToInt() != 0;
}

str& GetSettingRef(const str& key) {
    return Settings()[key];
}

void ClearSettings() {
    Settings().clear();
}

bool LoadSettingsFile(const char* name) {
    XmlLogIfFileMalformed(name);
    TXmlNode document;
    if (!document.LoadFile(name)) {
        return false;
    }
    if (TXmlNode* settings = document.FindChild("settings")) {
        // NextChild walks from a cursor kept in the node, so it is rewound first and every child
        // is visited.
        settings->ResetChildren();
        str tag;
        TXmlNode* child = nullptr;
        while (settings->NextChild(tag, child)) {
            // When two children share a tag, the later one wins, since each write replaces the
            // older value.
            SetSetting(tag, child->GetText());
        }
    }
    return true;
}

void SetSettingChangedHook(TSettingChangedHook hook) {
    gSettingChangedHook = hook;
}
