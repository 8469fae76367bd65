/*
 * Makes and checks stored passwords in two forms, told apart by the prefix of the stored text.
 * Hash writes Argon2id strings; Verify accepts these and the older SHA-256 hex, and reports
 * through needsUpgrade when the caller should store a new Hash.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <sodium.h>

#include "BusinessError.h"

const unsigned long long PasswordHash::OpsLimit = 3;
// 64 MiB in bytes. Raising either limit makes Verify ask for an upgrade of strings made with the
// old ones.
const size_t PasswordHash::MemLimit = size_t(64) << 20;

namespace {

void ensureSodium()
{
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw BusinessError("密码库 libsodium 无法初始化");
}

bool isArgon2id(const QString& stored) { return stored.startsWith(QLatin1String("$argon2id$")); }

} // namespace

QString PasswordHash::Hash(const QString& password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), size_t(utf8.size()), OpsLimit, MemLimit) != 0)
        throw BusinessError("计算密码散列失败（内存不足）");
    return QString::fromLatin1(out);
}

QString PasswordHash::LegacySha256(const QString& password, const QString& salt)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Salt first, then password: the other order would match no stored hash.
    h.addData(salt.toUtf8());
    h.addData(password.toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

bool PasswordHash::Verify(const QString& stored, const QString& salt, const QString& password, bool* needsUpgrade)
{
    ensureSodium();
    if (needsUpgrade)
        *needsUpgrade = false;
    if (stored.isEmpty())
        return false;
    const QByteArray utf8 = password.toUtf8();
    if (isArgon2id(stored)) {
        const QByteArray s = stored.toLatin1();
        if (crypto_pwhash_str_verify(s.constData(), utf8.constData(), size_t(utf8.size())) != 0)
            return false;
        if (needsUpgrade)
            *needsUpgrade = crypto_pwhash_str_needs_rehash(s.constData(), OpsLimit, MemLimit) != 0;
        return true;
    }
    // First-release hash: compare every byte, so the time does not tell how much matched.
    const QByteArray expected = stored.toLatin1();
    const QByteArray given = LegacySha256(password, salt).toLatin1();
    // The sizes must be equal first, since sodium_memcmp reads the same number of bytes from both.
    if (expected.size() != given.size() || sodium_memcmp(expected.constData(), given.constData(), size_t(given.size())) != 0)
        return false;
    if (needsUpgrade)
        *needsUpgrade = true;
    return true;
}

void PasswordHash::Dummy(const QString& password)
{
    // Made on the first call and kept, so later calls cost one verification.
    static const QString sample = Hash(QStringLiteral("no operator has this password"));
    Verify(sample, QString(), password);
}
