#include "customers/tradeselect.h"

#include "core/records.h"

QString TradeSelect::Sql(int32_t classId) {
    QString sql = QStringLiteral("select * from customer_trade");
    if (classId == ClassIds::NothingChosen)
        sql += QStringLiteral(" where 1<0");
    else if (classId != ClassIds::All)
        sql += QStringLiteral(" where userId in (select userId from customer_base where classId=") +
               QString::number(classId) + QStringLiteral(")");
    sql += QStringLiteral(" order by userId");
    return sql;
}
