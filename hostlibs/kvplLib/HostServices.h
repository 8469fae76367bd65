#pragma once
// What the host application lends its plug-ins: the business-method service, the logged-in
// operator, his rights and the books he may see. The host registers one object at start-up;
// kvplLib's BussinessMethod, CurrentUserID, GetFormGrantFunc and the book picker answer
// through it. Tests register a scripted one.

#include <QList>
#include <QString>

class QWidget;

struct HostBook {
    int number = 0;     // book number (账套编号)
    QString name;       // book name as the picker shows it
    int grant = 0;      // operator's rights bits on this book: 1 maintain, 2 delete, 4 verify
};

class IHostServices {
public:
    virtual ~IHostServices() = default;

    // One business method. Negative: failure, the reason in error (possibly empty).
    // Otherwise result holds the answer text (a rowset XML, or empty); the return value is
    // the method's result code (for Add_SUBINTR_Item the new setting's identifier).
    // wide tells which overload of BussinessMethod the caller used.
    virtual int BusinessMethod(const QString& method, const QString& params, QString& result,
                               QString& error, bool wide) = 0;

    virtual int CurrentUserID() const = 0;

    // Rights bits of the operator for a window (identified by its top-level form).
    virtual int FormGrant(const QWidget* window) const = 0;

    // The books of one book type that the operator may see, in display order.
    virtual QList<HostBook> Books(int bookType) const = 0;
};

// The host's registration; nullptr withdraws it. Not owned.
void RegisterHostServices(IHostServices* services);
IHostServices* RegisteredHostServices();
