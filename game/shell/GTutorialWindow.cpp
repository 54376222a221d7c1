/*
 * Shows one tutorial step as a window that the tutorial window manager drives. Init registers the
 * window with the manager by name and hides it. PostCreate looks up the named children, keeps the
 * layout's textures and places, and gives each button an action whose listener each step swaps.
 * After the manager's Place stores the offsets and show time, the animation tick shows the window
 * once the modal clock reaches that time, and the step's setters fill in the message, images,
 * buttons and arrows. On close the manager calls SetVisible(false), RestoreSkipButton,
 * RemoveExtraArrows and RestoreLayout, which undo what the step changed.
 */
#include "game/shell/GTutorialWindow.h"

#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"
#include "game/common/StringTableText.h"
#include "game/shell/GRIndicatorLabel.h"
#include "game/shell/GTutorialWindowManager.h"
#include "game/shell/TClickListener.h"
#include "game/shell/WindowShown.h"

#include <algorithm>

namespace {

// The depth at which the extra arrows join the window's parent.
constexpr int kArrowDepth = 3;

// Returns null both when no child has the name and when the child has another class, so callers
// only need to test for null.
template <class T>
T* FindKind(TWindow* parent, const char* name) {
    TWindow* window = parent->FindChild(name, -1);
    return window != nullptr && window->IsKindOf(T::ClassId()) ? static_cast<T*>(window) : nullptr;
}

bool HasChild(const TWindow* parent, const TWindow* child) {
    const std::list<TWindow*>& children = parent->GetChildren();
    return std::find(children.begin(), children.end(), child) != children.end();
}

// Moves the window so that its top left is the screen point.
void MoveToScreen(TWindow* window, TPoint point) {
    // MoveTo takes coordinates in the parent's space, so the screen point is converted first.
    if (TWindow* parent = window->GetParent()) {
        parent->ScreenToLocal(point);
    }
    window->MoveTo(point.x, point.y);
}

void StopTracking(TWindow* window) {
    if (TWindowManager* manager = GetWindowManager()) {
        manager->StopTracking(window);
    }
}

} // namespace

// A null listener makes the click do nothing, which SetVisible(false) relies on to leave the OK
// button inert.
void GTutorialWindow::TCurrentAction::Run(TButton* /*button*/) {
    if (mListener != nullptr) {
        mListener->OnClick();
    }
}

GTutorialWindow::~GTutorialWindow() {
    GTutorialWindowManager::Instance().Unregister(this);
    // While the parent is being deleted its list is empty already and it deletes them itself.
    TWindow* parent = GetParent();
    TWindowManager* manager = GetWindowManager();
    // Detaches a window only while the parent still lists it, and hands its deletion to the window
    // manager; without a manager the window is detached but not deleted here.
    auto release = [&](TWindow* window) {
        if (window != nullptr && parent != nullptr && HasChild(parent, window)) {
            parent->RemoveChild(window);
            if (manager != nullptr) {
                manager->DeleteWindowLater(window);
            }
        }
    };
    // The extra arrows were added to the parent, not to this window, so this window's own teardown
    // would not reach them.
    for (GRIndicatorLabel* arrow : mExtraArrows) {
        release(arrow);
    }
    // A fixed skip button is a child of this window and goes with it.
    release(mSkipOutside);
}

bool GTutorialWindow::IsKindOf(TWindowClassId id) const {
    return id == ClassId() || TWindow::IsKindOf(id);
}

TWindow* GTutorialWindow::Create() {
    return new GTutorialWindow;
}

void GTutorialWindow::Init(TWindowStyle& style) {
    TWindow::Init(style);
    GTutorialWindowManager::Instance().Register(this);
    SetShownFlag(this, false);
}

void GTutorialWindow::PostCreate(TWindowStyle& style) {
    TWindow::PostCreate(style);
    mOkButton = FindKind<TButton>(this, "btnOK");
    mBackground = FindKind<TImage>(this, "imgBG");
    mMessage = FindKind<TText>(this, "txtMessage");
    mArrow = FindKind<GRIndicatorLabel>(this, "arwArrow");
    mPicture = FindKind<TImage>(this, "imgImage");
    mSkipInside = FindKind<TButton>(this, "btnSkip");
    if (mPicture != nullptr) {
        mOwnPicture = mPicture->GetTexture();
    }
    if (mBackground != nullptr) {
        mOwnBackground = mBackground->GetTexture();
        mBackgroundHome = TPoint{mBackground->GetRect().left, mBackground->GetRect().top};
    }
    if (mArrow != nullptr) {
        mArrowHome = TPoint{mArrow->GetRect().left, mArrow->GetRect().top};
    }
    if (mOkButton != nullptr) {
        mOkAction = new TCurrentAction;
        mOkButton->SetAction(mOkAction);
    }
    if (mSkipInside != nullptr) {
        mSkipAction = new TCurrentAction;
        mSkipInside->SetAction(mSkipAction);
        // The home may be a panel inside this window rather than the window itself;
        // RestoreSkipButton puts the button back there at this place.
        mSkipHome = mSkipInside->GetParent();
        mSkipHomePlace = TPoint{mSkipInside->GetRect().left, mSkipInside->GetRect().top};
    }
    // The buttons and the arrow show only once a step sets them up.
    SetShownFlag(mOkButton, false);
    SetShownFlag(mSkipInside, false);
    SetShownFlag(mArrow, false);
}

bool GTutorialWindow::OnAnimate() {
    ShowAtClockTime(0);
    return true;
}

void GTutorialWindow::ShowIfDue() {
    // The show time is the opening time + delay + 1: the delay ran out a millisecond before it.
    ShowAtClockTime(1);
}

// A zero show time means nothing is pending, and resetting it to zero makes the window show only
// once per Place. Example: opened at clock 1000 with delay 500 gives show time 1501; OnAnimate
// shows it at clock 1501, and ShowIfDue already at 1500. Without a modal parent the window never
// shows from here.
void GTutorialWindow::ShowAtClockTime(uint32_t ahead) {
    TModalWindow* modal = GetModalParent();
    if (mShowTime != 0 && modal != nullptr &&
        static_cast<uint32_t>(modal->GetClock().GetTime()) + ahead >= mShowTime) {
        mShowTime = 0;
        SetVisible(true);
    }
}

bool GTutorialWindow::OnKeyDown(uint8_t key, int /*modifiers*/) {
    if (key == kEscapeKey) {
        GTutorialWindowManager::Instance().PressPauseButton();
    }
    return true;
}

void GTutorialWindow::SetTexture(TImage* image, const str& texture, const TTexturePtr& own) {
    if (image == nullptr) {
        return;
    }
    image->SetImage(texture.Length() != 0 ? TTexture::Get(texture) : own, 1.0f);
}

void GTutorialWindow::SetImage(const str& texture) {
    SetTexture(mPicture, texture, mOwnPicture);
}

void GTutorialWindow::SetBackground(const str& texture) {
    SetTexture(mBackground, texture, mOwnBackground);
}

void GTutorialWindow::SetMessage(const str& label) {
    if (mMessage != nullptr) {
        mMessage->SetText(StringTableText(label));
    }
}

// The listener is set even when the button is hidden, so passing null clears the previous step's
// handler; the label is only replaced when the button shows.
void GTutorialWindow::SetupOkButton(bool show, const str& label, TClickListener* listener) {
    if (mOkButton != nullptr) {
        SetShownFlag(mOkButton, show);
        if (show) {
            mOkButton->SetLabelText(StringTableText(label));
        }
    }
    if (mOkAction != nullptr) {
        mOkAction->SetListener(listener);
    }
}

void GTutorialWindow::SetupSkipButton(bool skipeable, const str& label, TClickListener* listener,
                                      bool fixed) {
    if (!skipeable) {
        RestoreSkipButton();
    } else if (mSkipInside != nullptr) {
        TButton* button = mSkipInside;
        mSkipInside = nullptr;
        mSkipOutside = button;
        if (!fixed && GetParent() != nullptr) {
            MoveKeepingScreenPlace(button, GetParent());
            button->PlaceBefore(this);
        }
    }
    TButton* button = GetSkipButton();
    if (button == nullptr) {
        return;
    }
    if (label.Length() != 0) {
        // Only the first replacement is backed up, so after labels A and then B the backup still
        // holds the layout's label, which RestoreSkipButton puts back.
        if (!mSkipLabelSaved) {
            mSkipLabelBackup = button->GetLabelText();
            mSkipLabelSaved = true;
        }
        button->SetLabelText(StringTableText(label));
    }
    SetShownFlag(button, skipeable);
    if (mSkipAction != nullptr) {
        mSkipAction->SetListener(listener);
    }
}

void GTutorialWindow::RestoreLayout() {
    if (mBackground != nullptr) {
        mBackground->MoveTo(mBackgroundHome.x, mBackgroundHome.y);
    }
    if (mArrow != nullptr) {
        mArrow->MoveTo(mArrowHome.x, mArrowHome.y);
    }
}

void GTutorialWindow::RestoreSkipButton() {
    if (mSkipOutside != nullptr) {
        TButton* button = mSkipOutside;
        mSkipOutside = nullptr;
        mSkipInside = button;
        // A fixed button never left its home, so only a moved one is taken from its current parent
        // and put back at its old place.
        if (button->GetParent() != mSkipHome && mSkipHome != nullptr) {
            StopTracking(button);
            if (TWindow* parent = button->GetParent()) {
                parent->RemoveChild(button);
            }
            mSkipHome->AddChild(button, false);
            button->MoveTo(mSkipHomePlace.x, mSkipHomePlace.y);
        }
    }
    // The backup is cleared even when no button is inside, so the next step's first label change
    // backs up afresh.
    if (mSkipLabelSaved && mSkipInside != nullptr) {
        mSkipInside->SetLabelText(mSkipLabelBackup);
    }
    mSkipLabelSaved = false;
    mSkipLabelBackup = str();
}

GRIndicatorLabel* GTutorialWindow::GetArrow(int index) const {
    if (index < 0 || index >= static_cast<int>(mArrows.size())) {
        return nullptr;
    }
    return mArrows[static_cast<size_t>(index)];
}

// mArrows is a cache indexed by arrow number. Example: ArrowAt(2) on an empty cache resizes it to
// three null slots and leaves slot 1 null. It fills slot 2 with a new label named after the
// template with 2 appended, of the template's size, and set up with its centre, angle, image and
// length.
GRIndicatorLabel* GTutorialWindow::ArrowAt(int index) {
    if (index < 0 || index >= kArrowCount || mArrow == nullptr) {
        return nullptr;
    }
    if (static_cast<int>(mArrows.size()) <= index) {
        mArrows.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    GRIndicatorLabel*& arrow = mArrows[static_cast<size_t>(index)];
    if (arrow != nullptr) {
        return arrow;
    }
    if (index == 0) {
        arrow = mArrow;
        return arrow;
    }
    // Extra arrows are siblings of the window, so without a parent nothing is made and the slot
    // stays null.
    TWindow* parent = GetParent();
    if (parent == nullptr) {
        return nullptr;
    }
    auto* made = new GRIndicatorLabel;
    made->SetName(mArrow->GetName() + str::FromFormat("%d", index));
    made->SetSize(mArrow->GetWidth(), mArrow->GetHeight());
    parent->AddChild(made, false);
    MoveToScreen(made, TPoint{mArrow->GetScreenRect().left, mArrow->GetScreenRect().top});
    made->Reorder(kArrowDepth, nullptr);
    SetShownFlag(made, false);
    made->Setup(mArrow->GetXc(), mArrow->GetYc(), mArrow->GetAngle(), mArrow->GetImage(),
                mArrow->GetLength());
    mExtraArrows.push_back(made);
    arrow = made;
    return arrow;
}

void GTutorialWindow::RemoveExtraArrows() {
    TWindowManager* manager = GetWindowManager();
    for (GRIndicatorLabel* arrow : mExtraArrows) {
        if (TWindow* parent = arrow->GetParent()) {
            parent->RemoveChild(arrow);
        }
        if (manager != nullptr) {
            manager->DeleteWindowLater(arrow);
        } else {
            delete arrow;
        }
    }
    // Both lists are emptied, so slot 0 is dropped too and the next ArrowAt(0) takes the template
    // again.
    mExtraArrows.clear();
    mArrows.clear();
}

void GTutorialWindow::ShowArrow(int index, bool show) {
    // With no arrow made yet, only the template is touched, and it is hidden even when show is
    // true.
    if (index == -1) {
        bool any = false;
        for (GRIndicatorLabel* arrow : mArrows) {
            if (arrow != nullptr) {
                SetShownFlag(arrow, show);
                any = true;
            }
        }
        if (!any) {
            SetShownFlag(mArrow, false);
        }
        return;
    }
    SetShownFlag(GetArrow(index), show);
}

void GTutorialWindow::PointArrow(int index, const TRect& target) {
    if (mBackground == nullptr) {
        return;
    }
    GRIndicatorLabel* arrow = ArrowAt(index);
    if (arrow == nullptr) {
        return;
    }
    // The quadrant of the target's centre relative to the screen centre (400, 300) picks the
    // angle: top left 45, top right 135, bottom left 315, bottom right 225. Example: target (100,
    // 80)-(140, 120) has centre (120, 100), so it is left and top, with angle 45 and tip (140,
    // 120).
    const bool left = (target.left + target.right) / 2 < kScreenWidth / 2;
    const bool top = (target.top + target.bottom) / 2 < kScreenHeight / 2;
    float angle = 0.0f;
    if (top) {
        angle = left ? 45.0f : 135.0f;
    } else {
        angle = left ? 315.0f : 225.0f;
    }
    // The corner that faces the screen centre.
    const TPoint tip{left ? target.right : target.left, top ? target.bottom : target.top};
    if (index != 0) {
        MoveToScreen(arrow, TPoint{left ? tip.x : tip.x - arrow->GetWidth(),
                                   top ? tip.y : tip.y - arrow->GetHeight()});
    } else {
        const int width = GetWidth();
        const int height = GetHeight();
        const int arrowWidth = arrow->GetWidth();
        const int arrowHeight = arrow->GetHeight();
        const int backWidth = mBackground->GetWidth();
        const int backHeight = mBackground->GetHeight();
        // Arrow 0 moves the whole window so that one corner sits on the tip, puts the arrow in
        // that corner and the background in the opposite one. Example, with a 300x200 window, a
        // 50x50 arrow and a 250x150 background for the tip above: the window goes to (140, 120),
        // the arrow to (0, 0) and the background to (50, 50).
        TPoint place{left ? tip.x : tip.x - width, top ? tip.y : tip.y - height};
        TPoint arrowPlace{left ? 0 : width - arrowWidth, top ? 0 : height - arrowHeight};
        TPoint backPlace{left ? width - backWidth : 0, top ? height - backHeight : 0};
        const TPoint offset{mPositionX, mPositionY};
        auto shift = [&offset](TPoint& point) {
            point.x += offset.x;
            point.y += offset.y;
        };
        // Target bits 0 shift the window by the Place offset; otherwise bit 1 shifts the
        // background and bit 2 the arrow, inside the window, instead.
        if (mPositionTargetBits == 0) {
            shift(place);
        } else {
            if ((mPositionTargetBits & 1) != 0) {
                shift(backPlace);
            }
            if ((mPositionTargetBits & 2) != 0) {
                shift(arrowPlace);
            }
        }
        mBackground->MoveTo(backPlace.x, backPlace.y);
        arrow->MoveTo(arrowPlace.x, arrowPlace.y);
        MoveToScreen(this, place);
    }
    arrow->SetAngle(angle);
    arrow->Update();
}

void GTutorialWindow::SetVisible(bool show) {
    if (show) {
        SetShownFlag(this, true);
        for (GRIndicatorLabel* arrow : mArrows) {
            SetShownFlag(arrow, true);
        }
        return;
    }
    // Hiding sets the window's flags to 0 and leaves no listener on either button, so a hidden
    // step cannot run a click.
    SetFlags(0);
    SetShownFlag(mOkButton, false);
    if (mOkAction != nullptr) {
        mOkAction->SetListener(nullptr);
    }
    SetupSkipButton(false, str(), nullptr, false);
    for (GRIndicatorLabel* arrow : mArrows) {
        SetShownFlag(arrow, false);
    }
    SetShownFlag(mArrow, false);
}

void GTutorialWindow::Place(int x, int y, int targetBits, uint32_t showTime) {
    mPositionTargetBits = targetBits;
    mPositionX = x;
    mPositionY = y;
    mShowTime = showTime;
    // The window is centred on the 800x600 screen, then shifted by the offset when bit 1 is set or
    // no bit is. Example: a 300x200 window with offset (10, -20) and bits 0 lands at (260, 180);
    // with bits 2 it stays at (250, 200), and PointArrow shifts the arrow instead.
    TPoint place{(kScreenWidth - GetWidth()) / 2, (kScreenHeight - GetHeight()) / 2};
    if (targetBits == 0 || (targetBits & 1) != 0) {
        place.x += x;
        place.y += y;
    }
    MoveToScreen(this, place);
}
