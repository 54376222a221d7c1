-- The tutorial of demo level 3, shown to each player once: what the level adds to the first two,
-- the power buttons. As the first girl comes in, two steps stand beside them; the show goes on
-- meanwhile, so that the mouse resting on a button shows what its power does while a step says
-- to try it.
local kWindow = "tutorial"

-- The panel right of the power buttons, below the money, clear of the judges' places.
local kBesideThePowers = { x = -114, y = -159 }

tutorials = {
  powers = {
    initor = { wait_creating = 1, id = "amber" },
    message = { window = kWindow, msg = "tut_powers", transferring = 1,
                position = kBesideThePowers, FixedSkipButton = true,
                close = { button = "tut_ok" } },
    next_tutorial = "power_once",
  },
  power_once = {
    message = { window = kWindow, msg = "tut_power_once", transferring = 1,
                position = kBesideThePowers, FixedSkipButton = true,
                close = { button = "tut_ok" } },
  },
}
