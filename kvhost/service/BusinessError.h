#pragma once
// A refusal of a business message: the operator reads the text, the message changes nothing.
// DatabaseError is the kind the business rules did not decide: the database could not be
// opened, is damaged or not ours, or a statement failed.

#include <QString>
#include <stdexcept>

class BusinessError : public std::runtime_error {
public:
    explicit BusinessError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const noexcept { return m_message; }

private:
    QString m_message;
};

class DatabaseError : public BusinessError {
public:
    using BusinessError::BusinessError;
};
