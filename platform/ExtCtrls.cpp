/*
 * Lays out child widgets by alignment and anchors, and paints panels, bevels and pictures. The
 * first call that sets an alignment or anchor creates one ControlAligner inside the parent, and
 * the settings of the children live there, not in the children. Its event filter reruns the layout
 * on resize, show and hide, while RealignControls reruns it down the whole tree. The painting
 * classes pass their alignment properties through the same free functions.
 */
#include "ExtCtrls.h"

#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "ControlKinds.h"

namespace {

// Keeps the aligned and anchored children of one parent in place. It lives as a child
// object of the parent, watches the parent's size and its children's visibility and size,
// and remembers the parent's size of the last layout so that anchored children move by
// exactly the change.
class ControlAligner : public QObject {
public:
    explicit ControlAligner(QWidget* parent) : QObject(parent), m_parent(parent), m_lastSize(parent->size())
    {
        setObjectName(QString());
        parent->installEventFilter(this);
    }

    // The aligner is found by searching the parent's children, so the parent owns it. The class
    // has no Q_OBJECT, hence dynamic_cast instead of qobject_cast.
    static ControlAligner* Of(QWidget* parent, bool create)
    {
        for (QObject* child : parent->children())
            if (auto* a = dynamic_cast<ControlAligner*>(child))
                return a;
        return create ? new ControlAligner(parent) : nullptr;
    }

    void Track(QWidget* child)
    {
        if (!m_tracked.contains(child)) {
            m_tracked.append(child);
            child->installEventFilter(this);
        }
    }

    TAlign AlignOf(const QWidget* child) const { return m_align.value(child, alNone); }
    int AnchorsOf(const QWidget* child) const { return m_anchors.value(child, akLeft | akTop); }
    // The value must be stored and the child tracked before Realign, which reads both. SetAnchors
    // below does not lay out: anchors act on the next change of the parent's size.
    void SetAlign(QWidget* child, TAlign a) { m_align.insert(child, a); Track(child); Realign(); }
    void SetAnchors(QWidget* child, int a) { m_anchors.insert(child, a); Track(child); }

    void Realign()
    {
        // setGeometry below sends resize events of tracked children back into eventFilter; without
        // this guard each would start a nested layout.
        if (m_busy)
            return;
        m_busy = true;
        const QSize now = m_parent->size();
        const int dw = now.width() - m_lastSize.width();
        const int dh = now.height() - m_lastSize.height();
        m_lastSize = now;
        QList<QWidget*> order;
        for (QObject* o : m_parent->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && m_tracked.contains(w))
                order.append(w);
        // Applies just the change since the last layout. If the parent grows from 400 to 450, a
        // child with akLeft and akRight becomes 50 wider, one with akRight alone moves 50 to the
        // right, and the default akLeft | akTop stays put. Aligned children are skipped, as their
        // place comes from the edges below.
        if (dw != 0 || dh != 0)
            for (QWidget* w : order) {
                if (AlignOf(w) != alNone)
                    continue;
                const int an = AnchorsOf(w);
                QRect g = w->geometry();
                if (an & akRight) {
                    if (an & akLeft) g.setWidth(g.width() + dw); else g.moveLeft(g.left() + dw);
                }
                if (an & akBottom) {
                    if (an & akTop) g.setHeight(g.height() + dh); else g.moveTop(g.top() + dh);
                }
                w->setGeometry(g);
            }

        QRect r = m_parent->contentsRect();
        // isHidden tells an explicitly hidden child from one whose parent is not shown yet, so
        // hidden children give up their space but a layout before the first show still counts the
        // rest.
        auto pick = [&](TAlign a) {
            QList<QWidget*> list;
            for (QWidget* w : order)
                if (AlignOf(w) == a && !w->isHidden())
                    list.append(w);
            return list;
        };
        QList<QWidget*> tops = pick(alTop), bottoms = pick(alBottom), lefts = pick(alLeft),
                        rights = pick(alRight), clients = pick(alClient);
        // Sorting by current position lets the outermost control keep the outer edge; the stable
        // sort leaves controls at equal positions in child order.
        std::stable_sort(tops.begin(), tops.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        std::stable_sort(bottoms.begin(), bottoms.end(),
                         [](QWidget* a, QWidget* b) { return a->geometry().bottom() > b->geometry().bottom(); });
        std::stable_sort(lefts.begin(), lefts.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        std::stable_sort(rights.begin(), rights.end(),
                         [](QWidget* a, QWidget* b) { return a->geometry().right() > b->geometry().right(); });
        // Each control takes its strip and shrinks r for the next. Top and bottom go first and
        // span the full width; left and right share the height between them.
        for (QWidget* w : tops) {
            const int h = w->height();
            w->setGeometry(r.left(), r.top(), r.width(), h);
            r.setTop(r.top() + h);
        }
        for (QWidget* w : bottoms) {
            const int h = w->height();
            // QRect::bottom is top + height - 1, hence the + 1: with rows 0 to 99 and h = 20 the
            // control starts at 80 and r then ends at 79.
            w->setGeometry(r.left(), r.bottom() + 1 - h, r.width(), h);
            r.setBottom(r.bottom() - h);
        }
        for (QWidget* w : lefts) {
            const int wd = w->width();
            w->setGeometry(r.left(), r.top(), wd, std::max(0, r.height()));
            r.setLeft(r.left() + wd);
        }
        for (QWidget* w : rights) {
            const int wd = w->width();
            w->setGeometry(r.right() + 1 - wd, r.top(), wd, std::max(0, r.height()));
            r.setRight(r.right() - wd);
        }
        // r is not reduced here, so several client controls would lie on top of each other.
        for (QWidget* w : clients)
            w->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
        m_busy = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (watched == m_parent || m_tracked.contains(watched))
                Realign();
            break;
        case QEvent::ChildRemoved:
            if (watched == m_parent) {
                // The child may be in its destructor, so its pointer serves just as a key.
                // Dropping the entries keeps a later widget at the same address from inheriting
                // them.
                QObject* child = static_cast<QChildEvent*>(event)->child();
                m_tracked.removeAll(child);
                m_align.remove(child);
                m_anchors.remove(child);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_parent;
    QSize m_lastSize;
    QList<QObject*> m_tracked;
    QHash<const QObject*, TAlign> m_align;
    QHash<const QObject*, int> m_anchors;
    bool m_busy = false;
};

// Parents go before children, because laying out a parent sets the sizes that the next level
// divides. Windows owned by a widget are not part of its area and are skipped.
void RealignTree(QWidget* parent)
{
    if (ControlAligner* a = ControlAligner::Of(parent, false))
        a->Realign();
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            RealignTree(w);
}

} // namespace

TAlign ControlAlign(const QWidget* control)
{
    QWidget* parent = control->parentWidget();
    ControlAligner* a = parent ? ControlAligner::Of(parent, false) : nullptr;
    return a ? a->AlignOf(control) : alNone;
}

void SetControlAlign(QWidget* control, TAlign align)
{
    QWidget* parent = control->parentWidget();
    if (!parent)
        throw EComponentError(QStringLiteral("控件『%1』没有父控件，无法对齐").arg(control->objectName()));
    // The setting belongs to this parent: after a move to another parent it has to be set again.
    ControlAligner::Of(parent, true)->SetAlign(control, align);
}

int ControlAnchors(const QWidget* control)
{
    QWidget* parent = control->parentWidget();
    ControlAligner* a = parent ? ControlAligner::Of(parent, false) : nullptr;
    return a ? a->AnchorsOf(control) : (akLeft | akTop);
}

void SetControlAnchors(QWidget* control, int anchors)
{
    QWidget* parent = control->parentWidget();
    if (!parent)
        throw EComponentError(QStringLiteral("控件『%1』没有父控件，无法锚定").arg(control->objectName()));
    ControlAligner::Of(parent, true)->SetAnchors(control, anchors);
}

void RealignControls(QWidget* parent)
{
    RealignTree(parent);
}

// ---- TPanel ----

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    // The palette's window colour fills the panel because auto-fill is on. The two setters carry
    // the member defaults over to the palette and frame.
    setAutoFillBackground(true);
    setColor(m_color);
    setBevelOuter(m_bevelOuter);
}

void TPanel::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void TPanel::setBevelOuter(TPanelBevel bevel)
{
    m_bevelOuter = bevel;
    switch (bevel) {
    case bvNone:
    case bvSpace: setFrameStyle(QFrame::NoFrame); break;
    case bvLowered: setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case bvRaised: setFrameStyle(QFrame::Panel | QFrame::Raised); break;
    }
}

void TPanel::setColor(TColor color)
{
    m_color = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorToQColor(color));
    setPalette(p);
}

void TPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_caption.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, m_caption);
}

// ---- TBevel ----

TBevel::TBevel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QColor first = m_style == bsLowered ? dark : light;
    const QColor second = m_style == bsLowered ? light : dark;
    const QRect r = rect().adjusted(0, 0, -1, -1);
    switch (m_shape) {
    case bsBox:
        p.setPen(first); p.drawLine(r.topLeft(), r.topRight()); p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(second); p.drawLine(r.bottomLeft(), r.bottomRight()); p.drawLine(r.topRight(), r.bottomRight());
        break;
    case bsFrame:
        // drawRect reaches one pixel past the rect's width and height: in a 10 x 10 bevel the
        // first frame covers 0 to 8 and the second 1 to 9, giving an etched line.
        p.setPen(first); p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(second); p.drawRect(r.adjusted(1, 1, 0, 0));
        break;
    case bsTopLine:
        p.setPen(first); p.drawLine(r.topLeft(), r.topRight());
        p.setPen(second); p.drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        break;
    case bsBottomLine:
        p.setPen(first); p.drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
        p.setPen(second); p.drawLine(r.bottomLeft(), r.bottomRight());
        break;
    case bsLeftLine:
        p.setPen(first); p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(second); p.drawLine(r.left() + 1, r.top(), r.left() + 1, r.bottom());
        break;
    case bsRightLine:
        p.setPen(first); p.drawLine(r.right() - 1, r.top(), r.right() - 1, r.bottom());
        p.setPen(second); p.drawLine(r.topRight(), r.bottomRight());
        break;
    case bsSpacer:
        break;
    }
}

// ---- TImage ----

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QPixmap LoadBitmapResource(const QString& name)
{
    const QString path = QStringLiteral(":/kvres/%1.png").arg(name);
    QPixmap pixmap;
    if (!QFile::exists(path) || !pixmap.load(path))
        throw EComponentError(QStringLiteral("找不到位图资源『%1』").arg(name));
    return pixmap;
}

void TImage::LoadFromResourceName(const QString& name)
{
    // A failed load throws before SetPicture runs, so the previous picture stays.
    SetPicture(LoadBitmapResource(name));
}

void TImage::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    if (m_stretch) {
        p.drawPixmap(rect(), m_picture);
        return;
    }
    QPoint at(0, 0);
    // A picture larger than the widget gets a negative offset and is cropped on both sides: 140
    // wide in 100 starts at -20.
    if (m_center)
        at = QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2);
    p.drawPixmap(at, m_picture);
}
