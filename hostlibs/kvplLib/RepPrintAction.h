#pragma once
// TRepPrintAction: prints what a grid shows, with a print preview first. The pages carry the
// title, the visible columns with their titles (repeated on every page) and every row in the
// grid's order, with page numbers; they turn to landscape when the columns do not fit the
// width of a portrait page, and are scaled down when they fit neither. From the preview the
// operator prints or, with the PDF printer, writes a PDF file.

#include "RepExportAction.h"

class QPrinter;

class TRepPrintAction : public TRepExportAction {
    Q_OBJECT
    Q_PROPERTY(bool ShowPreview MEMBER ShowPreview)
public:
    explicit TRepPrintAction(QObject* owner = nullptr);

    // Preview before printing (else the print dialog comes at once).
    bool ShowPreview = true;

    // Sets the printer's paper (A4), margins and orientation for this grid.
    static void SetUpPrinter(TDBGridEh* grid, QPrinter* printer);
    // Whether the grid's columns need a landscape page.
    static bool NeedsLandscape(TDBGridEh* grid);
    // Paints the report on the printer's pages; the number of pages, 0 when nothing printed.
    int PrintTo(TDBGridEh* grid, QPrinter* printer);
    // Writes the report as a PDF file; false with the reason in error.
    bool PrintToPdf(TDBGridEh* grid, const QString& fileName, QString* error = nullptr);

protected:
    void ExecuteReport(TDBGridEh* grid) override;
    QString MessageCaption() const override;
};
