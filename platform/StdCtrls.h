#pragma once
// The standard controls with the properties the forms set and the dialog services look up by
// name: "ReadOnly", "Color", "Caption", "ModalResult", ... (Q_PROPERTY, exact spelling).

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "Classes.h"
#include "Colors.h"
#include "ExtCtrls.h"

// The edit family: single-line edits (TEdit, the numeric edit) share this base.
class TCustomEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
public:
    explicit TCustomEdit(QWidget* parent = nullptr);

    TColor Color() const { return m_color; }
    void setColor(TColor color);
    // Longest text the operator may type; 0 means no limit.
    int MaxLength() const { return m_maxLength; }
    virtual void setMaxLength(int length);

    TNotifyEvent OnChange;
    TNotifyEvent OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override;

protected:
    int m_maxLength = 0;

private:
    TColor m_color = clWindow;
};

class TEdit : public TCustomEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr) : TCustomEdit(parent) {}
};

class TMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)
    Q_PROPERTY(QString Text READ toPlainText WRITE setPlainText)
    Q_PROPERTY(bool WantReturns READ WantReturns WRITE setWantReturns)
public:
    explicit TMemo(QWidget* parent = nullptr);

    TColor Color() const { return m_color; }
    void setColor(TColor color);
    // With want-returns off, Enter is left to the form instead of starting a new line.
    bool WantReturns() const { return m_wantReturns; }
    void setWantReturns(bool on) { m_wantReturns = on; }

    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TColor m_color = clWindow;
    bool m_wantReturns = true;
};

class TLabel : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("kvGraphicControl", "true")
    Q_PROPERTY(QString Caption READ text WRITE setCaption)
    Q_PROPERTY(TAlign Align READ Align WRITE setAlign)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)
    Q_PROPERTY(bool Bold READ Bold WRITE setBold)
public:
    explicit TLabel(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void setCaption(const QString& caption);
    TAlign Align() const { return ControlAlign(this); }
    void setAlign(TAlign align) { SetControlAlign(this, align); }
    // With auto size on, the label takes the size of its caption, keeping its left and top.
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    // A transparent label shows its parent behind the text; otherwise it fills with Color.
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool on);
    TColor Color() const { return m_color; }
    void setColor(TColor color);
    bool Bold() const { return font().bold(); }
    void setBold(bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Resize();
    bool m_autoSize = true;
    bool m_transparent = false;
    TColor m_color = clBtnFace;
};

// A push button. Its modal result goes to the form before the click handler runs, as on the
// named platform; the Cancel button is pressed by Escape, the Default one by Enter.
class TButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
    Q_PROPERTY(bool Cancel READ Cancel WRITE setCancel)
    Q_PROPERTY(bool Default READ Default WRITE setDefault)
    Q_PROPERTY(int Anchors READ Anchors WRITE setAnchors)
public:
    explicit TButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }

    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }
    bool Cancel() const { return m_cancel; }
    void setCancel(bool on) { m_cancel = on; }
    bool Default() const { return m_default; }
    void setDefault(bool on) { m_default = on; }
    int Anchors() const { return ControlAnchors(this); }
    void setAnchors(int anchors) { SetControlAnchors(this, anchors); }

    TNotifyEvent OnClick;

private:
    void Clicked();
    int m_modalResult = 0;
    bool m_cancel = false;
    bool m_default = false;
};

// A button with a glyph. A glyph of two states holds the normal picture on its left half and
// the disabled one on its right half.
class TBitBtn : public TButton {
    Q_OBJECT
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE setGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE setNumGlyphs)
public:
    explicit TBitBtn(QWidget* parent = nullptr) : TButton(parent) {}

    QPixmap Glyph() const { return m_glyph; }
    void setGlyph(const QPixmap& glyph) { m_glyph = glyph; ApplyGlyph(); }
    int NumGlyphs() const { return m_numGlyphs; }
    void setNumGlyphs(int n) { m_numGlyphs = n < 1 ? 1 : n; ApplyGlyph(); }

private:
    void ApplyGlyph();
    QPixmap m_glyph;
    int m_numGlyphs = 1;
};

// A flat tool button drawn on its parent: it never takes the focus.
class TSpeedButton : public QToolButton {
    Q_OBJECT
    Q_CLASSINFO("kvGraphicControl", "true")
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE setGlyph)
    Q_PROPERTY(bool Flat READ Flat WRITE setFlat)
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }

    QPixmap Glyph() const { return m_glyph; }
    void setGlyph(const QPixmap& glyph);
    bool Flat() const { return autoRaise(); }
    void setFlat(bool on) { setAutoRaise(on); }

    TNotifyEvent OnClick;

private:
    QPixmap m_glyph;
};

class TGroupBox : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)
public:
    explicit TGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}

    QString Caption() const { return title(); }
    void setCaption(const QString& caption) { setTitle(caption); }

    TColor Color() const { return m_color; }
    void setColor(TColor color);

private:
    TColor m_color = clBtnFace;
};

class TRadioButton : public QRadioButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    explicit TRadioButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }

    TNotifyEvent OnClick;
};
