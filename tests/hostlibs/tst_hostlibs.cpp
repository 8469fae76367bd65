// The host libraries looked up by name: dictionaries and database date (kvCommon), dialog
// skinning (kvSkin) and the subject picker (CustForm), each answered through the host.
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "Classes.h"
#include "DateUtils.h"
#include "Dllinterface.h"
#include "ModalDriver.h"
#include "RowsetBuilder.h"
#include "ScriptedHost.h"
#include "TestMain.h"

namespace {
using FillFn = int (*)(const char16_t*, TStrings*, TStrings*);
using DateFn = double (*)();
using SkinFn = void (*)(QWidget*, int);
using EntryFn = int (*)(const QString&, const QString&, Variant&, QString&);

// The pointer borrows the string's own buffer. A temporary made from a literal lasts only to the
// end of the full expression, so use the result inside the same call and never store it.
const char16_t* Utf16(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

QString Subjects()
{
    // Sides 1 and 2 alternate, two rows each, so a filter on l_jdfx leaves two of four rows. Only
    // 1132 contains 应收, while three names share 利息.
    return MakeRowsetXml({"l_jdfx", "vc_name", "vc_code"},
                         {{"1", "银行存款", "1002"}, {"2", "应付利息", "2231"},
                          {"1", "应收利息", "1132"}, {"2", "利息收入", "6011"}});
}
} // namespace

class tst_hostlibs : public QObject {
    Q_OBJECT

    template <class Fn> Fn Find(const char* lib, const char* proc)
    {
        // The cast is unchecked: Fn must match the exported function's real signature, because the
        // compiler cannot compare them. Callers pass the .dll name although the file on disk is a
        // lib*.so, so the look-up has to map one to the other.
        return reinterpret_cast<Fn>(GetLibProcAddress(QString::fromLatin1(lib), proc));
    }

private slots:
    void initTestCase()
    {
        // Qt Test skips the test functions when initTestCase fails, so an unbuilt library is
        // reported here by name.
        for (const char* lib : {"libkvCommon.so", "libkvSkin.so", "libCustForm.so"})
            QVERIFY2(QFile::exists(QCoreApplication::applicationDirPath() + "/" + lib), lib);
    }

    void dictionaryFill()
    {
        ScriptedHost host;
        host.Answer("Get_Dictionary", MakeRowsetXml({"vc_code", "vc_name"}, {{"1", "张三"}, {"2", "李四"}}));
        auto fill = Find<FillFn>("kvCommon.dll", "FillDictionaryToItems");
        QVERIFY(fill);
        TStringList values, items;
        values.Add("old");
        // The result counts the rows added, not the length of the list: values ends with three
        // entries, yet the answer is 2.
        QCOMPARE(fill(Utf16("用户<列表>"), &values, &items), 2);
        QCOMPARE(values.ToQStringList(), QStringList({"old", "1", "2"})); // appended
        QCOMPARE(items.ToQStringList(), QStringList({"张三", "李四"}));
        // The dictionary name travels inside an XML attribute, so its angle brackets must arrive
        // escaped.
        QCOMPARE(host.Calls().last().params, QString("<Param Name=\"用户&lt;列表&gt;\"/>"));
        QCOMPARE(fill(Utf16("用户列表"), nullptr, &items), 2); // an absent list is skipped
        QCOMPARE(items.Count(), 4);
    }

    void dictionaryFailures()
    {
        ScriptedHost host;
        auto fill = Find<FillFn>("kvCommon.dll", "FillDictionaryToItems");
        TStringList values, items;
        host.Fail("Get_Dictionary", "no");
        QCOMPARE(fill(Utf16("x"), &values, &items), 0);
        host.Answer("Get_Dictionary", "this is no rowset");
        QCOMPARE(fill(Utf16("x"), &values, &items), 0);
        host.Answer("Get_Dictionary", MakeRowsetXml({"code", "name"}, {{"1", "a"}}));
        QCOMPARE(fill(Utf16("x"), &values, &items), 0); // columns it does not know
        // Checked after all three failures together: neither list may keep a partly filled row.
        QCOMPARE(values.Count() + items.Count(), 0);
    }

    void databaseDate()
    {
        ScriptedHost host;
        auto date = Find<DateFn>("kvCommon.dll", "GetDatabaseDate");
        QVERIFY(date);
        host.Answer("Get_DatabaseDate", MakeRowsetXml({"d_date:date"}, {{"2024-05-06T10:30:00"}}));
        // Dates count in days, so 10:30 adds 10.5 / 24 = 0.4375 to the day; the time of day must
        // survive.
        QCOMPARE(date(), EncodeDate(2024, 5, 6) + EncodeTime(10, 30, 0));
        QCOMPARE(host.Calls().last().params, QString("<Param/>"));
        host.Fail("Get_DatabaseDate", "down");
        const double local = date();
        // One twenty-fourth of a day allows an hour's difference.
        QVERIFY(qAbs(local - Now()) < 1.0 / 24); // the local clock
    }

    void skinAppliesHostLook()
    {
        auto skin = Find<SkinFn>("kvSkin.dll", "SkinDialogForm");
        QVERIFY(skin);
        QFont hostFont("宋体", 11);
        const QFont before = QApplication::font();
        QApplication::setFont(hostFont);
        QDialog dlg;
        QLineEdit edit(&dlg);
        // Size 15 and bold differ from the host's 11 and regular weight, so a skin that copied the
        // whole font would show up below.
        QFont own("Sans", 15, QFont::Bold);
        edit.setFont(own);
        skin(&dlg, 0);
        QCOMPARE(dlg.font().family(), hostFont.family());
        QCOMPARE(edit.font().family(), hostFont.family()); // the host's typeface
        QCOMPARE(edit.font().pointSize(), 15);              // its own size and weight
        QVERIFY(edit.font().bold());
        skin(nullptr, 0); // harmless
        QApplication::setFont(before);
    }

    // The picker lists the book's leaf subjects of one side, finds by code or name, and
    // answers the chosen code and its display text.
    void subjectPickerChooses()
    {
        ScriptedHost host;
        host.Answer("Account_KMList_Leaf", Subjects());
        auto entry = Find<EntryFn>("CustForm.dll", "CustEntryFunc");
        QVERIFY(entry);
        int listed = -1;
        // The driver must exist before entry is called, since its callback works on the dialog
        // while that call is still running.
        ModalDriver driver([&](QWidget* dlg) {
            auto* list = dlg->findChild<QTableWidget*>("lvKM");
            listed = list->rowCount();
            dlg->findChild<QLineEdit*>("edtSearch")->setText("应收");
            QCOMPARE(list->rowCount(), 1);
            // No row is selected here, so OK has to take the single row the search left.
            dlg->findChild<QPushButton*>("btnOK")->click();
        });
        Variant result;
        QString error;
        const int rc = entry("Select_KM", "<Params KM=\"\" FundID=\"5\" LeafOnly=\"True\" Ywlb=\"2005\" Jdfx=\"1\"/>", result, error);
        QVERIFY(driver.Closed());
        QCOMPARE(rc, 1);
        QCOMPARE(listed, 2); // debit side only
        QCOMPARE(result.ToString(), QString("<Result Value=\"1132\" ValueText=\"应收利息\"/>"));
        // Compared character for character, including the blanks around the second equals sign.
        // Jdfx is not sent, so the picker itself filters the four returned rows down to two.
        QCOMPARE(host.Calls().last().params, QString("<param FundID=\"5\" YWLB = \"2005\"/>"));
        QVERIFY(!host.Calls().last().wide);
    }

    void subjectPickerCancelAndFailures()
    {
        ScriptedHost host;
        host.Answer("Account_KMList_Leaf", Subjects());
        auto entry = Find<EntryFn>("CustForm.dll", "CustEntryFunc");
        Variant result;
        QString error;
        {
            // The inner block ends the driver before the failing calls below. Cancelling answers 0
            // with an empty error, which sets it apart from a choice (1) and a failure (-1).
            ModalDriver driver([](QWidget* dlg) { dlg->findChild<QPushButton*>("btnCancel")->click(); });
            QCOMPARE(entry("Select_KM", "<Params KM=\"2231\" FundID=\"5\" Jdfx=\"2\"/>", result, error), 0);
            QVERIFY(driver.Closed());
            QVERIFY(error.isEmpty());
        }
        host.Fail("Account_KMList_Leaf", "账套不存在");
        QCOMPARE(entry("Select_KM", "<Params KM=\"\" FundID=\"9\" Jdfx=\"1\"/>", result, error), -1);
        QCOMPARE(error, QString("账套不存在"));
        // A well-formed rowset with no rows counts as a failure too, not as an empty list to
        // choose from.
        host.Answer("Account_KMList_Leaf", MakeRowsetXml({"l_jdfx", "vc_name", "vc_code"}, {}));
        QCOMPARE(entry("Select_KM", "<Params KM=\"\" FundID=\"9\" Jdfx=\"1\"/>", result, error), -1);
        QVERIFY(!error.isEmpty());
        QCOMPARE(entry("Select_KM", "<Params KM=", result, error), -1); // broken parameters
        QCOMPARE(entry("Select_XX", "<Params/>", result, error), -1);
        // An unknown form name is repeated in the error text, so the caller can see which request
        // was refused.
        QVERIFY(error.contains("Select_XX"));
    }
};

KV_TEST_MAIN(tst_hostlibs)
#include "tst_hostlibs.moc"
