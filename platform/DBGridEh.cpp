/*
 * Shows a data set as a table, with titles, an indicator strip and an overlay for frozen columns.
 * The view's current index and the data set's current record follow each other: data link events
 * lead to syncCurrent, moves in the view to currentChanged, and the syncing flag stops one from
 * answering the other. Structural changes run through reset, which rebuilds default columns,
 * reloads the model's row and column counts, applies widths and then places the current row, in
 * that order. The delegate sends each cell to paintCell, and resets or scrolls reported during a
 * paint wait for a timer. Model rows count from 0, record numbers from 1.
 */
#include "DBGridEh.h"

#include "Keys.h"
#include "Menus.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kIndicatorWidth = 12;

// The grid paints its titles and markers the same on every desktop: one Fusion style for all
// grids, living as long as the application.
QStyle* kvGridStyle()
{
    // The style belongs to qApp, since setStyle does not take ownership. The QPointer turns null
    // if the style is deleted, and the next call then makes a new one.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        // The factory returns null for a style it cannot make; the widgets given that null then
        // keep the application's style.
        if (style)
            style->setParent(qApp);
    }
    return style;
}

// Key events pass no buttons, so they yield only the modifier flags; Shift held during a left
// press gives ssShift and ssLeft.
TShiftState shiftFrom(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton)
{
    TShiftState s;
    if (mods & Qt::ShiftModifier)
        s << ssShift;
    if (mods & Qt::ControlModifier)
        s << ssCtrl;
    if (mods & Qt::AltModifier)
        s << ssAlt;
    if (buttons & Qt::LeftButton)
        s << ssLeft;
    if (buttons & Qt::RightButton)
        s << ssRight;
    if (buttons & Qt::MiddleButton)
        s << ssMiddle;
    return s;
}

// On false, out is left unset. raiseMouseDown then drops the press, so side buttons raise no
// event.
bool buttonOf(Qt::MouseButton b, TMouseButton& out)
{
    switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
    }
}

// Used for the default alignment of a column; f must not be null.
bool isNumericField(const TField* f)
{
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftLargeint: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Model: rows are the data set's view positions, columns the grid's columns.

class TDBGridEhModel final : public QAbstractTableModel {
public:
    explicit TDBGridEhModel(TDBGridEh* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // The counts are those taken by the last reload, not the live ones. Between two resets the
    // views therefore see a constant shape, even when the data set has already grown or shrunk.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_cols; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Colours, fonts and alignment do not travel through model roles: paintCell works them out
        // from the column and the grid.
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return cellText(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        // Until reload has run, the header can still hold more sections than there are columns,
        // and Items throws for an index outside the list.
        if (section < 0 || section >= m_grid->Columns()->Count())
            return QVariant();
        return m_grid->Columns()->Items(section)->Title()->Caption();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // The one way the grid reads a cell's text (painting, copying, exporting): counted.
    QString cellText(int row, int col) const
    {
        // Counted before the checks, so a request that ends in an empty string counts too. Check
        // box cells do not come this way; paintCell counts those itself.
        ++reads;
        TADODataSet* ds = m_grid->DataSet();
        // While controls are disabled the count can be stale: a row past the end is empty.
        if (!ds || !ds->Active() || row < 0 || row >= ds->RecordCount() || col < 0 || col >= m_grid->Columns()->Count())
            return QString();
        // DisplayText reads the fields of the record the data set stands on, so the scope must be
        // in place first. Model row 0 is record 1.
        TActiveRecordScope scope(*ds, row + 1);
        return m_grid->Columns()->Items(col)->DisplayText();
    }

    // Takes the new counts between the begin and end of a model reset, which makes the views and
    // the selection model drop their old indexes. The current index is lost with them, so reset
    // finishes with syncCurrent.
    void reload()
    {
        beginResetModel();
        TADODataSet* ds = m_grid->DataSet();
        m_rows = ds && ds->Active() ? ds->RecordCount() : 0;
        m_cols = m_grid->Columns()->Count();
        endResetModel();
    }

    // Mutable because cellText is const; read and cleared through DataReads and ResetDataReads.
    mutable quint64 reads = 0;

private:
    TDBGridEh* m_grid;
    int m_rows = 0;
    int m_cols = 0;
};

// ---------------------------------------------------------------------------------------

class TDBGridEhDelegate final : public QStyledItemDelegate {
public:
    explicit TDBGridEhDelegate(TDBGridEh* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The height is the one all rows share, which applyOptions works out.
        return QSize(64, m_grid->RowHeight());
    }

private:
    TDBGridEh* m_grid;
};

// Column titles: markers and title alignment from the columns; only title buttons look pressed.
class TDBGridEhHeader final : public QHeaderView {
public:
    TDBGridEhHeader(TDBGridEh* grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_grid(grid)
    {
        // Without clickable sections the header would not emit sectionClicked, and titleClicked
        // would not be reached.
        setSectionsClickable(true);
        setSectionsMovable(false);
        setHighlightSections(false);
        // Lets a section shrink to one pixel, the lowest width fittedWidths hands out; a larger
        // minimum from the style would override the calculated widths.
        setMinimumSectionSize(1);
        setSectionResizeMode(QHeaderView::Interactive);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setStyle(kvGridStyle());
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        // The base fills the whole option first; the marker, alignment and state set below replace
        // parts of it.
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (logicalIndex < 0 || logicalIndex >= m_grid->Columns()->Count())
            return;
        const TColumnEh* c = m_grid->Columns()->Items(logicalIndex);
        switch (c->Title()->SortMarker()) {
        // Fusion draws SortUp as an upward arrow (the grid pins Fusion for this).
        case smUpEh: option->sortIndicator = QStyleOptionHeader::SortUp; break;
        case smDownEh: option->sortIndicator = QStyleOptionHeader::SortDown; break;
        default: option->sortIndicator = QStyleOptionHeader::None; break;
        }
        switch (c->Title()->Alignment()) {
        case taCenter: option->textAlignment = Qt::AlignHCenter | Qt::AlignVCenter; break;
        case taRightJustify: option->textAlignment = Qt::AlignRight | Qt::AlignVCenter; break;
        default: option->textAlignment = Qt::AlignLeft | Qt::AlignVCenter; break;
        }
        // This changes only the look: a click on such a title still raises OnTitleClick, but not
        // OnTitleBtnClick.
        if (!c->Title()->TitleButton())
            option->state &= ~QStyle::State_Sunken;
    }

private:
    TDBGridEh* m_grid;
};

// The indicator column: the vertical header, fixed, with the arrow on the current row.
class TDBGridEhIndicator final : public QHeaderView {
public:
    TDBGridEhIndicator(TDBGridEh* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        // Row heights come from applyOptions alone, so the operator cannot drag them.
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
        setMinimumSectionSize(1);
    }
    // The table takes the width of its vertical header from this hint; the height plays no part.
    QSize sizeHint() const override { return QSize(kIndicatorWidth, 0); }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The base is not called, so no row numbers appear in the strip.
        painter->fillRect(rect, ColorToQColor(clBtnFace));
        // The shadow at the bottom and right is drawn either way. Without dghFixed3D the top and
        // left lines take the face colour and vanish into the background.
        const bool fixed3D = m_grid->OptionsEh().Contains(dghFixed3D);
        painter->setPen(ColorToQColor(fixed3D ? clBtnHighlight : clBtnFace));
        painter->drawLine(rect.topLeft(), rect.topRight());
        painter->drawLine(rect.topLeft(), rect.bottomLeft());
        painter->setPen(ColorToQColor(clBtnShadow));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->drawLine(rect.topRight(), rect.bottomRight());
        // The arrow follows the view's index rather than the data set, so it stays on the row that
        // paintCell highlights. A change of row repaints this strip through Invalidate.
        const QModelIndex cur = m_grid->currentIndex();
        if (cur.isValid() && cur.row() == logicalIndex) {
            // A small right-pointing arrow, centred.
            const int cx = rect.left() + rect.width() / 2 - 2;
            const int cy = rect.top() + rect.height() / 2;
            painter->setPen(Qt::black);
            // Four vertical strokes, each one pixel further right and two pixels shorter: the
            // first runs from cy - 3 to cy + 3, the last is the single point at cy.
            for (int i = 0; i < 4; ++i)
                painter->drawLine(cx + i, cy - 3 + i, cx + i, cy + 3 - i);
        }
    }

private:
    TDBGridEh* m_grid;
};

// The frozen columns: an overlay view over the left part of the grid sharing its model and
// selection model; only its vertical position follows the grid.
class TDBGridEhFrozenView final : public QTableView {
public:
    explicit TDBGridEhFrozenView(TDBGridEh* grid);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyboardSearch(const QString&) override {}
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TDBGridEh* m_grid;
};

// Turns data set events into work of matching size: structural events ask for a full reset, a
// scroll moves the current index, and a changed record needs just a repaint.
class TDBGridEhLink final : public TDataLink {
public:
    explicit TDBGridEhLink(TDBGridEh* grid) : m_grid(grid) {}
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled() override;
    void RecordChanged(TField* field) override;
    void LayoutChanged() override;

private:
    TDBGridEh* m_grid;
};

// The grid's working state and the steps shared by the grid, its headers, the overlay and the data
// link, which all reach it through d.
struct TDBGridEh::Private {
    // Both initialisers use the parameter q, which hides the member of the same name.
    explicit Private(TDBGridEh* q) : q(q), link(q) {}
    TDBGridEh* q;
    TDBGridEhLink link;
    // This and the four pointers below are Qt children of the grid, which deletes them. The frozen
    // overlay stays null until updateFrozen first needs it.
    TDBGridEhModel* model = nullptr;
    TDBGridEhDelegate* delegate = nullptr;
    TDBGridEhHeader* header = nullptr;
    TDBGridEhIndicator* indicator = nullptr;
    TDBGridEhFrozenView* frozen = nullptr;
    // paintCell fills it and DefaultDrawColumnCell reads it, so its content is meaningful just
    // during the paint of one cell.
    TColCellParamsEh params; // reused for every painted cell
    // Also set while currentChanged moves the data set. DataSetScrolled returns at once while it
    // is on, and currentChanged leaves the record alone.
    bool syncing = false;          // setting the current index from the data set
    // sectionResized ignores the headers' signals while this is set; otherwise a fitted width
    // would be stored as if the operator had dragged it.
    bool applyingGeometry = false; // writing widths to the headers
    // Tells that a timer is already waiting, so several events during one paint lead to one reset.
    bool resetQueued = false;
    bool scrollQueued = false;
    // A starting value; the grid's constructor ends in applyOptions, which replaces it.
    int rowHeight = 20;

    void reset();
    void syncCurrent();
    void applyGeometry();
    void applyOptions();
    void updateFrozen();
    void layoutFrozen();
    void sectionResized(QHeaderView* from, int logical, int newSize);
    std::vector<int> fittedWidths() const;
    int frozenModelCount() const; // leading model columns held by the overlay
    void rebuildDefaultColumns();
    void paintCell(QPainter* painter, const QRect& rect, const QModelIndex& index, const QWidget* widget);
    void titleClicked(int logical);
    void raiseMouseDown(QMouseEvent* event, const QPoint& gridPos, bool dbl);
    void queueReset();
};

// ---------------------------------------------------------------------------------------
// Titles and columns

QString TColumnTitleEh::Caption() const
{
    // A caption set by code wins even when it is empty. Without one the title shows the field's
    // label, or the plain field name while the data set is closed or has no such field.
    if (m_captionSet)
        return m_caption;
    if (const TField* f = m_column->Field())
        return f->DisplayLabel();
    return m_column->FieldName();
}

void TColumnTitleEh::SetCaption(const QString& caption)
{
    m_caption = caption;
    // The separate flag is what lets an empty caption count as set.
    m_captionSet = true;
    m_column->changed(false);
}

void TColumnTitleEh::SetAlignment(TAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    m_column->changed(false);
}

bool TColumnTitleEh::TitleButton() const
{
    // Three states: below zero means not set here, and the grid's column defaults decide; 0 and 1
    // are the column's own answer. A column without a grid has no title button by default.
    if (m_titleButton >= 0)
        return m_titleButton != 0;
    TDBGridEh* g = m_column->Grid();
    return g && g->ColumnDefValues()->Title()->TitleButton();
}

void TColumnTitleEh::SetTitleButton(bool on)
{
    m_titleButton = on ? 1 : 0;
    m_column->changed(false);
}

void TColumnTitleEh::SetSortMarker(TSortMarkerEh marker)
{
    if (marker == m_sortMarker)
        return;
    m_sortMarker = marker;
    m_column->changed(false);
}

void TColumnDefValuesEh::TitleDefValues::SetTitleButton(bool on)
{
    if (on == m_titleButton)
        return;
    m_titleButton = on;
    // A repaint is enough, because columns without a setting of their own look the default up each
    // time.
    if (m_grid)
        m_grid->columnsChanged(false);
}

// Lets a cell find its key without walking the key list, which matters because the lookup runs for
// each painted cell.
struct TColumnEh::KeyMap {
    QHash<QString, int> index; // case-folded key -> first position in the key list
};

TColumnEh::TColumnEh(TDBGridColumnsEh* columns) : m_columns(columns)
{
    // DisplayText looks keys up in the map, not in the list, so the map has to follow each change.
    // The pick list shares the handler for the sake of the repaint.
    auto onList = [this](QObject*) { rebuildKeyMap(); changed(false); };
    m_keyList.OnChange = onList;
    m_pickList.OnChange = onList;
}

TColumnEh::~TColumnEh()
{
    // The lists are members and outlive this body. Without their handlers removed, a change
    // reported as they go would call into a column already half destroyed.
    m_keyList.OnChange = nullptr;
    m_pickList.OnChange = nullptr;
    // The collection clears m_columns before it deletes a column itself; when the pointer is still
    // set, the column was deleted on its own and must leave the list.
    if (m_columns)
        m_columns->remove(this);
}

TDBGridEh* TColumnEh::Grid() const { return m_columns ? m_columns->Grid() : nullptr; }

int TColumnEh::Index() const { return m_columns ? m_columns->IndexOf(this) : -1; }

void TColumnEh::SetIndex(int index)
{
    if (!m_columns)
        return;
    const int from = Index();
    // Out-of-range positions go to the nearest end: with four columns, 9 becomes 3 and -2 becomes
    // 0. The range cannot be empty, since this column is in it.
    index = std::clamp(index, 0, m_columns->Count() - 1);
    if (from != index)
        m_columns->move(from, index);
}

void TColumnEh::SetFieldName(const QString& name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    // The cached position belonged to the old name.
    m_fieldIndex = -1;
    changed(false);
}

// Null without a grid, with a closed or disabled source, with an empty name, or when the data set
// has no such field; callers have to check.
TField* TColumnEh::Field() const
{
    TDBGridEh* g = Grid();
    TADODataSet* ds = g ? g->DataSet() : nullptr;
    if (!ds || !ds->Active() || m_fieldName.isEmpty())
        return nullptr;
    // Fields are made again on every open: the cached position is checked by name.
    if (m_fieldIndex >= 0 && m_fieldIndex < ds->FieldCount()) {
        // If a reopened query returns its fields in another order, the name found at the old
        // position differs and the search by name below stores the new one.
        TField* f = ds->Fields(m_fieldIndex);
        if (f->FieldName().compare(m_fieldName, Qt::CaseInsensitive) == 0)
            return f;
    }
    TField* f = ds->FindField(m_fieldName);
    // A miss stores -1, so the next call searches again and finds a field that has appeared since.
    m_fieldIndex = f ? f->Index() : -1;
    return f;
}

void TColumnEh::SetWidth(int width)
{
    // A limit of 0 means no limit. The maximum is applied after the minimum and wins if they
    // cross: with limits 50 and 200, a width of 300 becomes 200 and 10 becomes 50.
    if (m_minWidth > 0)
        width = std::max(width, m_minWidth);
    if (m_maxWidth > 0)
        width = std::min(width, m_maxWidth);
    width = std::max(width, 0);
    if (width == m_width)
        return;
    m_width = width;
    // A width change goes through a full reset, because the other fitted columns and the overlay
    // depend on it.
    changed(true);
}

void TColumnEh::SetMinWidth(int width)
{
    m_minWidth = std::max(0, width);
    // Pushes the present width into the new limit. Relaxing a limit later does not bring the
    // earlier width back.
    SetWidth(m_width);
}

void TColumnEh::SetMaxWidth(int width)
{
    m_maxWidth = std::max(0, width);
    SetWidth(m_width);
}

TAlignment TColumnEh::Alignment() const
{
    // A negative value means no alignment was set. Numbers then go to the right, except in columns
    // that show a check box or a text from a list, which stay on the left.
    if (m_alignment >= 0)
        return TAlignment(m_alignment);
    const TField* f = Field();
    return f && isNumericField(f) && GetColumnType() == ctCommon ? taRightJustify : taLeftJustify;
}

void TColumnEh::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    changed(false);
}

void TColumnEh::SetWordWrap(bool on)
{
    if (on == m_wordWrap)
        return;
    m_wordWrap = on;
    changed(false);
}

void TColumnEh::SetCheckboxes(bool on)
{
    if (on == m_checkboxes)
        return;
    m_checkboxes = on;
    changed(false);
}

void TColumnEh::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    changed(true);
}

void TColumnEh::SetAutoFitColWidth(bool on)
{
    if (on == m_autoFit)
        return;
    m_autoFit = on;
    changed(true);
}

// The first match decides: a check box column with a key list is still ctCheckboxes, its keys
// naming the states, and a key list outranks a pick list.
TColumnEhType TColumnEh::GetColumnType() const
{
    if (m_checkboxes)
        return ctCheckboxes;
    if (m_keyList.Count() > 0)
        return ctKeyPickList;
    if (m_pickList.Count() > 0)
        return ctPickList;
    return ctCommon;
}

void TColumnEh::rebuildKeyMap()
{
    if (m_keyList.Count() == 0) {
        // A missing map is the sign for DisplayText and KeyToDisplayText that there is nothing to
        // translate.
        m_keyMap.reset();
        return;
    }
    if (!m_keyMap)
        m_keyMap = std::make_unique<KeyMap>();
    m_keyMap->index.clear();
    m_keyMap->index.reserve(m_keyList.Count());
    // Runs backwards because insert replaces an equal key, so the first of several duplicates
    // stays. With keys A, B, a the entry for "a" is first 2 and ends as 0.
    for (int i = m_keyList.Count() - 1; i >= 0; --i)
        m_keyMap->index.insert(m_keyList.Get(i).toCaseFolded(), i);
}

QString TColumnEh::KeyToDisplayText(const QString& fieldText) const
{
    if (!m_keyMap || m_checkboxes)
        return fieldText;
    const auto it = m_keyMap->index.constFind(fieldText.toCaseFolded());
    if (it == m_keyMap->index.constEnd())
        return fieldText; // an unknown code stays readable
    // Keys and pick texts pair by position. A known key beyond the end of the pick list shows as
    // empty, unlike an unknown key, which shows itself.
    return it.value() < m_pickList.Count() ? m_pickList.Get(it.value()) : QString();
}

QString TColumnEh::DisplayText() const
{
    const TField* f = Field();
    if (!f)
        return QString();
    // The lookup takes the raw field text, since a display format could alter the code and miss
    // the key. Check box columns skip it, because their keys stand for states.
    if (m_keyMap && !m_checkboxes)
        return KeyToDisplayText(f->AsString());
    return f->DisplayText();
}

TCheckBoxState TColumnEh::CheckboxState() const
{
    const TField* f = Field();
    // Null is unchecked before the keys are consulted, so it does not turn grayed.
    if (!f || f->IsNull())
        return cbUnchecked;
    // With keys, the first means checked and the second unchecked, ignoring case; other values are
    // grayed. With a single key, a value that differs from it is therefore grayed.
    if (m_keyList.Count() > 0) {
        const QString t = f->AsString();
        if (t.compare(m_keyList.Get(0), Qt::CaseInsensitive) == 0)
            return cbChecked;
        if (m_keyList.Count() > 1 && t.compare(m_keyList.Get(1), Qt::CaseInsensitive) == 0)
            return cbUnchecked;
        return cbGrayed;
    }
    // Without keys the value's type decides: a boolean as it is, a number when it is not zero (so
    // -1 is checked), and text when it reads true, y or 1.
    const Variant v = f->AsVariant();
    if (v.IsBool())
        return v.ToBool() ? cbChecked : cbUnchecked;
    if (v.IsNumeric())
        return v.ToDoubleOr(0) != 0 ? cbChecked : cbUnchecked;
    const QString t = f->AsString().trimmed();
    return (t.compare(u"true", Qt::CaseInsensitive) == 0 || t == u"1" || t.compare(u"y", Qt::CaseInsensitive) == 0)
        ? cbChecked : cbUnchecked;
}

// Describes the cell of the data set's current record, where paintCell does the same for the row
// being painted. It sets no selection colours and calls no handlers; GetColCellParams is the
// separate step for that.
void TColumnEh::FillColCellParams(TColCellParamsEh& params) const
{
    TDBGridEh* g = Grid();
    params.Background = g ? g->Color() : clWindow;
    params.Font = g ? g->Font() : TFont();
    params.Alignment = Alignment();
    params.ReadOnly = m_readOnly || (g && g->ReadOnly());
    params.ImageIndex = -1;
    params.Col = Index();
    if (m_checkboxes) {
        params.Text.clear();
        params.CheckboxState = CheckboxState();
    } else {
        params.CheckboxState = cbUnchecked;
        TDBGridEh* grid = Grid();
        TADODataSet* ds = grid ? grid->DataSet() : nullptr;
        // RecNo is below 1 when there is no current record, and the text then stays empty.
        const int rec = ds ? ds->RecNo() : -1;
        params.Text = rec > 0 && grid ? grid->d->model->cellText(rec - 1, params.Col) : QString();
    }
}

void TColumnEh::GetColCellParams(bool editMode, TColCellParamsEh& params)
{
    if (OnGetCellParams)
        OnGetCellParams(this, editMode, params);
}

void TColumnEh::changed(bool layout)
{
    // Columns being deleted by the collection have no m_columns left and report nothing.
    if (m_columns)
        m_columns->changed(layout);
}

// --- the collection ---

TDBGridColumnsEh::~TDBGridColumnsEh()
{
    for (TColumnEh* c : m_items) {
        // With the pointer cleared, the column's destructor does not call remove, which would
        // erase from the vector this loop walks.
        c->m_columns = nullptr;
        delete c;
    }
}

TColumnEh* TDBGridColumnsEh::Items(int index) const
{
    // The bounds check lives here, so callers that may hold a stale index test it first, as the
    // painting code does, to avoid the exception.
    if (index < 0 || index >= Count())
        throw std::out_of_range(QStringLiteral("列号 %1 超出范围").arg(index).toStdString());
    return m_items[size_t(index)];
}

TColumnEh* TDBGridColumnsEh::Add()
{
    // Columns made from the fields give way to the first column added by code.
    if (!m_items.empty() && m_items.front()->m_default) {
        // Holds the grid's reset back until the new column is in the list. A reset on the emptied
        // collection would make the default columns again at once.
        BeginUpdate();
        Clear();
        m_pendingLayout = true;
        auto* c = new TColumnEh(this);
        m_items.push_back(c);
        EndUpdate();
        return c;
    }
    auto* c = new TColumnEh(this);
    m_items.push_back(c);
    changed(true);
    return c;
}

void TDBGridColumnsEh::Delete(int index)
{
    // No erase is needed here: the column's destructor takes it out of the list through remove.
    delete Items(index);
}

void TDBGridColumnsEh::Clear()
{
    if (m_items.empty())
        return;
    std::vector<TColumnEh*> items;
    // The list is emptied before the columns are destroyed, so nothing called meanwhile can find a
    // dying column in it.
    items.swap(m_items);
    for (TColumnEh* c : items) {
        c->m_columns = nullptr;
        delete c;
    }
    // With an open data set, the reset that follows fills the empty collection with default
    // columns.
    changed(true);
}

int TDBGridColumnsEh::IndexOf(const TColumnEh* column) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), column);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

void TDBGridColumnsEh::BeginUpdate() { ++m_updateCount; }

void TDBGridColumnsEh::EndUpdate()
{
    // Brackets nest, and the outermost end reports. An end without a beginning is ignored, so the
    // count cannot fall below zero.
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    const bool layout = m_pendingLayout, repaint = m_pendingRepaint;
    // Cleared before the grid is called, since that call may change columns again and leave new
    // marks. A layout change includes the repaint, so one call covers both.
    m_pendingLayout = m_pendingRepaint = false;
    if (layout || repaint)
        m_grid->columnsChanged(layout);
}

// Called from the column's destructor; here the column is still whole enough to be compared by
// address, and nothing is read from it.
void TDBGridColumnsEh::remove(TColumnEh* column)
{
    const auto it = std::find(m_items.begin(), m_items.end(), column);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    changed(true);
}

void TDBGridColumnsEh::move(int from, int to)
{
    TColumnEh* c = m_items[size_t(from)];
    m_items.erase(m_items.begin() + from);
    // The target counts in the list without the moved column: taking A from A B C D to position 2
    // gives B C A D.
    m_items.insert(m_items.begin() + to, c);
    changed(true);
}

void TDBGridColumnsEh::changed(bool layout)
{
    // Inside an update the kind of change is just noted; EndUpdate reports the sum of them once.
    if (m_updateCount > 0) {
        (layout ? m_pendingLayout : m_pendingRepaint) = true;
        return;
    }
    m_grid->columnsChanged(layout);
}

// ---------------------------------------------------------------------------------------
// Check boxes

TRect CheckBoxRectEh(const TRect& cell)
{
    // Centres a 13-pixel box in each direction on its own. In a cell 64 wide it starts 26 from the
    // left and ends at 39; a direction shorter than 13 is filled completely.
    TRect r;
    if (cell.Width() < 13) {
        r.Left = cell.Left;
        r.Right = cell.Right;
    } else {
        r.Left = cell.Left + (cell.Width() / 2 - 6);
        r.Right = r.Left + 13;
    }
    if (cell.Height() < 13) {
        r.Top = cell.Top;
        r.Bottom = cell.Bottom;
    } else {
        r.Top = cell.Top + (cell.Height() / 2 - 6);
        r.Bottom = r.Top + 13;
    }
    return r;
}

void DrawCheckBoxEh(TCanvas& canvas, const TRect& box, TCheckBoxState state, bool enabled, bool flat)
{
    QPainter* p = canvas.painter();
    if (!p || box.IsEmpty())
        return;
    const QRect r = box.toQRect();
    // The box is filled with the canvas brush, so it takes the cell's background, the selection
    // colour included.
    p->fillRect(r, ColorToQColor(canvas.Brush.Color));
    auto line = [p](int x1, int y1, int x2, int y2, TColor c) {
        // Lines are drawn as filled rectangles, independent of the painter's pen. A QRect made
        // from two points contains both, so equal coordinates still give one pixel of thickness.
        p->fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), ColorToQColor(c));
    };
    const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    if (flat) {
        const TColor frame = enabled ? clGray : RGB(192, 192, 192);
        line(l, t, rr, t, frame);
        line(l, b, rr, b, frame);
        line(l, t, l, b, frame);
        line(rr, t, rr, b, frame);
    } else {
        // Sunken: outer shadow and highlight, inner dark shadow and light.
        const TColor outerTL = enabled ? clBtnShadow : cl3DLight;
        const TColor innerTL = enabled ? cl3DDkShadow : clBtnShadow;
        line(l, t, rr, t, outerTL);
        line(l, t, l, b, outerTL);
        line(l, b, rr, b, clBtnHighlight);
        line(rr, t, rr, b, clBtnHighlight);
        // The inner frame needs a third pixel between the outer lines.
        if (r.width() > 2 && r.height() > 2) {
            line(l + 1, t + 1, rr - 1, t + 1, innerTL);
            line(l + 1, t + 1, l + 1, b - 1, innerTL);
            line(l + 1, b - 1, rr - 1, b - 1, cl3DLight);
            line(rr - 1, t + 1, rr - 1, b - 1, cl3DLight);
        }
    }
    if (state == cbUnchecked || r.width() < 9 || r.height() < 9)
        return;
    // The tick: three stacked polylines, 7 pixels wide.
    const TColor tick = !enabled || state == cbGrayed ? clGray : clBlack;
    // In a 13-pixel box the tick spans 3 to 9 both across and down, leaving three pixels free on
    // each side.
    const int x = l + 3, y = t + 5;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(ColorToQColor(tick));
    pen.setWidth(1);
    p->setPen(pen);
    for (int dy = 0; dy < 3; ++dy) {
        p->drawLine(x, y + dy, x + 2, y + 2 + dy);
        p->drawLine(x + 2, y + 2 + dy, x + 6, y - 2 + dy);
    }
    p->restore();
}

// ---------------------------------------------------------------------------------------
// Painting

void TDBGridEhDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The widget tells paintCell whether the grid or the overlay is painting, as both use this
    // delegate.
    m_grid->d->paintCell(painter, option.rect, index, option.widget);
}

namespace {
// Marks the grid as painting a row with the canvas bound to the painter; nests.
struct PaintingScope {
    // The old values are kept and put back, so a repaint forced from inside a cell handler leaves
    // the outer paint with its own row and painter.
    PaintingScope(bool& painting, int& recNo, TCanvas& canvas, QPainter* painter, int row)
        : m_painting(painting), m_recNo(recNo), m_canvas(canvas),
          m_savedPainting(painting), m_savedRecNo(recNo), m_savedPainter(canvas.painter())
    {
        m_painting = true;
        m_recNo = row;
        m_canvas.setPainter(painter);
    }
    ~PaintingScope()
    {
        m_painting = m_savedPainting;
        m_recNo = m_savedRecNo;
        m_canvas.setPainter(m_savedPainter);
    }
    bool& m_painting;
    int& m_recNo;
    TCanvas& m_canvas;
    bool m_savedPainting;
    int m_savedRecNo;
    QPainter* m_savedPainter;
};

// Restores in the destructor, so the painter's save and restore stay paired even when a handler
// throws.
struct PainterStateScope {
    explicit PainterStateScope(QPainter* p) : p(p) { p->save(); }
    ~PainterStateScope() { p->restore(); }
    QPainter* p;
};
} // namespace

void TDBGridEh::Private::paintCell(QPainter* painter, const QRect& rect, const QModelIndex& index, const QWidget* widget)
{
    const int col = index.column();
    const int row = index.row();
    // The view can still ask for a column that has just been removed.
    if (col < 0 || col >= q->Columns()->Count())
        return;
    // The overlay paints the frozen columns; the grid does not paint them under it.
    if (frozen && frozen->isVisible() && widget == q && col < frozenModelCount())
        return;
    TColumnEh* column = q->Columns()->Items(col);
    TADODataSet* ds = q->DataSet();
    // Rows past the end, seen while the counts are stale, are painted as plain background.
    if (!ds || !ds->Active() || row >= ds->RecordCount()) {
        painter->fillRect(rect, ColorToQColor(q->Color()));
        return;
    }
    // Qt does not support exceptions leaving an event handler, so none may get out of here. The
    // scopes have already undone their changes when a catch block fills the cell.
    try {
        TActiveRecordScope scope(*ds, row + 1);
        // The scopes end in reverse order: first the painter's state, then the painting flag and
        // canvas, and the record scope last.
        PaintingScope paintingScope(q->m_painting, q->m_paintRecNo, q->m_canvas, painter, row + 1);
        PainterStateScope painterState(painter);
        // Intersecting keeps the region Qt asked for and stops long text from running into the
        // next cell.
        painter->setClipRect(rect, Qt::IntersectClip);

        const QModelIndex current = q->currentIndex();
        TGridDrawState state;
        const bool currentRow = current.isValid() && current.row() == row;
        // The current cell counts as selected; with row select or row highlight the whole current
        // row does. Focus below belongs to the single current cell, whichever of the two views
        // holds it.
        if (currentRow && (col == current.column() || q->m_options.Contains(dgRowSelect) || q->m_optionsEh.Contains(dghRowHighlight)))
            state << gdSelected;
        if (currentRow && col == current.column() && (q->hasFocus() || (frozen && frozen->hasFocus())))
            state << gdFocused;
        if (currentRow && q->m_options.Contains(dgRowSelect))
            state << gdRowSelected;

        // A reference to the shared parameters: what the handlers change below is what
        // DefaultDrawColumnCell then draws.
        TColCellParamsEh& p = params;
        p.Background = q->Color();
        p.Font = q->Font();
        p.Alignment = column->Alignment();
        p.ReadOnly = column->ReadOnly() || q->ReadOnly();
        p.ImageIndex = -1;
        p.State = state;
        p.Row = row + 1;
        p.Col = col;
        if (column->Checkboxes()) {
            p.Text.clear();
            p.CheckboxState = column->CheckboxState();
            // This cell did not go through cellText, so its read is counted here.
            ++model->reads;
        } else {
            p.CheckboxState = cbUnchecked;
            p.Text = model->cellText(row, col);
        }
        // Without focus the selected cell keeps its ordinary colours, unless an option asks for a
        // lasting highlight. The handlers still receive gdSelected in that case.
        if (state.Contains(gdSelected) && (q->hasFocus() || q->m_options.Contains(dgAlwaysShowSelection) || q->m_optionsEh.Contains(dghRowHighlight))) {
            p.Background = clHighlight;
            p.Font.Color = clHighlightText;
        }
        // The handlers run after the selection colours are chosen, so their colours have the last
        // word. The column's handler comes second and starts from what the grid's handler left.
        if (q->OnGetCellParams)
            q->OnGetCellParams(q, column, p.Font, p.Background, state);
        column->GetColCellParams(false, p);
        q->m_canvas.Brush.Color = p.Background;
        q->m_canvas.Font = p.Font;
        const TRect r = TRect::fromQRect(rect);
        // The default drawing ignores the column number, hence the -1.
        if (q->m_defaultDrawing)
            q->DefaultDrawColumnCell(r, -1, column, state);
        if (q->OnDrawColumnCell) {
            // Handlers get the position among the visible columns: with column 1 hidden, model
            // column 3 is reported as 2.
            int dataCol = 0;
            for (int i = 0; i < col; ++i)
                if (q->Columns()->Items(i)->Visible())
                    ++dataCol;
            // The handler gets a painter state of its own, and the canvas is given the cell's
            // brush and font again in case the default drawing changed them.
            PainterStateScope handlerState(painter);
            painter->setClipRect(rect, Qt::IntersectClip);
            q->m_canvas.Brush.Color = p.Background;
            q->m_canvas.Font = p.Font;
            q->OnDrawColumnCell(q, r, dataCol, column, state);
        }
    } catch (const std::exception&) {
        // A cell that cannot be read or drawn stays blank; the rest of the grid paints.
        painter->fillRect(rect, ColorToQColor(q->Color()));
    } catch (...) {
        painter->fillRect(rect, ColorToQColor(q->Color()));
    }
}

void TDBGridEh::DefaultDrawColumnCell(const TRect& rect, int /*dataCol*/, TColumnEh* column, TGridDrawState /*state*/)
{
    // The cell's parameters exist only during a paint, so a call from elsewhere draws nothing. A
    // draw handler may call this itself when default drawing is switched off.
    if (!m_painting || !column)
        return;
    TCanvas& c = m_canvas;
    const TColCellParamsEh& p = d->params;
    TRect r = rect;
    c.FillRect(r);
    const bool data3D = m_optionsEh.Contains(dghData3D);
    if (data3D) {
        QPainter* qp = c.painter();
        const QRect q = r.toQRect();
        qp->fillRect(QRect(q.left(), q.top(), q.width(), 1), ColorToQColor(clBtnHighlight));
        qp->fillRect(QRect(q.left(), q.top(), 1, q.height()), ColorToQColor(clBtnHighlight));
        qp->fillRect(QRect(q.left(), q.bottom(), q.width(), 1), ColorToQColor(clBtnShadow));
        qp->fillRect(QRect(q.right(), q.top(), 1, q.height()), ColorToQColor(clBtnShadow));
        // Moves the content inside the one-pixel bevel just drawn.
        r = r.Inflated(-1, -1);
    }
    if (column->Checkboxes()) {
        DrawCheckBoxEh(c, CheckBoxRectEh(r), p.CheckboxState, true, m_flat);
        return;
    }
    // The bevel already took a pixel, so the text margin shrinks from 2 to 1 with it. A flat grid
    // gives up one more pixel above and below: margins of 2 and 1, or 1 and 0 with the bevel.
    const int h = data3D ? 1 : 2;
    const int v = m_flat ? h - 1 : h;
    const TRect textRect = r.Inflated(-h, -v);
    // Without this flag an ampersand in the data would be taken as a short-cut mark and not shown.
    unsigned flags = DT_NOPREFIX;
    flags |= p.Alignment == taCenter ? DT_CENTER : p.Alignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    // Vertical centring works for single lines alone, so wrapped text starts at the top of the
    // cell.
    flags |= column->WordWrap() ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    c.DrawText(p.Text, textRect, flags);
}

// ---------------------------------------------------------------------------------------
// Frozen overlay

TDBGridEhFrozenView::TDBGridEhFrozenView(TDBGridEh* grid) : QTableView(grid), m_grid(grid)
{
    setStyle(kvGridStyle());
    setModel(grid->model());
    // Has to follow setModel, which installs a selection model of its own. Sharing the grid's
    // means that a press here moves the grid's current cell, and the data set with it.
    setSelectionModel(grid->selectionModel());
    setItemDelegate(grid->itemDelegate());
    setHorizontalHeader(new TDBGridEhHeader(grid, this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows as high as the grid's, below the font's minimum section size too.
    verticalHeader()->setMinimumSectionSize(1);
    // The grid keeps the keyboard focus, so its key handling covers frozen cells as well.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(grid->verticalScrollMode());
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    viewport()->setAutoFillBackground(true);
    // The two bars drive each other. The loop ends by itself, because a scroll bar emits nothing
    // when it is set to the value it already has.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(), &QScrollBar::setValue);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, grid, [grid, this](int logical, int, int size) {
        grid->d->sectionResized(horizontalHeader(), logical, size);
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, grid, [grid](int logical) { grid->d->titleClicked(logical); });
}

void TDBGridEhFrozenView::mousePressEvent(QMouseEvent* event)
{
    // Handlers expect coordinates of the grid, whichever view was pressed.
    const QPoint gridPos = viewport()->mapTo(m_grid, event->position().toPoint());
    m_grid->m_lastMousePos = TPoint::fromQPoint(gridPos);
    m_grid->setFocus(Qt::MouseFocusReason);
    // The base moves the shared current index first, so OnMouseDown already finds the data set on
    // the pressed row.
    QTableView::mousePressEvent(event);
    m_grid->d->raiseMouseDown(event, gridPos, false);
}

void TDBGridEhFrozenView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint gridPos = viewport()->mapTo(m_grid, event->position().toPoint());
    m_grid->m_lastMousePos = TPoint::fromQPoint(gridPos);
    const QModelIndex idx = indexAt(event->position().toPoint());
    // The base handler is not called for a double click, so the current cell is set here before
    // the handlers run.
    if (idx.isValid() && idx != currentIndex())
        setCurrentIndex(idx);
    m_grid->d->raiseMouseDown(event, gridPos, true);
    if (m_grid->OnDblClick)
        m_grid->OnDblClick(m_grid);
}

void TDBGridEhFrozenView::wheelEvent(QWheelEvent* event)
{
    // The grid scrolls, and the overlay follows through the linked scroll bars.
    QApplication::sendEvent(m_grid->viewport(), event);
}

void TDBGridEhFrozenView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_grid->m_popupMenu) {
        m_grid->popupAt(event->globalPos());
        event->accept();
    }
}

int TDBGridEh::Private::frozenModelCount() const
{
    // Hidden columns count too: with 3 frozen and one of them hidden, the overlay holds three
    // model columns and shows two. Negative or too large settings are cut to the existing columns.
    return std::clamp(q->m_frozenCols, 0, q->Columns()->Count());
}

void TDBGridEh::Private::updateFrozen()
{
    const int n = frozenModelCount();
    int visibleFrozen = 0;
    for (int i = 0; i < n; ++i)
        if (q->Columns()->Items(i)->Visible())
            ++visibleFrozen;
    // With every visible column frozen nothing scrolls sideways: the grid itself is enough.
    int visibleAll = 0;
    for (int i = 0; i < q->Columns()->Count(); ++i)
        if (q->Columns()->Items(i)->Visible())
            ++visibleAll;
    if (visibleFrozen == 0 || visibleFrozen >= visibleAll) {
        if (frozen)
            frozen->hide();
        return;
    }
    // Made on first need and afterwards just hidden, so its settings are brought up to date below
    // on each call.
    if (!frozen)
        frozen = new TDBGridEhFrozenView(q);
    frozen->horizontalHeader()->setVisible(q->m_options.Contains(dgTitles));
    // Frozen titles resize as the grid's do (not at all without dgColumnResize).
    frozen->horizontalHeader()->setSectionResizeMode(q->m_options.Contains(dgColumnResize) ? QHeaderView::Interactive
                                                                                            : QHeaderView::Fixed);
    frozen->setShowGrid(q->showGrid());
    frozen->verticalHeader()->setDefaultSectionSize(rowHeight);
    frozen->horizontalHeader()->setFont(q->m_titleFont.toQFont());
    frozen->horizontalHeader()->setFixedHeight(q->horizontalHeader()->height());
    const std::vector<int> widths = fittedWidths();
    // Keeps the overlay's sectionResized signals from writing these widths back into the columns.
    applyingGeometry = true;
    for (int i = 0; i < q->Columns()->Count(); ++i) {
        const bool show = i < n && q->Columns()->Items(i)->Visible();
        // The overlay has the grid's whole model, so the columns that are not frozen must be
        // hidden in it.
        frozen->setColumnHidden(i, !show);
        if (show)
            frozen->horizontalHeader()->resizeSection(i, widths[size_t(i)]);
    }
    applyingGeometry = false;
    frozen->show();
    frozen->raise();
    // Comes after show, because layoutFrozen does nothing for a hidden overlay.
    layoutFrozen();
}

void TDBGridEh::Private::layoutFrozen()
{
    // Tests isHidden rather than visibility, so the overlay is also placed while the grid itself
    // is not on screen yet.
    if (!frozen || frozen->isHidden())
        return;
    int width = 0;
    for (int i = 0; i < frozenModelCount(); ++i)
        if (q->Columns()->Items(i)->Visible())
            width += q->columnWidth(i);
    const QRect vp = q->viewport()->geometry();
    const bool titles = q->m_options.Contains(dgTitles);
    // The titles' height follows their font and captions, settled only when the grid lays
    // out: the overlay's titles take it here, or its rows sit higher than the grid's.
    if (titles && frozen->horizontalHeader()->height() != q->horizontalHeader()->height())
        frozen->horizontalHeader()->setFixedHeight(q->horizontalHeader()->height());
    // The overlay has its own titles and must start higher by their height: with the viewport at
    // 25 and titles of 24 it starts at 1, and both sets of rows begin at 25.
    const int top = titles ? vp.top() - q->horizontalHeader()->height() : vp.top();
    // The scroll values are copied raw: they count rows in one mode and pixels in the other.
    if (frozen->verticalScrollMode() != q->verticalScrollMode())
        frozen->setVerticalScrollMode(q->verticalScrollMode());
    // The bottom of a QRect is its last pixel, hence the + 1. The width stops at the viewport's,
    // however wide the frozen columns are.
    frozen->setGeometry(vp.left(), top, std::min(width, vp.width()), vp.bottom() - top + 1);
    frozen->verticalScrollBar()->setValue(q->verticalScrollBar()->value());
}

// ---------------------------------------------------------------------------------------
// The grid

TDBGridEh::TDBGridEh(QWidget* parent) : QTableView(parent), d(std::make_unique<Private>(this))
{
    setStyle(kvGridStyle());
    d->model = new TDBGridEhModel(this);
    d->delegate = new TDBGridEhDelegate(this);
    d->header = new TDBGridEhHeader(this, this);
    d->indicator = new TDBGridEhIndicator(this);
    setHorizontalHeader(d->header);
    setVerticalHeader(d->indicator);
    setModel(d->model);
    setItemDelegate(d->delegate);
    // Qt's selection stays unused: paintCell derives the highlight from the current index.
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Scroll values count rows in this mode, and layoutFrozen copies the mode along with the
    // value.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSortingEnabled(false);
    setTabKeyNavigation(true);
    setFocusPolicy(Qt::StrongFocus);
    m_font = TFont(QStringLiteral("宋体"), -13);
    m_titleFont = m_font;
    m_footerFont = m_font;
    d->header->setFont(m_titleFont.toQFont());
    connect(d->header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        d->sectionResized(d->header, logical, size);
    });
    connect(d->header, &QHeaderView::sectionClicked, this, [this](int logical) { d->titleClicked(logical); });
    d->header->installEventFilter(this);
    // Runs last, as it works on the header and indicator made above.
    d->applyOptions();
}

TDBGridEh::~TDBGridEh()
{
    // Hidden while the columns still exist: hiding a shown grid lays out its titles, which
    // read the columns' captions (a grid that is its own window is hidden only by ~QWidget).
    hide();
    // The overlay goes while the columns and d still exist, because its titles read the columns
    // and its signals lead into d. The link is cut next, before the members it would call are
    // destroyed.
    delete d->frozen;
    d->frozen = nullptr;
    d->link.SetDataSource(nullptr);
}

TDataSource* TDBGridEh::DataSource() const { return d->link.DataSource(); }

void TDBGridEh::SetDataSource(TDataSource* source)
{
    if (source == d->link.DataSource())
        return;
    d->link.SetDataSource(source);
    d->reset();
}

TADODataSet* TDBGridEh::DataSet() const
{
    TDataSource* s = d->link.DataSource();
    // A disabled source counts as no data set, so the grid shows empty.
    return s && s->Enabled() ? s->DataSet() : nullptr;
}

std::vector<TColumnEh*> TDBGridEh::VisibleColumns() const
{
    std::vector<TColumnEh*> out;
    for (int i = 0; i < m_columns.Count(); ++i)
        if (m_columns.Items(i)->Visible())
            out.push_back(m_columns.Items(i));
    return out;
}

void TDBGridEh::SetFrozenCols(int count)
{
    if (count == m_frozenCols)
        return;
    m_frozenCols = count;
    d->updateFrozen();
    // The grid skips cells under the overlay, so columns just released have to be painted by it
    // again.
    viewport()->update();
}

void TDBGridEh::SetOptions(TGridOptions options)
{
    if (options == m_options)
        return;
    m_options = options;
    d->applyOptions();
}

void TDBGridEh::SetOptionsEh(TDBGridEhOptions options)
{
    if (options == m_optionsEh)
        return;
    m_optionsEh = options;
    d->applyOptions();
}

void TDBGridEh::SetFlat(bool flat)
{
    if (flat == m_flat)
        return;
    m_flat = flat;
    Invalidate();
}

void TDBGridEh::SetCtl3D(bool on)
{
    if (on == m_ctl3D)
        return;
    m_ctl3D = on;
    setFrameShadow(on ? QFrame::Sunken : QFrame::Plain);
    setLineWidth(1);
}

void TDBGridEh::SetAutoFitColWidths(bool on)
{
    if (on == m_autoFitColWidths)
        return;
    m_autoFitColWidths = on;
    // Switching this off restores the columns' stored widths, because fitting does not write to
    // them.
    d->applyGeometry();
}

void TDBGridEh::SetColor(TColor color)
{
    m_color = color;
    Invalidate();
}

void TDBGridEh::SetFont(const TFont& font)
{
    m_font = font;
    // The row height depends on the font, so a repaint alone would not do.
    d->applyOptions();
}

void TDBGridEh::SetTitleFont(const TFont& font)
{
    m_titleFont = font;
    d->header->setFont(font.toQFont());
    if (d->frozen)
        d->frozen->horizontalHeader()->setFont(font.toQFont());
    d->applyGeometry();
}

int TDBGridEh::RowHeight() const { return d->rowHeight; }

void TDBGridEh::SetRowHeight(int pixels)
{
    // Works as a lower bound: 0 leaves the height to the font and the line count, and applyOptions
    // takes the larger of the two.
    pixels = std::clamp(pixels, 0, 1000);
    if (pixels == m_rowPixels)
        return;
    m_rowPixels = pixels;
    d->applyOptions();
}

void TDBGridEh::SetRowLines(int lines)
{
    lines = std::clamp(lines, 0, 50);
    if (lines == m_rowLines)
        return;
    m_rowLines = lines;
    d->applyOptions();
}

int TDBGridEh::SelectedIndex() const
{
    const QModelIndex cur = currentIndex();
    if (cur.isValid())
        return cur.column();
    // Before any row exists the first visible column is the current one.
    for (int i = 0; i < m_columns.Count(); ++i)
        if (m_columns.Items(i)->Visible())
            return i;
    return -1;
}

void TDBGridEh::SetSelectedIndex(int index)
{
    if (index < 0 || index >= m_columns.Count())
        return;
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    // The row stays the same, so currentChanged has nothing to tell the data set.
    d->syncing = true;
    selectionModel()->setCurrentIndex(d->model->index(cur.row(), index), QItemSelectionModel::NoUpdate);
    d->syncing = false;
    viewport()->update();
}

TColumnEh* TDBGridEh::SelectedColumn() const
{
    const int i = SelectedIndex();
    return i >= 0 && i < m_columns.Count() ? m_columns.Items(i) : nullptr;
}

TField* TDBGridEh::SelectedField() const
{
    TColumnEh* c = SelectedColumn();
    return c ? c->Field() : nullptr;
}

TColumnEh* TDBGridEh::ColumnAtGridCol(int gridCol) const
{
    // With the indicator shown, grid column 0 is the strip itself and has no column; 1 is the
    // first visible column.
    const int dataCol = gridCol - (m_options.Contains(dgIndicator) ? 1 : 0);
    if (dataCol < 0)
        return nullptr;
    const std::vector<TColumnEh*> visible = VisibleColumns();
    return dataCol < int(visible.size()) ? visible[size_t(dataCol)] : nullptr;
}

// Finds the grid cell at a point given in the grid's own coordinates. Row 0 is the titles and
// column 0 the indicator when they are shown; a point that hits nothing returns the coordinate as
// constructed.
TGridCoord TDBGridEh::MouseCoord(int x, int y) const
{
    TGridCoord out;
    const QPoint pt(x, y);
    const int ind = m_options.Contains(dgIndicator) ? 1 : 0;
    // Turns a model column into a grid column by counting visible columns before it: with column 1
    // hidden and the indicator shown, model column 3 gives 2 + 1 = 3. Hidden or unknown columns
    // give -1.
    auto gridColOf = [&](int logical) {
        if (logical < 0 || logical >= m_columns.Count() || !m_columns.Items(logical)->Visible())
            return -1;
        int pos = 0;
        for (int i = 0; i < logical; ++i)
            if (m_columns.Items(i)->Visible())
                ++pos;
        return pos + ind;
    };
    // The frozen overlay covers the left part of titles and cells.
    if (d->frozen && d->frozen->isVisible() && d->frozen->geometry().contains(pt)) {
        // Tested before the grid's own parts, because the grid has scrolled cells beneath the
        // overlay and would name the wrong column.
        const QPoint fp = d->frozen->mapFrom(this, pt);
        QHeaderView* fh = d->frozen->horizontalHeader();
        if (fh->isVisible() && fh->geometry().contains(fp)) {
            out.Y = 0;
            out.X = gridColOf(fh->logicalIndexAt(fh->mapFrom(d->frozen, fp)));
            return out;
        }
        const QModelIndex idx = d->frozen->indexAt(d->frozen->viewport()->mapFrom(d->frozen, fp));
        if (idx.isValid()) {
            // With titles shown, the first record is row 1.
            out.Y = idx.row() + (m_options.Contains(dgTitles) ? 1 : 0);
            out.X = gridColOf(idx.column());
        }
        return out;
    }
    const QHeaderView* h = horizontalHeader();
    if (h->isVisible() && h->geometry().contains(pt)) {
        out.Y = 0;
        out.X = gridColOf(h->logicalIndexAt(h->mapFrom(this, pt)));
        return out;
    }
    const QHeaderView* v = verticalHeader();
    const QRect vp = viewport()->geometry();
    if (v->isVisible() && v->geometry().contains(pt)) {
        const int row = v->logicalIndexAt(v->mapFrom(this, pt));
        if (row >= 0) {
            out.X = 0;
            out.Y = row + (m_options.Contains(dgTitles) ? 1 : 0);
        }
        return out;
    }
    if (!vp.contains(pt))
        return out;
    const QModelIndex idx = indexAt(viewport()->mapFrom(this, pt));
    if (!idx.isValid())
        return out;
    out.Y = idx.row() + (m_options.Contains(dgTitles) ? 1 : 0);
    out.X = gridColOf(idx.column());
    return out;
}

void TDBGridEh::Invalidate()
{
    // The headers and the overlay are widgets of their own; updating the grid's viewport leaves
    // sort markers, the arrow and frozen cells as they were.
    viewport()->update();
    d->indicator->viewport()->update();
    d->header->viewport()->update();
    if (d->frozen) {
        d->frozen->viewport()->update();
        d->frozen->horizontalHeader()->viewport()->update();
    }
}

void TDBGridEh::Repaint()
{
    // Paints at once instead of waiting for the event loop.
    viewport()->repaint();
    d->indicator->viewport()->repaint();
    d->header->viewport()->repaint();
    if (d->frozen && d->frozen->isVisible()) {
        d->frozen->viewport()->repaint();
        d->frozen->horizontalHeader()->viewport()->repaint();
    }
}

QString TDBGridEh::CellDisplayText(TColumnEh* column, int recNo) const
{
    const int col = m_columns.IndexOf(column);
    // A column that belongs to another grid, or a null one, gives an empty text. recNo counts from
    // 1.
    if (col < 0)
        return QString();
    return d->model->cellText(recNo - 1, col);
}

quint64 TDBGridEh::DataReads() const { return d->model->reads; }
void TDBGridEh::ResetDataReads() { d->model->reads = 0; }

void TDBGridEh::SetPopupMenu(TPopupMenu* menu)
{
    m_popupMenu = menu;
    // The menu's short-cuts are looked up through the control.
    SetControlPopupMenu(this, menu, false);
}

void TDBGridEh::popupAt(const QPoint& globalPos)
{
    QPointer<TPopupMenu> menu(m_popupMenu);
    // A menu with AutoPopup off stays closed, though contextMenuEvent still accepts the event.
    if (!menu || !menu->AutoPopup)
        return;
    menu->SetPopupComponent(this);
    menu->Popup(globalPos.x(), globalPos.y());
}

void TDBGridEh::columnsChanged(bool layout)
{
    if (layout)
        d->reset();
    else
        Invalidate();
}

// --- data link ---

void TDBGridEhLink::ActiveChanged() { m_grid->d->queueReset(); }
void TDBGridEhLink::DataSetChanged() { m_grid->d->queueReset(); }
void TDBGridEhLink::LayoutChanged() { m_grid->d->queueReset(); }
// Values are read anew on each paint, so a repaint shows the change.
void TDBGridEhLink::RecordChanged(TField*) { m_grid->Invalidate(); }

void TDBGridEhLink::DataSetScrolled()
{
    TDBGridEh::Private* d = m_grid->d.get();
    // The move came from the grid itself, through currentChanged, and the index is already right.
    if (d->syncing)
        return;
    if (m_grid->m_painting) {
        // A cell handler moved the cursor: follow it once the paint is over.
        if (!d->scrollQueued) {
            d->scrollQueued = true;
            // The grid is the timer's context object, so the call is dropped if the grid is
            // deleted first.
            QTimer::singleShot(0, m_grid, [d] { d->scrollQueued = false; d->syncCurrent(); });
        }
        return;
    }
    d->syncCurrent();
}

void TDBGridEh::Private::queueReset()
{
    // A reset in the middle of a paint could delete the column that paintCell is using and reset
    // the model under the view.
    if (q->m_painting) {
        if (!resetQueued) {
            resetQueued = true;
            QTimer::singleShot(0, q, [this] { resetQueued = false; reset(); });
        }
        return;
    }
    reset();
}

void TDBGridEh::Private::rebuildDefaultColumns()
{
    TDBGridColumnsEh& cols = q->m_columns;
    // The first column speaks for all: Add clears the default ones before it puts in a column made
    // by code, so the two kinds do not mix.
    const bool allDefault = cols.Count() == 0 || cols.Items(0)->m_default;
    if (!allDefault)
        return;
    TADODataSet* ds = q->DataSet();
    QStringList wanted;
    if (ds && ds->Active())
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible())
                wanted << ds->Fields(i)->FieldName();
    QStringList have;
    for (int i = 0; i < cols.Count(); ++i)
        have << cols.Items(i)->FieldName();
    // Same fields in the same order: the columns stay, and with them the widths the operator has
    // set.
    if (have == wanted)
        return;
    std::vector<TColumnEh*> items;
    // Works on the list directly, because Clear and Add would report a change and start another
    // reset from inside this one.
    items.swap(cols.m_items);
    for (TColumnEh* c : items) {
        c->m_columns = nullptr;
        delete c;
    }
    const QFontMetrics fm(q->m_titleFont.toQFont());
    for (const QString& name : wanted) {
        auto* c = new TColumnEh(&cols);
        c->m_default = true;
        c->m_fieldName = name;
        // At least 64 pixels, or the name in the title font plus 10: a name 80 wide gives 90.
        c->m_width = std::max(64, fm.horizontalAdvance(name) + 10);
        cols.m_items.push_back(c);
    }
}

// Brings columns, model, widths and current row in line with the data set. Each step builds on the
// one before: the model counts the columns, the widths need the model's sections, and scrolling to
// the current row needs both.
void TDBGridEh::Private::reset()
{
    rebuildDefaultColumns();
    // The model reset and the new layout can move the horizontal position, so it is kept and put
    // back.
    const int savedHScroll = q->horizontalScrollBar()->value();
    model->reload();
    applyGeometry();
    // Runs the pending layout now; the scroll bar would otherwise cut the saved value to an
    // outdated range.
    q->executeDelayedItemsLayout();
    q->horizontalScrollBar()->setValue(savedHScroll);
    syncCurrent();
}

void TDBGridEh::Private::syncCurrent()
{
    TADODataSet* ds = q->DataSet();
    const int rec = ds && ds->Active() ? ds->RecNo() : -1;
    // Stops currentChanged from sending the record just read back to the data set.
    syncing = true;
    // Checked against the model's row count, since the view has no index for a record the model
    // has not loaded.
    if (rec > 0 && rec <= model->rowCount()) {
        int col = q->currentIndex().isValid() ? q->currentIndex().column() : -1;
        // The current column is kept while it exists and is visible; otherwise the first visible
        // one takes its place.
        if (col < 0 || col >= model->columnCount() || !q->m_columns.Items(col)->Visible()) {
            col = -1;
            for (int i = 0; i < q->m_columns.Count(); ++i)
                if (q->m_columns.Items(i)->Visible()) {
                    col = i;
                    break;
                }
        }
        if (col >= 0) {
            const QModelIndex idx = model->index(rec - 1, col);
            if (q->currentIndex() != idx)
                q->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
            q->scrollTo(idx);
        }
    } else if (q->currentIndex().isValid()) {
        // Without a current record there is no current cell, and the arrow goes away.
        q->selectionModel()->clearCurrentIndex();
    }
    syncing = false;
    q->Invalidate();
}

// Works out the width to show for each column without changing the stored one. Hidden columns keep
// their stored width in the result and take no room.
std::vector<int> TDBGridEh::Private::fittedWidths() const
{
    const TDBGridColumnsEh& cols = q->m_columns;
    std::vector<int> w(size_t(cols.Count()));
    int fixedSum = 0, fitSum = 0;
    bool anyFlagged = false;
    for (int i = 0; i < cols.Count(); ++i) {
        w[size_t(i)] = cols.Items(i)->Width();
        if (cols.Items(i)->Visible() && cols.Items(i)->AutoFitColWidth())
            anyFlagged = true;
    }
    // Columns flagged for fitting share the room the others leave; with the grid's switch
    // on and no column flagged, all visible columns share it.
    auto takesPart = [&](const TColumnEh* c) {
        return c->Visible() && (c->AutoFitColWidth() || (q->m_autoFitColWidths && !anyFlagged));
    };
    for (int i = 0; i < cols.Count(); ++i) {
        const TColumnEh* c = cols.Items(i);
        if (!c->Visible())
            continue;
        (takesPart(c) ? fitSum : fixedSum) += c->Width();
    }
    if (fitSum <= 0)
        return w;
    const int room = q->viewport()->width() - fixedSum;
    // The other columns already fill the view: stored widths are used and the grid scrolls
    // sideways.
    if (room <= 0)
        return w;
    int given = 0, last = -1;
    for (int i = 0; i < cols.Count(); ++i) {
        const TColumnEh* c = cols.Items(i);
        if (!takesPart(c))
            continue;
        // Shares the room in proportion to the stored widths, in 64 bits so that the product
        // cannot overflow. With a room of 400 and columns of 100 and 200 this gives 133 and 266.
        int width = int(qint64(c->Width()) * room / fitSum);
        if (c->MinWidth() > 0)
            width = std::max(width, c->MinWidth());
        if (c->MaxWidth() > 0)
            width = std::min(width, c->MaxWidth());
        w[size_t(i)] = std::max(width, 1);
        given += w[size_t(i)];
        last = i;
    }
    // Rounding: the last fitted column takes the rest (within its limits).
    if (last >= 0) {
        const TColumnEh* c = cols.Items(last);
        // In that example 399 of 400 are given out, so the last column grows from 266 to 267.
        // Where limits cut widths, the sum may still miss the room.
        int width = w[size_t(last)] + room - given;
        if (c->MinWidth() > 0)
            width = std::max(width, c->MinWidth());
        if (c->MaxWidth() > 0)
            width = std::min(width, c->MaxWidth());
        w[size_t(last)] = std::max(width, 1);
    }
    return w;
}

void TDBGridEh::Private::applyGeometry()
{
    const std::vector<int> widths = fittedWidths();
    applyingGeometry = true;
    for (int i = 0; i < q->m_columns.Count(); ++i) {
        const TColumnEh* c = q->m_columns.Items(i);
        q->setColumnHidden(i, !c->Visible());
        // Sections that already have their width are left alone, which saves a layout.
        if (c->Visible() && header->sectionSize(i) != widths[size_t(i)])
            header->resizeSection(i, widths[size_t(i)]);
    }
    applyingGeometry = false;
    // Follows the grid's own widths, because layoutFrozen adds them up for the overlay's size.
    updateFrozen();
}

void TDBGridEh::Private::applyOptions()
{
    const QFontMetrics fm(q->m_font.toQFont());
    // Every row is as high as the others (the views place rows by arithmetic, never by
    // walking them): the lines asked for, or the pixels asked for when that is more.
    const int lines = std::max(1, q->m_rowLines);
    // With a font height of 16, line spacing of 18 and two lines this is 16 + 18 + 3 = 37; a
    // requested height of 30 changes nothing, 50 gives 50.
    rowHeight = std::max(fm.height() + (lines - 1) * fm.lineSpacing() + 3, q->m_rowPixels);
    indicator->setDefaultSectionSize(rowHeight);
    indicator->setVisible(q->m_options.Contains(dgIndicator));
    header->setVisible(q->m_options.Contains(dgTitles));
    header->setSectionResizeMode(q->m_options.Contains(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    // The view has one switch for its lines, so either option turns on both directions.
    q->setShowGrid(q->m_options.Contains(dgColLines) || q->m_options.Contains(dgRowLines));
    q->setTabKeyNavigation(q->m_options.Contains(dgTabs));
    updateFrozen();
    q->Invalidate();
}

// Takes over a width dragged in the grid's titles or the overlay's: limits it, copies it to the
// other header and stores it in the column.
void TDBGridEh::Private::sectionResized(QHeaderView* from, int logical, int newSize)
{
    if (applyingGeometry || logical < 0 || logical >= q->m_columns.Count())
        return;
    TColumnEh* c = q->m_columns.Items(logical);
    int width = newSize;
    if (c->MinWidth() > 0)
        width = std::max(width, c->MinWidth());
    if (c->MaxWidth() > 0)
        width = std::min(width, c->MaxWidth());
    // The resizeSection calls below emit the same signal again, and the flag ends that at the
    // first level.
    applyingGeometry = true;
    if (width != newSize)
        from->resizeSection(logical, width);
    if (from != header)
        header->resizeSection(logical, width);
    else if (frozen && !frozen->isColumnHidden(logical))
        frozen->horizontalHeader()->resizeSection(logical, width);
    // Written directly, since SetWidth would run a full reset during the drag.
    c->m_width = width; // the operator's width becomes the column's
    applyingGeometry = false;
    layoutFrozen();
}

void TDBGridEh::Private::titleClicked(int logical)
{
    if (logical < 0 || logical >= q->m_columns.Count())
        return;
    TColumnEh* c = q->m_columns.Items(logical);
    // The first handler may delete the grid or change its columns. The second event is raised just
    // when both are still there; IndexOf compares addresses and does not touch c.
    QPointer<TDBGridEh> guard(q);
    if (q->OnTitleClick)
        q->OnTitleClick(c);
    if (!guard || q->m_columns.IndexOf(c) < 0)
        return;
    if (c->Title()->TitleButton() && q->OnTitleBtnClick) {
        // The same counting as in MouseCoord, so the handler gets a grid column that
        // ColumnAtGridCol understands.
        int gridCol = q->m_options.Contains(dgIndicator) ? 1 : 0;
        for (int i = 0; i < logical; ++i)
            if (q->m_columns.Items(i)->Visible())
                ++gridCol;
        q->OnTitleBtnClick(q, gridCol, c);
    }
}

void TDBGridEh::Private::raiseMouseDown(QMouseEvent* event, const QPoint& gridPos, bool dbl)
{
    TMouseButton button;
    if (!q->OnMouseDown || !buttonOf(event->button(), button))
        return;
    // The button just pressed is added explicitly, so the shift state contains it.
    TShiftState shift = shiftFrom(event->modifiers(), event->buttons() | event->button());
    if (dbl)
        shift << ssDouble;
    q->OnMouseDown(q, button, shift, gridPos.x(), gridPos.y());
}

// --- input ---

void TDBGridEh::mousePressEvent(QMouseEvent* event)
{
    // The position is relative to the whole grid, titles and indicator included, as MouseCoord
    // expects it.
    const QPoint gridPos = viewport()->mapTo(this, event->position().toPoint());
    m_lastMousePos = TPoint::fromQPoint(gridPos);
    // Moving the current row reaches the data set and its handlers, which may delete the grid
    // before the base returns.
    QPointer<TDBGridEh> guard(this);
    // The base moves the current row for any button, as the operator expects of a right click.
    QTableView::mousePressEvent(event);
    if (guard)
        d->raiseMouseDown(event, gridPos, false);
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint gridPos = viewport()->mapTo(this, event->position().toPoint());
    m_lastMousePos = TPoint::fromQPoint(gridPos);
    QPointer<TDBGridEh> guard(this);
    const QModelIndex idx = indexAt(event->position().toPoint());
    // The base is not called for a double click, so the cell becomes current here, before the
    // handlers ask for it.
    if (idx.isValid() && idx != currentIndex())
        setCurrentIndex(idx);
    d->raiseMouseDown(event, gridPos, true);
    if (guard && OnDblClick && event->button() == Qt::LeftButton)
        OnDblClick(this);
}

// Presses on the titles reach the handlers too (their row is 0).
bool TDBGridEh::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->header && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint gridPos = d->header->mapTo(this, me->position().toPoint());
        m_lastMousePos = TPoint::fromQPoint(gridPos);
        const bool dbl = event->type() == QEvent::MouseButtonDblClick;
        QPointer<TDBGridEh> guard(this);
        d->raiseMouseDown(me, gridPos, dbl);
        if (guard && dbl && OnDblClick && me->button() == Qt::LeftButton)
            OnDblClick(this);
    }
    // The event is not consumed, so the header goes on with its own clicking and resizing.
    return QTableView::eventFilter(watched, event);
}

void TDBGridEh::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown) {
        quint16 key = quint16(VirtualKeyFromQt(event->key()));
        // Keys without a virtual key code skip the handler and go straight to the table.
        if (key != 0) {
            QPointer<TDBGridEh> guard(this);
            OnKeyDown(this, key, shiftFrom(event->modifiers()));
            if (!guard)
                return;
            // A handler swallows a key by setting it to 0; the table then does not act on it.
            if (key == 0) {
                event->accept();
                return;
            }
        }
    }
    QTableView::keyPressEvent(event);
}

void TDBGridEh::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_popupMenu) {
        popupAt(event->globalPos());
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

void TDBGridEh::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Widths depend on the viewport just when something is fitted; otherwise placing the overlay
    // below is enough.
    if (m_autoFitColWidths || std::any_of(m_columns.m_items.begin(), m_columns.m_items.end(),
                                          [](const TColumnEh* c) { return c->AutoFitColWidth(); }))
        d->applyGeometry();
    d->layoutFrozen();
}

// Typing a letter would search every row: the grid has its own find command instead.
void TDBGridEh::keyboardSearch(const QString&) {}

void TDBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!d->syncing && current.isValid()) {
        TADODataSet* ds = DataSet();
        // Moves the data set only when it stands on another record, so a step sideways within a
        // row raises no scroll event.
        if (ds && ds->Active() && current.row() < ds->RecordCount() && ds->RecNo() != current.row() + 1) {
            d->syncing = true;
            // Clears the flag in a destructor, because SetRecNo may throw; a flag left on would
            // cut the grid off from its data set.
            struct Reset { bool& b; ~Reset() { b = false; } } reset{d->syncing};
            ds->SetRecNo(current.row() + 1);
        }
    }
    // A new row also moves the arrow in the indicator, which needs the wider repaint.
    if (!previous.isValid() || !current.isValid() || previous.row() != current.row())
        Invalidate();
    else
        viewport()->update();
}

QModelIndex TDBGridEh::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    if (d->frozen && d->frozen->isVisible() && current.isValid() && current.column() >= d->frozenModelCount()) {
        const int frozenWidth = d->frozen->width();
        const QRect r = visualRect(current);
        // The base takes a cell under the overlay for visible. With its left edge at 40 and an
        // overlay 100 wide, the grid scrolls back by 60 and the cell ends beside the overlay.
        if (cursorAction == MoveLeft && r.left() < frozenWidth)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.left() - frozenWidth);
    }
    return current;
}

void TDBGridEh::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    if (d->frozen && d->frozen->isVisible()) {
        if (index.column() < d->frozenModelCount()) {
            // A frozen cell never scrolls sideways: only its row is brought into view.
            const int h = horizontalScrollBar()->value();
            QTableView::scrollTo(index, hint);
            // The base may have scrolled towards the cell's place under the overlay, so the
            // horizontal position is put back.
            horizontalScrollBar()->setValue(h);
            return;
        }
        QTableView::scrollTo(index, hint);
        // Measured after the base has scrolled, because its own scrolling can leave the cell
        // beneath the overlay; the shift is the one moveCursor uses.
        const QRect r = visualRect(index);
        const int frozenWidth = d->frozen->width();
        if (r.left() < frozenWidth)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.left() - frozenWidth);
        return;
    }
    QTableView::scrollTo(index, hint);
}

void TDBGridEh::updateGeometries()
{
    QTableView::updateGeometries();
    // The base has just settled the title height and the viewport, from which the overlay takes
    // its place.
    if (d)
        d->layoutFrozen();
}
