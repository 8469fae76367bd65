// libkvSkin.so: gives a dialog the host's look, the application's font and palette, down
// to every control on it.

#include <QApplication>
#include <QWidget>

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

KV_EXPORT void SkinDialogForm(QWidget* form, int flags)
{
    Q_UNUSED(flags);
    if (!form || !qApp)
        return;
    const QFont font = QApplication::font();
    const QPalette palette = QApplication::palette();
    form->setFont(font);
    form->setPalette(palette);
    // The rest flows down to the controls; a control with a font of its own (a bold title,
    // a larger caption) takes the host's typeface but keeps its size and weight, and a
    // control with colours of its own (read-only shading) keeps them.
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (child->testAttribute(Qt::WA_SetFont)) {
            QFont own = child->font();
            own.setFamilies(font.families());
            child->setFont(own);
        }
    }
}
