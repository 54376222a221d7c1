/*
 * Shows Windows-style message boxes through SDL, or answers them without showing anything. Each
 * MessageBoxA call is first recorded under gBoxLock. If SetMessageBoxAnswers has queued answers,
 * the call takes the oldest one and returns it. Otherwise the text is converted to UTF-8 and
 * wrapped to a width taken from the display, and the buttons and icon are mapped from the type
 * bits. The box is then shown modally over the owner's top-level SDL window. TakeMessageBoxes
 * hands the recorded calls back and empties the list.
 */
#include "platform/win32/forkwatch.h"
#include "platform/win32/standin.h"
#include "platform/win32/userstate.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <deque>

namespace {

using namespace standin::detail;

// Guards both gAnswers and gShown, so recording a call and taking its queued answer happen as one
// step.
std::mutex gBoxLock;
std::deque<int> gAnswers;
// Every call lands here, including ones answered from the queue or written to stderr, until
// TakeMessageBoxes swaps it out.
std::vector<standin::TMessageBoxRecord> gShown;

struct TButton {
    int id;
    const char* text;
};

// The low nibble picks the set, and any unlisted value, MB_OK included, gives a lone OK. The order
// here is the order on screen and the order the default-button index counts in.
std::vector<TButton> ButtonsOf(UINT type) {
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default:
        return {{IDOK, "OK"}};
    }
}

// The box's font averages about 8 pixels a character; three quarters of the screen leaves room
// for its margins and a window frame.
constexpr int kBoxGlyphWidth = 8;
constexpr std::size_t kMinBoxColumns = 40;

// Falls back to 100 columns when the display bounds are unknown. For example, a 1920-pixel usable
// width gives 1920*3/4/8 = 180 columns, while a 200-pixel width gives 18, which is raised to 40.
std::size_t BoxColumns() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0) {
        return 100;
    }
    return std::max(kMinBoxColumns, static_cast<std::size_t>(usable.w * 3 / 4 / kBoxGlyphWidth));
}

// Bytes of the form 10xxxxxx continue a UTF-8 character, so they are neither counted nor allowed
// to start a break.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

namespace standin::detail {

// Counts characters rather than bytes, and breaks before a character that would go past `columns`.
// It prefers to break at the line's last blank and otherwise breaks mid-word. For example, with 5
// columns "ab cdef" becomes "ab\ncdef": at 'e' the blank at index 2 becomes the newline, and "cd"
// is recounted as 2 characters.
std::string WrapBoxText(const std::string& text, std::size_t columns) {
    std::string out;
    std::size_t lineStart = 0;  // in out
    std::size_t lastBlank = 0;  // in out, after lineStart when there is one
    std::size_t characters = 0; // on the current line
    for (const char c : text) {
        if (c == '\n') {
            out += c;
            lineStart = out.size();
            lastBlank = 0;
            characters = 0;
            continue;
        }
        if (!IsContinuationByte(c) && characters == columns) {
            if (c == ' ') {
                out += '\n';
                lineStart = out.size();
                lastBlank = 0;
                characters = 0;
                continue;
            }
            // A blank at the very start of the line equals lineStart and is passed over, since
            // breaking there would leave an empty line; 0 also stands for no blank.
            if (lastBlank > lineStart) {
                out[lastBlank] = '\n';
                lineStart = lastBlank + 1;
                characters = 0;
                for (std::size_t i = lineStart; i < out.size(); ++i) {
                    characters += IsContinuationByte(out[i]) ? 0 : 1;
                }
            } else {
                out += '\n';
                lineStart = out.size();
                characters = 0;
            }
            lastBlank = 0;
        }
        if (c == ' ') {
            lastBlank = out.size();
        }
        out += c;
        characters += IsContinuationByte(c) ? 0 : 1;
    }
    return out;
}

} // namespace standin::detail

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::vector<TButton> buttons = ButtonsOf(type);
    // Bits 8-11 give the default button, clamped to the last one. For example, MB_DEFBUTTON3 on
    // MB_YESNO gives index min(2, 1) = 1, which is No.
    const size_t defaultIndex = std::min<size_t>((type >> 8) & 0x0F, buttons.size() - 1);
    {
        std::lock_guard<std::mutex> hold(gBoxLock);
        gShown.push_back(standin::TMessageBoxRecord{owner, text != nullptr ? text : "",
                                                    caption != nullptr ? caption : "Error", type});
        // A queued answer is returned as given, even one that is no button of this box, and
        // nothing is printed.
        if (!gAnswers.empty()) {
            const int answer = gAnswers.front();
            gAnswers.pop_front();
            return answer;
        }
    }
    const std::string title = Utf8FromAnsi(caption != nullptr ? caption : "Error");
    std::string body = Utf8FromAnsi(text != nullptr ? text : "");
    // Nobody can answer a box that could not be shown: it fails, as the system's does, with 0,
    // which is no button's answer.
    if ((SDL_WasInit(SDL_INIT_VIDEO) == 0 && !EnsureSdlVideo()) || HeadlessVideo()) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
        return 0;
    }
    body = WrapBoxText(body, BoxColumns());
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == defaultIndex) {
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        }
        // Escape picks Cancel, or the only button. Yes/No and Abort/Retry/Ignore have no escape
        // button.
        if (buttons[i].id == IDCANCEL || (buttons.size() == 1)) {
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        }
        data.push_back(SDL_MessageBoxButtonData{flags, buttons[i].id, buttons[i].text});
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // Only the hand and exclamation icons are mapped; every other icon shows as information.
    switch (type & 0xF0) {
    case MB_ICONHAND:
        flags = SDL_MESSAGEBOX_ERROR;
        break;
    case MB_ICONEXCLAMATION:
        flags = SDL_MESSAGEBOX_WARNING;
        break;
    default:
        break;
    }
    SDL_Window* parent = nullptr;
    {
        // SyncLock is held while reading the window record. A child owner is walked up to its
        // top-level window, and an unknown owner leaves the box without a parent.
        auto hold = std::unique_lock<std::mutex>(SyncLock());
        if (const TWindow* record = WindowOf(TopLevelOf(owner))) {
            parent = record->sdl;
        }
    }
    const SDL_MessageBoxData box{
        flags,       parent, title.c_str(), body.c_str(), static_cast<int>(data.size()),
        data.data(), nullptr};
    int pressed = -1;
    // SDL shows the box from a fork of the process, which must end with it.
    WatchForks();
    // A display without a dialog helper or fonts to draw one.
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
        return 0;
    }
    // Closing the box without a button is Cancel where there is one, else the only button.
    if (pressed < 0) {
        for (const auto& button : buttons) {
            if (button.id == IDCANCEL) {
                return IDCANCEL;
            }
        }
        return buttons.front().id;
    }
    return pressed;
}

namespace standin {

void SetMessageBoxAnswers(std::vector<int> answers) {
    std::lock_guard<std::mutex> hold(gBoxLock);
    gAnswers.assign(answers.begin(), answers.end());
}

std::vector<TMessageBoxRecord> TakeMessageBoxes() {
    std::lock_guard<std::mutex> hold(gBoxLock);
    std::vector<TMessageBoxRecord> shown;
    shown.swap(gShown);
    return shown;
}

} // namespace standin
