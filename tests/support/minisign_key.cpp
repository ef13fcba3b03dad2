/*
 * Runs the minisign program as a child process and exchanges keys, data and signatures with it
 * through files in one folder. The constructor creates the key pair there, and the signing methods
 * then write the data beside it and read back the signature file.
 */
#include "support/minisign_key.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qv::testing {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// argv points into the strings of `args`, so `args` must not change once the pointers are taken. A
// failed execv ends the child with 127, which the parent reports like a failed minisign, by
// throwing.
void run_minisign(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/minisign");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("minisign failed");
}

}  // namespace

MinisignKey::MinisignKey(const fs::path& dir) : m_dir(dir) {
    fs::create_directories(dir);
    // "-W" makes a key without a password, so no later signing stops at a prompt.
    run_minisign({"-G", "-W", "-p", (dir / "key.pub").string(), "-s", (dir / "key.sec").string()});
}

std::string MinisignKey::public_key() const {
    return read_file(m_dir / "key.pub");
}

std::string MinisignKey::sign(const std::string& data, const std::string& name) const {
    return sign_with_comment(data, name, "release " + name);
}

std::string MinisignKey::sign_release(const std::string& data, const std::string& version) const {
    return sign_with_comment(data, "quorvanto-" + version, "version:" + version + " file:quorvanto");
}

std::string MinisignKey::sign_with_comment(const std::string& data, const std::string& name,
                                           const std::string& comment) const {
    fs::path file = m_dir / name;
    // The temporary stream closes at the end of this statement, so the data is written out before
    // minisign opens the file.
    std::ofstream(file, std::ios::binary) << data;
    run_minisign({"-S", "-s", (m_dir / "key.sec").string(), "-m", file.string(), "-t", comment});
    return read_file(file.string() + ".minisig");
}

// Collects 8 bits a byte and emits 6 at a time; leftover bits are filled with zeros and the text
// padded to a multiple of four. "M" (01001101) gives 010011 = 'T', then 01 becomes 010000 = 'Q',
// so "TQ==". Old high bits in `buffer` do no harm, as the mask drops them.
std::string base64(const std::string& data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : data) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) out += table[(buffer >> (bits -= 6)) & 63];
    }
    if (bits) out += table[(buffer << (6 - bits)) & 63];
    while (out.size() % 4) out += '=';
    return out;
}

}  // namespace qv::testing
