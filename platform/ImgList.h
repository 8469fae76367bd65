#pragma once
// TImageList: pictures of one size, addressed by index, as tool bars, menus and actions
// refer to them (an action's ImageIndex picks a picture of its tool bar's image list).

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>

class TImageList : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
public:
    explicit TImageList(QObject* owner = nullptr);
    TImageList(int width, int height, QObject* owner = nullptr);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetWidth(int width);   // clears the list, as a size change does on the named platform
    void SetHeight(int height);

    int Count() const { return int(m_images.size()); }
    // Adds a picture, scaled to the list's size when it differs; returns its index.
    int Add(const QPixmap& picture);
    // Adds the pictures of a strip laid out side by side (each Width wide); returns the
    // index of the first, -1 when the strip is narrower than one picture.
    int AddStrip(const QPixmap& strip);
    void Replace(int index, const QPixmap& picture);
    void Delete(int index);
    void Clear();

    // The picture at index; a null pixmap outside the list.
    QPixmap GetBitmap(int index) const;
    QIcon GetIcon(int index) const;

signals:
    void Change();

private:
    int m_width = 16;
    int m_height = 16;
    QList<QPixmap> m_images;
};
