#pragma once
// A command row: name, kind, argument keys and a body over a typed argument struct. The row reads the
// arguments in parameter order with the shell's refusal texts, then calls the body.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/read.h"
#include "shell/command_table.h"
#include "shell/reply.h"
#include "shell/states.h"

namespace qv {

// One call as the desktop layer hands it over.
struct Invocation {
    std::string name;
    std::optional<Json> payload;  // std::nullopt when the call carried raw bytes
    std::string window_label;
    Reply reply;
};

struct CommandContext {
    ManagedStates& states;
    std::string window_label;

    template <class S>
    S& state() const {
        return states.get<S>();
    }
};

using CommandHandler = std::function<Result<Json>(CommandContext&, const Invocation&)>;

// Where a row runs. The table's kind is the interface's contract and stays; a Sync row whose body
// saves a whole store or reads every library item takes longer than a frame on a large library, so it
// runs on the worker pool instead, in call order (runtime/ordered_lane.h), and answers when done.
enum class Placement {
    AsKind,
    Pool,
};

struct CommandDef {
    std::string_view name;
    CommandKind kind;
    std::vector<std::string_view> keys;
    CommandHandler run;
    Placement placement = Placement::AsKind;

    //     command<Args>("set_item_automation", K::Sync, body, ...).on_pool()
    CommandDef on_pool() && {
        placement = Placement::Pool;
        return std::move(*this);
    }
};

// "invalid args `{key}` for command `{command}`: {text}"
UserError invalid_args(std::string_view key, std::string_view command, std::string_view text);
// "command {command} missing required key {key}"
std::string missing_key_text(std::string_view command, std::string_view key);
// "command {command} expected a value for key {key} but the IPC call used a bytes payload"
std::string bytes_payload_text(std::string_view command, std::string_view key);

template <class Args, class T>
struct ArgSpec {
    const char* key;
    T Args::*member;
};

template <class Args, class T>
ArgSpec<Args, T> arg(const char* key, T Args::*member) {
    return {key, member};
}

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class Args, class T>
Result<void> read_arg(std::string_view command, const Invocation& call, const ArgSpec<Args, T>& spec,
                      Args& out) {
    if (!call.payload) return invalid_args(spec.key, command, bytes_payload_text(command, spec.key));
    const Json& payload = *call.payload;
    auto found = payload.is_object() ? payload.find(spec.key) : payload.end();
    if (found == payload.end()) {
        if constexpr (is_optional<T>::value) {
            out.*spec.member = std::nullopt;
            return {};
        } else {
            return invalid_args(spec.key, command, missing_key_text(command, spec.key));
        }
    }
    auto value = records::read_json<T>(*found);
    if (!value) return invalid_args(spec.key, command, value.error_text());
    out.*spec.member = std::move(value).value();
    return {};
}

inline Result<Json> to_answer(Result<Json> r) {
    return r;
}
inline Result<Json> to_answer(Result<void> r) {
    if (!r) return std::move(r).error();
    return Json(nullptr);
}
template <class T>
Result<Json> to_answer(Result<T> r) {
    if (!r) return std::move(r).error();
    return Json(std::move(r).value());
}

}  // namespace detail

// A command whose body takes (CommandContext&, const Args&) and returns Result<...>.
template <class Args, class Body, class... Specs>
CommandDef command(std::string_view name, CommandKind kind, Body body, Specs... specs) {
    std::vector<std::string_view> keys{std::string_view(specs.key)...};
    CommandHandler run = [name, body, specs...](CommandContext& context,
                                                const Invocation& call) -> Result<Json> {
        Args args{};
        Result<void> read;
        // Parameters are read in order; the first failure ends the call.
        ((read ? (read = detail::read_arg(name, call, specs, args), 0) : 0), ...);
        if (!read) return std::move(read).error();
        return detail::to_answer(body(context, std::as_const(args)));
    };
    return CommandDef{name, kind, std::move(keys), std::move(run)};
}

// A command without JSON arguments: the body takes (CommandContext&).
template <class Body>
CommandDef command(std::string_view name, CommandKind kind, Body body) {
    CommandHandler run = [body](CommandContext& context, const Invocation&) -> Result<Json> {
        return detail::to_answer(body(context));
    };
    return CommandDef{name, kind, {}, std::move(run)};
}

}  // namespace qv
