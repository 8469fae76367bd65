#pragma once
// The checker's inbox: the pending changes (new, modified, deletion requests, not yet
// verified) that the logged-in operator may verify under the verification mode: books where he
// holds the verify right, and in the maker-checker mode (2) only changes somebody else made.
// With verification off (mode 3) nothing waits.

#include <QList>
#include <QString>

class HostService;

struct PendingChange {
    int id = 0;
    int book = 0;
    QString bookName;
    int state = 0;          // 0 未复核, 2 新增, 3 修改, 4 删除
    QString maker;          // operator id of the last modifier
    QString makerName;
    QString distributor;    // name as recorded
    QString begin;          // yyyy-mm-dd of the version waiting
    QString madeAt;         // when the change was made (UTC, ISO)
};

class VerificationInbox {
public:
    // Throws BusinessError when the database cannot be read.
    static QList<PendingChange> Pending(HostService& service);
    static int Count(HostService& service);
    static QString StateText(int state);
};
