-- The walkthrough of demo level 1, shown to each player once: the first girl's whole visit, one
-- act a step. Her arrival (the show pauses), her seat, her click, the part selector, the judges'
-- places once her star shows, and the judges' door.
local kWindow = "tutorial"

tutorials = {
  -- Amber comes in: the show pauses and an arrow points at her.
  first_girl = {
    initor = { wait_creating = 1, id = "amber" },
    message = { window = kWindow, msg = "tut_first_girl", stop = 1, target = -1,
                FixedSkipButton = true, close = { button = "tut_ok" } },
    next_tutorial = "seat_her",
  },
  -- Only Amber and the hair seat take the mouse until she sits there: a drop anywhere else
  -- sends her back and the step stays.
  seat_her = {
    message = { window = kWindow, msg = "tut_seat_her", target = { id = "hair_seat" },
                not_block = { { id = "amber" }, { id = "hair_seat" } }, FixedSkipButton = true,
                SkipButtonId = "tut_skip_all", close = { action = "drop_hairstyle" } },
    next_tutorial = "serve_her",
  },
  -- Her click on the seat calls the heroine to her.
  serve_her = {
    message = { window = kWindow, msg = "tut_serve_her", target = { id = "amber" },
                not_block = { { id = "amber" }, { id = "hair_seat" } }, HideArrows = 1,
                FixedSkipButton = true, SkipButtonId = "tut_skip_all",
                close = { click = "amber" } },
  },
  -- The part selector opens for her hair: the step closes once the choice is made. Its panel
  -- stands in the top left corner, clear of the parts, the one she tries on and her mood line.
  selector = {
    initor = { action = "before_hairstyle_dialog", dependence = "serve_her" },
    message = { window = kWindow, msg = "tut_selector", transferring = 1,
                position = { x = -234, y = -248 }, FixedSkipButton = true,
                close = { action = "after_hairstyle_dialog" } },
  },
  -- Her star: only she and the judges' places take the mouse until she waits at one. The panel
  -- stands right of her seat, below the places and the door; the arrow at the first place is a
  -- window of its own (arrow 1, arrow 0 left empty), so that pointing does not move the panel
  -- over her.
  to_judges = {
    initor = { wish = "judging_a", id = "amber", dependence = "selector" },
    message = { window = kWindow, msg = "tut_to_judges", target = { 0, { id = "judging_place_1" } },
                position = { x = 146, y = 13 },
                not_block = { { id = "amber" }, { id = "judging_place_1" },
                              { id = "judging_place_2" } },
                FixedSkipButton = true, close = { action = "drop_judging_a" } },
    next_tutorial = "door",
  },
  -- The door answers only once a girl waits at the judges, so its step leaves the level free
  -- and closes when the door is clicked.
  door = {
    message = { window = kWindow, msg = "tut_door", target = { id = "judging_door" },
                transferring = 1, FixedSkipButton = true, close = { click = "judging_door" } },
    next_tutorial = "carry_on",
  },
  -- On the tip window, where the shared tips stand, while the show goes on.
  carry_on = {
    message = { window = "tip", msg = "tut_carry_on", transferring = 1, skipeable = 0,
                position = { x = -24, y = 164 }, close = { timer = 5000 } },
  },
}
