-- The tutorial of demo level 3, shown to each player once: what the level adds to the first two,
-- the power buttons. As the first girl comes in the show pauses beside them for two steps.
local kWindow = "tutorial"

-- The panel right of the power buttons, below the money, clear of the judges' places.
local kBesideThePowers = { x = -114, y = -159 }

tutorials = {
  powers = {
    initor = { wait_creating = 1, id = "amber" },
    message = { window = kWindow, msg = "tut_powers", stop = 1, position = kBesideThePowers,
                FixedSkipButton = true, close = { button = "tut_ok" } },
    next_tutorial = "power_once",
  },
  power_once = {
    message = { window = kWindow, msg = "tut_power_once", stop = 1,
                position = kBesideThePowers, FixedSkipButton = true,
                close = { button = "tut_ok" } },
  },
}
