/*
 * Keeps a list of pixmaps, scaled by Add or cut from a strip by AddStrip on the way in, and hands
 * them back as pixmaps or icons. Changes to the list end in the Change signal, while an index
 * outside the list is ignored or gives an empty result.
 */
#include "ImgList.h"

TImageList::TImageList(QObject* owner) : QObject(owner) {}

TImageList::TImageList(int width, int height, QObject* owner)
    : QObject(owner), m_width(width), m_height(height)
{
}

void TImageList::SetWidth(int width)
{
    if (width == m_width)
        return;
    // The new width is stored before Clear, because Clear emits Change and its receivers then
    // already read the new size.
    m_width = width;
    Clear();
}

void TImageList::SetHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    Clear();
}

int TImageList::Add(const QPixmap& picture)
{
    if (picture.width() == m_width && picture.height() == m_height)
        m_images.append(picture);
    else
        m_images.append(picture.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    emit Change();
    return int(m_images.size()) - 1;
}

int TImageList::AddStrip(const QPixmap& strip)
{
    if (m_width <= 0 || strip.width() < m_width)
        return -1;
    const int first = Count();
    // Only whole pictures are cut: at width 16 a strip 50 wide gives x = 0, 16 and 32, and its
    // last 2 columns are dropped.
    for (int x = 0; x + m_width <= strip.width(); x += m_width)
        m_images.append(strip.copy(x, 0, m_width, qMin(m_height, strip.height())));
    emit Change();
    return first;
}

void TImageList::Replace(int index, const QPixmap& picture)
{
    if (index < 0 || index >= Count())
        return;
    m_images[index] = picture;
    emit Change();
}

void TImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_images.removeAt(index);
    emit Change();
}

void TImageList::Clear()
{
    if (m_images.isEmpty())
        return;
    m_images.clear();
    emit Change();
}

QPixmap TImageList::GetBitmap(int index) const
{
    return index >= 0 && index < Count() ? m_images.at(index) : QPixmap();
}

QIcon TImageList::GetIcon(int index) const
{
    const QPixmap p = GetBitmap(index);
    return p.isNull() ? QIcon() : QIcon(p);
}
