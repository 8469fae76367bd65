/*
 * Decides whether a report can run on a grid and describes the columns it will show. Execute
 * refreshes the action, finds the grid through TargetGrid, and hands it to the subclass's
 * ExecuteReport only when its data set is open and ReportColumns finds at least one column.
 * ReportColumns reduces column and field types to a few value kinds, so a subclass can choose its
 * output without looking at database types.
 */
#include "RepExportAction.h"

#include "kvMsgBox.h"

#include <QRegularExpression>

TRepExportAction::TRepExportAction(QObject* owner) : TAction(owner) {}

TRepExportAction::~TRepExportAction() = default;

TDBGridEh* TRepExportAction::TargetGrid() const
{
    // The QPointer turns null by itself when the target widget is destroyed.
    if (!m_target)
        return nullptr;
    if (auto* grid = qobject_cast<TDBGridEh*>(m_target.data()))
        return grid;
    return m_target->findChild<TDBGridEh*>();
}

QString TRepExportAction::MessageCaption() const
{
    return Caption().isEmpty() ? QStringLiteral("报表") : Caption();
}

// False means only that the action was disabled; a warning about missing data still counts as
// handled.
bool TRepExportAction::Execute()
{
    Update();
    if (!isEnabled())
        return false;
    TDBGridEh* grid = TargetGrid();
    TADODataSet* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || !ds->Active() || ReportColumns(grid).empty()) {
        kvMsgBox(QStringLiteral("没有可输出的数据。"), MessageCaption(), MB_ICONWARNING);
        return true;
    }
    ExecuteReport(grid);
    return true;
}

namespace {
// Digits after the point of a display format such as "#,##0.00" or "0.####"; -1 when the
// format has no point.
int decimalsOfFormat(const QString& format)
{
    const int dot = format.indexOf(u'.');
    // An empty format leaves the precision open (-1); a whole-number format such as "#,##0" means
    // 0.
    if (dot < 0)
        return format.isEmpty() ? -1 : 0;
    int n = 0;
    for (int i = dot + 1; i < format.size() && (format[i] == u'0' || format[i] == u'#'); ++i)
        ++n;
    return n;
}
} // namespace

std::vector<TReportColumn> TRepExportAction::ReportColumns(TDBGridEh* grid)
{
    std::vector<TReportColumn> out;
    if (!grid)
        return out;
    TADODataSet* ds = grid->DataSet();
    for (TColumnEh* c : grid->VisibleColumns()) {
        TField* f = c->Field();
        if (!f)
            continue; // columns the frame draws itself (serial number, selection) carry no data
        TReportColumn rc;
        rc.Column = c;
        rc.Title = c->Title()->Caption();
        rc.Width = grid->columnWidth(grid->Columns()->IndexOf(c));
        if (rc.Width <= 0)
            rc.Width = c->Width();
        rc.Alignment = c->Alignment();
        const TColumnEhType type = c->GetColumnType();
        // Tested before the field type: a pick-list column over an integer key must report as
        // text, not as its key number.
        if (type == ctKeyPickList) {
            rc.ValueKind = TReportColumn::Text;
        } else if (type == ctCheckboxes) {
            rc.ValueKind = TReportColumn::Boolean;
        } else {
            switch (f->DataType()) {
            case ftSmallint: case ftInteger: case ftLargeint:
                rc.ValueKind = TReportColumn::Integer;
                rc.Decimals = 0;
                break;
            case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: {
                rc.ValueKind = TReportColumn::Number;
                rc.Decimals = decimalsOfFormat(f->DisplayFormat());
                // With no display format the declared scale decides, capped at 4 for ftBCD: scale
                // 6 gives 4 there and 6 for ftFMTBcd. Scale 0 leaves -1.
                if (rc.Decimals < 0 && (f->DataType() == ftBCD || f->DataType() == ftFMTBcd) && ds) {
                    const TFieldDef* def = ds->FieldDefs().FindDef(f->FieldName());
                    if (def && def->NumericScale > 0)
                        rc.Decimals = f->DataType() == ftBCD ? std::min(def->NumericScale, 4) : def->NumericScale;
                }
                break;
            }
            case ftDate: case ftDateTime: case ftTime:
                rc.ValueKind = TReportColumn::Date;
                break;
            case ftBoolean:
                rc.ValueKind = TReportColumn::Boolean;
                break;
            default:
                rc.ValueKind = TReportColumn::Text;
                break;
            }
        }
        out.push_back(rc);
    }
    return out;
}
