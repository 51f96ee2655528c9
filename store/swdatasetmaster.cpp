// TSWDataSet master-detail: following a master's current row.

#include "store/swdataset_p.h"

// ---- master-detail ---------------------------------------------------------------------------

QVariant TSWDataSet::MasterKeyVariant() const {
    // This test also protects the column access below: ComputeMasterKey leaves the key null
    // whenever the detail column is unknown, that is -1.
    if (FMasterKey.null)
        return {};
    switch (FColumns[static_cast<size_t>(FDetailCol)]->type) {
    case TSWFieldType::Integer:
        return QVariant(static_cast<qlonglong>(FMasterKey.i));
    case TSWFieldType::Real:
        return QVariant(FMasterKey.d);
    case TSWFieldType::Text:
        return QVariant(FMasterKey.t);
    case TSWFieldType::Blob:
        return QVariant(FMasterKey.b);
    }
    return {};
}

bool TSWDataSet::SetMaster(TSWDataSet* master, const QString& masterField,
                           const QString& detailField) {
    // Climbs from the proposed master through its own masters. If A already follows B,
    // B.SetMaster(A) goes from A to B, meets itself and is refused. The check precedes Unlink, so
    // a refusal leaves the present link intact.
    for (TSWDataSet* m = master; m; m = m->FMaster)
        if (m == this)
            return false; // no cycles
    Unlink();
    if (!master) {
        // With the link gone, the rebuild no longer restricts rows by key, so those the old master
        // had hidden can return.
        if (Active())
            ResetView();
        return true;
    }
    FMaster = master;
    FMasterName = masterField;
    FDetailName = detailField;
    FMasterCol = master->FieldIndex(masterField);
    FDetailCol = FieldIndex(detailField);
    master->FDetails.push_back(this);
    MasterMoved();
    return true;
}

void TSWDataSet::Unlink() {
    if (!FMaster)
        return;
    auto& d = FMaster->FDetails;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
    FMaster = nullptr;
    FMasterCol = FDetailCol = -1;
    FMasterKey = Cell();
}

void TSWDataSet::NotifyDetails() {
    // Iterates over a copy, so a detail that links or unlinks while reacting cannot invalidate the
    // loop.
    const auto details = FDetails;
    for (TSWDataSet* d : details)
        d->MasterMoved();
}

// Columns may have come with a (re)open of either side.
void TSWDataSet::ComputeMasterKey() {
    FMasterCol = FMaster->FieldIndex(FMasterName);
    FDetailCol = FieldIndex(FDetailName);
    Cell key;
    const QVariant masterValue = FMasterCol >= 0 ? FMaster->Value(FMasterCol) : QVariant();
    // A master value that does not fit the detail column's type, such as the text "abc" for an
    // Integer column, becomes a null key, and the detail then shows no rows.
    if (FDetailCol < 0 || !Convert(FDetailCol, masterValue, key))
        key = Cell();
    FMasterKey = key;
}

void TSWDataSet::MasterMoved() {
    if (!FMaster)
        return;
    // The key is refreshed even while this dataset is closed; when it is open, the key must be
    // current before ResetView selects rows by it.
    ComputeMasterKey();
    if (!Active())
        return;
    FetchRemaining();
    ResetView();
}
