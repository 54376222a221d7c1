/*
 * Builds state keys from run-time names through the shared name table, which keeps its own copy of
 * each word.
 */
#include "game/visual/GStateKey.h"

#include "game/visual/GStateNameTable.h"

GStateKey GStateKey::FromString(const str& name) {
    if (name.Length() == 0) {
        return GStateKey();
    }
    return GStateNameTable::Instance().Encode(name.CStr(), true);
}
