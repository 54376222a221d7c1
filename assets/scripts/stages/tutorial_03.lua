-- The tutorial of demo level 3, shown to each player once: what the level adds to the first two,
-- the power meter. It is shown as the first girl comes in (the show pauses), and again once the
-- meter is full, pointing at it until it is clicked.
local kWindow = "tutorial"

tutorials = {
  power_meter = {
    initor = { wait_creating = 1, id = "amber" },
    message = { window = kWindow, msg = "tut_power_meter", stop = 1,
                target = { id = "power_meter" }, FixedSkipButton = true,
                close = { button = "tut_ok" } },
  },
  -- The level stays free: the girls keep their places while the player goes for the power.
  power_ready = {
    initor = { action = "power_ready", dependence = "power_meter" },
    message = { window = kWindow, msg = "tut_power_ready", target = { id = "power_meter" },
                transferring = 1, FixedSkipButton = true, close = { click = "power_meter" } },
  },
}
