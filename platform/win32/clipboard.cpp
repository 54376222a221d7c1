/*
 * Emulates Win32 global-memory blocks and the clipboard on top of SDL. Blocks live in a map keyed
 * by their handle, which is the address of their bytes; the Global* calls look them up under
 * gMemoryLock. A thread opens the clipboard, stages emptying and at most one data block in
 * gClipboard, and CloseClipboard then publishes text through SDL or keeps other formats in
 * gOtherData. gMemoryLock is only ever taken while gClipboardLock may be held, never the reverse,
 * because Drop and GlobalAlloc run inside clipboard critical sections.
 */
#include "platform/win32/globalmem.h"
#include "platform/win32/stringapiset.h"
#include "platform/win32/userstate.h"
#include "platform/win32/wingdi.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

using namespace standin::detail;

// One allocated block; locks counts nested GlobalLock calls and is never checked by GlobalFree.
struct TBlock {
    std::vector<BYTE> bytes;
    int locks = 0;
};

std::mutex gMemoryLock;
// Heap-allocated and never deleted, so the map is still there for calls made during static
// destruction.
std::map<HGLOBAL, std::unique_ptr<TBlock>>& Blocks() {
    static auto* blocks = new std::map<HGLOBAL, std::unique_ptr<TBlock>>();
    return *blocks;
}

// Callers must hold gMemoryLock; an unknown handle gives nullptr.
TBlock* BlockOf(HGLOBAL memory) {
    auto found = Blocks().find(memory);
    return found == Blocks().end() ? nullptr : found->second.get();
}

// The clipboard: which thread opened it, what was put on it while open, and the block handed
// out by GetClipboardData (the clipboard owns it until it is emptied or closed).
struct TClipboard {
    // Thread id of the opener; 0 means the clipboard is closed.
    DWORD owner = 0;
    bool emptied = false;
    // Block from SetClipboardData, owned by the clipboard until it is published or replaced at
    // close.
    HGLOBAL pending = nullptr;
    UINT pendingFormat = 0;
    HGLOBAL handedOut = nullptr;
};
TClipboard gClipboard;
std::mutex gClipboardLock;
// SDL's clipboard carries text only: data of any other format stays in this process, and while
// it is there the clipboard holds no text.
UINT gOtherFormat = 0;
std::vector<BYTE> gOtherData;

bool IsText(UINT format) {
    return format == CF_TEXT || format == CF_UNICODETEXT;
}

// A closed clipboard (owner 0) is never "mine", even if CurrentThreadId were 0.
bool OpenedByMe() {
    return gClipboard.owner != 0 && gClipboard.owner == CurrentThreadId();
}

// Nulls the handle after freeing, so dropping the same slot twice frees once.
void Drop(HGLOBAL& memory) {
    if (memory != nullptr) {
        GlobalFree(memory);
        memory = nullptr;
    }
}

} // namespace

// A zero-byte request still gets one byte, so data() is a distinct non-null handle; GlobalSize
// then reports 1. A failed allocation returns null without touching the map.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto block = std::make_unique<TBlock>();
    try {
        block->bytes.assign(bytes == 0 ? 1 : bytes, 0);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->bytes.resize(bytes == 0 ? 1 : bytes);
    (void)flags; // every block is zeroed; GMEM_ZEROINIT asks for no more
    // The handle is the block's address: fixed and movable blocks never move here.
    HGLOBAL handle = block->bytes.data();
    std::lock_guard<std::mutex> hold(gMemoryLock);
    Blocks()[handle] = std::move(block);
    return handle;
}

// Locks nest; each call adds one that GlobalUnlock takes away.
LPVOID GlobalLock(HGLOBAL memory) {
    std::lock_guard<std::mutex> hold(gMemoryLock);
    TBlock* block = BlockOf(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++block->locks;
    return block->bytes.data();
}

// TRUE means the block is still locked: after two GlobalLock calls the first unlock returns TRUE,
// the second FALSE.
BOOL GlobalUnlock(HGLOBAL memory) {
    std::lock_guard<std::mutex> hold(gMemoryLock);
    TBlock* block = BlockOf(memory);
    if (block == nullptr || block->locks == 0) {
        SetLastError(block == nullptr ? ERROR_INVALID_HANDLE : ERROR_NOT_LOCKED);
        return FALSE;
    }
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    std::lock_guard<std::mutex> hold(gMemoryLock);
    TBlock* block = BlockOf(memory);
    return block == nullptr ? 0 : block->bytes.size();
}

// Frees whatever lock count remains; returns null on success and the handle itself when it was
// unknown.
HGLOBAL GlobalFree(HGLOBAL memory) {
    std::lock_guard<std::mutex> hold(gMemoryLock);
    if (Blocks().erase(memory) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    return nullptr;
}

// Each index from 0 to NULL_BRUSH gets its own fixed address in a static array, which is all a
// stock-object handle needs to be here.
HGDIOBJ GetStockObject(int index) {
    static BYTE objects[6];
    if (index < 0 || index > NULL_BRUSH) {
        return nullptr;
    }
    return &objects[index];
}

// Reopening by the thread that already holds it succeeds; any other thread is refused until
// CloseClipboard.
BOOL OpenClipboard(HWND) {
    std::lock_guard<std::mutex> hold(gClipboardLock);
    if (gClipboard.owner != 0 && !OpenedByMe()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    gClipboard.owner = CurrentThreadId();
    return TRUE;
}

// Snapshots and resets the staged state under the lock, then talks to SDL outside it.
BOOL CloseClipboard() {
    HGLOBAL pending = nullptr;
    UINT format = 0;
    bool emptied = false;
    {
        std::lock_guard<std::mutex> hold(gClipboardLock);
        if (!OpenedByMe()) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return FALSE;
        }
        Drop(gClipboard.handedOut);
        pending = gClipboard.pending;
        format = gClipboard.pendingFormat;
        emptied = gClipboard.emptied;
        gClipboard = TClipboard{};
        // Emptying or new data wipes any format held in process, so a later text set leaves no
        // stale non-text data.
        if (emptied || pending != nullptr) {
            gOtherFormat = 0;
            gOtherData.clear();
        }
        // Non-text data is copied into gOtherData and its block freed; emptied is set so SDL's
        // text is cleared, keeping the rule that held data means no text.
        if (pending != nullptr && !IsText(format)) {
            const BYTE* data = static_cast<const BYTE*>(GlobalLock(pending));
            gOtherData.assign(data, data + GlobalSize(pending));
            GlobalUnlock(pending);
            gOtherFormat = format;
            Drop(pending);
            emptied = true;
        }
    }
    // SDL's clipboard belongs to the video subsystem; without it there is nothing to publish to.
    if (!EnsureSdlVideo() && SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        Drop(pending);
        return TRUE;
    }
    if (pending != nullptr) {
        const char* data = static_cast<const char*>(GlobalLock(pending));
        const SIZE_T size = GlobalSize(pending);
        std::string utf8;
        if (format == CF_UNICODETEXT) {
            // size/2 UTF-16 units, then cut at the first NUL: a 10-byte block holding "hi\0" plus
            // padding becomes "hi".
            std::u16string wide(reinterpret_cast<const char16_t*>(data), size / 2);
            wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
            utf8 = Utf8FromWide(wide.c_str());
        } else {
            utf8 = Utf8FromAnsi(std::string(data, strnlen(data, size)).c_str());
        }
        GlobalUnlock(pending);
        SDL_SetClipboardText(utf8.c_str());
        Drop(pending);
    } else if (emptied) {
        SDL_SetClipboardText("");
    }
    return TRUE;
}

// Emptying takes effect at close; here it only discards staged data.
BOOL EmptyClipboard() {
    std::lock_guard<std::mutex> hold(gClipboardLock);
    if (!OpenedByMe()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    gClipboard.emptied = true;
    Drop(gClipboard.pending);
    return TRUE;
}

// Only one format is staged at a time: a second call frees the first block.
HANDLE SetClipboardData(UINT format, HANDLE data) {
    std::lock_guard<std::mutex> hold(gClipboardLock);
    if (!OpenedByMe()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format == 0 || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The clipboard takes the block over.
    Drop(gClipboard.pending);
    gClipboard.pending = data;
    gClipboard.pendingFormat = format;
    return data;
}

// The returned block belongs to the clipboard and is freed by the next GetClipboardData or by
// CloseClipboard. The lock is released before IsClipboardFormatAvailable because that call takes
// gClipboardLock itself.
HANDLE GetClipboardData(UINT format) {
    {
        std::lock_guard<std::mutex> hold(gClipboardLock);
        if (!OpenedByMe()) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
    }
    if (!IsClipboardFormatAvailable(format)) {
        return nullptr;
    }
    if (!IsText(format)) {
        std::lock_guard<std::mutex> hold(gClipboardLock);
        // A fresh copy each call, so the caller never sees gOtherData's storage.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, gOtherData.size());
        if (block != nullptr && !gOtherData.empty()) {
            std::memcpy(GlobalLock(block), gOtherData.data(), gOtherData.size());
            GlobalUnlock(block);
        }
        Drop(gClipboard.handedOut);
        gClipboard.handedOut = block;
        return block;
    }
    // SDL returns a heap string that must go back through SDL_free.
    char* text = SDL_GetClipboardText();
    const std::string utf8 = text != nullptr ? text : "";
    SDL_free(text);
    HGLOBAL block = nullptr;
    if (format == CF_UNICODETEXT) {
        const std::u16string wide = WideFromUtf8(utf8);
        // One extra char16_t for the terminator, so a caller can read the block as a C string.
        block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(char16_t));
        if (block != nullptr) {
            std::memcpy(GlobalLock(block), wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
            GlobalUnlock(block);
        }
    } else {
        const std::string ansi = AnsiFromUtf8(utf8);
        block = GlobalAlloc(GMEM_MOVEABLE, ansi.size() + 1);
        if (block != nullptr) {
            std::memcpy(GlobalLock(block), ansi.c_str(), ansi.size() + 1);
            GlobalUnlock(block);
        }
    }
    std::lock_guard<std::mutex> hold(gClipboardLock);
    Drop(gClipboard.handedOut);
    gClipboard.handedOut = block;
    return block;
}

// Non-text formats are answered from the in-process copy; format 0 is never available.
BOOL IsClipboardFormatAvailable(UINT format) {
    if (!IsText(format)) {
        std::lock_guard<std::mutex> hold(gClipboardLock);
        return format != 0 && format == gOtherFormat ? TRUE : FALSE;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && !EnsureSdlVideo()) {
        return FALSE;
    }
    return SDL_HasClipboardText() ? TRUE : FALSE;
}

namespace standin {

// Publishes straight to SDL without opening the clipboard or touching staged state.
void SetDesktopClipboardText(const std::string& text) {
    if (EnsureSdlVideo() || SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_SetClipboardText(text.c_str());
    }
}

} // namespace standin
