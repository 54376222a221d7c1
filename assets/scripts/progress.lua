-- The player's progress: the table gGlobalPlayerInfo and the functions through which the game
-- reads and changes it. The game keeps the table in the player's profile as Lua text, written
-- back by a writer that drops the keys of numbered entries and writes other keys bare, so every
-- list below runs from 1 without gaps and every key is a plain name. Level numbers count from 1.
--
-- gGlobalPlayerInfo holds:
--   version            the layout of the table (kProgressVersion)
--   money              earned with won levels, spent on upgrades
--   totalScore         the sum of the best scores of the levels won
--   lastLevel          the last level reached: 1 at first, the level after the furthest won
--   currentLevel       the level last chosen (gLevelNum while the game runs)
--   bestScores         the best score of each level, 0 where none was won
--   expert             1 for each level whose expert score was reached, else 0
--   upgrades           bought upgrades: { name = <upgrade>, level = <level>, index = <index> }
--   statistics         per level: { starts, lost, won, seconds } as LevelStatistic keeps them
--   gUpgradeIntroShow  1 once the upgrade introduction was shown

kProgressVersion = 1

-- Level numbers above this are refused: the lists by level are filled up to the level named.
kMostLevels = 999

-- Upgrade records above this are refused. A purchase is kept for an upgrade and a level: 20 on
-- every level is far more than a game offers, and the check of a profile still reads that many
-- well within its bounds.
kMostUpgrades = 20 * kMostLevels

-- The game holds its figures as 32-bit integers: a sum stops at this, and a stored number past
-- the range is none the game wrote.
kMostNumber = 2147483647

-- Upgrade names longer than this are refused; the game's own are under 20 bytes. At this bound
-- every record a profile may hold, its name written with the widest escapes, still fits in the
-- one value the preferences store writes a profile as.
kMostNameLength = 32

-- The kinds of LevelStatistic, in their order.
local kStatisticKeys = { "starts", "lost", "won", "seconds" }

-- A number truncated toward zero, within the range of a 32-bit integer (beyond it, or for a
-- value that is no number, the answer is negative or 0).
local function Whole(value)
  value = tonumber(value)
  if not value then
    return 0
  end
  return tonumber(string.format("%d", value))
end

-- A sum of figures, at most kMostNumber.
local function Add(a, b)
  local sum = a + b
  if sum > kMostNumber then
    return kMostNumber
  end
  return sum
end

local function NewStatistics()
  return { starts = 0, lost = 0, won = 0, seconds = 0 }
end

local function Zero()
  return 0
end

-- How many entries the list holds from 1 on, counting at most `most`. A field "n" is not
-- believed: the game never writes one, and table.getn would take it for the length.
local function Length(list, most)
  local n = 0
  while n < most and list[n + 1] ~= nil do
    n = n + 1
  end
  return n
end

-- The entry of `level` in a list by level, made (with those before it) when missing.
local function Reach(list, level, make)
  local n = Length(list, level)
  while n < level do
    n = n + 1
    list[n] = make()
  end
  return list[level]
end

-- The table, made afresh when the game has none.
local function Progress()
  if type(gGlobalPlayerInfo) ~= "table" then
    SetDefaultInfo()
  end
  return gGlobalPlayerInfo
end

function SetDefaultInfo()
  gGlobalPlayerInfo = {
    version = kProgressVersion,
    money = 0,
    totalScore = 0,
    lastLevel = 1,
    currentLevel = 1,
    bestScores = {},
    expert = {},
    upgrades = {},
    statistics = {},
    gUpgradeIntroShow = 0,
  }
end

-- The working globals from the table: gLevelNum is the level last chosen.
function SetGlobalVariable()
  gLevelNum = Progress().currentLevel
end

-- The working globals into the table, before the game writes it.
function SetUserVariable()
  local info = Progress()
  if tonumber(gLevelNum) then
    local level = Whole(gLevelNum)
    if level >= 1 and level <= info.lastLevel then
      info.currentLevel = level
    end
  end
end

-- The length of a list read back from a profile. One that holds or claims (by a field "n") more
-- entries than the game can write is no list of the game's: the text is damaged, and the error
-- has the game set it aside.
local function StoredLength(list, most, what)
  local claimed = rawget(list, "n")
  if type(claimed) == "number" and claimed > most then
    error(string.format("%s claims %.0f entries, more than %d", what, claimed, most))
  end
  local n = Length(list, most + 1)
  if n > most then
    error(string.format("%s holds more than %d entries", what, most))
  end
  return n
end

-- Run after a profile's table was read back: keeps what is sound of it and puts the defaults
-- where anything is missing or damaged, so that a profile of an older or broken layout plays on.
-- It walks only the entries the lists really hold; a list longer than the game makes is an error.
-- The table is built aside and takes the place of the defaults only when whole.
function CheckVersionProfiles()
  local stored = gGlobalPlayerInfo
  SetDefaultInfo()
  local info = gGlobalPlayerInfo
  if type(stored) ~= "table" then
    return
  end
  SetDefaultInfo()
  -- A figure read back: a negative one or one that is no number counts 0, as an older layout may
  -- hold them; a number the game cannot hold is damage.
  local function Count(value, what)
    if type(value) ~= "number" then
      return 0
    end
    if not (value >= -kMostNumber - 1 and value <= kMostNumber) then
      error(string.format("%s holds %g, past what the game holds", what, value))
    end
    if value >= 0 then
      return Whole(value)
    end
    return 0
  end
  local function List(value)
    if type(value) == "table" then
      return value
    end
    return {}
  end
  info.money = Count(stored.money, "money")
  info.gUpgradeIntroShow = Count(stored.gUpgradeIntroShow, "gUpgradeIntroShow")
  local scores = List(stored.bestScores)
  local experts = List(stored.expert)
  for level = 1, StoredLength(scores, kMostLevels, "bestScores") do
    info.bestScores[level] = Count(scores[level], "bestScores")
    info.totalScore = Add(info.totalScore, info.bestScores[level])
  end
  for level = 1, StoredLength(experts, kMostLevels, "expert") do
    if Count(experts[level], "expert") > 0 then
      info.expert[level] = 1
    else
      info.expert[level] = 0
    end
  end
  info.lastLevel = Count(stored.lastLevel, "lastLevel")
  if info.lastLevel < 1 then
    info.lastLevel = 1
  end
  info.currentLevel = Count(stored.currentLevel, "currentLevel")
  if info.currentLevel < 1 or info.currentLevel > info.lastLevel then
    info.currentLevel = info.lastLevel
  end
  local upgrades = List(stored.upgrades)
  local kept = 0
  for i = 1, StoredLength(upgrades, kMostUpgrades, "upgrades") do
    local bought = upgrades[i]
    if type(bought) == "table" and type(bought.name) == "string" and
        Count(bought.level, "upgrades") >= 1 and Count(bought.index, "upgrades") >= 1 then
      if string.len(bought.name) > kMostNameLength then
        error(string.format("upgrades holds a name of %d bytes, longer than %d",
                            string.len(bought.name), kMostNameLength))
      end
      kept = kept + 1
      info.upgrades[kept] = { name = bought.name, level = Count(bought.level, "upgrades"),
                              index = Count(bought.index, "upgrades") }
    end
  end
  local statistics = List(stored.statistics)
  for level = 1, StoredLength(statistics, kMostLevels, "statistics") do
    local record = NewStatistics()
    if type(statistics[level]) == "table" then
      for i = 1, table.getn(kStatisticKeys) do
        local key = kStatisticKeys[i]
        record[key] = Count(statistics[level][key], "statistics")
      end
    end
    info.statistics[level] = record
  end
  gGlobalPlayerInfo = info
end

-- A won level (its score reached the goal); expert is 1 when the expert score was reached. The
-- score is earned as money each time; the total score counts each level's best score once.
function LevelCompleted(level, score, expert)
  local info = Progress()
  level = Whole(level)
  score = Whole(score)
  if level < 1 or level > kMostLevels then
    return
  end
  if score < 0 then
    score = 0
  end
  local best = Reach(info.bestScores, level, Zero)
  if score > best then
    info.totalScore = Add(info.totalScore, score - best)
    info.bestScores[level] = score
  end
  Reach(info.expert, level, Zero)
  if Whole(expert) == 1 then
    info.expert[level] = 1
  end
  info.money = Add(info.money, score)
  if level + 1 > info.lastLevel then
    info.lastLevel = level + 1
  end
end

-- Books a bought upgrade: the price leaves the money and the upgrade's index is kept for the
-- upgrade and the level (replacing one bought for both before). 1 when booked; 0, with nothing
-- changed, for a price the money does not cover, an index below 1, a name longer than
-- kMostNameLength, or a new record when the profile holds kMostUpgrades.
function UpgradeBuyed(name, price, level, index)
  local info = Progress()
  name = tostring(name)
  price = Whole(price)
  level = Whole(level)
  index = Whole(index)
  if price < 0 or price > info.money or index < 1 or level < 1 or level > kMostLevels or
      string.len(name) > kMostNameLength then
    DebugOut("UpgradeBuyed: " .. name .. " not booked")
    return 0
  end
  local count = Length(info.upgrades, kMostUpgrades)
  for i = 1, count do
    local bought = info.upgrades[i]
    if bought.name == name and bought.level == level then
      info.money = info.money - price
      bought.index = index
      return 1
    end
  end
  if count >= kMostUpgrades then
    DebugOut("UpgradeBuyed: " .. name .. " not booked, the profile holds the most upgrades")
    return 0
  end
  info.money = info.money - price
  info.upgrades[count + 1] = { name = name, level = level, index = index }
  return 1
end

-- The index of the upgrade bought for `name` at the latest level up to `level`: what is bought
-- stays for the levels after; 0 when none was bought.
function GetUpgradeIndex(name, level)
  local info = Progress()
  name = tostring(name)
  level = Whole(level)
  local found = 0
  local foundLevel = 0
  for i = 1, Length(info.upgrades, kMostUpgrades) do
    local bought = info.upgrades[i]
    if bought.name == name and bought.level <= level and bought.level >= foundLevel then
      found = bought.index
      foundLevel = bought.level
    end
  end
  return found
end

function GetMoney()
  return Progress().money
end

function GetTotalScore()
  return Progress().totalScore
end

-- The last level reached. The demo's levels form one line, so every stage answers the same.
function GetCountLevel(stage)
  return Progress().lastLevel
end

-- The per-level counters: kind 1 counts starts, 2 lost levels, 3 won levels, 4 adds up the
-- seconds played. With flag 1 the value is added (a negative value adds nothing); either way the
-- answer is the counter. 0 for an unknown kind or a level out of range.
function LevelStatistic(level, kind, flag, value)
  local key = kStatisticKeys[Whole(kind)]
  level = Whole(level)
  if not key or level < 1 or level > kMostLevels then
    return 0
  end
  local record = Reach(Progress().statistics, level, NewStatistics)
  if Whole(flag) == 1 and Whole(value) > 0 then
    record[key] = Add(record[key], Whole(value))
  end
  return record[key]
end
