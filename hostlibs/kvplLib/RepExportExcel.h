#pragma once
// TRepExportExcel: exports what a grid shows to an .xlsx file. The operator chooses the file
// in a save dialog that proposes ExportFileName + ".xlsx"; an existing file is replaced only
// after the operator agrees. The file holds the title, the visible columns with their titles
// and widths, numbers as numbers with the column's decimals, dates as dates, texts of key
// columns as shown, the header row frozen. The workbook is written to a temporary file in
// the same folder and renamed over the target at the end, so a failure leaves no half-written
// file and the old file intact. Many rows show their progress in the wait window.

#include "RepExportAction.h"

class TRepExportExcel : public TRepExportAction {
    Q_OBJECT
    Q_PROPERTY(QString ExportFileName READ ExportFileName WRITE SetExportFileName)
    Q_PROPERTY(bool WithTitle MEMBER WithTitle)
    Q_PROPERTY(bool ConfirmOverwrite MEMBER ConfirmOverwrite)
public:
    explicit TRepExportExcel(QObject* owner = nullptr);

    // The proposed file name without extension; characters a file name cannot hold become "_".
    QString ExportFileName() const { return m_exportFileName; }
    void SetExportFileName(const QString& name) { m_exportFileName = name; }
    // The title row above the column titles.
    bool WithTitle = true;
    // Ask before replacing an existing file.
    bool ConfirmOverwrite = true;

    // Writes the grid to fileName without asking anything; false with the reason in error.
    bool ExportToFile(TDBGridEh* grid, const QString& fileName, QString* error = nullptr);
    // Rows from which the wait window shows the progress.
    int ProgressFromRows = 20000;

    // The name proposed in the save dialog, ".xlsx" included.
    QString ProposedFileName() const;

protected:
    void ExecuteReport(TDBGridEh* grid) override;
    QString MessageCaption() const override;

private:
    QString m_exportFileName;
};
