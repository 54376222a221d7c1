-- The tutorials every level shares, loaded once into the tutorial engine before the level's own
-- set ("tutorial_%02d.lua"). Keys of a tutorial: "initor" (what starts it), "message" (the step
-- shown in a tutorial window of the game screen), "post_block" and "next_tutorial".

-- A tip started by the game event, closing by itself after four seconds. Its timer is looked at
-- only while the game runs, so it stays up while a part selector opened meanwhile is: its low
-- panel stands on the floor below the stations' seats (456 to 520), clear of the girls the player
-- clicks there and their hearts, and of the selector's parts, whose lowest end above y = 416.
local function Tip(event, label)
  return {
    initor = { action = event },
    message = { window = "tip", msg = label, transferring = 1, skipeable = 0,
                position = { x = -24, y = 164 }, close = { timer = 4000 } },
  }
end

tutorials = {
  -- The first girl the player drags and lets go.
  drag_tip = Tip("drag_end", "tut_drag"),
  -- A girl dragged where she may not go goes back to her place; the game names what the player
  -- dropped her on, and the tip says why, once for each kind of refusal.
  refused_judges = Tip("refused_judges", "tut_refused_judges"),
  refused_seat_taken = Tip("refused_seat_taken", "tut_refused_seat_taken"),
  refused_station = Tip("refused_station", "tut_refused_station"),
  -- A girl the player presses and drags while she is out of reach stays where she is; the tip
  -- says why.
  refused_served = Tip("refused_served", "tut_refused_served"),
  refused_leaving = Tip("refused_leaving", "tut_refused_leaving"),
  -- The first girl who runs out of heart and walks out.
  girl_lost = Tip("girl_lost", "tut_girl_lost"),
}
