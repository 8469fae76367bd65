#pragma once
// Operator passwords as stored: Argon2id strings from libsodium (salt and cost inside the
// string). Hashes of the first release (salted SHA-256 in hex beside a separate salt) are still
// checked, so that their operators can log in once and be upgraded.

#include <QString>

class PasswordHash {
public:
    // Cost of one hash: about 80 ms and 64 MiB on an ordinary office machine, enough to make
    // guessing slow without making log-in wait.
    static const unsigned long long OpsLimit;
    static const size_t MemLimit;

    // A new Argon2id string for the password; throws BusinessError when libsodium fails (no
    // memory).
    static QString Hash(const QString& password);
    // True when the password matches the stored hash. salt is the separate salt of a legacy
    // SHA-256 hash (empty for Argon2id). needsUpgrade tells that the stored form is weaker
    // than the current one and should be replaced now that the password is known.
    static bool Verify(const QString& stored, const QString& salt, const QString& password, bool* needsUpgrade = nullptr);
    // The hash of the first release, for migrating and testing its databases.
    static QString LegacySha256(const QString& password, const QString& salt);
    // Spends the time of one verification, so that an unknown operator takes as long to
    // refuse as a wrong password.
    static void Dummy(const QString& password);
};
