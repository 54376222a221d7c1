-- The award ceremony after an award level won: the level's girls side by side in their final
-- looks, the crown running over their heads, then the best girl on the winner's spot under the
-- award crown, the celebration and "Ok", which goes on to the next level (after the demo's
-- last one: back to the menu by the hiscores and the credits). The first pair of
-- girl_x_y is the winner's spot, each later one a girl's place: the places run from the middle
-- of the stage outwards, one side then the other, so that the girls stand centred across it
-- however many the level has (the window fills the places in order and leaves the rest empty).
-- The crown's offsets put it on a girl's head as the award crown sits on the winner's.
ReadFile("scripts/level_end.lua")
gEndScreen = "level_award"

-- A particle window draws its effect inside its own rectangle only: each is as large as its
-- effect, around the effect's point (x, y), and kept below the screen's top edge.
local function Effect(name, x, y, w, h, script)
  local top = y - h / 2
  if top < 0 then
    top = 0
  end
  return TPSimple{ name = name, x = x - w / 2, y = top, w = w, h = h, FX_fly = script,
                   FX_LocalPos_X = w / 2, FX_LocalPos_Y = y - top }
end

local function Glow(name, x, y, h)
  return Effect(name, x, y, 240, h or 200, "particles/award_glow.lua")
end

local function Salut(name, x, y)
  return Effect(name, x, y, 320, 320, "particles/salut.lua")
end

MakeDialog{ name = "level_award",
  Bitmap{ name = "veil", x = 0, y = 0, image = "game/end_background.png" },
  EndCaption("award_title", 0, 20, 800, 50, "end_award_title", 40),
  -- Before the ceremony, which labels it "Ok" at the reveal (at once when no girl is shown).
  DemoButton("aw_btn", 280, 500, "end_wait", { close = true, default = true,
                                               command = EndGoNextLevel }),
  Glow("scene_glow", 400, 420, 160),
  GAwardWnd{ name = "award", x = 0, y = 0, w = 800, h = 600, crown_offset_x = -20,
             crown_offset_y = -110,
             girl_x_y = { 400, 250, 335, 360, 465, 360, 205, 360, 595, 360, 75, 360, 725, 360 },
    GSeparateLayer{ name = "award_layer", x = 0, y = 0, w = 800, h = 600, no_game_layer = true,
      Bitmap{ name = "crown", x = -100, y = -100, image = "game/crown.png" },
      Bitmap{ name = "award_crown", x = 380, y = 140, image = "game/award_crown.png" } },
    EndCaption("award_text", 0, 80, 800, 40, "#", 28) },
  Glow("girl_glow", 400, 210),
  Salut("salut_0", 200, 140), Salut("salut_1", 400, 90), Salut("salut_2", 600, 140),
}
