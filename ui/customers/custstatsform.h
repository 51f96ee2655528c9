#pragma once

#include "customers/custstats.h"
#include "ui/basewin.h"

#include <QList>

class QChartView;
class QPushButton;
class QTabWidget;

// The statistics of the customers shown in the management page: buyers by credit family
// and by VIP level (bars), purchases per month (a line) and the ten items bought most
// (bars with their counts). Each chart can be saved as a PNG file.
class TFmCustStats : public TWnd {
    Q_OBJECT
public:
    TFmCustStats(const TCustStats& stats, const QString& className, QWidget* parent = nullptr);

    // The four charts, one a page in the order shown; and their save buttons.
    const QList<QChartView*>& Charts() const { return FCharts; }
    const QList<QPushButton*>& SaveButtons() const { return FSave; }
    // Asks for a file (the save-file seam) and writes the chart there; false when cancelled
    // or the file could not be written (said in a message box).
    bool SaveChart(int index);

private:
    QTabWidget* FTabs = nullptr;
    QList<QChartView*> FCharts;
    QList<QPushButton*> FSave;
    QStringList FFileNames;
};
