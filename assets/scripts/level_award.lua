-- The award ceremony after an award level won: the level's score table counting up, as the
-- statistics screen shows it, beside the level's girls side by side in their final looks, the
-- crown running over their heads, then the best girl on the winner's spot under the award crown,
-- the celebration and "Ok", which goes on to the next level (after the demo's last one: back to
-- the menu by the hiscores and the credits). The first pair of girl_x_y is the winner's spot,
-- each later one a girl's place: the places run from the middle of the stage right of the table
-- outwards, one side then the other, so that the girls stand centred there however many the
-- level has (the window fills the places in order and leaves the rest empty). The crown's offsets
-- put it on a girl's head as the award crown sits on the winner's.
ReadFile("scripts/level_end.lua")
gEndScreen = "level_award"

-- A particle window draws its effect inside its own rectangle only: each covers the screen, its
-- effect at its point (x, y), so that no spark stops at an edge of its window.
local function Effect(name, x, y, script)
  return TPSimple{ name = name, x = 0, y = 0, w = 800, h = 600, FX_fly = script,
                   FX_LocalPos_X = x, FX_LocalPos_Y = y }
end

local function Glow(name, x, y)
  return Effect(name, x, y, "particles/award_glow.lua")
end

local function Salut(name, x, y)
  return Effect(name, x, y, "particles/salut.lua")
end

local screen = { name = "level_award",
  Bitmap{ name = "veil", x = 0, y = 0, image = "game/end_background.png" },
  EndCaption("award_title", 0, 20, 800, 50, "end_award_title", 40),
  -- Before the ceremony, which labels it "Ok" at the reveal (at once when no girl is shown).
  DemoButton("aw_btn", 280, 500, "end_wait", { close = true, default = true,
                                               command = EndGoNextLevel }),
  -- The celebration goes under the girls and the table, so that it covers neither the winner
  -- nor a number: the glows behind the line-up and the winner, the bursts above the stage.
  Glow("scene_glow", 590, 420),
  Glow("girl_glow", 590, 210),
  Salut("salut_0", 510, 120), Salut("salut_1", 590, 60), Salut("salut_2", 670, 120),
  GAwardWnd{ name = "award", x = 0, y = 0, w = 800, h = 600, crown_offset_x = -20,
             crown_offset_y = -110,
             girl_x_y = { 590, 250, 560, 360, 620, 360, 500, 360, 680, 360, 440, 360, 740, 360 },
    GSeparateLayer{ name = "award_layer", x = 0, y = 0, w = 800, h = 600, no_game_layer = true,
      Bitmap{ name = "crown", x = -100, y = -100, image = "game/crown.png" },
      Bitmap{ name = "award_crown", x = 570, y = 140, image = "game/award_crown.png" } },
    EndCaption("award_text", 400, 80, 380, 40, "#", 28) },
}
ScoreTable(screen, 30, 130)
MakeDialog(screen)
CPP_OnLevelScoreInitComplete()
