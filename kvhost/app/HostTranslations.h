#pragma once
// Qt's own Chinese translations (Debian's qt6-translations-l10n), so that standard buttons and
// dialogs (确定, 取消, the file and colour dialogs) speak the operator's language.

#include <QStringList>

class QCoreApplication;

// Installs qtbase_zh_CN on the application; the catalogues that were
// loaded, empty when none was found.
QStringList InstallQtTranslations(QCoreApplication& app);
