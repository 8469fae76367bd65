// Report actions: the Excel export read back cell by cell against the grid, the operator's
// file choice and its failures, and the printed PDF's pages and title.
#include <QtTest>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ADODataSet.h"
#include "DBGridEh.h"
#include "DataSource.h"
#include "DateUtils.h"
#include "Dialogs.h"
#include "MsgBoxResponder.h"
#include "Recordset.h"
#include "RepExportExcel.h"
#include "RepPrintAction.h"
#include "WaitForm.h"

#include <pugixml.hpp>

#include <cmath>

namespace {

// Builds rows whose values follow from the row number, so a test can work out any cell. Row 3 has
// state 3, rate 0.0375, date 2024-01-04 and a memo that looks like a formula; row 7 has state 1
// and a null rate, as has every multiple of 7. The names contain characters that XML must escape.
RecordsetPtr settings(int rows)
{
    auto rs = _Recordset::Create();
    rs->AddColumn("L_ID", adInteger);
    rs->AddColumn("VC_JGMC", adVarWChar);
    rs->AddColumn("state", adInteger);
    rs->AddColumn("EN_NLL", adNumeric, 18, 6);
    rs->AddColumn("D_KSRQ", adDBTimeStamp);
    rs->AddColumn("L_HIDDEN", adInteger, 0, 0, true);
    rs->AddColumn("VC_MEMO", adVarWChar);
    rs->Reserve(rows);
    for (int i = 1; i <= rows; ++i)
        rs->AppendRow({i, QStringLiteral("销售商“%1”<&>").arg(i), i % 6, i % 7 == 0 ? Variant::Null() : Variant(i * 0.0125),
                       Variant::FromDate(EncodeDate(2024, 1, 1) + i % 300), 100 + i,
                       i == 3 ? QStringLiteral("=SUM(A1)") : QString()});
    return rs;
}

// A grid as the list frame builds it: a serial column the frame draws, a key column, a
// hidden column, a column moved to the front.
struct Fixture {
    // A memoWidth of 0 hides the memo column. The print test uses this to switch between a narrow
    // and a wide grid.
    explicit Fixture(int rows = 30, int memoWidth = 120)
    {
        ds.SetRecordset(settings(rows));
        source.SetDataSet(&ds);
        grid = new TDBGridEh(&window);
        auto add = [&](const char* field, const QString& title, int width) {
            TColumnEh* c = grid->Columns()->Add();
            c->SetFieldName(field);
            c->Title()->SetCaption(title);
            c->SetWidth(width);
            return c;
        };
        // The recordset has no field of this name, so the column appears in the grid but not among
        // the exported titles.
        add("_SerialNO", QStringLiteral("序号"), 30);
        add("L_ID", QStringLiteral("编号"), 50);
        add("VC_JGMC", QStringLiteral("销售商"), 160);
        TColumnEh* state = add("state", QStringLiteral("状态"), 60);
        // Keys and texts are paired by position: state 3 shows as the fourth text, 修改.
        state->KeyList()->SetCommaText("0,1,2,3,4,5");
        state->PickList()->SetCommaText("未复核,复核,新增,修改,删除,作废");
        state->SetAlignment(taCenter);
        add("EN_NLL", QStringLiteral("年利率"), 90);
        add("D_KSRQ", QStringLiteral("开始日期"), 90);
        add("VC_MEMO", QStringLiteral("备注"), memoWidth)->SetVisible(memoWidth > 0);
        // A second column on the field L_ID, moved to just behind the serial column. As the serial
        // column is not exported, this one becomes column A of the sheet.
        add("L_ID", QStringLiteral("编号2"), 40)->SetIndex(1);
        grid->SetDataSource(&source);
        window.resize(800, 400);
        grid->setGeometry(0, 0, 800, 400);
    }
    // Parent of the grid, which Qt deletes along with it. Tests also hand the window to an action
    // as its target in place of the grid.
    QWidget window;
    TADODataSet ds;
    TDataSource source;
    TDBGridEh* grid = nullptr;
};

// Returns one member of the archive as written to standard output by the external unzip program,
// which must be installed. If the program or the member is missing, the result is empty and the
// checks on it fail later.
QByteArray unzip(const QString& file, const QString& member)
{
    QProcess p;
    p.start("unzip", {"-p", file, member});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// Column letters of a cell reference ("AB12" -> 27, 11: zero-based column and row).
QPair<int, int> cellRef(const QString& ref)
{
    // The letters are digits from 1 to 26, without a zero. For "AB", A gives 1 and B gives 1 * 26
    // + 2 = 28, and the final subtraction makes that the zero-based 27.
    int col = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter())
        col = col * 26 + (ref[i++].unicode() - 'A' + 1);
    return {col - 1, ref.mid(i).toInt() - 1};
}

struct Sheet {
    // The type is the cell's t attribute and is empty for a plain number. The value is already
    // resolved to its text, whether the file stores it as a shared string or inline.
    struct Cell { QString type; QString value; int style = 0; };
    QHash<QPair<int, int>, Cell> cells; // (col, row)
    QStringList shared;
    QHash<int, QString> formatOfStyle;  // style index -> number format code
    // Kept after parsing so that tests can query panes, merged cells and formulas by XPath.
    pugi::xml_document sheetDoc;

    // Shared strings are loaded before the rows because a cell of type "s" holds only an index
    // into them.
    explicit Sheet(const QString& file)
    {
        pugi::xml_document sst;
        const QByteArray sstXml = unzip(file, "xl/sharedStrings.xml");
        // The member is optional: a workbook with inline strings alone may lack it, and the list
        // then stays empty.
        if (!sstXml.isEmpty() && sst.load_buffer(sstXml.constData(), size_t(sstXml.size())))
            for (pugi::xml_node si : sst.child("sst").children("si"))
                shared << QString::fromUtf8(si.child("t").text().get());
        const QByteArray xml = unzip(file, "xl/worksheets/sheet1.xml");
        sheetDoc.load_buffer(xml.constData(), size_t(xml.size()));
        for (pugi::xml_node row : sheetDoc.child("worksheet").child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c")) {
                Cell cell;
                cell.type = QString::fromUtf8(c.attribute("t").value());
                cell.style = c.attribute("s").as_int();
                if (cell.type == "s")
                    cell.value = shared.value(c.child("v").text().as_int());
                else if (cell.type == "inlineStr")
                    cell.value = QString::fromUtf8(c.child("is").child("t").text().get());
                else
                    cell.value = QString::fromUtf8(c.child("v").text().get());
                // The position is taken from the cell's own reference, so rows and cells left out
                // of the file do not shift the others.
                cells.insert(cellRef(QString::fromUtf8(c.attribute("r").value())), cell);
            }
        pugi::xml_document styles;
        const QByteArray stylesXml = unzip(file, "xl/styles.xml");
        styles.load_buffer(stylesXml.constData(), size_t(stylesXml.size()));
        QHash<int, QString> formats;
        // Only formats spelled out in the file are listed here. A style that uses a built-in
        // format number gets an empty code.
        for (pugi::xml_node f : styles.child("styleSheet").child("numFmts").children("numFmt"))
            formats.insert(f.attribute("numFmtId").as_int(), QString::fromUtf8(f.attribute("formatCode").value()));
        // A cell's style number is the position of the xf element within cellXfs, so the counter
        // must advance for every element.
        int i = 0;
        for (pugi::xml_node xf : styles.child("styleSheet").child("cellXfs").children("xf"))
            formatOfStyle.insert(i++, formats.value(xf.attribute("numFmtId").as_int()));
    }
    // A missing cell comes back as a default one and looks like an empty cell. Use cells.contains
    // to tell the two apart, as the test of null rates does.
    Cell at(int col, int row) const { return cells.value({col, row}); }
};

// Texts drawn in a PDF: every content stream's hex strings decoded with each ToUnicode map.
struct PdfText {
    int pages = 0;
    QStringList decodings; // one per font map: all the text of the document through that map
    // The unparsed file, in which the print test looks for the page size.
    QByteArray raw;

    // Reads the PDF without following its object table. It counts the page objects, cuts out and
    // inflates the streams, sorts them into font maps and page contents, and finally decodes all
    // contents through each map.
    explicit PdfText(const QString& file)
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        raw = f.readAll();
        // The look-ahead keeps the /Pages tree nodes out of the count. Latin-1 maps every byte to
        // one character, so binary data does not upset the search.
        auto pageObjects = QRegularExpression("/Type\\s*/Page(?!s)").globalMatch(QString::fromLatin1(raw));
        while (pageObjects.hasNext()) {
            pageObjects.next();
            ++pages;
        }
        QList<QByteArray> streams;
        qsizetype pos = 0;
        while ((pos = raw.indexOf("stream", pos)) >= 0) {
            qsizetype start = pos + 6;
            if (raw.mid(start, 2) == "\r\n")
                start += 2;
            else if (raw.at(start) == '\n')
                start += 1;
            else {
                // Without a line break behind it the word does not open a stream, so the search
                // goes on after it.
                pos = start;
                continue;
            }
            const qsizetype end = raw.indexOf("endstream", start);
            if (end < 0)
                break;
            // The stream's dictionary stands just before the keyword. The 200 bytes there are
            // enough to find the filter name, and the start is clamped for a stream near the
            // beginning of the file.
            const QByteArray dict = raw.mid(qMax<qsizetype>(0, pos - 200), 200);
            QByteArray data = raw.mid(start, end - start);
            if (dict.contains("FlateDecode")) {
                // qUncompress expects four bytes with the expected size, highest byte first, in
                // front of the zlib data, and a PDF stream lacks them. The guess of 64 MiB gives
                // 04 00 00 00.
                QByteArray sized(4, 0);
                const quint32 guess = 64 * 1024 * 1024;
                sized[0] = char(guess >> 24); sized[1] = char(guess >> 16); sized[2] = char(guess >> 8); sized[3] = char(guess);
                data = qUncompress(sized + data);
            }
            streams << data;
            // Continues after the nine letters of "endstream"; otherwise the "stream" inside that
            // word would be found next.
            pos = end + 9;
        }
        QList<QHash<QString, QString>> maps;
        QList<QByteArray> contents;
        const QRegularExpression hex2("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>");
        for (const QByteArray& s : streams) {
            if (s.contains("beginbfchar") || s.contains("beginbfrange")) {
                QHash<QString, QString> map;
                const QString text = QString::fromLatin1(s);
                // bfchar pairs and bfrange triples (ranges spelled out).
                for (const QString& block : text.split("beginbf")) {
                    // Splitting at "beginbf" leaves pieces that start with "char" or "range". The
                    // header before the first block starts with neither and is passed over.
                    if (block.startsWith("char")) {
                        auto it = hex2.globalMatch(block.section("endbfchar", 0, 0));
                        while (it.hasNext()) {
                            auto m = it.next();
                            // Keys are stored in upper case because the codes from the page
                            // contents are converted to upper case before the look-up.
                            map.insert(m.captured(1).toUpper(), decodeUtf16(m.captured(2)));
                        }
                    } else if (block.startsWith("range")) {
                        // "<lo> <hi> <first>" or "<lo> <hi> [<d1> <d2> ...]", one range a line.
                        const QRegularExpression range("^<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(\\[.*\\]|<[0-9A-Fa-f]+>)");
                        for (const QString& line : block.section("endbfrange", 0, 0).split(u'\n')) {
                            const auto m = range.match(line.trimmed());
                            if (!m.hasMatch())
                                continue;
                            const int lo = m.captured(1).toInt(nullptr, 16), hi = m.captured(2).toInt(nullptr, 16);
                            // The number of digits is kept so that code 3 becomes the key "0003"
                            // again, matching the four digits cut from the contents.
                            const int width = int(m.captured(1).size());
                            QStringList targets;
                            auto parts = QRegularExpression("<([0-9A-Fa-f]+)>").globalMatch(m.captured(3));
                            while (parts.hasNext())
                                targets << parts.next().captured(1);
                            // With one target the codes count up from it: <0003> <0005> <0041>
                            // maps 0003 to A, 0004 to B and 0005 to C. With a bracketed list each
                            // code takes the target at its own position.
                            for (int g = lo; g <= hi; ++g) {
                                const QString key = QString("%1").arg(g, width, 16, QChar('0')).toUpper();
                                if (m.captured(3).startsWith(u'['))
                                    map.insert(key, decodeUtf16(targets.value(g - lo)));
                                else
                                    map.insert(key, QString(QChar(targets.value(0).toInt(nullptr, 16) + g - lo)));
                            }
                        }
                    }
                }
                maps << map;
            } else if (s.contains("BT")) {
                contents << s;
            }
        }
        const QRegularExpression hexString("<([0-9A-Fa-f]+)>");
        // The font in force for each string is not tracked, so the whole document is decoded once
        // per map. Strings of another font give wrong or missing characters in that pass and are
        // readable in the pass with their own map.
        for (const auto& map : maps) {
            QString all;
            for (const QByteArray& c : contents) {
                auto it = hexString.globalMatch(QString::fromLatin1(c));
                while (it.hasNext()) {
                    const QString h = it.next().captured(1).toUpper();
                    // Four hex digits make one two-byte glyph code. A code the map does not know
                    // adds nothing.
                    for (int i = 0; i + 4 <= h.size(); i += 4)
                        all += map.value(h.mid(i, 4));
                }
            }
            // The font's reverse map names some ideographs by their radical's code (日 as U+2F47):
            // compare in compatibility form, blanks as spaces.
            all = all.normalized(QString::NormalizationForm_KC);
            all.replace(u'\t', u' ');
            decodings << all;
        }
    }
    // Each group of four hex digits is one UTF-16 unit: "65E5" gives 日. A character outside the
    // basic plane takes two groups, which join up as a surrogate pair.
    static QString decodeUtf16(const QString& hex)
    {
        QString out;
        for (int i = 0; i + 4 <= hex.size(); i += 4)
            out += QChar(hex.mid(i, 4).toUShort(nullptr, 16));
        return out;
    }
    // The text must lie within one decoding, so a phrase drawn in two fonts is not found. It must
    // also be in compatibility form itself, since the decodings are: a full-width letter would
    // never match.
    bool contains(const QString& text) const
    {
        for (const QString& d : decodings)
            if (d.contains(text))
                return true;
        return false;
    }
};

// Records whether the wait window was shown.
struct WaitWindowWatch : QObject {
    int shows = 0;
    // A filter on the application object sees the events of every widget, so the watch needs no
    // pointer to a window that does not exist yet.
    WaitWindowWatch() { qApp->installEventFilter(this); }
    ~WaitWindowWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The window is recognised by its object name alone, so this text must stay equal to the
        // one the wait window sets.
        if (e->type() == QEvent::Show && o->objectName() == "kvWaitForm")
            ++shows;
        // Returning false passes the event on; true would swallow it.
        return false;
    }
};

} // namespace

// Runs the export and print actions on a grid from Fixture and judges them by the files they
// leave, read back through Sheet and PdfText. Dialogs and message boxes are answered by a hook and
// a MsgBoxResponder, so nothing waits for a person. The expected values come from the dataset and
// the grid's own display texts, or are worked out from the row numbers in settings.
class tst_repactions : public QObject {
    Q_OBJECT
private slots:
    // The save dialog proposes the export name with ".xlsx" once, never a folder from the data.
    void proposedFileName_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("plain") << QStringLiteral("TA申购款计息[2024-01-31]") << QStringLiteral("TA申购款计息[2024-01-31].xlsx");
        QTest::newRow("has extension") << QStringLiteral("报表.xlsx") << QStringLiteral("报表.xlsx");
        QTest::newRow("upper-case extension") << QStringLiteral("报表.XLSX") << QStringLiteral("报表.XLSX");
        // Here the extension is the whole name, so it counts as a base name and gets an extension
        // of its own.
        QTest::newRow("extension alone") << QStringLiteral(".xlsx") << QStringLiteral(".xlsx.xlsx");
        // Slashes become underscores while the dots stay, so the result is one file name that
        // cannot lead into another folder.
        QTest::newRow("folder in the name") << QStringLiteral("../a/b") << QStringLiteral(".._a_b.xlsx");
        QTest::newRow("empty, no title") << QString() << QStringLiteral("导出.xlsx");
    }
    void proposedFileName()
    {
        QFETCH(QString, exportName);
        QFETCH(QString, proposed);
        TRepExportExcel excel;
        excel.SetExportFileName(exportName);
        QCOMPARE(excel.ProposedFileName(), proposed);
    }

    void exportedCellsMatchTheGrid()
    {
        Fixture f(40);
        f.ds.SetSort("L_ID DESC"); // rows go out in the grid's order
        QTemporaryDir dir;
        TRepExportExcel excel;
        excel.SetTarget(&f.window);
        excel.SetTitle(QStringLiteral("TA申购款计息"));
        const QString file = dir.filePath("out.xlsx");
        QString error;
        QVERIFY2(excel.ExportToFile(f.grid, file, &error), qPrintable(error));
        Sheet sheet(file);
        // The columns: visible, bound to a field, in grid order.
        const QStringList titles = {QStringLiteral("编号2"), QStringLiteral("编号"), QStringLiteral("销售商"),
                                    QStringLiteral("状态"), QStringLiteral("年利率"), QStringLiteral("开始日期"),
                                    QStringLiteral("备注")};
        QCOMPARE(sheet.at(0, 0).value, QStringLiteral("TA申购款计息"));
        for (int c = 0; c < titles.size(); ++c)
            QCOMPARE(sheet.at(c, 1).value, titles[c]);
        QVERIFY(sheet.at(titles.size(), 1).value.isEmpty());
        // Index 0 is 编号2 here, which makes visible[2] the 销售商 column and visible[3] the state
        // column, in step with the sheet's columns.
        const auto visible = TRepExportAction::ReportColumns(f.grid);
        QCOMPARE(int(visible.size()), titles.size());
        for (int rec = 1; rec <= f.ds.RecordCount(); ++rec) {
            // Makes rec the active record while the scope lasts, so that FieldByName reads the row
            // being compared.
            TActiveRecordScope scope(f.ds, rec);
            // The title takes sheet row 0 and the headers row 1, so record 1 is in row 2.
            const int row = rec + 1;
            QCOMPARE(sheet.at(0, row).value.toInt(), f.ds.FieldByName("L_ID")->AsInteger());
            QCOMPARE(sheet.at(1, row).type, QString()); // a number, not a text
            QCOMPARE(sheet.at(2, row).value, f.grid->CellDisplayText(visible[2].Column, rec));
            QCOMPARE(sheet.at(3, row).value, f.grid->CellDisplayText(visible[3].Column, rec)); // 未复核 … 作废
            const TField* rate = f.ds.FieldByName("EN_NLL");
            // A null must leave no cell at all. A zero or an empty text in its place would distort
            // formulas over the column.
            if (rate->IsNull())
                QVERIFY(!sheet.cells.contains({4, row}));
            else
                QCOMPARE(sheet.at(4, row).value.toDouble(), rate->AsFloat());
            // The cell holds the bare day number, the same as AsDateTime; only its style, checked
            // further down, shows it as a date.
            QCOMPARE(sheet.at(5, row).value.toDouble(), f.ds.FieldByName("D_KSRQ")->AsDateTime());
        }
        QCOMPARE(sheet.at(0, 2).value, QString("40"));
        // Sorted downwards, L_ID 1 is the last of 40 records and lands in row 41. By the same
        // count L_ID 3 is record 38, in row 39.
        QCOMPARE(sheet.at(2, 41).value, QStringLiteral("销售商“1”<&>"));
        QCOMPARE(sheet.at(6, 39).value, QString("=SUM(A1)")); // a text stays a text
        QVERIFY(sheet.sheetDoc.select_nodes("//f").empty());
        // Number formats: the scale of the column's decimals (BCD keeps four), dates as dates.
        QCOMPARE(sheet.formatOfStyle.value(sheet.at(4, 2).style), QString("0.0000"));
        QCOMPARE(sheet.formatOfStyle.value(sheet.at(5, 2).style), QString("yyyy-mm-dd"));
        QCOMPARE(sheet.formatOfStyle.value(sheet.at(0, 2).style), QString("0"));
        QVERIFY(sheet.at(3, 2).style != 0); // the centred state column keeps its alignment
        // Header row frozen, title merged over the columns, widths from the grid.
        pugi::xml_node pane = sheet.sheetDoc.select_node("//pane").node();
        QCOMPARE(QString(pane.attribute("state").value()), QString("frozen"));
        // Two rows are frozen: the title and the column headers.
        QCOMPARE(pane.attribute("ySplit").as_int(), 2);
        QCOMPARE(QString(sheet.sheetDoc.select_node("//mergeCell").node().attribute("ref").value()), QString("A1:G1"));
        // The min attribute counts from one, so 3 is the 销售商 column, 160 pixels wide in the
        // fixture. The expected width is 155 / 7, about 22.1, and a difference below 1 is
        // accepted.
        pugi::xml_node salesCol = sheet.sheetDoc.select_node("//col[@min='3']").node();
        QVERIFY(std::fabs(salesCol.attribute("width").as_double() - (160 - 5) / 7.0) < 1.0);
        // No temporary file stays behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.xlsx"}));
    }

    // The operator's way through the save dialog and the question before replacing a file.
    void operatorChoosesTheFile_data()
    {
        QTest::addColumn<QString>("situation");
        for (const char* s : {"cancel", "new", "existingNo", "existingYes", "unwritable", "folder"})
            QTest::newRow(s) << QString(s);
    }
    void operatorChoosesTheFile()
    {
        QFETCH(QString, situation);
        Fixture f(5);
        QTemporaryDir dir;
        // Two targets that cannot be written: a path under /proc, where no ordinary file can be
        // created, and the name of an existing folder.
        const QString target = situation == "unwritable" ? QString("/proc/kv-export.xlsx")
                             : situation == "folder"     ? dir.filePath("sub.xlsx")
                                                         : dir.filePath("TA申购款计息_5_基金A_[2024-01-31].xlsx");
        if (situation == "folder")
            QVERIFY(QDir(dir.path()).mkdir("sub.xlsx"));
        if (situation.startsWith("existing")) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        QString proposed;
        // The hook takes the place of the dialog. It notes the proposed name, enters the target as
        // the operator's choice and returns false for a cancelled dialog.
        const TSaveDialogHook previous = SetSaveDialogHook([&](TSaveDialog& d) {
            proposed = d.FileName;
            d.FileName = target;
            return situation != "cancel";
        });
        MsgBoxResponder boxes;
        if (situation == "existingNo")
            boxes.Answer(IDNO);
        // Yes answers the question about replacing the file, and OK closes the report of success
        // that follows.
        if (situation == "existingYes")
            boxes.Answer(IDYES).Answer(IDOK);
        if (situation == "new" || situation == "unwritable" || situation == "folder")
            boxes.Answer(IDOK);
        TRepExportExcel excel;
        excel.SetTarget(f.grid);
        excel.SetTitle(QStringLiteral("TA申购款计息"));
        excel.SetExportFileName(QStringLiteral("TA申购款计息_5_基金A/B_[2024-01-31]"));
        // True means that the action ran, not that a file was written: it is also expected after a
        // cancel, a No or a failed write.
        QVERIFY(excel.Execute());
        // Restored before the checks, because a failed check leaves the function at once and the
        // hook refers to its local variables.
        SetSaveDialogHook(previous);
        // The proposal is the export name with ".xlsx", with no folder taken from the data.
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("TA申购款计息_5_基金A_B_[2024-01-31].xlsx"));
        // Read after the action has finished. For a missing file or a folder the result is empty.
        const QByteArray content = [&] { QFile r(target); r.open(QIODevice::ReadOnly); return r.readAll(); }();
        if (situation == "cancel") {
            QCOMPARE(boxes.Count(), 0);
            QVERIFY(!QFile::exists(target));
        } else if (situation == "new" || situation == "existingYes") {
            // An xlsx file is a ZIP archive, and those begin with the letters PK.
            QVERIFY(content.startsWith("PK"));
            QVERIFY(boxes.Last().text.contains(QStringLiteral("已导出 5 行")));
        } else if (situation == "existingNo") {
            QCOMPARE(content, QByteArray("old"));
            QCOMPARE(boxes.Count(), 1);
            QVERIFY(boxes.Last().text.contains(QStringLiteral("已存在")));
        } else {
            QCOMPARE(boxes.Count(), 1);
            // The mask 0xF0 keeps only the icon bits of the message box flags. Each comparison
            // counts as 1 or 0, so the sum is the error icon for "unwritable" and the warning icon
            // for "folder".
            QCOMPARE(boxes.Last().flags & 0xF0, MB_ICONERROR * (situation == "unwritable") + MB_ICONWARNING * (situation == "folder"));
            QVERIFY(!QFile::exists("/proc/kv-export.xlsx"));
        }
        if (situation != "unwritable" && situation != "folder") {
            // Nothing but the target stays in the folder.
            const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(left.size(), situation == "cancel" ? 0 : 1);
        }
    }

    void nothingToExport()
    {
        TDBGridEh grid;
        TRepExportExcel excel;
        excel.SetTarget(&grid);
        bool asked = false;
        // The assignment is also the return value: the hook notes that it was called and would
        // accept the dialog.
        const TSaveDialogHook previous = SetSaveDialogHook([&](TSaveDialog&) { return asked = true; });
        MsgBoxResponder boxes;
        boxes.Answer(IDOK);
        QVERIFY(excel.Execute());
        SetSaveDialogHook(previous);
        QVERIFY(!asked);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().flags, MB_ICONWARNING);
        // An update handler that disables the action stops it before anything happens.
        excel.OnUpdate = [&](QObject*) { excel.SetEnabled(false); };
        QVERIFY(!excel.Execute());
        // Still the one box from the first run: a disabled action returns false without showing a
        // message.
        QCOMPARE(boxes.Count(), 1);
    }

    void manyRowsShowProgress()
    {
        Fixture f(25000);
        QTemporaryDir dir;
        TRepExportExcel excel;
        excel.SetTitle("T");
        // Must exist before the export starts. The window opens and closes within that one call,
        // so looking for it afterwards would find nothing.
        WaitWindowWatch watch;
        QVERIFY(excel.ExportToFile(f.grid, dir.filePath("big.xlsx")));
        QVERIFY(watch.shows >= 1);
        QVERIFY(!WaitFormWindow());
        // The fixture is unsorted here, so the last record has L_ID 25000 and is in row 25001,
        // behind the title and the headers. This shows that the rows were written to the end.
        QCOMPARE(Sheet(dir.filePath("big.xlsx")).at(0, 25001).value.toInt(), 25000);
    }

    void printWritesPdfWithPagesAndTitle_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("memoWidth");
        QTest::addColumn<bool>("landscape");
        // As set in the fixture, the columns add up to 520 pixels without the memo. The second
        // row's memo of 400 brings them to 920, which calls for landscape.
        QTest::newRow("one page, portrait") << 5 << 0 << false;
        QTest::newRow("many pages, landscape") << 200 << 400 << true;
    }
    void printWritesPdfWithPagesAndTitle()
    {
        QFETCH(int, rows);
        QFETCH(int, memoWidth);
        QFETCH(bool, landscape);
        Fixture f(rows, memoWidth);
        QTemporaryDir dir;
        TRepPrintAction print;
        print.SetTarget(&f.window);
        print.SetTitle(QStringLiteral("TA申购款计息"));
        QCOMPARE(TRepPrintAction::NeedsLandscape(f.grid), landscape);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("count.pdf"));
        // Comes before PrintTo so that the pages are counted with the layout chosen for this grid.
        TRepPrintAction::SetUpPrinter(f.grid, &printer);
        const int pages = print.PrintTo(f.grid, &printer);
        QVERIFY(rows < 10 ? pages == 1 : pages > 3);
        // With KV_KEEP_PDF set, the file goes to a fixed folder and can be looked at after the
        // run; otherwise it disappears with the temporary folder.
        const QString file = qEnvironmentVariableIsSet("KV_KEEP_PDF") ? QString("/tmp/grid/list%1.pdf").arg(rows) : dir.filePath("list.pdf");
        QString error;
        QVERIFY2(print.PrintToPdf(f.grid, file, &error), qPrintable(error));
        PdfText pdf(file);
        // The count returned by PrintTo must equal the number of page objects in the file that
        // PrintToPdf wrote separately.
        QCOMPARE(pdf.pages, pages);
        QVERIFY(pdf.contains(QStringLiteral("TA申购款计息")));
        QVERIFY(pdf.contains(QStringLiteral("开始日期")));
        // The number of the last page equals the total. The blank after it matters: without it, a
        // search for page 1 would also match page 12.
        QVERIFY(pdf.contains(QStringLiteral("第 %1 ").arg(pages)));
        QVERIFY(pdf.contains(QStringLiteral("共 %1 ").arg(pages)));
        // State 3 belongs to row 3, so even the run with five rows prints this text.
        QVERIFY(pdf.contains(QStringLiteral("修改"))); // a state shown as its text
        // A4 measures 595 by 842 points, so a width of 842 means landscape; 841 allows for
        // rounding. The next check requires 595 otherwise, so a page size that is not found at all
        // cannot pass as portrait.
        const bool wide = pdf.raw.contains("/MediaBox [0 0 842") || pdf.raw.contains("/MediaBox [0 0 841");
        QVERIFY(wide || pdf.raw.contains("/MediaBox [0 0 595"));
        QCOMPARE(wide, landscape);
    }
};

// Supplies main() with the application object, which the widgets and the event filter on qApp need
// before a test runs.
QTEST_MAIN(tst_repactions)
#include "tst_repactions.moc"
