-- The credits: the credits file scrolling up on a panel under the screen's title, and "Back"
-- (Enter or Esc). The text comes round again once it has left the window at the top, entering
-- at the bottom edge, so the window's height over the speed is the pause between two rounds: a
-- low window and a brisk speed keep it short.
ReadFile("scripts/common.lua")

MakeDialog{ name = "credits",
  Bitmap{ name = "background", x = 0, y = 0, image = "menu/screen_background.png",
    Text{ name = "title", x = 0, y = 20, w = 800, h = 52, label = "credits_title",
          flags = kHAlignCenter + kVAlignCenter,
          font = { "fonts/default.mvec", 40, Color(255, 243, 230) } },
    Bitmap{ name = "panel", x = 80, y = 150, image = "menu/credits_panel.png",
      CreditsWindow{ name = "credits_text", x = 20, y = 20, w = 600, h = 240,
                     file = "credits.txt", font = "fonts/default.mvec", fontsize = 22,
                     fontcolor = Color(255, 243, 230), headercolor = Color(255, 213, 79),
                     speed = 40, intropause = 1500 },
    },
    DemoButton("back", kCenter, 508, "back", { close = true, default = true, cancel = true }),
  },
}
