/*
 * Runs one download request and turns each way it can fail into a Portuguese sentence for the
 * user. request_download() checks the head, passes the body on through the caller's callbacks and
 * picks the error text from what it noted on the way: a text set by a callback, whether the body
 * had begun, and the kind of transfer failure. The other functions build those texts or classify
 * headers and failures.
 */
#include "downloads/request.h"

#include <charconv>
#include <optional>

namespace qv::downloads {

namespace {

using namespace std::chrono_literals;

std::string with_label(std::string_view before, std::string_view label, std::string_view after) {
    std::string text(before);
    text += label;
    text += after;
    return text;
}

// Returns 0 for a missing header and for a value that is not one plain number in range: "1048576"
// gives 1048576, while "12, 12" stops at the comma and gives 0. Callers read 0 as unknown length.
std::uint64_t announced_length(const net::HttpHeaders& headers) {
    auto value = headers.get("content-length");
    if (!value) return 0;
    std::uint64_t length = 0;
    auto [end, failure] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (failure != std::errc() || end != value->data() + value->size()) return 0;
    return length;
}

// Leaving https for plain http would let anyone on the way swap the file.
bool keeps_transport_security(const std::string& start, const std::string& target) {
    auto from = net::url_origin(start);
    auto to = net::url_origin(target);
    if (!to) return false;
    return !(from && from->scheme == "https" && to->scheme != "https");
}

}  // namespace

// request_download() does not call this: it uses the timeouts in its options, so a caller wanting
// these limits must put them there.
net::HttpTimeouts release_download_timeouts() {
    net::HttpTimeouts timeouts;
    timeouts.total = 0ms;
    timeouts.connect = 20s;
    timeouts.inactivity = 60s;
    return timeouts;
}

// The named codes come before the general text: 503 falls in the 500 to 599 range, while 400
// matches no case and gets the last sentence.
std::string download_status_text(long status, std::string_view label) {
    const std::string number = std::to_string(status);
    if (status == 401 || status == 403)
        return with_label(
            "O servidor recusou o download de ", label,
            " (erro " + number + "). Antivírus, firewall ou a rede da empresa costumam ser a causa.");
    if (status == 404 || status == 410)
        return with_label(
            "", label,
            " não está mais disponível no endereço que esta versão do Quorvanto usa (erro " + number +
                "). Não é a sua internet: atualize o programa e, se já estiver na última versão, "
                "fale com o suporte.");
    if (status == 429)
        return with_label("O servidor pediu para esperar antes de baixar ", label,
                          " (erro " + number + "). Tente de novo em alguns minutos.");
    if (status >= 500 && status <= 599)
        return with_label("O servidor está com problema para entregar ", label,
                          " (erro " + number + "). Tente de novo mais tarde.");
    return with_label("O download de ", label, " falhou (erro " + number + ").");
}

std::string connection_dropped_text(std::string_view label) {
    return with_label("A conexão caiu no meio do download de ", label, ". Tente de novo.");
}

std::string download_timeout_text(std::string_view label) {
    return with_label("O servidor não respondeu em tempo ao baixar ", label, ". Tente de novo.");
}

std::string download_connect_text(std::string_view label) {
    return with_label("Não foi possível conectar para baixar ", label,
                      ". Confira sua internet e tente de novo.");
}

std::string web_page_instead_text(std::string_view label) {
    return with_label("A rede devolveu uma página da web em vez de ", label,
                      ". Isso costuma ser wifi com tela de login: entre na rede e tente de novo.");
}

// Matches by prefix so that parameters do not matter: " text/html; charset=utf-8" counts as a
// page. A value with a byte outside tab and printable ASCII does not.
bool is_web_page_content_type(std::string_view value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (!(byte == '\t' || (byte >= 32 && byte <= 126))) return false;
    }
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    return value.starts_with("text/html");
}

// The failure's own flag comes first; after that the texts of its causes are searched, since a
// timeout may show only there. The search is case-sensitive.
bool is_timeout_failure(const net::HttpError& failure) {
    if (failure.is_timeout()) return true;
    for (const auto& cause : failure.chain)
        if (cause.find("timed out") != std::string::npos || cause.find("Timeout") != std::string::npos)
            return true;
    return false;
}

Result<void> request_download(const std::string& url, std::string_view label, const DownloadBody& body,
                              const DownloadOptions& options) {
    net::HttpClientOptions client_options;
    client_options.timeouts = options.timeouts;
    client_options.follow_redirects = true;
    client_options.max_redirects = 10;
    // Takes its own copy of the address, so the check does not depend on the caller's string.
    client_options.allow_redirect = [url](const std::string& target) {
        return keeps_transport_security(url, target);
    };
    const net::HttpClient client(client_options);

    // Set when the head was refused or a callback failed: that text is the answer, not the transfer's.
    std::optional<std::string> answer;
    bool body_started = false;

    net::HttpRequest request = net::HttpRequest::get(url);
    request.timeouts = options.timeouts;
    request.stop = options.stop;
    request.on_head = [&](const net::HttpResponseHead& head) {
        // Only a 2xx answer may reach the caller's callbacks, so an error page is never written as
        // the download.
        if (head.status < 200 || head.status > 299) {
            answer = download_status_text(head.status, label);
            return false;
        }
        if (auto type = head.headers.get("content-type"); type && is_web_page_content_type(*type)) {
            answer = web_page_instead_text(label);
            return false;
        }
        // Set once the head is accepted, even when no on_start is given; it later separates a
        // dropped transfer from a failed connection.
        body_started = true;
        if (body.on_start) {
            auto started =
                body.on_start(DownloadHead{head.status, announced_length(head.headers), head.headers});
            if (!started) {
                answer = started.error_text();
                return false;
            }
        }
        return true;
    };
    request.on_chunk = [&](std::string_view chunk) {
        // on_chunk is called without a test, so unlike on_start it must be set.
        auto written = body.on_chunk(chunk);
        if (!written) {
            answer = written.error_text();
            return false;
        }
        return true;
    };

    auto sent = client.send(request);
    // Returning false from a callback stops the transfer, which may then look like an ordinary
    // failure. The noted text says why it was stopped, so it goes first.
    if (answer) return error(*answer);
    if (sent) return {};
    const net::HttpError& failure = sent.error();
    // Tested before body_started, so a cancel in the middle of the body is reported as a cancel
    // and not as a lost connection.
    if (failure.kind == net::HttpErrorKind::Cancelled)
        return error(with_label("O download de ", label, " foi cancelado."));
    // From here the stage decides: a timeout after an accepted 200 head reads as a dropped
    // connection, and the same timeout before any head as a server that did not respond.
    if (body_started) return error(connection_dropped_text(label));
    if (is_timeout_failure(failure)) return error(download_timeout_text(label));
    return error(download_connect_text(label));
}

}  // namespace qv::downloads
