#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TSWDataSet;

// A filter expression compiled against the columns of one dataset: a list of terms that all
// must hold for a row.
class TSWFilter {
public:
    // Null with error set when the expression is malformed or names an unknown field.
    static std::unique_ptr<TSWFilter> Compile(const QString& expression, const TSWDataSet& ds,
                                              QString* error);
    ~TSWFilter();

    bool Matches(const TSWDataSet& ds, uint32_t phys) const;
    // Narrows rows (physical, in order) to those that match, keeping their order.
    void Select(const TSWDataSet& ds, std::vector<uint32_t>& rows) const;
    bool Empty() const { return FTerms.empty(); }

private:
    struct Term;
    TSWFilter();
    static bool Holds(const Term& t, const TSWDataSet& ds, uint32_t phys);
    std::vector<Term> FTerms;
};
