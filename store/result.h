#pragma once

// What a library call that can fail answers: done (with its value, when it gives one), or the
// failure that stopped it. This is the one way a library tells its caller of an error; only the
// card file and the output commands throw (CardFileError, OutputError), and those exceptions end
// at the window's handler boundary or the command line.

#include <QString>

#include <optional>
#include <utility>

struct Failure
{
    int systemError = 0; // errno of the system call that failed; 0 when none did
    QString message;     // in Russian, as the user is to read it
};

template <typename T = void> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_failure(std::move(failure)) {}

    explicit operator bool() const { return !m_failure; }
    const T& value() const { return *m_value; }
    const Failure& failure() const { return *m_failure; }

private:
    std::optional<T> m_value;
    std::optional<Failure> m_failure;
};

template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    explicit operator bool() const { return !m_failure; }
    const Failure& failure() const { return *m_failure; }

private:
    std::optional<Failure> m_failure;
};
