-- The hiscores: the ten best of the local table (name, score and rank in each row) on a panel,
-- the captions that say whether the current player is in it and the mark on the player's row, a
-- line saying so when the table is empty, "Clear" (asked first) and "Back" (Enter or Esc). The
-- hiscore window (THiscore) fills the rows, the mark and the captions.
ReadFile("scripts/common.lua")

local kLight = Color(255, 243, 230)

local function Label(name, x, y, w, h, label, size, colour, flags)
  return Text{ name = name, x = x, y = y, w = w, h = h, label = label,
               flags = flags or (kHAlignCenter + kVAlignCenter),
               font = { "fonts/default.mvec", size, colour } }
end

-- "Clear" only while the table holds something; an empty table says so in place of the rows.
function UpdateButtons()
  local count = CPP_GetScoreCount()
  EnableWindow("clear", count > 0)
  EnableWindow("empty", count == 0)
end

local function Clear()
  local answer = DisplayDialog{ "scripts/yesno.lua", body = "hiscores_clearconfirm",
                                title = "hiscores_clear", name = "clear_dialog" }
  if answer == 'yes' then
    CPP_Clear()
    UpdateButtons()
  end
end

-- Ten rows of rank, name and score on the panel, under its caption; the current player's row
-- carries the caption's asterisk between rank and name.
local rows = { name = "leftpanel", x = 30, y = 56, w = 500, h = 240 }
for i = 1, 10 do
  local y = (i - 1) * 24
  table.insert(rows, Label(tostring(i), 0, y, 60, 24, "", 20, kLight, kHAlignRight + kVAlignCenter))
  table.insert(rows, Bitmap{ name = "p1_" .. i, x = 62, y = y, image = "menu/hiscore_mark.png" })
  table.insert(rows, Label("name" .. i, 80, y, 280, 24, "", 20, kLight, kHAlignLeft + kVAlignCenter))
  table.insert(rows, Label("score" .. i, 360, y, 140, 24, "", 20, kLight,
                           kHAlignRight + kVAlignCenter))
end

MakeDialog{ name = "hiscores",
  HiscoreWindow{ name = "hiscore_window", x = 0, y = 0, w = 800, h = 600,
    Bitmap{ name = "background", x = 0, y = 0, image = "menu/screen_background.png" },
    Label("title", 0, 20, 800, 52, "hiscores_title", 40, kLight),
    Bitmap{ name = "panel", x = 120, y = 84, image = "menu/table_panel.png",
      Label("local", 0, 12, 560, 36, "hiscores_local", 24, kLight),
      Label("topplayers", 0, 12, 560, 36, "hiscores_topplayers", 24, kLight),
      Window(rows),
      Label("empty", 60, 56, 440, 240, "hiscores_empty", 22, kLight),
      -- The marker stands just left of its caption, the pair centred on the panel.
      Label("eligibleasterisk", 180, 312, 16, 24, "#*", 20, kLight,
            kHAlignRight + kVAlignCenter),
      Label("eligible", 200, 312, 200, 24, "hiscores_eligible", 20, kLight,
            kHAlignLeft + kVAlignCenter),
      Label("info", 0, 352, 560, 24, "hiscores_info", 18, kLight),
    },
    DemoButton("clear", 140, 520, "hiscores_clear", { command = Clear }),
    DemoButton("back", 420, 520, "back", { close = true, default = true, cancel = true }),
  },
}
