#pragma once
// Shared services of the plug-in that reach the host outside the business methods:
// dictionaries, the database and account dates, system parameters, the shared settings
// block with the grid colours, and dialog skinning.

#include <QString>
#include <array>
#include <stdexcept>

#include "Classes.h"
#include "Colors.h"
#include "Variant.h"

class QWidget;

struct TKeyValueNode {
    QString Key;
    QString Value;
};

// The security types in the host's order (codes are texts, not sorted).
extern const std::array<TKeyValueNode, 16> SecurityTypes;

// Fills values with a dictionary's codes and items with its display names through the
// host's kvCommon library; the number of entries the host delivered (0 without the library).
int FillDictionary(const QString& name, TStrings* values, TStrings* items);
// addAll: with two entries or more, "0" / "<全部>" go on top. prefixCodes: a Boolean decides
// whether items read "code_name"; Null (or anything else) means: only for the book
// dictionaries "用户账套", "基金账套" and "管理账套".
int FillDictionaryEx(const QString& name, TStrings* values, TStrings* items, bool addAll,
                     const Variant& prefixCodes);

// The host database's date and time, or the local clock without the kvCommon library.
TDateTime DatabaseDate();
// The default business date: the database day moved by "AccountDateStep" of section "SysInfo"
// in the ini file beside the host executable, at 00:00. A step that is no whole number from
// -3660 to 3660, or that leads to no valid date, counts as 0.
TDateTime GetAccountDate();
// <exe dir>/<exe base name>.ini
QString HostExeIniFileName();

// One system parameter of the host ("Get_Account_SysParam"). value starts as defaultValue and
// keeps it unless the host answers a row. A failure with an error text is shown under
// "获取参数", as is the reason why an answer does not read (result -1 then). The host's
// result code; negative on failure.
int QuerySysParam(int fundId, const QString& paramName, const QString& defaultValue, QString& value);
void GetSysParam(int fundId, const QString& paramName, const QString& defaultValue, QString& value);

// The shared settings block "GlobalMemoryVariantOf<handle>" (352 bytes) that the host fills.
class ESharedSettingsError : public std::runtime_error {
public:
    explicit ESharedSettingsError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }
private:
    QString m_message;
};

constexpr int SharedSettingsSize = 352;
// Byte offsets of the colours the list grid paints with.
constexpr int ShmRowColor = 256;        // ordinary rows
constexpr int ShmEvenRowColor = 260;    // rows with an even record number
constexpr int ShmSelectedColor = 268;   // selected rows
constexpr int ShmUnverifiedColor = 308; // text of rows that are not verified

// Opens (or creates, zero-filled) and maps the block; does nothing while it is open.
// Throws ESharedSettingsError with the system's message when it cannot.
void OpenSharedSettings(qint64 hostHandle);
void CloseSharedSettings();
bool SharedSettingsOpen();
QString SharedSettingsName(qint64 hostHandle); // "/GlobalMemoryVariantOf<handle>"

struct TSharedGridColors {
    TColor Row = 0;
    TColor EvenRow = 0;
    TColor Selected = 0;
    TColor Unverified = 0;
};
// The four grid colours; false (and colours untouched) while the block is not open.
bool ReadSharedGridColors(TSharedGridColors& colors);
// One 32-bit little-endian colour at a byte offset; false when closed or out of the block.
bool ReadSharedColor(int offset, TColor& color);

// Lets the host's kvSkin library give the dialog its look (only while the block is open).
void SkinDialog(QWidget* form, int flags);
