-- The tutorials every level shares, loaded once into the tutorial engine before the level's own
-- set ("tutorial_%02d.lua"). Keys of a tutorial: "initor" (what starts it), "message" (the step
-- shown in a tutorial window of the game screen), "post_block" and "next_tutorial".
tutorials = {
  -- The first girl the player drags and lets go: a tip that closes by itself after four seconds.
  -- Its timer is looked at only while the game runs, so it stays up while a part selector opened
  -- meanwhile is: its panel stands on the floor below the stations' seats, clear of the girls the
  -- player clicks there and of the selector's parts, whose lowest end above y = 416.
  drag_tip = {
    initor = { action = "drag_end" },
    message = { window = "tutorial", msg = "tut_drag", transferring = 1, skipeable = 0,
                position = { x = -24, y = 157 }, close = { timer = 4000 } },
  },
}
