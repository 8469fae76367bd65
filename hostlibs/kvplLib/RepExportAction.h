#pragma once
// Report actions, usable on tool buttons: TRepExportAction is the base of the print action
// (TRepPrintAction) and the Excel export (TRepExportExcel). Callers set Target (a grid, or a
// control holding one) and Title; Execute runs the report on what the grid shows: its
// visible columns bound to fields, in grid order, with their titles and widths, and every row
// of its data set in the current order, key columns as their display texts.

#include "ActnList.h"
#include "DBGridEh.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

// One column of a report, read from a grid column.
struct TReportColumn {
    enum Kind { Text, Integer, Number, Date, Boolean };
    TColumnEh* Column = nullptr;
    QString Title;
    int Width = 64;       // pixels on screen
    TAlignment Alignment = taLeftJustify;
    Kind ValueKind = Text; // key and pick-list columns are Text
    int Decimals = -1;    // Number: digits after the point, -1 = as the value has them
};

class TRepExportAction : public TAction {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    explicit TRepExportAction(QObject* owner = nullptr);
    ~TRepExportAction() override;

    QWidget* Target() const { return m_target; }
    void SetTarget(QWidget* target) { m_target = target; }
    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

    // The grid of Target: Target itself, or the first grid inside it; nullptr when none.
    TDBGridEh* TargetGrid() const;

    // Runs the update, then the report when the action is enabled.
    bool Execute() override;
    bool HasExecuteHandler() const override { return true; }

    // The columns a report of this grid shows.
    static std::vector<TReportColumn> ReportColumns(TDBGridEh* grid);

protected:
    // The report itself: the grid has an open data set.
    virtual void ExecuteReport(TDBGridEh* grid) = 0;
    // The caption of this action's messages.
    virtual QString MessageCaption() const;

private:
    QPointer<QWidget> m_target;
    QString m_title;
};
