/*
 * Collects what a job's child processes report while it runs, and hides credentials in command
 * lines and logs. record_child_command turns a child's arguments into a redacted line and merges
 * it into the item's entry in running_details; further updates join the same entry until
 * take_activity_details removes it. The map is touched only under details_mutex. Command lines and
 * logs go through the same argument rules and tables, so an entry added to a table counts for
 * both.
 */
#include "activity/running_details.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "activity/activity_state.h"
#include "base/ascii.h"
#include "base/utf8.h"

namespace qv::activity {

namespace {

// Compared without regard to case, so "-H" covers "-h" as well. The value to hide is either the
// next argument or the text after "=".
constexpr std::array<std::string_view, 11> kHiddenOptions = {
    "--add-header",     "--add-headers",
    "-headers",         "-H",
    "--password",       "--ap-password",
    "--video-password", "--username",
    "--ap-username",    "--client-certificate-password",
    "--token",
};
// Searched for anywhere in the lower-cased key, so entries must be lower case: "sig" catches
// "Signature", and "key" also catches "monkey".
constexpr std::array<std::string_view, 10> kQueryWords = {"sig",  "token",  "auth",       "key",   "secret",
                                                          "pass", "policy", "credential", "hdnts", "expire"};
// Headers whose value is a credential.
constexpr std::array<std::string_view, 2> kHiddenHeaders = {"authorization", "cookie"};

constexpr std::size_t kLogCap = 65536;
// The two windows add up to kLogCap. In any longer log the tail therefore starts at or after the
// end of the head, and the count of removed bytes cannot drop below zero.
constexpr std::size_t kHeadWindow = 16384;
constexpr std::size_t kTailWindow = 49152;

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_blank(const std::string& text) {
    return trim_ascii(text).empty();
}

bool is_hidden_header(std::string_view name) {
    const std::string folded = lower_ascii(trim_ascii(name));
    return std::find(kHiddenHeaders.begin(), kHiddenHeaders.end(), folded) != kHiddenHeaders.end();
}

bool is_web_address(std::string_view before_query) {
    return before_query.starts_with("http://") || before_query.starts_with("https://");
}

// question must be the index of the "?". Pieces are handled one by one and the separators put
// back, so "id=7&token=abc" keeps "id=7" and loses only "abc".
std::string redact_address(std::string_view arg, std::size_t question) {
    std::string out(arg.substr(0, question));
    out += '?';
    std::string_view query = arg.substr(question + 1);
    while (true) {
        const std::size_t amp = query.find('&');
        out += redact_query_piece(query.substr(0, amp));
        if (amp == std::string_view::npos) break;
        out += '&';
        query.remove_prefix(amp + 1);
    }
    return out;
}

// UTF-8 continuation bytes have the form 10xxxxxx; cutting before one would split a character. The
// end of the text counts as a boundary, which also stops the loop in boundary_at_or_after.
bool is_boundary(std::string_view text, std::size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::size_t boundary_at_or_after(std::string_view text, std::size_t at) {
    while (!is_boundary(text, at)) ++at;
    return std::min(at, text.size());
}

}  // namespace

// Matches the whole argument only: "--token" is found here, while "--token=abc" is left to
// redact_argument.
bool is_hidden_option(std::string_view arg) {
    const std::string folded = lower_ascii(arg);
    return std::any_of(kHiddenOptions.begin(), kHiddenOptions.end(),
                       [&](std::string_view option) { return lower_ascii(option) == folded; });
}

std::string redact_query_piece(std::string_view piece) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return std::string(piece);
    const std::string_view key = piece.substr(0, equals);
    const std::string folded = lower_ascii(key);
    const bool hidden = std::any_of(kQueryWords.begin(), kQueryWords.end(), [&](std::string_view word) {
        return folded.find(word) != std::string::npos;
    });
    if (!hidden) return std::string(piece);
    return std::string(key) + "=" + std::string(kHiddenValue);
}

// The first matching form wins: header, option with "=", then web address. An address also
// contains a colon, but the text before it is no hidden header, so it falls through to the later
// tests.
std::string redact_argument(std::string_view arg) {
    if (const std::size_t colon = arg.find(':'); colon != std::string_view::npos) {
        if (is_hidden_header(arg.substr(0, colon)))
            return std::string(arg.substr(0, colon)) + ": " + std::string(kHiddenValue);
    }
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
        if (is_hidden_option(arg.substr(0, equals)))
            return std::string(arg.substr(0, equals)) + "=" + std::string(kHiddenValue);
    }
    if (const std::size_t question = arg.find('?'); question != std::string_view::npos) {
        if (is_web_address(arg.substr(0, question))) return redact_address(arg, question);
    }
    return std::string(arg);
}

// Quotes are added only for an empty argument or one with blanks: a "b" becomes "a \"b\"".
// Backslashes are not doubled, so the line is for reading and cannot always be split back into
// arguments.
std::string quote_command_arg(std::string_view arg) {
    if (arg.empty()) return "\"\"";
    if (arg.find_first_of(" \t\n") == std::string_view::npos) return std::string(arg);
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

CommandLine describe_command_line(const std::filesystem::path& program,
                                  const std::vector<std::string>& args) {
    CommandLine out;
    out.line = quote_command_arg(path_text_lossy(program));
    bool hide_next = false;
    for (const std::string& raw : args) {
        const std::string arg = utf8_lossy(raw);
        out.line += ' ';
        // The value after a hidden option is replaced unread, even if it looks like an option
        // itself. "--password", "x y", "-c:v", "copy" thus shows the hidden value once and then
        // "-c:v copy".
        if (hide_next) {
            out.line += kHiddenValue;
            hide_next = false;
            continue;
        }
        hide_next = is_hidden_option(arg);
        out.line += quote_command_arg(redact_argument(arg));
    }
    // Two levels of optional tell apart "no such option" (outer empty) and "option without a
    // value" (inner empty). A "-c:v" at the very end therefore leaves the encoder unset and does
    // not fall back to "-c".
    auto value_after =
        [&](std::initializer_list<std::string_view> names) -> std::optional<std::optional<std::string>> {
        auto found = std::find_if(args.begin(), args.end(), [&](const std::string& a) {
            return std::find(names.begin(), names.end(), a) != names.end();
        });
        if (found == args.end()) return std::nullopt;
        if (std::next(found) == args.end()) return std::optional<std::string>{};
        return std::optional<std::string>{utf8_lossy(*std::next(found))};
    };
    if (auto video = value_after({"-c:v", "-vcodec"}))
        out.encoder = *video;
    else if (auto any = value_after({"-c", "-codec"}))
        out.encoder = *any;
    return out;
}

std::string redact_log(std::string_view log) {
    std::string out;
    out.reserve(log.size());
    // Kept across line breaks, so a value is hidden even when it starts the line after its option.
    bool hide_next = false;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        const std::string_view line = log.substr(at, end - at);
        const std::size_t colon = line.find(':');
        // The name is trimmed for the comparison only, so an indented header matches and keeps its
        // indentation. Everything after the colon is hidden, since a header value may contain
        // blanks.
        if (colon != std::string_view::npos && is_hidden_header(line.substr(0, colon))) {
            out += line.substr(0, colon);
            out += ": ";
            out += kHiddenValue;
            hide_next = false;
        } else {
            std::size_t word_at = 0;
            while (word_at < line.size()) {
                const std::size_t word_end = std::min(line.find_first_of(" \t\r", word_at), line.size());
                const std::string_view word = line.substr(word_at, word_end - word_at);
                if (!word.empty()) {
                    if (hide_next) {
                        out += kHiddenValue;
                        hide_next = false;
                    } else {
                        hide_next = is_hidden_option(word);
                        out += redact_argument(word);
                    }
                }
                // The separator is copied as it was, so spacing, tabs and carriage returns survive
                // the redaction.
                if (word_end < line.size()) out += line[word_end];
                word_at = word_end + 1;
            }
        }
        if (end < log.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

// Keeps the start and the end of a long log, cut at line breaks where possible. For 100,000 bytes
// the tail window opens at 50,848; with line breaks at 16,000 (the last in the head window) and
// 50,900 (the first in the tail), 34,901 bytes are removed.
std::string cap_activity_log(std::string log) {
    const std::string_view text = log;
    if (text.size() <= kLogCap) return log;
    std::size_t head_end = text.substr(0, kHeadWindow).rfind('\n');
    if (head_end == std::string_view::npos) head_end = boundary_at_or_after(text, kHeadWindow);
    const std::size_t tail_from = boundary_at_or_after(text, text.size() - kTailWindow);
    const std::size_t feed = text.find('\n', tail_from);
    // The first, probably partial line of the tail is skipped. Without a line break in the window,
    // no tail is kept at all.
    const std::size_t tail_start = feed == std::string_view::npos ? text.size() : feed + 1;
    const std::size_t removed = tail_start - head_end;
    std::string out(text.substr(0, head_end));
    out += "\n[… " + std::to_string(removed) + " bytes do meio do log foram cortados …]\n";
    out += text.substr(tail_start);
    return out;
}

// Absent gives way to present, and blank gives way to text. Two real texts are joined by an empty
// line after trimming the first one's end: "a\n" and "b" give "a\n\nb".
std::optional<std::string> merge_running_text(std::optional<std::string> current,
                                              std::optional<std::string> next) {
    if (!current) return next;
    if (!next) return current;
    const bool current_blank = is_blank(*current);
    const bool next_blank = is_blank(*next);
    if (!current_blank && !next_blank) {
        std::string merged(current->substr(0, current->find_last_not_of(" \t\n\r\f\v") + 1));
        return merged + "\n\n" + *next;
    }
    if (next_blank && !current_blank) return current;
    return next;
}

void update_running_details(ActivityState& state, const std::string& item_id, RunningDetails update) {
    std::lock_guard lock(state.details_mutex);
    RunningDetails current;
    if (auto found = state.running_details.find(item_id); found != state.running_details.end()) {
        current = std::move(found->second);
        // The entry is taken out and put back under one lock, so no other thread sees it missing.
        state.running_details.erase(found);
    }
    current.log = merge_running_text(std::move(current.log), std::move(update.log));
    current.command = merge_running_text(std::move(current.command), std::move(update.command));
    // Log and command accumulate, while these fields take the latest value given. An update
    // without an encoder keeps the earlier one.
    if (update.encoder) current.encoder = std::move(update.encoder);
    if (update.output) current.output = std::move(update.output);
    if (update.speed) current.speed = update.speed;
    if (update.fps) current.fps = update.fps;
    state.running_details.emplace(item_id, std::move(current));
}

// Moves the entry out, so a second call answers nothing and the next run of the same item starts
// empty.
std::optional<RunningDetails> take_activity_details(ActivityState& state, const std::string& item_id) {
    std::lock_guard lock(state.details_mutex);
    auto found = state.running_details.find(item_id);
    if (found == state.running_details.end()) return std::nullopt;
    RunningDetails details = std::move(found->second);
    state.running_details.erase(found);
    return details;
}

// A given log replaces the collected one instead of being appended to it; without one the details
// pass through unchanged.
RunningDetails activity_details_with_output(RunningDetails details, std::optional<std::string> log) {
    if (log) details.log = std::move(log);
    return details;
}

void record_child_command(ActivityState& state, const std::string& item_id,
                          const process::SpawnOptions& child) {
    // The line must be redacted here, because finish_activity redacts only the log and stores the
    // command as it receives it.
    CommandLine described = describe_command_line(child.program, child.args);
    update_running_details(state, item_id,
                           {.command = std::move(described.line), .encoder = std::move(described.encoder)});
}

}  // namespace qv::activity
