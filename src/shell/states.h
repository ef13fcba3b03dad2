/*
 * Keeps one shared object per type, keyed by that type, and hands out references or shared
 * pointers to it. A second registration or a lookup of an unregistered type ends the process with
 * a message, so callers need no null check. The map has no lock, so registration must be finished
 * before other threads look anything up.
 */
#pragma once
// The managed states: created once at start-up, registered under their type, alive until the process ends.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace qv {

class ManagedStates {
  public:
    template <class S>
    S& add(std::shared_ptr<S> state) {
        auto [it, inserted] = m_states.emplace(std::type_index(typeid(S)), state);
        if (!inserted) fail("state registered twice", typeid(S).name());
        m_order.push_back(std::type_index(typeid(S)));
        return *state;
    }

    template <class S, class... A>
    S& emplace(A&&... args) {
        return add(std::make_shared<S>(std::forward<A>(args)...));
    }

    template <class S>
    S& get() const {
        return *shared<S>();
    }

    template <class S>
    std::shared_ptr<S> shared() const {
        auto it = m_states.find(std::type_index(typeid(S)));
        if (it == m_states.end()) fail("state not registered", typeid(S).name());
        // The cast is sound because the entry under typeid(S) was stored from a shared_ptr of
        // exactly S.
        return std::static_pointer_cast<S>(it->second);
    }

    template <class S>
    bool has() const {
        return m_states.count(std::type_index(typeid(S))) != 0;
    }

    std::size_t size() const { return m_order.size(); }

  private:
    [[noreturn]] static void fail(const char* what, const char* type) {
        std::fprintf(stderr, "%s: %s\n", what, type);
        std::abort();
    }

    std::unordered_map<std::type_index, std::shared_ptr<void>> m_states;
    std::vector<std::type_index> m_order;
};

}  // namespace qv
