#include "HostTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QStringList InstallQtTranslations(QCoreApplication& app)
{
    QStringList loaded;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Month and weekday names (the date fields' calendars) follow the default locale, whatever
    // the machine's language is set to.
    QLocale::setDefault(chinese);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(chinese, QString::fromLatin1(catalogue), "_", dir)) {
            app.installTranslator(translator);
            loaded << translator->filePath();
        } else {
            delete translator;
        }
    }
    return loaded;
}
