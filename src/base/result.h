/*
 * Carries either a value or a readable error back from a function. Result<T> keeps one of the two
 * in a variant, while Result<void> keeps an error text and a flag. Callers test has_value() or the
 * bool conversion before reading either side. TRY makes that test itself, returns the error from
 * the enclosing function, and otherwise moves the value out.
 */
#pragma once
// Errors travel as values carrying the text the user reads; nothing throws across modules.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace qv {

struct UserError {
    std::string text;
};

inline UserError error(std::string text) {
    return UserError{std::move(text)};
}

template <class T>
class [[nodiscard]] Result {
  public:
    // Both constructors are implicit, so a function can return a plain value or error(...)
    // directly. The explicit index fixes which alternative is built, whatever T converts to.
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(UserError error) : m_data(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return m_data.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // std::get throws std::bad_variant_access when an error is held, so has_value() must be true
    // here; error_text() and error() need the opposite.
    T& value() & { return std::get<0>(m_data); }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error_text() const { return std::get<1>(m_data).text; }
    UserError error() const& { return std::get<1>(m_data); }
    UserError error() && { return std::get<1>(std::move(m_data)); }

    T value_or(T fallback) const& { return has_value() ? value() : std::move(fallback); }

  private:
    std::variant<T, UserError> m_data;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(UserError error) : m_error(std::move(error)), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return !m_failed; }
    // Does nothing, even on failure; it lets TRY treat Result<void> like the other results.
    void value() const {}
    const std::string& error_text() const { return m_error.text; }
    UserError error() const& { return m_error; }
    UserError error() && { return std::move(m_error); }

  private:
    UserError m_error;
    bool m_failed = false;
};

}  // namespace qv

// TRY(expr): yields the value of a Result, or returns its error from the enclosing function.
#define TRY(expr)                                                \
    ({                                                           \
        auto&& try_result_ = (expr);                             \
        if (!try_result_) return std::move(try_result_).error(); \
        std::move(try_result_).value();                          \
    })
