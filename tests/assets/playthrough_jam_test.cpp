// Level 2's two girls who want the same stations in opposite orders, each seated on the other's
// next station while the benches are full: the player always has a move.
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace assets_test {
namespace {

// Dora made up and Hanna styled: Dora wants her hair done on the seat Hanna sits on, Hanna her
// make-up on Dora's, and Erin and Flora wait on the two benches ("jam"). Dora let go on Hanna's
// seat goes back to her own, and a tip says why and what to do instead ("refused"); she takes the
// second hair seat, and Hanna the make-up seat Dora left ("way_out"). (The hall had one hair seat:
// neither girl could go anywhere, nothing said what to do, and both lost heart; and a girl let go
// on a taken seat stayed drawn there, over the girl sitting on it.)
TEST_F(TDemoPlaythroughTest, LevelTwosGirlsOnEachOthersNextSeatHaveAWayOn) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(150));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark);
            if (mark == "jam") {
                EXPECT_EQ(Object("dora")->GetHolder(), Object("makeup_seat"));
                EXPECT_EQ(Wish("dora"), "hairstyle");
                EXPECT_EQ(Object("hanna")->GetHolder(), Object("hair_seat"));
                EXPECT_EQ(Wish("hanna"), "makeup");
                EXPECT_FALSE(SeatFree("prep_queue_1"));
                EXPECT_FALSE(SeatFree("prep_queue_2"));
                EXPECT_TRUE(SeatFree("hair_seat_2"));
            } else if (mark == "refused") {
                EXPECT_EQ(Object("dora")->GetHolder(), Object("makeup_seat"));
                // Seen there too, not left standing over Hanna.
                EXPECT_EQ(Object("dora")->GetPosition().x, Object("makeup_seat")->GetPosition().x);
                EXPECT_EQ(Object("dora")->GetPosition().y,
                          Object("makeup_seat")->GetPosition().y + 2.0f);
                EXPECT_EQ(Current(), "refused_seat_taken");
                EXPECT_EQ(TipShown(), "That seat is taken. Take her to a free seat of "
                                      "the same kind, or move the girl there on first.");
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/level2_seat_taken.png");
            } else if (mark == "way_out") {
                EXPECT_EQ(Object("dora")->GetHolder(), Object("hair_seat_2"));
                EXPECT_EQ(Object("hanna")->GetHolder(), Object("makeup_seat"));
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_jam.txt", [] {
            ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
            ASSERT_NO_FATAL_FAILURE(Buy("makeup_seat"));
            ASSERT_NO_FATAL_FAILURE(StartShow());
            ASSERT_NO_FATAL_FAILURE(ServeOn("dora", "makeup_seat", "makeup"));
            ASSERT_NO_FATAL_FAILURE(ServeOn("hanna", "hair_seat", "hairstyle"));
            ASSERT_TRUE(WaitFor(
                [] {
                    return Wish("dora") == "hairstyle" && Wish("hanna") == "makeup" &&
                           !SeatFree("prep_queue_1") && !SeatFree("prep_queue_2") &&
                           Current().empty();
                },
                20000));
            Mark("jam");
            Drag("dora", "hair_seat", -10);
            ASSERT_TRUE(DrawFor(600));
            Mark("refused");
            Drag("dora", "hair_seat_2", -10);
            Drag("hanna", "makeup_seat", -10);
            Mark("way_out");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"jam", "refused", "way_out"}));
    });
}

} // namespace
} // namespace assets_test
