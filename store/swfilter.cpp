#include "store/swfilter.h"

#include "store/swdataset.h"

struct TSWFilter::Term {};

TSWFilter::TSWFilter() = default;
TSWFilter::~TSWFilter() = default;

std::unique_ptr<TSWFilter> TSWFilter::Compile(const QString&, const TSWDataSet&, QString* error) {
    if (error)
        *error = QStringLiteral("not built yet");
    return nullptr;
}

bool TSWFilter::Matches(const TSWDataSet&, uint32_t) const {
    return true;
}
