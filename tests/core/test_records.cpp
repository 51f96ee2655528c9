/*
 * Pins the mapping from picture names to credit grades and the way the grade filters treat their
 * flags.
 */
#include "core/records.h"

#include <gtest/gtest.h>

// Each series spans five grades, so Blue_1 follows red_5 as 6; unknown names and numbers past 5
// give 0.
TEST(CreditGrade, PictureNamesMapToGradesIgnoringCase) {
    struct Case {
        const char* name;
        int grade;
    } cases[] = {{"red_1", 1},    {"RED_3", 3}, {"Blue_1", 6}, {"cap_5", 15},
                 {"crown_5", 20}, {"red_6", 0}, {"gold", 0},   {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CreditGradeFromName(QString::fromLatin1(c.name)), c.grade) << c.name;
}

TEST(RankFilter, NoFlagAcceptsEverythingOneFlagAcceptsOnlyItsGrade) {
    TRank none;
    for (int g = 0; g <= 20; ++g)
        EXPECT_TRUE(none.accepts(g));
    // With a flag set, grade 0 is refused too.
    TRank blue1;
    blue1.blue1 = true;
    for (int g = 0; g <= 20; ++g)
        EXPECT_EQ(blue1.accepts(g), g == 6) << g;
    TVipGrade vip0;
    vip0.vip0 = true;
    for (int l = 0; l <= 6; ++l)
        EXPECT_EQ(vip0.accepts(l), l == 0) << l;
}
