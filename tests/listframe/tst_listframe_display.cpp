// What the list frame's grid shows: row colours from the host's shared block (selection,
// alternation, text of unverified rows), the serial numbers in the order shown, and the
// selection check boxes, greyed for records the owner refuses.

#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "ListOwner.h"
#include "kvPubUtils.h"

namespace {

// The host's shared block with four known colours, open for the test's lifetime.
class HostColours {
public:
    static constexpr TColor Row = RGB(250, 250, 210);
    static constexpr TColor Even = RGB(210, 250, 210);
    static constexpr TColor Selected = RGB(200, 210, 255);
    static constexpr TColor Unverified = RGB(0, 0, 255);

    HostColours()
    {
        static int counter = 0;
        m_handle = qint64(getpid()) * 100 + ++counter;
        m_name = SharedSettingsName(m_handle).toLatin1();
        const int fd = shm_open(m_name.constData(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ftruncate(fd, SharedSettingsSize) != 0)
            qFatal("no shared block");
        m_block = static_cast<unsigned char*>(mmap(nullptr, SharedSettingsSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        close(fd);
        put(ShmRowColor, Row);
        put(ShmEvenRowColor, Even);
        put(ShmSelectedColor, Selected);
        put(ShmUnverifiedColor, Unverified);
        OpenSharedSettings(m_handle);
    }
    ~HostColours()
    {
        CloseSharedSettings();
        munmap(m_block, SharedSettingsSize);
        shm_unlink(m_name.constData());
    }

private:
    void put(int offset, TColor c)
    {
        const unsigned char bytes[4] = {quint8(c), quint8(c >> 8), quint8(c >> 16), 0};
        std::memcpy(m_block + offset, bytes, 4);
    }
    qint64 m_handle = 0;
    QByteArray m_name;
    unsigned char* m_block = nullptr;
};

// The whole grid, frozen columns included (they paint in an overlay above the viewport).
QImage Shot(ListOwner& o)
{
    return o.grid()->grab().toImage();
}

// A cell's rectangle in the grid widget.
QRect CellRect(ListOwner& o, int recNo, const QString& field)
{
    const QRect r = o.grid()->visualRect(o.grid()->model()->index(recNo - 1, o.col(field)));
    return r.translated(o.grid()->viewport()->geometry().topLeft());
}

// The background of a record's cell: a pixel right of its (left-aligned, short) text.
TColor Background(ListOwner& o, const QImage& img, int recNo, const QString& field = "VC_MC")
{
    const QRect r = CellRect(o, recNo, field);
    return QColorToColor(img.pixelColor(r.right() - 4, r.center().y()));
}

// Pixels of a cell's text written in a colour close to the given one.
int TextPixels(ListOwner& o, const QImage& img, int recNo, TColor colour)
{
    const QRect r = CellRect(o, recNo, "VC_MC");
    const QColor want = ColorToQColor(colour);
    int n = 0;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        for (int x = r.left() + 1; x < r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (qAbs(c.red() - want.red()) < 60 && qAbs(c.green() - want.green()) < 60 && qAbs(c.blue() - want.blue()) < 60)
                ++n;
        }
    return n;
}

QImage CellImage(ListOwner& o, const QImage& img, int recNo, const QString& field)
{
    return img.copy(CellRect(o, recNo, field));
}

} // namespace

class TestListFrameDisplay : public QObject {
    Q_OBJECT
private slots:
    void rowColoursWithoutMultiSelection();
    void unverifiedRowsInTheHostColour();
    void multiSelectionHighlightsSelectedRowsOnly();
    void serialNumbersFollowTheOrderShown();
    void selectionBoxesGreyForRefusedRecords();
    void stateTextsReadInFull();
};

void TestListFrameDisplay::rowColoursWithoutMultiSelection()
{
    HostColours colours;
    ListOwner o;
    o.data()->SetRecNo(3);
    const QImage img = Shot(o);
    QCOMPARE(Background(o, img, 1), HostColours::Row);
    QCOMPARE(Background(o, img, 2), HostColours::Even);
    QCOMPARE(Background(o, img, 3), HostColours::Selected); // the current row
    QCOMPARE(Background(o, img, 4), HostColours::Even);
    QCOMPARE(Background(o, img, 5), HostColours::Row);
}

void TestListFrameDisplay::unverifiedRowsInTheHostColour()
{
    // State 1 (verified) is black; 0, 2 … 5 in the host's colour; without verification all black.
    HostColours colours;
    ListOwner o;
    o.data()->SetRecNo(6);
    QImage img = Shot(o);
    for (int rec = 1; rec <= 5; ++rec)
        QCOMPARE(TextPixels(o, img, rec, HostColours::Unverified), 0);
    o.frame->SetVerifyEnabled(true);
    img = Shot(o);
    QCOMPARE(TextPixels(o, img, 1, HostColours::Unverified), 0);
    QVERIFY(TextPixels(o, img, 1, clBlack) > 5);
    for (int rec = 2; rec <= 5; ++rec)
        QVERIFY2(TextPixels(o, img, rec, HostColours::Unverified) > 5, qPrintable(QString::number(rec)));
}

void TestListFrameDisplay::multiSelectionHighlightsSelectedRowsOnly()
{
    HostColours colours;
    ListOwner o;
    o.frame->SetMultiSelect(true);
    o.click(3, "VC_MC");
    o.click(5, "VC_MC", Qt::ControlModifier);
    QImage img = Shot(o);
    QCOMPARE(Background(o, img, 3), HostColours::Selected);
    QCOMPARE(Background(o, img, 5), HostColours::Selected);
    QCOMPARE(Background(o, img, 1), HostColours::Row);
    // The focused row, once deselected, is not highlighted.
    o.click(5, "VC_MC", Qt::ControlModifier);
    QCOMPARE(o.currentId(), 5);
    img = Shot(o);
    QCOMPARE(Background(o, img, 5), HostColours::Row);
    QCOMPARE(Background(o, img, 3), HostColours::Selected);
}

void TestListFrameDisplay::serialNumbersFollowTheOrderShown()
{
    ListOwner o;
    o.frame->SetbShowSerialNO(true);
    o.data()->SetRecNo(6);
    const QImage before = Shot(o);
    QVERIFY(CellImage(o, before, 1, "_SerialNO") != CellImage(o, before, 2, "_SerialNO"));
    o.data()->SetSort("L_ID DESC");
    o.data()->SetRecNo(6);
    const QImage after = Shot(o);
    // Row 1 still reads 1 while it now shows another record.
    QVERIFY(CellImage(o, before, 1, "VC_MC") != CellImage(o, after, 1, "VC_MC"));
    for (int rec = 1; rec <= 5; ++rec)
        QCOMPARE(CellImage(o, after, rec, "_SerialNO"), CellImage(o, before, rec, "_SerialNO"));
}

void TestListFrameDisplay::selectionBoxesGreyForRefusedRecords()
{
    ListOwner o;
    o.frame->SetMultiSelect(true);
    o.data()->SetRecNo(6);
    o.frame->SelectedList->Clear();
    o.frame->SelectedList->Add(ListOwner::key2(2, 1));
    o.frame->SelectedList->Add(ListOwner::key2(4, 2));
    o.frame->OnCanSelect = [](const Variant& id, bool& can) { can = ListOwner::id(id) != 4; };
    const QImage img = Shot(o);
    auto box = [&](int rec) {
        const QRect r = CellRect(o, rec, "_Select");
        const TRect b = CheckBoxRectEh(TRect::fromQRect(r));
        return img.copy(b.toQRect());
    };
    QCOMPARE(box(2).size(), QSize(13, 13));
    QVERIFY(box(2) != box(1));   // checked against unchecked
    QCOMPARE(box(1), box(3));    // unchecked boxes alike
    QVERIFY(box(4) != box(1));   // refused: a grey, unchecked box, though selected
    QVERIFY(box(4) != box(2));
}

void TestListFrameDisplay::stateTextsReadInFull()
{
    // The longest state text, "未复核" (record 2), is painted whole, not cut at the column's edge.
    ListOwner o;
    o.frame->SetVerifyEnabled(true);
    o.data()->SetRecNo(6);
    const QImage cell = CellImage(o, Shot(o), 2, "state");
    int left = cell.width(), right = -1;
    const QColor bg = cell.pixelColor(1, 1);
    for (int y = 2; y < cell.height() - 2; ++y)
        for (int x = 1; x < cell.width() - 1; ++x)
            if (cell.pixelColor(x, y) != bg) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const int textWidth = QFontMetrics(o.grid()->Font().toQFont()).horizontalAdvance("未复核");
    QVERIFY2(right - left + 1 >= textWidth - 2, qPrintable(QString("%1 of %2 px").arg(right - left + 1).arg(textWidth)));
    QVERIFY(right < cell.width() - 2); // a margin before the column's edge
}

QTEST_MAIN(TestListFrameDisplay)
#include "tst_listframe_display.moc"
