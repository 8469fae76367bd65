// libCustForm.so: the host's entry forms that plug-ins call by name. "Select_KM" is the
// accounting-subject picker over the leaf subjects of one book.

#include "Dllinterface.h"
#include "Variant.h"
#include "XMLOperator.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// C linkage keeps the plain function name, so the entry point can be looked up by it.
#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Subject {
    QString code;
    QString name;
};

// Shows the subjects in a table that the search text narrows. Every cell carries its subject's
// position in the full list, so a choice stays correct however the rows are filtered. The caller
// runs exec and then asks currentIndex.
class TSelectKMForm : public QDialog {
public:
    TSelectKMForm(const QList<Subject>& subjects, const QString& preset, QWidget* parent)
        : QDialog(parent), m_subjects(subjects)
    {
        setObjectName(QStringLiteral("SelectKMForm"));
        setWindowTitle(QStringLiteral("选择会计科目"));
        resize(460, 420);
        auto* layout = new QVBoxLayout(this);
        auto* hint = new QLabel(QStringLiteral("查找（代码或名称）："), this);
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("edtSearch"));
        m_list = new QTableWidget(this);
        m_list->setObjectName(QStringLiteral("lvKM"));
        m_list->setColumnCount(2);
        m_list->setHorizontalHeaderLabels({QStringLiteral("科目代码"), QStringLiteral("科目名称")});
        m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->verticalHeader()->setVisible(false);
        m_list->horizontalHeader()->setStretchLastSection(true);
        auto* buttons = new QDialogButtonBox(this);
        m_ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        m_ok->setObjectName(QStringLiteral("btnOK"));
        QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        layout->addWidget(hint);
        layout->addWidget(m_search);
        layout->addWidget(m_list, 1);
        layout->addWidget(buttons);

        connect(m_search, &QLineEdit::textChanged, this, [this]() { fill(); });
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(m_list, &QTableWidget::cellDoubleClicked, this, [this]() { accept(); });
        connect(m_list, &QTableWidget::itemSelectionChanged, this, [this]() {
            m_ok->setEnabled(currentIndex() >= 0);
        });
        // The search box is still empty, so this first fill lists every subject and the preset can
        // be found among them. A preset that matches no code selects nothing, unless fill has
        // already chosen a sole subject.
        fill();
        for (int r = 0; r < m_list->rowCount(); ++r)
            if (m_subjects[m_list->item(r, 0)->data(Qt::UserRole).toInt()].code == preset && !preset.isEmpty())
                m_list->selectRow(r);
        // Set explicitly, because without a selection no change signal has come and the button
        // would start enabled.
        m_ok->setEnabled(currentIndex() >= 0);
        m_search->setFocus();
    }

    // The chosen subject's position in the list given, -1 when none.
    int currentIndex() const
    {
        // Selecting a row selects both its cells, and both hold the same position, so the first
        // one will do.
        const QList<QTableWidgetItem*> sel = m_list->selectedItems();
        return sel.isEmpty() ? -1 : sel.first()->data(Qt::UserRole).toInt();
    }

private:
    // Rebuilds the table on each change of the search text, which also drops the earlier
    // selection. With codes "1001" and "1002", typing "1002" leaves the second subject in table
    // row 0. Its stored position is 1, and that is what currentIndex returns.
    void fill()
    {
        const QString needle = m_search->text().trimmed();
        m_list->setRowCount(0);
        for (int i = 0; i < m_subjects.size(); ++i) {
            const Subject& s = m_subjects[i];
            if (!needle.isEmpty() && !s.code.contains(needle, Qt::CaseInsensitive)
                && !s.name.contains(needle, Qt::CaseInsensitive))
                continue;
            const int row = m_list->rowCount();
            m_list->insertRow(row);
            auto* code = new QTableWidgetItem(s.code);
            code->setData(Qt::UserRole, i);
            auto* name = new QTableWidgetItem(s.name);
            name->setData(Qt::UserRole, i);
            m_list->setItem(row, 0, code);
            m_list->setItem(row, 1, name);
        }
        // A search that leaves one subject chooses it.
        if (m_list->rowCount() == 1)
            m_list->selectRow(0);
    }

    // Must keep the order of the caller's list, because SelectKM uses currentIndex on its own
    // copy.
    QList<Subject> m_subjects;
    QLineEdit* m_search = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
};

// Reads the parameters, asks the host for the subjects of the book, filters them and lets the
// operator pick. Each failure sets error before returning -1.
int SelectKM(const QString& params, Variant& result, QString& error)
{
    TXMLOperator in(params);
    if (!in.IsValid()) {
        error = QStringLiteral("科目选择参数无法解析：%1").arg(in.ParseError());
        return -1;
    }
    const QString preset = in.GetElementAttr(QString(), QStringLiteral("KM")).ToString();
    const QString fund = in.GetElementAttr(QString(), QStringLiteral("FundID")).ToString();
    const QString jdfx = in.GetElementAttr(QString(), QStringLiteral("Jdfx")).ToString();
    // An empty Ywlb is replaced by "2005" before the query is built.
    QString ywlb = in.GetElementAttr(QString(), QStringLiteral("Ywlb")).ToString();
    if (ywlb.isEmpty())
        ywlb = QStringLiteral("2005");
    if (fund.isEmpty()) {
        error = QStringLiteral("请先选择账套");
        return -1;
    }

    Variant answer;
    QByteArray hostError;
    // The values are escaped because they come from the caller and would otherwise break the
    // attribute quoting. One arg call fills both, so a "%2" inside the first is left alone.
    const QString query = QStringLiteral("<param FundID=\"%1\" YWLB = \"%2\"/>").arg(XmlAttrEscape(fund), XmlAttrEscape(ywlb));
    if (BussinessMethod(QByteArrayLiteral("Account_KMList_Leaf"), query.toUtf8(), answer, hostError) < 0) {
        error = QString::fromUtf8(hostError);
        if (error.isEmpty())
            error = QStringLiteral("获取会计科目信息失败");
        return -1;
    }
    QList<Subject> subjects;
    if (const RecordsetPtr rs = XmlToRecordSet(answer)) {
        // The code and name columns are required; without either, the list stays empty and the
        // call ends with the error below. Without l_jdfx the rows are simply not filtered.
        const int cJdfx = rs->FieldIndex(QStringLiteral("l_jdfx"));
        const int cCode = rs->FieldIndex(QStringLiteral("vc_code"));
        const int cName = rs->FieldIndex(QStringLiteral("vc_name"));
        if (cCode >= 0 && cName >= 0)
            for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
                // With Jdfx "1", a row whose l_jdfx reads "2" is skipped; an empty Jdfx keeps
                // every row.
                if (!jdfx.isEmpty() && cJdfx >= 0 && rs->Value(cJdfx).ToString() != jdfx)
                    continue;
                subjects.append({rs->Value(cCode).ToString(), rs->Value(cName).ToString()});
            }
    }
    // Also reached when the answer gave no recordset or the Jdfx filter removed every row, so the
    // dialog never opens empty.
    if (subjects.isEmpty()) {
        error = QStringLiteral("账套%1没有可选的会计科目").arg(fund);
        return -1;
    }

    TSelectKMForm form(subjects, preset, QApplication::activeWindow());
    // Accepting without a selected row counts as cancelling. result then still holds the empty
    // text that CustEntryFunc put there.
    if (form.exec() != QDialog::Accepted || form.currentIndex() < 0)
        return 0;
    // The dialog was given this same list, so its position is valid here.
    const Subject& chosen = subjects[form.currentIndex()];
    TXMLOperator out(QStringLiteral("<Result/>"));
    out.SetElement(QString(), {QStringLiteral("Value"), QStringLiteral("ValueText")},
                   QStringList{chosen.code, chosen.name});
    result = Variant(out.XML());
    return 1;
}

} // namespace

// The host's entry forms: method name and parameters in, an XML answer in result. Positive:
// something was chosen; 0: the operator cancelled; negative: failure, the reason in error.
KV_EXPORT int CustEntryFunc(const QString& method, const QString& params, Variant& result, QString& error)
{
    // Both outputs are reset first, so nothing from an earlier call remains when the operator
    // cancels or the method is unknown.
    error.clear();
    result = Variant(QString());
    if (method.compare(QStringLiteral("Select_KM"), Qt::CaseInsensitive) == 0)
        return SelectKM(params, result, error);
    error = QStringLiteral("不支持的调用：%1").arg(method);
    return -1;
}
