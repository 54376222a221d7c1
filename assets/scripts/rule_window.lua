-- The rules, shown after the level-goal dialog of the first level; the show starts when they
-- close, and its panel shows then.
ReadFile("scripts/common.lua")
MakeDialog(PanelDialog{ name = "rule_window", title = "rules_title", body = "rules_body",
                        buttons = { { name = "ok", label = "ok", default = true, cancel = true,
                                      command = function() EnableWindow("level_panel", true) end } } })
