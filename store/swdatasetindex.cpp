// TSWDataSet value indexes (built on first use, kept up to date) and Locate / Find.

#include "store/swdataset_p.h"

using DataSetStore::RealKey;

// ---- indexes ---------------------------------------------------------------------------------

TSWDataSet::Index* TSWDataSet::IndexFor(int col) const {
    // The vector grows to one slot per column on demand; a slot stays null until its column is
    // first asked for. col must be a valid column number, as nothing here checks it.
    if (FIndexes.size() < FColumns.size())
        FIndexes.resize(FColumns.size());
    auto& slot = FIndexes[static_cast<size_t>(col)];
    if (!slot) {
        slot = std::make_unique<Index>();
        const Column& c = *FColumns[static_cast<size_t>(col)];
        if (c.type == TSWFieldType::Text)
            slot->texts.reserve(FPhysCount);
        else
            slot->numbers.reserve(FPhysCount);
        // The slot is filled before this loop because IndexAdd fetches the index from FIndexes
        // again.
        for (uint32_t r = 0; r < FPhysCount; ++r)
            if (!FDeleted[r])
                IndexAdd(col, r);
    }
    return slot.get();
}

// The column's index must already exist. Null cells are left out, so a lookup in the index cannot
// find them.
void TSWDataSet::IndexAdd(int col, uint32_t phys) const {
    Index* idx = FIndexes[static_cast<size_t>(col)].get();
    const Column& c = *FColumns[static_cast<size_t>(col)];
    if (c.Null(phys))
        return;
    switch (c.type) {
    case TSWFieldType::Integer:
        idx->numbers[c.Int(phys)].Add(phys);
        break;
    case TSWFieldType::Real:
        // Reals share the int64 map with integers by way of RealKey; IndexRemove has to derive the
        // key the same way.
        idx->numbers[RealKey(c.reals[phys])].Add(phys);
        break;
    case TSWFieldType::Text:
        idx->texts[c.Text(phys)].Add(phys);
        break;
    case TSWFieldType::Blob:
        // Blobs use their hex text as key: the bytes 0A FF become "0aff".
        idx->texts[QString::fromLatin1(c.blobs[phys].toHex())].Add(phys);
        break;
    }
}

// Must run while the cell still holds its old value, since the key to drop is read from the
// column.
void TSWDataSet::IndexRemove(int col, uint32_t phys) const {
    Index* idx = FIndexes[static_cast<size_t>(col)].get();
    const Column& c = *FColumns[static_cast<size_t>(col)];
    if (c.Null(phys))
        return;
    auto dropNumber = [&](int64_t key) {
        auto it = idx->numbers.find(key);
        if (it == idx->numbers.end())
            return;
        it->second.Remove(phys);
        if (it->second.Empty())
            idx->numbers.erase(it);
    };
    auto dropText = [&](const QString& key) {
        auto it = idx->texts.find(key);
        if (it == idx->texts.end())
            return;
        it->second.Remove(phys);
        if (it->second.Empty())
            idx->texts.erase(it);
    };
    switch (c.type) {
    case TSWFieldType::Integer:
        dropNumber(c.Int(phys));
        break;
    case TSWFieldType::Real:
        dropNumber(RealKey(c.reals[phys]));
        break;
    case TSWFieldType::Text:
        dropText(c.Text(phys));
        break;
    case TSWFieldType::Blob:
        dropText(QString::fromLatin1(c.blobs[phys].toHex()));
        break;
    }
}

void TSWDataSet::IndexDropRow(uint32_t phys) {
    // Columns without an index are skipped; IndexFor reads their cells when it builds one.
    for (size_t col = 0; col < FIndexes.size(); ++col)
        if (FIndexes[col])
            IndexRemove(static_cast<int>(col), phys);
}

void TSWDataSet::IndexAddRow(uint32_t phys) {
    for (size_t col = 0; col < FIndexes.size(); ++col)
        if (FIndexes[col])
            IndexAdd(static_cast<int>(col), phys);
}

// ---- locate ----------------------------------------------------------------------------------

int TSWDataSet::Find(const QString& field, const QVariant& value) const {
    const int col = FieldIndex(field);
    if (!Active() || col < 0)
        return -1;
    // Although Find is const, this call goes to the non-const dataset and may change it.
    const_cast<TSWDataSet*>(this)->FetchRemaining();
    int found = -1;
    EachMatch(col, value, [&](uint32_t phys) {
        // A matching row that has no place in the view gives a negative position and does not
        // count as found.
        found = ViewPos(phys);
        return found >= 0;
    });
    return found;
}

bool TSWDataSet::Locate(const QString& field, const QVariant& value) {
    if (!Active())
        return false;
    // Posting comes first so that Find works on the settled values and positions. It happens even
    // when nothing is found afterwards.
    PostPending();
    const int pos = Find(field, value);
    if (pos < 0)
        return false;
    SetCurrent(pos, false);
    return true;
}
