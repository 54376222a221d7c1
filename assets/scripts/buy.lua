-- The buy dialog of an upgrade in the upgrade phase. The logical manager sets, before it opens
-- this: price.cost, upgrade_name and upgrade_description (string-table labels) and buy_image (the
-- upgrade's picture). "Buy" (buy_ok) answers CPP_EndBuyDialog(true), "Cancel" (buy_cancel) and
-- Esc false. For a price above the player's money "Buy" is greyed and a line says what is
-- missing: the game would take the upgrade without the money, and the shop's item with it.
ReadFile("scripts/common.lua")

local kDark = Color(74, 10, 38)
local cost = price and price.cost or 0
local money = GetMoney()
local affordable = cost <= money

local function Answer(ok)
  return function()
    CPP_EndBuyDialog(ok)
  end
end

local panel = { name = "panel", x = kCenter, y = kCenter, image = "menu/panel.png",
  Text{ name = "title", x = 20, y = 12, w = 480, h = 44, label = upgrade_name or "empty_text",
        flags = kHAlignCenter + kVAlignCenter, font = { "fonts/default.mvec", 30, kDark } },
  Text{ name = "description", x = 140, y = 56, w = 360, h = 76,
        label = upgrade_description or "empty_text", flags = kVAlignCenter,
        font = { "fonts/default.mvec", 20, kDark } },
  Text{ name = "price", x = 140, y = 132, w = 360, h = 28,
        label = "#" .. GetString("buy_price", cost), flags = kVAlignCenter,
        font = { "fonts/default.mvec", 22, kDark } },
}
if not affordable then
  table.insert(panel, Text{ name = "short", x = 140, y = 158, w = 360, h = 24,
                            label = "#" .. GetString("buy_short", money, cost - money),
                            flags = kVAlignCenter,
                            font = { "fonts/default.mvec", 18, Color(183, 28, 28) } })
  table.insert(panel, Bitmap{ name = "buy_dis", x = 12, y = 186,
    image = "menu/button_disabled.png",
    Text{ name = "label", x = 0, y = 0, w = 240, h = 64, label = "buy",
          flags = kHAlignCenter + kVAlignCenter,
          font = { "fonts/default.mvec", 28, Color(232, 221, 226) } } })
end
-- Enter buys what the money covers; otherwise it closes the dialog as Esc does.
table.insert(panel, DemoButton("buy_ok", 12, 186, "buy", { close = true, default = affordable,
                                                            command = Answer(true) }))
table.insert(panel, DemoButton("buy_cancel", 268, 186, "cancel", { close = true, cancel = true,
                                                                  default = not affordable,
                                                                  command = Answer(false) }))
if buy_image then
  table.insert(panel, Bitmap{ name = "buy_image", x = 28, y = 62, image = buy_image })
end

MakeDialog{ name = "buy",
  Window{ name = "shade", x = 0, y = 0, w = 800, h = 600, Bitmap(panel) },
  FitToChildren() }
EnableWindow("buy_ok", affordable)
