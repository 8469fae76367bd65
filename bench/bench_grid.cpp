// The data-aware grid and its Excel export, measured in one run:
// - model data() calls per repaint at 1,000 / 10,000 / 100,000 rows: they follow the visible
//   cells, not the row count (ratio to the visible cells, and 100k to 1k);
// - opening a list: answer text to a painted grid against reading the answer into a record set
//   (goal: at most 1.5x);
// - exporting 100,000 rows x 13 columns to .xlsx against libxlsxwriter writing the same cells
//   from memory (goal: at most 2x).
#include <QApplication>
#include <QTemporaryDir>

#include "ADODataSet.h"
#include "BenchTiming.h"
#include "DBGridEh.h"
#include "DataSource.h"
#include "DateUtils.h"
#include "Dllinterface.h"
#include "Recordset.h"
#include "RepExportExcel.h"
#include "RowsetBuilder.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <vector>

namespace {

// Each entry is a field name and a type split by a colon. The order is fixed: variantRows fills
// its values by position, so a column added or moved here must be added or moved there too.
const QStringList kColumns = {"L_ID:int", "L_ZTBH:int", "VC_JGID:string", "VC_JGMC:string", "D_KSRQ:date",
                              "D_JSRQ:date", "EN_NLL:decimal", "L_JXTS:int", "L_NJXTS:int", "state:int",
                              "VC_JFKM:string", "VC_DFKM:string", "VC_LLR:string"};

// Row i depends on i alone, so each case that asks for n rows measures the same data. Row 6, for
// example, gets start 2020-01-07, end 2021-01-07, rate 1.06 and state 0.
QList<QList<Variant>> variantRows(int n)
{
    QList<QList<Variant>> out;
    out.reserve(n);
    for (int i = 1; i <= n; ++i) {
        // Only a row number divisible by 3 gets an end date, so two rows in three carry a null and
        // the null paths are measured as well.
        const Variant end = i % 3 ? Variant::Null() : Variant(QDate(2021, 1, 1).addDays(i % 1000).toString(Qt::ISODate));
        out.append({i, 5, QString("D%1").arg(i % 50), QStringLiteral("甲银行%1分行").arg(i % 50),
                    QDate(2020, 1, 1).addDays(i % 1000).toString(Qt::ISODate), end,
                    1.0 + (i % 400) / 100.0, 1, 360, i % 6, "1221.03", "6011.02", QString::number(i % 20)});
    }
    return out;
}

void addColumns(TDBGridEh& grid)
{
    for (const QString& spec : kColumns) {
        TColumnEh* c = grid.Columns()->Add();
        c->SetFieldName(spec.section(':', 0, 0));
        c->SetWidth(80);
        // The two lists pair up by position, key 0 with the first caption and key 5 with the last.
        // variantRows makes states as i % 6, so each generated value has a caption.
        if (c->FieldName() == "state") {
            c->KeyList()->SetCommaText("0,1,2,3,4,5");
            c->PickList()->SetCommaText("未复核,复核,新增,修改,删除,作废");
        }
    }
}

// A 1000 x 600 grid with the 13 list columns on a data set of `rows` generated rows (none
// opened when rows < 0), wired as the list frame wires them.
struct ListGrid {
    // A negative count leaves the data set without a record set, for the case that loads one
    // itself; 0 would still attach an empty one.
    explicit ListGrid(int rows)
    {
        if (rows >= 0)
            ds.SetRecordset(MakeRecordset(kColumns, variantRows(rows)));
        source.SetDataSet(&ds);
        addColumns(grid);
        grid.SetDataSource(&source);
        grid.resize(1000, 600);
    }

    // The declaration order matters: members are destroyed in reverse, so the grid goes before the
    // source it points to, and the source before the data set.
    TADODataSet ds;
    TDataSource source;
    TDBGridEh grid;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    // --- reads per repaint ---
    std::printf("data() calls per repaint (1000 x 600 window, 13 columns)\n");
    // The 10,000 and 100,000 row passes both write readsBig, so after the loop it holds the figure
    // of the last one.
    quint64 readsSmall = 0, readsBig = 0;
    for (int n : {1000, 10000, 100000}) {
        ListGrid list(n);
        TDBGridEh& grid = list.grid;
        grid.show();
        QApplication::processEvents();
        // This first repaint takes the one-off reads of a newly shown grid. repaint() paints
        // before it returns, so the counter, reset next, then covers exactly one full paint.
        grid.viewport()->repaint();
        grid.ResetDataReads();
        grid.viewport()->repaint();
        const quint64 reads = grid.DataReads();
        int visibleCols = 0;
        // A column counts as soon as its left edge lies inside the viewport, even if its right
        // part is cut off.
        for (int c = 0; c < grid.Columns()->Count(); ++c)
            visibleCols += grid.columnViewportPosition(c) < grid.viewport()->width() ? 1 : 0;
        // The + 1 stands for the row cut off at the bottom: a viewport 570 high with rows of 20
        // gives 28 + 1 = 29 rows.
        const quint64 cells = quint64(grid.viewport()->height() / grid.RowHeight() + 1) * quint64(visibleCols);
        std::printf("  %6d rows: %llu reads, %llu visible cells, ratio %.2f\n", n, (unsigned long long)reads,
                    (unsigned long long)cells, double(reads) / double(cells));
        (n == 1000 ? readsSmall : readsBig) = reads;
    }
    std::printf("  reads at 100,000 rows / at 1,000 rows: ratio %.2f\n", double(readsBig) / double(readsSmall));

    // --- frozen columns: the overlay paints them, the grid does not paint them again ---
    {
        const int n = 100000;
        TADODataSet ds;
        ds.SetRecordset(MakeRecordset(kColumns, variantRows(n)));
        TDataSource source;
        source.SetDataSet(&ds);
        // Index 0 holds the run without frozen columns, index 1 the run with two.
        quint64 reads[2] = {0, 0};
        double ms[2] = {0, 0};
        for (int frozen : {0, 2}) {
            TDBGridEh grid;
            addColumns(grid);
            grid.SetDataSource(&source);
            grid.SetFrozenCols(frozen);
            grid.resize(1000, 600);
            grid.show();
            // Row index 50,000 and the last column force a scroll both down and right, so the
            // leading columns leave the view unless they are frozen.
            static_cast<QAbstractItemView&>(grid).scrollTo(grid.model()->index(n / 2, 12));
            QApplication::processEvents();
            // Repainting the grid's own viewport does not cover child views, so the visible ones
            // are painted explicitly. Header views are item views too and are repainted in both
            // runs.
            const auto paintAll = [&grid] {
                grid.viewport()->repaint();
                for (QAbstractItemView* v : grid.findChildren<QAbstractItemView*>())
                    if (v->isVisible())
                        v->viewport()->repaint();
            };
            paintAll();
            grid.ResetDataReads();
            paintAll();
            // The count is taken before the timing below, whose 20 further repaints would add to
            // it.
            reads[frozen ? 1 : 0] = grid.DataReads();
            ms[frozen ? 1 : 0] = 1000 * bench::BestSeconds([&] { paintAll(); }, 20);
        }
        std::printf("repaint scrolled to the middle and right, 2 of 13 columns frozen against none (100k rows)\n"
                    "  reads %llu against %llu, ratio %.2f; %.2f ms against %.2f ms, ratio %.2f\n",
                    (unsigned long long)reads[1], (unsigned long long)reads[0], double(reads[1]) / double(reads[0]),
                    ms[1], ms[0], ms[1] / ms[0]);
    }

    // --- answer text to painted grid ---
    {
        const int n = 100000;
        const QString answer = MakeRowsetXml(kColumns, variantRows(n));
        ListGrid list(-1);
        TADODataSet& ds = list.ds;
        TDBGridEh& grid = list.grid;
        grid.show();
        QApplication::processEvents();
        // The whole path from text to pixels runs inside the timed call: grab() renders at once
        // instead of waiting for the event loop. The controls are disabled while the record set is
        // swapped, so that the grid need not follow the change midway.
        auto open = [&] {
            RecordsetPtr rs = XmlToRecordSet(answer);
            ds.DisableControls();
            ds.SetRecordset(rs);
            ds.EnableControls();
            (void)grid.grab();
        };
        open(); // warm up: first grab builds the fonts' caches
        const double ours = bench::BestSeconds(open, 5);
        // The baseline is the parse alone, which open() does as well. A ratio of 1.5 therefore
        // means that attaching and painting cost half as much as parsing.
        const double base = bench::BestSeconds([&] { RecordsetPtr rs = XmlToRecordSet(answer); }, 5);
        bench::ReportRatio("answer text to painted grid (100k x 13)", ours, base, 1, "list", 1e3, "ms");
    }

    // --- Excel export ---
    {
        const int n = 100000;
        ListGrid list(n);
        TDBGridEh& grid = list.grid;
        QTemporaryDir dir;
        TRepExportExcel excel;
        excel.SetTitle(QStringLiteral("TA申购款计息"));
        excel.ProgressFromRows = n + 1; // no wait window in the measurement
        const QString ourFile = dir.filePath("ours.xlsx");
        const double ours = bench::BestSeconds([&] { excel.ExportToFile(&grid, ourFile); }, 3);

        // The same cells, prepared in memory, written straight through libxlsxwriter with the
        // same options and formats.
        const auto cols = TRepExportAction::ReportColumns(&grid);
        // A cell holds the address of a format variable, not a format. Formats belong to one
        // workbook and each timed run creates a new one, so the cells prepared once here pick up
        // the current run's format when written.
        struct Cell { bool isText; bool null; double number; QByteArray text; lxw_format** format; };
        std::vector<Cell> cells;
        cells.reserve(size_t(n) * cols.size());
        lxw_format* intFormat = nullptr;
        lxw_format* numFormat = nullptr;
        lxw_format* dateFormat = nullptr;
        for (int rec = 1; rec <= n; ++rec) {
            // Records count from 1. The field reads below depend on the record this scope makes
            // active, so they must stay inside it.
            TActiveRecordScope scope(list.ds, rec);
            for (const TReportColumn& c : cols) {
                TField* f = c.Column->Field();
                Cell cell{false, f->IsNull(), 0, {}, nullptr};
                // Numbers and dates all end up as a double, the way a sheet stores them, and a
                // date shows as one only through its format. The value read from a null field is
                // never written. Text goes by what the column displays, and an empty text counts
                // as null.
                switch (c.ValueKind) {
                case TReportColumn::Integer: cell.number = double(f->AsLargeInt()); cell.format = &intFormat; break;
                case TReportColumn::Number: cell.number = f->AsFloat(); cell.format = &numFormat; break;
                case TReportColumn::Date: cell.number = f->AsDateTime(); cell.format = &dateFormat; break;
                default: cell.isText = true; cell.text = c.Column->DisplayText().toUtf8(); cell.null = cell.text.isEmpty(); break;
                }
                cells.push_back(cell);
            }
        }
        const QByteArray baseFile = QFile::encodeName(dir.filePath("base.xlsx"));
        const double base = bench::BestSeconds([&] {
            lxw_workbook_options options{};
            // In this mode libxlsxwriter flushes each row once a later one starts, so cells must
            // be written in row order: title, header, then data.
            options.constant_memory = LXW_TRUE;
            lxw_workbook* wb = workbook_new_opt(baseFile.constData(), &options);
            lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
            // These assignments must come before any data cell is written, because the pointers
            // left from the previous run died with its workbook.
            intFormat = workbook_add_format(wb);
            format_set_num_format(intFormat, "0");
            numFormat = workbook_add_format(wb);
            format_set_num_format(numFormat, "0.0000");
            dateFormat = workbook_add_format(wb);
            format_set_num_format(dateFormat, "yyyy-mm-dd");
            lxw_format* header = workbook_add_format(wb);
            format_set_bold(header);
            worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(cols.size() - 1), "TA申购款计息", header);
            for (size_t c = 0; c < cols.size(); ++c)
                worksheet_write_string(ws, 1, lxw_col_t(c), cols[c].Title.toUtf8().constData(), header);
            worksheet_freeze_panes(ws, 2, 0);
            // Runs through the cells in the order they were stored, row by row. It advances in the
            // loop header, so a skipped null still moves it on.
            size_t i = 0;
            for (int r = 0; r < n; ++r)
                for (size_t c = 0; c < cols.size(); ++c, ++i) {
                    const Cell& cell = cells[i];
                    // A null leaves the sheet cell absent rather than writing 0 or an empty text.
                    if (cell.null)
                        continue;
                    if (cell.isText)
                        worksheet_write_string(ws, lxw_row_t(r + 2), lxw_col_t(c), cell.text.constData(), nullptr);
                    else
                        worksheet_write_number(ws, lxw_row_t(r + 2), lxw_col_t(c), cell.number, *cell.format);
                }
            // Closing assembles and compresses the file and frees the workbook, so it belongs
            // inside the timed part.
            workbook_close(wb);
        }, 3);
        // With 100,000 rows the units are 100, so an export of 2 s prints as 20.0 ms per 1k rows.
        bench::ReportRatio("Excel export (100k x 13)", ours, base, n / 1000.0, "1k rows", 1e3, "ms");
    }
    // The goals are only printed for the reader; a missed ratio does not change the exit code.
    return 0;
}
