#pragma once

#include "core/records.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QStringListModel;
class TLinkLabel;
class TSMImgBtn;

// The peer search entry: a keyword and a category, or the advanced search dialog.
class TFamShopSearch : public QWidget {
    Q_OBJECT
public:
    explicit TFamShopSearch(QWidget* parent = nullptr);
    ~TFamShopSearch() override;

    const TShopSearch& Criteria() const { return FShopSearch; }

    QWidget* pnlContainer = nullptr;
    QComboBox* cbbClass = nullptr;
    QLabel* imgInput = nullptr;
    QLineEdit* edtKey = nullptr;
    TSMImgBtn* imgSearch = nullptr;
    TLinkLabel* lblCancel = nullptr;
    TLinkLabel* imgCancel = nullptr;
    TLinkLabel* lblSuper = nullptr;

public Q_SLOTS:
    // Back from the results with the last criteria: the back link shows.
    void EditSearch();
    void Search();
    void SuperSearch();
    void Back();

Q_SIGNALS:
    // Show the results; with criteria, start a search there (kind 0 keyword, 1 advanced).
    void ShowResults(bool withCriteria, const TShopSearch& criteria, int kind);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RememberKeyword(const QString& keyword);

    TShopSearch FShopSearch;
    QStringListModel* FKeywords = nullptr;
};
