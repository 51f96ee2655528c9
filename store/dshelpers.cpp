/*
 * Free functions that open, read and copy datasets and turn dates and strings into SQL literals.
 * The dataset helpers accept a null pointer and answer with -1, 0, false or an empty value, and
 * those that read, write or copy records treat a closed dataset likewise. A caller therefore
 * cannot tell a refusal from a stored zero or empty text by the result alone.
 */
#include "store/dshelpers.h"

#include "store/swdataset.h"

namespace TSWSystem {

// The caller owns the result and must expect null, which comes back without a connection and also
// when cachedUpdates is false.
std::unique_ptr<TSWDataSet> CreateDS(TSWConnection* cnnUni, bool cachedUpdates,
                                     const QString& keyFields) {
    if (!cnnUni || !cachedUpdates)
        return nullptr;
    auto ds = std::make_unique<TSWDataSet>(cnnUni);
    ds->SetKeyFields(keyFields);
    ds->SetFetchBlock(TSWDataSet::DefaultFetchBlock);
    return ds;
}

int BuildDS(TSWDataSet* data, const QString& strSql) {
    return BuildDS(data, strSql, {});
}

int BuildDS(TSWDataSet* data, const QString& strSql, const QVariantList& values) {
    if (!data)
        return -1;
    // The old result is closed before the new statement is tried, so a failed open does not bring
    // it back. A return of 0 means an empty result, -1 a failure.
    data->Close();
    if (!data->Open(strSql, values))
        return -1;
    return data->RecordCount();
}

QVariant GetFieldValue(const TSWDataSet* data, const QString& fieldName) {
    if (!data || !data->Active())
        return {};
    return data->Value(fieldName);
}

int64_t GetFieldInt64(const TSWDataSet* data, const QString& fieldName) {
    return data && data->Active() ? data->AsInt64(fieldName) : 0;
}

double GetFieldDouble(const TSWDataSet* data, const QString& fieldName) {
    return data && data->Active() ? data->AsDouble(fieldName) : 0.0;
}

QString GetFieldText(const TSWDataSet* data, const QString& fieldName) {
    return data && data->Active() ? data->AsText(fieldName) : QString();
}

bool SetFieldValue(TSWDataSet* data, const QString& fieldName, const QVariant& value) {
    if (!data || !data->Active())
        return false;
    return data->SetValue(fieldName, value);
}

bool CloneRecord(TSWDataSet* srcDataSet, TSWDataSet* dstDataSet) {
    // A negative RecNo means there is no current record to copy.
    if (!srcDataSet || !dstDataSet || !srcDataSet->Active() || !dstDataSet->Active() ||
        srcDataSet->RecNo() < 0)
        return false;
    return dstDataSet->AppendCopyOf(*srcDataSet, srcDataSet->RecNo());
}

int CloneRecordSet(TSWDataSet* srcData, TSWDataSet* dstData) {
    if (!srcData || !dstData || !srcData->Active() || !dstData->Active())
        return 0;
    // Controls stay disabled over the whole copy, so a view of the target gets one reset and not a
    // signal per step. Every path from here must reach EnableControls.
    dstData->DisableControls();
    srcData->First();
    dstData->AppendRowsOf(*srcData);
    srcData->Last();
    srcData->Next(); // left at its end
    dstData->First();
    dstData->EnableControls();
    // The total of the target, including rows it held before the copy.
    return dstData->RecordCount();
}

// The length of a run of letters picks the form: for day 5, d gives 5 and dd gives 05. Minutes are
// n, as m is the month wherever it stands. Letter case is ignored, and a pattern letter cannot be
// used as plain text.
QString FormatSqlDateTime(TDbType dbType, const QString& sFormat, const QDateTime& dt) {
    // Delphi-style letters: yyyy yy mm dd hh nn ss zzz; everything else copied.
    QString f;
    const QDate d = dt.date();
    const QTime t = dt.time();
    for (qsizetype i = 0; i < sFormat.size();) {
        auto run = [&](QChar c) {
            qsizetype n = 0;
            while (i + n < sFormat.size() && sFormat.at(i + n).toLower() == c)
                ++n;
            return n;
        };
        const QChar c = sFormat.at(i).toLower();
        auto pad = [](int v, int w) {
            return QStringLiteral("%1").arg(v, w, 10, QLatin1Char('0'));
        };
        qsizetype n = 0;
        if (c == QLatin1Char('y')) {
            n = run(c);
            // For 2031, one or two letters give 31, three or more give 2031.
            f += n <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
        } else if (c == QLatin1Char('m')) {
            n = run(c);
            f += n == 1 ? QString::number(d.month()) : pad(d.month(), 2);
        } else if (c == QLatin1Char('d')) {
            n = run(c);
            f += n == 1 ? QString::number(d.day()) : pad(d.day(), 2);
        } else if (c == QLatin1Char('h')) {
            n = run(c);
            f += n == 1 ? QString::number(t.hour()) : pad(t.hour(), 2);
        } else if (c == QLatin1Char('n')) {
            n = run(c);
            f += n == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
        } else if (c == QLatin1Char('s')) {
            n = run(c);
            f += n == 1 ? QString::number(t.second()) : pad(t.second(), 2);
        } else if (c == QLatin1Char('z')) {
            n = run(c);
            // For 7 milliseconds, z gives 7, while zz and zzz both give 007.
            f += n == 1 ? QString::number(t.msec()) : pad(t.msec(), 3);
        } else {
            f += sFormat.at(i);
            n = 1;
        }
        // A run counts its own first letter, so n is at least 1 and the loop moves on.
        i += n;
    }
    switch (dbType) {
    case dtACS:
        return QLatin1Char('#') + f + QLatin1Char('#');
    case dtSQL:
    case dtORA:
    case dtSqlite:
        return QLatin1Char('\'') + f + QLatin1Char('\'');
    // These types get no literal but an empty string, which a caller must not paste into a
    // statement as a value.
    case dtSYB:
    case dtXLS:
        break;
    }
    return QString();
}

QString QuotedStr(const QString& text) {
    QString q = text;
    // Inner quotes are doubled before the outer ones are added, so it's becomes 'it''s'. Other
    // characters stay as they are, and empty text gives ''.
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace TSWSystem
