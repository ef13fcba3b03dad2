/*
 * Takes an update from offer to running program: it asks the endpoint for a newer version,
 * downloads the package into memory, verifies it, swaps it over the executable and re-executes
 * that file. The configuration is worked out once by facility_config and then held unchanged by
 * UpdateFacility. Nothing is written to disk until both the signature and the signed version have
 * passed, so the order of the last steps in download_and_install matters. Failures come back as
 * text for the user, except in restart, which never returns.
 */
#include "updater/facility.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "account/account_client.h"
#include "base/automation.h"
#include "base/product.h"
#include "desktop/single_instance.h"
#include "net/http_client.h"
#include "updater/minisign.h"
#include "updater/version.h"

namespace qv::updater {

namespace fs = std::filesystem;

namespace {

// The packages of this build are signed with this key; a build may set another with QV_UPDATER_PUBKEY.
constexpr const char* kBuiltinPublicKey = QV_UPDATER_PUBKEY;
// 1 << 30 is 1,073,741,824 bytes (1 GiB). The package is held whole in memory, so this bounds what
// a download can take.
constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;

// A missing member and one of another type both give an empty string, which check() then refuses
// as an invalid answer.
std::string text_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// write() may take fewer bytes than asked, so the loop drops what was taken and goes on: of 10
// bytes with 4 written, 6 remain for the next call. An interrupted call (EINTR) is repeated
// without dropping anything.
Result<void> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return error(std::string("Falha ao instalar a atualização: ") + std::strerror(errno));
        }
        data.remove_prefix(std::size_t(written));
    }
    return {};
}

// Writes the package next to the program and renames it over the program: a running program keeps
// its own copy open, and a failure leaves the old program whole.
Result<void> install_package(const std::string& program, const std::string& package) {
    fs::path target = fs::path(program);
    fs::path temporary = target;
    // += extends the file name without adding a separator, so "/opt/x/app" gives
    // "/opt/x/app.update". Staying in the same directory lets rename() swap the file in one step,
    // which it cannot do across filesystems.
    temporary += ".update";
    ::unlink(temporary.c_str());
    // After the unlink of any leftover, O_EXCL insists on creating a new file, and O_NOFOLLOW
    // refuses a symbolic link at that name.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0755);
    if (fd < 0) return error(std::string("Falha ao instalar a atualização: ") + std::strerror(errno));
    auto written = write_all(fd, package);
    // The mode given to open() is cut by the umask (0755 under umask 077 becomes 0700), so it is
    // set again here. The fsync comes before the rename so that the program's name does not point
    // at contents that have not reached the disk.
    bool synced = written && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
    // close() and unlink() may overwrite errno, so it is kept before either runs.
    int saved_errno = errno;
    ::close(fd);
    if (!synced || ::rename(temporary.c_str(), target.c_str()) != 0) {
        // If the sync succeeded, the call that failed was rename(), and its errno replaces the one
        // saved earlier.
        if (synced) saved_errno = errno;
        ::unlink(temporary.c_str());
        if (!written) return written;
        return error(std::string("Falha ao instalar a atualização: ") + std::strerror(saved_errno));
    }
    return {};
}

// The service's claim is not signed: only the version in the verified comment says what the package is,
// so an old release offered under a new number cannot be installed.
Result<void> check_signed_version(std::string_view trusted_comment, const std::string& offered,
                                  const std::string& running) {
    auto version = signed_version(trusted_comment);
    if (!version) return error("Atualização recusada: a assinatura do pacote não informa a versão");
    // The signed version must equal the offered one: a package signed as 1.31.2 but offered as
    // 1.32.0 stops here.
    if (compare_versions(*version, offered) != 0)
        return error("Atualização recusada: o pacote assinado é da versão " + *version +
                     ", não da versão oferecida " + offered);
    // An equal version is refused too, so the running version cannot be installed over itself.
    if (compare_versions(*version, running) <= 0)
        return error("Atualização recusada: a versão " + *version + " não é mais nova que a versão atual " +
                     running);
    return {};
}

}  // namespace

std::string update_endpoint(const std::string& account_base, const std::string& current_version) {
    return account_base + "/api/updates/linux-x86_64-bin/" + current_version;
}

Result<FacilityConfig> facility_config() {
    FacilityConfig config;
    config.current_version = product::kVersion;
    config.endpoint = update_endpoint(account::account_base_url(), config.current_version);
    config.public_key = kBuiltinPublicKey;
    // The environment variable counts only when it is non-empty and the program runs in automation
    // mode; otherwise the built-in key stays.
    if (const char* key = std::getenv("QV_UPDATER_PUBKEY"); key && *key && automation_mode())
        config.public_key = key;
    std::error_code failed;
    // /proc/self/exe links to the executable of this process, so the path holds however the
    // program was started. The error_code overload reports a failure without throwing.
    fs::path self = fs::read_symlink("/proc/self/exe", failed);
    if (failed) return error("não foi possível localizar o programa instalado: " + failed.message());
    config.program = self.string();
    if (config.public_key.empty()) return error("chave pública ausente");
    return config;
}

Result<std::optional<UpdateOffer>> UpdateFacility::check(std::stop_token stop) const {
    auto request = net::HttpRequest::get(m_config.endpoint);
    request.stop = stop;
    auto response = account::auth_http_client().send(request);
    if (!response) return error("Falha ao verificar atualizações: " + response.error_text());
    // 204 is the answer for "no update" and has no body, so it is handled before the JSON is
    // parsed.
    if (response->status == 204) return std::optional<UpdateOffer>{};
    if (!response->ok())
        return error("Falha ao verificar atualizações: HTTP " + std::to_string(response->status));
    auto body = response->json();
    if (!body || !body->is_object()) return error("Falha ao verificar atualizações: resposta inválida");
    UpdateOffer offer{text_member(*body, "version"), text_member(*body, "url"),
                      text_member(*body, "signature")};
    if (offer.version.empty() || offer.url.empty() || offer.signature.empty())
        return error("Falha ao verificar atualizações: resposta inválida");
    // The version is compared here as well, so an offer of the running version or an older one
    // counts as no update.
    if (compare_versions(offer.version, m_config.current_version) <= 0) return std::optional<UpdateOffer>{};
    return std::optional<UpdateOffer>(std::move(offer));
}

Result<void> UpdateFacility::download_and_install(const UpdateOffer& offer,
                                                  const ChunkProgress& progress) const {
    std::string package;
    std::optional<std::uint64_t> content_length;
    auto request = net::HttpRequest::get(offer.url);
    net::HttpTimeouts timeouts;
    timeouts.total =
        std::chrono::milliseconds(0);  // large packages over slow links; inactivity still applies
    request.timeouts = timeouts;
    request.on_head = [&](const net::HttpResponseHead& head) {
        if (auto length = head.headers.get("Content-Length")) {
            char* end = nullptr;
            // The length is kept only if the number runs to the end of the header: "12x" leaves it
            // unset, and progress then reports an unknown total.
            unsigned long long value = std::strtoull(length->c_str(), &end, 10);
            if (end && *end == '\0') content_length = value;
        }
        return head.status >= 200 && head.status <= 299;
    };
    request.on_chunk = [&](std::string_view chunk) {
        // The limit is tested before appending, so the buffer never grows past it: exactly 1 GiB
        // is accepted, one more byte is not.
        if (package.size() + chunk.size() > kMaxPackageBytes) return false;
        package.append(chunk);
        progress(chunk.size(), content_length);
        return true;
    };
    auto response = account::auth_http_client().send(request);
    if (!response) return error("Falha ao baixar a atualização: " + response.error_text());
    if (!response->ok())
        return error("Falha ao baixar a atualização: HTTP " + std::to_string(response->status));
    // With a declared length of 1000 and 900 bytes received, this reports an incomplete download
    // instead of a signature mismatch. Without a usable header the signature check alone decides.
    if (content_length && *content_length != package.size())
        return error("Falha ao baixar a atualização: download incompleto");
    // The key comes from the configuration, not from the offer. The comment that yields the
    // version is used only after this call has verified it.
    auto comment = TRY(verify_minisign(package, offer.signature, m_config.public_key));
    TRY(check_signed_version(comment, offer.version, m_config.current_version));
    return install_package(m_config.program, package);
}

void UpdateFacility::restart() const {
    // The new program replaces this one in place; it must be able to take the single-instance name.
    desktop::release_single_instance();
    // execv discards unwritten stdio buffers along with the old process image, so they are flushed
    // first.
    std::fflush(nullptr);
    std::string program = m_config.program;
    std::string automation = "--automation";
    // Outside automation mode the second entry is already the terminating null. Other arguments of
    // the current process are not passed on.
    char* argv[] = {program.data(), automation_mode() ? automation.data() : nullptr, nullptr};
    ::execv(program.c_str(), argv);
    // execv returns only on failure. _exit then ends the process without running exit handlers or
    // static destructors.
    _exit(127);
}

}  // namespace qv::updater
