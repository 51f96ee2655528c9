/*
 * Turns the named flags of TRank and TVipGrade into numbered ones and maps credit grades to
 * picture names and back. Tables of member pointers give each flag its index, and flag(), any()
 * and accepts() work through them. The order of a table must therefore match the grades or levels
 * it stands for.
 */
#include "core/records.h"

#include <vector>

namespace {
constexpr bool TRank::*kRankFlags[TRank::Count] = {
    &TRank::red1,   &TRank::red2,   &TRank::red3,   &TRank::red4,   &TRank::red5,
    &TRank::blue1,  &TRank::blue2,  &TRank::blue3,  &TRank::blue4,  &TRank::blue5,
    &TRank::cap1,   &TRank::cap2,   &TRank::cap3,   &TRank::cap4,   &TRank::cap5,
    &TRank::crown1, &TRank::crown2, &TRank::crown3, &TRank::crown4, &TRank::crown5};

constexpr bool TVipGrade::*kVipFlags[TVipGrade::Count] = {
    &TVipGrade::vip0, &TVipGrade::vip1, &TVipGrade::vip2, &TVipGrade::vip3,
    &TVipGrade::vip4, &TVipGrade::vip5, &TVipGrade::vip6};

const char* const kFamilies[] = {"red", "blue", "cap", "crown"};

template <typename T, int N> bool anyFlag(const T& rec, bool T::*const (&flags)[N]) {
    for (auto f : flags)
        if (rec.*f)
            return true;
    return false;
}
} // namespace

// A write with k = 25 sets crown5. The const overload gives false for such a k instead, but a
// non-const record picks this one even when only reading.
bool& TRank::flag(int k) {
    return this->*kRankFlags[qBound(0, k, Count - 1)];
}
bool TRank::flag(int k) const {
    return k >= 0 && k < Count && this->*kRankFlags[k];
}
bool TRank::any() const {
    return anyFlag(*this, kRankFlags);
}
bool TRank::accepts(int grade) const {
    if (!any())
        return true;
    // Grades start at 1 and flags at 0, so grade 7 tests flag 6, blue2.
    return grade >= 1 && grade <= Count && flag(grade - 1);
}

bool& TVipGrade::flag(int k) {
    return this->*kVipFlags[qBound(0, k, Count - 1)];
}
bool TVipGrade::flag(int k) const {
    return k >= 0 && k < Count && this->*kVipFlags[k];
}
bool TVipGrade::any() const {
    return anyFlag(*this, kVipFlags);
}
bool TVipGrade::accepts(int level) const {
    if (!any())
        return true;
    return level >= 0 && level < Count && flag(level);
}

int CreditGradeFromName(const QString& name) {
    // Made once: every rating of a page asks.
    static const std::vector<QString> names = [] {
        std::vector<QString> v;
        for (int grade = 1; grade <= 20; ++grade)
            v.push_back(CreditPictureName(grade));
        return v;
    }();
    for (int grade = 1; grade <= 20; ++grade)
        if (name.compare(names[static_cast<size_t>(grade) - 1], Qt::CaseInsensitive) == 0)
            return grade;
    return 0;
}

QString CreditPictureName(int grade) {
    if (grade < 1 || grade > 20)
        return {};
    // Five grades to a family: 7 gives 6 / 5 = 1, blue, and 6 % 5 + 1 = 2, so blue_2.
    return QLatin1String(kFamilies[(grade - 1) / 5]) + QLatin1Char('_') +
           QString::number((grade - 1) % 5 + 1);
}
