#pragma once
// Forms: a dialog window with the named platform's position rules, border styles, key
// preview and modal result. ShowModal runs the window modally and returns its modal result;
// setting a modal result other than mrNone closes the modal window once the current event
// (a button's click, a handler) has finished, so a handler may still set it back to mrNone.

#include <QChar>
#include <QDialog>
#include <functional>

#include "Classes.h"
#include "Colors.h"

enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7
};
enum TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter
};
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

// Key as the form's key-press event sees it: the typed character, #13 for Enter, #27 for
// Escape, #8 for Backspace. Setting it to QChar() (#0) swallows the key.
using TKeyPressEvent = std::function<void(QObject* sender, QChar& key)>;

class TForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(TPosition Position READ Position WRITE setPosition)
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(TFormStyle FormStyle READ FormStyle WRITE setFormStyle)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE setKeyPreview)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)
public:
    explicit TForm(QWidget* owner = nullptr);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }
    TPosition Position() const { return m_position; }
    void setPosition(TPosition position) { m_position = position; }
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(TFormBorderStyle style);
    TFormStyle FormStyle() const { return m_formStyle; }
    void setFormStyle(TFormStyle style) { m_formStyle = style; }
    bool KeyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on);
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result);
    TColor Color() const { return m_color; }
    void setColor(TColor color);

    // Bounds of the window; the client area is the whole window here (the frame belongs to
    // the window system).
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }
    void SetWidth(int width) { SetBounds(x(), y(), width, height()); }
    void SetHeight(int height) { SetBounds(x(), y(), width(), height); }
    void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }

    int ShowModal();
    void Close() { close(); }
    // The control that has the focus within this form, or nullptr.
    QWidget* ActiveControl() const;
    // Moves the focus to the next (or previous) control of the tab order.
    void SelectNext(bool forward = true);

    TNotifyEvent OnShow;
    TKeyPressEvent OnKeyPress;

    void setVisible(bool visible) override;
    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class KeyPreviewFilter;
    void ApplyPosition();
    void ApplyBorder();
    void CloseIfModalResult();

    TPosition m_position = poDesigned;
    TFormBorderStyle m_borderStyle = bsSizeable;
    TFormStyle m_formStyle = fsNormal;
    bool m_keyPreview = false;
    int m_modalResult = mrNone;
    TColor m_color = clBtnFace;
    bool m_positioned = false;
    bool m_closeQueued = false;
    bool m_showPending = true; // in a child-window frame: the next show is a new showing
};

// The form a control stands on, or nullptr.
TForm* GetParentForm(const QWidget* control);
