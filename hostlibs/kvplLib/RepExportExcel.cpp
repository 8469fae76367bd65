/*
 * Writes the rows of a grid to an xlsx workbook with libxlsxwriter. ExecuteReport deals with the
 * operator: it proposes a name, asks before replacing a file and reports the outcome. ExportToFile
 * does the work without message boxes and hands failures back as text. ReportColumns supplies the
 * layout, one sheet column per report column; title, header and records are then written strictly
 * from top to bottom. Guard objects clean up on whichever return is taken, closing the wait
 * window, then the workbook, then deleting the temporary file.
 */
#include "RepExportExcel.h"

#include "Dialogs.h"
#include "WaitForm.h"
#include "kvMsgBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Excel measures a column in characters of its default font (7 pixels each, plus 5 of padding).
double pixelsToCharacters(int px) { return std::max(1.0, (px - 5) / 7.0); }

// Excel counts days from 1900-01-00 with a day 1900-02-29 that never was: from 1900-03-01
// on its numbers are our date numbers.
constexpr double kFirstExcelDate = 61.0;

QString errorText(lxw_error e) { return QString::fromUtf8(lxw_strerror(e)); }

// Makes a title acceptable as an Excel sheet name, which may not contain these characters, begin
// or end with an apostrophe, or exceed 31 characters. "2023/12" becomes "2023_12".
QString sheetName(const QString& title)
{
    QString name = title;
    for (QChar& ch : name)
        if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 32)
            ch = u'_';
    name = name.trimmed();
    if (name.startsWith(u'\''))
        name.remove(0, 1);
    if (name.endsWith(u'\''))
        name.chop(1);
    return name.left(31);
}

// (2, true) gives "#,##0.00" and (0, false) gives "0"; a negative count adds no decimals.
QByteArray numberFormat(int decimals, bool thousands)
{
    QByteArray f = thousands ? "#,##0" : "0";
    if (decimals > 0)
        f += '.' + QByteArray(decimals, '0');
    return f;
}

struct WaitWindowGuard {
    bool shown = false;
    void show(const QString& text) { ShowWaitForm(text); shown = true; }
    ~WaitWindowGuard() { if (shown) CloseWaitForm(); }
};

// Deletes the unfinished file on any return before keep is set; an empty path means none was
// created.
struct TempFileGuard {
    QString path;
    bool keep = false;
    ~TempFileGuard() { if (!keep && !path.isEmpty()) QFile::remove(path); }
};

// workbook_close also frees the workbook, even when it reports an error, so close clears the
// pointer to keep the destructor from closing it a second time.
struct WorkbookGuard {
    lxw_workbook* wb = nullptr;
    ~WorkbookGuard() { if (wb) workbook_close(wb); }
    lxw_error close() { lxw_error e = workbook_close(wb); wb = nullptr; return e; }
};

} // namespace

TRepExportExcel::TRepExportExcel(QObject* owner) : TRepExportAction(owner) {}

QString TRepExportExcel::MessageCaption() const { return QStringLiteral("导出到Excel"); }

QString TRepExportExcel::ProposedFileName() const
{
    QString name = m_exportFileName.isEmpty() ? Title() : m_exportFileName;
    // The name comes from data (a book's name): it never chooses a folder.
    for (QChar& ch : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(ch) || ch.unicode() < 32)
            ch = u'_';
    name = name.trimmed();
    if (name.isEmpty() || name == u"." || name == u"..")
        name = QStringLiteral("导出");
    // A name that already carries the extension keeps it once.
    if (name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) && name.size() > 5)
        return name;
    return name + QStringLiteral(".xlsx");
}

void TRepExportExcel::ExecuteReport(TDBGridEh* grid)
{
    TSaveDialog dialog;
    dialog.Title = MessageCaption();
    dialog.FileName = ProposedFileName();
    dialog.Filter = QStringLiteral("Excel 文件 (*.xlsx)");
    dialog.DefaultExt = QStringLiteral("xlsx");
    if (!dialog.Execute(grid->window()))
        return;
    const QString fileName = dialog.FileName;
    const QFileInfo info(fileName);
    if (info.isDir()) {
        kvMsgBox(QStringLiteral("“%1”是一个文件夹，请另选文件名。").arg(QDir::toNativeSeparators(fileName)),
                 MessageCaption(), MB_ICONWARNING);
        return;
    }
    // The second button, No, is the default, so pressing Enter keeps the existing file. With
    // ConfirmOverwrite off the file is replaced without a question.
    if (info.exists() && ConfirmOverwrite
        && kvMsgBox(QStringLiteral("文件“%1”已存在，要替换它吗？").arg(QDir::toNativeSeparators(fileName)),
                    MessageCaption(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    QString error;
    if (!ExportToFile(grid, fileName, &error)) {
        kvMsgBox(QStringLiteral("无法导出到文件“%1”：%2").arg(QDir::toNativeSeparators(fileName), error),
                 MessageCaption(), MB_ICONERROR);
        return;
    }
    const int rows = grid->DataSet() ? grid->DataSet()->RecordCount() : 0;
    kvMsgBox(QStringLiteral("已导出 %1 行到文件“%2”。").arg(rows).arg(QDir::toNativeSeparators(fileName)),
             MessageCaption(), MB_ICONINFORMATION);
}

// Returns false with the reason in error, which may be nullptr; on success error is left
// untouched. The target is not written before the final rename, so a failure up to then leaves an
// existing file as it was.
bool TRepExportExcel::ExportToFile(TDBGridEh* grid, const QString& fileName, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    TADODataSet* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return fail(QStringLiteral("没有可导出的数据"));
    const std::vector<TReportColumn> cols = ReportColumns(grid);
    if (cols.empty())
        return fail(QStringLiteral("没有可导出的列"));

    const QFileInfo target(fileName);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder)));
    // Renaming over a file needs write permission on the folder, not on the file, so without this
    // test a read-only file could be replaced.
    if (target.exists() && !target.isWritable())
        return fail(QStringLiteral("文件是只读的"));

    // The workbook goes to a temporary file beside the target, renamed over it at the end.
    TempFileGuard temp;
    {
        // The same folder normally means the same file system, which rename requires. The block
        // closes the file before the library opens it by name; auto-removal is off because temp
        // takes over the deletion.
        QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".%1-XXXXXX.xlsx").arg(target.completeBaseName())));
        file.setAutoRemove(false);
        if (!file.open())
            return fail(QStringLiteral("不能在文件夹“%1”中写文件（%2）").arg(QDir::toNativeSeparators(folder), file.errorString()));
        temp.path = file.fileName();
    }

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_FALSE;
    const QByteArray tempPath = QFile::encodeName(temp.path);
    // Declared after temp and so destroyed before it: on failure the workbook is closed first and
    // its file deleted afterwards.
    WorkbookGuard book;
    book.wb = workbook_new_opt(tempPath.constData(), &options);
    if (!book.wb)
        return fail(QStringLiteral("不能创建工作簿"));

    const QByteArray sheet = sheetName(Title()).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(book.wb, sheet.isEmpty() ? nullptr : sheet.constData());
    // A name the library still refuses does not stop the export; given nullptr, it picks its own
    // default name.
    if (!ws)
        ws = workbook_add_worksheet(book.wb, nullptr);
    if (!ws)
        return fail(QStringLiteral("不能创建工作表"));

    lxw_format* titleFormat = workbook_add_format(book.wb);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format* headerFormat = workbook_add_format(book.wb);
    format_set_bold(headerFormat);
    format_set_border(headerFormat, LXW_BORDER_THIN);
    format_set_bg_color(headerFormat, 0xF0F0F0);
    format_set_align(headerFormat, LXW_ALIGN_CENTER);

    const int n = int(cols.size());
    std::vector<lxw_format*> formats(static_cast<size_t>(n), nullptr);
    std::vector<QByteArray> numberFormats(static_cast<size_t>(n));
    lxw_format* dateFormat = workbook_add_format(book.wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format* dateTimeFormat = workbook_add_format(book.wb);
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    std::vector<TField*> fields(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TReportColumn& rc = cols[size_t(i)];
        // Not null for any column here, since ReportColumns skips columns without a field; the
        // code below relies on it.
        fields[size_t(i)] = rc.Column->Field();
        // A Number column whose precision is open (-1) gets no format, so Excel shows the value in
        // its General style.
        if ((rc.ValueKind == TReportColumn::Number && rc.Decimals >= 0) || rc.ValueKind == TReportColumn::Integer) {
            const bool thousands = fields[size_t(i)]->DisplayFormat().contains(u',');
            numberFormats[size_t(i)] = numberFormat(rc.ValueKind == TReportColumn::Integer ? 0 : rc.Decimals, thousands);
            formats[size_t(i)] = workbook_add_format(book.wb);
            format_set_num_format(formats[size_t(i)], numberFormats[size_t(i)].constData());
        }
        // Texts keep the column's alignment when it is not the usual left one.
        if (rc.ValueKind == TReportColumn::Text && rc.Alignment != taLeftJustify) {
            formats[size_t(i)] = workbook_add_format(book.wb);
            format_set_align(formats[size_t(i)], rc.Alignment == taCenter ? LXW_ALIGN_CENTER : LXW_ALIGN_RIGHT);
        }
        worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), pixelsToCharacters(rc.Width), nullptr);
    }

    lxw_row_t row = 0;
    lxw_error err = LXW_NO_ERROR;
    if (WithTitle && !Title().isEmpty()) {
        const QByteArray title = Title().toUtf8();
        // The library rejects a merge of a single cell, so a one-column report writes the title
        // plainly.
        if (n > 1)
            err = worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(n - 1), title.constData(), titleFormat);
        else
            err = worksheet_write_string(ws, 0, 0, title.constData(), titleFormat);
        // Set before the header is written: in constant-memory mode a row is flushed once a later
        // row begins.
        worksheet_set_row(ws, 0, 24, nullptr);
        ++row;
    }
    for (int i = 0; i < n && err == LXW_NO_ERROR; ++i)
        err = worksheet_write_string(ws, row, lxw_col_t(i), cols[size_t(i)].Title.toUtf8().constData(), headerFormat);
    if (err != LXW_NO_ERROR)
        return fail(errorText(err));
    ++row;
    // row is now the first data row, 2 with a title and 1 without, so everything above it stays
    // visible while scrolling.
    worksheet_freeze_panes(ws, row, 0);

    const int records = ds->RecordCount();
    WaitWindowGuard wait;
    const bool showProgress = records >= ProgressFromRows;
    const int progressStep = 10000;
    QByteArray text;
    for (int rec = 1; rec <= records; ++rec, ++row) {
        if (showProgress && (rec == 1 || rec % progressStep == 0))
            wait.show(QStringLiteral("正在导出到 Excel：%1 / %2 行").arg(rec).arg(records));
        TActiveRecordScope scope(*ds, rec);
        for (int i = 0; i < n; ++i) {
            const TReportColumn& rc = cols[size_t(i)];
            TField* f = fields[size_t(i)];
            const lxw_col_t c = lxw_col_t(i);
            switch (rc.ValueKind) {
            case TReportColumn::Text: {
                // Key values are exported as the text the key list gives them, other fields as
                // their display text.
                const QString s = rc.Column->KeyList()->Count() > 0 ? rc.Column->KeyToDisplayText(f->AsString())
                                                                    : f->DisplayText();
                if (!s.isEmpty()) {
                    text = s.toUtf8();
                    err = worksheet_write_string(ws, row, c, text.constData(), formats[size_t(i)]);
                }
                break;
            }
            case TReportColumn::Integer:
                if (!f->IsNull())
                    err = worksheet_write_number(ws, row, c, double(f->AsLargeInt()), formats[size_t(i)]);
                break;
            case TReportColumn::Number:
                if (!f->IsNull())
                    err = worksheet_write_number(ws, row, c, f->AsFloat(), formats[size_t(i)]);
                break;
            case TReportColumn::Date:
                if (!f->IsNull()) {
                    const double dt = f->AsDateTime();
                    if (dt >= kFirstExcelDate) {
                        // 1e-9 of a day is under a tenth of a millisecond, so rounding noise does
                        // not count as a time: 45000.25 gets the date-time format, 45000.0 the
                        // date alone.
                        const bool hasTime = std::fabs(dt - std::floor(dt)) > 1e-9;
                        err = worksheet_write_number(ws, row, c, dt, hasTime ? dateTimeFormat : dateFormat);
                    } else {
                        // Earlier date numbers would show as a different day in Excel, so they go
                        // out as text; so does a bare time such as 0.5.
                        text = f->DisplayText().toUtf8();
                        err = worksheet_write_string(ws, row, c, text.constData(), nullptr);
                    }
                }
                break;
            case TReportColumn::Boolean:
                // For a checkbox column any state but checked is written as FALSE; otherwise a
                // null field leaves the cell empty.
                if (rc.Column->Checkboxes())
                    err = worksheet_write_boolean(ws, row, c, rc.Column->CheckboxState() == cbChecked, nullptr);
                else if (!f->IsNull())
                    err = worksheet_write_boolean(ws, row, c, f->AsBoolean(), nullptr);
                break;
            }
            // One rejected cell, such as a text longer than Excel's 32767 characters, ends the
            // whole export; the guards then clean up.
            if (err != LXW_NO_ERROR)
                return fail(errorText(err));
        }
    }
    // Closing assembles the file on disk, so errors such as a full disk can appear here; the
    // rename must wait for it.
    err = book.close();
    if (err != LXW_NO_ERROR)
        return fail(errorText(err));
    // Replaces the target in one step: readers see the old file or the new one.
    const QByteArray targetPath = QFile::encodeName(target.absoluteFilePath());
    if (std::rename(tempPath.constData(), targetPath.constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary name no longer exists after the rename, so the guard has nothing left to
    // delete.
    temp.keep = true;
    // QTemporaryFile made the file readable by its owner only; an export is an ordinary file.
    QFile::setPermissions(target.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}
