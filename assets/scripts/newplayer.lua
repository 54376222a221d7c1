-- Asks the new player's name: the edit's hint goes at the first click or key, "OK" (Enter) is
-- enabled while there is a name (greyed before and whenever the edit is empty or holds blanks
-- alone, so that the hint never becomes a name) and makes that player current with fresh
-- progress. The name is kept without blanks at its ends; a name in use is refused, also one that
-- differs from it only in such blanks. "Cancel" (Esc) is there only when a player exists already.
ReadFile("scripts/common.lua")

local kDark = Color(74, 10, 38)

local function Accept()
  local name = string.gsub(GetLabel("name_edit"), "^%s*(.-)%s*$", "%1")
  if name == "" then
    return
  end
  if IsNameInUse(name) then
    SetLabel("body", GetString("name_in_use"))
    return
  end
  -- The new player is current, with the fresh progress the game gives a record without any.
  CreateNewUser(name)
  if CPP_WriteGO then
    CPP_WriteGO()
  end
  CloseWindow()
end

-- The field's box lies under the edit; the greyed "OK" lies under the button and shows while
-- the button is hidden for want of a name. The edit keeps the keyboard focus wherever the dialog
-- is clicked ("keepfocus"), so that nothing typed is lost.
local panel = { name = "panel", x = kCenter, y = kCenter, image = "menu/panel.png",
  Text{ name = "title", x = 20, y = 14, w = 480, h = 52, label = "newplayer_title",
        flags = kHAlignCenter + kVAlignCenter, font = { "fonts/default.mvec", 32, kDark } },
  Text{ name = "body", x = 30, y = 64, w = 460, h = 40, label = "newplayer_body",
        flags = kHAlignCenter + kVAlignCenter, font = { "fonts/default.mvec", 20, kDark } },
  Bitmap{ name = "name_field", x = 50, y = 108, image = "menu/field.png" },
  TextEdit{ name = "name_edit", x = 64, y = 112, w = 392, h = 48,
            label = GetString("newplayer_hint"), length = 16, clearinitial = true,
            enablewindow = "ok", keepfocus = true, flags = kVAlignCenter,
            font = { "fonts/default.mvec", 30, kDark } },
}
-- "OK" alone stands in the middle; with "Cancel" the two share the bottom.
local okX = 140
if GetNumUsers() > 0 then
  okX = 12
end
table.insert(panel, Bitmap{ name = "ok_dis", x = okX, y = 180, image = "menu/button_disabled.png",
  Text{ name = "label", x = 0, y = 0, w = 240, h = 64, label = "ok",
        flags = kHAlignCenter + kVAlignCenter,
        font = { "fonts/default.mvec", 28, Color(232, 221, 226) } } })
table.insert(panel, DemoButton("ok", okX, 180, "ok", { default = true, command = Accept }))
if GetNumUsers() > 0 then
  table.insert(panel, DemoButton("cancel", 268, 180, "cancel", { close = true, cancel = true }))
end

MakeDialog{ name = "newplayer",
  Window{ name = "shade", x = 0, y = 0, w = 800, h = 600, Bitmap(panel) },
  FitToChildren() }
EnableWindow("ok", false)
SetFocus("name_edit")
