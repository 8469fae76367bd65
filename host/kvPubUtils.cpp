/*
 * Reaches the host in three ways: functions looked up by name in its libraries, its business
 * methods, and a block of POSIX shared memory. A library function that cannot be found is no error
 * here: dictionaries deliver 0 entries, the date comes from the local clock and dialogs keep their
 * look. The mapped block is held in one global record, which OpenSharedSettings fills and
 * CloseSharedSettings resets. The colour readers and SkinDialog test that record first, so the
 * block has to be opened before they have any effect.
 */
#include "kvPubUtils.h"

#include "DateUtils.h"
#include "Dllinterface.h"
#include "XMLOperator.h"
#include "kvIniFile.h"
#include "kvMsgBox.h"
#include "ruZevUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Search this by Key, not by position: code "11" stands at index 7.
const std::array<TKeyValueNode, 16> SecurityTypes = {{
    {QStringLiteral("1"), QStringLiteral("股票")},
    {QStringLiteral("2"), QStringLiteral("债券")},
    {QStringLiteral("3"), QStringLiteral("回购")},
    {QStringLiteral("4"), QStringLiteral("基金")},
    {QStringLiteral("5"), QStringLiteral("权证")},
    {QStringLiteral("6"), QStringLiteral("股指期货")},
    {QStringLiteral("7"), QStringLiteral("商品期货")},
    {QStringLiteral("11"), QStringLiteral("理财产品")},
    {QStringLiteral("10"), QStringLiteral("期权")},
    {QStringLiteral("14"), QStringLiteral("商品现货")},
    {QStringLiteral("15"), QStringLiteral("债券预发行")},
    {QStringLiteral("8"), QStringLiteral("外汇期货")},
    {QStringLiteral("9"), QStringLiteral("国债期货")},
    {QStringLiteral("12"), QStringLiteral("股票期权")},
    {QStringLiteral("13"), QStringLiteral("指数期权")},
    {QStringLiteral("16"), QStringLiteral("个股期权")},
}};

namespace {
// The casts from GetLibProcAddress check nothing, so the function types below must match what the
// libraries export.
const QString KvCommon = QStringLiteral("kvCommon.dll");
using TFillDictionaryToItems = int (*)(const char16_t* name, TStrings* values, TStrings* items);
using TGetDatabaseDate = double (*)();
using TSkinDialogForm = void (*)(QWidget* form, int flags);

// Both lists in update mode for the fill; ended on every way out, items first.
class UpdateGuard {
public:
    // Either list may be null. The destructor repeats the same tests, so each BeginUpdate gets its
    // EndUpdate.
    UpdateGuard(TStrings* values, TStrings* items) : m_values(values), m_items(items)
    {
        if (m_items)
            m_items->BeginUpdate();
        if (m_values)
            m_values->BeginUpdate();
    }
    ~UpdateGuard()
    {
        if (m_items)
            m_items->EndUpdate();
        if (m_values)
            m_values->EndUpdate();
    }
    // A copy would call EndUpdate a second time on the same lists.
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

private:
    TStrings* m_values;
    TStrings* m_items;
};

// fd -1 and a null view mean closed. The name is kept because shm_unlink needs it at closing, and
// created decides whether that call is made.
struct SharedBlock {
    int fd = -1;
    void* view = nullptr;
    QByteArray name;
    bool created = false;
};
SharedBlock g_block;

// The error number is passed in because close and shm_unlink may overwrite errno before the throw.
[[noreturn]] void RaiseOsError(const QString& name, int err)
{
    throw ESharedSettingsError(QStringLiteral("无法打开共享设置块 %1：%2")
                                   .arg(name, QString::fromLocal8Bit(std::strerror(err))));
}
} // namespace

int FillDictionary(const QString& name, TStrings* values, TStrings* items)
{
    return FillDictionaryEx(name, values, items, false, Variant::Null());
}

int FillDictionaryEx(const QString& name, TStrings* values, TStrings* items, bool addAll,
                     const Variant& prefixCodes)
{
    const auto fill = reinterpret_cast<TFillDictionaryToItems>(
        GetLibProcAddress(KvCommon, "FillDictionaryToItems"));
    if (!fill)
        return 0;
    UpdateGuard guard(values, items);
    // The host appends; the entries it delivers start where the lists ended.
    const int valuesBase = values ? values->Count() : 0;
    const int itemsBase = items ? items->Count() : 0;
    const int n = fill(reinterpret_cast<const char16_t*>(name.utf16()), values, items);
    if (n <= 0)
        return n;
    bool prefix = false;
    if (prefixCodes.IsBool())
        prefix = prefixCodes.ToBool();
    else
        prefix = name == QStringLiteral("用户账套") || name == QStringLiteral("基金账套")
              || name == QStringLiteral("管理账套");
    // Runs before the "0" entry is inserted, which would shift both bases by one. The bounds are
    // tested on both lists, so a count n larger than what was really added does no harm. With two
    // items already present, the first new entry with code "01" and name "A" becomes "01_A" at
    // index 2.
    if (prefix && values && items) {
        for (int i = 0; i < n && valuesBase + i < values->Count() && itemsBase + i < items->Count(); ++i)
            items->Put(itemsBase + i, values->Get(valuesBase + i) + u'_' + items->Get(itemsBase + i));
    }
    // The extra entry goes above everything, including what the lists held before the call, and is
    // not counted: for n = 3 the result stays 3.
    if (addAll && n > 1) {
        if (values)
            values->Insert(0, QStringLiteral("0"));
        if (items)
            items->Insert(0, QStringLiteral("<全部>"));
    }
    return n;
}

TDateTime DatabaseDate()
{
    if (const auto get = reinterpret_cast<TGetDatabaseDate>(GetLibProcAddress(KvCommon, "GetDatabaseDate")))
        return get();
    return Now();
}

QString HostExeIniFileName()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // completeBaseName drops only the last suffix: "host.v2.exe" gives "host.v2.ini".
    return QDir(exe.absolutePath()).filePath(exe.completeBaseName() + QStringLiteral(".ini"));
}

TDateTime GetAccountDate()
{
    return kvAccountDate(HostExeIniFileName(), DatabaseDate());
}

int QuerySysParam(int fundId, const QString& paramName, const QString& defaultValue, QString& value)
{
    value = defaultValue;
    // The name is upper-cased before escaping, since the other order would turn "&amp;" into
    // "&AMP;". Both texts go into one arg call, so a "%3" inside the name is not taken for a place
    // marker.
    const QString params = QStringLiteral("<Param FundID=\"%1\" Param=\"%2\" Default=\"%3\" Desc=\"\"/>")
                               .arg(fundId)
                               .arg(XmlAttrEscape(paramName.toUpper()), XmlAttrEscape(defaultValue));
    Variant result;
    QByteArray error;
    const int rc = BussinessMethod(QByteArrayLiteral("Get_Account_SysParam"), params.toUtf8(), result, error);
    // value already holds the default here, so a failure without an error text leaves it in place
    // silently.
    if (rc < 0) {
        if (!error.isEmpty())
            kvMsgBox(QString::fromUtf8(error), QStringLiteral("获取参数"), 48);
        return rc;
    }
    // An answer that does not read says nothing about the mode: the operator is told why
    // the default is used, as for a failed call.
    QString reason;
    const RecordsetPtr rs = XmlToRecordSet(result, &reason);
    if (!rs && !reason.isEmpty()) {
        kvMsgBox(UnreadableAnswerText(reason), QStringLiteral("获取参数"), 48);
        return -1;
    }
    // Only the first field of the first row counts. An answer without rows keeps the default and
    // still returns the host's code.
    if (rs && rs->FieldCount() > 0 && rs->RecordCount() > 0) {
        rs->MoveFirst();
        value = rs->Value(0).ToString();
    }
    return rc;
}

void GetSysParam(int fundId, const QString& paramName, const QString& defaultValue, QString& value)
{
    // Drops the result code: the caller cannot tell a default from an answer, though the message
    // boxes still appear.
    QuerySysParam(fundId, paramName, defaultValue, value);
}

QString SharedSettingsName(qint64 hostHandle)
{
    return QStringLiteral("/GlobalMemoryVariantOf%1").arg(hostHandle);
}

void OpenSharedSettings(qint64 hostHandle)
{
    // An open block stays as it is, even when another handle is asked for.
    if (g_block.fd >= 0)
        return;
    const QString name = SharedSettingsName(hostHandle);
    const QByteArray cname = name.toLatin1();
    bool created = false;
    // O_EXCL makes created true only when this process really made the block, which later decides
    // who unlinks it. Any first failure other than ENOENT goes straight to the throw.
    int fd = shm_open(cname.constData(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0 && errno == ENOENT) {
        fd = shm_open(cname.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            created = true;
        else if (errno == EEXIST) // the host made it in between
            fd = shm_open(cname.constData(), O_RDWR | O_CLOEXEC, 0);
    }
    if (fd < 0)
        RaiseOsError(name, errno);
    // A block shorter than the layout would fault on reading; it is grown (zero-filled).
    struct stat st {};
    if (fstat(fd, &st) != 0 || (st.st_size < SharedSettingsSize && ftruncate(fd, SharedSettingsSize) != 0)) {
        const int err = errno;
        close(fd);
        if (created)
            shm_unlink(cname.constData());
        RaiseOsError(name, err);
    }
    void* view = mmap(nullptr, SharedSettingsSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        const int err = errno;
        close(fd);
        if (created)
            shm_unlink(cname.constData());
        RaiseOsError(name, err);
    }
    // Recorded only once the mapping stands, so after a throw the block still counts as closed and
    // a later call can try again.
    g_block.fd = fd;
    g_block.view = view;
    g_block.name = cname;
    g_block.created = created;
}

void CloseSharedSettings()
{
    // Harmless when nothing is open, since the reset record fails each test. Unlinking removes
    // just the name; processes that have the block mapped keep their view.
    if (g_block.view)
        munmap(g_block.view, SharedSettingsSize);
    if (g_block.fd >= 0)
        close(g_block.fd);
    // A block this library made lives as long as its users, as a file mapping does.
    if (g_block.created)
        shm_unlink(g_block.name.constData());
    g_block = SharedBlock{};
}

bool SharedSettingsOpen() { return g_block.view != nullptr; }

bool ReadSharedColor(int offset, TColor& color)
{
    // The last offset accepted is 348, whose four bytes end exactly at 352.
    if (!g_block.view || offset < 0 || offset + 4 > SharedSettingsSize)
        return false;
    quint32 raw = 0;
    // Copying the bytes allows offsets that are not aligned. The bytes 01 02 03 00 read as
    // 0x00030201 on any machine.
    std::memcpy(&raw, static_cast<const char*>(g_block.view) + offset, sizeof raw);
    color = qFromLittleEndian(raw);
    return true;
}

bool ReadSharedGridColors(TSharedGridColors& colors)
{
    if (!g_block.view)
        return false;
    // The results can be ignored: the block is open, and the highest of the four offsets, 308,
    // ends at 312, inside the block.
    ReadSharedColor(ShmRowColor, colors.Row);
    ReadSharedColor(ShmEvenRowColor, colors.EvenRow);
    ReadSharedColor(ShmSelectedColor, colors.Selected);
    ReadSharedColor(ShmUnverifiedColor, colors.Unverified);
    return true;
}

void SkinDialog(QWidget* form, int flags)
{
    const auto skin = reinterpret_cast<TSkinDialogForm>(GetLibProcAddress(QStringLiteral("kvSkin.dll"), "SkinDialogForm"));
    if (skin && g_block.view)
        skin(form, flags);
}
