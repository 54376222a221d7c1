-- The level choice, opened by the menu's "Play": one button per demo level, those up to the last
-- level the player reached enabled, the others greyed and locked. A level's button closes the
-- choice and answers its number; Enter chooses the last level reached, the player's next show;
-- "Back" (Esc), on the panel under the levels, answers nothing.
ReadFile("scripts/common.lua")

local reached = GetCountLevel(0)
local nextLevel = reached
if nextLevel > gDemoLevelCount then
  nextLevel = gDemoLevelCount
end
local kLockedGraphics = { "menu/button_locked.png" }

local panel = LevelButtonsPanel("levels_title", 80, function(level)
  local options = { close = true, enabled = level <= reached, default = level == nextLevel,
                    command = function() ModalReturn(level) end }
  if not options.enabled then
    options.graphics = kLockedGraphics
  end
  return options
end)
-- "Back" goes on the panel, which reaches down over the menu's "Credits", so that no menu button
-- shows beside it; the levels stay where the dialog panel puts them.
panel.image = "menu/levels_panel.png"
panel.y = 170
table.insert(panel, DemoButton("back", 140, 256, "back", { close = true, cancel = true }))

MakeDialog{ name = "levels",
  Window{ name = "shade", x = 0, y = 0, w = 800, h = 600, Bitmap(panel) },
  FitToChildren() }
