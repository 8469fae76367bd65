/*
 * Lays a grid out as a paged table and paints it with QPainter onto a printer, a print preview or
 * a PDF file. ExecuteReport and PrintToPdf each create a QPrinter, have SetUpPrinter fix paper,
 * margins and orientation, and only then call PrintTo, which derives scale, rows per page and page
 * count from the printer's page. The layout is in pixels of 1/96 inch, and a single painter scale
 * turns it into device units. PrintTo returns the page count, and its callers take 0 as failure.
 */
#include "RepPrintAction.h"

#include "WaitForm.h"
#include "kvMsgBox.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <cmath>

namespace {

// Report geometry in screen pixels (96 per inch): the grid's widths print at their size.
constexpr double kScreenDpi = 96.0;
constexpr double kMarginMm = 10.0;
constexpr int kCellPad = 3;

// A4 width between the margins in layout pixels: portrait gives (210 - 20) / 25.4 * 96, about 718,
// landscape (297 - 20) / 25.4 * 96, about 1047.
double printableWidth96(QPageLayout::Orientation orientation)
{
    const QPageSize a4(QPageSize::A4);
    const QSizeF mm = a4.size(QPageSize::Millimeter);
    const double w = orientation == QPageLayout::Portrait ? mm.width() : mm.height();
    return (w - 2 * kMarginMm) / 25.4 * kScreenDpi;
}

int totalWidth(const std::vector<TReportColumn>& cols)
{
    int w = 0;
    for (const TReportColumn& c : cols)
        w += c.Width;
    return w;
}

Qt::Alignment qtAlignment(TAlignment a)
{
    switch (a) {
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

TRepPrintAction::TRepPrintAction(QObject* owner) : TRepExportAction(owner) {}

QString TRepPrintAction::MessageCaption() const { return QStringLiteral("打印"); }

bool TRepPrintAction::NeedsLandscape(TDBGridEh* grid)
{
    // Columns adding up to 718 still stay portrait; 719 turns the page.
    return totalWidth(ReportColumns(grid)) > printableWidth96(QPageLayout::Portrait);
}

void TRepPrintAction::SetUpPrinter(TDBGridEh* grid, QPrinter* printer)
{
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(NeedsLandscape(grid) ? QPageLayout::Landscape : QPageLayout::Portrait);
    // These margins must stay the ones printableWidth96 subtracts, or the orientation is chosen
    // for a width the page does not have.
    printer->setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

int TRepPrintAction::PrintTo(TDBGridEh* grid, QPrinter* printer)
{
    TADODataSet* ds = grid ? grid->DataSet() : nullptr;
    const std::vector<TReportColumn> cols = ReportColumns(grid);
    if (!ds || !ds->Active() || cols.empty())
        return 0;
    QPainter p;
    if (!p.begin(printer))
        return 0;
    // Work in screen pixels; shrink when even the chosen orientation is too narrow.
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    const double toDevice = printer->resolution() / kScreenDpi;
    const double pageW = page.width() / toDevice;
    const int tableW = totalWidth(cols);
    // A table 1400 wide on a landscape page of 1047 gets fit 0.75. Dividing the page size by fit
    // then makes w 1400 and h larger too, so the smaller rows fill the whole height.
    const double fit = tableW > pageW ? pageW / tableW : 1.0;
    p.scale(toDevice * fit, toDevice * fit);
    const double w = pageW / fit;
    const double h = page.height() / toDevice / fit;

    QFont cellFont = grid->Font().toQFont();
    QFont titleFont = cellFont;
    // pixelSize() is -1 for a font set in points, so the minimum of 16 applies there; a 12 pixel
    // font gives 17.
    titleFont.setPixelSize(std::max(16, cellFont.pixelSize() + 5));
    titleFont.setBold(true);
    QFont headFont = grid->TitleFont().toQFont();
    headFont.setBold(true);
    const int rowH = QFontMetrics(cellFont).height() + 2 * kCellPad;
    const int headH = QFontMetrics(headFont).height() + 2 * kCellPad;
    const int titleH = QFontMetrics(titleFont).height() + 12;
    const int footH = QFontMetrics(cellFont).height() + 8;
    const int records = ds->RecordCount();
    // At least one row per page keeps the division below from dividing by zero and lets every page
    // advance.
    const int firstRows = std::max(1, int((h - titleH - headH - footH) / rowH));
    const int otherRows = std::max(1, int((h - headH - footH) / rowH));
    // Rounds the rest up to whole pages: with 43 rows on the first page, 45 on the others and 100
    // records, 1 + (57 + 44) / 45 = 3. No records still make one page with title and headings.
    const int pages = records <= firstRows ? 1 : 1 + (records - firstRows + otherRows - 1) / otherRows;

    // A table narrower than the page stands in its middle.
    const double left = std::max(0.0, (w - tableW) / 2);
    // Width 0 is a cosmetic pen: one device pixel at any scale.
    const QPen gridPen(QColor(128, 128, 128), 0);
    // Long lists show their progress page by page.
    struct WaitWindow {
        // Set only once the window was opened here; the destructor then closes it on every way
        // out, exceptions included.
        bool shown = false;
        ~WaitWindow() { if (shown) CloseWaitForm(); }
    } wait;
    // Counts from 1 and runs on across the pages.
    int rec = 1;
    for (int pageNo = 1; pageNo <= pages; ++pageNo) {
        if (pageNo > 1)
            printer->newPage();
        // With 120 pages the text appears at pages 1, 50 and 100; below 50 pages no window opens.
        if (pages >= 50 && (pageNo == 1 || pageNo % 50 == 0)) {
            ShowWaitForm(QStringLiteral("正在准备打印：第 %1 / %2 页").arg(pageNo).arg(pages));
            wait.shown = true;
        }
        double y = 0;
        if (pageNo == 1) {
            p.setFont(titleFont);
            p.setPen(Qt::black);
            p.drawText(QRectF(0, 0, w, titleH), Qt::AlignCenter | Qt::TextSingleLine, Title());
            y = titleH;
        }
        // Column titles on every page.
        p.setFont(headFont);
        double x = left;
        for (const TReportColumn& c : cols) {
            const QRectF cell(x, y, c.Width, headH);
            p.fillRect(cell, QColor(240, 240, 240));
            p.setPen(gridPen);
            p.drawRect(cell);
            p.setPen(Qt::black);
            p.drawText(cell.adjusted(kCellPad, 0, -kCellPad, 0), Qt::AlignCenter | Qt::TextSingleLine, c.Title);
            x += c.Width;
        }
        y += headH;
        p.setFont(cellFont);
        const int rowsHere = pageNo == 1 ? firstRows : otherRows;
        for (int i = 0; i < rowsHere && rec <= records; ++i, ++rec, y += rowH) {
            // The column calls below take no row number, so the record must be made active before
            // a cell is read.
            TActiveRecordScope scope(*ds, rec);
            x = left;
            for (const TReportColumn& c : cols) {
                const QRectF cell(x, y, c.Width, rowH);
                p.setPen(gridPen);
                p.drawRect(cell);
                QString text;
                if (c.Column->Checkboxes())
                    text = c.Column->CheckboxState() == cbChecked ? QStringLiteral("√") : QString();
                else
                    text = c.Column->DisplayText();
                if (!text.isEmpty()) {
                    p.setPen(Qt::black);
                    const QRectF inner = cell.adjusted(kCellPad, 0, -kCellPad, 0);
                    // The clip cuts long text at the cell's padding; without the restore it would
                    // also cut the borders and cells drawn next.
                    p.save();
                    p.setClipRect(inner);
                    p.drawText(inner, qtAlignment(c.Alignment) | Qt::TextSingleLine, text);
                    p.restore();
                }
                x += c.Width;
            }
        }
        // An empty last cell leaves the grey grid pen set, so black is chosen again for the
        // footer.
        p.setPen(Qt::black);
        p.drawText(QRectF(0, h - footH, w, footH), Qt::AlignCenter | Qt::TextSingleLine,
                   QStringLiteral("第 %1 页，共 %2 页").arg(pageNo).arg(pages));
    }
    p.end();
    return pages;
}

bool TRepPrintAction::PrintToPdf(TDBGridEh* grid, const QString& fileName, QString* error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printer.setDocName(Title());
    printer.setCreator(QStringLiteral("kvSUBINTR"));
    SetUpPrinter(grid, &printer);
    if (PrintTo(grid, &printer) == 0) {
        if (error)
            *error = QStringLiteral("不能写入文件“%1”").arg(fileName);
        return false;
    }
    return true;
}

void TRepPrintAction::ExecuteReport(TDBGridEh* grid)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(Title());
    SetUpPrinter(grid, &printer);
    if (ShowPreview) {
        QPrintPreviewDialog preview(&printer, grid->window());
        preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(Title()));
        // The preview emits this whenever it needs the pages again, and also when the operator
        // prints, so PrintTo must be repeatable and paint on the printer passed in.
        connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                [this, grid](QPrinter* target) { PrintTo(grid, target); });
        preview.resize(900, 700);
        preview.exec();
        return;
    }
    QPrintDialog dialog(&printer, grid->window());
    dialog.setWindowTitle(MessageCaption());
    // Cancelling skips PrintTo and shows no error. PrintTo reads the page only after the dialog,
    // so a paper or orientation chosen there is followed.
    if (dialog.exec() == QDialog::Accepted && PrintTo(grid, &printer) == 0)
        kvMsgBox(QStringLiteral("打印失败。"), MessageCaption(), MB_ICONERROR);
}
