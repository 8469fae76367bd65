#pragma once
// Qt's own Chinese translations (Debian's qt6-translations-l10n), so that standard buttons and
// dialogs (确定, 取消, the file and colour dialogs) speak the operator's language, and the
// Chinese locale, so that calendars name months and weekdays in it.

#include <QStringList>

class QCoreApplication;

// Makes zh_CN the default locale and installs qtbase_zh_CN on the application; the catalogues
// that were loaded, empty when none was found.
QStringList InstallQtTranslations(QCoreApplication& app);
