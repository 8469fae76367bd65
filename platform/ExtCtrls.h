#pragma once
// Panels, bevels and images, and the alignment and anchoring of controls inside their parent:
// aligned controls fill the top, bottom, left or right edge (in the order of their current
// position) and one client control takes what is left; a control anchored to the right or
// bottom keeps its distance to that edge when the parent changes size.

#include <QFrame>
#include <QPixmap>
#include <QWidget>

#include "Colors.h"

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// Alignment and anchors for any widget (the platform's control classes publish them as the
// properties "Align" and "Anchors").
TAlign ControlAlign(const QWidget* control);
void SetControlAlign(QWidget* control, TAlign align);
int ControlAnchors(const QWidget* control);                 // akLeft | akTop by default
void SetControlAnchors(QWidget* control, int anchors);
// Lays out the aligned and anchored children of parent, and of their children.
void RealignControls(QWidget* parent);

class TPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(TAlign Align READ Align WRITE setAlign)
    Q_PROPERTY(int Anchors READ Anchors WRITE setAnchors)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(TPanelBevel BevelOuter READ BevelOuter WRITE setBevelOuter)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)
public:
    explicit TPanel(QWidget* parent = nullptr);

    TAlign Align() const { return ControlAlign(this); }
    void setAlign(TAlign align) { SetControlAlign(this, align); }
    int Anchors() const { return ControlAnchors(this); }
    void setAnchors(int anchors) { SetControlAnchors(this, anchors); }
    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    TPanelBevel BevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(TPanelBevel bevel);
    TColor Color() const { return m_color; }
    void setColor(TColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    TPanelBevel m_bevelOuter = bvRaised;
    TColor m_color = clBtnFace;
};

// A line or frame drawn on its parent; no window of its own.
class TBevel : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("kvGraphicControl", "true")
    Q_PROPERTY(TAlign Align READ Align WRITE setAlign)
    Q_PROPERTY(TBevelShape Shape READ Shape WRITE setShape)
    Q_PROPERTY(TBevelStyle Style READ Style WRITE setStyle)
public:
    explicit TBevel(QWidget* parent = nullptr);

    TAlign Align() const { return ControlAlign(this); }
    void setAlign(TAlign align) { SetControlAlign(this, align); }
    TBevelShape Shape() const { return m_shape; }
    void setShape(TBevelShape shape) { m_shape = shape; update(); }
    TBevelStyle Style() const { return m_style; }
    void setStyle(TBevelStyle style) { m_style = style; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};

// A picture drawn on its parent; no window of its own.
class TImage : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("kvGraphicControl", "true")
    Q_PROPERTY(TAlign Align READ Align WRITE setAlign)
    Q_PROPERTY(bool Stretch READ Stretch WRITE setStretch)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(bool Center READ Center WRITE setCenter)
public:
    explicit TImage(QWidget* parent = nullptr);

    TAlign Align() const { return ControlAlign(this); }
    void setAlign(TAlign align) { SetControlAlign(this, align); }
    bool Stretch() const { return m_stretch; }
    void setStretch(bool on) { m_stretch = on; update(); }
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool on) { m_transparent = on; update(); }
    bool Center() const { return m_center; }
    void setCenter(bool on) { m_center = on; update(); }

    // The picture; empty until loaded.
    const QPixmap& Picture() const { return m_picture; }
    bool HasPicture() const { return !m_picture.isNull(); }
    void SetPicture(const QPixmap& picture) { m_picture = picture; update(); }
    // Loads a bitmap of the module's resources by its resource name ("MAP_TOOLS");
    // an unknown name raises EComponentError.
    void LoadFromResourceName(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    bool m_stretch = false;
    bool m_transparent = false;
    bool m_center = false;
};

// A bitmap of the module's resources by its resource name; raises EComponentError when
// there is none of that name.
QPixmap LoadBitmapResource(const QString& name);
