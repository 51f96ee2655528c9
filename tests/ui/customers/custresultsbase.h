/*
 * Gives the customer results tests a base object that builds a new simulator fixture and customer
 * index window, and free helpers that click the grid and answer the class chooser. Init starts the
 * fixture first, because the index works on the fixture's database and web settings, and Cleanup
 * takes both down in the reverse order. Crawl hands a shop to the index and waits until the
 * results page has no crawler left; rows and request counts can then be compared with the
 * simulator's own data.
 */
#pragma once

// The customer results tests' base: a fixture with the simulator, the customer area shown on
// it, and the clicks and answers the tests share.
#include "customers/customermanage.h"
#include "customers/netcustomerproxy.h"
#include "customers/netcusttrade.h"
#include "custuifixture.h"
#include "store/swdataset.h"
#include "tools/hostile/hostile.h"
#include "ui/customers/custclass.h"
#include "ui/customers/custindex.h"
#include "ui/customers/custmanage.h"
#include "ui/customers/customer.h"
#include "ui/customers/custsearch.h"
#include "ui/customers/custsupersearch.h"
#include "ui/dbgrideh.h"
#include "ui/linklabel.h"
#include "ui/placeholder.h"
#include "ui/skinpalette.h"
#include "ui/smimgbtn.h"
#include "web/wwstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

inline void ClickTick(TDBGridEh* grid, int row) {
    const QRect r = grid->visualRect(grid->model()->index(row, 0));
    // Aims 8 pixels below the row's top, not at its centre: the current row is taller by the
    // detail band, so its centre could lie under the detail grid.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 8));
}

inline void ClickTitle(TDBGridEh* grid) {
    QHeaderView* h = grid->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(0) + 10, 5));
}

// Rows with the same nickname merge in the set, so its size is not the row count.
inline QSet<QString> Nicks(TSWDataSet* ds) {
    QSet<QString> out;
    for (int row = 0; row < ds->RecordCount(); ++row)
        out.insert(ds->TextAt(row, ds->FieldIndex(QStringLiteral("taobaoID"))));
    return out;
}

// Answers the class chooser: creates `newName` first when given, then picks `pick` (or the
// class just created) and confirms; cancels when `cancel`.
inline void AnswerChooser(TInputQueryAnswerer& input, const QString& newName,
                          const QString& pick = {}, bool cancel = false) {
    if (!newName.isEmpty())
        input.answers.append(newName);
    // Call this before the click that opens the chooser. The values are captured by copy because
    // the handler may run after this function has returned.
    OnModal([newName, pick, cancel](QWidget* modal) {
        auto* dlg = qobject_cast<TFmCustClass*>(modal);
        QVERIFY(dlg != nullptr);
        if (!newName.isEmpty())
            dlg->btnNew->click();
        if (!pick.isEmpty())
            dlg->cbbClass->setCurrentText(pick);
        (cancel ? dlg->btnCancel : dlg->btnOK)->click();
    });
}

class TCustResultsBase : public QObject {
protected:
    // Declared before the index, so that even without Cleanup the index is destroyed first; it
    // holds a pointer to the fixture's database.
    std::unique_ptr<TCustUiFixture> f;
    std::unique_ptr<TFamCustomerIndex> index;

    // Null until the index has made its results page, so a test that connects to it before a crawl
    // calls ShowResultsPage() first.
    TFamCustomer* Results() const { return index->Customer(); }

    // Counts over the whole life of the simulator, not per crawl: two crawls that read one page
    // each give 2.
    int RateRequests() const {
        int n = 0;
        for (const Sim::TRequestRecord& r : f->sim->requests())
            n += r.target.rfind("/member_rate.htm", 0) == 0;
        return n;
    }

    // Crawls a shop through the index to its end.
    bool Crawl(const Sim::TShop& s) {
        index->FindCustomers(TCustUiFixture::ShopOf(s));
        // False when there is no results page or the crawl outlasts WaitFor's default of 20
        // seconds.
        return Results() && WaitFor([this] { return !Results()->HasCrawler(); });
    }

    void Init() {
        f = std::make_unique<TCustUiFixture>();
        // A failure returns from here with the index still null; Qt Test then skips the test
        // function.
        QVERIFY(f->Start());
        index = std::make_unique<TFamCustomerIndex>(nullptr, &f->db.db, f->web);
        index->resize(900, 560);
        index->show();
    }
    void Cleanup() {
        index.reset();
        f.reset();
    }
};
