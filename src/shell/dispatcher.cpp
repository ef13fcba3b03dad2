/*
 * Checks command rows at start-up, then routes calls by name. The constructor holds each row
 * against the command table and aborts on a mismatch or a second row of the same name, so a
 * running dispatcher has one checked row per name. After that the map is only read. A call becomes
 * a closure that builds its context, runs the row's body and sends the result through the call's
 * reply, on the current thread or on a pool.
 */
#include "shell/dispatcher.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/worker_pool.h"

namespace qv {

UserError invalid_args(std::string_view key, std::string_view command, std::string_view text) {
    return error("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                 "`: " + std::string(text));
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

std::string check_row_against_table(const CommandDef& row) {
    for (const auto& entry : command_names()) {
        // Keys are compared as ordered lists, so a row with keys path, bytes does not match an
        // entry with bytes, path.
        if (entry.name != row.name) continue;
        if (entry.kind != row.kind) return std::string(row.name) + ": kind differs from the command table";
        if (entry.keys != row.keys)
            return std::string(row.name) + ": argument keys differ from the command table";
        return {};
    }
    return std::string(row.name) + ": not in the command table";
}

Dispatcher::Dispatcher(ManagedStates& states, std::vector<CommandDef> rows) : m_states(states) {
    for (auto& row : rows) {
        if (auto problem = check_row_against_table(row); !problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            std::abort();
        }
        std::string_view name = row.name;
        if (!m_rows.emplace(name, std::move(row)).second) {
            std::fprintf(stderr, "command registered twice: %.*s\n", int(name.size()), name.data());
            std::abort();
        }
    }
}

bool Dispatcher::handle_invoke(Invocation call) {
    auto found = m_rows.find(call.name);
    if (found == m_rows.end()) return false;
    const CommandDef& row = found->second;
    // The closure owns the call, because it may run after this function has returned. The row is
    // held by reference, which stays valid because the map is not changed after construction; the
    // dispatcher must outlive its queued calls.
    auto run = [this, &row, call = std::move(call)]() {
        CommandContext context{m_states, call.window_label};
        call.reply.answer(row.run(context, call));
    };
    // Kind is tested first, so placement counts only for rows that are not Async. A Task body
    // therefore runs inline unless its row is placed on the pool.
    if (row.kind == CommandKind::Async)
        runtime::spawn(std::move(run));
    else if (row.placement == Placement::Pool)
        m_pool_lane.post(std::move(run));
    else
        run();
    return true;
}

}  // namespace qv
