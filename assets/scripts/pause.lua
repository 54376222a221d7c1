-- The pause during play, opened by the game main on Esc or when the window loses the focus,
-- which counts the pause for the statistics from then on. "Continue" (Enter or Esc) ends both:
-- the game main keeps the Esc that opened the pause from the dialog. "Menu" asks first, then
-- leaves the level for the main menu, which files the show's score.
ReadFile("scripts/common.lua")

local function Continue()
  if CPP_StatisticOnPause then
    CPP_StatisticOnPause(false)
  end
end

local function LeaveLevel()
  local answer = DisplayDialog{ "scripts/yesno.lua", body = "leaveconfirm", title = "leavetitle",
                                name = "leave_dialog" }
  if answer == 'yes' then
    Continue()
    QuitToMainMenu()
  end
end

MakeDialog(PanelDialog{ name = "pause", title = "pausetitle", body = "pausebody",
                        buttons = { { name = "continue", label = "continue", default = true,
                                      cancel = true, command = Continue },
                                    { name = "menu", label = "end_menu", close = false,
                                      command = LeaveLevel } } })
