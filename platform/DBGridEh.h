#pragma once
// TDBGridEh: the data-aware grid. It shows the records of a data source's data set in
// columns bound to fields by name, reading only the rows on screen; a refresh of the data
// set is one reset and one repaint. Columns carry their title (caption, alignment, title
// button, sort marker), width limits, alignment, word wrap, check boxes, key and pick lists
// (a key shown as its display text), visibility and position. While a row paints, the data
// set's current record is that row (cell handlers reading the current record see the
// painted row); afterwards the cursor is where it was and no scroll notification was sent.
//
// Rows and columns as the events count them ("grid coordinates"): row 0 is the title row
// when titles show and row r+1 is record number r+1 (view position r) of the data set;
// column 0 is the indicator when dgIndicator is on, data columns follow in the order of the
// visible columns.

#include "Classes.h"
#include "Colors.h"
#include "Controls.h"
#include "DataSource.h"
#include "Graphics.h"

#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class TPopupMenu; // platform/Menus.h
class TDBGridEh;
class TColumnEh;
class TDBGridColumnsEh;

enum TGridOption {
    dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines,
    dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect,
};
using TGridOptions = TEnumSet<TGridOption>;

enum TDBGridEhOption {
    dghFixed3D, dghFrozen3D, dghFooter3D, dghData3D, dghResizeWholeRightPart, dghHighlightFocus,
    dghClearSelection, dghFitRowHeightToText, dghAutoSortMarking, dghMultiSortMarking,
    dghEnterAsTab, dghTraceColSizing, dghIncSearch, dghPreferIncSearch, dghRowHighlight,
    dghDblClickOptimizeColWidth, dghDialogFind, dghColumnResize, dghColumnMove,
    dghAutoFitRowHeight, dghHotTrack,
};
using TDBGridEhOptions = TEnumSet<TDBGridEhOption>;

// gdSelected: the cell is in the current row (the grid highlights it); gdFocused: the current
// cell while the grid has the focus; gdFixed: a title or indicator cell.
enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed, gdRowSelected, gdHotTrack, gdPressed };
using TGridDrawState = TEnumSet<TGridDrawStateItem>;

enum TSortMarkerEh { smNoneEh, smDownEh, smUpEh };
enum TColumnEhType { ctCommon, ctPickList, ctLookupField, ctKeyPickList, ctKeyImageList, ctCheckboxes, ctGraphicData };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A grid coordinate; -1 when outside.
struct TGridCoord {
    int X = -1;
    int Y = -1;
    bool operator==(const TGridCoord&) const = default;
};

// What one cell shows: the grid fills it for each painted cell (one object reused for all),
// the cell-parameter handlers change it, the grid paints from it.
class TColCellParamsEh {
public:
    TColor Background = clWindow;
    TFont Font;
    TAlignment Alignment = taLeftJustify;
    QString Text;
    TCheckBoxState CheckboxState = cbUnchecked;
    bool ReadOnly = true;
    int ImageIndex = -1;
    TGridDrawState State;
    int Row = -1; // record number of the painted row (1 = first in the current order)
    int Col = -1; // index of the column in the grid's columns
};

using TMouseEvent = std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
// key: a virtual-key code (letters as their upper-case character); set it to 0 to swallow.
using TKeyEvent = std::function<void(QObject* sender, quint16& key, TShiftState shift)>;
using TDBGridEhClickEvent = std::function<void(TColumnEh* column)>;
// aCol: the grid column (indicator counted) of the title.
using TTitleEhClickEvent = std::function<void(QObject* sender, int aCol, TColumnEh* column)>;
using TGetCellEhParamsEvent =
    std::function<void(QObject* sender, TColumnEh* column, TFont& font, TColor& background, TGridDrawState state)>;
using TGetColCellParamsEventEh = std::function<void(TColumnEh* sender, bool editMode, TColCellParamsEh& params)>;
// rect: the cell in the canvas's coordinates; dataCol: the column's position among the
// visible columns. Draw on grid->Canvas(): its brush and font are the cell's parameters.
using TDrawColumnEhCellEvent =
    std::function<void(QObject* sender, const TRect& rect, int dataCol, TColumnEh* column, TGridDrawState state)>;

class TColumnTitleEh {
public:
    explicit TColumnTitleEh(TColumnEh* column) : m_column(column) {}
    TColumnEh* Column() const { return m_column; }

    QString Caption() const;            // the field's display label when never set
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    // The column's own setting once set, else the grid's default (ColumnDefValues).
    bool TitleButton() const;
    void SetTitleButton(bool on);
    TSortMarkerEh SortMarker() const { return m_sortMarker; }
    void SetSortMarker(TSortMarkerEh marker);

private:
    TColumnEh* m_column;
    QString m_caption;
    bool m_captionSet = false;
    TAlignment m_alignment = taLeftJustify;
    int m_titleButton = -1; // -1: the grid's default
    TSortMarkerEh m_sortMarker = smNoneEh;
};

// One column of a grid. Made by TDBGridColumnsEh::Add; deleting a column removes it from
// its grid.
class TColumnEh {
public:
    ~TColumnEh();
    TColumnEh(const TColumnEh&) = delete;
    TColumnEh& operator=(const TColumnEh&) = delete;

    TDBGridEh* Grid() const;
    TDBGridColumnsEh* Collection() const { return m_columns; }
    int Index() const;             // position among the grid's columns
    void SetIndex(int index);      // moves the column; clamped to the column range

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    TField* Field() const;         // the data set's field of that name (ignoring case), or nullptr
    TColumnTitleEh* Title() { return &m_title; }
    const TColumnTitleEh* Title() const { return &m_title; }

    int Width() const { return m_width; }
    void SetWidth(int width);      // kept within MinWidth..MaxWidth
    int MinWidth() const { return m_minWidth; }
    void SetMinWidth(int width);   // 0 = none
    int MaxWidth() const { return m_maxWidth; }
    void SetMaxWidth(int width);   // 0 = none
    TAlignment Alignment() const;  // as set; numbers right, the rest left, when never set
    void SetAlignment(TAlignment alignment);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on);
    bool Checkboxes() const { return m_checkboxes; }
    void SetCheckboxes(bool on);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool AutoFitColWidth() const { return m_autoFit; }
    void SetAutoFitColWidth(bool on);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }

    // Key list and pick list, parallel: a field value equal to KeyList[i] shows PickList[i]
    // (with no key list the pick list only offers texts). Changing them repaints.
    TStrings* KeyList() { return &m_keyList; }
    TStrings* PickList() { return &m_pickList; }
    const TStrings* KeyList() const { return &m_keyList; }
    const TStrings* PickList() const { return &m_pickList; }

    TColumnEhType GetColumnType() const;
    // The current record's text as the cell shows it (key mapped to its display text).
    QString DisplayText() const;
    // The text shown for a value of the field (the field's text through the key list).
    QString KeyToDisplayText(const QString& fieldText) const;
    // Check-box state of the current record: checked for a true or non-zero value.
    TCheckBoxState CheckboxState() const;

    // Fills params with the current record's cell: text, alignment, check state, the grid's
    // font and background.
    void FillColCellParams(TColCellParamsEh& params) const;
    // Runs the column's cell-parameter handler on params.
    void GetColCellParams(bool editMode, TColCellParamsEh& params);
    TGetColCellParamsEventEh OnGetCellParams;

private:
    friend class TDBGridColumnsEh;
    friend class TColumnTitleEh;
    friend class TDBGridEh;
    explicit TColumnEh(TDBGridColumnsEh* columns);
    void changed(bool layout);
    void rebuildKeyMap();

    TDBGridColumnsEh* m_columns;
    QString m_fieldName;
    TColumnTitleEh m_title{this};
    int m_width = 64;
    int m_minWidth = 0;
    int m_maxWidth = 0;
    int m_alignment = -1; // -1: by the field's kind
    bool m_wordWrap = false;
    bool m_checkboxes = false;
    bool m_visible = true;
    bool m_autoFit = false;
    bool m_readOnly = false;
    bool m_default = false; // made from the fields while no columns were added
    TStringList m_keyList;
    TStringList m_pickList;
    struct KeyMap;
    std::unique_ptr<KeyMap> m_keyMap;
    mutable int m_fieldIndex = -1; // cached position of the bound field
};

class TDBGridColumnsEh {
public:
    explicit TDBGridColumnsEh(TDBGridEh* grid) : m_grid(grid) {}
    ~TDBGridColumnsEh();
    TDBGridColumnsEh(const TDBGridColumnsEh&) = delete;
    TDBGridColumnsEh& operator=(const TDBGridColumnsEh&) = delete;

    TDBGridEh* Grid() const { return m_grid; }
    int Count() const { return int(m_items.size()); }
    TColumnEh* Items(int index) const;         // EStringListError-like std::out_of_range outside
    TColumnEh* operator[](int index) const { return Items(index); }
    TColumnEh* Add();                           // appended; the first Add drops columns made from fields
    void Delete(int index);
    void Clear();
    int IndexOf(const TColumnEh* column) const;
    // Changes between these repaint and re-lay out once.
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TColumnEh;
    friend class TDBGridEh;
    void remove(TColumnEh* column);
    void move(int from, int to);
    void changed(bool layout);

    TDBGridEh* m_grid;
    std::vector<TColumnEh*> m_items;
    int m_updateCount = 0;
    bool m_pendingLayout = false;
    bool m_pendingRepaint = false;
};

// Defaults that columns take unless they set their own.
class TColumnDefValuesEh {
public:
    class TitleDefValues {
    public:
        bool TitleButton() const { return m_titleButton; }
        void SetTitleButton(bool on);
    private:
        friend class TColumnDefValuesEh;
        TDBGridEh* m_grid = nullptr;
        bool m_titleButton = false;
    };
    explicit TColumnDefValuesEh(TDBGridEh* grid) { m_title.m_grid = grid; }
    TitleDefValues* Title() { return &m_title; }
    const TitleDefValues* Title() const { return &m_title; }

private:
    TitleDefValues m_title;
};

// Draws a 13 x 13 check box into box (its top-left 13 x 13 pixels; smaller boxes are filled
// whole): sunken 3-D or a one-pixel frame when flat, the canvas brush as background, a tick
// when checked, grey when disabled.
void DrawCheckBoxEh(TCanvas& canvas, const TRect& box, TCheckBoxState state, bool enabled, bool flat);
// The 13 x 13 box of a check-box cell, centred (cells narrower or lower than 13 keep their
// width or height).
TRect CheckBoxRectEh(const TRect& cell);

class TDBGridEh : public QTableView {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(int FrozenCols READ FrozenCols WRITE SetFrozenCols)
    Q_PROPERTY(int RowLines READ RowLines WRITE SetRowLines)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool AutoFitColWidths READ AutoFitColWidths WRITE SetAutoFitColWidths)
    Q_PROPERTY(quint32 FooterColor READ FooterColor WRITE SetFooterColor)
public:
    explicit TDBGridEh(QWidget* parent = nullptr);
    ~TDBGridEh() override;

    // --- data ---
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TADODataSet* DataSet() const; // the data source's data set, or nullptr

    // --- columns ---
    TDBGridColumnsEh* Columns() { return &m_columns; }
    const TDBGridColumnsEh* Columns() const { return &m_columns; }
    TColumnDefValuesEh* ColumnDefValues() { return &m_columnDefValues; }
    // The visible columns in order (what dataCol counts).
    std::vector<TColumnEh*> VisibleColumns() const;
    // Columns left of the scrolling part; negative counts as none.
    int FrozenCols() const { return m_frozenCols; }
    void SetFrozenCols(int count);

    // --- looks ---
    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions options);
    TDBGridEhOptions OptionsEh() const { return m_optionsEh; }
    void SetOptionsEh(TDBGridEhOptions options);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool on);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    // Visible widths of the auto-width columns are spread to fill the grid's width.
    bool AutoFitColWidths() const { return m_autoFitColWidths; }
    void SetAutoFitColWidths(bool on);
    TColor FooterColor() const { return m_footerColor; }
    void SetFooterColor(TColor color) { m_footerColor = color; }
    TColor Color() const { return m_color; } // cell background before the handlers
    void SetColor(TColor color);
    TFont Font() const { return m_font; }     // cells
    void SetFont(const TFont& font);
    TFont TitleFont() const { return m_titleFont; }
    void SetTitleFont(const TFont& font);
    TFont FooterFont() const { return m_footerFont; }
    void SetFooterFont(const TFont& font) { m_footerFont = font; }
    // The height of every row (all rows have the same): RowLines lines of the cell font
    // (0 counts as one), or the pixels SetRowHeight asked for when that is more. Word-wrapped
    // columns show as many of their lines as the row holds.
    int RowHeight() const;
    void SetRowHeight(int pixels);           // 0: as the lines need
    int RowLines() const { return m_rowLines; }
    void SetRowLines(int lines);

    // --- the current cell ---
    int SelectedIndex() const;               // index in Columns of the current column, -1 when none
    void SetSelectedIndex(int index);
    TColumnEh* SelectedColumn() const;
    TField* SelectedField() const;           // the current column's field, or nullptr
    // The grid coordinate under a point of the grid widget (titles row 0, indicator column 0).
    TGridCoord MouseCoord(int x, int y) const;
    // Where the last mouse press or double-click happened, in grid-widget coordinates.
    TPoint LastMousePos() const { return m_lastMousePos; }
    // The column at a grid column (indicator counted), or nullptr.
    TColumnEh* ColumnAtGridCol(int gridCol) const;

    // --- painting ---
    // Valid while a cell paints (in OnGetCellParams / OnDrawColumnCell), else nullptr.
    TCanvas* Canvas() { return m_painting ? &m_canvas : nullptr; }
    // The record number of the row being painted (1 = first in the current order); -1
    // outside painting.
    int PaintedRecNo() const { return m_paintRecNo; }
    // What the grid paints for a cell before OnDrawColumnCell: background and text (or box).
    void DefaultDrawColumnCell(const TRect& rect, int dataCol, TColumnEh* column, TGridDrawState state);
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool on) { m_defaultDrawing = on; }
    void Invalidate();                      // repaints when the event loop next runs
    void Repaint();                         // repaints now
    // The text of a column in a record (1-based record number), as a cell shows it.
    QString CellDisplayText(TColumnEh* column, int recNo) const;

    // --- menu ---
    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    // Shown at a right click and with the menu key; its items' short-cuts answer while the
    // focus is in the grid.
    void SetPopupMenu(TPopupMenu* menu);

    // --- events ---
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyDown;
    TMouseEvent OnMouseDown;               // after the grid moved to the clicked row
    TDBGridEhClickEvent OnTitleClick;      // every click on a column title
    TTitleEhClickEvent OnTitleBtnClick;    // then, when the column has a title button
    TGetCellEhParamsEvent OnGetCellParams; // each data cell, before the column's handler
    TDrawColumnEhCellEvent OnDrawColumnCell;

    // Measuring: calls of the model's data() since the last reset of the counter.
    quint64 DataReads() const;
    void ResetDataReads();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TColumnEh;
    friend class TColumnTitleEh;
    friend class TDBGridColumnsEh;
    friend class TColumnDefValuesEh;
    friend class TDBGridEhModel;
    friend class TDBGridEhDelegate;
    friend class TDBGridEhHeader;
    friend class TDBGridEhIndicator;
    friend class TDBGridEhLink;
    friend class TDBGridEhFrozenView;
    void popupAt(const QPoint& globalPos);
    void columnsChanged(bool layout);
    struct Private;
    std::unique_ptr<Private> d;

    TDBGridColumnsEh m_columns{this};
    TColumnDefValuesEh m_columnDefValues{this};
    int m_frozenCols = 0;
    int m_rowLines = 0;
    int m_rowPixels = 0;
    TGridOptions m_options{dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete, dgCancelOnExit};
    TDBGridEhOptions m_optionsEh{dghFixed3D, dghHighlightFocus, dghClearSelection};
    bool m_flat = false;
    bool m_ctl3D = true;
    bool m_readOnly = false;
    bool m_autoFitColWidths = false;
    bool m_defaultDrawing = true;
    TColor m_footerColor = clWindow;
    TColor m_color = clWindow;
    TFont m_font;
    TFont m_titleFont;
    TFont m_footerFont;
    TCanvas m_canvas;
    bool m_painting = false;
    int m_paintRecNo = -1;
    TPoint m_lastMousePos;
    TPopupMenu* m_popupMenu = nullptr;
};
