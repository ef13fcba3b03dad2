#pragma once
// Finds a command by its exact name and runs it where its kind (or its placement) says.
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/ordered_lane.h"
#include "shell/command.h"

namespace qv {

class Dispatcher {
  public:
    // Aborts when a row is not in the command table or differs from it in kind or keys.
    Dispatcher(ManagedStates& states, std::vector<CommandDef> rows);

    // True when the name is known and its handler owns the call; false leaves the call unanswered,
    // and the shell then rejects it with "Command {} not found".
    bool handle_invoke(Invocation call);

    bool has(std::string_view name) const { return m_rows.count(name) != 0; }

  private:
    ManagedStates& m_states;
    std::unordered_map<std::string_view, CommandDef> m_rows;
    runtime::OrderedLane m_pool_lane;  // the rows placed on the pool, in call order
};

// "Command {} not found"
std::string command_not_found_text(std::string_view name);

// Checks one row against the command table; an empty text when it matches.
std::string check_row_against_table(const CommandDef& row);

}  // namespace qv
